#pragma once

#include "CoreMinimal.h"
#include "K2Node_Variable.h"

/** Writes a variable and passes the new value on. */
class UK2Node_VariableSet : public UK2Node_Variable
{
	DECLARE_CLASS(UK2Node_VariableSet, UK2Node_Variable)
public:
	UK2Node_VariableSet() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	/** The output pin that carries the value just set. */
	UEdGraphPin* FindOutputPin() const;
};
