// inject_t3d of 2,000 knots, unlinked and chained (BM_InjectKnots/chained:0 and :1): linear
// import keeps the chained paste within a small factor of the unlinked one.
//
// One edit_graph batch of 50 operations (unwire and rewire, pin defaults, node comments) on a
// 2,000-node Blueprint through the tool handler, which edits, compiles and saves; beside it the
// compile (with the graph warnings) and the save on their own, and the same batch rolled back
// (edits and undo, no compile or save), so the handler's time splits into its three parts.
// As in an editing session, the undo history keeps every batch it can hold (the editor's default
// buffer size), and consecutive batches set different values, so each one really changes the graph.

#include "CoreMinimal.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Containers/StringConv.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/Transactor.h"
#include "Engine/Blueprint.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "Shell/SorvanixAutoSave.h"
#include "GraphEditing/SorvanixCompile.h"
#include "Shell/SorvanixModule.h"
#include "SorvanTestContent.h"
#include "SorvanTestGraphs.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
	constexpr int32 GraphNodes = 2000;
	constexpr int32 BatchOperations = 50;
	const TCHAR* const BlueprintPath = TEXT("/Game/EditBench/BP_EditBench");

	/** The scratch content folder; removed when the program ends, also when it gives up. */
	struct FScratch
	{
		FString ContentDir;
		void Remove()
		{
			if (!ContentDir.IsEmpty())
			{
				std::error_code Ignored;
				std::filesystem::remove_all(std::filesystem::path(TCHAR_TO_UTF8(*ContentDir)).parent_path(), Ignored);
				ContentDir.Reset();
			}
		}
		~FScratch() { Remove(); }
	};
	FScratch GScratch;

	void Fail(const char* What)
	{
		fprintf(stderr, "GraphEditingBenchmarks: %s\n", What);
		GScratch.Remove();
		std::abort();
	}

	double ResidentMiB()
	{
		std::ifstream Statm("/proc/self/statm");
		long TotalPages = 0;
		long ResidentPages = 0;
		Statm >> TotalPages >> ResidentPages;
		return (double)ResidentPages * (double)::sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
	}

	UBlueprint* EnsureBenchBlueprint()
	{
		static UBlueprint* Blueprint = nullptr;
		if (Blueprint)
		{
			return Blueprint;
		}
		FGameThread::SetCurrentThreadAsGameThread();
		UPackage::StaticClass();
		InitCoreUObject();
		FPackageName::RegisterMountPoint(TEXT("/Engine/"), FString(SORVAN_SOURCE_DIR) / TEXT("Engine/Content"));
		GScratch.ContentDir = SorvanTestContent::MountScratchGameContent("sorvan-edit-bench");
		UEditorEngine::InitializeEditor();
		FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));

		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		UPackage* Package = CreatePackage(BlueprintPath);
		Blueprint = Actor ? FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(TEXT("BP_EditBench")), BPTYPE_Normal) : nullptr;
		if (Blueprint == nullptr || Blueprint->UbergraphPages.Num() == 0)
		{
			Fail("the Blueprint cannot be made");
		}
		SorvanTestGraphs::FillPrintChain(Blueprint->UbergraphPages[0], GraphNodes);
		if (Blueprint->UbergraphPages[0]->Nodes.Num() != GraphNodes)
		{
			Fail("the catalogue lacks the chain's nodes");
		}
		return Blueprint;
	}

	/**
	 * 50 operations that leave the graph as they found it, so every run does the same work: ten
	 * exec links cut and made again, twenty print durations, ten node comments.
	 */
	FString MakeBatch(const UEdGraph* Graph, bool bAtomicWithFailure, const TCHAR* Value = TEXT("2.0"))
	{
		TArray<FString> Operations = SorvanTestGraphs::PrintChainEditOperations(Graph, Value, FString(TEXT("bench ")) + Value);
		if (Operations.Num() != BatchOperations)
		{
			Fail("the batch does not hold 50 operations");
		}
		if (bAtomicWithFailure)
		{
			Operations.Last() = TEXT("{\"action\":\"delete_node\",\"node\":\"NoSuchNode\"}");
		}
		return FString::Printf(TEXT("{\"blueprint\":\"%s\",\"graph\":\"EventGraph\",\"operations\":[%s]%s}"), BlueprintPath,
			*FString::Join(Operations, TEXT(",")), bAtomicWithFailure ? TEXT(",\"atomic\":true") : TEXT(""));
	}

	int32 RunHandler(FSorvanixModule& Module, FSorvanixModule::FToolHandler Handler, const FString& Json)
	{
		FHttpServerRequest Request;
		const FTCHARToUTF8 Utf8(*Json);
		Request.Body.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		int32 Status = 0;
		(Module.*Handler)(Request, [&Status](TUniquePtr<FHttpServerResponse>&& Response) { Status = int32(Response->Code); });
		return Status;
	}

	void RunBatch(benchmark::State& State, bool bAtomicWithFailure)
	{
		UBlueprint* Blueprint = EnsureBenchBlueprint();
		FSorvanixModule Module;
		const FString Batches[] = {MakeBatch(Blueprint->UbergraphPages[0], bAtomicWithFailure, TEXT("2.0")), MakeBatch(Blueprint->UbergraphPages[0], bAtomicWithFailure, TEXT("3.0"))};
		int64 Iteration = 0;
		for (auto _ : State)
		{
			if (RunHandler(Module, &FSorvanixModule::HandleEditGraph, Batches[Iteration++ % 2]) != 200)
			{
				State.SkipWithError("edit_graph did not answer 200");
				return;
			}
		}
		State.counters["undo_steps_kept"] = double(GEditor->Trans->GetQueueLength());
		if (const FTransaction* Last = GEditor->Trans->GetTransaction(GEditor->Trans->GetQueueLength() - 1))
		{
			State.counters["last_step_records"] = double(Last->GetRecordCount());
			State.counters["last_step_kib"] = double(Last->GetDataSize()) / 1024.0;
		}
		State.counters["rss_mib"] = ResidentMiB();
		State.counters["nodes"] = double(Blueprint->UbergraphPages[0]->Nodes.Num());
		State.counters["operations"] = double(BatchOperations);
	}

	/** 2,000 exec knots in the engine's clipboard form, each linked to the next when bChained. */
	FString MakeKnotPaste(int32 Count, bool bChained)
	{
		auto PinId = [](int32 Knot, int32 Side) { return FString::Printf(TEXT("%08X%08X%08X%08X"), 0x4B4E4F54, Knot, Side, 0x0BEEF); };
		FString Text;
		for (int32 Knot = 0; Knot < Count; ++Knot)
		{
			const FString In = bChained && Knot > 0 ? FString::Printf(TEXT("LinkedTo=(K2Node_Knot_%d %s,),"), Knot - 1, *PinId(Knot - 1, 1)) : FString();
			const FString Out = bChained && Knot + 1 < Count ? FString::Printf(TEXT("LinkedTo=(K2Node_Knot_%d %s,),"), Knot + 1, *PinId(Knot + 1, 0)) : FString();
			Text += FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_Knot Name=\"K2Node_Knot_%d\"\r\n   NodePosX=%d\r\n")
				TEXT("   CustomProperties Pin (PinId=%s,PinName=\"InputPin\",PinType.PinCategory=\"exec\",%sbHidden=False,)\r\n")
				TEXT("   CustomProperties Pin (PinId=%s,PinName=\"OutputPin\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\",%sbHidden=False,)\r\nEnd Object\r\n"),
				Knot, Knot * 64, *PinId(Knot, 0), *In, *PinId(Knot, 1), *Out);
		}
		return Text;
	}

	/**
	 * inject_t3d of 2,000 knots into an empty event graph (a fresh Blueprint each time), unlinked
	 * (arg 0) and chained (arg 1): the import grows linearly when the chain costs about what the
	 * unlinked knots cost.
	 */
	void BM_InjectKnots(benchmark::State& State)
	{
		EnsureBenchBlueprint();
		const bool bChained = State.range(0) != 0;
		const FString Paste = MakeKnotPaste(GraphNodes, bChained);
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		FSorvanixModule Module;
		int64 Iteration = 0;
		for (auto _ : State)
		{
			State.PauseTiming();
			const FString Path = FString::Printf(TEXT("/Game/EditBench/BP_Knots%d_%lld"), bChained ? 1 : 0, (long long)Iteration++);
			UBlueprint* Target = FKismetEditorUtilities::CreateBlueprint(Actor, CreatePackage(*Path), FName(*FPackageName::GetShortName(Path)), BPTYPE_Normal);
			const FString Body = FString::Printf(TEXT("{\"blueprint\":\"%s\",\"graph\":\"EventGraph\",\"t3d\":\"%s\"}"), *Path,
				*Paste.Replace(TEXT("\\"), TEXT("\\\\")).Replace(TEXT("\""), TEXT("\\\"")).Replace(TEXT("\r\n"), TEXT("\\r\\n")));
			State.ResumeTiming();
			if (RunHandler(Module, &FSorvanixModule::HandleInjectT3D, Body) != 200)
			{
				State.SkipWithError("inject_t3d did not answer 200");
				return;
			}
			State.PauseTiming();
			State.counters["nodes"] = double(Target->UbergraphPages[0]->Nodes.Num());
			State.ResumeTiming();
		}
	}

	// Edit, compile, warnings and save, as the tool does them.
	void BM_EditGraphBatch50(benchmark::State& State)
	{
		RunBatch(State, false);
	}

	// The edits alone (and their undo): an atomic batch whose last operation fails compiles and saves nothing.
	void BM_EditGraphBatch50RolledBack(benchmark::State& State)
	{
		RunBatch(State, true);
	}

	// The compile of the handler, with the graph warnings it collects afterwards.
	void BM_CompileWithWarnings(benchmark::State& State)
	{
		UBlueprint* Blueprint = EnsureBenchBlueprint();
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		int32 Warnings = 0;
		for (auto _ : State)
		{
			const FSorvanixCompileOutcome Outcome = SorvanixCompile::CompileBlueprint(Blueprint, true);
			Warnings = CollectOrphanedNodeWarnings(Graph).Num() + CollectUnreachableExecWarnings(Graph).Num();
			benchmark::DoNotOptimize(Outcome.bSuccess);
		}
		State.counters["warnings"] = double(Warnings);
	}

	// The auto-save of the changed package.
	void BM_SaveBlueprint(benchmark::State& State)
	{
		UBlueprint* Blueprint = EnsureBenchBlueprint();
		for (auto _ : State)
		{
			State.PauseTiming();
			Blueprint->MarkPackageDirty();
			State.ResumeTiming();
			FString SaveError;
			if (!SorvanixAutoSave::SaveAsset(Blueprint, SaveError))
			{
				State.SkipWithError("the package was not saved");
				return;
			}
		}
	}

	FString ReadBody(const TCHAR* Path)
	{
		return FString::Printf(TEXT("{\"blueprint\":\"%s\",\"graph\":\"EventGraph\"}"), Path);
	}

	// export_t3d of the whole 2,000-node print chain (stripped, as an agent asks for it).
	void BM_ExportT3D(benchmark::State& State)
	{
		EnsureBenchBlueprint();
		FSorvanixModule Module;
		const FString Body = ReadBody(BlueprintPath);
		for (auto _ : State)
		{
			if (RunHandler(Module, &FSorvanixModule::HandleExportT3D, Body) != 200)
			{
				State.SkipWithError("export_t3d did not answer 200");
				return;
			}
		}
	}

	// layout_graph of the whole chain: the layout, its undo step and the save.
	void BM_LayoutGraph(benchmark::State& State)
	{
		EnsureBenchBlueprint();
		FSorvanixModule Module;
		const FString Body = ReadBody(BlueprintPath);
		for (auto _ : State)
		{
			if (RunHandler(Module, &FSorvanixModule::HandleLayoutGraph, Body) != 200)
			{
				State.SkipWithError("layout_graph did not answer 200");
				return;
			}
		}
	}

	/** A saved 2,000-node print chain at PackagePath, unloaded again, so a request loads it from the file. */
	bool SaveChainPackage(const FString& PackagePath, int32 Nodes)
	{
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		UPackage* Package = CreatePackage(*PackagePath);
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(*FPackageName::GetLongPackageAssetName(PackagePath)), BPTYPE_Normal);
		if (!Blueprint || Blueprint->UbergraphPages.Num() == 0)
		{
			return false;
		}
		SorvanTestGraphs::FillPrintChain(Blueprint->UbergraphPages[0], Nodes);
		FString SaveError;
		const bool bSaved = SorvanixAutoSave::SaveAsset(Blueprint, SaveError);
		return bSaved && Blueprint->UbergraphPages[0]->Nodes.Num() == Nodes;
	}

	// The first touch of a Blueprint whose package is not loaded: a compile request loads it first.
	// Each iteration touches a package of its own, saved by another program run before (made here once).
	void BM_FirstTouchLoad(benchmark::State& State)
	{
		EnsureBenchBlueprint();
		FSorvanixModule Module;
		static int32 Made = 0;
		constexpr int32 Packages = 10;
		static TArray<FString> Paths;
		if (Paths.Num() == 0)
		{
			// Made and saved through this program, then renamed on disk, so that no object of them is loaded.
			for (int32 Index = 0; Index < Packages; ++Index)
			{
				const FString Saved = FString::Printf(TEXT("/Game/EditBench/BP_Made%d"), Index);
				if (!SaveChainPackage(Saved, GraphNodes))
				{
					Fail("a package to load cannot be made");
				}
				const FString Loaded = FString::Printf(TEXT("/Game/EditBench/BP_Load%d"), Index);
				const FString From = FPackageName::LongPackageNameToFilename(Saved, FPackageName::GetAssetPackageExtension());
				const FString To = FPackageName::LongPackageNameToFilename(Loaded, FPackageName::GetAssetPackageExtension());
				std::string Text;
				{
					std::ifstream In(TCHAR_TO_UTF8(*From), std::ios::binary);
					Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
				}
				const std::string OldName = TCHAR_TO_UTF8(*FString::Printf(TEXT("BP_Made%d"), Index));
				const std::string NewName = TCHAR_TO_UTF8(*FString::Printf(TEXT("BP_Load%d"), Index));
				for (size_t At = Text.find(OldName); At != std::string::npos; At = Text.find(OldName, At + NewName.size()))
				{
					Text.replace(At, OldName.size(), NewName);
				}
				std::ofstream(TCHAR_TO_UTF8(*To), std::ios::binary) << Text;
				Paths.Add(Loaded);
			}
			// The host's registry has found every package at start-up; so does this one.
			IAssetRegistry::Get()->ScanPathsSynchronous({TEXT("/Game/EditBench")}, true);
		}
		for (auto _ : State)
		{
			if (Made >= Packages)
			{
				State.SkipWithError("every package is loaded already");
				return;
			}
			const FString Body = FString::Printf(TEXT("{\"blueprint\":\"%s\"}"), *Paths[Made++]);
			if (RunHandler(Module, &FSorvanixModule::HandleCompile, Body) != 200)
			{
				State.SkipWithError("compile did not answer 200");
				return;
			}
		}
	}

	BENCHMARK(BM_EditGraphBatch50)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_EditGraphBatch50RolledBack)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_CompileWithWarnings)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_SaveBlueprint)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_ExportT3D)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_LayoutGraph)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_InjectKnots)->Arg(0)->Arg(1)->ArgName("chained")->Iterations(3)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_FirstTouchLoad)->Iterations(10)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
