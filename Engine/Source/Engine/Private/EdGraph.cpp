#include "EdGraph/EdGraph.h"

#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphSchema.h"
#include "EngineStructs.h"
#include "Templates/Casts.h"

#include <cstring>

using namespace UE::Engine::Private;

IMPLEMENT_CLASS(UEdGraph, TEXT("/Script/Engine"), CLASS_None)
void UEdGraph::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Schema"), &UEdGraph::Schema);
	R.Property(TEXT("Nodes"), &UEdGraph::Nodes);
	R.Property(TEXT("bEditable"), &UEdGraph::bEditable);
	R.Property(TEXT("bAllowDeletion"), &UEdGraph::bAllowDeletion);
	R.Property(TEXT("bAllowRenaming"), &UEdGraph::bAllowRenaming);
	R.Property(TEXT("SubGraphs"), &UEdGraph::SubGraphs);
	AddGuidProperty(R, TEXT("GraphGuid"), &UEdGraph::GraphGuid);
	AddGuidProperty(R, TEXT("InterfaceGuid"), &UEdGraph::InterfaceGuid);
}

void UEdGraph::PostInitProperties()
{
	Super::PostInitProperties();
	if (!HasAnyFlags(RF_ClassDefaultObject) && !GraphGuid.IsValid())
	{
		GraphGuid = FGuid::NewGuid();
	}
}

void UEdGraph::PostLoadPackageText(FOutputDevice* Warn)
{
	Super::PostLoadPackageText(Warn);
	TArray<UObject*> Nested;
	GetObjectsWithOuter(this, Nested, false);
	TSet<const UEdGraphNode*> Listed;
	Listed.Reserve(Nodes.Num());
	for (const UEdGraphNode* Node : Nodes)
	{
		Listed.Add(Node);
	}
	int32 Cleared = 0;
	for (UObject* Object : Nested)
	{
		UEdGraphNode* Node = Cast<UEdGraphNode>(Object);
		if (Node == nullptr || Node->IsGarbage() || Listed.Contains(Node))
		{
			continue;
		}
		while (Cleared < Nodes.Num() && Nodes[Cleared] != nullptr)
		{
			++Cleared;
		}
		if (Cleared < Nodes.Num())
		{
			Nodes[Cleared] = Node;
		}
		else
		{
			Nodes.Add(Node);
		}
	}
	UEdGraphNode::SettleLinksAfterLoad(*this, Warn);
}

const UEdGraphSchema* UEdGraph::GetSchema() const
{
	UClass* SchemaClass = Schema.Get();
	if (SchemaClass == nullptr)
	{
		return nullptr;
	}
	return (const UEdGraphSchema*)SchemaClass->GetDefaultObject();
}

void UEdGraph::AddNode(UEdGraphNode* NodeToAdd, bool bUserAction, bool bSelectNewNode)
{
	(void)bSelectNewNode;
	if (NodeToAdd == nullptr || Nodes.Contains(NodeToAdd))
	{
		return;
	}
	Modify();
	Nodes.Add(NodeToAdd);
	IndexAddedNode();
	FEdGraphEditAction Action;
	Action.Action = GRAPHACTION_AddNode;
	Action.Graph = this;
	Action.Nodes.Add(NodeToAdd);
	(void)bUserAction;
	NotifyGraphChanged(Action);
}

bool UEdGraph::RemoveNode(UEdGraphNode* NodeToRemove, bool bBreakAllLinks)
{
	if (NodeToRemove == nullptr)
	{
		return false;
	}
	Modify();
	const int32 Removed = Nodes.Remove(NodeToRemove);
	if (bBreakAllLinks)
	{
		// Both sides are recorded so undo restores the links on the surviving nodes too.
		NodeToRemove->Modify();
		for (UEdGraphPin* Pin : NodeToRemove->Pins)
		{
			for (UEdGraphPin* Other : Pin->LinkedTo)
			{
				if (Other && Other->GetOwningNodeUnchecked())
				{
					Other->GetOwningNodeUnchecked()->Modify();
				}
			}
		}
		NodeToRemove->BreakAllNodeLinks();
	}
	FEdGraphEditAction Action;
	Action.Action = GRAPHACTION_RemoveNode;
	Action.Graph = this;
	Action.Nodes.Add(NodeToRemove);
	NotifyGraphChanged(Action);
	return Removed > 0;
}

void UEdGraph::NotifyGraphChanged()
{
	FEdGraphEditAction Action;
	Action.Graph = this;
	NotifyGraphChanged(Action);
}

void UEdGraph::NotifyGraphChanged(const FEdGraphEditAction& Action)
{
	OnGraphChanged.Broadcast(Action);
}

UEdGraphNode* UEdGraph::FindNodeByName(const FString& Name) const
{
	// A name no object was ever given is in no graph either (and a look-up adds no name to the table).
	const FName Key(*Name, FNAME_Find);
	return Key.IsNone() ? nullptr : FindNodeByName(Key);
}

UEdGraphNode* UEdGraph::FindNodeByName(FName Name) const
{
	// Names compare without case; comparing the interned names spares printing every node's name.
	if (UEdGraphNode* Node = FindIndexedNode(Name))
	{
		return Node;
	}
	if (!IsNodeIndexCurrent())
	{
		RebuildNodeIndex();
		if (UEdGraphNode* Node = FindIndexedNode(Name))
		{
			return Node;
		}
	}
	// A name the index does not know may still have been given to a node since; misses are rare
	// (links to nodes that are gone), so they search the list itself.
	for (UEdGraphNode* Node : Nodes)
	{
		if (Node && Node->GetFName() == Name)
		{
			return Node;
		}
	}
	return nullptr;
}

UEdGraphNode* UEdGraph::FindIndexedNode(FName Name) const
{
	const int32* Index = NodesIndexed.Num() == Nodes.Num() ? NodeIndexByName.Find(Name) : nullptr;
	if (Index == nullptr)
	{
		return nullptr;
	}
	// The node still stands where the index saw it, under that name: no other node of the list can
	// have the name, since a graph's nodes are its inner objects and names are unique within an outer.
	// So a hit needs no comparison of the whole list, which resolving a big graph's links would make
	// thousands of times.
	UEdGraphNode* Node = Nodes[*Index];
	if (Node == nullptr || Node != NodesIndexed[*Index] || Node->GetFName() != Name)
	{
		// Moved, renamed or replaced since the index was built: the next search builds it again.
		NodesIndexed.Reset();
		return nullptr;
	}
	return Node;
}

bool UEdGraph::IsNodeIndexCurrent() const
{
	return NodesIndexed.Num() == Nodes.Num() && (Nodes.Num() == 0 || std::memcmp(NodesIndexed.GetData(), Nodes.GetData(), sizeof(UEdGraphNode*) * Nodes.Num()) == 0);
}

void UEdGraph::IndexAddedNode() const
{
	// An index in step with the list before the add takes the new last node as a rebuild would: a
	// graph made node by node then never builds its index whole at its first look-up. An index that
	// was not in step is left to the look-ups, which check it against the list.
	const int32 Last = Nodes.Num() - 1;
	if (NodesIndexed.Num() != Last)
	{
		return;
	}
	UEdGraphNode* Node = Nodes[Last];
	NodesIndexed.Add(Node);
	if (Node && !NodeIndexByName.Contains(Node->GetFName()))
	{
		NodeIndexByName.Add(Node->GetFName(), Last);
	}
}

void UEdGraph::RebuildNodeIndex() const
{
	// Nodes added at the end (a paste, a spawn) leave the entries of the others as they were: only the
	// new ones are indexed, so a look-up after each addition does not cost the whole graph again.
	// An index dropped as stale (NodesIndexed emptied) is built again whole.
	const bool bOnlyAppended = NodesIndexed.Num() > 0 && NodesIndexed.Num() <= Nodes.Num()
		&& std::memcmp(NodesIndexed.GetData(), Nodes.GetData(), sizeof(UEdGraphNode*) * NodesIndexed.Num()) == 0;
	if (!bOnlyAppended)
	{
		NodeIndexByName.Reset();
		NodesIndexed.Reset();
	}
	NodesIndexed.Reserve(Nodes.Num());
	for (int32 Index = NodesIndexed.Num(); Index < Nodes.Num(); ++Index)
	{
		UEdGraphNode* Node = Nodes[Index];
		NodesIndexed.Add(Node);
		if (Node && !NodeIndexByName.Contains(Node->GetFName()))
		{
			NodeIndexByName.Add(Node->GetFName(), Index);
		}
	}
}
