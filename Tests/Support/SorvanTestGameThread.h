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

	/** Pumps the game-thread queue until Done holds or TimeoutSeconds pass; whether Done held. */
	inline bool PumpUntil(const std::function<bool()>& Done, double TimeoutSeconds = 15.0)
	{
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
		while (!Done())
		{
			if (std::chrono::steady_clock::now() > Deadline)
			{
				return false;
			}
			FGameThread::WaitForWork(0.02);
			FGameThread::ProcessPending();
		}
		return true;
	}
}
