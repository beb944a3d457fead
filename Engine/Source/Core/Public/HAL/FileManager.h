#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Containers/Array.h"
#include "Misc/DateTime.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "Serialization/Archive.h"

enum EFileWrite
{
	FILEWRITE_None = 0x00,
	FILEWRITE_NoFail = 0x01,
	FILEWRITE_NoReplaceExisting = 0x02,
	FILEWRITE_EvenIfReadOnly = 0x04,
	FILEWRITE_Append = 0x08,
	FILEWRITE_AllowRead = 0x10,
	FILEWRITE_Silent = 0x20
};

enum EFileRead
{
	FILEREAD_None = 0x00,
	FILEREAD_NoFail = 0x01,
	FILEREAD_Silent = 0x02,
	FILEREAD_AllowWrite = 0x04
};

enum ECopyResult
{
	COPY_OK = 0,
	COPY_Fail = 1,
	COPY_Canceled = 2
};

// The file manager: whole-file and folder operations on top of the platform file layer, with the
// checks callers rely on (read-only files, missing folders, replace or not).
class IFileManager
{
public:
	static IFileManager& Get();

	virtual ~IFileManager() = default;

	// A reader or writer for the file, or null when it cannot be opened. The caller deletes it. A
	// writer creates the file's folder tree first; FILEWRITE_Append appends, FILEWRITE_EvenIfReadOnly
	// makes a read-only file writable, FILEWRITE_NoReplaceExisting refuses an existing file.
	virtual FArchive* CreateFileReader(const TCHAR* Filename, uint32 ReadFlags = 0) = 0;
	virtual FArchive* CreateFileWriter(const TCHAR* Filename, uint32 WriteFlags = 0) = 0;

	// True when the file was removed, or when it did not exist and bRequireExists is false.
	virtual bool Delete(const TCHAR* Filename, bool bRequireExists = false, bool bEvenReadOnly = false,
		bool bQuiet = false) = 0;
	virtual bool IsReadOnly(const TCHAR* Filename) = 0;
	// Moves Src to Dest, creating Dest's folder tree.
	virtual bool Move(const TCHAR* Dest, const TCHAR* Src, bool bReplace = true, bool bEvenIfReadOnly = false,
		bool bAttributes = false, bool bDoNotRetryOrError = false) = 0;
	// Copies Src to Dest, creating Dest's folder tree; returns an ECopyResult.
	virtual uint32 Copy(const TCHAR* Dest, const TCHAR* Src, bool bReplace = true, bool bEvenIfReadOnly = false,
		bool bAttributes = false) = 0;
	virtual bool FileExists(const TCHAR* Filename) = 0;
	virtual bool DirectoryExists(const TCHAR* InDirectory) = 0;
	// True when the folder exists afterwards; bTree creates missing parents.
	virtual bool MakeDirectory(const TCHAR* Path, bool bTree = false) = 0;
	// True when the folder was removed, or when it did not exist and bRequireExists is false. Without
	// bTree only an empty folder is removed.
	virtual bool DeleteDirectory(const TCHAR* Path, bool bRequireExists = false, bool bTree = false) = 0;

	// Names (without folder) of the entries matching the wildcard path, e.g. "Dir/*.md".
	virtual void FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool bFiles, bool bDirectories) = 0;
	// Names (without folder) of the files in Directory with the extension ("md", ".md", "*.md"; null,
	// empty or "*" for all).
	virtual void FindFiles(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension) = 0;
	// Full paths of the entries under StartDirectory whose names match the wildcard, at any depth.
	virtual void FindFilesRecursive(TArray<FString>& FileNames, const TCHAR* StartDirectory, const TCHAR* Filename,
		bool bFiles, bool bDirectories, bool bClearFileNames = true) = 0;

	// -1 when the file does not exist.
	virtual int64 FileSize(const TCHAR* Filename) = 0;
	// Modification time in UTC; FDateTime::MinValue() when missing.
	virtual FDateTime GetTimeStamp(const TCHAR* Filename) = 0;
	virtual bool SetTimeStamp(const TCHAR* Filename, FDateTime Timestamp) = 0;
	virtual FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) = 0;

	virtual bool IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor) = 0;
	virtual bool IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor) = 0;
	virtual bool IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor) = 0;
	virtual bool IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor) = 0;
};
