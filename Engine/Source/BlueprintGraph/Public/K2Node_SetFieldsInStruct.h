#pragma once

#include "CoreMinimal.h"
#include "K2Node_StructOperation.h"

/** Set Members in <Struct>: writes member values into the struct passed by reference. */
class UK2Node_SetFieldsInStruct : public UK2Node_StructOperation
{
	DECLARE_CLASS(UK2Node_SetFieldsInStruct, UK2Node_StructOperation)
public:
	UK2Node_SetFieldsInStruct() = default;

	static const FName StructRefPinName;
	static const FName StructOutPinName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return false; }
};
