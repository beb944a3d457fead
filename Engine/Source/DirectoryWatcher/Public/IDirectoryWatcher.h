#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"

/** One change under a watched folder: a file (or, when asked for, a folder) added, changed or removed. */
struct FFileChangeData
{
	enum EFileChangeAction : uint8
	{
		FCA_Unknown,
		FCA_Added,
		FCA_Modified,
		FCA_Removed,
		/** The system lost changes (its queue overflowed): everything under Filename, a watched folder, is to be read again. */
		FCA_RescanRequired,
	};

	FFileChangeData(const FString& InFilename, EFileChangeAction InAction, bool bInIsDirectory = false)
		: Filename(InFilename)
		, Action(InAction)
		, bIsDirectory(bInIsDirectory)
	{
	}

	FString Filename;
	EFileChangeAction Action;
	bool bIsDirectory;
};

/**
 * Watches folders, with every folder below them, for what other programs add, change, move and
 * remove there. The system reports changes as they happen; Tick hands those gathered since the last
 * one to the callbacks, on the calling thread (the module ticks it every frame). A folder added
 * under a watched one is watched from then on, and the files already in it are reported as added.
 * Links to folders are not followed. Game thread only.
 */
class IDirectoryWatcher
{
public:
	DECLARE_DELEGATE_OneParam(FDirectoryChanged, const TArray<FFileChangeData>&);

	struct WatchOptions
	{
		enum Type : uint32
		{
			/** Folders added and removed are reported too (bIsDirectory), not only files. */
			IncludeDirectoryChanges = 0x02,
		};
	};

	virtual ~IDirectoryWatcher() = default;

	/** Calls InDelegate with the changes under Directory; false when the folder cannot be watched. */
	virtual bool RegisterDirectoryChangedCallback_Handle(const FString& Directory, const FDirectoryChanged& InDelegate, FDelegateHandle& OutHandle, uint32 Flags = 0) = 0;
	virtual bool UnregisterDirectoryChangedCallback_Handle(const FString& Directory, FDelegateHandle InHandle) = 0;
	/** Hands the changes gathered since the last call to their callbacks. */
	virtual void Tick(float DeltaSeconds) = 0;
};
