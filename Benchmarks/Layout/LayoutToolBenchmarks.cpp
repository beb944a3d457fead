// The layout_graph tool as a user's request runs it: the handler records the moves for undo,
// lays the graph out, marks the Blueprint modified and saves its package; the undo history keeps
// every layout it can hold (the editor's default buffer size), as in an editing session. Beside
// it, the layout alone (FormatNodes) on the same graphs, so the tool's time splits into layout and
// the rest. Graphs: generated Blueprints of 500 and 2,000 nodes and every graph of the demo
// project's Blueprints, from a scratch copy of the project (the tool saves them). Every run starts
// from the positions the graph had before the first run, so every run really moves the nodes.

#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/Transactor.h"
#include "Engine/Blueprint.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Layout/SorvanixLayout.h"
#include "LayoutBenchGraphs.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanTestContent.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
	void Fail(const char* What)
	{
		fprintf(stderr, "LayoutToolBenchmarks: %s\n", What);
		// exit, not abort: the scratch copy of the project is removed on the way out.
		std::exit(1);
	}

	double ResidentMiB()
	{
		std::ifstream Statm("/proc/self/statm");
		long TotalPages = 0;
		long ResidentPages = 0;
		Statm >> TotalPages >> ResidentPages;
		return double(ResidentPages) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
	}

	/** An editor world on a scratch copy of the demo project (removed when the program ends). */
	void EnsureWorld()
	{
		static bool bDone = false;
		if (!bDone)
		{
			FGameThread::SetCurrentThreadAsGameThread();
			UPackage::StaticClass();
			InitCoreUObject();
			SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-layout-tool-bench");
			UEditorEngine::InitializeEditor();
			FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));
			bDone = true;
		}
	}

	/** One graph to lay out: its Blueprint, the address the tool is given, and where its nodes start. */
	struct FBenchGraph
	{
		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
		FString BlueprintPath;
		FString Address;
		TArray<TPair<UEdGraphNode*, FIntPoint>> Start;

		void RecordStart()
		{
			Start.Reset();
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				Start.Add(TPair<UEdGraphNode*, FIntPoint>(Node, FIntPoint(Node->NodePosX, Node->NodePosY)));
			}
		}

		/** Back to the starting positions (not an edit: nothing is recorded for undo). */
		void Reset() const
		{
			for (const TPair<UEdGraphNode*, FIntPoint>& Node : Start)
			{
				Node.Key->NodePosX = Node.Value.X;
				Node.Key->NodePosY = Node.Value.Y;
			}
		}
	};

	/** An actor Blueprint whose event graph holds about NodeCount generated nodes, made once per size. */
	const FBenchGraph& GeneratedGraph(int32 NodeCount)
	{
		static TMap<int32, FBenchGraph> Made;
		if (const FBenchGraph* Known = Made.Find(NodeCount))
		{
			return *Known;
		}
		EnsureWorld();
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		const FString Name = FString::Printf(TEXT("BP_LayoutBench%d"), NodeCount);
		FBenchGraph Bench;
		Bench.BlueprintPath = TEXT("/Game/LayoutBench/") + Name;
		UPackage* Package = CreatePackage(*Bench.BlueprintPath);
		Bench.Blueprint = Actor ? FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(*Name), BPTYPE_Normal) : nullptr;
		if (Bench.Blueprint == nullptr || Bench.Blueprint->UbergraphPages.Num() == 0)
		{
			Fail("the Blueprint cannot be made");
		}
		Bench.Graph = Bench.Blueprint->UbergraphPages[0];
		// Only the generated nodes: the default events would join the layout as loose nodes.
		while (Bench.Graph->Nodes.Num() > 0)
		{
			Bench.Graph->RemoveNode(Bench.Graph->Nodes.Last());
		}
		LayoutBenchGraphs::Generate(Bench.Graph, NodeCount);
		Bench.Address = Bench.Graph->GetName();
		Bench.RecordStart();
		return Made.Add(NodeCount, MoveTemp(Bench));
	}

	/** Every graph of the demo project's Blueprints with at least two nodes, addressed as the tool takes them. */
	TArray<FBenchGraph> SampleGraphs()
	{
		EnsureWorld();
		static const TCHAR* const Assets[] = {
			TEXT("/Game/Blueprints/BP_DemoActor"),
			TEXT("/Game/Blueprints/BP_DemoCharacter"),
			TEXT("/Game/Blueprints/BP_DemoChildActor"),
			TEXT("/Game/Blueprints/BP_DemoDoor"),
			TEXT("/Game/Blueprints/BP_DemoGameMode"),
			TEXT("/Game/Blueprints/BPI_Interactable"),
			TEXT("/Game/Blueprints/BPFL_DemoLibrary"),
			TEXT("/Game/Blueprints/BP_Broken"),
			TEXT("/Game/Characters/ABP_Character"),
		};
		TArray<FBenchGraph> Samples;
		for (const TCHAR* Asset : Assets)
		{
			const FString AssetName = FPackageName::GetShortName(Asset);
			UBlueprint* Blueprint = LoadObject<UBlueprint>(nullptr, *FString::Printf(TEXT("%s.%s"), Asset, *AssetName));
			if (Blueprint == nullptr)
			{
				Fail("a sample Blueprint does not load");
			}
			TArray<UEdGraph*> TopLevel;
			Blueprint->GetAllGraphs(TopLevel);
			TMap<UEdGraph*, FString> Paths;
			for (UEdGraph* Graph : TopLevel)
			{
				if (Graph->GetOuter() == Blueprint)
				{
					SorvanixUtils::CollectGraphsRecursive(Graph, FString(), Paths);
				}
			}
			TArray<UEdGraph*> Graphs;
			Blueprint->GetAllGraphs(Graphs);
			for (UEdGraph* Graph : Graphs)
			{
				const FString* Path = Paths.Find(Graph);
				if (Graph->Nodes.Num() < 2 || Path == nullptr || SorvanixUtils::FindGraph(Blueprint, *Path) != Graph)
				{
					// Graphs the tool cannot be pointed at by one address (twins of one name) are left out.
					continue;
				}
				FBenchGraph Bench;
				Bench.Blueprint = Blueprint;
				Bench.Graph = Graph;
				Bench.BlueprintPath = Asset;
				Bench.Address = *Path;
				Bench.RecordStart();
				Samples.Add(MoveTemp(Bench));
			}
		}
		return Samples;
	}

	/** Calls the tool's handler; false unless it answered 200 and saved the package. */
	bool CallLayoutGraph(FSorvanixModule& Module, const FBenchGraph& Bench)
	{
		const FString Json = FString::Printf(TEXT("{\"blueprint\":\"%s\",\"graph\":\"%s\"}"), *Bench.BlueprintPath, *Bench.Address);
		FHttpServerRequest Request;
		const FTCHARToUTF8 Utf8(*Json);
		Request.Body.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		int32 Status = 0;
		bool bSaved = true;
		Module.HandleLayoutGraph(Request, [&Status, &bSaved](TUniquePtr<FHttpServerResponse>&& Response)
		{
			Status = int32(Response->Code);
			const std::string Body(reinterpret_cast<const char*>(Response->Body.GetData()), size_t(Response->Body.Num()));
			bSaved = Body.find("\"saved\":false") == std::string::npos;
		});
		return Status == 200 && bSaved;
	}

	/** Resident memory before the first run and after the last, and what the undo history holds. */
	void ReportMemory(benchmark::State& State, double RssBefore, const FBenchGraph& Bench)
	{
		const double RssAfter = ResidentMiB();
		State.counters["rss_mib"] = RssAfter;
		State.counters["rss_growth_mib"] = RssAfter - RssBefore;
		State.counters["rss_growth_kib_per_call"] = 1024.0 * (RssAfter - RssBefore) / double(FMath::Max<int64>(State.iterations(), 1));
		State.counters["undo_steps_kept"] = double(GEditor->Trans->GetQueueLength());
		if (const FTransaction* Last = GEditor->Trans->GetTransaction(GEditor->Trans->GetQueueLength() - 1))
		{
			State.counters["last_step_records"] = double(Last->GetRecordCount());
			State.counters["last_step_kib"] = double(Last->GetDataSize()) / 1024.0;
		}
		State.counters["nodes"] = double(Bench.Graph->Nodes.Num());
	}

	/** The whole tool call: undo record, layout, save. */
	void RunTool(benchmark::State& State, const FBenchGraph& Bench)
	{
		FSorvanixModule Module;
		const double RssBefore = ResidentMiB();
		for (auto _ : State)
		{
			State.PauseTiming();
			Bench.Reset();
			State.ResumeTiming();
			if (!CallLayoutGraph(Module, Bench))
			{
				State.SkipWithError("layout_graph did not answer 200 with the package saved");
				return;
			}
		}
		ReportMemory(State, RssBefore, Bench);
	}

	/** The layout alone on the same graph, as BM_FormatNodes times it. */
	void RunFormatNodes(benchmark::State& State, const FBenchGraph& Bench)
	{
		const double RssBefore = ResidentMiB();
		for (auto _ : State)
		{
			State.PauseTiming();
			Bench.Reset();
			State.ResumeTiming();
			FSorvanixLayout::FormatNodes(Bench.Graph, TSet<UEdGraphNode*>(), false, false);
		}
		State.counters["rss_growth_mib"] = ResidentMiB() - RssBefore;
		State.counters["nodes"] = double(Bench.Graph->Nodes.Num());
	}

	void BM_LayoutGraphTool(benchmark::State& State)
	{
		RunTool(State, GeneratedGraph(int32(State.range(0))));
	}

	void BM_LayoutGraphFormatNodesOnly(benchmark::State& State)
	{
		RunFormatNodes(State, GeneratedGraph(int32(State.range(0))));
	}

	void BM_LayoutGraphToolSample(benchmark::State& State, const FBenchGraph* Bench)
	{
		RunTool(State, *Bench);
	}
}

BENCHMARK(BM_LayoutGraphFormatNodesOnly)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutGraphTool)->Arg(500)->Arg(2000)->MinTime(3.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
	{
		return 1;
	}
	// The sample graphs are known only once the project is loaded; they live until the process ends.
	static const TArray<FBenchGraph> Samples = SampleGraphs();
	for (const FBenchGraph& Sample : Samples)
	{
		const FString Name = TEXT("BM_LayoutGraphToolSample/") + FPackageName::GetShortName(Sample.BlueprintPath) + TEXT("/") + Sample.Address;
		benchmark::RegisterBenchmark(TCHAR_TO_UTF8(*Name), BM_LayoutGraphToolSample, &Sample)->Unit(benchmark::kMicrosecond);
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
