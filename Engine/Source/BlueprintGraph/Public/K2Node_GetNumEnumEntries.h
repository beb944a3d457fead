#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"

class UEnum;

/** Get number of entries in <Enum>: how many enumerators Enum has (its hidden _MAX left out). */
class UK2Node_GetNumEnumEntries : public UK2Node
{
	DECLARE_CLASS(UK2Node_GetNumEnumEntries, UK2Node)
public:
	UK2Node_GetNumEnumEntries() = default;

	TResolvableObjectPtr<UEnum> Enum;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return true; }
};
