// Parsing a ~20 MB streamed reply of each wire format, side by side with a plain line split of the
// same text (the floor), and one model call through curl against the mock model service side by side
// with a bare curl run of the same request.

#include "AnthropicSSEParser.h"
#include "OpenAIResponsesSSEParser.h"
#include "SorvanixAgent.h"
#include "SorvanixSSEReader.h"
#include "SorvanTestMockModels.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
	constexpr int32 TargetChars = 20 * 1024 * 1024;

	FString MakeAnthropicReply()
	{
		FString Reply;
		Reply.Reserve(TargetChars + 4096);
		Reply += TEXT("event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":100}}}\n\n");
		int32 Block = 0;
		while (Reply.Len() < TargetChars)
		{
			Reply += FString::Printf(TEXT("event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":%d,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"), Block);
			for (int32 Piece = 0; Piece < 200; ++Piece)
			{
				Reply += FString::Printf(TEXT("event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":%d,\"delta\":{\"type\":\"text_delta\",\"text\":\"word %d of the answer, \\\"quoted\\\" {braced} \"}}\n\n"), Block, Piece);
			}
			Reply += FString::Printf(TEXT("event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":%d}\n\n"), Block);
			Reply += TEXT("event: ping\ndata: {\"type\":\"ping\"}\n\n");
			++Block;
		}
		Reply += TEXT("event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_tokens\":9}}\n\n");
		Reply += TEXT("event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n");
		return Reply;
	}

	FString MakeOpenAIReply()
	{
		FString Reply;
		Reply.Reserve(TargetChars + 4096);
		Reply += TEXT("event: response.created\ndata: {\"type\":\"response.created\",\"response\":{\"id\":\"resp\"}}\n\n");
		int32 Item = 0;
		while (Reply.Len() < TargetChars)
		{
			for (int32 Piece = 0; Piece < 200; ++Piece)
			{
				Reply += FString::Printf(TEXT("event: response.output_text.delta\ndata: {\"type\":\"response.output_text.delta\",\"item_id\":\"msg_%d\",\"output_index\":%d,\"content_index\":0,\"delta\":\"word %d of the answer, \\\"quoted\\\" {braced} \"}\n\n"), Item, Item, Piece);
			}
			Reply += FString::Printf(TEXT("event: response.output_text.done\ndata: {\"type\":\"response.output_text.done\",\"item_id\":\"msg_%d\"}\n\n"), Item);
			++Item;
		}
		Reply += TEXT("event: response.completed\ndata: {\"type\":\"response.completed\",\"response\":{\"usage\":{\"input_tokens\":1,\"output_tokens\":2}}}\n\n");
		return Reply;
	}

	const FString& Reply(int64 Format)
	{
		static const FString Anthropic = MakeAnthropicReply();
		static const FString OpenAI = MakeOpenAIReply();
		return Format == 0 ? Anthropic : OpenAI;
	}

	/** The floor: find every line and look at its first character, nothing more. */
	void BM_LineSplitFloor(benchmark::State& State)
	{
		const FString& Text = Reply(State.range(0));
		for (auto _ : State)
		{
			const TCHAR* Chars = *Text;
			const int32 Len = Text.Len();
			int64 Lines = 0;
			int64 DataLines = 0;
			for (int32 Start = 0; Start < Len;)
			{
				int32 End = Start;
				while (End < Len && Chars[End] != TEXT('\n'))
				{
					++End;
				}
				++Lines;
				DataLines += (End > Start && Chars[Start] == TEXT('d'));
				Start = End + 1;
			}
			benchmark::DoNotOptimize(Lines);
			benchmark::DoNotOptimize(DataLines);
		}
		State.SetBytesProcessed(State.iterations() * static_cast<int64>(Text.Len()) * sizeof(TCHAR));
		State.SetLabel(State.range(0) == 0 ? "anthropic" : "openai");
	}
	BENCHMARK(BM_LineSplitFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void BM_ReplayStream(benchmark::State& State)
	{
		const FString& Text = Reply(State.range(0));
		int64 TextChars = 0;
		for (auto _ : State)
		{
			TSharedPtr<FLLMStreamParser> Parser = State.range(0) == 0 ? TSharedPtr<FLLMStreamParser>(MakeShared<FAnthropicStreamParser>())
																	   : TSharedPtr<FLLMStreamParser>(MakeShared<FOpenAIStreamState>());
			TextChars = 0;
			SorvanixSSEReader::Replay(Text, *Parser, [&TextChars](const FString& Piece) { TextChars += Piece.Len(); });
			benchmark::DoNotOptimize(Parser->BuildResponse());
		}
		State.SetBytesProcessed(State.iterations() * static_cast<int64>(Text.Len()) * sizeof(TCHAR));
		State.SetLabel(State.range(0) == 0 ? "anthropic" : "openai");
		State.counters["text_chars"] = static_cast<double>(TextChars);
	}
	BENCHMARK(BM_ReplayStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	// ---- One model call against the mock service ----

	/** Queues Count short text replies on the mock service. */
	void ScriptShortReplies(FSorvanMockModels& Service, int32 Count)
	{
		std::string Replies = "[";
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Replies += std::string(Index ? "," : "")
				+ R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"Hello there, this is a short reply."}],"pings":false})";
		}
		Service.Reset();
		Service.Script(Replies + "]");
	}

	/** Set once the service has been started, so that the end of the run can stop it. */
	FSorvanMockModels* StartedService = nullptr;

	FSorvanMockModels* Mock()
	{
		static FSorvanMockModels* Service = []()
		{
			FSorvanMockModels* Started = new FSorvanMockModels();
			if (!Started->Start())
			{
				delete Started;
				return static_cast<FSorvanMockModels*>(nullptr);
			}
			StartedService = Started;
			return Started;
		}();
		return Service;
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
		Message->SetStringField(TEXT("content"), TEXT("Hello"));
		return { MakeShared<FJsonValueObject>(Message) };
	}

	constexpr int32 BatchSize = 50;
}

/** Reaches the agent's private model call. */
class FSorvanixAgentTestAccess
{
public:
	static FAnthropicCallOutcome CallOnce(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		return Agent.CallLLMOnce(Messages, nullptr, nullptr, nullptr);
	}
};

namespace
{
	void BM_ModelCall(benchmark::State& State)
	{
		if (!Mock())
		{
			State.SkipWithError("mock model service did not start");
			return;
		}
		FPaths::SetProjectDir(FPaths::ConvertRelativePathToFull(TEXT("/tmp/ProvidersBenchmarkProject/")));
		FSorvanixAgent Agent(CallConfig());
		const TArray<TSharedPtr<FJsonValue>> Messages = CallMessages();
		int32 Left = 0;
		for (auto _ : State)
		{
			if (Left == 0)
			{
				State.PauseTiming();
				ScriptShortReplies(*Mock(), BatchSize);
				Left = BatchSize;
				State.ResumeTiming();
			}
			--Left;
			const FAnthropicCallOutcome Outcome = FSorvanixAgentTestAccess::CallOnce(Agent, Messages);
			if (Outcome.Result != EAnthropicCallResult::Success)
			{
				State.SkipWithError("model call failed");
				break;
			}
		}
	}
	BENCHMARK(BM_ModelCall)->Unit(benchmark::kMillisecond)->UseRealTime();

	/** The same request as the model call sends, by a bare curl run with its headers on the command line. */
	void BM_BareCurl(benchmark::State& State)
	{
		if (!Mock())
		{
			State.SkipWithError("mock model service did not start");
			return;
		}
		const FSorvanixAgentConfig Config = CallConfig();
		FLLMRequestShape Shape;
		const TUniquePtr<ILLMProvider> Provider = MakeProviderForModel(Config.Model);
		const FString Body = JsonToString(Provider->BuildRequestBody(Config, CallMessages(), {}, TEXT(""), Shape));
		const FString RequestPath = TEXT("/tmp/providers_bench_request.json");
		const FString ReplyPath = TEXT("/tmp/providers_bench_reply.txt");
		FFileHelper::SaveStringToFile(Body, *RequestPath, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
		TArray<FString> Args = { TEXT("-sS"), TEXT("--no-buffer"), TEXT("--connect-timeout"), TEXT("10"), TEXT("-X"), TEXT("POST"),
			Provider->GetEndpointUrl(Config), TEXT("-H"), TEXT("Content-Type: application/json") };
		for (const FString& Line : Provider->GetExtraCurlHeaders(Config, Shape))
		{
			Args.Add(TEXT("-H"));
			Args.Add(Line);
		}
		Args.Append({ TEXT("--data-binary"), TEXT("@") + RequestPath, TEXT("-o"), ReplyPath, TEXT("-w"), TEXT("%{http_code}") });

		int32 Left = 0;
		for (auto _ : State)
		{
			if (Left == 0)
			{
				State.PauseTiming();
				ScriptShortReplies(*Mock(), BatchSize);
				Left = BatchSize;
				State.ResumeTiming();
			}
			--Left;
			void* ReadEnd = nullptr;
			void* WriteEnd = nullptr;
			FPlatformProcess::CreatePipe(ReadEnd, WriteEnd);
			FProcHandle Child = FPlatformProcess::CreateProcArgv(TEXT("curl"), Args, true, true, true, nullptr, 0, nullptr, WriteEnd);
			FPlatformProcess::WaitForProc(Child);
			const FString Status = FPlatformProcess::ReadPipe(ReadEnd);
			FPlatformProcess::CloseProc(Child);
			FPlatformProcess::ClosePipe(ReadEnd, WriteEnd);
			if (!Status.StartsWith(TEXT("200")))
			{
				State.SkipWithError("curl failed");
				break;
			}
		}
		IFileManager::Get().Delete(*RequestPath);
		IFileManager::Get().Delete(*ReplyPath);
	}
	BENCHMARK(BM_BareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int ArgC, char** ArgV)
{
	benchmark::Initialize(&ArgC, ArgV);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	delete StartedService;
	IFileManager::Get().DeleteDirectory(TEXT("/tmp/ProvidersBenchmarkProject/"), false, true);
	return 0;
}
