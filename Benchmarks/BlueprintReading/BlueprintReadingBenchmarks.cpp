// Reading Blueprint graphs the way the model does, through the tool handlers.
//
// A generated 2,000-node graph (event spines with branches and pure fan-in): its description, and
// its T3D text (stripped) as a whole and as one page; the bare describer, the export's two steps
// (engine text, stripping) and a page's own nodes on their own show where the time goes.
//
// Every graph shape the generators make, at 500 and 2,000 nodes (BM_DescribeShape and
// BM_ExportT3DShape, shape: 0 mixed spines, 1 a long print chain, 2 wide fan-out from 64-way
// sequences and shared getters, 3 timelines driving nested standard-macro loops), the mixed shape
// also at 8,000; "time_per_node" stays level when a read grows linearly with the graph. A material
// of 500 and 2,000 expressions (describe_material) and a Widget Blueprint of 500 and 2,000 widgets
// (describe_widget). Every Blueprint of the sample project, all its graphs read once per iteration
// (BM_DescribeSample/<name>, BM_ExportT3DSample/<name>; nested graphs included).
//
// The content is a scratch copy of the sample project's, so nothing made here reaches the samples.
//
//   build/Benchmarks/BlueprintReading/BlueprintReadingBenchmarks
//   build/Benchmarks/BlueprintReading/BlueprintReadingBenchmarks --benchmark_filter=Shape

#include "CoreMinimal.h"
#include "AssetToolsModule.h"
#include "Blueprint/WidgetTree.h"
#include "Components/Button.h"
#include "Components/CanvasPanel.h"
#include "Components/HorizontalBox.h"
#include "Components/TextBlock.h"
#include "Components/VerticalBox.h"
#include "Factories/MaterialFactoryNew.h"
#include "HAL/FileManager.h"
#include "IAssetTools.h"
#include "K2Node_ExecutionSequence.h"
#include "K2Node_MacroInstance.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressions.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Shell/SorvanixUtils.h"
#include "WidgetBlueprint.h"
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
#include <string>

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
		// A scratch copy: the material and the Widget Blueprint made here are assets of the content.
		SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-reading-bench");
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

	// ---- Other graph shapes, a big material, a big widget tree, and the samples ----

	enum EShape : int64
	{
		/** The generator above: event spines with branches and pure fan-in. */
		MixedSpines,
		/** One long exec chain of prints, a branch now and then. */
		PrintChain,
		/** Sequences with many outputs, and single getters feeding hundreds of inputs. */
		WideFanOut,
		/** Timelines driving loops nested in loop bodies (standard macros) ending in a do-once. */
		NestedMacrosAndTimelines,
	};

	const char* ShapeLabel(int64 Shape)
	{
		switch (Shape)
		{
		case MixedSpines: return "mixed_spines";
		case PrintChain: return "print_chain";
		case WideFanOut: return "wide_fan_out";
		default: return "nested_macros_timelines";
		}
	}

	UBlueprint* MakeEmptyBlueprint(const FString& PackageName)
	{
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		UPackage* Package = CreatePackage(*PackageName);
		UBlueprint* Blueprint = Actor ? FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(*FPackageName::GetLongPackageAssetName(PackageName)), BPTYPE_Normal) : nullptr;
		if (Blueprint == nullptr || Blueprint->UbergraphPages.Num() == 0)
		{
			Fail("a Blueprint cannot be made");
		}
		FEdGraphPinType Double;
		Double.PinCategory = UEdGraphSchema_K2::PC_Real;
		Double.PinSubCategory = UEdGraphSchema_K2::PC_Double;
		for (const TCHAR* Name : Variables)
		{
			FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(Name), Double, TEXT("1.0"));
		}
		return Blueprint;
	}

	UEdGraphNode* SpawnCall(UEdGraph* Graph, const TCHAR* ClassPath, const TCHAR* Function)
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

	UEdGraphNode* SpawnPrint(UEdGraph* Graph)
	{
		return SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"));
	}

	void Link(UEdGraphPin* Output, UEdGraphPin* Input)
	{
		if (Output == nullptr || Input == nullptr)
		{
			Fail("a generated node lacks a pin");
		}
		Output->MakeLinkTo(Input);
	}

	UK2Node_CustomEvent* SpawnEvent(UEdGraph* Graph, int32 Index)
	{
		FGraphNodeCreator<UK2Node_CustomEvent> Creator(*Graph);
		UK2Node_CustomEvent* Node = Creator.CreateNode(false);
		Node->CustomFunctionName = FName(*FString::Printf(TEXT("OnShape%d"), Index));
		Creator.Finalize();
		return Node;
	}

	/** Events each opening a 64-way sequence of prints whose texts all come from one getter through one conversion. */
	void FillWideFanOut(UEdGraph* Graph, int32 NodeCount)
	{
		constexpr int32 Outputs = 64;
		for (int32 Event = 0; Graph->Nodes.Num() < NodeCount; ++Event)
		{
			UK2Node_CustomEvent* Start = SpawnEvent(Graph, Event);
			FGraphNodeCreator<UK2Node_ExecutionSequence> Creator(*Graph);
			UK2Node_ExecutionSequence* Sequence = Creator.CreateNode(false);
			Creator.Finalize();
			while (Sequence->GetNumOutputs() < Outputs)
			{
				Sequence->AddInputPin();
			}
			Link(NthPin(Start, EGPD_Output, true), NthPin(Sequence, EGPD_Input, true));
			FGraphNodeCreator<UK2Node_VariableGet> Getter(*Graph);
			UK2Node_VariableGet* Health = Getter.CreateNode(false);
			Health->VariableReference.SetSelfMember(FName(Variables[Event % 4]));
			Getter.Finalize();
			UEdGraphNode* Convert = SpawnCall(Graph, TEXT("/Script/Engine.KismetStringLibrary"), TEXT("Conv_DoubleToString"));
			Link(NthPin(Health, EGPD_Output, false), NthPin(Convert, EGPD_Input, false));
			for (int32 Output = 0; Output < Outputs && Graph->Nodes.Num() < NodeCount; ++Output)
			{
				UEdGraphNode* Print = SpawnPrint(Graph);
				Link(Sequence->FindPin(UK2Node_ExecutionSequence::GetPinNameGivenIndex(Output)), NthPin(Print, EGPD_Input, true));
				Link(NthPin(Convert, EGPD_Output, false), Print->FindPin(TEXT("InString")));
			}
		}
	}

	UEdGraph* FindStandardMacro(const TCHAR* Name)
	{
		static UBlueprint* Library = LoadObject<UBlueprint>(nullptr, TEXT("/Engine/EditorBlueprintResources/StandardMacros.StandardMacros"));
		if (Library != nullptr)
		{
			for (UEdGraph* Graph : Library->MacroGraphs)
			{
				if (Graph && Graph->GetName() == Name)
				{
					return Graph;
				}
			}
		}
		Fail("a standard macro is missing");
		return nullptr;
	}

	UEdGraphNode* SpawnMacro(UEdGraph* Graph, const TCHAR* Name)
	{
		FGraphNodeCreator<UK2Node_MacroInstance> Creator(*Graph);
		UK2Node_MacroInstance* Node = Creator.CreateNode(false);
		Node->SetMacroGraph(FindStandardMacro(Name));
		Creator.Finalize();
		return Node;
	}

	/** Event, timeline, and on its update a for-each loop whose body runs a for loop whose body runs a do-once, then a print. */
	void FillNestedMacrosAndTimelines(UEdGraph* Graph, int32 NodeCount)
	{
		UBlueprintNodeSpawner* TimelineSpawner = SorvanTestGraphs::FindSpawner(TEXT("Add Timeline..."));
		if (TimelineSpawner == nullptr)
		{
			Fail("the timeline action is missing");
		}
		for (int32 Event = 0; Graph->Nodes.Num() < NodeCount; ++Event)
		{
			UK2Node_CustomEvent* Start = SpawnEvent(Graph, Event);
			UEdGraphNode* Timeline = TimelineSpawner->Invoke(Graph, FBindingSet(), FVector2D(0.0, Event * 400.0));
			if (Timeline == nullptr)
			{
				Fail("a timeline cannot be made");
			}
			Link(NthPin(Start, EGPD_Output, true), Timeline->FindPin(TEXT("PlayFromStart")));
			UEdGraphNode* Each = SpawnMacro(Graph, TEXT("ForEachLoop"));
			Link(Timeline->FindPin(TEXT("Update")), NthPin(Each, EGPD_Input, true));
			UEdGraphNode* Inner = SpawnMacro(Graph, TEXT("ForLoop"));
			Link(Each->FindPin(TEXT("LoopBody")), NthPin(Inner, EGPD_Input, true));
			UEdGraphNode* Once = SpawnMacro(Graph, TEXT("DoOnce"));
			Link(Inner->FindPin(TEXT("LoopBody")), NthPin(Once, EGPD_Input, true));
			UEdGraphNode* Print = SpawnPrint(Graph);
			Link(NthPin(Once, EGPD_Output, true), NthPin(Print, EGPD_Input, true));
			UEdGraphNode* After = SpawnPrint(Graph);
			Link(Each->FindPin(TEXT("Completed")), NthPin(After, EGPD_Input, true));
		}
	}

	/** The Blueprint of Shape with about NodeCount nodes in its event graph, made once. */
	UBlueprint* EnsureShapeBlueprint(int64 Shape, int32 NodeCount)
	{
		static TMap<TPair<int64, int32>, UBlueprint*> Made;
		if (UBlueprint** Found = Made.Find(TPair<int64, int32>(Shape, NodeCount)))
		{
			return *Found;
		}
		EnsureBenchGraph();
		UBlueprint* Blueprint = MakeEmptyBlueprint(FString::Printf(TEXT("/Game/ReadingBench/BP_%hs_%d"), ShapeLabel(Shape), NodeCount));
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		switch (Shape)
		{
		case MixedSpines: FGraphGenerator(Graph).Generate(NodeCount); break;
		case PrintChain: SorvanTestGraphs::FillPrintChain(Graph, NodeCount); break;
		case WideFanOut: FillWideFanOut(Graph, NodeCount); break;
		default: FillNestedMacrosAndTimelines(Graph, NodeCount); break;
		}
		Made.Add(TPair<int64, int32>(Shape, NodeCount), Blueprint);
		return Blueprint;
	}

	/** Runs Handler on Json each iteration; reports the reply's size and the time per unit (node, expression, widget). */
	void TimeHandler(benchmark::State& State, FSorvanixModule::FToolHandler Handler, const FString& Json, int32 Units, const std::string& Unit)
	{
		FSorvanixModule Module;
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
		State.counters[Unit + "s"] = double(Units);
		State.counters["reply_bytes"] = double(Size);
		// Seconds per unit: the same at every size when the read grows with the graph, rising when it grows faster.
		State.counters["time_per_" + Unit] = benchmark::Counter(double(Units), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}

	FString GraphRequest(const UBlueprint* Blueprint, const UEdGraph* Graph)
	{
		return FString::Printf(TEXT(R"({"blueprint":"%s","graph":"%s"})"), *Blueprint->GetPathName(), *Graph->GetName());
	}

	void BM_DescribeShape(benchmark::State& State)
	{
		UBlueprint* Blueprint = EnsureShapeBlueprint(State.range(0), int32(State.range(1)));
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		State.SetLabel(ShapeLabel(State.range(0)));
		TimeHandler(State, &FSorvanixModule::HandleDescribeGraph, GraphRequest(Blueprint, Graph), Graph->Nodes.Num(), "node");
	}

	void BM_ExportT3DShape(benchmark::State& State)
	{
		UBlueprint* Blueprint = EnsureShapeBlueprint(State.range(0), int32(State.range(1)));
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		State.SetLabel(ShapeLabel(State.range(0)));
		TimeHandler(State, &FSorvanixModule::HandleExportT3D, GraphRequest(Blueprint, Graph), Graph->Nodes.Num(), "node");
	}

	/** A material whose base colour is a balanced tree of adds and multiplies over constants and scalar parameters. */
	UMaterial* EnsureBigMaterial(int32 Expressions)
	{
		static TMap<int32, UMaterial*> Made;
		if (UMaterial** Found = Made.Find(Expressions))
		{
			return *Found;
		}
		EnsureBenchGraph();
		UFactory* Factory = NewObject<UFactory>(GetTransientPackage(), UMaterialFactoryNew::StaticClass());
		UMaterial* Material = Cast<UMaterial>(FAssetToolsModule::GetModule().Get().CreateAsset(FString::Printf(TEXT("M_ReadingBench_%d"), Expressions),
			TEXT("/Game/ReadingBench"), UMaterial::StaticClass(), Factory));
		if (Material == nullptr)
		{
			Fail("the material cannot be made");
		}
		TArray<UMaterialExpression*> Level;
		for (int32 Leaf = 0; Leaf < Expressions / 2; ++Leaf)
		{
			UMaterialExpression* Expression = nullptr;
			if (Leaf % 4 == 0)
			{
				auto* Parameter = Cast<UMaterialExpressionScalarParameter>(UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionScalarParameter::StaticClass(), -400, Leaf * 60));
				Parameter->ParameterName = FName(*FString::Printf(TEXT("Weight%d"), Leaf));
				Expression = Parameter;
			}
			else
			{
				Expression = UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionConstant::StaticClass(), -400, Leaf * 60);
			}
			Level.Add(Expression);
		}
		for (int32 Depth = 1; Level.Num() > 1; ++Depth)
		{
			TArray<UMaterialExpression*> Next;
			for (int32 Index = 0; Index + 1 < Level.Num(); Index += 2)
			{
				UClass* Class = (Index / 2) % 2 ? UMaterialExpressionMultiply::StaticClass() : UMaterialExpressionAdd::StaticClass();
				UMaterialExpression* Operation = UMaterialEditingLibrary::CreateMaterialExpression(Material, Class, -400 + Depth * 250, Index * 60);
				UMaterialEditingLibrary::ConnectMaterialExpressions(Level[Index], TEXT(""), Operation, TEXT("A"));
				UMaterialEditingLibrary::ConnectMaterialExpressions(Level[Index + 1], TEXT(""), Operation, TEXT("B"));
				Next.Add(Operation);
			}
			if (Level.Num() % 2)
			{
				Next.Add(Level.Last());
			}
			Level = MoveTemp(Next);
		}
		UMaterialEditingLibrary::ConnectMaterialProperty(Level[0], TEXT(""), MP_BaseColor);
		Made.Add(Expressions, Material);
		return Material;
	}

	void BM_DescribeBigMaterial(benchmark::State& State)
	{
		UMaterial* Material = EnsureBigMaterial(int32(State.range(0)));
		TimeHandler(State, &FSorvanixModule::HandleDescribeMaterial, FString::Printf(TEXT(R"({"material":"%s"})"), *Material->GetPathName()),
			UMaterialEditingLibrary::GetNumMaterialExpressions(Material), "expression");
	}

	/** A Widget Blueprint whose canvas holds rows (vertical boxes) of labelled buttons in horizontal boxes: five levels deep. */
	UWidgetBlueprint* EnsureWidgetTree(int32 Widgets)
	{
		static TMap<int32, UWidgetBlueprint*> Made;
		if (UWidgetBlueprint** Found = Made.Find(Widgets))
		{
			return *Found;
		}
		EnsureBenchGraph();
		const FString Name = FString::Printf(TEXT("WBP_ReadingBench_%d"), Widgets);
		FSorvanixModule Module;
		RunHandler(Module, &FSorvanixModule::HandleCreateAsset,
			FString::Printf(TEXT(R"({"asset_type":"WidgetBlueprint","name":"%s","path":"/Game/ReadingBench","root_widget":"CanvasPanel"})"), *Name));
		UWidgetBlueprint* Blueprint = SorvanixUtils::FindWidgetBlueprint(TEXT("/Game/ReadingBench/") + Name);
		UWidgetTree* Tree = Blueprint ? Blueprint->WidgetTree : nullptr;
		UCanvasPanel* Canvas = Tree ? Cast<UCanvasPanel>(Tree->RootWidget) : nullptr;
		if (Canvas == nullptr)
		{
			Fail("the Widget Blueprint cannot be made");
		}
		int32 Count = 1;
		for (int32 Row = 0; Count < Widgets; ++Row)
		{
			UVerticalBox* Column = Tree->ConstructWidget<UVerticalBox>(UVerticalBox::StaticClass(), FName(*FString::Printf(TEXT("Column%d"), Row)));
			Canvas->AddChildToCanvas(Column)->SetPosition(FVector2D(Row * 220.0, 0.0));
			++Count;
			for (int32 Line = 0; Line < 8 && Count < Widgets; ++Line)
			{
				UHorizontalBox* Bar = Tree->ConstructWidget<UHorizontalBox>(UHorizontalBox::StaticClass(), FName(*FString::Printf(TEXT("Bar%d_%d"), Row, Line)));
				Column->AddChild(Bar);
				++Count;
				for (int32 Item = 0; Item < 4 && Count + 1 < Widgets; ++Item)
				{
					UButton* Button = Tree->ConstructWidget<UButton>(UButton::StaticClass(), FName(*FString::Printf(TEXT("Button%d_%d_%d"), Row, Line, Item)));
					UTextBlock* Label = Tree->ConstructWidget<UTextBlock>(UTextBlock::StaticClass(), FName(*FString::Printf(TEXT("Label%d_%d_%d"), Row, Line, Item)));
					Label->SetText(FText::FromString(FString::Printf(TEXT("Item %d"), Item)));
					Button->AddChild(Label);
					Bar->AddChild(Button);
					Count += 2;
				}
			}
		}
		Made.Add(Widgets, Blueprint);
		return Blueprint;
	}

	int32 CountWidgets(const UWidgetBlueprint* Blueprint)
	{
		int32 Count = 0;
		Blueprint->WidgetTree->ForEachWidget([&Count](UWidget*) { ++Count; });
		return Count;
	}

	void BM_DescribeWidgetTree(benchmark::State& State)
	{
		UWidgetBlueprint* Blueprint = EnsureWidgetTree(int32(State.range(0)));
		TimeHandler(State, &FSorvanixModule::HandleDescribeWidget, FString::Printf(TEXT(R"({"widget":"%s"})"), *Blueprint->GetPathName()),
			CountWidgets(Blueprint), "widget");
	}

	/** Reads every graph of one sample Blueprint each iteration, through the describe or the export handler. */
	void BM_ReadSample(benchmark::State& State, FString BlueprintPath, FSorvanixModule::FToolHandler Handler)
	{
		UBlueprint* Blueprint = LoadObject<UBlueprint>(nullptr, *BlueprintPath);
		if (Blueprint == nullptr)
		{
			State.SkipWithError("the sample does not load");
			return;
		}
		FSorvanixModule Module;
		TArray<FString> Requests;
		int32 Nodes = 0;
		// Every graph, nested ones (state machines, states, transitions) included, addressed by path
		// where its name alone is not unique in the Blueprint; a dispatcher's signature graph is no
		// graph the model reads.
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		for (UEdGraph* Graph : Graphs)
		{
			if (Blueprint->DelegateSignatureGraphs.Contains(Graph))
			{
				continue;
			}
			const FString ByName = GraphRequest(Blueprint, Graph);
			const FString ByPath = FString::Printf(TEXT(R"({"blueprint":"%s","graph":"%s"})"), *Blueprint->GetPathName(), *Graph->GetPathName());
			const FString Request = RunHandler(Module, Handler, ByName) >= 0 ? ByName : ByPath;
			if (RunHandler(Module, Handler, Request) < 0)
			{
				State.SkipWithError(TCHAR_TO_UTF8(*(TEXT("a graph cannot be read: ") + Graph->GetPathName())));
				return;
			}
			Requests.Add(Request);
			Nodes += Graph->Nodes.Num();
		}
		int64 Size = 0;
		for (auto _ : State)
		{
			Size = 0;
			for (const FString& Request : Requests)
			{
				const int64 One = RunHandler(Module, Handler, Request);
				if (One < 0)
				{
					State.SkipWithError("the handler did not answer 200 for a graph");
					return;
				}
				Size += One;
			}
		}
		State.counters["graphs"] = double(Requests.Num());
		State.counters["nodes"] = double(Nodes);
		State.counters["reply_bytes"] = double(Size);
	}

	/** Object paths of the sample project's Blueprints (Animation and Widget Blueprints included), from its content folder. */
	TArray<FString> SampleBlueprintPaths()
	{
		const FString Content = FString(SORVAN_SOURCE_DIR) / TEXT("Samples/DemoProject/Content");
		TArray<FString> Files;
		IFileManager::Get().FindFilesRecursive(Files, *Content, TEXT("*.uasset"), true, false);
		Files.Sort();
		TArray<FString> Paths;
		for (const FString& File : Files)
		{
			FString Relative = File.RightChop(Content.Len());
			Relative.RemoveFromStart(TEXT("/"));
			const FString Package = TEXT("/Game/") + FPaths::GetPath(Relative) / FPaths::GetBaseFilename(Relative);
			const FString Object = Package + TEXT(".") + FPaths::GetBaseFilename(Relative);
			if (LoadObject<UBlueprint>(nullptr, *Object) != nullptr)
			{
				Paths.Add(Object);
			}
		}
		return Paths;
	}

	constexpr int64 Shapes[] = {MixedSpines, PrintChain, WideFanOut, NestedMacrosAndTimelines};

	void ShapeArguments(benchmark::internal::Benchmark* Benchmark)
	{
		for (const int64 Shape : Shapes)
		{
			for (const int64 Nodes : {500, 2000})
			{
				Benchmark->Args({Shape, Nodes});
			}
		}
		// The mixed shape once more at four times the size: a read faster than linear shows here.
		Benchmark->Args({MixedSpines, 8000});
	}

	BENCHMARK(BM_DescribeShape)->Apply(ShapeArguments)->ArgNames({"shape", "nodes"})->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_ExportT3DShape)->Apply(ShapeArguments)->ArgNames({"shape", "nodes"})->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_DescribeBigMaterial)->Arg(500)->Arg(2000)->ArgName("expressions")->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_DescribeWidgetTree)->Arg(500)->Arg(2000)->ArgName("widgets")->Unit(benchmark::kMillisecond);
}

int main(int ArgC, char** ArgV)
{
	// The samples are registered by name, so the world (and the samples' content) is started first.
	EnsureBenchGraph();
	for (const FString& Path : SampleBlueprintPaths())
	{
		const std::string Name = TCHAR_TO_UTF8(*FPaths::GetExtension(Path));
		benchmark::RegisterBenchmark(("BM_DescribeSample/" + Name).c_str(), BM_ReadSample, Path, &FSorvanixModule::HandleDescribeGraph)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("BM_ExportT3DSample/" + Name).c_str(), BM_ReadSample, Path, &FSorvanixModule::HandleExportT3D)->Unit(benchmark::kMillisecond);
	}
	benchmark::Initialize(&ArgC, ArgV);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
