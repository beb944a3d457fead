// The run's pure decisions: what a reply means, whether a tool result is an error, what a call did to
// the failed-edit memory, and the escaping that keeps every event valid JSON.

#include "AgentRunTestSupport.h"
#include "Agent/SorvanixAgentRun.h"

#include <gtest/gtest.h>

using ETurnAction = FSorvanixAgent::ETurnAction;
using EMutationOutcome = FSorvanixAgent::EMutationOutcome;

// Each row gives DecideTurnAction a stop reason, the number of tool calls in the reply, and the
// continuations already used, with 3 passed as the limit. Tools run only under "tool_use" or
// "max_tokens" when there is at least one call. A truncated reply is continued while continuations
// so far stay below the limit, so 2 continues while 3 and 5 stop. Stop reasons are matched without
// regard to case.
TEST(TurnDecision, StopReasonToolCallsAndContinuationsDecide)
{
	struct FCase
	{
		const TCHAR* StopReason;
		int32 ToolCalls;
		int32 ContinuationsSoFar;
		ETurnAction Expected;
	};
	const FCase Cases[] = {
		{ TEXT("tool_use"), 1, 0, ETurnAction::ExecuteTools },
		{ TEXT("tool_use"), 0, 0, ETurnAction::Done },
		{ TEXT("end_turn"), 0, 0, ETurnAction::Done },
		{ TEXT("end_turn"), 2, 0, ETurnAction::Done },
		{ TEXT("max_tokens"), 0, 0, ETurnAction::ContinueTruncated },
		{ TEXT("max_tokens"), 0, 2, ETurnAction::ContinueTruncated },
		{ TEXT("max_tokens"), 0, 3, ETurnAction::Done },
		{ TEXT("max_tokens"), 0, 5, ETurnAction::Done },
		{ TEXT("max_tokens"), 1, 3, ETurnAction::ExecuteTools },
		{ TEXT("pause_turn"), 0, 0, ETurnAction::Done },
		{ TEXT(""), 0, 0, ETurnAction::Done },
		{ TEXT("TOOL_USE"), 1, 0, ETurnAction::ExecuteTools },
		{ TEXT("Max_Tokens"), 0, 0, ETurnAction::ContinueTruncated },
	};
	for (const FCase& Case : Cases)
	{
		// The streamed message names the row, so a failing case can be told apart from the loop's
		// other iterations.
		EXPECT_EQ(FSorvanixAgent::DecideTurnAction(Case.StopReason, Case.ToolCalls, Case.ContinuationsSoFar, 3), Case.Expected)
			<< ToUtf8(Case.StopReason) << " with " << Case.ToolCalls << " calls after " << Case.ContinuationsSoFar << " continuations";
	}
}

// The rows show that the verdict follows the envelope. A "<tool_use_error>" wrapper counts as an
// error even around success:true, and so does a top-level false success, with or without a space.
// A false success inside data.results also counts, as does empty text. Text that is not JSON, or
// that only quotes the phrase inside a string value, does not.
TEST(TurnDecision, ToolResultErrorsAreToldByTheEnvelope)
{
	struct FCase
	{
		const TCHAR* Result;
		bool bError;
	};
	const FCase Cases[] = {
		{ TEXT("<tool_use_error>{\"success\":true}</tool_use_error>"), true },
		{ TEXT("{\"success\":false}"), true },
		{ TEXT("{\"success\": false}"), true },
		{ TEXT("{\"success\":true,\"data\":{\"results\":[{\"success\":false}]}}"), true },
		{ TEXT("{\"success\":true,\"data\":{}}"), false },
		// A text that merely quotes a failure is no failure.
		{ TEXT("{\"success\":true,\"data\":{\"line\":\"\\\"success\\\": false\"}}"), false },
		{ TEXT("plain text mentioning \"success\":false"), false },
		{ TEXT(""), true },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FSorvanixAgent::IsToolResultError(Case.Result), Case.bError) << ToUtf8(Case.Result);
	}
}

// A call only records a failed edit or clears the memory when it is a mutation that was not
// short-circuited. In that case the error flag alone chooses between FailedRecord and
// SucceededClear.
TEST(TurnDecision, MutationOutcomeFollowsMutationShortCircuitAndError)
{
	struct FCase
	{
		bool bMutation;
		bool bShortCircuited;
		bool bError;
		EMutationOutcome Expected;
	};
	const FCase Cases[] = {
		{ false, false, false, EMutationOutcome::NotAMutation },
		{ false, false, true, EMutationOutcome::NotAMutation },
		{ true, true, false, EMutationOutcome::NotAMutation },
		{ true, true, true, EMutationOutcome::NotAMutation },
		{ true, false, true, EMutationOutcome::FailedRecord },
		{ true, false, false, EMutationOutcome::SucceededClear },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FSorvanixAgent::ClassifyMutationOutcome(Case.bMutation, Case.bShortCircuited, Case.bError), Case.Expected)
			<< Case.bMutation << Case.bShortCircuited << Case.bError;
	}
}

TEST(EventText, AnyTextBecomesAValidJsonString)
{
	struct FCase
	{
		FString Text;
		FString Escaped;
	};
	const FCase Cases[] = {
		{ TEXT("say \"hi\" \\ now"), TEXT("say \\\"hi\\\" \\\\ now") },
		{ TEXT("a\nb\rc\td"), TEXT("a\\nb\\rc\\td") },
		{ FString(TEXT("bell")) + TCHAR(0x07) + TCHAR(0x1F), TEXT("bell\\u0007\\u001f") },
		{ FString(TEXT("lone ")) + TCHAR(0xD800) + TEXT(" end"), TEXT("lone \\ud800 end") },
		{ FString(TEXT("pair ")) + TCHAR(0xD83D) + TCHAR(0xDE00), FString(TEXT("pair ")) + TCHAR(0xD83D) + TCHAR(0xDE00) },
	};
	for (const FCase& Case : Cases)
	{
		const FString Escaped = SorvanixAgentText::EscapeJson(Case.Text);
		EXPECT_TEXT_EQ(Escaped, Case.Escaped);
		// Printf puts the escaped text between quotes as a string value; the assertion requires
		// the whole object to parse.
		const TSharedPtr<FJsonObject> Parsed = ParseObject(FString::Printf(TEXT("{\"text\":\"%s\"}"), *Escaped));
		ASSERT_TRUE(Parsed.IsValid()) << ToUtf8(Escaped);
	}
}

// The text is "ab", high surrogate 0xD83D, low surrogate 0xDE00, then "cd", so a cut at 3 would
// fall between the halves. A limit of 3 drops the whole pair and gives "ab", a limit of 4 keeps
// the pair, and 100 returns the text whole.
TEST(EventText, CutsNeverSplitASurrogatePair)
{
	const FString Text = FString(TEXT("ab")) + TCHAR(0xD83D) + TCHAR(0xDE00) + TEXT("cd");
	EXPECT_TEXT_EQ(SorvanixAgentText::LeftWhole(Text, 3), TEXT("ab"));
	EXPECT_TEXT_EQ(SorvanixAgentText::LeftWhole(Text, 4), FString(TEXT("ab")) + TCHAR(0xD83D) + TCHAR(0xDE00));
	EXPECT_TEXT_EQ(SorvanixAgentText::LeftWhole(Text, 100), Text);
}
