#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"

class UAnimStateEntryNode;
class UAnimGraphNode_StateMachineBase;

/** The graph of a state machine: an entry node, states, conduits, aliases and transitions. */
class UAnimationStateMachineGraph : public UEdGraph
{
	DECLARE_CLASS(UAnimationStateMachineGraph, UEdGraph)
public:
	UAnimationStateMachineGraph() = default;

	UAnimStateEntryNode* EntryNode = nullptr;

	/** The state-machine node that owns this graph. */
	UAnimGraphNode_StateMachineBase* GetOwnerMachineNode() const;
	/** Tells Warn of states (or conduits) whose names are one to the tools, which refuse to make such a pair. */
	virtual void PostLoadPackageText(FOutputDevice* Warn) override;
};
