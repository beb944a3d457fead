/*
 * Tests the synchronization primitives: pooled and scoped events in both reset modes, the wake
 * signal under timeouts and ping-pong stress, the recursive critical section, the read-write lock,
 * the thread-safe counters and bool, and the engine exit request. Each test builds its own objects
 * and joins every thread it starts before it checks results. The exit test runs in a child
 * process.
 */
#include "HAL/CriticalSection.h"
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "HAL/ThreadSafeBool.h"
#include "HAL/ThreadSafeCounter.h"
#include "HAL/ThreadSafeCounter64.h"
#include "HAL/WakeSignal.h"
#include "Misc/GameThread.h"
#include "Misc/ScopeLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
	TEST(FEventTest, ManualResetReleasesEveryWaiterAndStaysTriggeredUntilReset)
	{
		// Passing true asks for a manual-reset event, which goes back through
		// ReturnSynchEventToPool at the end.
		FEvent* Event = FPlatformProcess::GetSynchEventFromPool(true);
		ASSERT_NE(Event, nullptr);
		EXPECT_TRUE(Event->IsManualReset());
		EXPECT_FALSE(Event->Wait(0)) << "a fresh event is not triggered";

		std::atomic<int32> Released{0};
		std::vector<std::thread> Waiters;
		for (int32 Index = 0; Index < 4; ++Index)
		{
			Waiters.emplace_back([Event, &Released]
			{
				// A waiter that starts only after Trigger is still released, because a
				// manual-reset event stays signalled. The 60 s limit only bounds a hang.
				if (Event->Wait(60000))
				{
					++Released;
				}
			});
		}
		Event->Trigger();
		for (std::thread& Waiter : Waiters)
		{
			Waiter.join();
		}
		EXPECT_EQ(Released.load(), 4);
		EXPECT_TRUE(Event->Wait(0)) << "still triggered";
		Event->Reset();
		// Once reset, a 10 ms wait times out and returns false.
		EXPECT_FALSE(Event->Wait(10));
		FPlatformProcess::ReturnSynchEventToPool(Event);
	}

	TEST(FEventTest, AutoResetReleasesOneWaitPerTrigger)
	{
		FEventRef Event(EEventMode::AutoReset);
		// In auto-reset mode each Trigger releases a single wait.
		EXPECT_FALSE(Event->IsManualReset());
		Event->Trigger();
		EXPECT_TRUE(Event->Wait(0));
		EXPECT_FALSE(Event->Wait(0)) << "the first wait consumed the trigger";

		// One trigger per waiter releases them all, one at a time.
		std::atomic<int32> Released{0};
		std::vector<std::thread> Waiters;
		for (int32 Index = 0; Index < 3; ++Index)
		{
			Waiters.emplace_back([&Event, &Released]
			{
				if (Event->Wait(60000))
				{
					++Released;
				}
			});
		}
		for (int32 Index = 0; Index < 3; ++Index)
		{
			// The next Trigger waits until the released waiter has counted itself. If two triggers
			// came before any wait, the auto-reset event would stay signalled only once and one
			// waiter would be stranded.
			const int32 Before = Released.load();
			Event->Trigger();
			while (Released.load() == Before)
			{
				std::this_thread::yield();
			}
		}
		for (std::thread& Waiter : Waiters)
		{
			Waiter.join();
		}
		EXPECT_EQ(Released.load(), 3);
		// Every trigger was consumed, so no signal is left.
		EXPECT_FALSE(Event->Wait(0));
	}

	TEST(FEventTest, PoolReusesReturnedEventsResetAndOfTheSameKind)
	{
		FEvent* Manual = FPlatformProcess::GetSynchEventFromPool(true);
		Manual->Trigger();
		// The event goes back triggered, and the pool must hand it out reset and keep it away from
		// auto-reset requests.
		FPlatformProcess::ReturnSynchEventToPool(Manual);

		FEvent* Auto = FPlatformProcess::GetSynchEventFromPool(false);
		EXPECT_NE(Auto, Manual) << "an auto-reset request must not get the manual-reset event";
		EXPECT_FALSE(Auto->IsManualReset());

		FEvent* Again = FPlatformProcess::GetSynchEventFromPool(true);
		EXPECT_EQ(Again, Manual) << "the returned event is reused";
		EXPECT_TRUE(Again->IsManualReset());
		EXPECT_FALSE(Again->Wait(0)) << "a reused event comes back reset";

		FPlatformProcess::ReturnSynchEventToPool(Again);
		FPlatformProcess::ReturnSynchEventToPool(Auto);
	}

	TEST(FWakeSignalTest, SignalsWaitUntilTakenAndWakeASleeperFromAnotherThread)
	{
		FWakeSignal Wake;
		EXPECT_FALSE(Wake.Wait(0)) << "nothing signalled yet";
		EXPECT_FALSE(Wake.Wait(5)) << "a limited wait without a signal ends unsignalled";
		Wake.Signal();
		// Two signals sent before a wait are taken by that one wait.
		Wake.Signal();
		EXPECT_TRUE(Wake.Wait(0));
		EXPECT_FALSE(Wake.Wait(0)) << "one wait takes every signal sent before it";

		// Whether the signal comes before or during the sleep, the sleeper wakes; the limit only guards against a hang.
		std::atomic<bool> bWoken{false};
		std::thread Sleeper([&] { bWoken = Wake.Wait(60000); });
		Wake.Signal();
		Sleeper.join();
		EXPECT_TRUE(bWoken.load());
	}

	TEST(FWakeSignalTest, ThreadsThatWakeEachOtherInTurnNeverMissAWakeUp)
	{
		// Each side signals the other and waits until answered; a lost wake-up leaves both asleep
		// until the long limit, which the count of unsignalled waits reports. Waits that look for
		// the signal before sleeping take it in either phase.
		constexpr int32 Rounds = 20000;
		constexpr int32 HangMilliseconds = 20000;
		for (const uint32 SpinMicroseconds : {0u, 1u, 50u})
		{
			// The constructor argument is how many microseconds a wait looks for the signal before
			// sleeping. The values 0, 1 and 50 cover no look, a tiny look and a longer one.
			FWakeSignal ToPong(SpinMicroseconds);
			FWakeSignal ToPing(SpinMicroseconds);
			std::atomic<int32> Missed{0};
			std::thread Pong([&]
			{
				for (int32 Round = 0; Round < Rounds; ++Round)
				{
					// A timed-out wait is counted rather than failing at once, so that all rounds
					// still run.
					Missed += ToPong.Wait(HangMilliseconds) ? 0 : 1;
					ToPing.Signal();
				}
			});
			for (int32 Round = 0; Round < Rounds; ++Round)
			{
				ToPong.Signal();
				Missed += ToPing.Wait(HangMilliseconds) ? 0 : 1;
			}
			Pong.join();
			EXPECT_EQ(Missed.load(), 0) << "looking " << SpinMicroseconds << " us before sleeping";
		}
	}

	TEST(FWakeSignalTest, AWaitThatLooksBeforeSleepingStillEndsAtItsLimitAndTakesNoSignalTwice)
	{
		// Looks 50 microseconds before sleeping, while the 2 ms limit must still end the wait.
		FWakeSignal Wake(50);
		EXPECT_FALSE(Wake.Wait(0));
		EXPECT_FALSE(Wake.Wait(2)) << "nothing signalled: the wait ends at its limit, looking first";
		Wake.Signal();
		EXPECT_TRUE(Wake.Wait(2));
		EXPECT_FALSE(Wake.Wait(0)) << "the signal was taken once";
	}

	TEST(FLockTest, CriticalSectionIsRecursiveForItsOwnerAndExcludesOthers)
	{
		FCriticalSection Section;
		// Outer and Inner take the same section on this thread, so the recursion must not
		// deadlock.
		FScopeLock Outer(&Section);
		{
			FScopeLock Inner(&Section);
			// Starts true so that only a failed TryLock on the other thread passes.
			bool bOtherGotIt = true;
			std::thread Other([&Section, &bOtherGotIt]
			{
				bOtherGotIt = Section.TryLock();
				if (bOtherGotIt)
				{
					Section.Unlock();
				}
			});
			Other.join();
			EXPECT_FALSE(bOtherGotIt);
		}
		// Inner's scope has already ended, so releasing Outer drops the last hold.
		Outer.Unlock();
		bool bOtherGotIt = false;
		std::thread Other([&Section, &bOtherGotIt]
		{
			bOtherGotIt = Section.TryLock();
			if (bOtherGotIt)
			{
				Section.Unlock();
			}
		});
		Other.join();
		EXPECT_TRUE(bOtherGotIt) << "both holds released";
	}

	TEST(FLockTest, ReadersShareAndAWriterExcludes)
	{
		FRWLock Lock;
		{
			FReadScopeLock Read(Lock);
			bool bReader = false;
			// Starts true so that only a refused TryWriteLock passes.
			bool bWriter = true;
			std::thread Other([&]
			{
				// While the read scope holds the lock, a second reader may share it but a writer
				// may not.
				bReader = Lock.TryReadLock();
				if (bReader)
				{
					Lock.ReadUnlock();
				}
				bWriter = Lock.TryWriteLock();
				if (bWriter)
				{
					Lock.WriteUnlock();
				}
			});
			Other.join();
			EXPECT_TRUE(bReader);
			EXPECT_FALSE(bWriter);
		}
		{
			FWriteScopeLock Write(Lock);
			bool bReader = true;
			std::thread Other([&]
			{
				// Under a write lock even a reader is refused.
				bReader = Lock.TryReadLock();
				if (bReader)
				{
					Lock.ReadUnlock();
				}
			});
			Other.join();
			EXPECT_FALSE(bReader);
		}
	}

	TEST(FCounterTest, ReturnValuesFollowTheEngineAndConcurrentChangesAreNotLost)
	{
		FThreadSafeCounter Counter(5);
		// Increment and Decrement return the new value. Add, Subtract, Set and Reset return the
		// old one: 5 goes to 6 and back to 5, Add 10 gives 5 and leaves 15, Subtract 3 gives 15
		// and leaves 12, Set 100 gives 12, and Reset gives 100 and leaves 0.
		EXPECT_EQ(Counter.Increment(), 6);
		EXPECT_EQ(Counter.Decrement(), 5);
		EXPECT_EQ(Counter.Add(10), 5) << "Add returns the old value";
		EXPECT_EQ(Counter.Subtract(3), 15) << "Subtract returns the old value";
		EXPECT_EQ(Counter.Set(100), 12);
		EXPECT_EQ(Counter.Reset(), 100);
		EXPECT_EQ(Counter.GetValue(), 0);

		FThreadSafeCounter64 Wide;
		// The value 2^40 does not fit in 32 bits, so this checks that the 64-bit counter keeps it.
		EXPECT_EQ(Wide.Add(int64(1) << 40), 0);
		EXPECT_EQ(Wide.GetValue(), int64(1) << 40);

		FThreadSafeBool bFlag;
		// AtomicSet returns the previous value.
		EXPECT_FALSE(bFlag.AtomicSet(true));
		EXPECT_TRUE(bFlag.AtomicSet(false));
		EXPECT_FALSE(static_cast<bool>(bFlag));

		FThreadSafeCounter Shared;
		std::vector<std::thread> Threads;
		// 8 threads times 10000 increments make 80000, and any lost update shows as a smaller
		// total.
		for (int32 Index = 0; Index < 8; ++Index)
		{
			Threads.emplace_back([&Shared]
			{
				for (int32 Step = 0; Step < 10000; ++Step)
				{
					Shared.Increment();
				}
			});
		}
		for (std::thread& Thread : Threads)
		{
			Thread.join();
		}
		EXPECT_EQ(Shared.GetValue(), 80000);
	}

	TEST(FEngineExitTest, RequestFromAnotherThreadIsSeenAndWakesTheGameThread)
	{
		// In a child process: the flag cannot be cleared and would end the other tests' waits.
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		// The child exits 0 only if exit was not requested beforehand, is seen after another
		// thread requests it, and WaitForWork returns false at once instead of waiting its 600 s.
		EXPECT_EXIT(
			{
				FGameThread::SetCurrentThreadAsGameThread();
				const bool bBefore = IsEngineExitRequested();
				std::thread Requester([] { RequestEngineExit(TEXT("test")); });
				Requester.join();
				// Returns at once, without work, once exit is requested.
				const bool bWork = FGameThread::WaitForWork(600.0);
				std::exit(!bBefore && IsEngineExitRequested() && !bWork ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
	}
}
