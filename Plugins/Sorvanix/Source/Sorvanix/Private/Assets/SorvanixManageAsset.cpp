#include "AssetRegistry/IAssetRegistry.h"
#include "AssetToolsModule.h"
#include "Dom/JsonObject.h"
#include "Misc/PackageName.h"
#include "ObjectTools.h"
#include "ScopedTransaction.h"
#include "SorvanixAssetCommon.h"
#include "SorvanixAssetSearch.h"
#include "Shell/SorvanixModule.h"
#include "Templates/Casts.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"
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

	/** The asset the path names; a package path that loads as the package itself is looked up in the registry instead. */
	UObject* FindManagedAsset(const FString& AssetPath)
	{
		UObject* Loaded = StaticLoadObject(UObject::StaticClass(), nullptr, *AssetPath);
		if (Loaded && !Loaded->IsA<UPackage>())
		{
			return Loaded;
		}
		// A package path names the asset of the same name: found in memory too, so the result path of a
		// rename, move or create can be used before anything is saved.
		const FString PackageName = FPackageName::ObjectPathToPackageName(AssetPath);
		if (UPackage* InMemory = FindPackage(nullptr, *PackageName))
		{
			UObject* Named = StaticFindObject(UObject::StaticClass(), InMemory, *FPackageName::GetLongPackageAssetName(PackageName));
			if (IsValid(Named))
			{
				return Named;
			}
		}
		TArray<FAssetData> OnDisk;
		IAssetRegistry::GetChecked().GetAssetsByPackageName(FName(*FPackageName::ObjectPathToPackageName(AssetPath)), OnDisk, true, true);
		return OnDisk.Num() > 0 ? OnDisk[0].GetAsset() : nullptr;
	}

	FText TransactionTitle(const TCHAR* Title)
	{
		return FText::FromString(Title);
	}

	FAssetToolOutcome Duplicate(const FManageRequest& Request)
	{
		const FString ObjectPath = Request.Asset->GetPathName();
		const FString Folder = WithoutTrailingSlash(Request.NewPath.IsEmpty() ? FPackageName::GetLongPackagePath(FPackageName::ObjectPathToPackageName(ObjectPath)) : Request.NewPath);
		FScopedTransaction Transaction(TransactionTitle(TEXT("Sorvan: Duplicate Asset")));
		UObject* Copy = FAssetToolsModule::GetModule().Get().DuplicateAsset(Request.NewName, SorvanixAssetPaths::CanonicalProjectPath(Folder), Request.Asset);
		if (!Copy)
		{
			return FAssetToolOutcome::Error(500, TEXT("DUPLICATE_FAILED"), TEXT("Failed to duplicate asset"), {TEXT("Check the output log for details")});
		}
		FAssetToolOutcome Outcome;
		Outcome.Data = MakeShared<FJsonObject>();
		Outcome.Data->SetStringField(TEXT("action"), TEXT("duplicate"));
		Outcome.Data->SetStringField(TEXT("source"), Request.AssetPath);
		Outcome.Data->SetStringField(TEXT("result_path"), Copy->GetPathName());
		Outcome.Data->SetStringField(TEXT("message"), FString::Printf(TEXT("Duplicated '%s' to '%s'"), *Request.AssetPath, *Copy->GetPathName()));
		return Outcome;
	}

	FAssetToolOutcome RenameOrMove(const FManageRequest& Request)
	{
		const bool bRename = Request.Action == TEXT("rename");
		const FString CurrentFolder = FPackageName::GetLongPackagePath(Request.Asset->GetPackage()->GetName());
		const FString NewName = Request.NewName.IsEmpty() ? Request.Asset->GetName() : Request.NewName;
		const FString Folder = SorvanixAssetPaths::CanonicalProjectPath(WithoutTrailingSlash(Request.NewPath.IsEmpty() ? CurrentFolder : Request.NewPath));
		FScopedTransaction Transaction(TransactionTitle(bRename ? TEXT("Sorvan: Rename Asset") : TEXT("Sorvan: Move Asset")));
		if (!FAssetToolsModule::GetModule().Get().RenameAssets({FAssetRenameData(Request.Asset, Folder, NewName)}))
		{
			return FAssetToolOutcome::Error(500, TEXT("RENAME_FAILED"), FString::Printf(TEXT("Failed to %s asset"), *Request.Action),
				{TEXT("A name collision may exist at the target path"), TEXT("Use search_assets to check what exists there")});
		}
		const FString ResultPath = Folder + TEXT("/") + NewName;
		FAssetToolOutcome Outcome;
		Outcome.Data = MakeShared<FJsonObject>();
		Outcome.Data->SetStringField(TEXT("action"), Request.Action);
		Outcome.Data->SetStringField(TEXT("source"), Request.AssetPath);
		Outcome.Data->SetStringField(TEXT("result_path"), ResultPath);
		Outcome.Data->SetStringField(TEXT("message"), FString::Printf(TEXT("%s '%s' to '%s'"), bRename ? TEXT("Renamed") : TEXT("Moved"), *Request.AssetPath, *ResultPath));
		return Outcome;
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

	/**
	 * Project packages whose loaded objects point at anything in Package: the asset, its generated
	 * class (a Blueprint that derives from it), its default object. Unsaved work is known only here.
	 */
	void AddLoadedProjectReferencers(const UPackage* Package, TArray<FString>& InOutReferencers)
	{
		for (TObjectIterator<UObject> It; It; ++It)
		{
			UObject* Holder = *It;
			const UPackage* HolderPackage = Holder->GetPackage();
			if (!IsValid(Holder) || Holder->IsA<UPackage>() || !HolderPackage || HolderPackage == Package || HolderPackage == GetTransientPackage())
			{
				continue;
			}
			const FString HolderPackageName = HolderPackage->GetName();
			if (!SorvanixAssetSearch::IsProjectContentName(HolderPackageName) || InOutReferencers.Contains(HolderPackageName))
			{
				continue;
			}
			bool bRefers = false;
			ForEachObjectReference(Holder, [Package, &bRefers](UObject*& Reference) { bRefers = bRefers || (Reference && IsValid(Reference) && Reference->GetPackage() == Package); });
			if (bRefers)
			{
				InOutReferencers.Add(HolderPackageName);
			}
		}
	}

	FAssetToolOutcome Delete(const FManageRequest& Request)
	{
		const IAssetRegistry& Registry = IAssetRegistry::GetChecked();
		const FName PackageName = Request.Asset->GetPackage()->GetFName();
		TArray<FString> Referencers = ProjectReferencers(Registry, PackageName);
		AddLoadedProjectReferencers(Request.Asset->GetPackage(), Referencers);
		if (Referencers.Num() > 0)
		{
			return FAssetToolOutcome::Error(409, TEXT("HAS_REFERENCERS"),
				FString::Printf(TEXT("Cannot delete '%s': %d asset(s) reference it. Referencers: %s"), *Request.AssetPath, Referencers.Num(), *FString::Join(Referencers, TEXT(", "))),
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
		const int32 Deleted = ObjectTools::DeleteAssets(ToDelete, false);
		if (Deleted == 0)
		{
			return FAssetToolOutcome::Error(500, TEXT("DELETE_FAILED"), FString::Printf(TEXT("Nothing was deleted for '%s'"), *Request.AssetPath),
				{TEXT("Loaded objects may still refer to the asset; check the output log for details")});
		}
		FAssetToolOutcome Outcome;
		Outcome.Data = MakeShared<FJsonObject>();
		Outcome.Data->SetStringField(TEXT("action"), TEXT("delete"));
		Outcome.Data->SetStringField(TEXT("asset_path"), Request.AssetPath);
		Outcome.Data->SetNumberField(TEXT("deleted_count"), Deleted);
		Outcome.Data->SetStringField(TEXT("message"), FString::Printf(TEXT("Deleted '%s'"), *Request.AssetPath));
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

	FAssetToolOutcome Save(const FManageRequest& Request)
	{
		UObject* Saved = Request.Asset;
		if (UObjectRedirector* Redirector = RedirectorAtPath(SorvanixAssetPaths::CanonicalProjectPath(Request.AssetPath)))
		{
			Saved = Redirector;
		}
		UPackage* Package = Saved->GetPackage();
		if (!Package)
		{
			return FAssetToolOutcome::Error(500, TEXT("SAVE_FAILED"), TEXT("Could not get package for asset"), {});
		}
		const FString Filename = FPackageName::LongPackageNameToFilename(Package->GetName(), PackageExtensionFor(Package, Saved));
		FSavePackageArgs Args;
		if (Filename.IsEmpty() || !UPackage::SavePackage(Package, Saved, *Filename, Args))
		{
			return FAssetToolOutcome::Error(500, TEXT("SAVE_FAILED"), FString::Printf(TEXT("Failed to save '%s'"), *Request.AssetPath),
				{TEXT("The file may be read-only or locked by source control")});
		}
		FAssetToolOutcome Outcome;
		Outcome.Data = MakeShared<FJsonObject>();
		Outcome.Data->SetStringField(TEXT("action"), TEXT("save"));
		Outcome.Data->SetStringField(TEXT("asset_path"), Request.AssetPath);
		Outcome.Data->SetStringField(TEXT("file_path"), Filename);
		Outcome.Data->SetStringField(TEXT("message"), FString::Printf(TEXT("Saved '%s' to disk"), *Request.AssetPath));
		return Outcome;
	}

	FAssetToolOutcome RunAction(const FManageRequest& Request)
	{
		if (Request.Action == TEXT("duplicate"))
		{
			return Duplicate(Request);
		}
		if (Request.Action == TEXT("rename") || Request.Action == TEXT("move"))
		{
			return RenameOrMove(Request);
		}
		return Request.Action == TEXT("delete") ? Delete(Request) : Save(Request);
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
		if (Request.NewPath.StartsWith(TEXT("/Game/")) && !SorvanixAssetPaths::IsProjectFolder(WithoutTrailingSlash(Request.NewPath)))
		{
			return FAssetToolOutcome::Error(403, TEXT("OUT_OF_SCOPE"),
				FString::Printf(TEXT("new_path '%s' is not a valid folder: %s"), *Request.NewPath, *SorvanixAssetPaths::WhyNotProjectPath(WithoutTrailingSlash(Request.NewPath))),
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
		else
		{
			Outcome = RunAction(Manage);
		}
	}
	Outcome->Send(OnComplete);
	return true;
}
