// Repeats a model request while its class allows, with exponential back-off and jitter, and lowers
// the output limit after a context overflow. Waits end at once when the run is aborted.

#include "Agent/SorvanixAgent.h"

#include "Math/UnrealMathUtility.h"

#include <cstdlib>

namespace SorvanixModelRetry
{
	// Fixed wait before retrying a NetworkUnreachable result, used in place of the computed
	// back-off.
	static constexpr double UnreachableWaitSeconds = 1.0;
	static constexpr double MinWaitSeconds = 0.1;
	// Tokens held back below the context limit when the output limit is shrunk after an overflow.
	static constexpr int32 OverflowMargin = 1000;
	// Smallest output limit worth retrying with; a shrink that would go lower ends the run
	// instead.
	static constexpr int32 MinOutputTokens = 3000;
}

// Attempt is the zero-based retry index. Example with base 1000 ms, max 8000 ms, jitter 0.25:
// attempt 2 gives 2^2 × 1 s = 4 s, under the cap, plus up to 1 s of jitter; attempt 5 gives 32 s,
// capped to 8 s, then up to 10 s with jitter.
double FSorvanixAgent::ComputeRetryDelay(int32 Attempt, const FSorvanixAgentConfig& InConfig, double RetryAfterSeconds)
{
	using namespace SorvanixModelRetry;
	// A positive retry-after from the server replaces the back-off and gets no jitter.
	if (RetryAfterSeconds > 0.0)
	{
		// Honoured, but never beyond the longest wait the configuration allows.
		return FMath::Max(FMath::Min(RetryAfterSeconds, InConfig.RetryMaxDelayMs * 0.001), MinWaitSeconds);
	}
	double Delay = FMath::Pow(2.0, static_cast<double>(Attempt)) * InConfig.RetryBaseDelayMs * 0.001;
	Delay = FMath::Min(Delay, InConfig.RetryMaxDelayMs * 0.001);
	// Masking to 15 bits keeps the draw in 0..32767 whatever RAND_MAX is, so Random falls in [0,
	// 1].
	const float Random = static_cast<float>(std::rand() & 0x7FFF) / 32767.0f;
	// Jitter is added after the cap, so a result can exceed RetryMaxDelayMs by up to RetryJitter
	// times the cap.
	Delay += Delay * InConfig.RetryJitter * Random;
	return FMath::Max(Delay, MinWaitSeconds);
}

int32 FSorvanixAgent::GetMaxRetriesForResult(EAnthropicCallResult Result, const FSorvanixAgentConfig& InConfig)
{
	// An unreachable network gets one retry however high MaxRetries is set.
	return Result == EAnthropicCallResult::NetworkUnreachable ? 1 : InConfig.MaxRetries;
}

// May rewrite Outcome and Config.MaxTokens. Only an overflow, RetryableError or NetworkUnreachable
// can retry; any other result returns false untouched.
bool FSorvanixAgent::CanRetryAfter(FAnthropicCallOutcome& Outcome, int32 Attempt)
{
	using namespace SorvanixModelRetry;

	int32 Limit = -1;
	switch (Outcome.Result)
	{
	case EAnthropicCallResult::MaxTokensOverflow:
	{
		// Example: limit 200000, input 190000 gives 9000 output tokens; input 197000 gives 2000,
		// under 3000, so the call fails for good.
		const int32 NewMaxTokens = Outcome.ContextLimit - Outcome.InputTokens - OverflowMargin;
		if (NewMaxTokens < MinOutputTokens)
		{
			Outcome.Result = EAnthropicCallResult::FatalError;
			Outcome.ErrorMessage = TEXT("Context window exhausted: not enough room for output");
			return false;
		}
		UE_LOG(LogSorvanixAgent, Warning, TEXT("MaxTokens overflow, reducing from %d to %d"), Config.MaxTokens, NewMaxTokens);
		// The smaller limit stays on the agent's Config, not just for the next attempt. Overflow
		// leaves Limit at −1, so only the MaxRetries check below bounds it.
		Config.MaxTokens = NewMaxTokens;
		break;
	}
	case EAnthropicCallResult::RetryableError:
	case EAnthropicCallResult::NetworkUnreachable:
		Limit = GetMaxRetriesForResult(Outcome.Result, Config);
		break;
	default:
		return false;
	}

	// Per-class cap: with NetworkUnreachable's limit of 1, attempt 0 may retry and attempt 1 may
	// not.
	if (Limit >= 0 && Attempt >= Limit)
	{
		UE_LOG(LogSorvanixAgent, Error, TEXT("API call failed after %d retries (last status=%d, type=%s, result=%d)"), Limit,
			Outcome.HttpStatus, *Outcome.ErrorType, static_cast<int32>(Outcome.Result));
		return false;
	}
	// Overall cap: with MaxRetries 3, attempts 0 to 2 may retry, so at most four calls.
	if (Attempt + 1 > Config.MaxRetries)
	{
		UE_LOG(LogSorvanixAgent, Error, TEXT("API call failed after %d retries (last status=%d, type=%s)"), Config.MaxRetries,
			Outcome.HttpStatus, *Outcome.ErrorType);
		return false;
	}
	return true;
}

FAnthropicCallOutcome FSorvanixAgent::CallLLMWithRetry(const TArray<TSharedPtr<FJsonValue>>& Messages,
	TFunction<void(const FString&)> OnTextDelta, TFunction<void(const FString&)> OnThinking,
	TFunction<void(const FString&)> OnThinkingDelta, TFunction<void()> OnAttemptDiscarded, FRetryWaitCallback OnRetryWait,
	TFunction<void()> OnTextEnd)
{
	using namespace SorvanixModelRetry;

	FAnthropicCallOutcome Outcome;
	// A negative MaxRetries returns a default-constructed outcome without sending any request.
	if (Config.MaxRetries < 0)
	{
		UE_LOG(LogSorvanixAgent, Error, TEXT("API call failed after %d retries (last status=%d, type=%s)"), Config.MaxRetries, 0, TEXT(""));
		return Outcome;
	}

	for (int32 Attempt = 0;; ++Attempt)
	{
		// Checked before every attempt, the first included.
		if (bAbortRequested.load())
		{
			Outcome.Result = EAnthropicCallResult::FatalError;
			Outcome.ErrorMessage = TEXT("Aborted");
			return Outcome;
		}
		if (Attempt > 0)
		{
			// The wait derives from the previous attempt's outcome, still held in Outcome; Attempt
			// − 1 makes the first retry use exponent 0.
			const double Wait = Outcome.Result == EAnthropicCallResult::NetworkUnreachable
				? UnreachableWaitSeconds
				: ComputeRetryDelay(Attempt - 1, Config, Outcome.RetryAfterSeconds);
			UE_LOG(LogSorvanixAgent, Warning, TEXT("Retrying API call (attempt %d/%d) after %.1fs delay (status=%d, type=%s)"), Attempt,
				Config.MaxRetries, Wait, Outcome.HttpStatus, *Outcome.ErrorType);
			if (OnRetryWait)
			{
				OnRetryWait(Attempt, Wait, Outcome);
			}
			// A false return is handled as an abort, ending the loop without another call.
			if (!WaitUnlessAborted(static_cast<float>(Wait)))
			{
				Outcome.Result = EAnthropicCallResult::FatalError;
				Outcome.ErrorMessage = TEXT("Aborted");
				return Outcome;
			}
		}

		// Text and reasoning alike: whatever the page was shown of this attempt.
		bool bStreamed = false;
		// The wrappers hold references to bStreamed and the callback parameters, so they are valid
		// only during this iteration's CallLLMOnce; they mark the attempt streamed even when no
		// callback is bound.
		auto Noting = [&bStreamed](const TFunction<void(const FString&)>& Forward)
		{
			return [&bStreamed, &Forward](const FString& Piece)
			{
				bStreamed = true;
				if (Forward)
				{
					Forward(Piece);
				}
			};
		};
		Outcome = CallLLMOnce(Messages, Noting(OnTextDelta), Noting(OnThinking), Noting(OnThinkingDelta), OnTextEnd);
		if (Outcome.Result == EAnthropicCallResult::Success)
		{
			return Outcome;
		}
		// What this attempt streamed stays on the page when no retry follows (the last attempt, a stop):
		// the run keeps it, as what the user was shown. A retry's reply takes its place.
		if (!CanRetryAfter(Outcome, Attempt))
		{
			return Outcome;
		}
		// The discard notice fires only for an attempt that showed something, and not while
		// aborting.
		if (bStreamed && OnAttemptDiscarded && !bAbortRequested.load())
		{
			OnAttemptDiscarded();
		}
	}
}
