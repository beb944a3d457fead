// Whole runs against the scripted mock model service with the real curl program: the events the page
// receives, the conversation file's entries and what the model was sent, scenario by scenario.

#include "Scrub/SorvanixSecretScrub.h"
#include "SorvanTestWait.h"
#include "AgentRunTestSupport.h"
#include "HAL/PlatformTime.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixModule.h"
#include "Agent/SorvanixSessionStorage.h"
#include "SorvanTestEnvironment.h"
#include "Misc/OutputDeviceRedirector.h"
#include "SorvanTestLog.h"
#include "SorvanTestPictures.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <signal.h>
#include <thread>
#include <vector>

namespace
{
	const char* const HelloReply = R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"Hello there."}],"usage":{"input_tokens":10,"output_tokens":5}})";

	// The shape of a message without content blocks, as the services' own SDK tests replay it.
	const char* const EmptyReply = R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/event-stream"},"body":")"
		R"(event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_e\",\"type\":\"message\",\"role\":\"assistant\",\"content\":[],\"usage\":{\"input_tokens\":8,\"output_tokens\":1}}}\n\n)"
		R"(event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_tokens\":1}}\n\n)"
		R"(event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"})";
	const char* const UnstoppedTextReply = R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/event-stream"},"body":")"
		R"(event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_u\",\"usage\":{\"input_tokens\":8}}}\n\n)"
		R"(event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n)"
		R"(event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Seen and kept.\"}}\n\n)"
		R"(event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_tokens\":4}}\n\n)"
		R"(event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"})";
	// The service answers 200 and the connection closes after the first text piece.
	const char* const CutReply = R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"PARTIAL-ANSWER"}],"chunk":14,"pings":false,"cut_after_events":3})";
	// A network's sign-in page in the service's place.
	const char* const SignInPage = R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/html; charset=utf-8"},)"
		R"("body":"<!DOCTYPE html><html><body><form action=\"/login\">Sign in to the guest network</form></body></html>"})";

	/** One retry, soon: enough to see what the last attempt leaves. */
	void RetryOnceSoon(FSorvanixAgentConfig& Config)
	{
		Config.MaxRetries = 1;
		Config.RetryBaseDelayMs = 50.0;
		Config.RetryMaxDelayMs = 100.0;
	}

	struct FScenario
	{
		const char* Name;
		std::vector<std::string> Replies;
		std::function<void(FSorvanixAgentConfig&)> Configure;
		const TCHAR* Events;
		const TCHAR* Entries;
		/** The status and stop reason of the "session_meta" line. */
		const TCHAR* MetaStatus;
		const TCHAR* MetaStopReason;
		int32 Requests;
	};

	std::ostream& operator<<(std::ostream& Stream, const FScenario& Scenario)
	{
		return Stream << Scenario.Name;
	}

	const FScenario Scenarios[] = {
		{ "PlainAnswer", { HelloReply }, nullptr, TEXT("session_start text_start text_delta text_end token_stats done"),
			TEXT("session_start user_message token_stats assistant_message session_meta"), TEXT("completed"), TEXT("end_turn"), 1 },
		{ "ContinuationOnMaxTokens", { TextReply("Part one", "max_tokens"), TextReply("Part two") }, nullptr,
			TEXT("session_start text_start text_delta text_end token_stats text_start text_delta text_end token_stats done"),
			TEXT("session_start user_message token_stats assistant_message user_message token_stats assistant_message session_meta"),
			TEXT("completed"), TEXT("end_turn"), 2 },
		// The nudged answer was shown: it is kept, with the nudge that followed it.
		{ "IntentNudge", { TextReply("I'll add a Print String node."), TextReply("I'll add a Print String node.") }, nullptr,
			TEXT("session_start text_start text_delta text_end token_stats text_start text_delta text_end token_stats done"),
			TEXT("session_start user_message token_stats assistant_message user_message token_stats assistant_message session_meta"),
			TEXT("completed"), TEXT("end_turn"), 2 },
		// The service's own web search: its blocks stay out, and the answer's closing "Let me know" is an intent phrase.
		{ "WebSearchReplyIsNudgedAndKept", { FSorvanMockModels::RecordedStreamReply("anthropic_web_search.sse"), HelloReply }, nullptr,
			TEXT("session_start text_start text_delta text_end token_stats text_start text_delta text_end token_stats done"),
			TEXT("session_start user_message token_stats assistant_message user_message token_stats assistant_message session_meta"),
			TEXT("completed"), TEXT("end_turn"), 2 },
		// The last attempt's text stays on the page (no withdrawal after it) and in the file; the error says the reply was cut.
		{ "EveryAttemptCutKeepsTheLastAttemptsText", { CutReply, CutReply }, RetryOnceSoon,
			TEXT("session_start text_start text_delta text_discard retry text_start text_delta text_end error"),
			TEXT("session_start user_message assistant_message error session_meta"), TEXT("failed"), TEXT("stream_cut"), 2 },
		{ "ContextWindowStopIsMarkedAndTold", { FSorvanMockModels::RecordedStreamReply("anthropic_context_window.sse") }, nullptr,
			TEXT("session_start text_start text_delta text_end token_stats error done"),
			TEXT("session_start user_message token_stats assistant_message error session_meta"), TEXT("completed"),
			TEXT("model_context_window_exceeded"), 1 },
		// Read once and said for what it is: asking again would only get the same page.
		{ "PageThatIsNoEventStreamIsToldOnce", { SignInPage, HelloReply }, nullptr, TEXT("session_start error"),
			TEXT("session_start user_message error session_meta"), TEXT("failed"), TEXT("not_event_stream"), 1 },
		{ "StepLimitOnAContinuation", { TextReply("Part one", "max_tokens") }, [](FSorvanixAgentConfig& Config) { Config.MaxSteps = 1; },
			TEXT("session_start text_start text_delta text_end token_stats done"),
			TEXT("session_start user_message token_stats assistant_message user_message session_meta"), TEXT("max_steps"), TEXT("max_steps"), 1 },
		{ "NoTurnAllowed", {}, [](FSorvanixAgentConfig& Config) { Config.MaxSteps = 0; }, TEXT("session_start done"),
			TEXT("session_start user_message session_meta"), TEXT("max_steps"), TEXT("max_steps"), 0 },
		{ "FailedRequest", { R"({"kind":"http_error","status":401})" }, nullptr, TEXT("session_start error"),
			TEXT("session_start user_message error session_meta"), TEXT("failed"), TEXT("authentication_error"), 1 },
		{ "RetriedAttemptWithdrawsItsText",
			{ R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"Draft"}],"in_stream_error":{"type":"overloaded_error","message":"Overloaded"}})",
				HelloReply },
			nullptr, TEXT("session_start text_start text_delta text_discard retry text_start text_delta text_end token_stats done"),
			TEXT("session_start user_message token_stats assistant_message session_meta"), TEXT("completed"), TEXT("end_turn"), 2 },
		{ "RetriedAttemptWithdrawsItsReasoning",
			{ R"({"kind":"anthropic_stream","blocks":[{"type":"thinking","text":"OLD-REASONING","signature":"sig"}],"in_stream_error":{"type":"overloaded_error","message":"Overloaded"}})",
				HelloReply },
			nullptr, TEXT("session_start thinking_delta thinking text_discard retry text_start text_delta text_end token_stats done"),
			TEXT("session_start user_message token_stats assistant_message session_meta"), TEXT("completed"), TEXT("end_turn"), 2 },
		{ "ToolCallsOfAFinishedReplyAreAnsweredNotRun",
			{ R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"Reading."},{"type":"tool_use","id":"toolu_1","name":"read_blueprint","input":{"blueprint":"/Game/BP"}}],"stop_reason":"end_turn"})" },
			nullptr, TEXT("session_start text_start text_delta text_end token_stats done"),
			TEXT("session_start user_message token_stats assistant_message tool_result_message session_meta"), TEXT("completed"),
			TEXT("end_turn"), 1 },
		// A reply with nothing in it is asked for once more; a second one is said to be empty, never a blank turn.
		{ "EmptyReplyIsAskedForOnceMore", { EmptyReply, HelloReply }, nullptr,
			TEXT("session_start token_stats text_start text_delta text_end token_stats done"),
			TEXT("session_start user_message token_stats token_stats assistant_message session_meta"), TEXT("completed"), TEXT("end_turn"), 2 },
		{ "EmptyReplyTwiceIsReported", { EmptyReply, EmptyReply }, nullptr, TEXT("session_start token_stats token_stats error done"),
			TEXT("session_start user_message token_stats token_stats error session_meta"), TEXT("completed"), TEXT("end_turn"), 2 },
		// The text a block streamed is the answer even when the block's stop event never came.
		{ "TextBlockWithoutItsStopIsKept", { UnstoppedTextReply }, nullptr, TEXT("session_start text_start text_delta text_end token_stats done"),
			TEXT("session_start user_message token_stats assistant_message session_meta"), TEXT("completed"), TEXT("end_turn"), 1 },
	};

	class RunScenario : public ::testing::TestWithParam<FScenario>
	{
	protected:
		void SetUp() override { ASSERT_TRUE(Fixture.IsReady()) << "the mock model service did not start"; }

		FAgentRunFixture Fixture;
	};

	std::string JoinReplies(const std::vector<std::string>& Replies)
	{
		std::string Joined = "[";
		for (const std::string& Reply : Replies)
		{
			Joined += (Joined.size() > 1 ? "," : "") + Reply;
		}
		return Joined + "]";
	}
}

TEST_P(RunScenario, EventsEntriesAndRequests)
{
	const FScenario& Scenario = GetParam();
	ASSERT_TRUE(MockModels()->Script(JoinReplies(Scenario.Replies)));
	FSorvanixAgentConfig Config = Fixture.MakeConfig();
	if (Scenario.Configure)
	{
		Scenario.Configure(Config);
	}
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Config);
	FEventRecorder Events;
	Agent.RunTask(TEXT("Tell me about the graph."), Events.Delegate(), FString(), FString());

	EXPECT_TEXT_EQ(Events.TypeSequence(), Scenario.Events);
	EXPECT_TEXT_EQ(Fixture.EntryTypes(Agent.GetSessionId()), Scenario.Entries);
	const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(Agent.GetSessionId());
	ASSERT_FALSE(Entries.IsEmpty());
	EXPECT_TEXT_EQ(Entries.Last()->GetStringField(TEXT("status")), Scenario.MetaStatus);
	EXPECT_TEXT_EQ(Entries.Last()->GetStringField(TEXT("stop_reason")), Scenario.MetaStopReason);
	EXPECT_EQ(RecordedRequests().Num(), Scenario.Requests);
	for (const FString& Json : Events.AllJson())
	{
		EXPECT_TRUE(ParseObject(Json).IsValid()) << ToUtf8(Json);
	}
	EXPECT_TRUE(Agent.WaitForCompletion(0));
}

INSTANTIATE_TEST_SUITE_P(AgentRun, RunScenario, ::testing::ValuesIn(Scenarios),
	[](const ::testing::TestParamInfo<FScenario>& Info) { return std::string(Info.param.Name); });

namespace
{
	class AgentRun : public ::testing::Test
	{
	protected:
		void SetUp() override { ASSERT_TRUE(Fixture.IsReady()) << "the mock model service did not start"; }

		FAgentRunFixture Fixture;
	};
}

TEST_F(AgentRun, PlainAnswerReportsStepsTokensAndReturnsTheText)
{
	ASSERT_TRUE(MockModels()->Script(std::string("[") + HelloReply + "]"));
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
	EXPECT_FALSE(Agent.WaitForCompletion(0));
	FEventRecorder Events;
	const FString Final = Agent.RunTask(TEXT("Hi"), Events.Delegate(), FString(), FString());

	EXPECT_TEXT_EQ(Final, TEXT("Hello there."));
	EXPECT_TEXT_EQ(Events.Last(TEXT("done")), TEXT("{\"type\":\"done\",\"steps\":0,\"tokens\":15,\"status\":\"completed\"}"));
	EXPECT_TEXT_EQ(Events.Last(TEXT("session_start")),
		FString::Printf(TEXT("{\"type\":\"session_start\",\"session_id\":\"%s\",\"model\":\"claude-sonnet-4-6\"}"), *Agent.GetSessionId()));
	const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(Agent.GetSessionId());
	ASSERT_EQ(Entries.Num(), 5);
	EXPECT_TEXT_EQ(Entries[1]->GetStringField(TEXT("content")), TEXT("Hi"));
	EXPECT_TEXT_EQ(JsonToString(Entries[3]->GetArrayField(TEXT("content"))[0]->AsObject()), TEXT("{\"type\":\"text\",\"text\":\"Hello there.\"}"));
	EXPECT_EQ(Agent.GetTokenStats().TurnCount, 1);
}

TEST_F(AgentRun, EachRetryTellsThePageItsWaitBeforeWaiting)
{
	ASSERT_TRUE(MockModels()->Script(std::string(R"([{"kind":"http_error","status":503},{"kind":"http_error","status":500},)") + HelloReply + "]"));
	FSorvanixAgentConfig Config = Fixture.MakeConfig();
	Config.RetryBaseDelayMs = 100.0;
	Config.RetryMaxDelayMs = 1000.0;
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Config);
	FEventRecorder Events;
	const int64 BeforeMs = FDateTime::UtcNow().ToUnixTimestamp() * 1000;
	Agent.RunTask(TEXT("Hi"), Events.Delegate(), FString(), FString());
	const int64 AfterMs = (FDateTime::UtcNow().ToUnixTimestamp() + 1) * 1000;

	EXPECT_TEXT_EQ(Events.TypeSequence(), TEXT("session_start retry retry text_start text_delta text_end token_stats done"));
	TArray<FString> Retries = Events.AllJson().FilterByPredicate([](const FString& Json) { return Json.StartsWith(TEXT("{\"type\":\"retry\"")); });
	ASSERT_EQ(Retries.Num(), 2);
	// Each says when it was announced (milliseconds since 1970), so a page opened during the wait counts down what is left.
	const TCHAR* const Announced = TEXT(",\"announced_at_ms\":");
	TArray<FString> Fixed;
	for (const FString& Retry : Retries)
	{
		FString Before; FString At;
		ASSERT_TRUE(Retry.Split(Announced, &Before, &At, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Retry);
		const int64 AtMs = FCString::Atoi64(*At.LeftChop(1));
		EXPECT_GE(AtMs, BeforeMs);
		EXPECT_LE(AtMs, AfterMs);
		Fixed.Add(Before + TEXT("}"));
	}
	EXPECT_TEXT_EQ(Fixed[0], TEXT("{\"type\":\"retry\",\"attempt\":1,\"max_retries\":5,\"delay_ms\":100,\"status\":503,\"error_type\":\"api_error\"}"));
	EXPECT_TEXT_EQ(Fixed[1], TEXT("{\"type\":\"retry\",\"attempt\":2,\"max_retries\":5,\"delay_ms\":200,\"status\":500,\"error_type\":\"api_error\"}"));
	EXPECT_EQ(RecordedRequests().Num(), 3);
}

TEST_F(AgentRun, ASessionIdThatNamesNoConversationYetStartsOne)
{
	ASSERT_TRUE(MockModels()->Script(std::string("[") + HelloReply + "]"));
	const FString ChosenId = SorvanixSessionStorage::NewSessionId();
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
	FEventRecorder Events;
	Agent.RunTask(TEXT("Hi"), Events.Delegate(), FString(), ChosenId);

	EXPECT_TEXT_EQ(Agent.GetSessionId(), ChosenId);
	EXPECT_TEXT_EQ(Fixture.EntryTypes(ChosenId), TEXT("session_start user_message token_stats assistant_message session_meta"));
}

TEST_F(AgentRun, StreamedTextAndThinkingArriveEscaped)
{
	ASSERT_TRUE(MockModels()->Script(R"([{"kind":"anthropic_stream","chunk":100,"blocks":[{"type":"thinking","text":"t \"q\"\n"},{"type":"text","text":"a \"q\" \\ b\nc\td\u0001"}]}])"));
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
	FEventRecorder Events;
	Agent.RunTask(TEXT("Hi"), Events.Delegate(), FString(), FString());

	// Text and thinking may come in more than one piece (a quote from a literal that may go on, a line
	// that may start with a listing's number, a control character a key may go on after, wait for the
	// block's end): each piece is valid JSON, and together they are the text.
	const auto Joined = [&Events](const FString& Type)
	{
		FString Text;
		for (const FString& Json : Events.AllJson())
		{
			TSharedPtr<FJsonObject> Event;
			if (Json.StartsWith(TEXT("{\"type\":\"") + Type + TEXT("\""), ESearchCase::CaseSensitive))
			{
				EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Json), Event) && Event.IsValid()) << TCHAR_TO_UTF8(*Json);
				Text += Event.IsValid() ? Event->GetStringField(TEXT("text")) : FString();
			}
		}
		return Text;
	};
	EXPECT_TEXT_EQ(Joined(TEXT("text_delta")), TEXT("a \"q\" \\ b\nc\td\x01"));
	EXPECT_TRUE(Events.Last(TEXT("text_delta")).Contains(TEXT("d\\u0001\"}"), ESearchCase::CaseSensitive)) << "a control character is escaped";
	EXPECT_TEXT_EQ(Joined(TEXT("thinking_delta")), TEXT("t \"q\"\n"));
	EXPECT_TEXT_EQ(Events.Last(TEXT("thinking")), TEXT("{\"type\":\"thinking\",\"text\":\"t \\\"q\\\"\\n\"}"));
}

TEST_F(AgentRun, ContinuationDoublesTheOutputLimitAndRecordsTheCut)
{
	ASSERT_TRUE(MockModels()->Script("[" + TextReply("Part one", "max_tokens") + "," + TextReply("Part two") + "]"));
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
	FEventRecorder Events;
	Agent.RunTask(TEXT("Hi"), Events.Delegate(), FString(), FString());

	const TArray<TSharedPtr<FJsonObject>> Requests = RecordedRequests();
	ASSERT_EQ(Requests.Num(), 2);
	EXPECT_EQ(Requests[0]->GetObjectField(TEXT("json"))->GetIntegerField(TEXT("max_tokens")), 4096);
	EXPECT_EQ(Requests[1]->GetObjectField(TEXT("json"))->GetIntegerField(TEXT("max_tokens")), 8192);
	const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(Agent.GetSessionId());
	ASSERT_EQ(Entries.Num(), 8);
	EXPECT_TRUE(Entries[3]->GetBoolField(TEXT("truncated")));
	EXPECT_TRUE(Entries[4]->GetBoolField(TEXT("synthetic")));
	const TArray<TSharedPtr<FJsonValue>> Sent = RequestMessages(Requests[1]);
	ASSERT_EQ(Sent.Num(), 3);
	EXPECT_TEXT_EQ(Sent[2]->AsObject()->GetArrayField(TEXT("content"))[0]->AsObject()->GetStringField(TEXT("text")),
		Entries[4]->GetStringField(TEXT("content")));
}

// The nudged answer was on the page: the file keeps it, marked, and the nudge as a synthetic message
// the page does not show, so that a resumed conversation is sent what this run was.
TEST_F(AgentRun, IntentNudgeIsSentOnceAndRecordedAsSent)
{
	ASSERT_TRUE(MockModels()->Script("[" + TextReply("Let me check the graph first.") + "," + TextReply("I'll add it now.") + "]"));
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
	FEventRecorder Events;
	const FString Final = Agent.RunTask(TEXT("Add a node"), Events.Delegate(), FString(), FString());

	EXPECT_TEXT_EQ(Final, TEXT("I'll add it now."));
	const TArray<TSharedPtr<FJsonObject>> Requests = RecordedRequests();
	ASSERT_EQ(Requests.Num(), 2);
	const TArray<TSharedPtr<FJsonValue>> Sent = RequestMessages(Requests[1]);
	ASSERT_EQ(Sent.Num(), 3);
	EXPECT_TEXT_EQ(Sent[1]->AsObject()->GetStringField(TEXT("role")), TEXT("assistant"));
	EXPECT_TRUE(Sent[2]->AsObject()->GetArrayField(TEXT("content"))[0]->AsObject()->GetStringField(TEXT("text")).StartsWith(
		TEXT("You described what you would do but made no tool calls")));
	const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(Agent.GetSessionId());
	ASSERT_TEXT_EQ(Fixture.EntryTypes(Agent.GetSessionId()),
		TEXT("session_start user_message token_stats assistant_message user_message token_stats assistant_message session_meta"));
	EXPECT_TRUE(Entries[3]->GetBoolField(TEXT("nudged")));
	EXPECT_TEXT_EQ(JsonToString(Entries[3]->GetArrayField(TEXT("content"))[0]->AsObject()), TEXT("{\"type\":\"text\",\"text\":\"Let me check the graph first.\"}"));
	EXPECT_TRUE(Entries[4]->GetBoolField(TEXT("synthetic")));
	EXPECT_TRUE(Entries[4]->GetStringField(TEXT("content")).StartsWith(TEXT("You described what you would do"), ESearchCase::CaseSensitive));
	EXPECT_FALSE(Entries[6]->HasField(TEXT("nudged")));
	// Resumed, the conversation is sent as the run sent it.
	const TArray<TSharedPtr<FJsonValue>> Loaded = SorvanixSessionStorage::LoadMessages(Agent.GetSessionId());
	ASSERT_EQ(Loaded.Num(), 4);
	EXPECT_TEXT_EQ(JsonToString(Loaded[1]->AsObject()), JsonToString(Sent[1]->AsObject()));
	EXPECT_TEXT_EQ(Loaded[2]->AsObject()->GetStringField(TEXT("content")),
		Sent[2]->AsObject()->GetArrayField(TEXT("content"))[0]->AsObject()->GetStringField(TEXT("text")));
}

TEST_F(AgentRun, FailedRunTellsTheUserAndSendsNoDone)
{
	struct FCase
	{
		const char* Reply;
		const TCHAR* Model;
		int32 Status;
		bool bCodexTexts;
	};
	const FCase Cases[] = {
		{ R"({"kind":"http_error","status":401})", TEXT("claude-sonnet-4-6"), 401, false },
		{ R"({"kind":"http_error","status":401})", TEXT("gpt-5.5-codex"), 401, true },
		{ R"({"kind":"http_error","status":400,"code":"invalid_api_key","message":"Bad key"})", TEXT("gpt-5.5-codex"), 400, true },
		{ R"({"kind":"http_error","status":401,"message":"Wrong key"})", TEXT("gpt-5.5"), 401, false },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Model) + " " + Case.Reply);
		ASSERT_TRUE(MockModels()->Reset(true));
		ASSERT_TRUE(MockModels()->Script(std::string("[") + Case.Reply + "]"));
		FSorvanixAgentConfig Config = Fixture.MakeConfig();
		Config.Model = Case.Model;
		Config.OpenAIApiKey = TEXT("sk-agent-run-test-key");
		Config.CodexProxyKey = TEXT("sk-agent-run-test-key");
		Config.CodexProxyUrl = MockModels()->BaseUrl();
		FScopedEnvironment Env("OPENAI_BASE_URL", ToUtf8(MockModels()->BaseUrl()));
		FSorvanixAgent Agent(FAgentRunFixture::Module(), Config);
		FEventRecorder Events;
		const FString Returned = Agent.RunTask(TEXT("Hi"), Events.Delegate(), FString(), FString());

		EXPECT_TEXT_EQ(Events.TypeSequence(), TEXT("session_start error"));
		const TSharedPtr<FJsonObject> Error = ParseObject(Events.Last(TEXT("error")));
		ASSERT_TRUE(Error.IsValid());
		const TArray<TSharedPtr<FJsonValue>>& Suggestions = Error->GetArrayField(TEXT("suggestions"));
		const bool bCodex = Error->GetStringField(TEXT("message")).StartsWith(TEXT("Codex Proxy rejected the request."));
		EXPECT_EQ(bCodex, Case.bCodexTexts);
		if (Case.bCodexTexts)
		{
			// The variables the Codex route reads, not the OpenAI route's.
			EXPECT_TEXT_EQ(Error->GetStringField(TEXT("message")), TEXT("Codex Proxy rejected the request. Check that SORVANIX_CODEX_PROXY_URL "
																		"points to the proxy and SORVANIX_CODEX_PROXY_KEY matches the proxy dashboard key."));
			ASSERT_EQ(Suggestions.Num(), 3);
			EXPECT_TEXT_EQ(Suggestions[0]->AsString(), TEXT("Use the key shown in the Codex Proxy dashboard"));
		}
		EXPECT_EQ(Error->GetIntegerField(TEXT("http_status")), Case.Status);
		EXPECT_TEXT_EQ(Error->GetStringField(TEXT("model")), Case.Model);
		// The run returns the service's own message, not the text the user is shown.
		EXPECT_FALSE(Returned.IsEmpty());
		const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(Agent.GetSessionId());
		ASSERT_GE(Entries.Num(), 2);
		EXPECT_TEXT_EQ(JsonToString(Entries[Entries.Num() - 2]), Events.Last(TEXT("error")));
	}
}

TEST_F(AgentRun, AbortBeforeTheRunBeginsEndsItAtOnce)
{
	ASSERT_TRUE(MockModels()->Script(std::string("[") + HelloReply + "]"));
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
	Agent.Abort();
	FEventRecorder Events;
	Agent.RunTask(TEXT("Hi"), Events.Delegate(), FString(), FString());

	EXPECT_TEXT_EQ(Events.TypeSequence(), TEXT("session_start done"));
	EXPECT_TEXT_EQ(Events.Last(TEXT("done")), TEXT("{\"type\":\"done\",\"steps\":0,\"tokens\":0,\"status\":\"aborted\"}"));
	EXPECT_EQ(RecordedRequests().Num(), 0);
	// The flag ends with the run: the next run of the same agent goes ahead.
	FEventRecorder Second;
	EXPECT_TEXT_EQ(Agent.RunTask(TEXT("Hi"), Second.Delegate(), FString(), FString()), TEXT("Hello there."));
}

TEST_F(AgentRun, AbortMidStreamEndsTheRequestAndTheRun)
{
	ASSERT_TRUE(MockModels()->Script(
		R"([{"kind":"anthropic_stream","blocks":[{"type":"text","text":"Working on it, slowly"}],"hang_after_events":6,"pings":false}])"));
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
	FEventRecorder Events;
	FString Final;
	std::thread Runner([&]() { Final = Agent.RunTask(TEXT("Hi"), Events.Delegate(), FString(), FString()); });
	ASSERT_TRUE(MockModels()->WaitForRequests(1));
	FProcHandle Child;
	SorvanTestWait::Until([&]() { return (Child = FSorvanixAgentTestAccess::RunningChild(Agent)).IsValid(); });
	const int32 ChildPid = Child.IsValid() ? Child.GetProcessId() : 0;
	// The abort comes mid-stream: after the streamed text has reached the run.
	SorvanTestWait::Until([&]() { return Events.TypeSequence().Contains(TEXT("text_delta")); });
	const double Started = FPlatformTime::Seconds();
	Agent.Abort();
	const bool bEnded = Agent.WaitForCompletion(5000);
	Runner.join();

	EXPECT_TRUE(bEnded);
	EXPECT_LT(FPlatformTime::Seconds() - Started, 5.0);
	EXPECT_TEXT_EQ(Events.Last(TEXT("done")), TEXT("{\"type\":\"done\",\"steps\":0,\"tokens\":0,\"status\":\"aborted\"}"));
	// What streamed before the stop stays on the page and in the conversation, marked as stopped.
	EXPECT_TEXT_EQ(Events.TypeSequence(), TEXT("session_start text_start text_delta text_end done"));
	ASSERT_GT(ChildPid, 0);
	EXPECT_NE(kill(ChildPid, 0), 0) << "curl is still running";
	const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(Agent.GetSessionId());
	EXPECT_TEXT_EQ(Fixture.EntryTypes(Agent.GetSessionId()), TEXT("session_start user_message assistant_message session_meta"));
	ASSERT_EQ(Entries.Num(), 4);
	EXPECT_TEXT_EQ(Entries.Last()->GetStringField(TEXT("status")), TEXT("aborted"));
	EXPECT_TRUE(Entries[2]->GetBoolField(TEXT("stopped")));
	const FString Streamed = Events.ShownText();
	ASSERT_FALSE(Streamed.IsEmpty());
	EXPECT_TEXT_EQ(Entries[2]->GetArrayField(TEXT("content"))[0]->AsObject()->GetStringField(TEXT("text")), Streamed);

	// The conversation goes on from what was shown: the next run's model request holds the stopped text.
	ASSERT_TRUE(MockModels()->Script(std::string("[") + HelloReply + "]"));
	FEventRecorder Next;
	Agent.RunTask(TEXT("Go on"), Next.Delegate(), FString(), Agent.GetSessionId());
	const TArray<TSharedPtr<FJsonObject>> Requests = RecordedRequests();
	ASSERT_FALSE(Requests.IsEmpty());
	EXPECT_TRUE(JsonToString(Requests.Last()).Contains(Streamed, ESearchCase::CaseSensitive));
}

// A Stop during a long answer ends the call without reading, scrubbing or logging the reply received
// so far: the run is stopped by the user, not failed by the service, and keeps the text it streamed.
TEST_F(AgentRun, AStopDuringALongAnswerIsNoServiceErrorAndKeepsWhatStreamed)
{
	constexpr int32 AnswerBytes = 20 * 1000 * 1000;
	constexpr int32 Chunk = 1000 * 1000;
	std::string Answer;
	Answer.reserve(AnswerBytes);
	while (Answer.size() < size_t(AnswerBytes))
	{
		Answer += "A long answer that goes on and on. ";
	}
	Answer.resize(AnswerBytes);
	// message_start, the block's start and every delta, then the stream stays open.
	const int32 SentEvents = 2 + AnswerBytes / Chunk;
	ASSERT_TRUE(MockModels()->Script("[{\"kind\":\"anthropic_stream\",\"blocks\":[{\"type\":\"text\",\"text\":\"" + Answer + "\"}],\"chunk\":" + std::to_string(Chunk)
		+ ",\"hang_after_events\":" + std::to_string(SentEvents) + ",\"pings\":false}]"));
	FCaptureOutputDevice Log;
	GLog->AddOutputDevice(&Log);
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
	FEventRecorder Events;
	// The run's thread scrubs the answer as it streams to the page, and not again once it is stopped:
	// what it scrubs between the last piece it showed and its end is counted there.
	const FSorvanixAgentEvent Recorder = Events.Delegate();
	std::atomic<int64> ReadAtLastPiece{ 0 };
	std::atomic<int64> ReadAtEnd{ 0 };
	const FSorvanixAgentEvent Counting = FSorvanixAgentEvent::CreateLambda([&](const FString& Type, const FString& Json)
	{
		Recorder.Execute(Type, Json);
		const int64 Read = SorvanixSecretScrub::CharactersReadForTesting();
		if (Type.Equals(TEXT("done")))
		{
			ReadAtEnd = Read;
		}
		else if (Type.StartsWith(TEXT("text_")))
		{
			ReadAtLastPiece = Read;
		}
	});
	std::thread Runner([&]() { Agent.RunTask(TEXT("Hi"), Counting, FString(), FString()); });
	// Stopped once the whole answer has reached the run, however long that takes: all of it is on the
	// page but the tail the scrubber holds until it knows no key begins there (a few characters).
	constexpr int32 HeldAtMost = 1024;
	const bool bShown = SorvanTestWait::Until([&]() { return Events.ShownTextLength() >= AnswerBytes - HeldAtMost; }, 1800.0);
	Agent.Abort();
	EXPECT_TRUE(Agent.WaitForCompletion(60000));
	Runner.join();
	GLog->RemoveOutputDevice(&Log);
	ASSERT_TRUE(bShown) << Events.ShownTextLength() << " characters shown";

	EXPECT_TEXT_EQ(Events.Last(TEXT("done")), TEXT("{\"type\":\"done\",\"steps\":0,\"tokens\":0,\"status\":\"aborted\"}"));
	EXPECT_EQ(SorvanTestLog::CountLines(Log, TEXT("LogSorvanixAgent"), ELogVerbosity::Error), 0);
	EXPECT_EQ(Log.CountContaining(TEXT("LLM API returned status")), 0);
	const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(Agent.GetSessionId());
	ASSERT_EQ(Entries.Num(), 4);
	EXPECT_TRUE(Entries[2]->GetBoolField(TEXT("stopped")));
	// The held tail reaches the page at the stop; every character the page was shown is kept, in
	// order, and nothing it was not.
	const FString Kept = Entries[2]->GetArrayField(TEXT("content"))[0]->AsObject()->GetStringField(TEXT("text"));
	const FString Shown = Events.ShownText();
	EXPECT_EQ(Shown.Len(), AnswerBytes);
	EXPECT_EQ(Kept.Len(), Shown.Len());
	EXPECT_TRUE(Kept.Equals(Shown, ESearchCase::CaseSensitive)) << "the kept text differs from the shown text";
	EXPECT_LT(ReadAtEnd.load() - ReadAtLastPiece.load(), 64 * 1024) << "characters scrubbed after the stop, for an answer of " << AnswerBytes;
}

TEST_F(AgentRun, TokenStatsSumCostAndContextOverRuns)
{
	// 10000 input, 1000 output, 5000 cache read and 2000 cache write at 3, 15, 0.30 and 3.75 per million.
	const std::string Reply = R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"Hi"}],)"
							  R"("usage":{"input_tokens":10000,"output_tokens":1000,"cache_read_input_tokens":5000,"cache_creation_input_tokens":2000}})";
	ASSERT_TRUE(MockModels()->Script("[" + Reply + "," + Reply + "]"));
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
	FEventRecorder First;
	Agent.RunTask(TEXT("Hi"), First.Delegate(), FString(), FString());
	FEventRecorder Second;
	Agent.RunTask(TEXT("Hi"), Second.Delegate(), FString(), FString());

	EXPECT_TEXT_EQ(First.Last(TEXT("token_stats")),
		TEXT("{\"type\":\"token_stats\",\"input\":10000,\"output\":1000,\"cache_read\":5000,\"cache_write\":2000,\"cost_usd\":0.054000,")
		TEXT("\"context_pct\":1.8,\"turn\":1,\"ttl_seconds\":300,\"context_used\":18000,\"context_window\":1000000}"));
	EXPECT_TRUE(Second.Last(TEXT("token_stats")).Contains(TEXT("\"cost_usd\":0.108000,\"context_pct\":1.8,\"turn\":2,")));
	const FSorvanixTokenStats& Stats = Agent.GetTokenStats();
	EXPECT_EQ(Stats.TotalInputTokens, 20000);
	EXPECT_EQ(Stats.SessionInputTokens, Stats.TotalInputTokens);
	EXPECT_EQ(Stats.LastRequestInputTokens, 10000);
	// The compaction trigger sees what the cached prompt holds as well.
	EXPECT_EQ(Stats.LastContextInputTokens, 17000);
	EXPECT_TEXT_EQ(Second.Last(TEXT("done")), TEXT("{\"type\":\"done\",\"steps\":0,\"tokens\":11000,\"status\":\"completed\"}"));
}

TEST_F(AgentRun, OpenAICostChargesCachedInputOnceAtItsOwnPrice)
{
	// 3728 input of which 3200 cached, 347 output, at 2.5, 0.25 and 15 per million: 528 x 2.5 + 3200 x 0.25 + 347 x 15.
	ASSERT_TRUE(MockModels()->Script(R"([{"kind":"openai_stream","items":[{"type":"message","text":"Hi"}],)"
									 R"("usage":{"input_tokens":3728,"output_tokens":347,"cached_tokens":3200}}])"));
	FSorvanixAgentConfig Config = Fixture.MakeConfig();
	Config.Model = TEXT("gpt-5.4");
	Config.OpenAIApiKey = TEXT("sk-agent-run-test-key");
	FScopedEnvironment Env("OPENAI_BASE_URL", ToUtf8(MockModels()->BaseUrl()));
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Config);
	FEventRecorder Events;
	Agent.RunTask(TEXT("Hi"), Events.Delegate(), FString(), FString());

	EXPECT_TRUE(Events.Last(TEXT("token_stats")).Contains(TEXT("\"cache_read\":3200,\"cache_write\":0,\"cost_usd\":0.007325,")))
		<< ToUtf8(Events.Last(TEXT("token_stats")));
	EXPECT_NEAR(Agent.GetTokenStats().TotalCostUsd, 0.007325, 1e-9);
}

TEST_F(AgentRun, FocusedBlueprintOfTheReferencesAndImagesShapeTheFirstMessage)
{
	struct FCase
	{
		const TCHAR* Message;
		FString ImagesJson;
		const TCHAR* Blueprint;
		int32 Blocks;
	};
	const FCase Cases[] = {
		{ TEXT("<references>\n- blueprint /Game/A\n  - blueprint /Game/B (focused)\n</references>\nFix it"), TEXT(""), TEXT("/Game/B"), 0 },
		{ TEXT("<references>\n- blueprint /Game/A\n- blueprint /Game/B\n</references>\nFix it"), TEXT("[]"), TEXT("/Game/A"), 0 },
		{ TEXT("<references>\n- BLUEPRINT /Game/C extra words\n</references>"), TEXT("not json"), TEXT("/Game/C"), 0 },
		{ TEXT("<references>\n- blueprint /Game/A\nno end"), TEXT(""), TEXT(""), 0 },
		{ TEXT("Look"), FString::Printf(TEXT("[{\"media_type\":\"image/png\",\"data\":\"%hs\"},{\"media_type\":\"image/jpeg\",\"data\":\"%hs\"},7]"),
			SorvanTestPictures::PngBase64, SorvanTestPictures::JpegBase64), TEXT(""), 3 },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Message));
		ASSERT_TRUE(MockModels()->Reset(true));
		ASSERT_TRUE(MockModels()->Script(std::string("[") + HelloReply + "]"));
		FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
		FEventRecorder Events;
		Agent.RunTask(Case.Message, Events.Delegate(), Case.ImagesJson, FString());

		const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(Agent.GetSessionId());
		ASSERT_GE(Entries.Num(), 2);
		EXPECT_TEXT_EQ(Entries[0]->GetStringField(TEXT("blueprint")), Case.Blueprint);
		EXPECT_EQ(Entries[1]->HasField(TEXT("blueprint")), FString(Case.Blueprint).Len() > 0);
		const TArray<TSharedPtr<FJsonValue>> Sent = RequestMessages(RecordedRequests()[0]);
		ASSERT_EQ(Sent.Num(), 1);
		const TArray<TSharedPtr<FJsonValue>>* Blocks = nullptr;
		if (Case.Blocks > 0)
		{
			ASSERT_TRUE(Sent[0]->AsObject()->TryGetArrayField(TEXT("content"), Blocks));
			ASSERT_EQ(Blocks->Num(), Case.Blocks);
			EXPECT_TEXT_EQ((*Blocks)[0]->AsObject()->GetStringField(TEXT("type")), TEXT("image"));
			// Every element is kept in the entry, also one that gave no image.
			EXPECT_EQ(Entries[1]->GetArrayField(TEXT("images")).Num(), 3);
		}
		else
		{
			EXPECT_FALSE(Entries[1]->HasField(TEXT("images")));
		}
	}
}

TEST_F(AgentRun, PromptTooLongIsTrimmedAndSentOnceMore)
{
	FSorvanixAgentConfig Config = Fixture.MakeConfig();
	ASSERT_TRUE(MockModels()->Script("[" + std::string(R"({"kind":"http_error","status":400,"preset":"prompt_too_long"})") + "," + HelloReply + "]"));
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Config);
	FEventRecorder Events;
	EXPECT_TEXT_EQ(Agent.RunTask(TEXT("Hi"), Events.Delegate(), FString(), FString()), TEXT("Hello there."));
	EXPECT_EQ(RecordedRequests().Num(), 2);
	EXPECT_TEXT_EQ(Events.TypeSequence(), TEXT("session_start text_start text_delta text_end token_stats done"));
}

namespace
{
	/** The texts of the request's messages, each message's text blocks (or string content) joined. */
	FString RequestText(const TSharedPtr<FJsonObject>& Request)
	{
		FString Text;
		for (const TSharedPtr<FJsonValue>& Message : RequestMessages(Request))
		{
			Text += JsonToString(Message->AsObject()) + TEXT("\n");
		}
		return Text;
	}

	/** The conversation's one assistant entry marked Mark, or null. */
	TSharedPtr<FJsonObject> MarkedAnswer(const TArray<TSharedPtr<FJsonObject>>& Entries, const TCHAR* Mark)
	{
		TSharedPtr<FJsonObject> Found;
		for (const TSharedPtr<FJsonObject>& Entry : Entries)
		{
			bool bMarked = false;
			if (Entry->GetStringField(TEXT("type")).Equals(TEXT("assistant_message"), ESearchCase::CaseSensitive)
				&& Entry->TryGetBoolField(Mark, bMarked) && bMarked)
			{
				EXPECT_FALSE(Found.IsValid()) << "two answers marked " << ToUtf8(Mark);
				Found = Entry;
			}
		}
		return Found;
	}
}

// Every text the page was shown is in the conversation file, marked for what it was, and in the model
// request of the conversation's next run.
TEST_F(AgentRun, EveryShownTextIsKeptMarkedAndSentAgain)
{
	struct FCase
	{
		const char* Name;
		std::vector<std::string> Replies;
		const TCHAR* Mark;
		/** Texts the page showed: in the marked answer and in the next request. */
		std::vector<const TCHAR*> Shown;
		/** A text the run sent the model on its own, which the next request holds too (or null). */
		const TCHAR* AlsoSent;
	};
	const FCase Cases[] = {
		{ "nudged", { TextReply("I will add the health variable now."), TextReply("It was a question; nothing to change.") }, TEXT("nudged"),
			{ TEXT("I will add the health variable now.") }, TEXT("You described what you would do but made no tool calls") },
		{ "web search", { FSorvanMockModels::RecordedStreamReply("anthropic_web_search.sse"), TextReply("That is all.") }, TEXT("nudged"),
			{ TEXT("I'll search for the current weather in Paris."), TEXT("Paris is sunny today"), TEXT(". Let me know if you want the week's forecast.") },
			nullptr },
		{ "cut", { CutReply, CutReply }, TEXT("cut"), { TEXT("PARTIAL-ANSWER") }, nullptr },
		{ "context window", { FSorvanMockModels::RecordedStreamReply("anthropic_context_window.sse") }, TEXT("truncated"),
			{ TEXT("The graph has three branches: the first reads the input, the second") }, nullptr },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(MockModels()->Reset(true));
		std::vector<std::string> Replies = Case.Replies;
		Replies.push_back(HelloReply);
		ASSERT_TRUE(MockModels()->Script(JoinReplies(Replies)));
		FSorvanixAgentConfig Config = Fixture.MakeConfig();
		RetryOnceSoon(Config);
		FEventRecorder Events;
		FString SessionId;
		{
			FSorvanixAgent Agent(FAgentRunFixture::Module(), Config);
			Agent.RunTask(TEXT("Add a health variable."), Events.Delegate(), FString(), FString());
			SessionId = Agent.GetSessionId();
		}
		const TSharedPtr<FJsonObject> Answer = MarkedAnswer(Fixture.Entries(SessionId), Case.Mark);
		ASSERT_TRUE(Answer.IsValid()) << ToUtf8(Fixture.EntryTypes(SessionId));
		const FString Kept = JsonToString(Answer);
		FString Streamed;
		for (const FString& Json : Events.AllJson())
		{
			const TSharedPtr<FJsonObject> Event = ParseObject(Json);
			Streamed += Event->GetStringField(TEXT("type")).Equals(TEXT("text_delta"), ESearchCase::CaseSensitive) ? Event->GetStringField(TEXT("text")) : FString();
		}

		FSorvanixAgent Next(FAgentRunFixture::Module(), Config);
		FEventRecorder NextEvents;
		Next.RunTask(TEXT("Go on."), NextEvents.Delegate(), FString(), SessionId);
		const FString Sent = RequestText(RecordedRequests().Last());
		for (const TCHAR* Text : Case.Shown)
		{
			EXPECT_TRUE(Streamed.Contains(Text, ESearchCase::CaseSensitive)) << "the page was shown: " << ToUtf8(Text);
			EXPECT_TRUE(Kept.Contains(Text, ESearchCase::CaseSensitive)) << "the file keeps: " << ToUtf8(Text) << "\n" << ToUtf8(Kept);
			EXPECT_TRUE(Sent.Contains(Text, ESearchCase::CaseSensitive)) << "the next request holds: " << ToUtf8(Text) << "\n" << ToUtf8(Sent);
		}
		if (Case.AlsoSent)
		{
			EXPECT_TRUE(Sent.Contains(Case.AlsoSent, ESearchCase::CaseSensitive)) << ToUtf8(Sent);
		}
		EXPECT_EQ(Sent.Find(TEXT("Add a health variable.")), Sent.Find(TEXT("Add a health variable."), ESearchCase::IgnoreCase, ESearchDir::FromEnd))
			<< "the user's message is sent once";
	}
}

// Retry after a failed run asks the failed message again: no copy of it in the file or the request,
// and the cut answer the page still shows stays in the file but is not sent.
TEST_F(AgentRun, RetryAsksTheFailedMessageAgainWithoutACopy)
{
	ASSERT_TRUE(MockModels()->Script(std::string("[") + CutReply + "," + CutReply + "," + HelloReply + "," + HelloReply + "]"));
	FSorvanixAgentConfig Config = Fixture.MakeConfig();
	RetryOnceSoon(Config);
	FSorvanixAgent Failed(FAgentRunFixture::Module(), Config);
	FEventRecorder Events;
	Failed.RunTask(TEXT("<references>\n- blueprint /Game/BP_Door (focused)\n</references>\nOpen the door."), Events.Delegate(), FString(), FString());
	const FString SessionId = Failed.GetSessionId();
	ASSERT_TRUE(Events.Last(TEXT("error")).Contains(TEXT("cut its reply off before it was complete")));

	FSorvanixAgent Retry(FAgentRunFixture::Module(), Config);
	FEventRecorder Retried;
	EXPECT_TEXT_EQ(Retry.RetryTask(Retried.Delegate(), SessionId), TEXT("Hello there."));
	EXPECT_TEXT_EQ(Retried.TypeSequence(), TEXT("session_start text_start text_delta text_end token_stats done"));
	const TArray<TSharedPtr<FJsonValue>> Sent = RequestMessages(RecordedRequests().Last());
	ASSERT_EQ(Sent.Num(), 1);
	EXPECT_TRUE(JsonToString(Sent[0]->AsObject()).Contains(TEXT("Open the door.")));
	EXPECT_TEXT_EQ(Fixture.EntryTypes(SessionId), TEXT("session_start user_message assistant_message error session_meta token_stats assistant_message session_meta"));
	const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(SessionId);
	EXPECT_TEXT_EQ(Entries[0]->GetStringField(TEXT("blueprint")), TEXT("/Game/BP_Door"));
	EXPECT_TEXT_EQ(Entries.Last()->GetStringField(TEXT("blueprint")), TEXT("/Game/BP_Door"));

	// The conversation goes on from the retry's answer: the cut one it replaced is not sent.
	FSorvanixAgent Next(FAgentRunFixture::Module(), Config);
	FEventRecorder NextEvents;
	Next.RunTask(TEXT("Thanks."), NextEvents.Delegate(), FString(), SessionId);
	const FString Request = RequestText(RecordedRequests().Last());
	EXPECT_EQ(RequestMessages(RecordedRequests().Last()).Num(), 3) << ToUtf8(Request);
	EXPECT_FALSE(Request.Contains(TEXT("PARTIAL-ANSWER"))) << ToUtf8(Request);
	EXPECT_TRUE(Request.Contains(TEXT("Hello there."))) << ToUtf8(Request);

	// A conversation with no message asks nothing and leaves no file behind.
	FSorvanixAgent Empty(FAgentRunFixture::Module(), Config);
	FEventRecorder Nothing;
	const int32 RequestsBefore = RecordedRequests().Num();
	Empty.RetryTask(Nothing.Delegate(), SorvanixSessionStorage::NewSessionId());
	EXPECT_TEXT_EQ(Nothing.TypeSequence(), TEXT("session_start error"));
	EXPECT_TRUE(Nothing.Last(TEXT("error")).Contains(TEXT("\"error_code\":\"nothing_to_retry\"")));
	EXPECT_EQ(RecordedRequests().Num(), RequestsBefore);
	EXPECT_FALSE(FPaths::FileExists(SorvanixSessionStorage::GetSessionPath(Empty.GetSessionId())));
}

// The figures History shows are the conversation's, over all its runs, not its last run's.
TEST_F(AgentRun, SessionMetaCountsEveryRunOfTheConversation)
{
	const std::string Reply = R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"Hi"}],"usage":{"input_tokens":100,"output_tokens":10}})";
	ASSERT_TRUE(MockModels()->Script("[" + Reply + "," + Reply + "," + TextReply("Part one", "max_tokens", 100, 10) + "," + Reply + "]"));
	FString SessionId;
	for (const TCHAR* Message : { TEXT("One"), TEXT("Two"), TEXT("Three") })
	{
		FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
		FEventRecorder Events;
		Agent.RunTask(Message, Events.Delegate(), FString(), SessionId);
		SessionId = Agent.GetSessionId();
	}
	const TSharedPtr<FJsonObject> Meta = Fixture.Entries(SessionId).Last();
	EXPECT_EQ(Meta->GetIntegerField(TEXT("turn_count")), 4);
	EXPECT_EQ(Meta->GetIntegerField(TEXT("total_input_tokens")), 400);
	EXPECT_EQ(Meta->GetIntegerField(TEXT("total_output_tokens")), 40);
	const TArray<FSessionSummary> Listed = SorvanixSessionStorage::ListSessions(10);
	ASSERT_EQ(Listed.Num(), 1);
	EXPECT_EQ(Listed[0].TurnCount, 4);
	// Four replies of the same size: four times the cost of one.
	const double OneReply = 100 * 1e-6 * FSorvanixAgent::GetModelCost(Fixture.MakeConfig().Model, false).InputPerMillion
		+ 10 * 1e-6 * FSorvanixAgent::GetModelCost(Fixture.MakeConfig().Model, false).OutputPerMillion;
	EXPECT_NEAR(Listed[0].CostUsd, 4 * OneReply, 1e-12);

	// A second run of one agent on the conversation counts that run once.
	ASSERT_TRUE(MockModels()->Script("[" + Reply + "," + Reply + "]"));
	FSorvanixAgent Agent(FAgentRunFixture::Module(), Fixture.MakeConfig());
	FEventRecorder Events;
	Agent.RunTask(TEXT("Four"), Events.Delegate(), FString(), SessionId);
	Agent.RunTask(TEXT("Five"), Events.Delegate(), FString(), SessionId);
	EXPECT_EQ(Fixture.Entries(SessionId).Last()->GetIntegerField(TEXT("turn_count")), 6);
	EXPECT_EQ(SorvanixSessionStorage::ListSessions(10)[0].InputTokens, 600);
}
