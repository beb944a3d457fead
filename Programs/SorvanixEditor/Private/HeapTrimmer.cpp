/*
 * A worker thread, started at construction and joined at destruction, runs FMemory::Trim once each
 * time the request flag has been raised.
 */
#include "HeapTrimmer.h"

#include "HAL/UnrealMemory.h"

FHeapTrimmer::FHeapTrimmer()
	: Worker([this]() { Loop(); })
{
}

FHeapTrimmer::~FHeapTrimmer()
{
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		bStopping = true;
	}
	Wake.notify_one();
	Worker.join();
}

void FHeapTrimmer::RequestTrim()
{
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		bRequested = true;
	}
	Wake.notify_one();
}

int32 FHeapTrimmer::GetTrimCount() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return Trims;
}

void FHeapTrimmer::Loop()
{
	std::unique_lock<std::mutex> Lock(Mutex);
	for (;;)
	{
		Wake.wait(Lock, [this]() { return bRequested || bStopping; });
		if (bStopping)
		{
			return;
		}
		bRequested = false;
		// The lock is released during the trim so RequestTrim and GetTrimCount do not wait on it;
		// a request made meanwhile raises the flag again and gets one more pass.
		Lock.unlock();
		FMemory::Trim();
		Lock.lock();
		++Trims;
	}
}
