/*
 * Builds path-like addresses for animation state machine parts: a transition as From->To, numbered
 * when end state names repeat, and a state's bound graph, each under the machine's address.
 */
#include "SorvanixTransitionText.h"

#include "AnimStateNodes.h"
#include "EdGraph/EdGraph.h"

namespace
{
	FString EndStateName(const UAnimStateNodeBase* State)
	{
		return State ? State->GetStateName() : FString(TEXT("?"));
	}
}

FString MakeTransitionAddress(const FString& MachineAddress, UAnimStateTransitionNode* Transition, const TArray<UAnimStateTransitionNode*>& Transitions)
{
	if (Transition == nullptr)
	{
		return FString();
	}
	const FString From = EndStateName(Transition->GetPreviousState());
	const FString To = EndStateName(Transition->GetNextState());
	// Example: two Idle->Run transitions (names compared ignoring case) give Idle->Run#1 and
	// Idle->Run#2 by list order; a transition absent from the list keeps Position 0.
	int32 Count = 0;
	int32 Position = 0;
	for (UAnimStateTransitionNode* Other : Transitions)
	{
		if (Other && EndStateName(Other->GetPreviousState()).Equals(From, ESearchCase::IgnoreCase) && EndStateName(Other->GetNextState()).Equals(To, ESearchCase::IgnoreCase))
		{
			++Count;
			if (Other == Transition)
			{
				Position = Count;
			}
		}
	}
	FString Text = FString::Printf(TEXT("%s->%s"), *From, *To);
	if (Count > 1)
	{
		Text += FString::Printf(TEXT("#%d"), Position);
	}
	return MachineAddress.IsEmpty() ? Text : MachineAddress + TEXT("/") + Text;
}

FString MakeStateGraphAddress(const FString& MachineAddress, const UAnimStateNodeBase* StateNode)
{
	const UEdGraph* BoundGraph = StateNode ? StateNode->GetBoundGraph() : nullptr;
	// Empty when there is no state or bound graph.
	return BoundGraph ? FString::Printf(TEXT("%s/%s"), *MachineAddress, *BoundGraph->GetName()) : FString();
}
