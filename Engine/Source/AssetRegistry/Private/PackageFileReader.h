#pragma once

#include "CoreMinimal.h"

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
};

namespace PackageFileReader
{
	/**
	 * Reads the object text of a package file: the top-level "Begin Object" blocks with their
	 * class, name, flags and own property lines, the saved asset registry tags, and every package path mentioned anywhere in the
	 * file whose first segment is one of KnownRoots ("Game", "Engine", "Script", ...). Pure text
	 * work, safe on any thread.
	 */
	void Parse(const uint8* Data, int32 Size, const FString& OwnPackageName, const TSet<FString>& KnownRoots, FPackageFileSummary& Out);
}
