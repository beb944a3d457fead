#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * Get (a copy) / Get (a ref): the element of "Array" at "Dimension 1". Array and result take the
 * element type of what is linked to either (wildcards while nothing typed is linked).
 */
class UK2Node_GetArrayItem : public UK2Node
{
	DECLARE_CLASS(UK2Node_GetArrayItem, UK2Node)
public:
	UK2Node_GetArrayItem() = default;

	static const FName ArrayPinName;
	static const FName IndexPinName;
	static const FName ResultPinName;

	/** The engine's default node returns a reference; the menu's "Get (a copy)" clears this. */
	bool bReturnByRefDesired = true;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Utilities|Array")); }
	virtual bool IsNodePure() const override { return true; }
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void NodeConnectionListChanged() override;
	virtual void ReconstructNode() override;
	UEdGraphPin* GetTargetArrayPin() const { return FindPin(ArrayPinName, EGPD_Input); }
	UEdGraphPin* GetIndexPin() const { return FindPin(IndexPinName, EGPD_Input); }
	UEdGraphPin* GetResultPin() const { return FindPin(ResultPinName, EGPD_Output); }

private:
	void UpdateElementType();
	bool bUpdatingTypes = false;
};
