// The memory a compile and an edit keep once the undo history is full: a mixed Blueprint of 200 or
// 10,000 nodes (argument "nodes") is compiled (/api/v1/compile) or edited (/api/v1/edit_graph, ten
// nodes moved, saved) through its handler, with a tick and a collection after each, as the host runs
// them between requests. The undo history is held to 1 MB and filled by edits first; what a cycle
// adds after that and a warm-up is kept for good; so is what a paste of 1,500 knots and their
// deletion keep. Counters: "kept_rss_kb_per_cycle", the process's resident size (VmRSS, after the heap
// was trimmed) after the measured cycles less before them, over their number: what the system sees;
// "kept_kb_per_cycle", the same of the heap in use (malloc's own count, which misses pages a block
// touches later and free pages the heap cannot give back); "slots_added_per_cycle", what a cycle adds
// to the object list (released objects' slots go to later ones); "rss_mb" and "heap_mb", the resident
// size and the heap in use before them; "undo_entries" and "undo_mb", the transactions the full
// history holds and the bytes it counts for them, against "fill_heap_mb", what filling it took.
// Reviews: eight reviewed runs of 300 values each on a mixed Blueprint of 5,000 nodes, then every
// review accepted: "reviews_held_mb", the heap the pending reviews took, and "kept_after_settling_mb",
// what stays of it once all are settled, a collection ran and the memory was trimmed.

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/TransBuffer.h"
#include "HAL/UnrealMemory.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Engine/Blueprint.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Shell/SorvanixModule.h"
#include "SorvanTestBlueprintRequests.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestHostLauncher.h"
#include "SorvanTestTempDir.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectIterator.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

namespace
{
	constexpr int32 WarmUpCycles = 10;
	constexpr int32 MeasuredCycles = 30;
	constexpr SIZE_T UndoBytes = SIZE_T(1) * 1024 * 1024;
	constexpr int32 PastedKnots = 1500;

	FSorvanixModule& Module()
	{
		if (SorvanTestEditorWorld::StartOnce([]() { SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-kept-memory-bench"); }))
		{
			static_cast<UTransBuffer*>(GEditor->Trans)->MaxMemory = UndoBytes;
		}
		static FSorvanixModule Instance;
		return Instance;
	}

	int64 HeapInUse()
	{
		const struct mallinfo2 Info = mallinfo2();
		return int64(Info.uordblks) + int64(Info.hblkhd);
	}

	/** The resident size once the heap gave back what it can, as the host's trim after a collection does. */
	double TrimmedResidentKiB()
	{
		FMemory::Trim();
		return SorvanTestHostLauncher::ProcessMemoryMiB(getpid(), "VmRSS:") * 1024.0;
	}

	/** What the host does between two requests: a tick, and here a collection every time. */
	void BetweenRequests()
	{
		FTSTicker::GetCoreTicker().Tick(0.0f);
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
		FTSTicker::GetCoreTicker().Tick(0.0f);
	}

	/** The saved mixed Blueprint of Nodes nodes, made once per size. */
	UBlueprint* BlueprintOf(int32 Nodes)
	{
		Module();
		const FString PackageName = FString::Printf(TEXT("/Game/KeptMemoryBench/BP_Mixed_%d"), Nodes);
		if (UBlueprint* Known = FindObject<UBlueprint>(nullptr, *(PackageName + TEXT(".") + FPackageName::GetLongPackageAssetName(PackageName))))
		{
			return Known;
		}
		UBlueprint* Made = SorvanTestGraphs::MakeSavedBlueprint(PackageName, Nodes, [Nodes](UBlueprint* Blueprint, UEdGraph* Graph)
			{
				SorvanTestGraphs::FillMixedGraph(Blueprint, Graph, Nodes);
				FKismetEditorUtilities::CompileBlueprint(Blueprint);
			});
		check(Made != nullptr);
		Made->AddToRoot();
		return Made;
	}

	void Expect200(const SorvanTestHandlers::FReply& Reply)
	{
		checkf(Reply.Status == 200, TEXT("%s"), *Reply.Body.Left(400));
	}

	/** One edit: ten nodes spread over the graph moved, a little further each cycle. */
	void MoveTenNodes(const UBlueprint* Blueprint, int32 Cycle)
	{
		const UEdGraph* Graph = Blueprint->UbergraphPages[0];
		TArray<FString> Moves;
		const int32 Step = FMath::Max(1, Graph->Nodes.Num() / 10);
		for (int32 Index = 0; Moves.Num() < 10; Index += Step)
		{
			Moves.Add(FString::Printf(TEXT(R"({"action":"set_node_property","node":"%s","property":"NodePosX","value":"%d"})"), *Graph->Nodes[Index]->GetName(),
				Cycle * 16 + Index));
		}
		Expect200(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleEditGraph,
			FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[%s]})"), *Blueprint->GetPathName(), *FString::Join(Moves, TEXT(",")))));
	}

	/** Edits until the undo history drops its oldest entry for each new one: it is full. */
	void FillUndoHistory(const UBlueprint* Blueprint)
	{
		for (int32 Cycle = 0, Length = -1; Cycle < 5000 && GEditor->Trans->GetQueueLength() != Length; ++Cycle)
		{
			Length = GEditor->Trans->GetQueueLength();
			MoveTenNodes(Blueprint, Cycle);
			BetweenRequests();
		}
	}

	/** Fills the undo history, runs Cycle through the warm-up and the measured cycles, each followed by what the host does between requests. */
	template <typename CycleType>
	void MeasureKept(benchmark::State& State, const UBlueprint* Blueprint, CycleType&& Cycle, int32 Measured = MeasuredCycles)
	{
		for (auto _ : State)
		{
			BetweenRequests();
			const int64 FillStart = HeapInUse();
			FillUndoHistory(Blueprint);
			State.counters["fill_heap_mb"] = double(HeapInUse() - FillStart) / (1024.0 * 1024.0);
			State.counters["undo_mb"] = double(static_cast<UTransBuffer*>(GEditor->Trans)->GetUndoSize()) / (1024.0 * 1024.0);
			for (int32 Index = 0; Index < WarmUpCycles; ++Index)
			{
				Cycle(Index);
				BetweenRequests();
			}
			const double ResidentBefore = TrimmedResidentKiB();
			const int64 Before = HeapInUse();
			const int32 SlotsBefore = UE::CoreUObject::Private::GetObjectArrayNum();
			for (int32 Index = WarmUpCycles; Index < WarmUpCycles + Measured; ++Index)
			{
				Cycle(Index);
				BetweenRequests();
			}
			const double ResidentAfter = TrimmedResidentKiB();
			const int64 After = HeapInUse();
			State.counters["kept_rss_kb_per_cycle"] = (ResidentAfter - ResidentBefore) / Measured;
			State.counters["kept_kb_per_cycle"] = double(After - Before) / 1024.0 / Measured;
			State.counters["slots_added_per_cycle"] = double(UE::CoreUObject::Private::GetObjectArrayNum() - SlotsBefore) / Measured;
			State.counters["rss_mb"] = ResidentBefore / 1024.0;
			State.counters["heap_mb"] = double(Before) / (1024.0 * 1024.0);
			State.counters["undo_entries"] = GEditor->Trans->GetQueueLength();
		}
	}

	void BM_KeptPerCompile(benchmark::State& State)
	{
		const UBlueprint* Blueprint = BlueprintOf(int32(State.range(0)));
		const FString Body = FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Blueprint->GetPathName());
		MeasureKept(State, Blueprint, [&Body](int32) { Expect200(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleCompile, Body)); });
	}

	void BM_KeptPerEdit(benchmark::State& State)
	{
		const UBlueprint* Blueprint = BlueprintOf(int32(State.range(0)));
		MeasureKept(State, Blueprint, [Blueprint](int32 Cycle) { MoveTenNodes(Blueprint, Cycle); });
	}

	/** 1,500 knots pasted into the graph, then deleted by one edit. */
	void PasteAndDeleteKnots(const UBlueprint* Blueprint)
	{
		const std::string Graph = "{\"blueprint\":\"" + std::string(TCHAR_TO_UTF8(*Blueprint->GetPathName())) + R"(","graph":"EventGraph")";
		const SorvanTestHandlers::FReply Pasted = SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleInjectT3D,
			FString(UTF8_TO_TCHAR((Graph + ",\"t3d\":" + SorvanTestBlueprintRequests::KnotChainJson(PastedKnots) + "}").c_str())));
		Expect200(Pasted);
		const std::vector<std::string> Names = SorvanTestBlueprintRequests::PastedKnotNames(std::string(TCHAR_TO_UTF8(*Pasted.Body)));
		checkf(Names.size() == size_t(PastedKnots), TEXT("%d knots pasted"), int32(Names.size()));
		Expect200(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleEditGraph,
			FString(UTF8_TO_TCHAR((Graph + ",\"operations\":" + SorvanTestBlueprintRequests::DeleteOperationsJson(Names) + "}").c_str()))));
	}

	void BM_KeptPerPasteAndDelete(benchmark::State& State)
	{
		const UBlueprint* Blueprint = BlueprintOf(10000);
		MeasureKept(State, Blueprint, [Blueprint](int32) { PasteAndDeleteKnots(Blueprint); }, 10);
	}

	/** One reviewed run's edit: the Duration of 300 Print Strings set, to values of the run's own. */
	FString SetThreeHundredValues(const UBlueprint* Blueprint, int32 Run)
	{
		const UEdGraph* Graph = Blueprint->UbergraphPages[0];
		TArray<FString> Sets;
		for (int32 Group = 0; Sets.Num() < 300; ++Group)
		{
			Sets.Add(FString::Printf(TEXT(R"({"action":"set_pin_default","node":"%s","pin":"Duration","value":"%d.5"})"), *Graph->Nodes[Group * 10 + 9]->GetName(), Run + 3));
		}
		return FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[%s]})"), *Blueprint->GetPathName(), *FString::Join(Sets, TEXT(",")));
	}

	void BM_KeptAfterSettlingReviews(benchmark::State& State)
	{
		const UBlueprint* Blueprint = BlueprintOf(5000);
		// The reviews' state file goes to a project folder of the benchmark's own.
		const FSorvanScopedTempDir Project("sorvan-kept-reviews");
		FPaths::SetProjectDir(Project.Path / TEXT(""));
		for (auto _ : State)
		{
			FillUndoHistory(Blueprint);
			BetweenRequests();
			FMemory::Trim();
			const int64 Before = HeapInUse();
			TArray<FString> Sessions;
			for (int32 Run = 0; Run < 8; ++Run)
			{
				const FString Session = FGuid::NewGuid().ToString(EGuidFormats::DigitsWithHyphensLower);
				Module().ArmDiffSessionForRun(Session, Blueprint->GetPathName());
				Expect200(SorvanTestHandlers::CallAsRun(Module(), Session, &FSorvanixModule::HandleEditGraph, SetThreeHundredValues(Blueprint, Run)));
				Module().ComputeSessionDiff();
				Sessions.Add(Session);
				BetweenRequests();
			}
			FMemory::Trim();
			const int64 Pending = HeapInUse();
			for (const FString& Session : Sessions)
			{
				Module().SetCurrentSessionId(Session);
				Module().AcceptChanges();
				BetweenRequests();
			}
			FMemory::Trim();
			State.counters["reviews_held_mb"] = double(Pending - Before) / (1024.0 * 1024.0);
			State.counters["kept_after_settling_mb"] = double(HeapInUse() - Before) / (1024.0 * 1024.0);
		}
	}

	BENCHMARK(BM_KeptAfterSettlingReviews)->Iterations(1)->Unit(benchmark::kSecond);
	BENCHMARK(BM_KeptPerCompile)->Arg(200)->Arg(10000)->ArgName("nodes")->Iterations(1)->Unit(benchmark::kSecond);
	BENCHMARK(BM_KeptPerEdit)->Arg(200)->Arg(10000)->ArgName("nodes")->Iterations(1)->Unit(benchmark::kSecond);
	BENCHMARK(BM_KeptPerPasteAndDelete)->Iterations(1)->Unit(benchmark::kSecond);
}

BENCHMARK_MAIN();
