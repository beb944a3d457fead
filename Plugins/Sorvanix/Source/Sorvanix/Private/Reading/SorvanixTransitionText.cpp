#include "Reading/SorvanixTransitionText.h"

#include "AnimStateNodes.h"
#include "EdGraph/EdGraph.h"
#include "Shell/SorvanixUtils.h"

namespace
{
	FString EndStateName(const UAnimStateNodeBase* State)
	{
		return State ? State->GetStateName() : FString(TEXT("?"));
	}

	/** Whether the reader takes the two names for one: blanks and underscores alike, letter case ignored. */
	bool NamesReadAlike(const FString& A, const FString& B)
	{
		return SorvanixUtils::NormalizeGraphName(A).Equals(SorvanixUtils::NormalizeGraphName(B), ESearchCase::IgnoreCase);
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
	int32 Count = 0;
	int32 Position = 0;
	for (UAnimStateTransitionNode* Other : Transitions)
	{
		// Twins are counted as the reader matches them, so every written address resolves to its own transition.
		if (Other && NamesReadAlike(EndStateName(Other->GetPreviousState()), From) && NamesReadAlike(EndStateName(Other->GetNextState()), To))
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
	return BoundGraph ? FString::Printf(TEXT("%s/%s"), *MachineAddress, *BoundGraph->GetName()) : FString();
}
