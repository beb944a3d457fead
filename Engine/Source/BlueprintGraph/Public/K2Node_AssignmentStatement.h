#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * Assign: writes Value into the local variable linked to Variable, then continues. Both pins are
 * wildcards until linked; they take the type of the variable (or, before that, of the value).
 */
class UK2Node_AssignmentStatement : public UK2Node
{
	DECLARE_CLASS(UK2Node_AssignmentStatement, UK2Node)
public:
	UK2Node_AssignmentStatement() = default;

	static const FName VariablePinName;
	static const FName ValuePinName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetTooltipText() const override;
	/** Macro graphs only, like the local variables it writes. */
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;
	UEdGraphPin* GetVariablePin() const { return FindPin(VariablePinName, EGPD_Input); }
	UEdGraphPin* GetValuePin() const { return FindPin(ValuePinName, EGPD_Input); }

private:
	/** Gives both data pins the type of what is linked to them, or makes them wildcards again. */
	void PropagatePinType();
};
