#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

class UEnum;

/** Enum to Name: the name of the enumerator linked to its "Enumerator" input. */
class UK2Node_GetEnumeratorName : public UK2Node
{
	DECLARE_CLASS(UK2Node_GetEnumeratorName, UK2Node)
public:
	UK2Node_GetEnumeratorName() = default;

	static const FName EnumeratorPinName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Utilities|Enum")); }
	virtual bool IsNodePure() const override { return true; }
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;
	/** The enum of what is linked to the input (or the input's own type), or nullptr. */
	UEnum* GetEnum() const;

protected:
	/** The category of the result: a name here, a string for Enum to String. */
	virtual FName GetResultCategory() const { return UEdGraphSchema_K2::PC_Name; }
	virtual const TCHAR* GetTitleText() const { return TEXT("Enum to Name"); }

private:
	void UpdateEnumeratorType();
};
