#pragma once

#include "CoreMinimal.h"
#include "InputCoreStructs.h"
#include "K2Node_Event.h"

/** An event fired every frame with the value of one axis key ("Mouse X", "Gamepad Left Thumbstick X-Axis"). */
class UK2Node_InputAxisKeyEvent : public UK2Node_Event
{
	DECLARE_CLASS(UK2Node_InputAxisKeyEvent, UK2Node_Event)
public:
	UK2Node_InputAxisKeyEvent();

	static const FName AxisValuePinName;

	FKey AxisKey;
	bool bConsumeInput = true;
	bool bExecuteWhenPaused = false;
	bool bOverrideParentBinding = true;

	/** Binds the node to a key and names its event after the key and the node. */
	void Initialize(const FKey& InAxisKey);
	virtual void AllocateDefaultPins() override;
	/** The key's display name ("Mouse X"). */
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetTooltipText() const override;
	virtual FText GetMenuCategory() const override;
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;
	/** A pasted copy gets an event name of its own, so two copies never implement the same event. */
	virtual void PostPasteNode() override;

protected:
	/** A one-dimensional axis gives a float; vector axes override this. */
	virtual FEdGraphPinType GetAxisValuePinType() const;
	/** The prefix of the generated event name. */
	virtual const TCHAR* GetEventNamePrefix() const { return TEXT("InpAxisKeyEvt"); }
};
