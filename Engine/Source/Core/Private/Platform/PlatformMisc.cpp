/*
 * Reads environment variables, the host name, the core count and a per-user login id from the
 * operating system. The login id comes from the machine-id file or, when there is none, from
 * hashes of the host name, joined with the user id. It is computed once and cached, unless a test
 * override is set. Environment reads and writes take the shared environment mutex.
 */
#include "HAL/PlatformMisc.h"

#include "Platform/PlatformInternal.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

using namespace UE::Core::Private;

namespace
{
	std::string ReadFirstLine(const char* Path)
	{
		std::string Line;
		if (FILE* File = std::fopen(Path, "rb"))
		{
			char Buffer[256];
			if (std::fgets(Buffer, sizeof(Buffer), File) != nullptr)
			{
				Line = Buffer;
			}
			std::fclose(File);
		}
		// Trailing newline, carriage-return and space characters are trimmed, so "abc\n" becomes
		// "abc".
		while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r' || Line.back() == ' '))
		{
			Line.pop_back();
		}
		return Line;
	}

	bool IsHexId(const std::string& Text)
	{
		// At least 16 characters, all hexadecimal, are required, so an empty or short file falls
		// through to the next source.
		if (Text.size() < 16)
		{
			return false;
		}
		for (char Byte : Text)
		{
			const bool bHex = (Byte >= '0' && Byte <= '9') || (Byte >= 'a' && Byte <= 'f') || (Byte >= 'A' && Byte <= 'F');
			if (!bHex)
			{
				return false;
			}
		}
		return true;
	}

	FString ComputeLoginId()
	{
		for (const char* Path : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
		{
			const std::string Id = ReadFirstLine(Path);
			if (IsHexId(Id))
			{
				// Lowercasing makes ids written in upper- and lowercase hex agree.
				return FromUtf8(Id).ToLower();
			}
		}
		// No machine id: two FNV-1a digests of the host name, so the id is still stable per machine.
		const std::string Host = ToUtf8(FString(FGenericPlatformMisc::ComputerName()));
		uint64 HashA = 14695981039346656037ull;
		uint64 HashB = 14695981039346656037ull ^ 0x5bd1e995ull;
		for (unsigned char Byte : Host)
		{
			// Each FNV-1a step XORs in the byte and then multiplies. HashB starts from a different
			// seed, so the two digests differ.
			HashA = (HashA ^ Byte) * 1099511628211ull;
			HashB = (HashB ^ Byte) * 1099511628211ull;
		}
		char Buffer[40];
		// Each value is zero-padded to 16 hex digits, giving 32 characters, which fit in the
		// 40-byte buffer.
		std::snprintf(Buffer, sizeof(Buffer), "%016llx%016llx", static_cast<unsigned long long>(HashA),
			static_cast<unsigned long long>(HashB));
		return FromUtf8(std::string(Buffer));
	}
}

FString FGenericPlatformMisc::GetEnvironmentVariable(const TCHAR* VariableName)
{
	if (VariableName == nullptr || *VariableName == 0)
	{
		return FString();
	}
	const std::string Name = ToUtf8(FString(VariableName));
	std::lock_guard<std::mutex> Lock(GetEnvironmentMutex());
	// The value is copied while the lock is held, because a concurrent setenv could replace the
	// string that getenv points to.
	const char* Value = std::getenv(Name.c_str());
	return Value != nullptr ? FromUtf8(std::string(Value)) : FString();
}

void FGenericPlatformMisc::SetEnvironmentVar(const TCHAR* VariableName, const TCHAR* Value)
{
	if (VariableName == nullptr || *VariableName == 0)
	{
		return;
	}
	const std::string Name = ToUtf8(FString(VariableName));
	std::lock_guard<std::mutex> Lock(GetEnvironmentMutex());
	// A null or empty value removes the variable instead of setting it to "".
	if (Value == nullptr || *Value == 0)
	{
		unsetenv(Name.c_str());
	}
	else
	{
		setenv(Name.c_str(), ToUtf8(FString(Value)).c_str(), 1);
	}
}

const TCHAR* FGenericPlatformMisc::ComputerName()
{
	static const FString Name = []()
	{
		char Buffer[256] = {};
		// The zeroed buffer and the size minus one keep a terminator even when the host name is
		// truncated.
		if (gethostname(Buffer, sizeof(Buffer) - 1) != 0)
		{
			return FString(TEXT("localhost"));
		}
		return FromUtf8(std::string(Buffer));
	}();
	return *Name;
}

namespace
{
	std::mutex& GetLoginIdMutex()
	{
		static std::mutex Mutex;
		return Mutex;
	}

	FString& GetLoginIdOverride()
	{
		static FString Override;
		return Override;
	}
}

FString FGenericPlatformMisc::GetLoginId()
{
	{
		std::lock_guard<std::mutex> Lock(GetLoginIdMutex());
		// The override is checked on every call, so a test can set or clear it even after the
		// cached id exists.
		if (!GetLoginIdOverride().IsEmpty())
		{
			return GetLoginIdOverride();
		}
	}
	// Two accounts on one machine must not open each other's per-user secrets.
	static const FString Id = ComputeLoginId() + TEXT("-") + FString::FromInt(static_cast<int32>(getuid()));
	return Id;
}

void FGenericPlatformMisc::SetLoginIdForTesting(const FString& Id)
{
	std::lock_guard<std::mutex> Lock(GetLoginIdMutex());
	GetLoginIdOverride() = Id;
}

const TCHAR* FGenericPlatformMisc::GetDefaultPathSeparator()
{
	return TEXT("/");
}

int32 FGenericPlatformMisc::NumberOfCores()
{
	const long Count = sysconf(_SC_NPROCESSORS_ONLN);
	// sysconf returns -1 on failure, in which case one core is assumed.
	return Count > 0 ? static_cast<int32>(Count) : 1;
}

int32 FGenericPlatformMisc::NumberOfCoresIncludingHyperthreads()
{
	// This returns the same count of online processors as NumberOfCores.
	return NumberOfCores();
}
