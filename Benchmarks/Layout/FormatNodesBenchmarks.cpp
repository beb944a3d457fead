#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformTime.h"
#include "K2Node_Knot.h"
#include "Misc/FileHelper.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Layout/SorvanixLayout.h"
#include "LayoutBenchGraphs.h"
#include "SorvanTestContent.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

// Blueprint-like event graphs laid out by FormatNodes, with the quality of the result as counters,
// and every graph of the demo project's Blueprints (Samples/DemoProject) laid out the same way.
// With SORVAN_LAYOUT_EXPORT set to a folder, each graph is also written there as JSON (node boxes,
// pin rows, wires and our positions) for the comparison script in js/.

namespace
{
	void EnsureWorld()
	{
		static bool bDone = false;
		if (!bDone)
		{
			FGameThread::SetCurrentThreadAsGameThread();
			InitCoreUObject();
			SorvanTestContent::MountSourceContent(FString(SORVAN_SOURCE_DIR));
			bDone = true;
		}
	}

	UEdGraph* MakeGraph(int32 NodeCount)
	{
		EnsureWorld();
		static int32 Counter = 0;
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/LayoutBench/G%d"), Counter++));
		UEdGraph* Graph = NewObject<UEdGraph>(Package);
		Graph->Schema = UEdGraphSchema_K2::StaticClass();
		LayoutBenchGraphs::Generate(Graph, NodeCount);
		return Graph;
	}

	struct FPoint
	{
		double X;
		double Y;
	};

	struct FQuality
	{
		int64 Crossings = 0;
		double EdgeLength = 0.0;
		int64 Bends = 0;
		int64 Overlaps = 0;
		/** Overlaps between nodes of one connected component (what a layout run itself produced). */
		int64 OverlapsWithin = 0;
	};

	/** Connected-component id of every node, over wires. */
	TMap<const UEdGraphNode*, int32> ComponentIds(const UEdGraph* Graph)
	{
		TMap<const UEdGraphNode*, int32> Ids;
		int32 Next = 0;
		for (const UEdGraphNode* Start : Graph->Nodes)
		{
			if (Ids.Contains(Start))
			{
				continue;
			}
			TArray<const UEdGraphNode*> Queue;
			Queue.Add(Start);
			Ids.Add(Start, Next);
			for (int32 Head = 0; Head < Queue.Num(); ++Head)
			{
				for (const UEdGraphPin* Pin : Queue[Head]->Pins)
				{
					for (const UEdGraphPin* Linked : Pin->LinkedTo)
					{
						const UEdGraphNode* Other = Linked->GetOwningNode();
						if (!Ids.Contains(Other))
						{
							Ids.Add(Other, Next);
							Queue.Add(Other);
						}
					}
				}
			}
			++Next;
		}
		return Ids;
	}

	/** A knot's wires meet at its centre; any other node's at the pin's row. */
	double PinY(const UEdGraphNode* Node, const UEdGraphPin* Pin)
	{
		return Node->NodePosY + (Node->IsA<UK2Node_Knot>() ? 8.0 : double(FSorvanixLayout::PinOffsetY(Node, Pin)));
	}

	/** Whether segments AB and CD cross at a point inside both. */
	bool SegmentsCross(const FPoint& A, const FPoint& B, const FPoint& C, const FPoint& D)
	{
		auto Side = [](const FPoint& P, const FPoint& Q, const FPoint& R) { return (Q.X - P.X) * (R.Y - P.Y) - (Q.Y - P.Y) * (R.X - P.X); };
		const double D1 = Side(C, D, A);
		const double D2 = Side(C, D, B);
		const double D3 = Side(A, B, C);
		const double D4 = Side(A, B, D);
		return ((D1 > 0 && D2 < 0) || (D1 < 0 && D2 > 0)) && ((D3 > 0 && D4 < 0) || (D3 < 0 && D4 > 0));
	}

	/** Wires as straight pin-to-pin segments (through knots when there are any); boxes as estimated. */
	FQuality Measure(const UEdGraph* Graph)
	{
		FQuality Quality;
		TArray<TPair<FPoint, FPoint>> Segments;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			Quality.Bends += Node->IsA<UK2Node_Knot>() ? 1 : 0;
			const FNodeSize Size = FSorvanixLayout::EstimateNodeSize(Node);
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin->Direction != EGPD_Output)
				{
					continue;
				}
				const FPoint From{Node->IsA<UK2Node_Knot>() ? Node->NodePosX + 8.0 : double(Node->NodePosX + Size.Width), PinY(Node, Pin)};
				for (const UEdGraphPin* Linked : Pin->LinkedTo)
				{
					const UEdGraphNode* Other = Linked->GetOwningNode();
					const FPoint To{Other->IsA<UK2Node_Knot>() ? Other->NodePosX + 8.0 : double(Other->NodePosX), PinY(Other, Linked)};
					Segments.Add(TPair<FPoint, FPoint>(From, To));
					Quality.EdgeLength += std::sqrt((To.X - From.X) * (To.X - From.X) + (To.Y - From.Y) * (To.Y - From.Y));
				}
			}
		}
		for (int32 I = 0; I < Segments.Num(); ++I)
		{
			for (int32 J = I + 1; J < Segments.Num(); ++J)
			{
				Quality.Crossings += SegmentsCross(Segments[I].Key, Segments[I].Value, Segments[J].Key, Segments[J].Value) ? 1 : 0;
			}
		}
		const TMap<const UEdGraphNode*, int32> Component = ComponentIds(Graph);
		for (int32 I = 0; I < Graph->Nodes.Num(); ++I)
		{
			const UEdGraphNode* A = Graph->Nodes[I];
			const FNodeSize SA = FSorvanixLayout::EstimateNodeSize(A);
			for (int32 J = I + 1; J < Graph->Nodes.Num(); ++J)
			{
				const UEdGraphNode* B = Graph->Nodes[J];
				const FNodeSize SB = FSorvanixLayout::EstimateNodeSize(B);
				const bool bOverlap = A->NodePosX < B->NodePosX + SB.Width && B->NodePosX < A->NodePosX + SA.Width
					&& A->NodePosY < B->NodePosY + SB.Height && B->NodePosY < A->NodePosY + SA.Height;
				Quality.Overlaps += bOverlap ? 1 : 0;
				Quality.OverlapsWithin += (bOverlap && Component.FindChecked(A) == Component.FindChecked(B)) ? 1 : 0;
			}
		}
		return Quality;
	}

	/** Boxes, pin rows, wires and our positions, for the comparison with other layout programs. */
	void Export(const UEdGraph* Graph, const FString& FileStem, const FString& Name, double Milliseconds)
	{
		const FString Folder = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_LAYOUT_EXPORT"));
		if (Folder.IsEmpty())
		{
			return;
		}
		TMap<const UEdGraphNode*, int32> Ids;
		FString Nodes;
		FString Edges;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			const int32 Id = Ids.Num();
			Ids.Add(Node, Id);
			const FNodeSize Size = FSorvanixLayout::EstimateNodeSize(Node);
			Nodes += FString::Printf(TEXT("%s{\"id\":%d,\"width\":%d,\"height\":%d,\"x\":%d,\"y\":%d,\"knot\":%s}"), Id > 0 ? TEXT(",\n") : TEXT(""), Id,
				Size.Width, Size.Height, Node->NodePosX, Node->NodePosY, Node->IsA<UK2Node_Knot>() ? TEXT("true") : TEXT("false"));
		}
		int32 EdgeCount = 0;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin->Direction != EGPD_Output)
				{
					continue;
				}
				for (const UEdGraphPin* Linked : Pin->LinkedTo)
				{
					const UEdGraphNode* Other = Linked->GetOwningNode();
					Edges += FString::Printf(TEXT("%s{\"source\":%d,\"target\":%d,\"sourceY\":%d,\"targetY\":%d,\"spine\":%s}"), EdgeCount++ > 0 ? TEXT(",\n") : TEXT(""),
						Ids.FindChecked(Node), Ids.FindChecked(Other), int32(PinY(Node, Pin) - Node->NodePosY), int32(PinY(Other, Linked) - Other->NodePosY),
						Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec ? TEXT("true") : TEXT("false"));
				}
			}
		}
		// Names are Blueprint and graph names (no quotes or backslashes), so they go in as they are.
		const FString NameField = Name.IsEmpty() ? FString() : FString::Printf(TEXT("\"name\":\"%s\",\n"), *Name);
		const FString Text = FString::Printf(TEXT("{%s\"milliseconds\":%.3f,\n\"nodes\":[\n%s],\n\"edges\":[\n%s]}\n"), *NameField, Milliseconds, *Nodes, *Edges);
		IFileManager::Get().MakeDirectory(*Folder, true);
		FFileHelper::SaveStringToFile(Text, *(Folder / FileStem + TEXT(".json")));
	}

	void Report(benchmark::State& State, const UEdGraph* Graph)
	{
		const FQuality Quality = Measure(Graph);
		State.counters["nodes"] = double(Graph->Nodes.Num());
		State.counters["crossings"] = double(Quality.Crossings);
		State.counters["edge_length"] = Quality.EdgeLength;
		State.counters["bends"] = double(Quality.Bends);
		State.counters["overlaps"] = double(Quality.Overlaps);
		State.counters["overlaps_within"] = double(Quality.OverlapsWithin);
	}

	void BM_FormatNodes(benchmark::State& State)
	{
		const int32 NodeCount = int32(State.range(0));
		UEdGraph* Graph = MakeGraph(NodeCount);
		// Every run starts from the generated positions: components pushed clear of each other
		// would otherwise start the next run from somewhere else.
		TArray<FIntPoint> Start;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			Start.Add(FIntPoint(Node->NodePosX, Node->NodePosY));
		}
		double Seconds = 0.0;
		for (auto _ : State)
		{
			State.PauseTiming();
			for (int32 Index = 0; Index < Start.Num(); ++Index)
			{
				Graph->Nodes[Index]->NodePosX = Start[Index].X;
				Graph->Nodes[Index]->NodePosY = Start[Index].Y;
			}
			State.ResumeTiming();
			const double Begin = FPlatformTime::Seconds();
			FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);
			Seconds += FPlatformTime::Seconds() - Begin;
		}
		Report(State, Graph);
		Export(Graph, FString::Printf(TEXT("graph_%d_plain"), NodeCount), FString(), 1000.0 * Seconds / double(FMath::Max<int64>(State.iterations(), 1)));
	}

	/**
	 * Every run lays out a freshly generated graph: a run with knots rewires the graph (dissolving
	 * a knot appends the direct wire to its pins' links), so a run on the previous run's result
	 * would start from another graph and the figures would depend on how many runs there were.
	 */
	void BM_FormatNodesWithKnots(benchmark::State& State)
	{
		const int32 NodeCount = int32(State.range(0));
		UEdGraph* Graph = nullptr;
		double Seconds = 0.0;
		for (auto _ : State)
		{
			State.PauseTiming();
			Graph = MakeGraph(NodeCount);
			State.ResumeTiming();
			const double Begin = FPlatformTime::Seconds();
			FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), true, false);
			Seconds += FPlatformTime::Seconds() - Begin;
		}
		Report(State, Graph);
		Export(Graph, FString::Printf(TEXT("graph_%d_knots"), NodeCount), FString(), 1000.0 * Seconds / double(FMath::Max<int64>(State.iterations(), 1)));
	}

	/** One graph of a demo-project Blueprint with the positions it was saved with. */
	struct FSampleGraph
	{
		UEdGraph* Graph = nullptr;
		/** "<Blueprint>/<Graph>": the benchmark's and the table's name. */
		FString Name;
		/** Export file name without extension. */
		FString FileStem;
		TArray<TPair<UEdGraphNode*, FIntPoint>> Start;
	};

	FString FileSafe(const FString& Text)
	{
		FString Safe;
		for (const TCHAR Char : Text)
		{
			Safe.AppendChar(FChar::IsAlnum(Char) || Char == TEXT('_') ? Char : TEXT('_'));
		}
		return Safe;
	}

	/**
	 * Every graph of the demo project's Blueprints (sub-graphs such as state machines included)
	 * with at least two nodes: a single node leaves nothing to lay out.
	 */
	TArray<FSampleGraph> LoadSampleGraphs()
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
		TArray<FSampleGraph> Samples;
		TSet<FString> Stems;
		for (const TCHAR* Asset : Assets)
		{
			const FString AssetName = FPackageName::GetShortName(Asset);
			UBlueprint* Blueprint = LoadObject<UBlueprint>(nullptr, *FString::Printf(TEXT("%s.%s"), Asset, *AssetName));
			if (Blueprint == nullptr)
			{
				fprintf(stderr, "sample %s does not load\n", TCHAR_TO_UTF8(Asset));
				std::abort();
			}
			TArray<UEdGraph*> Graphs;
			Blueprint->GetAllGraphs(Graphs);
			for (UEdGraph* Graph : Graphs)
			{
				if (Graph->Nodes.Num() < 2)
				{
					continue;
				}
				FSampleGraph Sample;
				Sample.Graph = Graph;
				Sample.Name = AssetName + TEXT("/") + Graph->GetName();
				// Sub-graphs of different state machines may share a name.
				FString Stem = TEXT("graph_sample_") + FileSafe(AssetName + TEXT("_") + Graph->GetName());
				for (int32 Suffix = 2; Stems.Contains(Stem); ++Suffix)
				{
					Stem = FString::Printf(TEXT("graph_sample_%s_%d"), *FileSafe(AssetName + TEXT("_") + Graph->GetName()), Suffix);
					Sample.Name = FString::Printf(TEXT("%s/%s#%d"), *AssetName, *Graph->GetName(), Suffix);
				}
				Stems.Add(Stem);
				Sample.FileStem = Stem + TEXT("_plain");
				for (UEdGraphNode* Node : Graph->Nodes)
				{
					Sample.Start.Add(TPair<UEdGraphNode*, FIntPoint>(Node, FIntPoint(Node->NodePosX, Node->NodePosY)));
				}
				Samples.Add(MoveTemp(Sample));
			}
		}
		return Samples;
	}

	/** A demo-project graph, whole, without knots or comment groups; every run starts from the saved positions. */
	void BM_FormatNodesSample(benchmark::State& State, const FSampleGraph* Sample)
	{
		UEdGraph* Graph = Sample->Graph;
		double Seconds = 0.0;
		for (auto _ : State)
		{
			State.PauseTiming();
			for (const TPair<UEdGraphNode*, FIntPoint>& Node : Sample->Start)
			{
				Node.Key->NodePosX = Node.Value.X;
				Node.Key->NodePosY = Node.Value.Y;
			}
			State.ResumeTiming();
			const double Begin = FPlatformTime::Seconds();
			FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);
			Seconds += FPlatformTime::Seconds() - Begin;
		}
		Report(State, Graph);
		Export(Graph, Sample->FileStem, Sample->Name, 1000.0 * Seconds / double(FMath::Max<int64>(State.iterations(), 1)));
	}
}

BENCHMARK(BM_FormatNodes)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatNodesWithKnots)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
	{
		return 1;
	}
	// The sample graphs are known only once the project is loaded; they live until the process ends.
	static const TArray<FSampleGraph> Samples = LoadSampleGraphs();
	for (const FSampleGraph& Sample : Samples)
	{
		const FTCHARToUTF8 Name(*(TEXT("BM_FormatNodesSample/") + Sample.Name));
		benchmark::RegisterBenchmark(Name.Get(), BM_FormatNodesSample, &Sample)->Unit(benchmark::kMicrosecond);
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
