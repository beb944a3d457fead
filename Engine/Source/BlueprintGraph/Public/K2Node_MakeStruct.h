#pragma once

#include "CoreMinimal.h"
#include "K2Node_StructOperation.h"

class UK2Node_MakeStruct : public UK2Node_StructOperation
{
	DECLARE_CLASS(UK2Node_MakeStruct, UK2Node_StructOperation)
public:
	UK2Node_MakeStruct() = default;

	/** 5.1+ text marks a node made after the engine stopped giving struct members override pins; kept as written. */
	bool bMadeAfterOverridePinRemoval = false;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};
