/*
 * Declares a struct-operation node that supplies its own default pins and title through two
 * overrides.
 */
#pragma once

#include "CoreMinimal.h"
#include "K2Node_StructOperation.h"

class UK2Node_BreakStruct : public UK2Node_StructOperation
{
	DECLARE_CLASS(UK2Node_BreakStruct, UK2Node_StructOperation)
public:
	UK2Node_BreakStruct() = default;

	/* A spawner's Invoke calls this after customising the node and before adding it to the graph. */
	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};
