#pragma once

#include "CoreMinimal.h"
#include "K2Node_CallFunction.h"

/** Parent: <Function>: calls the parent class's version of the function the graph overrides. */
class UK2Node_CallParentFunction : public UK2Node_CallFunction
{
	DECLARE_CLASS(UK2Node_CallParentFunction, UK2Node_CallFunction)
public:
	UK2Node_CallParentFunction() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};
