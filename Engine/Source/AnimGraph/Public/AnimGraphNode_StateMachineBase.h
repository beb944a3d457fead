#pragma once

#include "CoreMinimal.h"
#include "AnimGraphNode_Base.h"
#include "Animation/AnimNodes.h"

class UAnimationStateMachineGraph;

/**
 * A state machine placed in an animation graph. Placing it makes its machine graph (with an entry
 * node) as a sub-graph of the graph it sits in; the node's title is the graph's name and renaming
 * the node renames the graph.
 */
class UAnimGraphNode_StateMachineBase : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_StateMachineBase, UAnimGraphNode_Base)
public:
	UAnimGraphNode_StateMachineBase();

	UAnimationStateMachineGraph* EditorStateMachineGraph = nullptr;

	virtual void PostPlacedNewNode() override;
	virtual void PostEditImport() override;
	virtual void DestroyNode() override;
	virtual void BeginDestroy() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
	virtual void OnRenameNode(const FString& NewName) override;
	FString GetStateMachineName() const;
};

class UAnimGraphNode_StateMachine : public UAnimGraphNode_StateMachineBase
{
	DECLARE_CLASS(UAnimGraphNode_StateMachine, UAnimGraphNode_StateMachineBase)
public:
	UAnimGraphNode_StateMachine() = default;
	FAnimNode_StateMachine Node;
};
