#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Templates/Function.h"

class IFileHandle;
struct FZipArchiveReaderState;

/**
 * Reads the entries of a zip archive into memory. It never writes to disk: entry names are reported
 * exactly as stored (also names such as "../x" or "/abs"), and judging them is the caller's job.
 * Not thread-safe: use one reader from one thread at a time.
 */
class FZipArchiveReader
{
public:
	/** Entries declaring more than this many bytes are refused rather than inflated. */
	static constexpr uint64 MaxEntryBytes = uint64(1) << 30;

	/** Takes ownership of the handle (it is deleted with the reader, also when the archive is invalid). */
	explicit FZipArchiveReader(IFileHandle* InFileHandle);

	/** Stand-in extension: opens the archive at a file path. */
	explicit FZipArchiveReader(const FString& FilePath);

	~FZipArchiveReader();

	FZipArchiveReader(const FZipArchiveReader&) = delete;
	FZipArchiveReader& operator=(const FZipArchiveReader&) = delete;

	/** True when the archive's directory was read. */
	bool IsValid() const;

	/** Every entry name in archive order, folder entries (ending in "/") included. */
	TArray<FString> GetFileNames() const;

	/**
	 * Reads the whole entry of that exact name (letter case significant; the first of duplicates).
	 * False, with OutData empty, for an unknown name, an encrypted or damaged entry,
	 * an entry over MaxEntryBytes, or one whose data inflates to a size other than it declares.
	 */
	bool TryReadFile(const FString& FileName, TArray<uint8>& OutData) const;

	/**
	 * Stand-in extension: inflates the entry of that exact name chunk by chunk and hands each chunk to
	 * Consumer as it comes, so a caller can count (and write) without holding the entry in memory.
	 * Consumer returns false to stop. False for an unknown, encrypted or damaged entry, when the
	 * consumer stopped, and when the data runs past or ends before the size the entry declares.
	 */
	bool TryReadFileInChunks(const FString& FileName, TFunctionRef<bool(const uint8* Data, int64 Count)> Consumer) const;

	/**
	 * Stand-in extension: true when the entry of that exact name was stored as a symbolic link (a
	 * Unix mode of a link in its external attributes). False for an unknown name.
	 */
	bool IsSymbolicLink(const FString& FileName) const;

private:
	FZipArchiveReaderState* State;
};
