/*
 * Not Equal (Enum) overrides only the title text; its pins, wildcard typing and rebuilds come from
 * the equality node.
 */
#pragma once

#include "CoreMinimal.h"
#include "K2Node_EnumEquality.h"

/** Not Equal (Enum): whether two enumerators differ. */
class UK2Node_EnumInequality : public UK2Node_EnumEquality
{
	DECLARE_CLASS(UK2Node_EnumInequality, UK2Node_EnumEquality)
public:
	UK2Node_EnumInequality() = default;

protected:
	virtual const TCHAR* GetTitleText() const override { return TEXT("Not Equal (Enum)"); }
};
