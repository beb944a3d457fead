#pragma once

#include "CoreMinimal.h"
#include "Providers/SorvanixLLMProvider.h"

/**
 * What every service speaking the Anthropic Messages format shares: the reply stream, the cache
 * lifetime, the error object and the head of the request body.
 */
class FAnthropicFormatProvider : public ILLMProvider
{
public:
	virtual int32 CacheTtlSeconds() const override { return 300; }
	virtual TSharedPtr<FLLMStreamParser> CreateStreamParser() const override;
	virtual void ParseErrorBody(const TSharedPtr<FJsonObject>& Body, FAnthropicCallOutcome& Out) const override;

protected:
	/** "model", "max_tokens", "stream" and the model's thinking/effort fields, in that order. */
	static TSharedPtr<FJsonObject> BeginRequestBody(const FSorvanixAgentConfig& Config, const FString& Model,
		FLLMRequestShape& OutShape);

	/** Keeps the body and reads "type" and "message" of its "error" object; that object, or null. */
	static const FJsonObject* ReadErrorObject(const TSharedPtr<FJsonObject>& Body, FAnthropicCallOutcome& Out);
};

/** The Anthropic Messages API. */
class FAnthropicProvider : public FAnthropicFormatProvider
{
public:
	virtual FString GetName() const override { return TEXT("anthropic"); }
	virtual TSharedPtr<FJsonObject> BuildRequestBody(const FSorvanixAgentConfig& Config,
		const TArray<TSharedPtr<FJsonValue>>& Messages, const TArray<TSharedPtr<FJsonValue>>& Tools,
		const FString& SystemPrompt, FLLMRequestShape& OutShape) const override;
	virtual FString GetEndpointUrl(const FSorvanixAgentConfig& Config) const override;
	virtual FSorvanixServiceRequest::FHeader GetAuthHeader(const FSorvanixAgentConfig& Config) const override;
	virtual TArray<FSorvanixServiceRequest::FHeader> GetExtraHeaders(const FSorvanixAgentConfig& Config, const FLLMRequestShape& Shape) const override;

	/**
	 * Keeps exactly one moving prompt-cache mark in the conversation, on the newest content block.
	 * Edits the shared message objects in place.
	 */
	static void ApplyCacheBreakpoint(const TArray<TSharedPtr<FJsonValue>>& Messages);

	/** A new {"type": "ephemeral"} object. */
	static TSharedPtr<FJsonObject> MakeCacheMark();
};
