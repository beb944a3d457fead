#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"

/** Cast To <Class>: tests an object's class and passes it on typed. */
class UK2Node_DynamicCast : public UK2Node
{
	DECLARE_CLASS(UK2Node_DynamicCast, UK2Node)
public:
	UK2Node_DynamicCast() = default;

	TResolvableObjectPtr<UClass> TargetType;
	bool bIsPureCast = false;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return bIsPureCast; }
	virtual UEdGraphPin* GetCastSourcePin() const { return FindPin(UEdGraphSchema_K2::PN_ObjectToCast, EGPD_Input); }
	UEdGraphPin* GetCastResultPin() const;
	UEdGraphPin* GetInvalidCastPin() const { return FindPin(UEdGraphSchema_K2::PN_CastFailed, EGPD_Output); }
	/** "Character" for the engine class, "BP_Hero" for a Blueprint class "BP_Hero_C". */
	static FString GetClassDisplayName(const UClass* Class);
	/** The target class's display name; for a class the project lacks, the name its path gave ("BP_Gone" of "BP_Gone_C"). */
	FString GetTargetTypeDisplayName() const;
};
