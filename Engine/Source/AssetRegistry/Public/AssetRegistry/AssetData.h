#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPath.h"

class UObject;
class UClass;

/** One tag value looked up in an asset's tags; unset when the asset has no such tag. */
class FAssetTagValueRef
{
public:
	FAssetTagValueRef() = default;
	explicit FAssetTagValueRef(const FString* InValue)
		: Value(InValue)
	{
	}
	bool IsSet() const { return Value != nullptr; }
	FString GetValue() const { return Value ? *Value : FString(); }
	FString AsString() const { return GetValue(); }

private:
	const FString* Value = nullptr;
};

/** The tags of an asset record ("ParentClass" -> "/Script/CoreUObject.Class'/Script/Engine.Actor'"), in a stable order. */
class FAssetDataTagMapSharedView
{
public:
	using FMap = TMap<FName, FString>;

	FAssetDataTagMapSharedView() = default;
	explicit FAssetDataTagMapSharedView(FMap InMap)
		: Map(MakeShared<FMap>(MoveTemp(InMap)))
	{
	}

	bool Contains(FName Tag) const { return Map.IsValid() && Map->Contains(Tag); }
	FAssetTagValueRef FindTag(FName Tag) const { return FAssetTagValueRef(Map.IsValid() ? Map->Find(Tag) : nullptr); }
	int32 Num() const { return Map.IsValid() ? Map->Num() : 0; }
	const FMap& GetMap() const
	{
		static const FMap Empty;
		return Map.IsValid() ? *Map : Empty;
	}
	auto begin() const { return GetMap().begin(); }
	auto end() const { return GetMap().end(); }

private:
	TSharedPtr<FMap> Map;
};

/**
 * The registry's record of one asset: where it lives, its class and its searchable tags. Reading
 * a record never loads anything; GetAsset does.
 */
class FAssetData
{
public:
	/** "/Game/Characters/BP_Hero". */
	FName PackageName;
	/** The folder: "/Game/Characters". */
	FName PackagePath;
	/** "BP_Hero". */
	FName AssetName;
	/** "/Script/Engine.Blueprint". */
	FTopLevelAssetPath AssetClassPath;
	uint32 PackageFlags = 0;
	FAssetDataTagMapSharedView TagsAndValues;

	FAssetData() = default;
	FAssetData(FName InPackageName, FName InPackagePath, FName InAssetName, FTopLevelAssetPath InAssetClassPath, FAssetDataTagMapSharedView::FMap InTags = FAssetDataTagMapSharedView::FMap(), uint32 InPackageFlags = 0);
	/** The record of a loaded asset (its searchable properties become its tags). */
	explicit FAssetData(const UObject* InAsset);

	/** Package and asset names both set. */
	bool IsValid() const { return !PackageName.IsNone() && !AssetName.IsNone(); }
	/** "/Game/Characters/BP_Hero.BP_Hero". */
	FString GetObjectPathString() const;
	FSoftObjectPath GetSoftObjectPath() const { return FSoftObjectPath(FTopLevelAssetPath(PackageName, AssetName)); }
	/** "Blueprint /Game/Characters/BP_Hero.BP_Hero". */
	FString GetFullName() const;
	/** "/Script/Engine.Blueprint'/Game/Characters/BP_Hero.BP_Hero'". */
	FString GetExportTextName() const;

	/** The asset, loading its package when it is not in memory. */
	UObject* GetAsset() const;
	/** The asset when it is in memory; never loads. */
	UObject* FastGetAsset(bool bLoad = false) const;
	bool IsAssetLoaded() const;
	/** The asset's class when it is loaded (native and catalogue classes always are); nothing is loaded. */
	UClass* GetClass() const;
	bool IsInstanceOf(const UClass* BaseClass) const;

	bool GetTagValue(FName Tag, FString& OutValue) const;
	FString GetTagValueRef(FName Tag) const;
	/** Whether the asset lives directly in its package under the package's own name. */
	bool IsTopLevelAsset() const { return true; }

	bool operator==(const FAssetData& Other) const { return PackageName == Other.PackageName && AssetName == Other.AssetName; }
	bool operator!=(const FAssetData& Other) const { return !(*this == Other); }
	bool operator<(const FAssetData& Other) const { return GetObjectPathString() < Other.GetObjectPathString(); }
	friend uint32 GetTypeHash(const FAssetData& Data) { return GetTypeHash(Data.PackageName) * 31u + GetTypeHash(Data.AssetName); }
};
