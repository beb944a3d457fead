// Repeated tool calls are dropped; every other unanswered call gets a not-run result in the user
// message that follows it, whose own text is kept; results that answer no call of the message
// before them are dropped.

#include "AgentHistoryTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	using namespace SorvanTestConversation;

	/** Normalised text with every {"notrun":"<id>"} replaced by the not-run result block for that id. */
	FString ExpectedHistory(const char* Text)
	{
		// Placeholders are written in single quotes in the table. After Normalised they read
		// {"notrun":"<id>"}, which is the exact text searched for here.
		FString Expected = Normalised(Text);
		// Eleven characters long, so IdStart lands on the first character of the id.
		const FString Opening = TEXT("{\"notrun\":\"");
		// Each pass replaces the first placeholder still left, so the search starts over from the
		// beginning. The loop ends once no placeholder remains.
		for (int32 At = Expected.Find(Opening, ESearchCase::CaseSensitive); At != INDEX_NONE;
			 At = Expected.Find(Opening, ESearchCase::CaseSensitive))
		{
			// Example: a placeholder starting at index 20 puts the id at 31.
			const int32 IdStart = At + Opening.Len();
			// The id ends at the first quote-and-brace after IdStart. Ids in the table contain
			// neither character.
			const int32 IdEnd = Expected.Find(TEXT("\"}"), ESearchCase::CaseSensitive, ESearchDir::FromStart, IdStart);
			// The expected block is built by the same MakeNotRunToolResult the repair uses. These
			// cases therefore check where not-run results go, while NotRunResult pins their exact
			// text.
			const FString Block = JsonToString(FSorvanixAgent::MakeNotRunToolResult(Expected.Mid(IdStart, IdEnd - IdStart)));
			// Skips the two closing characters of the placeholder and splices the block in its
			// place.
			Expected = Expected.Left(At) + Block + Expected.Mid(IdEnd + 2);
		}
		// Text ready for a direct comparison with ToText output.
		return Expected;
	}

	// Pins the exact serialised not-run block: a tool_result for the given id with is_error true,
	// whose content is an escaped JSON failure with error_code NOT_RUN wrapped in tool_use_error
	// tags.
	TEST(NotRunResult, IsAnErrorResultForTheCall)
	{
		// Field order is part of the expectation, since the comparison is on text.
		EXPECT_TEXT_EQ(JsonToString(FSorvanixAgent::MakeNotRunToolResult(TEXT("toolu_7"))),
			FString(TEXT("{\"type\":\"tool_result\",\"tool_use_id\":\"toolu_7\",\"content\":\"<tool_use_error>{\\\"success\\\":false,"
						 "\\\"error\\\":{\\\"error_code\\\":\\\"NOT_RUN\\\",\\\"message\\\":\\\"Not run: the run was stopped before this call.\\\"}}"
						 "</tool_use_error>\",\"is_error\":true}")));
	}

	// One tool pairing case. After may contain notrun placeholders, which ExpectedHistory expands.
	struct FPairingCase
	{
		// Test name and printed parameter.
		const char* Label;
		// Input history, with single quotes.
		const char* Before;
		// Expected history after the repair.
		const char* After;
		/** A warning that must be logged exactly once; null when the repair must log nothing. */
		const char* Log;
	};

	// Prints only the label, as in the thinking tests.
	std::ostream& operator<<(std::ostream& Stream, const FPairingCase& Case)
	{
		// Returning the stream allows chaining, as gtest expects.
		return Stream << Case.Label;
	}

// Builds a tool_use block through string-literal concatenation, so Id must itself be a literal.
// Name and input are fixed because pairing looks only at ids.
#define CALL(Id) "{'type':'tool_use','id':'" Id "','name':'read_blueprint','input':{}}"
// A tool_result answering Id with content 'ok'.
#define RESULT(Id) "{'type':'tool_result','tool_use_id':'" Id "','content':'ok'}"

	// Worked cases. In RepeatedCallPairRemoved, message 3 calls toolu_dup, already seen at index
	// 1, so it and its result go and seven messages become five. In TwoCallMessagesInARow, the
	// first call message is followed by another assistant message, so it is removed. 'y' then gets
	// a not-run result ahead of the text 'hi', and the log names index 3, the user message's
	// position in the input. Ids match without case. Blocks with missing or empty ids are ignored.
	// Results are dropped only after a message that made calls.
	const FPairingCase PairingCases[] = {
		{ "RepeatedCallPairRemoved",
			"[{'role':'user','content':'go'},"
			"{'role':'assistant','content':[" CALL("toolu_dup") "]},{'role':'user','content':[" RESULT("toolu_dup") "]},"
			"{'role':'assistant','content':[" CALL("toolu_dup") "]},{'role':'user','content':[" RESULT("toolu_dup") "]},"
			"{'role':'assistant','content':[" CALL("toolu_uniq") "]},{'role':'user','content':[" RESULT("toolu_uniq") "]}]",
			"[{'role':'user','content':'go'},"
			"{'role':'assistant','content':[" CALL("toolu_dup") "]},{'role':'user','content':[" RESULT("toolu_dup") "]},"
			"{'role':'assistant','content':[" CALL("toolu_uniq") "]},{'role':'user','content':[" RESULT("toolu_uniq") "]}]",
			"dropping duplicate assistant message at index 3 (1 tool_use id(s) already seen)" },
		{ "CallAtEndUnchanged", "[{'role':'user','content':'go'},{'role':'assistant','content':[" CALL("x") "]}]",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[" CALL("x") "]}]", nullptr },
		{ "UserTextKeptAfterNotRunResult",
			"[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':'and now the lights'}]",
			"[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[{'notrun':'x'},{'type':'text','text':'and now the lights'}]}]",
			"Answering 1 tool_use without matching tool_result at index 1" },
		{ "EmptyUserTextAddsNoTextBlock", "[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':''}]",
			"[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[{'notrun':'x'}]}]", "Answering 1 tool_use" },
		{ "NextAssistantRemovesCall",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[" CALL("x") "]},{'role':'assistant','content':'done'}]",
			"[{'role':'user','content':'go'},{'role':'assistant','content':'done'}]",
			"Removing assistant message at index 1 \u2014 next message is not user role" },
		{ "NextSystemRemovesCall",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[" CALL("x") "]},{'role':'system','content':'note'}]",
			"[{'role':'user','content':'go'},{'role':'system','content':'note'}]", "next message is not user role" },
		{ "PartlyAnsweredGetsNotRunFirst",
			"[{'role':'assistant','content':[" CALL("x") "," CALL("y") "]},{'role':'user','content':[" RESULT("x") "]}]",
			"[{'role':'assistant','content':[" CALL("x") "," CALL("y") "]},{'role':'user','content':[{'notrun':'y'}," RESULT("x") "]}]",
			"Answering 1 tool_use without matching tool_result at index 1" },
		{ "OrphanDroppedTextKept",
			"[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("x") "," RESULT("z") ",{'type':'text','text':'t'}]}]",
			"[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("x") ",{'type':'text','text':'t'}]}]",
			"Removing 1 orphaned tool_result blocks at index 1" },
		{ "WrongAnswerReplaced",
			"[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("z") "," RESULT("z") "]}]",
			"[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[{'notrun':'x'}]}]",
			"Removing 1 orphaned tool_result blocks at index 1" },
		{ "IdsMatchWithoutCase",
			"[{'role':'assistant','content':[" CALL("TOOLU_Ab") "]},{'role':'user','content':[" RESULT("toolu_aB") "]}]",
			"[{'role':'assistant','content':[" CALL("TOOLU_Ab") "]},{'role':'user','content':[" RESULT("toolu_aB") "]}]", nullptr },
		{ "BlocksWithoutIdsTakeNoPart",
			"[{'role':'assistant','content':[{'type':'tool_use','name':'n','input':{}}]},"
			"{'role':'user','content':[{'type':'tool_result','content':'r'}]},"
			"{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("x") ",{'type':'tool_result','tool_use_id':'','content':'r'}]}]",
			"[{'role':'assistant','content':[{'type':'tool_use','name':'n','input':{}}]},"
			"{'role':'user','content':[{'type':'tool_result','content':'r'}]},"
			"{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("x") ",{'type':'tool_result','tool_use_id':'','content':'r'}]}]",
			nullptr },
		{ "SameIdTwiceInOneMessageIsNoRepeat",
			"[{'role':'assistant','content':[" CALL("x") "," CALL("x") "]},{'role':'user','content':[" RESULT("x") "]}]",
			"[{'role':'assistant','content':[" CALL("x") "," CALL("x") "]},{'role':'user','content':[" RESULT("x") "]}]", nullptr },
		{ "OrphansElsewhereKept",
			"[{'role':'user','content':[" RESULT("a") "]},{'role':'assistant','content':'hi'},{'role':'user','content':[" RESULT("b") "]}]",
			"[{'role':'user','content':[" RESULT("a") "]},{'role':'assistant','content':'hi'},{'role':'user','content':[" RESULT("b") "]}]", nullptr },
		{ "RepeatWithOnlyResultsRemovesBoth",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("x") "]},"
			"{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("x") "]},{'role':'assistant','content':'end'}]",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("x") "]},"
			"{'role':'assistant','content':'end'}]",
			"dropping duplicate assistant message at index 3" },
		{ "RepeatWithTextKeepsText",
			"[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("x") "]},"
			"{'role':'assistant','content':[" CALL("x") "," CALL("w") "]},{'role':'user','content':[" RESULT("x") "," RESULT("w") ",{'type':'text','text':'t'}]}]",
			"[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("x") "]},"
			"{'role':'user','content':[{'type':'text','text':'t'}]}]",
			"dropping duplicate assistant message at index 2 (2 tool_use id(s) already seen)" },
		{ "TwoCallMessagesInARow",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[" CALL("x") "]},{'role':'assistant','content':[" CALL("y") "]},"
			"{'role':'user','content':'hi'}]",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[" CALL("y") "]},{'role':'user','content':[{'notrun':'y'},{'type':'text','text':'hi'}]}]",
			"Answering 1 tool_use without matching tool_result at index 3" },
		{ "RepeatAtEndRemovedAlone",
			"[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("x") "]},{'role':'assistant','content':[" CALL("x") "]}]",
			"[{'role':'assistant','content':[" CALL("x") "]},{'role':'user','content':[" RESULT("x") "]}]", "dropping duplicate assistant message at index 2" },
		{ "PairedHistoryUnchanged",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[{'type':'text','text':'t'}," CALL("x") "]},"
			"{'role':'user','content':[" RESULT("x") "]},{'role':'assistant','content':'done'}]",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[{'type':'text','text':'t'}," CALL("x") "]},"
			"{'role':'user','content':[" RESULT("x") "]},{'role':'assistant','content':'done'}]",
			nullptr },
	};

#undef CALL
#undef RESULT

	// Parameterised fixture with no state. Rows come from PairingCases.
	class ToolPairing : public ::testing::TestWithParam<FPairingCase>
	{
	};

	TEST_P(ToolPairing, RepairsHistory)
	{
		// Reference into the static table, valid for the whole test.
		const FPairingCase& Case = GetParam();
		// Fresh parse per case.
		TArray<TSharedPtr<FJsonValue>> Messages = FromText(Case.Before);
		// Every input has messages, so an empty array means the text did not parse.
		ASSERT_FALSE(Messages.IsEmpty()) << "the history does not parse";
		// Constructed just before the repair, so its counts cover the lines the repair logs.
		FLogCapture Log;
		// Static call that rewrites Messages in place, inserting and removing messages and blocks.
		FSorvanixAgent::ValidateToolPairing(Messages);
		// Not-run placeholders in After are expanded before the comparison.
		EXPECT_TEXT_EQ(ToText(Messages), ExpectedHistory(Case.After));
		// A null Log marks a history the repair must leave unchanged and silent.
		if (Case.Log)
		{
			EXPECT_EQ(Log.Count(FString(UTF8_TO_TCHAR(Case.Log))), 1);
		}
		else
		{
			// For clean cases, no captured line may mention the repair by name.
			EXPECT_EQ(Log.Count(TEXT("ValidateToolPairing")), 0);
		}
	}

	// Labels become test names.
	INSTANTIATE_TEST_SUITE_P(Cases, ToolPairing, ::testing::ValuesIn(PairingCases),
		[](const ::testing::TestParamInfo<FPairingCase>& Info) { return std::string(Info.param.Label); });
}
