#pragma once

#include "CoreMinimal.h"
#include "K2Node_Variable.h"

/** The forms of a variable get the engine writes: pure, a branch on a boolean, or a validity check of an object. */
enum class EGetNodeVariation : uint8
{
	Pure,
	Branch,
	ValidatedObject,
};
DECLARE_ENUM(EGetNodeVariation)

/**
 * Reads a variable. Pure by default; the impure variations run on an execution input and leave by
 * "then" (true, or valid) or "else" (false, or not valid) before the value.
 */
class UK2Node_VariableGet : public UK2Node_Variable
{
	DECLARE_CLASS(UK2Node_VariableGet, UK2Node_Variable)
public:
	UK2Node_VariableGet() = default;

	EGetNodeVariation CurrentVariation = EGetNodeVariation::Pure;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return CurrentVariation == EGetNodeVariation::Pure; }

private:
	void CreateImpurePins();
};
