// Classification of failed requests, the texts a user sees, and the retry delays and budgets.

#include "Agent/SorvanixAgent.h"
#include "Math/UnrealMathUtility.h"
#include "ProvidersTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	using R = EAnthropicCallResult;

	// Each row passes a process exit code, an HTTP status, an error type and message, and the
	// abort flag to ClassifyCallOutcome. The streamed text prints the inputs, so a failing row can
	// be found even though the loop keeps going after a mismatch.
	TEST(CallOutcome, Classification)
	{
		struct FCase
		{
			// In this table, exits 6 and 7 give NetworkUnreachable. Every other nonzero exit is
			// retried, whatever status came with it, even 200 or 400.
			int32 Exit;
			int32 Status;
			const char* Type;
			const char* Message;
			// When set, an overload that would otherwise be retried becomes FatalError, so an
			// abort stops the retry loop.
			bool bAborted;
			R Expected;
		};
		// The upper-case rows classify like the lower-case ones, so type and message match without
		// regard to case. A 429 is retried unless its type names an exhausted quota. A 400 is
		// fatal unless its message or type points to a too-long prompt (PromptTooLong) or input
		// plus max_tokens overrunning the window (MaxTokensOverflow). Exit 0 with status 0 is
		// fatal.
		const FCase Cases[] = {
			{ 0, 529, "overloaded_error", "Overloaded", false, R::RetryableError },
			{ 0, 529, "overloaded_error", "Overloaded", true, R::FatalError },
			{ 0, 500, "api_error", "", false, R::RetryableError },
			{ 0, 429, "rate_limit_error", "", false, R::RetryableError },
			{ 0, 429, "rate_limit_exceeded", "", false, R::RetryableError },
			{ 0, 429, "insufficient_quota", "", false, R::FatalError },
			{ 0, 400, "invalid_request_error", "bad json", false, R::FatalError },
			{ 0, 400, "invalid_request_error", "prompt is too long: 200001 tokens > 200000 maximum", false, R::PromptTooLong },
			{ 0, 400, "INVALID_REQUEST_ERROR", "Prompt Is Too Long", false, R::PromptTooLong },
			{ 0, 400, "invalid_request_error", "input length and `max_tokens` exceed context limit: 195000 + 8192 > 200000", false, R::MaxTokensOverflow },
			{ 0, 400, "context_length_exceeded", "", false, R::MaxTokensOverflow },
			{ 0, 400, "invalid_request_error", "This model's maximum context length is 128000 tokens.", false, R::MaxTokensOverflow },
			{ 6, 0, "connection_error", "", false, R::NetworkUnreachable },
			{ 7, 0, "connection_error", "", false, R::NetworkUnreachable },
			{ 28, 0, "", "", false, R::RetryableError },
			{ 35, 0, "", "", false, R::RetryableError },
			// A transfer that broke after the status line is worth another try.
			{ 18, 200, "", "", false, R::RetryableError },
			{ 56, 400, "", "", false, R::RetryableError },
			{ 0, 0, "", "", false, R::FatalError },
			{ 0, 408, "", "", false, R::RetryableError }, { 0, 409, "", "", false, R::RetryableError },
			{ 0, 502, "", "", false, R::RetryableError }, { 0, 503, "", "", false, R::RetryableError },
			{ 0, 401, "", "", false, R::FatalError }, { 0, 403, "", "", false, R::FatalError }, { 0, 404, "", "", false, R::FatalError },
		};
		for (const FCase& Case : Cases)
		{
			// The type and message go in as FString, so an empty C string becomes an empty
			// FString, not a null.
			EXPECT_EQ(FSorvanixAgent::ClassifyCallOutcome(Case.Exit, Case.Status, FString(Case.Type), FString(Case.Message), Case.bAborted),
				Case.Expected)
				<< Case.Exit << " " << Case.Status << " " << Case.Type << " " << Case.Message;
		}
	}

	TEST(CallOutcome, UserFacingErrors)
	{
		// One row gives the outcome fields that are filled, the message expected back, and the
		// suggestions in their expected order.
		struct FCase
		{
			R Result;
			int32 Status;
			const char* Type;
			const char* Message;
			// An empty provider gets the same wording as "anthropic", as the first and sixth rows
			// show. For "codex", an unreachable network gets proxy wording, but an overload gets
			// OpenAI wording.
			const char* Provider;
			const char* ExpectedMessage;
			std::vector<std::string> Suggestions;
		};
		// This is the overload text shared by the rows with an empty provider and the "anthropic"
		// provider. It is compared byte for byte after UTF-8 conversion.
		const char* Overloaded = "Claude is overloaded right now. This isn't your fault \xE2\x80\x94 please try again in a moment.";
		// The sixth row shows that an overload is recognised by its type alone, in any case, even
		// with FatalError and status 0. A retryable 500 with no message gives an empty message and
		// one suggestion. FatalError and PromptTooLong pass the service message through unchanged
		// and get the same three generic suggestions.
		const FCase Cases[] = {
			{ R::NetworkUnreachable, 0, "connection_error", "transport text", "", "Could not reach the Anthropic API. Check your internet connection.",
				{ "Check your internet connection", "Verify api.anthropic.com is reachable" } },
			{ R::NetworkUnreachable, 0, "", "", "openai", "Could not reach the OpenAI API. Check your internet connection.",
				{ "Check your internet connection", "Verify api.openai.com is reachable" } },
			// The Codex route went to the local proxy: nothing of the OpenAI host to check.
			{ R::NetworkUnreachable, 0, "connection_error", "", "codex", "Could not reach the Codex proxy. Check that it is running.",
				{ "Check that the Codex proxy is running", "Verify the address in SORVANIX_CODEX_PROXY_URL is reachable" } },
			{ R::RetryableError, 529, "", "", "codex", "The OpenAI model is overloaded right now. This isn't your fault \xE2\x80\x94 please try again in a moment.",
				{ "Wait a moment and retry", "Check status.openai.com" } },
			{ R::RetryableError, 529, "", "", "anthropic", Overloaded, { "Wait a moment and retry", "Check status.anthropic.com" } },
			{ R::FatalError, 0, "OVERLOADED_ERROR", "x", "", Overloaded, { "Wait a moment and retry", "Check status.anthropic.com" } },
			{ R::RetryableError, 529, "", "", "minimax", "MiniMax is overloaded right now. This isn't your fault \xE2\x80\x94 please try again in a moment.",
				{ "Wait a moment and retry", "Check platform.minimax.io" } },
			{ R::RetryableError, 500, "", "", "", "", { "Try again later" } },
			{ R::FatalError, 401, "authentication_error", "Authentication failed", "", "Authentication failed",
				{ "Check API key", "Reduce prompt size", "Try again later" } },
			{ R::PromptTooLong, 400, "invalid_request_error", "prompt is too long: 200001 > 200000", "", "prompt is too long: 200001 > 200000",
				{ "Check API key", "Reduce prompt size", "Try again later" } },
		};
		for (const FCase& Case : Cases)
		{
			// Only these five fields are set; the rest of the outcome keeps its defaults.
			FAnthropicCallOutcome Outcome;
			Outcome.Result = Case.Result;
			Outcome.HttpStatus = Case.Status;
			Outcome.ErrorType = UTF8_TO_TCHAR(Case.Type);
			Outcome.ErrorMessage = UTF8_TO_TCHAR(Case.Message);
			Outcome.ProviderName = UTF8_TO_TCHAR(Case.Provider);
			const FUserFacingError Error = FSorvanixAgent::BuildUserFacingError(Outcome);
			EXPECT_EQ(ToUtf8(Error.Message), Case.ExpectedMessage);
			std::vector<std::string> Suggestions;
			for (const FString& Suggestion : Error.Suggestions)
			{
				Suggestions.push_back(ToUtf8(Suggestion));
			}
			// Comparing whole vectors checks the count and the order of the suggestions, not just
			// whether each one is present.
			EXPECT_EQ(Suggestions, Case.Suggestions) << Case.ExpectedMessage;
		}
	}

	// With jitter off, the delay in seconds is the base of 500 ms doubled once per attempt and
	// capped at 32000 ms. Attempt 0 gives 0.5, attempt 2 gives 2.0, and attempt 10 would be 512 s,
	// so it is cut to 32. The third argument is the wait the service asked for, and -1 means none.
	TEST(CallOutcome, RetryDelaysAndBudgets)
	{
		FSorvanixAgentConfig Config;
		// Zero jitter makes each delay exact, so EXPECT_DOUBLE_EQ can be used.
		Config.RetryJitter = 0.0;
		EXPECT_DOUBLE_EQ(FSorvanixAgent::ComputeRetryDelay(0, Config, -1.0), 0.5);
		// A requested wait of 0 counts as no request. Attempt 1 still gets 500 ms × 2 = 1.0 s, not
		// the 0.1 s floor.
		EXPECT_DOUBLE_EQ(FSorvanixAgent::ComputeRetryDelay(1, Config, 0.0), 1.0);
		EXPECT_DOUBLE_EQ(FSorvanixAgent::ComputeRetryDelay(2, Config, -1.0), 2.0);
		EXPECT_DOUBLE_EQ(FSorvanixAgent::ComputeRetryDelay(10, Config, -1.0), 32.0);
		// A positive requested wait replaces the backoff. At attempt 3 the backoff would be 4.0 s,
		// yet 10.0 is used, and a shorter 0.5 is kept as well.
		EXPECT_DOUBLE_EQ(FSorvanixAgent::ComputeRetryDelay(3, Config, 10.0), 10.0);
		EXPECT_DOUBLE_EQ(FSorvanixAgent::ComputeRetryDelay(3, Config, 0.5), 0.5);
		// Any wait under 0.1 s is raised to 0.1 s.
		EXPECT_DOUBLE_EQ(FSorvanixAgent::ComputeRetryDelay(3, Config, 0.05), 0.1);
		// A service asking for longer than the longest configured wait gets that wait.
		EXPECT_DOUBLE_EQ(FSorvanixAgent::ComputeRetryDelay(0, Config, 100.0), 32.0);
		Config.RetryBaseDelayMs = 0.0;
		// With a zero base the backoff is 0, and the same 0.1 s floor applies.
		EXPECT_DOUBLE_EQ(FSorvanixAgent::ComputeRetryDelay(0, Config, -1.0), 0.1);

		// Back to the defaults, jitter is 0.25. At attempt 0 jitter only adds delay, up to 0.25 ×
		// 0.5 s, so every draw must fall in [0.5, 0.625].
		Config = FSorvanixAgentConfig();
		// Low starts above and High below any possible delay, so the first draw sets both.
		double Low = 1.0;
		double High = 0.0;
		for (int32 Draw = 0; Draw < 2000; ++Draw)
		{
			const double Delay = FSorvanixAgent::ComputeRetryDelay(0, Config, -1.0);
			Low = FMath::Min(Low, Delay);
			High = FMath::Max(High, Delay);
		}
		EXPECT_GE(Low, 0.5);
		EXPECT_LE(High, 0.625);
		// A spread of more than 0.05 s over 2000 draws shows the jitter is random, not a fixed
		// offset.
		EXPECT_GT(High - Low, 0.05) << "the jitter is drawn";

		// Success and FatalError get the same budget of 5 (the default MaxRetries) as the
		// retryable results. Only NetworkUnreachable is cut to a single retry.
		for (R Result : { R::Success, R::RetryableError, R::PromptTooLong, R::MaxTokensOverflow, R::FatalError })
		{
			EXPECT_EQ(FSorvanixAgent::GetMaxRetriesForResult(Result, Config), 5);
		}
		EXPECT_EQ(FSorvanixAgent::GetMaxRetriesForResult(R::NetworkUnreachable, Config), 1);
	}

	TEST(AgentConfig, Defaults)
	{
		// These defaults are pinned because the delay and budget numbers above depend on them: 500
		// ms, 32000 ms, 0.25 jitter and 5 retries.
		const FSorvanixAgentConfig Config;
		EXPECT_EQ(ToUtf8(Config.Model), "claude-sonnet-4-6");
		EXPECT_EQ(ToUtf8(Config.CodexProxyUrl), "http://localhost:8080");
		EXPECT_TRUE(Config.CodexProxyKey.IsEmpty()) << "no built-in proxy key";
		EXPECT_EQ(Config.MaxSteps, 128);
		EXPECT_EQ(Config.MaxTokens, 4096);
		EXPECT_EQ(Config.Temperature, 1.0f);
		EXPECT_EQ(Config.ToolResultMaxChars, 30000);
		EXPECT_EQ(Config.TurnTokensDefault, 4096);
		EXPECT_EQ(Config.TurnTokensAfterWrite, 2048);
		EXPECT_EQ(Config.TurnTokensAfterRead, 8192);
		EXPECT_TRUE(Config.bAdaptiveMaxTokens);
		EXPECT_EQ(Config.ThinkingMinTokens, 16384);
		EXPECT_EQ(Config.MaxTokensCeiling, 32000);
		EXPECT_EQ(Config.MaxContinuations, 3);
		EXPECT_FALSE(Config.bFastMode);
		EXPECT_EQ(Config.ThinkingMode, EThinkingMode::Adaptive);
		EXPECT_EQ(Config.ThinkingBudgetTokens, 10000);
		EXPECT_EQ(Config.EffortLevel, EEffortLevel::Medium);
		EXPECT_EQ(Config.MaxRetries, 5);
		EXPECT_EQ(Config.RetryBaseDelayMs, 500.0);
		EXPECT_EQ(Config.RetryMaxDelayMs, 32000.0);
		EXPECT_EQ(Config.RetryJitter, 0.25);
		EXPECT_EQ(Config.TrimThreshold, 0.9f);
		// Each of the three enums must fit in one byte; this is checked at compile time.
		static_assert(sizeof(EThinkingMode) == 1 && sizeof(EEffortLevel) == 1 && sizeof(EAnthropicCallResult) == 1);
	}
}
