#pragma once

#include "CoreTypes.h"

/** The allocator's services that the engine offers besides new and delete. */
struct FMemory
{
	/**
	 * Hands memory that is free inside the allocator back to the system (after a garbage collection's
	 * purge). bTrimThreadCaches: what the calling thread's own caches keep goes back first.
	 */
	static void Trim(bool bTrimThreadCaches = true);

	/**
	 * The calling thread goes idle (a worker waiting for work) or pauses (the game thread between
	 * frames): what its own caches keep goes to the shared stores, where a trim can give it back,
	 * instead of waiting for the thread's next allocation.
	 */
	static void MarkTLSCachesAsUnusedOnCurrentThread();
};
