// The chat run host in-process against the scripted model service, with panels that keep every
// script they are given (no web view): what the pages see of a send, a run and its end; steering a
// run that waits for the model or for a tool call; the queue operations; missing provider keys;
// the end-of-run notice; and shut-down in the middle of a run.

#include "Chat/SSorvanixPanel.h"
#include "Chat/SorvanixBridge.h"
#include "Chat/SorvanixProviderKeys.h"
#include "Shell/SorvanixModule.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "Agent/SorvanixSessionStorage.h"

#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/GameThread.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "Misc/OutputDeviceRedirector.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "SWebBrowser.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "RecordingWebBrowserBackend.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/SWindow.h"

#include "SorvanTestConversations.h"
#include "SorvanTestGameThread.h"
#include "SorvanTestLog.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
	const std::string TextTurn = R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"All done."}]})";
	const std::string SlowTextTurn = R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"late"}],"delay_ms":4000})";
	const std::string ToolTurn = R"({"kind":"anthropic_stream","blocks":[{"type":"tool_use","id":"toolu_slow","name":"compile_blueprint","input":{"blueprint":"/Game/BP_Missing"}}]})";

	FString AgentStarted(const FString& Session)
	{
		return FString::Printf(TEXT("window.onAgentStarted && window.onAgentStarted('%s')"), *Session);
	}

	/** The start of a message's user-message script: its conversation and picture count follow. */
	FString UserMessage(const TCHAR* Escaped)
	{
		return FString::Printf(TEXT("window.onUserMessageBroadcast && window.onUserMessageBroadcast('%s', '"), Escaped);
	}

	int32 FindScript(const TArray<FString>& Scripts, const FString& Prefix)
	{
		return Scripts.IndexOfByPredicate([&Prefix](const FString& Script) { return Script.StartsWith(Prefix, ESearchCase::CaseSensitive); });
	}

	FString MissingKeyScript(const TCHAR* Model, const TCHAR* Provider)
	{
		return FString::Printf(TEXT("window.onAgentEvent && window.onAgentEvent('error', {\"type\":\"error\",\"http_status\":0,\"model\":\"%s\",")
			TEXT("\"error_code\":\"no_api_key\",\"code\":\"no_api_key\",\"message\":\"No %s API key configured. Open Settings to add one.\",\"suggestions\":[]})"),
			Model, Provider);
	}

	class ChatRunHostTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			InitCoreUObject();
			UEditorEngine::InitializeEditor();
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
			FGameThread::SetCurrentThreadAsGameThread();
			Module.AgentConfig.AnthropicApiKey = TEXT("sk-ant-chat");
			Module.AgentConfig.ApiBaseUrl = Mock->BaseUrl();
			Module.AgentConfig.Model = TEXT("claude-sonnet-4-6");
			Panel = SNew(SSorvanixPanel);
			Module.RegisterPanel(Panel.Get());
			FSlateNotificationManager::Get().ClearNotifications();
			GEditor->PlayedEditorSounds.Reset();
		}

		void TearDown() override
		{
			// Nothing queued may start once the test is over.
			Module.MessageQueue = FSorvanixMessageQueue();
			Module.AbortAgent();
			PumpUntil([this]() { return !Module.bAgentRunning; });
			Module.UnregisterPanel(Panel.Get());
		}

		template <typename PredicateType>
		static bool PumpUntil(PredicateType Done)
		{
			return SorvanTestGameThread::PumpUntil(Done, 60.0);
		}

		bool PumpUntilIdle() { return PumpUntil([this]() { return !Module.bAgentRunning && FGameThread::NumPending() == 0; }); }

		const TArray<FString>& Scripts() const { return Panel->PendingScripts; }

		int32 CountScripts(const TCHAR* Prefix) const
		{
			int32 Count = 0;
			for (const FString& Script : Scripts())
			{
				Count += Script.StartsWith(Prefix, ESearchCase::CaseSensitive);
			}
			return Count;
		}

		/** Waits, without serving the game thread, until the run's posted work stops growing. */
		static void WaitForQueuedGameThreadWorkToSettle()
		{
			int32 Seen = -1;
			for (int32 Round = 0; Round < 200 && (Seen <= 0 || FGameThread::NumPending() != Seen); ++Round)
			{
				Seen = FGameThread::NumPending();
				std::this_thread::sleep_for(std::chrono::milliseconds(150));
			}
		}

		static TArray<TSharedPtr<FJsonValue>> RecordedRequests()
		{
			TSharedPtr<FJsonObject> Log;
			FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FromUtf8(Mock->RequestLog())), Log);
			return Log->GetArrayField(TEXT("requests"));
		}

		/** The condensed messages of the model request at Index (the last one for -1). */
		std::string RequestMessages(int32 Index = -1) const
		{
			const TArray<TSharedPtr<FJsonValue>> Requests = RecordedRequests();
			const TSharedPtr<FJsonValue>& Request = Index < 0 ? Requests.Last() : Requests[Index];
			FString Condensed;
			FJsonSerializer::Serialize(Request->AsObject()->GetObjectField(TEXT("json"))->GetArrayField(TEXT("messages")),
				TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Condensed));
			return ToUtf8(Condensed);
		}

		static FSorvanMockModels* Mock;
		FSorvanScopedProjectDir Project{"chat-run-host"};
		FSorvanixModule Module;
		TSharedPtr<SSorvanixPanel> Panel;
	};

	FSorvanMockModels* ChatRunHostTest::Mock = nullptr;
}

TEST_F(ChatRunHostTest, SendRunAndFinishReachThePanelInOrder)
{
	ASSERT_TRUE(Mock->Script("[" + TextTurn + "]"));
	const TSharedPtr<SSorvanixPanel> Second = SNew(SSorvanixPanel);
	Module.RegisterPanel(Second.Get());
	Module.RegisterPanel(Second.Get());
	EXPECT_EQ(Module.PanelBrowsers.Num(), 2);

	Module.LaunchAgent(TEXT("Add a jump"), FString(), Module.CurrentSessionId, FString());
	ASSERT_TRUE(Module.bAgentRunning);
	const FString StartedSession = Module.CurrentSessionId;
	EXPECT_FALSE(StartedSession.IsEmpty());
	ASSERT_EQ(Scripts().Num(), 2);
	EXPECT_TEXT_EQ(Scripts()[0], UserMessage(TEXT("Add a jump")) + StartedSession + TEXT("', 0)"));
	EXPECT_TEXT_EQ(Scripts()[1], AgentStarted(StartedSession));
	// A send while the run is active does nothing at all.
	Module.LaunchAgent(TEXT("Again"), FString(), Module.CurrentSessionId, FString());
	EXPECT_EQ(Scripts().Num(), 2);
	EXPECT_TRUE(Module.MessageQueue.IsEmpty());

	ASSERT_TRUE(PumpUntilIdle());
	const TArray<FString>& All = Scripts();
	ASSERT_GE(All.Num(), 5);
	for (int32 Index = 2; Index < All.Num() - 1; ++Index)
	{
		EXPECT_TRUE(All[Index].StartsWith(TEXT("window.onAgentEvent && window.onAgentEvent('"), ESearchCase::CaseSensitive)) << ToUtf8(All[Index]);
	}
	EXPECT_TRUE(All[2].StartsWith(TEXT("window.onAgentEvent && window.onAgentEvent('session_start', {"), ESearchCase::CaseSensitive)) << ToUtf8(All[2]);
	// Each event names the conversation of its run, so a page draws it only there.
	EXPECT_TRUE(All[2].EndsWith(FString::Printf(TEXT("}, '%s')"), *StartedSession), ESearchCase::CaseSensitive)) << ToUtf8(All[2]);
	EXPECT_TRUE(All[All.Num() - 2].StartsWith(TEXT("window.onAgentEvent && window.onAgentEvent('done', {\"type\":\"done\""), ESearchCase::CaseSensitive));
	EXPECT_TEXT_EQ(All.Last(), FString::Printf(TEXT("window.onSessionIdAssigned && window.onSessionIdAssigned('%s')"), *Module.CurrentSessionId));
	EXPECT_TEXT_EQ(Module.CurrentSessionId, StartedSession);
	EXPECT_TEXT_EQ(Second->PendingScripts, All);
	EXPECT_FALSE(Module.CurrentAgent.IsValid());
	EXPECT_TRUE(Panel->bAgentStoppedPending);
	EXPECT_FALSE(Panel->bNextFollows);
	ASSERT_EQ(FSlateNotificationManager::Get().GetAllNotifications().Num(), 1);
	EXPECT_TEXT_EQ(GEditor->PlayedEditorSounds, TArray<FString>({TEXT("/Engine/EditorSounds/Notifications/CompileSuccess_Cue.CompileSuccess_Cue")}));

	Module.UnregisterPanel(Second.Get());
	Module.UnregisterPanel(Second.Get());
	EXPECT_EQ(Module.PanelBrowsers.Num(), 1);
}

TEST_F(ChatRunHostTest, HostileTextIsEscapedInEveryScriptAndReachesTheModelAsTyped)
{
	ASSERT_TRUE(Mock->Script("[" + SlowTextTurn + "]"));
	const FString Hostile = FString(TEXT("it's a \\ \"x\"\r\n</script>")) + TCHAR(0x2028);
	Module.LaunchAgent(Hostile, FString(), FString(), FString());
	EXPECT_TEXT_EQ(Scripts()[0], UserMessage(TEXT("it\\'s a \\\\ \\\"x\\\"\\r\\n\\x3C/script>\\u2028")) + Module.ActiveRunSessionId + TEXT("', 0)"));
	ASSERT_TRUE(Mock->WaitForRequests(1));
	EXPECT_NE(RequestMessages().find("it's a \\\\ \\\"x\\\"\\r\\n</script>"), std::string::npos) << RequestMessages();

	Module.EnqueueMessage(TEXT("line\nbreak 'q'"), FString(), FString());
	const FString Id = Module.MessageQueue.Items[0].Id;
	EXPECT_TEXT_EQ(Scripts().Last(), FString::Printf(TEXT("window.onQueueState && window.onQueueState([{\"id\":\"%s\",\"text\":\"line\\nbreak 'q'\"}])"), *Id));
}

// The page runs no script that quotes a service key, whichever part of the module wrote it: here a
// queued message the user pasted their key into, whole and with its dashes escaped.
TEST_F(ChatRunHostTest, ScriptsReachThePageWithoutTheServiceKeys)
{
	const FString Key = TEXT("sk-page-script-5e0b9c1d7a3f");
	SorvanixSecretScrub::RememberSecret(Key);
	ASSERT_TRUE(Mock->Script("[" + SlowTextTurn + "]"));
	Module.LaunchAgent(TEXT("Hello"), FString(), FString(), FString());
	Module.EnqueueMessage(TEXT("my key is ") + Key + TEXT(", or ") + Key.Replace(TEXT("-"), TEXT("\\u002d"), ESearchCase::CaseSensitive), FString(), FString());
	ASSERT_EQ(Module.MessageQueue.Items.Num(), 1);
	const FString Id = Module.MessageQueue.Items[0].Id;
	EXPECT_TEXT_EQ(Scripts().Last(), FString::Printf(TEXT("window.onQueueState && window.onQueueState([{\"id\":\"%s\",\"text\":\"my key is [redacted], or [redacted]\"}])"), *Id));
}

TEST_F(ChatRunHostTest, MissingProviderKeySendsOnlyTheErrorEvent)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Model;
		const TCHAR* OpenAIKey;
		const TCHAR* ProxyKey;
		const TCHAR* Provider;
	};
	const FCase Cases[] = {
		{"Anthropic", TEXT("claude-sonnet-4-6"), TEXT("sk-o"), TEXT("px"), TEXT("Anthropic")},
		{"OpenAI", TEXT("gpt-5.2"), TEXT(""), TEXT("px"), TEXT("OpenAI")},
		{"a Codex id needs the proxy key, not the OpenAI key", TEXT("gpt-5.1-codex"), TEXT("sk-o"), TEXT(""), TEXT("Codex proxy")},
		{"MiniMax", TEXT("MiniMax-M2"), TEXT("sk-o"), TEXT("px"), TEXT("MiniMax")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Panel->PendingScripts.Reset();
		Module.AgentConfig.Model = Case.Model;
		Module.AgentConfig.AnthropicApiKey.Reset();
		Module.AgentConfig.OpenAIApiKey = Case.OpenAIKey;
		Module.AgentConfig.CodexProxyKey = Case.ProxyKey;
		EXPECT_FALSE(SorvanixProviderKeys::HasRequiredKey(Module.AgentConfig));
		Module.LaunchAgent(TEXT("Hello"), FString(), FString(), FString());
		EXPECT_FALSE(Module.bAgentRunning);
		EXPECT_TEXT_EQ(Scripts(), TArray<FString>({MissingKeyScript(Case.Model, Case.Provider)}));
	}
	// A Codex id with only the proxy key has its key.
	Module.AgentConfig.Model = TEXT("gpt-5.1-codex");
	Module.AgentConfig.OpenAIApiKey.Reset();
	Module.AgentConfig.CodexProxyKey = TEXT("px");
	EXPECT_TRUE(SorvanixProviderKeys::HasRequiredKey(Module.AgentConfig));
}

TEST_F(ChatRunHostTest, QueuedMessageWhoseKeyIsMissingStaysAtTheFront)
{
	ASSERT_TRUE(Mock->Script("[" + TextTurn + "," + TextTurn + "," + TextTurn + "]"));
	Module.LaunchAgent(TEXT("First"), FString(), FString(), FString());
	Module.EnqueueMessage(TEXT("Second"), TEXT("[]"), FString());
	Module.EnqueueMessage(TEXT("Third"), TEXT("[]"), FString());
	// The key goes away while the first run is under way; the run keeps its own copy.
	Module.AgentConfig.AnthropicApiKey.Reset();
	ASSERT_TRUE(PumpUntilIdle());

	EXPECT_EQ(CountScripts(TEXT("window.onUserMessageBroadcast")), 1);
	EXPECT_TEXT_EQ(Scripts().Last(), MissingKeyScript(TEXT("claude-sonnet-4-6"), TEXT("Anthropic")));
	ASSERT_EQ(Module.MessageQueue.Items.Num(), 2);
	EXPECT_TEXT_EQ(Module.MessageQueue.Items[0].Text, TEXT("Second"));
	EXPECT_TRUE(Panel->bAgentStoppedPending);
	EXPECT_FALSE(Panel->bNextFollows);

	// With the key back, steering the kept message starts it at once and leaves the rest.
	Module.AgentConfig.AnthropicApiKey = TEXT("sk-ant-chat");
	const FString Session = Module.CurrentSessionId;
	EXPECT_TEXT_EQ(Module.SteerQueued(Module.MessageQueue.Items[0].Id, Module.MessageQueue.Items[0].SessionId), FString());
	EXPECT_TRUE(Module.bAgentRunning);
	EXPECT_TEXT_EQ(Scripts().Last(), AgentStarted(Session));
	ASSERT_TRUE(PumpUntilIdle());
	EXPECT_TEXT_EQ(Module.CurrentSessionId, Session);
	ASSERT_EQ(Module.MessageQueue.Items.Num(), 0) << "Third started after Second";
}

TEST_F(ChatRunHostTest, QueueOperationsWhileRunningAndIdle)
{
	// Idle: the message starts at once and the queue stays empty.
	ASSERT_TRUE(Mock->Script("[" + SlowTextTurn + "," + TextTurn + "," + TextTurn + "]"));
	Module.EnqueueMessage(TEXT("Run me"), FString(), FString());
	EXPECT_TRUE(Module.bAgentRunning);
	EXPECT_TRUE(Module.MessageQueue.IsEmpty());
	EXPECT_EQ(CountScripts(TEXT("window.onQueueState")), 0);

	Module.EnqueueMessage(TEXT("A"), FString(), FString());
	Module.EnqueueMessage(TEXT("B"), FString(), FString());
	Module.EnqueueMessage(TEXT("C"), FString(), FString());
	EXPECT_EQ(CountScripts(TEXT("window.onQueueState")), 3);
	const FString IdA = Module.MessageQueue.Items[0].Id;
	const FString IdC = Module.MessageQueue.Items[2].Id;
	// Unknown ids send nothing, running or not.
	for (void (*Apply)(FSorvanixModule&) : {+[](FSorvanixModule& M) { M.EditQueued(TEXT("nope"), TEXT("x"), M.ActiveRunSessionId); },
			+[](FSorvanixModule& M) { M.MoveQueued(TEXT("nope"), 0, M.ActiveRunSessionId); }, +[](FSorvanixModule& M) { M.RemoveQueued(TEXT("nope"), M.ActiveRunSessionId); },
			+[](FSorvanixModule& M) { M.SteerQueued(TEXT("nope"), M.ActiveRunSessionId); }})
	{
		Apply(Module);
	}
	EXPECT_EQ(CountScripts(TEXT("window.onQueueState")), 3);
	Module.EditQueued(IdA, TEXT("A2"), Module.ActiveRunSessionId);
	Module.MoveQueued(IdC, 0, Module.ActiveRunSessionId);
	Module.RemoveQueued(Module.MessageQueue.Items[2].Id, Module.ActiveRunSessionId);
	EXPECT_EQ(CountScripts(TEXT("window.onQueueState")), 6);
	EXPECT_TEXT_EQ(Module.GetQueueJson(), FString::Printf(TEXT("[{\"id\":\"%s\",\"text\":\"C\"},{\"id\":\"%s\",\"text\":\"A2\"}]"), *IdC, *IdA));
	EXPECT_TEXT_EQ(Scripts().Last(), FString::Printf(TEXT("window.onQueueState && window.onQueueState(%s)"), *Module.GetQueueJson()));

	// Steering a queued message aborts the run; its end starts the steer, then the rest.
	EXPECT_TEXT_EQ(Module.SteerQueued(IdA, Module.ActiveRunSessionId), FString());
	ASSERT_TRUE(PumpUntilIdle());
	const int32 FirstA = FindScript(Scripts(), UserMessage(TEXT("A2")));
	const int32 FirstC = FindScript(Scripts(), UserMessage(TEXT("C")));
	ASSERT_NE(FirstA, INDEX_NONE);
	EXPECT_GT(FirstC, FirstA);
	EXPECT_TRUE(Module.MessageQueue.IsEmpty());
	EXPECT_TRUE(Panel->bAgentStoppedPending);
	EXPECT_FALSE(Panel->bNextFollows);
}

// The page's Stop (button or Escape): the messages queued in the stopped conversation wait for the
// user to send or remove each, while a message another page queued in its own conversation starts.
TEST_F(ChatRunHostTest, AStopOfTheUserHoldsOnlyItsConversationsQueuedMessagesUntilEachIsSent)
{
	ASSERT_TRUE(Mock->Script("[" + SlowTextTurn + "," + TextTurn + "," + TextTurn + "," + TextTurn + "]"));
	Module.LaunchAgent(TEXT("Long job"), FString(), FString(), FString());
	const FString Stopped = Module.ActiveRunSessionId;
	ASSERT_TEXT_EQ(Panel->ViewedSessionId, Stopped);
	ASSERT_TRUE(Mock->WaitForRequests(1));
	const TSharedPtr<SSorvanixPanel> Other = SNew(SSorvanixPanel);
	Other->ViewedSessionId = SorvanixSessionStorage::NewSessionId();
	Module.RegisterPanel(Other.Get());
	Module.EnqueueMessage(TEXT("A"), FString(), FString(), Stopped);
	Module.EnqueueMessage(TEXT("Other page"), FString(), FString(), Other->ViewedSessionId);
	Module.EnqueueMessage(TEXT("B"), FString(), FString(), Stopped);

	Module.StopRunByUser();
	// Each page is told its own conversation's messages only.
	const FString HeldJson = FString::Printf(TEXT("[{\"id\":\"%s\",\"text\":\"A\",\"held\":true},{\"id\":\"%s\",\"text\":\"B\",\"held\":true}]"),
		*Module.MessageQueue.Items[0].Id, *Module.MessageQueue.Items[2].Id);
	EXPECT_NE(Scripts().IndexOfByKey(FString::Printf(TEXT("window.onQueueState && window.onQueueState(%s)"), *HeldJson)), INDEX_NONE);
	ASSERT_TRUE(PumpUntilIdle());
	EXPECT_NE(FindScript(Other->PendingScripts, UserMessage(TEXT("Other page"))), INDEX_NONE);
	EXPECT_EQ(RecordedRequests().Num(), 2);
	ASSERT_EQ(Module.MessageQueue.Items.Num(), 2);
	EXPECT_FALSE(Module.MessageQueue.HasNext());
	EXPECT_FALSE(Other->bNextFollows);

	// Sending one starts it in its conversation; the other still waits, also after a new message there.
	EXPECT_TEXT_EQ(Module.SteerQueued(Module.MessageQueue.Items[1].Id, Stopped), FString());
	EXPECT_TEXT_EQ(Module.ActiveRunSessionId, Stopped);
	ASSERT_TRUE(PumpUntilIdle());
	EXPECT_NE(FindScript(Scripts(), UserMessage(TEXT("B"))), INDEX_NONE);
	Module.LaunchAgent(TEXT("Something new"), FString(), Stopped, FString());
	ASSERT_TRUE(PumpUntilIdle());
	EXPECT_EQ(RecordedRequests().Num(), 4);
	EXPECT_EQ(FindScript(Scripts(), UserMessage(TEXT("A"))), INDEX_NONE);
	ASSERT_EQ(Module.MessageQueue.Items.Num(), 1);
	EXPECT_TRUE(Module.MessageQueue.Items[0].bHeld);
	EXPECT_TRUE(Panel->bAgentStoppedPending);
	EXPECT_FALSE(Panel->bNextFollows);

	Module.RemoveQueued(Module.MessageQueue.Items[0].Id, Stopped);
	EXPECT_TRUE(Module.MessageQueue.IsEmpty());
	EXPECT_TEXT_EQ(Scripts().Last(), TEXT("window.onQueueState && window.onQueueState([])"));
	Module.UnregisterPanel(Other.Get());
}

TEST_F(ChatRunHostTest, SteerWhileWaitingForTheModelStartsInTheSameSession)
{
	ASSERT_TRUE(Mock->Script("[" + SlowTextTurn + "," + TextTurn + "]"));
	Module.LaunchAgent(TEXT("First task"), FString(), FString(), FString());
	const FString Session = Module.CurrentSessionId;
	ASSERT_TRUE(Mock->WaitForRequests(1));
	EXPECT_TEXT_EQ(Module.SteerNow(TEXT("Do this instead"), FString(), FString(), Session), FString());
	EXPECT_EQ(CountScripts(TEXT("window.onQueueState")), 1);
	ASSERT_TRUE(PumpUntilIdle());

	EXPECT_TEXT_EQ(Module.CurrentSessionId, Session);
	EXPECT_NE(FindScript(Scripts(), UserMessage(TEXT("Do this instead"))), INDEX_NONE);
	EXPECT_NE(RequestMessages().find("Do this instead"), std::string::npos) << RequestMessages();
	// The aborted run gave no notice; the steered one did.
	EXPECT_EQ(FSlateNotificationManager::Get().GetAllNotifications().Num(), 1);
	const TArray<TSharedPtr<FJsonObject>> Entries = SorvanixSessionStorage::LoadAllEntries(Session);
	EXPECT_GT(Entries.Num(), 0);
}

TEST_F(ChatRunHostTest, SteerWhileAToolCallWaitsForThisThreadEndsWithinTheAbortBound)
{
	ASSERT_TRUE(Mock->Script("[" + ToolTurn + "," + TextTurn + "]"));
	Module.LaunchAgent(TEXT("Compile it"), FString(), FString(), FString());
	const FString Session = Module.CurrentSessionId;
	ASSERT_TRUE(Mock->WaitForRequests(1));
	// The tool call is posted to this thread, which does not serve it: the run waits on it.
	WaitForQueuedGameThreadWorkToSettle();

	FCaptureOutputDevice Log;
	GLog->AddOutputDevice(&Log);
	Module.SteerNow(TEXT("Stop and read it instead"), FString(), FString(), Session);
	GLog->Flush();
	GLog->RemoveOutputDevice(&Log);
	EXPECT_EQ(SorvanTestLog::CountLines(Log, TEXT("LogSorvanix"), ELogVerbosity::Warning), 0);

	ASSERT_TRUE(PumpUntilIdle());
	EXPECT_TEXT_EQ(Module.CurrentSessionId, Session);
	ASSERT_TRUE(Mock->WaitForRequests(2));
	const std::string Messages = RequestMessages(1);
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Messages, "\"tool_use_id\":\"toolu_slow\""), 1u) << Messages;
	EXPECT_GT(Messages.rfind("Stop and read it instead"), Messages.rfind("toolu_slow")) << Messages;
}

TEST_F(ChatRunHostTest, OnlyAGuidSessionIdNamesTheConversation)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Current;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{"a path is replaced by a new session", TEXT("../../outside"), nullptr},
		{"an upper-case GUID is taken in lower case", TEXT("0A1B2C3D-4E5F-4A7B-8C9D-0E1F2A3B4C5D"), TEXT("0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5d")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(Mock->Script("[" + TextTurn + "]"));
		Module.CurrentSessionId = Case.Current;
		Module.LaunchAgent(TEXT("Hello"), FString(), Module.CurrentSessionId, FString());
		ASSERT_TRUE(PumpUntilIdle());
		FString Normalized;
		ASSERT_TRUE(SorvanixSessionStorage::NormalizeSessionId(Module.CurrentSessionId, Normalized)) << ToUtf8(Module.CurrentSessionId);
		EXPECT_TEXT_EQ(Module.CurrentSessionId, Normalized);
		if (Case.Expected != nullptr)
		{
			EXPECT_TEXT_EQ(Module.CurrentSessionId, Case.Expected);
		}
		EXPECT_GT(SorvanixSessionStorage::LoadAllEntries(Module.CurrentSessionId).Num(), 0);
	}
	EXPECT_FALSE(FPaths::FileExists(FPaths::ProjectSavedDir() / TEXT("outside.jsonl")));
}

// A message sent while the local API's run is active waits for it, then runs in the conversation it
// was sent in (the current one, or a new one when there is none), never in the API client's.
TEST_F(ChatRunHostTest, MessagesSentDuringAnApiRunWaitForItAndRunInTheirOwnConversation)
{
	for (const bool bCurrent : { false, true })
	{
		SCOPED_TRACE(bCurrent ? "a conversation is current" : "no conversation is current");
		ASSERT_TRUE(Mock->Reset(true));
		ASSERT_TRUE(Mock->Script("[" + (bCurrent ? TextTurn + "," : std::string()) + SlowTextTurn + "," + TextTurn + "]"));
		Module.CurrentSessionId.Reset();
		Panel->ViewedSessionId.Reset();
		Panel->PendingScripts.Reset();
		if (bCurrent)
		{
			Module.LaunchAgent(TEXT("Earlier chat"), FString(), FString(), FString());
			ASSERT_TRUE(PumpUntilIdle());
		}
		// The page's conversation: the earlier one it shows, or the new one a page on a new chat gets.
		const FString PageSession = bCurrent ? Module.CurrentSessionId : SorvanixSessionStorage::NewSessionId();
		FHttpServerRequest Request;
		const std::string Body = R"({"input":"Task from the API"})";
		Request.Body.Append(reinterpret_cast<const uint8*>(Body.data()), static_cast<int32>(Body.size()));
		int32 Answers = 0;
		Module.HandleAgentRun(Request, [&Answers](TUniquePtr<FHttpServerResponse>&&) { ++Answers; });
		ASSERT_TRUE(Module.IsAnyAgentRunActive());

		Module.EnqueueMessage(TEXT("From the panel"), TEXT("[]"), FString(), PageSession);
		EXPECT_FALSE(Module.bAgentRunning);
		ASSERT_EQ(Module.MessageQueue.Items.Num(), 1);
		EXPECT_EQ(CountScripts(*UserMessage(TEXT("From the panel"))), 0);

		ASSERT_TRUE(PumpUntil([&]() { return Answers == 1 && !Module.IsAnyAgentRunActive() && FGameThread::NumPending() == 0; }));
		EXPECT_EQ(CountScripts(*UserMessage(TEXT("From the panel"))), 1);
		EXPECT_TRUE(Module.MessageQueue.IsEmpty());
		const std::string Messages = RequestMessages();
		EXPECT_NE(Messages.find("From the panel"), std::string::npos) << Messages;
		EXPECT_EQ(Messages.find("Task from the API"), std::string::npos) << Messages;
		EXPECT_EQ(Messages.find("Earlier chat") != std::string::npos, bCurrent) << Messages;
		EXPECT_TEXT_EQ(Module.CurrentSessionId, PageSession);
	}
}

// Page B opens a new chat while page A's run is going on and sends a message: it waits in the one
// queue, in its order, and runs in B's own conversation, shown on B; A's next message goes on in A's.
TEST_F(ChatRunHostTest, AQueuedMessageRunsInTheConversationOfThePageThatSentIt)
{
	ASSERT_TRUE(Mock->Script("[" + SlowTextTurn + "," + TextTurn + "," + TextTurn + "]"));
	const TSharedPtr<SSorvanixPanel> PageB = SNew(SSorvanixPanel);
	Module.RegisterPanel(PageB.Get());
	Module.LaunchAgent(TEXT("From A"), FString(), FString(), TEXT("[]"));
	ASSERT_TRUE(Module.bAgentRunning);
	const FString SessionA = Panel->ViewedSessionId;
	EXPECT_FALSE(SessionA.IsEmpty());
	EXPECT_TEXT_EQ(PageB->ViewedSessionId, SessionA) << "a page on a new chat shows the run";
	PageB->SetViewedSession(FString());
	// What each page's queue call hands the module: B's new conversation gets its id as it queues.
	const FString SessionB = SorvanixSessionStorage::NewSessionId();
	PageB->ViewedSessionId = SessionB;
	Module.EnqueueMessage(TEXT("From B"), TEXT("[]"), FString(), SessionB);
	Module.EnqueueMessage(TEXT("A again"), TEXT("[]"), FString(), SessionA);
	ASSERT_EQ(Module.MessageQueue.Items.Num(), 2);
	EXPECT_TEXT_EQ(Module.MessageQueue.Items[0].Text, TEXT("From B"));

	ASSERT_TRUE(PumpUntilIdle());
	ASSERT_TRUE(Mock->WaitForRequests(3));
	const std::string ForB = RequestMessages(1);
	const std::string ForA = RequestMessages(2);
	EXPECT_EQ(ForB.find("From A"), std::string::npos) << ForB;
	EXPECT_NE(ForB.find("From B"), std::string::npos) << ForB;
	EXPECT_NE(ForA.find("From A"), std::string::npos) << ForA;
	EXPECT_LT(ForA.find("From A"), ForA.find("A again")) << ForA;
	EXPECT_EQ(ForA.find("From B"), std::string::npos) << ForA;

	// Each page saw its own messages and the runs that answered them.
	EXPECT_NE(FindScript(PageB->PendingScripts, UserMessage(TEXT("From B"))), INDEX_NONE);
	EXPECT_EQ(FindScript(Scripts(), UserMessage(TEXT("From B"))), INDEX_NONE);
	EXPECT_NE(FindScript(Scripts(), UserMessage(TEXT("A again"))), INDEX_NONE);
	EXPECT_TRUE(PageB->PendingScripts.ContainsByPredicate([&](const FString& Script)
		{ return Script.Equals(FString::Printf(TEXT("window.onSessionIdAssigned && window.onSessionIdAssigned('%s')"), *SessionB), ESearchCase::CaseSensitive); }));
	EXPECT_TEXT_EQ(PageB->ViewedSessionId, SessionB);
	EXPECT_TEXT_EQ(Panel->ViewedSessionId, SessionA);
	EXPECT_GT(SorvanixSessionStorage::LoadAllEntries(SessionB).Num(), 0);
	Module.UnregisterPanel(PageB.Get());
}

TEST_F(ChatRunHostTest, RunCompleteNoticeForEachStatus)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Status;
		const TCHAR* Text;
		bool bFailure;
	};
	const FCase Cases[] = {
		{"completed", TEXT("completed"), TEXT("Sorvan — generation complete"), false},
		{"plan ready", TEXT("plan_ready"), TEXT("Sorvan — generation complete"), false},
		{"step limit", TEXT("MAX_STEPS"), TEXT("Sorvan — stopped at step limit"), true},
		{"aborted", TEXT("Aborted"), nullptr, false},
	};
	FSlateApplication::Create();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSlateNotificationManager::Get().ClearNotifications();
		GEditor->PlayedEditorSounds.Reset();
		const TSharedRef<SWindow> Window = FSlateApplication::Get().AddWindow(SNew(SWindow));
		Module.NotifyRunComplete(Case.Status);
		const TArray<TSharedRef<SNotificationItem>>& Notes = FSlateNotificationManager::Get().GetAllNotifications();
		if (Case.Text == nullptr)
		{
			EXPECT_EQ(Notes.Num(), 0);
			EXPECT_EQ(GEditor->PlayedEditorSounds.Num(), 0);
			EXPECT_FALSE(Window->IsDrawingAttention());
		}
		else
		{
			ASSERT_EQ(Notes.Num(), 1);
			EXPECT_TEXT_EQ(Notes[0]->GetText().ToString(), Case.Text);
			EXPECT_EQ(Notes[0]->GetCompletionState(), Case.bFailure ? SNotificationItem::CS_Fail : SNotificationItem::CS_Success);
			EXPECT_FLOAT_EQ(Notes[0]->GetInfo().ExpireDuration, 4.0f);
			EXPECT_TEXT_EQ(GEditor->PlayedEditorSounds, TArray<FString>({Case.bFailure
				? TEXT("/Engine/EditorSounds/Notifications/CompileFailed_Cue.CompileFailed_Cue")
				: TEXT("/Engine/EditorSounds/Notifications/CompileSuccess_Cue.CompileSuccess_Cue")}));
			EXPECT_TRUE(Window->IsDrawingAttention());
		}
		FSlateApplication::Get().DestroyWindowImmediately(Window);
	}
	FSlateApplication::Shutdown();
}

TEST_F(ChatRunHostTest, TheDoneEventsStatusDecidesTheNotice)
{
	struct FCase
	{
		const char* Name;
		std::string Replies;
		int32 MaxSteps;
		const TCHAR* Text;
	};
	const FCase Cases[] = {
		{"an answer completes", "[" + TextTurn + "]", 8, TEXT("Sorvan — generation complete")},
		{"the step limit", "[" + ToolTurn + "," + ToolTurn + "]", 1, TEXT("Sorvan — stopped at step limit")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(Mock->Reset(true));
		ASSERT_TRUE(Mock->Script(Case.Replies));
		FSlateNotificationManager::Get().ClearNotifications();
		Module.AgentConfig.MaxSteps = Case.MaxSteps;
		Module.LaunchAgent(TEXT("Go"), FString(), FString(), FString());
		ASSERT_TRUE(PumpUntilIdle());
		const TArray<TSharedRef<SNotificationItem>>& Notes = FSlateNotificationManager::Get().GetAllNotifications();
		ASSERT_EQ(Notes.Num(), 1);
		EXPECT_TEXT_EQ(Notes[0]->GetText().ToString(), Case.Text);
	}
}

TEST_F(ChatRunHostTest, WithoutAnActiveWindowTheNoticeDrawsThePanelsWindow)
{
	FSlateApplication::Create();
	const TSharedRef<SWindow> Other = FSlateApplication::Get().AddWindow(SNew(SWindow), false);
	const TSharedRef<SWindow> Holder = FSlateApplication::Get().AddWindow(SNew(SWindow)[Panel.ToSharedRef()], false);
	ASSERT_FALSE(FSlateApplication::Get().GetActiveTopLevelWindow().IsValid());
	Module.NotifyRunComplete(TEXT("completed"));
	EXPECT_TRUE(Holder->IsDrawingAttention());
	EXPECT_FALSE(Other->IsDrawingAttention());
	FSlateApplication::Shutdown();
}

TEST_F(ChatRunHostTest, WithNoOpenPanelARunStillStartsEndsAndNotifies)
{
	ASSERT_TRUE(Mock->Script("[" + TextTurn + "]"));
	Module.UnregisterPanel(Panel.Get());
	Module.LaunchAgent(TEXT("Alone"), FString(), FString(), FString());
	EXPECT_TRUE(Module.bAgentRunning);
	ASSERT_TRUE(PumpUntilIdle());
	EXPECT_TRUE(Scripts().IsEmpty());
	EXPECT_EQ(FSlateNotificationManager::Get().GetAllNotifications().Num(), 1);
	EXPECT_GT(SorvanixSessionStorage::LoadAllEntries(Module.CurrentSessionId).Num(), 0);
}

TEST_F(ChatRunHostTest, NoScriptReachesAPanelAfterShutDownDuringARun)
{
	Module.AliveFlag = MakeShared<bool, ESPMode::ThreadSafe>(false);
	ASSERT_TRUE(Mock->Script("[" + SlowTextTurn + "]"));
	Module.LaunchAgent(TEXT("Wait for the model"), FString(), FString(), FString());
	ASSERT_TRUE(Mock->WaitForRequests(1));
	Module.ShutdownModule();
	EXPECT_TRUE(Module.PanelBrowsers.IsEmpty());
	EXPECT_FALSE(Module.bAgentRunning);
	// A panel still open: the run's events and its end, left on this thread, do nothing.
	Module.RegisterPanel(Panel.Get());
	const int32 Before = Scripts().Num();
	EXPECT_GT(FGameThread::NumPending(), 0);
	FGameThread::ProcessPending();
	EXPECT_EQ(Scripts().Num(), Before);
	EXPECT_EQ(FSlateNotificationManager::Get().GetAllNotifications().Num(), 0);
}

TEST(ChatPanel, ScriptsWaitForThePageAndTheStoppedNoticeForItsTick)
{
	const TSharedRef<SSorvanixPanel> Panel = SNew(SSorvanixPanel);
	Panel->ExecuteJS(TEXT("first()"));
	Panel->SetAgentStopped(true);
	Panel->SetAgentStopped(false);
	Panel->Tick(FGeometry(), 0.0, 0.1f);
	EXPECT_TEXT_EQ(Panel->PendingScripts, TArray<FString>({TEXT("first()")}));

	Panel->BrowserWidget = SNew(SWebBrowser);
	Panel->ExecuteJS(TEXT("second()"));
	Panel->HandleLoadCompleted();
	Panel->ExecuteJS(TEXT("third()"));
	Panel->Tick(FGeometry(), 0.0, 0.1f);
	Panel->Tick(FGeometry(), 0.0, 0.1f);
	const TSharedPtr<FRecordingWebBrowserBackend> Backend = StaticCastSharedPtr<FRecordingWebBrowserBackend>(Panel->BrowserWidget->GetBackend());
	EXPECT_TEXT_EQ(Backend->GetExecutedScripts(), TArray<FString>({TEXT("first()"), TEXT("second()"), TEXT("third()"),
		TEXT("window.onAgentStopped && window.onAgentStopped(false)")}));
	EXPECT_TRUE(Panel->PendingScripts.IsEmpty());
}

// Retry after a failed run asks the conversation's failed message again: the pages are told the run is
// a retry (they draw no second message), and the model gets the message once. It is refused while a run
// is active and for a conversation without a message.
TEST_F(ChatRunHostTest, RetryAsksTheFailedMessageAgainAndIsRefusedWhenItCannot)
{
	ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":400,"message":"refused"},)" + SlowTextTurn + "]"));
	Module.LaunchAgent(TEXT("Open the door"), FString(), FString(), FString());
	const FString Session = Module.ActiveRunSessionId;
	ASSERT_TRUE(PumpUntilIdle());
	EXPECT_TEXT_EQ(Module.RetryRunOf(SorvanixSessionStorage::NewSessionId()), TEXT("This conversation has no message to retry."));
	EXPECT_TEXT_EQ(Module.RetryRunOf(TEXT("not-a-guid")), TEXT("This conversation has no message to retry."));

	Panel->PendingScripts.Reset();
	EXPECT_TEXT_EQ(Module.RetryRunOf(Session), FString());
	ASSERT_TRUE(Module.bAgentRunning);
	ASSERT_GE(Scripts().Num(), 2);
	EXPECT_TEXT_EQ(Scripts()[0], UserMessage(TEXT("Open the door")) + Session + TEXT("', 0, true)"));
	EXPECT_TEXT_EQ(Scripts()[1], AgentStarted(Session));
	EXPECT_TEXT_EQ(Module.RetryRunOf(Session), TEXT("Sorvan is running; retry once the run has ended."));
	ASSERT_TRUE(PumpUntilIdle());
	EXPECT_EQ(RecordedRequests().Num(), 2);
	const std::string Sent = RequestMessages();
	EXPECT_EQ(Sent.find("Open the door"), Sent.rfind("Open the door")) << Sent;
	EXPECT_EQ(SorvanixSessionStorage::LoadAllEntries(Session).FilterByPredicate([](const TSharedPtr<FJsonObject>& Entry)
		{ return Entry->GetStringField(TEXT("type")).Equals(TEXT("user_message"), ESearchCase::CaseSensitive); }).Num(), 1);
}

// A page's run actions name its conversation: those naming another conversation (or none) are
// refused with the text the page shows, and the running conversation's run goes on untouched.
TEST_F(ChatRunHostTest, RunActionsOfAnotherConversationAreRefusedAndLeaveTheRunAlone)
{
	ASSERT_TRUE(Mock->Script("[" + SlowTextTurn + "," + TextTurn + "]"));
	Module.LaunchAgent(TEXT("Long job of A"), FString(), FString(), FString());
	const FString SessionA = Module.ActiveRunSessionId;
	const FString SessionB = SorvanixSessionStorage::NewSessionId();
	ASSERT_TRUE(Mock->WaitForRequests(1));

	for (const FString& Other : {SessionB, FString()})
	{
		EXPECT_TEXT_EQ(Module.StopRunOf(Other), TEXT("Sorvan is running in another conversation; this one has no run to stop."));
		EXPECT_TEXT_EQ(Module.SteerNow(TEXT("Steer from B"), TEXT("[]"), FString(), Other), TEXT("Sorvan is running in another conversation; this one has no run to steer."));
		EXPECT_TEXT_EQ(Module.AnswerQuestionOf(TEXT("q-1"), TEXT("{}"), Other), TEXT("Sorvan is running in another conversation; this one has no run to answer."));
	}
	EXPECT_TRUE(Module.MessageQueue.IsEmpty());
	EXPECT_EQ(CountScripts(TEXT("window.onQueueState")), 0);
	EXPECT_TRUE(Module.CurrentAgent.IsValid());
	EXPECT_TEXT_EQ(Module.AnswerQuestionOf(TEXT("q-none"), TEXT("{}"), SessionA), TEXT("This question no longer waits for an answer."));

	// B's message held by an earlier Stop of B is not sent by stopping A: it waits for A's run.
	Module.EnqueueMessage(TEXT("From B"), TEXT("[]"), FString(), SessionB);
	ASSERT_TRUE(Module.MessageQueue.HoldSession(SessionB, Module.CurrentSessionId));
	const FString IdB = Module.MessageQueue.Items[0].Id;
	EXPECT_TEXT_EQ(Module.SteerQueued(IdB, SessionA), TEXT("That message was sent in another conversation: send it from there."));
	EXPECT_TRUE(Module.MessageQueue.Items[0].bHeld);
	EXPECT_TEXT_EQ(Module.SteerQueued(IdB, SessionB), TEXT("Sorvan is running in another conversation: this message starts when that run ends."));
	EXPECT_FALSE(Module.MessageQueue.Items[0].bHeld);
	EXPECT_TRUE(Module.CurrentAgent.IsValid());
	EXPECT_TEXT_EQ(Module.ActiveRunSessionId, SessionA);

	// A's own Stop ends A's run; B's message then runs in B's conversation.
	EXPECT_TEXT_EQ(Module.StopRunOf(SessionA), FString());
	ASSERT_TRUE(PumpUntilIdle());
	EXPECT_EQ(RecordedRequests().Num(), 2);
	const std::string ForB = RequestMessages();
	EXPECT_NE(ForB.find("From B"), std::string::npos) << ForB;
	EXPECT_EQ(ForB.find("Long job of A"), std::string::npos) << ForB;
	EXPECT_TEXT_EQ(Module.StopRunOf(SessionB), TEXT("This conversation has no run to stop."));
}

// Three pages on one editor, each on its own conversation: a page is told and may change only the
// messages queued in its conversation; another page's are refused and stay as they were.
TEST_F(ChatRunHostTest, EachPageSeesAndChangesOnlyItsOwnConversationsQueue)
{
	ASSERT_TRUE(Mock->Script("[" + SlowTextTurn + "," + TextTurn + "," + TextTurn + "," + TextTurn + "]"));
	Module.LaunchAgent(TEXT("Long job of A"), FString(), FString(), FString());
	const FString SessionA = Module.ActiveRunSessionId;
	ASSERT_TRUE(Mock->WaitForRequests(1));
	const TSharedPtr<SSorvanixPanel> PageB = SNew(SSorvanixPanel);
	const TSharedPtr<SSorvanixPanel> PageC = SNew(SSorvanixPanel);
	Module.RegisterPanel(PageB.Get());
	Module.RegisterPanel(PageC.Get());
	const FString SessionB = SorvanixSessionStorage::NewSessionId();
	const FString SessionC = SorvanixSessionStorage::NewSessionId();
	PageB->ViewedSessionId = SessionB;
	PageC->ViewedSessionId = SessionC;
	// What each page's queue call hands the module: the message and the page's conversation.
	Module.EnqueueMessage(TEXT("B one"), TEXT("[]"), FString(), SessionB);
	Module.EnqueueMessage(TEXT("C one"), TEXT("[]"), FString(), SessionC);
	Module.EnqueueMessage(TEXT("B two"), TEXT("[]"), FString(), SessionB);
	ASSERT_EQ(Module.MessageQueue.Items.Num(), 3);
	const FString IdB1 = Module.MessageQueue.Items[0].Id;
	const FString IdC = Module.MessageQueue.Items[1].Id;
	const FString IdB2 = Module.MessageQueue.Items[2].Id;
	const auto QueueOf = [](const FString& Id, const TCHAR* Text) { return FString::Printf(TEXT("{\"id\":\"%s\",\"text\":\"%s\"}"), *Id, Text); };
	const auto LastQueueState = [](const SSorvanixPanel& Page)
	{
		const int32 Last = Page.PendingScripts.FindLastByPredicate([](const FString& Script) { return Script.StartsWith(TEXT("window.onQueueState"), ESearchCase::CaseSensitive); });
		return Last != INDEX_NONE ? Page.PendingScripts[Last] : FString();
	};
	EXPECT_TEXT_EQ(LastQueueState(*PageB), TEXT("window.onQueueState && window.onQueueState([") + QueueOf(IdB1, TEXT("B one")) + TEXT(",") + QueueOf(IdB2, TEXT("B two")) + TEXT("])"));
	EXPECT_TEXT_EQ(LastQueueState(*PageC), TEXT("window.onQueueState && window.onQueueState([") + QueueOf(IdC, TEXT("C one")) + TEXT("])"));
	EXPECT_TEXT_EQ(LastQueueState(*Panel), TEXT("window.onQueueState && window.onQueueState([])"));
	EXPECT_TEXT_EQ(Module.GetQueueJsonOf(SessionB), TEXT("[") + QueueOf(IdB1, TEXT("B one")) + TEXT(",") + QueueOf(IdB2, TEXT("B two")) + TEXT("]"));

	// From page B (and from A's page): C's message can be neither edited, moved, removed nor sent.
	const int32 ScriptsOfC = PageC->PendingScripts.Num();
	struct FCase { const TCHAR* Name; TFunction<FString()> Act; const TCHAR* Refusal; };
	const TArray<FCase> Refused = {
		{TEXT("edit"), [&]() { return Module.EditQueued(IdC, TEXT("B's text"), SessionB); }, TEXT("That message was sent in another conversation: edit it from there.")},
		{TEXT("move"), [&]() { return Module.MoveQueued(IdC, 0, SessionB); }, TEXT("That message was sent in another conversation: move it from there.")},
		{TEXT("remove"), [&]() { return Module.RemoveQueued(IdC, SessionB); }, TEXT("That message was sent in another conversation: remove it from there.")},
		{TEXT("send"), [&]() { return Module.SteerQueued(IdC, SessionB); }, TEXT("That message was sent in another conversation: send it from there.")},
		{TEXT("edit, from A"), [&]() { return Module.EditQueued(IdC, TEXT("A's text"), SessionA); }, TEXT("That message was sent in another conversation: edit it from there.")},
		{TEXT("edit, from a new chat"), [&]() { return Module.EditQueued(IdC, TEXT("new chat's text"), FString()); }, TEXT("That message was sent in another conversation: edit it from there.")},
	};
	for (const FCase& Case : Refused)
	{
		EXPECT_TEXT_EQ(Case.Act(), Case.Refusal) << ToUtf8(Case.Name);
	}
	ASSERT_EQ(Module.MessageQueue.Items.Num(), 3);
	EXPECT_TEXT_EQ(Module.MessageQueue.Items[1].Id, IdC);
	EXPECT_TEXT_EQ(Module.MessageQueue.Items[1].Text, TEXT("C one"));
	EXPECT_EQ(PageC->PendingScripts.Num(), ScriptsOfC) << "page C is told nothing of refused changes";
	EXPECT_TEXT_EQ(Module.GetQueueJsonOf(SessionC), TEXT("[") + QueueOf(IdC, TEXT("C one")) + TEXT("]"));

	// B's own changes act; a move counts among B's messages, so C's message keeps its place between them.
	EXPECT_TEXT_EQ(Module.EditQueued(IdB2, TEXT("B two, edited"), SessionB), FString());
	EXPECT_TEXT_EQ(Module.MoveQueued(IdB2, 0, SessionB), FString());
	EXPECT_TEXT_EQ(Module.MessageQueue.Items[0].Text, TEXT("B two, edited"));
	EXPECT_TEXT_EQ(Module.MessageQueue.Items[1].Text, TEXT("B one"));
	EXPECT_TEXT_EQ(Module.MessageQueue.Items[2].Id, IdC);
	EXPECT_TEXT_EQ(LastQueueState(*PageC), TEXT("window.onQueueState && window.onQueueState([") + QueueOf(IdC, TEXT("C one")) + TEXT("])"));
	EXPECT_TEXT_EQ(Module.RemoveQueued(IdB1, SessionB), FString());
	EXPECT_EQ(Module.MessageQueue.Items.Num(), 2);

	// Page C's message runs in C's conversation with C's own text.
	Module.AbortAgent();
	ASSERT_TRUE(PumpUntilIdle());
	ASSERT_TRUE(Mock->WaitForRequests(3));
	const std::string ForC = RequestMessages(2);
	EXPECT_NE(ForC.find("C one"), std::string::npos) << ForC;
	EXPECT_EQ(ForC.find("B's text"), std::string::npos) << ForC;
	Module.UnregisterPanel(PageB.Get());
	Module.UnregisterPanel(PageC.Get());
}

// History's Delete: a conversation still in use (running, with messages waiting to run in it, or
// open in another page) is kept and the page is told why; otherwise its file goes.
TEST_F(ChatRunHostTest, AConversationInUseIsNotDeleted)
{
	ASSERT_TRUE(Mock->Script("[" + SlowTextTurn + "," + TextTurn + "," + TextTurn + "]"));
	Module.LaunchAgent(TEXT("Long job of A"), FString(), FString(), FString());
	const FString SessionA = Module.ActiveRunSessionId;
	ASSERT_TRUE(Mock->WaitForRequests(1));
	const TSharedPtr<SSorvanixPanel> PageB = SNew(SSorvanixPanel);
	Module.RegisterPanel(PageB.Get());
	const FString SessionB = SorvanixSessionStorage::NewSessionId();
	const FString SessionC = SorvanixSessionStorage::NewSessionId();
	const FString SessionD = SorvanixSessionStorage::NewSessionId();
	PageB->ViewedSessionId = SessionB;
	// B's page has C open in a tab it does not show.
	PageB->NoteOpenConversations(FString::Printf(TEXT("{\"tabs\":[{\"id\":\"%s\",\"title\":\"b\"},{\"id\":\"%s\",\"title\":\"c\"}],\"active\":0}"), *SessionB, *SessionC.ToUpper()));
	const FString Queued = SorvanixSessionStorage::NewSessionId();
	Module.EnqueueMessage(TEXT("waits"), TEXT("[]"), FString(), Queued);
	IFileManager::Get().MakeDirectory(*SorvanixSessionStorage::GetSessionsDir(), true);
	for (const FString& Id : {SessionB, SessionC, SessionD, Queued})
	{
		FFileHelper::SaveStringToFile(TEXT("{\"type\":\"user_message\",\"content\":\"kept\"}\n"), *SorvanixSessionStorage::GetSessionPath(Id));
	}

	struct FCase { FString Id; const SSorvanixPanel* From; const TCHAR* Expected; bool bFileStays; };
	const TArray<FCase> Cases = {
		{SessionA, PageB.Get(), TEXT("Sorvan is running in this conversation: stop the run or wait for it to end before deleting it."), true},
		{SessionA, Panel.Get(), TEXT("Sorvan is running in this conversation: stop the run or wait for it to end before deleting it."), true},
		{Queued, PageB.Get(), TEXT("Messages wait to run in this conversation: send or remove them before deleting it."), true},
		{SessionB, Panel.Get(), TEXT("This conversation is open in another page: close its tab there before deleting it."), true},
		{SessionC, Panel.Get(), TEXT("This conversation is open in another page: close its tab there before deleting it."), true},
		{TEXT("../") + SessionD, Panel.Get(), TEXT("That is not a conversation of this project."), true},
		// The page that shows it may delete it; so may any page a conversation nobody has open.
		{SessionB, PageB.Get(), TEXT(""), false},
		{SessionD, Panel.Get(), TEXT(""), false},
	};
	for (const FCase& Case : Cases)
	{
		const FSorvanixModule::FConversationDeletion Deletion = Module.DeleteConversationFor(Case.Id, Case.From);
		EXPECT_TEXT_EQ(Deletion.Note, Case.Expected) << ToUtf8(Case.Id);
		EXPECT_EQ(Deletion.bDeleted, !Case.bFileStays) << ToUtf8(Case.Id);
		FString Id;
		if (SorvanixSessionStorage::NormalizeSessionId(Case.Id, Id))
		{
			EXPECT_EQ(FPaths::FileExists(SorvanixSessionStorage::GetSessionPath(Id)), Case.bFileStays) << ToUtf8(Case.Id);
		}
	}
	EXPECT_TRUE(Module.bAgentRunning);
	Module.UnregisterPanel(PageB.Get());
}

namespace
{
	/** Runs a page function of the panel's bridge as the page calls it; the result's JSON text, or "(refused)". */
	FString CallPage(SSorvanixPanel& Page, const TCHAR* Name, const TArray<FString>& JsonArguments)
	{
		FString Result;
		FString Error;
		return Page.GetBridge()->Invoke(Name, JsonArguments, Result, Error) ? Result : FString(TEXT("(refused)"));
	}

	/** The request number of a LoadSession answer ({"pending": N} as a JSON string). */
	int32 PendingRequest(const FString& Answer)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		TSharedPtr<FJsonObject> Pending;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(TEXT("[") + Answer + TEXT("]")), Values) || Values.Num() != 1
			|| !FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Values[0]->AsString()), Pending) || !Pending.IsValid())
		{
			return 0;
		}
		return static_cast<int32>(Pending->GetNumberField(TEXT("pending")));
	}
}

// A long conversation reaches the page a part at a time: the next part only once the page says it has
// taken the one before, so a page that reads slowly is never handed more than one part; a number that
// is not the current load's, and a load the page has left for another, send nothing more.
TEST_F(ChatRunHostTest, AConversationReachesThePageAPartAtATimeAsThePageTakesThem)
{
	const FString Id = SorvanixSessionStorage::NewSessionId();
	IFileManager::Get().MakeDirectory(*SorvanixSessionStorage::GetSessionsDir(), true);
	constexpr int32 Turns = 30000;
	FString Lines;
	for (int32 Index = 0; Index < Turns; ++Index)
	{
		Lines += FString::Printf(TEXT("{\"type\":\"user_message\",\"content\":\"turn %d %s\"}\n"), Index, *FString::ChrN(60, TEXT('.')));
	}
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Lines, *SorvanixSessionStorage::GetSessionPath(Id)));
	const FString Quoted = TEXT("\"") + Id + TEXT("\"");
	auto Parts = [this]() { return CountScripts(TEXT("window.onSessionLoaded")); };
	auto Settle = [this]() { return PumpUntil([]() { return FGameThread::NumPending() == 0; }); };

	const int32 First = PendingRequest(CallPage(*Panel, TEXT("loadsession"), {Quoted}));
	ASSERT_GT(First, 0);
	ASSERT_TRUE(PumpUntil([&]() { return Parts() == 1; }));
	ASSERT_TRUE(Settle());
	EXPECT_EQ(Parts(), 1) << "a part was sent before the page took the one before";
	EXPECT_TEXT_EQ(CallPage(*Panel, TEXT("nextsessionpart"), {FString::FromInt(First + 1)}), FString());
	ASSERT_TRUE(Settle());
	EXPECT_EQ(Parts(), 1);
	EXPECT_TEXT_EQ(CallPage(*Panel, TEXT("nextsessionpart"), {FString::FromInt(First)}), FString());
	ASSERT_TRUE(Settle());
	EXPECT_EQ(Parts(), 2);

	// The page opens the conversation again: the first load sends no more, the new one goes to its end.
	const int32 Second = PendingRequest(CallPage(*Panel, TEXT("loadsession"), {Quoted}));
	ASSERT_GT(Second, First);
	ASSERT_TRUE(PumpUntil([&]() { return Parts() == 3; }));
	CallPage(*Panel, TEXT("nextsessionpart"), {FString::FromInt(First)});
	ASSERT_TRUE(Settle());
	EXPECT_EQ(Parts(), 3);
	const FString Prefix = FString::Printf(TEXT("window.onSessionLoaded && window.onSessionLoaded(%d, ["), Second);
	int32 Entries = 0;
	for (int32 Round = 0; Round < 20 && !Scripts().Last().EndsWith(TEXT("], false)"), ESearchCase::CaseSensitive); ++Round)
	{
		CallPage(*Panel, TEXT("nextsessionpart"), {FString::FromInt(Second)});
		ASSERT_TRUE(Settle());
	}
	for (const FString& Script : Scripts())
	{
		if (Script.StartsWith(Prefix, ESearchCase::CaseSensitive))
		{
			for (int32 At = Script.Find(TEXT("\"user_message\""), ESearchCase::CaseSensitive); At != INDEX_NONE;
				At = Script.Find(TEXT("\"user_message\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, At + 1))
			{
				++Entries;
			}
		}
	}
	EXPECT_TRUE(Scripts().Last().EndsWith(TEXT("], false)"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Entries, Turns);
	EXPECT_GE(Parts(), 5) << "the conversation came in fewer parts than its size asks for";
}

// A message sent in a conversation too large to read is refused with the reason, and nothing is asked
// or written; a retry in it is refused the same way, while a conversation that can be read runs.
TEST_F(ChatRunHostTest, AConversationTooLargeToReadTakesNoMessageAndSaysWhy)
{
	const FString Huge = SorvanixSessionStorage::NewSessionId();
	const std::string HugePath = ToUtf8(SorvanixSessionStorage::GetSessionPath(Huge));
	ASSERT_TRUE(SorvanTestConversations::WriteTooLargeConversation(HugePath));
	ASSERT_TRUE(Mock->Script("[" + TextTurn + "]"));
	const FString TooLarge = FromUtf8(SorvanTestConversations::TooLargeProblem);

	Module.LaunchAgent(TEXT("Go on"), FString(), Huge, FString());
	ASSERT_TRUE(PumpUntilIdle());
	const int32 Error = FindScript(Scripts(), TEXT("window.onAgentEvent && window.onAgentEvent('error', "));
	ASSERT_NE(Error, INDEX_NONE) << ToUtf8(FString::Join(Scripts(), TEXT("\n")));
	EXPECT_TEXT_CONTAINS(Scripts()[Error], TEXT("\"error_code\":\"conversation_unreadable\""));
	EXPECT_TEXT_CONTAINS(Scripts()[Error], TooLarge + TEXT(" Sorvan refuses messages sent in it: start a new conversation to go on."));
	EXPECT_EQ(RecordedRequests().Num(), 0);
	EXPECT_EQ(std::filesystem::file_size(HugePath), 300ull * 1024 * 1024);
	EXPECT_TEXT_EQ(Module.RetryRunOf(Huge), TooLarge);

	Module.LaunchAgent(TEXT("Start afresh"), FString(), SorvanixSessionStorage::NewSessionId(), FString());
	ASSERT_TRUE(PumpUntilIdle());
	EXPECT_EQ(RecordedRequests().Num(), 1);
}

// What a page reads of a conversation stops where the run of it under way began: the page draws that
// run from what it hears of it. Other conversations, and this one once the run has ended, are read whole.
TEST_F(ChatRunHostTest, APagesReadOfAConversationStopsWhereItsRunUnderWayBegan)
{
	const FString Id = SorvanixSessionStorage::NewSessionId();
	const FString Other = SorvanixSessionStorage::NewSessionId();
	TSharedPtr<FJsonObject> Stored = MakeShared<FJsonObject>();
	Stored->SetStringField(TEXT("type"), TEXT("user_message"));
	Stored->SetStringField(TEXT("content"), TEXT("Stored question"));
	SorvanixSessionStorage::AppendEntry(Id, Stored);
	SorvanixSessionStorage::AppendEntry(Other, Stored);
	const int64 Before = SorvanixSessionStorage::ConversationBytes(Id);
	ASSERT_TRUE(Mock->Script(R"([{"kind":"anthropic_stream","blocks":[{"type":"text","text":"late"}],"hang_after_events":0}])"));
	Module.LaunchAgent(TEXT("Asked during the load"), FString(), Id, FString());
	// The run has written its message before the page reads the conversation.
	ASSERT_TRUE(PumpUntil([&Id]() { return SorvanixSessionStorage::LoadAllEntries(Id).Num() > 1; }));
	const auto ReadForPage = [this](const FString& Conversation)
	{
		TArray<FString> Texts;
		for (const TSharedPtr<FJsonObject>& Read : SorvanixSessionStorage::LoadEntries(Conversation, []() { return false; }, Module.ConversationBytesForPage(Conversation)).Entries)
		{
			Texts.Add(Read->GetStringField(TEXT("content")));
		}
		return Texts;
	};
	EXPECT_EQ(Module.ConversationBytesForPage(Id), Before);
	EXPECT_TEXT_EQ(ReadForPage(Id), TArray<FString>{TEXT("Stored question")});
	EXPECT_EQ(Module.ConversationBytesForPage(Other), SorvanixSessionStorage::ConversationBytes(Other));

	Module.AbortAgent();
	ASSERT_TRUE(PumpUntilIdle());
	EXPECT_EQ(Module.ConversationBytesForPage(Id), SorvanixSessionStorage::ConversationBytes(Id));
	EXPECT_TRUE(ReadForPage(Id).Contains(TEXT("Asked during the load")));
}

// The page hears where among the run scripts it gets the read of a conversation was taken, before the read's parts.
TEST_F(ChatRunHostTest, ThePageHearsWhenTheReadOfAConversationIsTakenBeforeItsParts)
{
	const FString Id = SorvanixSessionStorage::NewSessionId();
	TSharedPtr<FJsonObject> Stored = MakeShared<FJsonObject>();
	Stored->SetStringField(TEXT("type"), TEXT("user_message"));
	Stored->SetStringField(TEXT("content"), TEXT("Stored question"));
	SorvanixSessionStorage::AppendEntry(Id, Stored);
	Panel->PendingScripts.Add(TEXT("heardBefore()"));
	const int32 Request = PendingRequest(CallPage(*Panel, TEXT("loadsession"), {TEXT("\"") + Id + TEXT("\"")}));
	ASSERT_GT(Request, 0);
	const FString Part = FString::Printf(TEXT("window.onSessionLoaded && window.onSessionLoaded(%d, ["), Request);
	ASSERT_TRUE(PumpUntil([&]() { return FindScript(Scripts(), Part) != INDEX_NONE; }));
	EXPECT_EQ(FindScript(Scripts(), TEXT("heardBefore()")), 0);
	EXPECT_EQ(FindScript(Scripts(), FString::Printf(TEXT("window.onSessionLoadStarted && window.onSessionLoadStarted(%d)"), Request)), 1);
	ASSERT_EQ(FindScript(Scripts(), Part), 2);
	EXPECT_TEXT_CONTAINS(Scripts()[2], TEXT("Stored question"));
}
