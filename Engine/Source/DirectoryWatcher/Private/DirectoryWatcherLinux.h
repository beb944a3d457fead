#pragma once

#include "CoreMinimal.h"
#include "IDirectoryWatcher.h"

struct inotify_event;

/**
 * The watcher on the system's file-change notification: one watch per folder, added for every
 * folder below a watched one and for each folder made or moved in later, dropped with the folder.
 * What it keeps is one entry per folder watched, however many changes it has reported.
 */
class FDirectoryWatcherLinux final : public IDirectoryWatcher
{
public:
	/** Null when the system gives no notification channel (its limit reached), which is logged. */
	static TUniquePtr<FDirectoryWatcherLinux> Create();
	virtual ~FDirectoryWatcherLinux() override;

	virtual bool RegisterDirectoryChangedCallback_Handle(const FString& Directory, const FDirectoryChanged& InDelegate, FDelegateHandle& OutHandle, uint32 Flags = 0) override;
	virtual bool UnregisterDirectoryChangedCallback_Handle(const FString& Directory, FDelegateHandle InHandle) override;
	virtual void Tick(float DeltaSeconds) override;

private:
	struct FRequest
	{
		FString Root;
		FDirectoryChanged Delegate;
		FDelegateHandle Handle;
		uint32 Flags = 0;
	};

	explicit FDirectoryWatcherLinux(int InFd);

	/**
	 * Watches Top and every folder below it, links to folders left out; true when Top itself is
	 * watched. With OutFound, every folder and file met there is reported as added.
	 */
	bool WatchTree(const FString& Top, TArray<FFileChangeData>* OutFound);
	/** Drops the watches of Top and of every folder below it. */
	void UnwatchTree(const FString& Top);
	/** Reads every notification waiting, without blocking. */
	void ReadEvents(TArray<FFileChangeData>& OutChanges);
	void TakeEvent(const inotify_event& Event, TArray<FFileChangeData>& OutChanges);

	int Fd = -1;
	/** The folder each watch covers; folder names keep their letter case, as the file system does. */
	TMap<int32, FString> FoldersByWatch;
	TArray<FRequest> Requests;
	bool bWarnedOfFailedWatch = false;
};
