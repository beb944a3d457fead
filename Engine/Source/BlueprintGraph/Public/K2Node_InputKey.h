#pragma once

#include "CoreMinimal.h"
#include "InputCoreStructs.h"
#include "K2Node.h"

/** An input event for one key ("Space Bar"): fires Pressed and Released, with the key that fired. */
class UK2Node_InputKey : public UK2Node
{
	DECLARE_CLASS(UK2Node_InputKey, UK2Node)
public:
	UK2Node_InputKey() = default;

	static const FName PressedPinName;
	static const FName ReleasedPinName;
	static const FName KeyPinName;

	FKey InputKey;
	bool bConsumeInput = true;
	bool bExecuteWhenPaused = false;
	bool bOverrideParentBinding = true;
	bool bControl = false;
	bool bAlt = false;
	bool bShift = false;
	bool bCommand = false;

	virtual void AllocateDefaultPins() override;
	/** The key's display name, after the modifiers it needs ("Shift Space Bar"). */
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	/** "Input|Keyboard Events", "Input|Mouse Events" or "Input|Gamepad Events". */
	virtual FText GetMenuCategory() const override;
	/** Only event graphs of Blueprints that take input events. */
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;

	/** The category of a key's input event in the add-node menu. */
	static FString GetKeyMenuCategory(const FKey& Key);
};
