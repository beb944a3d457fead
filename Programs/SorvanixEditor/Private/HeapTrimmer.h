#pragma once

#include "CoreTypes.h"

#include <condition_variable>
#include <mutex>
#include <thread>

/**
 * Gives the heap's free pages back to the system on a thread of its own, after each collection:
 * what a collection, a finished run or a settled review freed then leaves the resident size, while
 * the game thread goes on at once instead of waiting for the walk of a big heap.
 */
class FHeapTrimmer
{
public:
	FHeapTrimmer();
	~FHeapTrimmer();
	FHeapTrimmer(const FHeapTrimmer&) = delete;
	FHeapTrimmer& operator=(const FHeapTrimmer&) = delete;

	/** Asks for one trim; asks made while one runs are served by one more. */
	void RequestTrim();

	/** Trims done so far. */
	int32 GetTrimCount() const;

private:
	void Loop();

	mutable std::mutex Mutex;
	std::condition_variable Wake;
	bool bRequested = false;
	bool bStopping = false;
	int32 Trims = 0;
	std::thread Worker;
};
