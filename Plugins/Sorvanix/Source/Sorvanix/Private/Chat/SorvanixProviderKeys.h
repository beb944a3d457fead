#pragma once

#include "CoreMinimal.h"
#include "Agent/SorvanixAgentConfig.h"

/** Which key a model's provider needs; the one rule for every place that asks whether a key is there. */
namespace SorvanixProviderKeys
{
	/** The key field a model's run sends. A Codex id goes through the local proxy, whose key is its own. */
	enum class EKeyOwner : uint8
	{
		Anthropic,
		OpenAI,
		CodexProxy,
		Minimax,
	};

	/** The key a model needs: its owner, the provider's name for messages and the variable that sets it. */
	struct FRequiredKey
	{
		EKeyOwner Owner = EKeyOwner::Anthropic;
		const TCHAR* ProviderName = TEXT("Anthropic");
		const TCHAR* Variable = TEXT("ANTHROPIC_API_KEY");
	};

	FRequiredKey DescribeRequiredKey(const FString& Model);

	/** The configuration's field of Owner's key. */
	const FString& KeyField(const FSorvanixAgentConfig& Config, EKeyOwner Owner);
	FString& KeyField(FSorvanixAgentConfig& Config, EKeyOwner Owner);

	/** The key field that a run of Config.Model needs, and the provider's name for messages. */
	const FString& GetRequiredKey(const FSorvanixAgentConfig& Config, const TCHAR*& OutProviderName);

	/** The required key of Config.Model is set. */
	bool HasRequiredKey(const FSorvanixAgentConfig& Config);

	/** The local API's "no_api_key" text for Config.Model: names the provider and the variable its route reads. */
	FString MissingKeyMessage(const FSorvanixAgentConfig& Config);
}
