#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

class UFunction;

/**
 * To Text: any value as text. "Value" takes the type of what is linked to it (a node rebuilt with
 * nothing typed linked keeps its type) and converts it as the typed conversion to text does
 * (Conv_IntToText for an int).
 */
class UK2Node_GenericToText : public UK2Node
{
	DECLARE_CLASS(UK2Node_GenericToText, UK2Node)
public:
	UK2Node_GenericToText() = default;

	static const FName ValuePinName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Utilities|Text")); }
	virtual bool IsNodePure() const override { return true; }
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;
	UEdGraphPin* GetValuePin() const { return FindPin(ValuePinName, EGPD_Input); }
	/** The conversion the value's type has to text, or nullptr (also while the value is a wildcard). */
	UFunction* GetConversionFunction() const;

private:
	void RefreshTypes(const FEdGraphPinType* Kept = nullptr);
};
