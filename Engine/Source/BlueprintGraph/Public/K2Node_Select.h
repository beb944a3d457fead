#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/** Select: picks one of its option pins by an index (bool, int or enum). */
class UK2Node_Select : public UK2Node
{
	DECLARE_CLASS(UK2Node_Select, UK2Node)
public:
	UK2Node_Select() = default;

	int32 NumOptionPins = 2;
	FEdGraphPinType IndexPinType;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return true; }
	UEdGraphPin* GetIndexPin() const { return FindPin(TEXT("Index"), EGPD_Input); }
	UEdGraphPin* GetReturnValuePin() const { return FindPin(UEdGraphSchema_K2::PN_ReturnValue, EGPD_Output); }
	void GetOptionPins(TArray<UEdGraphPin*>& OptionPins) const;
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void NodeConnectionListChanged() override;
	virtual void ReconstructNode() override;

private:
	/**
	 * Options and result take the type of the first typed pin linked to any of them (wildcards
	 * again when none); an unset index takes the type linked to it (bool, integer or enum).
	 */
	void UpdatePinTypes();
	bool bUpdatingTypes = false;
};
