#pragma once

#include "CoreTypes.h"
#include "Async/Future.h"
#include "Misc/GameThread.h"
#include "Templates/Function.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace ENamedThreads
{
	enum Type
	{
		AnyThread,
		GameThread,
		AnyBackgroundThreadNormalTask
	};
}

/** Where Async runs its work. */
enum class EAsyncExecution
{
	/** A worker of the task system. */
	TaskGraph,
	/** The game thread's queue. */
	TaskGraphMainThread,
	/** A thread of its own. */
	Thread,
	/** The global thread pool. */
	ThreadPool,
	/** The pool for long-running work. */
	LargeThreadPool
};

/** Runs Task on the named thread: GameThread queues it for the game thread's next pump (even when
 *  called there); the others run it on a task-system worker. */
void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Task);

namespace AsyncExecution
{
	/** Hands Work to the executor Execution names. */
	void Launch(EAsyncExecution Execution, TUniqueFunction<void()> Work);

	/** Worker count of the global thread pool. */
	int32 NumThreadPoolWorkers();
}

/** Runs Callable as Execution says and returns a future for its result. Dropping the future does
 *  not wait for the work. */
template <typename CallableType>
auto Async(EAsyncExecution Execution, CallableType&& Callable) -> TFuture<std::invoke_result_t<std::decay_t<CallableType>>>
{
	using ResultType = std::invoke_result_t<std::decay_t<CallableType>>;
	auto State = std::make_shared<TFutureState<ResultType>>();
	TFuture<ResultType> Future(State);
	AsyncExecution::Launch(Execution,
		[State, Work = std::decay_t<CallableType>(std::forward<CallableType>(Callable))]() mutable
		{
			if constexpr (std::is_void_v<ResultType>)
			{
				Work();
				State->EmplaceResult();
			}
			else
			{
				State->EmplaceResult(Work());
			}
		});
	return Future;
}
