// Reading a large Blueprint graph the way the model does: its description, and its T3D text
// (stripped) as a whole and as one page, through the tool handlers; the bare describer, the
// export's two steps (engine text, stripping) and a page's own nodes on their own show where the
// time goes.

#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "K2Node_CallFunction.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_IfThenElse.h"
#include "K2Node_VariableGet.h"
#include "K2Node_VariableSet.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/GameThread.h"
#include "Modules/ModuleManager.h"
#include "Reading/SorvanixDescribe.h"
#include "Shell/SorvanixModule.h"
#include "Reading/SorvanixT3D.h"
#include "SorvanTestContent.h"
#include "SorvanTestGraphs.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using SorvanTestGraphs::ExportWholeGraph;
using SorvanTestGraphs::NthPin;

namespace
{
	constexpr int32 GraphNodes = 2000;
	const TCHAR* const BlueprintPath = TEXT("/Game/ReadingBench/BP_ReadingBench");
	const TCHAR* const Variables[] = {TEXT("Health"), TEXT("Speed"), TEXT("Armor"), TEXT("Stamina")};

	void Fail(const char* What)
	{
		fprintf(stderr, "BlueprintReadingBenchmarks: %s\n", What);
		std::abort();
	}

	struct FRandom
	{
		uint32 State;
		int32 Below(int32 N)
		{
			State = State * 1664525u + 1013904223u;
			return int32((State >> 8) % uint32(N));
		}
	};

	/** Events with exec spines (calls, setters, branches opening short side chains) and pure math fan-in over getters. */
	class FGraphGenerator
	{
	public:
		FGraphGenerator(UEdGraph* InGraph)
			: Graph(InGraph)
		{
		}

		void Generate(int32 NodeCount)
		{
			for (int32 Event = 0; Graph->Nodes.Num() < NodeCount; ++Event)
			{
				FGraphNodeCreator<UK2Node_CustomEvent> Creator(*Graph);
				UK2Node_CustomEvent* Node = Creator.CreateNode(false);
				Node->CustomFunctionName = FName(*FString::Printf(TEXT("OnStep%d"), Event));
				Node->NodePosY = Event * 1000;
				Creator.Finalize();
				Spine(NthPin(Node, EGPD_Output, true), 20 + Random.Below(20), NodeCount, 0);
			}
		}

	private:
		template <typename TNode>
		TNode* Place()
		{
			FGraphNodeCreator<TNode> Creator(*Graph);
			TNode* Node = Creator.CreateNode(false);
			Node->NodePosX = 300 * (Graph->Nodes.Num() % 40);
			Node->NodePosY = 200 * (Graph->Nodes.Num() / 40);
			Creator.Finalize();
			return Node;
		}

		UEdGraphNode* Call(const TCHAR* ClassPath, const TCHAR* Function)
		{
			UClass* Class = UClass::TryFindTypeSlow<UClass>(ClassPath);
			UFunction* Target = Class ? Class->FindFunctionByName(FName(Function)) : nullptr;
			if (Target == nullptr)
			{
				Fail("a catalogue function is missing");
			}
			FGraphNodeCreator<UK2Node_CallFunction> Creator(*Graph);
			UK2Node_CallFunction* Node = Creator.CreateNode(false);
			Node->SetFromFunction(Target);
			Creator.Finalize();
			return Node;
		}

		template <typename TNode>
		UEdGraphNode* Variable(const TCHAR* Name)
		{
			FGraphNodeCreator<TNode> Creator(*Graph);
			TNode* Node = Creator.CreateNode(false);
			Node->VariableReference.SetSelfMember(FName(Name));
			Creator.Finalize();
			return Node;
		}

		void Wire(UEdGraphPin* Output, UEdGraphPin* Input)
		{
			if (Output == nullptr || Input == nullptr)
			{
				Fail("a generated node lacks a pin");
			}
			Output->MakeLinkTo(Input);
		}

		/** A number for Input: a getter, or a sum or product of two more, Depth levels deep. */
		void Number(UEdGraphPin* Input, int32 Depth)
		{
			if (Depth <= 0 || Random.Below(100) < 35)
			{
				Wire(NthPin(Variable<UK2Node_VariableGet>(Variables[Random.Below(4)]), EGPD_Output, false), Input);
				return;
			}
			UEdGraphNode* Math = Call(TEXT("/Script/Engine.KismetMathLibrary"), Random.Below(2) ? TEXT("Add_DoubleDouble") : TEXT("Multiply_DoubleDouble"));
			Wire(NthPin(Math, EGPD_Output, false), Input);
			Number(NthPin(Math, EGPD_Input, false, 0), Depth - 1);
			Number(NthPin(Math, EGPD_Input, false, 1), Depth - 1);
		}

		void Spine(UEdGraphPin* From, int32 Length, int32 NodeCount, int32 Nesting)
		{
			for (int32 Step = 0; Step < Length && From && Graph->Nodes.Num() < NodeCount; ++Step)
			{
				const int32 Roll = Random.Below(100);
				UEdGraphNode* Node = nullptr;
				if (Roll < 25)
				{
					Node = Place<UK2Node_IfThenElse>();
					UEdGraphNode* Compare = Call(TEXT("/Script/Engine.KismetMathLibrary"), TEXT("Greater_DoubleDouble"));
					Wire(NthPin(Compare, EGPD_Output, false), Node->FindPin(TEXT("Condition")));
					Number(NthPin(Compare, EGPD_Input, false, 0), 2);
					Number(NthPin(Compare, EGPD_Input, false, 1), 1);
				}
				else if (Roll < 55)
				{
					Node = Call(TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"));
					UEdGraphNode* Convert = Call(TEXT("/Script/Engine.KismetStringLibrary"), TEXT("Conv_DoubleToString"));
					Wire(NthPin(Convert, EGPD_Output, false), Node->FindPin(TEXT("InString")));
					Number(NthPin(Convert, EGPD_Input, false), 2);
				}
				else if (Roll < 80)
				{
					Node = Variable<UK2Node_VariableSet>(Variables[Random.Below(4)]);
					Number(NthPin(Node, EGPD_Input, false), 3);
				}
				else
				{
					Node = Call(TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("Delay"));
					Number(Node->FindPin(TEXT("Duration")), 1);
				}
				Wire(From, NthPin(Node, EGPD_Input, true));
				if (Node->IsA<UK2Node_IfThenElse>() && Nesting < 2)
				{
					Spine(Node->FindPin(TEXT("else")), 1 + Random.Below(4), NodeCount, Nesting + 1);
				}
				From = NthPin(Node, EGPD_Output, true);
			}
		}

		UEdGraph* Graph;
		FRandom Random{2000u};
	};

	/** The sample world's services, and the generated Blueprint once. */
	UEdGraph* EnsureBenchGraph()
	{
		static UEdGraph* Graph = nullptr;
		if (Graph)
		{
			return Graph;
		}
		FGameThread::SetCurrentThreadAsGameThread();
		UPackage::StaticClass();
		InitCoreUObject();
		SorvanTestContent::MountSourceContent(FString(SORVAN_SOURCE_DIR));
		UEditorEngine::InitializeEditor();
		FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));

		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		UPackage* Package = CreatePackage(BlueprintPath);
		UBlueprint* Blueprint = Actor ? FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(TEXT("BP_ReadingBench")), BPTYPE_Normal) : nullptr;
		if (Blueprint == nullptr || Blueprint->UbergraphPages.Num() == 0)
		{
			Fail("the Blueprint cannot be made");
		}
		FEdGraphPinType Double;
		Double.PinCategory = UEdGraphSchema_K2::PC_Real;
		Double.PinSubCategory = UEdGraphSchema_K2::PC_Double;
		for (const TCHAR* Name : Variables)
		{
			FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(Name), Double, TEXT("1.0"));
		}
		Graph = Blueprint->UbergraphPages[0];
		FGraphGenerator(Graph).Generate(GraphNodes);
		return Graph;
	}

	/** Runs a handler with a JSON body; the reply's size, or -1 when it did not answer 200. */
	int64 RunHandler(FSorvanixModule& Module, FSorvanixModule::FToolHandler Handler, const FString& Json)
	{
		FHttpServerRequest Request;
		const FTCHARToUTF8 Utf8(*Json);
		Request.Body.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		int64 Size = -1;
		(Module.*Handler)(Request,
			[&Size](TUniquePtr<FHttpServerResponse>&& Response)
			{
				Size = Response->Code == EHttpServerResponseCodes::Ok ? Response->Body.Num() : -1;
			});
		return Size;
	}

	void BM_DescribeBlueprintGraph(benchmark::State& State)
	{
		UEdGraph* Graph = EnsureBenchGraph();
		UBlueprint* Blueprint = FBlueprintEditorUtils::FindBlueprintForGraph(Graph);
		int32 EntryPoints = 0;
		int64 Length = 0;
		for (auto _ : State)
		{
			const FString Text = DescribeBlueprintGraph(Blueprint, Graph, EntryPoints);
			Length = Text.Len();
			benchmark::DoNotOptimize(Length);
		}
		State.counters["nodes"] = double(Graph->Nodes.Num());
		State.counters["entry_points"] = double(EntryPoints);
		State.counters["chars"] = double(Length);
	}

	void RunHandlerBenchmark(benchmark::State& State, FSorvanixModule::FToolHandler Handler, const FString& Extra)
	{
		UEdGraph* Graph = EnsureBenchGraph();
		FSorvanixModule Module;
		const FString Json = FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph"%s})"), BlueprintPath, *Extra);
		int64 Size = 0;
		for (auto _ : State)
		{
			Size = RunHandler(Module, Handler, Json);
			if (Size < 0)
			{
				State.SkipWithError("the handler did not answer 200");
				return;
			}
		}
		State.counters["nodes"] = double(Graph->Nodes.Num());
		State.counters["reply_bytes"] = double(Size);
	}

	void BM_DescribeGraphHandler(benchmark::State& State)
	{
		RunHandlerBenchmark(State, &FSorvanixModule::HandleDescribeGraph, TEXT(""));
	}

	void BM_ExportT3DWholeGraph(benchmark::State& State)
	{
		RunHandlerBenchmark(State, &FSorvanixModule::HandleExportT3D, TEXT(""));
	}

	void BM_ExportT3DOnePage(benchmark::State& State)
	{
		RunHandlerBenchmark(State, &FSorvanixModule::HandleExportT3D, TEXT(R"(,"offset":1000,"limit":50)"));
	}

	// The export's two steps on their own: the engine's text, then stripping it.
	void BM_ExportNodesToTextOnly(benchmark::State& State)
	{
		UEdGraph* Graph = EnsureBenchGraph();
		int64 Length = 0;
		for (auto _ : State)
		{
			Length = ExportWholeGraph(Graph).Len();
			benchmark::DoNotOptimize(Length);
		}
		State.counters["chars"] = double(Length);
	}

	void BM_StripT3DOnly(benchmark::State& State)
	{
		const FString Raw = ExportWholeGraph(EnsureBenchGraph());
		int64 Length = 0;
		for (auto _ : State)
		{
			Length = SorvanixT3D::StripT3D(Raw).Len();
			benchmark::DoNotOptimize(Length);
		}
		State.counters["chars_in"] = double(Raw.Len());
		State.counters["chars_out"] = double(Length);
	}

	// What the page's own nodes cost: exporting and stripping the 50 nodes BM_ExportT3DOnePage shows.
	// The rest of that reply is the list of every node of the graph, which each reply carries.
	void BM_ExportAndStripPageNodesOnly(benchmark::State& State)
	{
		UEdGraph* Graph = EnsureBenchGraph();
		TSet<UObject*> Page;
		for (int32 Index = 1000; Index < 1050; ++Index)
		{
			Page.Add(Graph->Nodes[Index]);
		}
		int64 Length = 0;
		for (auto _ : State)
		{
			FString Text;
			FEdGraphUtilities::ExportNodesToText(Page, Text);
			Length = SorvanixT3D::StripT3D(Text).Len();
			benchmark::DoNotOptimize(Length);
		}
		State.counters["chars_out"] = double(Length);
	}

	BENCHMARK(BM_DescribeBlueprintGraph)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_DescribeGraphHandler)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_ExportT3DWholeGraph)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_ExportT3DOnePage)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_ExportAndStripPageNodesOnly)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_ExportNodesToTextOnly)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_StripT3DOnly)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
