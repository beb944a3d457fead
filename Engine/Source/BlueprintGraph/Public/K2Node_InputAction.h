#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/** An input event for an action mapping of the project's input settings ("Jump"). */
class UK2Node_InputAction : public UK2Node
{
	DECLARE_CLASS(UK2Node_InputAction, UK2Node)
public:
	UK2Node_InputAction() = default;

	FName InputActionName;
	bool bConsumeInput = true;
	bool bExecuteWhenPaused = false;
	bool bOverrideParentBinding = true;

	virtual void AllocateDefaultPins() override;
	/** "InputAction Jump". */
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
	/** Only event graphs of Blueprints that take input events. */
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;
	/** Whether the project's input settings map the action (a node may name one they no longer have). */
	bool IsActionMapped() const;
};
