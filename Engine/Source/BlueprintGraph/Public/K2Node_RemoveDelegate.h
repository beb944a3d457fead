/*
 * Declares a node type derived from UK2Node_BaseMCDelegate that overrides only how its default
 * pins are made and its title.
 */
#pragma once

#include "CoreMinimal.h"
#include "K2Node_BaseMCDelegate.h"

class UK2Node_RemoveDelegate : public UK2Node_BaseMCDelegate
{
	DECLARE_CLASS(UK2Node_RemoveDelegate, UK2Node_BaseMCDelegate)
public:
	UK2Node_RemoveDelegate() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};
