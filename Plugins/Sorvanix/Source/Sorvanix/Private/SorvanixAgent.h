#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/CriticalSection.h"
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "Logging/LogMacros.h"
#include "Misc/Optional.h"
#include "Templates/Function.h"
#include "Templates/UniquePtr.h"
#include "SorvanixAgentConfig.h"
#include "SorvanixLLMProvider.h"
#include "SorvanixLLMTypes.h"

#include <atomic>

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixAgent, Log, All);

/** The object as condensed JSON text: one line, members in the order they were added. */
FString JsonToString(const TSharedPtr<FJsonObject>& Object);

/**
 * One agent run. This shell holds what the model call needs (configuration copy, provider, abort
 * flag, the running child) plus the static model registry; the run loop builds on it.
 */
class FSorvanixAgent
{
public:
	/** One row of the model picker. */
	struct FModelAliasInfo
	{
		FString Alias;
		FString ModelId;
		FString DisplayName;
		int32 ContextWindow = 0;
		FString Tier;
		FString RecommendedEffort;
	};

	explicit FSorvanixAgent(const FSorvanixAgentConfig& InConfig);
	~FSorvanixAgent();

	FSorvanixAgent(const FSorvanixAgent&) = delete;
	FSorvanixAgent& operator=(const FSorvanixAgent&) = delete;

	/** Callable from any thread: ends the running request and any retry wait at once. */
	void Abort();
	bool IsAbortRequested() const { return bAbortRequested.load(); }

	const FSorvanixAgentConfig& GetConfig() const { return Config; }
	const ILLMProvider& GetProvider() const { return *Provider; }

	// Model registry.
	static FString ResolveModelAlias(const FString& ModelName);
	static TArray<FModelAliasInfo> GetAvailableModels();
	static bool AreDevModelsVisible();
	static int32 GetModelContextLimit(const FString& Model);
	static FModelCost GetModelCost(const FString& Model, bool bFastMode);
	static FString GetModelDisplayName(const FString& Model);

	// Capabilities.
	static bool ModelSupportsThinking(const FString& Model);
	static bool ModelSupportsAdaptiveThinking(const FString& Model);
	static bool ModelSupportsExtendedThinking(const FString& Model);
	static bool ModelNeedsLegacyThinkingBetas(const FString& Model);
	static bool ModelAcceptsSamplingParams(const FString& Model);
	static bool ModelSupportsEffort(const FString& Model);
	static bool ModelSupportsExtendedEffortLevels(const FString& Model);
	static bool ModelSupportsFastMode(const FString& Model);
	static bool ModelSupportsMidConversationSystem(const FString& Model);
	static TSharedPtr<FJsonValue> MakeSystemMessage(const FString& Text);

	// Effort and thinking words.
	static FString EffortLevelToString(EEffortLevel Level);
	static TOptional<EEffortLevel> StringToEffortLevel(const FString& Text);
	static FString GetEffortLevelDisplayName(EEffortLevel Level);
	static FString ThinkingModeToString(EThinkingMode Mode);
	static EThinkingMode StringToThinkingMode(const FString& Text);
	static FString GetThinkingModeDisplayName(EThinkingMode Mode);

	// Request shaping.
	static void ApplyModelRequestShape(TSharedPtr<FJsonObject>& Body, const FSorvanixAgentConfig& InConfig,
		bool& bOutThinkingEnabled, bool& bOutEffortEnabled);
	static FString BuildAnthropicBetaHeader(const FSorvanixAgentConfig& InConfig, bool bThinkingEnabled, bool bEffortEnabled);

	// Outcomes.
	static EAnthropicCallResult ClassifyCallOutcome(int32 CurlExitCode, int32 HttpStatus, const FString& ErrorType,
		const FString& Message, bool bAborted);
	static FUserFacingError BuildUserFacingError(const FAnthropicCallOutcome& Outcome);
	static double ComputeRetryDelay(int32 Attempt, const FSorvanixAgentConfig& InConfig, double RetryAfterSeconds);
	static int32 GetMaxRetriesForResult(EAnthropicCallResult Result, const FSorvanixAgentConfig& InConfig);

private:
	friend class FSorvanixAgentTestAccess;

	FAnthropicCallOutcome CallLLMOnce(const TArray<TSharedPtr<FJsonValue>>& Messages,
		TFunction<void(const FString&)> OnTextDelta, TFunction<void(const FString&)> OnThinking,
		TFunction<void(const FString&)> OnThinkingDelta);
	FAnthropicCallOutcome CallLLMWithRetry(const TArray<TSharedPtr<FJsonValue>>& Messages,
		TFunction<void(const FString&)> OnTextDelta, TFunction<void(const FString&)> OnThinking,
		TFunction<void(const FString&)> OnThinkingDelta);

	/** What one curl child did. */
	struct FCurlRun
	{
		bool bStarted = false;
		bool bStalled = false;
		int32 ExitCode = -1;
		FString StdOut;
		FString StdErr;
	};

	/**
	 * Runs curl with Args, feeding ConfigText (the header lines) on its standard input; polls until it
	 * ends, the run is aborted or ReplyPath stops growing for StallLimitSeconds.
	 */
	FCurlRun RunCurlChild(const TArray<FString>& Args, const FString& ConfigText, const FString& ReplyPath);

	/** Fills Result and the overflow numbers of a failed request from its type, message and status. */
	void ClassifyFailure(FAnthropicCallOutcome& Outcome, int32 ExitCode, bool bInStream) const;

	/** Sleeps up to Seconds; returns early (false) as soon as the run is aborted. */
	bool WaitUnlessAborted(double Seconds);

	FSorvanixAgentConfig Config;
	TUniquePtr<ILLMProvider> Provider;
	/** Written by Abort on any thread, read by the model call between polls. */
	std::atomic<bool> bAbortRequested{ false };
	/** Held only while CurlProcess is stored, cleared or terminated. */
	FCriticalSection ProcessLock;
	FProcHandle CurlProcess;
	/** Manual-reset; triggered by Abort so that waits end at once. */
	FEvent* AbortEvent = nullptr;

	FString SystemPrompt;
	FString CompactPrompt;
	TArray<TSharedPtr<FJsonValue>> ActiveTools;

	/** A transfer that delivers no byte for this long is ended (long streamed replies are not cut). */
	double StallLimitSeconds = 120.0;
};
