#pragma once

#include "CoreMinimal.h"
#include "K2Node_Event.h"

/** An event fired every frame with the value of an axis mapping of the project's input settings ("MoveForward"). */
class UK2Node_InputAxisEvent : public UK2Node_Event
{
	DECLARE_CLASS(UK2Node_InputAxisEvent, UK2Node_Event)
public:
	UK2Node_InputAxisEvent();

	static const FName AxisValuePinName;

	FName InputAxisName;
	bool bConsumeInput = true;
	bool bExecuteWhenPaused = false;
	bool bOverrideParentBinding = true;

	/** Binds the node to an axis and names its event after the axis and the node. */
	void Initialize(FName AxisName);
	virtual void AllocateDefaultPins() override;
	/** "InputAxis MoveForward". */
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetTooltipText() const override;
	virtual FText GetMenuCategory() const override;
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;
	/** A pasted copy gets an event name of its own, so two copies never implement the same event. */
	virtual void PostPasteNode() override;
	/** Whether the project's input settings map the axis. */
	bool IsAxisMapped() const;
};
