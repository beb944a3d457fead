/*
 * Gives the provider test suites shared JSON, fixture and log helpers, plus access to the agent's
 * private model-call state. JSON text is parsed into objects that tests inspect by key order or
 * compare as compact strings. Fixtures are read from the Fixtures folder under the test directory.
 * FLogCapture attaches an output device to the global log for as long as it lives and flushes the
 * log before each read. FMockModels::Get creates the mock service once per process, and a gtest
 * environment registered during static initialisation stops it at the end of the run, but only if
 * some test reached Get.
 */
#include "ProvidersTestSupport.h"

#include "HAL/PlatformMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

// Deserialize's result is ignored, so text that is not a JSON object gives an invalid pointer and
// callers must check IsValid.
TSharedPtr<FJsonObject> ParseObject(const FString& Text)
{
	TSharedPtr<FJsonObject> Object;
	TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
	FJsonSerializer::Deserialize(Reader, Object);
	return Object;
}

TSharedPtr<FJsonObject> ParseObject(const std::string& Utf8Text)
{
	// Converts the UTF-8 bytes to TCHAR text first, so tests can pass std::string literals that
	// hold multi-byte characters.
	return ParseObject(FString(UTF8_TO_TCHAR(Utf8Text.c_str())));
}

std::vector<std::string> KeysOf(const TSharedPtr<FJsonObject>& Object)
{
	std::vector<std::string> Keys;
	// A null object gives an empty list rather than failing, so a failed parse shows up as a key
	// mismatch in the test.
	if (Object.IsValid())
	{
		for (const auto& Pair : Object->Values)
		{
			Keys.push_back(ToUtf8(Pair.Key));
		}
	}
	return Keys;
}

std::string Compact(const TSharedPtr<FJsonObject>& Object)
{
	// Tests compare replies against this one-line form, so any change to JsonToString's formatting
	// changes every expected string.
	return ToUtf8(JsonToString(Object));
}

FString LoadFixture(const TCHAR* Name)
{
	FString Text;
	// SORVAN_TEST_DIR is a UTF-8 macro, and the / operator joins path parts with a separator.
	const FString Path = FString(UTF8_TO_TCHAR(SORVAN_TEST_DIR)) / TEXT("Fixtures") / Name;
	// The load result is ignored, so a missing fixture reaches the caller as whatever Text holds;
	// it is not reported here.
	FFileHelper::LoadFileToString(Text, *Path);
	return Text;
}

FLogCapture::FLogCapture()
{
	// The device is a member and is removed in the destructor body, which runs before members are
	// destroyed, so the log never writes into a destroyed device.
	GLog->AddOutputDevice(&Device);
}

FLogCapture::~FLogCapture()
{
	GLog->RemoveOutputDevice(&Device);
}

int32 FLogCapture::Count(const FString& Text) const
{
	// Flushing first makes lines that the redirector still holds reach the device before they are
	// counted.
	GLog->Flush();
	return Device.CountContaining(Text);
}

FString FLogCapture::AllText() const
{
	GLog->Flush();
	FString All;
	// Each captured line ends with a line feed, so three lines give their three texts, each
	// followed by "\n".
	for (const FCapturedLogLine& Line : Device.GetLines())
	{
		All += Line.Text;
		All += TEXT("\n");
	}
	return All;
}

FAnthropicCallOutcome FSorvanixAgentTestAccess::CallOnce(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages,
	TFunction<void(const FString&)> OnText, TFunction<void(const FString&)> OnThinking, TFunction<void(const FString&)> OnThinkingDelta)
{
	// Forwards unchanged; the null callback defaults in the header reach the agent as empty
	// TFunctions.
	return Agent.CallLLMOnce(Messages, OnText, OnThinking, OnThinkingDelta);
}

FAnthropicCallOutcome FSorvanixAgentTestAccess::CallWithRetry(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages,
	TFunction<void(const FString&)> OnText, TFunction<void(const FString&)> OnThinking, TFunction<void(const FString&)> OnThinkingDelta,
	TFunction<void()> OnAttemptDiscarded)
{
	return Agent.CallLLMWithRetry(Messages, OnText, OnThinking, OnThinkingDelta, OnAttemptDiscarded);
}

void FSorvanixAgentTestAccess::SetPrompt(FSorvanixAgent& Agent, const FString& SystemPrompt, const TArray<TSharedPtr<FJsonValue>>& Tools)
{
	// Sets both fields directly, so the agent's next request is built from this prompt and these
	// tools without any setup code running.
	Agent.SystemPrompt = SystemPrompt;
	Agent.ActiveTools = Tools;
}

void FSorvanixAgentTestAccess::SetStallLimit(FSorvanixAgent& Agent, double Seconds)
{
	Agent.StallLimitSeconds = Seconds;
}

void FSorvanixAgentTestAccess::SetRequestTimeLimit(FSorvanixAgent& Agent, double Seconds)
{
	Agent.RequestTimeLimitOverrideSeconds = Seconds;
}

const FSorvanixAgentConfig& FSorvanixAgentTestAccess::Config(const FSorvanixAgent& Agent)
{
	return Agent.Config;
}

FProcHandle FSorvanixAgentTestAccess::RunningChild(FSorvanixAgent& Agent)
{
	// Reads the handle under the agent's ProcessLock, so it is not read while the agent is in the
	// middle of setting or clearing it.
	FScopeLock Lock(&Agent.ProcessLock);
	return Agent.CurlProcess;
}

FMockModels* FMockModels::Get()
{
	// A function-local static runs its initialiser once, even when several threads call Get at the
	// same time, and the result is cached even if it is null: after a failed start every later
	// call returns null without trying again.
	static FMockModels* Instance = []() -> FMockModels*
	{
		FMockModels* Mock = new FMockModels();
		// Set before Start, so the end of the suite knows Get was reached even if starting failed.
		bStarted = true;
		if (!Mock->Start())
		{
			delete Mock;
			return nullptr;
		}
		return Mock;
	}();
	return Instance;
}

namespace
{
	/** Ends the mock service when the suite ends, whichever test started it. */
	class FMockModelsEnvironment : public ::testing::Environment
	{
	public:
		void TearDown() override
		{
			// bStarted is checked first because Get would otherwise start the service just to stop
			// it; when the cached start failed, Get returns null and nothing is stopped.
			if (FMockModels::bStarted && FMockModels::Get() != nullptr)
			{
				FMockModels::Get()->Stop();
			}
		}
	};

	::testing::Environment* const MockEnvironment = ::testing::AddGlobalTestEnvironment(new FMockModelsEnvironment());
}

TArray<TSharedPtr<FJsonValue>> FMockModels::Requests()
{
	const TSharedPtr<FJsonObject> Log = ParseObject(RequestLog());
	const TArray<TSharedPtr<FJsonValue>>* Requests = nullptr;
	// An unparsable log, a missing "requests" field or a field that is not an array all give an
	// empty list.
	if (Log.IsValid() && Log->TryGetArrayField(TEXT("requests"), Requests) && Requests)
	{
		return *Requests;
	}
	return {};
}

int32 FMockModels::PendingReplies()
{
	const TSharedPtr<FJsonObject> Log = ParseObject(RequestLog());
	// Stays -1 when the log does not parse or lacks "pending_replies", which lets a test tell a
	// broken log from zero pending replies.
	double Pending = -1;
	if (Log.IsValid())
	{
		Log->TryGetNumberField(TEXT("pending_replies"), Pending);
	}
	return static_cast<int32>(Pending);
}

TArray<TSharedPtr<FJsonValue>> MakeConversation(std::initializer_list<const char*> RoleContentPairs)
{
	TArray<TSharedPtr<FJsonValue>> Messages;
	// Reads items in role/content pairs and drops an odd last item: {"user","hi","assistant"}
	// gives one message.
	for (auto It = RoleContentPairs.begin(); It != RoleContentPairs.end() && It + 1 != RoleContentPairs.end(); It += 2)
	{
		TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
		Message->SetStringField(TEXT("role"), FString(UTF8_TO_TCHAR(*It)));
		Message->SetStringField(TEXT("content"), FString(UTF8_TO_TCHAR(*(It + 1))));
		Messages.Add(MakeShared<FJsonValueObject>(Message));
	}
	return Messages;
}

TSharedPtr<FJsonValue> MakeTool(const char* Name, const char* Description)
{
	TSharedPtr<FJsonObject> Tool = MakeShared<FJsonObject>();
	Tool->SetStringField(TEXT("name"), FString(UTF8_TO_TCHAR(Name)));
	Tool->SetStringField(TEXT("description"), FString(UTF8_TO_TCHAR(Description)));
	// The input schema holds only "type":"object", with no properties.
	TSharedPtr<FJsonObject> Schema = MakeShared<FJsonObject>();
	Schema->SetStringField(TEXT("type"), TEXT("object"));
	Tool->SetObjectField(TEXT("input_schema"), Schema);
	return MakeShared<FJsonValueObject>(Tool);
}
