#pragma once

#include "CoreMinimal.h"

class UObject;
class UClass;

/** The path of a top-level asset: package name and asset name ("/Game/A/B.B"). */
struct FTopLevelAssetPath
{
	FTopLevelAssetPath() = default;
	FTopLevelAssetPath(FName InPackageName, FName InAssetName)
		: PackageName(InPackageName)
		, AssetName(InAssetName)
	{
	}
	/** From "/Game/A/B.B" (also accepts the export form Class'/Game/A/B.B'); invalid text gives an empty path. */
	explicit FTopLevelAssetPath(const FString& Path)
	{
		TrySetPath(Path);
	}
	explicit FTopLevelAssetPath(const TCHAR* Path)
	{
		TrySetPath(FString(Path));
	}
	explicit FTopLevelAssetPath(const UObject* InObject);

	bool TrySetPath(const FString& Path);
	FName GetPackageName() const { return PackageName; }
	FName GetAssetName() const { return AssetName; }
	bool IsValid() const { return !PackageName.IsNone(); }
	bool IsNull() const { return PackageName.IsNone(); }
	void Reset()
	{
		PackageName = NAME_None;
		AssetName = NAME_None;
	}
	FString ToString() const;
	bool operator==(const FTopLevelAssetPath& Other) const { return PackageName == Other.PackageName && AssetName == Other.AssetName; }
	bool operator!=(const FTopLevelAssetPath& Other) const { return !(*this == Other); }
	friend uint32 GetTypeHash(const FTopLevelAssetPath& Path) { return GetTypeHash(Path.PackageName) * 31u + GetTypeHash(Path.AssetName); }

private:
	FName PackageName;
	FName AssetName;
};

/** A path to an object that may not be loaded: "/Game/A/B.B" or "/Game/A/B.B:Sub". */
struct FSoftObjectPath
{
	FSoftObjectPath() = default;
	FSoftObjectPath(const FString& Path)
	{
		SetPath(Path);
	}
	FSoftObjectPath(const TCHAR* Path)
	{
		SetPath(FString(Path));
	}
	FSoftObjectPath(const FTopLevelAssetPath& InAssetPath, const FString& InSubPath = FString())
		: AssetPath(InAssetPath)
		, SubPathString(InSubPath)
	{
	}
	FSoftObjectPath(const UObject* InObject);

	static FSoftObjectPath GetOrCreateIDForObject(const UObject* Object) { return FSoftObjectPath(Object); }

	/** "/Game/A/B.B:Sub", or empty. */
	FString ToString() const;
	/** "/Game/A/B.B". */
	FString GetAssetPathString() const { return AssetPath.ToString(); }
	const FTopLevelAssetPath& GetAssetPath() const { return AssetPath; }
	FName GetAssetFName() const { return AssetPath.GetAssetName(); }
	FString GetAssetName() const { return AssetPath.GetAssetName().ToString(); }
	FName GetLongPackageFName() const { return AssetPath.GetPackageName(); }
	FString GetLongPackageName() const { return AssetPath.GetPackageName().ToString(); }
	const FString& GetSubPathString() const { return SubPathString; }
	void SetPath(const FString& Path);
	void SetPath(const FTopLevelAssetPath& InAssetPath, const FString& InSubPath = FString())
	{
		AssetPath = InAssetPath;
		SubPathString = InSubPath;
	}
	bool IsValid() const { return AssetPath.IsValid(); }
	bool IsNull() const { return !AssetPath.IsValid(); }
	bool IsAsset() const { return IsValid() && SubPathString.IsEmpty(); }
	bool IsSubobject() const { return IsValid() && !SubPathString.IsEmpty(); }
	void Reset()
	{
		AssetPath.Reset();
		SubPathString.Reset();
	}

	/** The object when it is in memory. */
	UObject* ResolveObject() const;
	/** The object, loading its package when needed. */
	UObject* TryLoad() const;

	/** Text form as a property value: the path, or "None" when empty. */
	void ExportTextItem(FString& ValueStr, int32 PortFlags) const;
	bool ImportTextItem(const TCHAR*& Buffer, int32 PortFlags);

	bool operator==(const FSoftObjectPath& Other) const { return AssetPath == Other.AssetPath && SubPathString.Equals(Other.SubPathString, ESearchCase::IgnoreCase); }
	bool operator!=(const FSoftObjectPath& Other) const { return !(*this == Other); }
	friend uint32 GetTypeHash(const FSoftObjectPath& Path) { return GetTypeHash(Path.AssetPath) * 31u + GetTypeHash(Path.SubPathString); }

private:
	FTopLevelAssetPath AssetPath;
	FString SubPathString;
};

/** A soft class path (same form, names a class). */
struct FSoftClassPath : public FSoftObjectPath
{
	using FSoftObjectPath::FSoftObjectPath;
	FSoftClassPath() = default;
	FSoftClassPath(const FSoftObjectPath& Other)
		: FSoftObjectPath(Other)
	{
	}
	UClass* ResolveClass() const;
	UClass* TryLoadClass() const;
};
