/*
 * Implements the engine's file manager over the platform file layer, and wraps open handles as
 * archives for reading and writing. Readers and writers share FArchiveFileHandle, which owns the
 * handle and turns any failed seek, read or write into a sticky error flag that Close reports. The
 * manager adds checks the platform calls lack: read-only and replace rules, parent folders created
 * before writes, moves and copies, and wildcard filtering for searches. IFileManager::Get returns
 * one function-local instance created on first use.
 */
#include "HAL/FileManager.h"

#include "HAL/PlatformFileManager.h"
#include "Misc/Paths.h"

#include <memory>

namespace
{
	IPlatformFile& PlatformFile()
	{
		return FPlatformFileManager::Get().GetPlatformFile();
	}

	/** What the file reader and writer share: the owned handle, positioning, and closing. */
	class FArchiveFileHandle : public FArchive
	{
	public:
		// Takes ownership of the handle, which is closed when Close runs or the archive is
		// destroyed.
		explicit FArchiveFileHandle(IFileHandle* InHandle)
			: Handle(InHandle)
		{
		}

		int64 Tell() override
		{
			// A value of -1 means there is no open handle, as after Close.
			return Handle ? Handle->Tell() : -1;
		}

		int64 TotalSize() override
		{
			return Handle ? Handle->Size() : -1;
		}

		void Seek(int64 InPos) override
		{
			if (!Handle || !Handle->Seek(InPos))
			{
				bArIsError = true;
			}
		}

		bool Close() override
		{
			// For a writer, closing reports write errors the kernel deferred; the handle's destructor closes the file.
			Handle.reset();
			// After Close the handle is gone, so later reads or writes set the error flag.
			return !bArIsError;
		}

	protected:
		std::unique_ptr<IFileHandle> Handle;
	};

	class FArchiveFileReader final : public FArchiveFileHandle
	{
	public:
		explicit FArchiveFileReader(IFileHandle* InHandle)
			: FArchiveFileHandle(InHandle)
		{
			bArIsLoading = true;
		}

		void Serialize(void* V, int64 Length) override
		{
			if (Length <= 0)
			{
				return;
			}
			// Once an error is set, later reads do nothing, so one failure in a sequence makes
			// Close return false.
			if (!Handle || bArIsError || !Handle->Read(static_cast<uint8*>(V), Length))
			{
				bArIsError = true;
			}
		}
	};

	class FArchiveFileWriter final : public FArchiveFileHandle
	{
	public:
		explicit FArchiveFileWriter(IFileHandle* InHandle)
			: FArchiveFileHandle(InHandle)
		{
			bArIsSaving = true;
		}

		void Serialize(void* V, int64 Length) override
		{
			if (Length <= 0)
			{
				return;
			}
			// This is the same sticky error as for reads: after one failed write, the rest are
			// skipped.
			if (!Handle || bArIsError || !Handle->Write(static_cast<const uint8*>(V), Length))
			{
				bArIsError = true;
			}
		}

		void Flush() override
		{
			if (Handle)
			{
				Handle->Flush();
			}
		}
	};

	// "md", ".md", "*.md" -> "*.md"; null, empty, "*" or "*.*" -> "*".
	FString ExtensionPattern(const TCHAR* FileExtension)
	{
		FString Extension = FileExtension != nullptr ? FString(FileExtension) : FString();
		if (Extension.IsEmpty() || Extension == TEXT("*") || Extension == TEXT("*.*"))
		{
			return TEXT("*");
		}
		if (Extension.StartsWith(TEXT("*")))
		{
			Extension.RightChopInline(1);
		}
		if (!Extension.StartsWith(TEXT(".")))
		{
			Extension = FString(TEXT(".")) + Extension;
		}
		return FString(TEXT("*")) + Extension;
	}

	bool MatchesPattern(const FString& Name, const FString& Pattern)
	{
		// Both catch-all patterns accept every name without consulting MatchesWildcard.
		return Pattern == TEXT("*") || Pattern == TEXT("*.*") || Name.MatchesWildcard(Pattern);
	}

	class FFileManagerGeneric final : public IFileManager
	{
	public:
		// The read flags are ignored, and a file that cannot be opened gives null.
		FArchive* CreateFileReader(const TCHAR* Filename, uint32) override
		{
			IFileHandle* Handle = PlatformFile().OpenRead(Filename);
			return Handle != nullptr ? new FArchiveFileReader(Handle) : nullptr;
		}

		FArchive* CreateFileWriter(const TCHAR* Filename, uint32 WriteFlags) override
		{
			IPlatformFile& File = PlatformFile();
			// The checks run in order: an existing file under NoReplaceExisting returns null,
			// read-only is cleared only with EvenIfReadOnly, and missing parent folders are
			// created before opening.
			if ((WriteFlags & FILEWRITE_NoReplaceExisting) != 0 && File.FileExists(Filename))
			{
				return nullptr;
			}
			if ((WriteFlags & FILEWRITE_EvenIfReadOnly) != 0 && File.IsReadOnly(Filename))
			{
				File.SetReadOnly(Filename, false);
			}
			const FString Folder = FPaths::GetPath(Filename);
			if (!Folder.IsEmpty())
			{
				File.CreateDirectoryTree(*Folder);
			}
			IFileHandle* Handle = File.OpenWrite(Filename, (WriteFlags & FILEWRITE_Append) != 0, (WriteFlags & FILEWRITE_AllowRead) != 0);
			return Handle != nullptr ? new FArchiveFileWriter(Handle) : nullptr;
		}

		bool Delete(const TCHAR* Filename, bool bRequireExists, bool bEvenReadOnly, bool) override
		{
			IPlatformFile& File = PlatformFile();
			// Only files are deleted here; a missing file counts as success only when existence is
			// not required.
			if (!File.FileExists(Filename))
			{
				// A folder of that name is not a file to delete.
				return !bRequireExists && !File.DirectoryExists(Filename);
			}
			if (!bEvenReadOnly && File.IsReadOnly(Filename))
			{
				return false;
			}
			return File.DeleteFile(Filename);
		}

		bool IsReadOnly(const TCHAR* Filename) override
		{
			return PlatformFile().IsReadOnly(Filename);
		}

		bool Move(const TCHAR* Dest, const TCHAR* Src, bool bReplace, bool bEvenIfReadOnly, bool, bool) override
		{
			IPlatformFile& File = PlatformFile();
			if (!File.FileExists(Src) && !File.DirectoryExists(Src))
			{
				return false;
			}
			// Moving a path onto itself succeeds without touching the file.
			if (FPaths::IsSamePath(Src, Dest))
			{
				return true;
			}
			if (File.FileExists(Dest))
			{
				if (!bReplace || (!bEvenIfReadOnly && File.IsReadOnly(Dest)))
				{
					return false;
				}
			}
			else if (File.DirectoryExists(Dest))
			{
				// A folder at the destination is never replaced.
				return false;
			}
			const FString Folder = FPaths::GetPath(Dest);
			if (!Folder.IsEmpty())
			{
				File.CreateDirectoryTree(*Folder);
			}
			return File.MoveFile(Dest, Src);
		}

		uint32 Copy(const TCHAR* Dest, const TCHAR* Src, bool bReplace, bool bEvenIfReadOnly, bool bAttributes) override
		{
			IPlatformFile& File = PlatformFile();
			if (!File.FileExists(Src))
			{
				return COPY_Fail;
			}
			if (File.FileExists(Dest))
			{
				if (!bReplace || (!bEvenIfReadOnly && File.IsReadOnly(Dest)))
				{
					return COPY_Fail;
				}
				// This is reached only when read-only destinations are allowed, and the flag is
				// cleared so CopyFile can overwrite.
				if (File.IsReadOnly(Dest))
				{
					File.SetReadOnly(Dest, false);
				}
			}
			const FString Folder = FPaths::GetPath(Dest);
			if (!Folder.IsEmpty())
			{
				File.CreateDirectoryTree(*Folder);
			}
			if (!File.CopyFile(Dest, Src))
			{
				return COPY_Fail;
			}
			// With bAttributes, a read-only source makes a read-only copy; a writable source
			// leaves the destination's flag as it is.
			if (bAttributes && File.IsReadOnly(Src))
			{
				File.SetReadOnly(Dest, true);
			}
			return COPY_OK;
		}

		bool FileExists(const TCHAR* Filename) override
		{
			return PlatformFile().FileExists(Filename);
		}

		bool DirectoryExists(const TCHAR* InDirectory) override
		{
			return PlatformFile().DirectoryExists(InDirectory);
		}

		bool MakeDirectory(const TCHAR* Path, bool bTree) override
		{
			return bTree ? PlatformFile().CreateDirectoryTree(Path) : PlatformFile().CreateDirectory(Path);
		}

		bool DeleteDirectory(const TCHAR* Path, bool bRequireExists, bool bTree) override
		{
			IPlatformFile& File = PlatformFile();
			// A missing folder succeeds unless bRequireExists is set, and bTree also deletes its
			// contents.
			if (!File.DirectoryExists(Path))
			{
				return !bRequireExists;
			}
			return bTree ? File.DeleteDirectoryRecursively(Path) : File.DeleteDirectory(Path);
		}

		void FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool bFiles, bool bDirectories) override
		{
			const FString Spec = Filename != nullptr ? FString(Filename) : FString();
			FString Folder = FPaths::GetPath(Spec);
			FString Pattern = FPaths::GetCleanFilename(Spec);
			if (Pattern.IsEmpty())
			{
				Pattern = TEXT("*");
			}
			if (Folder.IsEmpty())
			{
				// A spec with no folder part searches the current folder, or the root if it starts
				// with a slash.
				Folder = Spec.StartsWith(TEXT("/")) ? TEXT("/") : TEXT(".");
			}
			PlatformFile().IterateDirectory(*Folder, [&](const TCHAR* Path, bool bIsDirectory)
			{
				if ((bIsDirectory && bDirectories) || (!bIsDirectory && bFiles))
				{
					const FString Name = FPaths::GetCleanFilename(Path);
					if (MatchesPattern(Name, Pattern))
					{
						FileNames.Add(Name);
					}
				}
				// Returning true keeps the iteration going over every entry.
				return true;
			});
		}

		void FindFiles(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension) override
		{
			// Looks at files only, matched by ExtensionPattern, and again returns bare names; a
			// null or empty folder means the current one.
			FString Folder = Directory != nullptr ? FString(Directory) : FString();
			if (Folder.IsEmpty())
			{
				Folder = TEXT(".");
			}
			const FString Pattern = ExtensionPattern(FileExtension);
			PlatformFile().IterateDirectory(*Folder, [&](const TCHAR* Path, bool bIsDirectory)
			{
				if (!bIsDirectory)
				{
					const FString Name = FPaths::GetCleanFilename(Path);
					if (MatchesPattern(Name, Pattern))
					{
						FoundFiles.Add(Name);
					}
				}
				return true;
			});
		}

		void FindFilesRecursive(TArray<FString>& FileNames, const TCHAR* StartDirectory, const TCHAR* Filename, bool bFiles,
			bool bDirectories, bool bClearFileNames) override
		{
			// Without bClearFileNames, matches are appended to what the caller already holds.
			if (bClearFileNames)
			{
				FileNames.Reset();
			}
			FString Pattern = Filename != nullptr ? FString(Filename) : FString();
			if (Pattern.IsEmpty())
			{
				Pattern = TEXT("*");
			}
			FString Start = StartDirectory != nullptr ? FString(StartDirectory) : FString();
			// Trailing slashes are removed but a lone root stays: "Content//" becomes "Content",
			// and "/" stays "/".
			while (Start.Len() > 1 && Start.EndsWith(TEXT("/")))
			{
				Start.LeftChopInline(1);
			}
			PlatformFile().IterateDirectoryRecursively(*Start, [&](const TCHAR* Path, bool bIsDirectory)
			{
				if ((bIsDirectory && bDirectories) || (!bIsDirectory && bFiles))
				{
					if (MatchesPattern(FPaths::GetCleanFilename(Path), Pattern))
					{
						// Unlike FindFiles, this adds the full path from the iteration while
						// matching only its last part.
						FileNames.Add(Path);
					}
				}
				return true;
			});
		}

		int64 FileSize(const TCHAR* Filename) override
		{
			return PlatformFile().FileSize(Filename);
		}

		FDateTime GetTimeStamp(const TCHAR* Filename) override
		{
			return PlatformFile().GetTimeStamp(Filename);
		}

		bool SetTimeStamp(const TCHAR* Filename, FDateTime Timestamp) override
		{
			IPlatformFile& File = PlatformFile();
			if (!File.FileExists(Filename) && !File.DirectoryExists(Filename))
			{
				return false;
			}
			// The platform call's own result is not checked; true means only that the path
			// existed.
			File.SetTimeStamp(Filename, Timestamp);
			return true;
		}

		FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) override
		{
			return PlatformFile().GetStatData(FilenameOrDirectory);
		}

		bool IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor) override
		{
			return PlatformFile().IterateDirectory(Directory, Visitor);
		}

		bool IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor) override
		{
			return PlatformFile().IterateDirectory(Directory, Visitor);
		}

		bool IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor) override
		{
			return PlatformFile().IterateDirectoryRecursively(Directory, Visitor);
		}

		bool IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor) override
		{
			return PlatformFile().IterateDirectoryRecursively(Directory, Visitor);
		}
	};
}

IFileManager& IFileManager::Get()
{
	// Created on the first call and shared by every caller for the rest of the program.
	static FFileManagerGeneric Manager;
	return Manager;
}
