#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "UObject/ObjectMacros.h"

class FOutputDevice;
class UPackage;
class ITargetPlatform;

/** Options of save calls. */
enum ESaveFlags : uint32
{
	SAVE_None = 0x00000000,
	SAVE_NoError = 0x00000001,
	SAVE_FromAutosave = 0x00000002,
	SAVE_KeepDirty = 0x00000004,
	SAVE_Async = 0x00000010,
	SAVE_Unversioned = 0x00000020,
	SAVE_CutdownPackage = 0x00000040,
	SAVE_KeepEditorOnlyCookedPackages = 0x00000080,
	SAVE_Concurrent = 0x00000100,
	SAVE_DiffOnly = 0x00000200,
	SAVE_DiffCallstack = 0x00000400,
	SAVE_ComputeHash = 0x00000800,
	SAVE_CompareLinker = 0x00001000,
	SAVE_BulkDataByReference = 0x00002000,
};

/** Arguments of UPackage::SavePackage. */
struct FSavePackageArgs
{
	ITargetPlatform* TargetPlatform = nullptr;
	/** Flags a top-level object needs to be saved (RF_NoFlags saves every non-transient one). */
	EObjectFlags TopLevelFlags = RF_NoFlags;
	uint32 SaveFlags = SAVE_None;
	bool bForceByteSwapping = false;
	bool bWarnOfLongFilename = true;
	bool bSlowTask = true;
	FDateTime FinalTimeStamp;
	/** Where failures are reported (besides the return value). */
	FOutputDevice* Error = nullptr;
};

namespace UE::SavePackage
{
	/**
	 * Raised after UPackage::Save wrote a package file (before UPackage::PackageSavedEvent), with the
	 * bytes it wrote: a listener that needs the file's content reads it here instead of from disk.
	 * WrittenFile holds the bytes now: Filename itself, or the temporary file beside it that an open
	 * save batch puts in its place later (the same file, renamed).
	 */
	TMulticastDelegate<void(const FString& Filename, const FString& WrittenFile, UPackage* Package, const ANSICHAR* Bytes, int64 ByteCount)>& OnPackageWritten();
}
