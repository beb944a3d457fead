#pragma once

#include "CoreMinimal.h"
#include "K2Node_ExecutionSequence.h"

/**
 * MultiGate: each run goes out of the next of its outputs "Out_0", "Out_1", ... (in order or at
 * random, looping on request); "Reset" starts over from "StartIndex".
 */
class UK2Node_MultiGate : public UK2Node_ExecutionSequence
{
	DECLARE_CLASS(UK2Node_MultiGate, UK2Node_ExecutionSequence)
public:
	UK2Node_MultiGate() = default;

	static const FName ResetPinName;
	static const FName IsRandomPinName;
	static const FName LoopPinName;
	static const FName StartIndexPinName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FName GetOutputPinNameGivenIndex(int32 Index) const override;
	virtual FText GetOutputPinFriendlyName(int32 Index) const override;
};
