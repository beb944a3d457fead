#pragma once

#include "CoreMinimal.h"
#include "K2Node_CallFunction.h"

/**
 * An interface message: calls an interface function on any object, doing nothing when the object
 * does not implement the interface. Its target is a plain object, not the interface.
 */
class UK2Node_Message : public UK2Node_CallFunction
{
	DECLARE_CLASS(UK2Node_Message, UK2Node_CallFunction)
public:
	UK2Node_Message() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};
