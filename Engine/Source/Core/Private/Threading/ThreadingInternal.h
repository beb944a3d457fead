#pragma once

#include "CoreTypes.h"

namespace ThreadingInternal
{
	/** The calling thread's id as the operating system knows it (never 0). */
	uint32 GetCurrentThreadId();
}
