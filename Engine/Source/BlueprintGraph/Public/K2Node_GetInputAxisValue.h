#pragma once

#include "CoreMinimal.h"
#include "K2Node_CallFunction.h"

/** Get <Axis>: the current value of the project's input axis InputAxisName (Actor's GetInputAxisValue). */
class UK2Node_GetInputAxisValue : public UK2Node_CallFunction
{
	DECLARE_CLASS(UK2Node_GetInputAxisValue, UK2Node_CallFunction)
public:
	UK2Node_GetInputAxisValue() = default;

	FName InputAxisName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};
