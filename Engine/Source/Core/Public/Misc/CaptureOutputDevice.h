#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Misc/OutputDevice.h"

#include <mutex>

/** One line a capture device received. */
struct FCapturedLogLine
{
	FName Category;
	ELogVerbosity::Type Verbosity = ELogVerbosity::Log;
	FString Text;
};

/** Keeps every line it receives, for tests; thread-safe. */
class FCaptureOutputDevice : public FOutputDevice
{
public:
	/** bInAnyThread: whether the log may call it on the logging thread. */
	explicit FCaptureOutputDevice(bool bInAnyThread = true)
		: bAnyThread(bInAnyThread)
	{
	}

	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;

	bool CanBeUsedOnAnyThread() const override
	{
		return bAnyThread;
	}

	bool CanBeUsedOnMultipleThreads() const override
	{
		return bAnyThread;
	}

	TArray<FCapturedLogLine> GetLines() const;

	/** Number of received lines whose text contains Text (case-sensitive). */
	int32 CountContaining(const FString& Text) const;

	void Clear();

private:
	mutable std::mutex Mutex;
	TArray<FCapturedLogLine> Lines;
	bool bAnyThread;
};
