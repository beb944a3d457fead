#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/Class.h"

class USkeleton;

/** A mesh skinned to a skeleton. */
class USkeletalMesh : public UObject
{
	DECLARE_CLASS(USkeletalMesh, UObject)
public:
	USkeletalMesh() = default;

	/** Recorded as the registry tag "Skeleton". */
	USkeleton* Skeleton = nullptr;

	USkeleton* GetSkeleton() const { return Skeleton; }
	void SetSkeleton(USkeleton* InSkeleton) { Skeleton = InSkeleton; }
};
