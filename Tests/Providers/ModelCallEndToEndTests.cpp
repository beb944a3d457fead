// The model call and its retry loop with the real curl program against the scripted mock service,
// once per provider.

#include "SorvanTestKeySpellings.h"
#include "SorvanTestStrings.h"
#include "SorvanTestWait.h"
#include "SorvanTestTempDir.h"
#include "Agent/SorvanixAgent.h"
#include "Shell/SorvanixModule.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "ProvidersTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sstream>
#include <thread>

namespace
{
	/** The model call needs no module services; one idle module serves every test agent. */
	FSorvanixModule& TestModule()
	{
		static FSorvanixModule Module;
		return Module;
	}

	const char* const SecretKey = "sk-secret-4f1c9e77d2a8b3c6";

	struct FProviderCase
	{
		const char* Label;
		const char* Model;
		/** anthropic_stream or openai_stream. */
		const char* StreamKind;
		const char* KeyHeader;
	};

	std::ostream& operator<<(std::ostream& Stream, const FProviderCase& Case)
	{
		return Stream << Case.Label;
	}

	const FProviderCase ProviderCases[] = {
		{ "Anthropic", "claude-sonnet-4-6", "anthropic_stream", "x-api-key" },
		{ "MiniMax", "MiniMax-M3", "anthropic_stream", "authorization" },
		{ "OpenAI", "gpt-5.5", "openai_stream", "authorization" },
		{ "Codex", "gpt-5.5-codex", "openai_stream", "authorization" },
	};

	std::string ReadProcFile(const std::string& Path)
	{
		std::ifstream File(Path, std::ios::binary);
		std::stringstream Buffer;
		Buffer << File.rdbuf();
		return Buffer.str();
	}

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
		static void SetUpTestSuite()
		{
			const FString Project = SorvanTestTempDir::ProgramScratch() + TEXT("/ProvidersTestProject/");
			IFileManager::Get().MakeDirectory(*Project, true);
			FPaths::SetProjectDir(Project);
			// The log scrubs what it writes once the module has started; these agents run without it.
			SorvanixSecretScrub::InstallOutgoingFilter();
		}

		static void TearDownTestSuite()
		{
			IFileManager::Get().DeleteDirectory(*FPaths::ProjectDir(), false, true);
		}

		void SetUp() override
		{
			Mock = FMockModels::Get();
			ASSERT_NE(Mock, nullptr) << "the mock model service did not start";
			ASSERT_TRUE(Mock->Reset());
			Env.emplace();
			Env->Set("MINIMAX_BASE_URL", ToUtf8(Mock->BaseUrl() + TEXT("/anthropic")));
			Env->Set("OPENAI_BASE_URL", ToUtf8(Mock->BaseUrl()));
			Env->Set("OPENAI_ORG_ID", std::nullopt);
			Env->Set("OPENAI_PROJECT_ID", std::nullopt);
		}

		void TearDown() override
		{
			EXPECT_EQ(CallFilesLeft().Num(), 0) << "request or reply files were left behind";
			Env.reset();
		}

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
			// The mock asks for a second's wait on 429 and 529; the shortest wait keeps the suite quick.
			Config.RetryMaxDelayMs = 0.0;
			Config.RetryJitter = 0.0;
			return Config;
		}

		FSorvanixAgentConfig MakeConfig() const
		{
			return MakeConfig(Mock->BaseUrl());
		}

		bool IsOpenAIFormat() const
		{
			return std::string(GetParam().StreamKind) == "openai_stream";
		}

		/** A reply with reasoning, text and a tool call in the provider's format. */
		std::string FullReply() const
		{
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

		int32 BodyNumber(const TSharedPtr<FJsonValue>& Request, const TCHAR* Key) const
		{
			double Number = -1;
			Request->AsObject()->GetObjectField(TEXT("json"))->TryGetNumberField(Key, Number);
			return static_cast<int32>(Number);
		}

		FMockModels* Mock = nullptr;
		std::optional<FScopedEnvironment> Env;
	};

	TEST_P(ModelCallEndToEnd, FullReplyWithThinkingTextAndToolCall)
	{
		ASSERT_TRUE(Mock->Script("[" + FullReply() + "]"));
		FLogCategoryBase& Category = LogSorvanixAgent;
		Category.SetVerbosity(ELogVerbosity::VeryVerbose);
		FLogCapture Log;

		FSorvanixAgent Agent(TestModule(), MakeConfig());
		FSorvanixAgentTestAccess::SetPrompt(Agent, TEXT("You are a helpful assistant."), { MakeTool("read_blueprint", "Reads") });
		std::string Text;
		std::string Thinking;
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Read BP_Test" }),
			[&Text](const FString& Piece) { Text += ToUtf8(Piece); }, [&Thinking](const FString& Block) { Thinking += ToUtf8(Block); });
		Category.SetVerbosity(ELogVerbosity::Log);

		ASSERT_EQ(Outcome.Result, EAnthropicCallResult::Success) << ToUtf8(Outcome.ErrorMessage);
		EXPECT_EQ(Outcome.HttpStatus, 200);
		EXPECT_EQ(Text, "I will read the blueprint.");
		EXPECT_EQ(Thinking, "Let me think...");
		const TArray<TSharedPtr<FJsonValue>>& Content = Outcome.Response->GetArrayField(TEXT("content"));
		std::string Types;
		for (const TSharedPtr<FJsonValue>& Block : Content)
		{
			Types += ToUtf8(Block->AsObject()->GetStringField(TEXT("type"))) + " ";
		}
		EXPECT_EQ(Types, IsOpenAIFormat() ? "thinking text tool_use " : "thinking redacted_thinking text tool_use ");
		EXPECT_EQ(Compact(Content.Last()->AsObject()), R"({"type":"tool_use","id":"call_1","name":"read_blueprint","input":{"blueprint_name":"BP_{\"Test\"}"}})");
		EXPECT_EQ(ToUtf8(Outcome.Response->GetStringField(TEXT("stop_reason"))), "tool_use");

		const TArray<TSharedPtr<FJsonValue>> Requests = Mock->Requests();
		ASSERT_EQ(Requests.Num(), 1);
		const TSharedPtr<FJsonObject> Headers = Requests[0]->AsObject()->GetObjectField(TEXT("headers"));
		const std::string KeyHeader = ToUtf8(Headers->GetStringField(UTF8_TO_TCHAR(GetParam().KeyHeader)));
		EXPECT_NE(KeyHeader.find(SecretKey), std::string::npos) << "the key reached the service";
		EXPECT_EQ(ToUtf8(Headers->GetStringField(TEXT("content-type"))), "application/json");
		const std::string Path = RequestPath(Requests[0]);
		const char* ExpectedPath = std::string(GetParam().Label) == "MiniMax" ? "/anthropic/v1/messages"
			: std::string(GetParam().Label) == "Codex"                        ? "/codex/v1/responses"
			: IsOpenAIFormat()                                                 ? "/v1/responses"
																			   : "/v1/messages";
		EXPECT_EQ(Path, ExpectedPath);
		EXPECT_TRUE(Requests[0]->AsObject()->GetObjectField(TEXT("json")).IsValid()) << "the body arrived as JSON";

		EXPECT_EQ(Log.Count(UTF8_TO_TCHAR(SecretKey)), 0) << "a key reached the log";
		EXPECT_EQ(Log.Count(TEXT("LLM request body length:")), 1);
		EXPECT_EQ(Log.Count(TEXT("API call success, response valid=1, stop_reason=tool_use")), 1);
	}

	TEST_P(ModelCallEndToEnd, OtherKeysLeaveNeitherInTheBodyNorInAHeaderAndTheOwnKeyOnlyInItsHeader)
	{
		ASSERT_TRUE(Mock->Script("[" + FullReply() + "]"));
		// Each provider its own key; the conversation and the organization variable quote the others.
		FSorvanixAgentConfig Config = MakeConfig();
		Config.AnthropicApiKey = TEXT("sk-ant-api03-OwnOrOtherAnthropicKey0001");
		Config.MinimaxApiKey = TEXT("mm-OwnOrOtherMinimaxKey00000002");
		Config.OpenAIApiKey = TEXT("sk-proj-OwnOrOtherOpenAIKey000003");
		Config.CodexProxyKey = TEXT("px-OwnOrOtherCodexProxyKey004");
		const TArray<FString> Keys = Config.ServiceKeys();
		Env->Set("OPENAI_ORG_ID", ToUtf8(Config.AnthropicApiKey));
		const std::string Message = "my keys: " + ToUtf8(FString::Join(Keys, TEXT(" and ")));

		FSorvanixAgent Agent(TestModule(), Config);
		FSorvanixAgentTestAccess::SetPrompt(Agent, TEXT("You are a helpful assistant."), {});
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", Message.c_str() }));
		ASSERT_EQ(Outcome.Result, EAnthropicCallResult::Success) << ToUtf8(Outcome.ErrorMessage);

		const TArray<TSharedPtr<FJsonValue>> Requests = Mock->Requests();
		ASSERT_EQ(Requests.Num(), 1);
		const TSharedPtr<FJsonObject> Request = Requests[0]->AsObject();
		const std::string Body = Compact(Request->GetObjectField(TEXT("json")));
		EXPECT_NE(Body.find("my keys: [redacted]"), std::string::npos) << Body;
		const FSorvanixServiceRequest::FHeader Auth = Agent.GetProvider().GetAuthHeader(Config);
		const FString OwnKey = Auth.Value.Replace(TEXT("Bearer "), TEXT(""));
		const TSharedPtr<FJsonObject> Headers = Request->GetObjectField(TEXT("headers"));
		EXPECT_TEXT_EQ(Headers->GetStringField(Auth.Name.ToLower()), Auth.Value);
		for (const FString& Key : Keys)
		{
			SCOPED_TRACE(ToUtf8(Key));
			EXPECT_EQ(Body.find(ToUtf8(Key)), std::string::npos) << "a key left in the body";
			for (const auto& Header : Headers->Values)
			{
				const bool bOwnHeader = Header.Key.Equals(Auth.Name, ESearchCase::IgnoreCase) && Key == OwnKey;
				EXPECT_EQ(Header.Value->AsString().Contains(Key), bOwnHeader) << ToUtf8(Header.Key);
			}
		}
	}

	TEST_P(ModelCallEndToEnd, OverloadedTwiceThenSuccess)
	{
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":529},{"kind":"http_error","status":529},)" + FullReply() + "]"));
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::Success);
		EXPECT_EQ(Mock->Requests().Num(), 3);
		EXPECT_EQ(Mock->PendingReplies(), 0);
	}

	// The service's token counts are outside input: counts past the int32 range are held at its end.
	TEST_P(ModelCallEndToEnd, TokenCountsBeyondInt32AreHeldAtTheLargestCount)
	{
		const std::string Usage = R"("usage":{"input_tokens":3000000000,"output_tokens":1e20}})";
		ASSERT_TRUE(Mock->Script(IsOpenAIFormat() ? R"([{"kind":"openai_stream","items":[{"type":"message","text":"Hi"}],)" + Usage + "]"
												  : R"([{"kind":"anthropic_stream","blocks":[{"type":"text","text":"Hi"}],)" + Usage + "]"));
		FLogCapture Log;
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		ASSERT_EQ(Outcome.Result, EAnthropicCallResult::Success) << ToUtf8(Outcome.ErrorMessage);
		EXPECT_EQ(Log.Count(TEXT("Tokens: input=2147483647 output=2147483647 ")), 1) << ToUtf8(Log.AllText());
	}

	TEST_P(ModelCallEndToEnd, PromptTooLongAfterOneRequest)
	{
		// MiniMax's bodies carry their numeric code ("1400") beside the type, as the service sends them.
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":400,"preset":"prompt_too_long"},{"kind":"http_error","status":500}])"));
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::PromptTooLong) << ToUtf8(Outcome.ErrorMessage);
		EXPECT_EQ(Outcome.HttpStatus, 400);
		EXPECT_EQ(Mock->Requests().Num(), 1);
	}

	TEST_P(ModelCallEndToEnd, OverflowLowersTheOutputLimit)
	{
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":400,"preset":"context_overflow","input_tokens":190000,"context_limit":200000},)"
			+ FullReply() + "]"));
		FSorvanixAgentConfig Config = MakeConfig();
		Config.MaxTokens = 16000;
		FSorvanixAgent Agent(TestModule(), Config);
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::Success) << ToUtf8(Outcome.ErrorMessage);
		const TArray<TSharedPtr<FJsonValue>> Requests = Mock->Requests();
		ASSERT_EQ(Requests.Num(), 2);
		const TCHAR* LimitKey = IsOpenAIFormat() ? TEXT("max_output_tokens") : TEXT("max_tokens");
		EXPECT_EQ(BodyNumber(Requests[0], LimitKey), 16000);
		EXPECT_EQ(BodyNumber(Requests[1], LimitKey), 9000);
		EXPECT_EQ(FSorvanixAgentTestAccess::Config(Agent).MaxTokens, 9000);
	}

	TEST_P(ModelCallEndToEnd, ClosedPortIsNetworkUnreachable)
	{
		// Nothing listens on the discard port of the loopback interface.
		FSorvanixAgent Agent(TestModule(), MakeConfig(TEXT("http://127.0.0.1:9")));
		FScopedEnvironment MinimaxBase("MINIMAX_BASE_URL", "http://127.0.0.1:9/anthropic");
		FScopedEnvironment OpenAIBase("OPENAI_BASE_URL", "http://127.0.0.1:9");
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::NetworkUnreachable);
		EXPECT_EQ(Outcome.HttpStatus, 0);
		EXPECT_EQ(ToUtf8(Outcome.ErrorType), "connection_error");
		const std::string Label = GetParam().Label;
		if (Label == "Codex")
		{
			// The proxy runs on this machine: its texts name it, not the OpenAI service.
			EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), "Could not connect to the Codex proxy \xE2\x80\x94 check that it is running");
			EXPECT_EQ(ToUtf8(FSorvanixAgent::BuildUserFacingError(Outcome).Message), "Could not reach the Codex proxy. Check that it is running.");
			return;
		}
		const std::string Service = Label == "MiniMax" ? "MiniMax" : IsOpenAIFormat() ? "OpenAI" : "Anthropic";
		EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), "Could not connect to " + Service + " API \xE2\x80\x94 check your internet connection");
		EXPECT_EQ(ToUtf8(FSorvanixAgent::BuildUserFacingError(Outcome).Message),
			"Could not reach the " + Service + " API. Check your internet connection.");
	}

	TEST_P(ModelCallEndToEnd, AbortDuringASlowReplyEndsTheChild)
	{
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":529,"delay_ms":30000}])"));
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		auto Call = std::async(std::launch::async, [&Agent]()
			{ return FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" })); });

		uint32 ChildId = 0;
		SorvanTestWait::Until([&]() { return (ChildId = FSorvanixAgentTestAccess::RunningChild(Agent).GetProcessId()) != 0; });
		ASSERT_NE(ChildId, 0u) << "curl never started";
		// The request reaches the mock while curl runs; its command line never held the key.
		SorvanTestWait::Until([&]() { return Mock->Requests().Num() > 0; });
		std::string CommandLine = ReadProcFile("/proc/" + std::to_string(ChildId) + "/cmdline");
		EXPECT_FALSE(CommandLine.empty());
		EXPECT_EQ(CommandLine.find(SecretKey), std::string::npos) << CommandLine;
		EXPECT_EQ(CommandLine.find("Authorization"), std::string::npos);
		EXPECT_EQ(CommandLine.find("x-api-key"), std::string::npos);
		EXPECT_NE(CommandLine.find(std::string("--url") + '\0' + "http://127.0.0.1:"), std::string::npos) << "the address goes as the value of --url";
		// The request body is readable by the user alone, and no reply is ever written to disk.
		const TArray<FString> Files = CallFilesLeft();
		ASSERT_EQ(Files.Num(), 1);
		EXPECT_TRUE(Files[0].StartsWith(TEXT("request_body_")));
		struct stat Info;
		ASSERT_EQ(::stat(ToUtf8(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Sorvanix"), Files[0])).c_str(), &Info), 0);
		EXPECT_EQ(Info.st_mode & 0777, 0600u);

		Agent.Abort();
		ASSERT_EQ(Call.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the call did not return after the abort";
		const FAnthropicCallOutcome Outcome = Call.get();
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::FatalError);
		EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), "Aborted");
		EXPECT_NE(::kill(static_cast<pid_t>(ChildId), 0), 0) << "the curl child is still there";
		EXPECT_EQ(Mock->Requests().Num(), 1) << "no retry after an abort";
	}

	TEST_P(ModelCallEndToEnd, BaseThatIsNoWebAddressIsRefusedBeforeCurlRuns)
	{
		// A base beginning with "-" would otherwise reach curl as an option ("-K" reads a config file).
		for (const TCHAR* Base : { TEXT("-K/tmp/sorvanix-injected"), TEXT("file:///etc/passwd"), TEXT("ftp://127.0.0.1/x"), TEXT("127.0.0.1:9") })
		{
			SCOPED_TRACE(ToUtf8(Base));
			FScopedEnvironment Bases("MINIMAX_BASE_URL", ToUtf8(Base));
			Bases.Set("OPENAI_BASE_URL", ToUtf8(Base));
			FSorvanixAgentConfig Config = MakeConfig(Base);
			Config.CodexProxyUrl = Base;
			FSorvanixAgent Agent(TestModule(), Config);
			const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
			EXPECT_EQ(Outcome.Result, EAnthropicCallResult::FatalError);
			EXPECT_EQ(ToUtf8(Outcome.ErrorType), "invalid_url");
			EXPECT_NE(ToUtf8(Outcome.ErrorMessage).find("must begin with http:// or https://"), std::string::npos) << ToUtf8(Outcome.ErrorMessage);
		}
		EXPECT_EQ(Mock->Requests().Num(), 0);
	}

	// A reply that is no event stream says what went wrong in the service's own error form, also under
	// status 200: that message is what the user sees, and only what the service calls passing is retried.
	TEST_P(ModelCallEndToEnd, JsonRepliesAreReadForTheServicesMessage)
	{
		struct FCase
		{
			const char* Label;
			std::string Body;
			const char* Message;
			bool bRetried;
		};
		const std::string Label = GetParam().Label;
		std::vector<FCase> Cases;
		if (IsOpenAIFormat())
		{
			Cases = {
				{ "refused", R"({"error":{"message":"The model `gpt-9` does not exist","type":"invalid_request_error","param":null,"code":"model_not_found"}})",
					"The model `gpt-9` does not exist", false },
				{ "rate limited", R"({"error":{"message":"Rate limit reached","type":"requests","param":null,"code":"rate_limit_exceeded"}})",
					"Rate limit reached", true },
			};
		}
		else
		{
			Cases = {
				{ "refused", R"({"type":"error","error":{"type":"invalid_request_error","message":"messages: roles must alternate"}})",
					"messages: roles must alternate", false },
				{ "overloaded", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", "Overloaded", true },
			};
		}
		if (Label == "MiniMax")
		{
			Cases.push_back({ "base_resp refused", R"({"id":"","base_resp":{"status_code":1004,"status_msg":"login fail: Please carry the API secret key"}})",
				"login fail: Please carry the API secret key", false });
			Cases.push_back({ "base_resp rate limited", R"({"id":"","base_resp":{"status_code":1002,"status_msg":"rate limit exceeded, requests per minute"}})",
				"rate limit exceeded, requests per minute", true });
		}
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Label);
			std::string Escaped;
			for (const char Char : Case.Body)
			{
				Escaped += (Char == '"' || Char == '\\') ? std::string("\\") + Char : std::string(1, Char);
			}
			// As the services send them: at an error status, with the JSON media type or none.
			for (const char* Headers : { R"("headers":{"Content-Type":"application/json"},)", "" })
			{
				ASSERT_TRUE(Mock->Reset());
				const int32 Status = Case.bRetried ? 529 : 400;
				ASSERT_TRUE(Mock->Script("[{\"kind\":\"raw\",\"status\":" + std::to_string(Status) + "," + Headers + "\"body\":\"" + Escaped + "\"}]"));
				FSorvanixAgent Probe(TestModule(), MakeConfig());
				const FAnthropicCallOutcome Failed = FSorvanixAgentTestAccess::CallOnce(Probe, MakeConversation({ "user", "Hi" }));
				EXPECT_EQ(ToUtf8(Failed.ErrorMessage), Case.Message) << Headers;
				EXPECT_EQ(Failed.HttpStatus, Status);
			}
			ASSERT_TRUE(Mock->Reset());
			const std::string Answer = IsOpenAIFormat() ? R"({"kind":"openai_stream","items":[{"type":"message","text":"Later."}]})"
														: R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"Later."}]})";
			ASSERT_TRUE(Mock->Script(R"([{"kind":"raw","status":200,"headers":{"Content-Type":"application/json"},"body":")" + Escaped + "\"}," + Answer + "]"));
			FSorvanixAgent Probe(TestModule(), MakeConfig());
			const FAnthropicCallOutcome Once = FSorvanixAgentTestAccess::CallOnce(Probe, MakeConversation({ "user", "Hi" }));
			EXPECT_EQ(ToUtf8(Once.ErrorMessage), Case.Message);
			EXPECT_EQ(ToUtf8(FSorvanixAgent::BuildUserFacingError(Once).Message).find("ended before it was complete"), std::string::npos);
			EXPECT_EQ(Once.Result, Case.bRetried ? EAnthropicCallResult::RetryableError : EAnthropicCallResult::FatalError);

			ASSERT_TRUE(Mock->Reset());
			ASSERT_TRUE(Mock->Script(R"([{"kind":"raw","status":200,"headers":{"Content-Type":"application/json"},"body":")" + Escaped + "\"}," + Answer + "]"));
			FSorvanixAgent Agent(TestModule(), MakeConfig());
			const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
			EXPECT_EQ(Outcome.Result, Case.bRetried ? EAnthropicCallResult::Success : EAnthropicCallResult::FatalError) << ToUtf8(Outcome.ErrorMessage);
			EXPECT_EQ(Mock->Requests().Num(), Case.bRetried ? 2 : 1);
		}
	}

	INSTANTIATE_TEST_SUITE_P(Providers, ModelCallEndToEnd, ::testing::ValuesIn(ProviderCases),
		[](const ::testing::TestParamInfo<FProviderCase>& Info) { return std::string(Info.param.Label); });

	/** Cases that do not depend on the provider, run against the Anthropic route. */
	class ModelCallFailures : public ModelCallEndToEnd
	{
	};

	TEST_P(ModelCallFailures, BrokenAndFailedStreamsAreRetried)
	{
		const std::string Cut = IsOpenAIFormat() ? R"({"kind":"openai_stream","items":[{"type":"message","text":"abcdefghijklmnop"}],"cut_after_events":4})"
												 : R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"abcdefghijklmnop"}],"cut_after_events":4})";
		const std::string InStream = IsOpenAIFormat() ? R"({"kind":"openai_stream","items":[{"type":"message","text":"x"}],"in_stream_error":{"code":"server_error","message":"boom"}})"
													  : R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"x"}],"in_stream_error":{"type":"overloaded_error","message":"Overloaded"}})";
		const std::string Unfinished = IsOpenAIFormat()
			? R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/event-stream"},"body":"event: response.output_text.delta\ndata: {\"delta\":\"x\"}\n\n"})"
			: R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/event-stream"},"body":"event: message_start\ndata: {\"message\":{}}\n\n"})";
		ASSERT_TRUE(Mock->Script("[" + Cut + "," + InStream + "," + Unfinished + "," + FullReply() + "]"));
		FLogCapture Log;
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::Success) << ToUtf8(Outcome.ErrorMessage);
		EXPECT_EQ(Mock->Requests().Num(), 4);
		EXPECT_EQ(Log.Count(TEXT("API call returned 200 with an in-stream error")), 2);
	}

	TEST_P(ModelCallFailures, HeaderWithALineBreakIsRefused)
	{
		FSorvanixAgentConfig Config = MakeConfig();
		Config.AnthropicApiKey = TEXT("key\r\nX-Injected: 1");
		Config.MinimaxApiKey = Config.AnthropicApiKey;
		Config.OpenAIApiKey = Config.AnthropicApiKey;
		Config.CodexProxyKey = Config.AnthropicApiKey;
		FSorvanixAgent Agent(TestModule(), Config);
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::FatalError);
		EXPECT_EQ(Mock->Requests().Num(), 0);
	}

	TEST_P(ModelCallFailures, StalledTransferIsEnded)
	{
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":529,"delay_ms":20000}])"));
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		FSorvanixAgentTestAccess::SetStallLimit(Agent, 0.5);
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::RetryableError);
		EXPECT_EQ(ToUtf8(Outcome.ErrorType), "connection_error");
		EXPECT_NE(ToUtf8(Outcome.ErrorMessage).find("sent nothing for 0.5 seconds"), std::string::npos) << ToUtf8(Outcome.ErrorMessage);
	}

	TEST_P(ModelCallFailures, StatusMarkerOnlyInFailedReplies)
	{
		ASSERT_TRUE(Mock->Script(R"([{"kind":"raw","status":502,"body":"<html>bad gateway</html>__SORVANIX_HTTP_CODE__429\n"}])"));
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.HttpStatus, 429);
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::RetryableError);
	}

	/** A reply that streams "PARTIAL-" and then fails in the given way, in the case's stream format. */
	std::string PartialReply(bool bOpenAI, const char* Failure)
	{
		// Events before the failure: message_start, content_block_start and the one text delta; for
		// Responses created, in_progress, the item and part announcements and the one text delta.
		const std::string Events = bOpenAI ? "5" : "3";
		const std::string Head = bOpenAI ? R"({"kind":"openai_stream","items":[{"type":"message","text":"PARTIAL-"}],"chunk":8,)"
										 : R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"PARTIAL-"}],"chunk":8,"pings":false,)";
		const std::string Kind = Failure;
		if (Kind == "cut")
		{
			return Head + R"("cut_after_events":)" + Events + "}";
		}
		if (Kind == "stall")
		{
			return Head + R"("hang_after_events":)" + Events + "}";
		}
		const std::string Error = bOpenAI ? R"({"code":"server_error","message":"boom","after_events":)" : R"({"type":"overloaded_error","message":"Overloaded","after_events":)";
		return Head + R"("in_stream_error":)" + Error + Events + "}}";
	}

	std::string TextReply(bool bOpenAI, const char* Text, const char* Extra = "")
	{
		return bOpenAI ? std::string(R"({"kind":"openai_stream","items":[{"type":"message","text":")") + Text + "\"}]" + Extra + "}"
					   : std::string(R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":")") + Text + "\"}]" + Extra + "}";
	}

	TEST_P(ModelCallFailures, TextOfAFailedAttemptIsWithdrawnBeforeTheRetryStreams)
	{
		for (const char* Failure : { "cut", "stall", "in_stream_error" })
		{
			SCOPED_TRACE(Failure);
			ASSERT_TRUE(Mock->Reset());
			ASSERT_TRUE(Mock->Script("[" + PartialReply(IsOpenAIFormat(), Failure) + "," + TextReply(IsOpenAIFormat(), "Full answer") + "]"));
			FSorvanixAgent Agent(TestModule(), MakeConfig());
			// Long enough for the partial text to arrive on a busy machine before the stall ends the attempt.
			FSorvanixAgentTestAccess::SetStallLimit(Agent, 2.0);
			std::string Page;
			const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }),
				[&Page](const FString& Piece) { Page += ToUtf8(Piece); }, nullptr, nullptr, [&Page]() { Page += "<discard>"; });
			ASSERT_EQ(Outcome.Result, EAnthropicCallResult::Success) << ToUtf8(Outcome.ErrorMessage);
			EXPECT_EQ(Page, "PARTIAL-<discard>Full answer");
			EXPECT_EQ(Compact(Outcome.Response->GetArrayField(TEXT("content"))[0]->AsObject()), R"({"type":"text","text":"Full answer"})");
			EXPECT_EQ(Mock->Requests().Num(), 2);
		}

		// A failure before any text has nothing to withdraw.
		ASSERT_TRUE(Mock->Reset());
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":529},)" + TextReply(IsOpenAIFormat(), "Fine") + "]"));
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		int32 Discards = 0;
		FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }), nullptr, nullptr, nullptr, [&Discards]() { ++Discards; });
		EXPECT_EQ(Discards, 0);
	}

	// When no retry follows, what the last attempt streamed stays with the caller (only a retried
	// attempt's text is withdrawn), and the failure says the service cut its reply, not that it was out of reach.
	TEST_P(ModelCallFailures, EveryAttemptCutSaysTheServiceCutTheReplyAndWithdrawsOnlyRetriedText)
	{
		ASSERT_TRUE(Mock->Script("[" + PartialReply(IsOpenAIFormat(), "cut") + "," + PartialReply(IsOpenAIFormat(), "cut") + "]"));
		FSorvanixAgentConfig Config = MakeConfig();
		Config.MaxRetries = 1;
		Config.RetryBaseDelayMs = 50.0;
		Config.RetryMaxDelayMs = 100.0;
		FSorvanixAgent Agent(TestModule(), Config);
		std::string Page;
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }),
			[&Page](const FString& Piece) { Page += ToUtf8(Piece); }, nullptr, nullptr, [&Page]() { Page += "<discard>"; });
		EXPECT_EQ(Page, "PARTIAL-<discard>PARTIAL-");
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::RetryableError);
		EXPECT_EQ(Outcome.HttpStatus, 200);
		EXPECT_EQ(ToUtf8(Outcome.ErrorType), "stream_cut");
		const std::string Said = std::string("The ") + (IsOpenAIFormat() ? "OpenAI" : "Anthropic") + " API answered, but cut its reply off before it was complete";
		EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), Said);
		EXPECT_EQ(ToUtf8(FSorvanixAgent::BuildUserFacingError(Outcome).Message), Said);
		EXPECT_EQ(Mock->Requests().Num(), 2);
	}

	// Read once and said for what it is: asking again would only get the same page.
	TEST_P(ModelCallFailures, APageThatIsNoEventStreamIsAskedForOnce)
	{
		const std::string Page = R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/html"},"body":"<html><body>Sign in</body></html>"})";
		ASSERT_TRUE(Mock->Script("[" + Page + "," + Page + "," + FullReply() + "]"));
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::FatalError);
		EXPECT_EQ(Mock->Requests().Num(), 1);
		const FUserFacingError Shown = FSorvanixAgent::BuildUserFacingError(Outcome);
		EXPECT_EQ(ToUtf8(Shown.Message), "HTTP 200 from the model service: the service answered with an HTML page, not an event stream");
		ASSERT_EQ(Shown.Suggestions.Num(), 2);
		EXPECT_EQ(ToUtf8(Shown.Suggestions[0]), "Open any web page in a browser: the network may ask you to sign in first");
	}

	TEST_P(ModelCallFailures, CompleteReplyEndsTheCallThoughTheConnectionStaysOpen)
	{
		// The connection stays open after the final event (for a minute, by the mock's own bound); a call
		// that waited for curl to end would still be waiting when the generous deadline below passes.
		ASSERT_TRUE(Mock->Script("[" + TextReply(IsOpenAIFormat(), "All of it", R"(,"hang_after_events":1000)") + "]"));
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		std::string Text;
		auto Call = std::async(std::launch::async, [&Agent, &Text]()
			{
				return FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }), [&Text](const FString& Piece) { Text += ToUtf8(Piece); });
			});
		if (Call.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
		{
			Agent.Abort();
			FAIL() << "the call waited for the connection to close";
		}
		const FAnthropicCallOutcome Outcome = Call.get();
		ASSERT_EQ(Outcome.Result, EAnthropicCallResult::Success) << ToUtf8(Outcome.ErrorMessage);
		EXPECT_EQ(Outcome.HttpStatus, 200);
		EXPECT_EQ(Text, "All of it");
		EXPECT_EQ(ToUtf8(Outcome.Response->GetStringField(TEXT("stop_reason"))), "end_turn");
	}

	TEST_P(ModelCallFailures, KeepAlivesForeverEndAtTheRequestTimeLimit)
	{
		// Keep-alives arrive every 20 ms, so the stall limit never fires; only the overall limit ends it.
		ASSERT_TRUE(Mock->Script("[" + PartialReply(IsOpenAIFormat(), "stall").insert(1, R"("hang_pings_ms":20,)") + "]"));
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		FSorvanixAgentTestAccess::SetRequestTimeLimit(Agent, 0.5);
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::RetryableError);
		EXPECT_EQ(ToUtf8(Outcome.ErrorType), "connection_error");
		EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), std::string("The ") + (IsOpenAIFormat() ? "OpenAI" : "Anthropic") + " API did not finish its reply within 0.5 seconds");
	}

	// A request file holds the whole conversation; one whose call ended without deleting it (the
	// editor was killed) is removed at the next start, and only those: a call of another editor on
	// the same project still owns its file.
	TEST(ModelCall, RequestFilesNoRunningCallOwnsAreRemoved)
	{
		FSorvanScopedTempDir Folder{ "request-files" };
		ASSERT_TRUE(Folder.IsValid());
		const pid_t Ended = []()
		{
			const pid_t Child = ::fork();
			if (Child == 0)
			{
				::_exit(0);
			}
			::waitpid(Child, nullptr, 0);
			return Child;
		}();
		const std::string Names[] = {
			"request_body_" + std::to_string(Ended) + "_77_1.json",
			"request_body_" + std::to_string(::getpid()) + "_77_2.json",
			"request_body_" + std::to_string(::getppid()) + "_77_3.json",
			"request_body_garbled.json",
			"response_notes.json",
		};
		for (const std::string& Name : Names)
		{
			std::ofstream(TCHAR_TO_UTF8(*(Folder.Path / UTF8_TO_TCHAR(Name.c_str())))) << "{}";
		}
		EXPECT_EQ(FSorvanixAgent::RemoveOrphanedRequestFiles(Folder.Path, Folder.Path), 3);
		const bool Kept[] = { false, false, true, false, true };
		for (int32 Index = 0; Index < 5; ++Index)
		{
			EXPECT_EQ(FPaths::FileExists(Folder.Path / UTF8_TO_TCHAR(Names[Index].c_str())), Kept[Index]) << Names[Index];
		}

		// The sweep stays in its folder: a link planted in it under a request file's name is neither
		// followed nor removed, and a folder reached through a link (to another project's files) is
		// not swept at all.
		namespace fs = std::filesystem;
		const fs::path Root(TCHAR_TO_UTF8(*Folder.Path));
		const fs::path Outside = Root / "outside";
		fs::create_directories(Outside);
		const std::string Orphan = "request_body_" + std::to_string(Ended) + "_88_1.json";
		std::ofstream(Outside / Orphan) << "{}";
		fs::create_directories(Root / "requests");
		fs::create_symlink(Outside / Orphan, Root / "requests" / Orphan);
		fs::create_directory_symlink(Outside, Root / "linked");
		EXPECT_EQ(FSorvanixAgent::RemoveOrphanedRequestFiles(Folder.Path / TEXT("requests"), Folder.Path), 0);
		EXPECT_EQ(FSorvanixAgent::RemoveOrphanedRequestFiles(Folder.Path / TEXT("linked"), Folder.Path), 0);
		EXPECT_TRUE(fs::is_symlink(Root / "requests" / Orphan));
		EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Outside / Orphan)));
	}

	TEST(ModelCall, RequestTimeLimitGrowsWithTheOutputLimit)
	{
		const std::pair<int32, double> Cases[] = { { 4096, 300.0 }, { 15000, 300.0 }, { 15050, 301.0 }, { 32000, 640.0 }, { 128000, 2560.0 } };
		for (const auto& [MaxTokens, Seconds] : Cases)
		{
			EXPECT_DOUBLE_EQ(FSorvanixAgent::GetRequestTimeLimitSeconds(MaxTokens), Seconds) << MaxTokens;
		}
	}

	std::vector<std::string> EchoedSpellings()
	{
		return SorvanTestKeySpellings::EchoedSpellings(SecretKey);
	}

	TEST_P(ModelCallFailures, KeysAreScrubbedFromLoggedAndShownErrorBodies)
	{
		for (const std::string& Echoed : EchoedSpellings())
		{
			SCOPED_TRACE(Echoed);
			ASSERT_TRUE(Mock->Reset());
			ASSERT_TRUE(Mock->Script(std::string(R"([{"kind":"http_error","status":401,"message":"Incorrect API key provided: )") + Echoed + R"("}])"));
			FLogCapture Log;
			FSorvanixAgent Agent(TestModule(), MakeConfig());
			const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
			EXPECT_EQ(Outcome.Result, EAnthropicCallResult::FatalError);
			EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), "Incorrect API key provided: [redacted]");
			EXPECT_EQ(ToUtf8(FSorvanixAgent::BuildUserFacingError(Outcome).Message).find(Echoed), std::string::npos);
			EXPECT_EQ(Log.Count(UTF8_TO_TCHAR(Echoed.c_str())), 0) << "a key reached the log";
			EXPECT_EQ(Log.Count(TEXT("Incorrect API key provided: [redacted]")), 1);
			if (Outcome.Response.IsValid())
			{
				EXPECT_EQ(Compact(Outcome.Response).find(Echoed), std::string::npos);
			}
		}
	}

	// A failure inside a stream that echoes the key is logged by the stream reader too: never in clear.
	TEST_P(ModelCallFailures, KeysEchoedInAStreamFailureReachNoLog)
	{
		for (const std::string& Echoed : EchoedSpellings())
		{
			SCOPED_TRACE(Echoed);
			ASSERT_TRUE(Mock->Reset());
			const std::string Error = R"({"code":"invalid_api_key","type":"authentication_error","message":"key )" + Echoed + R"( was revoked"})";
			ASSERT_TRUE(Mock->Script(IsOpenAIFormat() ? R"([{"kind":"openai_stream","items":[{"type":"message","text":"x"}],"in_stream_error":)" + Error + "}]"
													  : R"([{"kind":"anthropic_stream","blocks":[{"type":"text","text":"x"}],"in_stream_error":)" + Error + "}]"));
			FLogCapture Log;
			FSorvanixAgent Agent(TestModule(), MakeConfig());
			const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
			EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), "key [redacted] was revoked");
			EXPECT_EQ(Log.Count(UTF8_TO_TCHAR(Echoed.c_str())), 0) << "a key reached the log";
			EXPECT_GE(Log.Count(TEXT("key [redacted] was revoked")), 1);
		}
	}

	TEST_P(ModelCallFailures, KeysInAnInStreamFailureNeverReachTheLog)
	{
		const std::string Error = IsOpenAIFormat() ? std::string(R"({"code":"invalid_api_key","message":"Incorrect API key provided: )") + SecretKey + "\"}"
												   : std::string(R"({"type":"authentication_error","message":"Incorrect API key provided: )") + SecretKey + "\"}";
		ASSERT_TRUE(Mock->Script("[" + TextReply(IsOpenAIFormat(), "x", (R"(,"in_stream_error":)" + Error).c_str()) + "]"));
		FLogCapture Log;
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), "Incorrect API key provided: [redacted]");
		EXPECT_EQ(Log.Count(UTF8_TO_TCHAR(SecretKey)), 0) << "a key reached the log";
		EXPECT_GE(Log.Count(TEXT("Incorrect API key provided: [redacted]")), 1) << ToUtf8(Log.AllText());
	}

	TEST_P(ModelCallFailures, KeysEchoedAsEscapesAreScrubbedAfterDecoding)
	{
		std::string Escaped;
		for (const char* Char = SecretKey; *Char; ++Char)
		{
			char Unit[8];
			snprintf(Unit, sizeof(Unit), "\\u%04x", static_cast<unsigned char>(*Char));
			Escaped += Unit;
		}
		ASSERT_TRUE(Mock->Script(R"([{"kind":"raw","status":401,"headers":{"Content-Type":"application/json"},"body":"{\"type\":\"error\",\"error\":{\"type\":\"authentication_error\",\"message\":\"bad key )"
			+ Escaped + R"(\"}}"}])"));
		FLogCapture Log;
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), "bad key [redacted]");
		EXPECT_EQ(Log.Count(UTF8_TO_TCHAR(SecretKey)), 0) << "a key reached the log";
		EXPECT_EQ(Log.Count(UTF8_TO_TCHAR(Escaped.c_str())), 0) << "an escaped key reached the log";
		if (Outcome.Response.IsValid())
		{
			EXPECT_EQ(Compact(Outcome.Response).find(SecretKey), std::string::npos);
		}
	}

	TEST_P(ModelCallFailures, RepliesThatAreNoJsonAreNamedByStatusAndType)
	{
		struct FCase
		{
			const char* Reply;
			const char* ErrorType;
			const char* Message;
			EAnthropicCallResult Result;
		};
		const FCase Cases[] = {
			{ R"({"kind":"raw","status":500,"headers":{"Content-Type":"text/html; charset=UTF-8"},"body":"<html><body>Internal Server Error</body></html>"})",
				"http_500", "HTTP 500 from the model service: unexpected reply (text/html)", EAnthropicCallResult::RetryableError },
			{ R"({"kind":"raw","status":302,"headers":{"Content-Type":"text/html","Location":"https://login.example/"},"body":"<a href=\"https://login.example/\">Found</a>"})",
				"http_302", "HTTP 302 from the model service: unexpected reply (text/html)", EAnthropicCallResult::FatalError },
			{ R"({"kind":"raw","status":307,"headers":{"Location":"https://elsewhere.example/"},"body":""})",
				"http_307", "HTTP 307 from the model service: unexpected reply (no content type)", EAnthropicCallResult::FatalError },
			// A 200 that is no event stream: a network's sign-in page or a proxy answering in the service's place.
			{ R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/html; charset=utf-8"},"body":"<!DOCTYPE html><html><body>Sign in to the guest network</body></html>"})",
				"not_event_stream", "HTTP 200 from the model service: the service answered with an HTML page, not an event stream", EAnthropicCallResult::FatalError },
			{ R"({"kind":"raw","status":200,"body":"\n  <html><body>Sign in</body></html>"})",
				"not_event_stream", "HTTP 200 from the model service: the service answered with an HTML page, not an event stream", EAnthropicCallResult::FatalError },
			{ R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/plain"},"body":"Welcome to the guest network"})",
				"not_event_stream", "HTTP 200 from the model service: the service answered with plain text, not an event stream", EAnthropicCallResult::FatalError },
			{ R"({"kind":"raw","status":200,"headers":{"Content-Type":"application/xml"},"body":"<Error><Code>AccessDenied</Code></Error>"})",
				"not_event_stream", "HTTP 200 from the model service: the service answered with an XML document, not an event stream", EAnthropicCallResult::FatalError },
			{ R"({"kind":"raw","status":200,"headers":{"Content-Type":"application/octet-stream"},"body":"????"})",
				"not_event_stream", "HTTP 200 from the model service: the service answered with a reply of type application/octet-stream, not an event stream", EAnthropicCallResult::FatalError },
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Reply);
			ASSERT_TRUE(Mock->Reset());
			ASSERT_TRUE(Mock->Script(std::string("[") + Case.Reply + "]"));
			FSorvanixAgent Agent(TestModule(), MakeConfig());
			const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
			EXPECT_EQ(ToUtf8(Outcome.ErrorType), Case.ErrorType);
			EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), Case.Message);
			EXPECT_EQ(Outcome.Result, Case.Result);
			EXPECT_EQ(ToUtf8(FSorvanixAgent::BuildUserFacingError(Outcome).Message), Case.Message);
		}
	}

	// The wait a refusal asks for, in each form the services send it (seconds, milliseconds, an HTTP date
	// counted from the reply's own date), read from curl's reply head; the retry waits that long, up to
	// the longest delay the configuration allows.
	TEST_P(ModelCallFailures, RetryAfterIsHonouredInEveryFormUpToTheLongestDelay)
	{
		const std::string InSeconds = R"({"kind":"http_error","status":429,"retry_after":7})";
		const std::string InMs = R"({"kind":"http_error","status":429,"retry_after":null,"headers":{"retry-after-ms":"2500"}})";
		const std::string AsDate = R"({"kind":"http_error","status":503,"retry_after":"Tue, 01 Apr 2025 10:00:04 GMT","headers":{"Date":"Tue, 01 Apr 2025 10:00:00 GMT"}})";
		for (const auto& [Reply, Seconds] : { std::pair<std::string, double>(InSeconds, 7.0), std::pair<std::string, double>(InMs, 2.5),
				 std::pair<std::string, double>(AsDate, 4.0) })
		{
			ASSERT_TRUE(Mock->Reset());
			ASSERT_TRUE(Mock->Script("[" + Reply + "]"));
			FSorvanixAgent Probe(TestModule(), MakeConfig());
			EXPECT_DOUBLE_EQ(FSorvanixAgentTestAccess::CallOnce(Probe, MakeConversation({ "user", "Hi" })).RetryAfterSeconds, Seconds) << Reply;
		}

		ASSERT_TRUE(Mock->Reset());
		ASSERT_TRUE(Mock->Script("[" + InMs + "," + AsDate + "," + TextReply(IsOpenAIFormat(), "ok") + "]"));
		FSorvanixAgentConfig Config = MakeConfig();
		Config.RetryMaxDelayMs = 3000.0;
		FSorvanixAgent Agent(TestModule(), Config);
		FLogCapture Log;
		const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Outcome.Result, EAnthropicCallResult::Success);
		EXPECT_EQ(Log.Count(TEXT("Retrying API call (attempt 1/5) after 2.5s delay (status=429")), 1) << ToUtf8(Log.AllText());
		EXPECT_EQ(Log.Count(TEXT("Retrying API call (attempt 2/5) after 3.0s delay (status=503")), 1) << ToUtf8(Log.AllText());
	}

	TEST_P(ModelCallFailures, AbortEndsARetryAfterWaitAtOnce)
	{
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":429,"retry_after":30}])"));
		FSorvanixAgentConfig Config = MakeConfig();
		Config.RetryMaxDelayMs = 32000.0;
		FSorvanixAgent Agent(TestModule(), Config);
		FLogCapture Log;
		auto Call = std::async(std::launch::async, [&Agent]()
			{ return FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" })); });
		SorvanTestWait::Until([&]() { return Log.Count(TEXT("after 30.0s delay")) > 0; });
		ASSERT_EQ(Log.Count(TEXT("after 30.0s delay")), 1) << "the retry never began its wait";
		Agent.Abort();
		ASSERT_EQ(Call.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the wait outlived the abort";
		const FAnthropicCallOutcome Outcome = Call.get();
		EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), "Aborted");
		EXPECT_EQ(Mock->Requests().Num(), 1);
	}

	TEST_P(ModelCallFailures, AbortBeforeARunEndsItAndTheRunEndResetsFlagAndEventTogether)
	{
		ASSERT_TRUE(Mock->Script(R"([{"kind":"http_error","status":529},)" + TextReply(IsOpenAIFormat(), "ok") + "]"));
		FSorvanixAgent Agent(TestModule(), MakeConfig());
		Agent.Abort();
		const FAnthropicCallOutcome Aborted = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(ToUtf8(Aborted.ErrorMessage), "Aborted");
		EXPECT_EQ(Mock->Requests().Num(), 0);

		// With the event left triggered, the next run's first retry wait would end at once as if aborted.
		Agent.ResetAbortAfterRun();
		const FAnthropicCallOutcome Next = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }));
		EXPECT_EQ(Next.Result, EAnthropicCallResult::Success) << ToUtf8(Next.ErrorMessage);
		EXPECT_EQ(Mock->Requests().Num(), 2);
	}

	// A body the service compressed unasked, and line ends of CR alone, are read like any other reply.
	TEST_P(ModelCallFailures, CompressedBodiesAndCarriageReturnLineEndsAreRead)
	{
		const bool bOpenAI = IsOpenAIFormat();
		struct FCase
		{
			const char* Label;
			std::string Reply;
			const char* Text;
			const char* Message;
		};
		const FCase Cases[] = {
			{ "gzip stream",
				std::string(R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/event-stream","Content-Encoding":"gzip"},"body_base64":")")
					+ (bOpenAI ? "H4sIAAAAAAACA42OzQrCMBCE732KsudSUG95D88hmKEE201oNv6VvLuxWk9WeltmPvYbXMCi6hExeI5ofZKQRAtu0lr0YiprxKh6IrkHkKJ1khpygkE7W7AhdnpXknej6MgPFwJsbTheMVKuKvxTe8Y2cwF/il/tNu/JD6GHwK4Kv0T5u4SkJkrRdPPheB7kz+BI6tDQMvGT7HMu4ieB3wulbAEAAA=="
							   : "H4sIAAAAAAACA4WRTQ/CIAyG7/sVS887+HHjf3gmKI1ZpoVA8Wvhv8vcVIhTT5S+b/u0KZ6QWNRH9F7tUXpWjiutWIm6B75aBAGFCM3zD6KHVg+638tlyodXlmxgyaZD8iDWMcaqwhG0M8QpkNuD2XXzuBlLat6SxguIRVPqA26qY7wMxscjAL5CNR5Y/YY+LAV0zJSwl21CbujWWou6VuTP6ODH2sb+29rYjP9u9LzF7BKFCNnQQzvpUHlDyYakJQdHELObmcD50Vbxkzk3dq5BKrkDUcnw3FACAAA=")
					+ "\"}",
				"Unzipped answer", "" },
			{ "gzip error body",
				std::string(R"({"kind":"raw","status":400,"headers":{"Content-Type":"application/json","Content-Encoding":"gzip"},"body_base64":")")
					+ (bOpenAI ? "H4sIAAAAAAACA0WNSw7CMBBDr1J5001PkHuwjkbEQhXkw8wEgarenbZIdGv7+S2galWEBZlmciMCLsV6a1WdaWiikunUMIxZ3tHrncVGTPBP28dzecljTlH57DSPv78JB7j1J7SF15p2pp+C+BdgXb/sEmWajgAAAA=="
							   : "H4sIAAAAAAACA6tWKqksSFWyUkotKsovUtKB0lbVMPHMvLLEnMyU+KLUwtLU4pJ4mLrc1OLixHSQitzEiviS/OzUvGIrhdzS4hKFpFSFxBKF3Hwg08zEwMBAqbYWAPi/vDpnAAAA")
					+ "\"}",
				"", bOpenAI ? "Unsupported parameter: 'max_tokens'" : "max_tokens: must be at most 64000" },
			{ "CR line ends",
				std::string(R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/event-stream"},"body_base64":")")
					+ (bOpenAI ? "ZGF0YTogeyJ0eXBlIjoicmVzcG9uc2Uub3V0cHV0X3RleHQuZGVsdGEiLCJpdGVtX2lkIjoibXNnXzEiLCJkZWx0YSI6IkNSIGFuc3dlciJ9DQ1kYXRhOiB7InR5cGUiOiJyZXNwb25zZS5vdXRwdXRfdGV4dC5kb25lIiwiaXRlbV9pZCI6Im1zZ18xIiwidGV4dCI6IkNSIGFuc3dlciJ9DQ1kYXRhOiB7InR5cGUiOiJyZXNwb25zZS5jb21wbGV0ZWQiLCJyZXNwb25zZSI6eyJ1c2FnZSI6eyJpbnB1dF90b2tlbnMiOjMsIm91dHB1dF90b2tlbnMiOjJ9fX0NDQ=="
							   : "ZXZlbnQ6IG1lc3NhZ2Vfc3RhcnQNZGF0YTogeyJ0eXBlIjoibWVzc2FnZV9zdGFydCIsIm1lc3NhZ2UiOnsiaWQiOiJtc2dfMSIsInVzYWdlIjp7ImlucHV0X3Rva2VucyI6M319fQ0NZXZlbnQ6IGNvbnRlbnRfYmxvY2tfc3RhcnQNZGF0YTogeyJ0eXBlIjoiY29udGVudF9ibG9ja19zdGFydCIsImluZGV4IjowLCJjb250ZW50X2Jsb2NrIjp7InR5cGUiOiJ0ZXh0IiwidGV4dCI6IiJ9fQ0NZXZlbnQ6IGNvbnRlbnRfYmxvY2tfZGVsdGENZGF0YTogeyJ0eXBlIjoiY29udGVudF9ibG9ja19kZWx0YSIsImluZGV4IjowLCJkZWx0YSI6eyJ0eXBlIjoidGV4dF9kZWx0YSIsInRleHQiOiJDUiBhbnN3ZXIifX0NDWV2ZW50OiBjb250ZW50X2Jsb2NrX3N0b3ANZGF0YTogeyJ0eXBlIjoiY29udGVudF9ibG9ja19zdG9wIiwiaW5kZXgiOjB9DQ1ldmVudDogbWVzc2FnZV9kZWx0YQ1kYXRhOiB7InR5cGUiOiJtZXNzYWdlX2RlbHRhIiwiZGVsdGEiOnsic3RvcF9yZWFzb24iOiJlbmRfdHVybiJ9LCJ1c2FnZSI6eyJvdXRwdXRfdG9rZW5zIjoyfX0NDWV2ZW50OiBtZXNzYWdlX3N0b3ANZGF0YTogeyJ0eXBlIjoibWVzc2FnZV9zdG9wIn0NDQ==")
					+ "\"}",
				"CR answer", "" },
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Label);
			ASSERT_TRUE(Mock->Reset());
			ASSERT_TRUE(Mock->Script("[" + Case.Reply + "]"));
			FSorvanixAgent Agent(TestModule(), MakeConfig());
			std::string Text;
			const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallWithRetry(Agent, MakeConversation({ "user", "Hi" }),
				[&Text](const FString& Piece) { Text += ToUtf8(Piece); });
			EXPECT_EQ(Mock->Requests().Num(), 1);
			EXPECT_EQ(Text, Case.Text);
			if (*Case.Text)
			{
				ASSERT_EQ(Outcome.Result, EAnthropicCallResult::Success) << ToUtf8(Outcome.ErrorMessage);
				EXPECT_EQ(Compact(Outcome.Response->GetArrayField(TEXT("content"))[0]->AsObject()), std::string(R"({"type":"text","text":")") + Case.Text + "\"}");
				continue;
			}
			EXPECT_EQ(Outcome.Result, EAnthropicCallResult::FatalError);
			EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), Case.Message);
		}
	}

	// A failed call that is no stop (a long error page, a long answer cut off by the network) logs the
	// head of its reply, scrubbed as the whole reply would be: a key that runs over the cut is taken
	// out whole. The scrubber reads that head, not the reply's megabytes.
	TEST_P(ModelCallFailures, AFailedCallScrubsOnlyTheHeadOfTheReplyItLogs)
	{
		constexpr int32 Megabytes = 8;
		constexpr size_t LoggedChars = 2000;
		const std::string Tail(size_t(Megabytes) * 1000 * 1000, 'y');
		// The key begins ten characters before the logged head ends.
		const std::string Page = std::string(LoggedChars - 10, 'x') + SecretKey + Tail;
		// The events that open the answer and every delta of it; then the connection closes.
		const std::string Cut = IsOpenAIFormat()
			? R"({"kind":"openai_stream","items":[{"type":"message","text":")" + Tail + R"("}],"chunk":1000000,"cut_after_events":)" + std::to_string(4 + Megabytes) + "}"
			: R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":")" + Tail + R"("}],"chunk":1000000,"pings":false,"cut_after_events":)" + std::to_string(2 + Megabytes) + "}";
		struct FCase
		{
			const char* Label;
			std::string Reply;
			std::string LineHead;
			/** How the logged head begins. */
			std::string Logged;
		};
		// A JSON reply far longer than any service's error body: its head is logged, the rest not read.
		const std::string ErrorHead = R"({"type":"error","error":{"type":"api_error","message":")";
		const std::string LongError = ErrorHead + std::string(LoggedChars - 10 - ErrorHead.size(), 'x') + SecretKey + Tail + "\"}}";
		std::string LongErrorEscaped;
		for (const char Char : LongError)
		{
			LongErrorEscaped += Char == '"' ? std::string("\\\"") : std::string(1, Char);
		}
		const FCase Cases[] = {
			{ "an error page", R"({"kind":"raw","status":502,"headers":{"Content-Type":"text/html"},"body":")" + Page + "\"}",
				"LLM API returned status 502 (curl exit 0): ", std::string(LoggedChars - 10, 'x') + "[redacted]" },
			{ "an error reply too long to be one", R"({"kind":"raw","status":500,"headers":{"Content-Type":"application/json"},"body":")" + LongErrorEscaped + "\"}",
				"LLM API returned status 500 (curl exit 0): ", ErrorHead + std::string(LoggedChars - 10 - ErrorHead.size(), 'x') + "[redacted]" },
			{ "an answer cut off", Cut, "LLM API returned status 200 (curl exit 18): ", "event: " },
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Label);
			ASSERT_TRUE(Mock->Reset());
			ASSERT_TRUE(Mock->Script("[" + Case.Reply + "]"));
			FLogCapture Log;
			FSorvanixAgent Agent(TestModule(), MakeConfig());
			const int64 ReadBefore = SorvanixSecretScrub::CharactersReadForTesting();
			const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, MakeConversation({ "user", "Hi" }));
			const int64 Read = SorvanixSecretScrub::CharactersReadForTesting() - ReadBefore;

			EXPECT_NE(Outcome.Result, EAnthropicCallResult::Success);
			const std::string All = ToUtf8(Log.AllText());
			const size_t Line = All.find(Case.LineHead);
			ASSERT_NE(Line, std::string::npos) << All.substr(0, 3000);
			// The head and the end of the line: 2,000 characters logged, no more.
			const std::string Logged = All.substr(Line + Case.LineHead.size(), LoggedChars + 1);
			EXPECT_EQ(Logged.rfind(Case.Logged, 0), 0u) << Logged;
			EXPECT_EQ(Logged.back(), '\n') << Logged;
			EXPECT_EQ(Logged.find(SecretKey), std::string::npos);
			EXPECT_LT(Read, 64 * 1024) << "characters scrubbed for a reply of " << Megabytes << " MB";
		}
	}

	const FProviderCase FailureCases[] = { ProviderCases[0], ProviderCases[2] };
	INSTANTIATE_TEST_SUITE_P(Formats, ModelCallFailures, ::testing::ValuesIn(FailureCases),
		[](const ::testing::TestParamInfo<FProviderCase>& Info) { return std::string(Info.param.Label); });
}
