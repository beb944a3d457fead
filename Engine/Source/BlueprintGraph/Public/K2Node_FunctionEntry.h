#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"
#include "K2Node_FunctionTerminator.h"

/** The entry of a function graph: its parameters are output pins; it carries the function's flags and local variables. */
class UK2Node_FunctionEntry : public UK2Node_FunctionTerminator
{
	DECLARE_CLASS(UK2Node_FunctionEntry, UK2Node_FunctionTerminator)
public:
	UK2Node_FunctionEntry() = default;

	int32 ExtraFlags = 0;
	TArray<FBPVariableDescription> LocalVariables;
	bool bEnforceConstCorrectness = false;
	FString MetaDataCategory;
	FString MetaDataToolTip;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual EEdGraphPinDirection GetUserPinDirection(const FUserPinInfo& Info) const override { (void)Info; return EGPD_Output; }
	int32 GetFunctionFlags() const;
	virtual bool IsNodePure() const override { return false; }
};
