// The agent endpoints' answers that come before any run: refused bodies, ids and keys, a busy
// module, the answer channel without a chat run, and stored conversations read back.

#include "Shell/SorvanixModule.h"
#include "Agent/SorvanixSessionStorage.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"

#include "SorvanTestConversations.h"
#include "SorvanTestGameThread.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
	using SorvanTestHandlers::FReply;

	const FString StoredId = TEXT("0f8fad5b-d9cb-469f-a165-70867728950e");

	/** The GUID-shaped and other texts that never name a conversation file. */
	const TCHAR* const RefusedIds[] = {
		TEXT("../../Config/DefaultEngine"),
		TEXT("0f8fad5b-d9cb-469f-a165-70867728950e/../x"),
		TEXT("0f8fad5bd9cb469fa16570867728950e"),
		TEXT("{0f8fad5b-d9cb-469f-a165-70867728950e}"),
		TEXT("0f8fad5b-d9cb-469f-a165-70867728950"),
		TEXT("0f8fad5b-d9cb-469f-a165-70867728950e0"),
		TEXT("0f8fad5g-d9cb-469f-a165-70867728950e"),
		TEXT("0f8fad5b_d9cb_469f_a165_70867728950e"),
		TEXT(" 0f8fad5b-d9cb-469f-a165-70867728950"),
	};

	class AgentRouteTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Project.IsValid());
			FPaths::SetProjectDir(Project.Path + TEXT("/"));
			Module.AgentConfig.AnthropicApiKey = TEXT("sk-ant-test");
		}

		FReply Run(const FString& Body) { return SorvanTestHandlers::Call(Module, &FSorvanixModule::HandleAgentRun, Body); }
		FReply Answer(const FString& Body) { return SorvanTestHandlers::Call(Module, &FSorvanixModule::HandleAgentAnswer, Body); }

		FReply GetSession(const FString* Id)
		{
			FHttpServerRequest Request;
			if (Id)
			{
				Request.QueryParams.Add(TEXT("id"), *Id);
			}
			FReply Reply;
			Module.HandleGetSession(Request, [&](TUniquePtr<FHttpServerResponse>&& Response)
			{
				++Reply.Answers;
				Reply.Status = int32(Response->Code);
				Reply.Body = FromUtf8(std::string(reinterpret_cast<const char*>(Response->Body.GetData()), Response->Body.Num()));
			});
			// The file is read off the game thread, which then hands the reply over.
			EXPECT_TRUE(SorvanTestGameThread::PumpUntil([&Reply]() { return Reply.Answers > 0; }, 60.0));
			FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Reply.Body), Reply.Envelope);
			return Reply;
		}

		bool SessionsFolderExists() const { return IFileManager::Get().DirectoryExists(*SorvanixSessionStorage::GetSessionsDir()); }

		FSorvanScopedTempDir Project{"agent-routes"};
		FSorvanixModule Module;
	};

	struct FRefusal
	{
		const char* Name;
		FString Body;
		int32 Status;
		const TCHAR* Code;
		const TCHAR* Message;
	};
}

TEST_F(AgentRouteTest, RunRefusesBadRequestsBeforeAnythingStarts)
{
	const FRefusal Cases[] = {
		{"empty body", TEXT(""), 400, TEXT("invalid_json"), TEXT("Failed to parse request body")},
		{"array body", TEXT("[1]"), 400, TEXT("invalid_json"), TEXT("Failed to parse request body")},
		{"no input", TEXT("{}"), 400, TEXT("missing_input"), TEXT("Request must include 'input' field")},
		{"empty input", TEXT(R"({"input":""})"), 400, TEXT("missing_input"), TEXT("Request must include 'input' field")},
		{"blank input", TEXT(R"({"input":"  \n\t "})"), 400, TEXT("missing_input"), TEXT("Request must include 'input' field")},
		{"input not a string", TEXT(R"({"input":5})"), 400, TEXT("missing_input"), TEXT("Request must include 'input' field")},
	};
	for (const FRefusal& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FReply Reply = Run(Case.Body);
		EXPECT_EQ(Reply.Status, Case.Status);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Message);
	}
	EXPECT_TRUE(Module.CurrentSessionId.IsEmpty());
	EXPECT_FALSE(Module.ApiRun.IsValid());
}

TEST_F(AgentRouteTest, RunRefusesSessionIdsThatAreNoGuidBeforeAnyFileIsTouched)
{
	for (const TCHAR* Id : RefusedIds)
	{
		SCOPED_TRACE(ToUtf8(Id));
		const FReply Reply = Run(FString::Printf(TEXT(R"({"input":"hi","session_id":"%s"})"), Id));
		EXPECT_EQ(Reply.Status, 400);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("invalid_session_id"));
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), TEXT("Session id must be a GUID (8-4-4-4-12)"));
	}
	EXPECT_FALSE(SessionsFolderExists());
	EXPECT_TRUE(Module.CurrentSessionId.IsEmpty());
	EXPECT_FALSE(Module.ApiRun.IsValid());
}

TEST_F(AgentRouteTest, RunNeedsTheKeyOfTheModelsProvider)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Model;
		const TCHAR* KeyThatIsSet;
		const TCHAR* Message;
	};
	const FCase Cases[] = {
		{"Anthropic", TEXT("claude-sonnet-4-6"), TEXT("openai"),
			TEXT("No Anthropic API key configured. Open Settings in the Sorvan panel (or set the ANTHROPIC_API_KEY environment variable).")},
		{"OpenAI", TEXT("gpt-5"), TEXT("anthropic"),
			TEXT("No OpenAI API key configured. Open Settings in the Sorvan panel (or set the OPENAI_API_KEY environment variable).")},
		{"MiniMax", TEXT("MiniMax-M2"), TEXT("openai"),
			TEXT("No MiniMax API key configured. Open Settings in the Sorvan panel (or set the MINIMAX_API_KEY environment variable).")},
		{"Codex takes the proxy key, not the OpenAI key", TEXT("gpt-5-codex"), TEXT("openai"),
			TEXT("No Codex proxy API key configured. Open Settings in the Sorvan panel (or set the SORVANIX_CODEX_PROXY_KEY environment variable).")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSorvanixAgentConfig& Config = Module.AgentConfig;
		Config = FSorvanixAgentConfig();
		Config.Model = Case.Model;
		const FString Set = Case.KeyThatIsSet;
		Config.AnthropicApiKey = Set == TEXT("anthropic") ? TEXT("k") : TEXT("");
		Config.OpenAIApiKey = Set == TEXT("openai") ? TEXT("k") : TEXT("");
		const FReply Reply = Run(TEXT(R"({"input":"hi","blueprint":"/Game/Blueprints/BP_DemoActor"})"));
		EXPECT_EQ(Reply.Status, 500);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("no_api_key"));
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Message);
		// Not armed: no current session and no review record.
		EXPECT_TRUE(Module.CurrentSessionId.IsEmpty());
		EXPECT_EQ(Module.DiffSessions.Num(), 0);
	}
}

TEST_F(AgentRouteTest, RunIsRefusedWhileAChatRunIsActive)
{
	Module.bAgentRunning = true;
	const FReply Reply = Run(TEXT(R"({"input":"hi"})"));
	EXPECT_EQ(Reply.Status, 409);
	EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("agent_busy"));
	EXPECT_TEXT_EQ(Reply.ErrorMessage(), TEXT("Another agent run is active"));
	EXPECT_TRUE(Module.CurrentSessionId.IsEmpty());
}

TEST_F(AgentRouteTest, AnswerWithoutAChatRunFindsNoQuestion)
{
	const FRefusal Cases[] = {
		{"empty body", TEXT(""), 400, TEXT("INVALID_BODY"), TEXT("Request body must be a JSON object with 'question_id' and 'answers'.")},
		{"array body", TEXT("[]"), 400, TEXT("INVALID_BODY"), TEXT("Request body must be a JSON object with 'question_id' and 'answers'.")},
		{"no question id", TEXT(R"({"answers":{"a":1}})"), 400, TEXT("MISSING_FIELD"), TEXT("'question_id' is required.")},
		{"empty question id", TEXT(R"({"question_id":""})"), 400, TEXT("MISSING_FIELD"), TEXT("'question_id' is required.")},
		{"object answers", TEXT(R"({"question_id":"q1","answers":{"a":1}})"), 409, TEXT("NO_PENDING_QUESTION"),
			TEXT("No agent is currently waiting for an answer to this question_id.")},
		{"string answers", TEXT(R"({"question_id":"q1","answers":"yes"})"), 409, TEXT("NO_PENDING_QUESTION"),
			TEXT("No agent is currently waiting for an answer to this question_id.")},
	};
	for (const FRefusal& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FReply Reply = Answer(Case.Body);
		EXPECT_EQ(Reply.Status, Case.Status);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Message);
	}
	// The error sender's own suggestions stand in for a missing field.
	EXPECT_GT(SorvanTestHandlers::GetStrings(Answer(TEXT("{}")).Error(), TEXT("suggestions")).Num(), 0);
}

TEST_F(AgentRouteTest, SessionReadsStoredEntriesByGuidOnly)
{
	std::filesystem::create_directories(ToUtf8(SorvanixSessionStorage::GetSessionsDir()));
	std::ofstream(ToUtf8(SorvanixSessionStorage::GetSessionPath(StoredId))) << R"({"type":"session_start"})" "\n"
		R"({"type":"user_message","content":"hi"})" "\n" R"({"type":"assis)";

	const FReply Missing = GetSession(nullptr);
	EXPECT_EQ(Missing.Status, 400);
	EXPECT_TEXT_EQ(Missing.ErrorCode(), TEXT("missing_id"));
	EXPECT_TEXT_EQ(Missing.ErrorMessage(), TEXT("Request must include an 'id' query parameter"));
	const FString Empty;
	EXPECT_TEXT_EQ(GetSession(&Empty).ErrorCode(), TEXT("missing_id"));

	for (const TCHAR* Id : RefusedIds)
	{
		SCOPED_TRACE(ToUtf8(Id));
		const FString Text = Id;
		const FReply Reply = GetSession(&Text);
		EXPECT_EQ(Reply.Status, 400);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("invalid_session_id"));
	}

	const FString Upper = StoredId.ToUpper();
	const FReply Stored = GetSession(&Upper);
	EXPECT_EQ(Stored.Status, 200);
	EXPECT_TEXT_EQ(Stored.DataText(TEXT("session_id")), StoredId);
	EXPECT_EQ(Stored.Data()->GetNumberField(TEXT("count")), 2);
	EXPECT_EQ(Stored.Data()->GetArrayField(TEXT("entries")).Num(), 2);

	const FString Unknown = TEXT("11111111-2222-4333-8444-555555555555");
	const FReply None = GetSession(&Unknown);
	EXPECT_EQ(None.Status, 200);
	EXPECT_EQ(None.Data()->GetNumberField(TEXT("count")), 0);
	EXPECT_EQ(None.Data()->GetArrayField(TEXT("entries")).Num(), 0);

	// A conversation too large to read is not answered as an empty one: the reply says why.
	const FString Huge = TEXT("22222222-3333-4444-8555-666666666666");
	ASSERT_TRUE(SorvanTestConversations::WriteTooLargeConversation(ToUtf8(SorvanixSessionStorage::GetSessionPath(Huge))));
	const FReply TooLarge = GetSession(&Huge);
	EXPECT_EQ(TooLarge.Status, 422);
	EXPECT_TEXT_EQ(TooLarge.ErrorCode(), TEXT("conversation_unreadable"));
	EXPECT_TEXT_EQ(TooLarge.ErrorMessage(), FromUtf8(SorvanTestConversations::TooLargeProblem));
}
