#pragma once

#include "CoreMinimal.h"
#include "K2Node_CallFunction.h"

/** A call of an array library function; its wildcard array pins follow what is linked to them. */
class UK2Node_CallArrayFunction : public UK2Node_CallFunction
{
	DECLARE_CLASS(UK2Node_CallArrayFunction, UK2Node_CallFunction)
public:
	UK2Node_CallArrayFunction() = default;
};
