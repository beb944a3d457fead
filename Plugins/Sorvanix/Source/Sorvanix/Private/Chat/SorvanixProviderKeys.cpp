#include "Chat/SorvanixProviderKeys.h"

#include "Providers/SorvanixLLMProvider.h"

const FString& SorvanixProviderKeys::GetRequiredKey(const FSorvanixAgentConfig& Config, const TCHAR*& OutProviderName)
{
	if (IsOpenAIModel(Config.Model))
	{
		OutProviderName = TEXT("OpenAI");
		// A Codex id goes through the local proxy, whose key is its own.
		return GetOpenAIRunKey(Config);
	}
	if (IsMinimaxModel(Config.Model))
	{
		OutProviderName = TEXT("MiniMax");
		return Config.MinimaxApiKey;
	}
	OutProviderName = TEXT("Anthropic");
	return Config.AnthropicApiKey;
}

bool SorvanixProviderKeys::HasRequiredKey(const FSorvanixAgentConfig& Config)
{
	const TCHAR* ProviderName = nullptr;
	return !GetRequiredKey(Config, ProviderName).IsEmpty();
}
