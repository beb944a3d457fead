// A run compacts at the end of a tool turn by the context its last request filled, cached input
// included: a mostly cached prompt near the window's end is summarised before the next request.

#include "AgentHistoryTestSupport.h"

#include "HAL/FileManager.h"

#include <gtest/gtest.h>

namespace
{
	using namespace SorvanTestConversation;

	// The session the run continues; its file is rewritten at the start of each case.
	const TCHAR* const SessionId = TEXT("6f9619ff-8b86-4011-b42d-00c04fc964ff");

	// InputTokens and CacheReadTokens go into the tool turn's usage; bSummarised says whether a
	// summary request is expected between the two model calls.
	struct FRunCase
	{
		const char* Label;
		int32 InputTokens;
		int32 CacheReadTokens;
		bool bSummarised;
	};

	std::ostream& operator<<(std::ostream& Stream, const FRunCase& Case)
	{
		return Stream << Case.Label;
	}

	const FRunCase RunCases[] = {
		// 195,000 tokens in the context, past 95 % of any effective window of this model.
		{ "MostlyCachedPromptSummarised", 1000, 194000, true },
		{ "SmallContextLeftAlone", 1000, 0, false },
	};

	class RunCompaction : public ::testing::TestWithParam<FRunCase>
	{
	};

	/** The tool_use ids and tool_result ids of a request's messages, in order. */
	void CallAndResultIds(const TSharedPtr<FJsonObject>& Body, TArray<FString>& OutCalls, TArray<FString>& OutResults)
	{
		// Collects ids from array-content messages only; string-content messages are skipped.
		for (const TSharedPtr<FJsonValue>& Message : Body->GetArrayField(TEXT("messages")))
		{
			const TArray<TSharedPtr<FJsonValue>>* Blocks = nullptr;
			if (!Message->AsObject()->TryGetArrayField(TEXT("content"), Blocks) || !Blocks)
			{
				continue;
			}
			for (const TSharedPtr<FJsonValue>& Block : *Blocks)
			{
				const TSharedPtr<FJsonObject> Object = Block->AsObject();
				if (Object->GetStringField(TEXT("type")) == TEXT("tool_use"))
				{
					OutCalls.Add(Object->GetStringField(TEXT("id")));
				}
				else if (Object->GetStringField(TEXT("type")) == TEXT("tool_result"))
				{
					OutResults.Add(Object->GetStringField(TEXT("tool_use_id")));
				}
			}
		}
	}

	TEST_P(RunCompaction, SummarisesOnlyPastTheTrimThreshold)
	{
		const FRunCase& Case = GetParam();
		// Taken first because it resets the service before any replies are scripted.
		FSorvanMockModels* Mock = AgentHistoryTest::Mock();
		if (!Mock)
		{
			GTEST_SKIP() << "the mock model service cannot start (python3 missing?)";
		}
		// Removes an earlier case's file so the run loads only the four rounds written next.
		IFileManager::Get().Delete(*SorvanixSessionStorage::GetSessionPath(SessionId));
		WriteConversationFile(SessionId, AgentHistoryTest::FourToolRounds());

		// A tool turn whose usage sets the context count as input plus cache read: 195,000 in the
		// first case and 1,000 in the second.
		const std::string ToolTurn = "{\"kind\":\"anthropic_stream\",\"blocks\":[{\"type\":\"tool_use\",\"id\":\"toolu_e\",\"name\":\"update_todos\","
			"\"input\":{\"todos\":[{\"content\":\"Wire the trigger\",\"activeForm\":\"Wiring the trigger\",\"status\":\"in_progress\"}]}}],"
			"\"usage\":{\"input_tokens\":" + std::to_string(Case.InputTokens) + ",\"cache_read_input_tokens\":" + std::to_string(Case.CacheReadTokens)
			+ ",\"output_tokens\":50}}";
		std::string Replies = "[" + ToolTurn + ",";
		// The summary reply is queued only when one is expected, so the request count checks the
		// trigger too: three requests with a summary, two without.
		if (Case.bSummarised)
		{
			Replies += AgentHistoryTest::TextReply("\"<summary>Four reads of BP_Door.</summary>\"") + ",";
		}
		ASSERT_TRUE(AgentHistoryTest::Script((Replies + AgentHistoryTest::TextReply("\"Done.\"") + "]").c_str()));

		TUniquePtr<FSorvanixAgent> Agent = AgentHistoryTest::MakeMockAgent();
		// The limits behind the cases hold for this model, so the mock agent's default model is
		// replaced.
		FSorvanixAgentTestAccess::Config(*Agent).Model = TEXT("claude-sonnet-4-20250514");
		EXPECT_TEXT_EQ(Agent->RunTask(TEXT("Now open it on overlap."), FSorvanixAgentEvent(), FString(), SessionId), FString(TEXT("Done.")));

		const TArray<TSharedPtr<FJsonObject>> Bodies = RecordedBodies(*Mock);
		ASSERT_EQ(Bodies.Num(), Case.bSummarised ? 3 : 2);
		const TSharedPtr<FJsonObject> First = Bodies[0];
		const TSharedPtr<FJsonObject> Last = Bodies.Last();
		const int32 SentBefore = First->GetArrayField(TEXT("messages")).Num();
		const int32 SentAfter = Last->GetArrayField(TEXT("messages")).Num();
		if (!Case.bSummarised)
		{
			EXPECT_EQ(SentAfter, SentBefore + 2) << "the tool turn's call and result were added, nothing removed";
			return;
		}
		// The summary request gets its own budget of 4,000 tokens and no thinking, though the
		// agent's config has 16,384 and thinking on.
		EXPECT_EQ(Bodies[1]->GetIntegerField(TEXT("max_tokens")), 4000);
		EXPECT_FALSE(Bodies[1]->HasField(TEXT("thinking")));
		// First message, summary, the last two turns: the loaded last round with the new user message, and this run's tool turn.
		EXPECT_EQ(SentAfter, 7);
		// Message 1 is the one after the first message, which the trim keeps.
		const FString SummaryMessage = JsonToString(Last->GetArrayField(TEXT("messages"))[1]->AsObject());
		EXPECT_TRUE(SummaryMessage.Contains(TEXT("Four reads of BP_Door."), ESearchCase::CaseSensitive)) << ToUtf8(SummaryMessage);
		TArray<FString> Calls;
		TArray<FString> Results;
		CallAndResultIds(Last, Calls, Results);
		// Calls and results must list the same ids in the same order, so no kept call is parted
		// from its result.
		EXPECT_TEXT_EQ(Results, Calls) << "every call kept is answered, in order";
	}

	INSTANTIATE_TEST_SUITE_P(Cases, RunCompaction, ::testing::ValuesIn(RunCases),
		[](const ::testing::TestParamInfo<FRunCase>& Info) { return std::string(Info.param.Label); });
}
