#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * DoOnce MultiInput: several "<Letter> In" execution inputs, each with its "<Letter> Out"; only the
 * first input met runs its output until "Reset In" (which runs "Reset Out").
 */
class UK2Node_DoOnceMultiInput : public UK2Node
{
	DECLARE_CLASS(UK2Node_DoOnceMultiInput, UK2Node)
public:
	UK2Node_DoOnceMultiInput() = default;

	int32 NumAdditionalInputs = 0;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Utilities|Flow Control")); }
	/** "A In", "B Out", ...: the pair of the Index-th input. */
	static FName GetPinNameFor(int32 Index, bool bInput);
};
