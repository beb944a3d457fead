#pragma once

#include "CoreMinimal.h"
#include "SorvanixLLMProvider.h"

/** The Anthropic Messages API. */
class FAnthropicProvider : public ILLMProvider
{
public:
	virtual FString GetName() const override { return TEXT("anthropic"); }
	virtual int32 CacheTtlSeconds() const override { return 300; }
	virtual TSharedPtr<FJsonObject> BuildRequestBody(const FSorvanixAgentConfig& Config,
		const TArray<TSharedPtr<FJsonValue>>& Messages, const TArray<TSharedPtr<FJsonValue>>& Tools,
		const FString& SystemPrompt, FLLMRequestShape& OutShape) const override;
	virtual FString GetEndpointUrl(const FSorvanixAgentConfig& Config) const override;
	virtual TArray<FString> GetExtraCurlHeaders(const FSorvanixAgentConfig& Config, const FLLMRequestShape& Shape) const override;
	virtual TSharedPtr<FLLMStreamParser> CreateStreamParser() const override;
	virtual void ParseErrorBody(const TSharedPtr<FJsonObject>& Body, FAnthropicCallOutcome& Out) const override;

	/**
	 * Keeps exactly one moving prompt-cache mark in the conversation, on the newest content block.
	 * Edits the shared message objects in place.
	 */
	static void ApplyCacheBreakpoint(const TArray<TSharedPtr<FJsonValue>>& Messages);

	/** A new {"type": "ephemeral"} object. */
	static TSharedPtr<FJsonObject> MakeCacheMark();
};
