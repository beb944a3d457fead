#pragma once

#include "CoreMinimal.h"
#include "Engine/MemberReference.h"
#include "K2Node.h"

struct FBPVariableDescription;

/** What 5.1+ text says of a variable node's context beside its reference: nothing, or that it is no member of self. */
enum class ESelfContextInfo : uint8
{
	Unspecified,
	NotSelfContext,
};
DECLARE_ENUM(ESelfContextInfo)

/** A node that reads or writes a member variable. */
class UK2Node_Variable : public UK2Node
{
	DECLARE_CLASS(UK2Node_Variable, UK2Node)
public:
	UK2Node_Variable() = default;

	FMemberReference VariableReference;
	/** Kept as the text gives it, for the node's text to say it again; the reference decides the target. */
	ESelfContextInfo SelfContextInfo = ESelfContextInfo::Unspecified;

	FName GetVarName() const { return VariableReference.GetMemberName(); }
	FString GetVarNameString() const { return GetVarName().ToString(); }
	/** The property the reference names (in the Blueprint's class or the named class). */
	FProperty* GetPropertyForVariable() const;
	/** The variable's pin type: from the property, else from the Blueprint's variable list. */
	bool GetVariablePinType(FEdGraphPinType& OutType) const;
	/** The value pin (named after the variable). */
	UEdGraphPin* GetValuePin() const;
	/**
	 * Makes the target pin: visible for members of other classes; hidden for the node's own
	 * Blueprint, typed by the class that declares the variable; none for a function's local variable.
	 */
	void CreateTargetPin();
	/** Whether the node reads or writes a local variable of its function. */
	bool IsLocalVariable() const;
	virtual FText GetTooltipText() const override;

private:
	/** The local variable of the node's function that the reference names, if any. */
	const FBPVariableDescription* FindLocalVariable() const;
	/** The class a self-context variable belongs to: the declaring Blueprint's generated class, or the native class. */
	UClass* GetSelfTargetClass() const;
};
