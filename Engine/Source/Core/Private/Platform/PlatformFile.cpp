/*
 * Implements the platform file layer on POSIX calls. FLinuxPlatformFile turns each engine path
 * into a UTF-8, '/'-separated native path with ToNativePath, then answers queries and makes
 * changes through stat, open, rename, mkdir and similar calls. FLinuxFileHandle owns one
 * descriptor and handles reads, writes and seeks on it. Local helpers convert between timespec and
 * FDateTime ticks, list, walk and remove folders, and copy file contents; MoveFile falls back on
 * that copy plus an unlink when rename crosses file systems. FPlatformFileManager hands out one
 * process-wide FLinuxPlatformFile.
 */
#include "HAL/PlatformFileManager.h"

#include "Platform/PlatformInternal.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace UE::Core::Private;

namespace
{
	// Ticks (100 ns) from 0001-01-01 to 1970-01-01.
	constexpr int64 UnixEpochTicks = 621355968000000000ll;

	FDateTime ToDateTime(const timespec& Time)
	{
		// Example: tv_sec 1 and tv_nsec 250 give the epoch plus 10,000,000 ticks plus 2;
		// nanoseconds below 100 are dropped.
		return FDateTime(UnixEpochTicks + static_cast<int64>(Time.tv_sec) * 10000000ll + Time.tv_nsec / 100);
	}

	timespec ToTimespec(const FDateTime& DateTime)
	{
		const int64 Ticks = DateTime.GetTicks() - UnixEpochTicks;
		int64 Seconds = Ticks / 10000000ll;
		int64 Remainder = Ticks % 10000000ll;
		// Division truncates toward zero, so times before 1970 leave a negative remainder. For
		// Ticks of -1, Seconds becomes -1 and the remainder 9,999,999, giving a tv_nsec of
		// 999,999,900, which keeps tv_nsec within 0 to 999,999,999.
		if (Remainder < 0)
		{
			Remainder += 10000000ll;
			--Seconds;
		}
		timespec Result;
		Result.tv_sec = static_cast<time_t>(Seconds);
		Result.tv_nsec = static_cast<long>(Remainder * 100);
		return Result;
	}

	bool StatPath(const std::string& Path, struct stat& Info)
	{
		// An empty path, which is what a null TCHAR path becomes, fails without calling stat. stat
		// follows symbolic links.
		return !Path.empty() && stat(Path.c_str(), &Info) == 0;
	}

	bool IsOwnerReadOnly(const struct stat& Info)
	{
		// Only the owner's write bit is checked; group and other bits are ignored.
		return (Info.st_mode & S_IWUSR) == 0;
	}

	// The folder text without trailing separators (the root stays "/").
	std::string TrimFolder(std::string Folder)
	{
		// "/a/b//" gives "/a/b", while "/" stays "/".
		while (Folder.size() > 1 && Folder.back() == '/')
		{
			Folder.pop_back();
		}
		return Folder;
	}

	class FLinuxFileHandle final : public IFileHandle
	{
	public:
		explicit FLinuxFileHandle(int InFd)
			: Fd(InFd)
		{
		}

		// The handle owns Fd, so deleting it closes the descriptor.
		~FLinuxFileHandle() override
		{
			close(Fd);
		}

		int64 Tell() override
		{
			return static_cast<int64>(lseek(Fd, 0, SEEK_CUR));
		}

		bool Seek(int64 NewPosition) override
		{
			return NewPosition >= 0 && lseek(Fd, static_cast<off_t>(NewPosition), SEEK_SET) >= 0;
		}

		bool SeekFromEnd(int64 NewPositionRelativeToEnd) override
		{
			// Only offsets at or before the end are accepted, so the argument must be zero or
			// negative.
			return NewPositionRelativeToEnd <= 0 && lseek(Fd, static_cast<off_t>(NewPositionRelativeToEnd), SEEK_END) >= 0;
		}

		bool Read(uint8* Destination, int64 BytesToRead) override
		{
			int64 Done = 0;
			while (Done < BytesToRead)
			{
				// read may return fewer bytes than asked for, so the loop continues and restarts
				// after EINTR. Reaching end of file early returns false, but the bytes already
				// copied stay in Destination and the position has moved.
				const ssize_t Result = read(Fd, Destination + Done, static_cast<size_t>(BytesToRead - Done));
				if (Result > 0)
				{
					Done += Result;
				}
				else if (Result == 0 || errno != EINTR)
				{
					return false;
				}
			}
			return true;
		}

		bool Write(const uint8* Source, int64 BytesToWrite) override
		{
			int64 Done = 0;
			while (Done < BytesToWrite)
			{
				// A partial write continues from where it stopped; a zero return is treated as
				// failure, like any errno other than EINTR.
				const ssize_t Result = write(Fd, Source + Done, static_cast<size_t>(BytesToWrite - Done));
				if (Result > 0)
				{
					Done += Result;
				}
				else if (Result == 0 || errno != EINTR)
				{
					return false;
				}
			}
			return true;
		}

		bool Flush(const bool bFullFlush) override
		{
			// Writes go straight to the descriptor with no user buffer, so only a full flush has
			// work to do.
			return !bFullFlush || fsync(Fd) == 0;
		}

		int64 Size() override
		{
			struct stat Info;
			return fstat(Fd, &Info) == 0 ? static_cast<int64>(Info.st_size) : -1;
		}

	private:
		int Fd;
	};

	struct FEntry
	{
		// Entries from ListFolder are sorted by this field in byte order.
		std::string Name;
		bool bIsDirectory = false;
		// A real folder, not a link to one: only these are entered by recursive walks.
		bool bDescend = false;
	};

	bool ListFolder(const std::string& Folder, std::vector<FEntry>& Entries)
	{
		DIR* Dir = opendir(Folder.c_str());
		if (Dir == nullptr)
		{
			return false;
		}
		while (dirent* Entry = readdir(Dir))
		{
			const std::string Name = Entry->d_name;
			if (Name == "." || Name == "..")
			{
				continue;
			}
			FEntry Item;
			Item.Name = Name;
			// The root gets no extra '/', so the paths under "/" read "/x" and not "//x".
			const std::string Path = (Folder == "/" ? Folder : Folder + "/") + Name;
			if (Entry->d_type == DT_DIR)
			{
				Item.bIsDirectory = true;
				Item.bDescend = true;
			}
			else if (Entry->d_type == DT_LNK || Entry->d_type == DT_UNKNOWN)
			{
				struct stat Info;
				Item.bIsDirectory = stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
				struct stat LinkInfo;
				Item.bDescend = lstat(Path.c_str(), &LinkInfo) == 0 && S_ISDIR(LinkInfo.st_mode);
			}
			Entries.push_back(std::move(Item));
		}
		closedir(Dir);
		// Sorting gives a stable visit order from run to run, whatever order readdir uses.
		std::sort(Entries.begin(), Entries.end(), [](const FEntry& A, const FEntry& B) { return A.Name < B.Name; });
		return true;
	}

	// Folder is the native path used for system calls, and FolderText is the caller's text used to
	// build the visitor's paths. A parent entry is visited before its children. A visitor
	// returning false, or a subfolder that cannot be listed, stops the whole walk, and false
	// propagates up through every level.
	bool Walk(const std::string& Folder, const FString& FolderText, IPlatformFile::FDirectoryVisitorFunc Visitor, bool bRecursive)
	{
		std::vector<FEntry> Entries;
		if (!ListFolder(Folder, Entries))
		{
			return false;
		}
		for (const FEntry& Entry : Entries)
		{
			FString Path = FolderText;
			if (!Path.EndsWith(TEXT("/")))
			{
				Path += TEXT("/");
			}
			Path += FromUtf8(Entry.Name);
			if (!Visitor(*Path, Entry.bIsDirectory))
			{
				return false;
			}
			if (bRecursive && Entry.bDescend)
			{
				const std::string Child = (Folder == "/" ? Folder : Folder + "/") + Entry.Name;
				if (!Walk(Child, Path, Visitor, true))
				{
					return false;
				}
			}
		}
		return true;
	}

	bool RemoveTree(const std::string& Path)
	{
		struct stat Info;
		// lstat keeps symbolic links from being followed, so a link is unlinked rather than the
		// tree it points to. A path that is already gone counts as removed.
		if (lstat(Path.c_str(), &Info) != 0)
		{
			return errno == ENOENT;
		}
		if (!S_ISDIR(Info.st_mode))
		{
			return unlink(Path.c_str()) == 0 || errno == ENOENT;
		}
		// A folder without write or search rights for its owner cannot be emptied; grant them first.
		const mode_t Needed = S_IRUSR | S_IWUSR | S_IXUSR;
		if ((Info.st_mode & Needed) != Needed)
		{
			// This runs before opendir because listing a folder needs read and search rights and
			// removing its entries needs write rights.
			chmod(Path.c_str(), (Info.st_mode & 07777) | Needed);
		}
		bool bAllRemoved = true;
		if (DIR* Dir = opendir(Path.c_str()))
		{
			std::vector<std::string> Names;
			while (dirent* Entry = readdir(Dir))
			{
				const std::string Name = Entry->d_name;
				if (Name != "." && Name != "..")
				{
					Names.push_back(Name);
				}
			}
			// Names are collected and the folder is closed before deleting, so the listing is
			// never read while it changes.
			closedir(Dir);
			for (const std::string& Name : Names)
			{
				// The recursive call comes first so that one failure does not skip the remaining
				// siblings.
				bAllRemoved = RemoveTree(Path + "/" + Name) && bAllRemoved;
			}
		}
		return bAllRemoved && rmdir(Path.c_str()) == 0;
	}

	bool CopyContents(const std::string& From, const std::string& To)
	{
		struct stat SourceInfo;
		struct stat TargetInfo;
		// Only regular files are copied; folders, devices and missing sources fail.
		if (stat(From.c_str(), &SourceInfo) != 0 || !S_ISREG(SourceInfo.st_mode))
		{
			return false;
		}
		if (stat(To.c_str(), &TargetInfo) == 0 && SourceInfo.st_dev == TargetInfo.st_dev && SourceInfo.st_ino == TargetInfo.st_ino)
		{
			// Copying a file onto itself would truncate it.
			return false;
		}
		const int In = open(From.c_str(), O_RDONLY | O_CLOEXEC);
		if (In < 0)
		{
			return false;
		}
		// The target is created with 0666, reduced by the process umask, and any existing content
		// is truncated.
		const int Out = open(To.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
		if (Out < 0)
		{
			close(In);
			return false;
		}
		bool bOk = true;
		char Buffer[65536];
		for (;;)
		{
			const ssize_t Read = read(In, Buffer, sizeof(Buffer));
			if (Read == 0)
			{
				break;
			}
			if (Read < 0)
			{
				if (errno == EINTR)
				{
					continue;
				}
				bOk = false;
				break;
			}
			ssize_t Written = 0;
			while (Written < Read)
			{
				const ssize_t Result = write(Out, Buffer + Written, static_cast<size_t>(Read - Written));
				if (Result > 0)
				{
					Written += Result;
				}
				else if (Result < 0 && errno == EINTR)
				{
					continue;
				}
				else
				{
					bOk = false;
					break;
				}
			}
			if (!bOk)
			{
				break;
			}
		}
		close(In);
		// close(Out) runs before bOk is tested, so the descriptor is always closed, and a write
		// error that only surfaces at close still fails the copy.
		bOk = close(Out) == 0 && bOk;
		if (!bOk)
		{
			// A partly written target is removed so that no truncated copy is left behind.
			unlink(To.c_str());
		}
		return bOk;
	}

	class FLinuxPlatformFile final : public IPlatformFile
	{
	public:
		bool FileExists(const TCHAR* Filename) override
		{
			struct stat Info;
			return StatPath(ToNativePath(Filename), Info) && S_ISREG(Info.st_mode);
		}

		int64 FileSize(const TCHAR* Filename) override
		{
			struct stat Info;
			if (!StatPath(ToNativePath(Filename), Info) || !S_ISREG(Info.st_mode))
			{
				return -1;
			}
			return static_cast<int64>(Info.st_size);
		}

		bool DeleteFile(const TCHAR* Filename) override
		{
			const std::string Path = ToNativePath(Filename);
			struct stat Info;
			// lstat means a symbolic link to a folder is unlinked as a link, while a real folder
			// is refused.
			if (Path.empty() || lstat(Path.c_str(), &Info) != 0 || S_ISDIR(Info.st_mode))
			{
				return false;
			}
			return unlink(Path.c_str()) == 0;
		}

		bool IsReadOnly(const TCHAR* Filename) override
		{
			struct stat Info;
			return StatPath(ToNativePath(Filename), Info) && IsOwnerReadOnly(Info);
		}

		bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) override
		{
			const std::string Path = ToNativePath(Filename);
			struct stat Info;
			if (!StatPath(Path, Info))
			{
				return false;
			}
			mode_t Mode = Info.st_mode & 07777;
			// Making a file read-only clears all three write bits, but making it writable sets
			// only the owner's bit: 0664 becomes 0444, then 0644.
			Mode = bNewReadOnlyValue ? (Mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (Mode | S_IWUSR);
			return chmod(Path.c_str(), Mode) == 0;
		}

		// The destination comes first in the arguments.
		bool MoveFile(const TCHAR* To, const TCHAR* From) override
		{
			const std::string Target = ToNativePath(To);
			const std::string Source = ToNativePath(From);
			if (Target.empty() || Source.empty())
			{
				return false;
			}
			if (rename(Source.c_str(), Target.c_str()) == 0)
			{
				return true;
			}
			if (errno != EXDEV)
			{
				return false;
			}
			// Across file systems the file is copied and then the source is unlinked; if the
			// unlink fails, the copy stays in place and the result is false.
			return CopyContents(Source, Target) && unlink(Source.c_str()) == 0;
		}

		bool CopyFile(const TCHAR* To, const TCHAR* From) override
		{
			return CopyContents(ToNativePath(From), ToNativePath(To));
		}

		FDateTime GetTimeStamp(const TCHAR* Filename) override
		{
			struct stat Info;
			return StatPath(ToNativePath(Filename), Info) ? ToDateTime(Info.st_mtim) : FDateTime::MinValue();
		}

		void SetTimeStamp(const TCHAR* Filename, FDateTime DateTime) override
		{
			const std::string Path = ToNativePath(Filename);
			timespec Times[2];
			Times[0].tv_sec = 0;
			// UTIME_OMIT leaves the access time as it is, and tv_sec is ignored for that entry. A
			// failure from utimensat is not reported.
			Times[0].tv_nsec = UTIME_OMIT;
			Times[1] = ToTimespec(DateTime);
			utimensat(AT_FDCWD, Path.c_str(), Times, 0);
		}

		FDateTime GetAccessTimeStamp(const TCHAR* Filename) override
		{
			struct stat Info;
			return StatPath(ToNativePath(Filename), Info) ? ToDateTime(Info.st_atim) : FDateTime::MinValue();
		}

		FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) override
		{
			FFileStatData Data;
			struct stat Info;
			if (!StatPath(ToNativePath(FilenameOrDirectory), Info))
			{
				// When the path cannot be stat'ed, Data is returned as default-constructed,
				// without bIsValid being set here.
				return Data;
			}
			// The status-change time is the nearest the file system offers to a creation time.
			Data.CreationTime = ToDateTime(Info.st_ctim);
			Data.AccessTime = ToDateTime(Info.st_atim);
			Data.ModificationTime = ToDateTime(Info.st_mtim);
			Data.bIsDirectory = S_ISDIR(Info.st_mode);
			// Folders report a size of -1.
			Data.FileSize = Data.bIsDirectory ? -1 : static_cast<int64>(Info.st_size);
			Data.bIsReadOnly = IsOwnerReadOnly(Info);
			Data.bIsValid = true;
			return Data;
		}

		IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite) override
		{
			// Only regular files: a FIFO or device in a file's place would hold the reader forever.
			const int Fd = OpenRegularFile(ToNativePath(Filename), bAllowWrite, nullptr);
			return Fd >= 0 ? new FLinuxFileHandle(Fd) : nullptr;
		}

		IFileHandle* OpenWrite(const TCHAR* Filename, bool bAppend, bool bAllowRead) override
		{
			const std::string Path = ToNativePath(Filename);
			struct stat Info;
			// Folders and files without the owner's write bit are refused before open, even where
			// the process could still write to them.
			if (Path.empty() || (StatPath(Path, Info) && (S_ISDIR(Info.st_mode) || IsOwnerReadOnly(Info))))
			{
				return nullptr;
			}
			// Without bAppend, an existing file is emptied by O_TRUNC.
			const int Flags = (bAllowRead ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC | (bAppend ? O_APPEND : O_TRUNC);
			const int Fd = open(Path.c_str(), Flags, 0666);
			return Fd >= 0 ? new FLinuxFileHandle(Fd) : nullptr;
		}

		bool DirectoryExists(const TCHAR* Directory) override
		{
			struct stat Info;
			return StatPath(ToNativePath(Directory), Info) && S_ISDIR(Info.st_mode);
		}

		bool CreateDirectory(const TCHAR* Directory) override
		{
			const std::string Path = TrimFolder(ToNativePath(Directory));
			if (Path.empty())
			{
				return false;
			}
			if (mkdir(Path.c_str(), 0777) == 0)
			{
				return true;
			}
			struct stat Info;
			// An existing folder counts as success, but an existing file with that name does not.
			// The parent folder must already exist.
			return errno == EEXIST && stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
		}

		bool CreateDirectoryTree(const TCHAR* Directory) override
		{
			const std::string Path = TrimFolder(ToNativePath(Directory));
			if (Path.empty())
			{
				return false;
			}
			struct stat Info;
			// A path that already exists succeeds only if it is a folder.
			if (stat(Path.c_str(), &Info) == 0)
			{
				return S_ISDIR(Info.st_mode);
			}
			// Create each missing ancestor in turn, from the top.
			for (size_t Slash = Path.find('/', 1); ; Slash = Path.find('/', Slash + 1))
			{
				const std::string Prefix = Slash == std::string::npos ? Path : Path.substr(0, Slash);
				// A prefix ending in '/' comes from a doubled separator, as in "/a//b", and is
				// skipped.
				if (!Prefix.empty() && Prefix.back() != '/' && mkdir(Prefix.c_str(), 0777) != 0 && errno != EEXIST)
				{
					return false;
				}
				if (Slash == std::string::npos)
				{
					break;
				}
			}
			return stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
		}

		bool DeleteDirectory(const TCHAR* Directory) override
		{
			const std::string Path = TrimFolder(ToNativePath(Directory));
			// rmdir removes only empty folders.
			return !Path.empty() && rmdir(Path.c_str()) == 0;
		}

		bool DeleteDirectoryRecursively(const TCHAR* Directory) override
		{
			const std::string Path = TrimFolder(ToNativePath(Directory));
			struct stat Info;
			// A missing path fails here, although RemoveTree alone would report it as removed.
			if (Path.empty() || lstat(Path.c_str(), &Info) != 0)
			{
				return false;
			}
			return RemoveTree(Path);
		}

		bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) override
		{
			// The FDirectoryVisitor object is adapted into the callback form so that both
			// overloads share Walk.
			return IterateDirectory(Directory, [&Visitor](const TCHAR* Name, bool bIsDirectory) { return Visitor.Visit(Name, bIsDirectory); });
		}

		bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitorFunc Visitor) override
		{
			return Walk(TrimFolder(ToNativePath(Directory)), FString(Directory), Visitor, false);
		}

		bool IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitor& Visitor) override
		{
			return IterateDirectoryRecursively(Directory, [&Visitor](const TCHAR* Name, bool bIsDirectory) { return Visitor.Visit(Name, bIsDirectory); });
		}

		bool IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitorFunc Visitor) override
		{
			return Walk(TrimFolder(ToNativePath(Directory)), FString(Directory), Visitor, true);
		}
	};
}

IFileHandle* UE::Core::Private::WrapFileDescriptor(int Fd)
{
	// The new handle takes ownership and closes Fd when it is deleted.
	return new FLinuxFileHandle(Fd);
}

FPlatformFileManager& FPlatformFileManager::Get()
{
	static FPlatformFileManager Manager;
	return Manager;
}

IPlatformFile& FPlatformFileManager::GetPlatformFile()
{
	// A single instance serves the whole process and is created on first use.
	static FLinuxPlatformFile PlatformFile;
	return PlatformFile;
}
