#pragma once

#include "CoreMinimal.h"
#include "K2Node_CallFunction.h"

/** A call of a data-table library function, whose row pins take the table's row struct. */
class UK2Node_CallDataTableFunction : public UK2Node_CallFunction
{
	DECLARE_CLASS(UK2Node_CallDataTableFunction, UK2Node_CallFunction)
public:
	UK2Node_CallDataTableFunction() = default;
};
