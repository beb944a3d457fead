#include "Providers/SorvanixMinimaxProvider.h"

#include "HAL/PlatformMisc.h"

namespace SorvanixMinimax
{
	static const TCHAR* const DefaultBaseUrl = TEXT("https://api.minimax.io/anthropic");
}

TSharedPtr<FJsonObject> FMinimaxProvider::BuildRequestBody(const FSorvanixAgentConfig& Config,
	const TArray<TSharedPtr<FJsonValue>>& Messages, const TArray<TSharedPtr<FJsonValue>>& Tools,
	const FString& SystemPrompt, FLLMRequestShape& OutShape) const
{
	const bool bHighspeed = Config.bFastMode && Config.Model.Equals(TEXT("MiniMax-M2.7"), ESearchCase::IgnoreCase);
	TSharedPtr<FJsonObject> Body = BeginRequestBody(Config,
		bHighspeed ? FString(TEXT("MiniMax-M2.7-highspeed")) : Config.Model, OutShape);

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
	if (Base.EndsWith(TEXT("/")))
	{
		Base.LeftChopInline(1);
	}
	return Base + TEXT("/v1/messages");
}

TArray<FString> FMinimaxProvider::GetExtraCurlHeaders(const FSorvanixAgentConfig& Config, const FLLMRequestShape& /*Shape*/) const
{
	return { FString::Printf(TEXT("Authorization: Bearer %s"), *Config.MinimaxApiKey) };
}

void FMinimaxProvider::ParseErrorBody(const TSharedPtr<FJsonObject>& Body, FAnthropicCallOutcome& Out) const
{
	// The type and the message say what went wrong; MiniMax's numeric "code" only numbers the fault
	// and must not hide a too-long prompt or an output overflow from the classification. It stands in
	// only where the body gives no type.
	if (const FJsonObject* Error = ReadErrorObject(Body, Out))
	{
		FString Type;
		if (!Error->TryGetStringField(TEXT("type"), Type) || Type.IsEmpty())
		{
			Error->TryGetStringField(TEXT("code"), Out.ErrorType);
		}
	}
}
