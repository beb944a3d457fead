/*
 * Adds, removes and renames the graphs, member variables and interfaces of a Blueprint for the
 * editor. Each edit first calls Modify on the objects it changes, so undo records the prior state.
 * Structural edits end in MarkBlueprintAsStructurallyModified, which dirties the Blueprint and
 * then either regenerates its skeleton class, reconstructs every node and broadcasts the change,
 * or, while an FScopedBlueprintEditBatch is open, queues the Blueprint once for the outermost
 * batch's destructor to replay. Name checks share IsNameTaken, which looks at variables, graphs,
 * construction-script nodes and parent-class members. The batch counter and queue are file-level
 * state, and a batch asserts that it is made on the game thread.
 */
#include "Kismet2/BlueprintEditorUtils.h"

#include "EdGraph/EdGraphSchema.h"
#include "EdGraphSchema_K2.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "K2Node_EditablePinBase.h"
#include "K2Node_Variable.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/GameThread.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtr.h"

namespace
{
	const UEdGraphSchema_K2* K2Schema()
	{
		// The K2 schema's class default object, cast without a runtime type check; it builds
		// terminators and marks entry nodes editable.
		return (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	}

	FBPVariableDescription* FindVariable(UBlueprint* Blueprint, const FName& Name)
	{
		// A null Blueprint also yields INDEX_NONE, so the result is null. The pointer goes into
		// NewVariables and becomes invalid when that array grows or shrinks.
		const int32 Index = FBlueprintEditorUtils::FindNewVariableIndex(Blueprint, Name);
		return Index == INDEX_NONE ? nullptr : &Blueprint->NewVariables[Index];
	}

	/**
	 * Whether a graph of the Blueprint, nested ones included, bears Name. The top-level graphs are
	 * compared where they are listed, so a batch that adds thousands of members does not list them
	 * all again for every name it checks; only graphs with sub-graphs need the full list.
	 */
	bool HasGraphNamed(const UBlueprint* Blueprint, const FName& Name)
	{
		// Set when a visited top-level graph has sub-graphs. A match returns before the scan
		// finishes, but then the answer is already true.
		bool bNested = false;
		auto AnyNamed = [&Name, &bNested](const TArray<TObjectPtr<UEdGraph>>& Graphs)
		{
			for (const UEdGraph* Graph : Graphs)
			{
				if (Graph && Graph->GetFName() == Name)
				{
					return true;
				}
				bNested |= Graph && Graph->SubGraphs.Num() > 0;
			}
			return false;
		};
		// Short-circuits at the first list holding a match, so later lists are never scanned.
		if (AnyNamed(Blueprint->FunctionGraphs) || AnyNamed(Blueprint->MacroGraphs) || AnyNamed(Blueprint->UbergraphPages) ||
			AnyNamed(Blueprint->DelegateSignatureGraphs) || AnyNamed(Blueprint->EventGraphs))
		{
			return true;
		}
		for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
		{
			if (AnyNamed(Interface.Graphs))
			{
				return true;
			}
		}
		// When no listed graph has sub-graphs, the code treats the full GetAllGraphs walk as
		// adding nothing and skips it.
		if (!bNested)
		{
			return false;
		}
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		return Graphs.ContainsByPredicate([&Name](const UEdGraph* Graph) { return Graph && Graph->GetFName() == Name; });
	}
}

UEdGraph* FBlueprintEditorUtils::CreateNewGraph(UObject* ParentScope, const FName& GraphName, TSubclassOf<UEdGraph> GraphClass, TSubclassOf<UEdGraphSchema> SchemaClass)
{
	// A null GraphClass falls back to plain UEdGraph.
	UClass* Class = GraphClass.Get() ? GraphClass.Get() : UEdGraph::StaticClass();
	FName Name = GraphName;
	// The name is replaced when none is given or when ParentScope already holds an object of that
	// name. Without a name, the unique name is based on "NewGraph".
	if (Name.IsNone() || StaticFindObjectFast(nullptr, ParentScope, Name) != nullptr)
	{
		Name = MakeUniqueObjectName(ParentScope, Class, GraphName.IsNone() ? FName(TEXT("NewGraph")) : GraphName);
	}
	// RF_Transactional lets later undo transactions record the graph.
	UEdGraph* Graph = NewObject<UEdGraph>(ParentScope, Class, Name, RF_Transactional);
	Graph->Schema = SchemaClass;
	return Graph;
}

void FBlueprintEditorUtils::AddFunctionGraphImpl(UBlueprint* Blueprint, UEdGraph* Graph, bool bIsUserCreated, const UFunction* Signature)
{
	if (Blueprint == nullptr || Graph == nullptr)
	{
		return;
	}
	// Modify comes before the Add, so undo restores the list without the graph.
	Blueprint->Modify();
	Blueprint->FunctionGraphs.Add(Graph);
	// Entry and result nodes are built from Signature; a null Signature gives terminators with no
	// signature pins.
	K2Schema()->CreateFunctionGraphTerminators(*Graph, Signature);
	if (bIsUserCreated)
	{
		K2Schema()->MarkFunctionEntryAsEditable(Graph, true);
	}
	MarkBlueprintAsStructurallyModified(Blueprint);
}

void FBlueprintEditorUtils::AddFunctionGraphImpl(UBlueprint* Blueprint, UEdGraph* Graph, bool bIsUserCreated, UClass* SignatureClass)
{
	// The signature is the function of SignatureClass that shares the graph's name. There is none
	// when the class is null or has no such function.
	const UFunction* Signature = SignatureClass ? SignatureClass->FindFunctionByName(Graph->GetFName()) : nullptr;
	AddFunctionGraphImpl(Blueprint, Graph, bIsUserCreated, Signature);
}

void FBlueprintEditorUtils::AddMacroGraph(UBlueprint* Blueprint, UEdGraph* Graph, bool bIsUserCreated, UClass* SignatureFromClass)
{
	if (Blueprint == nullptr || Graph == nullptr)
	{
		return;
	}
	Blueprint->Modify();
	Blueprint->MacroGraphs.Add(Graph);
	K2Schema()->CreateMacroGraphTerminators(*Graph, SignatureFromClass);
	if (bIsUserCreated)
	{
		K2Schema()->MarkFunctionEntryAsEditable(Graph, true);
	}
	MarkBlueprintAsStructurallyModified(Blueprint);
}

// Only appends the page. Unlike the function and macro adders, it does not mark the Blueprint
// modified.
void FBlueprintEditorUtils::AddUbergraphPage(UBlueprint* Blueprint, UEdGraph* Graph)
{
	if (Blueprint && Graph)
	{
		Blueprint->Modify();
		Blueprint->UbergraphPages.Add(Graph);
	}
}

void FBlueprintEditorUtils::AddDelegateSignatureGraph(UBlueprint* Blueprint, UEdGraph* Graph)
{
	if (Blueprint && Graph)
	{
		Blueprint->Modify();
		Blueprint->DelegateSignatureGraphs.Add(Graph);
		// The signature graph gets terminators without a signature and an editable entry.
		// Structural refresh is left to the caller.
		K2Schema()->CreateFunctionGraphTerminators(*Graph, (const UFunction*)nullptr);
		K2Schema()->MarkFunctionEntryAsEditable(Graph, true);
	}
}

void FBlueprintEditorUtils::RemoveGraph(UBlueprint* Blueprint, UEdGraph* GraphToRemove, EGraphRemoveFlags::Type Flags)
{
	if (Blueprint == nullptr || GraphToRemove == nullptr)
	{
		return;
	}
	Blueprint->Modify();
	GraphToRemove->Modify();
	// The graph is removed from every list, so the caller need not know which list held it. Remove
	// does nothing on lists that do not contain it.
	Blueprint->UbergraphPages.Remove(GraphToRemove);
	Blueprint->FunctionGraphs.Remove(GraphToRemove);
	Blueprint->MacroGraphs.Remove(GraphToRemove);
	Blueprint->DelegateSignatureGraphs.Remove(GraphToRemove);
	Blueprint->EventGraphs.Remove(GraphToRemove);
	for (FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
	{
		Interface.Graphs.Remove(GraphToRemove);
	}
	// A sub-graph is also unhooked from the graph that owns it.
	if (UEdGraph* OuterGraph = Cast<UEdGraph>(GraphToRemove->GetOuter()))
	{
		OuterGraph->Modify();
		OuterGraph->SubGraphs.Remove(GraphToRemove);
	}
	// Iterates a copy, so changes to Nodes during BreakAllNodeLinks do not disturb the loop.
	for (UEdGraphNode* Node : TArray<TObjectPtr<UEdGraphNode>>(GraphToRemove->Nodes))
	{
		if (Node)
		{
			Node->Modify();
			Node->BreakAllNodeLinks();
		}
	}
	GraphToRemove->MarkAsGarbage();
	// Without the Recompile flag, the Blueprint is neither dirtied nor refreshed here.
	if (Flags & EGraphRemoveFlags::Recompile)
	{
		MarkBlueprintAsStructurallyModified(Blueprint);
	}
}

void FBlueprintEditorUtils::RenameGraph(UEdGraph* Graph, const FString& NewNameStr)
{
	if (Graph == nullptr || NewNameStr.IsEmpty())
	{
		return;
	}
	Graph->Modify();
	// REN_DontCreateRedirectors: the old name leaves no redirector behind.
	Graph->Rename(*NewNameStr, nullptr, REN_DontCreateRedirectors);
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		// Terminators keep the graph's name in a struct property named FunctionReference. It is
		// found by reflection and set through FMemberReference; nodes without that property keep
		// their old reference.
		if (UK2Node_EditablePinBase* Terminator = Cast<UK2Node_EditablePinBase>(Node))
		{
			FProperty* Reference = Terminator->GetClass()->FindPropertyByName(FName(TEXT("FunctionReference")));
			if (FStructProperty* StructProperty = CastField<FStructProperty>(Reference))
			{
				FMemberReference* Member = StructProperty->ContainerPtrToValuePtr<FMemberReference>(Terminator);
				Terminator->Modify();
				Member->MemberName = FName(*NewNameStr);
			}
		}
	}
	if (UBlueprint* Blueprint = FindBlueprintForGraph(Graph))
	{
		MarkBlueprintAsStructurallyModified(Blueprint);
	}
}

UEdGraph* FBlueprintEditorUtils::GetDelegateSignatureGraphByName(UBlueprint* Blueprint, FName DelegateName)
{
	if (Blueprint)
	{
		for (UEdGraph* Graph : Blueprint->DelegateSignatureGraphs)
		{
			if (Graph && Graph->GetFName() == DelegateName)
			{
				return Graph;
			}
		}
	}
	return nullptr;
}

UBlueprint* FBlueprintEditorUtils::FindBlueprintForGraph(const UEdGraph* Graph)
{
	// Walks up the outer chain from the graph's outer, so a sub-graph nested in other graphs still
	// resolves to the nearest enclosing Blueprint.
	for (UObject* Current = Graph ? Graph->GetOuter() : nullptr; Current; Current = Current->GetOuter())
	{
		if (UBlueprint* Blueprint = Cast<UBlueprint>(Current))
		{
			return Blueprint;
		}
	}
	return nullptr;
}

UBlueprint* FBlueprintEditorUtils::FindBlueprintForGraphChecked(const UEdGraph* Graph)
{
	UBlueprint* Blueprint = FindBlueprintForGraph(Graph);
	// Asserts rather than returning null when no Blueprint encloses the graph.
	check(Blueprint);
	return Blueprint;
}

UBlueprint* FBlueprintEditorUtils::FindBlueprintForNode(const UEdGraphNode* Node)
{
	return Node ? FindBlueprintForGraph(Node->GetGraph()) : nullptr;
}

UBlueprint* FBlueprintEditorUtils::FindBlueprintForNodeChecked(const UEdGraphNode* Node)
{
	UBlueprint* Blueprint = FindBlueprintForNode(Node);
	check(Blueprint);
	return Blueprint;
}

bool FBlueprintEditorUtils::IsNameTaken(const UBlueprint* Blueprint, const FName& Name)
{
	// A null Blueprint takes no names, so FindUniqueKismetName returns the base name unchanged.
	if (Blueprint == nullptr)
	{
		return false;
	}
	// Variables and graphs are checked first. The construction script and parent-class properties
	// and functions follow.
	if (FindNewVariableIndex(Blueprint, Name) != INDEX_NONE || HasGraphNamed(Blueprint, Name))
	{
		return true;
	}
	if (Blueprint->SimpleConstructionScript && Blueprint->SimpleConstructionScript->FindSCSNode(Name))
	{
		return true;
	}
	return Blueprint->ParentClass && (Blueprint->ParentClass->FindPropertyByName(Name) || Blueprint->ParentClass->FindFunctionByName(Name));
}

// Tries the base name, then appends a counter. Example: when "Speed" and "Speed_0" are taken,
// "Speed_1" is returned. InScope is ignored.
FName FBlueprintEditorUtils::FindUniqueKismetName(const UBlueprint* InBlueprint, const FString& InBaseName, UStruct* InScope)
{
	(void)InScope;
	FName Candidate(*InBaseName);
	int32 Counter = 0;
	while (IsNameTaken(InBlueprint, Candidate))
	{
		Candidate = FName(*FString::Printf(TEXT("%s_%d"), *InBaseName, Counter++));
	}
	return Candidate;
}

void FBlueprintEditorUtils::RemoveNode(UBlueprint* Blueprint, UEdGraphNode* Node, bool bDontRecompile)
{
	if (Node == nullptr)
	{
		return;
	}
	if (UEdGraph* Graph = Node->GetGraph())
	{
		Graph->RemoveNode(Node, true);
	}
	// The node is marked as garbage even when it has no graph.
	Node->MarkAsGarbage();
	// bDontRecompile lets a caller that removes many nodes refresh once at the end, as
	// RemoveMemberVariable does.
	if (Blueprint && !bDontRecompile)
	{
		MarkBlueprintAsStructurallyModified(Blueprint);
	}
}

void FBlueprintEditorUtils::RefreshAllNodes(UBlueprint* Blueprint)
{
	if (Blueprint == nullptr)
	{
		return;
	}
	TArray<UEdGraph*> Graphs;
	Blueprint->GetAllGraphs(Graphs);
	for (UEdGraph* Graph : Graphs)
	{
		// Iterates a copy of Nodes, so changes to the node list during ReconstructNode do not
		// disturb the loop. Nodes already marked as garbage are skipped.
		for (UEdGraphNode* Node : TArray<TObjectPtr<UEdGraphNode>>(Graph->Nodes))
		{
			if (Node && IsValid(Node))
			{
				Node->ReconstructNode();
			}
		}
	}
}

// Dirties status and package only, with no skeleton regeneration or node refresh; used for flag
// and rep-notify edits.
void FBlueprintEditorUtils::MarkBlueprintAsModified(UBlueprint* Blueprint)
{
	if (Blueprint == nullptr)
	{
		return;
	}
	Blueprint->Status = BS_Dirty;
	Blueprint->MarkPackageDirty();
}

void FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(UBlueprint* Blueprint)
{
	if (Blueprint == nullptr)
	{
		return;
	}
	Blueprint->Status = BS_Dirty;
	Blueprint->MarkPackageDirty();
	// Dirtying happens at once, even inside a batch; only the costly refresh waits.
	if (FScopedBlueprintEditBatch::IsOpen())
	{
		FScopedBlueprintEditBatch::Defer(Blueprint);
		return;
	}
	// Nodes are reconstructed after the skeleton class is regenerated, so they rebuild against the
	// new class. Listeners hear of the change last.
	FKismetEditorUtilities::RegenerateSkeletonClass(Blueprint);
	RefreshAllNodes(Blueprint);
	Blueprint->BroadcastChanged();
}

namespace
{
	// Depth of nested open batches. It is changed only on the game thread, where the constructor
	// asserts.
	int32 GOpenEditBatches = 0;
	// Weak pointers, so a Blueprint destroyed during the batch is skipped instead of refreshed.
	TArray<TWeakObjectPtr<UBlueprint>> GDeferredStructuralChanges;
}

FScopedBlueprintEditBatch::FScopedBlueprintEditBatch()
{
	check(IsInGameThread());
	++GOpenEditBatches;
}

FScopedBlueprintEditBatch::~FScopedBlueprintEditBatch()
{
	// Only the outermost batch flushes. Example: with two nested batches, the inner destructor
	// drops the count from 2 to 1 and returns; the outer one drops it to 0 and replays the queue.
	if (--GOpenEditBatches > 0)
	{
		return;
	}
	// Taken out first: a refresh may make further structural changes, which then apply at once.
	const TArray<TWeakObjectPtr<UBlueprint>> Deferred = MoveTemp(GDeferredStructuralChanges);
	// Leaves the global empty whatever state MoveTemp left it in, so changes queued later start a
	// fresh list.
	GDeferredStructuralChanges.Reset();
	for (const TWeakObjectPtr<UBlueprint>& Entry : Deferred)
	{
		UBlueprint* Blueprint = Entry.Get();
		if (Blueprint && IsValid(Blueprint))
		{
			// The count is now zero, so this call refreshes at once instead of deferring again.
			FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
		}
	}
}

bool FScopedBlueprintEditBatch::IsOpen()
{
	return GOpenEditBatches > 0;
}

void FScopedBlueprintEditBatch::Defer(UBlueprint* Blueprint)
{
	// A linear scan keeps each Blueprint in the queue once, so many edits to it during a batch
	// cost one refresh.
	if (!GDeferredStructuralChanges.ContainsByPredicate([Blueprint](const TWeakObjectPtr<UBlueprint>& Entry) { return Entry.Get() == Blueprint; }))
	{
		GDeferredStructuralChanges.Add(Blueprint);
	}
}

int32 FBlueprintEditorUtils::FindNewVariableIndex(const UBlueprint* Blueprint, const FName& InName)
{
	return Blueprint ? Blueprint->IndexOfNewVariable(InName) : INDEX_NONE;
}

bool FBlueprintEditorUtils::AddMemberVariable(UBlueprint* Blueprint, const FName& NewVarName, const FEdGraphPinType& NewVarType, const FString& DefaultValue)
{
	// Returns false with nothing changed when the name is None, the type has no pin category or
	// the name is taken.
	if (Blueprint == nullptr || NewVarName.IsNone() || NewVarType.PinCategory.IsNone() || IsNameTaken(Blueprint, NewVarName))
	{
		return false;
	}
	Blueprint->Modify();
	FBPVariableDescription Variable;
	Variable.VarName = NewVarName;
	Variable.VarGuid = FGuid::NewGuid();
	Variable.VarType = NewVarType;
	// The display name is derived from the variable name; the flag passed tells whether the type
	// is boolean.
	Variable.FriendlyName = NameToDisplayString(NewVarName.ToString(), NewVarType.PinCategory == UEdGraphSchema_K2::PC_Boolean);
	Variable.Category = UEdGraphSchema_K2::VR_DefaultCategory;
	// New variables are editable and visible to Blueprints but not editable on placed instances.
	Variable.PropertyFlags = (uint64)(CPF_Edit | CPF_BlueprintVisible | CPF_DisableEditOnInstance);
	Variable.DefaultValue = DefaultValue;
	Blueprint->NewVariables.Add(Variable);
	MarkBlueprintAsStructurallyModified(Blueprint);
	return true;
}

void FBlueprintEditorUtils::RemoveVariableNodes(UBlueprint* Blueprint, const FName VarName)
{
	TArray<UK2Node_Variable*> Nodes;
	GetAllNodesOfClass(Blueprint, Nodes);
	for (UK2Node_Variable* Node : Nodes)
	{
		// Only nodes referring to the Blueprint's own variable are removed; same-named references
		// in another context stay.
		if (Node->VariableReference.IsSelfContext() && Node->GetVarName() == VarName)
		{
			// Removes each node without a refresh; the caller refreshes once.
			RemoveNode(Blueprint, Node, true);
		}
	}
}

void FBlueprintEditorUtils::RemoveMemberVariable(UBlueprint* Blueprint, const FName VarName)
{
	const int32 Index = FindNewVariableIndex(Blueprint, VarName);
	if (Index == INDEX_NONE)
	{
		return;
	}
	// Modify and the removal happen only after the variable is found, so a missing name leaves no
	// undo record.
	Blueprint->Modify();
	Blueprint->NewVariables.RemoveAt(Index);
	// Called after each change to the names in NewVariables, here after the removal and after a
	// rename.
	Blueprint->ForgetNewVariableNames();
	RemoveVariableNodes(Blueprint, VarName);
	MarkBlueprintAsStructurallyModified(Blueprint);
}

void FBlueprintEditorUtils::ReplaceVariableReferences(UBlueprint* Blueprint, const FName OldName, const FName NewName)
{
	TArray<UK2Node_Variable*> Nodes;
	GetAllNodesOfClass(Blueprint, Nodes);
	for (UK2Node_Variable* Node : Nodes)
	{
		// Matches on name alone, whatever the reference's context, unlike RemoveVariableNodes.
		if (Node->GetVarName() == OldName)
		{
			Node->Modify();
			Node->VariableReference.MemberName = NewName;
			// The value pin named after the variable is renamed with it, if the node has one.
			if (UEdGraphPin* ValuePin = Node->FindPin(OldName))
			{
				ValuePin->PinName = NewName;
			}
		}
	}
}

void FBlueprintEditorUtils::RenameMemberVariable(UBlueprint* Blueprint, const FName OldName, const FName NewName)
{
	FBPVariableDescription* Variable = FindVariable(Blueprint, OldName);
	// Does nothing when the variable is missing, the name is unchanged or the new name is taken by
	// any member.
	if (Variable == nullptr || OldName == NewName || IsNameTaken(Blueprint, NewName))
	{
		return;
	}
	Blueprint->Modify();
	Variable->VarName = NewName;
	Blueprint->ForgetNewVariableNames();
	Variable->FriendlyName = NameToDisplayString(NewName.ToString(), Variable->VarType.PinCategory == UEdGraphSchema_K2::PC_Boolean);
	ReplaceVariableReferences(Blueprint, OldName, NewName);
	MarkBlueprintAsStructurallyModified(Blueprint);
}

void FBlueprintEditorUtils::ChangeMemberVariableType(UBlueprint* Blueprint, const FName VariableName, const FEdGraphPinType& NewPinType)
{
	FBPVariableDescription* Variable = FindVariable(Blueprint, VariableName);
	if (Variable == nullptr || Variable->VarType == NewPinType)
	{
		return;
	}
	Blueprint->Modify();
	Variable->VarType = NewPinType;
	// The default text is cleared along with the type change. An identical type returns early and
	// keeps it.
	Variable->DefaultValue.Reset();
	MarkBlueprintAsStructurallyModified(Blueprint);
}

void FBlueprintEditorUtils::SetBlueprintVariableCategory(UBlueprint* Blueprint, const FName& VarName, const UStruct* InLocalVarScope, const FText& NewCategory, bool bDontRecompile)
{
	(void)InLocalVarScope;
	if (FBPVariableDescription* Variable = FindVariable(Blueprint, VarName))
	{
		Blueprint->Modify();
		// An empty category falls back to the default category. The local variable scope is
		// ignored.
		Variable->Category = NewCategory.IsEmpty() ? UEdGraphSchema_K2::VR_DefaultCategory : NewCategory;
		if (!bDontRecompile)
		{
			MarkBlueprintAsStructurallyModified(Blueprint);
		}
	}
}

FText FBlueprintEditorUtils::GetBlueprintVariableCategory(UBlueprint* Blueprint, const FName& VarName, const UStruct* InLocalVarScope)
{
	(void)InLocalVarScope;
	const FBPVariableDescription* Variable = FindVariable(Blueprint, VarName);
	return Variable ? Variable->Category : FText::GetEmpty();
}

void FBlueprintEditorUtils::SetBlueprintVariableRepNotifyFunc(UBlueprint* Blueprint, const FName& VarName, const FName& RepNotifyFunc)
{
	if (FBPVariableDescription* Variable = FindVariable(Blueprint, VarName))
	{
		Blueprint->Modify();
		Variable->RepNotifyFunc = RepNotifyFunc;
		if (RepNotifyFunc.IsNone())
		{
			// Clearing the function drops CPF_RepNotify but keeps CPF_Net, so the variable stays
			// replicated.
			Variable->PropertyFlags &= ~(uint64)CPF_RepNotify;
		}
		else
		{
			Variable->PropertyFlags |= (uint64)(CPF_Net | CPF_RepNotify);
		}
		MarkBlueprintAsModified(Blueprint);
	}
}

FName FBlueprintEditorUtils::GetBlueprintVariableRepNotifyFunc(UBlueprint* Blueprint, const FName& VarName)
{
	const FBPVariableDescription* Variable = FindVariable(Blueprint, VarName);
	return Variable ? Variable->RepNotifyFunc : NAME_None;
}

uint64* FBlueprintEditorUtils::GetBlueprintVariablePropertyFlags(UBlueprint* Blueprint, const FName& VarName)
{
	FBPVariableDescription* Variable = FindVariable(Blueprint, VarName);
	// Callers may change the flags through this pointer; it lasts until NewVariables grows or
	// shrinks.
	return Variable ? &Variable->PropertyFlags : nullptr;
}

void FBlueprintEditorUtils::SetBlueprintOnlyEditableFlag(UBlueprint* Blueprint, const FName& VarName, const bool bNewBlueprintOnlyEditable)
{
	if (FBPVariableDescription* Variable = FindVariable(Blueprint, VarName))
	{
		Blueprint->Modify();
		if (bNewBlueprintOnlyEditable)
		{
			Variable->PropertyFlags |= (uint64)CPF_DisableEditOnInstance;
		}
		else
		{
			Variable->PropertyFlags &= ~(uint64)CPF_DisableEditOnInstance;
		}
		MarkBlueprintAsModified(Blueprint);
	}
}

void FBlueprintEditorUtils::SetBlueprintPropertyReadOnlyFlag(UBlueprint* Blueprint, const FName& VarName, const bool bVariableReadOnly)
{
	if (FBPVariableDescription* Variable = FindVariable(Blueprint, VarName))
	{
		Blueprint->Modify();
		if (bVariableReadOnly)
		{
			Variable->PropertyFlags |= (uint64)CPF_BlueprintReadOnly;
		}
		else
		{
			Variable->PropertyFlags &= ~(uint64)CPF_BlueprintReadOnly;
		}
		MarkBlueprintAsModified(Blueprint);
	}
}

bool FBlueprintEditorUtils::ImplementNewInterface(UBlueprint* Blueprint, const FTopLevelAssetPath& InterfaceClassPathName)
{
	if (InterfaceClassPathName.IsNull())
	{
		return false;
	}
	const FString Path = InterfaceClassPathName.ToString();
	// An interface class already in memory is used; otherwise it is loaded without warnings, and a
	// failed load gives null, so the call below returns false.
	UClass* InterfaceClass = Cast<UClass>(StaticFindObject(UClass::StaticClass(), nullptr, *Path));
	if (InterfaceClass == nullptr)
	{
		InterfaceClass = Cast<UClass>(StaticLoadObject(UClass::StaticClass(), nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_Quiet));
	}
	return ImplementNewInterfaceClass(Blueprint, InterfaceClass);
}

bool FBlueprintEditorUtils::ImplementNewInterfaceClass(UBlueprint* Blueprint, UClass* InterfaceClass)
{
	// Returns false when the class is not an interface or the Blueprint already implements it.
	if (Blueprint == nullptr || InterfaceClass == nullptr || !InterfaceClass->HasAnyClassFlags(CLASS_Interface))
	{
		return false;
	}
	for (const FBPInterfaceDescription& Existing : Blueprint->ImplementedInterfaces)
	{
		if (Existing.Interface == InterfaceClass)
		{
			return false;
		}
	}
	Blueprint->Modify();
	FBPInterfaceDescription Description;
	Description.Interface = InterfaceClass;
	for (UFunction* Function : InterfaceClass->GetFunctions())
	{
		// Functions that can be events are implemented in the event graph; the others get a graph.
		if (Function == nullptr || UEdGraphSchema_K2::FunctionCanBePlacedAsEvent(Function) || IsNameTaken(Blueprint, Function->GetFName()))
		{
			continue;
		}
		// The graph's outer is the Blueprint. A function whose name is already taken is skipped
		// rather than renamed.
		UEdGraph* Graph = CreateNewGraph(Blueprint, Function->GetFName(), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		K2Schema()->CreateFunctionGraphTerminators(*Graph, Function);
		// Each interface graph gets a fresh GUID of its own.
		Graph->InterfaceGuid = FGuid::NewGuid();
		Description.Graphs.Add(Graph);
	}
	Blueprint->ImplementedInterfaces.Add(Description);
	MarkBlueprintAsStructurallyModified(Blueprint);
	return true;
}

void FBlueprintEditorUtils::RemoveInterface(UBlueprint* Blueprint, const FTopLevelAssetPath& InterfaceClassPathName, bool bPreserveFunctions)
{
	if (Blueprint == nullptr)
	{
		return;
	}
	for (int32 Index = 0; Index < Blueprint->ImplementedInterfaces.Num(); ++Index)
	{
		FBPInterfaceDescription& Description = Blueprint->ImplementedInterfaces[Index];
		// Interfaces are matched by their class path; entries with a null class are skipped.
		if (Description.Interface == nullptr || FTopLevelAssetPath(Description.Interface) != InterfaceClassPathName)
		{
			continue;
		}
		Blueprint->Modify();
		// Copied first: RemoveAt destroys the entry that Description refers to.
		TArray<TObjectPtr<UEdGraph>> Graphs = Description.Graphs;
		Blueprint->ImplementedInterfaces.RemoveAt(Index);
		for (UEdGraph* Graph : Graphs)
		{
			if (bPreserveFunctions)
			{
				// Kept graphs become ordinary function graphs; the rest are marked as garbage.
				Blueprint->FunctionGraphs.Add(Graph);
			}
			else if (Graph)
			{
				Graph->MarkAsGarbage();
			}
		}
		MarkBlueprintAsStructurallyModified(Blueprint);
		// Stops after the first match, since ImplementNewInterfaceClass never adds the same
		// interface twice.
		return;
	}
}
