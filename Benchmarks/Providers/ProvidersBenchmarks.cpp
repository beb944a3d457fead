// Reading a streamed reply of each wire format the way a model call reads it (UTF-8 bytes in pipe-sized
// reads, events handed to the parser as they complete) side by side with a plain line split of the same
// bytes (the floor), and one model call through curl against the mock model service side by side with
// bare curl runs of the same request. The request is the one a run's first turn sends: the system
// prompt and the tool list the agent loads, and the user's message. The replies are recorded-shape
// streams (Fixtures/*.sse): message start, thinking, text and tool-call blocks, keep-alive pings,
// usage and the closing event.

#include "Providers/AnthropicSSEParser.h"
#include "Providers/OpenAIResponsesSSEParser.h"
#include "Agent/SorvanixAgent.h"
#include "Shell/SorvanixModule.h"
#include "Providers/SorvanixSSEReader.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestTempDir.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
	/** What one read of curl's output pipe usually delivers. */
	constexpr int32 ReadSize = 16 * 1024;

	std::string LoadFixture(const char* Name)
	{
		std::ifstream File(std::string(SORVAN_SOURCE_DIR) + "/Benchmarks/Providers/Fixtures/" + Name, std::ios::binary);
		std::stringstream Bytes;
		Bytes << File.rdbuf();
		return Bytes.str();
	}

	const std::string& Reply(int64 Format)
	{
		static const std::string Anthropic = LoadFixture("anthropic_reply.sse");
		static const std::string OpenAI = LoadFixture("openai_reply.sse");
		return Format == 0 ? Anthropic : OpenAI;
	}

	const char* FormatLabel(int64 Format)
	{
		return Format == 0 ? "anthropic" : "openai";
	}

	/** The floor: find every line of the bytes and look at its first character, nothing more. */
	void BM_LineSplitFloor(benchmark::State& State)
	{
		const std::string& Bytes = Reply(State.range(0));
		if (Bytes.empty())
		{
			State.SkipWithError("fixture missing");
			return;
		}
		for (auto _ : State)
		{
			int64 Lines = 0;
			int64 DataLines = 0;
			const char* Cursor = Bytes.data();
			const char* const End = Cursor + Bytes.size();
			while (Cursor < End)
			{
				const char* LineEnd = static_cast<const char*>(std::memchr(Cursor, '\n', static_cast<size_t>(End - Cursor)));
				LineEnd = LineEnd ? LineEnd : End;
				++Lines;
				DataLines += (*Cursor == 'd');
				Cursor = LineEnd + 1;
			}
			benchmark::DoNotOptimize(Lines);
			benchmark::DoNotOptimize(DataLines);
		}
		State.SetBytesProcessed(State.iterations() * static_cast<int64>(Bytes.size()));
		State.SetLabel(FormatLabel(State.range(0)));
	}
	BENCHMARK(BM_LineSplitFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

	void BM_StreamReply(benchmark::State& State)
	{
		const std::string& Bytes = Reply(State.range(0));
		if (Bytes.empty())
		{
			State.SkipWithError("fixture missing");
			return;
		}
		int64 TextBytes = 0;
		for (auto _ : State)
		{
			TSharedPtr<FLLMStreamParser> Parser = State.range(0) == 0 ? TSharedPtr<FLLMStreamParser>(MakeShared<FAnthropicStreamParser>())
																	   : TSharedPtr<FLLMStreamParser>(MakeShared<FOpenAIStreamState>());
			TextBytes = 0;
			FSSEEventReader Events(*Parser, [&TextBytes](const FString& Piece) { TextBytes += FTCHARToUTF8(*Piece).Length(); });
			for (size_t Offset = 0; Offset < Bytes.size(); Offset += ReadSize)
			{
				Events.FeedBytes(reinterpret_cast<const uint8*>(Bytes.data()) + Offset,
					static_cast<int32>(std::min<size_t>(ReadSize, Bytes.size() - Offset)));
			}
			Events.Finish();
			benchmark::DoNotOptimize(Parser->BuildResponse());
		}
		State.SetBytesProcessed(State.iterations() * static_cast<int64>(Bytes.size()));
		State.SetLabel(FormatLabel(State.range(0)));
		State.counters["text_bytes"] = static_cast<double>(TextBytes);
	}
	BENCHMARK(BM_StreamReply)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

	// ---- One model call against the mock service ----

	/** A folder of its own for this run, removed at the end. */
	const std::string& RunFolder()
	{
		static const std::string Folder = SorvanTestTempDir::MakeUnique("ProvidersBenchmark");
		return Folder;
	}

	/** Queues Count replays of the recorded Anthropic reply on the mock service, as the service streams it. */
	void ScriptRecordedReplies(FSorvanMockModels& Service, int32 Count)
	{
		TSharedPtr<FJsonObject> Raw = MakeShared<FJsonObject>();
		Raw->SetStringField(TEXT("kind"), TEXT("raw"));
		Raw->SetNumberField(TEXT("status"), 200);
		TSharedPtr<FJsonObject> Headers = MakeShared<FJsonObject>();
		Headers->SetStringField(TEXT("Content-Type"), TEXT("text/event-stream; charset=utf-8"));
		Raw->SetObjectField(TEXT("headers"), Headers);
		Raw->SetStringField(TEXT("body"), FString(UTF8_TO_TCHAR(Reply(0).c_str())));
		const std::string One = TCHAR_TO_UTF8(*JsonToString(Raw));
		std::string Replies = "[";
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Replies += (Index ? "," : "") + One;
		}
		Service.Reset();
		Service.Script(Replies + "]");
	}

	FSorvanMockModels* Mock()
	{
		return FSorvanMockModels::Shared();
	}

	FSorvanixAgentConfig CallConfig()
	{
		FSorvanixAgentConfig Config;
		Config.ApiBaseUrl = Mock()->BaseUrl();
		Config.AnthropicApiKey = TEXT("sk-bench");
		return Config;
	}

	TArray<TSharedPtr<FJsonValue>> CallMessages()
	{
		TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
		Message->SetStringField(TEXT("role"), TEXT("user"));
		Message->SetStringField(TEXT("content"), TEXT("Make the jump feel less floaty."));
		return { MakeShared<FJsonValueObject>(Message) };
	}

	constexpr int32 BatchSize = 50;
}

/** Reaches the agent's private request preparation and model call. */
class FSorvanixAgentTestAccess
{
public:
	/** Loads the system prompt and the tool list and composes the tools for Messages, as a run's first turn does. */
	static void PrepareFirstTurn(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		Agent.LoadConfigFiles();
		Agent.ComposeToolsArray(Messages);
	}

	static int32 NumActiveTools(const FSorvanixAgent& Agent) { return Agent.ActiveTools.Num(); }
	static int32 SystemPromptLength(const FSorvanixAgent& Agent) { return Agent.SystemPrompt.Len(); }

	/** What the model call would send: its URL, its header lines as a curl config, and the body file it wrote. */
	static bool Prepare(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages, FString& OutUrl,
		FString& OutHeaderConfig, FString& OutBodyPath)
	{
		FSorvanixAgent::FPreparedCall Call;
		FAnthropicCallOutcome Outcome;
		if (!Agent.PrepareCall(Messages, Call, Outcome))
		{
			return false;
		}
		OutUrl = Call.Url;
		OutHeaderConfig = Call.ConfigText;
		OutBodyPath = Call.RequestPath;
		return true;
	}

	static FAnthropicCallOutcome CallOnce(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages,
		TFunction<void(const FString&)> OnText)
	{
		return Agent.CallLLMOnce(Messages, OnText, nullptr, nullptr);
	}
};

namespace
{
	/** An agent whose first-turn request (system prompt, tools, the user's message) is ready to send. */
	struct FFirstTurnAgent
	{
		FFirstTurnAgent()
			: Agent(Module, CallConfig())
			, Messages(CallMessages())
		{
			FSorvanixAgentTestAccess::PrepareFirstTurn(Agent, Messages);
		}

		/** False when the request lacks what a run sends. */
		bool IsRealistic() const
		{
			return FSorvanixAgentTestAccess::NumActiveTools(Agent) > 0 && FSorvanixAgentTestAccess::SystemPromptLength(Agent) > 0;
		}

		FSorvanixModule Module;
		FSorvanixAgent Agent;
		TArray<TSharedPtr<FJsonValue>> Messages;
	};

	/** Sets the request-size counters; BodyPath is the prepared body file, removed here. */
	void ReportRequest(benchmark::State& State, FFirstTurnAgent& Turn, const FString& BodyPath)
	{
		State.counters["tools"] = static_cast<double>(FSorvanixAgentTestAccess::NumActiveTools(Turn.Agent));
		State.counters["system_prompt_chars"] = static_cast<double>(FSorvanixAgentTestAccess::SystemPromptLength(Turn.Agent));
		State.counters["request_bytes"] = static_cast<double>(IFileManager::Get().FileSize(*BodyPath));
		IFileManager::Get().Delete(*BodyPath);
	}

	bool StartBenchmark(benchmark::State& State, FFirstTurnAgent& Turn)
	{
		if (!Mock() || RunFolder().empty())
		{
			State.SkipWithError("mock model service or run folder not available");
			return false;
		}
		if (!Turn.IsRealistic())
		{
			State.SkipWithError("the agent loaded no system prompt or no tools");
			return false;
		}
		return true;
	}

	void BM_ModelCall(benchmark::State& State)
	{
		FFirstTurnAgent Turn;
		if (!StartBenchmark(State, Turn))
		{
			return;
		}
		int64 TextBytes = 0;
		int32 Left = 0;
		for (auto _ : State)
		{
			if (Left == 0)
			{
				State.PauseTiming();
				ScriptRecordedReplies(*Mock(), BatchSize);
				Left = BatchSize;
				State.ResumeTiming();
			}
			--Left;
			const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Turn.Agent, Turn.Messages,
				[&TextBytes](const FString& Piece) { TextBytes += FTCHARToUTF8(*Piece).Length(); });
			if (Outcome.Result != EAnthropicCallResult::Success)
			{
				State.SkipWithError("model call failed");
				break;
			}
		}
		State.counters["text_bytes"] = benchmark::Counter(static_cast<double>(TextBytes), benchmark::Counter::kAvgIterations);
		FString Url;
		FString HeaderConfig;
		FString BodyPath;
		if (FSorvanixAgentTestAccess::Prepare(Turn.Agent, Turn.Messages, Url, HeaderConfig, BodyPath))
		{
			ReportRequest(State, Turn, BodyPath);
		}
	}
	BENCHMARK(BM_ModelCall)->Unit(benchmark::kMillisecond)->UseRealTime();

	enum class ECurlLaunch
	{
		/** The engine's run-to-the-end process call, which collects both output streams. */
		EngineLauncher,
		/** posix_spawn, standard output read to its end: nothing between curl and the reader. */
		Direct
	};

	/** Runs curl with Arguments, collecting its standard output; false when it did not exit with 0. */
	bool RunCurlDirect(std::vector<std::string> Arguments, std::string& OutOutput)
	{
		Arguments.insert(Arguments.begin(), "curl");
		std::vector<char*> Argv;
		for (std::string& Argument : Arguments)
		{
			Argv.push_back(Argument.data());
		}
		Argv.push_back(nullptr);
		int Pipe[2];
		if (::pipe2(Pipe, O_CLOEXEC) != 0)
		{
			return false;
		}
		posix_spawn_file_actions_t Actions;
		posix_spawn_file_actions_init(&Actions);
		posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
		pid_t Child = -1;
		const int Spawned = ::posix_spawnp(&Child, "curl", &Actions, nullptr, Argv.data(), environ);
		posix_spawn_file_actions_destroy(&Actions);
		::close(Pipe[1]);
		OutOutput.clear();
		char Buffer[65536];
		for (ssize_t Read; Spawned == 0 && (Read = ::read(Pipe[0], Buffer, sizeof(Buffer))) != 0;)
		{
			if (Read > 0)
			{
				OutOutput.append(Buffer, static_cast<size_t>(Read));
			}
			else if (errno != EINTR)
			{
				break;
			}
		}
		::close(Pipe[0]);
		int Status = 0;
		return Spawned == 0 && ::waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
	}

	/**
	 * The request the model call sends (the body file, URL and header lines it prepares) by a bare curl
	 * run with the model call's options, the header lines in a config file rather than on standard
	 * input, its whole output (head and body) read to the end; started through the engine's launcher
	 * or directly.
	 */
	void BM_BareCurl(benchmark::State& State, ECurlLaunch Launch)
	{
		FFirstTurnAgent Turn;
		if (!StartBenchmark(State, Turn))
		{
			return;
		}
		FString Url;
		FString HeaderConfig;
		FString BodyPath;
		if (!FSorvanixAgentTestAccess::Prepare(Turn.Agent, Turn.Messages, Url, HeaderConfig, BodyPath))
		{
			State.SkipWithError("the request cannot be prepared");
			return;
		}
		const FString ConfigPath = FString(UTF8_TO_TCHAR(RunFolder().c_str())) / TEXT("bare_headers.conf");
		FFileHelper::SaveStringToFile(HeaderConfig, *ConfigPath, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
		const std::vector<std::string> Arguments = {"-sS", "--no-buffer", "--include", "--suppress-connect-headers",
			"--connect-timeout", "10", "-X", "POST", "--url", TCHAR_TO_UTF8(*Url), "--config", TCHAR_TO_UTF8(*ConfigPath),
			"--data-binary", std::string("@") + TCHAR_TO_UTF8(*BodyPath)};
		FString Params;
		for (const std::string& Argument : Arguments)
		{
			Params += FString::Printf(TEXT("%s\"%s\""), Params.IsEmpty() ? TEXT("") : TEXT(" "), UTF8_TO_TCHAR(Argument.c_str()));
		}

		int32 Left = 0;
		std::string Output;
		for (auto _ : State)
		{
			if (Left == 0)
			{
				State.PauseTiming();
				ScriptRecordedReplies(*Mock(), BatchSize);
				Left = BatchSize;
				State.ResumeTiming();
			}
			--Left;
			bool bAnswered = false;
			if (Launch == ECurlLaunch::EngineLauncher)
			{
				int32 ExitCode = -1;
				FString LauncherOutput;
				FPlatformProcess::ExecProcess(TEXT("curl"), *Params, &ExitCode, &LauncherOutput, nullptr);
				bAnswered = ExitCode == 0 && LauncherOutput.StartsWith(TEXT("HTTP/1.1 200"));
			}
			else
			{
				bAnswered = RunCurlDirect(Arguments, Output) && Output.rfind("HTTP/1.1 200", 0) == 0;
			}
			if (!bAnswered)
			{
				State.SkipWithError("curl failed");
				break;
			}
		}
		ReportRequest(State, Turn, BodyPath);
		IFileManager::Get().Delete(*ConfigPath);
	}
	BENCHMARK_CAPTURE(BM_BareCurl, EngineLauncher, ECurlLaunch::EngineLauncher)->Unit(benchmark::kMillisecond)->UseRealTime();
	BENCHMARK_CAPTURE(BM_BareCurl, Direct, ECurlLaunch::Direct)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int ArgC, char** ArgV)
{
	// The model call writes its request body under the project's Saved folder.
	if (!RunFolder().empty())
	{
		FPaths::SetProjectDir(FString(UTF8_TO_TCHAR(RunFolder().c_str())) / TEXT("Project/"));
	}
	benchmark::Initialize(&ArgC, ArgV);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	if (!RunFolder().empty())
	{
		IFileManager::Get().DeleteDirectory(UTF8_TO_TCHAR(RunFolder().c_str()), false, true);
	}
	return 0;
}
