// Resident memory over a long editing session: repeated compiles of a big Blueprint and repeated
// import/delete cycles of a graph, each followed by a garbage collection at a safe point as the
// editor host runs them between ticks (argument 1), or without collections for comparison (0).
// The counters say where resident memory stood after the first 20 cycles and after all of them.

#include "EdGraph/EdGraph.h"
#include "EdGraphUtilities.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "SorvanTestGraphs.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

namespace
{
	constexpr int32 Cycles = 200;
	constexpr int32 SettleCycles = 20;

	double ResidentMegabytes()
	{
		std::ifstream Statm("/proc/self/statm");
		long TotalPages = 0;
		long ResidentPages = 0;
		Statm >> TotalPages >> ResidentPages;
		return (double)ResidentPages * (double)::sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
	}

	UBlueprint* MakeBlueprint(const FString& Name)
	{
		static bool bReady = false;
		if (!bReady)
		{
			bReady = true;
			InitCoreUObject();
		}
		UPackage* Package = CreatePackage(*(TEXT("/Game/Benchmarks/") + Name));
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("Actor"));
		return FKismetEditorUtilities::CreateBlueprint(Actor ? Actor : UObject::StaticClass(), Package, FName(*Name), BPTYPE_Normal);
	}

	/** Runs Cycle Cycles times, collecting after each when asked, and reports resident memory. */
	template <typename FunctorType>
	void RunCycles(benchmark::State& State, FunctorType&& Cycle)
	{
		const bool bCollect = State.range(0) != 0;
		double AfterSettle = 0.0;
		for (auto _ : State)
		{
			for (int32 Index = 1; Index <= Cycles; ++Index)
			{
				Cycle(Index);
				if (bCollect)
				{
					CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
				}
				if (Index == SettleCycles)
				{
					AfterSettle = ResidentMegabytes();
				}
			}
		}
		const double AfterAll = ResidentMegabytes();
		State.counters["rss_after_20_mb"] = AfterSettle;
		State.counters["rss_after_200_mb"] = AfterAll;
		State.counters["growth_percent"] = AfterSettle > 0.0 ? (AfterAll - AfterSettle) * 100.0 / AfterSettle : 0.0;
	}
}

static void BM_Compile2000NodeBlueprint200Times(benchmark::State& State)
{
	UBlueprint* Blueprint = MakeBlueprint(FString::Printf(TEXT("BP_Compiles%d"), (int32)State.range(0)));
	SorvanTestGraphs::FillPrintChain(Blueprint->UbergraphPages[0], 2000);
	RunCycles(State, [Blueprint](int32)
		{
			FCompilerResultsLog Log;
			FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
		});
}

static void BM_ImportAndDelete200NodeGraph200Times(benchmark::State& State)
{
	UBlueprint* Source = MakeBlueprint(FString::Printf(TEXT("BP_ImportSource%d"), (int32)State.range(0)));
	SorvanTestGraphs::FillPrintChain(Source->UbergraphPages[0], 200);
	const FString Text = SorvanTestGraphs::ExportWholeGraph(Source->UbergraphPages[0]);
	UBlueprint* Target = MakeBlueprint(FString::Printf(TEXT("BP_ImportTarget%d"), (int32)State.range(0)));
	RunCycles(State, [Target, &Text](int32 Index)
		{
			UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Target, FName(*FString::Printf(TEXT("Scratch%d"), Index)), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
			TSet<UEdGraphNode*> Imported;
			FEdGraphUtilities::ImportNodesFromText(Graph, Text, Imported);
			FBlueprintEditorUtils::RemoveGraph(Target, Graph);
		});
}
// Collected runs first: resident memory never shrinks back after the uncollected runs.
BENCHMARK(BM_Compile2000NodeBlueprint200Times)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ImportAndDelete200NodeGraph200Times)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Compile2000NodeBlueprint200Times)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ImportAndDelete200NodeGraph200Times)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
