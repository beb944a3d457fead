#pragma once

#include "CoreMinimal.h"
#include "Engine/MemberReference.h"
#include "K2Node.h"

/** The base of the event dispatcher nodes (bind, unbind, clear, call). */
class UK2Node_BaseMCDelegate : public UK2Node
{
	DECLARE_CLASS(UK2Node_BaseMCDelegate, UK2Node)
public:
	UK2Node_BaseMCDelegate() = default;

	FMemberReference DelegateReference;

	void SetFromProperty(const FProperty* Property, bool bSelfContext, UClass* OwnerClass);
	FName GetPropertyName() const { return DelegateReference.GetMemberName(); }
	/** The dispatcher's signature (the Blueprint's signature graph's function, or the property's). */
	UFunction* GetDelegateSignature() const;
	virtual void AllocateDefaultPins() override;
};
