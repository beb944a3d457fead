#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPath.h"

class FAssetData;

namespace SorvanixAssetSearch
{
	/** Asset-type name -> engine class path ("Blueprint" -> /Script/Engine.Blueprint); keys ignore case. Built once. */
	const TMap<FString, FTopLevelAssetPath>& GetAssetTypeClassPaths();
	/** The asset's "ParentClass" tag without its class-path part ("Actor", "BP_Base_C"); empty without the tag. */
	FString GetParentClassText(const FAssetData& Asset, bool* bOutHasTag = nullptr);
	/**
	 * The project's assets ("/Game", no redirectors) whose name holds Query and, when TypeFilter is
	 * given, of that type; with FolderPrefix, only those whose folder begins with it (letter case
	 * ignored), asked of the registry's folder index. Unsorted and uncapped. Game thread.
	 */
	void FindAssets(const FString& Query, const FString& TypeFilter, const FString* FolderPrefix, TArray<FAssetData>& OutAssets);
	/** The project-content test of the search, reference and management tools: a plain "/Game" prefix, any case. */
	bool IsProjectContentName(const FString& PackageName);
}
