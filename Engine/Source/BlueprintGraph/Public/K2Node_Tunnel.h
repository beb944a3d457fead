#pragma once

#include "CoreMinimal.h"
#include "K2Node_EditablePinBase.h"

/** The "Inputs"/"Outputs" node of a macro or collapsed graph: it passes pins in or out of the graph. */
class UK2Node_Tunnel : public UK2Node_EditablePinBase
{
	DECLARE_CLASS(UK2Node_Tunnel, UK2Node_EditablePinBase)
public:
	UK2Node_Tunnel() = default;

	/** Set on the entry tunnel (its pins are outputs into the graph). */
	bool bCanHaveInputs = false;
	/** Set on the exit tunnel (its pins are inputs out of the graph). */
	bool bCanHaveOutputs = false;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual EEdGraphPinDirection GetUserPinDirection(const FUserPinInfo& Info) const override;
	/** A macro's or collapsed graph's entry and exit belong to the graph: neither deleted nor copied. */
	virtual bool CanUserDeleteNode() const override { return false; }
	virtual bool CanDuplicateNode() const override { return false; }
};
