#pragma once

#include "CoreMinimal.h"
#include "K2Node_GetInputAxisKeyValue.h"

/** Get <Key>: the current value of a vector axis key such as a device's tilt (Actor's GetInputVectorAxisValue). */
class UK2Node_GetInputVectorAxisValue : public UK2Node_GetInputAxisKeyValue
{
	DECLARE_CLASS(UK2Node_GetInputVectorAxisValue, UK2Node_GetInputAxisKeyValue)
public:
	UK2Node_GetInputVectorAxisValue() = default;
};
