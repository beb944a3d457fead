#include "HAL/UnrealMemory.h"

#include <malloc.h>

void FMemory::Trim(bool bTrimThreadCaches)
{
	// glibc trims every arena, thread caches included; there is nothing to choose.
	(void)bTrimThreadCaches;
	::malloc_trim(0);
}
