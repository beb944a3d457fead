#pragma once

#include "CoreMinimal.h"
#include "K2Node_Composite.h"

/**
 * Math Expression: a collapsed graph made from the typed expression; its pins are the expression's
 * variables and its result, as the bound graph's tunnels say.
 */
class UK2Node_MathExpression : public UK2Node_Composite
{
	DECLARE_CLASS(UK2Node_MathExpression, UK2Node_Composite)
public:
	UK2Node_MathExpression() = default;

	FString Expression;
	bool bMadeAfterRotChange = false;

	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Math")); }
	virtual bool IsNodePure() const override { return true; }
};
