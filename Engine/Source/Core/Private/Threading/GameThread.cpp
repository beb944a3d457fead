#include "Misc/GameThread.h"
#include "HAL/PlatformTime.h"
#include "HAL/WakeSignal.h"
#include "Logging/LogMacros.h"
#include "Misc/OutputDeviceRedirector.h"
#include "ThreadingInternal.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

DEFINE_LOG_CATEGORY_STATIC(LogCore, Log, All);

std::atomic<uint32> GGameThreadId{0};
std::atomic<uint64> GFrameCounter{0};

namespace
{
	std::atomic<bool> GEngineExitRequested{false};

	/** The longest single sleep of WaitForWork (a day); longer waits go round its loop. */
	constexpr double MaxWaitMilliseconds = 86400000.0;

	/**
	 * How long the game thread looks for new work before it sleeps. Several clients of the local
	 * API post their requests a few tens of microseconds apart; each would otherwise wait for the
	 * game thread to be woken on its CPU. Idle, this costs the game thread that long once a frame.
	 */
	constexpr uint32 LookForWorkMicroseconds = 50;

	struct FGameThreadQueue
	{
		std::mutex Mutex;
		std::deque<TUniqueFunction<void()>> Tasks;
		bool bWakeRequested = false;
		/** True while the game thread sleeps in WaitForWork; only then does a poster wake it. */
		bool bSleeping = false;
		FWakeSignal WorkArrived{LookForWorkMicroseconds};

		/**
		 * Call with the lock held; true when the sleeper is to be signalled. The signal is sent after
		 * the lock is let go: the woken thread takes the lock first thing, and would otherwise sleep
		 * again at once until the poster lets it go.
		 */
		bool TakeSleeper()
		{
			const bool bWasSleeping = bSleeping;
			bSleeping = false;
			return bWasSleeping;
		}
	};

	FGameThreadQueue& GetQueue()
	{
		// Never destroyed: workers may still post while the process exits.
		static FGameThreadQueue* Queue = new FGameThreadQueue();
		return *Queue;
	}
}

uint32 ThreadingInternal::GetCurrentThreadId()
{
	thread_local const uint32 ThreadId = static_cast<uint32>(::syscall(SYS_gettid));
	return ThreadId;
}

bool IsInGameThread()
{
	const uint32 GameThreadId = GGameThreadId.load();
	return GameThreadId == 0 || GameThreadId == ThreadingInternal::GetCurrentThreadId();
}

bool IsEngineExitRequested()
{
	return GEngineExitRequested.load();
}

void RequestEngineExit(const TCHAR* ReasonString)
{
	if (!GEngineExitRequested.exchange(true))
	{
		UE_LOG(LogCore, Log, TEXT("Engine exit requested (reason: %s)"), ReasonString != nullptr ? ReasonString : TEXT(""));
	}
	FGameThread::Wake();
}

void FGameThread::SetCurrentThreadAsGameThread()
{
	GGameThreadId.store(ThreadingInternal::GetCurrentThreadId());
}

void FGameThread::Enqueue(TUniqueFunction<void()> Task)
{
	FGameThreadQueue& Queue = GetQueue();
	bool bWake = false;
	{
		std::lock_guard<std::mutex> Guard(Queue.Mutex);
		Queue.Tasks.push_back(MoveTemp(Task));
		bWake = Queue.TakeSleeper();
	}
	if (bWake)
	{
		Queue.WorkArrived.Signal();
	}
}

int32 FGameThread::ProcessPending()
{
	FGameThreadQueue& Queue = GetQueue();
	std::deque<TUniqueFunction<void()>> Batch;
	{
		std::lock_guard<std::mutex> Guard(Queue.Mutex);
		Batch.swap(Queue.Tasks);
	}
	int32 NumRun = 0;
	for (TUniqueFunction<void()>& Task : Batch)
	{
		if (Task)
		{
			Task();
		}
		++NumRun;
	}
	GLog->FlushBuffered();
	return NumRun;
}

bool FGameThread::WaitForWork(double MaxSeconds)
{
	FGameThreadQueue& Queue = GetQueue();
	std::unique_lock<std::mutex> Guard(Queue.Mutex);
	const double Deadline = FPlatformTime::Seconds() + MaxSeconds;
	for (double Left = MaxSeconds; Left > 0.0; Left = Deadline - FPlatformTime::Seconds())
	{
		if (!Queue.Tasks.empty() || Queue.bWakeRequested || GEngineExitRequested.load())
		{
			break;
		}
		// Sleeps in the kernel until a poster wakes it; a wake-up meant for an earlier wait only
		// sends it round the loop once more.
		Queue.bSleeping = true;
		Guard.unlock();
		Queue.WorkArrived.Wait(static_cast<int32>(std::min(std::ceil(Left * 1000.0), MaxWaitMilliseconds)));
		Guard.lock();
		Queue.bSleeping = false;
	}
	Queue.bWakeRequested = false;
	return !Queue.Tasks.empty();
}

void FGameThread::Wake()
{
	FGameThreadQueue& Queue = GetQueue();
	bool bWake = false;
	{
		std::lock_guard<std::mutex> Guard(Queue.Mutex);
		Queue.bWakeRequested = true;
		bWake = Queue.TakeSleeper();
	}
	if (bWake)
	{
		Queue.WorkArrived.Signal();
	}
}

int32 FGameThread::NumPending()
{
	FGameThreadQueue& Queue = GetQueue();
	std::lock_guard<std::mutex> Guard(Queue.Mutex);
	return static_cast<int32>(Queue.Tasks.size());
}
