// Request bodies (parsed tree and key order), endpoints, headers and error-body reading of the three
// providers, the provider choice, and the Anthropic prompt-cache marks.

#include "Agent/SorvanixAgent.h"
#include "Providers/SorvanixAnthropicProvider.h"
#include "Providers/SorvanixMinimaxProvider.h"
#include "Providers/SorvanixOpenAIProvider.h"
#include "ProvidersTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	using FStrings = std::vector<std::string>;

	/** The key's header, then the others, each as a "Name: value" line. */
	FStrings HeaderLines(const ILLMProvider& Provider, const FSorvanixAgentConfig& Config, const FLLMRequestShape& Shape)
	{
		const FSorvanixServiceRequest::FHeader Auth = Provider.GetAuthHeader(Config);
		FStrings Out = {ToUtf8(Auth.Name + TEXT(": ") + Auth.Value)};
		for (const FSorvanixServiceRequest::FHeader& Header : Provider.GetExtraHeaders(Config, Shape))
		{
			Out.push_back(ToUtf8(Header.Name + TEXT(": ") + Header.Value));
		}
		return Out;
	}

	TSharedPtr<FJsonValue> MessageFromJson(const char* Json)
	{
		return MakeShared<FJsonValueObject>(ParseObject(std::string(Json)));
	}

	std::string MessagesText(const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		std::string Out;
		for (const TSharedPtr<FJsonValue>& Message : Messages)
		{
			Out += Compact(Message->AsObject()) + "\n";
		}
		return Out;
	}

	int32 CountMarks(const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		int32 Count = 0;
		for (const TSharedPtr<FJsonValue>& Message : Messages)
		{
			const std::string Text = Compact(Message->AsObject());
			for (size_t At = Text.find("cache_control"); At != std::string::npos; At = Text.find("cache_control", At + 1))
			{
				++Count;
			}
		}
		return Count;
	}

	TEST(ProviderChoice, ByModelFamily)
	{
		struct FCase
		{
			const char* Id;
			const char* Name;
			bool bOpenAI;
			bool bMinimax;
			bool bCodex;
		};
		const FCase Cases[] = {
			{ "", "anthropic", false, false, false }, { "claude-sonnet-4-6", "anthropic", false, false, false },
			{ "claude-opus-4-7", "anthropic", false, false, false }, { "mystery-model", "anthropic", false, false, false },
			{ "gpt-5", "openai", true, false, false }, { "GPT-5", "openai", true, false, false }, { "o3", "openai", true, false, false },
			{ "o4-mini", "openai", true, false, false }, { "codex-mini", "openai", true, false, true },
			{ "gpt-5.4-codex", "openai", true, false, true }, { "my-codex-model", "anthropic", false, false, true },
			{ "MiniMax-M3", "minimax", false, true, false }, { "minimax", "anthropic", false, false, false },
			{ "gpt5.5", "openai", true, false, false },
		};
		for (const FCase& Case : Cases)
		{
			const TUniquePtr<ILLMProvider> Provider = MakeProviderForModel(FString(Case.Id));
			EXPECT_EQ(ToUtf8(Provider->GetName()), Case.Name) << Case.Id;
			EXPECT_EQ(Provider->CacheTtlSeconds(), 300);
			EXPECT_EQ(IsOpenAIModel(FString(Case.Id)), Case.bOpenAI) << Case.Id;
			EXPECT_EQ(IsMinimaxModel(FString(Case.Id)), Case.bMinimax) << Case.Id;
			EXPECT_EQ(IsCodexModelId(FString(Case.Id)), Case.bCodex) << Case.Id;
		}
		const FAnthropicCallOutcome Fresh;
		EXPECT_EQ(Fresh.Result, EAnthropicCallResult::FatalError);
		EXPECT_EQ(Fresh.HttpStatus, 0);
		EXPECT_EQ(Fresh.RetryAfterSeconds, -1.0);
	}

	TEST(AnthropicProvider, BodyKeysOrderAndContent)
	{
		FSorvanixAgentConfig Config;
		FAnthropicProvider Provider;
		TArray<TSharedPtr<FJsonValue>> Messages = MakeConversation({ "user", "Hello" });
		const TArray<TSharedPtr<FJsonValue>> Tools = { MakeTool("read_blueprint", "Reads a blueprint") };
		FLLMRequestShape Shape;
		const TSharedPtr<FJsonObject> Body = Provider.BuildRequestBody(Config, Messages, Tools, TEXT("You are a helpful assistant."), Shape);
		EXPECT_EQ(KeysOf(Body), (FStrings{ "model", "max_tokens", "stream", "thinking", "output_config", "system", "tools", "messages" }));
		EXPECT_EQ(Compact(Body),
			R"({"model":"claude-sonnet-4-6","max_tokens":4096,"stream":true,"thinking":{"type":"adaptive"},)"
			R"("output_config":{"effort":"medium"},)"
			R"("system":[{"type":"text","text":"You are a helpful assistant.","cache_control":{"type":"ephemeral"}}],)"
			R"("tools":[{"name":"read_blueprint","description":"Reads a blueprint","input_schema":{"type":"object"}}],)"
			R"("messages":[{"role":"user","content":[{"type":"text","text":"Hello","cache_control":{"type":"ephemeral"}}]}]})");
		EXPECT_TRUE(Shape.bThinkingEnabled);
		EXPECT_TRUE(Shape.bEffortEnabled);
		// The tools and messages are the caller's own objects, not copies.
		EXPECT_EQ(Body->GetArrayField(TEXT("tools"))[0]->AsObject().Get(), Tools[0]->AsObject().Get());
		EXPECT_EQ(Body->GetArrayField(TEXT("messages"))[0]->AsObject().Get(), Messages[0]->AsObject().Get());

		const TSharedPtr<FJsonObject> Empty = Provider.BuildRequestBody(Config, {}, Tools, TEXT(""), Shape);
		EXPECT_EQ(Compact(Empty->GetArrayField(TEXT("system"))[0]->AsObject()), R"({"type":"text","text":"","cache_control":{"type":"ephemeral"}})");
		EXPECT_EQ(Empty->GetArrayField(TEXT("messages")).Num(), 0);
	}

	TEST(AnthropicProvider, OneMovingCacheMark)
	{
		FSorvanixAgentConfig Config;
		FAnthropicProvider Provider;
		FLLMRequestShape Shape;

		// String contents: only the newest becomes a marked text block.
		TArray<TSharedPtr<FJsonValue>> Strings = MakeConversation({ "user", "a", "assistant", "b", "user", "c" });
		Provider.BuildRequestBody(Config, Strings, {}, TEXT("S"), Shape);
		EXPECT_EQ(MessagesText(Strings),
			"{\"role\":\"user\",\"content\":\"a\"}\n{\"role\":\"assistant\",\"content\":\"b\"}\n"
			"{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":\"c\",\"cache_control\":{\"type\":\"ephemeral\"}}]}\n");

		// Array contents, two builds after a new message: still exactly one mark, on the newest block.
		TArray<TSharedPtr<FJsonValue>> Blocks = {
			MessageFromJson(R"({"role":"user","content":[{"type":"text","text":"1"}]})"),
			MessageFromJson(R"({"role":"assistant","content":[{"type":"text","text":"2"}]})"),
			MessageFromJson(R"({"role":"user","content":[{"type":"text","text":"3"},{"type":"text","text":"4"}]})"),
		};
		Provider.BuildRequestBody(Config, Blocks, {}, TEXT("S"), Shape);
		Blocks.Add(MessageFromJson(R"({"role":"system","content":"Use tabs."})"));
		Provider.BuildRequestBody(Config, Blocks, {}, TEXT("S"), Shape);
		EXPECT_EQ(CountMarks(Blocks), 1);
		EXPECT_EQ(Compact(Blocks[3]->AsObject()),
			R"({"role":"system","content":[{"type":"text","text":"Use tabs.","cache_control":{"type":"ephemeral"}}]})");
		Provider.BuildRequestBody(Config, Blocks, {}, TEXT("S"), Shape);
		EXPECT_EQ(CountMarks(Blocks), 1);

		// Nothing to mark.
		TArray<TSharedPtr<FJsonValue>> NoBlock = { MessageFromJson(R"({"role":"user","content":[]})") };
		Provider.BuildRequestBody(Config, NoBlock, {}, TEXT("S"), Shape);
		EXPECT_EQ(Compact(NoBlock[0]->AsObject()), R"({"role":"user","content":[]})");
		TArray<TSharedPtr<FJsonValue>> NotObject = { MessageFromJson(R"({"role":"user","content":["x"]})") };
		Provider.BuildRequestBody(Config, NotObject, {}, TEXT("S"), Shape);
		EXPECT_EQ(CountMarks(NotObject), 0);
	}

	TEST(AnthropicProvider, EndpointHeadersAndErrorBody)
	{
		FSorvanixAgentConfig Config;
		Config.AnthropicApiKey = TEXT("sk-ant-1");
		FAnthropicProvider Provider;
		EXPECT_EQ(ToUtf8(Provider.GetEndpointUrl(Config)), ToUtf8(Config.ApiBaseUrl) + "/v1/messages");
		Config.ApiBaseUrl = TEXT("http://h/");
		EXPECT_EQ(ToUtf8(Provider.GetEndpointUrl(Config)), "http://h//v1/messages");
		Config.ApiBaseUrl = TEXT("");
		EXPECT_EQ(ToUtf8(Provider.GetEndpointUrl(Config)), "/v1/messages");

		Config.Model = TEXT("claude-opus-4-6");
		EXPECT_EQ(HeaderLines(Provider, Config, FLLMRequestShape()),
			(FStrings{ "x-api-key: sk-ant-1", "anthropic-version: 2023-06-01" }));
		FLLMRequestShape Shape;
		Shape.bThinkingEnabled = true;
		Shape.bEffortEnabled = true;
		EXPECT_EQ(HeaderLines(Provider, Config, Shape),
			(FStrings{ "x-api-key: sk-ant-1", "anthropic-version: 2023-06-01",
				"anthropic-beta: interleaved-thinking-2025-05-14,effort-2025-11-24" }));

		FAnthropicCallOutcome Outcome;
		const TSharedPtr<FJsonObject> Body = ParseObject(std::string(R"({"type":"error","error":{"type":"authentication_error","message":"Authentication failed"}})"));
		Provider.ParseErrorBody(Body, Outcome);
		EXPECT_EQ(ToUtf8(Outcome.ErrorType), "authentication_error");
		EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), "Authentication failed");
		EXPECT_EQ(Outcome.Response.Get(), Body.Get());

		FAnthropicCallOutcome Other;
		Other.ErrorType = TEXT("kept");
		Provider.ParseErrorBody(ParseObject(std::string(R"({"message":"no error object"})")), Other);
		EXPECT_EQ(ToUtf8(Other.ErrorType), "kept");
		EXPECT_TRUE(Other.Response.IsValid());
	}

	TEST(MinimaxProvider, BodyEndpointHeadersAndErrorBody)
	{
		FSorvanixAgentConfig Config;
		Config.Model = TEXT("MiniMax-M3");
		Config.MinimaxApiKey = TEXT("mm-key");
		Config.AnthropicApiKey = TEXT("sk-ant");
		Config.OpenAIApiKey = TEXT("sk-oai");
		FMinimaxProvider Provider;
		TArray<TSharedPtr<FJsonValue>> Messages = MakeConversation({ "user", "Hi" });
		FLLMRequestShape Shape;
		const TSharedPtr<FJsonObject> Body = Provider.BuildRequestBody(Config, Messages, {}, TEXT("Sys"), Shape);
		EXPECT_EQ(Compact(Body),
			R"({"model":"MiniMax-M3","max_tokens":4096,"stream":true,"thinking":{"type":"adaptive"},"system":"Sys","tools":[],)"
			R"("messages":[{"role":"user","content":"Hi"}]})");
		EXPECT_TRUE(Shape.bThinkingEnabled);
		EXPECT_FALSE(Shape.bEffortEnabled);

		struct FModelCase
		{
			const char* Model;
			bool bFast;
			const char* Sent;
		};
		for (const FModelCase& Case : { FModelCase{ "MiniMax-M2.7", true, "MiniMax-M2.7-highspeed" },
				 FModelCase{ "minimax-m2.7", true, "MiniMax-M2.7-highspeed" }, FModelCase{ "MiniMax-M2.7", false, "MiniMax-M2.7" },
				 FModelCase{ "MiniMax-M3", true, "MiniMax-M3" } })
		{
			Config.Model = Case.Model;
			Config.bFastMode = Case.bFast;
			const TSharedPtr<FJsonObject> Sent = Provider.BuildRequestBody(Config, Messages, {}, TEXT("Sys"), Shape);
			EXPECT_EQ(ToUtf8(Sent->GetStringField(TEXT("model"))), Case.Sent);
		}
		Config.Model = TEXT("MiniMax-M2.7");
		Config.bFastMode = false;
		EXPECT_TRUE(Provider.BuildRequestBody(Config, Messages, {}, TEXT(""), Shape)->HasField(TEXT("temperature")));
		EXPECT_FALSE(Shape.bThinkingEnabled);

		{
			FScopedEnvironment Env("MINIMAX_BASE_URL", std::nullopt);
			EXPECT_EQ(ToUtf8(Provider.GetEndpointUrl(Config)), "https://api.minimax.io/anthropic/v1/messages");
		}
		{
			FScopedEnvironment Env("MINIMAX_BASE_URL", "http://m.local/anthropic/");
			EXPECT_EQ(ToUtf8(Provider.GetEndpointUrl(Config)), "http://m.local/anthropic/v1/messages");
		}
		{
			FScopedEnvironment Env("MINIMAX_BASE_URL", "http://m.local//");
			EXPECT_EQ(ToUtf8(Provider.GetEndpointUrl(Config)), "http://m.local//v1/messages");
		}
		EXPECT_EQ(HeaderLines(Provider, Config, Shape), (FStrings{ "Authorization: Bearer mm-key" }));

		// The type names the fault whatever MiniMax's numeric code says, so the classification sees a
		// too-long prompt or an output overflow for what it is; the code stands in only without a type.
		struct FErrorCase
		{
			const char* Body;
			const char* Type;
			EAnthropicCallResult Result;
		};
		const FErrorCase Cases[] = {
			{ R"({"error":{"type":"rate_limit_error","code":"1429","message":"slow down"}})", "rate_limit_error", EAnthropicCallResult::RetryableError },
			{ R"({"error":{"type":"invalid_request_error","code":"1400","message":"prompt is too long: 200001 tokens > 200000 maximum"}})",
				"invalid_request_error", EAnthropicCallResult::PromptTooLong },
			{ R"({"error":{"type":"invalid_request_error","code":1400,"message":"input length and `max_tokens` exceed context limit: 195000 + 8192 > 200000"}})",
				"invalid_request_error", EAnthropicCallResult::MaxTokensOverflow },
			{ R"({"error":{"code":"1004","message":"login fail"}})", "1004", EAnthropicCallResult::FatalError },
			{ R"({"error":{"type":"api_error","message":"m"}})", "api_error", EAnthropicCallResult::RetryableError },
		};
		for (const FErrorCase& Case : Cases)
		{
			FAnthropicCallOutcome Outcome;
			Provider.ParseErrorBody(ParseObject(std::string(Case.Body)), Outcome);
			EXPECT_EQ(ToUtf8(Outcome.ErrorType), Case.Type) << Case.Body;
			EXPECT_TRUE(Outcome.Response.IsValid());
			const int32 Status = Case.Result == EAnthropicCallResult::RetryableError ? 429 : 400;
			EXPECT_EQ(FSorvanixAgent::ClassifyCallOutcome(0, Status, Outcome.ErrorType, Outcome.ErrorMessage, false), Case.Result) << Case.Body;
		}
	}

	TEST(OpenAIProvider, BodyKeysToolsAndReasoning)
	{
		FSorvanixAgentConfig Config;
		Config.Model = TEXT("gpt-4o");
		Config.Temperature = 0.7f;
		FOpenAIProvider Provider;
		TArray<TSharedPtr<FJsonValue>> Tools = { MakeTool("read_blueprint", "Reads a blueprint"), MakeTool("write_blueprint", "Writes") };
		Tools[0]->AsObject()->SetObjectField(TEXT("cache_control"), FAnthropicProvider::MakeCacheMark());
		FLLMRequestShape Shape;
		const TSharedPtr<FJsonObject> Body = Provider.BuildRequestBody(Config, MakeConversation({ "user", "Hello" }), Tools,
			TEXT("You are a helpful assistant."), Shape);
		EXPECT_EQ(KeysOf(Body), (FStrings{ "model", "stream", "max_output_tokens", "instructions", "tool_choice", "temperature", "tools", "input" }));
		EXPECT_EQ(Compact(Body->GetArrayField(TEXT("tools"))[0]->AsObject()),
			R"({"type":"function","name":"read_blueprint","description":"Reads a blueprint","parameters":{"type":"object"},"strict":false})");
		EXPECT_FALSE(Body->GetArrayField(TEXT("tools"))[1]->AsObject()->GetBoolField(TEXT("strict")));
		EXPECT_TRUE(Body->GetArrayField(TEXT("tools"))[1]->AsObject()->HasField(TEXT("strict")));
		EXPECT_EQ(Body->GetArrayField(TEXT("tools")).Num(), 2);
		EXPECT_NEAR(Body->GetNumberField(TEXT("temperature")), 0.7, 0.001);
		EXPECT_EQ(Compact(Body->GetArrayField(TEXT("input"))[0]->AsObject()), R"({"role":"user","content":"Hello"})");
		EXPECT_FALSE(Shape.bEffortEnabled);
		EXPECT_FALSE(Shape.bThinkingEnabled);

		const TSharedPtr<FJsonObject> NoTools = Provider.BuildRequestBody(Config, {}, {}, TEXT(""), Shape);
		EXPECT_EQ(KeysOf(NoTools), (FStrings{ "model", "stream", "max_output_tokens", "instructions", "tool_choice", "temperature", "tools", "input" }));
		EXPECT_EQ(NoTools->GetArrayField(TEXT("tools")).Num(), 0);
		EXPECT_EQ(ToUtf8(NoTools->GetStringField(TEXT("tool_choice"))), "auto");

		struct FCase
		{
			const char* Model;
			EEffortLevel Level;
			const char* Wire;
			const char* Effort;
		};
		const FCase Cases[] = {
			{ "gpt-5-mini", EEffortLevel::XHigh, "gpt-5-mini", "high" }, { "o3-mini", EEffortLevel::Max, "o3-mini", "high" },
			{ "gpt-5", EEffortLevel::Medium, "gpt-5", "medium" }, { "o4-mini", EEffortLevel::Low, "o4-mini", "low" },
			{ "o1-preview", EEffortLevel::High, "o1-preview", "high" }, { "gpt-5.5-codex", EEffortLevel::Medium, "gpt-5.5", "medium" },
			{ "gpt-5.4-mini-codex", EEffortLevel::Medium, "gpt-5.4-mini", "medium" }, { "GPT-5.4-CODEX", EEffortLevel::Low, "GPT-5.4", "low" },
			{ "gpt-5.3-codex-spark", EEffortLevel::Medium, "gpt-5.3-codex-spark", "medium" },
		};
		for (const FCase& Case : Cases)
		{
			Config.Model = Case.Model;
			Config.EffortLevel = Case.Level;
			const TSharedPtr<FJsonObject> Reasoning = Provider.BuildRequestBody(Config, {}, {}, TEXT(""), Shape);
			EXPECT_EQ(ToUtf8(Reasoning->GetStringField(TEXT("model"))), Case.Wire);
			EXPECT_EQ(Compact(Reasoning->GetObjectField(TEXT("reasoning"))), std::string(R"({"effort":")") + Case.Effort + R"(","summary":"auto"})");
			EXPECT_FALSE(Reasoning->HasField(TEXT("temperature")));
			EXPECT_TRUE(Shape.bEffortEnabled);
		}
	}

	TEST(OpenAIProvider, RoutesKeysAndAccountHeaders)
	{
		FSorvanixAgentConfig Config;
		Config.OpenAIApiKey = TEXT("sk-oai");
		Config.CodexProxyKey = TEXT("px-key");
		Config.AnthropicApiKey = TEXT("sk-ant");
		Config.CodexProxyUrl = TEXT("http://127.0.0.1:9999");
		FOpenAIProvider Provider;
		FScopedEnvironment Base("OPENAI_BASE_URL", std::nullopt);
		FScopedEnvironment Org("OPENAI_ORG_ID", std::nullopt);
		FScopedEnvironment Project("OPENAI_PROJECT_ID", std::nullopt);

		Config.Model = TEXT("gpt-5.5-codex");
		EXPECT_EQ(ToUtf8(Provider.GetEndpointUrl(Config)), "http://127.0.0.1:9999/v1/responses");
		EXPECT_EQ(HeaderLines(Provider, Config, FLLMRequestShape()), (FStrings{ "Authorization: Bearer px-key" }));
		Config.CodexProxyUrl = TEXT("");
		EXPECT_EQ(ToUtf8(Provider.GetEndpointUrl(Config)), "http://localhost:8080/v1/responses");

		Config.Model = TEXT("gpt-5.5");
		EXPECT_EQ(ToUtf8(Provider.GetEndpointUrl(Config)), "https://api.openai.com/v1/responses");
		EXPECT_EQ(HeaderLines(Provider, Config, FLLMRequestShape()), (FStrings{ "Authorization: Bearer sk-oai" }));
		Config.OpenAIApiKey = TEXT("");
		EXPECT_EQ(HeaderLines(Provider, Config, FLLMRequestShape()), (FStrings{ "Authorization: Bearer " }));

		FScopedEnvironment SetBase("OPENAI_BASE_URL", "http://o.local/");
		FScopedEnvironment SetOrg("OPENAI_ORG_ID", "org-1");
		FScopedEnvironment SetProject("OPENAI_PROJECT_ID", "proj-1");
		EXPECT_EQ(ToUtf8(Provider.GetEndpointUrl(Config)), "http://o.local//v1/responses");
		Config.Model = TEXT("gpt-5.4-codex");
		EXPECT_EQ(HeaderLines(Provider, Config, FLLMRequestShape()),
			(FStrings{ "Authorization: Bearer px-key", "OpenAI-Organization: org-1", "OpenAI-Project: proj-1" }));
	}

	TEST(OpenAIProvider, ErrorBodies)
	{
		FOpenAIProvider Provider;
		struct FCase
		{
			const char* Body;
			const char* Type;
			const char* Message;
			int32 Limit;
			int32 Input;
		};
		const FCase Cases[] = {
			{ R"({"error":{"code":"context_length_exceeded","message":"This model's maximum context length is 128000 tokens. However, your messages resulted in 130000 tokens."}})",
				"context_length_exceeded", "This model's maximum context length is 128000 tokens. However, your messages resulted in 130000 tokens.", 128000, 130000 },
			{ R"({"error":{"type":"invalid_request_error","message":"This model's maximum context length is 128000 tokens. However, your messages resulted in 130000 tokens."}})",
				"invalid_request_error", "This model's maximum context length is 128000 tokens. However, your messages resulted in 130000 tokens.", 128000, 130000 },
			{ R"({"error":{"type":"requests","code":"rate_limit_exceeded","message":"slow"}})", "rate_limit_exceeded", "slow", 0, 0 },
			{ R"({"error":{"type":"server_error","code":null,"message":"boom"}})", "server_error", "boom", 0, 0 },
			{ R"({"error":{"message":"only a message"}})", "before", "only a message", 0, 0 },
			{ R"({"error":{"type":"t"}})", "t", "", 0, 0 },
			{ R"({"detail":"no error object"})", "before", "before", 0, 0 },
		};
		for (const FCase& Case : Cases)
		{
			FAnthropicCallOutcome Outcome;
			Outcome.ErrorType = TEXT("before");
			Outcome.ErrorMessage = TEXT("before");
			Provider.ParseErrorBody(ParseObject(std::string(Case.Body)), Outcome);
			SCOPED_TRACE(Case.Body);
			EXPECT_EQ(ToUtf8(Outcome.ErrorType), Case.Type);
			EXPECT_EQ(ToUtf8(Outcome.ErrorMessage), Case.Message);
			EXPECT_EQ(Outcome.ContextLimit, Case.Limit);
			EXPECT_EQ(Outcome.InputTokens, Case.Input);
			EXPECT_FALSE(Outcome.Response.IsValid());
		}
	}

	TEST(OpenAIProvider, InputItems)
	{
		struct FCase
		{
			const char* Message;
			const char* Items;
		};
		const FCase Cases[] = {
			{ R"({"role":"user","content":"Hello world"})", R"([{"role":"user","content":"Hello world"}])" },
			{ R"({"role":"user","content":""})", R"([{"role":"user","content":""}])" },
			{ R"({"role":"user","content":[]})", "[]" },
			{ R"({"role":"User","content":[{"type":"text","text":"Array content"}]})", R"([{"role":"user","content":"Array content"}])" },
			{ R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"call_par_1","content":"Result for tool 1"},{"type":"tool_result","tool_use_id":"call_par_2","content":"Result for tool 2"},{"type":"text","text":"next"}]})",
				R"([{"type":"function_call_output","call_id":"call_par_1","output":"Result for tool 1"},{"type":"function_call_output","call_id":"call_par_2","output":"Result for tool 2"},{"role":"user","content":"next"}])" },
			{ R"({"role":"user","content":[{"type":"tool_result","content":[{"type":"text","text":"x"}]}]})", R"([{"type":"function_call_output","call_id":"","output":""}])" },
			{ R"({"role":"user","content":[{"type":"image","source":{}},{"type":"text","text":"see"},{"type":"text","text":"two"}]})",
				R"([{"role":"user","content":"see"},{"role":"user","content":"two"}])" },
			{ R"({"role":"ASSISTANT","content":[{"type":"tool_use","id":"call_1","name":"read_blueprint","input":{"blueprint_name":"BP_Enemy","mode":"describe"}},{"type":"thinking","thinking":"t","signature":"s"},{"type":"text","text":"OK, reading now"},{"type":"redacted_thinking","data":"x"}]})",
				R"([{"type":"function_call","call_id":"call_1","name":"read_blueprint","arguments":"{\"blueprint_name\":\"BP_Enemy\",\"mode\":\"describe\"}"},{"role":"assistant","content":"OK, reading now"}])" },
			// Text, call, text, call: each run of text keeps its place among the calls.
			{ R"({"role":"assistant","content":[{"type":"text","text":"First"},{"type":"text","text":"look"},{"type":"tool_use","id":"c1","name":"a","input":{}},{"type":"thinking","thinking":"t"},{"type":"text","text":"Then"},{"type":"tool_use","id":"c2","name":"b","input":{}}]})",
				R"([{"role":"assistant","content":"First\nlook"},{"type":"function_call","call_id":"c1","name":"a","arguments":"{}"},{"role":"assistant","content":"Then"},{"type":"function_call","call_id":"c2","name":"b","arguments":"{}"}])" },
			{ R"({"role":"assistant","content":[{"type":"text","text":""},{"type":"text","text":"a"},{"type":"text","text":""},{"type":"text","text":"b"}]})",
				R"([{"role":"assistant","content":"a\n\nb"}])" },
			{ R"({"role":"assistant","content":[{"type":"text","text":""}]})", "[]" },
			{ R"({"role":"assistant","content":[{"type":"tool_use","id":"c","name":"n"},{"type":"tool_use","id":"","name":"n"},{"type":"tool_use","id":"d"}]})",
				R"([{"type":"function_call","call_id":"c","name":"n","arguments":"{}"}])" },
			{ R"({"role":"system","content":"x"})", "[]" },
			{ R"({"content":"x"})", "[]" },
		};
		for (const FCase& Case : Cases)
		{
			TArray<TSharedPtr<FJsonValue>> Items;
			FOpenAIProvider::TranslateMessage(ParseObject(std::string(Case.Message)), Items);
			TSharedPtr<FJsonObject> Holder = MakeShared<FJsonObject>();
			Holder->SetArrayField(TEXT("i"), Items);
			std::string Text = Compact(Holder);
			Text = Text.substr(5, Text.size() - 6);
			EXPECT_EQ(Text, Case.Items) << Case.Message;
		}

		FLogCapture Log;
		TArray<TSharedPtr<FJsonValue>> Items;
		FOpenAIProvider::TranslateMessage(ParseObject(std::string(R"({"role":"assistant","content":[{"type":"tool_use","name":"n"},{"type":"tool_use","id":"i"}]})")), Items);
		FOpenAIProvider::TranslateMessage(ParseObject(std::string(R"({"content":"x"})")), Items);
		FOpenAIProvider::TranslateMessage(nullptr, Items);
		EXPECT_EQ(Items.Num(), 0);
		EXPECT_EQ(Log.Count(TEXT("FOpenAIProvider: tool_use block missing 'id' field \u2014 skipping (cannot round-trip)")), 1);
		EXPECT_EQ(Log.Count(TEXT("FOpenAIProvider: tool_use block missing 'name' field \u2014 skipping")), 1);
		EXPECT_EQ(Log.Count(TEXT("FOpenAIProvider::TranslateMessage: unknown role '' \u2014 skipping")), 1);
	}
}
