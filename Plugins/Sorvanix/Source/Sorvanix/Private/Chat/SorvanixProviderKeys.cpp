/*
 * Maps a model id to the configuration field that holds the API key its route reads, so the key
 * check and the missing-key message always agree. DescribeRequiredKey picks the owner, the
 * provider name and the environment variable. KeyField turns that owner into a reference to the
 * matching field of the configuration. GetRequiredKey, HasRequiredKey and MissingKeyMessage all go
 * through these two.
 */
#include "Chat/SorvanixProviderKeys.h"

#include "Providers/SorvanixLLMProvider.h"

SorvanixProviderKeys::FRequiredKey SorvanixProviderKeys::DescribeRequiredKey(const FString& Model)
{
	// The Codex test runs only for ids the first test accepts; such an id then needs the proxy key
	// instead of its provider's own.
	if (IsOpenAIModel(Model))
	{
		return IsCodexModelId(Model) ? FRequiredKey{ EKeyOwner::CodexProxy, TEXT("Codex proxy"), TEXT("SORVANIX_CODEX_PROXY_KEY") }
									 : FRequiredKey{ EKeyOwner::OpenAI, TEXT("OpenAI"), TEXT("OPENAI_API_KEY") };
	}
	if (IsMinimaxModel(Model))
	{
		return { EKeyOwner::Minimax, TEXT("MiniMax"), TEXT("MINIMAX_API_KEY") };
	}
	// Any other model, an empty id included, gets the struct's defaults: the default owner, its
	// name and its variable.
	return {};
}

const FString& SorvanixProviderKeys::KeyField(const FSorvanixAgentConfig& Config, EKeyOwner Owner)
{
	switch (Owner)
	{
	case EKeyOwner::OpenAI:
		return Config.OpenAIApiKey;
	case EKeyOwner::CodexProxy:
		return Config.CodexProxyKey;
	case EKeyOwner::Minimax:
		return Config.MinimaxApiKey;
	default:
		return Config.AnthropicApiKey;
	}
}

FString& SorvanixProviderKeys::KeyField(FSorvanixAgentConfig& Config, EKeyOwner Owner)
{
	// The cast only removes the const that the call itself added, so the caller can write the
	// field through the returned reference.
	return const_cast<FString&>(KeyField(static_cast<const FSorvanixAgentConfig&>(Config), Owner));
}

const FString& SorvanixProviderKeys::GetRequiredKey(const FSorvanixAgentConfig& Config, const TCHAR*& OutProviderName)
{
	const FRequiredKey Required = DescribeRequiredKey(Config.Model);
	OutProviderName = Required.ProviderName;
	return KeyField(Config, Required.Owner);
}

bool SorvanixProviderKeys::HasRequiredKey(const FSorvanixAgentConfig& Config)
{
	const TCHAR* ProviderName = nullptr;
	return !GetRequiredKey(Config, ProviderName).IsEmpty();
}

FString SorvanixProviderKeys::MissingKeyMessage(const FSorvanixAgentConfig& Config)
{
	const FRequiredKey Required = DescribeRequiredKey(Config.Model);
	return FString::Printf(TEXT("No %s API key configured. Open Settings in the Sorvan panel (or set the %s environment variable)."),
		Required.ProviderName, Required.Variable);
}
