#pragma once

#include "CoreMinimal.h"
#include "K2Node_Switch.h"

/** Switch on String: one case per entry of PinNames; compares without case unless bIsCaseSensitive. */
class UK2Node_SwitchString : public UK2Node_Switch
{
	DECLARE_CLASS(UK2Node_SwitchString, UK2Node_Switch)
public:
	UK2Node_SwitchString();

	TArray<FName> PinNames;
	bool bIsCaseSensitive = false;

	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;

protected:
	virtual FEdGraphPinType GetSelectionPinType() const override;
	virtual void CreateCasePins() override;
	virtual FName GetNextCasePinName() const override;
	virtual void OnCaseAdded(FName CaseName) override { PinNames.Add(CaseName); }
	virtual const TCHAR* GetDefaultFunctionLibrary() const override { return TEXT("/Script/Engine.KismetStringLibrary"); }
	/** A case-sensitive switch compares with the case-sensitive string function. */
	virtual void UpdateFunctionName() override;
};
