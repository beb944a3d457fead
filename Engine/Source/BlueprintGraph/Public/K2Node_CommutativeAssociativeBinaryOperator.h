#pragma once

#include "CoreMinimal.h"
#include "K2Node_CallFunction.h"

/**
 * A call of a two-operand library function that folds over more operands (Add_DoubleDouble,
 * BooleanAND, ...): "A" and "B" come from the function, added operands "C", "D", ... take the
 * type of the first operand.
 */
class UK2Node_CommutativeAssociativeBinaryOperator : public UK2Node_CallFunction
{
	DECLARE_CLASS(UK2Node_CommutativeAssociativeBinaryOperator, UK2Node_CallFunction)
public:
	UK2Node_CommutativeAssociativeBinaryOperator() = default;

	int32 NumAdditionalInputs = 0;

	/** "C" for the first added operand: operands are lettered after A and B. */
	static FName GetNameForAdditionalPin(int32 AdditionalIndex);
	virtual void AllocateDefaultPins() override;

private:
	/** The function's first operand, whose type the added operands share. */
	const UEdGraphPin* FindFirstOperand() const;
};
