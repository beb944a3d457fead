/*
 * Implements pooled events on a mutex and a condition variable. Events are taken from a free list
 * kept for their reset kind, or made new when that list is empty. On return they are reset and
 * filed under the kind they report. FEventRef takes one in its constructor and gives it back in
 * its destructor.
 */
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace
{
	class FPosixEvent final : public FEvent
	{
	public:
		bool Create(bool bIsManualReset) override
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			bManualReset = bIsManualReset;
			bTriggered = false;
			return true;
		}

		bool IsManualReset() override
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			return bManualReset;
		}

		void Trigger() override
		{
			{
				std::lock_guard<std::mutex> Guard(Mutex);
				bTriggered = true;
			}
			// An auto-reset event releases one waiter; the one released resets it.
			if (bManualReset)
			{
				Condition.notify_all();
			}
			else
			{
				Condition.notify_one();
			}
		}

		void Reset() override
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			bTriggered = false;
		}

		bool Wait(uint32 WaitTime, const bool bIgnoreThreadIdleStats) override
		{
			(void)bIgnoreThreadIdleStats;
			std::unique_lock<std::mutex> Guard(Mutex);
			const auto IsTriggered = [this] { return bTriggered; };
			bool bResult = true;
			// WaitInfinite blocks until triggered. Any other value is a limit in milliseconds,
			// after which false is returned; a WaitTime of 0 only checks the flag. The predicate
			// covers a trigger that came before the wait as well as spurious wake-ups.
			if (WaitTime == WaitInfinite)
			{
				Condition.wait(Guard, IsTriggered);
			}
			else
			{
				bResult = Condition.wait_for(Guard, std::chrono::milliseconds(WaitTime), IsTriggered);
			}
			// The waiter that got through an auto-reset event clears the flag under the lock, so
			// the next waiter blocks until another Trigger.
			if (bResult && !bManualReset)
			{
				bTriggered = false;
			}
			return bResult;
		}

	private:
		std::mutex Mutex;
		std::condition_variable Condition;
		bool bManualReset = false;
		bool bTriggered = false;
	};

	// Events are reused rather than freed; one free list per kind.
	class FEventPool
	{
	public:
		static FEventPool& Get()
		{
			// Never destroyed: events may be returned by threads still running at exit.
			static FEventPool* Pool = new FEventPool();
			return *Pool;
		}

		FEvent* Take(bool bManualReset)
		{
			{
				std::lock_guard<std::mutex> Guard(Mutex);
				// Manual and auto events are kept apart, so a taker always gets the reset kind it
				// asked for.
				std::vector<FEvent*>& Free = bManualReset ? FreeManual : FreeAuto;
				if (!Free.empty())
				{
					FEvent* Event = Free.back();
					Free.pop_back();
					return Event;
				}
			}
			// Made outside the lock. The new event belongs to the caller until it is given back.
			FEvent* Event = new FPosixEvent();
			Event->Create(bManualReset);
			return Event;
		}

		void Give(FEvent* Event)
		{
			if (Event == nullptr)
			{
				return;
			}
			// Reset before filing, so the next taker gets an event that is not yet signalled.
			Event->Reset();
			const bool bManualReset = Event->IsManualReset();
			std::lock_guard<std::mutex> Guard(Mutex);
			(bManualReset ? FreeManual : FreeAuto).push_back(Event);
		}

	private:
		std::mutex Mutex;
		std::vector<FEvent*> FreeManual;
		std::vector<FEvent*> FreeAuto;
	};
}

FEvent* FPlatformProcess::GetSynchEventFromPool(bool bIsManualReset)
{
	return FEventPool::Get().Take(bIsManualReset);
}

void FPlatformProcess::ReturnSynchEventToPool(FEvent* Event)
{
	FEventPool::Get().Give(Event);
}

FEventRef::FEventRef(EEventMode Mode)
	: Event(FPlatformProcess::GetSynchEventFromPool(Mode == EEventMode::ManualReset))
{
}

FEventRef::~FEventRef()
{
	FPlatformProcess::ReturnSynchEventToPool(Event);
}
