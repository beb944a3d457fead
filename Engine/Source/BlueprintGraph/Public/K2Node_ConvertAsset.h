#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * Resolves a soft reference to a hard one, or makes a soft reference of a hard one: "Input" and
 * "Output" are wildcards until a link says which side is soft and of what class.
 */
class UK2Node_ConvertAsset : public UK2Node
{
	DECLARE_CLASS(UK2Node_ConvertAsset, UK2Node)
public:
	UK2Node_ConvertAsset() = default;

	static const FName InputPinName;
	static const FName OutputPinName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Utilities")); }
	virtual bool IsNodePure() const override { return true; }
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;

private:
	/** Types both pins from the first typed link, or keeps Kept (the pasted types) while nothing is linked. */
	void RefreshPinTypes(const FEdGraphPinType* KeptInput = nullptr);
};
