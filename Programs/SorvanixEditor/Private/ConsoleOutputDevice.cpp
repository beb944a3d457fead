/*
 * Writes each log line to standard output as UTF-8, in the format the log file uses, and flushes
 * it; one mutex keeps lines from different threads from interleaving.
 */
#include "ConsoleOutputDevice.h"
#include "Containers/StringConv.h"
#include "Misc/OutputDeviceFile.h"

#include <cstdio>

void FConsoleOutputDevice::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	const FString Line = FOutputDeviceFile::FormatLogLine(Verbosity, Category, V);
	FTCHARToUTF8 Converted(*Line);
	std::lock_guard<std::mutex> Guard(Mutex);
	std::fwrite(Converted.Get(), 1, static_cast<size_t>(Converted.Length()), stdout);
	std::fputc('\n', stdout);
	std::fflush(stdout);
}

void FConsoleOutputDevice::Flush()
{
	std::lock_guard<std::mutex> Guard(Mutex);
	std::fflush(stdout);
}
