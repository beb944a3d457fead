#pragma once

#include "CoreMinimal.h"
#include "Agent/SorvanixAgentConfig.h"

/** Which key a model's provider needs; the one rule for every place that asks whether a key is there. */
namespace SorvanixProviderKeys
{
	/**
	 * The key field that a run of Config.Model needs, and the provider's name for messages: the
	 * proxy key for a Codex id, the OpenAI key for other OpenAI ids, the MiniMax key, else Anthropic's.
	 */
	const FString& GetRequiredKey(const FSorvanixAgentConfig& Config, const TCHAR*& OutProviderName);

	/** The required key of Config.Model is set. */
	bool HasRequiredKey(const FSorvanixAgentConfig& Config);
}
