#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"

class UEnum;

/** Literal enum <Enum>: passes the enumerator picked on its "Enum" input to its result. */
class UK2Node_EnumLiteral : public UK2Node
{
	DECLARE_CLASS(UK2Node_EnumLiteral, UK2Node)
public:
	UK2Node_EnumLiteral() = default;

	static const FName EnumInputPinName;

	TResolvableObjectPtr<UEnum> Enum;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Utilities|Enum")); }
	virtual bool IsNodePure() const override { return true; }
};
