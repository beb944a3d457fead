#pragma once

#include "CoreMinimal.h"
#include "Engine/MemberReference.h"
#include "K2Node_EditablePinBase.h"

/** An event: an entry point of the event graph bound to a function of the parent class (BeginPlay, Tick, ...). */
class UK2Node_Event : public UK2Node_EditablePinBase
{
	DECLARE_CLASS(UK2Node_Event, UK2Node_EditablePinBase)
public:
	UK2Node_Event() = default;

	static const FName DelegateOutputName;

	FMemberReference EventReference;
	bool bOverrideFunction = false;
	bool bInternalEvent = false;
	FName CustomFunctionName;
	uint32 FunctionFlags = 0;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetTooltipText() const override;
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;
	virtual bool NodeCausesStructuralBlueprintChange() const override { return true; }
	/** An override event is pasted only into a Blueprint that does not implement that event yet. */
	virtual bool CanPasteHere(const UEdGraph* TargetGraph) const override;
	/** The function the event implements (in the Blueprint's parent classes), or nullptr. */
	UFunction* FindEventSignatureFunction() const;
	FName GetFunctionName() const { return CustomFunctionName.IsNone() ? EventReference.GetMemberName() : CustomFunctionName; }
	virtual EEdGraphPinDirection GetUserPinDirection(const FUserPinInfo& Info) const override { (void)Info; return EGPD_Output; }
};
