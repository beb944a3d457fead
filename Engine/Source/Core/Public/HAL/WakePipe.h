#pragma once

#include "CoreTypes.h"

/**
 * A wake-up that threads send one sleeping thread through a pipe. A thread that hands work to
 * another and then waits for it wakes the other with a pipe write, which the kernel treats as a
 * hand-over: the woken thread may take the writer's CPU instead of waking an idle one. Waiting
 * sleeps in the kernel; nothing spins. One thread waits at a time; any thread may signal.
 */
class FWakePipe
{
public:
	FWakePipe();
	~FWakePipe();

	FWakePipe(const FWakePipe&) = delete;
	FWakePipe& operator=(const FWakePipe&) = delete;

	/** Wakes the waiting thread, or makes its next Wait return at once. */
	void Signal();

	/**
	 * Sleeps until signalled or MaxMilliseconds pass (negative: no limit) and takes every signal
	 * sent so far; true when signalled. Callers check their own condition after it, since a
	 * signal meant for an earlier wait may end a later one early.
	 */
	bool Wait(int32 MaxMilliseconds);

private:
	int ReadFd = -1;
	int WriteFd = -1;
};
