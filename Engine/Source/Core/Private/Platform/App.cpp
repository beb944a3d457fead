/*
 * A name set by SetProjectName wins, and null or empty clears it. The getter then falls back to
 * the project file's base name, computed outside the lock.
 */
#include "Misc/App.h"

#include "Misc/Paths.h"

#include <mutex>

namespace
{
	std::mutex GProjectNameMutex;
	FString GProjectName;
}

FString FApp::GetProjectName()
{
	{
		std::lock_guard<std::mutex> Lock(GProjectNameMutex);
		if (!GProjectName.IsEmpty())
		{
			return GProjectName;
		}
	}
	return FPaths::GetBaseFilename(FPaths::GetProjectFilePath());
}

void FApp::SetProjectName(const TCHAR* InProjectName)
{
	std::lock_guard<std::mutex> Lock(GProjectNameMutex);
	GProjectName = InProjectName != nullptr ? FString(InProjectName) : FString();
}
