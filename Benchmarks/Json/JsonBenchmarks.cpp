// Our JSON against nlohmann::json on the path a request and its reply take through the local
// API: parse from the UTF-8 bytes a request body arrives as (the body parser's steps: bytes to
// text, text to objects), and write the reply envelope's object to the UTF-8 bytes the response
// carries. Throughput counts UTF-8 bytes of the text on both sides: the request's bytes for
// parsing, and for writing the bytes of our reply text (one figure for both libraries, so rates
// compare as times do).
//
// First parse in a fresh process: BM_FirstParse_* start this program again for every sample
// (--first-parse=<library>:<bytes>); the child builds its document, times its one and only parse
// with a steady clock (up to the parsed result, not its freeing) and prints the nanoseconds, which
// become the sample's time. So each sample pays what a just-started editor pays for its first
// request: cold allocator and pools, first touch of every page, nothing warmed by earlier
// iterations; process start itself is not counted.

#include "CoreMinimal.h"
#include "HttpServerResponse.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/MemoryWriter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
namespace
{
	/** Deterministic pseudo-random numbers so every run measures the same document. */
	struct FLcg
	{
		uint64_t State = 0x2545F4914F6CDD1DULL;
		uint32_t Next()
		{
			State = State * 6364136223846793005ULL + 1442695040888963407ULL;
			return uint32_t(State >> 33);
		}
		uint32_t Below(uint32_t Limit) { return Next() % Limit; }
	};

	void AppendWord(std::string& Out, FLcg& Random)
	{
		static const char* const Words[] = {"Actor", "Door", "Light", "Open", "Close", "Timeline", "Branch", "Sequence", "Delay", "Print",
			"caf\xC3\xA9", "\xE2\x80\x94", "\xE4\xB8\xAD\xE6\x96\x87", "Vector", "Rotator", "Event", "Begin", "Play", "Tick", "Overlap"};
		Out += Words[Random.Below(20)];
	}

	void AppendText(std::string& Out, FLcg& Random, int WordCount)
	{
		Out += '"';
		for (int Index = 0; Index < WordCount; ++Index)
		{
			if (Index > 0)
			{
				switch (Random.Below(12))
				{
				case 0: Out += "\\n"; break;
				case 1: Out += "\\\""; break;
				case 2: Out += "\\t"; break;
				case 3: Out += "/"; break;
				default: Out += ' '; break;
				}
			}
			AppendWord(Out, Random);
		}
		Out += '"';
	}

	void AppendNumber(std::string& Out, FLcg& Random)
	{
		if (Random.Below(2) == 0)
		{
			Out += std::to_string(int(Random.Below(100000)) - 50000);
		}
		else
		{
			char Text[32];
			const int Length = std::snprintf(Text, sizeof(Text), "%.6g", (double(Random.Next()) / 4294967296.0 - 0.5) * 1e4);
			Out.append(Text, size_t(Length));
		}
	}

	/** Records like the graph readers answer with: nested objects, arrays, texts, numbers, flags. */
	std::string MakeDocument(size_t TargetBytes)
	{
		FLcg Random;
		std::string Out;
		Out.reserve(TargetBytes + 4096);
		Out += "{\"success\":true,\"data\":{\"nodes\":[";
		for (int Node = 0; Out.size() < TargetBytes; ++Node)
		{
			if (Node > 0)
			{
				Out += ',';
			}
			Out += "\n  {\"id\":" + std::to_string(Node) + ",\"name\":";
			AppendText(Out, Random, 2);
			Out += ",\"comment\":";
			AppendText(Out, Random, 3 + int(Random.Below(12)));
			Out += ",\"position\":[";
			AppendNumber(Out, Random);
			Out += ',';
			AppendNumber(Out, Random);
			Out += "],\"enabled\":";
			Out += Random.Below(2) ? "true" : "false";
			Out += ",\"parent\":null,\"pins\":[";
			const int PinCount = 1 + int(Random.Below(5));
			for (int Pin = 0; Pin < PinCount; ++Pin)
			{
				Out += Pin > 0 ? "," : "";
				Out += "{\"pin_name\":";
				AppendText(Out, Random, 1);
				Out += ",\"direction\":\"";
				Out += Random.Below(2) ? "input" : "output";
				Out += "\",\"default_value\":";
				AppendNumber(Out, Random);
				Out += ",\"linked_to\":[";
				const int Links = int(Random.Below(3));
				for (int Link = 0; Link < Links; ++Link)
				{
					Out += Link > 0 ? "," : "";
					Out += "\"K2Node_" + std::to_string(Random.Below(5000)) + "\"";
				}
				Out += "]}";
			}
			Out += "],\"meta\":{\"class\":\"K2Node_CallFunction\",\"guid\":\"" + std::to_string(Random.Next()) + std::to_string(Random.Next()) +
				"\",\"size\":{\"w\":" + std::to_string(Random.Below(400)) + ",\"h\":" + std::to_string(Random.Below(300)) + "}}}";
		}
		Out += "\n]}}";
		return Out;
	}

	constexpr size_t LargeDocumentBytes = 10u * 1024u * 1024u;
	// About the size of a graph description or a T3D import a client posts.
	constexpr size_t RequestDocumentBytes = 9u * 1024u;

	const std::string& Document()
	{
		static const std::string Doc = MakeDocument(LargeDocumentBytes);
		return Doc;
	}

	/** The body parser's path: the request's bytes become text, the text an object. */
	TSharedPtr<FJsonObject> ParseRequest(const uint8* Bytes, int32 Count)
	{
		FString Text;
		FFileHelper::BufferToString(Text, Bytes, Count);
		TSharedPtr<FJsonObject> Root;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(MoveTemp(Text)), Root))
		{
			return nullptr;
		}
		return Root;
	}

	/** The envelope writer's path: the object becomes the response's UTF-8 body. */
	TUniquePtr<FHttpServerResponse> WriteReply(const TSharedRef<FJsonObject>& Root)
	{
		TArray<uint8> Bytes;
		FMemoryWriter Stream(Bytes);
		FJsonSerializer::Serialize(Root, TJsonWriterFactory<UTF8CHAR>::Create(&Stream));
		return FHttpServerResponse::Create(MoveTemp(Bytes), TEXT("application/json"));
	}

	void BM_ParseRequest_Sorvan(benchmark::State& State)
	{
		const std::string& Doc = Document();
		for (auto _ : State)
		{
			TSharedPtr<FJsonObject> Root = ParseRequest(reinterpret_cast<const uint8*>(Doc.data()), int32(Doc.size()));
			if (!Root.IsValid())
			{
				State.SkipWithError("parse failed");
				break;
			}
			benchmark::DoNotOptimize(Root.Get());
		}
		State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Doc.size()));
	}

	void BM_ParseRequest_Nlohmann(benchmark::State& State)
	{
		const std::string& Doc = Document();
		for (auto _ : State)
		{
			nlohmann::json Root = nlohmann::json::parse(Doc);
			benchmark::DoNotOptimize(Root.size());
		}
		State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Doc.size()));
	}

	/** UTF-8 bytes of our reply text for the document: the byte count both write benchmarks report. */
	int64_t ReplyBytes(const TSharedRef<FJsonObject>& Root)
	{
		static const int64_t Bytes = WriteReply(Root)->Body.Num();
		return Bytes;
	}

	void BM_WriteReply_Sorvan(benchmark::State& State)
	{
		const std::string& Doc = Document();
		const TSharedPtr<FJsonObject> Root = ParseRequest(reinterpret_cast<const uint8*>(Doc.data()), int32(Doc.size()));
		for (auto _ : State)
		{
			TUniquePtr<FHttpServerResponse> Reply = WriteReply(Root.ToSharedRef());
			benchmark::DoNotOptimize(Reply->Body.Num());
		}
		State.SetBytesProcessed(int64_t(State.iterations()) * ReplyBytes(Root.ToSharedRef()));
	}

	void BM_WriteReply_Nlohmann(benchmark::State& State)
	{
		const std::string& Doc = Document();
		const TSharedPtr<FJsonObject> Ours = ParseRequest(reinterpret_cast<const uint8*>(Doc.data()), int32(Doc.size()));
		const nlohmann::json Root = nlohmann::json::parse(Doc);
		for (auto _ : State)
		{
			std::string Out = Root.dump(1, '\t');
			benchmark::DoNotOptimize(Out.size());
		}
		State.SetBytesProcessed(int64_t(State.iterations()) * ReplyBytes(Ours.ToSharedRef()));
	}

	/** Child side of BM_FirstParse_*: one parse of a fresh document, its nanoseconds on stdout. */
	int RunFirstParse(const char* Spec)
	{
		const char* Colon = std::strchr(Spec, ':');
		if (Colon == nullptr)
		{
			return 2;
		}
		const bool bOurs = std::strncmp(Spec, "sorvan", size_t(Colon - Spec)) == 0;
		const std::string Doc = MakeDocument(size_t(std::strtoull(Colon + 1, nullptr, 10)));
		// The clock stops before the result is freed: freeing is not part of parsing.
		const auto Start = std::chrono::steady_clock::now();
		std::chrono::steady_clock::duration Elapsed{};
		bool bParsed = false;
		if (bOurs)
		{
			const TSharedPtr<FJsonObject> Root = ParseRequest(reinterpret_cast<const uint8*>(Doc.data()), int32(Doc.size()));
			Elapsed = std::chrono::steady_clock::now() - Start;
			bParsed = Root.IsValid();
			benchmark::DoNotOptimize(Root.Get());
		}
		else
		{
			const nlohmann::json Root = nlohmann::json::parse(Doc);
			Elapsed = std::chrono::steady_clock::now() - Start;
			bParsed = !Root.is_discarded();
			benchmark::DoNotOptimize(Root.size());
		}
		std::printf("%lld\n", (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(Elapsed).count());
		return bParsed ? 0 : 1;
	}

	/** Starts this program for one first parse and returns the child's time in seconds, or a negative value. */
	double SpawnFirstParse(const std::string& Spec)
	{
		int Pipe[2];
		if (pipe(Pipe) != 0)
		{
			return -1.0;
		}
		posix_spawn_file_actions_t Actions;
		posix_spawn_file_actions_init(&Actions);
		posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
		posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
		const std::string Argument = "--first-parse=" + Spec;
		char* const Argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(Argument.c_str()), nullptr};
		pid_t Child = 0;
		const int Started = posix_spawn(&Child, "/proc/self/exe", &Actions, nullptr, Argv, environ);
		posix_spawn_file_actions_destroy(&Actions);
		close(Pipe[1]);
		std::string Output;
		char Buffer[64];
		for (ssize_t Read; Started == 0 && (Read = read(Pipe[0], Buffer, sizeof(Buffer))) > 0;)
		{
			Output.append(Buffer, size_t(Read));
		}
		close(Pipe[0]);
		int Status = 0;
		if (Started != 0 || waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || Output.empty())
		{
			return -1.0;
		}
		return double(std::strtoll(Output.c_str(), nullptr, 10)) * 1e-9;
	}

	void FirstParse(benchmark::State& State, const char* Library)
	{
		const size_t Bytes = size_t(State.range(0));
		const std::string Spec = std::string(Library) + ":" + std::to_string(Bytes);
		for (auto _ : State)
		{
			const double Seconds = SpawnFirstParse(Spec);
			if (Seconds < 0.0)
			{
				State.SkipWithError("the child process failed");
				break;
			}
			State.SetIterationTime(Seconds);
		}
		State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(MakeDocument(Bytes).size()));
	}

	void BM_FirstParse_Sorvan(benchmark::State& State)
	{
		FirstParse(State, "sorvan");
	}

	void BM_FirstParse_Nlohmann(benchmark::State& State)
	{
		FirstParse(State, "nlohmann");
	}
}

BENCHMARK(BM_ParseRequest_Sorvan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRequest_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteReply_Sorvan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteReply_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstParse_Sorvan)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30)->Arg(RequestDocumentBytes)->Arg(LargeDocumentBytes);
BENCHMARK(BM_FirstParse_Nlohmann)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30)->Arg(RequestDocumentBytes)->Arg(LargeDocumentBytes);

int main(int argc, char** argv)
{
	for (int Index = 1; Index < argc; ++Index)
	{
		if (std::strncmp(argv[Index], "--first-parse=", 14) == 0)
		{
			return RunFirstParse(argv[Index] + 14);
		}
	}
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
	{
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
