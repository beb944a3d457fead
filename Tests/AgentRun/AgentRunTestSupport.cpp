/*
 * Test support for whole agent runs. FSorvanixAgentTestAccess reads the agent's private
 * CurlProcess and Config. FEventRecorder, handed to a run through its delegate, keeps every event
 * in arrival order and gathers the text of text_delta events, all under one lock so the test
 * thread can read while the run thread writes. MockModels creates the suite's single mock service
 * on first use, and a gtest global environment stops it at suite end. RecordedRequests and
 * RequestMessages parse the mock's request log, while FAgentRunFixture points the project dir at a
 * scratch directory and reads the session file back as JSON lines.
 */
#include "AgentRunTestSupport.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixModule.h"
#include "Agent/SorvanixSessionStorage.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

FProcHandle FSorvanixAgentTestAccess::RunningChild(FSorvanixAgent& Agent)
{
	// Reads the handle under the agent's ProcessLock, the same lock the run uses around it; the
	// returned copy can be outdated as soon as the lock is released.
	FScopeLock Lock(&Agent.ProcessLock);
	return Agent.CurlProcess;
}

const FSorvanixAgentConfig& FSorvanixAgentTestAccess::Config(const FSorvanixAgent& Agent)
{
	return Agent.Config;
}

// Deserialize's success flag is ignored, so callers test IsValid on the returned pointer to tell
// unparsable text apart.
TSharedPtr<FJsonObject> ParseObject(const FString& Text)
{
	TSharedPtr<FJsonObject> Object;
	const TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::Create(Text);
	FJsonSerializer::Deserialize(Reader, Object);
	return Object;
}

FSorvanixAgentEvent FEventRecorder::Delegate()
{
	// The lambda captures this, so the recorder must outlive every call of the delegate, that is,
	// the whole run.
	return FSorvanixAgentEvent::CreateLambda([this](const FString& Type, const FString& Json)
		{
			// Read outside the lock: a long answer's pieces are parsed as they come, not at each look.
			FString Text;
			// Only text_delta events are parsed; any other type leaves Event null, so bText stays
			// false.
			const TSharedPtr<FJsonObject> Event = Type.Equals(TEXT("text_delta")) ? ParseObject(Json) : nullptr;
			const bool bText = Event.IsValid() && Event->TryGetStringField(TEXT("text"), Text);
			// Events and Shown change under one lock, so a reader never sees an event without its
			// text or the reverse.
			FScopeLock Guard(&Lock);
			Events.Emplace(Type, Json);
			if (bText)
			{
				Shown += Text;
			}
		});
}

FString FEventRecorder::ShownText() const
{
	FScopeLock Guard(&Lock);
	return Shown;
}

// Lets a polling wait check progress without copying the whole shown text on each look.
int32 FEventRecorder::ShownTextLength() const
{
	FScopeLock Guard(&Lock);
	return Shown.Len();
}

// Adjacent pieces of one kind collapse: text_delta text_delta text_end becomes "text_delta
// text_end". A thinking_delta followed by a text_delta keeps both, and other types such as retry
// are listed each time.
FString FEventRecorder::TypeSequence() const
{
	FScopeLock Guard(&Lock);
	TArray<FString> Types;
	for (const TPair<FString, FString>& Event : Events)
	{
		const bool bPiece = Event.Key.Equals(TEXT("text_delta")) || Event.Key.Equals(TEXT("thinking_delta"));
		if (!(bPiece && !Types.IsEmpty() && Types.Last().Equals(Event.Key)))
		{
			Types.Add(Event.Key);
		}
	}
	return FString::Join(Types, TEXT(" "));
}

FString FEventRecorder::Last(const TCHAR* Type) const
{
	FScopeLock Guard(&Lock);
	// Walks backwards so the newest event of Type wins; FString::Equals ignores case by default.
	for (int32 Index = Events.Num() - 1; Index >= 0; --Index)
	{
		if (Events[Index].Key.Equals(Type))
		{
			return Events[Index].Value;
		}
	}
	return FString();
}

TArray<FString> FEventRecorder::AllJson() const
{
	FScopeLock Guard(&Lock);
	TArray<FString> Texts;
	for (const TPair<FString, FString>& Event : Events)
	{
		Texts.Add(Event.Value);
	}
	return Texts;
}

namespace
{
	// Set only inside MockModels' initializer, so TearDown can tell whether any test ever asked
	// for the mock.
	bool bMockStarted = false;

	/** Ends the mock service when the suite ends, whichever test started it. */
	class FMockModelsEnvironment : public ::testing::Environment
	{
	public:
		void TearDown() override
		{
			// bMockStarted is tested first, so the && short-circuits and a suite that never used
			// the mock does not start one just to stop it.
			if (bMockStarted && MockModels())
			{
				MockModels()->Stop();
			}
		}
	};

	::testing::Environment* const MockEnvironment = ::testing::AddGlobalTestEnvironment(new FMockModelsEnvironment());
}

FSorvanMockModels* MockModels()
{
	// The initializer runs once, on the first call; a failed Start stores null for the rest of the
	// suite and is not tried again, though bMockStarted is already true.
	static FSorvanMockModels* Instance = []() -> FSorvanMockModels*
	{
		bMockStarted = true;
		FSorvanMockModels* Mock = new FSorvanMockModels();
		if (!Mock->Start())
		{
			delete Mock;
			return nullptr;
		}
		return Mock;
	}();
	return Instance;
}

TArray<TSharedPtr<FJsonObject>> RecordedRequests()
{
	TArray<TSharedPtr<FJsonObject>> Requests;
	// The log is a UTF-8 JSON object whose "requests" array holds one object per request; a
	// missing or unparsable log gives an empty array.
	const TSharedPtr<FJsonObject> Log = ParseObject(FString(UTF8_TO_TCHAR(MockModels()->RequestLog().c_str())));
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	if (Log.IsValid() && Log->TryGetArrayField(TEXT("requests"), Values) && Values)
	{
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			Requests.Add(Value->AsObject());
		}
	}
	return Requests;
}

TArray<TSharedPtr<FJsonValue>> RequestMessages(const TSharedPtr<FJsonObject>& Request)
{
	const TSharedPtr<FJsonObject>* Body = nullptr;
	const TArray<TSharedPtr<FJsonValue>>* Messages = nullptr;
	// Follows json then messages; any level that is absent gives an empty array rather than an
	// error.
	if (Request.IsValid() && Request->TryGetObjectField(TEXT("json"), Body) && Body && (*Body)->TryGetArrayField(TEXT("messages"), Messages))
	{
		return *Messages;
	}
	return {};
}

FAgentRunFixture::FAgentRunFixture()
{
	// The trailing slash keeps paths built from the project dir inside the scratch directory.
	FPaths::SetProjectDir(Project.Path + TEXT("/"));
	if (MockModels())
	{
		// Every run meets the real services' request rules and their live stream shapes.
		MockModels()->Reset(true);
	}
}

FAgentRunFixture::~FAgentRunFixture() = default;

FSorvanixModule& FAgentRunFixture::Module()
{
	// Runs without tool calls need no module services; one idle module serves every test agent.
	static FSorvanixModule Instance;
	return Instance;
}

// Dereferences MockModels() unchecked, so it needs IsReady to hold, as the tests' SetUp asserts.
// Zero retry delays make retried attempts immediate.
FSorvanixAgentConfig FAgentRunFixture::MakeConfig() const
{
	FSorvanixAgentConfig Config;
	Config.Model = TEXT("claude-sonnet-4-6");
	Config.AnthropicApiKey = TEXT("sk-agent-run-test-key");
	Config.ApiBaseUrl = MockModels()->BaseUrl();
	Config.ThinkingMode = EThinkingMode::Disabled;
	Config.RetryBaseDelayMs = 0.0;
	Config.RetryMaxDelayMs = 0.0;
	Config.RetryJitter = 0.0;
	return Config;
}

TArray<TSharedPtr<FJsonObject>> FAgentRunFixture::Entries(const FString& SessionId) const
{
	TArray<TSharedPtr<FJsonObject>> Entries;
	TArray<FString> Lines;
	// A missing file leaves Lines empty and so gives no entries; an unparsable line is kept as a
	// null entry, which EntryTypes shows as <unreadable>.
	FFileHelper::LoadFileToStringArray(Lines, *SorvanixSessionStorage::GetSessionPath(SessionId));
	for (const FString& Line : Lines)
	{
		if (!Line.IsEmpty())
		{
			Entries.Add(ParseObject(Line));
		}
	}
	return Entries;
}

FString FAgentRunFixture::EntryTypes(const FString& SessionId) const
{
	TArray<FString> Types;
	for (const TSharedPtr<FJsonObject>& Entry : Entries(SessionId))
	{
		Types.Add(Entry.IsValid() ? Entry->GetStringField(TEXT("type")) : FString(TEXT("<unreadable>")));
	}
	return FString::Join(Types, TEXT(" "));
}

std::string TextReply(const char* Text, const char* StopReason, int InputTokens, int OutputTokens)
{
	// Text and StopReason are pasted in unescaped, so they must hold no quote, backslash or
	// control character. With the defaults, TextReply("Hi") ends with
	// "stop_reason":"end_turn","usage":{"input_tokens":10,"output_tokens":5}}.
	return std::string(R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":")") + Text + R"("}],"stop_reason":")" + StopReason
		+ R"(","usage":{"input_tokens":)" + std::to_string(InputTokens) + R"(,"output_tokens":)" + std::to_string(OutputTokens) + "}}";
}
