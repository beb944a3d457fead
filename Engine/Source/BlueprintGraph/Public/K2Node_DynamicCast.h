#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"

/** A cast's purity as 5.1+ text writes it: the editor's default form, or the one the user picked. */
enum class EK2NodeCastPureState : uint8
{
	UseDefault,
	Pure,
	Impure,
};
DECLARE_ENUM(EK2NodeCastPureState)

/** Cast To <Class>: tests an object's class and passes it on typed. */
class UK2Node_DynamicCast : public UK2Node
{
	DECLARE_CLASS(UK2Node_DynamicCast, UK2Node)
public:
	UK2Node_DynamicCast() = default;

	TResolvableObjectPtr<UClass> TargetType;
	/** The purity older text writes; PureState, when it says one, decides over it. */
	bool bIsPureCast = false;
	EK2NodeCastPureState PureState = EK2NodeCastPureState::UseDefault;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return PureState == EK2NodeCastPureState::UseDefault ? bIsPureCast : PureState == EK2NodeCastPureState::Pure; }
	virtual UEdGraphPin* GetCastSourcePin() const { return FindPin(UEdGraphSchema_K2::PN_ObjectToCast, EGPD_Input); }
	UEdGraphPin* GetCastResultPin() const;
	UEdGraphPin* GetInvalidCastPin() const { return FindPin(UEdGraphSchema_K2::PN_CastFailed, EGPD_Output); }
	/** "Character" for the engine class, "BP_Hero" for a Blueprint class "BP_Hero_C". */
	static FString GetClassDisplayName(const UClass* Class);
	/** The target class's display name; for a class the project lacks, the name its path gave ("BP_Gone" of "BP_Gone_C"). */
	FString GetTargetTypeDisplayName() const;
};
