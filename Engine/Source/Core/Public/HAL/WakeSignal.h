#pragma once

#include "CoreTypes.h"

#include <atomic>

/**
 * A wake-up that threads send one sleeping thread, on a single futex word: signalling a thread that
 * is awake costs no system call, and waking a sleeper costs one, about half of what a pipe write
 * and a poll cost on a virtual machine. One thread waits at a time; any thread may signal.
 *
 * A wait may first look for the signal for a few microseconds before it sleeps. Waking a sleeping
 * thread on another CPU takes tens of microseconds on a virtual machine, so a thread that expects
 * its signal within about that time (the next of several clients' requests, a route's answer) gets
 * it sooner that way, and its signaller makes no system call.
 */
class FWakeSignal
{
public:
	explicit FWakeSignal(uint32 InSpinMicroseconds = 0)
		: SpinMicroseconds(InSpinMicroseconds)
	{
	}

	FWakeSignal(const FWakeSignal&) = delete;
	FWakeSignal& operator=(const FWakeSignal&) = delete;

	/** Wakes the waiting thread, or makes its next Wait return at once. */
	void Signal();

	/**
	 * Sleeps until signalled or MaxMilliseconds pass (negative: no limit) and takes every signal
	 * sent so far; true when signalled. Callers check their own condition after it, since a
	 * signal meant for an earlier wait may end a later one early.
	 */
	bool Wait(int32 MaxMilliseconds);

private:
	enum EState : uint32
	{
		Idle = 0,
		Signalled = 1,
		/** The waiter sleeps, or is about to: only then does Signal call the kernel. */
		Sleeping = 2,
	};

	/** Takes a pending signal; true when there was one. */
	bool TakeSignal();

	/** Looks for a signal until it comes or Microseconds pass, without sleeping; true when it came. */
	bool SpinForSignal(int64 Microseconds);

	const uint32 SpinMicroseconds;
	std::atomic<uint32> State{Idle};
};
