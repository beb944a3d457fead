/*
 * Builds and reads the registry's description of one asset: its package, folder, asset name, class
 * path, package flags and tags. A record is made either from explicit fields, as the package scan
 * does, or from a live object, whose package supplies the rest. Path strings are derived from the
 * package and asset names. The class and the object itself are looked up in memory through the
 * object system, and the object is loaded only when GetAsset or FastGetAsset(true) asks for it.
 */
#include "AssetRegistry/AssetData.h"

#include "AssetRegistryTags.h"
#include "Misc/PackageName.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

FAssetData::FAssetData(FName InPackageName, FName InPackagePath, FName InAssetName, FTopLevelAssetPath InAssetClassPath, FAssetDataTagMapSharedView::FMap InTags, uint32 InPackageFlags)
	: PackageName(InPackageName)
	, PackagePath(InPackagePath)
	, AssetName(InAssetName)
	, AssetClassPath(InAssetClassPath)
	, PackageFlags(InPackageFlags)
	, TagsAndValues(MoveTemp(InTags))
{
}

FAssetData::FAssetData(const UObject* InAsset)
{
	// An object with no package leaves every field default, so IsValid() is false and the getters
	// below return empty, None or null.
	if (!InAsset || !InAsset->GetPackage())
	{
		return;
	}
	const UPackage* Package = InAsset->GetPackage();
	const FString PackageNameString = Package->GetName();
	PackageName = FName(*PackageNameString);
	// The folder is the package name less its last segment, e.g. /Game/Maps/Level gives
	// /Game/Maps.
	PackagePath = FName(*FPackageName::GetLongPackagePath(PackageNameString));
	AssetName = InAsset->GetFName();
	AssetClassPath = FTopLevelAssetPath(InAsset->GetClass());
	PackageFlags = (uint32)Package->GetPackageFlags();
	TagsAndValues = FAssetDataTagMapSharedView(UE::AssetRegistry::Private::GetObjectTags(InAsset));
}

FString FAssetData::GetObjectPathString() const
{
	if (!IsValid())
	{
		return FString();
	}
	// E.g. package /Game/Maps/Level with asset Level gives /Game/Maps/Level.Level.
	return PackageName.ToString() + TEXT(".") + AssetName.ToString();
}

FString FAssetData::GetFullName() const
{
	return IsValid() ? AssetClassPath.GetAssetName().ToString() + TEXT(" ") + GetObjectPathString() : FString(TEXT("None"));
}

FString FAssetData::GetExportTextName() const
{
	return IsValid() ? AssetClassPath.ToString() + TEXT("'") + GetObjectPathString() + TEXT("'") : FString(TEXT("None"));
}

UObject* FAssetData::GetAsset() const
{
	if (!IsValid())
	{
		return nullptr;
	}
	// Memory is checked first; only an object not yet loaded goes through StaticLoadObject by its
	// object path.
	if (UObject* Loaded = FastGetAsset(false))
	{
		return Loaded;
	}
	return StaticLoadObject(UObject::StaticClass(), nullptr, *GetObjectPathString());
}

UObject* FAssetData::FastGetAsset(bool bLoad) const
{
	if (!IsValid())
	{
		return nullptr;
	}
	UPackage* Package = FindPackage(nullptr, *PackageName.ToString());
	// The object is looked up by name directly inside its package, with no loading.
	UObject* Found = Package ? StaticFindObjectFast(UObject::StaticClass(), Package, AssetName) : nullptr;
	if (!Found && bLoad)
	{
		return GetAsset();
	}
	return Found;
}

bool FAssetData::IsAssetLoaded() const
{
	return FastGetAsset(false) != nullptr;
}

UClass* FAssetData::GetClass() const
{
	if (!AssetClassPath.IsValid())
	{
		return nullptr;
	}
	// Only a class already in memory is found; an unloaded class yields null, and IsInstanceOf
	// then returns false.
	return FindObject<UClass>(nullptr, *AssetClassPath.ToString());
}

bool FAssetData::IsInstanceOf(const UClass* BaseClass) const
{
	const UClass* Class = GetClass();
	return Class && BaseClass && Class->IsChildOf(BaseClass);
}

bool FAssetData::GetTagValue(FName Tag, FString& OutValue) const
{
	const FAssetTagValueRef Value = TagsAndValues.FindTag(Tag);
	if (!Value.IsSet())
	{
		return false;
	}
	OutValue = Value.GetValue();
	return true;
}

FString FAssetData::GetTagValueRef(FName Tag) const
{
	return TagsAndValues.FindTag(Tag).GetValue();
}
