#pragma once

#include "CoreTypes.h"

/** How a pooled event behaves after it has released a waiter. */
enum class EEventMode
{
	AutoReset,
	ManualReset
};

/**
 * A signal threads can wait on. A manual-reset event stays triggered until Reset and releases
 * every waiter; an auto-reset event releases one waiter and resets itself. Events are taken from
 * and returned to the pool (FPlatformProcess::GetSynchEventFromPool / ReturnSynchEventToPool).
 */
class FEvent
{
public:
	/** Wait time that never runs out. */
	static constexpr uint32 WaitInfinite = 0xFFFFFFFFu;

	virtual ~FEvent() = default;

	virtual bool Create(bool bIsManualReset = false) = 0;
	virtual bool IsManualReset() = 0;
	virtual void Trigger() = 0;
	virtual void Reset() = 0;

	/** Waits up to WaitTime milliseconds; true when the event was triggered. */
	virtual bool Wait(uint32 WaitTime, const bool bIgnoreThreadIdleStats = false) = 0;

	bool Wait()
	{
		return Wait(WaitInfinite);
	}
};

/** Takes an event from the pool for the lifetime of the scope. */
class FEventRef
{
public:
	explicit FEventRef(EEventMode Mode = EEventMode::AutoReset);
	~FEventRef();

	FEventRef(const FEventRef&) = delete;
	FEventRef& operator=(const FEventRef&) = delete;

	FEvent* operator->() const
	{
		return Event;
	}

	FEvent& operator*() const
	{
		return *Event;
	}

	FEvent* Get() const
	{
		return Event;
	}

private:
	FEvent* Event;
};
