#include "DirectoryWatcherModule.h"

#include "DirectoryWatcherLinux.h"
#include "Modules/ModuleManager.h"

void FDirectoryWatcherModule::StartupModule()
{
	Watcher = FDirectoryWatcherLinux::Create();
	if (Watcher)
	{
		// Kept drained every frame, the system's queue of changes does not overflow while nothing asks.
		TickHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("DirectoryWatcher"), 0.0f, [this](float DeltaSeconds)
			{
				Watcher->Tick(DeltaSeconds);
				return true;
			});
	}
}

void FDirectoryWatcherModule::ShutdownModule()
{
	FTSTicker::RemoveTicker(TickHandle);
	Watcher.Reset();
}

IDirectoryWatcher* FDirectoryWatcherModule::Get()
{
	return Watcher.Get();
}

IMPLEMENT_MODULE(FDirectoryWatcherModule, DirectoryWatcher)
