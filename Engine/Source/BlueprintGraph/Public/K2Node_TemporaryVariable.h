#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * A local variable of a macro: one output pin of VariableType that reads the value and that
 * assignment nodes write. A persistent one keeps its value from one run of the macro to the next
 * (the state of DoOnce, Gate and FlipFlop); a plain one lives for a single run.
 */
class UK2Node_TemporaryVariable : public UK2Node
{
	DECLARE_CLASS(UK2Node_TemporaryVariable, UK2Node)
public:
	UK2Node_TemporaryVariable() = default;

	static const FName VariablePinName;

	FEdGraphPinType VariableType;
	bool bIsPersistent = false;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetTooltipText() const override;
	virtual bool IsNodePure() const override { return true; }
	/** Macro graphs only: elsewhere nothing would give the variable its storage. */
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;
	UEdGraphPin* GetVariablePin() const { return FindPin(VariablePinName, EGPD_Output); }
};
