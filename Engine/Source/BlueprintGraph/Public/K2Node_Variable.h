#pragma once

#include "CoreMinimal.h"
#include "Engine/MemberReference.h"
#include "K2Node.h"

/** A node that reads or writes a member variable. */
class UK2Node_Variable : public UK2Node
{
	DECLARE_CLASS(UK2Node_Variable, UK2Node)
public:
	UK2Node_Variable() = default;

	FMemberReference VariableReference;

	FName GetVarName() const { return VariableReference.GetMemberName(); }
	FString GetVarNameString() const { return GetVarName().ToString(); }
	/** The property the reference names (in the Blueprint's class or the named class). */
	FProperty* GetPropertyForVariable() const;
	/** The variable's pin type: from the property, else from the Blueprint's variable list. */
	bool GetVariablePinType(FEdGraphPinType& OutType) const;
	/** The value pin (named after the variable). */
	UEdGraphPin* GetValuePin() const;
	/** Makes the hidden/visible self target pin for members of other classes. */
	void CreateTargetPin();
	virtual FText GetTooltipText() const override;
};
