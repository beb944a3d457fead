#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "Templates/Function.h"
#include "Misc/DateTime.h"
#include "Templates/UniquePtr.h"

// Files that a user's folder may hold: a project, the user data folder, a plugin. Whoever hands over
// such a folder decides what lies in it, so every reader and writer of these files goes through here:
// - reads open regular files only (a FIFO, device or socket is refused, and opening never blocks) and
//   read at most a stated size;
// - writes and deletes never follow a link: the last name is never followed, and with a root folder
//   no folder between the root and the file may be a link either;
// - a whole-file write goes to a fresh temporary file beside the target, created without following
//   links, and is renamed over it;
// - an append never touches a file that has another name (a hard link), and never changes a mode;
// - a path means what it means to the kernel: "." and ".." are not folded in the text (a ".." after
//   a link leaves the link's target, and "file/" or "file/." names no file), and whatever is
//   checked is the file opened, so a caller hands on what the layer resolved, never the text.

enum class ESafeFileError : uint8
{
	None,
	/** No such file, or a folder on the way is missing. */
	Missing,
	/** A FIFO, device, socket or folder where a regular file was expected. */
	NotRegular,
	/** Larger than the size the caller stated. */
	TooLarge,
	/** A link where the operation follows none. */
	Link,
	/** The file's real path lies outside the folder the operation belongs to. */
	Outside,
	/** The target is read-only for its owner. */
	ReadOnly,
	/** The file has more than one name: another (a hard link) may lie outside the folder it was looked for in. */
	HardLinked,
	/** Any other failure of the file system. */
	Failed,
};

/** The outcome of one operation; Describe() gives the reason as a short phrase. */
struct FSafeFileStatus
{
	ESafeFileError Error = ESafeFileError::None;
	/** The file's size where it was learned (always for TooLarge). */
	int64 Size = -1;
	/** The cap that a TooLarge file exceeded. */
	int64 Cap = -1;
	/** errno of a Failed operation. */
	int32 SystemError = 0;

	bool IsOk() const { return Error == ESafeFileError::None; }
	/** "not a regular file", "1073741824 bytes, over the cap of 33554432 bytes", "a link", ... */
	FString Describe() const;
};

/** One entry of a folder listing, as the entry itself is (a link is reported as a link, not followed). */
struct FSafeFolderEntry
{
	FString Name;
	bool bIsRegularFile = false;
	bool bIsDirectory = false;
	bool bIsLink = false;
	int64 Size = -1;
	FDateTime ModificationTime;
};

namespace SafeFile
{
	/** The name every temporary file of a whole-file write gets: ".save-<pid>-<n>.tmp". */
	FString MakeTemporaryName();
	/** True for a name of the form ".save-<digits>-<digits>.tmp", the temporary files this layer makes. */
	bool IsTemporaryName(const FString& Name);

	/** The path with every link resolved, or empty when it does not exist. */
	FString RealPath(const FString& Path);
	/**
	 * Whether Path names an existing file or folder inside Folder once every link in both is
	 * resolved: the real path starts with the folder's real path and a separator, in exact case.
	 */
	bool IsInside(const FString& Path, const FString& Folder);
	/**
	 * Whether Path lies below Root and is reached from it without a single link: its real path is
	 * Root's real path followed by the same names. Root itself may be reached through links.
	 */
	bool IsReachedWithoutLinks(const FString& Path, const FString& Root);
	/**
	 * The first folder from Root down to Folder (which lies below Root) that is a link, or empty when
	 * none is; a missing folder ends the walk, since what is made there is a real folder.
	 */
	FString FirstLinkBelow(const FString& Root, const FString& Folder);

	/**
	 * Opens a regular file for reading without blocking on it. With InsideFolder, the opened file's
	 * real path must lie inside that folder's (a link that leads out is refused as Outside) and the
	 * file may have no other name (refused as HardLinked).
	 */
	TUniquePtr<IFileHandle> OpenRead(const FString& Path, FSafeFileStatus* OutStatus = nullptr,
		const FString& InsideFolder = FString());

	/** The whole file, refused (TooLarge, nothing read) when it holds more than MaxBytes. */
	bool LoadFileToArray(TArray<uint8>& Result, const FString& Path, int64 MaxBytes, FSafeFileStatus* OutStatus = nullptr,
		const FString& InsideFolder = FString());
	/** The whole file as text (decoded as FFileHelper::BufferToString does), refused over MaxBytes. */
	bool LoadFileToString(FString& Result, const FString& Path, int64 MaxBytes, FSafeFileStatus* OutStatus = nullptr,
		const FString& InsideFolder = FString());
	/** The whole file as lines, split as FFileHelper::LoadFileToStringArray splits them, refused over MaxBytes. */
	bool LoadFileToStringArray(TArray<FString>& Result, const FString& Path, int64 MaxBytes, FSafeFileStatus* OutStatus = nullptr,
		const FString& InsideFolder = FString());
	/** Up to MaxBytes from the byte Offset (fewer at the end of the file); never more is read. */
	bool ReadWindow(TArray<uint8>& Result, const FString& Path, int64 Offset, int64 MaxBytes, FSafeFileStatus* OutStatus = nullptr,
		const FString& InsideFolder = FString());

	/** How a write treats the file and the folders on its way. */
	struct FWriteOptions
	{
		/**
		 * The folder the operation belongs to. When set, the file must lie below it and no folder
		 * between it and the file may be a link (refused as Link).
		 */
		FString Root;
		/** Permission bits of a file the write creates. */
		uint32 Mode = 0644;
		/** Flush the bytes to the disk before the rename or close. */
		bool bSync = false;
	};

	/**
	 * Writes the bytes as the whole file: a fresh temporary file beside it (O_CREAT|O_EXCL|O_NOFOLLOW)
	 * renamed over it, so a reader sees the old or the new file, never a part; a link at the target's
	 * name is replaced, not followed. A read-only target is refused. The folder must exist.
	 */
	bool SaveFile(const FString& Path, const uint8* Data, int64 Size, FSafeFileStatus* OutStatus = nullptr,
		const FWriteOptions& Options = FWriteOptions());
	/**
	 * SaveFile in two halves, for many files made durable together: the bytes go to a fresh temporary
	 * file beside Path (refused as SaveFile refuses; flushed only with bSync), and OutTemporary gets
	 * its name within Path's folder. Nothing is at Path until PutInPlace renames it there.
	 */
	bool WriteTemporary(const FString& Path, const uint8* Data, int64 Size, FString& OutTemporary, FSafeFileStatus* OutStatus = nullptr,
		const FWriteOptions& Options = FWriteOptions());
	/** Renames the temporary file that WriteTemporary made for Path over Path. */
	bool PutInPlace(const FString& Path, const FString& Temporary, FSafeFileStatus* OutStatus = nullptr, const FString& Root = FString());
	/** Removes the temporary file that WriteTemporary made for Path, which is not to be put in place. */
	void DiscardTemporary(const FString& Path, const FString& Temporary, const FString& Root = FString());
	/** Flushes to the disk everything written to the file systems that hold these files' folders: one sync per file system. */
	bool SyncFileSystemsOf(const TArray<FString>& Paths, FSafeFileStatus* OutStatus = nullptr);
	/** SaveFile of the text as UTF-8 without a byte-order mark. */
	bool SaveStringToFile(const FString& Text, const FString& Path, FSafeFileStatus* OutStatus = nullptr,
		const FWriteOptions& Options = FWriteOptions());

	/**
	 * Opens a regular file for appending (created when missing, with Options.Mode) without following
	 * a link at its name and without blocking; a file with another name is refused (HardLinked). The
	 * handle can also read (for example its last byte).
	 */
	TUniquePtr<IFileHandle> OpenAppend(const FString& Path, FSafeFileStatus* OutStatus = nullptr,
		const FWriteOptions& Options = FWriteOptions());
	/**
	 * Appends the bytes with one open, write and close. A write that fails (a full disk) leaves the
	 * file as it was: whatever part of the bytes got in is cut off again.
	 */
	bool AppendToFile(const FString& Path, const uint8* Data, int64 Size, FSafeFileStatus* OutStatus = nullptr,
		const FWriteOptions& Options = FWriteOptions());
	/**
	 * AppendToFile for a file of lines: when the file's last byte is no line end (a crash cut its last
	 * line), a line end goes first, so the bytes start a line of their own; still one open.
	 */
	bool AppendLinesToFile(const FString& Path, const uint8* Data, int64 Size, FSafeFileStatus* OutStatus = nullptr,
		const FWriteOptions& Options = FWriteOptions());

	/**
	 * Deletes the file or link at Path (a link itself, never what it points to); a folder is refused.
	 * A missing file counts as deleted; a read-only file is refused unless bEvenIfReadOnly. With Root,
	 * no folder between it and the file may be a link.
	 */
	bool DeleteFile(const FString& Path, FSafeFileStatus* OutStatus = nullptr, const FString& Root = FString(),
		bool bEvenIfReadOnly = false);

	/**
	 * Creates Path and its missing parents below Root (Root must exist), each with Mode, passing
	 * through no link below Root. OutCreated (when given) receives each folder this call created, from
	 * the top down, so that a caller can remove exactly those again.
	 */
	bool MakeDirectories(const FString& Path, const FString& Root, uint32 Mode = 0755, TArray<FString>* OutCreated = nullptr,
		FSafeFileStatus* OutStatus = nullptr);

	/**
	 * The entries of Folder, sorted by name, each as it is (links not followed). With Root, the folder
	 * must be reached from it without links (otherwise nothing is listed and the status says Link).
	 */
	bool ListFolder(const FString& Folder, TArray<FSafeFolderEntry>& OutEntries, FSafeFileStatus* OutStatus = nullptr,
		const FString& Root = FString());
}
