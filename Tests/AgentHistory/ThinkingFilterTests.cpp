// Thinking blocks trailing the last assistant message are cut, thinking-only assistant messages
// elsewhere removed; nothing else changes. Empty text blocks and messages left empty go whatever the
// thinking setting.

#include "AgentHistoryTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	using namespace SorvanTestConversation;

	// One table row for the thinking filter tests. The history texts are written with single
	// quotes, and Normalised and FromText read them so they can be compared with the output text.
	struct FFilterCase
	{
		// Used as the generated test's name and as the text gtest prints for a failing parameter.
		const char* Label;
		// The history passed in, as a JSON array of messages.
		const char* Before;
		// The history expected after the edit, compared as text after Normalised.
		const char* After;
	};

	// Without this overload gtest would print an unprintable parameter as raw bytes. Printing only
	// the label keeps failure output readable.
	std::ostream& operator<<(std::ostream& Stream, const FFilterCase& Case)
	{
		return Stream << Case.Label;
	}

	// The cases expect these rules. Only thinking blocks at the tail of the final message are cut.
	// A scan from the end stops at the first other block, so in [thinking a, text t, thinking b]
	// only b goes, and a trailing non-object such as 5 stops the cut at once. Earlier assistant
	// messages holding only thinking, or only non-objects and thinking, are removed, while the
	// final one becomes '[No message content]' text. Role and type names match without case. User
	// messages and string content are never touched.
	const FFilterCase FilterCases[] = {
		{ "Empty", "[]", "[]" },
		{ "TrailingThinkingCut",
			"[{'role':'assistant','content':[{'type':'text','text':'Hello'},{'type':'thinking','thinking':'Let me think...'}]}]",
			"[{'role':'assistant','content':[{'type':'text','text':'Hello'}]}]" },
		{ "ThinkingOnlyMessageBeforeUserRemoved",
			"[{'role':'assistant','content':[{'type':'thinking','thinking':'a'},{'type':'redacted_thinking','data':'ZW5j'}]},"
			"{'role':'user','content':[{'type':'text','text':'next'}]}]",
			"[{'role':'user','content':[{'type':'text','text':'next'}]}]" },
		{ "TextAndToolUseLastUnchanged",
			"[{'role':'assistant','content':[{'type':'text','text':'t'},{'type':'tool_use','id':'x','name':'n','input':{}}]}]",
			"[{'role':'assistant','content':[{'type':'text','text':'t'},{'type':'tool_use','id':'x','name':'n','input':{}}]}]" },
		{ "TextAndToolUseEarlierUnchanged",
			"[{'role':'assistant','content':[{'type':'text','text':'t'},{'type':'tool_use','id':'x','name':'n','input':{}}]},"
			"{'role':'user','content':'u'}]",
			"[{'role':'assistant','content':[{'type':'text','text':'t'},{'type':'tool_use','id':'x','name':'n','input':{}}]},"
			"{'role':'user','content':'u'}]" },
		{ "LastThinkingOnlyGetsPlaceholder",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[{'type':'thinking','thinking':'a'},{'type':'redacted_thinking','data':'d'}]}]",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[{'type':'text','text':'[No message content]'}]}]" },
		{ "OnlyTrailingThinkingCut",
			"[{'role':'assistant','content':[{'type':'thinking','thinking':'a'},{'type':'text','text':'t'},{'type':'thinking','thinking':'b'}]}]",
			"[{'role':'assistant','content':[{'type':'thinking','thinking':'a'},{'type':'text','text':'t'}]}]" },
		{ "EarlierThinkingKept",
			"[{'role':'assistant','content':[{'type':'thinking','thinking':'a'},{'type':'text','text':'t'}]},{'role':'user','content':'u'}]",
			"[{'role':'assistant','content':[{'type':'thinking','thinking':'a'},{'type':'text','text':'t'}]},{'role':'user','content':'u'}]" },
		{ "EmptyContentRemovedEvenLast", "[{'role':'user','content':'go'},{'role':'assistant','content':[]}]",
			"[{'role':'user','content':'go'}]" },
		{ "StringContentUnchanged", "[{'role':'assistant','content':'plain'}]", "[{'role':'assistant','content':'plain'}]" },
		{ "CapitalLettersCount",
			"[{'role':'Assistant','content':[{'type':'THINKING','thinking':'a'}]},{'role':'user','content':'u'},"
			"{'role':'ASSISTANT','content':[{'type':'Text','text':'t'},{'type':'Redacted_Thinking','data':'d'}]}]",
			"[{'role':'user','content':'u'},{'role':'ASSISTANT','content':[{'type':'Text','text':'t'}]}]" },
		{ "UserThinkingKept", "[{'role':'user','content':[{'type':'thinking','thinking':'a'}]}]",
			"[{'role':'user','content':[{'type':'thinking','thinking':'a'}]}]" },
		{ "TrailingNonObjectStopsCut",
			"[{'role':'assistant','content':[{'type':'text','text':'t'},{'type':'thinking','thinking':'a'},5]}]",
			"[{'role':'assistant','content':[{'type':'text','text':'t'},{'type':'thinking','thinking':'a'},5]}]" },
		{ "NonObjectsAreNoContent",
			"[{'role':'assistant','content':[7,{'type':'thinking','thinking':'a'},'s']},{'role':'user','content':'u'}]",
			"[{'role':'user','content':'u'}]" },
	};

	// Parameterised fixture with no state of its own. Each row of FilterCases becomes one test.
	class ThinkingFilter : public ::testing::TestWithParam<FFilterCase>
	{
	};

	TEST_P(ThinkingFilter, EditsHistoryInPlace)
	{
		// Parses the case's input into a fresh array, so no case sees another's edits.
		TArray<TSharedPtr<FJsonValue>> Messages = FromText(GetParam().Before);
		// Only the literal "[]" may parse to zero messages. Any other empty result means the input
		// text did not parse, and that is reported as such rather than as a confusing text
		// mismatch.
		ASSERT_TRUE(Messages.Num() > 0 || std::string(GetParam().Before) == "[]") << "the history does not parse";
		// Static call that rewrites the array in place. No agent instance is involved.
		FSorvanixAgent::FilterThinkingFromHistory(Messages);
		// Both sides go through the same formatting, so key order and quoting must match exactly.
		EXPECT_TEXT_EQ(ToText(Messages), Normalised(GetParam().After));
	}

	// The lambda turns each Label into the test name, so labels must be unique and use only
	// characters gtest accepts in names.
	INSTANTIATE_TEST_SUITE_P(Cases, ThinkingFilter, ::testing::ValuesIn(FilterCases),
		[](const ::testing::TestParamInfo<FFilterCase>& Info) { return std::string(Info.param.Label); });

	// Checks that the filter edits the message object it was given instead of building a new one.
	// Any other holder of that shared object therefore sees the cut.
	TEST(ThinkingFilterShared, CutsTheMessageObjectItself)
	{
		TArray<TSharedPtr<FJsonValue>> Messages =
			FromText("[{'role':'assistant','id':'m1','content':[{'type':'text','text':'t'},{'type':'thinking','thinking':'a'}]}]");
		// A second reference taken before filtering, to compare identity and read the content
		// afterwards.
		const TSharedPtr<FJsonObject> Held = Messages[0]->AsObject();
		FSorvanixAgent::FilterThinkingFromHistory(Messages);
		// Same pointer after filtering, so the message was not replaced.
		EXPECT_EQ(Messages[0]->AsObject().Get(), Held.Get());
		// The trailing thinking block was removed from the held object's own array, leaving the
		// text block alone.
		EXPECT_EQ(Held->GetArrayField(TEXT("content")).Num(), 1);
		// Keys other than content, such as id, are left as they were.
		EXPECT_TEXT_EQ(Held->GetStringField(TEXT("id")), FString(TEXT("m1")));
	}

	// DropEmptyContent cases. These messages go: array content that is empty, string content that
	// is empty or only whitespace, and a missing content field. Text blocks that are empty or only
	// whitespace go, and a message left with no blocks goes whole. Text with content such as ' ok
	// ' keeps its spaces. Thinking blocks, signatures and other block types stay.
	const FFilterCase EmptyContentCases[] = {
		{ "ResumedThinkingOnlyReplyLeavesNoEmptyMessage",
			"[{'role':'user','content':'second'},{'role':'assistant','content':[]},{'role':'user','content':'third'}]",
			"[{'role':'user','content':'second'},{'role':'user','content':'third'}]" },
		{ "EmptyTextBlocksGoAndTheRestStays",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[{'type':'text','text':''},{'type':'tool_use','id':'x','name':'n','input':{}}]}]",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[{'type':'tool_use','id':'x','name':'n','input':{}}]}]" },
		{ "AMessageOfEmptyTextsGoesWhole",
			"[{'role':'user','content':'go'},{'role':'assistant','content':[{'type':'text','text':''}]},{'role':'user','content':[{'type':'text','text':'more'}]}]",
			"[{'role':'user','content':'go'},{'role':'user','content':[{'type':'text','text':'more'}]}]" },
		{ "EmptyStringAndMissingContentGo", "[{'role':'user','content':''},{'role':'assistant'},{'role':'user','content':'u'}]",
			"[{'role':'user','content':'u'}]" },
		{ "BlankTextsGoAsEmptyOnesDo",
			"[{'role':'user','content':' \\n\\t'},{'role':'assistant','content':[{'type':'text','text':'\\n\\n'},{'type':'tool_use','id':'x','name':'n','input':{}}]},"
			"{'role':'user','content':[{'type':'text','text':' '},{'type':'text','text':' ok '}]}]",
			"[{'role':'assistant','content':[{'type':'tool_use','id':'x','name':'n','input':{}}]},{'role':'user','content':[{'type':'text','text':' ok '}]}]" },
		{ "ThinkingAndOtherBlocksStay",
			"[{'role':'assistant','content':[{'type':'thinking','thinking':'a','signature':'s'},{'type':'text','text':'t'}]},{'role':'user','content':'u'}]",
			"[{'role':'assistant','content':[{'type':'thinking','thinking':'a','signature':'s'},{'type':'text','text':'t'}]},{'role':'user','content':'u'}]" },
	};

	// Parameterised fixture for DropEmptyContent. Each row of EmptyContentCases is one test.
	class EmptyContent : public ::testing::TestWithParam<FFilterCase>
	{
	};

	TEST_P(EmptyContent, NoMessageOrTextBlockIsLeftEmpty)
	{
		// Fresh parse per case, as in the thinking suite.
		TArray<TSharedPtr<FJsonValue>> Messages = FromText(GetParam().Before);
		// Every input here has at least one message, so any zero count can only be a parse
		// failure.
		ASSERT_GT(Messages.Num(), 0) << "the history does not parse";
		// Static and in place. Messages after a removed one shift down.
		FSorvanixAgent::DropEmptyContent(Messages);
		EXPECT_TEXT_EQ(ToText(Messages), Normalised(GetParam().After));
	}

	// Labels become test names, as for the filter suite.
	INSTANTIATE_TEST_SUITE_P(Cases, EmptyContent, ::testing::ValuesIn(EmptyContentCases),
		[](const ::testing::TestParamInfo<FFilterCase>& Info) { return std::string(Info.param.Label); });
}
