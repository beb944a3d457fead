#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * The base of the switch nodes: one execution input, a "Selection" pin whose value picks one of the
 * case outputs, and a "Default" output taken when no case matches.
 */
class UK2Node_Switch : public UK2Node
{
	DECLARE_CLASS(UK2Node_Switch, UK2Node)
public:
	UK2Node_Switch() = default;

	static const FName SelectionPinName;
	static const FName DefaultPinName;

	bool bHasDefaultPin = true;

	virtual void AllocateDefaultPins() override;
	virtual FText GetMenuCategory() const override;
	UEdGraphPin* GetSelectionPin() const { return FindPin(SelectionPinName, EGPD_Input); }
	UEdGraphPin* GetDefaultPin() const { return FindPin(DefaultPinName, EGPD_Output); }
	/** The case outputs, in order (the default pin is not a case). */
	TArray<UEdGraphPin*> GetCasePins() const;
	/** Appends a case output after the last one. */
	virtual void AddPinToSwitchNode();

protected:
	virtual FEdGraphPinType GetSelectionPinType() const;
	virtual void CreateCasePins() {}
	/** The name the next added case gets. */
	virtual FName GetNextCasePinName() const { return NAME_None; }
	/** Called when a case is added, to keep the node's own list of cases. */
	virtual void OnCaseAdded(FName CaseName) { (void)CaseName; }
};
