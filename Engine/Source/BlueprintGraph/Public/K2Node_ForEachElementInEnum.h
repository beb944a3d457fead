/*
 * Declares the For Each enum loop node, which holds the enum it walks and a flag named for hidden
 * enumerators, and names its loop-body and enumerator output pins as static members.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"

class UEnum;

/** For Each <Enum>: runs "LoopBody" once for every enumerator, then "Completed". */
class UK2Node_ForEachElementInEnum : public UK2Node
{
	DECLARE_CLASS(UK2Node_ForEachElementInEnum, UK2Node)
public:
	UK2Node_ForEachElementInEnum() = default;

	static const FName InsideLoopPinName;
	static const FName EnumOutputPinName;

	TResolvableObjectPtr<UEnum> Enum;
	bool bSkipHidden = false;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};
