#pragma once

#include "CoreTypes.h"

/** The allocator's services that the engine offers besides new and delete. */
struct FMemory
{
	/** Hands memory that is free inside the allocator back to the system (after a garbage collection's purge). */
	static void Trim(bool bTrimThreadCaches = true);
};
