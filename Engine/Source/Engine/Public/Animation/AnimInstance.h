#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/Class.h"

class USkeleton;

/** The object that runs an animation graph for a skeletal mesh; Animation Blueprints derive from it. */
class UAnimInstance : public UObject
{
	DECLARE_CLASS(UAnimInstance, UObject)
public:
	UAnimInstance() = default;

	USkeleton* CurrentSkeleton = nullptr;
	/** The montage slots the compiled graph offers (filled by the Blueprint's compile). */
	TArray<FName> SlotNames;
};
