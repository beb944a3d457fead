#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/** A reference to the object running the graph. */
class UK2Node_Self : public UK2Node
{
	DECLARE_CLASS(UK2Node_Self, UK2Node)
public:
	UK2Node_Self() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return true; }
};
