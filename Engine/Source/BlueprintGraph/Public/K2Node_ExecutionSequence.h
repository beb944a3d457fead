#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/** Sequence: runs its outputs "then_0", "then_1", ... in order. */
class UK2Node_ExecutionSequence : public UK2Node
{
	DECLARE_CLASS(UK2Node_ExecutionSequence, UK2Node)
public:
	UK2Node_ExecutionSequence() = default;

	/** Number of outputs; kept in the node's text through its pins. */
	virtual void AllocateDefaultPins() override;
	virtual void ReconstructNode() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	void AddInputPin();
	void RemovePinFromExecutionNode(UEdGraphPin* TargetPin);
	static FName GetPinNameGivenIndex(int32 Index);
	int32 GetNumOutputs() const;

private:
	int32 NumOutputsOnRebuild = 2;
};
