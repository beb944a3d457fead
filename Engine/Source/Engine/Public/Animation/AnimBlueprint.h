#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"
#include "Animation/Skeleton.h"

/** A Blueprint of an animation instance (its animation graphs come with the animation work). */
class UAnimBlueprint : public UBlueprint
{
	DECLARE_CLASS(UAnimBlueprint, UBlueprint)
public:
	UAnimBlueprint() = default;
	virtual UClass* GetBlueprintClassType() const override;

	/** The skeleton the Blueprint animates. */
	USkeleton* TargetSkeleton = nullptr;
	bool bIsTemplate = false;
};

/** The class an Animation Blueprint compiles into. */
class UAnimBlueprintGeneratedClass : public UBlueprintGeneratedClass
{
	DECLARE_CLASS(UAnimBlueprintGeneratedClass, UBlueprintGeneratedClass)
public:
	UAnimBlueprintGeneratedClass() = default;
};
