#include "AssetRegistry/IAssetRegistry.h"
#include "Async/Async.h"
#include "AssetToolsModule.h"
#include "HAL/FileManager.h"
#include "Dom/JsonObject.h"
#include "Misc/PackageName.h"
#include "ObjectTools.h"
#include "ScopedTransaction.h"
#include "SorvanixAssetCommon.h"
#include "SorvanixAssetSearch.h"
#include "Shell/SorvanixAutoSave.h"
#include "Shell/SorvanixLoadReport.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixNameRules.h"
#include "Shell/SorvanixWorkQueue.h"
#include "HAL/PlatformTime.h"
#include "Templates/Casts.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/SavePackageBatch.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"
#include "UObject/UObjectIterator.h"

namespace
{
	/** One manage_asset request: what it names, and the asset found for it. */
	struct FManageRequest
	{
		FString Action;
		FString AssetPath;
		FString NewName;
		FString NewPath;
		UObject* Asset = nullptr;
	};

	const TCHAR* const ActionNames[] = {TEXT("duplicate"), TEXT("rename"), TEXT("move"), TEXT("delete"), TEXT("save")};

	FString WithoutTrailingSlash(const FString& Folder)
	{
		return Folder.EndsWith(TEXT("/")) ? Folder.LeftChop(1) : Folder;
	}

	bool IsKnownAction(const FString& Action)
	{
		for (const TCHAR* Name : ActionNames)
		{
			if (Action == Name)
			{
				return true;
			}
		}
		return false;
	}

	/**
	 * The asset the path names; a package path that loads as the package itself is looked up in the
	 * registry instead. An old path (a redirector a rename or move left) names the asset it leads to,
	 * before a restart as after one: the asset is moved, copied or deleted, never its redirector.
	 */
	UObject* FindManagedAsset(const FString& AssetPath)
	{
		UObject* Loaded = StaticLoadObject(UObject::StaticClass(), nullptr, *AssetPath);
		if (Loaded && !Loaded->IsA<UPackage>())
		{
			SorvanixLoadReport::NoteUsed(Loaded);
			return Loaded;
		}
		// A package path names the asset of the same name: found in memory too, so the result path of a
		// rename, move or create can be used before anything is saved.
		const FString PackageName = FPackageName::ObjectPathToPackageName(AssetPath);
		if (UPackage* InMemory = FindPackage(nullptr, *PackageName))
		{
			UObject* Named = UObjectRedirector::Follow(StaticFindObject(UObject::StaticClass(), InMemory, *FPackageName::GetLongPackageAssetName(PackageName)));
			if (IsValid(Named))
			{
				SorvanixLoadReport::NoteUsed(Named);
				return Named;
			}
		}
		TArray<FAssetData> OnDisk;
		IAssetRegistry::GetChecked().GetAssetsByPackageName(FName(*FPackageName::ObjectPathToPackageName(AssetPath)), OnDisk, true, true);
		UObject* Registered = OnDisk.Num() > 0 ? UObjectRedirector::Follow(OnDisk[0].GetAsset()) : nullptr;
		if (Registered == nullptr && FindPackage(nullptr, *PackageName) == nullptr)
		{
			// The registry lists no package it cannot read: the load of one there names its file and why.
			UPackage* LoadedPackage = LoadPackage(nullptr, *PackageName, LOAD_NoWarn | LOAD_Quiet);
			Registered = LoadedPackage ? UObjectRedirector::Follow(LoadedPackage->FindAssetInPackage()) : nullptr;
		}
		SorvanixLoadReport::NoteUsed(Registered);
		return Registered;
	}

	/**
	 * The refusal for a target the action cannot take: a path whose file the file system cannot hold,
	 * a file there that is no readable package (the action would write over it), or another asset
	 * already there (its name differing only in letter case or Unicode form included). Except is the
	 * package the asset leaves, which a rename may take again in another letter case.
	 */
	TOptional<FAssetToolOutcome> RefuseTarget(const FManageRequest& Request, const FString& Folder, const FString& Name, const FString& Except = FString())
	{
		const FString Target = Folder + TEXT("/") + Name;
		const FString Unstorable = SorvanixNameRules::WhyNotStorablePackage(Target, FPackageName::GetAssetPackageExtension());
		if (!Unstorable.IsEmpty())
		{
			return FAssetToolOutcome::Error(400, TEXT("INVALID_ASSET_PATH"), FString::Printf(TEXT("Cannot %s '%s' to '%s': %s"), *Request.Action.ToLower(), *Request.AssetPath, *Target, *Unstorable),
				{TEXT("Choose a shorter folder path or name")});
		}
		if (TOptional<FAssetToolOutcome> Unreadable = SorvanixAssetPaths::RefuseUnreadablePackage(Target, FString::Printf(TEXT("Cannot %s '%s' to '%s'"), *Request.Action.ToLower(), *Request.AssetPath, *Target)))
		{
			return Unreadable;
		}
		return SorvanixAssetPaths::RefuseTakenPackage(Target, Except);
	}

	FText TransactionTitle(const TCHAR* Title)
	{
		return FText::FromString(Title);
	}

	FAssetToolOutcome Duplicate(const FManageRequest& Request)
	{
		const FString ObjectPath = Request.Asset->GetPathName();
		const FString Folder = WithoutTrailingSlash(Request.NewPath.IsEmpty() ? FPackageName::GetLongPackagePath(FPackageName::ObjectPathToPackageName(ObjectPath)) : Request.NewPath);
		if (TOptional<FAssetToolOutcome> Refused = RefuseTarget(Request, SorvanixAssetPaths::CanonicalProjectPath(Folder), Request.NewName))
		{
			return *Refused;
		}
		FScopedTransaction Transaction(TransactionTitle(TEXT("Sorvan: Duplicate Asset")));
		UObject* Copy = FAssetToolsModule::GetModule().Get().DuplicateAsset(Request.NewName, SorvanixAssetPaths::CanonicalProjectPath(Folder), Request.Asset);
		if (!Copy)
		{
			return FAssetToolOutcome::Error(500, TEXT("DUPLICATE_FAILED"), TEXT("Failed to duplicate asset"), {TEXT("Check the output log for details")});
		}
		// The copy lacks what the original's load lost: it is no more to be saved in silence than the original.
		SorvanixLoadReport::CarryLosses(Request.Asset->GetPackage(), Copy->GetPackage(), SorvanixLoadReport::ECarry::Copy);
		SorvanixLoadReport::NoteUsed(Copy);
		FAssetToolOutcome Outcome;
		Outcome.Data = MakeShared<FJsonObject>();
		Outcome.Data->SetStringField(TEXT("action"), TEXT("duplicate"));
		Outcome.Data->SetStringField(TEXT("source"), Request.AssetPath);
		Outcome.Data->SetStringField(TEXT("result_path"), Copy->GetPathName());
		Outcome.Data->SetStringField(TEXT("message"), FString::Printf(TEXT("Duplicated '%s' to '%s'"), *Request.AssetPath, *Copy->GetPathName()));
		return Outcome;
	}

	/**
	 * What a rename left unsaved besides the asset's new package, by that package's name: the old
	 * path's redirector and the referencers it fixed up. Saving the new path saves them with it.
	 * Memory only, like the unsaved rename itself.
	 */
	TMap<FString, TArray<FString>>& PendingRenames()
	{
		static TMap<FString, TArray<FString>> Pending;
		return Pending;
	}

	/**
	 * Loaded project packages, Package's own left out, whose objects may point into Package: those
	 * the registry names as its referencers, and those whose objects may differ from what the
	 * registry read of their files (unsaved changes, never saved). A clean package loaded from its
	 * file refers to what the registry knows, so it is not read: the look-up follows what refers to
	 * the asset, not everything the session loaded.
	 */
	TArray<const UPackage*> LoadedProjectPackagesThatMayRefer(const UPackage* Package)
	{
		TArray<FName> Named;
		IAssetRegistry::GetChecked().GetReferencers(Package->GetFName(), Named);
		const TSet<FName> Referencers(Named);
		TArray<const UPackage*> Candidates;
		for (TObjectIterator<UPackage> It; It; ++It)
		{
			const UPackage* Candidate = *It;
			if (Candidate != Package && SorvanixAssetSearch::IsProjectContentName(Candidate->GetName())
				&& (Candidate->IsDirty() || Candidate->GetLoadedPath().IsEmpty() || Referencers.Contains(Candidate->GetFName())))
			{
				Candidates.Add(Candidate);
			}
		}
		return Candidates;
	}

	/**
	 * Project packages whose loaded objects point at anything in Package: the asset, its generated
	 * class (a Blueprint that derives from it), its default object. Unsaved work is known only here.
	 */
	void AddLoadedProjectReferencers(const UPackage* Package, TArray<FString>& InOutReferencers)
	{
		// Thousands of referencers are looked up here: by a set, not a walk of the list.
		TSet<FString> Known(InOutReferencers);
		for (const UPackage* Candidate : LoadedProjectPackagesThatMayRefer(Package))
		{
			const FString CandidateName = Candidate->GetName();
			if (Known.Contains(CandidateName))
			{
				continue;
			}
			bool bRefers = false;
			ForEachObjectWithPackage(Candidate, [Package, &bRefers](UObject* Holder)
				{
					ForEachObjectReference(Holder, [Package, &bRefers](UObject*& Reference) { bRefers = bRefers || (Reference && IsValid(Reference) && Reference->GetPackage() == Package); });
					return !bRefers;
				});
			if (bRefers)
			{
				Known.Add(CandidateName);
				InOutReferencers.Add(CandidateName);
			}
		}
	}

	/** The packages to save to keep the rename of the asset now in NewPackage, the new package first. */
	TArray<FString> PackagesThatKeepRename(UPackage* NewPackage, const FString& OldPackageName)
	{
		TArray<FString> Companions;
		TSet<FString> Listed;
		const auto AddCompanion = [&Companions, &Listed](const FString& Name)
		{
			if (!Listed.Contains(Name))
			{
				Listed.Add(Name);
				Companions.Add(Name);
			}
		};
		if (const UPackage* Old = FindPackage(nullptr, *OldPackageName); Old && Old != NewPackage && Old->IsDirty())
		{
			AddCompanion(OldPackageName);
		}
		// An earlier rename of the same asset, not saved yet, is kept by the same saves.
		if (TArray<FString> Earlier; PendingRenames().RemoveAndCopyValue(OldPackageName, Earlier))
		{
			for (const FString& Name : Earlier)
			{
				AddCompanion(Name);
			}
		}
		TArray<FString> Referencers;
		AddLoadedProjectReferencers(NewPackage, Referencers);
		for (const FString& Name : Referencers)
		{
			const UPackage* Referencer = FindPackage(nullptr, *Name);
			if (Referencer && Referencer->IsDirty())
			{
				AddCompanion(Name);
			}
		}
		Companions.Remove(NewPackage->GetName());
		if (Companions.Num() > 0)
		{
			PendingRenames().Add(NewPackage->GetName(), Companions);
		}
		Companions.Insert(NewPackage->GetName(), 0);
		return Companions;
	}

	/** Where a rename or move puts the asset: its target folder and name. */
	struct FRenameTarget
	{
		FString Folder;
		FString NewName;
	};

	FRenameTarget RenameTargetOf(const FManageRequest& Request)
	{
		const FString CurrentFolder = FPackageName::GetLongPackagePath(Request.Asset->GetPackage()->GetName());
		FRenameTarget Target;
		Target.NewName = Request.NewName.IsEmpty() ? Request.Asset->GetName() : Request.NewName;
		Target.Folder = SorvanixAssetPaths::CanonicalProjectPath(WithoutTrailingSlash(Request.NewPath.IsEmpty() ? CurrentFolder : Request.NewPath));
		return Target;
	}

	/** The rename itself, once the packages that follow it are loaded. */
	FAssetToolOutcome RenameOrMove(const FManageRequest& Request, const FRenameTarget& Target)
	{
		const bool bRename = Request.Action == TEXT("rename");
		const FString OldPackageName = Request.Asset->GetPackage()->GetName();
		FScopedTransaction Transaction(TransactionTitle(bRename ? TEXT("Sorvan: Rename Asset") : TEXT("Sorvan: Move Asset")));
		const UPackage* const OldPackage = Request.Asset->GetPackage();
		if (!FAssetToolsModule::GetModule().Get().RenameAssets({FAssetRenameData(Request.Asset, Target.Folder, Target.NewName)}))
		{
			return FAssetToolOutcome::Error(500, TEXT("RENAME_FAILED"), FString::Printf(TEXT("Failed to %s asset"), *Request.Action),
				{TEXT("A name collision may exist at the target path"), TEXT("Use search_assets to check what exists there")});
		}
		// The moved asset still lacks what its old file's load lost: its new package is no more to be saved in silence.
		SorvanixLoadReport::CarryLosses(OldPackage, Request.Asset->GetPackage(), SorvanixLoadReport::ECarry::Move);
		const FString ResultPath = Target.Folder + TEXT("/") + Target.NewName;
		FAssetToolOutcome Outcome;
		Outcome.Data = MakeShared<FJsonObject>();
		Outcome.Data->SetStringField(TEXT("action"), Request.Action);
		Outcome.Data->SetStringField(TEXT("source"), Request.AssetPath);
		Outcome.Data->SetStringField(TEXT("result_path"), ResultPath);
		Outcome.Data->SetStringField(TEXT("message"), FString::Printf(TEXT("%s '%s' to '%s'"), bRename ? TEXT("Renamed") : TEXT("Moved"), *Request.AssetPath, *ResultPath));
		// Nothing is saved yet: the rename lasts only once these are (saving the new path saves them all).
		const TArray<FString> ToSave = PackagesThatKeepRename(Request.Asset->GetPackage(), OldPackageName);
		Outcome.Data->SetArrayField(TEXT("packages_to_save"), FSorvanixModule::ToJsonStrings(ToSave));
		UE_LOG(LogSorvanix, Log, TEXT("%s %s to %s: its loaded referrers follow it, %d packages to save"), bRename ? TEXT("Renamed") : TEXT("Moved"), *OldPackageName, *ResultPath,
			ToSave.Num());
		return Outcome;
	}

	/** The project packages on disk that name the asset's package, which its rename loads so that they follow it. */
	TArray<FString> ReferencersToLoad(const FString& PackageName)
	{
		TArray<FName> Referencers;
		IAssetRegistry::GetChecked().GetReferencers(FName(*PackageName), Referencers);
		TArray<FString> ToLoad;
		for (const FName& Referencer : Referencers)
		{
			const FString Name = Referencer.ToString();
			if (!Name.Equals(PackageName, ESearchCase::IgnoreCase) && !FPackageName::IsScriptPackage(Name) && !FindPackage(nullptr, *Name))
			{
				ToLoad.Add(Name);
			}
		}
		return ToLoad;
	}

	/**
	 * A rename or move as a job: the packages that refer to the asset are loaded a slice at a time
	 * (most of its work when thousands do), then the rename runs in one slice and answers.
	 */
	void StartRename(const FManageRequest& Request, const FHttpResultCallback& OnComplete)
	{
		const FRenameTarget Target = RenameTargetOf(Request);
		if (TOptional<FAssetToolOutcome> Refused = RefuseTarget(Request, Target.Folder, Target.NewName, Request.Asset->GetPackage()->GetName()))
		{
			Refused->Send(OnComplete);
			return;
		}
		struct FRenameJob
		{
			FManageRequest Request;
			TWeakObjectPtr<UObject> Asset;
			FRenameTarget Target;
			TArray<FString> ToLoad;
			int32 Loaded = 0;
			FHttpResultCallback OnComplete;
		};
		const TSharedRef<FRenameJob> Job = MakeShared<FRenameJob>();
		Job->Request = Request;
		Job->Asset = Request.Asset;
		Job->Target = Target;
		Job->ToLoad = ReferencersToLoad(Request.Asset->GetPackage()->GetName());
		Job->OnComplete = OnComplete;
		SorvanixWorkQueue::Start([Job](double Deadline)
			{
				if (Job->Loaded < Job->ToLoad.Num())
				{
					do
					{
						LoadPackage(nullptr, *Job->ToLoad[Job->Loaded++]);
					} while (Job->Loaded < Job->ToLoad.Num() && FPlatformTime::Seconds() < Deadline);
					UE_LOG(LogSorvanix, Log, TEXT("Renaming %s: %d of %d referrers loaded"), *Job->Request.AssetPath, Job->Loaded, Job->ToLoad.Num());
					return SorvanixWorkQueue::ESliceResult::More;
				}
				Job->Request.Asset = Job->Asset.Get();
				const FAssetToolOutcome Outcome = Job->Request.Asset ? RenameOrMove(Job->Request, Job->Target)
					: FAssetToolOutcome::Error(404, TEXT("ASSET_NOT_FOUND"), FString::Printf(TEXT("Asset not found: '%s'"), *Job->Request.AssetPath),
						{TEXT("Use search_assets to find the correct asset path")});
				Outcome.Send(Job->OnComplete);
				return SorvanixWorkQueue::ESliceResult::Done;
			});
	}

	/** Project packages other than the asset's own that depend on its package, in the registry's order. */
	TArray<FString> ProjectReferencers(const IAssetRegistry& Registry, const FName& PackageName)
	{
		TArray<FName> Referencers;
		Registry.GetReferencers(PackageName, Referencers, UE::AssetRegistry::EDependencyCategory::Package);
		TArray<FString> Kept;
		for (const FName& Referencer : Referencers)
		{
			if (SorvanixAssetSearch::IsProjectContentName(Referencer.ToString()) && Referencer != PackageName)
			{
				Kept.Add(Referencer.ToString());
			}
		}
		return Kept;
	}

	/** Where a redirector, or a chain of them, leads; null when it leads nowhere. */
	const UObject* RedirectorDestination(const UObjectRedirector* Redirector)
	{
		const UObject* Destination = Redirector;
		for (int32 Hop = 0; Hop < 16 && Destination && Destination->IsA<UObjectRedirector>(); ++Hop)
		{
			Destination = static_cast<const UObjectRedirector*>(Destination)->DestinationObject;
		}
		return Destination && !Destination->IsA<UObjectRedirector>() ? Destination : nullptr;
	}

	/**
	 * Whether the registry's records of a package not in memory are all redirectors: only such a
	 * package can be an old path of the asset, so only such a one is worth loading to tell.
	 */
	bool RecordsOnlyRedirectors(const IAssetRegistry& Registry, const FString& PackageName)
	{
		TArray<FAssetData> Records;
		Registry.GetAssetsByPackageName(FName(*PackageName), Records, true, false);
		const FTopLevelAssetPath Redirector(UObjectRedirector::StaticClass());
		return Records.Num() > 0 && !Records.ContainsByPredicate([&Redirector](const FAssetData& Record) { return Record.AssetClassPath != Redirector; });
	}

	/**
	 * Whether the package holds nothing but redirectors to the asset's package (an old path of the
	 * asset, left by a rename or move); they go into OutRedirectors. A package only on disk is loaded
	 * when its records say it holds only redirectors, and decided from them otherwise: a refusal
	 * for thousands of referrers loads none of them.
	 */
	bool CollectOwnRedirectors(const IAssetRegistry& Registry, const FString& PackageName, const UObject* Asset, TArray<UObject*>& OutRedirectors)
	{
		UPackage* Package = FindPackage(nullptr, *PackageName);
		if (!Package && RecordsOnlyRedirectors(Registry, PackageName) && FPackageName::DoesPackageExist(PackageName))
		{
			Package = LoadPackage(nullptr, *PackageName, LOAD_NoWarn | LOAD_Quiet);
		}
		if (!Package)
		{
			return false;
		}
		TArray<UObject*> TopLevel;
		Package->GetTopLevelObjects(TopLevel);
		TArray<UObject*> Found;
		for (UObject* Object : TopLevel)
		{
			if (!IsValid(Object) || Object->HasAnyFlags(RF_ClassDefaultObject | RF_Transient))
			{
				continue;
			}
			const UObjectRedirector* Redirector = Cast<UObjectRedirector>(Object);
			const UObject* Destination = Redirector ? RedirectorDestination(Redirector) : nullptr;
			if (!Destination || Destination->GetPackage() != Asset->GetPackage())
			{
				return false;
			}
			Found.Add(Object);
		}
		OutRedirectors.Append(Found);
		return Found.Num() > 0;
	}

	/** Most referrers a refused delete names: thousands of names tell no more than the count does. */
	constexpr int32 ListedReferencersCap = 50;

	/** The first referrers by name, and how many more there are when that is not all of them. */
	FString ListedReferencers(const TArray<FString>& Referencers)
	{
		TArray<FString> Listed(Referencers.GetData(), FMath::Min(Referencers.Num(), ListedReferencersCap));
		FString Text = FString::Join(Listed, TEXT(", "));
		if (Listed.Num() < Referencers.Num())
		{
			Text += FString::Printf(TEXT(" and %d more"), Referencers.Num() - Listed.Num());
		}
		return Text;
	}

	FAssetToolOutcome Delete(const FManageRequest& Request)
	{
		const IAssetRegistry& Registry = IAssetRegistry::GetChecked();
		const FName PackageName = Request.Asset->GetPackage()->GetFName();
		TArray<FString> Referencers = ProjectReferencers(Registry, PackageName);
		AddLoadedProjectReferencers(Request.Asset->GetPackage(), Referencers);
		// The asset's own old paths lead only to it: they are deleted with it, not counted against it.
		TArray<UObject*> Redirectors;
		TArray<FString> RedirectorPackages;
		for (const FString& Referencer : Referencers)
		{
			if (CollectOwnRedirectors(Registry, Referencer, Request.Asset, Redirectors))
			{
				RedirectorPackages.Add(Referencer);
			}
		}
		Referencers.RemoveAll([&RedirectorPackages](const FString& Referencer) { return RedirectorPackages.Contains(Referencer); });
		// What still names an old path refers to the asset through it.
		for (const FString& RedirectorPackage : RedirectorPackages)
		{
			for (const FString& Referencer : ProjectReferencers(Registry, FName(*RedirectorPackage)))
			{
				if (!RedirectorPackages.Contains(Referencer) && Referencer != PackageName.ToString())
				{
					Referencers.AddUnique(Referencer);
				}
			}
		}
		if (Referencers.Num() > 0)
		{
			return FAssetToolOutcome::Error(409, TEXT("HAS_REFERENCERS"),
				FString::Printf(TEXT("Cannot delete '%s': %d asset(s) reference it. Referencers: %s"), *Request.AssetPath, Referencers.Num(), *ListedReferencers(Referencers)),
				{TEXT("Use get_references to understand the full dependency graph"), TEXT("Remove references before deleting")});
		}
		FScopedTransaction Transaction(TransactionTitle(TEXT("Sorvan: Delete Asset")));
		TArray<FAssetData> ToDelete;
		const FAssetData Record = Registry.GetAssetByObjectPath(FSoftObjectPath(Request.Asset->GetPathName()), false, true);
		if (Record.IsValid())
		{
			ToDelete.Add(Record);
		}
		else
		{
			Registry.GetAssetsByPackageName(PackageName, ToDelete, true, true);
		}
		TArray<UObject*> Objects;
		for (const FAssetData& Data : ToDelete)
		{
			if (UObject* Asset = Data.GetAsset())
			{
				Objects.AddUnique(Asset);
			}
		}
		Objects.Append(Redirectors);
		const int32 Deleted = ObjectTools::DeleteObjects(Objects, false);
		if (Deleted == 0)
		{
			return FAssetToolOutcome::Error(500, TEXT("DELETE_FAILED"), FString::Printf(TEXT("Nothing was deleted for '%s'"), *Request.AssetPath),
				{TEXT("Loaded objects may still refer to the asset; check the output log for details")});
		}
		// What a rename of it left to save goes with it: a later asset of its name or of an old path saves alone.
		PendingRenames().Remove(PackageName.ToString());
		for (const FString& RedirectorPackage : RedirectorPackages)
		{
			PendingRenames().Remove(RedirectorPackage);
		}
		FAssetToolOutcome Outcome;
		Outcome.Data = MakeShared<FJsonObject>();
		Outcome.Data->SetStringField(TEXT("action"), TEXT("delete"));
		Outcome.Data->SetStringField(TEXT("asset_path"), Request.AssetPath);
		Outcome.Data->SetNumberField(TEXT("deleted_count"), Deleted);
		Outcome.Data->SetStringField(TEXT("message"), FString::Printf(TEXT("Deleted '%s'"), *Request.AssetPath));
		if (RedirectorPackages.Num() > 0)
		{
			Outcome.Data->SetArrayField(TEXT("redirectors_deleted"), FSorvanixModule::ToJsonStrings(RedirectorPackages));
		}
		return Outcome;
	}

	/** A level's package carries the map flag or holds a world; it is saved as a map, everything else as an asset package. */
	const FString& PackageExtensionFor(const UPackage* Package, const UObject* Asset)
	{
		const UClass* World = (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, TEXT("/Script/Engine.World"));
		const bool bLevel = Package->HasAnyPackageFlags(PKG_ContainsMap) || (World && Asset->IsA(World));
		return bLevel ? FPackageName::GetMapPackageExtension() : FPackageName::GetAssetPackageExtension();
	}

	/**
	 * The loaded package that the path names when all it holds now is the redirector of a renamed or
	 * moved asset: saving the old path writes the redirector, which is what keeps the rename.
	 */
	UObjectRedirector* RedirectorAtPath(const FString& AssetPath)
	{
		const UPackage* Package = FindPackage(nullptr, *FPackageName::ObjectPathToPackageName(AssetPath));
		return Package ? Cast<UObjectRedirector>(Package->FindAssetInPackage()) : nullptr;
	}

	/**
	 * Writes the package's file, with Saved as its main object; the file name, empty when the save
	 * failed, with OutError saying why (the file system's own words: a full disk, a read-only folder).
	 */
	FString WritePackage(UPackage* Package, UObject* Saved, FString& OutError)
	{
		const FString Filename = FPackageName::LongPackageNameToFilename(Package->GetName(), PackageExtensionFor(Package, Saved));
		if (Filename.IsEmpty())
		{
			OutError = FString::Printf(TEXT("%s maps to no file"), *Package->GetName());
			return FString();
		}
		FSavePackageArgs Args;
		const FSavePackageResultStruct Result = UPackage::Save(Package, Saved, *Filename, Args);
		if (!Result.IsSuccessful())
		{
			OutError = Result.ErrorMessage.IsEmpty() ? FString::Printf(TEXT("Could not write %s"), *Filename) : Result.ErrorMessage;
			return FString();
		}
		return Filename;
	}

	/**
	 * Saves first, deepest first, the packages Package refers to that no file holds yet, as auto-save
	 * does: a file that names a package without a file loads without it (a child Blueprint with no
	 * parent, an instance with no parent material). OutSaved gets each package saved, in order.
	 */
	bool SaveUnsavedDependencies(UPackage* Package, TSet<UPackage*>& Visited, TArray<FString>& OutSaved, FString& OutError)
	{
		Visited.Add(Package);
		for (UPackage* Dependency : SorvanixAutoSave::FindUnsavedReferencedPackages(Package))
		{
			if (Visited.Contains(Dependency))
			{
				continue;
			}
			UObject* DependencyAsset = Dependency->FindAssetInPackage();
			if (!DependencyAsset || !SorvanixAutoSave::MaySave(Dependency->GetName()))
			{
				OutError = FString::Printf(TEXT("%s refers to %s, which has no file and cannot be saved by this tool"), *Package->GetName(), *Dependency->GetName());
				return false;
			}
			// Only a save asked for by name writes a package without what its load lost.
			if (const TArray<FString> Losses = SorvanixLoadReport::LossesOf(Dependency); Losses.Num() > 0)
			{
				OutError = FString::Printf(TEXT("%s refers to %s, which has no file, and whose load lost part of it (%s); save %s by name first"), *Package->GetName(),
					*Dependency->GetName(), *FString::Join(SorvanixLoadReport::Listed(Losses), TEXT("; ")), *Dependency->GetName());
				return false;
			}
			if (!SaveUnsavedDependencies(Dependency, Visited, OutSaved, OutError))
			{
				return false;
			}
			FString WriteError;
			if (WritePackage(Dependency, DependencyAsset, WriteError).IsEmpty())
			{
				OutError = FString::Printf(TEXT("%s refers to %s, which could not be saved: %s"), *Package->GetName(), *Dependency->GetName(), *WriteError);
				return false;
			}
			OutSaved.Add(Dependency->GetName());
		}
		return true;
	}

	/** The package with what it needs first: its unsaved dependencies, then itself. Empty on success, else why not. */
	FString SaveWithDependencies(UPackage* Package, UObject* Saved, TSet<UPackage*>& Visited, TArray<FString>& OutAlsoSaved)
	{
		FString Error;
		if (!SaveUnsavedDependencies(Package, Visited, OutAlsoSaved, Error))
		{
			return Error;
		}
		return WritePackage(Package, Saved, Error).IsEmpty() ? FString::Printf(TEXT("Could not write %s: %s"), *Package->GetName(), *Error) : FString();
	}

	/** A save and what it writes besides the package asked for, from its first slice to its answer. */
	struct FSaveJob
	{
		FManageRequest Request;
		FString PackageName;
		FString Filename;
		TArray<FString> Losses;
		/** The old path's redirector and the fixed-up referencers a rename of the package left unsaved. */
		TArray<FString> Companions;
		int32 NextCompanion = 0;
		TSet<UPackage*> Visited;
		TArray<FString> AlsoSaved;
		TArray<FString> NotSaved;
		/** Why the save stopped before its end; the files written until then are still put in place. */
		TOptional<FAssetToolOutcome> Failure;
		TUniquePtr<UE::SavePackage::FSaveBatch> Batch;
		TSharedPtr<UE::SavePackage::FSaveBatch::FCommitWork> Commit;
		std::atomic<bool> bFilesInPlace{false};
		FHttpResultCallback OnComplete;
	};

	/**
	 * Saves companions of the rename until the deadline. A referencer whose load lost something is
	 * left as it is (only a save by name writes it) and goes into NotSaved with why. True when all are done.
	 */
	bool SaveRenameCompanions(FSaveJob& Job, double Deadline)
	{
		while (Job.NextCompanion < Job.Companions.Num() && !Job.Failure.IsSet())
		{
			const FString& Name = Job.Companions[Job.NextCompanion++];
			UPackage* Companion = FindPackage(nullptr, *Name);
			UObject* CompanionAsset = Companion ? Companion->FindAssetInPackage() : nullptr;
			if (CompanionAsset && Companion->IsDirty() && !Job.Visited.Contains(Companion))
			{
				if (const TArray<FString> Losses = SorvanixLoadReport::LossesOf(Companion); Losses.Num() > 0)
				{
					Job.NotSaved.Add(FString::Printf(TEXT("%s is not saved: its load lost part of it (%s); manage_asset save of %s writes it without what was lost"), *Name,
						*FString::Join(SorvanixLoadReport::Listed(Losses), TEXT("; ")), *Name));
				}
				else if (const FString Error = SaveWithDependencies(Companion, CompanionAsset, Job.Visited, Job.AlsoSaved); !Error.IsEmpty())
				{
					Job.Failure = FAssetToolOutcome::Error(500, TEXT("SAVE_FAILED"), FString::Printf(TEXT("Saved '%s', but not all of its rename: %s"), *Job.Request.AssetPath, *Error),
						{TEXT("Save the old path and the referencers the rename listed")});
				}
				else
				{
					Job.Visited.Add(Companion);
					Job.AlsoSaved.Add(Name);
				}
			}
			if (FPlatformTime::Seconds() >= Deadline)
			{
				break;
			}
		}
		if (Job.Companions.Num() > 0)
		{
			// A rename that thousands of packages follow takes a while to save: the log says how far it is.
			UE_LOG(LogSorvanix, Log, TEXT("Saving the rename of %s: %d of %d packages written"), *Job.PackageName, Job.NextCompanion, Job.Companions.Num());
		}
		return Job.NextCompanion >= Job.Companions.Num() || Job.Failure.IsSet();
	}

	FAssetToolOutcome SaveOutcome(const FSaveJob& Job, const TArray<FString>& Unplaced)
	{
		if (Job.Failure.IsSet())
		{
			return *Job.Failure;
		}
		if (Unplaced.Num() > 0)
		{
			return FAssetToolOutcome::Error(500, TEXT("SAVE_FAILED"), FString::Printf(TEXT("Failed to save '%s': %s"), *Job.Request.AssetPath, *FString::Join(Unplaced, TEXT("; "))),
				{TEXT("Free disk space or make the files and their folders writable, then save again; the changes stay in memory until then")});
		}
		FAssetToolOutcome Outcome;
		Outcome.Data = MakeShared<FJsonObject>();
		Outcome.Data->SetStringField(TEXT("action"), TEXT("save"));
		Outcome.Data->SetStringField(TEXT("asset_path"), Job.Request.AssetPath);
		Outcome.Data->SetStringField(TEXT("file_path"), Job.Filename);
		Outcome.Data->SetStringField(TEXT("message"), FString::Printf(TEXT("Saved '%s' to disk"), *Job.Request.AssetPath));
		if (Job.AlsoSaved.Num() > 0)
		{
			// The packages it needed that had no file, and those that keep its rename.
			Outcome.Data->SetArrayField(TEXT("also_saved"), FSorvanixModule::ToJsonStrings(Job.AlsoSaved));
		}
		if (Job.NotSaved.Num() > 0)
		{
			// They still refer to the old path, which the saved redirector keeps leading here.
			Outcome.Data->SetArrayField(TEXT("not_saved"), FSorvanixModule::ToJsonStrings(Job.NotSaved));
		}
		if (Job.Losses.Num() > 0)
		{
			Outcome.Data->SetArrayField(TEXT("saved_without"), FSorvanixModule::ToJsonStrings(SorvanixLoadReport::Listed(Job.Losses)));
			if (UPackage* Package = FindPackage(nullptr, *Job.PackageName))
			{
				SorvanixLoadReport::ForgetLosses(Package);
			}
		}
		return Outcome;
	}

	/**
	 * One slice of a save: the rename's companions until the deadline, then the batch's files put in
	 * place by a worker thread (two syncs and a rename per file: seconds for thousands, no object
	 * touched), then the answer. Between slices the batch is suspended: what others save meanwhile
	 * goes straight to its file.
	 */
	SorvanixWorkQueue::ESliceResult RunSaveSlice(const TSharedRef<FSaveJob>& Job, double Deadline)
	{
		if (!Job->Commit.IsValid())
		{
			Job->Batch->Reopen();
			const bool bWritten = SaveRenameCompanions(*Job, Deadline);
			Job->Batch->Suspend();
			if (!bWritten)
			{
				return SorvanixWorkQueue::ESliceResult::More;
			}
			Job->Commit = Job->Batch->BeginCommit();
			Async(EAsyncExecution::ThreadPool, [Job]()
				{
					Job->Commit->PutFilesInPlace();
					Job->bFilesInPlace = true;
					SorvanixWorkQueue::Resume();
				});
			return SorvanixWorkQueue::ESliceResult::Waiting;
		}
		if (!Job->bFilesInPlace)
		{
			return SorvanixWorkQueue::ESliceResult::Waiting;
		}
		const TArray<FString> Unplaced = Job->Commit->Finish();
		Job->Batch.Reset();
		SaveOutcome(*Job, Unplaced).Send(Job->OnComplete);
		return SorvanixWorkQueue::ESliceResult::Done;
	}

	/** A save as a job: the package (with what it needs) now, what keeps its rename in slices, the answer when all is in place. */
	void StartSave(const FManageRequest& Request, const FHttpResultCallback& OnComplete)
	{
		UObject* Saved = Request.Asset;
		if (UObjectRedirector* Redirector = RedirectorAtPath(SorvanixAssetPaths::CanonicalProjectPath(Request.AssetPath)))
		{
			Saved = Redirector;
		}
		UPackage* Package = Saved->GetPackage();
		if (!Package)
		{
			FAssetToolOutcome::Error(500, TEXT("SAVE_FAILED"), TEXT("Could not get package for asset"), {}).Send(OnComplete);
			return;
		}
		// A folder where the package file goes cannot be written over: named, not taken for a locked file.
		const FString Target = FPackageName::LongPackageNameToFilename(Package->GetName(), PackageExtensionFor(Package, Saved));
		if (IFileManager::Get().DirectoryExists(*Target))
		{
			FAssetToolOutcome::Error(500, TEXT("SAVE_FAILED"), FString::Printf(TEXT("Failed to save '%s': %s is a folder, not a package file"), *Request.AssetPath, *Target),
				{TEXT("Move or remove the folder that has the package file's name, then save again")}).Send(OnComplete);
			return;
		}
		const TSharedRef<FSaveJob> Job = MakeShared<FSaveJob>();
		Job->Request = Request;
		Job->PackageName = Package->GetName();
		Job->OnComplete = OnComplete;
		// Asked for by name, the save writes a package whose load lost something; the reply is the record of what the file loses.
		Job->Losses = SorvanixLoadReport::LossesOf(Package);
		// A rename's save writes every package that refers to the asset: their files are flushed together.
		Job->Batch = MakeUnique<UE::SavePackage::FSaveBatch>();
		FString Error;
		if (!SaveUnsavedDependencies(Package, Job->Visited, Job->AlsoSaved, Error))
		{
			Job->Failure = FAssetToolOutcome::Error(500, TEXT("SAVE_FAILED"), FString::Printf(TEXT("Failed to save '%s': %s"), *Request.AssetPath, *Error),
				{TEXT("Save the packages it refers to first")});
		}
		else if (Job->Filename = WritePackage(Package, Saved, Error); Job->Filename.IsEmpty())
		{
			Job->Failure = FAssetToolOutcome::Error(500, TEXT("SAVE_FAILED"), FString::Printf(TEXT("Failed to save '%s': %s"), *Request.AssetPath, *Error),
				{TEXT("Free disk space or make the file and its folder writable, then save again; the change stays in memory until then")});
		}
		else
		{
			PendingRenames().RemoveAndCopyValue(Package->GetName(), Job->Companions);
		}
		Job->Batch->Suspend();
		SorvanixWorkQueue::Start([Job](double Deadline) { return RunSaveSlice(Job, Deadline); });
	}

	FAssetToolOutcome RunAction(const FManageRequest& Request)
	{
		if (Request.Action == TEXT("duplicate"))
		{
			return Duplicate(Request);
		}
		return Delete(Request);
	}

	/** The path and name checks made before the asset is looked up; an error outcome when one fails. */
	TOptional<FAssetToolOutcome> CheckRequestPaths(const FManageRequest& Request)
	{
		const FString PackageName = FPackageName::ObjectPathToPackageName(Request.AssetPath);
		if (PackageName.StartsWith(TEXT("/Game/")) && !SorvanixAssetPaths::IsProjectPackageName(PackageName))
		{
			return FAssetToolOutcome::Error(403, TEXT("OUT_OF_SCOPE"),
				FString::Printf(TEXT("asset_path '%s' is not a valid asset path: %s"), *Request.AssetPath, *SorvanixAssetPaths::WhyNotProjectPath(PackageName)),
				{TEXT("Folder and asset names hold letters, digits and underscores, e.g. /Game/Props/BP_Door")});
		}
		if (!SorvanixAssetPaths::IsProjectPackageName(PackageName))
		{
			return FAssetToolOutcome::Error(403, TEXT("OUT_OF_SCOPE"), FString::Printf(TEXT("Only /Game/ assets can be managed (got '%s')"), *Request.AssetPath),
				{TEXT("Engine, plugin, and script content is read-only via this tool")});
		}
		const FString NewFolderProblem = Request.NewPath.StartsWith(TEXT("/Game/")) ? SorvanixAssetPaths::WhyNotNewAssetFolder(WithoutTrailingSlash(Request.NewPath)) : FString();
		if (!NewFolderProblem.IsEmpty())
		{
			return FAssetToolOutcome::Error(403, TEXT("OUT_OF_SCOPE"),
				FString::Printf(TEXT("new_path '%s' is not a valid folder: %s"), *Request.NewPath, *NewFolderProblem),
				{TEXT("Folder names hold letters, digits and underscores, e.g. /Game/Props/Doors")});
		}
		if (!Request.NewPath.IsEmpty() && !Request.NewPath.StartsWith(TEXT("/Game/")))
		{
			return FAssetToolOutcome::Error(403, TEXT("OUT_OF_SCOPE"), FString::Printf(TEXT("new_path must stay inside /Game/ (got '%s')"), *Request.NewPath),
				{TEXT("Pick a destination under /Game/")});
		}
		const bool bNeedsName = Request.Action == TEXT("duplicate");
		FString Reason;
		const FString TargetFolder = WithoutTrailingSlash(Request.NewPath.IsEmpty() ? FPackageName::GetLongPackagePath(FPackageName::ObjectPathToPackageName(Request.AssetPath)) : Request.NewPath);
		if ((bNeedsName || !Request.NewName.IsEmpty()) && !SorvanixAssetPaths::IsValidAssetName(Request.NewName, &Reason, TargetFolder))
		{
			return FAssetToolOutcome::Error(400, TEXT("INVALID_ASSET_NAME"), FString::Printf(TEXT("new_name '%s' is not a valid asset name: %s"), *Request.NewName, *Reason),
				{TEXT("Use letters, digits and underscores, e.g. BP_MyActor_Copy")});
		}
		return {};
	}
}

bool FSorvanixModule::HandleManageAsset(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	if (SorvanixWorkQueue::IsBusy())
	{
		// Called past the routes' queue, it still does not start beside a job that runs in slices.
		SorvanixWorkQueue::RunWhenIdle([this, Request, OnComplete]() { HandleManageAsset(Request, OnComplete); });
		return true;
	}
	const TSharedPtr<FJsonObject> Args = SorvanixAssetArgs::ParseOrRefuse(Request, OnComplete);
	if (!Args.IsValid())
	{
		return true;
	}
	FManageRequest Manage;
	Manage.Action = SorvanixAssetArgs::GetText(Args, TEXT("action"));
	Manage.AssetPath = SorvanixAssetArgs::GetText(Args, TEXT("asset_path"));
	Manage.NewName = SorvanixAssetArgs::GetText(Args, TEXT("new_name"));
	Manage.NewPath = SorvanixAssetArgs::GetText(Args, TEXT("new_path"));

	TOptional<FAssetToolOutcome> Outcome = CheckRequestPaths(Manage);
	if (!Outcome.IsSet())
	{
		Manage.Asset = FindManagedAsset(SorvanixAssetPaths::CanonicalProjectPath(Manage.AssetPath));
		if (!Manage.Asset)
		{
			Outcome = FAssetToolOutcome::Error(404, TEXT("ASSET_NOT_FOUND"), FString::Printf(TEXT("Asset not found: '%s'"), *Manage.AssetPath),
				{TEXT("Use search_assets to find the correct asset path")});
		}
		else if (!IsKnownAction(Manage.Action))
		{
			Outcome = FAssetToolOutcome::Error(400, TEXT("UNKNOWN_ACTION"), FString::Printf(TEXT("Unknown action: '%s'"), *Manage.Action),
				{TEXT("Use one of: duplicate, rename, move, delete, save")});
		}
		else if (Manage.Action == TEXT("rename") || Manage.Action == TEXT("move"))
		{
			// Answered when the packages that follow the asset are loaded and it is renamed.
			StartRename(Manage, OnComplete);
			return true;
		}
		else if (Manage.Action == TEXT("save"))
		{
			// Answered when every file it writes is in place.
			StartSave(Manage, OnComplete);
			return true;
		}
		else
		{
			Outcome = RunAction(Manage);
		}
	}
	Outcome->Send(OnComplete);
	return true;
}
