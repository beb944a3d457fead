/*
 * Checks the Async helpers across the executor kinds. Each kind runs work off the game thread and
 * delivers the result through a future. Further tests cover timed waits, futures that are dropped,
 * pool concurrency, promises that hand out one future, and main-thread tasks that run only when
 * the game thread pumps.
 */
#include "Async/Async.h"
#include "Containers/UnrealString.h"
#include "HAL/Event.h"
#include "Misc/GameThread.h"
#include "Misc/Timespan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
	// Parameterized over the executors listed in INSTANTIATE_TEST_SUITE_P. SetUp marks the test
	// thread as the game thread so that IsInGameThread can tell it apart from the worker.
	class FAsyncTest : public ::testing::TestWithParam<EAsyncExecution>
	{
	protected:
		void SetUp() override
		{
			FGameThread::SetCurrentThreadAsGameThread();
		}
	};

	TEST_P(FAsyncTest, RunsOffTheGameThreadAndDeliversTheResult)
	{
		TFuture<int32> Future = Async(GetParam(), []
		{
			// A result of -1 would mean the work ran on the game thread.
			return IsInGameThread() ? -1 : 42;
		});
		ASSERT_TRUE(Future.IsValid());
		EXPECT_EQ(Future.Get(), 42);
		EXPECT_TRUE(Future.IsReady());

		TFuture<void> Done = Async(GetParam(), [] {});
		Done.Wait();
		EXPECT_TRUE(Done.IsReady());
	}

	TEST_P(FAsyncTest, WaitForTimesOutWhileTheWorkIsBlockedAndDroppingAFutureDoesNotWait)
	{
		FEventRef Gate(EEventMode::ManualReset);
		FEvent* GateEvent = Gate.Get();
		TFuture<FString> Future = Async(GetParam(), [GateEvent]
		{
			GateEvent->Wait();
			return FString(TEXT("opened"));
		});
		// The job is stuck on the gate, so a 20 ms wait must time out.
		EXPECT_FALSE(Future.WaitFor(FTimespan::FromMilliseconds(20)));
		EXPECT_FALSE(Future.IsReady());

		// A second blocked job whose future is dropped at once: must not block this thread.
		FEventRef DroppedDone(EEventMode::ManualReset);
		FEvent* DroppedDoneEvent = DroppedDone.Get();
		{
			TFuture<void> Dropped = Async(GetParam(), [GateEvent, DroppedDoneEvent]
			{
				GateEvent->Wait();
				DroppedDoneEvent->Trigger();
			});
		}

		// Opening the gate releases both blocked jobs.
		Gate->Trigger();
		EXPECT_TRUE(Future.WaitFor(FTimespan::FromSeconds(60)));
		EXPECT_TEXT_EQ(Future.Consume(), FString(TEXT("opened")));
		// Consume takes the value and leaves the future invalid.
		EXPECT_FALSE(Future.IsValid());
		// The events go back to the pool at the end of the test; the dropped job must be done first.
		EXPECT_TRUE(DroppedDoneEvent->Wait(60000));
	}

	INSTANTIATE_TEST_SUITE_P(Executors, FAsyncTest,
		::testing::Values(EAsyncExecution::ThreadPool, EAsyncExecution::LargeThreadPool, EAsyncExecution::Thread, EAsyncExecution::TaskGraph));

	TEST(FAsyncPool, PoolHasAtLeastTwoWorkersAndRunsJobsConcurrently)
	{
		// With fewer than two workers, the concurrency check below would prove nothing.
		const int32 NumWorkers = AsyncExecution::NumThreadPoolWorkers();
		ASSERT_GE(NumWorkers, 2);

		// Every job waits until all have started: this only finishes when NumWorkers jobs run at once.
		std::atomic<int32> Started{0};
		FEventRef AllStarted(EEventMode::ManualReset);
		FEvent* AllStartedEvent = AllStarted.Get();
		std::vector<TFuture<uint32>> Futures;
		for (int32 Index = 0; Index < NumWorkers; ++Index)
		{
			Futures.push_back(Async(EAsyncExecution::ThreadPool, [&Started, AllStartedEvent, NumWorkers]() -> uint32
			{
				if (++Started == NumWorkers)
				{
					AllStartedEvent->Trigger();
				}
				// A job returns 1 only if it saw all jobs start within the limit. A pool running
				// fewer than NumWorkers jobs at once makes the early jobs time out and return 0,
				// so the sum falls short.
				return AllStartedEvent->Wait(60000) ? 1u : 0u;
			}));
		}
		uint32 Released = 0;
		for (TFuture<uint32>& Future : Futures)
		{
			Released += Future.Get();
		}
		EXPECT_EQ(Released, static_cast<uint32>(NumWorkers));
	}

	TEST(FAsyncPromise, ValueSetOnAnotherThreadReachesTheFutureOnce)
	{
		TPromise<int32> Promise;
		TFuture<int32> Future = Promise.GetFuture();
		EXPECT_FALSE(Promise.GetFuture().IsValid()) << "a promise hands out one future";
		EXPECT_FALSE(Future.IsReady());
		std::thread Setter([&Promise]
		{
			Promise.SetValue(7);
			// The second SetValue must not replace the first, so the future sees 7.
			Promise.SetValue(8);
		});
		Setter.join();
		EXPECT_EQ(Future.Get(), 7);
	}

	TEST(FAsyncMainThread, TaskGraphMainThreadRunsOnlyWhenTheGameThreadPumps)
	{
		FGameThread::SetCurrentThreadAsGameThread();
		// Drains tasks left by earlier tests so that the count below covers only this one.
		FGameThread::ProcessPending();
		TFuture<bool> Future = Async(EAsyncExecution::TaskGraphMainThread, [] { return IsInGameThread(); });
		EXPECT_FALSE(Future.IsReady());
		// ProcessPending returns how many tasks it ran.
		EXPECT_EQ(FGameThread::ProcessPending(), 1);
		ASSERT_TRUE(Future.IsReady());
		EXPECT_TRUE(Future.Get());
	}
}
