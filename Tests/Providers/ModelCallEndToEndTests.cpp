// The model call and its retry loop with the real curl program against the scripted mock service,
// once per provider.

#include "SorvanixAgent.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "ProvidersTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <signal.h>
#include <sstream>
#include <thread>

namespace
{
	// A fake key set for every provider. The tests look for it in request headers, in the log and
	// in the curl command line.
	const char* const SecretKey = "sk-secret-4f1c9e77d2";

	// One provider route. The label names the test instance, the model id selects the provider,
	// StreamKind picks the reply format the mock streams, and KeyHeader is where the key must
	// arrive.
	struct FProviderCase
	{
		const char* Label;
		const char* Model;
		/** anthropic_stream or openai_stream. */
		const char* StreamKind;
		// The test only needs the key to appear somewhere in this header's value, so a prefix
		// before it still passes.
		const char* KeyHeader;
	};

	// Lets gtest print a parameter by its label in failure messages.
	std::ostream& operator<<(std::ostream& Stream, const FProviderCase& Case)
	{
		return Stream << Case.Label;
	}

	// The table holds two Anthropic-format and two OpenAI-format routes. FailureCases below takes
	// entries 0 and 2, so reordering this table changes which routes those tests run.
	const FProviderCase ProviderCases[] = {
		{ "Anthropic", "claude-sonnet-4-6", "anthropic_stream", "x-api-key" },
		{ "MiniMax", "MiniMax-M3", "anthropic_stream", "authorization" },
		{ "OpenAI", "gpt-5.5", "openai_stream", "authorization" },
		{ "Codex", "gpt-5.5-codex", "openai_stream", "authorization" },
	};

	// Reads the whole file as bytes. A /proc cmdline holds NUL-separated arguments, and find()
	// still searches across them. A path that cannot be opened yields an empty string.
	std::string ReadProcFile(const std::string& Path)
	{
		std::ifstream File(Path, std::ios::binary);
		std::stringstream Buffer;
		Buffer << File.rdbuf();
		return Buffer.str();
	}

	// Lists only the files, not folders, directly inside Saved/Sorvanix of the project dir.
	// TearDown expects none, so each call must remove its request and reply files whether it
	// succeeded or failed.
	TArray<FString> CallFilesLeft()
	{
		TArray<FString> Found;
		const FString Folder = FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Sorvanix"));
		IFileManager::Get().FindFiles(Found, *FPaths::Combine(Folder, TEXT("*")), true, false);
		return Found;
	}

	class ModelCallEndToEnd : public ::testing::TestWithParam<FProviderCase>
	{
	protected:
		// Points the project directory at a folder named with the process id, under TMPDIR or
		// /tmp. This keeps concurrent test processes from sharing Saved files. It must happen
		// before any agent writes there.
		static void SetUpTestSuite()
		{
			const FString Project = FPaths::ConvertRelativePathToFull(FString::Printf(TEXT("%hs/ProvidersTestProject_%u/"),
				std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp", FPlatformProcess::GetCurrentProcessId()));
			FPaths::SetProjectDir(Project);
		}

		static void TearDownTestSuite()
		{
			// Removes that folder and everything in it once the whole suite has run.
			IFileManager::Get().DeleteDirectory(*FPaths::ProjectDir(), false, true);
		}

		void SetUp() override
		{
			// Each test starts with the shared mock reset and fails at once if the service never
			// came up.
			Mock = FMockModels::Get();
			ASSERT_NE(Mock, nullptr) << "the mock model service did not start";
			ASSERT_TRUE(Mock->Reset());
			// The scoped environment is created here and destroyed in TearDown, so the variables
			// set below last for exactly one test. MINIMAX_BASE_URL and OPENAI_BASE_URL point at
			// the mock, and the two id variables are cleared.
			Env.emplace();
			Env->Set("MINIMAX_BASE_URL", ToUtf8(Mock->BaseUrl() + TEXT("/anthropic")));
			Env->Set("OPENAI_BASE_URL", ToUtf8(Mock->BaseUrl()));
			Env->Set("OPENAI_ORG_ID", std::nullopt);
			Env->Set("OPENAI_PROJECT_ID", std::nullopt);
		}

		void TearDown() override
		{
			// This runs after every test, including failing ones, so leftover call files are
			// caught wherever they came from.
			EXPECT_EQ(CallFilesLeft().Num(), 0) << "request or reply files were left behind";
			Env.reset();
		}

		// Puts the fake key in all four key fields, so whichever provider the model selects has
		// one. The proxy route goes to /codex on the same mock. Zero base delay and jitter make
		// each retry wait only the 0.1 s floor.
		FSorvanixAgentConfig MakeConfig(const FString& BaseUrl) const
		{
			FSorvanixAgentConfig Config;
			Config.Model = GetParam().Model;
			Config.AnthropicApiKey = SecretKey;
			Config.MinimaxApiKey = SecretKey;
			Config.OpenAIApiKey = SecretKey;
			Config.CodexProxyKey = SecretKey;
			Config.ApiBaseUrl = BaseUrl;
			Config.CodexProxyUrl = BaseUrl + TEXT("/codex");
			Config.RetryBaseDelayMs = 0.0;
			Config.RetryJitter = 0.0;
			return Config;
		}

		FSorvanixAgentConfig MakeConfig() const
		{
			return MakeConfig(Mock->BaseUrl());
		}

		// True for the two OpenAI-format routes, whose replies use items and whose output limit is
		// max_output_tokens.
		bool IsOpenAIFormat() const
		{
			return std::string(GetParam().StreamKind) == "openai_stream";
		}

		/** A reply with reasoning, text and a tool call in the provider's format. */
		std::string FullReply() const
		{
			// The OpenAI variant has no redacted-thinking item and also reports cached tokens.
			// Both end in one tool call whose argument holds escaped quotes and braces, to check
			// that these survive the conversion unchanged.
			if (IsOpenAIFormat())
			{
				return R"({"kind":"openai_stream","items":[{"type":"reasoning","summary":["Let me think..."]},)"
					   R"({"type":"message","text":"I will read the blueprint."},)"
					   R"({"type":"function_call","call_id":"call_1","name":"read_blueprint","arguments":{"blueprint_name":"BP_{\"Test\"}"}}],)"
					   R"("usage":{"input_tokens":100,"output_tokens":20,"cached_tokens":5}})";
			}
			return R"({"kind":"anthropic_stream","blocks":[{"type":"thinking","text":"Let me think...","signature":"sig_abc"},)"
				   R"({"type":"redacted_thinking","data":"ZW5jcnlwdGVk"},)"
				   R"({"type":"text","text":"I will read the blueprint."},)"
				   R"({"type":"tool_use","id":"call_1","name":"read_blueprint","input":{"blueprint_name":"BP_{\"Test\"}"}}],)"
				   R"("usage":{"input_tokens":100,"output_tokens":20}})";
		}

		std::string RequestPath(const TSharedPtr<FJsonValue>& Request) const
		{
			return ToUtf8(Request->AsObject()->GetStringField(TEXT("path")));
		}

		// Returns -1 when the key is missing, because TryGetNumberField leaves Number untouched on
		// failure.
		int32 BodyNumber(const TSharedPtr<FJsonValue>& Request, const TCHAR* Key) const
		{
			double Number = -1;
			Request->AsObject()->GetObjectField(TEXT("json"))->TryGetNumberField(Key, Number);
			return static_cast<int32>(Number);
		}

		// Set from FMockModels::Get() in SetUp; the fixture never deletes it.
		FMockModels* Mock = nullptr;
		std::optional<FScopedEnvironment> Env;
	};

	TEST_P(ModelCallEndToEnd, FullReplyWithThinkingTextAndToolCall)
	{
		// The script is a JSON array, and each request uses up the next entry.
		ASSERT_TRUE(Mock->Script("[" + FullReply() + "]"));
		// Verbosity is raised before the capture so that even very verbose output is searched for
		// the key. It is put back to Log after the call so later tests are not affected.
		FLogCategoryBase& Category = LogSorvanixAgent;
		Category.SetVerbosity(ELogVerbosity::VeryVerbose);
		FLogCapture Log;

		FSorvanixAgent Agent(MakeConfig());
		FSorvanixAgentTestAccess::SetPrompt(Agent, TEXT("You are a helpful assistant."), { MakeTool("read_blueprint", "Reads") });
		std::string Text;
		std::string Thinking;
		// Text pieces and thinking blocks go to separate callbacks. Each should receive its text
		// exactly once in total.
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Read BP_Test" }),
			[&Text](const FString& Piece) { Text += ToUtf8(Piece); }, [&Thinking](const FString& Block) { Thinking += ToUtf8(Block); });
		Category.SetVerbosity(ELogVerbosity::Log);

		ASSERT_EQ(Outcome.Result, EAnthropicCallResult::Success) << ToUtf8(Outcome.ErrorMessage);
		EXPECT_EQ(Outcome.HttpStatus, 200);
		EXPECT_EQ(Text, "I will read the blueprint.");
		EXPECT_EQ(Thinking, "Let me think...");
		// Whatever the wire format, the response comes back as Anthropic-style content blocks:
		// reasoning becomes thinking and function_call becomes tool_use. Only the Anthropic stream
		// has a redacted_thinking block.
		const TArray<TSharedPtr<FJsonValue>>& Content = Outcome.Response->GetArrayField(TEXT("content"));
		std::string Types;
		for (const TSharedPtr<FJsonValue>& Block : Content)
		{
			Types += ToUtf8(Block->AsObject()->GetStringField(TEXT("type"))) + " ";
		}
		EXPECT_EQ(Types, IsOpenAIFormat() ? "thinking text tool_use " : "thinking redacted_thinking text tool_use ");
		// The last block is compared as compact text, so key order and the escaped argument must
		// come through exactly.
		EXPECT_EQ(Compact(Content.Last()->AsObject()), R"({"type":"tool_use","id":"call_1","name":"read_blueprint","input":{"blueprint_name":"BP_{\"Test\"}"}})");
		EXPECT_EQ(ToUtf8(Outcome.Response->GetStringField(TEXT("stop_reason"))), "tool_use");

		const TArray<TSharedPtr<FJsonValue>> Requests = Mock->Requests();
		ASSERT_EQ(Requests.Num(), 1);
		const TSharedPtr<FJsonObject> Headers = Requests[0]->AsObject()->GetObjectField(TEXT("headers"));
		const std::string KeyHeader = ToUtf8(Headers->GetStringField(UTF8_TO_TCHAR(GetParam().KeyHeader)));
		EXPECT_NE(KeyHeader.find(SecretKey), std::string::npos) << "the key reached the service";
		EXPECT_EQ(ToUtf8(Headers->GetStringField(TEXT("content-type"))), "application/json");
		const std::string Path = RequestPath(Requests[0]);
		// The path depends on the route. The provider with an environment base URL gets /anthropic
		// in front, the proxy route gets /codex, and the rest use the standard responses or
		// messages path.
		const char* ExpectedPath = std::string(GetParam().Label) == "MiniMax" ? "/anthropic/v1/messages"
			: std::string(GetParam().Label) == "Codex"                        ? "/codex/v1/responses"
			: IsOpenAIFormat()                                                 ? "/v1/responses"
																			   : "/v1/messages";
		EXPECT_EQ(Path, ExpectedPath);
		EXPECT_TRUE(Requests[0]->AsObject()->GetObjectField(TEXT("json")).IsValid()) << "the body arrived as JSON";

		// The key must never appear in the log, while the body-length line and the success line
		// must each appear exactly once.
		EXPECT_EQ(Log.Count(UTF8_TO_TCHAR(SecretKey)), 0) << "a key reached the log";
		EXPECT_EQ(Log.Count(TEXT("LLM request body length:")), 1);
		EXPECT_EQ(Log.Count(TEXT("API call success, response valid=1, stop_reason=tool_use")), 1);
	}

	TEST_P(ModelCallEndToEnd, OverloadedTwiceThenSuccess)
	{
		// Two 529 replies, then a good one. Success takes three requests and leaves no scripted
		// reply unused.
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":529},{"kind":"http_error","status":529},)" + FullReply() + "]"));
		FSorvanixAgent Agent(MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::Success);
		EXPECT_EQ(Mock->Requests().Num(), 3);
		EXPECT_EQ(Mock->PendingReplies(), 0);
	}

	TEST_P(ModelCallEndToEnd, PromptTooLongAfterOneRequest)
	{
		// MiniMax's numeric error code would replace the type (its reader prefers the code), so these
		// bodies carry none.
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":400,"preset":"prompt_too_long","code":null},{"kind":"http_error","status":500}])"));
		FSorvanixAgent Agent(MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::PromptTooLong) << ToUtf8(Outcome.ErrorMessage);
		EXPECT_EQ(Outcome.HttpStatus, 400);
		EXPECT_EQ(Mock->Requests().Num(), 1);
	}

	TEST_P(ModelCallEndToEnd, OverflowLowersTheOutputLimit)
	{
		// The first request asks for 16000 output tokens while 190000 input tokens fill a 200000
		// window, leaving 10000. The retry must ask for 9000.
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":400,"preset":"context_overflow","input_tokens":190000,"context_limit":200000,"code":null},)"
			+ FullReply() + "]"));
		FSorvanixAgentConfig Config = MakeConfig();
		Config.MaxTokens = 16000;
		FSorvanixAgent Agent(Config);
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::Success) << ToUtf8(Outcome.ErrorMessage);
		const TArray<TSharedPtr<FJsonValue>> Requests = Mock->Requests();
		ASSERT_EQ(Requests.Num(), 2);
		const TCHAR* LimitKey = IsOpenAIFormat() ? TEXT("max_output_tokens") : TEXT("max_tokens");
		EXPECT_EQ(BodyNumber(Requests[0], LimitKey), 16000);
		EXPECT_EQ(BodyNumber(Requests[1], LimitKey), 9000);
		// The lowered limit is written back into the agent's config, so later calls keep asking
		// for 9000.
		EXPECT_EQ(FSorvanixAgentTestAccess::Config(Agent).MaxTokens, 9000);
	}

	TEST_P(ModelCallEndToEnd, ClosedPortIsNetworkUnreachable)
	{
		// Nothing listens on the discard port of the loopback interface.
		FSorvanixAgent Agent(MakeConfig(TEXT("http://127.0.0.1:9")));
		FScopedEnvironment MinimaxBase("MINIMAX_BASE_URL", "http://127.0.0.1:9/anthropic");
		FScopedEnvironment OpenAIBase("OPENAI_BASE_URL", "http://127.0.0.1:9");
		// CallOnce makes a single attempt, so the NetworkUnreachable result is seen directly,
		// without the retry loop.
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::NetworkUnreachable);
		EXPECT_EQ(Outcome.HttpStatus, 0);
		EXPECT_EQ(ToUtf8(Outcome.ErrorType), "connection_error");
		// In the outcome message, OpenAI-format routes, the proxy route included, are named as
		// OpenAI.
		const std::string Service = std::string(GetParam().Label) == "MiniMax" ? "MiniMax" : IsOpenAIFormat() ? "OpenAI" : "Anthropic";
		// The raw outcome message and the user-facing one are worded differently, and both are
		// checked.
		EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), "Could not connect to " + Service + " API \xE2\x80\x94 check your internet connection");
		EXPECT_EQ(ToUtf8(FSorvanixAgent::BuildUserFacingError(Outcome).Message),
			"Could not reach the " + Service + " API. Check your internet connection.");
	}

	TEST_P(ModelCallEndToEnd, AbortDuringASlowReplyEndsTheChild)
	{
		// A 529 held back for 30 s keeps curl running. The call runs on another thread so this
		// thread can watch the child and then abort.
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":529,"delay_ms":30000}])"));
		FSorvanixAgent Agent(MakeConfig());
		auto Call = std::async(std::launch::async, [&Agent]()
			{ return FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" })); });

		uint32 ChildId = 0;
		// Polls for up to 500 × 10 ms, about 5 s, until RunningChild reports a process id.
		for (int32 Tries = 0; Tries < 500 && ChildId == 0; ++Tries)
		{
			ChildId = FSorvanixAgentTestAccess::RunningChild(Agent).GetProcessId();
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		ASSERT_NE(ChildId, 0u) << "curl never started";
		// The request reaches the mock while curl runs; its command line never held the key.
		for (int32 Tries = 0; Tries < 500 && Mock->Requests().Num() == 0; ++Tries)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		// Reads the live child's arguments from /proc. Neither the key nor either header name may
		// be there, so the headers have to reach curl by some other means than its argument list.
		std::string CommandLine = ReadProcFile("/proc/" + std::to_string(ChildId) + "/cmdline");
		EXPECT_FALSE(CommandLine.empty());
		EXPECT_EQ(CommandLine.find(SecretKey), std::string::npos) << CommandLine;
		EXPECT_EQ(CommandLine.find("Authorization"), std::string::npos);
		EXPECT_EQ(CommandLine.find("x-api-key"), std::string::npos);

		// Abort must make CallWithRetry return within 10 s with FatalError and the message
		// "Aborted", and it must end the curl child.
		Agent.Abort();
		ASSERT_EQ(Call.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the call did not return after the abort";
		const FAnthropicCallOutcome Outcome = Call.get();
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::FatalError);
		EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), "Aborted");
		// Signal 0 sends nothing; it only checks whether the process exists. A nonzero return
		// means the child is gone.
		EXPECT_NE(::kill(static_cast<pid_t>(ChildId), 0), 0) << "the curl child is still there";
		EXPECT_EQ(Mock->Requests().Num(), 1) << "no retry after an abort";
	}

	// The label becomes the test-name suffix, as in OverloadedTwiceThenSuccess/Anthropic.
	INSTANTIATE_TEST_SUITE_P(Providers, ModelCallEndToEnd, ::testing::ValuesIn(ProviderCases),
		[](const ::testing::TestParamInfo<FProviderCase>& Info) { return std::string(Info.param.Label); });

	/** Cases that do not depend on the provider, run against the Anthropic route. */
	class ModelCallFailures : public ModelCallEndToEnd
	{
	};

	TEST_P(ModelCallFailures, BrokenAndFailedStreamsAreRetried)
	{
		// Three broken replies come before a good one, and each must be retried. The first stream
		// is cut off after 4 events. The second sends a 200 whose stream carries an error. The
		// third is a raw 200 that ends without finishing the message.
		const std::string Cut = IsOpenAIFormat() ? R"({"kind":"openai_stream","items":[{"type":"message","text":"abcdefghijklmnop"}],"cut_after_events":4})"
												 : R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"abcdefghijklmnop"}],"cut_after_events":4})";
		const std::string InStream = IsOpenAIFormat() ? R"({"kind":"openai_stream","items":[{"type":"message","text":"x"}],"in_stream_error":{"code":"server_error","message":"boom"}})"
													  : R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"x"}],"in_stream_error":{"type":"overloaded_error","message":"Overloaded"}})";
		const std::string Unfinished = IsOpenAIFormat()
			? R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/event-stream"},"body":"event: response.output_text.delta\ndata: {\"delta\":\"x\"}\n\n"})"
			: R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/event-stream"},"body":"event: message_start\ndata: {\"message\":{}}\n\n"})";
		ASSERT_TRUE(Mock->Script("[" + Cut + "," + InStream + "," + Unfinished + "," + FullReply() + "]"));
		FLogCapture Log;
		FSorvanixAgent Agent(MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::Success) << ToUtf8(Outcome.ErrorMessage);
		EXPECT_EQ(Mock->Requests().Num(), 4);
		// Four requests in all. Two of the three broken replies must log the in-stream-error line.
		EXPECT_EQ(Log.Count(TEXT("API call returned 200 with an in-stream error")), 2);
	}

	TEST_P(ModelCallFailures, HeaderWithALineBreakIsRefused)
	{
		FSorvanixAgentConfig Config = MakeConfig();
		// CR LF inside the key would add a header of its own. The call must fail as FatalError
		// before anything reaches the mock, and it is not retried.
		Config.AnthropicApiKey = TEXT("key\r\nX-Injected: 1");
		Config.MinimaxApiKey = Config.AnthropicApiKey;
		Config.OpenAIApiKey = Config.AnthropicApiKey;
		Config.CodexProxyKey = Config.AnthropicApiKey;
		FSorvanixAgent Agent(Config);
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::FatalError);
		EXPECT_EQ(Mock->Requests().Num(), 0);
	}

	TEST_P(ModelCallFailures, StalledTransferIsEnded)
	{
		// The reply is held back for 20 s, but the stall limit of 0.5 s ends the transfer first.
		// The 529 is never seen, and the outcome is a retryable connection_error whose message
		// names the limit.
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":529,"delay_ms":20000}])"));
		FSorvanixAgent Agent(MakeConfig());
		FSorvanixAgentTestAccess::SetStallLimit(Agent, 0.5);
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::RetryableError);
		EXPECT_EQ(ToUtf8(Outcome.ErrorType), "connection_error");
		EXPECT_NE(ToUtf8(Outcome.ErrorMessage).find("sent nothing for 0.5 seconds"), std::string::npos) << ToUtf8(Outcome.ErrorMessage);
	}

	TEST_P(ModelCallFailures, StatusMarkerOnlyInFailedReplies)
	{
		// The raw body already ends with the status-marker text followed by 429, while the real
		// status is 502. The outcome must report 429, which is retryable.
		ASSERT_TRUE(Mock->Script(R"([{"kind":"raw","status":502,"body":"<html>bad gateway</html>__SORVANIX_HTTP_CODE__429\n"}])"));
		FSorvanixAgent Agent(MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.HttpStatus, 429);
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::RetryableError);
	}

	// The failure cases depend only on the wire format, so one route of each format is enough.
	const FProviderCase FailureCases[] = { ProviderCases[0], ProviderCases[2] };
	INSTANTIATE_TEST_SUITE_P(Formats, ModelCallFailures, ::testing::ValuesIn(FailureCases),
		[](const ::testing::TestParamInfo<FProviderCase>& Info) { return std::string(Info.param.Label); });
}
