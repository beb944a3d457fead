#pragma once

#include "CoreTypes.h"
#include "Misc/OutputDevice.h"

#include <mutex>

/** Echoes log lines to standard output in the log file's format. */
class FConsoleOutputDevice : public FOutputDevice
{
public:
	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;
	void Flush() override;

	bool CanBeUsedOnAnyThread() const override
	{
		return true;
	}

	bool CanBeUsedOnMultipleThreads() const override
	{
		return true;
	}

private:
	std::mutex Mutex;
};
