/*
 * Implements the state machine node, which owns a state machine graph created inside itself and
 * keeps that graph listed in its parent graph's SubGraphs. Placing a new node creates the graph
 * with default nodes; pasting one repoints references that still name the copied node's graph,
 * then re-lists the graph and resolves links below it. Destroying the node, or tearing it down,
 * takes the graph out of the parent's list again. Titles and renames go through the graph's name.
 */
#include "AnimGraphNode_StateMachineBase.h"

#include "AnimationStateMachineGraph.h"
#include "AnimationStateMachineSchema.h"
#include "EdGraph/EdGraph.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

#define LOCTEXT_NAMESPACE "AnimGraphNode_StateMachine"

namespace AnimGraphPrivate
{
	void ResolveLinksBelow(UEdGraph* Graph);
	/** Points references into the subtree of OldRoot (a copied object) at the same objects below NewRoot (its pasted copy). */
	void RetargetCopiedReferences(UObject* NewRoot, UObject* OldRoot);
}

IMPLEMENT_CLASS(UAnimGraphNode_StateMachineBase, TEXT("/Script/AnimGraph"), CLASS_Abstract)
void UAnimGraphNode_StateMachineBase::StaticRegisterFields(FClassRegistrar& R)
{
	// The machine graph is registered as an instanced reference property.
	R.Property(TEXT("EditorStateMachineGraph"), &UAnimGraphNode_StateMachineBase::EditorStateMachineGraph, CPF_InstancedReference);
}

UAnimGraphNode_StateMachineBase::UAnimGraphNode_StateMachineBase()
{
	// Renaming is enabled because the name shown is the machine graph's name, changed through
	// OnRenameNode.
	bCanRenameNode = true;
}

void UAnimGraphNode_StateMachineBase::PostPlacedNewNode()
{
	// A node that already has a graph keeps it, so a second call adds no new graph.
	if (EditorStateMachineGraph != nullptr)
	{
		return;
	}
	// The graph is created with this node as owner, under a fixed starting name.
	EditorStateMachineGraph = Cast<UAnimationStateMachineGraph>(FBlueprintEditorUtils::CreateNewGraph(this, FName(TEXT("New State Machine")), UAnimationStateMachineGraph::StaticClass(), UAnimationStateMachineSchema::StaticClass()));
	if (EditorStateMachineGraph == nullptr)
	{
		return;
	}
	if (const UEdGraphSchema* Schema = EditorStateMachineGraph->GetSchema())
	{
		Schema->CreateDefaultNodesForGraph(*EditorStateMachineGraph);
	}
	if (UEdGraph* Parent = GetGraph())
	{
		// AddUnique keeps the parent's list free of duplicates if this runs again.
		Parent->SubGraphs.AddUnique(EditorStateMachineGraph);
	}
}

void UAnimGraphNode_StateMachineBase::PostEditImport()
{
	Super::PostEditImport();
	// A pasted node's text names the machine graph of the node it was copied from; take its own copy.
	if (EditorStateMachineGraph && !EditorStateMachineGraph->IsIn(this))
	{
		// RetargetCopiedReferences is passed the copied graph's owner as the old root, so
		// references under that node are moved to the matching objects under this one.
		AnimGraphPrivate::RetargetCopiedReferences(this, EditorStateMachineGraph->GetOuter());
	}
	if (EditorStateMachineGraph)
	{
		if (UEdGraph* Parent = GetGraph())
		{
			Parent->SubGraphs.AddUnique(EditorStateMachineGraph);
		}
		// Runs after the graph is listed in the parent, on the graph this node now holds.
		AnimGraphPrivate::ResolveLinksBelow(EditorStateMachineGraph);
	}
}

void UAnimGraphNode_StateMachineBase::DestroyNode()
{
	if (UEdGraph* Parent = GetGraph(); Parent && EditorStateMachineGraph)
	{
		// Modify records the parent for undo before its sub-graph list changes.
		Parent->Modify();
		Parent->SubGraphs.Remove(EditorStateMachineGraph);
	}
	Super::DestroyNode();
}

void UAnimGraphNode_StateMachineBase::BeginDestroy()
{
	UEdGraph* Parent = GetGraph();
	// A parent already marked garbage, or one that no longer lists the graph, is left untouched.
	if (Parent && !Parent->IsGarbage() && EditorStateMachineGraph && Parent->SubGraphs.Contains(EditorStateMachineGraph))
	{
		Parent->Modify();
		Parent->SubGraphs.Remove(EditorStateMachineGraph);
	}
	Super::BeginDestroy();
}

FString UAnimGraphNode_StateMachineBase::GetStateMachineName() const
{
	// Without a graph the name is "(null)", which also shows in every title.
	return EditorStateMachineGraph ? EditorStateMachineGraph->GetName() : FString(TEXT("(null)"));
}

FText UAnimGraphNode_StateMachineBase::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	if (TitleType == ENodeTitleType::MenuTitle)
	{
		return LOCTEXT("StateMachine", "State Machine");
	}
	if (TitleType == ENodeTitleType::FullTitle)
	{
		// For a graph named Locomotion the full title is Locomotion on one line and State Machine
		// on the next.
		return FText::FromString(GetStateMachineName() + TEXT("\nState Machine"));
	}
	return FText::FromString(GetStateMachineName());
}

FText UAnimGraphNode_StateMachineBase::GetMenuCategory() const
{
	return LOCTEXT("StateMachines", "Animation|State Machines");
}

void UAnimGraphNode_StateMachineBase::OnRenameNode(const FString& NewName)
{
	// Renames the graph rather than storing a separate node name, so titles follow at once.
	FBlueprintEditorUtils::RenameGraph(EditorStateMachineGraph, NewName);
}

IMPLEMENT_CLASS(UAnimGraphNode_StateMachine, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_StateMachine::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Node"), &UAnimGraphNode_StateMachine::Node, CPF_Edit);
}

#undef LOCTEXT_NAMESPACE
