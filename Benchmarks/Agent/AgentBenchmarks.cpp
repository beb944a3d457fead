// The agent's own share of a model round trip. Per turn, on a 200-message conversation: whole runs
// that resume the conversation and make 1 or 11 turns against the mock model service (the model asks
// for the agent's own update_todos, so no tool handler runs), measured in the run thread's CPU time,
// which leaves out the waits for curl and the service; and the chain of steps before and after one
// request (thinking filter, pairing repair, tools array, request body and file, reading a recorded
// reply). The compaction step on a conversation past the trim threshold: whole (the summary answered by
// the mock model service), the summary request alone, and the agent's own work with the summary
// request skipped (an aborted agent ends it at once). A 20 MB answer streamed through the whole run (the
// provider stream parsed, the page shown it scrubbed, the conversation file written), with four
// providers' keys configured and with none.

#include "Providers/AnthropicSSEParser.h"
#include "Agent/SorvanixAgent.h"
#include "Shell/SorvanixModule.h"
#include "Providers/SorvanixSSEReader.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Chat/SorvanixScriptText.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "SorvanTestConversation.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestTempDir.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

/** Reaches the agent's private request preparation, prompts, statistics and compaction step. */
class FSorvanixAgentTestAccess
{
public:
	static void SetPrompts(FSorvanixAgent& Agent, const FString& System, const FString& Compact, const TArray<TSharedPtr<FJsonValue>>& Tools)
	{
		Agent.SystemPrompt = System;
		Agent.CompactPrompt = Compact;
		Agent.ActiveTools = Tools;
	}

	/** Builds and writes the request as the model call does, then removes the file it wrote. */
	static int32 PrepareRequest(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		FSorvanixAgent::FPreparedCall Call;
		FAnthropicCallOutcome Outcome;
		Agent.PrepareCall(Messages, Call, Outcome);
		const int64 Size = IFileManager::Get().FileSize(*Call.RequestPath);
		IFileManager::Get().Delete(*Call.RequestPath);
		return static_cast<int32>(Size);
	}

	static void LoadConfig(FSorvanixAgent& Agent) { Agent.LoadConfigFiles(); }
	static void ComposeTools(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages) { Agent.ComposeToolsArray(Messages); }

	static void SetContextInput(FSorvanixAgent& Agent, int32 Tokens) { Agent.TokenStats.LastContextInputTokens = Tokens; }
	static void Compact(FSorvanixAgent& Agent, TArray<TSharedPtr<FJsonValue>>& Messages) { Agent.CompactIfNeeded(Messages); }

	/** One request with the settings the summary uses. */
	static FAnthropicCallOutcome SummaryCall(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		const FString RunPrompt = Agent.SystemPrompt;
		const FSorvanixAgentConfig RunConfig = Agent.Config;
		Agent.SystemPrompt = Agent.CompactPrompt;
		Agent.Config.MaxTokens = 4000;
		Agent.Config.ThinkingMode = EThinkingMode::Disabled;
		const FAnthropicCallOutcome Outcome = Agent.CallLLMWithRetry(Messages, nullptr, nullptr, nullptr);
		Agent.SystemPrompt = RunPrompt;
		Agent.Config = RunConfig;
		return Outcome;
	}
};

namespace
{
	constexpr int32 ConversationLength = 200;
	/** Characters of each tool result: a graph description of a few dozen nodes. */
	constexpr int32 ToolResultChars = 6000;
	/** Past the trim threshold of a 200,000-token window with 4,096 output tokens (186,108). */
	constexpr int32 NearLimitInputTokens = 190000;

	const std::string& RunFolder()
	{
		static const std::string Folder = SorvanTestTempDir::MakeUnique("AgentBenchmark");
		return Folder;
	}

	std::string ReadFile(const std::string& Path)
	{
		std::ifstream File(Path, std::ios::binary);
		std::stringstream Bytes;
		Bytes << File.rdbuf();
		return Bytes.str();
	}

	/** The definitions of the core tools, as every request carries them. */
	TArray<TSharedPtr<FJsonValue>> CoreTools()
	{
		TArray<TSharedPtr<FJsonValue>> Tools;
		const std::string Text = ReadFile(std::string(SORVAN_SOURCE_DIR) + "/Plugins/Sorvanix/Config/tools_core.json");
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString(UTF8_TO_TCHAR(Text.c_str()))), Tools);
		return Tools;
	}

	TSharedPtr<FJsonValue> Block(std::initializer_list<std::pair<const TCHAR*, FString>> Fields)
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		for (const auto& [Key, Value] : Fields)
		{
			Object->SetStringField(Key, Value);
		}
		return MakeShared<FJsonValueObject>(Object);
	}

	TSharedPtr<FJsonValue> Message(const TCHAR* Role, TArray<TSharedPtr<FJsonValue>> Content)
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("role"), Role);
		Object->SetArrayField(TEXT("content"), MoveTemp(Content));
		return MakeShared<FJsonValueObject>(Object);
	}

	/** A description-like result: one node line after another. */
	FString ToolResultText(int32 Round)
	{
		FString Text = FString::Printf(TEXT("{\"success\":true,\"data\":{\"description\":\"## EventGraph (round %d)\\n"), Round);
		for (int32 Node = 0; Text.Len() < ToolResultChars; ++Node)
		{
			Text += FString::Printf(TEXT("- K2Node_CallFunction_%d \\\"Print String\\\" exec in: execute, out: then -> K2Node_IfThenElse_%d.execute\\n"),
				Node, Node + 1);
		}
		return Text + TEXT("\"}}");
	}

	/** The task, 99 rounds of a thinking/text/tool-call reply and its result, and a closing user note. */
	TArray<TSharedPtr<FJsonValue>> MakeConversation()
	{
		TArray<TSharedPtr<FJsonValue>> Messages;
		Messages.Add(Message(TEXT("user"), { Block({ { TEXT("type"), TEXT("text") },
											   { TEXT("text"), TEXT("Make BP_Door open when the player overlaps its trigger, then compile.") } }) }));
		for (int32 Round = 0; Messages.Num() < ConversationLength - 1; ++Round)
		{
			const FString Id = FString::Printf(TEXT("toolu_%06d"), Round);
			TSharedPtr<FJsonObject> Input = MakeShared<FJsonObject>();
			Input->SetStringField(TEXT("blueprint_name"), TEXT("/Game/Blueprints/BP_Door"));
			Input->SetStringField(TEXT("mode"), TEXT("describe"));
			TSharedPtr<FJsonObject> ToolUse = MakeShared<FJsonObject>();
			ToolUse->SetStringField(TEXT("type"), TEXT("tool_use"));
			ToolUse->SetStringField(TEXT("id"), Id);
			ToolUse->SetStringField(TEXT("name"), TEXT("read_blueprint"));
			ToolUse->SetObjectField(TEXT("input"), Input);
			Messages.Add(Message(TEXT("assistant"),
				{ Block({ { TEXT("type"), TEXT("thinking") }, { TEXT("thinking"), TEXT("The trigger's overlap event should drive the timeline.") },
					  { TEXT("signature"), TEXT("c2lnbmF0dXJl") } }),
					Block({ { TEXT("type"), TEXT("text") }, { TEXT("text"), TEXT("I will read the event graph first.") } }),
					MakeShared<FJsonValueObject>(ToolUse) }));
			Messages.Add(Message(TEXT("user"), { Block({ { TEXT("type"), TEXT("tool_result") }, { TEXT("tool_use_id"), Id },
												   { TEXT("content"), ToolResultText(Round) } }) }));
		}
		Messages.Add(Message(TEXT("user"), { Block({ { TEXT("type"), TEXT("text") },
											   { TEXT("text"), TEXT("[orchestrator] You are close to the turn limit.") } }) }));
		return Messages;
	}

	/** A copy that shares nothing with the original, so in-place edits leave the original as it was. */
	TArray<TSharedPtr<FJsonValue>> DeepCopy(const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		FString Text;
		FJsonSerializer::Serialize(Messages, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		TArray<TSharedPtr<FJsonValue>> Copy;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Copy);
		return Copy;
	}

	FSorvanixModule& BenchModule()
	{
		static FSorvanixModule Module;
		return Module;
	}

	FSorvanMockModels* Mock()
	{
		return FSorvanMockModels::Shared();
	}

	TUniquePtr<FSorvanixAgent> MakeAgent(const FString& BaseUrl, TFunction<void(FSorvanixAgentConfig&)> Adjust = nullptr)
	{
		FSorvanixAgentConfig Config;
		Config.Model = TEXT("claude-sonnet-4-20250514");
		Config.ApiBaseUrl = BaseUrl;
		Config.AnthropicApiKey = TEXT("sk-bench");
		Config.MaxTokens = 4096;
		Config.ThinkingMode = EThinkingMode::Enabled;
		Config.MaxRetries = 0;
		if (Adjust)
		{
			Adjust(Config);
		}
		TUniquePtr<FSorvanixAgent> Agent = MakeUnique<FSorvanixAgent>(BenchModule(), Config);
		FString SystemPrompt;
		FFileHelper::LoadFileToString(SystemPrompt, UTF8_TO_TCHAR((std::string(SORVAN_SOURCE_DIR) + "/Plugins/Sorvanix/Config/system_prompt.txt").c_str()));
		FString CompactPrompt;
		FFileHelper::LoadFileToString(CompactPrompt, UTF8_TO_TCHAR((std::string(SORVAN_SOURCE_DIR) + "/Plugins/Sorvanix/Config/compact_prompt.txt").c_str()));
		FSorvanixAgentTestAccess::SetPrompts(*Agent, SystemPrompt, CompactPrompt.IsEmpty() ? FString(TEXT("Summarise.")) : CompactPrompt, CoreTools());
		return Agent;
	}

	bool UseRunFolder()
	{
		if (RunFolder().empty())
		{
			return false;
		}
		FPaths::SetProjectDir(FString(UTF8_TO_TCHAR(RunFolder().c_str())) / TEXT("Project/"));
		return true;
	}

	// ---- Per turn ----

	void BM_AgentTurn(benchmark::State& State)
	{
		const std::string Reply = ReadFile(std::string(SORVAN_SOURCE_DIR) + "/Benchmarks/Providers/Fixtures/anthropic_reply.sse");
		if (!UseRunFolder() || Reply.empty())
		{
			State.SkipWithError("run folder or reply fixture not available");
			return;
		}
		TUniquePtr<FSorvanixAgent> Agent = MakeAgent(TEXT("http://127.0.0.1:9"));
		TArray<TSharedPtr<FJsonValue>> Messages = MakeConversation();
		int64 BodyBytes = 0;
		FSorvanixAgentTestAccess::LoadConfig(*Agent);
		for (auto _ : State)
		{
			FSorvanixAgent::FilterThinkingFromHistory(Messages);
			FSorvanixAgent::ValidateToolPairing(Messages);
			FSorvanixAgentTestAccess::ComposeTools(*Agent, Messages);
			BodyBytes = FSorvanixAgentTestAccess::PrepareRequest(*Agent, Messages);

			FAnthropicStreamParser Parser;
			FString Text;
			FSSEEventReader Events(Parser, [&Text](const FString& Piece) { Text += Piece; });
			Events.FeedBytes(reinterpret_cast<const uint8*>(Reply.data()), static_cast<int32>(Reply.size()));
			Events.Finish();
			benchmark::DoNotOptimize(Parser.BuildResponse());
		}
		State.counters["messages"] = static_cast<double>(Messages.Num());
		State.counters["body_bytes"] = static_cast<double>(BodyBytes);
	}
	BENCHMARK(BM_AgentTurn)->Unit(benchmark::kMillisecond);

	// ---- Whole runs on a resumed 200-message conversation ----

	const TCHAR* const SessionId = TEXT("1b4e28ba-2fa1-41d2-883f-0016d3cca427");

	/** The conversation's file as the run records it, written once; its text, to put back before every run. */
	const std::string& SessionFileText()
	{
		static const std::string Text = []()
		{
			IFileManager::Get().Delete(*SorvanixSessionStorage::GetSessionPath(SessionId));
			SorvanTestConversation::WriteConversationFile(SessionId, MakeConversation());
			return ReadFile(TCHAR_TO_UTF8(*SorvanixSessionStorage::GetSessionPath(SessionId)));
		}();
		return Text;
	}

	/** The mock service's log, parsed; null when it cannot be read. */
	TSharedPtr<FJsonObject> RequestLog()
	{
		TSharedPtr<FJsonObject> Log;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString(UTF8_TO_TCHAR(Mock()->RequestLog().c_str()))), Log);
		return Log;
	}

	int32 PendingReplies()
	{
		const TSharedPtr<FJsonObject> Log = RequestLog();
		return Log.IsValid() ? Log->GetIntegerField(TEXT("pending_replies")) : -1;
	}

	/** Turns - 1 replies that ask for update_todos, then a final answer. */
	std::string RunReplies(int32 Turns)
	{
		const std::string ToolTurn = "{\"kind\":\"anthropic_stream\",\"blocks\":[{\"type\":\"text\",\"text\":\"Updating the plan.\"},"
			"{\"type\":\"tool_use\",\"id\":\"toolu_bench_%d\",\"name\":\"update_todos\",\"input\":{\"todos\":[{\"content\":\"Wire the trigger\","
			"\"activeForm\":\"Wiring the trigger\",\"status\":\"in_progress\"}]}}],\"usage\":{\"input_tokens\":60000,\"output_tokens\":80}}";
		std::string Replies = "[";
		for (int32 Turn = 0; Turn + 1 < Turns; ++Turn)
		{
			char Buffer[1024];
			std::snprintf(Buffer, sizeof(Buffer), ToolTurn.c_str(), Turn);
			Replies += Buffer + std::string(",");
		}
		return Replies + "{\"kind\":\"anthropic_stream\",\"blocks\":[{\"type\":\"text\",\"text\":\"Done.\"}],"
						 "\"usage\":{\"input_tokens\":60000,\"output_tokens\":20}}]";
	}

	/** RunTask resuming the conversation; the CPU column is the run thread's own work. */
	void BM_AgentRun(benchmark::State& State)
	{
		if (!UseRunFolder() || !Mock() || SessionFileText().empty())
		{
			State.SkipWithError("run folder, mock model service or conversation file not available");
			return;
		}
		const int32 Turns = static_cast<int32>(State.range(0));
		const std::string SessionPath = TCHAR_TO_UTF8(*SorvanixSessionStorage::GetSessionPath(SessionId));
		FSorvanixAgentEvent Events;
		int64 EventCount = 0;
		Events.BindLambda([&EventCount](const FString&, const FString&) { ++EventCount; });
		for (auto _ : State)
		{
			State.PauseTiming();
			std::ofstream(SessionPath, std::ios::binary | std::ios::trunc) << SessionFileText();
			Mock()->Reset();
			Mock()->Script(RunReplies(Turns));
			TUniquePtr<FSorvanixAgent> Agent = MakeAgent(Mock()->BaseUrl());
			State.ResumeTiming();

			benchmark::DoNotOptimize(Agent->RunTask(TEXT("Open the door when the player overlaps its trigger."), Events, FString(), SessionId));

			State.PauseTiming();
			const bool bAllUsed = PendingReplies() == 0;
			Agent.Reset();
			State.ResumeTiming();
			if (!bAllUsed)
			{
				State.SkipWithError("the run did not make every scripted turn");
				break;
			}
		}
		State.counters["turns"] = Turns;
		State.counters["events"] = benchmark::Counter(static_cast<double>(EventCount), benchmark::Counter::kAvgIterations);
	}
	BENCHMARK(BM_AgentRun)->Arg(1)->Arg(11)->Unit(benchmark::kMillisecond)->UseRealTime();

	// ---- A 20 MB answer streamed with keys configured and with none ----

	/**
	 * Four providers' keys of their real shapes, or one short key (keys:0). Keys configured once stay
	 * remembered for the process, so the keys:0 rows are no keyless measure: StreamedAnswerCostBenchmarks
	 * gives that ratio.
	 */
	void ConfigureKeys(FSorvanixAgentConfig& Config, bool bKeys)
	{
		Config.AnthropicApiKey = bKeys ? TEXT("sk-ant-api03-Zq9_x1Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8Ry2Ui4Op6As3Df7Gh1Jk0Lz5Xc9Vb2Nm8Qw4Er6Ty-AAx") : TEXT("sk-none");
		Config.OpenAIApiKey = bKeys ? TEXT("sk-proj-Xb4Rr8Lq2Mz6Wt0Yv5Ns9Kc3Jd7Hf1Ge8Ua4Ip2Oo6Ee0Tt9Qq3Nn7Mm5Ll1Kk8Jj4Ii") : TEXT("");
		Config.MinimaxApiKey = bKeys ? TEXT("eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9.eyJHcm91cE5hbWUiOiJiZW5jaCJ9.Qw4Er6Ty2Ui4Op6As3Df7Gh1Jk0Lz5Xc9") : TEXT("");
		Config.CodexProxyKey = bKeys ? TEXT("xai-8Qw4Er6Ty2Ui4Op6As3Df7Gh1Jk0Lz5Xc9Vb2Nm8Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8Ry") : TEXT("");
	}

	/** An answer as models write them: prose, code with literals and numbers, a path, some hex and base64. */
	std::string LongAnswer(size_t Bytes)
	{
		const std::string Paragraph =
			"To fix the spawn logic, open BP_EnemySpawner and replace the Delay node with a timer. Here is the C++ side:\\n"
			"```cpp\\nvoid AEnemySpawner::BeginPlay()\\n{\\n\\tSuper::BeginPlay();\\n\\tGetWorldTimerManager().SetTimer(Handle, this, &AEnemySpawner::Spawn, 2.5f, true);\\n"
			"\\tconst uint8 Mask[] = {0x1f, 0x2e, 0x3d, 0x4c};\\n\\tint32 Waves[] = {1, 2, 3, 5, 8, 13, 21};\\n}\\n```\\n"
			"The log said: \\\"LogBlueprint: Warning: /Game/Enemies/BP_Grunt.BP_Grunt_C (id 4f3c2a7d81e4b6c0) has no root\\\".\\n"
			"Its thumbnail is c2FtcGxlIHRodW1ibmFpbCBieXRlcw== and the commit was 9b2e4d61c8a7f035.\\n\\n";
		std::string Text;
		Text.reserve(Bytes + Paragraph.size());
		while (Text.size() < Bytes)
		{
			Text += Paragraph;
		}
		return Text;
	}

	/**
	 * What the user meets of a 20 MB answer: the run reads the provider's stream (curl's output parsed),
	 * scrubs what the page is shown as it streams, sends each piece as the page's script (scrubbed again
	 * where scripts leave for the page) and writes the conversation file. The mock service streams the
	 * answer in pieces of range(1) characters; the CPU column is the run thread's own work.
	 */
	void BM_StreamedAnswer20MB(benchmark::State& State)
	{
		if (!UseRunFolder() || !Mock())
		{
			State.SkipWithError("run folder or mock model service not available");
			return;
		}
		IFileManager::Get().MakeDirectory(*(FPaths::ProjectSavedDir() / TEXT("Sorvanix")), true);
		const bool bKeys = State.range(0) != 0;
		const std::string Reply = "[{\"kind\":\"anthropic_stream\",\"chunk\":" + std::to_string(State.range(1)) + ",\"blocks\":[{\"type\":\"text\",\"text\":\""
			+ LongAnswer(20 * 1000 * 1000) + "\"}],\"usage\":{\"input_tokens\":1000,\"output_tokens\":5000000}}]";
		int64 ShownChars = 0;
		for (auto _ : State)
		{
			State.PauseTiming();
			Mock()->Reset();
			if (!Mock()->Script(Reply))
			{
				State.SkipWithError("the mock model service refused the answer");
				break;
			}
			TUniquePtr<FSorvanixAgent> Agent = MakeAgent(Mock()->BaseUrl(), [bKeys](FSorvanixAgentConfig& Config) { ConfigureKeys(Config, bKeys); });
			const TArray<FString> Keys = Agent->GetConfig().ServiceKeys();
			FSorvanixAgentEvent Events;
			Events.BindLambda([&ShownChars, &Keys](const FString& Type, const FString& Json)
			{
				// As the page's sink sends it: one guarded script, scrubbed as it leaves.
				const FString Script = SorvanixScriptText::GuardedCall(TEXT("onAgentEvent"),
					FString::Printf(TEXT("'%s', %s, '%s'"), *SorvanixScriptText::EscapeJsString(Type), *Json, TEXT("bench")));
				ShownChars += SorvanixSecretScrub::Scrub(Script, Keys).Len();
			});
			State.ResumeTiming();

			benchmark::DoNotOptimize(Agent->RunTask(TEXT("Explain the spawner."), Events, FString(), FString()));

			State.PauseTiming();
			const bool bAllUsed = PendingReplies() == 0;
			Agent.Reset();
			State.ResumeTiming();
			if (!bAllUsed || ShownChars < 20 * 1000 * 1000)
			{
				State.SkipWithError(bAllUsed ? "the page was not shown the whole answer" : "the run made no model request");
				break;
			}
		}
		State.counters["shown_chars"] = benchmark::Counter(static_cast<double>(ShownChars), benchmark::Counter::kAvgIterations);
	}
	BENCHMARK(BM_StreamedAnswer20MB)->ArgsProduct({{0, 1}, {100, 4096}})->ArgNames({"keys", "piece"})->Unit(benchmark::kMillisecond)->Iterations(1);

	// ---- Compaction step near the context limit ----

	std::string SummaryReply()
	{
		return "[{\"kind\":\"anthropic_stream\",\"blocks\":[{\"type\":\"text\",\"text\":\"<summary>The door Blueprint was read 97 times; "
			   "its overlap event now drives the open timeline.</summary>\"}],\"usage\":{\"input_tokens\":40000,\"output_tokens\":300}}]";
	}

	/** The whole step: microcompaction, the summary request answered by the mock service, trimming, pairing repair. */
	void BM_CompactionStep(benchmark::State& State)
	{
		if (!UseRunFolder() || !Mock())
		{
			State.SkipWithError("run folder or mock model service not available");
			return;
		}
		TUniquePtr<FSorvanixAgent> Agent = MakeAgent(Mock()->BaseUrl());
		const TArray<TSharedPtr<FJsonValue>> Conversation = MakeConversation();
		int32 MessagesAfter = 0;
		for (auto _ : State)
		{
			State.PauseTiming();
			TArray<TSharedPtr<FJsonValue>> Messages = DeepCopy(Conversation);
			Mock()->Reset();
			Mock()->Script(SummaryReply());
			FSorvanixAgentTestAccess::SetContextInput(*Agent, NearLimitInputTokens);
			State.ResumeTiming();

			FSorvanixAgentTestAccess::Compact(*Agent, Messages);
			MessagesAfter = Messages.Num();
		}
		State.counters["messages_after"] = MessagesAfter;
	}
	BENCHMARK(BM_CompactionStep)->Unit(benchmark::kMillisecond)->UseRealTime();

	/** The summary request of that step alone, as the mock service recorded it: the model's part of the step. */
	void BM_CompactionSummaryCallAlone(benchmark::State& State)
	{
		if (!UseRunFolder() || !Mock())
		{
			State.SkipWithError("run folder or mock model service not available");
			return;
		}
		TUniquePtr<FSorvanixAgent> Agent = MakeAgent(Mock()->BaseUrl());
		TArray<TSharedPtr<FJsonValue>> Messages = DeepCopy(MakeConversation());
		Mock()->Reset();
		Mock()->Script(SummaryReply());
		FSorvanixAgentTestAccess::SetContextInput(*Agent, NearLimitInputTokens);
		FSorvanixAgentTestAccess::Compact(*Agent, Messages);
		const TSharedPtr<FJsonObject> Log = RequestLog();
		const TArray<TSharedPtr<FJsonValue>>* Requests = nullptr;
		if (!Log.IsValid() || !Log->TryGetArrayField(TEXT("requests"), Requests) || !Requests || Requests->Num() != 1)
		{
			State.SkipWithError("the compaction step made no summary request");
			return;
		}
		const TArray<TSharedPtr<FJsonValue>> SummaryMessages = (*Requests)[0]->AsObject()->GetObjectField(TEXT("json"))->GetArrayField(TEXT("messages"));
		for (auto _ : State)
		{
			State.PauseTiming();
			Mock()->Reset();
			Mock()->Script(SummaryReply());
			State.ResumeTiming();
			benchmark::DoNotOptimize(FSorvanixAgentTestAccess::SummaryCall(*Agent, SummaryMessages));
		}
	}
	BENCHMARK(BM_CompactionSummaryCallAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

	/** The agent's own work in the step: the same step with the summary request ended before it starts. */
	void BM_CompactionStepOwnWork(benchmark::State& State)
	{
		if (!UseRunFolder())
		{
			State.SkipWithError("run folder not available");
			return;
		}
		TUniquePtr<FSorvanixAgent> Agent = MakeAgent(TEXT("http://127.0.0.1:9"));
		Agent->Abort();
		const TArray<TSharedPtr<FJsonValue>> Conversation = MakeConversation();
		int32 MessagesAfter = 0;
		for (auto _ : State)
		{
			State.PauseTiming();
			TArray<TSharedPtr<FJsonValue>> Messages = DeepCopy(Conversation);
			FSorvanixAgentTestAccess::SetContextInput(*Agent, NearLimitInputTokens);
			State.ResumeTiming();

			FSorvanixAgentTestAccess::Compact(*Agent, Messages);
			MessagesAfter = Messages.Num();
		}
		State.counters["messages_after"] = MessagesAfter;
	}
	BENCHMARK(BM_CompactionStepOwnWork)->Unit(benchmark::kMillisecond);
}

int main(int ArgC, char** ArgV)
{
	benchmark::Initialize(&ArgC, ArgV);
	// The compaction step logs its warnings on every iteration; only failures matter here.
	LogSorvanixAgent.SetVerbosity(ELogVerbosity::Error);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	if (!RunFolder().empty())
	{
		IFileManager::Get().DeleteDirectory(UTF8_TO_TCHAR(RunFolder().c_str()), false, true);
	}
	return 0;
}
