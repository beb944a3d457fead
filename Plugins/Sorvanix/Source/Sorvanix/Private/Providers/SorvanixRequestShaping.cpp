// Maps the user's thinking, effort and temperature settings onto the keys an Anthropic-shaped body
// accepts for the configured model, and onto the beta header that goes with them.

#include "Agent/SorvanixAgent.h"

#include "Math/UnrealMathUtility.h"

namespace SorvanixRequestShaping
{
	/** The service refuses budgets below this. */
	static constexpr int32 MinThinkingBudget = 1024;
}

// Both flags start false, and each is set only when its key is actually written, so the beta
// header built from them never announces a feature the body lacks.
void FSorvanixAgent::ApplyModelRequestShape(TSharedPtr<FJsonObject>& Body, const FSorvanixAgentConfig& InConfig,
	bool& bOutThinkingEnabled, bool& bOutEffortEnabled)
{
	bOutThinkingEnabled = false;
	bOutEffortEnabled = false;

	const FString& Model = InConfig.Model;
	const FString LowerId = Model.ToLower();
	// The id is lowercased once, so both checks ignore case. A "mythos-5" id asks for thinking,
	// preferring adaptive, even when ThinkingMode is Disabled.
	const bool bMythos = LowerId.Contains(TEXT("mythos-5"), ESearchCase::CaseSensitive);
	const bool bMinimax = LowerId.StartsWith(TEXT("minimax-"), ESearchCase::CaseSensitive);

	if ((InConfig.ThinkingMode != EThinkingMode::Disabled || bMythos) && ModelSupportsThinking(Model))
	{
		TSharedPtr<FJsonObject> Thinking = MakeShared<FJsonObject>();
		bool bPlaced = true;
		if ((InConfig.ThinkingMode == EThinkingMode::Adaptive || bMythos) && ModelSupportsAdaptiveThinking(Model))
		{
			Thinking->SetStringField(TEXT("type"), TEXT("adaptive"));
			// The summarized display is added only for models without extended thinking, and never
			// for "minimax-" ids.
			if (!ModelSupportsExtendedThinking(Model) && !bMinimax)
			{
				Thinking->SetStringField(TEXT("display"), TEXT("summarized"));
			}
		}
		else if (ModelSupportsExtendedThinking(Model))
		{
			// Example: a budget of 8000 with MaxTokens 4096 gives min(8000, 4095) = 4095, which is
			// already at least 1024, and 4095 < 4096, so it is placed. With MaxTokens 1024 the
			// result is raised to 1024, which is not below 1024, so thinking is left out.
			const int32 Budget = FMath::Max(FMath::Min(InConfig.ThinkingBudgetTokens, InConfig.MaxTokens - 1),
				SorvanixRequestShaping::MinThinkingBudget);
			if (Budget < InConfig.MaxTokens)
			{
				Thinking->SetStringField(TEXT("type"), TEXT("enabled"));
				Thinking->SetNumberField(TEXT("budget_tokens"), Budget);
			}
			else
			{
				// The service wants 1024 <= budget < max_tokens; with no such budget it would refuse the body.
				UE_LOG(LogSorvanixAgent, Verbose, TEXT("Model '%s' has no room for a thinking budget below max_tokens %d; omitting thinking field"),
					*Model, InConfig.MaxTokens);
				bPlaced = false;
			}
		}
		else if (ModelSupportsAdaptiveThinking(Model))
		{
			UE_LOG(LogSorvanixAgent, Verbose, TEXT("Model '%s' does not support extended thinking; falling back to adaptive thinking"), *Model);
			Thinking->SetStringField(TEXT("type"), TEXT("adaptive"));
			if (!bMinimax)
			{
				Thinking->SetStringField(TEXT("display"), TEXT("summarized"));
			}
		}
		else
		{
			UE_LOG(LogSorvanixAgent, Verbose, TEXT("Model '%s' does not support any thinking mode; omitting thinking field"), *Model);
			bPlaced = false;
		}
		if (bPlaced)
		{
			Body->SetObjectField(TEXT("thinking"), Thinking);
			bOutThinkingEnabled = true;
		}
	}

	// Temperature is sent only when no thinking object was placed and the model accepts sampling
	// keys.
	if (!bOutThinkingEnabled && ModelAcceptsSamplingParams(Model))
	{
		Body->SetNumberField(TEXT("temperature"), static_cast<double>(InConfig.Temperature));
	}

	if (ModelSupportsEffort(Model))
	{
		EEffortLevel Level = InConfig.EffortLevel;
		// XHigh and Max fall back to high on models without the extended effort levels.
		if ((Level == EEffortLevel::XHigh || Level == EEffortLevel::Max) && !ModelSupportsExtendedEffortLevels(Model))
		{
			UE_LOG(LogSorvanixAgent, Verbose, TEXT("Model '%s' does not support effort level '%s'; downgrading to 'high'"),
				*Model, *EffortLevelToString(Level));
			Level = EEffortLevel::High;
		}
		TSharedPtr<FJsonObject> OutputConfig = MakeShared<FJsonObject>();
		OutputConfig->SetStringField(TEXT("effort"), EffortLevelToString(Level));
		Body->SetObjectField(TEXT("output_config"), OutputConfig);
		bOutEffortEnabled = true;
	}
}

// Builds a comma-separated beta list from the flags ApplyModelRequestShape returned. Both flags
// off, or a model that needs neither beta, gives an empty string.
FString FSorvanixAgent::BuildAnthropicBetaHeader(const FSorvanixAgentConfig& InConfig, bool bThinkingEnabled, bool bEffortEnabled)
{
	FString Betas;
	if (bThinkingEnabled && ModelNeedsLegacyThinkingBetas(InConfig.Model))
	{
		Betas = TEXT("interleaved-thinking-2025-05-14");
	}
	if (bEffortEnabled && !ModelSupportsExtendedEffortLevels(InConfig.Model))
	{
		if (!Betas.IsEmpty())
		{
			Betas += TEXT(",");
		}
		Betas += TEXT("effort-2025-11-24");
	}
	return Betas;
}
