/*
 * Deletes objects after checking who still refers to them. Delete drops invalid objects, packages
 * and duplicates. For each remaining object it gathers the loaded objects and the registry
 * packages that refer to it, ignoring any that belong to the batch itself. Without force, an
 * object that is still referenced is skipped. With force, those references are nulled and the
 * holders' packages are dirtied. DeleteOne then closes the object's editors, marks it and what it
 * generated as garbage, removes the package file once nothing public is left, and informs the
 * asset registry. Any successful deletion clears the undo history.
 */
#include "ObjectTools.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "Editor.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"
#include "UObject/UObjectIterator.h"

namespace ObjectTools
{
	namespace
	{
		bool RefersInto(UObject* Holder, const UObject* Target)
		{
			bool bFound = false;
			ForEachObjectReference(Holder, [Target, &bFound](UObject*& Reference) {
				if (Reference && (Reference == Target || Reference->IsIn(Target)))
				{
					bFound = true;
				}
			});
			return bFound;
		}

		/** Takes the object out of the world and its package file off the disk when nothing else lives in it. */
		void DeleteOne(UObject* Object)
		{
			// Editors for the asset are closed before it is marked as garbage.
			if (GEditor)
			{
				if (UAssetEditorSubsystem* Editors = GEditor->GetEditorSubsystem<UAssetEditorSubsystem>())
				{
					Editors->CloseAllEditorsForAsset(Object);
				}
			}
			UPackage* Package = Object->GetPackage();
			Object->MarkAsGarbage();
			// Only a top-level object that is public, not garbage, not transient and not a class
			// default object keeps the package alive. For example, a package holding just the
			// asset and its generated class becomes empty.
			bool bPackageEmpty = true;
			TArray<UObject*> Remaining;
			Package->GetTopLevelObjects(Remaining);
			for (UObject* Other : Remaining)
			{
				// What the asset generated (a Blueprint's classes and their default objects) goes with it.
				if (const UClass* Generated = Cast<UClass>(Other); Generated && Generated->ClassGeneratedBy == Object)
				{
					if (UObject* Defaults = Generated->GetDefaultObject(false))
					{
						Defaults->MarkAsGarbage();
					}
					Other->MarkAsGarbage();
					continue;
				}
				if (!Other->IsGarbage() && Other->HasAnyFlags(RF_Public) && !Other->HasAnyFlags(RF_Transient | RF_ClassDefaultObject))
				{
					bPackageEmpty = false;
				}
			}
			FString Filename;
			if (bPackageEmpty)
			{
				// The file is deleted only if the package exists on disk. The dirty flag is
				// cleared so the emptied package is not offered for saving, while a package that
				// still has content is dirtied so that it is saved without the asset.
				if (FPackageName::DoesPackageExist(Package->GetName(), &Filename))
				{
					IFileManager::Get().Delete(*Filename, false, true);
				}
				Package->SetDirtyFlag(false);
			}
			else
			{
				Package->SetDirtyFlag(true);
			}
			FAssetRegistryModule::AssetDeleted(Object);
			if (bPackageEmpty)
			{
				FAssetRegistryModule::PackageDeleted(Package);
				UnloadPackage(Package);
			}
		}

		int32 Delete(const TArray<UObject*>& ObjectsToDelete, bool bForce)
		{
			// Objects are deleted only after every object has been checked, so checks on later
			// objects still see the earlier ones intact.
			TArray<UObject*> Deletable;
			for (UObject* Object : ObjectsToDelete)
			{
				// Skips objects that are invalid, have no package, are packages themselves, or are
				// already accepted.
				if (!IsValid(Object) || !Object->GetPackage() || Object->IsA(UPackage::StaticClass()) || Deletable.Contains(Object))
				{
					continue;
				}
				TArray<UObject*> Holders;
				GatherObjectReferencersForDeletion(Object, Holders);
				// Objects deleted together may refer to each other.
				Holders.RemoveAll([&ObjectsToDelete](UObject* Holder) { return ObjectsToDelete.ContainsByPredicate([Holder](UObject* Other) { return Other && (Holder == Other || Holder->IsIn(Other)); }); });
				TArray<FName> Packages;
				GatherPackageReferencersForDeletion(Object, Packages);
				Packages.RemoveAll([&ObjectsToDelete](FName Package) { return ObjectsToDelete.ContainsByPredicate([Package](UObject* Other) { return Other && Other->GetPackage() && Other->GetPackage()->GetFName() == Package; }); });
				// Without force, a single remaining holder or package leaves the object undeleted
				// and uncounted.
				if (!bForce && (Holders.Num() > 0 || Packages.Num() > 0))
				{
					continue;
				}
				// With force, each holder's references into the object are set to null, and the
				// holder's package is dirtied so the change gets saved.
				for (UObject* Holder : Holders)
				{
					ForEachObjectReference(Holder, [Object](UObject*& Reference) {
						if (Reference && (Reference == Object || Reference->IsIn(Object)))
						{
							Reference = nullptr;
						}
					});
					Holder->MarkPackageDirty();
				}
				Deletable.Add(Object);
			}
			for (UObject* Object : Deletable)
			{
				DeleteOne(Object);
			}
			if (Deletable.Num() > 0 && GEditor)
			{
				// Deleted files cannot come back through undo.
				GEditor->ResetTransaction(NSLOCTEXT("UnrealEd", "DeleteSelectedItem", "Delete Selected Item"));
			}
			// The count covers accepted objects only, not the number requested.
			return Deletable.Num();
		}
	}

	void GatherObjectReferencersForDeletion(UObject* Object, TArray<UObject*>& OutReferencers)
	{
		// Only candidate packages are scanned, which avoids walking every object in every loaded
		// package.
		for (const UPackage* Candidate : GatherLoadedPackagesThatMayRefer(Object->GetPackage()))
		{
			ForEachObjectWithPackage(Candidate, [Object, &OutReferencers](UObject* Holder)
				{
					// Fields such as classes and properties are never counted as referencers.
					// Returning true keeps the iteration going.
					if (!Holder->IsA(UField::StaticClass()) && RefersInto(Holder, Object))
					{
						OutReferencers.Add(Holder);
					}
					return true;
				});
		}
	}

	TArray<UPackage*> GatherLoadedPackagesThatMayRefer(const UPackage* Package)
	{
		const IAssetRegistry& Registry = IAssetRegistry::GetChecked();
		TArray<FName> Named;
		Registry.GetReferencers(Package->GetFName(), Named);
		// A package that refers through a redirector leading into Package counts as a referencer
		// too, so the referencers of the redirector's own package are added.
		for (TObjectIterator<UObjectRedirector> It; It; ++It)
		{
			const UObject* Destination = UObjectRedirector::Follow(*It);
			if (Destination && Destination->GetPackage() == Package && It->GetPackage() != Package)
			{
				Registry.GetReferencers(It->GetPackage()->GetFName(), Named);
			}
		}
		// The set removes duplicate names collected from the direct query and from the redirector
		// queries.
		const TSet<FName> Referencers(Named);
		TArray<UPackage*> Candidates;
		for (TObjectIterator<UPackage> It; It; ++It)
		{
			UPackage* Candidate = *It;
			// Skips the package itself, the transient package and compiled-in packages.
			if (Candidate == Package || Candidate == GetTransientPackage() || Candidate->HasAnyPackageFlags(PKG_CompiledIn))
			{
				continue;
			}
			// A package loaded from a file the registry has not read refers to what that file says, which only its objects tell.
			if (Candidate->IsDirty() || Candidate->GetLoadedPath().IsEmpty() || Referencers.Contains(Candidate->GetFName()) || !Registry.DoesPackageExistOnDisk(Candidate->GetFName()))
			{
				Candidates.Add(Candidate);
			}
		}
		return Candidates;
	}

	void GatherPackageReferencersForDeletion(UObject* Object, TArray<FName>& OutPackages)
	{
		const FName PackageName = Object->GetPackage()->GetFName();
		TArray<FName> Referencers;
		IAssetRegistry::GetChecked().GetReferencers(PackageName, Referencers);
		for (const FName& Referencer : Referencers)
		{
			// References a package makes to itself are ignored.
			if (Referencer == PackageName)
			{
				continue;
			}
			// A referencer that is loaded and no longer refers to the object does not count.
			if (UPackage* Loaded = FindPackage(nullptr, *Referencer.ToString()))
			{
				bool bStillRefers = false;
				ForEachObjectWithOuter(Loaded, [Object, &bStillRefers](UObject* Holder) {
					bStillRefers = bStillRefers || RefersInto(Holder, Object);
				});
				if (!bStillRefers)
				{
					continue;
				}
			}
			// A referencer that is not loaded cannot be inspected, so it counts as referring.
			OutPackages.Add(Referencer);
		}
	}

	// bShowConfirmation is ignored, so no dialog is shown and deletion runs without force.
	int32 DeleteObjects(const TArray<UObject*>& ObjectsToDelete, bool bShowConfirmation)
	{
		(void)bShowConfirmation;
		return Delete(ObjectsToDelete, false);
	}

	int32 ForceDeleteObjects(const TArray<UObject*>& ObjectsToDelete, bool bShowConfirmation)
	{
		(void)bShowConfirmation;
		return Delete(ObjectsToDelete, true);
	}

	int32 DeleteAssets(const TArray<FAssetData>& AssetsToDelete, bool bShowConfirmation)
	{
		TArray<UObject*> Objects;
		for (const FAssetData& Data : AssetsToDelete)
		{
			if (UObject* Asset = Data.GetAsset())
			{
				// Assets that fail to load are skipped, and the same asset listed twice is added
				// once.
				Objects.AddUnique(Asset);
			}
		}
		return DeleteObjects(Objects, bShowConfirmation);
	}
}
