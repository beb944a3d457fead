#pragma once

#include "AssetRegistry/IAssetRegistry.h"
#include "CoreMinimal.h"
#include "IDirectoryWatcher.h"
#include "PackageFileReader.h"

#include <string>
#include <unordered_set>

class UClass;

/** The registry: one record per asset, with indexes by object path, package, folder and class. */
class FAssetRegistryImpl final : public IAssetRegistry
{
public:
	FAssetRegistryImpl();
	virtual ~FAssetRegistryImpl() override;

	virtual bool GetAssets(const FARFilter& Filter, TArray<FAssetData>& OutAssetData, bool bSkipARFilteredAssets = true) const override;
	virtual bool GetAssetsByPackageName(FName PackageName, TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets = false, bool bSkipARFilteredAssets = true) const override;
	virtual bool GetAssetsByPath(FName PackagePath, TArray<FAssetData>& OutAssetData, bool bRecursive = false, bool bIncludeOnlyOnDiskAssets = false) const override;
	virtual bool GetAssetsByClass(FTopLevelAssetPath ClassPathName, TArray<FAssetData>& OutAssetData, bool bSearchSubClasses = false) const override;
	virtual FAssetData GetAssetByObjectPath(const FSoftObjectPath& ObjectPath, bool bIncludeOnlyOnDiskAssets = false, bool bSkipARFilteredAssets = true) const override;
	virtual bool GetAllAssets(TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets = false) const override;
	virtual bool HasAssets(FName PackagePath, bool bRecursive = false) const override;
	virtual bool DoesPackageExistOnDisk(FName PackageName, FString* OutCorrectCasePackageName = nullptr, FString* OutExtension = nullptr) const override;
	virtual bool GetDependencies(FName PackageName, TArray<FName>& OutDependencies, UE::AssetRegistry::EDependencyCategory Category, const UE::AssetRegistry::FDependencyQuery& Flags) const override;
	virtual bool GetReferencers(FName PackageName, TArray<FName>& OutReferencers, UE::AssetRegistry::EDependencyCategory Category, const UE::AssetRegistry::FDependencyQuery& Flags) const override;
	virtual void GetSubPaths(const FString& InBasePath, TArray<FString>& OutPathList, bool bInRecurse) const override;
	virtual void GetSubPaths(const FName& InBasePath, TArray<FName>& OutPathList, bool bInRecurse) const override;
	virtual void GetAllCachedPaths(TArray<FString>& OutPathList) const override;
	virtual void GetDerivedClassNames(const TArray<FTopLevelAssetPath>& ClassNames, const TSet<FTopLevelAssetPath>& ExcludedClassNames, TSet<FTopLevelAssetPath>& OutDerivedClassNames) const override;
	virtual bool IsLoadingAssets() const override { return bLoadingAssets; }
	virtual void WaitForCompletion() override;
	virtual void SearchAllAssets(bool bSynchronousSearch) override;
	virtual void ScanPathsSynchronous(const TArray<FString>& InPaths, bool bForceRescan = false, bool bIgnoreDenyListScanFilters = false) override;
	virtual void ScanFilesSynchronous(const TArray<FString>& InFilePaths, bool bForceRescan = false) override;
	virtual bool AddPath(const FString& PathToAdd) override;
	virtual bool RemovePath(const FString& PathToRemove) override;
	virtual void AssetCreated(UObject* NewAsset) override;
	virtual void AssetDeleted(UObject* DeletedAsset) override;
	virtual void AssetRenamed(const UObject* RenamedAsset, const FString& OldObjectPath) override;
	virtual void PackageDeleted(UPackage* DeletedPackage) override;
	virtual void ReplaceDependency(FName ReferencerPackage, FName OldDependency, FName NewDependency) override;
	virtual FAssetAddedEvent& OnAssetAdded() override { return AssetAddedEvent; }
	virtual FAssetRemovedEvent& OnAssetRemoved() override { return AssetRemovedEvent; }
	virtual FAssetRenamedEvent& OnAssetRenamed() override { return AssetRenamedEvent; }
	virtual FFilesLoadedEvent& OnFilesLoaded() override { return FilesLoadedEvent; }

private:
	struct FRecord
	{
		FAssetData Data;
		/** The asset object while it is in memory. */
		UObject* Object = nullptr;
		bool bOnDisk = false;
		bool bUsed = false;
	};

	/** One package file to read: its file and long package name. */
	struct FFileToScan
	{
		FString Filename;
		FString PackageName;
	};

	static FTopLevelAssetPath KeyOf(const UObject* Asset);
	FAssetData MakeResult(const FRecord& Record) const;
	bool PassesFilter(const FRecord& Record, const FARFilter& Filter, const TSet<FTopLevelAssetPath>* Classes, const TSet<FTopLevelAssetPath>& Excluded, const TSet<FName>* Folders) const;
	void GatherFolders(FName Root, bool bRecursive, TSet<FName>& OutFolders) const;
	TArray<int32> GatherCandidates(const FARFilter& Filter, const TSet<FTopLevelAssetPath>& Classes, const TSet<FName>& Folders) const;

	/**
	 * Names that differ only in letter case or Unicode form are one name. FName already ignores letter
	 * case; the other spellings the registry knows of a name that holds more than ASCII (as a package
	 * of records or as a package others refer to) are found through SpellingsByKey.
	 */
	TArray<FName> OtherSpellingsOf(FName Name) const;
	/** The record of the asset at Path under another spelling of its package and name; invalid when none. */
	FTopLevelAssetPath FindObjectPathInAnyForm(const FTopLevelAssetPath& Path) const;
	/** Filter with the other spellings of the packages and objects it names; unset when it names none that has any. */
	TOptional<FARFilter> WithOtherSpellings(const FARFilter& Filter) const;
	void NoteSpelling(FName Name);
	void ForgetSpellingIfUnused(FName Name);

	int32 AddRecord(FAssetData&& Data);
	void RemoveRecord(int32 Index);
	void IndexRecord(int32 Index);
	void UnindexRecord(int32 Index);
	void AddFolder(FName Folder);

	void ScanFiles(const TArray<FFileToScan>& Files);
	void ApplySummary(const FFileToScan& File, FPackageFileSummary& Summary);
	/** The rest of a package the scan read only the head of, read now: its dependencies are then all known. */
	void CompletePartialRead(FName PackageName);
	/** Reads whole every package read only in part whose file names PackageName: each of them refers to it. */
	void CompletePartialReadsThatName(FName PackageName);
	/** Replaces what PackageName depends on; the entries of Soft are its soft dependencies, the others hard. */
	void SetDependencies(FName PackageName, TArray<FName>&& NewDependencies, TSet<FName>&& Soft = TSet<FName>());
	/** Whether the dependency of Referencer on Dependency has the properties the query asks for. */
	bool PassesQuery(FName Referencer, FName Dependency, const UE::AssetRegistry::FDependencyQuery& Query) const;
	/** Forgets what the registry read of the package's file, which is gone. */
	void ClearDependencies(FName PackageName);
	/** Drops on-disk records of PackageName that the last read of its file did not list. */
	void DropDiskRecordsOfPackage(FName PackageName, const TSet<FName>& Keep);
	/** Resolves a package path ("/Game/Maps") or a folder to both forms. */
	static bool ResolveScanPath(const FString& InPath, FString& OutPackagePath, FString& OutDirectory);
	static FString PackageRootFolder(const FString& PackagePath);
	const TSet<FString>& GetKnownRoots();
	const UClass* FindClass(const FTopLevelAssetPath& ClassPath);

	/**
	 * The changes the directory watcher reported under the content folders and the registry has not
	 * read yet, each file and folder once however often it changed (names kept as the file system
	 * spells them). Shared with the watcher's callback, which does nothing once the registry is gone.
	 */
	struct FDiskChanges
	{
		std::unordered_set<std::u16string> Files;
		std::unordered_set<std::u16string> Folders;
		std::unordered_set<std::u16string> Rescans;

		void Take(const TArray<FFileChangeData>& Changes);
		bool IsEmpty() const { return Files.empty() && Folders.empty() && Rescans.empty(); }
	};

	/** Watches Directory, a mounted content folder, for what other programs change there. */
	void WatchContentFolder(const FString& Directory);
	/** The directory watcher while its module runs (it stops at the editor's shut-down, before the registry goes); null when nothing is watched. */
	IDirectoryWatcher* GetWatcher() const;
	/**
	 * Reads what other programs changed under the content folders since the last query, before the
	 * query answers: the files changed, added or removed, and the folders added or removed, no more.
	 */
	void ReadDiskChanges() const;
	void ApplyDiskChanges(FDiskChanges&& Changes);
	/** The on-disk records under a folder (and below it) whose files are gone go; the folder is listed while it exists. */
	void ResyncFolder(const FString& Directory);

	/** Brings the in-memory side of an object's record up to date (created, renamed, destroyed). */
	void UpdateInMemoryAsset(UObject* Object);
	void OnObjectCreated(UObject* Object);
	void OnObjectRenamed(UObject* Object, UObject* OldOuter, FName OldName);
	void OnObjectDestroyed(UObject* Object);
	void OnPackageLoaded(UPackage* Package);
	/** A saved package is read from the bytes its save wrote, not from the file again. */
	void OnPackageWritten(const FString& Filename, const FString& WrittenFile, UPackage* Package, const ANSICHAR* Bytes, int64 ByteCount);

	TArray<FRecord> Records;
	TArray<int32> FreeRecords;
	TMap<FTopLevelAssetPath, int32> ByObjectPath;
	TMap<FName, TArray<int32>> ByPackage;
	TMap<FName, TArray<int32>> ByFolder;
	TMap<FTopLevelAssetPath, TArray<int32>> ByClass;
	TMap<UObject*, FTopLevelAssetPath> InMemoryKeys;

	TMap<FName, TArray<FName>> Dependencies;
	TMap<FName, TSet<FName>> Referencers;
	/** Per referencing package, the packages it refers to only softly. */
	TMap<FName, TSet<FName>> SoftDependencies;

	/** A package the scan read only the head of: its file, and what was left unread. */
	struct FPartialRead
	{
		FString Filename;
		FString Cut;
	};
	/** The package files read, by package name: the name as the file spells it, and the file. */
	struct FPackageFile
	{
		FString PackageName;
		FString Filename;
	};
	TMap<FName, FPackageFile> PackageFiles;
	/** By package name; their other dependencies are read when a look-up needs them. */
	TMap<FName, FPartialRead> PartialReads;
	/** The package paths a scan has read; a scan that is not forced leaves them. */
	TSet<FString> ScannedPaths;

	TSet<FName> CachedPaths;
	TMap<FName, TSet<FName>> SubPaths;

	TSet<FString> KnownRoots;
	/** The names holding more than ASCII, by the key every spelling of them shares (UnicodeForms::NameKey). */
	TMap<FString, TArray<FName>> SpellingsByKey;

	/** Which file a path holds: the same file, unchanged, has the same stamp. */
	struct FFileStamp
	{
		uint64 Inode = 0;
		int64 Size = -1;
		int64 ModifiedNanoseconds = 0;

		static bool Of(const FString& Filename, FFileStamp& OutStamp);
		bool operator==(const FFileStamp& Other) const { return Inode == Other.Inode && Size == Other.Size && ModifiedNanoseconds == Other.ModifiedNanoseconds; }
	};

	/**
	 * The files this editor's saves wrote, by package, until the watcher reports them: what they hold
	 * was read from the save's bytes, so the report reads nothing again while the file is the one saved.
	 */
	TMap<FName, FFileStamp> OwnWrites;
	TSharedRef<FDiskChanges> PendingDiskChanges = MakeShared<FDiskChanges>();
	TSet<FString> WatchedFolders;
	bool bReadingDiskChanges = false;
	TMap<FTopLevelAssetPath, const UClass*> ClassCache;

	bool bLoadingAssets = true;
	bool bSearchedAll = false;

	FAssetAddedEvent AssetAddedEvent;
	FAssetRemovedEvent AssetRemovedEvent;
	FAssetRenamedEvent AssetRenamedEvent;
	FFilesLoadedEvent FilesLoadedEvent;

	FDelegateHandle CreatedHandle;
	FDelegateHandle RenamedHandle;
	FDelegateHandle DestroyedHandle;
	FDelegateHandle LoadedHandle;
	FDelegateHandle SavedHandle;
};
