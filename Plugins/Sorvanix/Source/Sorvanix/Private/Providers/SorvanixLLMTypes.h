#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Providers/SorvanixReasoningTypes.h"

/** Members of the reply message beyond the services' own. */
namespace SorvanixReplyFields
{
	/**
	 * On a tool_use block whose arguments did not parse as a JSON object: their text as the model sent
	 * it. The block's "input" is then an empty object. Never sent back to a service.
	 */
	inline const TCHAR* const UnparsedInput = TEXT("unparsed_input");

	/**
	 * On a tool_use block whose reply ended before the call's arguments were complete: true. The block
	 * then has UnparsedInput too (the arguments that came). Never sent back to a service.
	 */
	inline const TCHAR* const CutOff = TEXT("cut_off");
}

/** Error types the model call gives failures of its own finding, beside the services' types. */
namespace SorvanixCallErrors
{
	/** A reply at status 200 that was no event stream and no error document (a network sign-in page). */
	inline const TCHAR* const NotEventStream = TEXT("not_event_stream");

	/** The service answered 200 and its event stream broke off before the reply was complete. */
	inline const TCHAR* const StreamCut = TEXT("stream_cut");
}

/** Class of a finished model request; decides retrying, waiting and what the user is told. */
enum class EAnthropicCallResult : uint8
{
	Success = 0,
	RetryableError = 1,
	NetworkUnreachable = 2,
	PromptTooLong = 3,
	MaxTokensOverflow = 4,
	FatalError = 5,
};

/** What a request body ended up carrying; the header builder needs it to pick beta features. */
struct FLLMRequestShape
{
	bool bThinkingEnabled = false;
	bool bEffortEnabled = false;
};

/** The error type of a model request that was never sent: its body could not be written to its file. */
inline const TCHAR* const RequestFileErrorType = TEXT("request_file_unwritable");

/** The outcome of one model request. */
struct FAnthropicCallOutcome
{
	EAnthropicCallResult Result = EAnthropicCallResult::FatalError;
	TSharedPtr<FJsonObject> Response;
	int32 HttpStatus = 0;
	FString ErrorType;
	FString ErrorMessage;
	double RetryAfterSeconds = -1.0;
	int32 InputTokens = 0;
	int32 ContextLimit = 0;
	/**
	 * The service the request went to, as user texts name it: "anthropic" (also when empty), "openai",
	 * "minimax", or "codex" for the OpenAI provider's route through the local Codex proxy.
	 */
	FString ProviderName;
};

/** Prices of a model in US dollars per million tokens. */
struct FModelCost
{
	double InputPerMillion = 0.0;
	double OutputPerMillion = 0.0;
	double CacheReadPerMillion = 0.0;
	double CacheWritePerMillion = 0.0;
};

/** What the user is shown for a request that failed for good. */
struct FUserFacingError
{
	FString Message;
	TArray<FString> Suggestions;
};
