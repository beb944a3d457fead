#pragma once

#include "CoreMinimal.h"
#include "Engine/MemberReference.h"
#include "K2Node.h"

/**
 * A call of a function. The pins come from the function's signature: execution pins for impure
 * functions, the target ("self"), one pin per parameter with its CPP_Default_ value, and the
 * return value. A world-context parameter is hidden. The container libraries' parameters
 * ("ArrayParm", "ArrayTypeDependentParams", "SetParam", "MapParam", "MapKeyParam", "MapValueParam")
 * have wildcard elements: they take their type from what gets linked to them and become wildcards
 * again when nothing typed is linked.
 */
class UK2Node_CallFunction : public UK2Node
{
	DECLARE_CLASS(UK2Node_CallFunction, UK2Node)
public:
	UK2Node_CallFunction() = default;

	FMemberReference FunctionReference;
	bool bIsPureFunc = false;
	/** 5.1+ text: the function is pure by its declaration; a call whose function is missing stays pure by it. */
	bool bDefaultsToPureFunc = false;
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
	virtual void PinDefaultValueChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;
	/**
	 * A function whose DeterminesOutputType metadata names a class parameter types its output (the
	 * DynamicOutputParam list, else the return value) from that pin's class, linked or set: Get All
	 * Actors Of Class with PlayerStart gives PlayerStart[]. Without a class the declared type stays.
	 */
	void ApplyDeterminedOutputType();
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
	/** A pin whose element type follows its group's links: its own element or, on a map pin, its values. */
	struct FTypeSlot
	{
		UEdGraphPin* Pin = nullptr;
		bool bMapValue = false;
	};
	/** The node's pins grouped by the element type they share (array, set and map parameters and their items), containers first. */
	void GetTypeFollowingGroups(TArray<TArray<FTypeSlot>>& OutGroups) const;
	/** The first typed element linked to a slot of the group, or a wildcard. */
	static FEdGraphPinType FindLinkedElementType(const TArray<FTypeSlot>& Group);
	/**
	 * Gives each group's slots the element type linked to one of them (a linked container first);
	 * wildcards when nothing typed is linked. With bNotifyLinked, nodes linked to a pin that changed are told.
	 */
	void PropagateContainerTypeInfo(bool bNotifyLinked);

	/** Set while propagating, so nodes notified in turn cannot lead back into it. */
	bool bPropagatingArrayType = false;
};
