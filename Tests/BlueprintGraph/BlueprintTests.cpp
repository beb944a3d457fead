/*
 * Exercises the fixture's Actor Blueprint through editor transactions, compiles, its component
 * tree, and package save and load. Undo tests open an FScopedTransaction, call Modify on each
 * object before changing it, then step GEditor's undo and redo and compare links, pins or exported
 * pin records. Save tests mount /Game/ on a scoped temporary directory, save, unload and reload
 * the package, and compare graph exports through WithoutExportPaths so that differing outer paths
 * do not count. LinkOrder, SaveAndReload and RootNodeNames are local helpers; the other helpers
 * come from the fixture and the Sorvan test headers.
 */
#include "SorvanTestStrings.h"
#include "BlueprintGraphTestFixture.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestBlueprintEvents.h"
#include "SorvanTestTempDir.h"

#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/Transactor.h"
#include "Engine/InheritableComponentHandler.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "EdGraphNode_Comment.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_FunctionResult.h"
#include "K2Node_IfThenElse.h"
#include "Misc/FileHelper.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "ScopedTransaction.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"

using SorvanTestGraphs::ExportWholeGraph;

TEST_F(FBlueprintGraphTest, UndoOfAGraphEditRestoresLinksOnBothSides)
{
	ASSERT_NE(GEditor, nullptr);
	UEdGraph* Graph = EventGraph();
	UK2Node_Event* BeginPlay = SpawnEvent(Graph, TEXT("ReceiveBeginPlay"));
	UK2Node_CallFunction* Print = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 600, 0);
	UK2Node_CallFunction* Doomed = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 600, 300);
	// Before the transaction the chain is BeginPlay → Print → Doomed.
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(BeginPlay, TEXT("then")), Pin(Print, TEXT("execute"))));
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(Print, TEXT("then")), Pin(Doomed, TEXT("execute"))));
	const int32 NodesBefore = Graph->Nodes.Num();

	UK2Node_IfThenElse* Branch = nullptr;
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Edit")));
		// The graph is modified first so that its node list, including the new Branch, is
		// recorded.
		Graph->Modify();
		Branch = Spawn<UK2Node_IfThenElse>(Graph, 300, 0, [](UK2Node_IfThenElse*) {});
		// Linking BeginPlay's then to Branch removes its link to Print, which the single remaining
		// link checked after undo depends on.
		ASSERT_TRUE(Schema()->TryCreateConnection(Pin(BeginPlay, TEXT("then")), Pin(Branch, TEXT("execute"))));
		ASSERT_TRUE(Schema()->TryCreateConnection(Pin(Branch, TEXT("then")), Pin(Print, TEXT("execute"))));
		UEdGraphPin* InString = Pin(Print, TEXT("InString"));
		// The pin and the node are each modified before the change, so both the default value and
		// the position are recorded.
		InString->Modify();
		Schema()->TrySetDefaultValue(*InString, TEXT("Changed"));
		Print->Modify();
		Print->NodePosX = 900;
		FBlueprintEditorUtils::RemoveNode(Blueprint, Doomed, true);
	}
	ASSERT_FALSE(Graph->Nodes.Contains(Doomed));
	ASSERT_TRUE(AreLinked(Pin(BeginPlay, TEXT("then")), Pin(Branch, TEXT("execute"))));

	ASSERT_TRUE(GEditor->UndoTransaction());
	// Undo removes Branch and restores Doomed, which brings the node count back.
	EXPECT_EQ(Graph->Nodes.Num(), NodesBefore);
	EXPECT_FALSE(Graph->Nodes.Contains(Branch));
	EXPECT_FALSE(IsValid(Branch)); // recorded as created, so undo takes the object away too
	EXPECT_TRUE(Graph->Nodes.Contains(Doomed));
	EXPECT_TRUE(IsValid(Doomed));
	EXPECT_TRUE(AreLinked(Pin(BeginPlay, TEXT("then")), Pin(Print, TEXT("execute"))));
	// A single link shows that the Branch link is gone, not kept next to the restored one.
	EXPECT_EQ(Pin(BeginPlay, TEXT("then"))->LinkedTo.Num(), 1);
	EXPECT_TRUE(AreLinked(Pin(Print, TEXT("then")), Pin(Doomed, TEXT("execute"))));
	// "Hello" is the value the pin held before the transaction.
	EXPECT_TEXT_EQ(Pin(Print, TEXT("InString"))->DefaultValue, TEXT("Hello"));
	EXPECT_EQ(Print->NodePosX, 600);

	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_TRUE(Graph->Nodes.Contains(Branch));
	EXPECT_TRUE(IsValid(Branch));
	EXPECT_FALSE(Graph->Nodes.Contains(Doomed));
	EXPECT_TRUE(AreLinked(Pin(BeginPlay, TEXT("then")), Pin(Branch, TEXT("execute"))));
	EXPECT_TRUE(AreLinked(Pin(Branch, TEXT("then")), Pin(Print, TEXT("execute"))));
	// Redo removes Doomed again, which leaves Print's then pin with no link.
	EXPECT_TRUE(Pin(Print, TEXT("then"))->LinkedTo.IsEmpty());
	EXPECT_TEXT_EQ(Pin(Print, TEXT("InString"))->DefaultValue, TEXT("Changed"));
	EXPECT_EQ(Print->NodePosX, 900);
}

// Pins made straight through CreatePin refresh nothing on the node; undo and redo must still see them.
TEST_F(FBlueprintGraphTest, UndoAndRedoRestorePinsChangedOutsideTheRefreshingPaths)
{
	ASSERT_NE(GEditor, nullptr);
	UEdGraph* Graph = EventGraph();
	UK2Node_IfThenElse* Branch = Spawn<UK2Node_IfThenElse>(Graph, 0, 0, [](UK2Node_IfThenElse*) {});
	UK2Node_CallFunction* Print = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 400, 0);
	// Pin names in Pins order, each followed by a space, so both order and count are compared.
	const auto PinNames = [](const UEdGraphNode* Node) {
		std::string Names;
		for (const UEdGraphPin* Each : Node->Pins)
		{
			Names += TCHAR_TO_UTF8(*Each->PinName.ToString());
			Names += ' ';
		}
		return Names;
	};
	// Before any transaction: the graph's record of its nodes must include this pin.
	Branch->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, FName(TEXT("Extra")));
	const std::string BranchBefore = PinNames(Branch);
	const std::string PrintBefore = PinNames(Print);

	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Add Pins")));
		Graph->Modify();
		Branch->Modify();
		Print->Modify();
		// Both nodes were modified above, so both ends of the new link are recorded.
		UEdGraphPin* Added = Branch->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, FName(TEXT("Added")));
		Added->MakeLinkTo(Pin(Print, TEXT("execute")));
		// The last change of the transaction goes through no refreshing path either.
		Branch->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, FName(TEXT("Late")));
	}
	const std::string BranchAfter = PinNames(Branch);

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(PinNames(Branch), BranchBefore);
	EXPECT_EQ(PinNames(Print), PrintBefore);
	// Undo must also remove Print's end of the link that the Added pin made.
	EXPECT_TRUE(Pin(Print, TEXT("execute"))->LinkedTo.IsEmpty());

	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_EQ(PinNames(Branch), BranchAfter);
	EXPECT_TRUE(AreLinked(Pin(Branch, TEXT("Added")), Pin(Print, TEXT("execute"))));
	EXPECT_EQ(Pin(Print, TEXT("execute"))->LinkedTo.Num(), 1);

	// A node without pins before the transaction has none again after undo.
	UEdGraphNode_Comment* Comment = Spawn<UEdGraphNode_Comment>(Graph, 0, 300, [](UEdGraphNode_Comment*) {});
	ASSERT_TRUE(Comment->Pins.IsEmpty());
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Pin On Comment")));
		Comment->Modify();
		Comment->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, FName(TEXT("Stray")));
	}
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_TRUE(Comment->Pins.IsEmpty());
	ASSERT_TRUE(GEditor->RedoTransaction());
	// PinNames leaves a trailing space after the single pin.
	EXPECT_EQ(PinNames(Comment), "Stray ");
}

// The undo record leaves out what a pin read from text starts with; every field a pin can hold
// still comes back, set or unset, through undo and redo.
TEST_F(FBlueprintGraphTest, UndoAndRedoRestoreEveryFieldOfAPin)
{
	ASSERT_NE(GEditor, nullptr);
	UEdGraph* Graph = EventGraph();
	UK2Node_CallFunction* Print = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 400, 0);
	// The pin is created outside any transaction, so its full state is the starting point that
	// undo must restore.
	UEdGraphPin* Rich = Print->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Object, FName(TEXT("Rich")));
	Rich->PinFriendlyName = FText::AsCultureInvariant(TEXT("Rich \"One\""));
	Rich->PinToolTip = TEXT("Line one\nLine two");
	Rich->PinType.PinSubCategory = FName(TEXT("SubCategory"));
	Rich->PinType.PinSubCategoryObject = UEdGraphNode::StaticClass();
	Rich->PinType.PinSubCategoryMemberReference.MemberName = FName(TEXT("Member"));
	Rich->PinType.PinSubCategoryMemberReference.MemberGuid = FGuid(1, 2, 3, 4);
	Rich->PinType.PinValueType.TerminalCategory = UEdGraphSchema_K2::PC_Int;
	Rich->PinType.PinValueType.bTerminalIsConst = true;
	Rich->PinType.ContainerType = EPinContainerType::Map;
	// The chained assignment sets all four type flags to true.
	Rich->PinType.bIsReference = Rich->PinType.bIsConst = Rich->PinType.bIsWeakPointer = Rich->PinType.bIsUObjectWrapper = true;
	Rich->PinType.bSerializeAsSinglePrecisionFloat = true;
	Rich->DefaultValue = TEXT("(A=1,B=\"x\")");
	Rich->AutogeneratedDefaultValue = TEXT("0");
	Rich->DefaultObject = Print;
	Rich->DefaultTextValue = FText::AsCultureInvariant(TEXT("Text"));
	Rich->PersistentGuid = FGuid(5, 6, 7, 8);
	Rich->bHidden = Rich->bNotConnectable = Rich->bDefaultValueIsReadOnly = Rich->bDefaultValueIsIgnored = Rich->bAdvancedView = Rich->bOrphanedPin = true;
	// Exports the node's pin records in full form, so every pin field shows up in one text
	// comparison.
	const auto Record = [Print]() {
		FString Text;
		Print->ExportCustomProperties(Text, 0, ECustomRecordForm::Full);
		return Text;
	};
	const FString Before = Record();

	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Plain Pin")));
		Print->Modify();
		// The transaction clears or resets every field set above and also flips the direction to
		// input.
		Rich->PinFriendlyName = FText::GetEmpty();
		Rich->PinToolTip.Reset();
		Rich->Direction = EGPD_Input;
		Rich->PinType = FEdGraphPinType();
		Rich->PinType.PinCategory = UEdGraphSchema_K2::PC_Object;
		Rich->DefaultValue.Reset();
		Rich->AutogeneratedDefaultValue.Reset();
		Rich->DefaultObject = nullptr;
		Rich->DefaultTextValue = FText::GetEmpty();
		Rich->PersistentGuid = FGuid();
		Rich->bHidden = Rich->bNotConnectable = Rich->bDefaultValueIsReadOnly = Rich->bDefaultValueIsIgnored = Rich->bAdvancedView = Rich->bOrphanedPin = false;
	}
	const FString After = Record();
	// Guards the comparisons below: if the edit had changed nothing, a matching Before would prove
	// nothing.
	ASSERT_FALSE(After.Equals(Before, ESearchCase::CaseSensitive));

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_TEXT_EQ(Record(), Before);
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_TEXT_EQ(Record(), After);
}

// The undo record holds a node's pins as text; the live node must not keep a second copy of that
// text once a transaction has recorded or restored it (a layout records every node of a graph).
TEST_F(FBlueprintGraphTest, RecordedNodesKeepNoCopyOfTheirPinRecordsThroughUndoAndRedo)
{
	ASSERT_NE(GEditor, nullptr);
	UEdGraph* Graph = EventGraph();
	UK2Node_Event* BeginPlay = SpawnEvent(Graph, TEXT("ReceiveBeginPlay"));
	UK2Node_CallFunction* Print = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 400, 0);
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(BeginPlay, TEXT("then")), Pin(Print, TEXT("execute"))));
	// Adds up the PinSnapshot lengths of all nodes in the graph; zero means no node holds a copy
	// of its pin text.
	const auto SnapshotCharacters = [Graph]() {
		int32 Characters = 0;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			Characters += Node->PinSnapshot.Len();
		}
		return Characters;
	};

	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Move And Cut")));
		Graph->Modify();
		BeginPlay->Modify();
		Print->Modify();
		Print->NodePosX = 800;
		Schema()->BreakPinLinks(*Pin(Print, TEXT("execute")), true);
	}
	UTransactor* History = GEditor->Trans;
	// The newest transaction holds three records, as many as the objects modified in it.
	ASSERT_EQ(History->GetTransaction(History->GetQueueLength() - 1)->GetRecordCount(), 3);
	EXPECT_EQ(SnapshotCharacters(), 0);

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_TRUE(AreLinked(Pin(BeginPlay, TEXT("then")), Pin(Print, TEXT("execute"))));
	// Undo restores both the cut link and the earlier position.
	EXPECT_EQ(Print->NodePosX, 400);
	EXPECT_EQ(SnapshotCharacters(), 0);

	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_TRUE(Pin(Print, TEXT("execute"))->LinkedTo.IsEmpty());
	EXPECT_EQ(Print->NodePosX, 800);
	EXPECT_EQ(SnapshotCharacters(), 0);
}

TEST_F(FBlueprintGraphTest, CompileBuildsTheGeneratedClassAndItsDefaults)
{
	// A double variable with a default text of 75.5, which the compile must carry into the class
	// defaults.
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Health")), MakeType(UEdGraphSchema_K2::PC_Real, nullptr, UEdGraphSchema_K2::PC_Double), TEXT("75.5")));
	// Adding the same name again is refused, even with a different type.
	ASSERT_FALSE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Health")), MakeType(UEdGraphSchema_K2::PC_Int)));
	UEdGraph* Function = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Heal")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph<UFunction>(Blueprint, Function, true, nullptr);
	// An output pin on the entry node becomes the function's input parameter Amount.
	Cast<UK2Node_FunctionEntry>(Function->Nodes[0].Get())->CreateUserDefinedPin(FName(TEXT("Amount")), MakeType(UEdGraphSchema_K2::PC_Int), EGPD_Output);

	FCompilerResultsLog Results;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Results);
	EXPECT_EQ(Results.NumErrors, 0);
	EXPECT_EQ(Blueprint->Status, BS_UpToDate);
	UClass* Generated = Blueprint->GeneratedClass;
	ASSERT_NE(Generated, nullptr);
	// The generated class is the Blueprint name plus "_C" and the skeleton adds a "SKEL_" prefix,
	// as with BP_Test0_C and SKEL_BP_Test0_C.
	EXPECT_TEXT_EQ(Generated->GetName(), Blueprint->GetName() + TEXT("_C"));
	EXPECT_TEXT_EQ(Blueprint->SkeletonGeneratedClass->GetName(), TEXT("SKEL_") + Blueprint->GetName() + TEXT("_C"));
	EXPECT_TRUE(Generated->IsChildOf(ActorClass));
	EXPECT_EQ(UBlueprint::GetBlueprintFromClass(Generated), Blueprint);
	FDoubleProperty* Health = CastField<FDoubleProperty>(Generated->FindPropertyByName(FName(TEXT("Health"))));
	ASSERT_NE(Health, nullptr);
	// The default is read from the generated class's default object.
	EXPECT_DOUBLE_EQ(Health->GetPropertyValue_InContainer(Generated->GetDefaultObject()), 75.5);
	UFunction* Heal = Generated->FindFunctionByName(FName(TEXT("Heal")));
	ASSERT_NE(Heal, nullptr);
	EXPECT_NE(CastField<FIntProperty>(Heal->FindPropertyByName(FName(TEXT("Amount")))), nullptr);

	// A call of the new function resolves against the rebuilt class.
	UK2Node_CallFunction* Call = Spawn<UK2Node_CallFunction>(EventGraph(), 0, 0, [Heal](UK2Node_CallFunction* N) { N->SetFromFunction(Heal); });
	// Heal belongs to this Blueprint's own class, so the call targets self.
	EXPECT_TRUE(Call->FunctionReference.IsSelfContext());
	EXPECT_NE(Call->FindPin(TEXT("Amount"), EGPD_Input), nullptr);

	// Recompiling after removing the variable drops the property.
	FBlueprintEditorUtils::RemoveMemberVariable(Blueprint, FName(TEXT("Health")));
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	EXPECT_EQ(Blueprint->GeneratedClass->FindPropertyByName(FName(TEXT("Health"))), nullptr);
}

TEST_F(FBlueprintGraphTest, CompileReportsUnresolvedReferencesAndRefusedLinksNamingTheNode)
{
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Score")), MakeType(UEdGraphSchema_K2::PC_Int)));
	UK2Node_VariableGet* Get = SpawnGet(EventGraph(), TEXT("Score"));
	UK2Node_CallFunction* Missing = Spawn<UK2Node_CallFunction>(EventGraph(), 0, 0, [](UK2Node_CallFunction* N) { N->FunctionReference.SetSelfMember(FName(TEXT("NoSuchFunction"))); });
	UK2Node_IfThenElse* Branch = Spawn<UK2Node_IfThenElse>(EventGraph(), 0, 0, [](UK2Node_IfThenElse*) {});
	// A link the schema would refuse, made behind its back.
	Pin(Get, TEXT("Score"))->MakeLinkTo(Pin(Branch, TEXT("Condition")));

	FCompilerResultsLog Clean;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Clean);
	EXPECT_EQ(Blueprint->Status, BS_Error);
	// Each problem is reported exactly once.
	EXPECT_EQ(Clean.CountMessagesContaining(TEXT("Could not find a function named \"NoSuchFunction\""), EMessageSeverity::Error), 1);
	EXPECT_EQ(Clean.CountMessagesContaining(TEXT("Integer is not compatible with Boolean"), EMessageSeverity::Error), 1);
	// The node behind the unresolved call is flagged as carrying a compiler message.
	EXPECT_TRUE(Missing->bHasCompilerMessage);

	// A variable that goes away leaves its node pointing at nothing.
	Pin(Get, TEXT("Score"))->BreakAllPinLinks();
	FBlueprintEditorUtils::RemoveNode(Blueprint, Missing);
	// Clearing NewVariables directly removes Score without going through the editor's variable
	// removal.
	Blueprint->NewVariables.Reset();
	// SpawnGet stores only the name, so the new getter refers to a variable that no longer exists.
	UK2Node_VariableGet* Stale = SpawnGet(EventGraph(), TEXT("Score"));
	FCompilerResultsLog Results;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Results);
	EXPECT_EQ(Blueprint->Status, BS_Error);
	ASSERT_GE(Results.Messages.Num(), 1);
	// The message is found by the node it names, not by its text, and the text must then use the
	// node's title.
	const TSharedRef<FTokenizedMessage>* Message = Results.Messages.FindByPredicate([Stale](const TSharedRef<FTokenizedMessage>& M) { return FCompilerResultsLog::GetMessageNodes(*M).Contains(Stale); });
	ASSERT_NE(Message, nullptr);
	EXPECT_TEXT_CONTAINS((*Message)->ToText().ToString(), TEXT("Get Score"));
}

TEST_F(FBlueprintGraphTest, ComponentTreeAndChildOverrides)
{
	UClass* SceneComponent = FindClass(TEXT("/Script/Engine.SceneComponent"));
	UClass* MeshComponent = FindClass(TEXT("/Script/Engine.StaticMeshComponent"));
	ASSERT_NE(SceneComponent, nullptr);
	ASSERT_NE(MeshComponent, nullptr);
	USimpleConstructionScript* SCS = Blueprint->SimpleConstructionScript;
	ASSERT_NE(SCS, nullptr);
	USCS_Node* Root = SCS->CreateNode(SceneComponent, FName(TEXT("Root")));
	SCS->AddNode(Root);
	USCS_Node* Mesh = SCS->CreateNode(MeshComponent, FName(TEXT("Body")));
	Root->AddChildNode(Mesh);
	// A second "Body" is given the name "Body1". It is never added to the script, so GetAllNodes
	// still counts two.
	USCS_Node* Duplicate = SCS->CreateNode(MeshComponent, FName(TEXT("Body")));
	EXPECT_TEXT_EQ(Duplicate->GetVariableName(), FName(TEXT("Body1")));
	ASSERT_NE(Mesh->ComponentTemplate, nullptr);
	EXPECT_TRUE(Mesh->ComponentTemplate->IsA(MeshComponent));
	EXPECT_EQ(SCS->GetAllNodes().Num(), 2);
	EXPECT_EQ(SCS->FindParentNode(Mesh), Root);
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	// The compiled class exposes the added component as an object property named after the node.
	EXPECT_NE(CastField<FObjectProperty>(Blueprint->GeneratedClass->FindPropertyByName(FName(TEXT("Body")))), nullptr);

	UBlueprint* Child = MakeBlueprint(Blueprint->GeneratedClass, TEXT("BP_Child"));
	UInheritableComponentHandler* Handler = Child->GetInheritableComponentHandler(true);
	// The key is taken from the parent's node; the child's handler keeps its overrides under that
	// key.
	const FComponentKey Key(Mesh);
	EXPECT_TRUE(Key.IsValid());
	EXPECT_EQ(Handler->GetOverridenComponentTemplate(Key), nullptr);
	UObject* Override = Handler->CreateOverridenComponentTemplate(Key);
	ASSERT_NE(Override, nullptr);
	EXPECT_NE(Override, Mesh->ComponentTemplate);
	EXPECT_EQ(Handler->GetOverridenComponentTemplate(Key), Override);
	// Asking again returns the existing override instead of creating a second one.
	EXPECT_EQ(Handler->CreateOverridenComponentTemplate(Key), Override);

	// Removing the root promotes its child, so Mesh becomes the only root.
	SCS->RemoveNodeAndPromoteChildren(Root);
	EXPECT_EQ(SCS->GetRootNodes().Num(), 1);
	EXPECT_EQ(SCS->GetRootNodes()[0].Get(), Mesh);
}

TEST_F(FBlueprintGraphTest, SavedPackageLoadsBackWithPinsAndLinks)
{
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("bAlive")), MakeType(UEdGraphSchema_K2::PC_Boolean), TEXT("true")));
	UK2Node_Event* BeginPlay = SpawnEvent(EventGraph(), TEXT("ReceiveBeginPlay"));
	UK2Node_IfThenElse* Branch = Spawn<UK2Node_IfThenElse>(EventGraph(), 300, 0, [](UK2Node_IfThenElse*) {});
	UK2Node_VariableGet* Get = SpawnGet(EventGraph(), TEXT("bAlive"), 0, 200);
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(BeginPlay, TEXT("then")), Pin(Branch, TEXT("execute"))));
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(Get, TEXT("bAlive")), Pin(Branch, TEXT("Condition"))));
	// Compiled before saving so that the reloaded Blueprint starts from a compiled state.
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	const FString Before = WithoutExportPaths(ExportWholeGraph(EventGraph()));
	const FString PackageName = Blueprint->GetPackage()->GetName();
	const FString BlueprintName = Blueprint->GetName();

	const FSorvanScopedTempDir Project("BlueprintGraphTests");
	ASSERT_TRUE(Project.IsValid());
	// With /Game/ mounted on the temporary Content folder, the package /Game/Tests/... resolves to
	// a file inside it.
	FPackageName::RegisterMountPoint(TEXT("/Game/"), Project.Path / TEXT("Content/"));
	const FString Filename = FPackageName::LongPackageNameToFilename(PackageName, TEXT(".uasset"));
	FSavePackageArgs Args;
	ASSERT_TRUE(UPackage::SavePackage(Blueprint->GetPackage(), Blueprint, *Filename, Args));
	// Unloading first makes LoadPackage read the file instead of finding the package already in
	// memory.
	UnloadPackage(Blueprint->GetPackage());
	UPackage* Loaded = LoadPackage(nullptr, *PackageName);
	ASSERT_NE(Loaded, nullptr);
	UBlueprint* Reloaded = Cast<UBlueprint>(Loaded->FindAssetInPackage());
	ASSERT_NE(Reloaded, nullptr);
	ASSERT_NE(Reloaded, Blueprint);
	ASSERT_EQ(Reloaded->UbergraphPages.Num(), 1);
	UEdGraph* Graph = Reloaded->UbergraphPages[0];
	EXPECT_TEXT_EQ(WithoutExportPaths(ExportWholeGraph(Graph)), Before);
	// Node names survive the round trip, so the loaded Branch is found under its old name.
	UEdGraphNode* LoadedBranch = Graph->FindNodeByName(Branch->GetName());
	ASSERT_NE(LoadedBranch, nullptr);
	EXPECT_EQ(Pin(LoadedBranch, TEXT("execute"))->LinkedTo.Num(), 1);
	// The link must lead to a node of the loaded graph, not back into the unloaded one.
	EXPECT_EQ(Pin(LoadedBranch, TEXT("execute"))->LinkedTo[0]->GetOwningNode()->GetOuter(), Graph);
	FKismetEditorUtilities::CompileBlueprint(Reloaded);
	EXPECT_EQ(Reloaded->Status, BS_UpToDate);
	EXPECT_NE(Reloaded->GeneratedClass->FindPropertyByName(FName(TEXT("bAlive"))), nullptr);
}

namespace
{
	/** The owning node names of a pin's links, in LinkedTo order. */
	TArray<FString> LinkOrder(const UEdGraphPin* Pin)
	{
		TArray<FString> Names;
		for (const UEdGraphPin* Other : Pin->LinkedTo)
		{
			Names.Add(Other->GetOwningNode()->GetName());
		}
		return Names;
	}

	/** Saves the Blueprint's package to its file under ContentRoot, unloads it and loads it back. */
	UBlueprint* SaveAndReload(UBlueprint* Blueprint, FString& OutFileText)
	{
		UPackage* Package = Blueprint->GetPackage();
		const FString PackageName = Package->GetName();
		const FString Filename = FPackageName::LongPackageNameToFilename(PackageName, TEXT(".uasset"));
		FSavePackageArgs Args;
		if (!UPackage::SavePackage(Package, Blueprint, *Filename, Args) || !FFileHelper::LoadFileToString(OutFileText, *Filename))
		{
			return nullptr;
		}
		UnloadPackage(Package);
		UPackage* Loaded = LoadPackage(nullptr, *PackageName);
		return Loaded ? Cast<UBlueprint>(Loaded->FindAssetInPackage()) : nullptr;
	}
}

TEST_F(FBlueprintGraphTest, LinkOrderOfMultiLinkedPinsSurvivesLoadAndSaveIsStable)
{
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("bAlive")), MakeType(UEdGraphSchema_K2::PC_Boolean), TEXT("true")));
	UK2Node_VariableGet* Get = SpawnGet(EventGraph(), TEXT("bAlive"), 0, 200);
	UK2Node_CallFunction* Print = SpawnCall(EventGraph(), TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 900, 0);
	TArray<UK2Node_IfThenElse*> Branches;
	for (int32 Index = 0; Index < 3; ++Index)
	{
		Branches.Add(Spawn<UK2Node_IfThenElse>(EventGraph(), 300, 200 * Index, [](UK2Node_IfThenElse*) {}));
	}
	// Linked out of creation order, so neither node order nor its reverse matches the recorded order.
	for (const int32 Index : {1, 2, 0})
	{
		// Index 1 is linked first, then 2, then 0, so both multi-linked pins record the order 1,
		// 2, 0.
		ASSERT_TRUE(Schema()->TryCreateConnection(Pin(Get, TEXT("bAlive")), Pin(Branches[Index], TEXT("Condition"))));
		ASSERT_TRUE(Schema()->TryCreateConnection(Pin(Branches[Index], TEXT("then")), Pin(Print, TEXT("execute"))));
	}
	const TArray<FString> Expected = {Branches[1]->GetName(), Branches[2]->GetName(), Branches[0]->GetName()};
	ASSERT_TEXT_EQ(LinkOrder(Pin(Get, TEXT("bAlive"))), Expected);
	ASSERT_TEXT_EQ(LinkOrder(Pin(Print, TEXT("execute"))), Expected);
	const FString GetName = Get->GetName();
	const FString PrintName = Print->GetName();
	// The class defaults are saved too: compiled first, they hold the new variable's default as a load does.
	FKismetEditorUtilities::CompileBlueprint(Blueprint);

	const FSorvanScopedTempDir Project("BlueprintGraphLinkOrder");
	ASSERT_TRUE(Project.IsValid());
	FPackageName::RegisterMountPoint(TEXT("/Game/"), Project.Path / TEXT("Content/"));
	TArray<FString> Files;
	UBlueprint* Current = Blueprint;
	// Each round saves and loads the Blueprint that the previous round loaded, so the order must
	// hold across repeated round trips.
	for (int32 Round = 0; Round < 3; ++Round)
	{
		FString Text;
		Current = SaveAndReload(Current, Text);
		ASSERT_NE(Current, nullptr) << "round " << Round;
		Files.Add(Text);
		UEdGraph* Graph = Current->UbergraphPages[0];
		UEdGraphNode* LoadedGet = Graph->FindNodeByName(GetName);
		UEdGraphNode* LoadedPrint = Graph->FindNodeByName(PrintName);
		ASSERT_TRUE(LoadedGet && LoadedPrint);
		EXPECT_TEXT_EQ(LinkOrder(Pin(LoadedGet, TEXT("bAlive"))), Expected) << "round " << Round;
		EXPECT_TEXT_EQ(LinkOrder(Pin(LoadedPrint, TEXT("execute"))), Expected) << "round " << Round;
	}
	// Saving a loaded Blueprint must reproduce the same file text every round.
	EXPECT_TEXT_EQ(Files[1], Files[0]);
	EXPECT_TEXT_EQ(Files[2], Files[1]);
}

TEST_F(FBlueprintGraphTest, ABigGraphLoadsBackWithEveryLinkAndSavesTheSameText)
{
	// Hundreds of nodes in one graph: names and links resolve through the lookups kept for big graphs.
	SorvanTestGraphs::FillPrintChain(EventGraph(), 300);
	// FillPrintChain was asked for 300 nodes and the graph holds exactly that many, so nothing
	// else is in it.
	ASSERT_EQ(EventGraph()->Nodes.Num(), 300);
	const FString Before = WithoutExportPaths(ExportWholeGraph(EventGraph()));
	int32 LinkCount = 0;
	for (const UEdGraphNode* Node : EventGraph()->Nodes)
	{
		for (const UEdGraphPin* Each : Node->Pins)
		{
			// Each link is counted once from each of its two pins.
			LinkCount += Each->LinkedTo.Num();
		}
	}
	// More than 400 link ends means a well-connected graph, so every link lookup after the load is
	// exercised.
	ASSERT_GT(LinkCount, 400);
	FKismetEditorUtilities::CompileBlueprint(Blueprint);

	const FSorvanScopedTempDir Project("BlueprintGraphBigGraph");
	ASSERT_TRUE(Project.IsValid());
	FPackageName::RegisterMountPoint(TEXT("/Game/"), Project.Path / TEXT("Content/"));
	FString FirstFile;
	UBlueprint* Loaded = SaveAndReload(Blueprint, FirstFile);
	ASSERT_NE(Loaded, nullptr);
	UEdGraph* Graph = Loaded->UbergraphPages[0];
	EXPECT_TEXT_EQ(WithoutExportPaths(ExportWholeGraph(Graph)), Before);
	int32 LoadedLinkCount = 0;
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		// The name lookup must return the node itself for every node of the loaded graph.
		EXPECT_EQ(Graph->FindNodeByName(Node->GetName()), Node);
		for (const UEdGraphPin* Each : Node->Pins)
		{
			LoadedLinkCount += Each->LinkedTo.Num();
			for (const UEdGraphPin* Other : Each->LinkedTo)
			{
				EXPECT_EQ(Other->GetOwningNode()->GetOuter(), Graph);
				// Each loaded link must be listed on both of its pins.
				EXPECT_TRUE(Other->LinkedTo.Contains(Each));
			}
		}
	}
	EXPECT_EQ(LoadedLinkCount, LinkCount);
	FString SecondFile;
	ASSERT_NE(SaveAndReload(Loaded, SecondFile), nullptr);
	// Saving the loaded copy again gives the same text as the first save.
	EXPECT_TEXT_EQ(SecondFile, FirstFile);
}

TEST_F(FBlueprintGraphTest, UndoRestoresTheUserPinListOfEditableNodesExactly)
{
	ASSERT_NE(GEditor, nullptr);
	UEdGraph* Function = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Heal")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph<UFunction>(Blueprint, Function, true, nullptr);
	UK2Node_FunctionEntry* Entry = Cast<UK2Node_FunctionEntry>(Function->Nodes[0].Get());
	ASSERT_NE(Entry, nullptr);
	UK2Node_FunctionResult* Result = Spawn<UK2Node_FunctionResult>(Function, 400, 0, [](UK2Node_FunctionResult*) {});
	UK2Node_CustomEvent* Event = Spawn<UK2Node_CustomEvent>(EventGraph(), 0, 0, [](UK2Node_CustomEvent* N) { N->CustomFunctionName = FName(TEXT("OnHeal")); });

	struct FCase
	{
		UK2Node_EditablePinBase* Node;
		EEdGraphPinDirection Direction;
	};
	// User pins are outputs on a function entry and a custom event but inputs on a function
	// result, so each node gets its own direction.
	const FCase Cases[] = {{Entry, EGPD_Output}, {Result, EGPD_Input}, {Event, EGPD_Output}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Case.Node->GetClass()->GetName()));
		UK2Node_EditablePinBase* Node = Case.Node;
		ASSERT_TRUE(Node->UserDefinedPins.IsEmpty());
		// Pin count before the edit, which undo must restore exactly.
		const int32 PinsBefore = Node->GetAllPins().Num();
		{
			FScopedTransaction Transaction(FText::FromString(TEXT("Add Parameter")));
			Node->Modify();
			Node->CreateUserDefinedPin(FName(TEXT("Amount")), MakeType(UEdGraphSchema_K2::PC_Int), Case.Direction);
		}
		ASSERT_EQ(Node->UserDefinedPins.Num(), 1);

		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_TRUE(Node->UserDefinedPins.IsEmpty());
		// Undo must clear the user pin description as well as the created pin.
		EXPECT_FALSE(Node->UserDefinedPinExists(FName(TEXT("Amount"))));
		EXPECT_EQ(Node->FindPin(TEXT("Amount")), nullptr);
		EXPECT_EQ(Node->GetAllPins().Num(), PinsBefore);

		ASSERT_TRUE(GEditor->RedoTransaction());
		ASSERT_EQ(Node->UserDefinedPins.Num(), 1);
		EXPECT_TEXT_EQ(Node->UserDefinedPins[0]->PinName, FName(TEXT("Amount")));
		ASSERT_NE(Node->FindPin(TEXT("Amount")), nullptr);
		// The restored pin's direction follows the node's rule for user pins.
		EXPECT_EQ(Node->FindPin(TEXT("Amount"))->Direction, Node->GetUserPinDirection(*Node->UserDefinedPins[0]));

		// Back to no user pins for the next node's transaction.
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_TRUE(Node->UserDefinedPins.IsEmpty());
	}
}

namespace
{
	// Returns the variable names of the construction script's root nodes, in root order.
	TArray<FString> RootNodeNames(const UBlueprint* Target)
	{
		TArray<FString> Names;
		for (const USCS_Node* Node : Target->SimpleConstructionScript->GetRootNodes())
		{
			Names.Add(Node->GetVariableName().ToString());
		}
		return Names;
	}
}

// A new actor Blueprint gets the engine's "DefaultSceneRoot" while nothing else can be its root;
// it goes when a scene component takes the root and comes back when that one is removed.
TEST_F(FBlueprintGraphTest, DefaultSceneRootStandsInWhileNothingElseIsTheRoot)
{
	ASSERT_NE(Blueprint->SimpleConstructionScript, nullptr);
	USimpleConstructionScript* SCS = Blueprint->SimpleConstructionScript;
	EXPECT_TEXT_EQ(FString::Join(RootNodeNames(Blueprint), TEXT(",")), TEXT("DefaultSceneRoot"));
	ASSERT_NE(SCS->DefaultSceneRootNode, nullptr);
	// The default root is a plain SceneComponent.
	EXPECT_TEXT_EQ(SCS->DefaultSceneRootNode->ComponentClass->GetName(), TEXT("SceneComponent"));

	// Components the editor adds under the default root stay under it; a new root replaces it and adopts its children.
	USCS_Node* Child = SCS->CreateNode(FindClass(TEXT("/Script/Engine.SphereComponent")), FName(TEXT("Trigger")));
	SCS->DefaultSceneRootNode->AddChildNode(Child);
	EXPECT_TEXT_EQ(FString::Join(RootNodeNames(Blueprint), TEXT(",")), TEXT("DefaultSceneRoot"));
	USCS_Node* Mesh = SCS->CreateNode(FindClass(TEXT("/Script/Engine.StaticMeshComponent")), FName(TEXT("Body")));
	SCS->AddNode(Mesh);
	EXPECT_TEXT_EQ(FString::Join(RootNodeNames(Blueprint), TEXT(",")), TEXT("Body"));
	EXPECT_TRUE(Mesh->GetChildNodes().Contains(Child));
	// Once replaced, the default root is no longer found by its name.
	EXPECT_EQ(SCS->FindSCSNode(FName(TEXT("DefaultSceneRoot"))), nullptr);

	// Removing the only other root brings DefaultSceneRoot back as the root.
	SCS->RemoveNode(Mesh);
	EXPECT_TEXT_EQ(FString::Join(RootNodeNames(Blueprint), TEXT(",")), TEXT("DefaultSceneRoot"));

	// A parent with a root of its own (native or from its Blueprint) leaves none to stand in for.
	UBlueprint* Character = MakeBlueprint(FindClass(TEXT("/Script/Engine.Character")), TEXT("BP_Hero"));
	EXPECT_EQ(Character->SimpleConstructionScript->GetRootNodes().Num(), 0);
	UBlueprint* Child2 = MakeBlueprint(Blueprint->GeneratedClass, TEXT("BP_ChildActor"));
	EXPECT_EQ(Child2->SimpleConstructionScript->GetRootNodes().Num(), 0);
}

// Undo and redo of a member edit bring the skeleton and generated classes along at once.
TEST_F(FBlueprintGraphTest, UndoAndRedoRefreshTheBlueprintsClasses)
{
	ASSERT_NE(GEditor, nullptr);
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Add Variable")));
		// The variable is added inside the transaction but compiled outside it, so undo must
		// update the classes without another compile call.
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Stamina")), MakeType(UEdGraphSchema_K2::PC_Int), TEXT("5")));
	}
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	ASSERT_NE(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Stamina")), nullptr);

	ASSERT_TRUE(GEditor->UndoTransaction());
	// Undo removes the property from both the skeleton class and the generated class.
	EXPECT_EQ(Blueprint->SkeletonGeneratedClass->FindPropertyByName(TEXT("Stamina")), nullptr);
	EXPECT_EQ(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Stamina")), nullptr);

	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_NE(Blueprint->SkeletonGeneratedClass->FindPropertyByName(TEXT("Stamina")), nullptr);
	EXPECT_NE(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Stamina")), nullptr);
}

// A structural change refreshes its Blueprint at once outside an edit batch; inside nested batches
// the Blueprint is only marked, and the outermost batch's end refreshes it once with every change.
TEST_F(FBlueprintGraphTest, AnEditBatchRefreshesEachBlueprintOnceAtItsEnd)
{
	// Counts the Blueprint's refreshes, so the exact number of refreshes can be checked.
	FSorvanBlueprintEventCounter Counter(Blueprint);
	const auto SkeletonHas = [this](const TCHAR* Name) { return Blueprint->SkeletonGeneratedClass->FindPropertyByName(FName(Name)) != nullptr; };

	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Alone")), MakeType(UEdGraphSchema_K2::PC_Int)));
	// Outside a batch, one structural change gives one immediate refresh.
	EXPECT_EQ(Counter.Refreshes, 1);
	EXPECT_TRUE(SkeletonHas(TEXT("Alone")));
	// Clearing the dirty flag lets the check inside the batch show that batched changes still mark
	// the package dirty.
	Blueprint->GetPackage()->SetDirtyFlag(false);
	{
		FScopedBlueprintEditBatch Outer;
		{
			FScopedBlueprintEditBatch Inner;
			ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("First")), MakeType(UEdGraphSchema_K2::PC_Int)));
		}
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Second")), MakeType(UEdGraphSchema_K2::PC_Boolean)));
		FBlueprintEditorUtils::RenameGraph(EventGraph(), TEXT("Renamed"));
		// Inside the batch nothing is refreshed yet: the skeleton lacks First, and the Blueprint
		// is marked dirty instead.
		EXPECT_EQ(Counter.Refreshes, 1);
		EXPECT_FALSE(SkeletonHas(TEXT("First")));
		EXPECT_EQ(Blueprint->Status, BS_Dirty);
		EXPECT_TRUE(Blueprint->GetPackage()->IsDirty());
	}
	// Closing the outer batch refreshes once for the variables and the rename together, taking the
	// count from 1 to 2.
	EXPECT_EQ(Counter.Refreshes, 2);
	EXPECT_TRUE(SkeletonHas(TEXT("First")));
	EXPECT_TRUE(SkeletonHas(TEXT("Second")));
	EXPECT_FALSE(FScopedBlueprintEditBatch::IsOpen());
}

// A member name is taken by a variable, by any graph of the Blueprint (a nested one too), by a
// component or by the parent class, letter case aside; the graph list names each graph once, in
// the order of the Blueprint's lists, also when a graph sits in two of them or nests in a loop.
TEST_F(FBlueprintGraphTest, MemberNamesAreTakenByEveryKindOfMemberAndEachGraphIsListedOnce)
{
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Health")), MakeType(UEdGraphSchema_K2::PC_Int)));
	UEdGraph* Function = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("DoThing")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph<UClass>(Blueprint, Function, true, nullptr);
	UEdGraph* Nested = FBlueprintEditorUtils::CreateNewGraph(Function, FName(TEXT("InnerCollapsed")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	Function->SubGraphs.Add(Nested);
	USCS_Node* Component = Blueprint->SimpleConstructionScript->CreateNode(FindClass(TEXT("/Script/Engine.SceneComponent")), FName(TEXT("Pivot")));
	Blueprint->SimpleConstructionScript->AddNode(Component);

	struct FNameCase
	{
		const TCHAR* Name;
		bool bTaken;
	};
	// The taken names include case variants, a nested graph, the event graph, a component and the
	// parent's RootComponent. "Stamina" and "DoThing_1" must still be free.
	const FNameCase Cases[] = {
		{TEXT("Health"), true},
		{TEXT("HEALTH"), true},
		{TEXT("dothing"), true},
		{TEXT("InnerCollapsed"), true},
		{TEXT("EventGraph"), true},
		{TEXT("Pivot"), true},
		{TEXT("RootComponent"), true},
		{TEXT("Stamina"), false},
		{TEXT("DoThing_1"), false},
	};
	for (const FNameCase& Case : Cases)
	{
		EXPECT_EQ(FBlueprintEditorUtils::IsNameTaken(Blueprint, FName(Case.Name)), Case.bTaken) << TCHAR_TO_UTF8(Case.Name);
	}

	// Listed twice (an event graph is also an ubergraph page) and nested in a loop: once each.
	Blueprint->EventGraphs.Add(EventGraph());
	// Makes Function and Nested contain each other, so the graph walk has to stop on a graph it
	// already listed.
	Nested->SubGraphs.Add(Function);
	TArray<UEdGraph*> Expected;
	// Expected order: the function graphs in list order with Nested right after Function, then the
	// event graph once.
	for (UEdGraph* Graph : Blueprint->FunctionGraphs)
	{
		Expected.Add(Graph);
		if (Graph == Function)
		{
			Expected.Add(Nested);
		}
	}
	Expected.Add(EventGraph());
	TArray<UEdGraph*> Graphs;
	Blueprint->GetAllGraphs(Graphs);
	EXPECT_EQ(Graphs, Expected);
	// Removes the loop and the duplicate entry again, so later code does not walk a cyclic graph
	// list.
	Nested->SubGraphs.Reset();
	Blueprint->EventGraphs.Reset();
}

// A class rebuilt by every compile lists its variables in their declared order each time, the ones
// added between compiles at the end, and every one once.
// A Blueprint of many variables finds them by name through an index: whatever changes the list
// (additions through the editor or straight into the list, a rename, a removal, undo and redo) is
// found as the list now is.
TEST_F(FBlueprintGraphTest, VariablesOfABigBlueprintAreFoundAsTheListNowIs)
{
	// The indexed lookup is compared with a linear walk of NewVariables, so after each change both
	// must give the same index.
	const auto Index = [this](const TCHAR* Name) { return FBlueprintEditorUtils::FindNewVariableIndex(Blueprint, FName(Name)); };
	const auto Expect = [this, &Index](const TCHAR* Name, bool bPresent)
	{
		const int32 Found = Index(Name);
		const int32 Walked = Blueprint->NewVariables.IndexOfByPredicate([Name](const FBPVariableDescription& Variable) { return Variable.VarName == FName(Name); });
		EXPECT_EQ(Found, Walked) << TCHAR_TO_UTF8(Name);
		EXPECT_EQ(Found != INDEX_NONE, bPresent) << TCHAR_TO_UTF8(Name);
	};
	for (int32 Made = 0; Made < 40; ++Made)
	{
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(*FString::Printf(TEXT("Var_%d"), Made)), MakeType(UEdGraphSchema_K2::PC_Int)));
	}
	Expect(TEXT("Var_0"), true);
	// Found even with a lowercase name, because FName comparison ignores case.
	Expect(TEXT("var_39"), true);
	Expect(TEXT("Var_40"), false);
	FBPVariableDescription Direct = Blueprint->NewVariables[0];
	Direct.VarName = FName(TEXT("Direct"));
	// Appended straight into the list without the editor, yet it must still be found.
	Blueprint->NewVariables.Add(Direct);
	Expect(TEXT("Direct"), true);

	FBlueprintEditorUtils::RenameMemberVariable(Blueprint, FName(TEXT("Var_3")), FName(TEXT("Renamed")));
	Expect(TEXT("Var_3"), false);
	Expect(TEXT("Renamed"), true);
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Remove")));
		// Removed inside a transaction, so undo and redo below can bring it back and remove it
		// again.
		FBlueprintEditorUtils::RemoveMemberVariable(Blueprint, FName(TEXT("Var_10")));
	}
	Expect(TEXT("Var_10"), false);
	// Var_11 has moved down one place since the removal; comparing with the walk checks that the
	// new index is found.
	Expect(TEXT("Var_11"), true);
	Expect(TEXT("Direct"), true);
	ASSERT_TRUE(GEditor->UndoTransaction());
	Expect(TEXT("Var_10"), true);
	Expect(TEXT("Var_11"), true);
	ASSERT_TRUE(GEditor->RedoTransaction());
	Expect(TEXT("Var_10"), false);
	Expect(TEXT("Var_39"), true);

	// A rename the index was not told of shows when the old name is looked up, which looks again.
	ASSERT_TRUE(Blueprint->NewVariables[20].VarName == FName(TEXT("Var_21")));
	Blueprint->NewVariables[20].VarName = FName(TEXT("Untold"));
	Expect(TEXT("Var_21"), false);
	Expect(TEXT("Untold"), true);
}

TEST_F(FBlueprintGraphTest, RebuiltClassesListTheirVariablesInDeclaredOrder)
{
	TArray<FName> Declared;
	for (const TCHAR* Name : {TEXT("Alpha"), TEXT("Beta"), TEXT("Gamma")})
	{
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(Name), MakeType(UEdGraphSchema_K2::PC_Int)));
		Declared.Add(FName(Name));
	}
	for (int32 Compile = 0; Compile < 3; ++Compile)
	{
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		TArray<FName> Own;
		// Walks the generated class's own properties in chain order and keeps only the declared
		// names, so any other property is ignored.
		for (FField* Field = Blueprint->GeneratedClass->ChildProperties; Field; Field = Field->Next)
		{
			if (Declared.Contains(Field->GetFName()))
			{
				Own.Add(Field->GetFName());
			}
		}
		EXPECT_EQ(Own, Declared) << "compile " << Compile;
		const FName Added(*FString::Printf(TEXT("Added_%d"), Compile));
		// Each compile is followed by one new variable, so the next compile must list it after the
		// others, as in Alpha, Beta, Gamma, Added_0.
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, Added, MakeType(UEdGraphSchema_K2::PC_Boolean)));
		Declared.Add(Added);
	}
}
