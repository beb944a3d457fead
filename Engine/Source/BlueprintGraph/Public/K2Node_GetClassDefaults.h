#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "OptionalPinFromProperty.h"

/**
 * Get Class Defaults: the default values of a class's Blueprint-visible properties, one output
 * per property the node shows. The class is chosen on the "InClass" input (or read from its link).
 */
class UK2Node_GetClassDefaults : public UK2Node
{
	DECLARE_CLASS(UK2Node_GetClassDefaults, UK2Node)
public:
	UK2Node_GetClassDefaults() = default;

	static const FName ClassPinName;

	/** Which properties show as pins; a new node's class shows its own and hides what it inherits. */
	TArray<FOptionalPinFromProperty> ShowPinForProperties;
	/** Object arrays, sets and maps are left out: their defaults are shared, not copied. */
	bool bExcludeObjectContainers = true;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Class")); }
	virtual bool IsNodePure() const override { return true; }
	virtual void PinDefaultValueChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;
	UEdGraphPin* GetClassPin() const { return FindPin(ClassPinName, EGPD_Input); }
	/** The class chosen on the input or carried by its link, or nullptr. */
	UClass* GetInputClass() const;

private:
	/** The class read from the pins being replaced: fresh pins carry no link to read it from. */
	UClass* ClassDuringRebuild = nullptr;
};
