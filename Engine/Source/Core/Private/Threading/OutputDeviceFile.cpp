#include "Misc/OutputDeviceFile.h"
#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformOutputDevices.h"
#include "Misc/App.h"
#include "Misc/DateTime.h"
#include "Misc/GameThread.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"

#include <sys/stat.h>

namespace
{
	FString DefaultLogFilename()
	{
		FString ProjectName = FApp::GetProjectName();
		if (ProjectName.IsEmpty())
		{
			// No project open: the log is named after the program.
			ProjectName = FPlatformProcess::ExecutableName(true);
		}
		return FPaths::ConvertRelativePathToFull(FPaths::ProjectLogDir() / (ProjectName + TEXT(".log")));
	}

	/** The project folder when the file lies inside it, so that its writes stay there; empty otherwise. */
	FString ProjectRootOf(const FString& Filename)
	{
		const FString Project = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
		const FString Root = Project.EndsWith(TEXT("/")) ? Project.LeftChop(1) : Project;
		return !Root.IsEmpty() && Filename.StartsWith(Root + TEXT("/"), ESearchCase::CaseSensitive) ? Root : FString();
	}

	/** Why the log's folder could not be made: the link on the way named, when that was the cause. */
	FString DescribeFolderFailure(const FSafeFileStatus& Status, const FString& Root, const FString& Folder)
	{
		const FString Link = Status.Error == ESafeFileError::Link ? SafeFile::FirstLinkBelow(Root, Folder) : FString();
		if (!Link.IsEmpty())
		{
			return Link + TEXT(" is a link");
		}
		return Status.IsOk() ? FString(TEXT("its folder cannot be made")) : Status.Describe();
	}

	FString LocalStamp()
	{
		return FDateTime::Now().ToString(TEXT("%m/%d/%y %H:%M:%S"));
	}

	void WriteUtf8(IFileHandle& File, const FString& Text)
	{
		FTCHARToUTF8 Converted(*Text);
		File.Write(reinterpret_cast<const uint8*>(Converted.Get()), Converted.Length());
	}
}

FOutputDeviceFile::FOutputDeviceFile(const TCHAR* InFilename, bool bInDisableBackup, bool bInAppendIfExists)
	: bDisableBackup(bInDisableBackup)
	, bAppendIfExists(bInAppendIfExists)
{
	Filename = (InFilename != nullptr && InFilename[0] != 0) ? FPaths::ConvertRelativePathToFull(FString(InFilename)) : DefaultLogFilename();
}

FOutputDeviceFile::~FOutputDeviceFile()
{
	TearDown();
}

bool FOutputDeviceFile::IsOpened() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return File != nullptr;
}

bool FOutputDeviceFile::OpenIfNeeded()
{
	if (File != nullptr)
	{
		return true;
	}
	if (bDead)
	{
		return false;
	}
	// The project's log stays in the project: no folder between the project and the log may be a
	// link, so a linked "Saved" or "Saved/Logs" can neither take the log (and what it quotes) out nor
	// have a file there renamed aside.
	const FString Root = ProjectRootOf(Filename);
	const FString Folder = FPaths::GetPath(Filename);
	FSafeFileStatus Status;
	const bool bFolderMade = Root.IsEmpty() ? IFileManager::Get().MakeDirectory(*Folder, true) : SafeFile::MakeDirectories(Folder, Root, 0755, nullptr, &Status);
	if (!bFolderMade)
	{
		return GiveUp(DescribeFolderFailure(Status, Root, Folder));
	}
	IFileManager& FileManager = IFileManager::Get();
	if (!bAppendIfExists && !bDisableBackup && FileManager.FileExists(*Filename))
	{
		// The previous run's log is kept, named after the time it was last written.
		const FString Stamp = FileManager.GetTimeStamp(*Filename).ToString();
		const FString Backup = Folder / (FPaths::GetBaseFilename(Filename) + TEXT("-backup-") + Stamp + FPaths::GetExtension(Filename, true));
		FileManager.Move(*Backup, *Filename, true);
	}
	// A new log replaces whatever held its name (a link is removed, not written through); a FIFO or
	// link put there is never opened, so it can neither hold the start nor lead the log elsewhere.
	if (!bAppendIfExists)
	{
		SafeFile::DeleteFile(Filename, nullptr, Root, true);
	}
	// The log may quote what services answered: readable by its owner only.
	SafeFile::FWriteOptions Options;
	Options.Mode = 0600;
	Options.Root = Root;
	File = SafeFile::OpenAppend(Filename, &Status, Options);
	if (File == nullptr)
	{
		return GiveUp(Status.Describe());
	}
	WriteUtf8(*File, FString(TEXT("Log file open, ")) + LocalStamp() + TEXT("\n"));
	return true;
}

bool FOutputDeviceFile::GiveUp(const FString& Reason)
{
	// One failed attempt is enough; a log that cannot be written must not retry per line.
	bDead = true;
	OpenFailure = Reason;
	return false;
}

FString FOutputDeviceFile::GetOpenFailure() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return OpenFailure;
}

FString FOutputDeviceFile::FormatLogLine(ELogVerbosity::Type Verbosity, const FName& Category, const TCHAR* Message)
{
	const FDateTime Now = FDateTime::UtcNow();
	FString Line = FString::Printf(TEXT("[%04d.%02d.%02d-%02d.%02d.%02d:%03d][%3d]"),
		Now.GetYear(), Now.GetMonth(), Now.GetDay(), Now.GetHour(), Now.GetMinute(), Now.GetSecond(), Now.GetMillisecond(),
		static_cast<int32>(GFrameCounter.load() % 1000));
	if (!Category.IsNone())
	{
		Line += Category.ToString();
		Line += TEXT(": ");
		const ELogVerbosity::Type Level = static_cast<ELogVerbosity::Type>(Verbosity & ELogVerbosity::VerbosityMask);
		if (Level != ELogVerbosity::Log)
		{
			Line += ToString(Level);
			Line += TEXT(": ");
		}
	}
	Line += Message != nullptr ? Message : TEXT("");
	return Line;
}

void FOutputDeviceFile::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	const FString Line = FormatLogLine(Verbosity, Category, V) + TEXT("\n");
	std::lock_guard<std::mutex> Guard(Mutex);
	if (!OpenIfNeeded())
	{
		return;
	}
	WriteUtf8(*File, Line);
}

void FOutputDeviceFile::Flush()
{
	// Every line is written straight to the file: nothing is held back to flush.
	std::lock_guard<std::mutex> Guard(Mutex);
}

void FOutputDeviceFile::TearDown()
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (File != nullptr)
	{
		WriteUtf8(*File, FString(TEXT("Log file closed, ")) + LocalStamp() + TEXT("\n"));
		File.Reset();
	}
	bDead = true;
}

namespace
{
	std::mutex GLogDeviceMutex;
	FOutputDeviceFile* GLogDevice = nullptr;
}

FString FGenericPlatformOutputDevices::GetAbsoluteLogFilename()
{
	std::lock_guard<std::mutex> Guard(GLogDeviceMutex);
	return GLogDevice != nullptr ? GLogDevice->GetFilename() : DefaultLogFilename();
}

FOutputDevice* FGenericPlatformOutputDevices::GetLog()
{
	std::lock_guard<std::mutex> Guard(GLogDeviceMutex);
	if (GLogDevice == nullptr)
	{
		// Lives for the whole process: the log may be written until the very end.
		GLogDevice = new FOutputDeviceFile();
	}
	return GLogDevice;
}
