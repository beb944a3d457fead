#pragma once

#include "CoreMinimal.h"
#include "K2Node_Switch.h"

/** Switch on Int: cases StartIndex, StartIndex+1, ... named by their value. */
class UK2Node_SwitchInteger : public UK2Node_Switch
{
	DECLARE_CLASS(UK2Node_SwitchInteger, UK2Node_Switch)
public:
	UK2Node_SwitchInteger();

	int32 StartIndex = 0;

	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual void ReconstructNode() override;

protected:
	virtual FEdGraphPinType GetSelectionPinType() const override;
	virtual void CreateCasePins() override;
	virtual FName GetNextCasePinName() const override;

private:
	/** How many cases the node had when it was last rebuilt (cases live only as pins). */
	int32 NumCasesOnRebuild = 0;
};
