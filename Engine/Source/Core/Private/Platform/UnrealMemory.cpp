#include "HAL/UnrealMemory.h"

#include "Misc/CoreDelegates.h"

#include <malloc.h>
#include <mutex>

void FMemory::Trim(bool bTrimThreadCaches)
{
	// One trim at a time: a collection's trim on the game thread may meet the host's trimming thread.
	static std::mutex TrimMutex;
	std::lock_guard<std::mutex> Lock(TrimMutex);
	if (bTrimThreadCaches)
	{
		FCoreDelegates::GetThreadCachesUnusedDelegate().Broadcast();
	}
	// Pools first, so that what they give back is among the pages the heap returns.
	FCoreDelegates::GetMemoryTrimDelegate().Broadcast();
	::malloc_trim(0);
}

void FMemory::MarkTLSCachesAsUnusedOnCurrentThread()
{
	FCoreDelegates::GetThreadCachesUnusedDelegate().Broadcast();
}
