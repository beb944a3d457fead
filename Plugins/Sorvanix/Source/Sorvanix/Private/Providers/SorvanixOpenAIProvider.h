/*
 * Declares the OpenAI provider behind the shared ILLMProvider interface. It reports the name
 * "openai" and returns 300 from CacheTtlSeconds, while body building, endpoint, headers, stream
 * parsing and error reading are defined in its source file in the Responses format. GetServiceName
 * says "codex" for the ids IsCodexModelId accepts, the same test that GetEndpointUrl uses to pick
 * the proxy. TranslateMessage is static, so single messages can be converted without a provider
 * object.
 */
#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"
#include "Providers/SorvanixLLMProvider.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixOpenAIProvider, Log, All);

/** The OpenAI Responses API, directly or through the local Codex proxy (ids containing "codex"). */
class FOpenAIProvider : public ILLMProvider
{
public:
	virtual FString GetName() const override { return TEXT("openai"); }
	virtual int32 CacheTtlSeconds() const override { return 300; }
	virtual TSharedPtr<FJsonObject> BuildRequestBody(const FSorvanixAgentConfig& Config,
		const TArray<TSharedPtr<FJsonValue>>& Messages, const TArray<TSharedPtr<FJsonValue>>& Tools,
		const FString& SystemPrompt, FLLMRequestShape& OutShape) const override;
	virtual FString GetEndpointUrl(const FSorvanixAgentConfig& Config) const override;
	virtual FSorvanixServiceRequest::FHeader GetAuthHeader(const FSorvanixAgentConfig& Config) const override;
	virtual TArray<FSorvanixServiceRequest::FHeader> GetExtraHeaders(const FSorvanixAgentConfig& Config, const FLLMRequestShape& Shape) const override;
	virtual TSharedPtr<FLLMStreamParser> CreateStreamParser() const override;
	virtual void ParseErrorBody(const TSharedPtr<FJsonObject>& Body, FAnthropicCallOutcome& Out) const override;
	virtual FString GetServiceName(const FSorvanixAgentConfig& Config) const override
	{
		return IsCodexModelId(Config.Model) ? FString(TEXT("codex")) : GetName();
	}

	/** Appends the Responses input items of one conversation message. */
	static void TranslateMessage(const TSharedPtr<FJsonObject>& Message, TArray<TSharedPtr<FJsonValue>>& InOutInput);
};
