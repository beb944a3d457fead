#include "ChatPageServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
	/** Ends the program when the guarded step has not returned in time: a hang fails at once instead of at the suite's limit. */
	class FHangWatchdog
	{
	public:
		explicit FHangWatchdog(const char* What)
			: Thread([this, What]()
			{
				const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
				while (!bDone.load())
				{
					if (std::chrono::steady_clock::now() > Deadline)
					{
						std::fprintf(stderr, "Hung: %s\n", What);
						std::_Exit(1);
					}
					std::this_thread::sleep_for(std::chrono::milliseconds(120));
				}
			})
		{
		}

		~FHangWatchdog()
		{
			bDone.store(true);
			Thread.join();
		}

	private:
		std::atomic<bool> bDone{false};
		std::thread Thread;
	};
}

// A host told to quit right after it starts stops its page listener before that listener's thread
// may have begun to listen; the stop must still end it.
TEST(ChatPageServerTest, StoppedRightAfterStartingItAlwaysEnds)
{
	for (int32 Round = 0; Round < 50; ++Round)
	{
		FChatPageServer Server;
		ASSERT_TRUE(Server.Start()) << "round " << Round;
		FHangWatchdog Watchdog("stopping the chat page listener right after it started");
		Server.Stop();
	}
}
