#pragma once

#include "CoreMinimal.h"
#include "Misc/SafeFile.h"

/** What the registry needs from a package file, read without creating any object. */
struct FPackageFileSummary
{
	struct FTopLevelObject
	{
		/** "/Script/Engine.Blueprint". */
		FString ClassPath;
		FString Name;
		/** The saved flags text ("Public|Standalone"); empty when the file keeps none. */
		FString Flags;
		/** "Name=Value" lines written directly inside the object (not in inner objects), value unquoted. */
		TArray<TPair<FString, FString>> Properties;
	};

	/** The tags the package saved for one of its assets ("Begin AssetRegistryTags Object=..." blocks). */
	struct FSavedTags
	{
		FString ObjectName;
		TArray<TPair<FString, FString>> Tags;
	};

	TArray<FTopLevelObject> Objects;
	TArray<FSavedTags> SavedTags;
	/** Long package names the file refers to ("/Script/Engine", "/Game/Materials/M_Base"), each once, in order of appearance, without the package itself. */
	TArray<FString> Dependencies;
	/** The entries of Dependencies that the file names only softly: as a bare path ("/Game/A/B.B"), never as an object reference (Class'/Game/A/B.B') or a class. */
	TSet<FString> SoftDependencies;
	/** Why not every package the file names is in Dependencies (only its head was read); empty when all are. */
	FString Cut;
};

namespace PackageFileReader
{
	/**
	 * Reads the object text of a package file: the top-level "Begin Object" blocks with their
	 * class, name, flags and own property lines, the saved asset registry tags, and every package path mentioned anywhere in the
	 * file whose first segment is one of KnownRoots ("Game", "Engine", "Script", ...). Pure text
	 * work, safe on any thread. Data is the file's bytes in any encoding a package file may have.
	 */
	void Parse(const uint8* Data, int64 Size, const FString& OwnPackageName, const TSet<FString>& KnownRoots, FPackageFileSummary& Out);

	/**
	 * Parse of the head of a package file: a package's registry data (its saved tags, then its
	 * objects) comes first, so the scan reads at most the first HeadBytes of the file and takes at
	 * most the first MaxDependencies packages it names; Out.Cut says what was left unread. False
	 * (OutStatus says why) when the file cannot be read or is bigger than a load reads. Safe on any thread.
	 */
	bool ReadHead(const FString& Filename, const FString& OwnPackageName, const TSet<FString>& KnownRoots, int64 HeadBytes, int32 MaxDependencies,
		FPackageFileSummary& Out, FSafeFileStatus& OutStatus);

	/** Parse of the whole file, up to the largest package a load reads; false (OutStatus says why) when it cannot be read. */
	bool ReadWhole(const FString& Filename, const FString& OwnPackageName, const TSet<FString>& KnownRoots, FPackageFileSummary& Out, FSafeFileStatus& OutStatus);

	/** Whether the package file names PackageName as a package path, in any letter case; false when it cannot be read. */
	bool FileNamesPackage(const FString& Filename, const FString& PackageName);
}
