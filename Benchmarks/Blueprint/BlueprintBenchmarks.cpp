/*
 * Benchmarks three editor Blueprint operations against a catalogue padded to a fixed action count:
 * walking every node spawner of the action database, compiling a generated print-chain Blueprint,
 * and exporting a graph as text and importing it again. Each benchmark first calls EnsureWorld,
 * which initialises the object system and fills the database once per process. The Blueprints and
 * graphs are built before the timed loop, so only the operation itself is measured.
 */
#include "BlueprintActionDatabase.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraphSchema_K2.h"
#include "EdGraphUtilities.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "SorvanTestGraphs.h"
#include "UObject/ObjectCatalogue.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

namespace
{
	constexpr int32 TargetSpawnerCount = 20000;
	constexpr int32 GraphNodeCount = 2000;

	/** Loads the catalogue, then pads it with generated library functions until the database holds TargetSpawnerCount actions. */
	void EnsureWorld()
	{
		// The flag is set before the work, so every later benchmark reuses the world the first
		// call built.
		static bool bReady = false;
		if (bReady)
		{
			return;
		}
		bReady = true;
		InitCoreUObject();
		const int32 Existing = FBlueprintActionDatabase::Get().GetNumActions();
		// Example: 19,400 existing actions give 600 generated functions; a database already at or
		// above 20,000 gives none.
		const int32 Missing = FMath::Max(0, TargetSpawnerCount - Existing);
		FString Json = TEXT("{ \"Package\": \"/Script/BlueprintBenchmarks\", \"Classes\": [ { \"Name\": \"BenchmarkLibrary\", \"Super\": \"Object\", \"Functions\": [");
		for (int32 Index = 0; Index < Missing; ++Index)
		{
			// A comma goes before every entry but the first, keeping the JSON array valid;
			// categories cycle through 50 groups.
			Json += FString::Printf(TEXT("%s{ \"Name\": \"GeneratedFunction%d\", \"Specifiers\": \"BlueprintCallable, Static\", \"Category\": \"Generated|Group%d\", \"Keywords\": \"generated bench\", \"Params\": [ \"Value int\", \"return int\" ] }"), Index ? TEXT(",") : TEXT(""), Index, Index % 50);
		}
		Json += TEXT("] } ] }");
		FString Error;
		FObjectCatalogue::LoadFromString(Json, &Error);
		// Refreshed after the load so the generated library functions are counted among the
		// database's actions.
		FBlueprintActionDatabase::Get().RefreshAll();
	}

	UBlueprint* MakeBlueprint(const TCHAR* Name)
	{
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/Benchmarks/%s"), Name));
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("Actor"));
		// Falls back to UObject as parent when no Actor class is in the catalogue.
		return FKismetEditorUtilities::CreateBlueprint(Actor ? Actor : UObject::StaticClass(), Package, FName(Name), BPTYPE_Normal);
	}

	UEdGraph* NewScratchGraph(UBlueprint* Owner)
	{
		// Every iteration adds a graph to the same Blueprint, so the counter keeps each graph name
		// unique.
		static int32 Counter = 0;
		return FBlueprintEditorUtils::CreateNewGraph(Owner, FName(*FString::Printf(TEXT("Scratch%d"), ++Counter)), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	}
}

/** The node look-up's cost: every spawner of the database, its menu signature primed and its name compared. */
static void BM_ActionDatabaseWalk(benchmark::State& State)
{
	EnsureWorld();
	// Chosen to match no menu name; Matches only keeps the comparisons from being optimised away.
	const FString Needle = TEXT("no such node");
	int32 Visited = 0;
	for (auto _ : State)
	{
		// Reset each iteration so the counter reports the spawners of one walk, not a running
		// total.
		Visited = 0;
		int32 Matches = 0;
		for (const TPair<FObjectKey, FBlueprintActionDatabase::FActionList>& Entry : FBlueprintActionDatabase::Get().GetAllActions())
		{
			for (UBlueprintNodeSpawner* Spawner : Entry.Value)
			{
				if (Spawner == nullptr)
				{
					continue;
				}
				++Visited;
				const FBlueprintActionUiSpec& Spec = Spawner->PrimeDefaultUiSpec(nullptr);
				Matches += Spec.MenuName.ToString().Equals(Needle, ESearchCase::IgnoreCase) ? 1 : 0;
			}
		}
		benchmark::DoNotOptimize(Matches);
	}
	State.counters["spawners"] = Visited;
}
BENCHMARK(BM_ActionDatabaseWalk)->Unit(benchmark::kMillisecond);

static void BM_Compile2000NodeBlueprint(benchmark::State& State)
{
	EnsureWorld();
	UBlueprint* Blueprint = MakeBlueprint(TEXT("BP_CompileBench"));
	SorvanTestGraphs::FillPrintChain(Blueprint->UbergraphPages[0], GraphNodeCount);
	for (auto _ : State)
	{
		// A fresh log per iteration, so messages from earlier compiles do not accumulate.
		FCompilerResultsLog Log;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
		benchmark::DoNotOptimize(Log.NumErrors);
	}
	State.counters["nodes"] = Blueprint->UbergraphPages[0]->Nodes.Num();
}
BENCHMARK(BM_Compile2000NodeBlueprint)->Unit(benchmark::kMillisecond);

static void BM_ExportImport2000NodeGraph(benchmark::State& State)
{
	EnsureWorld();
	UBlueprint* Source = MakeBlueprint(TEXT("BP_TextSource"));
	SorvanTestGraphs::FillPrintChain(Source->UbergraphPages[0], GraphNodeCount);
	// The export set is gathered once, outside the timed loop.
	TSet<UObject*> Nodes;
	for (UEdGraphNode* Node : Source->UbergraphPages[0]->Nodes)
	{
		Nodes.Add(Node);
	}
	UBlueprint* Target = MakeBlueprint(TEXT("BP_TextTarget"));
	int64 Bytes = 0;
	int32 Imported = 0;
	for (auto _ : State)
	{
		FString Text;
		FEdGraphUtilities::ExportNodesToText(Nodes, Text);
		// Importing into a new graph each time keeps pasted nodes apart from earlier copies; those
		// graphs stay in Target.
		UEdGraph* Graph = NewScratchGraph(Target);
		TSet<UEdGraphNode*> ImportedNodes;
		FEdGraphUtilities::ImportNodesFromText(Graph, Text, ImportedNodes);
		Bytes = Text.Len();
		Imported = ImportedNodes.Num();
	}
	State.counters["nodes"] = Imported;
	State.counters["text_chars"] = (double)Bytes;
}
BENCHMARK(BM_ExportImport2000NodeGraph)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
