// The effective context limit, the compaction trigger and its second (trim) threshold, the context
// count of a reply's input tokens, and microcompaction of old tool results.

#include "AgentHistoryTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	using namespace SorvanTestConversation;
	using Access = FSorvanixAgentTestAccess;

	// One model and budget. TriggerAt is the limit times the threshold, rounded down: 195,904 ×
	// 0.9 = 176,313.6 gives 176,313.
	struct FLimitCase
	{
		const char* Model;
		int32 MaxTokens;
		float TrimThreshold;
		int32 EffectiveLimit;
		/** The highest context count that does not trigger compaction. */
		int32 TriggerAt;
	};

	// The rows fit a window of 200,000, or 1,000,000 for the -1m model, less max_tokens capped at
	// 20,000: 200,000 − 4,096 = 195,904, while 32,000 gives 180,000 and 0 leaves the whole window.
	const FLimitCase LimitCases[] = {
		{ "claude-sonnet-4-20250514", 4096, 0.9f, 195904, 176313 },
		{ "claude-sonnet-4-20250514", 32000, 0.9f, 180000, 162000 },
		{ "claude-sonnet-4-20250514", 0, 0.9f, 200000, 180000 },
		{ "claude-sonnet-4-20250514-1m", 4096, 0.9f, 995904, 896313 },
		{ "claude-sonnet-4-20250514", 32000, 0.95f, 180000, 171000 },
	};

	TEST(ContextBudget, EffectiveLimitAndTriggerThreshold)
	{
		for (const FLimitCase& Case : LimitCases)
		{
			SCOPED_TRACE(testing::Message() << Case.Model << " max_tokens " << Case.MaxTokens << " threshold " << Case.TrimThreshold);
			TUniquePtr<FSorvanixAgent> Agent = AgentHistoryTest::MakeAgent(UTF8_TO_TCHAR(Case.Model), Case.MaxTokens);
			Access::Config(*Agent).TrimThreshold = Case.TrimThreshold;
			EXPECT_EQ(Access::EffectiveContextLimit(*Agent), Case.EffectiveLimit);
			// The boundary is exclusive: exactly TriggerAt keeps the history, and one more token
			// trims it.
			Access::Stats(*Agent).LastContextInputTokens = Case.TriggerAt;
			EXPECT_FALSE(Access::ShouldTrim(*Agent));
			Access::Stats(*Agent).LastContextInputTokens = Case.TriggerAt + 1;
			EXPECT_TRUE(Access::ShouldTrim(*Agent));
		}
	}

	TEST(ContextBudget, TriggerCountsCachedInputTokens)
	{
		TUniquePtr<FSorvanixAgent> Agent = AgentHistoryTest::MakeAgent();
		FSorvanixTokenStats& Stats = Access::Stats(*Agent);
		EXPECT_FALSE(Access::ShouldTrim(*Agent)) << "no reply yet";
		// A mostly cached prompt: little new input, but the context is nearly full.
		Stats.LastRequestInputTokens = 1200;
		Stats.LastContextInputTokens = FSorvanixAgent::ComputeContextInputTokens(TEXT("anthropic"), 1200, 180000, 400);
		EXPECT_TRUE(Access::ShouldTrim(*Agent));
	}

	struct FContextInputCase
	{
		const TCHAR* Provider;
		int32 Input;
		int32 CacheRead;
		int32 CacheWrite;
		int32 Expected;
	};

	TEST(ContextBudget, ContextInputTokens)
	{
		// Anthropic adds cache reads and writes to input (600 + 50,000 + 3,000 = 53,600). OpenAI,
		// matched without case, counts input only. An empty or other provider also sums all three.
		// Negative counts add nothing, so a negative input gives 0.
		const FContextInputCase Cases[] = {
			{ TEXT("anthropic"), 600, 50000, 3000, 53600 },
			{ TEXT("openai"), 100, 20, 0, 100 },
			{ TEXT("OpenAI"), 100, 20, 0, 100 },
			{ TEXT(""), 100, 20, 5, 125 },
			{ TEXT("minimax"), 100, 20, 5, 125 },
			{ TEXT("anthropic"), 100, -5, 0, 100 },
			{ TEXT("openai"), -3, 20, 0, 0 },
		};
		for (const FContextInputCase& Case : Cases)
		{
			EXPECT_EQ(FSorvanixAgent::ComputeContextInputTokens(Case.Provider, Case.Input, Case.CacheRead, Case.CacheWrite), Case.Expected)
				<< ToUtf8(Case.Provider) << " " << Case.Input << " " << Case.CacheRead << " " << Case.CacheWrite;
		}
	}

	struct FMicrocompactCase
	{
		const char* Label;
		const char* Before;
		const char* After;
		/** Cleared blocks the log reports; 0 when nothing is logged. */
		int32 Cleared;
	};

	// Lets gtest print a case by its label.
	std::ostream& operator<<(std::ostream& Stream, const FMicrocompactCase& Case)
	{
		return Stream << Case.Label;
	}

// Builds single-quoted JSON for a user message with one string tool result; adjacent literals join
// at compile time.
#define USER_RESULT(Id, Text) "{'role':'user','content':[{'type':'tool_result','tool_use_id':'" Id "','content':'" Text "'}]}"

	// The pass keeps the two newest tool results and replaces older content with a marker giving
	// its character count: 'first result' is 12. Block content counts only its texts ('long text'
	// 9 + 'more' 4 = 13); is_error and the id stay, and tool_result is matched without case and in
	// assistant messages too. Only a marker of exactly this form with a number is left as found
	// and not counted; any other text is measured as is, 37 characters for the 'many' one.
	const FMicrocompactCase MicrocompactCases[] = {
		{ "AllButTwoCleared",
			"[" USER_RESULT("a", "first result") "," USER_RESULT("b", "second") "," USER_RESULT("c", "third") "," USER_RESULT("d", "fourth") "]",
			"[" USER_RESULT("a", "[tool result cleared, was 12 chars]") "," USER_RESULT("b", "[tool result cleared, was 6 chars]") ","
			USER_RESULT("c", "third") "," USER_RESULT("d", "fourth") "]",
			2 },
		{ "TwoOrFewerUnchanged", "[" USER_RESULT("a", "first") ",{'role':'user','content':'text'}," USER_RESULT("b", "second") "]",
			"[" USER_RESULT("a", "first") ",{'role':'user','content':'text'}," USER_RESULT("b", "second") "]", 0 },
		{ "ErrorFlagAndIdKept",
			"[{'role':'user','content':[{'type':'tool_result','tool_use_id':'e','content':'boom','is_error':true},"
			"{'type':'tool_result','tool_use_id':'f','content':'x'},{'type':'tool_result','tool_use_id':'g','content':'y'}]}]",
			"[{'role':'user','content':[{'type':'tool_result','tool_use_id':'e','content':'[tool result cleared, was 4 chars]','is_error':true},"
			"{'type':'tool_result','tool_use_id':'f','content':'x'},{'type':'tool_result','tool_use_id':'g','content':'y'}]}]",
			1 },
		{ "BlockContentCountsItsTexts",
			"[{'role':'user','content':[{'type':'tool_result','tool_use_id':'a','content':[{'type':'text','text':'long text'},"
			"{'type':'image','source':{'type':'base64','media_type':'image/png','data':'AAAA'}},{'type':'text','text':'more'}]}]},"
			USER_RESULT("b", "x") "," USER_RESULT("c", "y") "]",
			"[{'role':'user','content':[{'type':'tool_result','tool_use_id':'a','content':'[tool result cleared, was 13 chars]'}]},"
			USER_RESULT("b", "x") "," USER_RESULT("c", "y") "]",
			1 },
		{ "ResultInAssistantMessageCounted",
			"[{'role':'assistant','content':[{'type':'TOOL_RESULT','tool_use_id':'a','content':'abc'},{'type':'text','text':'keep me'}]},"
			USER_RESULT("b", "x") "," USER_RESULT("c", "y") "]",
			"[{'role':'assistant','content':[{'type':'TOOL_RESULT','tool_use_id':'a','content':'[tool result cleared, was 3 chars]'},{'type':'text','text':'keep me'}]},"
			USER_RESULT("b", "x") "," USER_RESULT("c", "y") "]",
			1 },
		// A later pass leaves what an earlier one cleared as it was: the size it gives is the result's own.
		{ "MarkerKeepsTheOriginalSize",
			"[" USER_RESULT("a", "[tool result cleared, was 12345 chars]") "," USER_RESULT("b", "[tool result cleared, was 271 chars]") ","
			USER_RESULT("c", "third") "," USER_RESULT("d", "x") "," USER_RESULT("e", "y") "]",
			"[" USER_RESULT("a", "[tool result cleared, was 12345 chars]") "," USER_RESULT("b", "[tool result cleared, was 271 chars]") ","
			USER_RESULT("c", "[tool result cleared, was 5 chars]") "," USER_RESULT("d", "x") "," USER_RESULT("e", "y") "]", 1 },
		{ "OnlyTheExactMarkerIsKept",
			"[" USER_RESULT("a", "[tool result cleared, was many chars]") "," USER_RESULT("b", "[Tool result cleared, was 3 chars]") ","
			USER_RESULT("c", "x") "," USER_RESULT("d", "y") "]",
			"[" USER_RESULT("a", "[tool result cleared, was 37 chars]") "," USER_RESULT("b", "[tool result cleared, was 34 chars]") ","
			USER_RESULT("c", "x") "," USER_RESULT("d", "y") "]", 2 },
	};

#undef USER_RESULT

	class Microcompact : public ::testing::TestWithParam<FMicrocompactCase>
	{
	};

	TEST_P(Microcompact, ClearsOldToolResults)
	{
		const FMicrocompactCase& Case = GetParam();
		TArray<TSharedPtr<FJsonValue>> Messages = FromText(Case.Before);
		ASSERT_FALSE(Messages.IsEmpty()) << "the history does not parse";
		FLogCapture Log;
		// 2 is the number of most recent results kept.
		FSorvanixAgent::MicrocompactToolResults(Messages, 2);
		EXPECT_TEXT_EQ(ToText(Messages), Normalised(Case.After));
		// There is one summary line when anything was cleared and none otherwise; the count in it
		// excludes markers left as found.
		EXPECT_EQ(Log.Count(TEXT("Microcompacted")), Case.Cleared > 0 ? 1 : 0);
		if (Case.Cleared > 0)
		{
			EXPECT_EQ(Log.Count(FString::Printf(TEXT("Microcompacted %d old tool results (kept 2 recent)"), Case.Cleared)), 1);
		}
	}

	INSTANTIATE_TEST_SUITE_P(Cases, Microcompact, ::testing::ValuesIn(MicrocompactCases),
		[](const ::testing::TestParamInfo<FMicrocompactCase>& Info) { return std::string(Info.param.Label); });

	// Counts marker prefixes in the serialised history, so markers left from earlier passes count
	// too.
	int32 ClearedResults(const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		int32 Count = 0;
		const FString Text = ToText(Messages);
		// Restarting one past each match finds every occurrence, case-sensitively.
		for (int32 At = Text.Find(TEXT("[tool result cleared"), ESearchCase::CaseSensitive); At != INDEX_NONE;
			 At = Text.Find(TEXT("[tool result cleared"), ESearchCase::CaseSensitive, ESearchDir::FromStart, At + 1))
		{
			++Count;
		}
		return Count;
	}

	// ClearedResults counts markers left after the step; a MessagesAfter below 9 means a trim
	// happened.
	struct FCompactionCase
	{
		int32 ContextInput;
		bool bCompacts;
		int32 ClearedResults;
		int32 MessagesAfter;
	};

	// With the 9 messages of FourToolRounds: above 176,313 the two oldest of the four results
	// become markers. Above 186,108, which is 95 % of the limit rounded down, the history is also
	// trimmed to 6 messages, and the cleared rounds go with the summarised part.
	TEST(CompactionStep, ClearsThenTrimsAsTheContextFills)
	{
		// Effective limit 195,904: compaction above 176,313, trimming above 186,108.
		const FCompactionCase Cases[] = {
			{ 0, false, 0, 9 },
			{ 176313, false, 0, 9 },
			{ 176314, true, 2, 9 },
			{ 186108, true, 2, 9 },
			// The two cleared rounds are the ones the trim summarises away.
			{ 186109, true, 0, 6 },
		};
		for (const FCompactionCase& Case : Cases)
		{
			SCOPED_TRACE(testing::Message() << "context input " << Case.ContextInput);
			// A fresh agent and history for each row, since the step edits the history in place.
			TUniquePtr<FSorvanixAgent> Agent = AgentHistoryTest::MakeAgent();
			Access::Stats(*Agent).LastContextInputTokens = Case.ContextInput;
			TArray<TSharedPtr<FJsonValue>> Messages = AgentHistoryTest::FourToolRounds();
			FLogCapture Log;
			Access::CompactIfNeeded(*Agent, Messages);
			EXPECT_EQ(ClearedResults(Messages), Case.ClearedResults);
			EXPECT_EQ(Messages.Num(), Case.MessagesAfter);
			EXPECT_EQ(Log.Count(TEXT("Approaching context limit")), Case.bCompacts ? 1 : 0);
			// A trim shows in the message count, and it is logged once when the count drops.
			EXPECT_EQ(Log.Count(TEXT("Trimmed conversation")), Case.MessagesAfter < 9 ? 1 : 0);
		}
	}
}
