/*
 * Watches folder trees through one inotify descriptor, adding a watch per folder because inotify
 * watches do not reach into subfolders. Registering normalizes the path, watches the whole tree
 * and stores a request. Tick drains pending events without blocking, turns each into file changes
 * and hands each request those at or below its root. A new folder gets its subtree watched and its
 * contents reported as added; a removed or moved-out folder loses its watches. FoldersByWatch,
 * mapping watch descriptors to folder paths, is shared by registration and event handling and
 * turns an event's bare name into a full path.
 */
#include "DirectoryWatcherLinux.h"

#include "Misc/Paths.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

DEFINE_LOG_CATEGORY_STATIC(LogDirectoryWatcher, Log, All);

namespace
{
	/** What a folder's watch reports: files written and closed, moved in or out, made and removed; the folder's own removal ends its watch. */
	constexpr uint32 WatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

	// POSIX calls take UTF-8 paths, so each one goes through this conversion.
	std::string NativePath(const FString& Path)
	{
		return std::string(TCHAR_TO_UTF8(*Path));
	}

	// readdir and inotify give bare entry names, so full paths are the folder, one slash and the
	// name.
	FString Joined(const FString& Folder, const char* Name)
	{
		return Folder + TEXT("/") + UTF8_TO_TCHAR(Name);
	}

	/** Whether Path is Folder or lies below it. */
	bool IsAtOrBelow(const FString& Path, const FString& Folder)
	{
		// The slash check keeps siblings with a shared prefix out: for Folder /a/b, /a/b/c matches
		// and /a/bc does not.
		return Path.StartsWith(Folder, ESearchCase::CaseSensitive) && (Path.Len() == Folder.Len() || Path[Folder.Len()] == TEXT('/'));
	}

	/** Whether the entry is a folder itself, never a link to one. */
	bool IsRealFolder(const FString& Folder, const dirent* Entry)
	{
		// Some file systems leave d_type as DT_UNKNOWN; then lstat, which does not follow links,
		// decides, so a link to a folder never counts as one.
		if (Entry->d_type != DT_UNKNOWN)
		{
			return Entry->d_type == DT_DIR;
		}
		struct stat Status;
		return ::lstat(NativePath(Joined(Folder, Entry->d_name)).c_str(), &Status) == 0 && S_ISDIR(Status.st_mode);
	}
}

TUniquePtr<FDirectoryWatcherLinux> FDirectoryWatcherLinux::Create()
{
	// IN_NONBLOCK lets ReadEvents stop when the queue is empty instead of stalling the tick;
	// IN_CLOEXEC keeps the descriptor out of child processes.
	const int Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (Fd < 0)
	{
		UE_LOG(LogDirectoryWatcher, Warning, TEXT("No directory watcher (%s): files other programs change under the content folders are read only at the next start"),
			UTF8_TO_TCHAR(std::strerror(errno)));
		return nullptr;
	}
	return TUniquePtr<FDirectoryWatcherLinux>(new FDirectoryWatcherLinux(Fd));
}

FDirectoryWatcherLinux::FDirectoryWatcherLinux(int InFd)
	: Fd(InFd)
{
}

FDirectoryWatcherLinux::~FDirectoryWatcherLinux()
{
	::close(Fd);
}

bool FDirectoryWatcherLinux::RegisterDirectoryChangedCallback_Handle(const FString& Directory, const FDirectoryChanged& InDelegate, FDelegateHandle& OutHandle, uint32 Flags)
{
	// Unregistering normalizes the same way, so differently written forms of one folder match.
	FString Root = FPaths::ConvertRelativePathToFull(Directory);
	FPaths::NormalizeDirectoryName(Root);
	// No OutFound here: files already present at registration are not reported. Only a failed
	// watch on the root itself fails registration; unwatchable subfolders do not.
	if (!WatchTree(Root, nullptr))
	{
		return false;
	}
	FRequest& Request = Requests.AddDefaulted_GetRef();
	Request.Root = Root;
	Request.Delegate = InDelegate;
	// Each registration gets a fresh handle, so registering one folder twice makes two separate
	// requests.
	Request.Handle = FDelegateHandle(FDelegateHandle::GenerateNewHandle);
	Request.Flags = Flags;
	OutHandle = Request.Handle;
	return true;
}

bool FDirectoryWatcherLinux::UnregisterDirectoryChangedCallback_Handle(const FString& Directory, FDelegateHandle InHandle)
{
	FString Root = FPaths::ConvertRelativePathToFull(Directory);
	FPaths::NormalizeDirectoryName(Root);
	const int32 Removed = Requests.RemoveAll([&Root, InHandle](const FRequest& Request) { return Request.Handle == InHandle && Request.Root.Equals(Root, ESearchCase::CaseSensitive); });
	// Watches are dropped only when no remaining request has a root at or above this one: with /p
	// and /p/q registered, removing /p/q keeps the watches because /p still covers them.
	if (Removed > 0 && !Requests.ContainsByPredicate([&Root](const FRequest& Request) { return IsAtOrBelow(Root, Request.Root); }))
	{
		UnwatchTree(Root);
	}
	return Removed > 0;
}

void FDirectoryWatcherLinux::Tick(float DeltaSeconds)
{
	(void)DeltaSeconds;
	TArray<FFileChangeData> Changes;
	ReadEvents(Changes);
	if (Changes.Num() == 0)
	{
		return;
	}
	// A callback may register or unregister: it runs on a copy of the requests.
	const TArray<FRequest> Current = Requests;
	for (const FRequest& Request : Current)
	{
		TArray<FFileChangeData> Theirs;
		for (const FFileChangeData& Change : Changes)
		{
			// Changes at or below the root are passed on; folder changes only with
			// IncludeDirectoryChanges, except rescan notices. Example: a request on /p without
			// flags gets /p/a.txt modified but not /p/sub added.
			if (IsAtOrBelow(Change.Filename, Request.Root) && (!Change.bIsDirectory || (Request.Flags & WatchOptions::IncludeDirectoryChanges) != 0 || Change.Action == FFileChangeData::FCA_RescanRequired))
			{
				Theirs.Add(Change);
			}
		}
		if (Theirs.Num() > 0)
		{
			// Requests with no matching change are not called.
			Request.Delegate.ExecuteIfBound(Theirs);
		}
	}
}

bool FDirectoryWatcherLinux::WatchTree(const FString& Top, TArray<FFileChangeData>* OutFound)
{
	bool bTopWatched = false;
	// Pending is a stack of folders still to watch, so the tree is walked depth first without
	// recursion.
	TArray<FString> Pending;
	Pending.Add(Top);
	while (Pending.Num() > 0)
	{
		const FString Folder = Pending.Pop();
		// inotify returns the existing descriptor for a folder already watched, so overlapping
		// registrations reuse one watch and the map entry is overwritten.
		const int Watch = ::inotify_add_watch(Fd, NativePath(Folder).c_str(), WatchMask);
		if (Watch < 0)
		{
			// Out of watches (the system's limit), or the folder went away meanwhile: said once, not per folder.
			if (errno != ENOENT && errno != ENOTDIR && !bWarnedOfFailedWatch)
			{
				bWarnedOfFailedWatch = true;
				UE_LOG(LogDirectoryWatcher, Warning, TEXT("Cannot watch %s (%s): files other programs change there are read only at the next start"), *Folder,
					UTF8_TO_TCHAR(std::strerror(errno)));
			}
			continue;
		}
		// Only the top folder's watch decides the result; failing subfolders are skipped.
		bTopWatched = bTopWatched || Folder.Equals(Top, ESearchCase::CaseSensitive);
		FoldersByWatch.Add(Watch, Folder);
		if (OutFound && !Folder.Equals(Top, ESearchCase::CaseSensitive))
		{
			OutFound->Emplace(Folder, FFileChangeData::FCA_Added, true);
		}
		// Listed after its watch is in place: a file made meanwhile is listed, reported by the watch, or both.
		DIR* Listing = ::opendir(NativePath(Folder).c_str());
		// A folder that cannot be listed keeps its watch, but nothing in it is reported or walked.
		if (!Listing)
		{
			continue;
		}
		while (const dirent* Entry = ::readdir(Listing))
		{
			// Skipping "." and ".." keeps the walk from looping back on itself or climbing out of
			// the tree.
			if (std::strcmp(Entry->d_name, ".") == 0 || std::strcmp(Entry->d_name, "..") == 0)
			{
				continue;
			}
			// Subfolders are queued rather than reported here; each is reported when popped, once
			// its own watch exists.
			if (IsRealFolder(Folder, Entry))
			{
				Pending.Add(Joined(Folder, Entry->d_name));
			}
			else if (OutFound)
			{
				OutFound->Emplace(Joined(Folder, Entry->d_name), FFileChangeData::FCA_Added);
			}
		}
		::closedir(Listing);
	}
	// The top folder is reported last, and only when its watch succeeded.
	if (OutFound && bTopWatched)
	{
		OutFound->Emplace(Top, FFileChangeData::FCA_Added, true);
	}
	return bTopWatched;
}

void FDirectoryWatcherLinux::UnwatchTree(const FString& Top)
{
	TArray<int32> Gone;
	// Descriptors are collected first and removed afterwards, because removing from the map while
	// iterating it is not allowed.
	for (const TPair<int32, FString>& Entry : FoldersByWatch)
	{
		if (IsAtOrBelow(Entry.Value, Top))
		{
			Gone.Add(Entry.Key);
		}
	}
	for (const int32 Watch : Gone)
	{
		// A folder already removed has lost its watch with it; the system's answer does not matter then.
		::inotify_rm_watch(Fd, Watch);
		FoldersByWatch.Remove(Watch);
	}
}

void FDirectoryWatcherLinux::ReadEvents(TArray<FFileChangeData>& OutChanges)
{
	// Aligned for inotify_event so a record at the buffer start can be read in place; one read may
	// return many records.
	alignas(struct inotify_event) char Buffer[64 * 1024];
	for (;;)
	{
		const ssize_t Read = ::read(Fd, Buffer, sizeof(Buffer));
		// With IN_NONBLOCK an empty queue makes read fail with EAGAIN, which ends the drain; any
		// other failure also ends it.
		if (Read <= 0)
		{
			return;
		}
		// Each record is the fixed header plus len name bytes: a 16-byte header with len 16 moves
		// Offset by 32. The loop stops once fewer bytes than a header remain.
		for (ssize_t Offset = 0; Offset + ssize_t(sizeof(inotify_event)) <= Read;)
		{
			const inotify_event* Event = reinterpret_cast<const inotify_event*>(Buffer + Offset);
			Offset += ssize_t(sizeof(inotify_event)) + Event->len;
			// TakeEvent may add or drop watches, so later records in the same buffer see the
			// updated map.
			TakeEvent(*Event, OutChanges);
		}
	}
}

void FDirectoryWatcherLinux::TakeEvent(const inotify_event& Event, TArray<FFileChangeData>& OutChanges)
{
	// On overflow, events were lost, so every request receives a rescan notice for its root
	// instead.
	if (Event.mask & IN_Q_OVERFLOW)
	{
		for (const FRequest& Request : Requests)
		{
			OutChanges.Emplace(Request.Root, FFileChangeData::FCA_RescanRequired, true);
		}
		return;
	}
	if (Event.mask & IN_IGNORED)
	{
		// IN_IGNORED marks a watch that has ended, whether its folder was removed or the watch was
		// dropped, so its descriptor leaves the map.
		FoldersByWatch.Remove(Event.wd);
		return;
	}
	const FString* Folder = FoldersByWatch.Find(Event.wd);
	// Unknown descriptors, from watches already dropped, and events without a name, which concern
	// the watched folder itself, are skipped.
	if (!Folder || Event.len == 0)
	{
		return;
	}
	const FString Path = Joined(*Folder, Event.name);
	if ((Event.mask & IN_ISDIR) == 0)
	{
		const bool bGone = (Event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
		// Delete and moved-from give Removed, close-write gives Modified, create and moved-to give
		// Added, so a newly written file reports Added and then Modified.
		OutChanges.Emplace(Path, bGone ? FFileChangeData::FCA_Removed : (Event.mask & IN_CLOSE_WRITE) ? FFileChangeData::FCA_Modified : FFileChangeData::FCA_Added);
		return;
	}
	if (Event.mask & (IN_DELETE | IN_MOVED_FROM))
	{
		// A folder moved elsewhere keeps its watches: they go, and what they covered is gone from here.
		UnwatchTree(Path);
		OutChanges.Emplace(Path, FFileChangeData::FCA_Removed, true);
	}
	else if (Event.mask & (IN_CREATE | IN_MOVED_TO))
	{
		// A folder made or moved in is watched with everything below it, and its contents and the
		// folder itself are reported as added.
		WatchTree(Path, &OutChanges);
	}
}
