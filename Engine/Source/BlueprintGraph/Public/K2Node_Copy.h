#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * Copy: a copy of the value passed in (by reference), so later changes to the original do not
 * reach it. Both pins are wildcards that take the type of what is linked; a node that is rebuilt
 * with nothing typed linked keeps its type.
 */
class UK2Node_Copy : public UK2Node
{
	DECLARE_CLASS(UK2Node_Copy, UK2Node)
public:
	UK2Node_Copy() = default;

	static const FName InputPinName;
	static const FName OutputPinName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Utilities")); }
	virtual bool IsNodePure() const override { return true; }
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;

private:
	void RefreshTypes(const FEdGraphPinType* Kept = nullptr);
};
