/*
 * Tests the engine's macro library Blueprints. Instancing each listed macro must give the expected
 * pins in order, and macros must appear as menu actions that spawn instances. Every macro graph
 * must be fully wired, with two tunnels and local variables of the expected persistence, and the
 * libraries must compile. Local and assignment nodes must survive a text export and import and
 * then a rebuild. A removed macro that is still in use must be an error on every compile.
 * DescribePin turns a pin into a short string, so pin lists compare as string arrays.
 */
#include "BlueprintActionDatabase.h"
#include "BlueprintNodeSpawner.h"
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "EdGraphUtilities.h"
#include "K2Node_AssignmentStatement.h"
#include "K2Node_MacroInstance.h"
#include "K2Node_TemporaryVariable.h"
#include "K2Node_Tunnel.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	/** A pin as "<direction><name>:<category>[]": ">Array Element:wildcard", "<Array:wildcard[]". */
	FString DescribePin(const UEdGraphPin* Pin)
	{
		// An input pin gets "<" and an output pin ">", and an unnamed pin gives an empty name; an
		// input wildcard array named Array gives "<Array:wildcard[]".
		return FString::Printf(TEXT("%s%s:%s%s"), Pin->Direction == EGPD_Input ? TEXT("<") : TEXT(">"), *(Pin->PinName.IsNone() ? FString() : Pin->PinName.ToString()), *Pin->PinType.PinCategory.ToString(), Pin->PinType.IsArray() ? TEXT("[]") : TEXT(""));
	}

	// Library is the object path of the macro library, Macro is the graph name, and Pins lists the
	// expected DescribePin strings in the instance's pin order.
	struct FMacroCase
	{
		FString Library;
		const TCHAR* Macro;
		TArray<FString> Pins;
	};

	// The table is built on each call; each Pins list is compared in order, so a reordered pin
	// fails its case.
	TArray<FMacroCase> MacroCases()
	{
		const FString Std = TEXT("/Engine/EditorBlueprintResources/StandardMacros.StandardMacros");
		// The macros the engine's own texts show (the loops, FlipFlop, the steps) are held to those
		// texts by the engine pin table; these are the rest.
		return {
			{ Std, TEXT("ForEachLoopWithBreak"), { TEXT("<Exec:exec"), TEXT("<Array:wildcard[]"), TEXT("<Break:exec"), TEXT(">LoopBody:exec"), TEXT(">Array Element:wildcard"), TEXT(">Array Index:int"), TEXT(">Completed:exec") } },
			{ Std, TEXT("ForLoopWithBreak"), { TEXT("<execute:exec"), TEXT("<FirstIndex:int"), TEXT("<LastIndex:int"), TEXT("<Break:exec"), TEXT(">LoopBody:exec"), TEXT(">Index:int"), TEXT(">Completed:exec") } },
			{ Std, TEXT("WhileLoop"), { TEXT("<execute:exec"), TEXT("<Condition:bool"), TEXT(">LoopBody:exec"), TEXT(">Completed:exec") } },
			{ Std, TEXT("DoOnce"), { TEXT("<execute:exec"), TEXT("<Reset:exec"), TEXT("<Start Closed:bool"), TEXT(">Completed:exec") } },
			{ Std, TEXT("DoN"), { TEXT("<Enter:exec"), TEXT("<N:int"), TEXT("<Reset:exec"), TEXT(">Exit:exec"), TEXT(">Counter:int") } },
			{ Std, TEXT("Gate"), { TEXT("<Enter:exec"), TEXT("<Open:exec"), TEXT("<Close:exec"), TEXT("<Toggle:exec"), TEXT("<Start Closed:bool"), TEXT(">Exit:exec") } },
			{ Std, TEXT("IsValid"), { TEXT("<exec:exec"), TEXT("<InputObject:object"), TEXT(">Is Valid:exec"), TEXT(">Is Not Valid:exec") } },
			{ Std, TEXT("IsValidClass"), { TEXT("<exec:exec"), TEXT("<InputClass:class"), TEXT(">Is Valid Class:exec"), TEXT(">Is Not Valid Class:exec") } },
			{ TEXT("/Engine/EditorBlueprintResources/ActorMacros.ActorMacros"), TEXT("IsValidActor"), { TEXT("<Exec:exec"), TEXT("<InputActor:object"), TEXT(">Is Valid:exec"), TEXT(">Is Not Valid:exec") } },
			{ TEXT("/Engine/EditorBlueprintResources/ActorComponentMacros.ActorComponentMacros"), TEXT("IsValidComponent"), { TEXT("<Exec:exec"), TEXT("<InputComponent:object"), TEXT(">Is Valid:exec"), TEXT(">Is Not Valid:exec") } },
		};
	}
}

TEST(StandardMacroLibraries, InstancesHaveTheEnginePins)
{
	UBlueprint* User = NewBlueprint();
	ASSERT_NE(User, nullptr);
	for (const FMacroCase& Case : MacroCases())
	{
		SCOPED_TRACE(FTCHARToUTF8(Case.Macro).Get());
		// Each case loads its library again; a library that is already loaded is found rather than
		// loaded twice.
		UBlueprint* Library = LoadObject<UBlueprint>(nullptr, *Case.Library);
		ASSERT_NE(Library, nullptr);
		EXPECT_EQ(Library->BlueprintType, BPTYPE_MacroLibrary);
		UEdGraph* Macro = nullptr;
		for (UEdGraph* Graph : Library->MacroGraphs)
		{
			// Null graphs are skipped; if two graphs had the name, the later one would win.
			Macro = (Graph && Graph->GetName() == Case.Macro) ? Graph : Macro;
		}
		ASSERT_NE(Macro, nullptr);

		// Every instance goes into User's first event graph page, so User ends up holding one
		// instance of each macro.
		FGraphNodeCreator<UK2Node_MacroInstance> Creator(*User->UbergraphPages[0]);
		UK2Node_MacroInstance* Instance = Creator.CreateNode(false);
		// The macro graph is set before Finalize, so the instance's pins are built from that
		// macro's tunnels.
		Instance->SetMacroGraph(Macro);
		Creator.Finalize();
		TArray<FString> Pins;
		for (const UEdGraphPin* Pin : Instance->Pins)
		{
			Pins.Add(DescribePin(Pin));
		}
		EXPECT_TEXT_EQ(Pins, Case.Pins);
	}
	// A single compile after all cases: the instances together must compile without errors.
	const FCompilerResultsLog Log = Compile(User);
	EXPECT_EQ(Log.NumErrors, 0) << FTCHARToUTF8(*Describe(Log)).Get();
}

TEST(StandardMacroLibraries, MacrosAreMenuActionsThatSpawnInstances)
{
	UBlueprint* User = NewBlueprint();
	ASSERT_NE(User, nullptr);
	UBlueprint* Standard = LoadObject<UBlueprint>(nullptr, TEXT("/Engine/EditorBlueprintResources/StandardMacros.StandardMacros"));
	ASSERT_NE(Standard, nullptr);
	// Looked up by its menu title, "For Each Loop"; the spawned node must still point to the graph
	// named ForEachLoop.
	UBlueprintNodeSpawner* Spawner = FindSpawner(TEXT("For Each Loop"), Standard);
	ASSERT_NE(Spawner, nullptr);
	// Invoked with no bindings, at the origin of the first event graph page.
	UK2Node_MacroInstance* Loop = Cast<UK2Node_MacroInstance>(Spawner->Invoke(User->UbergraphPages[0], FBindingSet(), FVector2D(0.0, 0.0)));
	ASSERT_NE(Loop, nullptr);
	EXPECT_TEXT_EQ(Loop->GetMacroGraph()->GetName(), FString(TEXT("ForEachLoop")));
	// The instance must record the library it came from as its source Blueprint.
	EXPECT_EQ(Loop->GetSourceBlueprint(), Standard);
	EXPECT_NE(Loop->FindPin(TEXT("Array Element"), EGPD_Output), nullptr);
}

namespace
{
	/** What a macro keeps in locals: nothing, state for one run (loop counters), or state between runs. */
	enum class ELocals
	{
		// No local variable nodes in the macro body.
		None,
		// At least one local variable node that is not persistent.
		PerRun,
		// Every local variable node is persistent.
		Persistent,
	};

	struct FBodyCase
	{
		const TCHAR* Library;
		const TCHAR* Macro;
		ELocals Locals;
	};

	// Library is the package's short name; the test builds
	// "/Engine/EditorBlueprintResources/<Library>.<Library>" from it.
	const FBodyCase BodyCases[] = {
		{ TEXT("StandardMacros"), TEXT("ForEachLoop"), ELocals::PerRun },
		{ TEXT("StandardMacros"), TEXT("ForEachLoopWithBreak"), ELocals::PerRun },
		{ TEXT("StandardMacros"), TEXT("ReverseForEachLoop"), ELocals::PerRun },
		{ TEXT("StandardMacros"), TEXT("ForLoop"), ELocals::PerRun },
		{ TEXT("StandardMacros"), TEXT("ForLoopWithBreak"), ELocals::PerRun },
		{ TEXT("StandardMacros"), TEXT("WhileLoop"), ELocals::None },
		{ TEXT("StandardMacros"), TEXT("DoOnce"), ELocals::Persistent },
		{ TEXT("StandardMacros"), TEXT("DoN"), ELocals::Persistent },
		{ TEXT("StandardMacros"), TEXT("Gate"), ELocals::Persistent },
		{ TEXT("StandardMacros"), TEXT("FlipFlop"), ELocals::Persistent },
		{ TEXT("StandardMacros"), TEXT("IsValid"), ELocals::None },
		{ TEXT("StandardMacros"), TEXT("IsValidClass"), ELocals::None },
		{ TEXT("StandardMacros"), TEXT("IncrementInt"), ELocals::None },
		{ TEXT("StandardMacros"), TEXT("DecrementInt"), ELocals::None },
		{ TEXT("StandardMacros"), TEXT("IncrementFloat"), ELocals::None },
		{ TEXT("StandardMacros"), TEXT("DecrementFloat"), ELocals::None },
		{ TEXT("ActorMacros"), TEXT("IsValidActor"), ELocals::None },
		{ TEXT("ActorComponentMacros"), TEXT("IsValidComponent"), ELocals::None },
	};

	bool HasLinks(const UEdGraphNode* Node)
	{
		// True when any pin has a link; a node with no pins gives false.
		return Node->Pins.ContainsByPredicate([](const UEdGraphPin* Pin) { return Pin->LinkedTo.Num() > 0; });
	}
}

TEST(StandardMacroLibraries, EveryMacroHasAWiredBodyAndTheLibrariesCompile)
{
	Initialize();
	// A set, so a library shared by many cases is compiled only once.
	TSet<UBlueprint*> Libraries;
	for (const FBodyCase& Case : BodyCases)
	{
		SCOPED_TRACE(FTCHARToUTF8(Case.Macro).Get());
		const FString Path = FString::Printf(TEXT("/Engine/EditorBlueprintResources/%s.%s"), Case.Library, Case.Library);
		UBlueprint* Library = LoadObject<UBlueprint>(nullptr, *Path);
		ASSERT_NE(Library, nullptr);
		Libraries.Add(Library);
		UEdGraph* Macro = nullptr;
		for (UEdGraph* Graph : Library->MacroGraphs)
		{
			Macro = (Graph && Graph->GetName() == Case.Macro) ? Graph : Macro;
		}
		ASSERT_NE(Macro, nullptr);

		int32 Tunnels = 0;
		int32 Locals = 0;
		int32 Persistent = 0;
		for (const UEdGraphNode* Node : Macro->Nodes)
		{
			// Tunnels are the macro's entry and exit. Their pins are checked one by one, and they
			// are kept out of the general link check and the local count.
			if (Node->IsA(UK2Node_Tunnel::StaticClass()))
			{
				++Tunnels;
				// Every macro input is used and every macro output is driven by the body.
				for (const UEdGraphPin* Pin : Node->Pins)
				{
					EXPECT_FALSE(Pin->LinkedTo.IsEmpty()) << "tunnel pin " << FTCHARToUTF8(*Pin->PinName.ToString()).Get() << " is not linked";
				}
				continue;
			}
			EXPECT_TRUE(HasLinks(Node)) << FTCHARToUTF8(*Node->GetName()).Get() << " is not linked";
			if (const UK2Node_TemporaryVariable* Local = Cast<UK2Node_TemporaryVariable>(Node))
			{
				++Locals;
				Persistent += Local->bIsPersistent ? 1 : 0;
			}
		}
		// Exactly one input tunnel and one output tunnel.
		EXPECT_EQ(Tunnels, 2);
		// More than the two tunnels, so the body holds at least one node of its own.
		EXPECT_GT(Macro->Nodes.Num(), 2);
		// These three checks fix every ELocals value. None: no locals, so 0 == 0 satisfies the
		// third check. PerRun: locals exist, none persistent, so Persistent != Locals. Persistent:
		// every local is persistent, so Persistent == Locals > 0.
		EXPECT_EQ(Locals > 0, Case.Locals != ELocals::None);
		EXPECT_EQ(Persistent > 0, Case.Locals == ELocals::Persistent);
		EXPECT_EQ(Persistent == Locals, Case.Locals != ELocals::PerRun);
	}
	for (UBlueprint* Library : Libraries)
	{
		const FCompilerResultsLog Log = Compile(Library);
		EXPECT_EQ(Log.NumErrors, 0) << FTCHARToUTF8(*Library->GetName()).Get() << ": " << FTCHARToUTF8(*Describe(Log)).Get();
		// A library must also end fully up to date, not just free of errors.
		EXPECT_EQ(Library->Status, BS_UpToDate) << FTCHARToUTF8(*Describe(Log)).Get();
	}
}

TEST(StandardMacroLibraries, LocalAndAssignNodesRoundTripThroughText)
{
	Initialize();
	// Both Blueprints get a macro graph named Counter with the K2 schema, so source and target
	// hold the same kind of graph.
	auto AddMacro = [](UBlueprint* Blueprint) {
		UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Counter")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		FBlueprintEditorUtils::AddMacroGraph(Blueprint, Graph, true, nullptr);
		return Graph;
	};
	UBlueprint* Source = NewBlueprint();
	ASSERT_NE(Source, nullptr);
	UEdGraph* Macro = AddMacro(Source);
	FGraphNodeCreator<UK2Node_TemporaryVariable> LocalCreator(*Macro);
	UK2Node_TemporaryVariable* Local = LocalCreator.CreateNode(false);
	Local->VariableType = MakePinType(UEdGraphSchema_K2::PC_Int);
	// A persistent integer local; both its type and its persistence are checked after the copy.
	Local->bIsPersistent = true;
	LocalCreator.Finalize();
	FGraphNodeCreator<UK2Node_AssignmentStatement> AssignCreator(*Macro);
	UK2Node_AssignmentStatement* Assign = AssignCreator.CreateNode(false);
	AssignCreator.Finalize();
	// Before any link, the assignment's value pin has no type.
	EXPECT_TEXT_EQ(Assign->GetValuePin()->PinType.PinCategory, UEdGraphSchema_K2::PC_Wildcard);
	ASSERT_TRUE(Link(Local, TEXT("Variable"), Assign, TEXT("Variable")));
	// Linking the variable gives both data pins its type, so the value takes an integer.
	EXPECT_TEXT_EQ(Assign->GetValuePin()->PinType.PinCategory, UEdGraphSchema_K2::PC_Int);
	// The default "5" is set through the schema and must come back unchanged in the pin comparison
	// below.
	UEdGraphSchema_K2::StaticClass()->GetDefaultObject<UEdGraphSchema_K2>()->TrySetDefaultValue(*Assign->GetValuePin(), TEXT("5"));
	// Local and assignment nodes are accepted in a macro graph but refused in an event graph.
	EXPECT_FALSE(Local->IsCompatibleWithGraph(Source->UbergraphPages[0]));
	EXPECT_FALSE(Assign->IsCompatibleWithGraph(Source->UbergraphPages[0]));
	EXPECT_TRUE(Assign->IsCompatibleWithGraph(Macro));

	TSet<UObject*> Selected;
	Selected.Add(Local);
	Selected.Add(Assign);
	FString Text;
	// Only the two selected nodes are exported; the link between them is checked again after the
	// import.
	FEdGraphUtilities::ExportNodesToText(Selected, Text);
	UBlueprint* Target = NewBlueprint();
	ASSERT_NE(Target, nullptr);
	UEdGraph* TargetMacro = AddMacro(Target);
	TSet<UEdGraphNode*> Imported;
	// Imported into another Blueprint's macro graph, which must yield exactly the two nodes.
	FEdGraphUtilities::ImportNodesFromText(TargetMacro, Text, Imported);
	ASSERT_EQ(Imported.Num(), 2);
	UK2Node_TemporaryVariable* NewLocal = nullptr;
	UK2Node_AssignmentStatement* NewAssign = nullptr;
	for (UEdGraphNode* Node : Imported)
	{
		// Keeps the first node of each type.
		NewLocal = NewLocal ? NewLocal : Cast<UK2Node_TemporaryVariable>(Node);
		NewAssign = NewAssign ? NewAssign : Cast<UK2Node_AssignmentStatement>(Node);
	}
	ASSERT_NE(NewLocal, nullptr);
	ASSERT_NE(NewAssign, nullptr);
	EXPECT_TEXT_EQ(NewLocal->VariableType.PinCategory, UEdGraphSchema_K2::PC_Int);
	EXPECT_TRUE(NewLocal->bIsPersistent);
	EXPECT_TEXT_EQ(NewLocal->GetNodeTitle(ENodeTitleType::FullTitle).ToString(), Local->GetNodeTitle(ENodeTitleType::FullTitle).ToString());
	EXPECT_TEXT_EQ(NewAssign->GetNodeTitle(ENodeTitleType::FullTitle).ToString(), FString(TEXT("Assign")));
	// A rebuild makes fresh wildcard pins; the kept link must type them again.
	NewAssign->ReconstructNode();
	NewLocal->ReconstructNode();
	// Each pair is a source node and its copy. Pins are compared as DescribePin plus "=" plus the
	// default value, so type, order and defaults must all match.
	for (const TPair<UEdGraphNode*, UEdGraphNode*> Pair : { TPair<UEdGraphNode*, UEdGraphNode*>(Local, NewLocal), TPair<UEdGraphNode*, UEdGraphNode*>(Assign, NewAssign) })
	{
		TArray<FString> Before;
		TArray<FString> After;
		for (const UEdGraphPin* Pin : Pair.Key->Pins)
		{
			Before.Add(DescribePin(Pin) + TEXT("=") + Pin->DefaultValue);
		}
		for (const UEdGraphPin* Pin : Pair.Value->Pins)
		{
			After.Add(DescribePin(Pin) + TEXT("=") + Pin->DefaultValue);
		}
		EXPECT_TEXT_EQ(After, Before) << FTCHARToUTF8(*Pair.Key->GetClass()->GetName()).Get();
	}
	// The copy's variable pin keeps exactly one link, and it leads to the copied local, not to the
	// source.
	ASSERT_EQ(NewAssign->GetVariablePin()->LinkedTo.Num(), 1);
	EXPECT_EQ(NewAssign->GetVariablePin()->LinkedTo[0], NewLocal->GetVariablePin());
}

// A macro removed while an instance still uses it is an error at the next compile, before anything
// has collected the removed graph, and stays one.
TEST(StandardMacroLibraries, RemovedMacroStillInUseFailsTheCompileAtOnce)
{
	Initialize();
	UBlueprint* Blueprint = NewBlueprint();
	ASSERT_NE(Blueprint, nullptr);
	// An empty macro graph named Twice is enough for an instance to refer to it.
	UEdGraph* Macro = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Twice")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddMacroGraph(Blueprint, Macro, true, nullptr);
	FGraphNodeCreator<UK2Node_MacroInstance> Creator(*Blueprint->UbergraphPages[0]);
	UK2Node_MacroInstance* Instance = Creator.CreateNode(false);
	Instance->SetMacroGraph(Macro);
	Creator.Finalize();
	// The Blueprint compiles cleanly while the macro exists.
	EXPECT_EQ(Compile(Blueprint).NumErrors, 0);

	// Removes the graph while the instance still refers to it.
	FBlueprintEditorUtils::RemoveGraph(Blueprint, Macro);
	// Two compiles in a row, so the error must not disappear on the second one.
	for (int32 Attempt = 0; Attempt < 2; ++Attempt)
	{
		const FCompilerResultsLog Log = Compile(Blueprint);
		EXPECT_NE(FindMessage(Log, EMessageSeverity::Error, TEXT("refers to a macro graph that cannot be found")), nullptr) << FTCHARToUTF8(*Describe(Log)).Get();
		EXPECT_EQ(Blueprint->Status, BS_Error);
	}
}
