#include "AnimationGraph.h"

#include "AnimationStateMachineGraph.h"
#include "AnimGraphNode_StateMachineBase.h"
#include "AnimGraphNodes.h"
#include "AnimStateNodes.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UAnimationGraph, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationGraph::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

UAnimGraphNode_Base* UAnimationGraph::FindSinkNode() const
{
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
	return Cast<UAnimGraphNode_StateMachineBase>(GetOuter());
}
