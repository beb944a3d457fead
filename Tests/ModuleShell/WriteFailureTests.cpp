// Every file the module writes, in a project folder or a user data folder that is a link, read-only or
// full: the write answers that it failed, the user is told the file and the file system's reason, and
// nothing said is lost while the editor runs; once the folder takes writes again, what waited is written.
#include "ModuleShellTestSupport.h"

#include "Agent/SorvanixAgent.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Chat/SorvanixBridge.h"
#include "Dom/JsonObject.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixServerAuth.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "SorvanTestFaultyFolder.h"
#include "SorvanTestUtf8.h"

class FSorvanixAgentTestAccess
{
public:
	static FString ExecuteTool(FSorvanixAgent& Agent, const TCHAR* Name, const FString& ArgsJson)
	{
		TSharedPtr<FJsonObject> Args;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(ArgsJson), Args);
		return Agent.ExecuteTool(Name, Args);
	}

	static FAnthropicCallOutcome CallOnce(FSorvanixAgent& Agent, const FString& Text)
	{
		TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
		Message->SetStringField(TEXT("role"), TEXT("user"));
		Message->SetStringField(TEXT("content"), Text);
		return Agent.CallLLMOnce({MakeShared<FJsonValueObject>(Message)}, nullptr, nullptr, nullptr);
	}
};

using namespace ModuleShellTest;

namespace
{
	TSharedPtr<FJsonObject> Parse(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object);
		return Object;
	}

	/** The text of a bridge answer, which comes as a JSON string. */
	FString Unquote(const FString& Answer)
	{
		TArray<TSharedPtr<FJsonValue>> One;
		return FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("[") + Answer + TEXT("]")), One) && One.Num() == 1 ? One[0]->AsString() : FString();
	}

	TSharedPtr<FJsonObject> UserMessage(const TCHAR* Text)
	{
		TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("type"), TEXT("user_message"));
		Entry->SetStringField(TEXT("content"), Text);
		return Entry;
	}

	TArray<FString> Contents(const TArray<TSharedPtr<FJsonObject>>& Entries)
	{
		TArray<FString> Texts;
		for (const TSharedPtr<FJsonObject>& Entry : Entries)
		{
			Texts.Add(Entry->GetStringField(TEXT("content")));
		}
		return Texts;
	}

	/** The files under Folder (none when it does not exist). */
	std::vector<std::string> FilesUnder(const std::string& Folder)
	{
		std::vector<std::string> Found;
		std::error_code Error;
		for (auto It = std::filesystem::recursive_directory_iterator(Folder, Error); !Error && It != std::filesystem::recursive_directory_iterator();
			 It.increment(Error))
		{
			if (It->is_regular_file(Error))
			{
				Found.push_back(It->path().string());
			}
		}
		return Found;
	}

	class WriteFailureTest : public FModuleShellTest, public ::testing::WithParamInterface<ESorvanWriteFault>
	{
	protected:
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			ProjectNative = HomeNative + "/Project";
			std::filesystem::create_directories(ProjectNative + "/Saved/Sorvanix");
			FPaths::SetProjectDir(FromUtf8(ProjectNative) + TEXT("/"));
			SorvanixServerAuth::ResetForTesting();
		}

		void TearDown() override
		{
			SorvanixServerAuth::ResetForTesting();
			FModuleShellTest::TearDown();
		}

		/** An agent of an Anthropic model whose service is never reached: every call here fails before it. */
		static FSorvanixAgentConfig UnreachableModel()
		{
			FSorvanixAgentConfig Config;
			Config.Model = TEXT("claude-sonnet-4-6");
			Config.AnthropicApiKey = TEXT("sk-write-failure");
			Config.ApiBaseUrl = TEXT("http://127.0.0.1:9");
			return Config;
		}

		std::string ProjectNative;
	};
}

TEST_P(WriteFailureTest, EveryWriteOfTheProjectNamesTheFileAndTheCauseAndLosesNothing)
{
	FSorvanFaultyFolder Saved(ProjectNative + "/Saved", GetParam());
	if (!Saved.Problem().empty())
	{
		GTEST_SKIP() << Saved.Problem();
	}
	const FString Reason = FromUtf8(Saved.Reason());
	FSorvanixModule Module;

	const FString Conversation = SorvanixSessionStorage::NewSessionId();
	{
		SCOPED_TRACE("conversation");
		FString Why;
		EXPECT_FALSE(SorvanixSessionStorage::AppendEntry(Conversation, UserMessage(TEXT("first")), &Why));
		EXPECT_TEXT_CONTAINS(Why, Reason);
		// Memory holds it: the next run continues the conversation and the page replays it.
		EXPECT_TRUE(SorvanixSessionStorage::HasConversation(Conversation));
		EXPECT_TEXT_EQ(Contents(SorvanixSessionStorage::LoadAllEntries(Conversation)), TArray<FString>{TEXT("first")});
		EXPECT_EQ(SorvanixSessionStorage::LoadMessages(Conversation).Num(), 1);
		// A first write that failed leaves no file behind that History would list as empty; History
		// lists the conversation from memory, as not saved.
		std::error_code Error;
		EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(ToUtf8(SorvanixSessionStorage::GetSessionPath(Conversation)), Error)));
		const TArray<FSessionSummary> Listed = SorvanixSessionStorage::ListSessions(50);
		ASSERT_EQ(Listed.Num(), 1);
		EXPECT_TEXT_EQ(Listed[0].Id, Conversation);
		EXPECT_TEXT_EQ(Listed[0].Title, TEXT("first"));
		EXPECT_FALSE(Listed[0].bSaved);
	}
	{
		SCOPED_TRACE("model request file");
		FSorvanixAgent Agent(Module, UnreachableModel());
		Log.Clear();
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, TEXT("hello"));
		EXPECT_NE(Outcome.Result, EAnthropicCallResult::Success);
		EXPECT_TEXT_EQ(Outcome.ErrorType, FString(RequestFileErrorType));
		EXPECT_TEXT_CONTAINS(Outcome.ErrorMessage, TEXT("Could not write the model request to "));
		EXPECT_TEXT_CONTAINS(Outcome.ErrorMessage, TEXT("/Saved/Sorvanix/request_body_"));
		EXPECT_TEXT_CONTAINS(Outcome.ErrorMessage, Reason);
		// No request goes out without its body.
		EXPECT_EQ(Log.CountContaining(TEXT("Running curl")), 0);
		EXPECT_TEXT_CONTAINS(FSorvanixAgent::BuildUserFacingError(Outcome).Message, Reason);
	}
	{
		SCOPED_TRACE("tabs");
		USorvanixBridge* Bridge = NewObject<USorvanixBridge>(GetTransientPackage());
		FString Answer;
		FString Error;
		ASSERT_TRUE(Bridge->Invoke(TEXT("savetabstate"), {TEXT("\"{\\\"tabs\\\":[{\\\"id\\\":\\\"\\\",\\\"title\\\":\\\"\\\"}],\\\"active\\\":0}\"")}, Answer, Error))
			<< ToUtf8(Error);
		const TSharedPtr<FJsonObject> Outcome = Parse(Unquote(Answer));
		ASSERT_TRUE(Outcome.IsValid()) << ToUtf8(Answer);
		EXPECT_FALSE(Outcome->GetBoolField(TEXT("saved")));
		EXPECT_TEXT_CONTAINS(Outcome->GetStringField(TEXT("error")), TEXT("/Saved/Sorvanix/tabs.json: "));
		EXPECT_TEXT_CONTAINS(Outcome->GetStringField(TEXT("error")), Reason);
	}
	{
		SCOPED_TRACE("plan");
		FSorvanixAgent Agent(Module, UnreachableModel());
		FSorvanixAgentTestAccess::ExecuteTool(Agent, TEXT("enter_plan_mode"), TEXT("{}"));
		const FString Answer = FSorvanixAgentTestAccess::ExecuteTool(Agent, TEXT("exit_plan_mode"), TEXT(R"({"title":"T","body":"Step"})"));
		// A tool error reaches the model inside its error marker.
		int32 Open = INDEX_NONE;
		int32 Close = INDEX_NONE;
		Answer.FindChar(TEXT('{'), Open);
		Answer.FindLastChar(TEXT('}'), Close);
		const TSharedPtr<FJsonObject> Result = Parse(Answer.Mid(Open, Close - Open + 1));
		ASSERT_TRUE(Result.IsValid()) << ToUtf8(Answer);
		EXPECT_FALSE(Result->GetBoolField(TEXT("success")));
		const TSharedPtr<FJsonObject> Failure = Result->GetObjectField(TEXT("error"));
		EXPECT_TEXT_EQ(Failure->GetStringField(TEXT("error_code")), TEXT("PLAN_WRITE_FAILED"));
		EXPECT_TEXT_CONTAINS(Failure->GetStringField(TEXT("message")), TEXT("/Saved/Sorvanix/plans/t_"));
		EXPECT_TEXT_CONTAINS(Failure->GetStringField(TEXT("message")), Reason);
	}
	{
		SCOPED_TRACE("review state");
		FDiffSession Pending;
		Pending.bHasPendingDiff = true;
		Module.DiffSessions.Add(Conversation, Pending);
		EXPECT_FALSE(Module.SaveDiffStates());
		const FString* Told = Module.WriteProblems.Find(FSorvanixModule::ReviewStateProblemKey);
		ASSERT_NE(Told, nullptr);
		EXPECT_TEXT_CONTAINS(*Told, TEXT("/Saved/Sorvanix/diff_state.json: "));
		EXPECT_TEXT_CONTAINS(*Told, Reason);
	}
	if (GetParam() == ESorvanWriteFault::Link)
	{
		EXPECT_EQ(FilesUnder(Saved.LinkTarget()), std::vector<std::string>{}) << "nothing is written through the link";
	}

	// The folder takes writes again: what waited in memory is written first, in its order.
	Saved.Lift();
	EXPECT_TRUE(SorvanixSessionStorage::AppendEntry(Conversation, UserMessage(TEXT("second"))));
	std::ifstream File(ToUtf8(SorvanixSessionStorage::GetSessionPath(Conversation)));
	std::vector<std::string> Lines;
	for (std::string Line; std::getline(File, Line);)
	{
		Lines.push_back(Line);
	}
	ASSERT_EQ(Lines.size(), 2u);
	EXPECT_NE(Lines[0].find("\"content\":\"first\""), std::string::npos) << Lines[0];
	EXPECT_NE(Lines[1].find("\"content\":\"second\""), std::string::npos) << Lines[1];
	EXPECT_TEXT_EQ(Contents(SorvanixSessionStorage::LoadAllEntries(Conversation)), (TArray<FString>{TEXT("first"), TEXT("second")}));
	const TArray<FSessionSummary> Listed = SorvanixSessionStorage::ListSessions(50);
	ASSERT_EQ(Listed.Num(), 1);
	EXPECT_TRUE(Listed[0].bSaved);
	EXPECT_TRUE(Module.SaveDiffStates());
	EXPECT_EQ(Module.WriteProblems.Find(FSorvanixModule::ReviewStateProblemKey), nullptr) << "a write that works again clears what the pages show";
}

// A read taken while entries wait in memory for a file that takes no writes gives what the conversation
// held at that moment, before and after the file takes them.
TEST_P(WriteFailureTest, AReadTakenWhileEntriesWaitInMemoryGivesWhatTheConversationHeldThen)
{
	FSorvanFaultyFolder Saved(ProjectNative + "/Saved", GetParam());
	if (!Saved.Problem().empty())
	{
		GTEST_SKIP() << Saved.Problem();
	}
	const FString Conversation = SorvanixSessionStorage::NewSessionId();
	const auto Read = [&Conversation](int64 UpTo) { return Contents(SorvanixSessionStorage::LoadEntries(Conversation, []() { return false; }, UpTo).Entries); };
	EXPECT_FALSE(SorvanixSessionStorage::AppendEntry(Conversation, UserMessage(TEXT("first"))));
	const int64 Held = SorvanixSessionStorage::ConversationBytes(Conversation);
	EXPECT_GT(Held, 0);
	EXPECT_FALSE(SorvanixSessionStorage::AppendEntry(Conversation, UserMessage(TEXT("second"))));
	EXPECT_TEXT_EQ(Read(Held), TArray<FString>{TEXT("first")});
	Saved.Lift();
	EXPECT_TRUE(SorvanixSessionStorage::AppendEntry(Conversation, UserMessage(TEXT("third"))));
	EXPECT_TEXT_EQ(Read(Held), TArray<FString>{TEXT("first")});
	EXPECT_TEXT_EQ(Read(-1), (TArray<FString>{TEXT("first"), TEXT("second"), TEXT("third")}));
}

// A long run against a disk that takes nothing: memory keeps the newest part of the conversation,
// at least its last entry, and the run names the entries that were lost.
TEST_P(WriteFailureTest, MemoryKeepsTheNewestPartOfAConversationItCannotWriteAndTheRunNamesWhatIsLost)
{
	FSorvanFaultyFolder Saved(ProjectNative + "/Saved", GetParam());
	if (!Saved.Problem().empty())
	{
		GTEST_SKIP() << Saved.Problem();
	}
	// Each entry takes more than a quarter of what memory keeps: three fit, four do not.
	const int32 QuarterChars = static_cast<int32>(SorvanixSessionStorage::MaxWaitingBytes / sizeof(TCHAR) / 4);
	const FString Conversation = SorvanixSessionStorage::NewSessionId();
	TArray<int32> DroppedByAppend;
	for (const TCHAR* Digit : {TEXT("1"), TEXT("2"), TEXT("3"), TEXT("4"), TEXT("5"), TEXT("6")})
	{
		TMap<FString, int32> Dropped;
		EXPECT_FALSE(SorvanixSessionStorage::AppendEntry(Conversation, UserMessage(*(Digit + FString::ChrN(QuarterChars, TEXT('x')))), nullptr, &Dropped));
		DroppedByAppend.Add(Dropped.FindRef(TEXT("user_message")));
	}
	EXPECT_EQ(DroppedByAppend, (TArray<int32>{0, 0, 0, 1, 1, 1}));
	TArray<FString> Kept;
	for (const FString& Content : Contents(SorvanixSessionStorage::LoadAllEntries(Conversation)))
	{
		Kept.Add(Content.Left(1));
	}
	EXPECT_TEXT_EQ(Kept, (TArray<FString>{TEXT("4"), TEXT("5"), TEXT("6")}));

	// A run whose message alone passes the limit: the entries after it push it out, and its card says so.
	FSorvanixModule Module;
	FSorvanixAgentConfig Config = UnreachableModel();
	Config.MaxRetries = 0;
	FSorvanixAgent Agent(Module, Config);
	TArray<FString> Cards;
	Agent.RunTask(FString::ChrN(QuarterChars * 4 + 1, TEXT('y')), FSorvanixAgentEvent::CreateLambda([&Cards](const FString& Type, const FString& Json)
	{
		const TSharedPtr<FJsonObject> Event = Parse(Json);
		if (Event.IsValid() && Event->GetStringField(TEXT("error_code")).Equals(TEXT("conversation_not_saved"), ESearchCase::CaseSensitive))
		{
			Cards.Add(Event->GetStringField(TEXT("message")));
		}
	}), FString(), SorvanixSessionStorage::NewSessionId());
	// The first loss is named as it happens (the run's first entry), the rest at the run's end (its message too).
	ASSERT_EQ(Cards.Num(), 3) << ToUtf8(FString::Join(Cards, TEXT("\n")));
	EXPECT_TEXT_CONTAINS(Cards[0], FromUtf8(Saved.Reason()));
	EXPECT_TEXT_CONTAINS(Cards[1], TEXT("Only its newest 16 MiB are kept in memory: its oldest entries are lost (1 entry: 1 session_start), and more are dropped"));
	EXPECT_TEXT_CONTAINS(Cards[2], FromUtf8(Saved.Reason()));
	EXPECT_TEXT_CONTAINS(Cards[2], TEXT("Only its newest 16 MiB are kept in memory: this run's oldest entries were lost ("));
	EXPECT_TEXT_CONTAINS(Cards[2], TEXT(" 1 user_message"));
}

TEST_P(WriteFailureTest, SettingsAndTheTokenFileOfTheUserDataFolderNameTheirFailure)
{
	const std::string UserData = HomeNative + "/.sorvan";
	WriteFileBytes(UserData + "/settings.json", "{\"model\": \"claude-sonnet-4-6\", \"theme\": \"dark\"}");
	WriteFileBytes(UserData + "/server_token", "token-of-an-earlier-start");
	FSorvanFaultyFolder Folder(UserData, GetParam());
	if (!Folder.Problem().empty())
	{
		GTEST_SKIP() << Folder.Problem();
	}
	FSorvanixModule Module;
	Module.AgentConfig.EffortLevel = EEffortLevel::Max;
	FString Problem;
	const bool bSaved = Module.SaveSettings(&Problem);
	USorvanixBridge* Bridge = NewObject<USorvanixBridge>(GetTransientPackage());
	FString KeyAnswer;
	FString KeyError;
	ASSERT_TRUE(Bridge->Invoke(TEXT("setapikey"), {TEXT("\"sk-ant-typed-on-page\"")}, KeyAnswer, KeyError)) << ToUtf8(KeyError);
	const TSharedPtr<FJsonObject> KeyOutcome = Parse(Unquote(KeyAnswer));
	ASSERT_TRUE(KeyOutcome.IsValid()) << ToUtf8(KeyAnswer);
	SorvanixServerAuth::Initialize();
	const std::string Token = ToUtf8(SorvanixServerAuth::GetToken());
	EXPECT_EQ(Token.size(), 64u) << "the token works in memory whatever the file does";

	if (GetParam() == ESorvanWriteFault::Link)
	{
		// The user data folder is the user's own: a link there (to a dotfiles folder) is written through.
		EXPECT_TRUE(bSaved) << ToUtf8(Problem);
		EXPECT_NE(ReadFileBytes(Folder.LinkTarget() + "/settings.json").find("\"effort_level\": \"max\""), std::string::npos);
		EXPECT_NE(ReadFileBytes(Folder.LinkTarget() + "/settings.json").find("\"theme\": \"dark\""), std::string::npos);
		EXPECT_EQ(ReadFileBytes(Folder.LinkTarget() + "/server_token"), Token);
		EXPECT_TRUE(SorvanixServerAuth::GetTokenFileProblem().IsEmpty());
		EXPECT_TRUE(KeyOutcome->GetBoolField(TEXT("saved"))) << ToUtf8(KeyAnswer);
		EXPECT_TRUE(std::filesystem::exists(Folder.LinkTarget() + "/anthropic_key.enc"));
		return;
	}
	const FString Reason = FromUtf8(Folder.Reason());
	{
		SCOPED_TRACE("settings");
		EXPECT_FALSE(bSaved);
		EXPECT_TEXT_CONTAINS(Problem, FromUtf8(UserData) + TEXT("/settings.json: "));
		EXPECT_TEXT_CONTAINS(Problem, Reason);
		EXPECT_TEXT_EQ(*Module.WriteProblems.Find(FSorvanixModule::SettingsSaveProblemKey), Problem);
		EXPECT_EQ(Module.AgentConfig.EffortLevel, EEffortLevel::Max) << "the change holds until the editor closes";
		EXPECT_EQ(ReadFileBytes(UserData + "/settings.json"), "{\"model\": \"claude-sonnet-4-6\", \"theme\": \"dark\"}");
	}
	{
		SCOPED_TRACE("key");
		EXPECT_FALSE(KeyOutcome->GetBoolField(TEXT("saved"))) << ToUtf8(KeyAnswer);
		EXPECT_TEXT_CONTAINS(KeyOutcome->GetStringField(TEXT("error")), TEXT("Could not write ") + FromUtf8(UserData) + TEXT("/anthropic_key.enc: "));
		EXPECT_TEXT_CONTAINS(KeyOutcome->GetStringField(TEXT("error")), Reason);
		EXPECT_TEXT_EQ(KeyOutcome->GetStringField(TEXT("value")), TEXT(""));
		EXPECT_TEXT_NE(Module.AgentConfig.AnthropicApiKey, TEXT("sk-ant-typed-on-page")) << "a key that is not stored is not put into effect";
	}
	{
		SCOPED_TRACE("token");
		const FString& TokenProblem = SorvanixServerAuth::GetTokenFileProblem();
		EXPECT_TEXT_CONTAINS(TokenProblem, FromUtf8(UserData) + TEXT("/server_token"));
		EXPECT_TEXT_CONTAINS(TokenProblem, Reason);
		// A client that has the token another way reads why the file does not hold it from the status route.
		const TSharedPtr<FJsonObject> Status = Parse(Module.ExecuteHandlerDirect(&FSorvanixModule::HandleStatus, MakeShared<FJsonObject>()));
		ASSERT_TRUE(Status.IsValid());
		EXPECT_TEXT_EQ(Status->GetObjectField(TEXT("data"))->GetStringField(TEXT("token_file_error")), TokenProblem);
		if (GetParam() == ESorvanWriteFault::Full)
		{
			// No client meets an earlier start's token without a word: the file is gone.
			EXPECT_FALSE(std::filesystem::exists(UserData + "/server_token"));
			EXPECT_TEXT_CONTAINS(TokenProblem, TEXT("so local clients cannot connect with it."));
		}
		else
		{
			EXPECT_EQ(ReadFileBytes(UserData + "/server_token"), "token-of-an-earlier-start");
			EXPECT_TEXT_CONTAINS(TokenProblem, TEXT("could not be removed either"));
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFailureTest, ::testing::Values(ESorvanWriteFault::Link, ESorvanWriteFault::ReadOnly, ESorvanWriteFault::Full),
	[](const ::testing::TestParamInfo<ESorvanWriteFault>& Info) { return std::string(SorvanWriteFaultName(Info.param)); });

namespace
{
	class TokenFileTest : public FModuleShellTest
	{
	};
}

TEST_F(TokenFileTest, ANameHoldingAFolderIsNamedAndLeftAlone)
{
	SorvanixServerAuth::ResetForTesting();
	std::filesystem::create_directories(HomeNative + "/.sorvan/server_token/inside");
	SorvanixServerAuth::Initialize();
	const FString Problem = SorvanixServerAuth::GetTokenFileProblem();
	EXPECT_TEXT_CONTAINS(Problem, TEXT("/.sorvan/server_token (not a regular file)"));
	EXPECT_TEXT_CONTAINS(Problem, TEXT("what is there could not be removed either (not a regular file)"));
	EXPECT_TRUE(std::filesystem::is_directory(HomeNative + "/.sorvan/server_token/inside"));
	SorvanixServerAuth::ResetForTesting();
}

namespace
{
	class OwnerOnlyFilesTest : public WriteFailureTest
	{
	};
}

// A plan and the page's tabs hold what the user and the model wrote: like the conversations, each is
// readable by its owner only, in folders closed to other users, also where an older version left the
// folder open.
TEST_F(OwnerOnlyFilesTest, PlansAndTabsAreTheOwnersOnly)
{
	const std::string Sorvanix = ProjectNative + "/Saved/Sorvanix";
	std::filesystem::create_directories(Sorvanix + "/plans");
	std::filesystem::permissions(Sorvanix, std::filesystem::perms(0755));
	std::filesystem::permissions(Sorvanix + "/plans", std::filesystem::perms(0755));
	FSorvanixModule Module;

	USorvanixBridge* Bridge = NewObject<USorvanixBridge>(GetTransientPackage());
	FString Answer;
	FString Error;
	ASSERT_TRUE(Bridge->Invoke(TEXT("savetabstate"), {TEXT("\"{\\\"tabs\\\":[{\\\"id\\\":\\\"\\\",\\\"title\\\":\\\"\\\"}],\\\"active\\\":0}\"")}, Answer, Error));
	EXPECT_TRUE(Parse(Unquote(Answer))->GetBoolField(TEXT("saved"))) << ToUtf8(Answer);
	EXPECT_EQ(SorvanTestTempDir::ModeOf(Sorvanix + "/tabs.json") & 0777, 0600u);
	EXPECT_EQ(SorvanTestTempDir::ModeOf(Sorvanix) & 0777, 0700u);

	FSorvanixAgent Agent(Module, UnreachableModel());
	FSorvanixAgentTestAccess::ExecuteTool(Agent, TEXT("enter_plan_mode"), TEXT("{}"));
	FSorvanixAgentTestAccess::ExecuteTool(Agent, TEXT("exit_plan_mode"), TEXT(R"({"title":"T","body":"Step"})"));
	const std::vector<std::string> Plans = FilesUnder(Sorvanix + "/plans");
	ASSERT_EQ(Plans.size(), 1u);
	EXPECT_EQ(SorvanTestTempDir::ModeOf(Plans[0]) & 0777, 0600u);
	EXPECT_EQ(SorvanTestTempDir::ModeOf(Sorvanix + "/plans") & 0777, 0700u);
}
