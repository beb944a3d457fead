#pragma once

#include "CoreMinimal.h"
#include "Engine/MemberReference.h"
#include "K2Node.h"

/**
 * A call of a function. The pins come from the function's signature: execution pins for impure
 * functions, the target ("self"), one pin per parameter with its CPP_Default_ value, and the
 * return value. A world-context parameter is hidden. Parameters named in "ArrayParm" metadata are
 * wildcard arrays and those in "ArrayTypeDependentParams" wildcards: they take their type from
 * what gets linked to them and become wildcards again when nothing typed is linked.
 */
class UK2Node_CallFunction : public UK2Node
{
	DECLARE_CLASS(UK2Node_CallFunction, UK2Node)
public:
	UK2Node_CallFunction() = default;

	FMemberReference FunctionReference;
	bool bIsPureFunc = false;
	bool bIsConstFunc = false;
	bool bIsInterfaceCall = false;
	bool bIsFinalFunction = false;
	bool bWantsEnumToExecExpansion = false;

	/** Points the node at a function (a catalogue function or one of the Blueprint's own). */
	void SetFromFunction(const UFunction* Function);
	/** The function the reference names, looked up in its class or the node's Blueprint class. */
	UFunction* GetTargetFunction() const;
	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetTooltipText() const override;
	virtual bool IsNodePure() const override { return bIsPureFunc; }
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;
	UEdGraphPin* GetReturnValuePin() const { return FindPin(UEdGraphSchema_K2::PN_ReturnValue, EGPD_Output); }
	/** The function name as users read it. */
	static FText GetUserFacingFunctionName(const UFunction* Function);
	/** Makes the pins of a function; false when the function is missing. */
	bool CreatePinsForFunctionCall(const UFunction* Function);
	/** The world-context parameter name from metadata ("WorldContext"), or None. */
	static FName GetWorldContextPinName(const UFunction* Function);

protected:
	/** The target pin: self for the Blueprint's own functions, else typed by the class that declares the function. */
	virtual UEdGraphPin* CreateSelfPin(const UFunction* Function);

private:
	/** The pins whose type follows the linked array ("ArrayParm") and those that take its element type ("ArrayTypeDependentParams"). */
	void GetArrayTypePins(TArray<UEdGraphPin*>& OutArrayPins, TArray<UEdGraphPin*>& OutDependentPins) const;
	/**
	 * Gives the array pins the type of the array linked to one of them (or, failing that, the
	 * element type linked to a dependent pin) and the dependent pins its element type; wildcards
	 * when nothing typed is linked. With bNotifyLinked, nodes linked to a pin that changed are told.
	 */
	void PropagateArrayTypeInfo(bool bNotifyLinked);

	/** Set while propagating, so nodes notified in turn cannot lead back into it. */
	bool bPropagatingArrayType = false;
};
