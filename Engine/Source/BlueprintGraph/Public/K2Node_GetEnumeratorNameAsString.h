/*
 * Enum to String keeps the base node's enumerator input, typing and rebuilds, and overrides only
 * the result pin's category, now string, and the title.
 */
#pragma once

#include "CoreMinimal.h"
#include "K2Node_GetEnumeratorName.h"

/** Enum to String: the enumerator's name as a string. */
class UK2Node_GetEnumeratorNameAsString : public UK2Node_GetEnumeratorName
{
	DECLARE_CLASS(UK2Node_GetEnumeratorNameAsString, UK2Node_GetEnumeratorName)
public:
	UK2Node_GetEnumeratorNameAsString() = default;

protected:
	virtual FName GetResultCategory() const override { return UEdGraphSchema_K2::PC_String; }
	virtual const TCHAR* GetTitleText() const override { return TEXT("Enum to String"); }
};
