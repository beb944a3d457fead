#pragma once

#include "CoreMinimal.h"
#include "K2Node_AddDelegate.h"

/** Assign <Dispatcher>: a Bind Event to node that comes with a new custom event of the dispatcher's signature. */
class UK2Node_AssignDelegate : public UK2Node_AddDelegate
{
	DECLARE_CLASS(UK2Node_AssignDelegate, UK2Node_AddDelegate)
public:
	UK2Node_AssignDelegate() = default;

	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	/** Places the custom event beside the node and binds it to the Delegate pin. */
	virtual void PostPlacedNewNode() override;
};
