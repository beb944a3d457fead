#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class USkeleton;
class UAnimSequence;

namespace AnimationTest
{
	/** Starts the object world once and mounts "/Game/" on a fresh temporary Content folder. */
	void EnsureWorld();
	/** A new top-level asset of the class in its own package (public, standalone, transactional). */
	UObject* MakeAsset(UClass* Class, const FString& PackageName);
	template <typename T>
	T* MakeAsset(const FString& PackageName)
	{
		return (T*)MakeAsset(T::StaticClass(), PackageName);
	}
	/** A skeleton asset under /Game/Test/<Name>. */
	USkeleton* MakeSkeleton(const FString& Name);
	/** A sequence of the skeleton, FrameCount frames at 30 frames per second. */
	UAnimSequence* MakeSequence(const FString& Name, USkeleton* Skeleton, int32 FrameCount);
	/** Saves the asset's package to its file; false on failure. */
	bool Save(UObject* Asset);
	/** Saves, unloads and loads the asset again: the returned object was read from disk. */
	UObject* SaveAndReload(UObject* Asset);
	/** A package name unused so far in this process. */
	FString UniquePackageName(const FString& Base);
}
