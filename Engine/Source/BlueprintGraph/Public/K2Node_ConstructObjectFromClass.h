#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * The base of the nodes that make an object of a chosen class: execution pins, a "Class" input
 * limited to the node's base class, and the new object as "ReturnValue" (typed by the chosen class).
 */
class UK2Node_ConstructObjectFromClass : public UK2Node
{
	DECLARE_CLASS(UK2Node_ConstructObjectFromClass, UK2Node)
public:
	UK2Node_ConstructObjectFromClass() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Game")); }
	UEdGraphPin* GetClassPin() const { return FindPin(UEdGraphSchema_K2::PN_Class, EGPD_Input); }
	UEdGraphPin* GetResultPin() const { return FindPin(UEdGraphSchema_K2::PN_ReturnValue, EGPD_Output); }
	/** The class chosen on the Class pin (default object), or nullptr when linked or unset. */
	UClass* GetClassToSpawn() const;
	virtual void PinDefaultValueChanged(UEdGraphPin* Pin) override;
	/** Fresh pins are made before the chosen class comes back to the Class pin: the result is typed by it after. */
	virtual void ReconstructNode() override;

protected:
	/** The class every choice must derive from. */
	virtual UClass* GetClassPinBaseClass() const;
	/** The pins after Class that this kind of node adds (Outer, OwningPlayer, ...). */
	virtual void CreateExtraInputPins() {}
	virtual FString GetBaseTitle() const { return TEXT("Construct"); }

private:
	void RefreshResultType();
};
