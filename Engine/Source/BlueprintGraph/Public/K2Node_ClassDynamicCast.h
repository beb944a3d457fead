#pragma once

#include "CoreMinimal.h"
#include "K2Node_DynamicCast.h"

/** Cast To <Class> Class: tests a class and passes it on as a class of the target type. */
class UK2Node_ClassDynamicCast : public UK2Node_DynamicCast
{
	DECLARE_CLASS(UK2Node_ClassDynamicCast, UK2Node_DynamicCast)
public:
	UK2Node_ClassDynamicCast() = default;

	static const FName ClassToCastPinName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual UEdGraphPin* GetCastSourcePin() const override { return FindPin(ClassToCastPinName, EGPD_Input); }
};
