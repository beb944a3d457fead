/*
 * Checks a wake fan-out where a thread giving answers signals only the first waiting worker.
 * Enlist returns true when the giver must signal the waiter itself, and false when an earlier
 * woken worker that is not yet Done will signal it. Each worker calls Done once it has its answer,
 * which signals those enlisted behind it. Each test ends by enlisting a lone waiter, to show that
 * the count of workers on their way returned to zero.
 */
#include "CoreMinimal.h"
#include "HttpWakeFanOut.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
	TSharedRef<FHttpAnswerWaiter> MakeWaiter()
	{
		// Each waiter gets its own signal here; the threaded test instead shares one signal per
		// worker across all its rounds.
		return MakeShared<FHttpAnswerWaiter>(MakeShared<FWakeSignal>());
	}

	/** Whether the waiter has a signal waiting for it, taken by the look. */
	bool WasSignalled(const TSharedRef<FHttpAnswerWaiter>& Waiter)
	{
		// A zero timeout makes this a poll: it returns at once, and is true only when a signal is
		// pending.
		return Waiter->Wake->Wait(0);
	}
}

TEST(HttpWakeFanOutTest, AnswersGivenWhileAWorkerIsOnItsWayAreWokenByItAndTheNextLoneAnswerIsDirectAgain)
{
	FHttpWakeFanOut FanOut;
	const TSharedRef<FHttpAnswerWaiter> First = MakeWaiter();
	const TSharedRef<FHttpAnswerWaiter> Second = MakeWaiter();
	const TSharedRef<FHttpAnswerWaiter> Third = MakeWaiter();

	EXPECT_TRUE(FanOut.Enlist(First)) << "with nobody on the way, the giver wakes the first itself";
	EXPECT_FALSE(FanOut.Enlist(Second)) << "left to the first, which is on its way";
	EXPECT_FALSE(FanOut.Enlist(Third));
	EXPECT_FALSE(WasSignalled(Second));

	FanOut.Done(First);
	EXPECT_TRUE(WasSignalled(Second)) << "the first wakes those left before it goes on";
	EXPECT_TRUE(WasSignalled(Third));

	const TSharedRef<FHttpAnswerWaiter> Fourth = MakeWaiter();
	// Fourth is enlisted after First is done but while Second and Third are still on their way, so
	// it is Second's Done that signals it.
	EXPECT_FALSE(FanOut.Enlist(Fourth)) << "the second and third are still on their way";
	FanOut.Done(Second);
	EXPECT_TRUE(WasSignalled(Fourth));
	FanOut.Done(Third);
	FanOut.Done(Fourth);

	const TSharedRef<FHttpAnswerWaiter> Lone = MakeWaiter();
	EXPECT_TRUE(FanOut.Enlist(Lone)) << "once every woken worker is done, an answer wakes its worker directly";
	FanOut.Done(Lone);
}

TEST(HttpWakeFanOutTest, AWorkerThatSawItsAnswerBeforeItsSignalTakesItselfOffAndStillWakesTheOthers)
{
	FHttpWakeFanOut FanOut;
	const TSharedRef<FHttpAnswerWaiter> OnItsWay = MakeWaiter();
	const TSharedRef<FHttpAnswerWaiter> SawItEarly = MakeWaiter();
	const TSharedRef<FHttpAnswerWaiter> Other = MakeWaiter();
	ASSERT_TRUE(FanOut.Enlist(OnItsWay));
	ASSERT_FALSE(FanOut.Enlist(SawItEarly));
	ASSERT_FALSE(FanOut.Enlist(Other));

	// Its wait's time limit ended before anyone signalled it.
	FanOut.Done(SawItEarly);
	EXPECT_TRUE(WasSignalled(Other));
	FanOut.Done(OnItsWay);
	EXPECT_FALSE(WasSignalled(SawItEarly)) << "it is not signalled for an answer it has already seen";
	FanOut.Done(Other);

	const TSharedRef<FHttpAnswerWaiter> Lone = MakeWaiter();
	EXPECT_TRUE(FanOut.Enlist(Lone)) << "the count came back to zero: nobody is left waiting for a worker that is not coming";
	FanOut.Done(Lone);
}

TEST(HttpWakeFanOutTest, ManyWorkersAnsweredInTurnAreAllWokenWithoutRelyingOnTheirTimeLimits)
{
	// Workers sleep until signalled, with a limit long enough that any wake-up left undone shows
	// as a wait that ended unsignalled.
	constexpr int32 NumWorkers = 8;
	constexpr int32 Rounds = 2000;
	constexpr int32 HangMilliseconds = 20000;

	struct FRequest
	{
		explicit FRequest(const TSharedRef<FWakeSignal>& Wake)
			: Waiter(MakeShared<FHttpAnswerWaiter>(Wake))
		{
		}

		const TSharedRef<FHttpAnswerWaiter> Waiter;
		std::mutex Lock;
		bool bAnswered = false;

		bool IsAnswered()
		{
			std::lock_guard<std::mutex> Guard(Lock);
			return bAnswered;
		}
	};

	FHttpWakeFanOut FanOut;
	std::mutex QueueLock;
	std::deque<std::shared_ptr<FRequest>> Queue;
	std::atomic<int32> Missed{0};
	std::atomic<int32> WorkersLeft{NumWorkers};

	std::thread Giver([&]
	{
		while (WorkersLeft.load() > 0)
		{
			std::shared_ptr<FRequest> Request;
			{
				std::lock_guard<std::mutex> Guard(QueueLock);
				if (!Queue.empty())
				{
					Request = Queue.front();
					Queue.pop_front();
				}
			}
			if (!Request)
			{
				std::this_thread::yield();
				continue;
			}
			bool bSignalNow = false;
			{
				// Setting the answer and enlisting under the request's lock means that a worker
				// which sees bAnswered also finds its waiter already enlisted, so its Done cannot
				// run before this Enlist.
				std::lock_guard<std::mutex> Guard(Request->Lock);
				Request->bAnswered = true;
				bSignalNow = FanOut.Enlist(Request->Waiter);
			}
			// The signal goes out after the lock is released, and only when Enlist left the wake
			// to the giver.
			if (bSignalNow)
			{
				Request->Waiter->Wake->Signal();
			}
		}
	});

	std::vector<std::thread> Workers;
	for (int32 Index = 0; Index < NumWorkers; ++Index)
	{
		Workers.emplace_back([&]
		{
			// One signal serves all of this worker's rounds, so a leftover signal may wake it
			// early; the loop re-checks IsAnswered, and only a timed-out wait with no answer
			// counts as missed.
			const TSharedRef<FWakeSignal> Wake = MakeShared<FWakeSignal>();
			for (int32 Round = 0; Round < Rounds; ++Round)
			{
				const std::shared_ptr<FRequest> Request = std::make_shared<FRequest>(Wake);
				{
					std::lock_guard<std::mutex> Guard(QueueLock);
					Queue.push_back(Request);
				}
				while (!Request->IsAnswered())
				{
					if (!Wake->Wait(HangMilliseconds) && !Request->IsAnswered())
					{
						++Missed;
					}
				}
				FanOut.Done(Request->Waiter);
			}
			// The giver polls this count and stops once every worker has made its last Done.
			--WorkersLeft;
		});
	}
	for (std::thread& Worker : Workers)
	{
		Worker.join();
	}
	Giver.join();

	EXPECT_EQ(Missed.load(), 0);
	const TSharedRef<FHttpAnswerWaiter> Lone = MakeWaiter();
	EXPECT_TRUE(FanOut.Enlist(Lone)) << "every woken worker reported done";
	FanOut.Done(Lone);
}
