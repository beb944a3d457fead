#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/** InputTouch: fires Pressed, Released and Moved for touches, with the touch's location and finger. */
class UK2Node_InputTouch : public UK2Node
{
	DECLARE_CLASS(UK2Node_InputTouch, UK2Node)
public:
	UK2Node_InputTouch() = default;

	bool bConsumeInput = true;
	bool bExecuteWhenPaused = false;
	bool bOverrideParentBinding = true;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Input|Touch")); }
	/** Only event graphs of Blueprints that take input events. */
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;
};
