/*
 * Tests the Blueprint action database that supplies node spawners to the node menu. Each test
 * reaches spawners through FindSpawner or a walk of GetAllActions, reads their default UI spec,
 * and where it matters invokes them into the ubergraph of a fresh Blueprint to inspect the node
 * that comes out. Initialize or NewBlueprint has to run first so the object world and catalogue
 * are loaded. The database is one shared instance, so a build or refresh made in one test is what
 * the later tests see.
 */
#include "BlueprintActionDatabase.h"
#include "BlueprintFunctionNodeSpawner.h"
#include "BlueprintNodeSpawner.h"
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Templates/Casts.h"

#include "K2Node_StructOperation.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	// One expected menu entry, looked up by MenuName. Category is compared even when empty, so an
	// empty string means the spec's category must itself be empty, as for "Add Comment...".
	struct FMenuCase
	{
		const TCHAR* MenuName;
		const TCHAR* Category;
		/** A word the keywords must hold (empty: not checked). */
		const TCHAR* Keyword;
		// Compared with the spawner's node class GetName, which carries no U prefix, hence
		// "K2Node_CallFunction".
		const TCHAR* NodeClass;
	};

	// Several rows share K2Node_CallFunction, so the class alone does not tell them apart; the
	// menu name lookup does. The struct rows use the plain struct name, as the struct title test
	// requires.
	const FMenuCase MenuCases[] = {
		{ TEXT("Print String"), TEXT("Development"), TEXT("print"), TEXT("K2Node_CallFunction") },
		{ TEXT("Branch"), TEXT("Utilities|Flow Control"), TEXT("if"), TEXT("K2Node_IfThenElse") },
		{ TEXT("Sequence"), TEXT("Utilities|Flow Control"), TEXT("series"), TEXT("K2Node_ExecutionSequence") },
		{ TEXT("Delay"), TEXT("Utilities|Flow Control"), TEXT("sleep"), TEXT("K2Node_CallFunction") },
		{ TEXT("For Each Loop"), TEXT("Utilities|Array"), TEXT("foreach"), TEXT("K2Node_MacroInstance") },
		{ TEXT("Get Actor Location"), TEXT("Transformation"), TEXT("position"), TEXT("K2Node_CallFunction") },
		{ TEXT("Cast To Character"), TEXT("Utilities|Casting"), TEXT("cast"), TEXT("K2Node_DynamicCast") },
		{ TEXT("integer + integer"), TEXT("Math|Integer"), TEXT("add"), TEXT("K2Node_CallFunction") },
		{ TEXT("Event BeginPlay"), TEXT("Add Event"), TEXT(""), TEXT("K2Node_Event") },
		{ TEXT("Add Custom Event..."), TEXT("Add Event"), TEXT("custom"), TEXT("K2Node_CustomEvent") },
		{ TEXT("Add Comment..."), TEXT(""), TEXT("comment"), TEXT("EdGraphNode_Comment") },
		{ TEXT("Spawn Actor from Class"), TEXT("Game"), TEXT("spawn"), TEXT("K2Node_SpawnActorFromClass") },
		{ TEXT("Make TimerHandle"), TEXT("Utilities|Struct"), TEXT("construct"), TEXT("K2Node_MakeStruct") },
		{ TEXT("Break TimerHandle"), TEXT("Utilities|Struct"), TEXT("split"), TEXT("K2Node_BreakStruct") },
		{ TEXT("Make SlateColor"), TEXT("Utilities|Struct"), TEXT("construct"), TEXT("K2Node_MakeStruct") },
		{ TEXT("Set Scalar Parameter Value"), TEXT("Rendering|Material"), TEXT(""), TEXT("K2Node_CallMaterialParameterCollectionFunction") },
	};

	// Keeps the node's own pin order, so comparing the result with a literal list checks order as
	// well as membership; hidden pins are left out.
	TArray<FString> PinNames(const UEdGraphNode* Node, EEdGraphPinDirection Direction)
	{
		TArray<FString> Names;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin->Direction == Direction && !Pin->bHidden)
			{
				Names.Add(Pin->PinName.ToString());
			}
		}
		return Names;
	}

	// Passes Owner through to FindSpawner and is true only when a spawner is found.
	bool HasAction(const FString& MenuName, const UObject* Owner)
	{
		return FindSpawner(MenuName, Owner) != nullptr;
	}
}

TEST(BlueprintActionDatabase, KnownActionsShowTheEngineMenuTexts)
{
	Initialize();
	for (const FMenuCase& Case : MenuCases)
	{
		// Tags every failure inside the loop with the case's menu name, so one bad row can be told
		// apart from the rest.
		SCOPED_TRACE(FTCHARToUTF8(Case.MenuName).Get());
		UBlueprintNodeSpawner* Spawner = FindSpawner(Case.MenuName);
		// ASSERT stops the whole test at the first missing spawner, so the rows after it go
		// unchecked.
		ASSERT_NE(Spawner, nullptr);
		const FBlueprintActionUiSpec& Spec = Spawner->PrimeDefaultUiSpec(nullptr);
		EXPECT_TEXT_EQ(Spec.Category.ToString(), FString(Case.Category));
		// An empty Keyword, as for "Event BeginPlay", skips the keyword check.
		if (FString(Case.Keyword).Len() > 0)
		{
			EXPECT_TEXT_CONTAINS(Spec.Keywords.ToString(), Case.Keyword);
		}
		ASSERT_NE(Spawner->NodeClass.Get(), nullptr);
		EXPECT_TEXT_EQ(Spawner->NodeClass.Get()->GetName(), FString(Case.NodeClass));
	}
}

// The menu names a struct node as the node titles itself: the struct's declared display name, else
// its plain name ("Make SlateColor"), never the name broken into words.
TEST(BlueprintActionDatabase, StructNodeMenuNamesAreTheTitlesOfTheNodesTheySpawn)
{
	// Spawners are gathered in a first pass and invoked in a second, so no node is spawned while
	// GetAllActions' map is being iterated.
	UBlueprint* Blueprint = NewBlueprint();
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	int32 Checked = 0;
	TArray<UBlueprintNodeSpawner*> StructSpawners;
	for (const TPair<FObjectKey, FBlueprintActionDatabase::FActionList>& Entry : FBlueprintActionDatabase::Get().GetAllActions())
	{
		for (UBlueprintNodeSpawner* Spawner : Entry.Value)
		{
			// A null entry in an action list is skipped instead of dereferenced.
			const UClass* NodeClass = Spawner ? Spawner->NodeClass.Get() : nullptr;
			// IsChildOf takes every subclass of UK2Node_StructOperation, so both Make and Break
			// struct nodes are covered.
			if (NodeClass && NodeClass->IsChildOf(UK2Node_StructOperation::StaticClass()))
			{
				StructSpawners.Add(Spawner);
			}
		}
	}
	for (UBlueprintNodeSpawner* Spawner : StructSpawners)
	{
		const FString MenuName = Spawner->PrimeDefaultUiSpec(nullptr).MenuName.ToString();
		UEdGraphNode* Node = Spawner->Invoke(Graph, FBindingSet(), FVector2D(0.0, 0.0));
		ASSERT_NE(Node, nullptr) << FTCHARToUTF8(*MenuName).Get();
		EXPECT_TEXT_EQ(Node->GetNodeTitle(ENodeTitleType::MenuTitle).ToString(), MenuName);
		// Each node is removed once it is checked, so the graph never holds more than one spawned
		// struct node.
		Graph->RemoveNode(Node);
		++Checked;
	}
	// Guards against a walk that finds few or no struct spawners and passes without checking
	// anything.
	EXPECT_GT(Checked, 10);
	// The split-into-words form of "Make SlateColor" must not exist as a menu name.
	EXPECT_EQ(FindSpawner(TEXT("Make Slate Color")), nullptr);
}

TEST(BlueprintActionDatabase, FunctionSpawnersComeFromTheCatalogue)
{
	Initialize();
	const UBlueprintFunctionNodeSpawner* Print = Cast<UBlueprintFunctionNodeSpawner>(FindSpawner(TEXT("Print String")));
	ASSERT_NE(Print, nullptr);
	ASSERT_NE(Print->GetFunction(), nullptr);
	EXPECT_TEXT_EQ(Print->GetFunction()->GetName(), FString(TEXT("PrintString")));
	EXPECT_TEXT_EQ(Print->GetFunction()->GetOwnerClass()->GetName(), FString(TEXT("KismetSystemLibrary")));
	// Every function spawner is listed under the class that declares its function.
	for (const TPair<FObjectKey, FBlueprintActionDatabase::FActionList>& Entry : FBlueprintActionDatabase::Get().GetAllActions())
	{
		for (const UBlueprintNodeSpawner* Spawner : Entry.Value)
		{
			const UBlueprintFunctionNodeSpawner* FunctionSpawner = Cast<UBlueprintFunctionNodeSpawner>(Spawner);
			// A null ClassGeneratedBy limits the check to classes not generated from a Blueprint;
			// Blueprint-made function spawners are skipped.
			if (FunctionSpawner && FunctionSpawner->GetFunction()->GetOwnerClass()->ClassGeneratedBy == nullptr)
			{
				// The entry's key must resolve to the very class that owns the function.
				ASSERT_EQ(Entry.Key.ResolveObjectPtr(), (UObject*)FunctionSpawner->GetFunction()->GetOwnerClass()) << FTCHARToUTF8(*FunctionSpawner->GetFunction()->GetName()).Get();
			}
		}
	}
}

TEST(BlueprintActionDatabase, InvokeSpawnsAFullySetUpNode)
{
	UBlueprint* Blueprint = NewBlueprint();
	ASSERT_NE(Blueprint, nullptr);
	UEdGraph* Graph = Blueprint->UbergraphPages[0];

	UBlueprintNodeSpawner* PrintSpawner = FindSpawner(TEXT("Print String"));
	ASSERT_NE(PrintSpawner, nullptr);
	// The position doubles become the node's integer NodePosX and NodePosY, so 320.0 and 48.0 read
	// back as 320 and 48.
	UEdGraphNode* Print = PrintSpawner->Invoke(Graph, FBindingSet(), FVector2D(320.0, 48.0));
	ASSERT_NE(Print, nullptr);
	EXPECT_TRUE(Graph->Nodes.Contains(Print));
	EXPECT_EQ(Print->NodePosX, 320);
	EXPECT_EQ(Print->NodePosY, 48);
	EXPECT_TRUE(Print->NodeGuid.IsValid());
	// Order matters: the exec pin "execute" comes first, then the parameters in declaration order.
	EXPECT_TEXT_EQ(PinNames(Print, EGPD_Input), (TArray<FString>{ TEXT("execute"), TEXT("InString"), TEXT("bPrintToScreen"), TEXT("bPrintToLog"), TEXT("TextColor"), TEXT("Duration"), TEXT("Key") }));
	// "Hello" is the default value InString takes when the node is spawned.
	EXPECT_TEXT_EQ(Print->FindPin(TEXT("InString"))->DefaultValue, FString(TEXT("Hello")));

	UEdGraphNode* CastNode = Spawn(Graph, TEXT("Cast To Character"));
	ASSERT_NE(CastNode, nullptr);
	EXPECT_NE(CastNode->FindPin(TEXT("Object"), EGPD_Input), nullptr);
	EXPECT_NE(CastNode->FindPin(TEXT("AsCharacter"), EGPD_Output), nullptr);

	UEdGraphNode* Event = Spawn(Graph, TEXT("Event Tick"));
	ASSERT_NE(Event, nullptr);
	EXPECT_TEXT_EQ(PinNames(Event, EGPD_Output), (TArray<FString>{ TEXT("OutputDelegate"), TEXT("then"), TEXT("DeltaSeconds") }));
	// Print, the cast node and the event node: each Invoke added exactly one node to the graph.
	EXPECT_EQ(Graph->Nodes.Num(), 3);
}

TEST(BlueprintActionDatabase, MemberChangesRefreshTheBlueprintsEntry)
{
	UBlueprint* Blueprint = NewBlueprint();
	ASSERT_NE(Blueprint, nullptr);
	// A Blueprint made after the first build is picked up by the next walk.
	FBlueprintActionDatabase::Get().GetAllActions();
	UBlueprint* Later = NewBlueprint();
	ASSERT_NE(Later, nullptr);
	// The cast action is named from the Blueprint's generated name, for example "Cast To
	// BP_Test7", and is listed under Later itself.
	EXPECT_TRUE(HasAction(FString::Printf(TEXT("Cast To %s"), *Later->GetName()), Later));

	EXPECT_FALSE(HasAction(TEXT("Get Speed"), Blueprint));
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Speed")), MakePinType(UEdGraphSchema_K2::PC_Real), TEXT("600.0")));
	// Adding a variable alone is not relied on; the entry is refreshed explicitly before the new
	// getter and setter are looked up.
	FBlueprintActionDatabase::Get().RefreshAssetActions(Blueprint);
	EXPECT_TRUE(HasAction(TEXT("Get Speed"), Blueprint));
	EXPECT_TRUE(HasAction(TEXT("Set Speed"), Blueprint));

	// Compiling refreshes too: a removed variable's actions go away.
	FBlueprintEditorUtils::RemoveMemberVariable(Blueprint, FName(TEXT("Speed")));
	// No explicit refresh here: compiling alone must drop the removed variable's actions.
	Compile(Blueprint);
	EXPECT_FALSE(HasAction(TEXT("Get Speed"), Blueprint));

	// The spawned getter reads the variable of the Blueprint it is placed in.
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Armor")), MakePinType(UEdGraphSchema_K2::PC_Int), TEXT("3")));
	Compile(Blueprint);
	// Blueprint is passed as the owner, so the getter found is the one listed under this
	// Blueprint.
	UEdGraphNode* Getter = Spawn(Blueprint->UbergraphPages[0], TEXT("Get Armor"), Blueprint);
	ASSERT_NE(Getter, nullptr);
	const UEdGraphPin* Value = Getter->FindPin(TEXT("Armor"), EGPD_Output);
	ASSERT_NE(Value, nullptr);
	EXPECT_TEXT_EQ(Value->PinType.PinCategory, UEdGraphSchema_K2::PC_Int);
}

TEST(BlueprintActionDatabase, ProvidersAddActionsOnEveryBuild)
{
	Initialize();
	int32 Runs = 0;
	UClass* Key = FindClass(TEXT("SceneComponent"));
	// The lambda captures Runs by reference, so every build that runs the provider shows up in
	// this test's counter.
	FBlueprintActionDatabase::RegisterActionProvider(FName(TEXT("TestProvider")), [&Runs, Key](FBlueprintActionDatabase::FActionRegistry& Registry)
		{
			++Runs;
			UBlueprintNodeSpawner* Spawner = UBlueprintNodeSpawner::Create(UEdGraphNode::StaticClass());
			Spawner->DefaultMenuSignature.MenuName = FText::FromString(TEXT("Provided Test Action"));
			// FindOrAdd lists the spawner under the SceneComponent class, the same key the lookups
			// below pass.
			Registry.FindOrAdd(Key).Add(Spawner);
		});
	// The database is built already: the provider ran at once.
	FBlueprintActionDatabase::Get().GetAllActions();
	// Only "at least once" is checked, since the provider may have run more than once before this
	// point.
	EXPECT_GE(Runs, 1);
	EXPECT_NE(FindSpawner(TEXT("Provided Test Action"), Key), nullptr);

	const int32 RunsBefore = Runs;
	FBlueprintActionDatabase::Get().RefreshAll();
	// RefreshAll runs the provider exactly once more.
	EXPECT_EQ(Runs, RunsBefore + 1);
	EXPECT_NE(FindSpawner(TEXT("Provided Test Action"), Key), nullptr);

	FBlueprintActionDatabase::UnregisterActionProvider(FName(TEXT("TestProvider")));
	FBlueprintActionDatabase::Get().RefreshAll();
	// Once unregistered, a rebuild does not run the provider and its action disappears.
	EXPECT_EQ(Runs, RunsBefore + 1);
	EXPECT_EQ(FindSpawner(TEXT("Provided Test Action"), Key), nullptr);
}
