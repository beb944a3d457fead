#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/WeakObjectPtr.h"

class UClass;
class UFactory;
class UObject;

/** One asset to move or rename: to NewPackagePath/NewName. */
struct FAssetRenameData
{
	FAssetRenameData() = default;
	FAssetRenameData(const TWeakObjectPtr<UObject>& InAsset, const FString& InNewPackagePath, const FString& InNewName)
		: Asset(InAsset)
		, NewPackagePath(InNewPackagePath)
		, NewName(InNewName)
	{
	}

	TWeakObjectPtr<UObject> Asset;
	/** The target folder ("/Game/Weapons"). */
	FString NewPackagePath;
	FString NewName;
	FSoftObjectPath OldObjectPath;
	FSoftObjectPath NewObjectPath;
	bool bOnlyFixSoftReferences = false;
	bool bAlsoRenameLocalizedVariants = false;
};

/** Creating, copying and moving assets. */
class IAssetTools
{
public:
	virtual ~IAssetTools() = default;

	/**
	 * Makes the asset PackagePath/AssetName with Factory (a plain object of AssetClass without
	 * one). Null when the name or folder is invalid, an asset already exists there (in memory or
	 * on disk) or the factory makes nothing; nothing is left behind then. The new asset is in
	 * memory with unsaved changes.
	 */
	virtual UObject* CreateAsset(const FString& AssetName, const FString& PackagePath, UClass* AssetClass, UFactory* Factory, FName CallingContext = NAME_None) = 0;
	/** Copies OriginalObject (with everything inside it) to PackagePath/AssetName; null on the same failures. */
	virtual UObject* DuplicateAsset(const FString& AssetName, const FString& PackagePath, UObject* OriginalObject) = 0;
	/**
	 * Moves each asset (with its generated classes) to its new folder and name. The old package
	 * keeps a redirector under each old name and, like the new package, is left with unsaved
	 * changes; its file keeps the asset until it is saved. Packages that refer to the asset are
	 * loaded so their references follow it, and are left with unsaved changes. False when any
	 * rename failed (a taken target, an invalid name).
	 */
	virtual bool RenameAssets(const TArray<FAssetRenameData>& AssetsAndNames) = 0;
	/** A package and asset name that are free: InBasePackageName + InSuffix, numbered when taken. */
	virtual void CreateUniqueAssetName(const FString& InBasePackageName, const FString& InSuffix, FString& OutPackageName, FString& OutAssetName) = 0;
};
