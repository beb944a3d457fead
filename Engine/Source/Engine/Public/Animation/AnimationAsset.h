#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/Class.h"

class USkeleton;

/** Every animation asset: it is made for one skeleton (recorded as the registry tag "Skeleton"). */
class UAnimationAsset : public UObject
{
	DECLARE_CLASS(UAnimationAsset, UObject)
public:
	UAnimationAsset() = default;

	USkeleton* GetSkeleton() const { return Skeleton; }
	void SetSkeleton(USkeleton* NewSkeleton) { Skeleton = NewSkeleton; }
	/** Seconds the asset plays at rate 1 (0 for assets without a length of their own). */
	virtual float GetPlayLength() const { return 0.0f; }

	USkeleton* Skeleton = nullptr;
};
