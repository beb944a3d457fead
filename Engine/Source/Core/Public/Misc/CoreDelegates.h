#pragma once

#include "CoreTypes.h"
#include "Delegates/Delegate.h"

/** Engine-wide notifications. */
class FCoreDelegates
{
public:
	/**
	 * Broadcast by FMemory::Trim, on the thread that trims (one trim at a time), before the heap hands its free pages back:
	 * allocators of their own (pools) give the heap what they hold unused. Bind at start-up only.
	 */
	static FSimpleMulticastDelegate& GetMemoryTrimDelegate();
};
