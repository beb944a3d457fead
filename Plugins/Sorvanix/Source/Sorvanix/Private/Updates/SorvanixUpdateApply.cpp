// Applying an update: rename-aside swaps recorded in a journal, rollback, start-up clean-up.

#include "SorvanixUpdater.h"

#include "HAL/FileManager.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Misc/Char.h"
#include "Misc/Parse.h"
#include "Misc/ScopeLock.h"
#include "Shell/SorvanixProjectFile.h"
#include "UnrealEdMisc.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace SorvanixUpdater
{
	static FCriticalSection PluginDirOverrideLock;
	static FString PluginDirOverride;
	static std::atomic<int32> MovesBeforeFailure{-1};
	static TFunction<void()> BeforeStepHook;

	/** The journal's markers around one apply: "begin" with the number of staged files, then "end" or "rolledback". */
	static const TCHAR* const JournalBegin = TEXT("begin");
	static const TCHAR* const JournalEnd = TEXT("end");
	static const TCHAR* const JournalRolledBack = TEXT("rolledback");
	/** A folder the apply is about to create, and a swap it is about to make; both name their paths percent-encoded. */
	static const TCHAR* const JournalFolder = TEXT("folder");
	static const TCHAR* const JournalSwapTag = TEXT("swap");

	/** One apply as the journal tells it. Lines written before applies were marked form one group without a beginning. */
	struct FJournalApply
	{
		TArray<FUpdateSwap> Swaps;
		TArray<FString> CreatedFolders;
		bool bHasBegin = false;
		int32 FileCount = 0;
		bool bFinished = false;
		bool bRolledBack = false;
	};

	static FString BackupOf(const FString& LivePath)
	{
		return LivePath + TEXT(".old");
	}

	/**
	 * Where the live file goes aside: its ".old" name, or "<n>.old" when that is taken. A second
	 * install before the clean-up must not overwrite the first one's backup, which holds the original.
	 */
	static FString FreeBackupName(const FString& LivePath)
	{
		FString Backup = BackupOf(LivePath);
		for (int32 Number = 1; IFileManager::Get().FileExists(*Backup); ++Number)
		{
			Backup = FString::Printf(TEXT("%s.%d.old"), *LivePath, Number);
		}
		return Backup;
	}

	static bool IsInsideFolder(const FString& Path, const FString& Folder)
	{
		const FString FullPath = FPaths::ConvertRelativePathToFull(Path);
		return FullPath.StartsWith(FPaths::ConvertRelativePathToFull(Folder) + TEXT("/"), ESearchCase::IgnoreCase);
	}

	static void BeforeStep()
	{
		if (BeforeStepHook)
		{
			BeforeStepHook();
		}
	}

	static bool MoveFile(const FString& To, const FString& From)
	{
		BeforeStep();
		int32 Left = MovesBeforeFailure.load();
		while (Left >= 0)
		{
			if (Left == 0)
			{
				return false;
			}
			if (MovesBeforeFailure.compare_exchange_weak(Left, Left - 1))
			{
				break;
			}
		}
		return IFileManager::Get().Move(*To, *From, true, true);
	}

	/** The journal is read whole at start-up; no apply of a plugin writes anything near this. */
	static constexpr int64 MaxJournalBytes = int64(64) << 20;

	static SafeFile::FWriteOptions InsidePlugin(const FString& PluginDir)
	{
		SafeFile::FWriteOptions Options;
		Options.Root = PluginDir;
		return Options;
	}

	static bool AppendToJournal(const FString& PluginDir, const FString& Line)
	{
		return SafeFile::MakeDirectories(GetUpdateDir(PluginDir), PluginDir)
			&& SorvanixProjectFile::AppendText(GetJournalPath(PluginDir), Line + TEXT("\n"), InsidePlugin(PluginDir));
	}

	/** Whether Folder exists below the plugin folder and is reached from it without a link: nothing is written or removed through one. */
	static bool IsReachedInsidePlugin(const FString& Folder, const FString& PluginDir)
	{
		FString FullFolder = FPaths::ConvertRelativePathToFull(Folder);
		FString FullPlugin = FPaths::ConvertRelativePathToFull(PluginDir);
		FullFolder.RemoveFromEnd(TEXT("/"));
		FullPlugin.RemoveFromEnd(TEXT("/"));
		return FullFolder.Equals(FullPlugin, ESearchCase::CaseSensitive) || SafeFile::IsReachedWithoutLinks(Folder, PluginDir);
	}

	static bool IsControlCharacter(TCHAR Char)
	{
		return Char < 0x20 || Char == 0x7F;
	}

	/** A path as one journal field: "%" and control characters as "%XX", so no name can hold a field or line break. */
	static FString EncodeJournalPath(const FString& Path)
	{
		FString Encoded;
		Encoded.Reserve(Path.Len());
		for (const TCHAR Char : Path)
		{
			if (Char == TEXT('%') || IsControlCharacter(Char))
			{
				Encoded += FString::Printf(TEXT("%%%02X"), static_cast<uint32>(Char));
			}
			else
			{
				Encoded.AppendChar(Char);
			}
		}
		return Encoded;
	}

	/** The value of a hexadecimal digit, or -1 for any other character. */
	static int32 HexDigitValue(TCHAR Char)
	{
		return FChar::IsHexDigit(Char) ? FParse::HexDigit(Char) : -1;
	}

	static FString DecodeJournalPath(const FString& Field)
	{
		FString Decoded;
		Decoded.Reserve(Field.Len());
		for (int32 Index = 0; Index < Field.Len(); ++Index)
		{
			const int32 High = Index + 2 < Field.Len() && Field[Index] == TEXT('%') ? HexDigitValue(Field[Index + 1]) : -1;
			const int32 Low = High >= 0 ? HexDigitValue(Field[Index + 2]) : -1;
			if (Low >= 0)
			{
				Decoded.AppendChar(static_cast<TCHAR>(High * 16 + Low));
				Index += 2;
			}
			else
			{
				Decoded.AppendChar(Field[Index]);
			}
		}
		return Decoded;
	}

	/** Appends one swap to the journal before its file is moved: "1" or "0" for a live file, the path, the backup's path. */
	static bool JournalSwap(const FString& PluginDir, const FUpdateSwap& Swap)
	{
		return AppendToJournal(PluginDir, FString::Printf(TEXT("%s\t%d\t%s\t%s"), JournalSwapTag, Swap.bHadLive ? 1 : 0,
			*EncodeJournalPath(Swap.LivePath), *EncodeJournalPath(Swap.BackupPath)));
	}

	/** Reads one swap line: tagged and encoded, or the plain form that journals written by earlier versions hold. */
	static void ReadJournalSwap(const TArray<FString>& Fields, FJournalApply& Apply)
	{
		const bool bTagged = Fields[0] == JournalSwapTag;
		const int32 First = bTagged ? 1 : 0;
		if (Fields.Num() < First + 2 || Fields[First + 1].IsEmpty())
		{
			return;
		}
		const FString Live = bTagged ? DecodeJournalPath(Fields[First + 1]) : Fields[First + 1];
		FString Backup;
		if (Fields.Num() >= First + 3 && !Fields[First + 2].IsEmpty())
		{
			Backup = bTagged ? DecodeJournalPath(Fields[First + 2]) : Fields[First + 2];
		}
		Apply.Swaps.Add({Live, Fields[First] == TEXT("1"), Backup.IsEmpty() ? BackupOf(Live) : Backup});
	}

	/**
	 * The journal's applies in order. A line is acted on only once it is whole: a crash while
	 * appending leaves a last line without its end, which named a swap that never started.
	 */
	static TArray<FJournalApply> ReadJournal(const FString& PluginDir)
	{
		TArray<FJournalApply> Applies;
		FString Text;
		if (!SafeFile::LoadFileToString(Text, GetJournalPath(PluginDir), MaxJournalBytes, nullptr, PluginDir))
		{
			return Applies;
		}
		TArray<FString> Lines;
		Text.ParseIntoArray(Lines, TEXT("\n"), false);
		if (!Text.EndsWith(TEXT("\n")) && Lines.Num() > 0)
		{
			Lines.Pop();
		}
		for (const FString& Line : Lines)
		{
			TArray<FString> Fields;
			Line.ParseIntoArray(Fields, TEXT("\t"), false);
			if (Fields.Num() == 0)
			{
				continue;
			}
			if (Fields[0] == JournalBegin)
			{
				FJournalApply& Apply = Applies.AddDefaulted_GetRef();
				Apply.bHasBegin = true;
				Apply.FileCount = Fields.Num() >= 2 ? FCString::Atoi(*Fields[1]) : 0;
				continue;
			}
			if (Applies.Num() == 0)
			{
				Applies.AddDefaulted();
			}
			FJournalApply& Apply = Applies.Last();
			if (Fields[0] == JournalEnd)
			{
				Apply.bFinished = true;
			}
			else if (Fields[0] == JournalRolledBack)
			{
				Apply.bRolledBack = true;
			}
			else if (Fields[0] == JournalFolder)
			{
				if (Fields.Num() >= 2 && !Fields[1].IsEmpty())
				{
					Apply.CreatedFolders.Add(DecodeJournalPath(Fields[1]));
				}
			}
			else
			{
				ReadJournalSwap(Fields, Apply);
			}
		}
		return Applies;
	}

	static bool HasAnyFile(const FString& Folder)
	{
		bool bFound = false;
		IFileManager::Get().IterateDirectoryRecursively(*Folder,
			[&bFound](const TCHAR*, bool bIsDirectory)
			{
				bFound = !bIsDirectory;
				return !bFound;
			});
		return bFound;
	}

	/**
	 * An apply cut short after its last move: every staged file was moved into place (none is left
	 * in the staging folder, every swap of the count is recorded and its live file is there).
	 */
	static bool IsEveryNewFileInPlace(const FJournalApply& Apply, const FString& PluginDir)
	{
		if (!Apply.bHasBegin || Apply.Swaps.Num() != Apply.FileCount || HasAnyFile(FPaths::Combine(GetUpdateDir(PluginDir), TEXT("staged"))))
		{
			return false;
		}
		for (const FUpdateSwap& Swap : Apply.Swaps)
		{
			if (!IFileManager::Get().FileExists(*Swap.LivePath))
			{
				return false;
			}
		}
		return true;
	}

	static bool IsInsidePlugin(const FUpdateSwap& Swap, const FString& PluginDir)
	{
		if (IsInsideFolder(Swap.LivePath, PluginDir) && (Swap.BackupPath.IsEmpty() || IsInsideFolder(Swap.BackupPath, PluginDir))
			&& IsReachedInsidePlugin(FPaths::GetPath(Swap.LivePath), PluginDir)
			&& (Swap.BackupPath.IsEmpty() || IsReachedInsidePlugin(FPaths::GetPath(Swap.BackupPath), PluginDir)))
		{
			return true;
		}
		// The journal is only a file: a line naming anything outside the plugin is never acted on.
		UE_LOG(LogSorvanixUpdater, Warning, TEXT("Ignoring journal entry outside the plugin folder: %s"), *Swap.LivePath);
		return false;
	}

	/** After a finished apply: its backups go, except one whose live file is missing (then it may be the only copy). */
	static void RemoveBackups(const TArray<FUpdateSwap>& Swaps, int32& InOutRemoved, int32& InOutPreserved)
	{
		for (const FUpdateSwap& Swap : Swaps)
		{
			const FString& Backup = Swap.BackupPath;
			if (!Swap.bHadLive || !IFileManager::Get().FileExists(*Backup))
			{
				continue;
			}
			if (!IFileManager::Get().FileExists(*Swap.LivePath))
			{
				UE_LOG(LogSorvanixUpdater, Warning, TEXT("Preserving %s — live file missing, this .old may be the only copy."), *Backup);
				++InOutPreserved;
			}
			else if (SafeFile::DeleteFile(Backup, nullptr, FString(), true))
			{
				++InOutRemoved;
			}
		}
	}

	/** Whether a folder the journal names lies inside the plugin folder; no other folder is ever removed. */
	static bool IsFolderInsidePlugin(const FString& Folder, const FString& PluginDir)
	{
		if (IsInsideFolder(Folder, PluginDir) && IsReachedInsidePlugin(FPaths::GetPath(Folder), PluginDir))
		{
			return true;
		}
		UE_LOG(LogSorvanixUpdater, Warning, TEXT("Ignoring journal folder outside the plugin folder: %s"), *Folder);
		return false;
	}

	/**
	 * Creates the folders above a live file that do not exist yet, outermost first, each recorded
	 * (list and journal) before it is made, so that a roll-back, here or after a crash, removes them.
	 */
	static bool CreateLiveFolders(const FString& LivePath, const FString& PluginDir, TArray<FString>& CreatedFolders, FString& OutError)
	{
		TArray<FString> Missing;
		for (FString Folder = FPaths::GetPath(LivePath); IsInsideFolder(Folder, PluginDir) && !IFileManager::Get().DirectoryExists(*Folder);
			 Folder = FPaths::GetPath(Folder))
		{
			Missing.Insert(Folder, 0);
		}
		for (const FString& Folder : Missing)
		{
			if (!AppendToJournal(PluginDir, FString::Printf(TEXT("%s\t%s"), JournalFolder, *EncodeJournalPath(Folder))))
			{
				OutError = FString::Printf(TEXT("Could not record the creation of %s"), *Folder);
				return false;
			}
			CreatedFolders.Add(Folder);
			if (!SafeFile::MakeDirectories(Folder, PluginDir))
			{
				OutError = FString::Printf(TEXT("Could not create the folder %s"), *Folder);
				return false;
			}
		}
		return true;
	}

	/** Applies one staged file; the swap and its new folders are recorded (list and journal) before anything changes. */
	static bool VisitStagedFile(const FString& File, const FString& StagedDir, const FString& PluginDir, TArray<FUpdateSwap>& Swaps,
		TArray<FString>& CreatedFolders, FString& OutError)
	{
		FString Rel = File;
		FPaths::MakePathRelativeTo(Rel, *(StagedDir + TEXT("/")));
		const FString Target = StripPluginPrefix(Rel);
		if (!IsSafeRelativePath(Target))
		{
			OutError = FString::Printf(TEXT("Refusing unsafe staged path: %s"), *Rel);
			return false;
		}
		const FString Live = FPaths::ConvertRelativePathToFull(FPaths::Combine(PluginDir, Target));
		if (!IsInsideFolder(Live, PluginDir))
		{
			OutError = FString::Printf(TEXT("Refusing to write outside plugin dir: %s"), *Live);
			return false;
		}
		if (IsInsideFolder(Live, GetUpdateDir(PluginDir)))
		{
			OutError = FString::Printf(TEXT("Refusing to write into the updater's own folder: %s"), *Live);
			return false;
		}
		if (!CreateLiveFolders(Live, PluginDir, CreatedFolders, OutError))
		{
			return false;
		}
		if (!IsReachedInsidePlugin(FPaths::GetPath(Live), PluginDir))
		{
			OutError = FString::Printf(TEXT("Refusing to write through a link: %s"), *Live);
			return false;
		}
		const bool bHadLive = IFileManager::Get().FileExists(*Live);
		const FUpdateSwap Swap{Live, bHadLive, bHadLive ? FreeBackupName(Live) : FString()};
		if (!JournalSwap(PluginDir, Swap))
		{
			OutError = FString::Printf(TEXT("Could not record the swap of %s"), *Live);
			return false;
		}
		Swaps.Add(Swap);
		return ApplyFileSwap(File, Live, Swap.BackupPath, OutError);
	}
}

FString SorvanixUpdater::GetPluginBaseDir()
{
	{
		FScopeLock Lock(&PluginDirOverrideLock);
		if (!PluginDirOverride.IsEmpty())
		{
			return PluginDirOverride;
		}
	}
	const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Sorvanix"));
	return Plugin.IsValid() ? FPaths::ConvertRelativePathToFull(Plugin->GetBaseDir()) : FString();
}

void SorvanixUpdater::SetPluginBaseDirForTesting(const FString& Dir)
{
	FScopeLock Lock(&PluginDirOverrideLock);
	PluginDirOverride = Dir.IsEmpty() ? Dir : FPaths::ConvertRelativePathToFull(Dir);
}

void SorvanixUpdater::FailMoveAfterForTesting(int32 Moves)
{
	MovesBeforeFailure.store(Moves);
}

void SorvanixUpdater::SetBeforeApplyStepHookForTesting(TFunction<void()> Hook)
{
	BeforeStepHook = MoveTemp(Hook);
}

bool SorvanixUpdater::IsSourceCheckout(const FString& PluginDir)
{
	FString Dir = FPaths::ConvertRelativePathToFull(PluginDir);
	while (!Dir.IsEmpty())
	{
		const FString Git = FPaths::Combine(Dir, TEXT(".git"));
		if (IFileManager::Get().DirectoryExists(*Git) || IFileManager::Get().FileExists(*Git))
		{
			return true;
		}
		const FString Parent = FPaths::GetPath(Dir);
		if (Parent == Dir || Dir == TEXT("/"))
		{
			break;
		}
		Dir = Parent;
	}
	return false;
}

FString SorvanixUpdater::GetUpdateDir(const FString& PluginDir)
{
	return FPaths::Combine(PluginDir, TEXT("Intermediate"), TEXT("Update"));
}

void SorvanixUpdater::RemoveInstallLeftovers(const FString& PluginDir)
{
	const FString UpdateDir = GetUpdateDir(PluginDir);
	if (!IFileManager::Get().DirectoryExists(*UpdateDir))
	{
		return;
	}
	if (!SafeFile::IsReachedWithoutLinks(UpdateDir, PluginDir))
	{
		UE_LOG(LogSorvanixUpdater, Warning, TEXT("Not cleaning %s: it is reached through a link"), *UpdateDir);
		return;
	}
	const FString Staged = FPaths::Combine(UpdateDir, TEXT("staged"));
	if (!RemoveTree(Staged))
	{
		UE_LOG(LogSorvanixUpdater, Warning, TEXT("Could not remove all of %s"), *Staged);
	}
	SafeFile::DeleteFile(FPaths::Combine(UpdateDir, TEXT("pending.zip")), nullptr, PluginDir, true);
}

namespace SorvanixUpdater
{
	static constexpr int OpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

	/**
	 * Some entry of the open folder other than "." and "..", and whether it is a folder itself (seen
	 * without following a link); false when the folder is empty or cannot be read.
	 */
	static bool FirstEntry(int Folder, std::string& OutName, bool& bOutIsFolder)
	{
		const int Listing = dup(Folder);
		DIR* Dir = Listing >= 0 ? fdopendir(Listing) : nullptr;
		if (Dir == nullptr)
		{
			if (Listing >= 0)
			{
				close(Listing);
			}
			return false;
		}
		rewinddir(Dir);
		bool bFound = false;
		while (const dirent* Entry = readdir(Dir))
		{
			if (std::strcmp(Entry->d_name, ".") != 0 && std::strcmp(Entry->d_name, "..") != 0)
			{
				struct stat Info;
				OutName = Entry->d_name;
				bOutIsFolder = fstatat(Folder, Entry->d_name, &Info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(Info.st_mode);
				bFound = true;
				break;
			}
		}
		closedir(Dir);
		return bFound;
	}
}

bool SorvanixUpdater::RemoveTree(const FString& Folder)
{
	int Current = open(TCHAR_TO_UTF8(*Folder), OpenFolderFlags);
	if (Current < 0)
	{
		return errno == ENOENT;
	}
	// The names walked down, so that each emptied folder is removed from its parent; only one folder
	// is open at a time, however deep the tree.
	TArray<std::string> Names;
	bool bOk = true;
	while (Current >= 0)
	{
		std::string Name;
		bool bIsFolder = false;
		if (FirstEntry(Current, Name, bIsFolder))
		{
			if (!bIsFolder)
			{
				if (unlinkat(Current, Name.c_str(), 0) != 0)
				{
					bOk = false;
					break;
				}
				continue;
			}
			const int Child = openat(Current, Name.c_str(), OpenFolderFlags);
			if (Child < 0)
			{
				bOk = false;
				break;
			}
			close(Current);
			Current = Child;
			Names.Add(MoveTemp(Name));
			continue;
		}
		if (Names.IsEmpty())
		{
			close(Current);
			Current = -1;
			break;
		}
		// Empty: up to the parent this walk came from (no link was followed on the way down).
		const int Parent = openat(Current, "..", OpenFolderFlags);
		close(Current);
		Current = Parent;
		if (Current < 0 || unlinkat(Current, Names.Pop().c_str(), AT_REMOVEDIR) != 0)
		{
			bOk = false;
			break;
		}
	}
	if (Current >= 0)
	{
		close(Current);
	}
	return bOk && rmdir(TCHAR_TO_UTF8(*Folder)) == 0;
}

FString SorvanixUpdater::GetJournalPath(const FString& PluginDir)
{
	return FPaths::Combine(GetUpdateDir(PluginDir), TEXT("apply-journal.txt"));
}

bool SorvanixUpdater::IsInUpdaterFolder(const FString& RelativePath)
{
	// Judged as a full path under a stand-in root, so "./", "//" and letter case cannot slip past.
	const FString Root = TEXT("/plugin");
	FString Full = FPaths::ConvertRelativePathToFull(Root, StripPluginPrefix(RelativePath));
	FPaths::RemoveDuplicateSlashes(Full);
	const FString UpdateDir = GetUpdateDir(Root);
	return Full.Equals(UpdateDir, ESearchCase::IgnoreCase) || Full.StartsWith(UpdateDir + TEXT("/"), ESearchCase::IgnoreCase);
}

FString SorvanixUpdater::StripPluginPrefix(FString Path)
{
	Path.ReplaceInline(TEXT("\\"), TEXT("/"));
	Path.RemoveFromStart(TEXT("Sorvanix/"), ESearchCase::IgnoreCase);
	return Path;
}

bool SorvanixUpdater::ApplyFileSwap(const FString& StagedFile, const FString& LivePath, const FString& BackupPath, FString& OutError)
{
	if (IFileManager::Get().FileExists(*LivePath) && !MoveFile(BackupPath.IsEmpty() ? BackupOf(LivePath) : BackupPath, LivePath))
	{
		OutError = FString::Printf(TEXT("Could not rename live file aside: %s"), *LivePath);
		return false;
	}
	if (!MoveFile(LivePath, StagedFile))
	{
		OutError = FString::Printf(TEXT("Could not move staged file into place: %s -> %s"), *StagedFile, *LivePath);
		return false;
	}
	return true;
}

void SorvanixUpdater::RollbackSwaps(const TArray<FUpdateSwap>& Swaps, const TArray<FString>& CreatedFolders)
{
	for (int32 Index = Swaps.Num() - 1; Index >= 0; --Index)
	{
		const FUpdateSwap& Swap = Swaps[Index];
		const FString Backup = Swap.BackupPath.IsEmpty() ? BackupOf(Swap.LivePath) : Swap.BackupPath;
		if (!Swap.bHadLive)
		{
			SafeFile::DeleteFile(Swap.LivePath, nullptr, FString(), true);
		}
		else if (IFileManager::Get().FileExists(*Backup))
		{
			// A live file whose move aside never happened is still the old one and stays.
			SafeFile::DeleteFile(Swap.LivePath, nullptr, FString(), true);
			IFileManager::Get().Move(*Swap.LivePath, *Backup, true, true);
		}
	}
	// Deepest first; a folder that holds anything (someone else's file) stays.
	for (int32 Index = CreatedFolders.Num() - 1; Index >= 0; --Index)
	{
		IFileManager::Get().DeleteDirectory(*CreatedFolders[Index], false, false);
	}
}

bool SorvanixUpdater::ApplyStagedFiles(const FString& StagedDir, const FString& PluginDir, FString& OutError)
{
	TArray<FString> Files;
	if (!IFileManager::Get().IterateDirectoryRecursively(*StagedDir,
			[&Files](const TCHAR* Path, bool bIsDirectory)
			{
				if (!bIsDirectory)
				{
					Files.Add(Path);
				}
				return true;
			}))
	{
		OutError = TEXT("Could not enumerate staged files.");
		return false;
	}
	// The libraries go last, so that a failure before them leaves the running binaries untouched.
	TArray<FString> Ordered = Files.FilterByPredicate([](const FString& F) { return !F.Contains(TEXT("/Binaries/"), ESearchCase::IgnoreCase); });
	Ordered.Append(Files.FilterByPredicate([](const FString& F) { return F.Contains(TEXT("/Binaries/"), ESearchCase::IgnoreCase); }));

	// The journal tells the next start-up whether this apply finished: one cut short by a crash is undone then.
	if (!AppendToJournal(PluginDir, FString::Printf(TEXT("%s\t%d"), JournalBegin, Ordered.Num())))
	{
		OutError = TEXT("Could not start the update journal.");
		return false;
	}
	TArray<FUpdateSwap> Swaps;
	TArray<FString> CreatedFolders;
	for (const FString& File : Ordered)
	{
		if (!VisitStagedFile(File, StagedDir, PluginDir, Swaps, CreatedFolders, OutError))
		{
			UE_LOG(LogSorvanixUpdater, Warning, TEXT("Apply failed mid-stream — rolling back %d swap(s)."), Swaps.Num());
			RollbackSwaps(Swaps, CreatedFolders);
			AppendToJournal(PluginDir, JournalRolledBack);
			return false;
		}
	}
	BeforeStep();
	if (!AppendToJournal(PluginDir, JournalEnd))
	{
		UE_LOG(LogSorvanixUpdater, Warning, TEXT("Could not record the end of the apply — rolling back %d swap(s)."), Swaps.Num());
		RollbackSwaps(Swaps, CreatedFolders);
		OutError = TEXT("Could not record the end of the update in its journal.");
		return false;
	}
	return true;
}

void SorvanixUpdater::CleanupPendingUpdate()
{
	const FString PluginDir = GetPluginBaseDir();
	if (PluginDir.IsEmpty() || IsSourceCheckout(PluginDir))
	{
		return;
	}
	// Only the backups of finished applies are removed: any other ".old" file may be someone's only copy.
	int32 Removed = 0;
	int32 Preserved = 0;
	for (FJournalApply& Apply : ReadJournal(PluginDir))
	{
		Apply.Swaps.RemoveAll([&PluginDir](const FUpdateSwap& Swap) { return !IsInsidePlugin(Swap, PluginDir); });
		Apply.CreatedFolders.RemoveAll([&PluginDir](const FString& Folder) { return !IsFolderInsidePlugin(Folder, PluginDir); });
		if (Apply.bRolledBack)
		{
			continue;
		}
		if (Apply.bHasBegin && !Apply.bFinished)
		{
			if (!IsEveryNewFileInPlace(Apply, PluginDir))
			{
				// Cut short (the editor was killed): half old, half new files would not work together.
				UE_LOG(LogSorvanixUpdater, Warning, TEXT("An update was interrupted while it was applied — rolling back %d swap(s)."), Apply.Swaps.Num());
				RollbackSwaps(Apply.Swaps, Apply.CreatedFolders);
				continue;
			}
			UE_LOG(LogSorvanixUpdater, Log, TEXT("An interrupted update had moved every file into place; it is kept."));
		}
		RemoveBackups(Apply.Swaps, Removed, Preserved);
	}
	// The staging folder is looked at above: it tells a complete apply from one cut short.
	RemoveInstallLeftovers(PluginDir);
	SafeFile::DeleteFile(GetJournalPath(PluginDir), nullptr, PluginDir, true);
	if (Removed > 0 || Preserved > 0)
	{
		UE_LOG(LogSorvanixUpdater, Log, TEXT("Cleanup: removed %d post-update .old files, preserved %d (live missing)."), Removed, Preserved);
	}
}

bool SorvanixUpdater::RestartEditor()
{
	return FUnrealEdMisc::Get().RestartEditor(true);
}
