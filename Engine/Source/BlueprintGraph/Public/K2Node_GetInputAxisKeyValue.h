#pragma once

#include "CoreMinimal.h"
#include "InputCoreStructs.h"
#include "K2Node_CallFunction.h"

/** Get <Key>: the current axis value of one key (Actor's GetInputAxisKeyValue). */
class UK2Node_GetInputAxisKeyValue : public UK2Node_CallFunction
{
	DECLARE_CLASS(UK2Node_GetInputAxisKeyValue, UK2Node_CallFunction)
public:
	UK2Node_GetInputAxisKeyValue() = default;

	FKey InputAxisKey;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};
