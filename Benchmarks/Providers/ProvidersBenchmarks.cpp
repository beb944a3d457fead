// Reading a streamed reply of each wire format the way a model call reads it (UTF-8 bytes in pipe-sized
// reads, events handed to the parser as they complete) side by side with a plain line split of the same
// bytes (the floor), and one model call through curl against the mock model service side by side with a
// bare curl run of the same request. The replies are recorded-shape streams (Fixtures/*.sse): message
// start, thinking, text and tool-call blocks, keep-alive pings, usage and the closing event.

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

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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
		Config.ThinkingMode = EThinkingMode::Disabled;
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

/** Reaches the agent's private model call. */
class FSorvanixAgentTestAccess
{
public:
	static FAnthropicCallOutcome CallOnce(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages,
		TFunction<void(const FString&)> OnText)
	{
		return Agent.CallLLMOnce(Messages, OnText, nullptr, nullptr);
	}
};

namespace
{
	void BM_ModelCall(benchmark::State& State)
	{
		if (!Mock() || RunFolder().empty())
		{
			State.SkipWithError("mock model service or run folder not available");
			return;
		}
		FPaths::SetProjectDir(FString(UTF8_TO_TCHAR(RunFolder().c_str())) / TEXT("Project/"));
		FSorvanixModule BenchModule;
		FSorvanixAgent Agent(BenchModule, CallConfig());
		const TArray<TSharedPtr<FJsonValue>> Messages = CallMessages();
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
			const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, Messages,
				[&TextBytes](const FString& Piece) { TextBytes += FTCHARToUTF8(*Piece).Length(); });
			if (Outcome.Result != EAnthropicCallResult::Success)
			{
				State.SkipWithError("model call failed");
				break;
			}
		}
		State.counters["text_bytes"] = benchmark::Counter(static_cast<double>(TextBytes), benchmark::Counter::kAvgIterations);
	}
	BENCHMARK(BM_ModelCall)->Unit(benchmark::kMillisecond)->UseRealTime();

	/**
	 * The same request as the model call sends, by a bare curl run with its headers on the command line,
	 * its output (head and body, as the model call asks for them) collected by the engine's plain
	 * run-to-the-end call.
	 */
	void BM_BareCurl(benchmark::State& State)
	{
		if (!Mock() || RunFolder().empty())
		{
			State.SkipWithError("mock model service or run folder not available");
			return;
		}
		const FSorvanixAgentConfig Config = CallConfig();
		FLLMRequestShape Shape;
		const TUniquePtr<ILLMProvider> Provider = MakeProviderForModel(Config.Model);
		const FString Body = JsonToString(Provider->BuildRequestBody(Config, CallMessages(), {}, TEXT(""), Shape));
		const FString RequestPath = FString(UTF8_TO_TCHAR(RunFolder().c_str())) / TEXT("bare_request.json");
		FFileHelper::SaveStringToFile(Body, *RequestPath, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
		FString Params = FString::Printf(TEXT("-sS --no-buffer --include --connect-timeout 10 -X POST --url \"%s\" -H \"Content-Type: application/json\""),
			*Provider->GetEndpointUrl(Config));
		for (const FString& Line : Provider->GetExtraCurlHeaders(Config, Shape))
		{
			Params += FString::Printf(TEXT(" -H \"%s\""), *Line);
		}
		Params += FString::Printf(TEXT(" --data-binary \"@%s\""), *RequestPath);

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
			int32 ExitCode = -1;
			FString Output;
			FPlatformProcess::ExecProcess(TEXT("curl"), *Params, &ExitCode, &Output, nullptr);
			if (ExitCode != 0 || !Output.StartsWith(TEXT("HTTP/1.1 200")))
			{
				State.SkipWithError("curl failed");
				break;
			}
		}
		IFileManager::Get().Delete(*RequestPath);
	}
	BENCHMARK(BM_BareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int ArgC, char** ArgV)
{
	benchmark::Initialize(&ArgC, ArgV);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	if (!RunFolder().empty())
	{
		IFileManager::Get().DeleteDirectory(UTF8_TO_TCHAR(RunFolder().c_str()), false, true);
	}
	return 0;
}
