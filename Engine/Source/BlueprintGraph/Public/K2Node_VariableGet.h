#pragma once

#include "CoreMinimal.h"
#include "K2Node_Variable.h"

/** Reads a variable; pure. */
class UK2Node_VariableGet : public UK2Node_Variable
{
	DECLARE_CLASS(UK2Node_VariableGet, UK2Node_Variable)
public:
	UK2Node_VariableGet() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return true; }
};
