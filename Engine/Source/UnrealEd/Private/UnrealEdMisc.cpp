/*
 * Records a request to restart the editor. RestartEditor can refuse when loaded packages have
 * unsaved changes. Otherwise it stores the project override under a lock, sets an atomic flag and
 * asks the engine to exit. IsRestartRequested and GetRestartProjectOverride let the exit path read
 * both values later.
 */
#include "UnrealEdMisc.h"

#include "FileHelpers.h"
#include "Misc/GameThread.h"
#include "Misc/ScopeLock.h"
#include "UObject/Package.h"

#include <atomic>

DEFINE_LOG_CATEGORY_STATIC(LogUnrealEdMisc, Log, All);

namespace UnrealEdMiscState
{
	static std::atomic<bool> bRestartRequested{false};
	static FCriticalSection OverrideLock;
	static FString ProjectOverride;

	static TArray<FString> DirtyPackageNames()
	{
		TArray<UPackage*> Dirty;
		FEditorFileUtils::GetDirtyContentPackages(Dirty);
		TArray<FString> Names;
		for (const UPackage* Package : Dirty)
		{
			Names.Add(Package->GetName());
		}
		return Names;
	}
}

FUnrealEdMisc& FUnrealEdMisc::Get()
{
	static FUnrealEdMisc Instance;
	return Instance;
}

bool FUnrealEdMisc::RestartEditor(bool bWarn, TOptional<FString> InProjectOverride)
{
	using namespace UnrealEdMiscState;
	if (bWarn)
	{
		const TArray<FString> Dirty = DirtyPackageNames();
		if (Dirty.Num() > 0)
		{
			UE_LOG(LogUnrealEdMisc, Warning, TEXT("Restart refused: %d package(s) have unsaved changes (%s)."), Dirty.Num(),
				*FString::Join(Dirty, TEXT(", ")));
			return false;
		}
	}
	{
		FScopeLock Lock(&OverrideLock);
		ProjectOverride = InProjectOverride.Get(FString());
	}
	// Set only after the override is stored, so a reader that sees the flag and then takes the
	// lock gets this request's override.
	bRestartRequested.store(true);
	RequestEngineExit(TEXT("Editor restart"));
	return true;
}

bool FUnrealEdMisc::IsRestartRequested() const
{
	return UnrealEdMiscState::bRestartRequested.load();
}

FString FUnrealEdMisc::GetRestartProjectOverride() const
{
	FScopeLock Lock(&UnrealEdMiscState::OverrideLock);
	return UnrealEdMiscState::ProjectOverride;
}
