/*
 * Declares the Branch node; its pins come from AllocateDefaultPins, and the two accessors find the
 * condition input and the else output by the schema's standard pin names and their direction.
 */
#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/** Branch: runs "then" or "else" by a condition. */
class UK2Node_IfThenElse : public UK2Node
{
	DECLARE_CLASS(UK2Node_IfThenElse, UK2Node)
public:
	UK2Node_IfThenElse() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetTooltipText() const override;
	UEdGraphPin* GetConditionPin() const { return FindPin(UEdGraphSchema_K2::PN_Condition, EGPD_Input); }
	UEdGraphPin* GetElsePin() const { return FindPin(UEdGraphSchema_K2::PN_Else, EGPD_Output); }
};
