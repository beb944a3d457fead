/*
 * MiniMax's endpoint takes the Anthropic message format, so this provider inherits the rest of
 * FAnthropicFormatProvider. It changes only how a request is built, addressed and authenticated,
 * and how a failure body is read, including MiniMax's own "base_resp" form.
 */
#pragma once

#include "CoreMinimal.h"
#include "Providers/SorvanixAnthropicProvider.h"

/** MiniMax's Anthropic-compatible Messages endpoint. */
class FMinimaxProvider : public FAnthropicFormatProvider
{
public:
	/* The failure texts in the model call match this name to say "MiniMax API". */
	virtual FString GetName() const override { return TEXT("minimax"); }
	virtual TSharedPtr<FJsonObject> BuildRequestBody(const FSorvanixAgentConfig& Config,
		const TArray<TSharedPtr<FJsonValue>>& Messages, const TArray<TSharedPtr<FJsonValue>>& Tools,
		const FString& SystemPrompt, FLLMRequestShape& OutShape) const override;
	virtual FString GetEndpointUrl(const FSorvanixAgentConfig& Config) const override;
	virtual FSorvanixServiceRequest::FHeader GetAuthHeader(const FSorvanixAgentConfig& Config) const override;
	virtual TArray<FSorvanixServiceRequest::FHeader> GetExtraHeaders(const FSorvanixAgentConfig& Config, const FLLMRequestShape& Shape) const override;
	virtual void ParseErrorBody(const TSharedPtr<FJsonObject>& Body, FAnthropicCallOutcome& Out) const override;
};
