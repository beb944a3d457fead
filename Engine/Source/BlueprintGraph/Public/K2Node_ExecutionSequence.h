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
	/** The name of the output at Index: "then_<Index>" here, "Out_<Index>" on a MultiGate. */
	virtual FName GetOutputPinNameGivenIndex(int32 Index) const { return GetPinNameGivenIndex(Index); }
	/** The label of the output at Index ("Then 0"). */
	virtual FText GetOutputPinFriendlyName(int32 Index) const;
	int32 GetNumOutputs() const;

protected:
	/** The numbered outputs, as many as the node had when it was last rebuilt (two at least). */
	void CreateOutputPins();

private:
	int32 NumOutputsOnRebuild = 2;
};
