/*
 * Builds the shared environment for the lookup tests and makes assets inside it. EnsureWorld sets
 * up the object system, a scratch /Game/ content mount, the editor and the asset registry module
 * once per process. Each Make function calls it first, so callers need no set-up of their own.
 * Blueprint makers create a package at the given long package name and name the asset after the
 * package's last segment. SaveAndUnload writes an asset's package and drops it from memory, so
 * later lookups must go through the saved file.
 */
#include "LookupTestWorld.h"

#include "AnimBlueprintEditorUtils.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/Skeleton.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "SorvanTestContent.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

namespace LookupTest
{
	void EnsureWorld()
	{
		static bool bDone = false;
		if (bDone)
		{
			return;
		}
		// The flag is set before the steps run, so any later call returns at once, even one made
		// while set-up is still under way.
		bDone = true;
		InitCoreUObject();
		SorvanTestContent::MountScratchGameContent("lookup-tests");
		UEditorEngine::InitializeEditor();
		FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));
	}

	UClass* FindClass(const TCHAR* Path)
	{
		// Passing UClass as the required class means any hit is a class, so the cast only changes
		// the static type; nothing is loaded, and an unknown path gives null.
		return (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, Path);
	}

	UBlueprint* MakeBlueprint(const FString& PackageName, UClass* ParentClass, UClass* BlueprintClass, UClass* GeneratedClass)
	{
		EnsureWorld();
		UPackage* Package = CreatePackage(*PackageName);
		check(Package);
		// A null BlueprintClass or GeneratedClass falls back to the plain Blueprint classes; for
		// example, "/Game/Types/BP_Typed" gives the asset name "BP_Typed".
		return FKismetEditorUtilities::CreateBlueprint(ParentClass, Package, FName(*FPackageName::GetLongPackageAssetName(PackageName)), BPTYPE_Normal,
			BlueprintClass ? BlueprintClass : UBlueprint::StaticClass(), GeneratedClass ? GeneratedClass : UBlueprintGeneratedClass::StaticClass());
	}

	UAnimBlueprint* MakeAnimBlueprint(const FString& PackageName)
	{
		EnsureWorld();
		// The skeleton gets its own package, for example "/Game/A/ABP_X_Skeleton" for
		// "/Game/A/ABP_X".
		USkeleton* Skeleton = (USkeleton*)MakeAsset(PackageName + TEXT("_Skeleton"), USkeleton::StaticClass());
		UPackage* Package = CreatePackage(*PackageName);
		check(Package);
		UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, FName(*FPackageName::GetLongPackageAssetName(PackageName)), Skeleton);
		FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
		return Blueprint;
	}

	UObject* MakeAsset(const FString& PackageName, UClass* Class)
	{
		EnsureWorld();
		return SorvanTestContent::MakeAssetInPackage(PackageName, Class);
	}

	bool SaveAndUnload(UObject* Asset)
	{
		// When the save fails, the asset stays loaded and nothing is unloaded.
		if (!SorvanTestContent::SaveAssetPackage(Asset))
		{
			return false;
		}
		UnloadPackage(Asset->GetPackage());
		return true;
	}
}
