/*
 * Converts text between the engine's strings and UTF-8 std::string at the operating-system
 * boundary, and holds the one mutex that guards the process environment.
 */
#include "Platform/PlatformInternal.h"

#include "Containers/StringConv.h"

namespace UE::Core::Private
{
	std::string ToUtf8(const FString& Text)
	{
		TArray<ANSICHAR> Bytes;
		StringConv::Utf16ToUtf8(*Text, Text.Len(), Bytes);
		return std::string(Bytes.GetData(), static_cast<size_t>(Bytes.Num()));
	}

	std::string ToNativePath(const TCHAR* Path)
	{
		if (Path == nullptr)
		{
			return std::string();
		}
		std::string Native = ToUtf8(FString(Path));
		// Replacing single bytes is enough, because a '\\' byte never appears inside a multi-byte
		// UTF-8 sequence.
		for (char& Byte : Native)
		{
			if (Byte == '\\')
			{
				Byte = '/';
			}
		}
		return Native;
	}

	FString FromUtf8(const char* Data, int64 Length)
	{
		if (Data == nullptr || Length <= 0)
		{
			return FString();
		}
		// Decodes straight into the string's own storage.
		return FString(static_cast<int32>(Length), Data);
	}

	std::mutex& GetEnvironmentMutex()
	{
		static std::mutex Mutex;
		return Mutex;
	}
}
