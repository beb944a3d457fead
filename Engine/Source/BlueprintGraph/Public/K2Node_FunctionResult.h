#pragma once

#include "CoreMinimal.h"
#include "K2Node_FunctionTerminator.h"

/** The return node of a function graph: its outputs are input pins. */
class UK2Node_FunctionResult : public UK2Node_FunctionTerminator
{
	DECLARE_CLASS(UK2Node_FunctionResult, UK2Node_FunctionTerminator)
public:
	UK2Node_FunctionResult() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual EEdGraphPinDirection GetUserPinDirection(const FUserPinInfo& Info) const override { (void)Info; return EGPD_Input; }
	virtual bool CanUserDeleteNode() const override { return true; }
	virtual bool CanDuplicateNode() const override { return true; }
	/** A paste brings a result only into a graph that has none left. */
	virtual bool CanPasteHere(const UEdGraph* TargetGraph) const override;
};
