// Sorting a failed model request into a class, and the text a user finally sees for it.

#include "Agent/SorvanixAgent.h"

// The order of the checks decides the result. A user abort comes first, then what the error type
// and message say, and only then the transport and the status. For example, a 400 with
// invalid_request_error and "prompt is too long" gives PromptTooLong; curl exit 7 with status 0
// gives NetworkUnreachable; exit 0 with status 503 gives RetryableError; exit 0 with status 401
// gives FatalError.
EAnthropicCallResult FSorvanixAgent::ClassifyCallOutcome(int32 CurlExitCode, int32 HttpStatus, const FString& ErrorType,
	const FString& Message, bool bAborted)
{
	if (bAborted)
	{
		// A cancelled call is never retried.
		return EAnthropicCallResult::FatalError;
	}
	const bool bInvalidRequest = ErrorType.Equals(TEXT("invalid_request_error"), ESearchCase::IgnoreCase);
	if (bInvalidRequest && Message.Contains(TEXT("prompt is too long"), ESearchCase::IgnoreCase))
	{
		return EAnthropicCallResult::PromptTooLong;
	}
	if (bInvalidRequest && Message.Contains(TEXT("max_tokens"), ESearchCase::IgnoreCase)
		&& Message.Contains(TEXT("exceed context limit"), ESearchCase::IgnoreCase))
	{
		return EAnthropicCallResult::MaxTokensOverflow;
	}
	// Out-of-credit is fatal whatever the status is. Because it is tested before the status check,
	// a 429 carrying this type is not retried.
	if (ErrorType.Equals(TEXT("insufficient_quota"), ESearchCase::IgnoreCase))
	{
		return EAnthropicCallResult::FatalError;
	}
	// Context-length errors from other services are sorted with Anthropic's max_tokens overflow,
	// so they are handled the same way.
	if (ErrorType.Equals(TEXT("context_length_exceeded"), ESearchCase::IgnoreCase)
		|| Message.Contains(TEXT("maximum context length"), ESearchCase::IgnoreCase))
	{
		return EAnthropicCallResult::MaxTokensOverflow;
	}
	// In libcurl, exit codes 6 and 7 mean the host could not be resolved or could not be connected
	// to. With no status read, the service was never reached.
	if ((CurlExitCode == 6 || CurlExitCode == 7) && HttpStatus == 0)
	{
		return EAnthropicCallResult::NetworkUnreachable;
	}
	// A transfer that broke, before or after the status line, is worth another try.
	if (CurlExitCode != 0)
	{
		return EAnthropicCallResult::RetryableError;
	}
	// Only timeout, conflict, rate-limit and server statuses are retried. Any other status,
	// including status 0 with a clean exit, is fatal.
	if (HttpStatus == 408 || HttpStatus == 409 || HttpStatus == 429 || HttpStatus >= 500)
	{
		return EAnthropicCallResult::RetryableError;
	}
	return EAnthropicCallResult::FatalError;
}

namespace SorvanixCallOutcome
{
	/** How the texts for the user name each service. */
	struct FServiceWords
	{
		const TCHAR* Provider;
		const TCHAR* Unreachable;
		const TCHAR* ReachHint;
		const TCHAR* ApiHost;
		const TCHAR* Overloaded;
		const TCHAR* StatusHost;
	};

	// The first entry also serves as the fallback for unknown names.
	static const FServiceWords ServiceWords[] = {
		{ TEXT("anthropic"), TEXT("Could not reach the Anthropic API. Check your internet connection."),
			TEXT("Check your internet connection"), TEXT("api.anthropic.com"),
			TEXT("Claude is overloaded right now. This isn't your fault \u2014 please try again in a moment."), TEXT("status.anthropic.com") },
		{ TEXT("openai"), TEXT("Could not reach the OpenAI API. Check your internet connection."),
			TEXT("Check your internet connection"), TEXT("api.openai.com"),
			TEXT("The OpenAI model is overloaded right now. This isn't your fault \u2014 please try again in a moment."), TEXT("status.openai.com") },
		{ TEXT("minimax"), TEXT("Could not reach the MiniMax API. Check your internet connection."),
			TEXT("Check your internet connection"), TEXT("api.minimax.io"),
			TEXT("MiniMax is overloaded right now. This isn't your fault \u2014 please try again in a moment."), TEXT("platform.minimax.io") },
		// The OpenAI provider through the local proxy: the proxy, not the OpenAI host, was out of reach.
		{ TEXT("codex"), TEXT("Could not reach the Codex proxy. Check that it is running."),
			TEXT("Check that the Codex proxy is running"), TEXT("the address in SORVANIX_CODEX_PROXY_URL"),
			TEXT("The OpenAI model is overloaded right now. This isn't your fault \u2014 please try again in a moment."), TEXT("status.openai.com") },
	};

	// Matching ignores letter case. An empty or unknown provider name gets the Anthropic wording.
	static const FServiceWords& WordsFor(const FString& ProviderName)
	{
		for (const FServiceWords& Words : ServiceWords)
		{
			if (ProviderName.Equals(Words.Provider, ESearchCase::IgnoreCase))
			{
				return Words;
			}
		}
		return ServiceWords[0];
	}
}

// Picks the text in a fixed priority: unreachable, overloaded, not an event stream, request-file
// error, retryable, and otherwise generic. The overload test does not look at Result, so a 529
// that was classed as RetryableError still gets the overload text.
FUserFacingError FSorvanixAgent::BuildUserFacingError(const FAnthropicCallOutcome& Outcome)
{
	const SorvanixCallOutcome::FServiceWords& Words = SorvanixCallOutcome::WordsFor(Outcome.ProviderName);
	FUserFacingError Error;
	if (Outcome.Result == EAnthropicCallResult::NetworkUnreachable)
	{
		Error.Message = Words.Unreachable;
		Error.Suggestions.Add(Words.ReachHint);
		// For example, "Verify api.openai.com is reachable", or for codex "Verify the address in
		// SORVANIX_CODEX_PROXY_URL is reachable".
		Error.Suggestions.Add(FString::Printf(TEXT("Verify %s is reachable"), Words.ApiHost));
	}
	else if (Outcome.ErrorType.Equals(TEXT("overloaded_error"), ESearchCase::IgnoreCase) || Outcome.HttpStatus == 529)
	{
		Error.Message = Words.Overloaded;
		Error.Suggestions.Add(TEXT("Wait a moment and retry"));
		Error.Suggestions.Add(FString::Printf(TEXT("Check %s"), Words.StatusHost));
	}
	else if (Outcome.ErrorType.Equals(SorvanixCallErrors::NotEventStream, ESearchCase::IgnoreCase))
	{
		// Something on the way answered in the service's place; no key or prompt size changes that.
		Error.Message = Outcome.ErrorMessage;
		Error.Suggestions.Add(TEXT("Open any web page in a browser: the network may ask you to sign in first"));
		Error.Suggestions.Add(TEXT("Check the proxy and the model service's address"));
	}
	else if (Outcome.ErrorType.Equals(RequestFileErrorType, ESearchCase::CaseSensitive))
	{
		// Unlike the other type checks, this one is compared with letter case.
		Error.Message = Outcome.ErrorMessage;
		Error.Suggestions.Add(TEXT("Free disk space, or make the project's Saved folder a writable folder (not a link)"));
		Error.Suggestions.Add(TEXT("Send the message again"));
	}
	else if (Outcome.Result == EAnthropicCallResult::RetryableError)
	{
		Error.Message = Outcome.ErrorMessage;
		Error.Suggestions.Add(TEXT("Try again later"));
	}
	else
	{
		// The catch-all for fatal results that no branch above matched.
		Error.Message = Outcome.ErrorMessage;
		Error.Suggestions.Add(TEXT("Check API key"));
		Error.Suggestions.Add(TEXT("Reduce prompt size"));
		Error.Suggestions.Add(TEXT("Try again later"));
	}
	return Error;
}
