#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Engine/Blueprint.h"
#include "Templates/SubclassOf.h"
#include "UObject/SoftObjectPath.h"

class UEdGraphSchema;

namespace EGraphRemoveFlags
{
	enum Type
	{
		None = 0x00000000,
		Recompile = 0x00000001,
		MarkTransient = 0x00000002,
		Default = Recompile | MarkTransient,
	};
}

/** Editing operations on Blueprints: graphs, members, interfaces, and marking for recompile. */
class FBlueprintEditorUtils
{
public:
	// Graphs

	static UEdGraph* CreateNewGraph(UObject* ParentScope, const FName& GraphName, TSubclassOf<UEdGraph> GraphClass, TSubclassOf<UEdGraphSchema> SchemaClass);
	/** Adds a function graph; makes its entry (and result) nodes; with a signature they follow it. */
	template <typename SignatureType>
	static void AddFunctionGraph(UBlueprint* Blueprint, UEdGraph* Graph, bool bIsUserCreated, SignatureType* SignatureFromObject)
	{
		AddFunctionGraphImpl(Blueprint, Graph, bIsUserCreated, SignatureFromObject);
	}
	static void AddMacroGraph(UBlueprint* Blueprint, UEdGraph* Graph, bool bIsUserCreated, UClass* SignatureFromClass);
	static void AddUbergraphPage(UBlueprint* Blueprint, UEdGraph* Graph);
	static void AddDelegateSignatureGraph(UBlueprint* Blueprint, UEdGraph* Graph);
	static void RemoveGraph(UBlueprint* Blueprint, UEdGraph* GraphToRemove, EGraphRemoveFlags::Type Flags = EGraphRemoveFlags::Default);
	static void RenameGraph(UEdGraph* Graph, const FString& NewNameStr);
	static UEdGraph* GetDelegateSignatureGraphByName(UBlueprint* Blueprint, FName DelegateName);
	static UBlueprint* FindBlueprintForGraph(const UEdGraph* Graph);
	static UBlueprint* FindBlueprintForGraphChecked(const UEdGraph* Graph);
	static UBlueprint* FindBlueprintForNode(const UEdGraphNode* Node);
	static UBlueprint* FindBlueprintForNodeChecked(const UEdGraphNode* Node);
	/** A member name free in the Blueprint ("Base", "Base_0", ...). */
	static FName FindUniqueKismetName(const UBlueprint* InBlueprint, const FString& InBaseName, UStruct* InScope = nullptr);
	/** True when Name is taken by a variable, graph, component or function of the Blueprint. */
	static bool IsNameTaken(const UBlueprint* Blueprint, const FName& Name);

	// Nodes

	static void RemoveNode(UBlueprint* Blueprint, UEdGraphNode* Node, bool bDontRecompile = false);
	static void RefreshAllNodes(UBlueprint* Blueprint);
	static void ReconstructAllNodes(UBlueprint* Blueprint) { RefreshAllNodes(Blueprint); }
	template <typename T>
	static void GetAllNodesOfClass(const UBlueprint* Blueprint, TArray<T*>& OutNodes)
	{
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		for (UEdGraph* Graph : Graphs)
		{
			Graph->GetNodesOfClass<T>(OutNodes);
		}
	}

	// Marking

	static void MarkBlueprintAsModified(UBlueprint* Blueprint);
	/**
	 * Members changed: the skeleton class is rebuilt and every node refreshed, then OnChanged is
	 * broadcast. Inside an FScopedBlueprintEditBatch that work waits for the batch's end.
	 */
	static void MarkBlueprintAsStructurallyModified(UBlueprint* Blueprint);

	// Variables

	static bool AddMemberVariable(UBlueprint* Blueprint, const FName& NewVarName, const FEdGraphPinType& NewVarType, const FString& DefaultValue = FString());
	static void RemoveMemberVariable(UBlueprint* Blueprint, const FName VarName);
	static void RenameMemberVariable(UBlueprint* Blueprint, const FName OldName, const FName NewName);
	static void ChangeMemberVariableType(UBlueprint* Blueprint, const FName VariableName, const FEdGraphPinType& NewPinType);
	static int32 FindNewVariableIndex(const UBlueprint* Blueprint, const FName& InName);
	static void SetBlueprintVariableCategory(UBlueprint* Blueprint, const FName& VarName, const UStruct* InLocalVarScope, const FText& NewCategory, bool bDontRecompile = false);
	static FText GetBlueprintVariableCategory(UBlueprint* Blueprint, const FName& VarName, const UStruct* InLocalVarScope);
	static void SetBlueprintVariableRepNotifyFunc(UBlueprint* Blueprint, const FName& VarName, const FName& RepNotifyFunc);
	static FName GetBlueprintVariableRepNotifyFunc(UBlueprint* Blueprint, const FName& VarName);
	static uint64* GetBlueprintVariablePropertyFlags(UBlueprint* Blueprint, const FName& VarName);
	static void SetBlueprintOnlyEditableFlag(UBlueprint* Blueprint, const FName& VarName, const bool bNewBlueprintOnlyEditable);
	static void SetBlueprintPropertyReadOnlyFlag(UBlueprint* Blueprint, const FName& VarName, const bool bVariableReadOnly);
	/** Points every variable node of the Blueprint that names OldName at NewName. */
	static void ReplaceVariableReferences(UBlueprint* Blueprint, const FName OldName, const FName NewName);
	/** Removes the variable nodes that read or write the variable. */
	static void RemoveVariableNodes(UBlueprint* Blueprint, const FName VarName);

	// Interfaces

	/** Adds the interface and a function graph per function it declares that is not an event. */
	static bool ImplementNewInterface(UBlueprint* Blueprint, const FTopLevelAssetPath& InterfaceClassPathName);
	/** Removes the interface; its function graphs become ordinary functions when bPreserveFunctions. */
	static void RemoveInterface(UBlueprint* Blueprint, const FTopLevelAssetPath& InterfaceClassPathName, bool bPreserveFunctions = false);

private:
	static bool ImplementNewInterfaceClass(UBlueprint* Blueprint, UClass* InterfaceClass);
	static void AddFunctionGraphImpl(UBlueprint* Blueprint, UEdGraph* Graph, bool bIsUserCreated, const UFunction* Signature);
	static void AddFunctionGraphImpl(UBlueprint* Blueprint, UEdGraph* Graph, bool bIsUserCreated, UClass* SignatureClass);
};

/**
 * Many edits applied as one, the way the editor queues Blueprints for compilation while it applies
 * them: inside the scope a structural change only marks its Blueprint dirty and notes it, and when
 * the outermost scope ends every noted Blueprint has its skeleton class rebuilt and its nodes
 * refreshed once. An edit inside the batch sees the members as edited but the skeleton class and
 * the nodes as they were before the batch. Game thread only.
 */
class FScopedBlueprintEditBatch
{
public:
	FScopedBlueprintEditBatch();
	~FScopedBlueprintEditBatch();

	FScopedBlueprintEditBatch(const FScopedBlueprintEditBatch&) = delete;
	FScopedBlueprintEditBatch& operator=(const FScopedBlueprintEditBatch&) = delete;

	/** True while a batch is open. */
	static bool IsOpen();
	/** Notes a structurally changed Blueprint for the end of the open batch. */
	static void Defer(UBlueprint* Blueprint);
};
