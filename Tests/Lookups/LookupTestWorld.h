#pragma once

#include "SorvanTestStrings.h"
#include "CoreMinimal.h"

#include <ostream>

class UAnimBlueprint;
class UBlueprint;
class UClass;
class UObject;

namespace LookupTest
{
	/** Object world, catalogue, editor, /Game/ on a fresh temporary folder and the registry module (once per process). */
	void EnsureWorld();
	/** A class by path ("/Script/Engine.Actor"), null when not registered. */
	UClass* FindClass(const TCHAR* Path);
	/** A Blueprint asset of BlueprintClass at PackageName (its asset name is the package's last segment). */
	UBlueprint* MakeBlueprint(const FString& PackageName, UClass* ParentClass, UClass* BlueprintClass = nullptr, UClass* GeneratedClass = nullptr);
	/** An Animation Blueprint with its animation graph at PackageName. */
	UAnimBlueprint* MakeAnimBlueprint(const FString& PackageName);
	/** A public asset object of Class at PackageName. */
	UObject* MakeAsset(const FString& PackageName, UClass* Class);
	/** Saves the asset's package and takes it out of memory, so only its file and the registry know it. */
	bool SaveAndUnload(UObject* Asset);
}

