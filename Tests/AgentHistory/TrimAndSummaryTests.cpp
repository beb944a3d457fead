// Trimming keeps the first message and the last two model turns and puts a summary between them;
// the summary is one request of the run's model with the compact prompt, a 4000-token limit and no
// thinking, after which the run's own settings are back whatever the outcome.

#include "AgentHistoryTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	using namespace SorvanTestConversation;
	using Access = FSorvanixAgentTestAccess;

	// Expected whenever no summary is produced: trimming without a compact prompt, a failed or
	// aborted request, or a reply that cleans to nothing. Unlike a real summary, it is compared
	// unframed.
	const TCHAR* const Fallback = TEXT("[Conversation summarized: earlier turns removed to save context]");

	// Wraps a cleaned summary in the fixed frame Summarize is expected to return on success.
	FString Framed(const FString& Summary)
	{
		// The summary sits between two blank lines so the frame's sentences stay apart from it.
		return FString::Printf(TEXT("This conversation was summarized to stay within the model's context limit. The summary below covers "
									"earlier turns:\n\n%s\n\nRecent messages are preserved verbatim below."),
			*Summary);
	}

	// One trim case. After writes FALLBACK where the summary message's text goes.
	struct FTrimCase
	{
		// Test name and printed parameter.
		const char* Label;
		// History before trimming.
		const char* Before;
		/** FALLBACK stands for the summary message's text. */
		const char* After;
		/** The trim's warning; null when the history is not trimmed. */
		const char* Log;
	};

	// Prints the label only.
	std::ostream& operator<<(std::ostream& Stream, const FTrimCase& Case)
	{
		// Returns the stream for chaining.
		return Stream << Case.Label;
	}

// Here CALL is a whole assistant message with one tool_use, unlike the block-level CALL in the
// pairing tests.
#define CALL(Id) "{'role':'assistant','content':[{'type':'tool_use','id':'" Id "','name':'n','input':{}}]}"
// A tool_result block whose content is the given text, so its length is known. 'ra' has 2
// characters.
#define RESULT(Id, Text) "{'type':'tool_result','tool_use_id':'" Id "','content':'" Text "'}"

	// Expected counts. FourGroupsDropOne drops a1 and u1 and adds the summary: 6 - 2 + 1 = 5
	// messages. FourToolRoundsKeepTheirPairs drops rounds a and b, which are four messages and two
	// calls: 9 - 4 + 1 = 6. ThreeGroupsOnlyCleared drops nothing but turns result 'ra' into a
	// marker giving its size, 2. FirstMessageKeptWhateverItsRole drops only u1, so with the
	// summary the count stays 6.
	const FTrimCase TrimCases[] = {
		{ "OneMessageUnchanged", "[{'role':'user','content':'task'}]", "[{'role':'user','content':'task'}]", nullptr },
		{ "FiveMessagesNotEvenCleared",
			"[{'role':'user','content':'task'},{'role':'assistant','content':[{'type':'tool_use','id':'a','name':'n','input':{}},"
			"{'type':'tool_use','id':'b','name':'n','input':{}}]},{'role':'user','content':[" RESULT("a", "ra") "," RESULT("b", "rb") "]},"
			CALL("c") ",{'role':'user','content':[" RESULT("c", "rc") "]}]",
			"[{'role':'user','content':'task'},{'role':'assistant','content':[{'type':'tool_use','id':'a','name':'n','input':{}},"
			"{'type':'tool_use','id':'b','name':'n','input':{}}]},{'role':'user','content':[" RESULT("a", "ra") "," RESULT("b", "rb") "]},"
			CALL("c") ",{'role':'user','content':[" RESULT("c", "rc") "]}]",
			nullptr },
		{ "FourGroupsDropOne",
			"[{'role':'user','content':'task'},{'role':'assistant','content':'a1'},{'role':'user','content':'u1'},"
			"{'role':'assistant','content':'a2'},{'role':'assistant','content':'a3'},{'role':'user','content':'u3'}]",
			"[{'role':'user','content':'task'},{'role':'user','content':'FALLBACK'},"
			"{'role':'assistant','content':'a2'},{'role':'assistant','content':'a3'},{'role':'user','content':'u3'}]",
			"Trimmed conversation: dropped 1 groups (0 tool calls), 6 -> 5 messages" },
		{ "FourToolRoundsKeepTheirPairs",
			"[{'role':'user','content':'task'}," CALL("a") ",{'role':'user','content':[" RESULT("a", "ra") "]}," CALL("b")
			",{'role':'user','content':[" RESULT("b", "rb") "]}," CALL("c") ",{'role':'user','content':[" RESULT("c", "rc") "]}," CALL("d")
			",{'role':'user','content':[" RESULT("d", "rd") "]}]",
			"[{'role':'user','content':'task'},{'role':'user','content':'FALLBACK'}," CALL("c") ",{'role':'user','content':[" RESULT("c", "rc")
			"]}," CALL("d") ",{'role':'user','content':[" RESULT("d", "rd") "]}]",
			"Trimmed conversation: dropped 2 groups (2 tool calls), 9 -> 6 messages" },
		{ "ThreeGroupsOnlyCleared",
			"[{'role':'user','content':'task'},{'role':'assistant','content':[{'type':'tool_use','id':'a','name':'n','input':{}},"
			"{'type':'tool_use','id':'b','name':'n','input':{}},{'type':'tool_use','id':'c','name':'n','input':{}}]},"
			"{'role':'user','content':[" RESULT("a", "ra") "," RESULT("b", "rb") "," RESULT("c", "rc") "]},"
			"{'role':'user','content':'more'},{'role':'user','content':'still more'},{'role':'assistant','content':'end'}]",
			"[{'role':'user','content':'task'},{'role':'assistant','content':[{'type':'tool_use','id':'a','name':'n','input':{}},"
			"{'type':'tool_use','id':'b','name':'n','input':{}},{'type':'tool_use','id':'c','name':'n','input':{}}]},"
			"{'role':'user','content':[" RESULT("a", "[tool result cleared, was 2 chars]") "," RESULT("b", "rb") "," RESULT("c", "rc") "]},"
			"{'role':'user','content':'more'},{'role':'user','content':'still more'},{'role':'assistant','content':'end'}]",
			nullptr },
		{ "FirstMessageKeptWhateverItsRole",
			"[{'role':'assistant','content':'hello'},{'role':'user','content':'u1'},{'role':'assistant','content':'a2'},"
			"{'role':'user','content':'u3'},{'role':'assistant','content':'a4'},{'role':'user','content':'u5'}]",
			"[{'role':'assistant','content':'hello'},{'role':'user','content':'FALLBACK'},{'role':'assistant','content':'a2'},"
			"{'role':'user','content':'u3'},{'role':'assistant','content':'a4'},{'role':'user','content':'u5'}]",
			"dropped 1 groups (0 tool calls), 6 -> 6 messages" },
	};

#undef CALL
#undef RESULT

	// Parameterised fixture with no state. Rows come from TrimCases.
	class TrimConversation : public ::testing::TestWithParam<FTrimCase>
	{
	};

	TEST_P(TrimConversation, KeepsFirstMessageAndLastTwoTurns)
	{
		// Reference into the static table.
		const FTrimCase& Case = GetParam();
		// An agent from MakeAgent. Trimmed cases expect its no-compact-prompt line, which is why
		// After holds the fallback text.
		TUniquePtr<FSorvanixAgent> Agent = AgentHistoryTest::MakeAgent();
		// Fresh parse per case.
		TArray<TSharedPtr<FJsonValue>> Messages = FromText(Case.Before);
		// Every input has at least one message.
		ASSERT_FALSE(Messages.IsEmpty()) << "the history does not parse";
		// Held so the kept tail can be checked as the same object, not a copy.
		const TSharedPtr<FJsonValue> Last = Messages.Last();
		// Captures the trim's log lines only.
		FLogCapture Log;
		// Trimming is a member call, since the summary it inserts comes from the agent.
		Agent->TrimConversation(Messages);
		// FALLBACK is substituted only after Normalised, so the fallback text's own characters are
		// not affected by it.
		EXPECT_TEXT_EQ(ToText(Messages), Normalised(Case.After).Replace(TEXT("FALLBACK"), Fallback, ESearchCase::CaseSensitive));
		// Identity check on the last message, which every case keeps.
		EXPECT_EQ(Messages.Last().Get(), Last.Get()) << "kept messages are the same objects";
		// At most one trim warning. Untrimmed cases, including those where results are only
		// cleared, must log none.
		EXPECT_EQ(Log.Count(TEXT("Trimmed conversation")), Case.Log ? 1 : 0);
		if (Case.Log)
		{
			// The exact dropped-groups and message counts appear once.
			EXPECT_EQ(Log.Count(FString(UTF8_TO_TCHAR(Case.Log))), 1);
			// Confirms the summary came from the no-prompt path, not from a request.
			EXPECT_EQ(Log.Count(TEXT("No compact prompt loaded, using fallback summary")), 1);
		}
	}

	// Labels become test names.
	INSTANTIATE_TEST_SUITE_P(Cases, TrimConversation, ::testing::ValuesIn(TrimCases),
		[](const ::testing::TestParamInfo<FTrimCase>& Info) { return std::string(Info.param.Label); });

	/** Removes the provider's cache marks, which move with every request. */
	void StripCacheMarks(const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		// Works on the shared JSON objects themselves, so it changes whatever else holds them.
		// That includes recorded bodies and, when given the agent's history, that history.
		for (const TSharedPtr<FJsonValue>& Message : Messages)
		{
			// Stays null when content is missing or is a string. Such messages are skipped.
			const TArray<TSharedPtr<FJsonValue>>* Blocks = nullptr;
			// Non-object messages and string content are passed over. Only block arrays can carry
			// cache_control.
			if (Message->Type == EJson::Object && Message->AsObject()->TryGetArrayField(TEXT("content"), Blocks) && Blocks)
			{
				for (const TSharedPtr<FJsonValue>& Block : *Blocks)
				{
					// Blocks that are not objects have no fields to remove.
					if (Block->Type == EJson::Object)
					{
						// Removing a field that is absent leaves the block unchanged.
						Block->AsObject()->RemoveField(TEXT("cache_control"));
					}
				}
			}
		}
	}

	/** The request's messages without cache marks, as condensed JSON text. */
	FString SentMessages(const TSharedPtr<FJsonObject>& Body)
	{
		// Filled only when the body has a messages array.
		const TArray<TSharedPtr<FJsonValue>>* Messages = nullptr;
		// A missing body or messages array gives empty text, so the comparison that follows fails
		// instead of dereferencing null.
		if (!Body.IsValid() || !Body->TryGetArrayField(TEXT("messages"), Messages) || !Messages)
		{
			// Empty text never equals a serialised array, which always has brackets.
			return FString();
		}
		// Strips the recorded body in place before serialising it.
		StripCacheMarks(*Messages);
		// Same formatting as the expected text it is compared with.
		return ToText(*Messages);
	}

	// The system field is read as an array of blocks. Only the first block's text is taken.
	FString SystemText(const TSharedPtr<FJsonObject>& Body)
	{
		// Stays null when the body has no system array.
		const TArray<TSharedPtr<FJsonValue>>* System = nullptr;
		// Empty unless a first block with text is found.
		FString Text;
		if (Body.IsValid() && Body->TryGetArrayField(TEXT("system"), System) && System && !System->IsEmpty())
		{
			(*System)[0]->AsObject()->TryGetStringField(TEXT("text"), Text);
		}
		// Empty when the system field is absent or empty.
		return Text;
	}

	// Each test scripts the mock's replies, calls into the agent and then reads the request bodies
	// the mock recorded.
	class SummaryRequest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Raw pointer to the mock service. Nothing here deletes it.
			Mock = AgentHistoryTest::Mock();
			// Null when the service cannot start.
			if (!Mock)
			{
				// Skips the whole test rather than failing it when the mock is unavailable.
				GTEST_SKIP() << "the mock model service cannot start (python3 missing?)";
			}
			// Built after the mock is known to be running.
			Agent = AgentHistoryTest::MakeMockAgent();
		}

		/** The run's own settings are all back. */
		void ExpectRunSettings()
		{
			// The run's token limit, which Summarize swaps for 4000 during its one request.
			EXPECT_EQ(Access::Config(*Agent).MaxTokens, 16384);
			// Thinking must be back on after a summary request that was sent without it.
			EXPECT_EQ(Access::Config(*Agent).ThinkingMode, EThinkingMode::Enabled);
			// The run's system prompt, which Summarize swaps for the compact prompt.
			EXPECT_TEXT_EQ(Access::SystemPrompt(*Agent), FString(TEXT("## Identity\nThe run's own prompt.")));
		}

		// Set in SetUp. Left null only when the test is skipped.
		FSorvanMockModels* Mock = nullptr;
		// Owned by the fixture and rebuilt for each test.
		TUniquePtr<FSorvanixAgent> Agent;
	};

	// One summary request case. Sent holds the expected messages of the request body.
	struct FRequestCase
	{
		// Shown by SCOPED_TRACE in failures.
		const char* Label;
		// History handed to Summarize.
		const char* Messages;
		/** OPEN and CLOSE stand for the opening and closing instructions. */
		const char* Sent;
	};

	// The sent messages start with the opening as a user message and must alternate. A user-first
	// history gets an assistant '[continued]' filler, and two assistant messages in a row get a
	// user filler. The closing text is added after a final message that is not from the user. A
	// final user message instead carries its content as a text block, and the closing is left out.
	// Thinking blocks and extra keys such as id are dropped, even when that leaves content []. An
	// empty history sends the opening alone as a text block.
	const FRequestCase RequestCases[] = {
		{ "UserFirstGetsAssistantFiller", "[{'role':'user','content':'hello'},{'role':'assistant','content':'ok'}]",
			"[{'role':'user','content':'OPEN'},{'role':'assistant','content':'[continued]'},{'role':'user','content':'hello'},"
			"{'role':'assistant','content':'ok'},{'role':'user','content':[{'type':'text','text':'CLOSE'}]}]" },
		{ "EndingWithUserGetsNoClosing", "[{'role':'assistant','content':'ok'},{'role':'user','content':'next'}]",
			"[{'role':'user','content':'OPEN'},{'role':'assistant','content':'ok'},{'role':'user','content':[{'type':'text','text':'next'}]}]" },
		{ "TwoAssistantsGetUserFiller", "[{'role':'assistant','content':'one'},{'role':'assistant','content':'two'}]",
			"[{'role':'user','content':'OPEN'},{'role':'assistant','content':'one'},{'role':'user','content':'[continued]'},"
			"{'role':'assistant','content':'two'},{'role':'user','content':[{'type':'text','text':'CLOSE'}]}]" },
		{ "ThinkingDroppedOtherKeysDropped",
			"[{'role':'assistant','id':'m1','content':[{'type':'thinking','thinking':'t'},{'type':'text','text':'x'},"
			"{'type':'tool_use','id':'a','name':'n','input':{'k':1}}]},"
			"{'role':'user','content':[{'type':'tool_result','tool_use_id':'a','content':[{'type':'text','text':'r'}]}]},"
			"{'role':'assistant','content':[{'type':'redacted_thinking','data':'d'}]}]",
			"[{'role':'user','content':'OPEN'},{'role':'assistant','content':[{'type':'text','text':'x'},"
			"{'type':'tool_use','id':'a','name':'n','input':{'k':1}}]},"
			"{'role':'user','content':[{'type':'tool_result','tool_use_id':'a','content':[{'type':'text','text':'r'}]}]},"
			"{'role':'assistant','content':[]},{'role':'user','content':[{'type':'text','text':'CLOSE'}]}]" },
		{ "SystemMessageCountsAsNotUser", "[{'role':'assistant','content':'x'},{'role':'system','content':'note'}]",
			"[{'role':'user','content':'OPEN'},{'role':'assistant','content':'x'},{'role':'system','content':'note'},"
			"{'role':'user','content':[{'type':'text','text':'CLOSE'}]}]" },
		{ "NothingToSummarise", "[]", "[{'role':'user','content':[{'type':'text','text':'OPEN'}]}]" },
	};

	// The cases share one agent, so each pass also proves the settings came back before the next
	// one.
	TEST_F(SummaryRequest, CarriesTheMessagesWithAlternatingRoles)
	{
		for (const FRequestCase& Case : RequestCases)
		{
			// Labels failures with the case that produced them.
			SCOPED_TRACE(Case.Label);
			// Clears the recorded bodies and scripted replies of the previous case.
			Mock->Reset();
			// Scripts a single text reply, so a second request would find nothing left to answer.
			ASSERT_TRUE(AgentHistoryTest::Script(("[" + AgentHistoryTest::TextReply("\"The user fixed the door.\"") + "]").c_str()));
			// Parsed fresh for each case.
			const TArray<TSharedPtr<FJsonValue>> Messages = FromText(Case.Messages);

			// A plain reply with no tags comes back framed as it is.
			EXPECT_TEXT_EQ(Access::Summarize(*Agent, Messages), Framed(TEXT("The user fixed the door.")));

			// Exactly one request per summary.
			const TArray<TSharedPtr<FJsonObject>> Bodies = RecordedBodies(*Mock);
			ASSERT_EQ(Bodies.Num(), 1);
			// Placeholders become the exact instruction texts after Normalised.
			const FString Expected = Normalised(Case.Sent)
										 .Replace(TEXT("OPEN"), TEXT("Summarize the following Blueprint editing conversation. The conversation messages follow."),
											 ESearchCase::CaseSensitive)
										 .Replace(TEXT("CLOSE"), TEXT("Now provide the summary."), ESearchCase::CaseSensitive);
			// Cache marks are stripped so only content and roles are compared.
			EXPECT_TEXT_EQ(SentMessages(Bodies[0]), Expected);
			// For this one request the compact prompt replaces the run's system prompt.
			EXPECT_TEXT_EQ(SystemText(Bodies[0]), FString(TEXT("Summarise the editing session.")));
			// The summary's own token limit.
			EXPECT_EQ(Bodies[0]->GetIntegerField(TEXT("max_tokens")), 4000);
			// Thinking is left out of the body entirely, not just set to off.
			EXPECT_FALSE(Bodies[0]->HasField(TEXT("thinking")));
			// The run's settings are restored once the request is done.
			ExpectRunSettings();
		}
	}

	// Plain string content is capped at 3000 UTF-16 code units and tool_result content at 2000.
	// Only text over a cap is cut, and the cut text gets Suffix. So 3001 'a' becomes 3000 plus
	// Suffix, 3000 'b' is sent whole, and 2001 becomes 2000 plus Suffix.
	TEST_F(SummaryRequest, LongTextsAreCutWholeCharacters)
	{
		// The escaped form of this newline appears in the whole-block comparison below.
		const FString Suffix = TEXT("\n...[truncated for summary]");
		// Placeholder contents are replaced with the long texts below.
		TArray<TSharedPtr<FJsonValue>> Messages = FromText(
			"[{'role':'user','content':'L1'},{'role':'assistant','content':'L2'},"
			"{'role':'user','content':[{'type':'tool_result','tool_use_id':'r1','content':'L3','is_error':true},"
			"{'type':'tool_result','tool_use_id':'r2','content':'L4'},{'type':'tool_result','tool_use_id':'r3','content':'L5'}]},"
			"{'role':'assistant','content':'L6'}]");
		// A UTF-16 surrogate pair: two code units forming one character.
		const FString Emoji = FString(TEXT("\xD83D\xDE00"));
		// The last text is 2999 + 2 = 3001 code units. A cut at 3000 would split the pair, so the
		// expectation keeps 2999.
		const FString Long[] = { FString::ChrN(3001, 'a'), FString::ChrN(3000, 'b'), FString::ChrN(2001, 'c'), FString::ChrN(2000, 'd'),
			FString::ChrN(2001, 'e'), FString::ChrN(2999, 'f') + Emoji };
		Messages[0]->AsObject()->SetStringField(TEXT("content"), Long[0]);
		Messages[1]->AsObject()->SetStringField(TEXT("content"), Long[1]);
		// Reference to the result array inside the message, so the writes below change the history
		// itself.
		const TArray<TSharedPtr<FJsonValue>>& Results = Messages[2]->AsObject()->GetArrayField(TEXT("content"));
		// The three results get the 2001, 2000 and 2001 character texts.
		for (int32 Index = 0; Index < 3; ++Index)
		{
			Results[Index]->AsObject()->SetStringField(TEXT("content"), Long[2 + Index]);
		}
		Messages[3]->AsObject()->SetStringField(TEXT("content"), Long[5]);
		// One reply. Its text does not matter here.
		ASSERT_TRUE(AgentHistoryTest::Script(("[" + AgentHistoryTest::TextReply("\"S\"") + "]").c_str()));

		// The returned summary is ignored. Only the request body is checked.
		Access::Summarize(*Agent, Messages);

		const TArray<TSharedPtr<FJsonObject>> Bodies = RecordedBodies(*Mock);
		ASSERT_EQ(Bodies.Num(), 1);
		const TArray<TSharedPtr<FJsonValue>>& Sent = Bodies[0]->GetArrayField(TEXT("messages"));
		// Seven messages: the opening, the '[continued]' filler needed because the history starts
		// with a user message, the four messages, and the closing.
		ASSERT_EQ(Sent.Num(), 7) << "opening, filler, four messages, closing";
		// 3001 characters are over the cap.
		EXPECT_TEXT_EQ(Sent[2]->AsObject()->GetStringField(TEXT("content")), Long[0].Left(3000) + Suffix);
		// Exactly 3000 characters are sent untouched.
		EXPECT_TEXT_EQ(Sent[3]->AsObject()->GetStringField(TEXT("content")), Long[1]);
		const TArray<TSharedPtr<FJsonValue>>& SentResults = Sent[4]->AsObject()->GetArrayField(TEXT("content"));
		// No result block is dropped or merged.
		ASSERT_EQ(SentResults.Num(), 3);
		// Marks are removed before serialising a whole block, since cache_control could sit on
		// these blocks.
		StripCacheMarks(Sent);
		// The whole block is compared, proving that the cut keeps is_error and the key order.
		EXPECT_TEXT_EQ(JsonToString(SentResults[0]->AsObject()),
			FString(TEXT("{\"type\":\"tool_result\",\"tool_use_id\":\"r1\",\"content\":\"")) + Long[2].Left(2000)
				+ TEXT("\\n...[truncated for summary]\",\"is_error\":true}"));
		// Exactly 2000 characters are at the cap and stay whole.
		EXPECT_TEXT_EQ(SentResults[1]->AsObject()->GetStringField(TEXT("content")), Long[3]);
		// The third result is cut like the first.
		EXPECT_TEXT_EQ(SentResults[2]->AsObject()->GetStringField(TEXT("content")), Long[4].Left(2000) + Suffix);
		// Cutting adds no is_error where the input had none.
		EXPECT_FALSE(SentResults[2]->AsObject()->HasField(TEXT("is_error")));
		// The pair at the cap is kept out whole rather than halved.
		EXPECT_TEXT_EQ(Sent[5]->AsObject()->GetStringField(TEXT("content")), Long[5].Left(2999) + Suffix);
	}

	// One reply clean-up case for the summary text.
	struct FCleanUpCase
	{
		// Shown by SCOPED_TRACE.
		const char* Label;
		/** The reply's blocks, single quotes for double quotes. */
		const char* Blocks;
		/** The summary inside the frame; null for the fallback text. */
		const char* Summary;
	};

	// Expected clean-up rules. A closed analysis section is removed, and tags match in any case.
	// An unclosed analysis stays as text, while the summary tags around S are still stripped.
	// Surrounding whitespace is trimmed. The first text block is used even when a tool_use comes
	// before it. A result that is empty or all whitespace gives the unframed fallback.
	const FCleanUpCase CleanUpCases[] = {
		{ "AnalysisAndTagsRemoved", "[{'type':'text','text':'<analysis>\\nlooked at it\\n</analysis>\\n<summary>\\nThe door opens.\\n</summary>\\n'}]",
			"The door opens." },
		{ "TagsInAnyCase", "[{'type':'text','text':'<ANALYSIS>a</Analysis><SUMMARY>Lights work.</summary>'}]", "Lights work." },
		{ "UnclosedAnalysisKept", "[{'type':'text','text':'<analysis>kept <summary>S</summary>'}]", "<analysis>kept S" },
		{ "PlainTextUsedWhole", "[{'type':'text','text':'  Just this.  '}]", "Just this." },
		{ "FirstTextBlockAfterToolUse",
			"[{'type':'tool_use','id':'t','name':'n','input':{}},{'type':'text','text':'First.'},{'type':'text','text':'Second.'}]", "First." },
		{ "EmptyTagsGiveFallback", "[{'type':'text','text':'<summary></summary>'}]", nullptr },
		{ "WhiteSpaceGivesFallback", "[{'type':'text','text':' \\n\\t '}]", nullptr },
		{ "NoTextBlockGivesFallback", "[{'type':'tool_use','id':'t','name':'n','input':{}}]", nullptr },
	};

	TEST_F(SummaryRequest, ReplyTextIsCleanedAndFramed)
	{
		// The cases share one agent and mock. Mock->Reset separates them.
		for (const FCleanUpCase& Case : CleanUpCases)
		{
			SCOPED_TRACE(Case.Label);
			Mock->Reset();
			// Scripts a raw streamed reply whose blocks are the case's, converted to double
			// quotes.
			ASSERT_TRUE(AgentHistoryTest::Script(
				("[{\"kind\":\"anthropic_stream\",\"stop_reason\":\"end_turn\",\"blocks\":" + DoubleQuoted(Case.Blocks) + "}]").c_str()));
			// Captures only this case's log lines.
			FLogCapture Log;
			// Any one-message history is enough, since only the reply varies.
			const FString Summary = Access::Summarize(*Agent, FromText("[{'role':'assistant','content':'x'}]"));
			// A null Summary means the fallback is expected unframed.
			EXPECT_TEXT_EQ(Summary, Case.Summary ? Framed(UTF8_TO_TCHAR(Case.Summary)) : FString(Fallback));
			// These replies all succeed, so a fallback here must come from empty text, not from
			// the failure path.
			EXPECT_EQ(Log.Count(TEXT("Summarization API call failed")), 0);
		}
	}

	TEST_F(SummaryRequest, FailedRequestGivesFallbackAndRestoresSettings)
	{
		// One scripted 400 error, which is the only reply available.
		ASSERT_TRUE(AgentHistoryTest::Script(R"([{"kind":"http_error","status":400,"message":"bad request body"}])"));
		FLogCapture Log;
		// A failed request yields the unframed fallback.
		EXPECT_TEXT_EQ(Access::Summarize(*Agent, FromText("[{'role':'assistant','content':'x'}]")), FString(Fallback));
		// The failure is logged once.
		EXPECT_EQ(Log.Count(TEXT("Summarization API call failed, using fallback")), 1);
		// The request was sent once, with no retry.
		EXPECT_EQ(RecordedBodies(*Mock).Num(), 1);
		// Settings are restored on the failure path too.
		ExpectRunSettings();
	}

	TEST_F(SummaryRequest, AbortedRunMakesNoRequest)
	{
		// Aborting before Summarize is called.
		Agent->Abort();
		FLogCapture Log;
		// Same fallback as a failed request.
		EXPECT_TEXT_EQ(Access::Summarize(*Agent, FromText("[{'role':'assistant','content':'x'}]")), FString(Fallback));
		// Logged as a failure, although nothing was sent.
		EXPECT_EQ(Log.Count(TEXT("Summarization API call failed, using fallback")), 1);
		// No body was recorded, so the abort stops the request before it is sent.
		EXPECT_EQ(RecordedBodies(*Mock).Num(), 0);
		// Settings come back even though no request ran.
		ExpectRunSettings();
	}

	TEST_F(SummaryRequest, NoCompactPromptMakesNoRequest)
	{
		// Empties the agent's compact prompt through the test access.
		Access::CompactPrompt(*Agent).Reset();
		FLogCapture Log;
		// Without a prompt, the fallback comes back at once.
		EXPECT_TEXT_EQ(Access::Summarize(*Agent, FromText("[{'role':'assistant','content':'x'}]")), FString(Fallback));
		// The no-prompt line, not the failure line, is logged.
		EXPECT_EQ(Log.Count(TEXT("No compact prompt loaded, using fallback summary")), 1);
		// No request is made without a prompt.
		EXPECT_EQ(RecordedBodies(*Mock).Num(), 0);
	}

	// Results cleared by an earlier compaction keep the size they had when a later trim clears again and
	// summarises: the summary reads each result's own size, never a marker's.
	TEST_F(SummaryRequest, ClearedResultsKeepTheirSizeThroughALaterTrim)
	{
		// One scripted reply, taken by the summary request inside the trim.
		ASSERT_TRUE(AgentHistoryTest::Script(("[" + AgentHistoryTest::TextReply("\"Four reads.\"") + "]").c_str()));
		// A shared history of four tool rounds, a to d, whose results are 40 characters each.
		TArray<TSharedPtr<FJsonValue>> Messages = AgentHistoryTest::FourToolRounds();
		// Runs an earlier compaction pass with a count of 2 before more rounds are added.
		FSorvanixAgent::MicrocompactToolResults(Messages, 2);
		// Adding rounds e and f makes 13 messages, so the trim drops rounds a to d and keeps e and
		// f.
		Messages.Append(FromText("[{'role':'assistant','content':[{'type':'tool_use','id':'e','name':'read_blueprint','input':{}}]},"
								 "{'role':'user','content':[{'type':'tool_result','tool_use_id':'e','content':'e-result'}]},"
								 "{'role':'assistant','content':[{'type':'tool_use','id':'f','name':'read_blueprint','input':{}}]},"
								 "{'role':'user','content':[{'type':'tool_result','tool_use_id':'f','content':'f-result'}]}]"));
		// The trim clears and summarises the dropped rounds through the single scripted reply.
		Agent->TrimConversation(Messages);

		const TArray<TSharedPtr<FJsonObject>> Bodies = RecordedBodies(*Mock);
		ASSERT_EQ(Bodies.Num(), 1);
		const FString Sent = SentMessages(Bodies[0]);
		// Every dropped result reaches the summary reporting 40, whichever pass cleared it.
		for (const TCHAR* Id : { TEXT("a"), TEXT("b"), TEXT("c"), TEXT("d") })
		{
			EXPECT_TRUE(Sent.Contains(FString::Printf(TEXT("\"tool_use_id\":\"%s\",\"content\":\"[tool result cleared, was 40 chars]\""), Id),
				ESearchCase::CaseSensitive)) << ToUtf8(Id) << ": " << ToUtf8(Sent);
		}
		// A 40-character marker is itself 35 characters long, so 'was 3' would show a size read
		// from a marker.
		EXPECT_FALSE(Sent.Contains(TEXT("was 3"), ESearchCase::CaseSensitive)) << ToUtf8(Sent);
		// Kept: the first message, the summary, and rounds e and f.
		ASSERT_EQ(Messages.Num(), 6);
		// The kept results are neither cleared nor changed.
		EXPECT_TEXT_EQ(ToText({ Messages[3], Messages[5] }),
			Normalised("[{'role':'user','content':[{'type':'tool_result','tool_use_id':'e','content':'e-result'}]},"
					   "{'role':'user','content':[{'type':'tool_result','tool_use_id':'f','content':'f-result'}]}]"));
	}

	TEST_F(SummaryRequest, PromptTooLongRecoveredByTrimmingAndSummary)
	{
		// Three replies in order: a prompt_too_long error for the first call, the summary, then
		// the final answer.
		ASSERT_TRUE(AgentHistoryTest::Script(("[{\"kind\":\"http_error\",\"status\":400,\"preset\":\"prompt_too_long\"},"
			+ AgentHistoryTest::TextReply("\"<summary>Rounds a and b read the graph.</summary>\"") + ","
			+ AgentHistoryTest::TextReply("\"Done.\"") + "]").c_str()));
		// Nine messages: the task and rounds a to d.
		TArray<TSharedPtr<FJsonValue>> Messages = AgentHistoryTest::FourToolRounds();

		// The error comes back as PromptTooLong, leaving the history unchanged.
		EXPECT_EQ(Access::CallWithRetry(*Agent, Messages).Result, EAnthropicCallResult::PromptTooLong);
		// The trim sends the summary request, taking the second reply.
		Agent->TrimConversation(Messages);
		// Repairs any call or result pairs the trim split.
		FSorvanixAgent::ValidateToolPairing(Messages);
		// The resend takes the last reply.
		EXPECT_EQ(Access::CallWithRetry(*Agent, Messages).Result, EAnthropicCallResult::Success);

		// The trim left six messages: 9 - 4 + 1.
		ASSERT_EQ(Messages.Num(), 6);
		// The summary tags are stripped and the text is framed in message 1.
		EXPECT_TEXT_EQ(Messages[1]->AsObject()->GetStringField(TEXT("content")), Framed(TEXT("Rounds a and b read the graph.")));
		const TArray<TSharedPtr<FJsonObject>> Bodies = RecordedBodies(*Mock);
		// The three bodies are the failed call, the summary and the resend.
		ASSERT_EQ(Bodies.Num(), 3);
		// The middle request used the compact prompt.
		EXPECT_TEXT_EQ(SystemText(Bodies[1]), FString(TEXT("Summarise the editing session.")));
		EXPECT_TRUE(SentMessages(Bodies[1]).Contains(TEXT("\"tool_use_id\":\"b\",\"content\":\"[tool result cleared, was 40 chars]\""),
			ESearchCase::CaseSensitive))
			<< "the dropped rounds' results were cleared before they were summarised";
		// Strips the agent's own history objects, so it compares with the stripped body.
		StripCacheMarks(Messages);
		// The resend carries exactly the trimmed history.
		EXPECT_TEXT_EQ(SentMessages(Bodies[2]), ToText(Messages)) << "the resent request carries the trimmed history";
		// The run's prompt is back for the resend.
		EXPECT_TEXT_EQ(SystemText(Bodies[2]), FString(TEXT("## Identity\nThe run's own prompt.")));
		// Thinking is back for the resend.
		EXPECT_TRUE(Bodies[2]->HasField(TEXT("thinking")));
		// All scripted replies were used, with none left over.
		EXPECT_EQ(ParseObject(Mock->RequestLog())->GetIntegerField(TEXT("pending_replies")), 0);
	}
}
