#pragma once

#include "CoreMinimal.h"
#include "K2Node_StructOperation.h"

class UK2Node_MakeStruct : public UK2Node_StructOperation
{
	DECLARE_CLASS(UK2Node_MakeStruct, UK2Node_StructOperation)
public:
	UK2Node_MakeStruct() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};
