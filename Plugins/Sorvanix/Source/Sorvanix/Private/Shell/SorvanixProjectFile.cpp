/*
 * Reads and writes files under the project folder through SafeFile, with the project directory's
 * full path as the root. Save makes any missing folders, closes the folder with chmod for
 * owner-only files, then writes the whole file, turning a failed status into a readable reason.
 * LoadOwnBytes first checks that the folder is reached without links, then reads with that folder
 * as the root; LoadOwnText decodes the same bytes as text.
 */
#include "Shell/SorvanixProjectFile.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <cerrno>
#include <sys/stat.h>

namespace SorvanixProjectFile
{
	FString GetRoot()
	{
		return FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
	}

	bool WriteText(const FString& Path, const FString& Text, const SafeFile::FWriteOptions& Options, FSafeFileStatus* OutStatus)
	{
		return SafeFile::SaveStringToFile(Text, Path, OutStatus, Options);
	}

	bool AppendText(const FString& Path, const FString& Text, const SafeFile::FWriteOptions& Options, FSafeFileStatus* OutStatus, bool bWholeLines)
	{
		// Data points into Bytes, so Bytes must stay alive until the append returns; the length
		// passed is the UTF-8 byte count, not the character count.
		const FTCHARToUTF8 Bytes(*Text);
		const uint8* const Data = reinterpret_cast<const uint8*>(Bytes.Get());
		return bWholeLines ? SafeFile::AppendLinesToFile(Path, Data, Bytes.Length(), OutStatus, Options) : SafeFile::AppendToFile(Path, Data, Bytes.Length(), OutStatus, Options);
	}

	static bool Save(const FString& Path, const FString& Text, bool bOwnerOnly, FString* OutReason)
	{
		SafeFile::FWriteOptions Options;
		Options.Root = GetRoot();
		Options.Mode = bOwnerOnly ? 0600 : 0644;
		FSafeFileStatus Status;
		const FString Folder = FPaths::GetPath(Path);
		// Status is shared by every step, and each later step runs only while bSaved holds, so
		// OutReason describes the first failure.
		bool bSaved = SafeFile::MakeDirectories(Folder, Options.Root, bOwnerOnly ? 0700 : 0755, nullptr, &Status);
		// A folder made earlier, by an older version or by hand, is closed as well; it was reached
		// through no link just now.
		if (bSaved && bOwnerOnly && chmod(TCHAR_TO_UTF8(*Folder), 0700) != 0)
		{
			Status.Error = ESafeFileError::Failed;
			Status.SystemError = errno;
			bSaved = false;
		}
		// The write is skipped when the folder step failed, which keeps that step's Status intact.
		bSaved = bSaved && WriteText(Path, Text, Options, &Status);
		if (!bSaved && OutReason != nullptr)
		{
			*OutReason = Status.Describe();
		}
		return bSaved;
	}

	bool SaveText(const FString& Path, const FString& Text, FString* OutReason)
	{
		return Save(Path, Text, false, OutReason);
	}

	bool SaveOwnerOnlyText(const FString& Path, const FString& Text, FString* OutReason)
	{
		return Save(Path, Text, true, OutReason);
	}

	bool LoadText(const FString& Path, int64 MaxBytes, FString& OutText, FSafeFileStatus* OutStatus)
	{
		return SafeFile::LoadFileToString(OutText, Path, MaxBytes, OutStatus, GetRoot());
	}

	bool LoadOwnBytes(const FString& Path, int64 MaxBytes, TArray<uint8>& OutBytes, FSafeFileStatus* OutStatus)
	{
		OutBytes.Reset();
		// A missing folder is left to the read, which names the file missing.
		const FString Folder = FPaths::GetPath(Path);
		// Refused as Link only when the folder exists but cannot be reached without links. A
		// folder whose real path is empty does not exist, so it falls through to the read.
		if (!SafeFile::IsReachedWithoutLinks(Folder, GetRoot()) && !SafeFile::RealPath(Folder).IsEmpty())
		{
			if (OutStatus != nullptr)
			{
				*OutStatus = FSafeFileStatus();
				OutStatus->Error = ESafeFileError::Link;
			}
			return false;
		}
		// Using the folder itself as the root confines the file to that folder, not merely to the
		// project.
		return SafeFile::LoadFileToArray(OutBytes, Path, MaxBytes, OutStatus, Folder);
	}

	bool LoadOwnText(const FString& Path, int64 MaxBytes, FString& OutText, FSafeFileStatus* OutStatus)
	{
		TArray<uint8> Bytes;
		OutText.Empty();
		if (!LoadOwnBytes(Path, MaxBytes, Bytes, OutStatus))
		{
			return false;
		}
		FFileHelper::BufferToString(OutText, Bytes.GetData(), Bytes.Num());
		return true;
	}
}
