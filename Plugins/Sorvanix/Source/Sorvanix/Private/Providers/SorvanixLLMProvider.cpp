/*
 * Picks a model id's wire protocol from its lowercased text: OpenAI prefixes are tried first, then
 * "minimax-", and any other id, empty included, gets the Anthropic provider. An id containing
 * "codex" anywhere also makes an OpenAI run send the Codex proxy's key.
 */
#include "Providers/SorvanixLLMProvider.h"

#include "Providers/SorvanixAnthropicProvider.h"
#include "Providers/SorvanixMinimaxProvider.h"
#include "Providers/SorvanixOpenAIProvider.h"

bool IsOpenAIModel(const FString& ModelId)
{
	const FString Id = ModelId.ToLower();
	// Compared case-sensitively against the lowercased id, so "GPT-4o" matches "gpt-" and
	// "o3-mini" matches "o3".
	static const TCHAR* const Prefixes[] = { TEXT("gpt-"), TEXT("gpt5"), TEXT("o3"), TEXT("o4"), TEXT("codex") };
	for (const TCHAR* Prefix : Prefixes)
	{
		if (Id.StartsWith(Prefix, ESearchCase::CaseSensitive))
		{
			return true;
		}
	}
	return false;
}

bool IsMinimaxModel(const FString& ModelId)
{
	return ModelId.ToLower().StartsWith(TEXT("minimax-"), ESearchCase::CaseSensitive);
}

bool IsCodexModelId(const FString& ModelId)
{
	return ModelId.ToLower().Contains(TEXT("codex"), ESearchCase::CaseSensitive);
}

const FString& GetOpenAIRunKey(const FSorvanixAgentConfig& Config)
{
	return IsCodexModelId(Config.Model) ? Config.CodexProxyKey : Config.OpenAIApiKey;
}

TUniquePtr<ILLMProvider> MakeProviderForModel(const FString& ModelId)
{
	if (IsOpenAIModel(ModelId))
	{
		return MakeUnique<FOpenAIProvider>();
	}
	if (IsMinimaxModel(ModelId))
	{
		return MakeUnique<FMinimaxProvider>();
	}
	return MakeUnique<FAnthropicProvider>();
}
