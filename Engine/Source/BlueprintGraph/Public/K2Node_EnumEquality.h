#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * Equal (Enum): whether two enumerators are the same. A and B are wildcards that take the enum of
 * what is linked to either; a node that is rebuilt with nothing typed linked keeps its enum.
 */
class UK2Node_EnumEquality : public UK2Node
{
	DECLARE_CLASS(UK2Node_EnumEquality, UK2Node)
public:
	UK2Node_EnumEquality() = default;

	static const FName Input1PinName;
	static const FName Input2PinName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Utilities|Enum")); }
	virtual bool IsNodePure() const override { return true; }
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;

protected:
	virtual const TCHAR* GetTitleText() const { return TEXT("Equal (Enum)"); }

private:
	void RefreshInputTypes(const FEdGraphPinType* Kept = nullptr);
};
