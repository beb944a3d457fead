#pragma once

#include "CoreMinimal.h"
#include "K2Node_InputAxisKeyEvent.h"

/** An axis-key event of a key with a vector value (motion sensors, "Mouse XY 2D-Axis"). */
class UK2Node_InputVectorAxisEvent : public UK2Node_InputAxisKeyEvent
{
	DECLARE_CLASS(UK2Node_InputVectorAxisEvent, UK2Node_InputAxisKeyEvent)
public:
	UK2Node_InputVectorAxisEvent() = default;

protected:
	virtual FEdGraphPinType GetAxisValuePinType() const override;
	virtual const TCHAR* GetEventNamePrefix() const override { return TEXT("InpVectorAxisEvt"); }
};
