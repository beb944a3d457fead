#pragma once

// Helpers shared by the platform sources: text conversion at the operating-system boundary.

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

#include <mutex>
#include <string>

class IFileHandle;
struct FSafeFileStatus;

namespace UE::Core::Private
{
	// UTF-8 bytes of the text (lone surrogates become U+FFFD).
	std::string ToUtf8(const FString& Text);

	// The operating system's form of a path: UTF-8, backslashes turned into '/'.
	std::string ToNativePath(const TCHAR* Path);

	// Text decoded from UTF-8 bytes; invalid bytes become U+FFFD.
	FString FromUtf8(const char* Data, int64 Length);

	inline FString FromUtf8(const std::string& Data)
	{
		return FromUtf8(Data.data(), static_cast<int64>(Data.size()));
	}

	// An open descriptor of a regular file for reading (or reading and writing), opened without blocking
	// (a FIFO, device or socket is refused); -1 with the reason in OutStatus. OutStatus->Size gets the size.
	int OpenRegularFile(const std::string& Path, bool bAllowWrite, FSafeFileStatus* OutStatus);

	// Appends the lines of the text as FFileHelper::LoadFileToStringArray splits a file.
	void SplitIntoLines(const FString& Text, TArray<FString>& Result);

	// A file handle that owns the descriptor and closes it.
	IFileHandle* WrapFileDescriptor(int Fd);

	// Guards the process environment: reads, writes and child starts (which copy it) take it.
	std::mutex& GetEnvironmentMutex();
}
