/*
 * Shared helpers for the animation tests. EnsureWorld starts the object system and mounts scratch
 * game content once per process. MakeAsset calls EnsureWorld before building each top-level asset
 * in its own package, and the skeleton, sequence, save and reload helpers build on MakeAsset.
 * Package names come from a single counter for the whole process.
 */
#include "AnimationTestEnvironment.h"

#include "Animation/AnimData/AnimDataModel.h"
#include "Animation/AnimSequence.h"
#include "Animation/Skeleton.h"
#include "Misc/PackageName.h"
#include "SorvanTestContent.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

namespace AnimationTest
{
	void EnsureWorld()
	{
		// The flag is set before the setup runs, so every later call returns at once.
		static bool bDone = false;
		if (bDone)
		{
			return;
		}
		bDone = true;
		InitCoreUObject();
		SorvanTestContent::MountScratchGameContent("animation-tests");
	}

	FString UniquePackageName(const FString& Base)
	{
		static int32 Counter = 0;
		// The counter is incremented before use, so the first name is /Game/Test/<Base>_1.
		return FString::Printf(TEXT("/Game/Test/%s_%d"), *Base, ++Counter);
	}

	UObject* MakeAsset(UClass* Class, const FString& PackageName)
	{
		EnsureWorld();
		return SorvanTestContent::MakeAssetInPackage(PackageName, Class);
	}

	USkeleton* MakeSkeleton(const FString& Name)
	{
		return MakeAsset<USkeleton>(UniquePackageName(Name));
	}

	UAnimSequence* MakeSequence(const FString& Name, USkeleton* Skeleton, int32 FrameCount)
	{
		UAnimSequence* Sequence = MakeAsset<UAnimSequence>(UniquePackageName(Name));
		Sequence->SetSkeleton(Skeleton);
		UAnimDataModel* Model = Sequence->GetOrCreateDataModel();
		Model->SetFrameRate(30);
		Model->SetNumberOfFrames(FrameCount);
		return Sequence;
	}

	bool Save(UObject* Asset)
	{
		return SorvanTestContent::SaveAssetPackage(Asset);
	}

	UObject* SaveAndReload(UObject* Asset)
	{
		// The path is read before the package is unloaded, so the asset can be loaded again by it.
		const FString Path = Asset->GetPathName();
		if (!Save(Asset))
		{
			return nullptr;
		}
		UnloadPackage(Asset->GetPackage());
		return StaticLoadObject(UObject::StaticClass(), nullptr, *Path);
	}
}
