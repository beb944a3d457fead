#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "UObject/ResolvableObjectPtr.h"

/**
 * The event of an Enhanced Input action asset (/Script/EnhancedInput.InputAction): one execution
 * output per trigger event, the action's value typed by the asset's ValueType, and the timing values.
 */
class UK2Node_EnhancedInputAction : public UK2Node
{
	DECLARE_CLASS(UK2Node_EnhancedInputAction, UK2Node)
public:
	UK2Node_EnhancedInputAction() = default;

	static const FName ActionValuePinName;

	/**
	 * The input action asset; an object of the catalogue class /Script/EnhancedInput.InputAction. An action
	 * the project lacks stays as the path the text named, which names the node.
	 */
	TResolvableObjectPtr<UObject> InputAction;

	virtual void AllocateDefaultPins() override;
	/** The action's name ("IA_Jump", also for a missing action); "EnhancedInputAction IA_Jump" as the full title. */
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;

	/** The trigger events that get an execution output, in pin order. */
	static const TArray<FName>& GetTriggerEventPinNames();
	/** The value pin's type for the action's ValueType (Boolean, Axis1D, Axis2D, Axis3D); bool without an action. */
	FEdGraphPinType GetActionValuePinType() const;
};
