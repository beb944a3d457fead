// Writing nodes the way the model does: finding a node by its add-node menu name in an action
// database of 20,000 spawners (a hit on the last spawner, and a text that matches nothing), and
// importing 200 linked nodes from T3D text through the tool handler (with compile and save), with
// the import's own steps (preparing the text, the engine's paste, the compile) on their own.

#include "CoreMinimal.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintNodeSpawner.h"
#include "Containers/StringConv.h"
#include "EdGraph/EdGraph.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "K2Node_IfThenElse.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "SorvanTestContent.h"
#include "GraphEditing/SorvanixInsertTarget.h"
#include "Reading/SorvanixT3D.h"
#include "EdGraphUtilities.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Shell/SorvanixModule.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace
{
	constexpr int32 DatabaseSpawners = 20000;
	constexpr int32 ImportedNodes = 200;

	/** The menu name of the spawner the database walks last. */
	FString& LastSpawnerName()
	{
		static FString Name;
		return Name;
	}

	FString& ScratchContent()
	{
		static FString Folder;
		return Folder;
	}

	/** Fills the database up to 20,000 spawners with branch actions named "Bench Action <n>". */
	void EnsureWorld()
	{
		static bool bDone = false;
		if (bDone)
		{
			return;
		}
		bDone = true;
		FGameThread::SetCurrentThreadAsGameThread();
		UPackage::StaticClass();
		InitCoreUObject();
		FPackageName::RegisterMountPoint(TEXT("/Engine/"), FString(SORVAN_SOURCE_DIR) / TEXT("Engine/Content"));
		ScratchContent() = SorvanTestContent::MountScratchGameContent("sorvan-insert-bench");
		UEditorEngine::InitializeEditor();
		FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));
		const int32 Missing = FMath::Max(1, DatabaseSpawners - FBlueprintActionDatabase::Get().GetNumActions());
		LastSpawnerName() = FString::Printf(TEXT("Bench Action %05d"), Missing - 1);
		FBlueprintActionDatabase::RegisterActionProvider(FName(TEXT("InsertBench")), [Missing](FBlueprintActionDatabase::FActionRegistry& Registry)
			{
				FBlueprintActionDatabase::FActionList& List = Registry.FindOrAdd(UK2Node_IfThenElse::StaticClass());
				// A package of their own, so the objects a compile makes in the transient package do not share it with them.
				UPackage* Holder = CreatePackage(TEXT("/Temp/InsertBenchSpawners"));
				for (int32 Index = 0; Index < Missing; ++Index)
				{
					UBlueprintNodeSpawner* Spawner = UBlueprintNodeSpawner::Create(UK2Node_IfThenElse::StaticClass(), Holder);
					Spawner->DefaultMenuSignature.MenuName = FText::FromString(FString::Printf(TEXT("Bench Action %05d"), Index));
					Spawner->DefaultMenuSignature.Keywords = FText::FromString(TEXT("bench generated"));
					List.Add(Spawner);
				}
			});
	}

	UBlueprint* MakeBlueprint(const FString& Name)
	{
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Actor, CreatePackage(*(TEXT("/Game/InsertBench/") + Name)), FName(*Name), BPTYPE_Normal);
		if (Blueprint == nullptr)
		{
			std::fprintf(stderr, "NodeInsertionBenchmarks: the Blueprint cannot be made\n");
			std::abort();
		}
		return Blueprint;
	}

	void RunLookup(benchmark::State& State, const TCHAR* Text)
	{
		EnsureWorld();
		UBlueprint* Blueprint = MakeBlueprint(TEXT("BP_LookupBench"));
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		// Menu signatures are completed once per spawner, on the first walk; the editor keeps them.
		FInsertTarget Target = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, Graph, Text, FString());
		for (auto _ : State)
		{
			Target = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, Graph, Text, FString());
			benchmark::DoNotOptimize(Target.Spawner);
		}
		State.counters["spawners"] = double(FBlueprintActionDatabase::Get().GetNumActions());
		State.counters["found"] = Target.Source == EInsertSource::None ? 0.0 : 1.0;
	}

	void BM_LookupExactHitOnLastSpawner(benchmark::State& State)
	{
		EnsureWorld();
		RunLookup(State, *LastSpawnerName().ToLower());
	}

	void BM_LookupFullMiss(benchmark::State& State)
	{
		RunLookup(State, TEXT("Qwxzz Nothing Matches This"));
	}

	/** 200 print nodes in placeholder form, each one's exec input linked from the one before. */
	FString MakeChainT3D()
	{
		FString Text;
		for (int32 Index = 0; Index < ImportedNodes; ++Index)
		{
			const FString Links = Index == 0 ? FString() : FString::Printf(TEXT("K2Node_CallFunction_B%d LINK_THEN_%d,"), Index - 1, Index - 1);
			Text += FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"K2Node_CallFunction_B%d\"\n")
									TEXT("   FunctionReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.KismetSystemLibrary'\",MemberName=\"PrintString\")\n")
									TEXT("   NodeGuid=GUID_NODE_%d\n")
									TEXT("   CustomProperties Pin (PinId=LINK_EXEC_%d,PinName=\"execute\",PinType.PinCategory=\"exec\",LinkedTo=(%s))\n")
									TEXT("   CustomProperties Pin (PinId=LINK_THEN_%d,PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\")\n")
									TEXT("   CustomProperties Pin (PinId=LINK_STR_%d,PinName=\"InString\",PinType.PinCategory=\"string\",DefaultValue=\"Step %d\")\n")
									TEXT("End Object\n"),
				Index, Index, Index, *Links, Index, Index, Index);
		}
		return Text;
	}

	FString ToJsonString(const FString& Text)
	{
		return TEXT("\"") + Text.Replace(TEXT("\\"), TEXT("\\\\")).Replace(TEXT("\""), TEXT("\\\"")).Replace(TEXT("\n"), TEXT("\\n")) + TEXT("\"");
	}

	void BM_ImportT3D200Nodes(benchmark::State& State)
	{
		EnsureWorld();
		FSorvanixModule Module;
		const FString T3D = ToJsonString(MakeChainT3D());
		int32 Round = 0;
		for (auto _ : State)
		{
			State.PauseTiming();
			UBlueprint* Blueprint = MakeBlueprint(FString::Printf(TEXT("BP_ImportBench%d"), Round++));
			const FString Json = FString::Printf(TEXT("{\"blueprint\":\"%s\",\"t3d\":%s}"), *Blueprint->GetPathName(), *T3D);
			FHttpServerRequest Request;
			const FTCHARToUTF8 Utf8(*Json);
			Request.Body.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
			State.ResumeTiming();

			bool bOk = false;
			Module.HandleInjectT3D(Request, [&bOk](TUniquePtr<FHttpServerResponse>&& Response) { bOk = Response->Code == EHttpServerResponseCodes::Ok; });
			if (!bOk)
			{
				State.SkipWithError("the import did not answer 200");
				return;
			}
		}
		State.counters["nodes"] = double(ImportedNodes);
	}

	// Where the import's time goes: preparing the text, the engine's paste, and the compile.
	void BM_PrepareT3D200Nodes(benchmark::State& State)
	{
		const FString Raw = MakeChainT3D();
		for (auto _ : State)
		{
			FString T3D = SorvanixT3D::ResolvePlaceholders(Raw);
			SorvanixT3D::CompleteMacroReferences(T3D);
			FString Error;
			benchmark::DoNotOptimize(SorvanixT3D::ValidateT3DForImport(T3D, nullptr, Error));
		}
	}

	UBlueprint* ImportInto(int32 Round, const FString& T3D)
	{
		UBlueprint* Blueprint = MakeBlueprint(FString::Printf(TEXT("BP_PartsBench%d"), Round));
		TSet<UEdGraphNode*> Imported;
		FEdGraphUtilities::ImportNodesFromText(Blueprint->UbergraphPages[0], T3D, Imported);
		return Blueprint;
	}

	void BM_EnginePaste200Nodes(benchmark::State& State)
	{
		EnsureWorld();
		const FString T3D = SorvanixT3D::ResolvePlaceholders(MakeChainT3D());
		int32 Round = 0;
		for (auto _ : State)
		{
			State.PauseTiming();
			UBlueprint* Blueprint = MakeBlueprint(FString::Printf(TEXT("BP_PasteBench%d"), Round++));
			State.ResumeTiming();
			TSet<UEdGraphNode*> Imported;
			FEdGraphUtilities::ImportNodesFromText(Blueprint->UbergraphPages[0], T3D, Imported);
		}
	}

	void BM_Compile200Nodes(benchmark::State& State)
	{
		EnsureWorld();
		const FString T3D = SorvanixT3D::ResolvePlaceholders(MakeChainT3D());
		int32 Round = 0;
		for (auto _ : State)
		{
			State.PauseTiming();
			UBlueprint* Blueprint = ImportInto(Round++, T3D);
			State.ResumeTiming();
			FCompilerResultsLog Log;
			FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
		}
	}

	BENCHMARK(BM_LookupExactHitOnLastSpawner)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_LookupFullMiss)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_ImportT3D200Nodes)->Unit(benchmark::kMillisecond);
	// After the look-ups: the Blueprints these make join the action database.
	BENCHMARK(BM_PrepareT3D200Nodes)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_EnginePaste200Nodes)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_Compile200Nodes)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	// The scratch project folder holds what the imports saved.
	if (!ScratchContent().IsEmpty())
	{
		std::filesystem::remove_all(std::filesystem::path(TCHAR_TO_UTF8(*ScratchContent())).parent_path());
	}
	return 0;
}
