#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * Create Event: makes a delegate of the function SelectedFunctionName on the object wired to its
 * "self" input ("Object"); the "OutputDelegate" ("Event") pin feeds a delegate input.
 */
class UK2Node_CreateDelegate : public UK2Node
{
	DECLARE_CLASS(UK2Node_CreateDelegate, UK2Node)
public:
	UK2Node_CreateDelegate() = default;

	FName SelectedFunctionName;
	FGuid SelectedFunctionGuid;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return true; }
	UEdGraphPin* GetObjectInPin() const { return FindPin(UEdGraphSchema_K2::PN_Self, EGPD_Input); }
	UEdGraphPin* GetDelegateOutPin() const { return FindPin(DelegateOutputName, EGPD_Output); }
	/** The class whose function the event names: the wired object's class, else the Blueprint's own. */
	UClass* GetScopeClass() const;
	/** The selected function in the scope class, or nullptr. */
	UFunction* GetDelegateFunction() const;

	static const FName DelegateOutputName;
};
