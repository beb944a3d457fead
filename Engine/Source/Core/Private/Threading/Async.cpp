#include "Async/Async.h"
#include "HAL/PlatformMisc.h"
#include "HAL/UnrealMemory.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
	/** A fixed set of worker threads taking tasks in the order they were queued. */
	class FWorkerPool
	{
	public:
		explicit FWorkerPool(int32 NumWorkers)
		{
			Workers.reserve(NumWorkers);
			for (int32 Index = 0; Index < NumWorkers; ++Index)
			{
				Workers.emplace_back([this] { Run(); });
			}
		}

		~FWorkerPool()
		{
			{
				std::lock_guard<std::mutex> Guard(Mutex);
				bStopping = true;
			}
			WorkArrived.notify_all();
			for (std::thread& Worker : Workers)
			{
				Worker.join();
			}
		}

		void Add(TUniqueFunction<void()> Task)
		{
			{
				std::lock_guard<std::mutex> Guard(Mutex);
				Tasks.push_back(MoveTemp(Task));
			}
			WorkArrived.notify_one();
		}

		int32 Num() const
		{
			return static_cast<int32>(Workers.size());
		}

	private:
		void Run()
		{
			for (;;)
			{
				TUniqueFunction<void()> Task;
				if (!TakeTask(Task))
				{
					return;
				}
				Task();
			}
		}

		/** The next task, waited for when there is none; false once the pool stops. */
		bool TakeTask(TUniqueFunction<void()>& OutTask)
		{
			std::unique_lock<std::mutex> Guard(Mutex);
			if (Tasks.empty() && !bStopping)
			{
				Guard.unlock();
				// A worker may wait for long: what its caches kept of the last task goes where a trim finds it.
				FMemory::MarkTLSCachesAsUnusedOnCurrentThread();
				Guard.lock();
			}
			WorkArrived.wait(Guard, [this] { return bStopping || !Tasks.empty(); });
			// Queued work that has not started when the process ends is dropped.
			if (bStopping)
			{
				return false;
			}
			OutTask = MoveTemp(Tasks.front());
			Tasks.pop_front();
			return true;
		}

		std::mutex Mutex;
		std::condition_variable WorkArrived;
		std::deque<TUniqueFunction<void()>> Tasks;
		std::vector<std::thread> Workers;
		bool bStopping = false;
	};

	int32 DefaultWorkerCount()
	{
		const int32 Cores = FPlatformMisc::NumberOfCores();
		return std::max(2, Cores - 1);
	}

	FWorkerPool& GetThreadPool()
	{
		static FWorkerPool Pool(DefaultWorkerCount());
		return Pool;
	}

	FWorkerPool& GetLargeThreadPool()
	{
		static FWorkerPool Pool(DefaultWorkerCount());
		return Pool;
	}

	// Task-system work gets its own workers so it never waits behind long pool jobs.
	FWorkerPool& GetTaskWorkers()
	{
		static FWorkerPool Pool(DefaultWorkerCount());
		return Pool;
	}
}

void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Task)
{
	if (Thread == ENamedThreads::GameThread)
	{
		FGameThread::Enqueue(MoveTemp(Task));
	}
	else
	{
		GetTaskWorkers().Add(MoveTemp(Task));
	}
}

void AsyncExecution::Launch(EAsyncExecution Execution, TUniqueFunction<void()> Work)
{
	switch (Execution)
	{
	case EAsyncExecution::TaskGraphMainThread:
		FGameThread::Enqueue(MoveTemp(Work));
		break;
	case EAsyncExecution::Thread:
		std::thread([Task = MoveTemp(Work)]() mutable { Task(); }).detach();
		break;
	case EAsyncExecution::ThreadPool:
		GetThreadPool().Add(MoveTemp(Work));
		break;
	case EAsyncExecution::LargeThreadPool:
		GetLargeThreadPool().Add(MoveTemp(Work));
		break;
	case EAsyncExecution::TaskGraph:
	default:
		GetTaskWorkers().Add(MoveTemp(Work));
		break;
	}
}

int32 AsyncExecution::NumThreadPoolWorkers()
{
	return GetThreadPool().Num();
}
