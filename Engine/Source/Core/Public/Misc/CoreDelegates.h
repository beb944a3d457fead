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

	/**
	 * Broadcast on a thread whose caches go unused (FMemory::MarkTLSCachesAsUnusedOnCurrentThread, and
	 * a trim's own thread): pools hand what that thread's free lists keep to their shared stores. Any
	 * thread may go idle at any time: broadcast it only through FMemory, which lets one broadcast run
	 * at a time; bind at start-up only.
	 */
	static FSimpleMulticastDelegate& GetThreadCachesUnusedDelegate();
};
