#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"

class UEnum;

/** Make Bitmask: an integer whose bits are picked by the enumerators of BitflagsEnum. */
class UK2Node_BitmaskLiteral : public UK2Node
{
	DECLARE_CLASS(UK2Node_BitmaskLiteral, UK2Node)
public:
	UK2Node_BitmaskLiteral() = default;

	static const FName BitmaskInputPinName;

	TResolvableObjectPtr<UEnum> BitflagsEnum;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return true; }
};
