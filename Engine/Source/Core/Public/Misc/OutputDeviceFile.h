#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "Misc/OutputDevice.h"
#include "Templates/UniquePtr.h"

#include <mutex>

/**
 * Writes log lines to a file, one per line:
 * "[2026.12.12-13.10.27:123][  0]LogCategory: Warning: message" (UTC time, frame counter modulo
 * 1000, the verbosity word left out for Log). Opening an existing file moves it aside to
 * "<Name>-backup-<its time stamp>.<ext>" unless backups are disabled. Every line is flushed. A file
 * inside the project is reached from the project folder through no link, or not written at all.
 */
class FOutputDeviceFile : public FOutputDevice
{
public:
	/** InFilename null or empty: the project log, FPaths::ProjectLogDir()/<Project>.log. */
	explicit FOutputDeviceFile(const TCHAR* InFilename = nullptr, bool bDisableBackup = false, bool bAppendIfExists = false);
	~FOutputDeviceFile() override;

	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;
	void Flush() override;
	void TearDown() override;

	bool CanBeUsedOnAnyThread() const override
	{
		return true;
	}

	bool CanBeUsedOnMultipleThreads() const override
	{
		return true;
	}

	/** The file's absolute name. */
	const FString& GetFilename() const
	{
		return Filename;
	}

	/** True once the file is open for writing. */
	bool IsOpened() const;

	/** Why the file could not be opened ("a link", ...); empty while nothing failed. */
	FString GetOpenFailure() const;

	/** One log line as the file holds it, without the line end. */
	static FString FormatLogLine(ELogVerbosity::Type Verbosity, const FName& Category, const TCHAR* Message);

private:
	bool OpenIfNeeded();
	/** Marks the file as not to be tried again, for Reason; false. */
	bool GiveUp(const FString& Reason);

	mutable std::mutex Mutex;
	FString Filename;
	TUniquePtr<IFileHandle> File;
	bool bDisableBackup;
	bool bAppendIfExists;
	bool bDead = false;
	FString OpenFailure;
};
