#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/** A reroute knot: one wildcard input passed to one output; takes the type of what it is wired to. */
class UK2Node_Knot : public UK2Node
{
	DECLARE_CLASS(UK2Node_Knot, UK2Node)
public:
	UK2Node_Knot() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;
	virtual bool IsNodePure() const override { return true; }
	UEdGraphPin* GetInputPin() const { return GetPinAt(0); }
	UEdGraphPin* GetOutputPin() const { return GetPinAt(1); }
	/** Gives this knot the type of what it is linked to (wildcard when nothing typed), and the knots chained to it the same. */
	void PropagatePinType();
};
