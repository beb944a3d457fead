#pragma once

#include "CoreMinimal.h"

/**
 * Package names and their files. A long package name is "/<Root>/<Path>/<Name>" under a mounted
 * root: "/Game/" (project Content), "/Engine/" (engine Content), plugin roots, and the roots that
 * have no files ("/Script/", "/Memory/"; "/Temp/" maps to the project's Saved/Temp). Names with
 * ".", ".." or empty segments, backslashes or control characters are invalid and map to nothing.
 */
class FPackageName
{
public:
	/** The largest package file the scan and the loader read; a larger one is passed over with a warning. */
	static constexpr int64 MaxPackageFileBytes = 256ll * 1024 * 1024;

	enum class EErrorCode : uint8
	{
		PackageNameUnknown,
		PackageNameEmptyPath,
		PackageNamePathNotMounted,
		PackageNameIllegalCharacters,
		PackageNameSpacesNotAllowed,
		PackageNameContainsInvalidCharacters,
		LongPackageNames_PathTooShort,
		LongPackageNames_PathWithNoStartingSlash,
		LongPackageNames_PathWithTrailingSlash,
		LongPackageNames_PathWithDoubleSlash,
		LongPackageNames_PathWithDotSegment,
	};

	/** Message for an error code, with the name it concerns. */
	static FString FormatErrorAsString(const FString& InPath, EErrorCode ErrorCode);

	static bool IsValidLongPackageName(const FString& InLongPackageName, bool bIncludeReadOnlyRoots = false, EErrorCode* OutReason = nullptr);
	static bool IsValidLongPackageName(const FString& InLongPackageName, bool bIncludeReadOnlyRoots, FText* OutReason);
	/** Same rules, the reason as text (for callers that report it). */
	static bool IsValidLongPackageName(const FString& InLongPackageName, bool bIncludeReadOnlyRoots, FString* OutReason);
	static bool IsValidTextForLongPackageName(const FString& InLongPackageName, FText* OutReason = nullptr);
	/** "/Game/A/B.B" with a valid package part and a valid object name. */
	static bool IsValidObjectPath(const FString& InObjectPath, FText* OutReason = nullptr);
	/** A path ("/Game/A") under a mounted root, without the package-name requirement of a final name. */
	static bool IsValidPath(const FString& InPath);
	static bool IsShortPackageName(const FString& PossiblyLongName) { return !PossiblyLongName.Contains(TEXT("/")); }
	static bool IsScriptPackage(const FString& InPackageName) { return InPackageName.StartsWith(TEXT("/Script/")); }
	static bool IsMemoryPackage(const FString& InPackageName) { return InPackageName.StartsWith(TEXT("/Memory/")); }
	static bool IsTempPackage(const FString& InPackageName) { return InPackageName.StartsWith(TEXT("/Temp/")); }

	static const FString& GetAssetPackageExtension();
	static const FString& GetMapPackageExtension();
	static bool IsPackageExtension(const TCHAR* Ext);

	/** "<Content>/A/B" + extension; empty when the name is invalid or its root has no folder. */
	static FString LongPackageNameToFilename(const FString& InLongPackageName, const FString& InExtension = FString());
	static bool TryConvertLongPackageNameToFilename(const FString& InLongPackageName, FString& OutFilename, const FString& InExtension = FString());
	/** The long package name of a file inside a mounted content folder (extension dropped); empty otherwise. */
	static FString FilenameToLongPackageName(const FString& InFilename);
	static bool TryConvertFilenameToLongPackageName(const FString& InFilename, FString& OutPackageName, FString* OutFailureReason = nullptr);
	/** "/Game/A/B.B:Sub" -> "/Game/A/B". */
	static FString ObjectPathToPackageName(const FString& InObjectPath);
	/** "/Game/A/B.B:Sub" -> "B:Sub". */
	static FString ObjectPathToObjectName(const FString& InObjectPath);
	/** "/Game/A/B.B:Sub.Inner" -> "Inner". */
	static FString ObjectPathToSubObjectPath(const FString& InObjectPath);
	/** "Class'/Game/A/B.B'" -> "/Game/A/B.B"; other text is returned unchanged. */
	static FString ExportTextPathToObjectPath(const FString& InExportTextPath);
	/** "/Game/A/B" -> "B". */
	static FString GetLongPackageAssetName(const FString& InLongPackageName);
	static FString GetShortName(const FString& LongName);
	/** "/Game/A/B" -> "/Game/A". */
	static FString GetLongPackagePath(const FString& InLongPackageName);
	/** "/Game/A/B" -> "/Game/". */
	static FString GetPackageMountPoint(const FString& InPackagePath);
	/** Whether the package's file exists (".uasset" or ".umap"); the file name when it does. */
	static bool DoesPackageExist(const FString& LongPackageName, FString* OutFilename = nullptr);
	static bool DoesPackageExist(const FString& LongPackageName, const FGuid* Guid, FString* OutFilename = nullptr) { (void)Guid; return DoesPackageExist(LongPackageName, OutFilename); }
	/**
	 * The package file that holds the package under its name in any letter case or Unicode form (as
	 * a file system that ignores them would find it), the name spelled as the file and its folders
	 * spell it; the name's own file first. Folders are listed only where the name's spelling finds no
	 * entry. False when no file holds it.
	 */
	static bool FindPackageFileInAnyForm(const FString& LongPackageName, FString& OutPackageName, FString& OutFilename);

	/** Mounts RootPath ("/Foo/") on ContentPath (a folder). Later mounts of the same root replace it. */
	static void RegisterMountPoint(const FString& RootPath, const FString& ContentPath);
	static void UnRegisterMountPoint(const FString& RootPath, const FString& ContentPath);
	static bool MountPointExists(const FString& RootPath);
	/** Roots with a folder, in mount order. */
	static void QueryRootContentPaths(TArray<FString>& OutRootContentPaths);
	/** Mounts "/Game/" and "/Engine/" on the current project's and engine's Content folders. */
	static void RegisterDefaultMountPoints();
};
