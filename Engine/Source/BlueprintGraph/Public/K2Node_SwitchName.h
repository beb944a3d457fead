#pragma once

#include "CoreMinimal.h"
#include "K2Node_SwitchString.h"

/** Switch on Name: as Switch on String, with a name selection. */
class UK2Node_SwitchName : public UK2Node_SwitchString
{
	DECLARE_CLASS(UK2Node_SwitchName, UK2Node_SwitchString)
public:
	UK2Node_SwitchName();

	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;

protected:
	virtual FEdGraphPinType GetSelectionPinType() const override;
	virtual const TCHAR* GetDefaultFunctionLibrary() const override { return TEXT("/Script/Engine.KismetMathLibrary"); }
	virtual void UpdateFunctionName() override {}
};
