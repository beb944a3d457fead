// Parse and pretty-write throughput of our JSON against nlohmann::json on the same ~10 MB
// document. Both sides report bytes/s against the document's UTF-8 size, so the rates compare.

#include "CoreMinimal.h"
#include "Serialization/JsonSerializer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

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

	struct FDocument
	{
		std::string Utf8;
		FString Text;
	};

	const FDocument& Document()
	{
		static const FDocument Doc = []
		{
			FDocument Result;
			Result.Utf8 = MakeDocument(10u * 1024u * 1024u);
			Result.Text = FString(Result.Utf8.c_str());
			return Result;
		}();
		return Doc;
	}

	void BM_Parse_Sorvan(benchmark::State& State)
	{
		const FDocument& Doc = Document();
		for (auto _ : State)
		{
			TSharedPtr<FJsonObject> Root;
			const bool bOk = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Doc.Text), Root);
			if (!bOk)
			{
				State.SkipWithError("parse failed");
				break;
			}
			benchmark::DoNotOptimize(Root.Get());
		}
		State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Doc.Utf8.size()));
	}

	void BM_Parse_Nlohmann(benchmark::State& State)
	{
		const FDocument& Doc = Document();
		for (auto _ : State)
		{
			nlohmann::json Root = nlohmann::json::parse(Doc.Utf8);
			benchmark::DoNotOptimize(Root.size());
		}
		State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Doc.Utf8.size()));
	}

	void BM_PrettyWrite_Sorvan(benchmark::State& State)
	{
		const FDocument& Doc = Document();
		TSharedPtr<FJsonObject> Root;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Doc.Text), Root);
		for (auto _ : State)
		{
			FString Out;
			FJsonSerializer::Serialize(Root.ToSharedRef(), TJsonWriterFactory<>::Create(&Out));
			benchmark::DoNotOptimize(Out.Len());
		}
		State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Doc.Utf8.size()));
	}

	void BM_PrettyWrite_Nlohmann(benchmark::State& State)
	{
		const FDocument& Doc = Document();
		const nlohmann::json Root = nlohmann::json::parse(Doc.Utf8);
		for (auto _ : State)
		{
			std::string Out = Root.dump(1, '\t');
			benchmark::DoNotOptimize(Out.size());
		}
		State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Doc.Utf8.size()));
	}
}

BENCHMARK(BM_Parse_Sorvan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrettyWrite_Sorvan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrettyWrite_Nlohmann)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
