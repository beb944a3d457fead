/*
 * Tests the game-thread task queue. Tasks that AsyncTask posts to the game thread wait until
 * ProcessPending runs them on the thread marked as the game thread, and they keep each producer's
 * order. A task posted while the queue is being pumped waits for the next pump. WaitForWork must
 * wake when a background task posts to the queue. SetUp marks the test thread and drains leftover
 * tasks so that counts start at zero.
 */
#include "Async/Async.h"
#include "Misc/GameThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
	class FGameThreadTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			FGameThread::SetCurrentThreadAsGameThread();
			FGameThread::ProcessPending();
		}
	};

	TEST_F(FGameThreadTest, TasksFromManyProducersRunOnlyWhenPumpedInProducerOrder)
	{
		constexpr int32 NumProducers = 8;
		constexpr int32 TasksPerProducer = 500;

		std::vector<std::vector<int32>> Seen(NumProducers);
		std::atomic<int32> OffGameThread{0};
		std::atomic<int32> Ran{0};

		std::vector<std::thread> Producers;
		for (int32 Producer = 0; Producer < NumProducers; ++Producer)
		{
			Producers.emplace_back([&, Producer]
			{
				EXPECT_FALSE(IsInGameThread());
				for (int32 Index = 0; Index < TasksPerProducer; ++Index)
				{
					// Each task records its producer and index, making 8 times 500, or 4000, tasks
					// in all.
					AsyncTask(ENamedThreads::GameThread, [&, Producer, Index]
					{
						if (!IsInGameThread())
						{
							++OffGameThread;
						}
						// Only the game thread touches Seen, so no lock is needed when the queue is right.
						Seen[Producer].push_back(Index);
						++Ran;
					});
				}
			});
		}
		for (std::thread& Producer : Producers)
		{
			Producer.join();
		}

		EXPECT_EQ(Ran.load(), 0) << "tasks must not run before the queue is pumped";
		EXPECT_EQ(FGameThread::NumPending(), NumProducers * TasksPerProducer);

		// A single pump runs all 4000 queued tasks and returns that count.
		EXPECT_EQ(FGameThread::ProcessPending(), NumProducers * TasksPerProducer);
		EXPECT_EQ(Ran.load(), NumProducers * TasksPerProducer);
		EXPECT_EQ(OffGameThread.load(), 0);
		for (int32 Producer = 0; Producer < NumProducers; ++Producer)
		{
			ASSERT_EQ(static_cast<int32>(Seen[Producer].size()), TasksPerProducer);
			for (int32 Index = 0; Index < TasksPerProducer; ++Index)
			{
				// A producer's indices must come in posting order, although different producers
				// may interleave.
				ASSERT_EQ(Seen[Producer][Index], Index) << "producer " << Producer;
			}
		}
	}

	TEST_F(FGameThreadTest, TaskPostedFromGameThreadIsQueuedAndRunsInTheNextPump)
	{
		std::vector<int32> Order;
		AsyncTask(ENamedThreads::GameThread, [&Order]
		{
			Order.push_back(1);
			// This task is posted during the pump, so it runs in the next ProcessPending and the
			// first pump ends with only 1 and 2.
			AsyncTask(ENamedThreads::GameThread, [&Order] { Order.push_back(3); });
			Order.push_back(2);
		});
		EXPECT_TRUE(Order.empty());

		EXPECT_EQ(FGameThread::ProcessPending(), 1);
		EXPECT_EQ(Order, (std::vector<int32>{1, 2}));

		EXPECT_EQ(FGameThread::ProcessPending(), 1);
		EXPECT_EQ(Order, (std::vector<int32>{1, 2, 3}));
		EXPECT_EQ(FGameThread::ProcessPending(), 0);
	}

	TEST_F(FGameThreadTest, WaitForWorkWakesWhenAWorkerPostsAndBackgroundTasksRunOffTheGameThread)
	{
		std::atomic<bool> bBackgroundOnGameThread{true};
		std::atomic<bool> bRan{false};
		AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask, [&]
		{
			bBackgroundOnGameThread = IsInGameThread();
			AsyncTask(ENamedThreads::GameThread, [&bRan] { bRan = true; });
		});

		// Generous limit: only a broken wake-up would ever reach it.
		while (FGameThread::NumPending() == 0)
		{
			ASSERT_TRUE(FGameThread::WaitForWork(30.0) || FGameThread::NumPending() > 0);
		}
		EXPECT_FALSE(bBackgroundOnGameThread.load());
		// The game-thread task is only queued so far and has not run.
		EXPECT_FALSE(bRan.load());
		EXPECT_EQ(FGameThread::ProcessPending(), 1);
		EXPECT_TRUE(bRan.load());
	}
}
