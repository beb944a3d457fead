#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// Machine and environment queries.
struct FGenericPlatformMisc
{
	// The variable's value, or an empty text when it is not set. Values are read as UTF-8.
	static FString GetEnvironmentVariable(const TCHAR* VariableName);

	// Sets the variable for this process and the children it starts later; an empty or null value
	// removes it.
	static void SetEnvironmentVar(const TCHAR* VariableName, const TCHAR* Value);

	// The host name as the operating system reports it.
	static const TCHAR* ComputerName();

	// Names the current user on this machine: the system's machine id (lower-case hex; a hex digest of
	// the host name when the system has none), "-" and the user's numeric id. Stable across restarts.
	static FString GetLoginId();

	// Stand-in test seam: makes GetLoginId answer Id until it is called again with an empty text.
	static void SetLoginIdForTesting(const FString& Id);

	static const TCHAR* GetDefaultPathSeparator();

	static int32 NumberOfCores();
	static int32 NumberOfCoresIncludingHyperthreads();
};

using FPlatformMisc = FGenericPlatformMisc;
