#include "Misc/SafeFile.h"

#include "Misc/FileHelper.h"
#include "Platform/PlatformInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace UE::Core::Private;

namespace
{
	// Ticks (100 ns) from 0001-01-01 to 1970-01-01.
	constexpr int64 UnixEpochTicks = 621355968000000000ll;

	bool Fail(FSafeFileStatus* OutStatus, ESafeFileError Error, int32 SystemError = 0)
	{
		if (OutStatus != nullptr)
		{
			OutStatus->Error = Error;
			OutStatus->SystemError = SystemError;
		}
		return false;
	}

	/** The error an open or stat failure stands for. */
	ESafeFileError FromErrno(int Error)
	{
		switch (Error)
		{
		case ENOENT:
		case ENOTDIR:
			return ESafeFileError::Missing;
		case ELOOP:
			return ESafeFileError::Link;
		case ENXIO:
		case EISDIR:
			return ESafeFileError::NotRegular;
		default:
			return ESafeFileError::Failed;
		}
	}

	bool FailErrno(FSafeFileStatus* OutStatus)
	{
		const int Error = errno;
		return Fail(OutStatus, FromErrno(Error), Error);
	}

	/** Closes a descriptor when it goes out of scope. */
	struct FScopedFd
	{
		int Fd = -1;
		explicit FScopedFd(int InFd = -1) : Fd(InFd) {}
		~FScopedFd()
		{
			if (Fd >= 0)
			{
				close(Fd);
			}
		}
		FScopedFd(const FScopedFd&) = delete;
		FScopedFd& operator=(const FScopedFd&) = delete;
		int Release()
		{
			const int Result = Fd;
			Fd = -1;
			return Result;
		}
	};

	/**
	 * The path as the kernel reads it: absolute, with "/" separators (a backslash is one, as in the
	 * engine's paths) and no repeated one, but every "." and ".." part and a closing separator kept.
	 * Folding them in the text would judge another file than the one opened: a ".." after a link
	 * climbs from the link's target, and "file/." or "file/" name no file at all.
	 */
	std::string KernelPath(const FString& Path)
	{
		std::string Native = ToNativePath(*Path);
		if (Native.empty() || Native[0] != '/')
		{
			char Current[PATH_MAX];
			Native = std::string(getcwd(Current, sizeof(Current)) != nullptr ? Current : "/") + "/" + Native;
		}
		std::string Result;
		Result.reserve(Native.size());
		for (const char Char : Native)
		{
			if (Char != '/' || Result.empty() || Result.back() != '/')
			{
				Result.push_back(Char);
			}
		}
		return Result;
	}

	/** KernelPath of a folder, without a closing separator (the root stays "/"). */
	std::string KernelFolder(const FString& Folder)
	{
		std::string Result = KernelPath(Folder);
		if (Result.size() > 1 && Result.back() == '/')
		{
			Result.pop_back();
		}
		return Result;
	}

	std::string ResolveNative(const std::string& Path)
	{
		char Resolved[PATH_MAX];
		return !Path.empty() && realpath(Path.c_str(), Resolved) != nullptr ? std::string(Resolved) : std::string();
	}

	bool StartsWithFolder(const std::string& Path, const std::string& Folder)
	{
		const std::string Prefix = Folder == "/" ? Folder : Folder + "/";
		return Path.size() > Prefix.size() && Path.compare(0, Prefix.size(), Prefix) == 0;
	}

	/** Splits a file's kernel path into its folder and its own name; false when it can name a folder only (it ends in "/", "." or ".."). */
	bool SplitFileName(const std::string& Path, std::string& OutFolder, std::string& OutName)
	{
		const size_t Slash = Path.find_last_of('/');
		if (Slash == std::string::npos)
		{
			return false;
		}
		OutFolder = Slash == 0 ? std::string("/") : Path.substr(0, Slash);
		OutName = Path.substr(Slash + 1);
		return !OutName.empty() && OutName != "." && OutName != "..";
	}

	/**
	 * The names that lead from the folder Root to Path (both kernel paths): Path written as Root's text
	 * and names, or else as a part whose real folder is Root's, and names. "." names are passed over;
	 * a ".." below the root (whose meaning depends on the links before it) and a path that does not
	 * lie below the root are refused as Outside.
	 */
	bool NamesBelowRoot(const std::string& Root, const std::string& Path, std::vector<std::string>& OutNames, FSafeFileStatus* OutStatus)
	{
		OutNames.clear();
		if (Path == Root)
		{
			return true;
		}
		size_t Start = std::string::npos;
		if (StartsWithFolder(Path, Root))
		{
			Start = Root == "/" ? 1 : Root.size() + 1;
		}
		else
		{
			const std::string RealRoot = ResolveNative(Root);
			for (size_t Slash = Path.find('/', 1); !RealRoot.empty() && Slash != std::string::npos; Slash = Path.find('/', Slash + 1))
			{
				if (ResolveNative(Path.substr(0, Slash)) == RealRoot)
				{
					Start = Slash + 1;
					break;
				}
			}
		}
		if (Start == std::string::npos)
		{
			return Fail(OutStatus, ESafeFileError::Outside);
		}
		while (Start <= Path.size())
		{
			size_t End = Path.find('/', Start);
			if (End == std::string::npos)
			{
				End = Path.size();
			}
			const std::string Name = Path.substr(Start, End - Start);
			if (Name == "..")
			{
				OutNames.clear();
				return Fail(OutStatus, ESafeFileError::Outside);
			}
			if (!Name.empty() && Name != ".")
			{
				OutNames.push_back(Name);
			}
			Start = End + 1;
		}
		return true;
	}

	/** Opens the child folder Name of the folder Parent without following a link. */
	int OpenChildFolder(int Parent, const std::string& Name, FSafeFileStatus* OutStatus)
	{
		const int Fd = openat(Parent, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (Fd >= 0)
		{
			return Fd;
		}
		const int Error = errno;
		struct stat Info;
		if ((Error == ENOTDIR || Error == ELOOP) && fstatat(Parent, Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) == 0)
		{
			Fail(OutStatus, S_ISLNK(Info.st_mode) ? ESafeFileError::Link : ESafeFileError::NotRegular, Error);
			return -1;
		}
		Fail(OutStatus, FromErrno(Error), Error);
		return -1;
	}

	/**
	 * Opens the folder Names[0..Count) below Root, entering no link below Root. Root itself is opened
	 * as it is (links in it followed).
	 */
	int OpenFolderBelow(const std::string& Root, const std::vector<std::string>& Names, size_t Count, FSafeFileStatus* OutStatus)
	{
		FScopedFd Current(open(Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
		if (Current.Fd < 0)
		{
			FailErrno(OutStatus);
			return -1;
		}
		for (size_t Index = 0; Index < Count; ++Index)
		{
			const int Next = OpenChildFolder(Current.Fd, Names[Index], OutStatus);
			if (Next < 0)
			{
				return -1;
			}
			close(Current.Release());
			Current.Fd = Next;
		}
		return Current.Release();
	}

	/**
	 * Opens the folder holding Path and gives the file's own name. With a root, every folder between
	 * the root and the file is entered without following links; without one, the folder is opened as
	 * its path names it. A path that can name a folder only ("x/", "x/.") is refused as NotRegular.
	 */
	int OpenParentFolder(const FString& Path, const FString& Root, std::string& OutName, FSafeFileStatus* OutStatus)
	{
		const std::string Full = KernelPath(Path);
		std::string Folder;
		if (!SplitFileName(Full, Folder, OutName))
		{
			Fail(OutStatus, ESafeFileError::NotRegular);
			return -1;
		}
		if (Root.IsEmpty())
		{
			const int Fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
			if (Fd < 0)
			{
				FailErrno(OutStatus);
			}
			return Fd;
		}
		const std::string RootFolder = KernelFolder(Root);
		std::vector<std::string> Names;
		if (!NamesBelowRoot(RootFolder, Full, Names, OutStatus))
		{
			return -1;
		}
		if (Names.empty())
		{
			Fail(OutStatus, ESafeFileError::Outside);
			return -1;
		}
		return OpenFolderBelow(RootFolder, Names, Names.size() - 1, OutStatus);
	}

	bool WriteAll(int Fd, const uint8* Data, int64 Size)
	{
		int64 Done = 0;
		while (Done < Size)
		{
			const ssize_t Count = write(Fd, Data + Done, static_cast<size_t>(std::min<int64>(Size - Done, 1 << 30)));
			if (Count > 0)
			{
				Done += Count;
			}
			else if (Count == 0 || errno != EINTR)
			{
				return false;
			}
		}
		return true;
	}

	/** Reads up to Count bytes from Offset; OutRead gets the bytes read (fewer at the end of the file). */
	bool ReadAt(int Fd, uint8* Data, int64 Offset, int64 Count, int64& OutRead)
	{
		OutRead = 0;
		while (OutRead < Count)
		{
			const ssize_t Result = pread(Fd, Data + OutRead, static_cast<size_t>(std::min<int64>(Count - OutRead, 1 << 30)),
				static_cast<off_t>(Offset + OutRead));
			if (Result > 0)
			{
				OutRead += Result;
			}
			else if (Result == 0)
			{
				return true;
			}
			else if (errno != EINTR)
			{
				return false;
			}
		}
		return true;
	}

	/** Whether the open file's real path lies inside the folder's. */
	bool IsOpenFileInside(int Fd, const FString& Folder)
	{
		const std::string RealFolder = ResolveNative(KernelFolder(Folder));
		char Buffer[PATH_MAX];
		const std::string Link = "/proc/self/fd/" + std::to_string(Fd);
		const ssize_t Length = readlink(Link.c_str(), Buffer, sizeof(Buffer) - 1);
		if (RealFolder.empty() || Length <= 0)
		{
			return false;
		}
		return StartsWithFolder(std::string(Buffer, static_cast<size_t>(Length)), RealFolder);
	}

	int64 ClampCap(int64 MaxBytes)
	{
		// Whole-file results live in arrays indexed by int32.
		return std::max<int64>(0, std::min<int64>(MaxBytes, MAX_int32 - 1));
	}
}

namespace UE::Core::Private
{
	int OpenRegularFile(const std::string& Path, bool bAllowWrite, FSafeFileStatus* OutStatus)
	{
		// A look first, so that a device is not even opened; the open below checks again what it got.
		struct stat Info;
		if (Path.empty() || stat(Path.c_str(), &Info) != 0)
		{
			FailErrno(OutStatus);
			return -1;
		}
		if (!S_ISREG(Info.st_mode))
		{
			Fail(OutStatus, ESafeFileError::NotRegular);
			return -1;
		}
		// Non-blocking, so that a FIFO put in the file's place meanwhile cannot hold the open.
		FScopedFd Fd(open(Path.c_str(), (bAllowWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
		if (Fd.Fd < 0)
		{
			FailErrno(OutStatus);
			return -1;
		}
		if (fstat(Fd.Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
		{
			Fail(OutStatus, ESafeFileError::NotRegular);
			return -1;
		}
		const int Flags = fcntl(Fd.Fd, F_GETFL);
		if (Flags < 0 || fcntl(Fd.Fd, F_SETFL, Flags & ~O_NONBLOCK) != 0)
		{
			FailErrno(OutStatus);
			return -1;
		}
		if (OutStatus != nullptr)
		{
			OutStatus->Size = static_cast<int64>(Info.st_size);
		}
		return Fd.Release();
	}
}

namespace
{
	/** True when the open file has more than one name: another may lie anywhere on its file system. */
	bool HasOtherNames(int Fd)
	{
		struct stat Info;
		return fstat(Fd, &Info) != 0 || Info.st_nlink > 1;
	}

	/**
	 * A descriptor of the regular file for reading, opened as the kernel reads its path and, with a
	 * folder, checked as opened: its real path inside the folder's and no second name; -1 on refusal.
	 */
	int OpenReadDescriptor(const FString& Path, FSafeFileStatus* OutStatus, const FString& InsideFolder)
	{
		FScopedFd Fd(OpenRegularFile(KernelPath(Path), false, OutStatus));
		if (Fd.Fd < 0 || InsideFolder.IsEmpty())
		{
			return Fd.Release();
		}
		if (!IsOpenFileInside(Fd.Fd, InsideFolder))
		{
			Fail(OutStatus, ESafeFileError::Outside);
			return -1;
		}
		if (HasOtherNames(Fd.Fd))
		{
			Fail(OutStatus, ESafeFileError::HardLinked);
			return -1;
		}
		return Fd.Release();
	}

	/** A descriptor for appending to the regular file (made when missing), its own name never followed; -1 on refusal. */
	int OpenAppendDescriptor(const FString& Path, FSafeFileStatus* OutStatus, const SafeFile::FWriteOptions& Options)
	{
		std::string Name;
		const FScopedFd Folder(OpenParentFolder(Path, Options.Root, Name, OutStatus));
		if (Folder.Fd < 0)
		{
			return -1;
		}
		FScopedFd File(openat(Folder.Fd, Name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, Options.Mode));
		if (File.Fd < 0)
		{
			FailErrno(OutStatus);
			return -1;
		}
		struct stat Info;
		if (fstat(File.Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
		{
			Fail(OutStatus, ESafeFileError::NotRegular);
			return -1;
		}
		// Another name of the file may lie outside every folder this append was meant for.
		if (Info.st_nlink > 1)
		{
			Fail(OutStatus, ESafeFileError::HardLinked);
			return -1;
		}
		if ((Info.st_mode & S_IWUSR) == 0)
		{
			Fail(OutStatus, ESafeFileError::ReadOnly);
			return -1;
		}
		const int Flags = fcntl(File.Fd, F_GETFL);
		if (Flags < 0 || fcntl(File.Fd, F_SETFL, Flags & ~O_NONBLOCK) != 0)
		{
			FailErrno(OutStatus);
			return -1;
		}
		return File.Release();
	}
}

FString FSafeFileStatus::Describe() const
{
	switch (Error)
	{
	case ESafeFileError::None: return FString();
	case ESafeFileError::Missing: return TEXT("no such file");
	case ESafeFileError::NotRegular: return TEXT("not a regular file");
	case ESafeFileError::TooLarge:
		return FString::Printf(TEXT("%lld bytes, over the cap of %lld bytes"), static_cast<long long>(Size), static_cast<long long>(Cap));
	case ESafeFileError::Link: return TEXT("reached through a link");
	case ESafeFileError::Outside: return TEXT("outside its folder");
	case ESafeFileError::ReadOnly: return TEXT("read-only");
	case ESafeFileError::HardLinked: return TEXT("a file with more than one name (a hard link)");
	case ESafeFileError::Failed:
	default:
		return FromUtf8(std::string(strerror(SystemError != 0 ? SystemError : EIO)));
	}
}

namespace SafeFile
{
	FString MakeTemporaryName()
	{
		static std::atomic<int32> Counter{0};
		return FString::Printf(TEXT(".save-%d-%d.tmp"), static_cast<int32>(getpid()), Counter++);
	}

	bool IsTemporaryName(const FString& Name)
	{
		static const FString Prefix = TEXT(".save-");
		static const FString Suffix = TEXT(".tmp");
		if (!Name.StartsWith(Prefix, ESearchCase::CaseSensitive) || !Name.EndsWith(Suffix, ESearchCase::CaseSensitive))
		{
			return false;
		}
		const FString Middle = Name.Mid(Prefix.Len(), Name.Len() - Prefix.Len() - Suffix.Len());
		int32 Dash = INDEX_NONE;
		if (!Middle.FindChar(TEXT('-'), Dash) || Dash == 0 || Dash == Middle.Len() - 1)
		{
			return false;
		}
		for (int32 Index = 0; Index < Middle.Len(); ++Index)
		{
			const TCHAR Char = Middle[Index];
			if (Index != Dash && (Char < TEXT('0') || Char > TEXT('9')))
			{
				return false;
			}
		}
		return true;
	}

	FString RealPath(const FString& Path)
	{
		return FromUtf8(ResolveNative(KernelPath(Path)));
	}

	bool IsInside(const FString& Path, const FString& Folder)
	{
		const std::string Real = ResolveNative(KernelPath(Path));
		const std::string RealFolder = ResolveNative(KernelFolder(Folder));
		return !Real.empty() && !RealFolder.empty() && StartsWithFolder(Real, RealFolder);
	}

	FString FirstLinkBelow(const FString& Root, const FString& Folder)
	{
		TArray<FString> Names;
		Folder.Mid(Root.Len()).ParseIntoArray(Names, TEXT("/"), true);
		FString Walked = Root;
		for (const FString& Name : Names)
		{
			Walked += TEXT("/") + Name;
			struct stat Info;
			if (::lstat(KernelPath(Walked).c_str(), &Info) != 0)
			{
				return FString();
			}
			if (S_ISLNK(Info.st_mode))
			{
				return Walked;
			}
		}
		return FString();
	}

	bool IsReachedWithoutLinks(const FString& Path, const FString& Root)
	{
		const std::string Full = KernelPath(Path);
		const std::string FullRoot = KernelFolder(Root);
		std::vector<std::string> Names;
		const std::string RealRoot = ResolveNative(FullRoot);
		if (RealRoot.empty() || !NamesBelowRoot(FullRoot, Full, Names, nullptr))
		{
			return false;
		}
		std::string Expected = RealRoot;
		for (const std::string& Name : Names)
		{
			Expected += (Expected == "/" ? "" : "/") + Name;
		}
		return ResolveNative(Full) == Expected;
	}

	TUniquePtr<IFileHandle> OpenRead(const FString& Path, FSafeFileStatus* OutStatus, const FString& InsideFolder)
	{
		const int Fd = OpenReadDescriptor(Path, OutStatus, InsideFolder);
		return Fd >= 0 ? TUniquePtr<IFileHandle>(WrapFileDescriptor(Fd)) : nullptr;
	}

	bool ReadWindow(TArray<uint8>& Result, const FString& Path, int64 Offset, int64 MaxBytes, FSafeFileStatus* OutStatus,
		const FString& InsideFolder)
	{
		Result.Reset();
		FSafeFileStatus Status;
		const FScopedFd Fd(OpenReadDescriptor(Path, &Status, InsideFolder));
		if (OutStatus != nullptr)
		{
			*OutStatus = Status;
		}
		if (Fd.Fd < 0)
		{
			return false;
		}
		const int64 Available = std::max<int64>(0, Status.Size - std::max<int64>(Offset, 0));
		const int64 Wanted = std::min(Available, ClampCap(MaxBytes));
		Result.SetNumUninitialized(static_cast<int32>(Wanted));
		int64 Read = 0;
		if (!ReadAt(Fd.Fd, Result.GetData(), std::max<int64>(Offset, 0), Wanted, Read))
		{
			Result.Reset();
			return FailErrno(OutStatus);
		}
		Result.SetNum(static_cast<int32>(Read));
		return true;
	}

	bool LoadFileToArray(TArray<uint8>& Result, const FString& Path, int64 MaxBytes, FSafeFileStatus* OutStatus,
		const FString& InsideFolder)
	{
		Result.Reset();
		FSafeFileStatus Status;
		const FScopedFd Fd(OpenReadDescriptor(Path, &Status, InsideFolder));
		if (OutStatus != nullptr)
		{
			*OutStatus = Status;
		}
		if (Fd.Fd < 0)
		{
			return false;
		}
		const int64 Cap = ClampCap(MaxBytes);
		if (Status.Size > Cap)
		{
			if (OutStatus != nullptr)
			{
				OutStatus->Error = ESafeFileError::TooLarge;
				OutStatus->Cap = MaxBytes;
			}
			return false;
		}
		Result.SetNumUninitialized(static_cast<int32>(Status.Size));
		int64 Read = 0;
		if (!ReadAt(Fd.Fd, Result.GetData(), 0, Status.Size, Read))
		{
			Result.Reset();
			return FailErrno(OutStatus);
		}
		// A file that shrank meanwhile gives what it holds; one that grew gives no more than its size at the open.
		Result.SetNum(static_cast<int32>(Read));
		return true;
	}

	bool LoadFileToString(FString& Result, const FString& Path, int64 MaxBytes, FSafeFileStatus* OutStatus, const FString& InsideFolder)
	{
		TArray<uint8> Bytes;
		if (!LoadFileToArray(Bytes, Path, MaxBytes, OutStatus, InsideFolder))
		{
			Result.Empty();
			return false;
		}
		FFileHelper::BufferToString(Result, Bytes.GetData(), Bytes.Num());
		return true;
	}

	bool LoadFileToStringArray(TArray<FString>& Result, const FString& Path, int64 MaxBytes, FSafeFileStatus* OutStatus,
		const FString& InsideFolder)
	{
		Result.Reset();
		FString Text;
		if (!LoadFileToString(Text, Path, MaxBytes, OutStatus, InsideFolder))
		{
			return false;
		}
		SplitIntoLines(Text, Result);
		return true;
	}

	namespace
	{
		/**
		 * The checks of a write and its temporary file in Folder, written (and flushed with bSync);
		 * OutTemporary gets the file's name. Nothing is left behind on failure.
		 */
		bool WriteTemporaryIn(int Folder, const std::string& Name, const uint8* Data, int64 Size, std::string& OutTemporary, FSafeFileStatus* OutStatus,
			const FWriteOptions& Options)
		{
			struct stat Info;
			if (fstatat(Folder, Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) == 0)
			{
				if (S_ISDIR(Info.st_mode))
				{
					return Fail(OutStatus, ESafeFileError::NotRegular);
				}
				if (S_ISREG(Info.st_mode) && (Info.st_mode & S_IWUSR) == 0)
				{
					return Fail(OutStatus, ESafeFileError::ReadOnly);
				}
			}
			// A name already taken (a leftover of another process, or anything planted there) is never
			// opened: the next name is tried.
			FScopedFd File;
			for (int32 Attempt = 0; Attempt < 100 && File.Fd < 0; ++Attempt)
			{
				OutTemporary = ToUtf8(MakeTemporaryName());
				File.Fd = openat(Folder, OutTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Options.Mode);
				if (File.Fd < 0 && errno != EEXIST)
				{
					break;
				}
			}
			if (File.Fd < 0)
			{
				return FailErrno(OutStatus);
			}
			bool bWritten = WriteAll(File.Fd, Data, Size);
			int Error = bWritten ? 0 : errno;
			if (bWritten && Options.bSync && fsync(File.Fd) != 0)
			{
				bWritten = false;
				Error = errno;
			}
			if (close(File.Release()) != 0 && bWritten)
			{
				bWritten = false;
				Error = errno;
			}
			if (!bWritten)
			{
				unlinkat(Folder, OutTemporary.c_str(), 0);
				return Fail(OutStatus, ESafeFileError::Failed, Error);
			}
			return true;
		}
	}

	bool SaveFile(const FString& Path, const uint8* Data, int64 Size, FSafeFileStatus* OutStatus, const FWriteOptions& Options)
	{
		std::string Name;
		FScopedFd Folder(OpenParentFolder(Path, Options.Root, Name, OutStatus));
		if (Folder.Fd < 0)
		{
			return false;
		}
		std::string Temporary;
		if (!WriteTemporaryIn(Folder.Fd, Name, Data, Size, Temporary, OutStatus, Options))
		{
			return false;
		}
		if (renameat(Folder.Fd, Temporary.c_str(), Folder.Fd, Name.c_str()) != 0)
		{
			const int Error = errno;
			unlinkat(Folder.Fd, Temporary.c_str(), 0);
			return Fail(OutStatus, ESafeFileError::Failed, Error);
		}
		return true;
	}

	bool WriteTemporary(const FString& Path, const uint8* Data, int64 Size, FString& OutTemporary, FSafeFileStatus* OutStatus, const FWriteOptions& Options)
	{
		std::string Name;
		FScopedFd Folder(OpenParentFolder(Path, Options.Root, Name, OutStatus));
		if (Folder.Fd < 0)
		{
			return false;
		}
		std::string Temporary;
		if (!WriteTemporaryIn(Folder.Fd, Name, Data, Size, Temporary, OutStatus, Options))
		{
			return false;
		}
		OutTemporary = FromUtf8(Temporary);
		return true;
	}

	bool PutInPlace(const FString& Path, const FString& Temporary, FSafeFileStatus* OutStatus, const FString& Root)
	{
		std::string Name;
		FScopedFd Folder(OpenParentFolder(Path, Root, Name, OutStatus));
		if (Folder.Fd < 0)
		{
			return false;
		}
		if (!IsTemporaryName(Temporary))
		{
			return Fail(OutStatus, ESafeFileError::Failed, EINVAL);
		}
		if (renameat(Folder.Fd, ToUtf8(Temporary).c_str(), Folder.Fd, Name.c_str()) != 0)
		{
			return FailErrno(OutStatus);
		}
		return true;
	}

	void DiscardTemporary(const FString& Path, const FString& Temporary, const FString& Root)
	{
		std::string Name;
		FScopedFd Folder(OpenParentFolder(Path, Root, Name, nullptr));
		if (Folder.Fd >= 0 && IsTemporaryName(Temporary))
		{
			unlinkat(Folder.Fd, ToUtf8(Temporary).c_str(), 0);
		}
	}

	bool SyncFileSystemsOf(const TArray<FString>& Paths, FSafeFileStatus* OutStatus)
	{
		std::set<dev_t> Synced;
		std::set<std::string> Seen;
		for (const FString& Path : Paths)
		{
			std::string Name;
			std::string Folder;
			if (!SplitFileName(KernelPath(Path), Folder, Name) || !Seen.insert(Folder).second)
			{
				continue;
			}
			FScopedFd Fd(open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
			struct stat Info;
			if (Fd.Fd < 0 || fstat(Fd.Fd, &Info) != 0)
			{
				return FailErrno(OutStatus);
			}
			if (Synced.insert(Info.st_dev).second && syncfs(Fd.Fd) != 0)
			{
				return FailErrno(OutStatus);
			}
		}
		return true;
	}

	bool SaveStringToFile(const FString& Text, const FString& Path, FSafeFileStatus* OutStatus, const FWriteOptions& Options)
	{
		const std::string Bytes = ToUtf8(Text);
		return SaveFile(Path, reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int64>(Bytes.size()), OutStatus, Options);
	}

	TUniquePtr<IFileHandle> OpenAppend(const FString& Path, FSafeFileStatus* OutStatus, const FWriteOptions& Options)
	{
		const int Fd = OpenAppendDescriptor(Path, OutStatus, Options);
		return Fd >= 0 ? TUniquePtr<IFileHandle>(WrapFileDescriptor(Fd)) : nullptr;
	}

	namespace
	{
		/** The append of AppendToFile and AppendLinesToFile, on a line of its own when bOwnLine. */
		bool Append(const FString& Path, const uint8* Data, int64 Size, bool bOwnLine, FSafeFileStatus* OutStatus, const FWriteOptions& Options)
		{
			const FScopedFd Fd(OpenAppendDescriptor(Path, OutStatus, Options));
			if (Fd.Fd < 0)
			{
				return false;
			}
			struct stat Before;
			const bool bSizeKnown = fstat(Fd.Fd, &Before) == 0;
			uint8 Last = '\n';
			if (bOwnLine && bSizeKnown && Before.st_size > 0 && pread(Fd.Fd, &Last, 1, Before.st_size - 1) != 1)
			{
				return FailErrno(OutStatus);
			}
			static const uint8 LineEnd = '\n';
			if ((Last != '\n' && !WriteAll(Fd.Fd, &LineEnd, 1)) || !WriteAll(Fd.Fd, Data, Size) || (Options.bSync && fsync(Fd.Fd) != 0))
			{
				// What part of the bytes got in (a disk that filled up mid-way) is cut off again.
				const int Error = errno;
				if (bSizeKnown)
				{
					// Shortening a file takes no space; should it fail all the same, the caller still learns of the failed write.
					const int Cut = ftruncate(Fd.Fd, Before.st_size);
					(void)Cut;
				}
				return Fail(OutStatus, FromErrno(Error), Error);
			}
			return true;
		}
	}

	bool AppendToFile(const FString& Path, const uint8* Data, int64 Size, FSafeFileStatus* OutStatus, const FWriteOptions& Options)
	{
		return Append(Path, Data, Size, false, OutStatus, Options);
	}

	bool AppendLinesToFile(const FString& Path, const uint8* Data, int64 Size, FSafeFileStatus* OutStatus, const FWriteOptions& Options)
	{
		return Append(Path, Data, Size, true, OutStatus, Options);
	}

	bool DeleteFile(const FString& Path, FSafeFileStatus* OutStatus, const FString& Root, bool bEvenIfReadOnly)
	{
		std::string Name;
		FSafeFileStatus Status;
		FScopedFd Folder(OpenParentFolder(Path, Root, Name, &Status));
		if (Folder.Fd < 0)
		{
			// Nothing to delete where the folder is missing.
			if (Status.Error == ESafeFileError::Missing)
			{
				return true;
			}
			return Fail(OutStatus, Status.Error, Status.SystemError);
		}
		struct stat Info;
		if (fstatat(Folder.Fd, Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) != 0)
		{
			return errno == ENOENT ? true : FailErrno(OutStatus);
		}
		if (S_ISDIR(Info.st_mode))
		{
			return Fail(OutStatus, ESafeFileError::NotRegular);
		}
		if (!bEvenIfReadOnly && S_ISREG(Info.st_mode) && (Info.st_mode & S_IWUSR) == 0)
		{
			return Fail(OutStatus, ESafeFileError::ReadOnly);
		}
		if (unlinkat(Folder.Fd, Name.c_str(), 0) != 0 && errno != ENOENT)
		{
			return FailErrno(OutStatus);
		}
		return true;
	}

	bool MakeDirectories(const FString& Path, const FString& Root, uint32 Mode, TArray<FString>* OutCreated, FSafeFileStatus* OutStatus)
	{
		const std::string FullRoot = KernelFolder(Root);
		std::vector<std::string> Names;
		if (!NamesBelowRoot(FullRoot, KernelFolder(Path), Names, OutStatus))
		{
			return false;
		}
		if (Names.empty())
		{
			struct stat Info;
			return stat(FullRoot.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode) ? true : Fail(OutStatus, ESafeFileError::Missing);
		}
		FScopedFd Current(open(FullRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
		if (Current.Fd < 0)
		{
			return FailErrno(OutStatus);
		}
		std::string Made = FullRoot;
		for (const std::string& Name : Names)
		{
			Made += (Made == "/" ? "" : "/") + Name;
			if (mkdirat(Current.Fd, Name.c_str(), Mode) == 0)
			{
				if (OutCreated != nullptr)
				{
					OutCreated->Add(FromUtf8(Made));
				}
			}
			else if (errno != EEXIST)
			{
				return FailErrno(OutStatus);
			}
			const int Next = OpenChildFolder(Current.Fd, Name, OutStatus);
			if (Next < 0)
			{
				return false;
			}
			close(Current.Release());
			Current.Fd = Next;
		}
		return true;
	}

	bool ListFolder(const FString& Folder, TArray<FSafeFolderEntry>& OutEntries, FSafeFileStatus* OutStatus, const FString& Root)
	{
		OutEntries.Reset();
		const std::string Full = KernelFolder(Folder);
		int Fd = -1;
		if (Root.IsEmpty() || KernelFolder(Root) == Full)
		{
			Fd = open(Full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
			if (Fd < 0)
			{
				return FailErrno(OutStatus);
			}
		}
		else
		{
			std::vector<std::string> Names;
			if (!NamesBelowRoot(KernelFolder(Root), Full, Names, OutStatus))
			{
				return false;
			}
			Fd = OpenFolderBelow(KernelFolder(Root), Names, Names.size(), OutStatus);
			if (Fd < 0)
			{
				return false;
			}
		}
		DIR* Dir = fdopendir(Fd);
		if (Dir == nullptr)
		{
			close(Fd);
			return FailErrno(OutStatus);
		}
		std::vector<std::string> Names;
		while (dirent* Entry = readdir(Dir))
		{
			const std::string Name = Entry->d_name;
			if (Name != "." && Name != "..")
			{
				Names.push_back(Name);
			}
		}
		std::sort(Names.begin(), Names.end());
		for (const std::string& Name : Names)
		{
			struct stat Info;
			if (fstatat(dirfd(Dir), Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) != 0)
			{
				continue;
			}
			FSafeFolderEntry Entry;
			Entry.Name = FromUtf8(Name);
			Entry.bIsRegularFile = S_ISREG(Info.st_mode);
			Entry.bIsDirectory = S_ISDIR(Info.st_mode);
			Entry.bIsLink = S_ISLNK(Info.st_mode);
			Entry.Size = static_cast<int64>(Info.st_size);
			Entry.ModificationTime = FDateTime(UnixEpochTicks + static_cast<int64>(Info.st_mtim.tv_sec) * 10000000ll + Info.st_mtim.tv_nsec / 100);
			OutEntries.Add(MoveTemp(Entry));
		}
		closedir(Dir);
		return true;
	}
}
