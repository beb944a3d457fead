// Batch scaling of every batch tool through its handler: one request of 100 operations against one
// of 2,000 on a fresh asset, each edited, compiled (where the tool compiles) and saved as the tool
// does. The time shown is the handler's alone. Goal: the 2,000-operation batch costs at most 4x the time per operation of the 100-operation
// one, and the memory still in use after it (the asset's new content and its undo step) grows in
// proportion to the operations. "us_per_op" is the handler's wall time per operation; "kept_kib"
// and "kept_bytes_per_op" are the heap bytes in use after the batch and a garbage collection, less
// those in use before it.

#include "CoreMinimal.h"
#include "Animation/AnimSequence.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressions.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestHandlers.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>

namespace
{
	const TCHAR* const Folder = TEXT("/Game/BatchBench");

	FSorvanixModule& Module()
	{
		SorvanTestEditorWorld::StartOnce([]() { SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-batch-bench"); });
		static FSorvanixModule Instance;
		return Instance;
	}

	SorvanTestHandlers::FReply Call(FSorvanixModule::FToolHandler Handler, const FString& Body)
	{
		return SorvanTestHandlers::Call(Module(), Handler, Body);
	}

	FString NextName(const TCHAR* Prefix)
	{
		static int32 Counter = 0;
		return FString::Printf(TEXT("%s_%d"), Prefix, ++Counter);
	}

	/** A new asset made by create_asset; its object path. */
	FString CreateAsset(const TCHAR* Kind, const TCHAR* Prefix, const TCHAR* Extra = TEXT(""))
	{
		const FString Name = NextName(Prefix);
		const SorvanTestHandlers::FReply Reply = Call(&FSorvanixModule::HandleCreateAsset,
			FString::Printf(TEXT(R"({"asset_type":"%s","name":"%s","path":"%s"%s})"), Kind, *Name, Folder, Extra));
		check(Reply.Status == 200);
		return FString::Printf(TEXT("%s/%s.%s"), Folder, *Name, *Name);
	}

	size_t HeapBytesInUse()
	{
		const struct mallinfo2 Info = mallinfo2();
		return Info.uordblks + Info.hblkhd;
	}

	size_t HeapBytesAfterCollecting()
	{
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
		return HeapBytesInUse();
	}

	/** One tool's batch: the handler, and a request of Count operations on a fresh asset. */
	struct FBatchCase
	{
		FSorvanixModule::FToolHandler Handler;
		FString (*MakeRequest)(int32 Count);
	};

	FString JoinOperations(int32 Count, TFunctionRef<FString(int32)> MakeOperation)
	{
		TArray<FString> Operations;
		Operations.Reserve(Count);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Operations.Add(MakeOperation(Index));
		}
		return FString::Join(Operations, TEXT(","));
	}

	FString AddVariables(int32 Count)
	{
		const FString Blueprint = CreateAsset(TEXT("Blueprint"), TEXT("BP_Variables"), TEXT(R"(,"parent_class":"Actor")"));
		return FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Blueprint,
			*JoinOperations(Count, [](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_variable","name":"Var_%d","type":"float"})"), Index); }));
	}

	FString AddComponents(int32 Count)
	{
		const FString Blueprint = CreateAsset(TEXT("Blueprint"), TEXT("BP_Components"), TEXT(R"(,"parent_class":"Actor")"));
		return FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Blueprint,
			*JoinOperations(Count, [](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_component","class":"SceneComponent","name":"Comp_%d"})"), Index); }));
	}

	/** A new machine, then Count - 1 states in it. */
	FString AddStates(int32 Count)
	{
		const FString Blueprint = CreateAsset(TEXT("AnimBlueprint"), TEXT("ABP_States"), TEXT(R"(,"skeleton":"/Game/Characters/SK_Mannequin")"));
		return FString::Printf(TEXT(R"({"blueprint":"%s","state_machine":"","operations":[{"action":"add_state_machine","name":"Machine"},%s]})"), *Blueprint,
			*JoinOperations(Count - 1, [](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_state","name":"State_%d"})"), Index); }));
	}

	/** A canvas, then Count - 1 text blocks on it. */
	FString AddWidgets(int32 Count)
	{
		const FString Blueprint = CreateAsset(TEXT("WidgetBlueprint"), TEXT("WBP_Widgets"), TEXT(R"(,"root_widget":"none")"));
		return FString::Printf(TEXT(R"({"widget":"%s","operations":[{"action":"add_widget","class":"CanvasPanel","name":"Root"},%s]})"), *Blueprint,
			*JoinOperations(Count - 1, [](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Text_%d","parent":"Root"})"), Index); }));
	}

	/** Count constants; the batch sets the value of every other one and deletes the rest. */
	FString EditMaterialGraph(int32 Count)
	{
		UMaterial* Material = Cast<UMaterial>(SorvanixUtils::FindMaterialInterface(CreateAsset(TEXT("Material"), TEXT("M_Graph"))));
		check(Material);
		TArray<FString> Names;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Names.Add(UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionConstant::StaticClass(), 0, Index * 100)->GetName());
		}
		GEditor->ResetTransaction(FText::GetEmpty());
		return FString::Printf(TEXT(R"({"material":"%s","operations":[%s]})"), *Material->GetPathName(),
			*JoinOperations(Count, [&Names](int32 Index)
				{
					return Index % 2 == 0 ? FString::Printf(TEXT(R"({"action":"set_property","node":"%s","property":"R","value":0.5})"), *Names[Index])
										  : FString::Printf(TEXT(R"({"action":"delete_node","node":"%s"})"), *Names[Index]);
				}));
	}

	FString AddNotifies(int32 Count)
	{
		UAnimSequence* Sequence = LoadObject<UAnimSequence>(nullptr, *CreateAsset(TEXT("AnimSequence"), TEXT("AS_Notifies"), TEXT(R"(,"skeleton":"/Game/Characters/SK_Mannequin")")));
		check(Sequence);
		Sequence->SetPlayLength(float(Count));
		return FString::Printf(TEXT(R"({"asset":"%s","operations":[%s]})"), *Sequence->GetPathName(),
			*JoinOperations(Count, [](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_notify","name":"Notify_%d","time":%d.5})"), Index, Index); }));
	}

	/** A print chain of Count + 1 nodes; the batch sets every print's duration and deletes every other node but the event. */
	FString EditEventGraph(int32 Count)
	{
		UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(CreateAsset(TEXT("Blueprint"), TEXT("BP_Graph"), TEXT(R"(,"parent_class":"Actor")")));
		check(Blueprint && Blueprint->UbergraphPages.Num() > 0);
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		SorvanTestGraphs::FillPrintChain(Graph, Count + 1);
		check(Graph->Nodes.Num() == Count + 1);
		GEditor->ResetTransaction(FText::GetEmpty());
		const TArray<TObjectPtr<UEdGraphNode>> Nodes = Graph->Nodes;
		return FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[%s]})"), *Blueprint->GetPathName(),
			*JoinOperations(Count, [&Nodes](int32 Index)
				{
					const UEdGraphNode* Node = Nodes[Index + 1];
					return Node->FindPin(TEXT("Duration"), EGPD_Input)
						? FString::Printf(TEXT(R"({"action":"set_pin_default","node":"%s","pin":"Duration","value":"3.0"})"), *Node->GetName())
						: FString::Printf(TEXT(R"({"action":"delete_node","node":"%s"})"), *Node->GetName());
				}));
	}

	/** Every operation of a reply succeeded, whichever way the tool counts them. */
	bool AllSucceeded(const SorvanTestHandlers::FReply& Reply)
	{
		const TSharedPtr<FJsonObject> Data = Reply.Data();
		if (Reply.Status != 200 || !Data.IsValid())
		{
			return false;
		}
		double Failed = 0.0;
		return !(Data->TryGetNumberField(TEXT("operations_failed"), Failed) || Data->TryGetNumberField(TEXT("failures"), Failed)) || Failed == 0.0
			? !Data->HasField(TEXT("success")) || Data->GetBoolField(TEXT("success"))
			: false;
	}

	void RunBatch(benchmark::State& State, const FBatchCase& Case)
	{
		const int32 Count = int32(State.range(0));
		double Seconds = 0.0;
		double KeptBytes = 0.0;
		for (auto _ : State)
		{
			const FString Request = Case.MakeRequest(Count);
			const size_t Before = HeapBytesAfterCollecting();
			const auto Start = std::chrono::steady_clock::now();
			const SorvanTestHandlers::FReply Reply = Call(Case.Handler, Request);
			const double Elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
			State.SetIterationTime(Elapsed);
			Seconds += Elapsed;
			if (!AllSucceeded(Reply))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Reply.Body.Left(400)));
				return;
			}
			KeptBytes += double(HeapBytesAfterCollecting()) - double(Before);
		}
		const double Iterations = double(State.iterations());
		State.counters["us_per_op"] = Seconds * 1e6 / (Iterations * Count);
		State.counters["kept_kib"] = KeptBytes / Iterations / 1024.0;
		State.counters["kept_bytes_per_op"] = KeptBytes / (Iterations * Count);
	}

	void BM_ManageBlueprintAddVariable(benchmark::State& State) { RunBatch(State, {&FSorvanixModule::HandleManageBlueprint, &AddVariables}); }
	void BM_ManageComponentsAddComponent(benchmark::State& State) { RunBatch(State, {&FSorvanixModule::HandleManageComponents, &AddComponents}); }
	void BM_ManageStateMachineAddState(benchmark::State& State) { RunBatch(State, {&FSorvanixModule::HandleManageStateMachine, &AddStates}); }
	void BM_EditWidgetAddWidget(benchmark::State& State) { RunBatch(State, {&FSorvanixModule::HandleEditWidget, &AddWidgets}); }
	void BM_EditMaterialSetAndDelete(benchmark::State& State) { RunBatch(State, {&FSorvanixModule::HandleEditMaterial, &EditMaterialGraph}); }
	void BM_ManageAnimationAddNotify(benchmark::State& State) { RunBatch(State, {&FSorvanixModule::HandleManageAnimation, &AddNotifies}); }
	void BM_EditGraphSetAndDelete(benchmark::State& State) { RunBatch(State, {&FSorvanixModule::HandleEditGraph, &EditEventGraph}); }

	// Few iterations: a 2,000-operation batch of a quadratic tool runs for minutes.
	void Sizes(benchmark::internal::Benchmark* Bench)
	{
		Bench->Arg(100)->Arg(2000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
	}
	BENCHMARK(BM_ManageBlueprintAddVariable)->Apply(Sizes);
	BENCHMARK(BM_ManageComponentsAddComponent)->Apply(Sizes);
	BENCHMARK(BM_ManageStateMachineAddState)->Apply(Sizes);
	BENCHMARK(BM_EditWidgetAddWidget)->Apply(Sizes);
	BENCHMARK(BM_EditMaterialSetAndDelete)->Apply(Sizes);
	BENCHMARK(BM_ManageAnimationAddNotify)->Apply(Sizes);
	BENCHMARK(BM_EditGraphSetAndDelete)->Apply(Sizes);
}

BENCHMARK_MAIN();
