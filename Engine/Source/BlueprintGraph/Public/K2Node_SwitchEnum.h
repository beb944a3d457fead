#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node_Switch.h"

class UEnum;

/** Switch on <Enum>: one case per visible enumerator (named after it, labelled with its display name). */
class UK2Node_SwitchEnum : public UK2Node_Switch
{
	DECLARE_CLASS(UK2Node_SwitchEnum, UK2Node_Switch)
public:
	UK2Node_SwitchEnum();

	TResolvableObjectPtr<UEnum> Enum;
	TArray<FName> EnumEntries;
	TArray<FText> EnumFriendlyNames;

	/** Points the node at an enum and lists its visible enumerators. */
	void SetEnum(UEnum* InEnum);
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual void AddPinToSwitchNode() override {}

protected:
	virtual FEdGraphPinType GetSelectionPinType() const override;
	virtual void CreateCasePins() override;
	virtual FName GetNextCasePinName() const override { return NAME_None; }
};
