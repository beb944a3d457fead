#pragma once

#include "CoreTypes.h"

#include <atomic>

/** A 32-bit counter changed atomically. Increment and Decrement return the new value; Add,
 *  Subtract, Set and Reset return the value it had before. */
class FThreadSafeCounter
{
public:
	FThreadSafeCounter()
		: Counter(0)
	{
	}

	FThreadSafeCounter(int32 Value)
		: Counter(Value)
	{
	}

	FThreadSafeCounter(const FThreadSafeCounter& Other)
		: Counter(Other.GetValue())
	{
	}

	FThreadSafeCounter& operator=(const FThreadSafeCounter& Other)
	{
		Counter.store(Other.GetValue());
		return *this;
	}

	int32 Increment()
	{
		return Counter.fetch_add(1) + 1;
	}

	int32 Decrement()
	{
		return Counter.fetch_sub(1) - 1;
	}

	int32 Add(int32 Amount)
	{
		return Counter.fetch_add(Amount);
	}

	int32 Subtract(int32 Amount)
	{
		return Counter.fetch_sub(Amount);
	}

	int32 Set(int32 Value)
	{
		return Counter.exchange(Value);
	}

	int32 Reset()
	{
		return Counter.exchange(0);
	}

	int32 GetValue() const
	{
		return Counter.load();
	}

private:
	std::atomic<int32> Counter;
};
