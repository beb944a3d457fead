/*
 * Keeps an in-memory index of assets built from two sources, package files read from disk and
 * objects live in memory, and answers filter, path, class and dependency queries from it. Each
 * asset is one FRecord in a slot array whose freed slots are reused through FreeRecords. Records
 * are found through ByObjectPath, ByPackage, ByFolder and ByClass, and each is flagged bOnDisk,
 * tied to a live Object, or both; it stays while either holds. Scans read package heads in
 * parallel and apply them on the calling thread through ApplySummary, which keeps Dependencies and
 * the reverse Referencers map in step through SetDependencies. Object events and directory-watcher
 * changes, which ReadDiskChanges drains at the start of queries, feed the same updates, and
 * non-ASCII package names are grouped by a normalized key so another spelling of a name still
 * matches.
 */
#include "AssetRegistryImpl.h"

#include "Async/Async.h"
#include "AssetRegistryTags.h"
#include "DirectoryWatcherModule.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Misc/UnicodeForms.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"
#include "Modules/ModuleManager.h"

#include <sys/stat.h>

DEFINE_LOG_CATEGORY_STATIC(LogAssetRegistry, Log, All);

namespace
{
	// Cuts at the last slash. A name whose only slash is the first (e.g. /Game) or that has none
	// yields None, which is what stops AddFolder climbing; /Game/Maps/Level gives /Game/Maps.
	FName FolderOf(const FString& PackageName)
	{
		const int32 Slash = PackageName.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		return Slash > 0 ? FName(*PackageName.Left(Slash)) : NAME_None;
	}

	FString TrimSlash(const FString& Path)
	{
		FString Result = Path;
		// Strips trailing slashes but keeps a lone "/", so /Game// gives /Game.
		while (Result.Len() > 1 && Result.EndsWith(TEXT("/")))
		{
			Result.LeftChopInline(1);
		}
		return Result;
	}

	bool IsUnderPath(const FString& PackageName, const FString& PackagePath)
	{
		// Requires a slash right after the prefix, so /Game/MapsOld is not under /Game/Maps while
		// /Game/Maps/Level is; a path is not under itself.
		return PackageName.Len() > PackagePath.Len() && PackageName.StartsWith(PackagePath) && PackageName[PackagePath.Len()] == TEXT('/');
	}

	/** How many records an index holds under the keys: what reading candidates from it would walk. */
	template <typename KeyType>
	int32 CountIndexed(const TMap<KeyType, TArray<int32>>& Index, const TSet<KeyType>& Keys)
	{
		int32 Count = 0;
		for (const KeyType& Key : Keys)
		{
			if (const TArray<int32>* Entries = Index.Find(Key))
			{
				Count += Entries->Num();
			}
		}
		return Count;
	}

	// Appends every index as it is; GatherCandidates removes repeats afterwards when it merged
	// more than one list.
	void AppendUnique(TArray<int32>& Out, const TArray<int32>* Indices)
	{
		if (Indices)
		{
			Out.Append(*Indices);
		}
	}

	/**
	 * What the start-up scan reads of one package: its registry data (saved tags, then its objects)
	 * is at its head, and a package rarely names more than a few hundred others. A bigger file or one
	 * that names more is read whole only when a look-up of its references needs it, so no package
	 * holds the start-up.
	 */
	constexpr int64 ScanHeadBytes = 8ll * 1024 * 1024;
	constexpr int32 MaxScannedDependencies = 4096;
}

FAssetRegistryImpl::FAssetRegistryImpl()
{
	// The delegates hold a raw pointer to this registry, so the destructor removes each handle
	// before the object goes away.
	CreatedHandle = FCoreUObjectDelegates::GetOnObjectCreated().AddRaw(this, &FAssetRegistryImpl::OnObjectCreated);
	RenamedHandle = FCoreUObjectDelegates::GetOnObjectRenamed().AddRaw(this, &FAssetRegistryImpl::OnObjectRenamed);
	DestroyedHandle = FCoreUObjectDelegates::GetOnObjectDestroyed().AddRaw(this, &FAssetRegistryImpl::OnObjectDestroyed);
	LoadedHandle = FCoreUObjectDelegates::GetOnPackageLoaded().AddRaw(this, &FAssetRegistryImpl::OnPackageLoaded);
	SavedHandle = UE::SavePackage::OnPackageWritten().AddRaw(this, &FAssetRegistryImpl::OnPackageWritten);
}

FAssetRegistryImpl::~FAssetRegistryImpl()
{
	FCoreUObjectDelegates::GetOnObjectCreated().Remove(CreatedHandle);
	FCoreUObjectDelegates::GetOnObjectRenamed().Remove(RenamedHandle);
	FCoreUObjectDelegates::GetOnObjectDestroyed().Remove(DestroyedHandle);
	FCoreUObjectDelegates::GetOnPackageLoaded().Remove(LoadedHandle);
	UE::SavePackage::OnPackageWritten().Remove(SavedHandle);
}

// Records and indexes

FTopLevelAssetPath FAssetRegistryImpl::KeyOf(const UObject* Asset)
{
	// Keys a live asset by its current package and name; the caller must pass an object that has a
	// package.
	return FTopLevelAssetPath(Asset->GetPackage()->GetFName(), Asset->GetFName());
}

int32 FAssetRegistryImpl::AddRecord(FAssetData&& Data)
{
	int32 Index;
	// A slot freed by RemoveRecord is reused before the array grows, so the indices held in the
	// indexes keep pointing at the same slots.
	if (FreeRecords.Num() > 0)
	{
		Index = FreeRecords.Pop();
	}
	else
	{
		Index = Records.AddDefaulted();
	}
	FRecord& Record = Records[Index];
	// Resetting clears any Object, bOnDisk or bUsed left behind by a previous occupant of a reused
	// slot.
	Record = FRecord();
	Record.Data = MoveTemp(Data);
	Record.bUsed = true;
	IndexRecord(Index);
	// Registering the folder also registers its missing ancestors for path queries.
	AddFolder(Record.Data.PackagePath);
	return Index;
}

void FAssetRegistryImpl::RemoveRecord(int32 Index)
{
	// Unindexing reads the record's data, so it must run before the slot is reset.
	UnindexRecord(Index);
	FRecord& Record = Records[Index];
	if (Record.Object)
	{
		// Dropping the object's key means later object events no longer map to this slot.
		InMemoryKeys.Remove(Record.Object);
	}
	Record = FRecord();
	// The freed slot now has bUsed false, which the full walk in GatherCandidates skips.
	FreeRecords.Add(Index);
}

void FAssetRegistryImpl::IndexRecord(int32 Index)
{
	const FAssetData& Data = Records[Index].Data;
	// ByObjectPath maps each path to one slot, while the other indexes list every slot under their
	// key.
	ByObjectPath.Add(FTopLevelAssetPath(Data.PackageName, Data.AssetName), Index);
	TArray<int32>& InPackage = ByPackage.FindOrAdd(Data.PackageName);
	InPackage.Add(Index);
	// Only the first record of a package notes its spelling; further assets of the same package
	// add nothing.
	if (InPackage.Num() == 1)
	{
		NoteSpelling(Data.PackageName);
	}
	ByFolder.FindOrAdd(Data.PackagePath).Add(Index);
	ByClass.FindOrAdd(Data.AssetClassPath).Add(Index);
}

void FAssetRegistryImpl::UnindexRecord(int32 Index)
{
	const FAssetData& Data = Records[Index].Data;
	// Removes the index and drops a key whose list becomes empty, so ByPackage.Contains means the
	// package still has at least one record.
	auto RemoveFrom = [Index](auto& Map, const auto& Key) {
		if (TArray<int32>* List = Map.Find(Key))
		{
			List->RemoveSingle(Index);
			if (List->Num() == 0)
			{
				Map.Remove(Key);
			}
		}
	};
	ByObjectPath.Remove(FTopLevelAssetPath(Data.PackageName, Data.AssetName));
	RemoveFrom(ByPackage, Data.PackageName);
	RemoveFrom(ByFolder, Data.PackagePath);
	RemoveFrom(ByClass, Data.AssetClassPath);
	// This runs after ByPackage is updated, because a spelling is kept while the package has
	// records or is still named as a dependency.
	ForgetSpellingIfUnused(Data.PackageName);
}

void FAssetRegistryImpl::NoteSpelling(FName Name)
{
	const FString Text = Name.ToString();
	// Only names with non-ASCII characters are grouped, each under its NameKey with repeats
	// ignored; ASCII names are matched only as they are.
	if (UnicodeForms::HasNonAscii(Text))
	{
		SpellingsByKey.FindOrAdd(UnicodeForms::NameKey(Text)).AddUnique(Name);
	}
}

void FAssetRegistryImpl::ForgetSpellingIfUnused(FName Name)
{
	const FString Text = Name.ToString();
	// The spelling stays while any record uses the package or any package names it as a
	// dependency.
	if (!UnicodeForms::HasNonAscii(Text) || ByPackage.Contains(Name) || Referencers.Contains(Name))
	{
		return;
	}
	const FString Key = UnicodeForms::NameKey(Text);
	if (TArray<FName>* Spellings = SpellingsByKey.Find(Key))
	{
		Spellings->Remove(Name);
		if (Spellings->Num() == 0)
		{
			SpellingsByKey.Remove(Key);
		}
	}
}

TArray<FName> FAssetRegistryImpl::OtherSpellingsOf(FName Name) const
{
	TArray<FName> Others;
	// Returns at once when no non-ASCII name is currently noted.
	if (SpellingsByKey.Num() == 0)
	{
		return Others;
	}
	const FString Text = Name.ToString();
	if (UnicodeForms::HasNonAscii(Text))
	{
		if (const TArray<FName>* Spellings = SpellingsByKey.Find(UnicodeForms::NameKey(Text)))
		{
			for (const FName& Spelling : *Spellings)
			{
				// The result lists only the other spellings, never the name that was asked for.
				if (Spelling != Name)
				{
					Others.Add(Spelling);
				}
			}
		}
	}
	return Others;
}

FTopLevelAssetPath FAssetRegistryImpl::FindObjectPathInAnyForm(const FTopLevelAssetPath& Path) const
{
	// An exact match wins. Otherwise each other spelling of the package is searched for an asset
	// whose name SameName matches, and the first hit is returned in the registry's spelling; no
	// match gives an invalid path.
	if (ByObjectPath.Contains(Path))
	{
		return Path;
	}
	const FString AssetName = Path.GetAssetName().ToString();
	for (const FName& Package : OtherSpellingsOf(Path.GetPackageName()))
	{
		if (const TArray<int32>* Indices = ByPackage.Find(Package))
		{
			for (const int32 Index : *Indices)
			{
				if (UnicodeForms::SameName(Records[Index].Data.AssetName.ToString(), AssetName))
				{
					return FTopLevelAssetPath(Package, Records[Index].Data.AssetName);
				}
			}
		}
	}
	return FTopLevelAssetPath();
}

TOptional<FARFilter> FAssetRegistryImpl::WithOtherSpellings(const FARFilter& Filter) const
{
	if (SpellingsByKey.Num() == 0)
	{
		return {};
	}
	// Works on a copy, so the caller's filter is left unchanged.
	FARFilter Spelled = Filter;
	bool bAdded = false;
	for (const FName& Name : Filter.PackageNames)
	{
		for (const FName& Other : OtherSpellingsOf(Name))
		{
			if (!Spelled.PackageNames.Contains(Other))
			{
				Spelled.PackageNames.Add(Other);
				bAdded = true;
			}
		}
	}
	for (const FSoftObjectPath& Path : Filter.SoftObjectPaths)
	{
		// Each path is resolved to the spelling the registry holds, and that path is added beside
		// the caller's path.
		const FTopLevelAssetPath Found = FindObjectPathInAnyForm(Path.GetAssetPath());
		if (Found.IsValid() && !Spelled.SoftObjectPaths.ContainsByPredicate([&Found](const FSoftObjectPath& Known) { return Known.GetAssetPath() == Found; }))
		{
			Spelled.SoftObjectPaths.Add(FSoftObjectPath(Found));
			bAdded = true;
		}
	}
	// Unset when nothing was added. On the widened filter's second pass every other spelling and
	// every resolved path is already present, so GetAssets recurses at most once.
	return bAdded ? TOptional<FARFilter>(MoveTemp(Spelled)) : TOptional<FARFilter>();
}

void FAssetRegistryImpl::AddFolder(FName Folder)
{
	// Walks upward, adding each missing folder and linking it under its parent, and stops at the
	// first folder already known, because its ancestors are then known too. E.g. with nothing
	// known, /Game/Maps/Arena adds itself, /Game/Maps and /Game; /Game has no parent and is not
	// linked.
	while (!Folder.IsNone() && !CachedPaths.Contains(Folder))
	{
		CachedPaths.Add(Folder);
		const FName Parent = FolderOf(Folder.ToString());
		if (Parent.IsNone())
		{
			break;
		}
		SubPaths.FindOrAdd(Parent).Add(Folder);
		Folder = Parent;
	}
}

FAssetData FAssetRegistryImpl::MakeResult(const FRecord& Record) const
{
	// A live object yields fresh data built from it, with current tags and flags; otherwise the
	// data stored at the last scan is returned.
	if (Record.Object && IsValid(Record.Object))
	{
		return FAssetData(Record.Object);
	}
	return Record.Data;
}

// Queries

void FAssetRegistryImpl::GatherFolders(FName Root, bool bRecursive, TSet<FName>& OutFolders) const
{
	// The root is always included, even when unknown. With recursion every folder below it is
	// added through SubPaths, each once.
	OutFolders.Add(Root);
	if (!bRecursive)
	{
		return;
	}
	TArray<FName> Pending;
	Pending.Add(Root);
	while (Pending.Num() > 0)
	{
		const FName Folder = Pending.Pop();
		if (const TSet<FName>* Children = SubPaths.Find(Folder))
		{
			for (const FName& Child : *Children)
			{
				if (!OutFolders.Contains(Child))
				{
					OutFolders.Add(Child);
					Pending.Add(Child);
				}
			}
		}
	}
}

bool FAssetRegistryImpl::PassesFilter(const FRecord& Record, const FARFilter& Filter, const TSet<FTopLevelAssetPath>* Classes, const TSet<FTopLevelAssetPath>& Excluded, const TSet<FName>* Folders) const
{
	const FAssetData& Data = Record.Data;
	// The cheap checks run first; the tag check, which may build fresh data from a live object,
	// runs last.
	if (Filter.bIncludeOnlyOnDiskAssets && !Record.bOnDisk)
	{
		return false;
	}
	// A record with no file and no valid object is never reported.
	if (!Record.bOnDisk && !(Record.Object && IsValid(Record.Object)))
	{
		return false;
	}
	if (Filter.PackageNames.Num() > 0 && !Filter.PackageNames.Contains(Data.PackageName))
	{
		return false;
	}
	if (Filter.SoftObjectPaths.Num() > 0 && !Filter.SoftObjectPaths.ContainsByPredicate([&Data](const FSoftObjectPath& Path) { return Path.GetAssetPath() == FTopLevelAssetPath(Data.PackageName, Data.AssetName); }))
	{
		return false;
	}
	// A null Classes or Folders means the filter names no class or path, so that test is skipped.
	if (Classes && !Classes->Contains(Data.AssetClassPath))
	{
		return false;
	}
	if (Excluded.Num() > 0 && Excluded.Contains(Data.AssetClassPath))
	{
		return false;
	}
	if (Folders && !Folders->Contains(Data.PackagePath))
	{
		return false;
	}
	if (Filter.TagsAndValues.Num() > 0)
	{
		const FAssetData Current = MakeResult(Record);
		for (const auto& Pair : Filter.TagsAndValues)
		{
			// A filter tag with no value only has to be present; one with a value must also match
			// exactly.
			const FAssetTagValueRef Value = Current.TagsAndValues.FindTag(Pair.Key);
			if (!Value.IsSet() || (Pair.Value.IsSet() && Value.GetValue() != Pair.Value.GetValue()))
			{
				return false;
			}
		}
	}
	return true;
}

// Candidates come from the most selective index the filter uses, each once.
TArray<int32> FAssetRegistryImpl::GatherCandidates(const FARFilter& Filter, const TSet<FTopLevelAssetPath>& Classes, const TSet<FName>& Folders) const
{
	TArray<int32> Candidates;
	int32 Sources = 0;
	// Object paths, then package names, are taken as the most selective. Between classes and
	// folders, the index listing fewer records is walked, e.g. 30 records in the folders against
	// 500 of the classes walks ByFolder. PassesFilter still applies every condition to each
	// candidate.
	if (Filter.SoftObjectPaths.Num() > 0)
	{
		for (const FSoftObjectPath& Path : Filter.SoftObjectPaths)
		{
			if (const int32* Index = ByObjectPath.Find(Path.GetAssetPath()))
			{
				Candidates.Add(*Index);
			}
		}
		// Sources counts the lists merged; only with more than one can an index appear twice.
		Sources = Filter.SoftObjectPaths.Num();
	}
	else if (Filter.PackageNames.Num() > 0)
	{
		for (const FName& Name : Filter.PackageNames)
		{
			AppendUnique(Candidates, ByPackage.Find(Name));
		}
		Sources = Filter.PackageNames.Num();
	}
	else if (Filter.ClassPaths.Num() > 0 && !(Filter.PackagePaths.Num() > 0 && CountIndexed(ByFolder, Folders) < CountIndexed(ByClass, Classes)))
	{
		for (const FTopLevelAssetPath& Path : Classes)
		{
			AppendUnique(Candidates, ByClass.Find(Path));
		}
		Sources = 1;
	}
	else if (Filter.PackagePaths.Num() > 0)
	{
		for (const FName& Folder : Folders)
		{
			AppendUnique(Candidates, ByFolder.Find(Folder));
		}
		Sources = Folders.Num();
	}
	else
	{
		// With no indexed condition every used slot is a candidate.
		Candidates.Reserve(Records.Num());
		for (int32 Index = 0; Index < Records.Num(); ++Index)
		{
			if (Records[Index].bUsed)
			{
				Candidates.Add(Index);
			}
		}
	}
	// Sorting and then compacting in place removes repeats, e.g. 4,2,4,7 gives 2,4,7.
	if (Sources > 1)
	{
		Candidates.Sort();
		int32 Write = 0;
		for (int32 Read = 0; Read < Candidates.Num(); ++Read)
		{
			if (Write == 0 || Candidates[Write - 1] != Candidates[Read])
			{
				Candidates[Write++] = Candidates[Read];
			}
		}
		Candidates.SetNum(Write);
	}

	return Candidates;
}

bool FAssetRegistryImpl::GetAssets(const FARFilter& Filter, TArray<FAssetData>& OutAssetData, bool bSkipARFilteredAssets) const
{
	// Pending disk changes are applied first, so the answer reflects files other programs changed.
	ReadDiskChanges();
	// When other spellings widen the filter, the query is run again with the widened filter and
	// its result is returned.
	if (const TOptional<FARFilter> Spelled = WithOtherSpellings(Filter))
	{
		return GetAssets(*Spelled, OutAssetData, bSkipARFilteredAssets);
	}
	(void)bSkipARFilteredAssets;
	TSet<FTopLevelAssetPath> Classes;
	if (Filter.ClassPaths.Num() > 0)
	{
		if (Filter.bRecursiveClasses)
		{
			// A recursive class filter expands to every loaded derived class; a class that is not
			// loaded contributes only its own path.
			GetDerivedClassNames(Filter.ClassPaths, TSet<FTopLevelAssetPath>(), Classes);
		}
		else
		{
			for (const FTopLevelAssetPath& Path : Filter.ClassPaths)
			{
				Classes.Add(Path);
			}
		}
	}
	TSet<FTopLevelAssetPath> Excluded;
	if (Filter.RecursiveClassPathsExclusionSet.Num() > 0)
	{
		GetDerivedClassNames(Filter.RecursiveClassPathsExclusionSet.Array(), TSet<FTopLevelAssetPath>(), Excluded);
	}
	TSet<FName> Folders;
	for (const FName& Path : Filter.PackagePaths)
	{
		// Trailing slashes are stripped so /Game/ and /Game address the same folder.
		GatherFolders(FName(*TrimSlash(Path.ToString())), Filter.bRecursivePaths, Folders);
	}

	const TArray<int32> Candidates = GatherCandidates(Filter, Classes, Folders);
	for (const int32 Index : Candidates)
	{
		const FRecord& Record = Records[Index];
		// Classes and Folders are passed only when the filter names classes or paths; an expanded
		// set that happens to be empty still rejects everything.
		if (PassesFilter(Record, Filter, Filter.ClassPaths.Num() > 0 ? &Classes : nullptr, Excluded, Filter.PackagePaths.Num() > 0 ? &Folders : nullptr))
		{
			OutAssetData.Add(MakeResult(Record));
		}
	}
	return true;
}

bool FAssetRegistryImpl::GetAssetsByPackageName(FName PackageName, TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets, bool bSkipARFilteredAssets) const
{
	FARFilter Filter;
	Filter.PackageNames.Add(PackageName);
	Filter.bIncludeOnlyOnDiskAssets = bIncludeOnlyOnDiskAssets;
	return GetAssets(Filter, OutAssetData, bSkipARFilteredAssets);
}

bool FAssetRegistryImpl::GetAssetsByPath(FName PackagePath, TArray<FAssetData>& OutAssetData, bool bRecursive, bool bIncludeOnlyOnDiskAssets) const
{
	FARFilter Filter;
	Filter.PackagePaths.Add(PackagePath);
	Filter.bRecursivePaths = bRecursive;
	Filter.bIncludeOnlyOnDiskAssets = bIncludeOnlyOnDiskAssets;
	return GetAssets(Filter, OutAssetData);
}

bool FAssetRegistryImpl::GetAssetsByClass(FTopLevelAssetPath ClassPathName, TArray<FAssetData>& OutAssetData, bool bSearchSubClasses) const
{
	FARFilter Filter;
	Filter.ClassPaths.Add(ClassPathName);
	Filter.bRecursiveClasses = bSearchSubClasses;
	return GetAssets(Filter, OutAssetData);
}

FAssetData FAssetRegistryImpl::GetAssetByObjectPath(const FSoftObjectPath& ObjectPath, bool bIncludeOnlyOnDiskAssets, bool bSkipARFilteredAssets) const
{
	ReadDiskChanges();
	(void)bSkipARFilteredAssets;
	if (!ObjectPath.IsAsset())
	{
		return FAssetData();
	}
	// Another spelling is resolved first; an unresolved path comes back invalid and finds nothing.
	const int32* Index = ByObjectPath.Find(FindObjectPathInAnyForm(ObjectPath.GetAssetPath()));
	if (!Index)
	{
		return FAssetData();
	}
	FARFilter Filter;
	Filter.bIncludeOnlyOnDiskAssets = bIncludeOnlyOnDiskAssets;
	const FRecord& Record = Records[*Index];
	// An empty filter still applies the on-disk-only rule and hides records that have neither a
	// file nor a valid object.
	return PassesFilter(Record, Filter, nullptr, TSet<FTopLevelAssetPath>(), nullptr) ? MakeResult(Record) : FAssetData();
}

bool FAssetRegistryImpl::GetAllAssets(TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets) const
{
	FARFilter Filter;
	Filter.bIncludeOnlyOnDiskAssets = bIncludeOnlyOnDiskAssets;
	return GetAssets(Filter, OutAssetData);
}

bool FAssetRegistryImpl::HasAssets(FName PackagePath, bool bRecursive) const
{
	TArray<FAssetData> Found;
	GetAssetsByPath(PackagePath, Found, bRecursive);
	return Found.Num() > 0;
}

bool FAssetRegistryImpl::DoesPackageExistOnDisk(FName PackageName, FString* OutCorrectCasePackageName, FString* OutExtension) const
{
	// Only files recorded by scans are consulted, not the disk itself. When the exact name is
	// missing, the other spellings are tried and the first one recorded is used.
	const FPackageFile* File = PackageFiles.Find(PackageName);
	for (const FName& Other : File ? TArray<FName>() : OtherSpellingsOf(PackageName))
	{
		File = File ? File : PackageFiles.Find(Other);
	}
	if (File && OutCorrectCasePackageName)
	{
		*OutCorrectCasePackageName = File->PackageName;
	}
	if (File && OutExtension)
	{
		*OutExtension = FPaths::GetExtension(File->Filename, true);
	}
	return File != nullptr;
}

bool FAssetRegistryImpl::GetDependencies(FName PackageName, TArray<FName>& OutDependencies, UE::AssetRegistry::EDependencyCategory Category, const UE::AssetRegistry::FDependencyQuery& Flags) const
{
	ReadDiskChanges();
	if (!EnumHasAnyFlags(Category, UE::AssetRegistry::EDependencyCategory::Package))
	{
		return false;
	}
	// Falls back to the first other spelling the registry knows as a package or as the source of
	// dependencies.
	if (!Dependencies.Contains(PackageName) && !ByPackage.Contains(PackageName))
	{
		for (const FName& Other : OtherSpellingsOf(PackageName))
		{
			if (Dependencies.Contains(Other) || ByPackage.Contains(Other))
			{
				PackageName = Other;
				break;
			}
		}
	}
	// The scan's look at a big package's head is not the whole answer: the rest is read now, once.
	if (PartialReads.Contains(PackageName))
	{
		// Completing the read changes the index from inside a const query, hence the const_cast.
		const_cast<FAssetRegistryImpl*>(this)->CompletePartialRead(PackageName);
	}
	const TArray<FName>* Found = Dependencies.Find(PackageName);
	if (Found)
	{
		for (const FName& Dependency : *Found)
		{
			if (PassesQuery(PackageName, Dependency, Flags))
			{
				OutDependencies.Add(Dependency);
			}
		}
	}
	// True for a known package even when it names no dependencies.
	return Found != nullptr || ByPackage.Contains(PackageName);
}

bool FAssetRegistryImpl::GetReferencers(FName PackageName, TArray<FName>& OutReferencers, UE::AssetRegistry::EDependencyCategory Category, const UE::AssetRegistry::FDependencyQuery& Flags) const
{
	ReadDiskChanges();
	if (!EnumHasAnyFlags(Category, UE::AssetRegistry::EDependencyCategory::Package))
	{
		return false;
	}
	// A package that names another spelling of the name refers to the same package.
	TArray<FName> Spellings = OtherSpellingsOf(PackageName);
	// The asked-for spelling goes first, so its referencers are listed before those found through
	// other spellings.
	Spellings.Insert(PackageName, 0);
	bool bKnown = false;
	TSet<FName> Listed;
	for (const FName& Spelling : Spellings)
	{
		if (PartialReads.Num() > 0)
		{
			// Any partly read package that names this spelling is read whole first, so references
			// past its head are counted.
			const_cast<FAssetRegistryImpl*>(this)->CompletePartialReadsThatName(Spelling);
		}
		const TSet<FName>* Found = Referencers.Find(Spelling);
		bKnown = bKnown || Found != nullptr || ByPackage.Contains(Spelling);
		for (const FName& Name : Found ? *Found : TSet<FName>())
		{
			// Listed keeps each referencer once, though it may name several spellings of the
			// package.
			if (PassesQuery(Name, Spelling, Flags) && !Listed.Contains(Name))
			{
				Listed.Add(Name);
				OutReferencers.Add(Name);
			}
		}
	}
	// True when any spelling is known as a package or as a dependency.
	return bKnown;
}

void FAssetRegistryImpl::GetSubPaths(const FName& InBasePath, TArray<FName>& OutPathList, bool bInRecurse) const
{
	ReadDiskChanges();
	TSet<FName> Folders;
	// Without recursion only the direct children from SubPaths are listed; with it every folder
	// below the base is listed, but not the base itself.
	GatherFolders(FName(*TrimSlash(InBasePath.ToString())), bInRecurse, Folders);
	if (!bInRecurse)
	{
		if (const TSet<FName>* Children = SubPaths.Find(FName(*TrimSlash(InBasePath.ToString()))))
		{
			for (const FName& Child : *Children)
			{
				OutPathList.Add(Child);
			}
		}
		return;
	}
	// The first element iterated is skipped as the base, which GatherFolders adds before any
	// child.
	bool bFirst = true;
	for (const FName& Folder : Folders)
	{
		if (!bFirst)
		{
			OutPathList.Add(Folder);
		}
		bFirst = false;
	}
}

void FAssetRegistryImpl::GetSubPaths(const FString& InBasePath, TArray<FString>& OutPathList, bool bInRecurse) const
{
	TArray<FName> Names;
	GetSubPaths(FName(*InBasePath), Names, bInRecurse);
	for (const FName& Name : Names)
	{
		OutPathList.Add(Name.ToString());
	}
}

void FAssetRegistryImpl::GetAllCachedPaths(TArray<FString>& OutPathList) const
{
	ReadDiskChanges();
	for (const FName& Path : CachedPaths)
	{
		OutPathList.Add(Path.ToString());
	}
}

void FAssetRegistryImpl::GetDerivedClassNames(const TArray<FTopLevelAssetPath>& ClassNames, const TSet<FTopLevelAssetPath>& ExcludedClassNames, TSet<FTopLevelAssetPath>& OutDerivedClassNames) const
{
	// Adds the class path itself, then every valid loaded subclass; a class that is not loaded
	// adds only its own path.
	auto Expand = [](const FTopLevelAssetPath& Path, TSet<FTopLevelAssetPath>& Out) {
		Out.Add(Path);
		if (UClass* Class = FindObject<UClass>(nullptr, *Path.ToString()))
		{
			TArray<UClass*> Derived;
			GetDerivedClasses(Class, Derived, true);
			for (UClass* Child : Derived)
			{
				if (IsValid(Child))
				{
					Out.Add(FTopLevelAssetPath(Child));
				}
			}
		}
	};
	// Exclusions are expanded the same way, so excluding a parent also excludes its loaded
	// subclasses.
	TSet<FTopLevelAssetPath> Excluded;
	for (const FTopLevelAssetPath& Path : ExcludedClassNames)
	{
		Expand(Path, Excluded);
	}
	TSet<FTopLevelAssetPath> Found;
	for (const FTopLevelAssetPath& Path : ClassNames)
	{
		Expand(Path, Found);
	}
	for (const FTopLevelAssetPath& Path : Found)
	{
		if (!Excluded.Contains(Path))
		{
			OutDerivedClassNames.Add(Path);
		}
	}
}

// Scanning

void FAssetRegistryImpl::WaitForCompletion()
{
	// A search runs only while bLoadingAssets is set, and the search clears that flag.
	if (bLoadingAssets)
	{
		SearchAllAssets(true);
	}
}

void FAssetRegistryImpl::SearchAllAssets(bool bSynchronousSearch)
{
	(void)bSynchronousSearch;
	TArray<FString> Roots;
	FPackageName::QueryRootContentPaths(Roots);
	// Watched before they are read: nothing another program writes meanwhile is missed.
	for (const FString& Root : Roots)
	{
		FString PackagePath;
		FString Directory;
		if (ResolveScanPath(Root, PackagePath, Directory))
		{
			WatchContentFolder(Directory);
		}
	}
	// Every root is rescanned by force, which also drops the records of files that are gone.
	ScanPathsSynchronous(Roots, true);
	bSearchedAll = true;
	// FilesLoadedEvent is broadcast only when the registry leaves the loading state.
	if (bLoadingAssets)
	{
		bLoadingAssets = false;
		FilesLoadedEvent.Broadcast();
	}
}

// Changes other programs make on disk

void FAssetRegistryImpl::FDiskChanges::Take(const TArray<FFileChangeData>& Changes)
{
	for (const FFileChangeData& Change : Changes)
	{
		std::u16string Name(*Change.Filename, Change.Filename.Len());
		// A whole-folder rescan request wins over the other kinds; folders and package files are
		// kept apart, and any other file is ignored.
		if (Change.Action == FFileChangeData::FCA_RescanRequired)
		{
			Rescans.insert(MoveTemp(Name));
		}
		else if (Change.bIsDirectory)
		{
			Folders.insert(MoveTemp(Name));
		}
		else if (FPackageName::IsPackageExtension(*FPaths::GetExtension(Change.Filename, true)))
		{
			Files.insert(MoveTemp(Name));
		}
	}
}

// Identifies a file by inode, size and modification time in nanoseconds, e.g. 12 s and 5 ns give
// 12000000005. Fails when stat fails.
bool FAssetRegistryImpl::FFileStamp::Of(const FString& Filename, FFileStamp& OutStamp)
{
	struct stat Status;
	if (::stat(TCHAR_TO_UTF8(*Filename), &Status) != 0)
	{
		return false;
	}
	OutStamp.Inode = uint64(Status.st_ino);
	OutStamp.Size = int64(Status.st_size);
	OutStamp.ModifiedNanoseconds = int64(Status.st_mtim.tv_sec) * 1000000000ll + int64(Status.st_mtim.tv_nsec);
	return true;
}

void FAssetRegistryImpl::WatchContentFolder(const FString& Directory)
{
	// Each directory is registered once; without the watcher module it stays unwatched, and no
	// disk changes are read for it.
	if (WatchedFolders.Contains(Directory))
	{
		return;
	}
	FDirectoryWatcherModule* Module = FModuleManager::LoadModulePtr<FDirectoryWatcherModule>(TEXT("DirectoryWatcher"));
	IDirectoryWatcher* Watcher = Module ? Module->Get() : nullptr;
	if (!Watcher)
	{
		return;
	}
	FDelegateHandle Handle;
	// The callback holds only a weak pointer, so a notice arriving after the pending buffer is
	// released is dropped.
	const TWeakPtr<FDiskChanges> Pending = PendingDiskChanges;
	const bool bWatched = Watcher->RegisterDirectoryChangedCallback_Handle(Directory, IDirectoryWatcher::FDirectoryChanged::CreateLambda([Pending](const TArray<FFileChangeData>& Changes)
		{
			if (const TSharedPtr<FDiskChanges> Changed = Pending.Pin())
			{
				Changed->Take(Changes);
			}
		}),
		Handle, IDirectoryWatcher::WatchOptions::IncludeDirectoryChanges);
	if (bWatched)
	{
		// Only a successful registration is remembered, so a failed one is tried again on the next
		// call.
		WatchedFolders.Add(Directory);
	}
}

IDirectoryWatcher* FAssetRegistryImpl::GetWatcher() const
{
	// Null until some folder is watched, so ReadDiskChanges costs nothing when nothing is watched;
	// the module is found, never loaded, here.
	if (WatchedFolders.Num() == 0)
	{
		return nullptr;
	}
	static const FName ModuleName(TEXT("DirectoryWatcher"));
	FDirectoryWatcherModule* Module = FModuleManager::GetModulePtr<FDirectoryWatcherModule>(ModuleName);
	return Module ? Module->Get() : nullptr;
}

void FAssetRegistryImpl::ReadDiskChanges() const
{
	FAssetRegistryImpl& Self = const_cast<FAssetRegistryImpl&>(*this);
	IDirectoryWatcher* Watcher = bReadingDiskChanges ? nullptr : GetWatcher();
	// A query made while the changes are read (by a listener of the registry's events) answers from what is read so far.
	if (!Watcher)
	{
		return;
	}
	// The guard is set before Tick, so callbacks and listeners that query again see
	// bReadingDiskChanges and return at once.
	TGuardValue<bool> Reading(Self.bReadingDiskChanges, true);
	// Tick lets the watcher deliver queued notices into PendingDiskChanges through the Take
	// callbacks.
	Watcher->Tick(0.0f);
	if (PendingDiskChanges->IsEmpty())
	{
		return;
	}
	// The buffer is emptied before the apply, so changes arriving during it wait for the next
	// query.
	FDiskChanges Changes = MoveTemp(*PendingDiskChanges);
	*PendingDiskChanges = FDiskChanges();
	Self.ApplyDiskChanges(MoveTemp(Changes));
}

void FAssetRegistryImpl::ApplyDiskChanges(FDiskChanges&& Changes)
{
	const auto ToText = [](const std::u16string& Name) { return FString(int32(Name.size()), Name.data()); };
	// Whole rescans run first, then folder resyncs, then single files.
	for (const std::u16string& Root : Changes.Rescans)
	{
		UE_LOG(LogAssetRegistry, Warning, TEXT("Changes under %s came too fast to follow one by one: the folder is read again"), *ToText(Root));
		ScanPathsSynchronous({ToText(Root)}, true);
	}
	for (const std::u16string& Folder : Changes.Folders)
	{
		ResyncFolder(ToText(Folder));
	}
	// Files gone first: a file renamed in letter case only is gone under one spelling and there under the other.
	TArray<FFileToScan> Present;
	for (const std::u16string& Name : Changes.Files)
	{
		FFileToScan File;
		File.Filename = ToText(Name);
		if (!FPackageName::TryConvertFilenameToLongPackageName(File.Filename, File.PackageName))
		{
			continue;
		}
		FFileStamp Now;
		FFileStamp Saved;
		// A file whose stamp still matches the one recorded at save is skipped. The stamp entry is
		// consumed either way, so only one notice of that save is skipped.
		if (OwnWrites.RemoveAndCopyValue(FName(*File.PackageName), Saved) && FFileStamp::Of(File.Filename, Now) && Now == Saved)
		{
			// The file this editor saved, read already from the save's bytes.
			continue;
		}
		if (IFileManager::Get().FileExists(*File.Filename))
		{
			Present.Add(MoveTemp(File));
		}
		else if (!FPackageName::DoesPackageExist(File.PackageName))
		{
			DropDiskRecordsOfPackage(FName(*File.PackageName), TSet<FName>());
			ClearDependencies(FName(*File.PackageName));
		}
	}
	// The files are sorted case-sensitively so they, and the events they raise, are applied in a
	// fixed order.
	Present.Sort([](const FFileToScan& A, const FFileToScan& B) { return A.Filename.Compare(B.Filename, ESearchCase::CaseSensitive) < 0; });
	if (Present.Num() > 0)
	{
		UE_LOG(LogAssetRegistry, Log, TEXT("Reading %d package files changed on disk"), Present.Num());
	}
	ScanFiles(Present);
}

void FAssetRegistryImpl::ResyncFolder(const FString& Directory)
{
	FString PackagePath;
	if (!FPackageName::TryConvertFilenameToLongPackageName(Directory, PackagePath))
	{
		return;
	}
	// A folder that exists joins the path tree. Every on-disk package recorded under it is checked
	// and dropped if its file is gone, and a folder gone from disk is then removed from the tree.
	const bool bExists = IFileManager::Get().DirectoryExists(*Directory);
	if (bExists)
	{
		AddFolder(FName(*PackagePath));
	}
	TSet<FName> Folders;
	GatherFolders(FName(*PackagePath), true, Folders);
	TSet<FName> Packages;
	for (const FName& Folder : Folders)
	{
		if (const TArray<int32>* Indices = ByFolder.Find(Folder))
		{
			for (const int32 Index : *Indices)
			{
				if (Records[Index].bOnDisk)
				{
					Packages.Add(Records[Index].Data.PackageName);
				}
			}
		}
	}
	for (const FName& Package : Packages)
	{
		if (!FPackageName::DoesPackageExist(Package.ToString()))
		{
			DropDiskRecordsOfPackage(Package, TSet<FName>());
			ClearDependencies(Package);
		}
	}
	if (!bExists)
	{
		RemovePath(PackagePath);
	}
}

FString FAssetRegistryImpl::PackageRootFolder(const FString& PackagePath)
{
	// Maps a made-up package name under the path to its filename and keeps the folder part; an
	// empty result means the path is not mounted.
	const FString Probe = FPackageName::LongPackageNameToFilename(PackagePath + TEXT("/ProbeName"));
	if (Probe.IsEmpty())
	{
		return FString();
	}
	return FPaths::GetPath(Probe);
}

bool FAssetRegistryImpl::ResolveScanPath(const FString& InPath, FString& OutPackagePath, FString& OutDirectory)
{
	const FString Path = TrimSlash(InPath);
	// A path that starts with / is taken as a package path when its first segment is a mount
	// point, e.g. /Game/Maps checks /Game/ and /Game also gives /Game/.
	if (Path.StartsWith(TEXT("/")))
	{
		const int32 Second = Path.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromStart, 1);
		const FString Root = Second > 0 ? Path.Left(Second + 1) : Path + TEXT("/");
		if (FPackageName::MountPointExists(Root))
		{
			OutPackagePath = Path;
			OutDirectory = PackageRootFolder(Path);
			return !OutDirectory.IsEmpty();
		}
	}
	FString PackageName;
	// Otherwise the path is taken as a directory, and its package path comes from converting a
	// probe file inside it.
	if (!FPackageName::TryConvertFilenameToLongPackageName(Path / TEXT("ProbeName.uasset"), PackageName))
	{
		return false;
	}
	OutPackagePath = FPackageName::GetLongPackagePath(PackageName);
	OutDirectory = Path;
	return true;
}

const TSet<FString>& FAssetRegistryImpl::GetKnownRoots()
{
	TArray<FString> Roots;
	FPackageName::QueryRootContentPaths(Roots);
	KnownRoots.Reset();
	// Three fixed roots, plus each single-segment mount point without its slashes; the set is
	// rebuilt on every call.
	KnownRoots.Add(TEXT("Script"));
	KnownRoots.Add(TEXT("Game"));
	KnownRoots.Add(TEXT("Engine"));
	for (const FString& Root : Roots)
	{
		const FString Trimmed = TrimSlash(Root);
		if (Trimmed.StartsWith(TEXT("/")) && !Trimmed.RightChop(1).Contains(TEXT("/")))
		{
			KnownRoots.Add(Trimmed.RightChop(1));
		}
	}
	return KnownRoots;
}

const UClass* FAssetRegistryImpl::FindClass(const FTopLevelAssetPath& ClassPath)
{
	// Misses are cached as null too; the cache is reset before each scan and whenever a class
	// object is destroyed.
	if (const UClass* const* Cached = ClassCache.Find(ClassPath))
	{
		return *Cached;
	}
	const UClass* Class = ClassPath.IsValid() ? FindObject<UClass>(nullptr, *ClassPath.ToString()) : nullptr;
	ClassCache.Add(ClassPath, Class);
	return Class;
}

void FAssetRegistryImpl::ScanPathsSynchronous(const TArray<FString>& InPaths, bool bForceRescan, bool bIgnoreDenyListScanFilters)
{
	(void)bIgnoreDenyListScanFilters;
	for (const FString& InPath : InPaths)
	{
		FString PackagePath;
		FString Directory;
		if (!ResolveScanPath(InPath, PackagePath, Directory))
		{
			continue;
		}
		// A path a scan has read (the start-up's search of every root) is read again only when forced.
		const bool bScanned = ScannedPaths.Contains(PackagePath) || ScannedPaths.Array().ContainsByPredicate([&PackagePath](const FString& Scanned) { return IsUnderPath(PackagePath, Scanned); });
		if (bScanned && !bForceRescan)
		{
			continue;
		}
		ScannedPaths.Add(PackagePath);
		AddFolder(FName(*PackagePath));
		TArray<FFileToScan> Files;
		TSet<FName> FoundPackages;
		if (IFileManager::Get().DirectoryExists(*Directory))
		{
			TArray<FString> Found;
			IFileManager::Get().FindFilesRecursive(Found, *Directory, TEXT("*.uasset"), true, false);
			// The final false keeps the .uasset list, so this call appends the .umap files to it.
			IFileManager::Get().FindFilesRecursive(Found, *Directory, TEXT("*.umap"), true, false, false);
			// Sorted so the files are applied in a fixed order.
			Found.Sort();
			for (const FString& Filename : Found)
			{
				// The package name is the path below the directory without its extension and with
				// forward slashes, e.g. Maps/Level.umap under /Game gives /Game/Maps/Level.
				FString Relative = FPaths::ChangeExtension(Filename.RightChop(Directory.Len()), FString());
				Relative.ReplaceCharInline(TEXT('\\'), TEXT('/'));
				if (!Relative.StartsWith(TEXT("/")))
				{
					Relative = TEXT("/") + Relative;
				}
				FFileToScan& File = Files[Files.AddDefaulted()];
				File.Filename = Filename;
				File.PackageName = PackagePath + Relative;
				FoundPackages.Add(FName(*File.PackageName));
			}
			TArray<FString> Directories;
			// Empty folders are registered too, so they appear in path queries.
			IFileManager::Get().FindFilesRecursive(Directories, *Directory, TEXT("*"), false, true);
			for (const FString& SubDirectory : Directories)
			{
				FString Relative = SubDirectory.RightChop(Directory.Len());
				Relative.ReplaceCharInline(TEXT('\\'), TEXT('/'));
				AddFolder(FName(*(PackagePath + (Relative.StartsWith(TEXT("/")) ? Relative : TEXT("/") + Relative))));
			}
		}
		// Files that are gone take their on-disk records with them.
		TArray<FName> Stale;
		// Names are collected first because dropping records edits ByPackage while it is iterated.
		for (const auto& Pair : ByPackage)
		{
			if (!FoundPackages.Contains(Pair.Key) && IsUnderPath(Pair.Key.ToString(), PackagePath))
			{
				Stale.Add(Pair.Key);
			}
		}
		for (const FName& PackageName : Stale)
		{
			DropDiskRecordsOfPackage(PackageName, TSet<FName>());
			ClearDependencies(PackageName);
		}
		ScanFiles(Files);
	}
}

void FAssetRegistryImpl::ScanFilesSynchronous(const TArray<FString>& InFilePaths, bool bForceRescan)
{
	(void)bForceRescan;
	TArray<FFileToScan> Files;
	for (const FString& InPath : InFilePaths)
	{
		FFileToScan File;
		// Takes long package names, which are resolved to their file, or filenames; either one
		// that no longer exists drops the package's records and dependencies.
		if (InPath.StartsWith(TEXT("/")) && FPackageName::IsValidLongPackageName(InPath, true))
		{
			File.PackageName = InPath;
			if (!FPackageName::DoesPackageExist(InPath, &File.Filename))
			{
				DropDiskRecordsOfPackage(FName(*InPath), TSet<FName>());
				ClearDependencies(FName(*InPath));
				continue;
			}
		}
		else
		{
			File.Filename = InPath;
			if (!FPackageName::TryConvertFilenameToLongPackageName(InPath, File.PackageName))
			{
				continue;
			}
			if (!IFileManager::Get().FileExists(*InPath))
			{
				DropDiskRecordsOfPackage(FName(*File.PackageName), TSet<FName>());
				ClearDependencies(FName(*File.PackageName));
				continue;
			}
		}
		Files.Add(MoveTemp(File));
	}
	ScanFiles(Files);
}

void FAssetRegistryImpl::ScanFiles(const TArray<FFileToScan>& Files)
{
	if (Files.Num() == 0)
	{
		return;
	}
	const TSet<FString>& Roots = GetKnownRoots();
	// Class lookups are cached for this scan only.
	ClassCache.Reset();
	TArray<FPackageFileSummary> Summaries;
	// There is one summary and one refusal slot per file, so each task writes only its own slots
	// and needs no lock.
	Summaries.SetNum(Files.Num());

	// Reading and parsing is pure text work: spread it over the pool, then index on this thread. A
	// FIFO, device or folder named like a package is refused at once (it would hold the start-up),
	// and of a big file only the head is read.
	TArray<FString> Refusals;
	Refusals.SetNum(Files.Num());
	auto ParseRange = [&Files, &Summaries, &Roots, &Refusals](int32 Begin, int32 End) {
		for (int32 Index = Begin; Index < End; ++Index)
		{
			FSafeFileStatus Status;
			if (!PackageFileReader::ReadHead(Files[Index].Filename, Files[Index].PackageName, Roots, ScanHeadBytes, MaxScannedDependencies, Summaries[Index], Status)
				&& Status.Error != ESafeFileError::Missing)
			{
				// A file reported missing is not logged; any other failure is logged below, after
				// the parse.
				Refusals[Index] = Status.Describe();
			}
		}
	};
	// Fewer than 64 files parse on this thread; otherwise there is one task per core, up to 16,
	// e.g. 1000 files on 8 cores gives chunks of 125.
	const int32 NumTasks = Files.Num() < 64 ? 1 : FMath::Clamp(FPlatformMisc::NumberOfCores(), 1, 16);
	if (NumTasks == 1)
	{
		ParseRange(0, Files.Num());
	}
	else
	{
		const int32 Chunk = FMath::DivideAndRoundUp(Files.Num(), NumTasks);
		TArray<TFuture<void>> Tasks;
		for (int32 Begin = 0; Begin < Files.Num(); Begin += Chunk)
		{
			const int32 End = FMath::Min(Begin + Chunk, Files.Num());
			// Each task copies ParseRange, whose captures refer to this frame; that holds because
			// every task is waited for before the function returns.
			Tasks.Add(Async(EAsyncExecution::ThreadPool, [ParseRange, Begin, End]() { ParseRange(Begin, End); }));
		}
		for (TFuture<void>& Task : Tasks)
		{
			Task.Wait();
		}
	}
	for (int32 Index = 0; Index < Files.Num(); ++Index)
	{
		if (!Refusals[Index].IsEmpty())
		{
			UE_LOG(LogAssetRegistry, Warning, TEXT("Skipped %s: %s"), *Files[Index].Filename, *Refusals[Index]);
		}
		// Summaries are applied in file order on this thread, so the indexes and events are
		// touched by one thread only.
		ApplySummary(Files[Index], Summaries[Index]);
	}
}

void FAssetRegistryImpl::ApplySummary(const FFileToScan& File, FPackageFileSummary& Summary)
{
	const FName PackageName(*File.PackageName);
	// Records which file holds the package, for DoesPackageExistOnDisk and ReplaceDependency.
	PackageFiles.Add(PackageName, FPackageFile{File.PackageName, File.Filename});
	const FName Folder = FolderOf(File.PackageName);
	AddFolder(Folder);
	TSet<FName> Keep;
	for (FPackageFileSummary::FTopLevelObject& Object : Summary.Objects)
	{
		// Class defaults saved with a Blueprint are not assets of their own.
		if (Object.Name.IsEmpty() || (!Object.Flags.IsEmpty() && !Object.Flags.Contains(TEXT("Public"))) || Object.Flags.Contains(TEXT("ClassDefaultObject")))
		{
			// Skipped here are unnamed objects, objects whose flags are listed but lack Public,
			// and class defaults.
			continue;
		}
		const FName AssetName(*Object.Name);
		const FTopLevelAssetPath ClassPath(Object.ClassPath);
		// A generated class's block only carries the objects inside it: the asset is its Blueprint.
		const UClass* AssetClass = FindClass(ClassPath);
		if (AssetClass && AssetClass->IsChildOf(UClass::StaticClass()))
		{
			continue;
		}
		const FPackageFileSummary::FSavedTags* Saved = Summary.SavedTags.FindByPredicate([&Object](const FPackageFileSummary::FSavedTags& Entry) { return Entry.ObjectName.Equals(Object.Name, ESearchCase::IgnoreCase); });
		// Tags saved for the object, matched by name ignoring case, win; otherwise tags are
		// derived from its class and its saved properties.
		FAssetDataTagMapSharedView::FMap Tags = Saved ? UE::AssetRegistry::Private::ToTagMap(Saved->Tags) : UE::AssetRegistry::Private::GetFileTags(AssetClass, Object.Properties);
		Keep.Add(AssetName);
		const FTopLevelAssetPath Key(PackageName, AssetName);
		// An existing record, from memory or from an earlier scan, is updated in place, and a
		// class change reindexes it.
		if (const int32* Existing = ByObjectPath.Find(Key))
		{
			FRecord& Record = Records[*Existing];
			if (Record.Data.AssetClassPath != ClassPath)
			{
				UnindexRecord(*Existing);
				Record.Data.AssetClassPath = ClassPath;
				IndexRecord(*Existing);
			}
			Record.Data.TagsAndValues = FAssetDataTagMapSharedView(MoveTemp(Tags));
			// The added event fires only when the asset becomes visible, that is, when it was
			// neither on disk nor backed by a valid object.
			const bool bWasKnown = Record.bOnDisk || (Record.Object && IsValid(Record.Object));
			Record.bOnDisk = true;
			if (!bWasKnown)
			{
				AssetAddedEvent.Broadcast(MakeResult(Record));
			}
			continue;
		}
		const int32 Index = AddRecord(FAssetData(PackageName, Folder, AssetName, ClassPath, MoveTemp(Tags)));
		Records[Index].bOnDisk = true;
		if (AssetAddedEvent.IsBound())
		{
			AssetAddedEvent.Broadcast(Records[Index].Data);
		}
	}
	// Of a package read only in part, assets whose objects come after its head are still there.
	if (Summary.Cut.IsEmpty())
	{
		// A whole read drops this package's on-disk records that are missing from the file;
		// records whose objects are still live remain.
		DropDiskRecordsOfPackage(PackageName, Keep);
		PartialReads.Remove(PackageName);
	}
	else
	{
		PartialReads.Add(PackageName, FPartialRead{File.Filename, Summary.Cut});
		UE_LOG(LogAssetRegistry, Display, TEXT("Read only the head of %s (%s): the packages it names further on are read when a look-up of its references needs them"),
			*File.Filename, *Summary.Cut);
	}
	TArray<FName> NewDependencies;
	NewDependencies.Reserve(Summary.Dependencies.Num());
	TSet<FName> Soft;
	// Soft references are the dependencies that are also listed in SoftDependencies.
	for (const FString& Dependency : Summary.Dependencies)
	{
		NewDependencies.Add(FName(*Dependency));
		if (Summary.SoftDependencies.Contains(Dependency))
		{
			Soft.Add(FName(*Dependency));
		}
	}
	SetDependencies(PackageName, MoveTemp(NewDependencies), MoveTemp(Soft));
}

void FAssetRegistryImpl::DropDiskRecordsOfPackage(FName PackageName, const TSet<FName>& Keep)
{
	const TArray<int32>* Found = ByPackage.Find(PackageName);
	if (!Found)
	{
		return;
	}
	// Copied because RemoveRecord edits the ByPackage list being walked.
	const TArray<int32> Indices = *Found;
	for (const int32 Index : Indices)
	{
		FRecord& Record = Records[Index];
		if (!Record.bOnDisk || Keep.Contains(Record.Data.AssetName))
		{
			continue;
		}
		Record.bOnDisk = false;
		// A record still tied to a valid object stays as memory-only; the others are removed and
		// announced.
		if (!(Record.Object && IsValid(Record.Object)))
		{
			const FAssetData Removed = Record.Data;
			RemoveRecord(Index);
			AssetRemovedEvent.Broadcast(Removed);
		}
	}
}

void FAssetRegistryImpl::ClearDependencies(FName PackageName)
{
	PackageFiles.Remove(PackageName);
	OwnWrites.Remove(PackageName);
	// SetDependencies with an empty list unlinks the package from Referencers and forgets
	// spellings; the empty entry it leaves is then removed.
	SetDependencies(PackageName, TArray<FName>());
	Dependencies.Remove(PackageName);
	PartialReads.Remove(PackageName);
}

void FAssetRegistryImpl::CompletePartialRead(FName PackageName)
{
	FPartialRead Partial;
	// The entry is removed before the read, so a failed read is not tried again on every query.
	if (!PartialReads.RemoveAndCopyValue(PackageName, Partial))
	{
		return;
	}
	FPackageFileSummary Summary;
	FSafeFileStatus Status;
	if (!PackageFileReader::ReadWhole(Partial.Filename, PackageName.ToString(), GetKnownRoots(), Summary, Status))
	{
		// The load refuses such a file too: what the head named is all there is to know.
		UE_LOG(LogAssetRegistry, Warning, TEXT("Cannot read the rest of %s for its references (%s): only the packages its head names are known"), *Partial.Filename, *Status.Describe());
		return;
	}
	UE_LOG(LogAssetRegistry, Display, TEXT("Read the rest of %s for its references"), *Partial.Filename);
	FFileToScan File;
	File.Filename = Partial.Filename;
	File.PackageName = PackageName.ToString();
	ClassCache.Reset();
	// Applying the whole summary also drops records of assets no longer in the file and clears the
	// partial mark.
	ApplySummary(File, Summary);
}

void FAssetRegistryImpl::CompletePartialReadsThatName(FName PackageName)
{
	TArray<FName> Partial;
	// The keys are copied first because completing a read removes its entry from PartialReads.
	PartialReads.GetKeys(Partial);
	for (const FName& Candidate : Partial)
	{
		// Finding the name in the file is quick; reading every package it names is what the scan spared.
		if (Candidate != PackageName && PackageFileReader::FileNamesPackage(PartialReads[Candidate].Filename, PackageName.ToString()))
		{
			CompletePartialRead(Candidate);
		}
	}
}

bool FAssetRegistryImpl::PassesQuery(FName Referencer, FName Dependency, const UE::AssetRegistry::FDependencyQuery& Query) const
{
	// Hard excludes soft references and Soft excludes hard ones, so both flags together pass
	// nothing and neither flag passes everything.
	const TSet<FName>* Soft = SoftDependencies.Find(Referencer);
	const bool bSoft = Soft && Soft->Contains(Dependency);
	if (EnumHasAnyFlags(Query.Flags, UE::AssetRegistry::EDependencyQuery::Hard) && bSoft)
	{
		return false;
	}
	return !(EnumHasAnyFlags(Query.Flags, UE::AssetRegistry::EDependencyQuery::Soft) && !bSoft);
}

void FAssetRegistryImpl::SetDependencies(FName PackageName, TArray<FName>&& NewDependencies, TSet<FName>&& Soft)
{
	// A soft set is stored only when it is non-empty.
	if (Soft.Num() > 0)
	{
		SoftDependencies.Add(PackageName, MoveTemp(Soft));
	}
	else
	{
		SoftDependencies.Remove(PackageName);
	}
	// Old reverse links are removed before new ones are added, so a dependency present in both
	// lists still ends with this package among its referencers.
	if (TArray<FName>* Old = Dependencies.Find(PackageName))
	{
		for (const FName& Dependency : *Old)
		{
			if (TSet<FName>* Set = Referencers.Find(Dependency))
			{
				Set->Remove(PackageName);
				// A package no longer named by any is no longer kept as a key.
				if (Set->Num() == 0)
				{
					Referencers.Remove(Dependency);
					ForgetSpellingIfUnused(Dependency);
				}
			}
		}
	}
	for (const FName& Dependency : NewDependencies)
	{
		TSet<FName>& Named = Referencers.FindOrAdd(Dependency);
		// The first package to name a dependency notes the dependency's spelling, so lookups by
		// another spelling find its referencers.
		if (Named.Num() == 0)
		{
			NoteSpelling(Dependency);
		}
		Named.Add(PackageName);
	}
	Dependencies.Add(PackageName, MoveTemp(NewDependencies));
}

void FAssetRegistryImpl::ReplaceDependency(FName ReferencerPackage, FName OldDependency, FName NewDependency)
{
	TArray<FName> Current;
	if (const TArray<FName>* Found = Dependencies.Find(ReferencerPackage))
	{
		Current = *Found;
	}
	TSet<FName> Soft;
	if (const TSet<FName>* Found = SoftDependencies.Find(ReferencerPackage))
	{
		Soft = *Found;
	}
	// The referencer's file names the old package until that file is written again (its save reads it
	// anew): a delete of the old path must still find it.
	const int32 OldIndex = Current.IndexOfByKey(OldDependency);
	// E.g. a referencer listing A,B,C that replaces B with D gives A,B,D,C when it has a file, and
	// A,D,C when it has none.
	const bool bFileNamesOld = OldIndex != INDEX_NONE && PackageFiles.Contains(ReferencerPackage);
	if (OldIndex != INDEX_NONE && !bFileNamesOld)
	{
		Current.RemoveAt(OldIndex);
	}
	// The reference keeps its kind when it follows the asset.
	const bool bWasSoft = bFileNamesOld ? Soft.Contains(OldDependency) : Soft.Remove(OldDependency) > 0;
	// Nothing is inserted for None, for a self-reference or for a dependency already listed.
	if (!NewDependency.IsNone() && NewDependency != ReferencerPackage && !Current.Contains(NewDependency))
	{
		Current.Insert(NewDependency, OldIndex == INDEX_NONE ? Current.Num() : bFileNamesOld ? OldIndex + 1 : OldIndex);
		if (bWasSoft)
		{
			Soft.Add(NewDependency);
		}
	}
	SetDependencies(ReferencerPackage, MoveTemp(Current), MoveTemp(Soft));
}

bool FAssetRegistryImpl::AddPath(const FString& PathToAdd)
{
	const FString Path = TrimSlash(PathToAdd);
	// Only a package path with a leading slash that is not yet known is added; the result tells
	// whether it was added.
	if (!Path.StartsWith(TEXT("/")) || CachedPaths.Contains(FName(*Path)))
	{
		return false;
	}
	AddFolder(FName(*Path));
	return true;
}

bool FAssetRegistryImpl::RemovePath(const FString& PathToRemove)
{
	const FName Path(*TrimSlash(PathToRemove));
	// Refused for an unknown path or while any asset lies at or below it.
	if (!CachedPaths.Contains(Path) || HasAssets(Path, true))
	{
		return false;
	}
	TSet<FName> Folders;
	GatherFolders(Path, true, Folders);
	for (const FName& Folder : Folders)
	{
		CachedPaths.Remove(Folder);
		SubPaths.Remove(Folder);
	}
	// The path is also unlinked from its parent's children.
	if (TSet<FName>* Siblings = SubPaths.Find(FolderOf(Path.ToString())))
	{
		Siblings->Remove(Path);
	}
	return true;
}

// Objects in memory

void FAssetRegistryImpl::UpdateInMemoryAsset(UObject* Object)
{
	// Script packages are not tracked; an invalid object or a non-asset gets an empty key, which
	// detaches it below.
	const bool bIsAsset = IsValid(Object) && Object->IsAsset() && !FPackageName::IsScriptPackage(Object->GetPackage()->GetName());
	const FTopLevelAssetPath NewKey = bIsAsset ? KeyOf(Object) : FTopLevelAssetPath();
	const FTopLevelAssetPath* OldKeyPtr = InMemoryKeys.Find(Object);
	const FTopLevelAssetPath OldKey = OldKeyPtr ? *OldKeyPtr : FTopLevelAssetPath();
	// With an unchanged key only a class change needs reindexing.
	if (OldKey.IsValid() && OldKey == NewKey)
	{
		const int32 Index = ByObjectPath.FindRef(NewKey);
		FRecord& Record = Records[Index];
		const FTopLevelAssetPath ClassPath(Object->GetClass());
		if (Record.Data.AssetClassPath != ClassPath)
		{
			UnindexRecord(Index);
			Record.Data.AssetClassPath = ClassPath;
			IndexRecord(Index);
		}
		return;
	}
	// bDetached records that the object left a memory-only record, so a new record under the new
	// key is reported as a rename.
	bool bDetached = false;
	if (OldKey.IsValid())
	{
		InMemoryKeys.Remove(Object);
		if (const int32* Index = ByObjectPath.Find(OldKey))
		{
			FRecord& Record = Records[*Index];
			if (Record.Object == Object)
			{
				Record.Object = nullptr;
				if (!Record.bOnDisk)
				{
					const FAssetData Removed = Record.Data;
					RemoveRecord(*Index);
					bDetached = true;
					// When the object is still an asset the removal is not announced; the handling
					// of the new key below reports the change.
					if (!bIsAsset)
					{
						AssetRemovedEvent.Broadcast(Removed);
					}
				}
			}
		}
	}
	if (!bIsAsset)
	{
		return;
	}
	InMemoryKeys.Add(Object, NewKey);
	if (const int32* Existing = ByObjectPath.Find(NewKey))
	{
		FRecord& Record = Records[*Existing];
		const bool bWasKnown = Record.bOnDisk || (Record.Object && IsValid(Record.Object));
		// Another object that held this key loses its tracked key, so each record maps to one
		// object.
		if (Record.Object && Record.Object != Object)
		{
			InMemoryKeys.Remove(Record.Object);
		}
		Record.Object = Object;
		const FTopLevelAssetPath ClassPath(Object->GetClass());
		if (Record.Data.AssetClassPath != ClassPath)
		{
			UnindexRecord(*Existing);
			Record.Data.AssetClassPath = ClassPath;
			IndexRecord(*Existing);
		}
		if (!bWasKnown)
		{
			AssetAddedEvent.Broadcast(MakeResult(Record));
		}
		return;
	}
	FAssetData Data(Object);
	const int32 Index = AddRecord(FAssetData(Data));
	Records[Index].Object = Object;
	if (bDetached)
	{
		// The rename carries the old object path so listeners can match the old entry.
		AssetRenamedEvent.Broadcast(Data, OldKey.ToString());
	}
	else
	{
		AssetAddedEvent.Broadcast(Data);
	}
}

void FAssetRegistryImpl::OnObjectCreated(UObject* Object)
{
	// Skipped while loading; OnPackageLoaded registers the loaded assets afterwards.
	if (!IsLoading() && Object->IsAsset())
	{
		UpdateInMemoryAsset(Object);
	}
}

void FAssetRegistryImpl::OnObjectRenamed(UObject* Object, UObject* OldOuter, FName OldName)
{
	(void)OldOuter;
	(void)OldName;
	// Renaming a package moves all its top-level objects, so each tracked or asset object in it is
	// rechecked.
	if (Object->IsA(UPackage::StaticClass()))
	{
		TArray<UObject*> TopLevel;
		((UPackage*)Object)->GetTopLevelObjects(TopLevel);
		for (UObject* Asset : TopLevel)
		{
			if (InMemoryKeys.Contains(Asset) || Asset->IsAsset())
			{
				UpdateInMemoryAsset(Asset);
			}
		}
		return;
	}
	// Tracked objects are rechecked even when they are no longer assets, so they can be detached.
	if (InMemoryKeys.Contains(Object) || Object->IsAsset())
	{
		UpdateInMemoryAsset(Object);
	}
}

void FAssetRegistryImpl::OnObjectDestroyed(UObject* Object)
{
	// A destroyed class may be released by the next collection; the cache must not hand it out.
	if (Object->IsA(UClass::StaticClass()))
	{
		ClassCache.Reset();
	}
	// Only tracked objects matter here; UpdateInMemoryAsset detaches one that no longer counts as
	// a valid asset.
	if (InMemoryKeys.Contains(Object))
	{
		UpdateInMemoryAsset(Object);
	}
}

void FAssetRegistryImpl::OnPackageLoaded(UPackage* Package)
{
	TArray<UObject*> TopLevel;
	Package->GetTopLevelObjects(TopLevel);
	for (UObject* Asset : TopLevel)
	{
		UpdateInMemoryAsset(Asset);
	}
}

void FAssetRegistryImpl::OnPackageWritten(const FString& Filename, const FString& WrittenFile, UPackage* Package, const ANSICHAR* Bytes, int64 ByteCount)
{
	FFileStamp Written;
	// The stamp lets ApplyDiskChanges skip the watcher's notice of this same write.
	if (WatchedFolders.Num() > 0 && FFileStamp::Of(WrittenFile, Written))
	{
		OwnWrites.Add(Package->GetFName(), Written);
	}
	FFileToScan File;
	File.Filename = Filename;
	File.PackageName = Package->GetName();
	ClassCache.Reset();
	FPackageFileSummary Summary;
	// Parsed from the bytes just written, so the save is not read back from disk.
	PackageFileReader::Parse(reinterpret_cast<const uint8*>(Bytes), (int32)ByteCount, File.PackageName, GetKnownRoots(), Summary);
	ApplySummary(File, Summary);
	// The package's live objects are then tied to the refreshed records.
	OnPackageLoaded(Package);
}

void FAssetRegistryImpl::AssetCreated(UObject* NewAsset)
{
	if (NewAsset)
	{
		UpdateInMemoryAsset(NewAsset);
	}
}

void FAssetRegistryImpl::AssetDeleted(UObject* DeletedAsset)
{
	if (!DeletedAsset)
	{
		return;
	}
	const FTopLevelAssetPath* MemoryKey = InMemoryKeys.Find(DeletedAsset);
	// The key is taken before detaching because UpdateInMemoryAsset removes the tracked key.
	const FTopLevelAssetPath Key = MemoryKey ? *MemoryKey : (DeletedAsset->GetPackage() ? KeyOf(DeletedAsset) : FTopLevelAssetPath());
	UpdateInMemoryAsset(DeletedAsset);
	// Disk records go only when no file of the package remains.
	if (Key.IsValid() && !FPackageName::DoesPackageExist(Key.GetPackageName().ToString()))
	{
		DropDiskRecordsOfPackage(Key.GetPackageName(), TSet<FName>());
		ClearDependencies(Key.GetPackageName());
	}
}

void FAssetRegistryImpl::AssetRenamed(const UObject* RenamedAsset, const FString& OldObjectPath)
{
	UpdateInMemoryAsset(const_cast<UObject*>(RenamedAsset));
	const FString OldPackage = FPackageName::ObjectPathToPackageName(OldObjectPath);
	const FName NewPackage = RenamedAsset && RenamedAsset->GetPackage() ? RenamedAsset->GetPackage()->GetFName() : NAME_None;
	// What the package referred to moves with it.
	if (!NewPackage.IsNone() && NewPackage != FName(*OldPackage) && !Dependencies.Contains(NewPackage))
	{
		if (const TArray<FName>* Old = Dependencies.Find(FName(*OldPackage)))
		{
			TArray<FName> Moved = *Old;
			const TSet<FName>* OldSoft = SoftDependencies.Find(FName(*OldPackage));
			SetDependencies(NewPackage, MoveTemp(Moved), OldSoft ? TSet<FName>(*OldSoft) : TSet<FName>());
		}
	}
	if (!OldPackage.IsEmpty() && !FPackageName::DoesPackageExist(OldPackage))
	{
		DropDiskRecordsOfPackage(FName(*OldPackage), TSet<FName>());
		ClearDependencies(FName(*OldPackage));
	}
}

void FAssetRegistryImpl::PackageDeleted(UPackage* DeletedPackage)
{
	if (!DeletedPackage)
	{
		return;
	}
	const FName PackageName = DeletedPackage->GetFName();
	// A package whose file still exists keeps its disk records and dependencies.
	if (!FPackageName::DoesPackageExist(PackageName.ToString()))
	{
		DropDiskRecordsOfPackage(PackageName, TSet<FName>());
		ClearDependencies(PackageName);
	}
}
