#include "EdGraph/EdGraph.h"

#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphSchema.h"
#include "EngineStructs.h"
#include "Templates/Casts.h"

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
	// Names compare without case; comparing the interned names spares printing every node's name.
	const FName Wanted(*Name);
	for (UEdGraphNode* Node : Nodes)
	{
		if (Node && Node->GetFName() == Wanted)
		{
			return Node;
		}
	}
	return nullptr;
}
