/*
 * Registers the reflected fields of the animation graph classes and supplies their lookups and a
 * load-time name check. Each graph subclass registers its result-node or entry-node pointer for
 * reflection, while the base animation graph registers none. After a machine graph's text loads,
 * its states and conduits are scanned in node order, and name clashes are reported to the given
 * output device.
 */
#include "AnimationGraph.h"

#include "AnimationStateMachineGraph.h"
#include "AnimGraphNode_StateMachineBase.h"
#include "AnimGraphNodes.h"
#include "AnimStateNodes.h"
#include "Misc/OutputDevice.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UAnimationGraph, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationGraph::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

UAnimGraphNode_Base* UAnimationGraph::FindSinkNode() const
{
	// Scans in node order, so if several nodes report themselves as sinks, the earliest in Nodes
	// wins; nodes that are not animation nodes are skipped.
	for (UEdGraphNode* Node : Nodes)
	{
		UAnimGraphNode_Base* AnimNode = Cast<UAnimGraphNode_Base>(Node);
		if (AnimNode && AnimNode->IsSinkNode())
		{
			return AnimNode;
		}
	}
	return nullptr;
}

IMPLEMENT_CLASS(UAnimationStateGraph, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationStateGraph::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("MyResultNode"), &UAnimationStateGraph::MyResultNode);
}

IMPLEMENT_CLASS(UAnimationTransitionGraph, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationTransitionGraph::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("MyResultNode"), &UAnimationTransitionGraph::MyResultNode);
}

IMPLEMENT_CLASS(UAnimationCustomTransitionGraph, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationCustomTransitionGraph::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("MyResultNode"), &UAnimationCustomTransitionGraph::MyResultNode);
}

IMPLEMENT_CLASS(UAnimationStateMachineGraph, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationStateMachineGraph::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("EntryNode"), &UAnimationStateMachineGraph::EntryNode);
}

UAnimGraphNode_StateMachineBase* UAnimationStateMachineGraph::GetOwnerMachineNode() const
{
	// Yields nullptr when the graph's outer is not a state-machine node.
	return Cast<UAnimGraphNode_StateMachineBase>(GetOuter());
}

void UAnimationStateMachineGraph::PostLoadPackageText(FOutputDevice* Warn)
{
	Super::PostLoadPackageText(Warn);
	// Maps each name to the first spelling seen. FString keys compare without letter case, so
	// "Idle" followed by "idle" logs "Idle and idle", with the earlier spelling first.
	TMap<FString, FString> First;
	for (const UEdGraphNode* Node : Nodes)
	{
		const UAnimStateNodeBase* State = Cast<UAnimStateNodeBase>(Node);
		// A transition's rule graph bears a generated name: only states and conduits are named by the user.
		if (State == nullptr || State->IsA<UAnimStateTransitionNode>() || State->GetBoundGraph() == nullptr)
		{
			continue;
		}
		const FString Name = State->GetStateName();
		if (const FString* Earlier = First.Find(Name))
		{
			Warn->Logf(ELogVerbosity::Display, TEXT("%s: the states %s and %s share one name, letter case aside; the tools find only the first and refuse to make such a pair"),
				*GetPathName(), **Earlier, *Name);
		}
		else
		{
			// Only the first name of a clashing group is stored, so a later "IDLE" is also
			// reported against "Idle".
			First.Add(Name, Name);
		}
	}
}
