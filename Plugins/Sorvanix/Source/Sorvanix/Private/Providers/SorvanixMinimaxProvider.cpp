#include "Providers/SorvanixMinimaxProvider.h"

#include "HAL/PlatformMisc.h"

namespace SorvanixMinimax
{
	static const TCHAR* const DefaultBaseUrl = TEXT("https://api.minimax.io/anthropic");

	/**
	 * The error word of a status code in MiniMax's own "base_resp" form, in the Anthropic format's
	 * words where one fits, so that the classification reads it like the format's error types.
	 */
	static FString ErrorTypeOfStatusCode(int64 Code)
	{
		switch (Code)
		{
		case 1002:
		case 1039:
			return TEXT("rate_limit_error");
		case 1000:
		case 1013:
			return TEXT("api_error");
		case 1001:
			return TEXT("timeout_error");
		case 1004:
			return TEXT("authentication_error");
		case 1008:
			return TEXT("insufficient_quota");
		case 2013:
			return TEXT("invalid_request_error");
		default:
			return FString::Printf(TEXT("minimax_%lld"), static_cast<long long>(Code));
		}
	}

	/** A "base_resp" {status_code, status_msg} that reports a failure into Out; false when there is none. */
	static bool ReadBaseResponse(const TSharedPtr<FJsonObject>& Body, FAnthropicCallOutcome& Out)
	{
		const TSharedPtr<FJsonObject>* Status = nullptr;
		double Code = 0.0;
		if (!Body.IsValid() || !Body->TryGetObjectField(TEXT("base_resp"), Status) || !Status
			|| !(*Status)->TryGetNumberField(TEXT("status_code"), Code) || Code == 0.0)
		{
			return false;
		}
		Out.Response = Body;
		Out.ErrorType = ErrorTypeOfStatusCode(static_cast<int64>(Code));
		(*Status)->TryGetStringField(TEXT("status_msg"), Out.ErrorMessage);
		return true;
	}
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

FSorvanixServiceRequest::FHeader FMinimaxProvider::GetAuthHeader(const FSorvanixAgentConfig& Config) const
{
	return {TEXT("Authorization"), TEXT("Bearer ") + Config.MinimaxApiKey};
}

TArray<FSorvanixServiceRequest::FHeader> FMinimaxProvider::GetExtraHeaders(const FSorvanixAgentConfig& /*Config*/, const FLLMRequestShape& /*Shape*/) const
{
	return {};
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
		return;
	}
	// The service's native form, which it also answers with status 200.
	SorvanixMinimax::ReadBaseResponse(Body, Out);
}
