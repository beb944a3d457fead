#pragma once

#include "CoreMinimal.h"
#include "K2Node_CallFunction.h"

/**
 * A call of a function on the object a member variable holds (a component's function called
 * through the variable that names it). The target pin is the object that holds the member (self
 * for the Blueprint's own members); the compiled code reads the member and calls the function on it.
 */
class UK2Node_CallFunctionOnMember : public UK2Node_CallFunction
{
	DECLARE_CLASS(UK2Node_CallFunctionOnMember, UK2Node_CallFunction)
public:
	UK2Node_CallFunctionOnMember() = default;

	FMemberReference MemberVariableToCallOn;

	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	/** The class that declares the member: what the target pin takes. */
	UClass* GetMemberOwnerClass() const;

protected:
	virtual UEdGraphPin* CreateSelfPin(const UFunction* Function) override;
};
