#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Containers/Array.h"
#include "Misc/DateTime.h"
#include "Templates/Function.h"

// What the file layer knows about one file or folder.
struct FFileStatData
{
	FDateTime CreationTime = FDateTime::MinValue();
	FDateTime AccessTime = FDateTime::MinValue();
	FDateTime ModificationTime = FDateTime::MinValue();
	int64 FileSize = -1;
	bool bIsDirectory = false;
	bool bIsReadOnly = false;
	bool bIsValid = false;
};

// An open file. Destroying the handle closes the file.
class IFileHandle
{
public:
	virtual ~IFileHandle() = default;

	virtual int64 Tell() = 0;
	virtual bool Seek(int64 NewPosition) = 0;
	// Positions relative to the end; NewPositionRelativeToEnd is zero or negative.
	virtual bool SeekFromEnd(int64 NewPositionRelativeToEnd = 0) = 0;
	// Reads exactly BytesToRead bytes; false when fewer were available.
	virtual bool Read(uint8* Destination, int64 BytesToRead) = 0;
	virtual bool Write(const uint8* Source, int64 BytesToWrite) = 0;
	virtual bool Flush(const bool bFullFlush = false) = 0;
	virtual int64 Size() = 0;
};

// The low-level file layer. Paths are UTF-8 on disk; every name, however spelled, works. A file is
// read-only when its owner may not write it; writing or deleting one needs an explicit "even if
// read-only" request, whatever the rights of the process.
class IPlatformFile
{
public:
	// Called for every entry of a folder walk with the entry's full path; returning false stops the walk.
	class FDirectoryVisitor
	{
	public:
		virtual ~FDirectoryVisitor() = default;
		virtual bool Visit(const TCHAR* FilenameOrDirectory, bool bIsDirectory) = 0;
	};

	using FDirectoryVisitorFunc = TFunctionRef<bool(const TCHAR*, bool)>;

	virtual ~IPlatformFile() = default;

	virtual bool FileExists(const TCHAR* Filename) = 0;
	// -1 when the file does not exist or is a folder.
	virtual int64 FileSize(const TCHAR* Filename) = 0;
	virtual bool DeleteFile(const TCHAR* Filename) = 0;
	virtual bool IsReadOnly(const TCHAR* Filename) = 0;
	virtual bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) = 0;
	// Renames within a file system, copies and deletes across file systems. Replaces an existing file.
	virtual bool MoveFile(const TCHAR* To, const TCHAR* From) = 0;
	virtual bool CopyFile(const TCHAR* To, const TCHAR* From) = 0;
	// Modification time in UTC; FDateTime::MinValue() when the entry does not exist.
	virtual FDateTime GetTimeStamp(const TCHAR* Filename) = 0;
	virtual void SetTimeStamp(const TCHAR* Filename, FDateTime DateTime) = 0;
	virtual FDateTime GetAccessTimeStamp(const TCHAR* Filename) = 0;
	virtual FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) = 0;

	virtual IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite = false) = 0;
	// Creates or truncates the file (or appends to it); fails for a read-only file.
	virtual IFileHandle* OpenWrite(const TCHAR* Filename, bool bAppend = false, bool bAllowRead = false) = 0;

	virtual bool DirectoryExists(const TCHAR* Directory) = 0;
	// True when the folder exists afterwards; the parent must exist.
	virtual bool CreateDirectory(const TCHAR* Directory) = 0;
	// Creates the folder and every missing parent.
	virtual bool CreateDirectoryTree(const TCHAR* Directory) = 0;
	// Removes an empty folder.
	virtual bool DeleteDirectory(const TCHAR* Directory) = 0;
	// Removes the folder and everything in it, read-only files included. Symbolic links are removed,
	// never followed.
	virtual bool DeleteDirectoryRecursively(const TCHAR* Directory) = 0;

	// Visits each entry of the folder, sorted by name. False when the folder cannot be read or the
	// visitor stopped the walk.
	virtual bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) = 0;
	virtual bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitorFunc Visitor) = 0;
	// As IterateDirectory, descending into each sub-folder right after visiting it. Linked folders are
	// visited but not entered.
	virtual bool IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitor& Visitor) = 0;
	virtual bool IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitorFunc Visitor) = 0;
};
