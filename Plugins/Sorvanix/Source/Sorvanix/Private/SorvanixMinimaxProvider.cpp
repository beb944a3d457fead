/*
 * Adapter for a service that accepts Anthropic-style message requests. It builds the streaming
 * request body, takes the endpoint from an environment variable or a built-in base, supplies the
 * bearer header, reuses the Anthropic stream parser, and reads error bodies into the call outcome.
 */
#include "SorvanixMinimaxProvider.h"

#include "AnthropicSSEParser.h"
#include "HAL/PlatformMisc.h"
#include "SorvanixAgent.h"

namespace SorvanixMinimax
{
	static const TCHAR* const DefaultBaseUrl = TEXT("https://api.minimax.io/anthropic");
}

TSharedPtr<FJsonObject> FMinimaxProvider::BuildRequestBody(const FSorvanixAgentConfig& Config,
	const TArray<TSharedPtr<FJsonValue>>& Messages, const TArray<TSharedPtr<FJsonValue>>& Tools,
	const FString& SystemPrompt, FLLMRequestShape& OutShape) const
{
	TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	// The high-speed variant replaces only this one model name, matched case-insensitively, and
	// only in fast mode.
	const bool bHighspeed = Config.bFastMode && Config.Model.Equals(TEXT("MiniMax-M2.7"), ESearchCase::IgnoreCase);
	Body->SetStringField(TEXT("model"), bHighspeed ? FString(TEXT("MiniMax-M2.7-highspeed")) : Config.Model);
	Body->SetNumberField(TEXT("max_tokens"), Config.MaxTokens);
	Body->SetBoolField(TEXT("stream"), true);

	bool bThinking = false;
	bool bEffort = false;
	// Fills in the thinking and effort fields and reports which were set. OutShape carries them
	// back to the caller.
	FSorvanixAgent::ApplyModelRequestShape(Body, Config, bThinking, bEffort);
	OutShape.bThinkingEnabled = bThinking;
	OutShape.bEffortEnabled = bEffort;

	Body->SetStringField(TEXT("system"), SystemPrompt);
	Body->SetArrayField(TEXT("tools"), Tools);
	Body->SetArrayField(TEXT("messages"), Messages);
	return Body;
}

FString FMinimaxProvider::GetEndpointUrl(const FSorvanixAgentConfig& /*Config*/) const
{
	FString Base = FPlatformMisc::GetEnvironmentVariable(TEXT("MINIMAX_BASE_URL"));
	if (Base.IsEmpty())
	{
		Base = SorvanixMinimax::DefaultBaseUrl;
	}
	// One trailing slash is dropped so that a base ending in "/" does not produce "//v1/messages".
	if (Base.EndsWith(TEXT("/")))
	{
		Base.LeftChopInline(1);
	}
	// Only the base is configurable; the path is always appended.
	return Base + TEXT("/v1/messages");
}

TArray<FString> FMinimaxProvider::GetExtraCurlHeaders(const FSorvanixAgentConfig& Config, const FLLMRequestShape& /*Shape*/) const
{
	// CallLLMOnce refuses any header line holding a line break, so a key with one stops the call.
	return { FString::Printf(TEXT("Authorization: Bearer %s"), *Config.MinimaxApiKey) };
}

TSharedPtr<FLLMStreamParser> FMinimaxProvider::CreateStreamParser() const
{
	return MakeShared<FAnthropicStreamParser>();
}

void FMinimaxProvider::ParseErrorBody(const TSharedPtr<FJsonObject>& Body, FAnthropicCallOutcome& Out) const
{
	if (!Body.IsValid())
	{
		return;
	}
	Out.Response = Body;
	const TSharedPtr<FJsonObject>* Error = nullptr;
	if (Body->TryGetObjectField(TEXT("error"), Error) && Error)
	{
		(*Error)->TryGetStringField(TEXT("type"), Out.ErrorType);
		(*Error)->TryGetStringField(TEXT("code"), Out.ErrorType);
		(*Error)->TryGetStringField(TEXT("message"), Out.ErrorMessage);
	}
}
