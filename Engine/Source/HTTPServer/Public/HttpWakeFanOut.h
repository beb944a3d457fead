#pragma once

#include "CoreMinimal.h"
#include "HAL/WakeSignal.h"

#include <mutex>

/** A worker waiting for one answer, as the fan-out knows it. */
struct FHttpAnswerWaiter
{
	explicit FHttpAnswerWaiter(const TSharedRef<FWakeSignal>& InWake)
		: Wake(InWake)
	{
	}

	const TSharedRef<FWakeSignal> Wake;

	/** Guarded by the fan-out's lock: signalled (or about to be) and counted as on its way. */
	bool bWoken = false;
	/** Guarded by the fan-out's lock: left for a woken worker to signal. */
	bool bLeft = false;
};

/**
 * Wakes the workers that wait for the game thread's answers, sharing the cost among them. Waking
 * a sleeping thread costs the waker about as much as running a small route, and every route runs
 * on the one game thread; so an answer's giver wakes the worker itself only when no woken worker
 * is on its way. Answers given meanwhile are left here, and each worker, once awake, wakes the
 * ones left before it goes on: the cost spreads over the workers' CPUs, and a lone request is woken
 * directly, as before.
 */
class FHttpWakeFanOut
{
public:
	/**
	 * Records that Waiter's answer is ready; call once per answer, before the waiter can see it.
	 * True when the caller is to signal Waiter->Wake itself (after letting go of its own locks).
	 */
	bool Enlist(const TSharedRef<FHttpAnswerWaiter>& Waiter);

	/**
	 * Called once by the waiting worker after it has seen its answer: wakes the workers left
	 * meanwhile, including those left while it does so.
	 */
	void Done(const TSharedRef<FHttpAnswerWaiter>& Waiter);

private:
	std::mutex Mutex;
	TArray<TSharedRef<FHttpAnswerWaiter>> Left;
	/** Waiters marked woken that have not yet called Done: while any is, new answers are left to them. */
	int32 NumWoken = 0;
};
