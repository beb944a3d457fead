/*
 * Records each logged line with its category and verbosity in a list guarded by one mutex. Lines
 * from any thread can then be read back, counted or cleared.
 */
#include "Misc/CaptureOutputDevice.h"

void FCaptureOutputDevice::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	FCapturedLogLine Line;
	Line.Category = Category;
	Line.Verbosity = Verbosity;
	Line.Text = V;
	// The line is built before the lock is taken, so the lock covers only the append.
	std::lock_guard<std::mutex> Guard(Mutex);
	Lines.Add(MoveTemp(Line));
}

TArray<FCapturedLogLine> FCaptureOutputDevice::GetLines() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// Returns a copy, which the caller can read while logging goes on.
	return Lines;
}

int32 FCaptureOutputDevice::CountContaining(const FString& Text) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	int32 Count = 0;
	for (const FCapturedLogLine& Line : Lines)
	{
		Count += Line.Text.Contains(Text, ESearchCase::CaseSensitive) ? 1 : 0;
	}
	return Count;
}

void FCaptureOutputDevice::Clear()
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Lines.Empty();
}
