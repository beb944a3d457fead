#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// Facts about the running application.
class FApp
{
public:
	// The project's name: the one set by the host, else the base name of the project file, else empty.
	static FString GetProjectName();

	// Start-up hook of the host (the engine takes the name from the project it opens).
	static void SetProjectName(const TCHAR* InProjectName);
};
