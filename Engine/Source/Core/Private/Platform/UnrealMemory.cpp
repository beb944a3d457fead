#include "HAL/UnrealMemory.h"

#include "Misc/CoreDelegates.h"

#include <malloc.h>

void FMemory::Trim(bool bTrimThreadCaches)
{
	// Pools first, so that what they give back is among the pages the heap returns.
	FCoreDelegates::GetMemoryTrimDelegate().Broadcast();
	// glibc trims every arena, thread caches included; there is nothing to choose.
	(void)bTrimThreadCaches;
	::malloc_trim(0);
}
