#pragma once

#include "CoreMinimal.h"
#include "Providers/SorvanixReasoningTypes.h"

/**
 * Everything an agent run needs to know before it starts. The module holds the live copy; each run
 * takes its own copy and never writes back (only the run's MaxTokens moves during the run).
 */
struct FSorvanixAgentConfig
{
	FString AnthropicApiKey;
	FString OpenAIApiKey;
	FString MinimaxApiKey;
	FString CodexProxyUrl = TEXT("http://localhost:8080");
	/** No built-in proxy key: a key that ships with the program is no secret. */
	FString CodexProxyKey;
	FString Model = TEXT("claude-sonnet-4-6");
	FString ApiBaseUrl = TEXT("https://api.anthropic.com");
	int32 MaxSteps = 128;
	int32 MaxTokens = 4096;
	float Temperature = 1.0f;
	int32 ToolResultMaxChars = 30000;
	int32 TurnTokensDefault = 4096;
	int32 TurnTokensAfterWrite = 2048;
	int32 TurnTokensAfterRead = 8192;
	bool bAdaptiveMaxTokens = true;
	int32 ThinkingMinTokens = 16384;
	int32 MaxTokensCeiling = 32000;
	int32 MaxContinuations = 3;
	bool bFastMode = false;
	EThinkingMode ThinkingMode = EThinkingMode::Adaptive;
	int32 ThinkingBudgetTokens = 10000;
	EEffortLevel EffortLevel = EEffortLevel::Medium;
	bool bOnboardingDismissed = false;
	bool bCodexNoticeSeen = false;
	FString PlanEditor;
	int32 MaxRetries = 5;
	double RetryBaseDelayMs = 500.0;
	double RetryMaxDelayMs = 32000.0;
	double RetryJitter = 0.25;
	float TrimThreshold = 0.9f;

	/** The service keys this configuration holds (unset ones empty), for the scrubber. */
	TArray<FString> ServiceKeys() const { return {AnthropicApiKey, OpenAIApiKey, MinimaxApiKey, CodexProxyKey}; }
};
