#include "Shell/SorvanixProjectFile.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

namespace SorvanixProjectFile
{
	FString GetRoot()
	{
		return FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
	}

	bool SaveText(const FString& Path, const FString& Text, FString* OutReason)
	{
		SafeFile::FWriteOptions Options;
		Options.Root = GetRoot();
		FSafeFileStatus Status;
		const bool bSaved = SafeFile::MakeDirectories(FPaths::GetPath(Path), Options.Root, 0755, nullptr, &Status)
			&& SafeFile::SaveStringToFile(Text, Path, &Status, Options);
		if (!bSaved && OutReason != nullptr)
		{
			*OutReason = Status.Describe();
		}
		return bSaved;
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
		if (!SafeFile::IsReachedWithoutLinks(Folder, GetRoot()) && !SafeFile::RealPath(Folder).IsEmpty())
		{
			if (OutStatus != nullptr)
			{
				*OutStatus = FSafeFileStatus();
				OutStatus->Error = ESafeFileError::Link;
			}
			return false;
		}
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
