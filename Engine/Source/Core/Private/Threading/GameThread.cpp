#include "Misc/GameThread.h"
#include "Logging/LogMacros.h"
#include "Misc/OutputDeviceRedirector.h"
#include "ThreadingInternal.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

DEFINE_LOG_CATEGORY_STATIC(LogCore, Log, All);

std::atomic<uint32> GGameThreadId{0};
std::atomic<uint64> GFrameCounter{0};

namespace
{
	std::atomic<bool> GEngineExitRequested{false};

	/**
	 * How long WaitForWork watches the queue before it sleeps. A request handed over by another
	 * thread (an HTTP route, an in-process tool call) is then taken at once instead of after the
	 * kernel has woken the game thread, which costs far more than the spin on a busy loopback.
	 */
	constexpr double SpinBeforeSleepSeconds = 0.0002;

	struct FGameThreadQueue
	{
		std::mutex Mutex;
		std::condition_variable WorkArrived;
		std::deque<TUniqueFunction<void()>> Tasks;
		// Mirrors of the state above, read without the lock while spinning; written under it.
		std::atomic<bool> bHasTasks{false};
		std::atomic<bool> bWakeRequested{false};
	};

	void CpuRelax()
	{
#if defined(__x86_64__) || defined(__i386__)
		__builtin_ia32_pause();
#else
		std::this_thread::yield();
#endif
	}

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
	{
		std::lock_guard<std::mutex> Guard(Queue.Mutex);
		Queue.Tasks.push_back(MoveTemp(Task));
		Queue.bHasTasks.store(true, std::memory_order_release);
	}
	Queue.WorkArrived.notify_all();
}

int32 FGameThread::ProcessPending()
{
	FGameThreadQueue& Queue = GetQueue();
	std::deque<TUniqueFunction<void()>> Batch;
	{
		std::lock_guard<std::mutex> Guard(Queue.Mutex);
		Batch.swap(Queue.Tasks);
		Queue.bHasTasks.store(false, std::memory_order_relaxed);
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
	const auto HasReason = [&Queue]
	{
		return Queue.bHasTasks.load(std::memory_order_acquire) || Queue.bWakeRequested.load(std::memory_order_acquire) || GEngineExitRequested.load();
	};
	if (MaxSeconds > 0.0 && !HasReason())
	{
		using FClock = std::chrono::steady_clock;
		const FClock::time_point SpinEnd = FClock::now() + std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(std::min(MaxSeconds, SpinBeforeSleepSeconds)));
		do
		{
			CpuRelax();
		}
		while (!HasReason() && FClock::now() < SpinEnd);
		MaxSeconds -= SpinBeforeSleepSeconds;
	}
	std::unique_lock<std::mutex> Guard(Queue.Mutex);
	if (MaxSeconds > 0.0)
	{
		Queue.WorkArrived.wait_for(Guard, std::chrono::duration<double>(MaxSeconds), HasReason);
	}
	Queue.bWakeRequested.store(false, std::memory_order_relaxed);
	return !Queue.Tasks.empty();
}

void FGameThread::Wake()
{
	FGameThreadQueue& Queue = GetQueue();
	{
		std::lock_guard<std::mutex> Guard(Queue.Mutex);
		Queue.bWakeRequested.store(true, std::memory_order_release);
	}
	Queue.WorkArrived.notify_all();
}

int32 FGameThread::NumPending()
{
	FGameThreadQueue& Queue = GetQueue();
	std::lock_guard<std::mutex> Guard(Queue.Mutex);
	return static_cast<int32>(Queue.Tasks.size());
}
