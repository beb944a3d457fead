#pragma once

#include "CoreTypes.h"
#include "Templates/Function.h"

#include <atomic>

/** Id of the game thread (0 until a thread has been marked as the game thread). */
extern std::atomic<uint32> GGameThreadId;

/** Frames completed by the host's game-thread loop. */
extern std::atomic<uint64> GFrameCounter;

/** True on the game thread, and on every thread while none has been marked yet. */
bool IsInGameThread();

/** True once anyone has asked the engine to exit. */
bool IsEngineExitRequested();

/** Asks the engine to exit; safe from any thread (not from a signal handler: use the flag the
 *  host polls there). The first reason is logged. */
void RequestEngineExit(const TCHAR* ReasonString);

/**
 * The game thread's task queue. The host's loop (and tests) pump it: tasks posted with
 * AsyncTask(ENamedThreads::GameThread, ...) run only inside ProcessPending, in the order they were
 * posted, also when they were posted from the game thread itself.
 */
class FGameThread
{
public:
	/** Marks the calling thread as the game thread. */
	static void SetCurrentThreadAsGameThread();

	/** Queues a task for the game thread; safe from any thread. */
	static void Enqueue(TUniqueFunction<void()> Task);

	/**
	 * Runs every task queued before the call (tasks they queue wait for the next call) and hands
	 * buffered log lines to the devices that must be called on the game thread. Returns the number
	 * of tasks run.
	 */
	static int32 ProcessPending();

	/** Blocks until a task is queued, exit is requested or MaxSeconds pass; true when work is
	 *  waiting. */
	static bool WaitForWork(double MaxSeconds);

	/** Wakes a thread blocked in WaitForWork. */
	static void Wake();

	/** Number of tasks waiting. */
	static int32 NumPending();
};
