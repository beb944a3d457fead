#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node_Event.h"

/** An event bound to a multicast delegate of one of the Blueprint's components ("On Component Begin Overlap (Sphere)"). */
class UK2Node_ComponentBoundEvent : public UK2Node_Event
{
	DECLARE_CLASS(UK2Node_ComponentBoundEvent, UK2Node_Event)
public:
	UK2Node_ComponentBoundEvent() = default;

	FName DelegatePropertyName;
	TResolvableObjectPtr<UClass> DelegateOwnerClass;
	FName ComponentPropertyName;

	/** Binds the node to Delegate of the component variable ComponentName; names the event uniquely. */
	void InitializeComponentBoundEventParams(FName ComponentName, const FMulticastDelegateProperty* Delegate);
	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	/** The delegate's signature function. */
	UFunction* GetDelegateSignature() const;
};
