#pragma once

#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"

class UObject;
class UPackage;

namespace ObjectTools
{
	/**
	 * Deletes assets: each object that nothing outside its own package refers to (loaded objects
	 * or, per the asset registry, other packages on disk) is destroyed, its package file is
	 * deleted once the package holds no other asset, its editors close and the registry forgets
	 * it. Referenced objects are left alone. The undo history is reset. Returns how many objects
	 * were deleted. Nothing asks the user here; bShowConfirmation is accepted for call compatibility.
	 */
	int32 DeleteObjects(const TArray<UObject*>& ObjectsToDelete, bool bShowConfirmation = true);
	/** As DeleteObjects, but references to the objects are cleared (their holders marked dirty) instead of refusing. */
	int32 ForceDeleteObjects(const TArray<UObject*>& ObjectsToDelete, bool bShowConfirmation = true);
	/** Loads the assets of the records and deletes them with DeleteObjects. */
	int32 DeleteAssets(const TArray<FAssetData>& AssetsToDelete, bool bShowConfirmation = true);

	/** Loaded objects outside Object's package that hold a reference to Object or to an object inside it. */
	void GatherObjectReferencersForDeletion(UObject* Object, TArray<UObject*>& OutReferencers);
	/**
	 * The loaded packages other than Package whose objects may point into it: those the asset
	 * registry lists as referencers of it or of an old path of it (a redirector leading into it), and
	 * those whose objects may differ from what the registry read (unsaved changes, never saved, loaded
	 * from a file the registry has not read). A clean package loaded from a file the registry read
	 * refers to what the registry knows, so it is not read: a look-up costs what it touches, not every
	 * object loaded.
	 */
	TArray<UPackage*> GatherLoadedPackagesThatMayRefer(const UPackage* Package);
	/** Packages (per the asset registry) other than the object's own that depend on its package. */
	void GatherPackageReferencersForDeletion(UObject* Object, TArray<FName>& OutPackages);
}
