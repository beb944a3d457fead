#include "HAL/UnrealMemory.h"

#include "Misc/CoreDelegates.h"

#include <malloc.h>
#include <mutex>

namespace
{
	/**
	 * Any thread may hand its caches on, but a delegate's broadcast is not safe beside another on
	 * the same delegate: the hand-offs take turns (each is a few list moves).
	 */
	void BroadcastThreadCachesUnused()
	{
		static std::mutex HandOffMutex;
		std::lock_guard<std::mutex> Lock(HandOffMutex);
		FCoreDelegates::GetThreadCachesUnusedDelegate().Broadcast();
	}
}

void FMemory::Trim(bool bTrimThreadCaches)
{
	// One trim at a time: a collection's trim on the game thread may meet the host's trimming thread.
	static std::mutex TrimMutex;
	std::lock_guard<std::mutex> Lock(TrimMutex);
	if (bTrimThreadCaches)
	{
		BroadcastThreadCachesUnused();
	}
	// Pools first, so that what they give back is among the pages the heap returns.
	FCoreDelegates::GetMemoryTrimDelegate().Broadcast();
	::malloc_trim(0);
}

void FMemory::MarkTLSCachesAsUnusedOnCurrentThread()
{
	BroadcastThreadCachesUnused();
}
