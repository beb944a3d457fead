#pragma once

#include "CoreMinimal.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"
#include "UObject/ObjectPtr.h"
#include "UObject/UObjectGlobals.h"
#include "Templates/Casts.h"

class UEdGraphNode;
class UEdGraphSchema;

/** What changed in a graph (told to listeners of NotifyGraphChanged). */
struct FEdGraphEditAction
{
	int32 Action = 0;
	class UEdGraph* Graph = nullptr;
	TSet<const UEdGraphNode*> Nodes;
};

enum EEdGraphActionType
{
	GRAPHACTION_Default = 0,
	GRAPHACTION_AddNode = 1 << 0,
	GRAPHACTION_SelectNode = 1 << 1,
	GRAPHACTION_RemoveNode = 1 << 2,
	GRAPHACTION_EditNode = 1 << 3,
};

/** A graph: its nodes in order, the graphs nested in it and the schema that rules it. */
class UEdGraph : public UObject
{
	DECLARE_CLASS(UEdGraph, UObject)
public:
	UEdGraph() = default;

	TSubclassOf<UEdGraphSchema> Schema;
	TArray<TObjectPtr<UEdGraphNode>> Nodes;
	bool bEditable = true;
	bool bAllowDeletion = true;
	bool bAllowRenaming = true;
	TArray<TObjectPtr<UEdGraph>> SubGraphs;
	FGuid GraphGuid;
	FGuid InterfaceGuid;

	const UEdGraphSchema* GetSchema() const;
	/** Adds a node made with this graph as outer. */
	void AddNode(UEdGraphNode* NodeToAdd, bool bUserAction = false, bool bSelectNewNode = true);
	/** Removes the node from the list (links broken); bBreakAllLinks false keeps them. */
	bool RemoveNode(UEdGraphNode* NodeToRemove, bool bBreakAllLinks = true);
	void NotifyGraphChanged();
	void NotifyGraphChanged(const FEdGraphEditAction& Action);

	template <typename NodeClass>
	void GetNodesOfClass(TArray<NodeClass*>& OutNodes) const
	{
		for (UEdGraphNode* Node : Nodes)
		{
			if (NodeClass* Typed = Cast<NodeClass>(Node))
			{
				OutNodes.Add(Typed);
			}
		}
	}
	/** The first node whose object name matches (letter case ignored). */
	UEdGraphNode* FindNodeByName(const FString& Name) const;
	UEdGraphNode* FindNodeByName(FName Name) const;

	/** Raised by NotifyGraphChanged. */
	TMulticastDelegate<void(const FEdGraphEditAction&)> OnGraphChanged;

	virtual void PostInitProperties() override;
	/**
	 * A package load: a node the file nests in this graph that its node list does not name (a node
	 * renamed in the file, whose old name the list still gives) is placed in the graph, where a
	 * cleared entry stood or at the end; then the links of the graph's nodes are settled.
	 */
	virtual void PostLoadPackageText(FOutputDevice* Warn) override;

private:
	/** Brings NodeIndexByName up to Nodes as they are now: the nodes added at the end since, or all of them. */
	void RebuildNodeIndex() const;
	/** Indexes the node AddNode just put at the end of Nodes, when the index was in step before it. */
	void IndexAddedNode() const;
	/** The node the index names, when it still stands where the index saw it under that name; else null. */
	UEdGraphNode* FindIndexedNode(FName Name) const;
	/** True while Nodes still equals the list the index was built from. */
	bool IsNodeIndexCurrent() const;

	/**
	 * Where each name first stands in Nodes as of NodesIndexed (the list it was built from): resolving a
	 * big graph's links looks up thousands of names.
	 */
	mutable TMap<FName, int32> NodeIndexByName;
	mutable TArray<UEdGraphNode*> NodesIndexed;
};

/** Creates a node in a graph the way schemas and spawners do: NewObject, then Finalize adds it, gives it a GUID and pins. */
template <typename NodeType>
struct FGraphNodeCreator
{
	explicit FGraphNodeCreator(UEdGraph& InGraph)
		: Graph(InGraph)
	{
		// Transactional from the start, so an open transaction records the node as created.
		Node = NewObject<NodeType>(&Graph, NAME_None, RF_Transactional);
	}
	NodeType* CreateNode(bool bSelectNewNode = true)
	{
		(void)bSelectNewNode;
		return Node;
	}
	NodeType* CreateUserInvokedNode(bool bSelectNewNode = true) { return CreateNode(bSelectNewNode); }
	void Finalize()
	{
		Graph.AddNode(Node, true, false);
		Node->CreateNewGuid();
		Node->PostPlacedNewNode();
		if (Node->Pins.Num() == 0)
		{
			Node->AllocateDefaultPins();
		}
	}

	UEdGraph& Graph;
	NodeType* Node = nullptr;
};
