#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPath.h"

/**
 * What GetAssets should return. Entries of one field are alternatives (any may match); fields
 * that are set must all match. An empty filter matches every asset.
 */
struct FARFilter
{
	TArray<FName> PackageNames;
	/** Folders ("/Game/Characters"); with bRecursivePaths their sub-folders too. */
	TArray<FName> PackagePaths;
	TArray<FSoftObjectPath> SoftObjectPaths;
	TArray<FTopLevelAssetPath> ClassPaths;
	/** Tag -> value; an unset value asks only for the tag to exist. */
	TMap<FName, TOptional<FString>> TagsAndValues;
	/** Classes (and, with bRecursiveClasses, their subclasses) left out. */
	TSet<FTopLevelAssetPath> RecursiveClassPathsExclusionSet;
	bool bRecursivePaths = false;
	bool bRecursiveClasses = false;
	/** Leave out assets that exist only in memory (created and never saved). */
	bool bIncludeOnlyOnDiskAssets = false;

	bool IsEmpty() const
	{
		return PackageNames.Num() == 0 && PackagePaths.Num() == 0 && SoftObjectPaths.Num() == 0 && ClassPaths.Num() == 0 && TagsAndValues.Num() == 0 && RecursiveClassPathsExclusionSet.Num() == 0;
	}
	void Clear() { *this = FARFilter(); }
};
