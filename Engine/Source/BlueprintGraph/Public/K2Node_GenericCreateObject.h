#pragma once

#include "CoreMinimal.h"
#include "K2Node_ConstructObjectFromClass.h"

/** Construct Object from Class: any Blueprint-creatable object, with an "Outer". */
class UK2Node_GenericCreateObject : public UK2Node_ConstructObjectFromClass
{
	DECLARE_CLASS(UK2Node_GenericCreateObject, UK2Node_ConstructObjectFromClass)
public:
	UK2Node_GenericCreateObject() = default;

protected:
	virtual void CreateExtraInputPins() override;
};
