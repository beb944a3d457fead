#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * Set By-Ref Var: writes Value into the variable passed by reference to Target. Both pins are
 * wildcards that take the type of what is linked (Target first); a node that is rebuilt with
 * nothing typed linked keeps its type.
 */
class UK2Node_VariableSetRef : public UK2Node
{
	DECLARE_CLASS(UK2Node_VariableSetRef, UK2Node)
public:
	UK2Node_VariableSetRef() = default;

	static const FName TargetPinName;
	static const FName ValuePinName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;

private:
	void RefreshTypes(const FEdGraphPinType* Kept = nullptr);
};
