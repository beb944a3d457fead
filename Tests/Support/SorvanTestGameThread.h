#pragma once

// Driving the game-thread queue from a test (header-only).
#include "CoreMinimal.h"
#include "Misc/GameThread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace SorvanTestGameThread
{
	/**
	 * Runs Work on a client thread while this (game) thread pumps the game-thread queue, so route
	 * handlers can run; returns when Work has finished and what it queued has run.
	 */
	inline void RunWhilePumping(const std::function<void()>& Work)
	{
		std::atomic<bool> bDone{false};
		std::thread Client(
			[&]()
			{
				Work();
				bDone = true;
				FGameThread::Wake();
			});
		while (!bDone)
		{
			FGameThread::WaitForWork(0.05);
			FGameThread::ProcessPending();
		}
		Client.join();
		FGameThread::ProcessPending();
	}

	/**
	 * Serves the game-thread queue until Done holds; returns Done(). The limit only guards against a
	 * hung run: it decides nothing about speed.
	 */
	template <typename PredicateType>
	bool PumpUntil(PredicateType Done, std::chrono::seconds Limit = std::chrono::seconds(60))
	{
		const auto End = std::chrono::steady_clock::now() + Limit;
		while (!Done() && std::chrono::steady_clock::now() < End)
		{
			FGameThread::WaitForWork(0.02);
			FGameThread::ProcessPending();
		}
		return Done();
	}
}
