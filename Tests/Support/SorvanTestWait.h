#pragma once

// Waiting on a condition from a test (header-only). The limit only guards against a hang: a busy
// machine may take many seconds for what an idle one does at once.
#include <chrono>
#include <functional>
#include <thread>

namespace SorvanTestWait
{
	/** Checks Done every 10 ms until it holds or TimeoutSeconds pass; whether it held. */
	inline bool Until(const std::function<bool()>& Done, double TimeoutSeconds = 120.0)
	{
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
		while (!Done())
		{
			if (std::chrono::steady_clock::now() > Deadline)
			{
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return true;
	}
}
