#pragma once

#include "AssetRegistry/ARFilter.h"
#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"
#include "Delegates/Delegate.h"

class UObject;
class UPackage;

namespace UE::AssetRegistry
{
	/** Kinds of dependency between assets; package dependencies are the only kind recorded. */
	enum class EDependencyCategory : uint8
	{
		None = 0x0,
		Package = 0x1,
		Manage = 0x2,
		SearchableName = 0x4,
		All = Package | Manage | SearchableName,
	};
	ENUM_CLASS_FLAGS(EDependencyCategory)

	/** Properties a dependency must have: Hard keeps object references and classes, Soft keeps packages named only by path; the default query keeps every recorded dependency. */
	enum class EDependencyQuery : uint32
	{
		NoRequirements = 0,
		Hard = 1 << 0,
		Soft = 1 << 1,
		Game = 1 << 2,
		EditorOnly = 1 << 3,
	};
	ENUM_CLASS_FLAGS(EDependencyQuery)

	struct FDependencyQuery
	{
		FDependencyQuery() = default;
		FDependencyQuery(EDependencyQuery InFlags)
			: Flags(InFlags)
		{
		}
		EDependencyQuery Flags = EDependencyQuery::NoRequirements;
	};
}

/**
 * The index of every asset of the mounted content folders (read from package files without
 * loading them) and of every asset that so far exists only in memory, with their tags and the
 * packages they depend on. Game thread only.
 */
class IAssetRegistry
{
public:
	virtual ~IAssetRegistry() = default;

	/** The registry (created and filled by a scan of the mounted content on first use). */
	static IAssetRegistry* Get();
	static IAssetRegistry& GetChecked();

	// Queries. bSkipARFilteredAssets is accepted for call compatibility; no asset is hidden.

	virtual bool GetAssets(const FARFilter& Filter, TArray<FAssetData>& OutAssetData, bool bSkipARFilteredAssets = true) const = 0;
	virtual bool GetAssetsByPackageName(FName PackageName, TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets = false, bool bSkipARFilteredAssets = true) const = 0;
	virtual bool GetAssetsByPath(FName PackagePath, TArray<FAssetData>& OutAssetData, bool bRecursive = false, bool bIncludeOnlyOnDiskAssets = false) const = 0;
	virtual bool GetAssetsByClass(FTopLevelAssetPath ClassPathName, TArray<FAssetData>& OutAssetData, bool bSearchSubClasses = false) const = 0;
	/** The record at "/Game/A/B.B"; an invalid FAssetData when there is none. */
	virtual FAssetData GetAssetByObjectPath(const FSoftObjectPath& ObjectPath, bool bIncludeOnlyOnDiskAssets = false, bool bSkipARFilteredAssets = true) const = 0;
	virtual bool GetAllAssets(TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets = false) const = 0;
	/** Whether any asset lies in the folder or below it. */
	virtual bool HasAssets(FName PackagePath, bool bRecursive = false) const = 0;
	/**
	 * Whether the registry has read a file of the package (by a scan or a save), letter case ignored:
	 * OutCorrectCasePackageName gets the name as that file spells it, OutExtension its extension. It
	 * answers from the files read so far, cheaply enough to be asked of every loaded package: the
	 * other queries read first what other programs changed on disk, and one of them comes first.
	 */
	virtual bool DoesPackageExistOnDisk(FName PackageName, FString* OutCorrectCasePackageName = nullptr, FString* OutExtension = nullptr) const = 0;

	/** Packages PackageName refers to, in the order they were found. */
	virtual bool GetDependencies(FName PackageName, TArray<FName>& OutDependencies, UE::AssetRegistry::EDependencyCategory Category = UE::AssetRegistry::EDependencyCategory::Package, const UE::AssetRegistry::FDependencyQuery& Flags = UE::AssetRegistry::FDependencyQuery()) const = 0;
	/** Packages that refer to PackageName. */
	virtual bool GetReferencers(FName PackageName, TArray<FName>& OutReferencers, UE::AssetRegistry::EDependencyCategory Category = UE::AssetRegistry::EDependencyCategory::Package, const UE::AssetRegistry::FDependencyQuery& Flags = UE::AssetRegistry::FDependencyQuery()) const = 0;

	/** Folders below InBasePath ("/Game"), direct children only unless bInRecurse. */
	virtual void GetSubPaths(const FString& InBasePath, TArray<FString>& OutPathList, bool bInRecurse) const = 0;
	virtual void GetSubPaths(const FName& InBasePath, TArray<FName>& OutPathList, bool bInRecurse) const = 0;
	/** Every known folder, roots included ("/Game", "/Game/Characters", ...). */
	virtual void GetAllCachedPaths(TArray<FString>& OutPathList) const = 0;
	/** Classes derived from ClassNames (themselves included), minus ExcludedClassNames and their subclasses. */
	virtual void GetDerivedClassNames(const TArray<FTopLevelAssetPath>& ClassNames, const TSet<FTopLevelAssetPath>& ExcludedClassNames, TSet<FTopLevelAssetPath>& OutDerivedClassNames) const = 0;

	// Scanning.

	/** True until the first scan of the mounted content has finished. */
	virtual bool IsLoadingAssets() const = 0;
	virtual void WaitForCompletion() = 0;
	/** Scans every mounted content folder (always synchronously). */
	virtual void SearchAllAssets(bool bSynchronousSearch) = 0;
	/** Reads the package files under the given package paths ("/Game/Maps") or folders; on-disk records there whose file is gone are dropped. */
	virtual void ScanPathsSynchronous(const TArray<FString>& InPaths, bool bForceRescan = false, bool bIgnoreDenyListScanFilters = false) = 0;
	/** Reads the given package files (file names or long package names). */
	virtual void ScanFilesSynchronous(const TArray<FString>& InFilePaths, bool bForceRescan = false) = 0;
	/** Adds a folder to the cached paths (an empty folder the user made). */
	virtual bool AddPath(const FString& PathToAdd) = 0;
	virtual bool RemovePath(const FString& PathToRemove) = 0;

	// Changes made by editor code (most are also picked up from object events).

	/** A new asset exists in memory. */
	virtual void AssetCreated(UObject* NewAsset) = 0;
	/** An asset was deleted: its in-memory record goes, and its on-disk record when its file is gone. */
	virtual void AssetDeleted(UObject* DeletedAsset) = 0;
	/** An asset moved; OldObjectPath is where it was ("/Game/A/B.B"). */
	virtual void AssetRenamed(const UObject* RenamedAsset, const FString& OldObjectPath) = 0;
	/** A package file was deleted. */
	virtual void PackageDeleted(UPackage* DeletedPackage) = 0;
	/**
	 * Records that the package now depends on NewDependency in place of OldDependency (after a fix-up of
	 * references in memory); while the package's file, which the registry read, still names OldDependency,
	 * that stays recorded too, until the file is read again.
	 */
	virtual void ReplaceDependency(FName ReferencerPackage, FName OldDependency, FName NewDependency) = 0;

	// Events.

	DECLARE_MULTICAST_DELEGATE_OneParam(FAssetAddedEvent, const FAssetData&);
	DECLARE_MULTICAST_DELEGATE_OneParam(FAssetRemovedEvent, const FAssetData&);
	DECLARE_MULTICAST_DELEGATE_TwoParams(FAssetRenamedEvent, const FAssetData&, const FString&);
	DECLARE_MULTICAST_DELEGATE(FFilesLoadedEvent);

	virtual FAssetAddedEvent& OnAssetAdded() = 0;
	virtual FAssetRemovedEvent& OnAssetRemoved() = 0;
	/** (new record, old object path). */
	virtual FAssetRenamedEvent& OnAssetRenamed() = 0;
	virtual FFilesLoadedEvent& OnFilesLoaded() = 0;
};
