#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "UObject/Object.h"

struct FSavePackageArgs;
class FOutputDevice;

/** Flags of a package. */
enum EPackageFlags : uint32
{
	PKG_None = 0x00000000,
	PKG_NewlyCreated = 0x00000001,
	PKG_ClientOptional = 0x00000002,
	PKG_ServerSideOnly = 0x00000004,
	PKG_CompiledIn = 0x00000010,
	PKG_ForDiffing = 0x00000020,
	PKG_EditorOnly = 0x00000040,
	PKG_Developer = 0x00000080,
	PKG_ContainsMapData = 0x00004000,
	PKG_PlayInEditor = 0x00100000,
	PKG_ContainsScript = 0x00200000,
	PKG_ContainsMap = 0x00020000,
	PKG_FilterEditorOnly = 0x80000000,
};
ENUM_CLASS_FLAGS(EPackageFlags)

/** Outcome of a save. */
enum class ESavePackageResult
{
	Success,
	Canceled,
	Error,
	MissingFile,
	ReplaceCompletely,
	ContainsEditorOnlyData,
	ReferencedOnlyByEditorOnlyData,
	DifferentContent,
	GenerateStub,
	Timeout,
};

struct FSavePackageResultStruct
{
	FSavePackageResultStruct() = default;
	FSavePackageResultStruct(ESavePackageResult InResult)
		: Result(InResult)
	{
	}
	bool IsSuccessful() const { return Result == ESavePackageResult::Success; }
	bool operator==(ESavePackageResult Other) const { return Result == Other; }

	ESavePackageResult Result = ESavePackageResult::Error;
	int64 TotalFileSize = 0;
	/** Why the save failed. */
	FString ErrorMessage;
};

/**
 * The outermost object: an asset package ("/Game/A/B") or a script package ("/Script/Engine").
 * Tracks whether it has unsaved changes and where it was loaded from.
 */
class UPackage : public UObject
{
	DECLARE_CLASS(UPackage, UObject)
public:
	UPackage() = default;

	void SetDirtyFlag(bool bIsDirty);
	bool IsDirty() const { return bDirty; }

	EPackageFlags GetPackageFlags() const { return PackageFlags; }
	void SetPackageFlags(EPackageFlags NewFlags) { PackageFlags |= NewFlags; }
	void ClearPackageFlags(EPackageFlags NewFlags) { PackageFlags &= ~NewFlags; }
	bool HasAnyPackageFlags(EPackageFlags FlagsToCheck) const { return (PackageFlags & FlagsToCheck) != PKG_None; }
	bool HasAllPackageFlags(EPackageFlags FlagsToCheck) const { return (PackageFlags & FlagsToCheck) == FlagsToCheck; }

	/** The file it was loaded from or last saved to (empty when only in memory). */
	const FString& GetLoadedPath() const { return LoadedPath; }
	void SetLoadedPath(const FString& InPath) { LoadedPath = InPath; }
	bool IsFullyLoaded() const { return bFullyLoaded; }
	void MarkAsFullyLoaded() { bFullyLoaded = true; }
	void FullyLoad() { bFullyLoaded = true; }
	FGuid GetPersistentGuid() const { return PersistentGuid; }
	void SetPersistentGuid(const FGuid& InGuid) { PersistentGuid = InGuid; }

	/** The top-level object named like the package (or the only public one). */
	UObject* FindAssetInPackage(EObjectFlags RequiredTopLevelFlags = RF_NoFlags) const;
	/** Top-level objects in creation order. */
	void GetTopLevelObjects(TArray<UObject*>& OutObjects) const;

	/**
	 * Writes the package to Filename as text, atomically (a temporary file renamed over the target).
	 * Fails, changing nothing in memory, for an invalid name, a read-only file or folder, or a
	 * write error. On success the package becomes clean.
	 */
	static bool SavePackage(UPackage* InOuter, UObject* InAsset, const TCHAR* Filename, const FSavePackageArgs& SaveArgs);
	static FSavePackageResultStruct Save(UPackage* InOuter, UObject* InAsset, const TCHAR* Filename, const FSavePackageArgs& SaveArgs);

	/** Raised when a package's dirty flag changes. */
	static TMulticastDelegate<void(UPackage*)> PackageDirtyStateChangedEvent;
	/** Raised when a package is marked dirty (package, whether it was dirty before). */
	static TMulticastDelegate<void(UPackage*, bool)> PackageMarkedDirtyEvent;
	/** Raised after a successful save (file name, package). */
	static TMulticastDelegate<void(const FString&, UPackage*)> PackageSavedEvent;

private:
	bool bDirty = false;
	bool bFullyLoaded = true;
	EPackageFlags PackageFlags = PKG_None;
	FString LoadedPath;
	FGuid PersistentGuid;
};
