#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * Ease: eases between A and B by Alpha with the chosen easing function. A, B and the result are
 * wildcards until linked (float, vector, rotator or transform); EaseFunctionName is the math
 * library function the type calls.
 */
class UK2Node_EaseFunction : public UK2Node
{
	DECLARE_CLASS(UK2Node_EaseFunction, UK2Node)
public:
	UK2Node_EaseFunction() = default;

	FName EaseFunctionName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Math|Interpolation")); }
	virtual bool IsNodePure() const override { return true; }
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;

private:
	/** A, B and the result take the first typed link's type, or keep Kept while nothing is linked. */
	void RefreshWildcards(const FEdGraphPinType* Kept = nullptr);
};
