#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Modules/ModuleInterface.h"

class IDirectoryWatcher;

/** The module "DirectoryWatcher": the one watcher of the process, ticked with the core ticker. */
class FDirectoryWatcherModule : public IModuleInterface
{
public:
	virtual void StartupModule() override;
	virtual void ShutdownModule() override;

	/** The watcher; null where the system offers none (its limit of watchers reached), which is logged once. */
	IDirectoryWatcher* Get();

private:
	TUniquePtr<IDirectoryWatcher> Watcher;
	FTSTicker::FDelegateHandle TickHandle;
};
