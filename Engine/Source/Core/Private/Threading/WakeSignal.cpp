/*
 * A wake-up flag built on a three-state atomic word (Idle, Sleeping, Signalled) that Linux futex
 * calls sleep and wake on. Signal stores Signalled and issues a futex wake only when the waiter
 * had announced Sleeping. Wait takes a pending signal at once; otherwise it spins briefly, then
 * loops, announcing Sleeping and blocking in the kernel until the word changes or the deadline
 * passes. Taking a signal returns the word to Idle, so each Signal releases at most one Wait.
 */
#include "HAL/WakeSignal.h"

#include <algorithm>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace WakeSignalUtils
{
	static_assert(sizeof(std::atomic<uint32>) == sizeof(uint32), "the futex word must be a plain 32-bit integer");

	uint32* FutexWord(std::atomic<uint32>& State)
	{
		return reinterpret_cast<uint32*>(&State);
	}

	/** Sleeps while the word holds Expected, at most Timeout (null: no limit). */
	void FutexWait(std::atomic<uint32>& State, uint32 Expected, const timespec* Timeout)
	{
		::syscall(SYS_futex, FutexWord(State), FUTEX_WAIT_PRIVATE, Expected, Timeout, nullptr, 0);
	}

	void FutexWakeOne(std::atomic<uint32>& State)
	{
		::syscall(SYS_futex, FutexWord(State), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
	}

	int64 NowNanoseconds()
	{
		timespec Now{};
		::clock_gettime(CLOCK_MONOTONIC, &Now);
		// For example, tv_sec 3 and tv_nsec 250 give 3000000250.
		return static_cast<int64>(Now.tv_sec) * 1000000000 + Now.tv_nsec;
	}

	/** Lets the other hardware thread of the core run while this one looks. */
	void PauseBriefly()
	{
#if defined(__x86_64__) || defined(__i386__)
		__builtin_ia32_pause();
#elif defined(__aarch64__)
		asm volatile("yield");
#endif
	}
}

void FWakeSignal::Signal()
{
	// The exchange makes repeated Signals before a Wait collapse into one pending signal; the
	// syscall is paid only when someone sleeps.
	if (State.exchange(Signalled) == Sleeping)
	{
		WakeSignalUtils::FutexWakeOne(State);
	}
}

bool FWakeSignal::TakeSignal()
{
	uint32 Expected = Signalled;
	return State.compare_exchange_strong(Expected, Idle);
}

bool FWakeSignal::SpinForSignal(int64 Microseconds)
{
	using namespace WakeSignalUtils;

	const int64 End = NowNanoseconds() + Microseconds * 1000;
	// This only watches the word; the compare-exchange in TakeSignal is what claims the signal.
	while (State.load(std::memory_order_relaxed) != Signalled)
	{
		if (NowNanoseconds() >= End)
		{
			return false;
		}
		PauseBriefly();
	}
	return true;
}

bool FWakeSignal::Wait(int32 MaxMilliseconds)
{
	using namespace WakeSignalUtils;

	if (TakeSignal())
	{
		return true;
	}
	const bool bLimited = MaxMilliseconds >= 0;
	const int64 Deadline = NowNanoseconds() + static_cast<int64>(bLimited ? MaxMilliseconds : 0) * 1000000;
	// The spin is the smaller of SpinMicroseconds and the whole wait; a wait of 0 ms gives
	// SpinLimit 0, so no spinning happens.
	const int64 SpinLimit = bLimited ? std::min<int64>(SpinMicroseconds, static_cast<int64>(MaxMilliseconds) * 1000) : SpinMicroseconds;
	if (SpinLimit > 0 && SpinForSignal(SpinLimit) && TakeSignal())
	{
		return true;
	}
	for (;;)
	{
		int64 Left = 0;
		if (bLimited && (Left = Deadline - NowNanoseconds()) <= 0)
		{
			return TakeSignal();
		}
		// Announce the sleep; a signal that came first is taken instead.
		uint32 Expected = Idle;
		if (!State.compare_exchange_strong(Expected, Sleeping) && Expected == Signalled)
		{
			return TakeSignal();
		}
		// Left stays 0 for an unlimited wait, but no timeout is passed in that case.
		const timespec Timeout{static_cast<time_t>(Left / 1000000000), static_cast<long>(Left % 1000000000)};
		// FUTEX_WAIT returns at once if the word is no longer Sleeping, so a Signal landing
		// between the compare-exchange and the sleep is not missed.
		FutexWait(State, Sleeping, bLimited ? &Timeout : nullptr);
		// Woken, timed out or interrupted: a signal turned the word to Signalled; otherwise go round.
		Expected = Sleeping;
		// Puts the word back to Idle for the next round; failure means a Signal turned it to
		// Signalled.
		if (!State.compare_exchange_strong(Expected, Idle))
		{
			return TakeSignal();
		}
	}
}
