#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "Misc/CaptureOutputDevice.h"
#include "Agent/SorvanixAgent.h"
#include "SorvanTestEnvironment.h"
#include "SorvanTestMockModels.h"

#include <string>
#include <vector>

TSharedPtr<FJsonObject> ParseObject(const FString& Text);
TSharedPtr<FJsonObject> ParseObject(const std::string& Utf8Text);
/** Member names in their stored order. */
std::vector<std::string> KeysOf(const TSharedPtr<FJsonObject>& Object);
std::string Compact(const TSharedPtr<FJsonObject>& Object);
FString LoadFixture(const TCHAR* Name);

/** Collects every log line while it lives. */
class FLogCapture
{
public:
	FLogCapture();
	~FLogCapture();
	int32 Count(const FString& Text) const;
	FString AllText() const;

private:
	FCaptureOutputDevice Device;
};

/** Reaches the private model-call members of the agent. */
class FSorvanixAgentTestAccess
{
public:
	static FAnthropicCallOutcome CallOnce(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages,
		TFunction<void(const FString&)> OnText = nullptr, TFunction<void(const FString&)> OnThinking = nullptr,
		TFunction<void(const FString&)> OnThinkingDelta = nullptr);
	static FAnthropicCallOutcome CallWithRetry(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages,
		TFunction<void(const FString&)> OnText = nullptr, TFunction<void(const FString&)> OnThinking = nullptr,
		TFunction<void(const FString&)> OnThinkingDelta = nullptr, TFunction<void()> OnAttemptDiscarded = nullptr);
	static void SetPrompt(FSorvanixAgent& Agent, const FString& SystemPrompt, const TArray<TSharedPtr<FJsonValue>>& Tools);
	static void SetStallLimit(FSorvanixAgent& Agent, double Seconds);
	static void SetRequestTimeLimit(FSorvanixAgent& Agent, double Seconds);
	static const FSorvanixAgentConfig& Config(const FSorvanixAgent& Agent);
	static FProcHandle RunningChild(FSorvanixAgent& Agent);
};

/** The scripted mock model service, one process for the whole suite. */
class FMockModels : public FSorvanMockModels
{
public:
	/** Starts it on first use; null when it cannot be started. */
	static FMockModels* Get();

	/** The recorded requests. */
	TArray<TSharedPtr<FJsonValue>> Requests();
	int32 PendingReplies();

	/** Whether Get has been called, so that the suite's end knows to stop it. */
	static inline bool bStarted = false;
};

/** User messages and a tool definition used across the suites. */
TArray<TSharedPtr<FJsonValue>> MakeConversation(std::initializer_list<const char*> RoleContentPairs);
TSharedPtr<FJsonValue> MakeTool(const char* Name, const char* Description);
