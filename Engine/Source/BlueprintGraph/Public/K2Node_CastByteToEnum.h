#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"

class UEnum;

/** Byte to <Enum>: reads a byte as an enumerator of Enum; the safe form maps unknown values to the enum's last one. */
class UK2Node_CastByteToEnum : public UK2Node
{
	DECLARE_CLASS(UK2Node_CastByteToEnum, UK2Node)
public:
	UK2Node_CastByteToEnum() = default;

	static const FName ByteInputPinName;

	TResolvableObjectPtr<UEnum> Enum;
	bool bSafe = false;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return true; }
};
