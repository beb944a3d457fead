// Agent runs of the local API in-process, against the scripted model service: the reply of a whole
// run, the step limit of a request, shut-down in the middle of a run, and a conversation continued
// after a run was stopped during a tool call.

#include "Agent/SorvanixAgent.h"
#include "Shell/SorvanixModule.h"
#include "Agent/SorvanixSessionStorage.h"

#include "Misc/GameThread.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Policies/CondensedJsonPrintPolicy.h"

#include "SorvanTestGameThread.h"
#include "SorvanTestLog.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace
{
	std::string ToolTurnWithId(const std::string& Id)
	{
		return R"({"kind":"anthropic_stream","blocks":[{"type":"tool_use","id":")" + Id
			+ R"(","name":"compile_blueprint","input":{"blueprint":"/Game/BP_Missing"}}]})";
	}

	const std::string ToolTurn = ToolTurnWithId("toolu_1");
	const std::string TextTurn = R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"All done."}]})";

	/** What the route answered, once. */
	struct FAnswer
	{
		int32 Count = 0;
		int32 Status = 0;
		FString ContentType;
		std::string Body;
	};

	class ApiRunTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Mock = new FSorvanMockModels();
			ASSERT_TRUE(Mock->Start());
		}

		static void TearDownTestSuite()
		{
			delete Mock;
			Mock = nullptr;
		}

		void SetUp() override
		{
			ASSERT_TRUE(Project.IsValid());
			ASSERT_TRUE(Mock->Reset(true));
			FPaths::SetProjectDir(Project.Path + TEXT("/"));
			// Tool calls hop from the run's worker to this thread, which the test pumps.
			FGameThread::SetCurrentThreadAsGameThread();
			Module.AgentConfig.AnthropicApiKey = TEXT("sk-ant-inprocess");
			Module.AgentConfig.ApiBaseUrl = Mock->BaseUrl();
			Module.AgentConfig.Model = TEXT("claude-sonnet-4-6");
		}

		void StartRun(const FString& Body)
		{
			FHttpServerRequest Request;
			const std::string Bytes = ToUtf8(Body);
			Request.Body.Append(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size()));
			Module.HandleAgentRun(Request, [this](TUniquePtr<FHttpServerResponse>&& Response)
			{
				++Answer.Count;
				Answer.Status = int32(Response->Code);
				const TArray<FString>* Type = Response->Headers.Find(TEXT("Content-Type"));
				Answer.ContentType = Type && Type->Num() > 0 ? (*Type)[0] : FString();
				Answer.Body.assign(reinterpret_cast<const char*>(Response->Body.GetData()), Response->Body.Num());
			});
		}

		template <typename PredicateType>
		static bool PumpUntil(PredicateType Done)
		{
			return SorvanTestGameThread::PumpUntil(Done, 60.0);
		}

		/** The messages the model service got in its last request. */
		TArray<TSharedPtr<FJsonValue>> LastRequestMessages() const
		{
			TSharedPtr<FJsonObject> Log;
			FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FromUtf8(Mock->RequestLog())), Log);
			const TArray<TSharedPtr<FJsonValue>>& Requests = Log->GetArrayField(TEXT("requests"));
			return Requests.Last()->AsObject()->GetObjectField(TEXT("json"))->GetArrayField(TEXT("messages"));
		}

		static FSorvanMockModels* Mock;
		FSorvanScopedTempDir Project{"api-run"};
		FSorvanixModule Module;
		FAnswer Answer;
	};

	FSorvanMockModels* ApiRunTest::Mock = nullptr;
}

TEST_F(ApiRunTest, ReplyHoldsEveryEventOfTheRunOnceItEnds)
{
	// The first attempt's text streams and then the attempt fails: it is withdrawn, and the retry answers.
	const std::string Withdrawn = R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"I will"}],)"
		R"("in_stream_error":{"type":"overloaded_error","message":"Overloaded"}})";
	Module.AgentConfig.RetryBaseDelayMs = 1.0;
	Module.AgentConfig.RetryMaxDelayMs = 1.0;
	ASSERT_TRUE(Mock->Script("[" + Withdrawn + "," + ToolTurn + "," + TextTurn + "]"));
	StartRun(TEXT(R"({"input":"Compile it.","blueprint":"/Game/BP_Missing"})"));
	// The run is on its worker: the route has not answered, and another run is refused meanwhile.
	EXPECT_EQ(Answer.Count, 0);
	EXPECT_TRUE(Module.IsAnyAgentRunActive());
	ASSERT_TRUE(PumpUntil([this]() { return Answer.Count > 0; }));

	EXPECT_EQ(Answer.Count, 1);
	EXPECT_EQ(Answer.Status, 200);
	EXPECT_TEXT_EQ(Answer.ContentType, TEXT("text/event-stream"));
	const std::string& Body = Answer.Body;
	EXPECT_EQ(Body.rfind("event: step\ndata: {\"type\":\"session_start\"", 0), 0u) << Body;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Body, "event: step\ndata: {\"type\":\"tool_call\""), 1u) << Body;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Body, "event: step\ndata: {\"type\":\"tool_result\""), 1u) << Body;
	for (const char* Named : {"event: text_start\n", "event: text_delta\n", "event: text_end\n",
			"event: text_discard\ndata: {\"type\":\"text_discard\"}\n\n", "event: step\ndata: {\"type\":\"token_stats\""})
	{
		EXPECT_NE(Body.find(Named), std::string::npos) << Named << Body;
	}
	const size_t Done = Body.rfind("event: done\ndata: {\"type\":\"done\"");
	ASSERT_NE(Done, std::string::npos) << Body;
	EXPECT_EQ(Body.find("event: ", Done + 1), std::string::npos) << Body;
	EXPECT_EQ(Body.find('\n', Body.find("data: ", Done)), Body.size() - 2) << "one data line, then the record's blank line";
	EXPECT_FALSE(Module.IsAnyAgentRunActive());

	// The run's session is the current one and holds its record.
	FString Normalized;
	EXPECT_TRUE(SorvanixSessionStorage::NormalizeSessionId(Module.CurrentSessionId, Normalized));
	EXPECT_NE(Body.find(ToUtf8(Module.CurrentSessionId)), std::string::npos);
	EXPECT_GT(SorvanixSessionStorage::LoadAllEntries(Module.CurrentSessionId).Num(), 0);
	// The named Blueprint got a review record for the run's session before the run.
	const FDiffSession* Review = Module.DiffSessions.Find(Module.CurrentSessionId);
	ASSERT_NE(Review, nullptr);
	EXPECT_TEXT_EQ(Review->Blueprint, TEXT("/Game/BP_Missing"));
}

TEST_F(ApiRunTest, RequestedStepLimitIsCutAndClampedTo1To128)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Body;
		const char* Done;
	};
	// Three tool turns, then the answer; the configured limit is 2.
	const FCase Cases[] = {
		{"zero gives one step", TEXT(R"({"input":"Compile it.","max_steps":0})"), "\"steps\":1,"},
		{"negative gives one step", TEXT(R"({"input":"Compile it.","max_steps":-4})"), "\"steps\":1,"},
		{"a fraction is cut toward zero", TEXT(R"({"input":"Compile it.","max_steps":1.9})"), "\"steps\":1,"},
		{"absent keeps the configured limit", TEXT(R"({"input":"Compile it."})"), "\"steps\":2,"},
		{"above 128 gives 128", TEXT(R"({"input":"Compile it.","max_steps":500})"), "\"status\":\"completed\""},
	};
	Module.AgentConfig.MaxSteps = 2;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Answer = FAnswer();
		ASSERT_TRUE(Mock->Reset(true));
		ASSERT_TRUE(Mock->Script("[" + ToolTurnWithId("toolu_1") + "," + ToolTurnWithId("toolu_2") + "," + ToolTurnWithId("toolu_3") + "," + TextTurn + "]"));
		StartRun(Case.Body);
		ASSERT_TRUE(PumpUntil([this]() { return Answer.Count > 0; }));
		EXPECT_NE(Answer.Body.find(Case.Done, Answer.Body.rfind("event: done")), std::string::npos) << Answer.Body;
	}
}

TEST_F(ApiRunTest, ShutDownAbortsTheRunAndAnswersItsRequest)
{
	ASSERT_TRUE(Mock->Script(R"([{"kind":"anthropic_stream","blocks":[{"type":"text","text":"late"}],"delay_ms":30000}])"));
	StartRun(TEXT(R"({"input":"Wait for the model."})"));
	ASSERT_TRUE(PumpUntil([]() { return SorvanTestLog::CountOccurrences(Mock->RequestLog(), "\"index\":") > 0; }));

	const auto Start = std::chrono::steady_clock::now();
	Module.ShutdownModule();
	EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
	EXPECT_EQ(Answer.Count, 1);
	EXPECT_EQ(Answer.Status, 503);
	EXPECT_NE(Answer.Body.find("\"shutting_down\""), std::string::npos) << Answer.Body;
	EXPECT_FALSE(Module.IsAnyAgentRunActive());
	// The worker has ended: what it left for the game thread answers nothing more.
	FGameThread::ProcessPending();
	EXPECT_EQ(Answer.Count, 1);
}

TEST_F(ApiRunTest, ContinuingARunStoppedDuringAToolCallAnswersEveryEarlierCall)
{
	ASSERT_TRUE(Mock->Script(R"([{"kind":"anthropic_stream","blocks":[)"
		R"({"type":"tool_use","id":"toolu_a","name":"compile_blueprint","input":{"blueprint":"/Game/BP_A"}},)"
		R"({"type":"tool_use","id":"toolu_b","name":"compile_blueprint","input":{"blueprint":"/Game/BP_B"}}]}])"));
	const TSharedPtr<FSorvanixAgent> First = MakeShared<FSorvanixAgent>(Module, Module.AgentConfig);
	std::thread Worker([First]() { First->RunTask(TEXT("Compile both."), FSorvanixAgentEvent(), FString(), FString()); });
	// The first call waits for this thread, which does not serve it: a slow tool call.
	const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (FGameThread::NumPending() == 0 && std::chrono::steady_clock::now() < Limit)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	ASSERT_GT(FGameThread::NumPending(), 0);
	First->Abort();
	EXPECT_TRUE(First->WaitForCompletion(5000));
	Worker.join();
	FGameThread::ProcessPending();
	const FString SessionId = First->GetSessionId();
	ASSERT_FALSE(SessionId.IsEmpty());

	ASSERT_TRUE(Mock->Script("[" + TextTurn + "]"));
	const TSharedPtr<FSorvanixAgent> Second = MakeShared<FSorvanixAgent>(Module, Module.AgentConfig);
	std::thread Next([&]() { Second->RunTask(TEXT("Now only BP_A."), FSorvanixAgentEvent(), FString(), SessionId); });
	EXPECT_TRUE(PumpUntil([&]() { return Second->WaitForCompletion(0); }));
	Next.join();

	const TArray<TSharedPtr<FJsonValue>> Messages = LastRequestMessages();
	FString Condensed;
	FJsonSerializer::Serialize(Messages, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Condensed));
	const std::string Text = ToUtf8(Condensed);
	for (const char* Id : {"toolu_a", "toolu_b"})
	{
		EXPECT_EQ(SorvanTestLog::CountOccurrences(Text, std::string("\"tool_use_id\":\"") + Id + "\""), 1u) << Id << Text;
	}
	// Neither call ran: both carry the not-run error, and the new text follows.
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Text, "NOT_RUN"), 2u) << Text;
	EXPECT_GT(Text.rfind("Now only BP_A."), Text.rfind("toolu_b")) << Text;
}

TEST_F(ApiRunTest, AnswerRouteReachesTheQuestionOfTheChatRun)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Answers;
		const char* SeenByModel;
	};
	const FCase Cases[] = {
		{"an object", TEXT(R"({"choice":"Blue door"})"), R"(\"choice\":\"Blue door\")"},
		{"a string", TEXT(R"("The blue one")"), "The blue one"},
	};
	const std::string AskTurn = R"({"kind":"anthropic_stream","blocks":[{"type":"tool_use","id":"toolu_q","name":"ask_user",)"
		R"("input":{"questions":[{"question":"Which door?","options":["Red door","Blue door"]}]}}]})";
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(Mock->Reset(true));
		ASSERT_TRUE(Mock->Script("[" + AskTurn + "," + TextTurn + "]"));
		Module.CurrentAgent = MakeShared<FSorvanixAgent>(Module, Module.AgentConfig);
		Module.CurrentAgent->SetInteractiveAllowed(true);
		std::mutex Lock;
		FString QuestionId;
		const FSorvanixAgentEvent OnEvent = FSorvanixAgentEvent::CreateLambda([&](const FString& Type, const FString& Json)
		{
			TSharedPtr<FJsonObject> Event;
			if (Type == TEXT("question") && FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Json), Event))
			{
				std::lock_guard<std::mutex> Guard(Lock);
				QuestionId = Event->GetStringField(TEXT("question_id"));
			}
		});
		const TSharedPtr<FSorvanixAgent> Agent = Module.CurrentAgent;
		std::thread Worker([Agent, OnEvent]() { Agent->RunTask(TEXT("Paint a door."), OnEvent, FString(), FString()); });
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		FString Asked;
		while (Asked.IsEmpty() && std::chrono::steady_clock::now() < Limit)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
			std::lock_guard<std::mutex> Guard(Lock);
			Asked = QuestionId;
		}
		ASSERT_FALSE(Asked.IsEmpty());

		const FString Body = FString::Printf(TEXT(R"({"question_id":"%s","answers":%s})"), *Asked.ToLower(), Case.Answers);
		const SorvanTestHandlers::FReply Reply = SorvanTestHandlers::Call(Module, &FSorvanixModule::HandleAgentAnswer, Body);
		EXPECT_EQ(Reply.Status, 200);
		EXPECT_EQ(ToUtf8(Reply.Body).find("\"data\""), std::string::npos) << ToUtf8(Reply.Body);
		Worker.join();
		// Nothing is pending any more.
		EXPECT_TEXT_EQ(SorvanTestHandlers::Call(Module, &FSorvanixModule::HandleAgentAnswer, Body).ErrorCode(), TEXT("NO_PENDING_QUESTION"));
		EXPECT_NE(Mock->RequestLog().find(Case.SeenByModel), std::string::npos) << Mock->RequestLog();
		Module.CurrentAgent.Reset();
	}
}
