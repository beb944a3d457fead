#pragma once

#include "CoreMinimal.h"
#include "K2Node_CallFunction.h"

/**
 * A math or comparison operator whose inputs start as wildcards ("A", "B", and "C", "D", ... added
 * on Add and Multiply). The first typed link picks the library function for that type
 * (Add_IntInt, Greater_DoubleDouble, ...) and every operand pin takes the type; with nothing typed
 * linked the node is a wildcard again.
 */
class UK2Node_PromotableOperator : public UK2Node_CallFunction
{
	DECLARE_CLASS(UK2Node_PromotableOperator, UK2Node_CallFunction)
public:
	UK2Node_PromotableOperator() = default;

	FName OperationName;
	int32 NumAdditionalInputs = 0;

	/** The operators offered in the menu, in menu order. */
	static const TArray<FName>& GetOperatorNames();
	/** The operator a library function implements ("Greater" for "Greater_DoubleDouble"), or None. */
	static FName GetOperationFromFunctionName(FName FunctionName);
	/** Comparisons answer with a boolean, whatever the operand type. */
	static bool IsComparisonOperator(FName Operation);
	/** Only the operators that fold over more than two operands can take more inputs. */
	bool CanAddPin() const;
	void AddInputPin();

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Utilities|Operators")); }
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void NodeConnectionListChanged() override;
	virtual void ReconstructNode() override;
	/** The library function for operands of Type, or nullptr when the operator has none for it. */
	UFunction* FindOperatorFunction(const FEdGraphPinType& Type) const;

private:
	/**
	 * Types the operands after the first typed link. With none, a rebuild (bKeepReferencedType)
	 * keeps the type of the function the node calls; a change of links makes it a wildcard again.
	 */
	void UpdateOperandTypes(bool bKeepReferencedType = false);
	/** The operand type of the function the node calls, a wildcard when it calls none. */
	FEdGraphPinType GetReferencedOperandType() const;
	/**
	 * Keeps the operand types the pins hold. A rebuild keeps the types they held before it, whatever
	 * they are (wildcards, an int beside a double), and points the node at the library's operator for
	 * them where there is one: a pasted Vector x float stays one, whatever function the text names.
	 * Outside a rebuild only while a typed link holds them, the library has the operator for them and
	 * every link fits. False when the pins hold no such set of types.
	 */
	bool KeepHeldOperandTypes(bool bRebuild);
	/** The operator's library function for operands of these types, in order; nullptr when it has none. */
	UFunction* FindOperatorFunctionFor(const TArray<FEdGraphPinType>& OperandTypes) const;
	bool bUpdatingTypes = false;
	/** The pins' types before a rebuild, by pin name; empty outside one. */
	TMap<FName, FEdGraphPinType> TypesBeforeRebuild;
};
