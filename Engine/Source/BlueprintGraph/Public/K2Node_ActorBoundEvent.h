#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node_Event.h"

/** An event bound to a multicast delegate of an actor placed in a level ("OnActorBeginOverlap (BP_Door2)"). */
class UK2Node_ActorBoundEvent : public UK2Node_Event
{
	DECLARE_CLASS(UK2Node_ActorBoundEvent, UK2Node_Event)
public:
	UK2Node_ActorBoundEvent() = default;

	FName DelegatePropertyName;
	TResolvableObjectPtr<UClass> DelegateOwnerClass;
	/** The level's actor whose delegate the event is bound to; null when it cannot be found. */
	UObject* EventOwner = nullptr;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	/** The delegate's signature function. */
	UFunction* GetDelegateSignature() const;
};
