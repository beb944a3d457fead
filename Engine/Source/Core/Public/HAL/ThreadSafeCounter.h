#pragma once

#include "CoreTypes.h"

#include <atomic>

namespace UE::Core::Private
{
	/** The counter behind FThreadSafeCounter and FThreadSafeCounter64, which differ only in width. */
	template <typename IntType>
	class TThreadSafeCounter
	{
	public:
		TThreadSafeCounter()
			: Counter(0)
		{
		}

		TThreadSafeCounter(IntType Value)
			: Counter(Value)
		{
		}

		TThreadSafeCounter(const TThreadSafeCounter& Other)
			: Counter(Other.GetValue())
		{
		}

		TThreadSafeCounter& operator=(const TThreadSafeCounter& Other)
		{
			Counter.store(Other.GetValue());
			return *this;
		}

		IntType Increment()
		{
			return Counter.fetch_add(1) + 1;
		}

		IntType Decrement()
		{
			return Counter.fetch_sub(1) - 1;
		}

		IntType Add(IntType Amount)
		{
			return Counter.fetch_add(Amount);
		}

		IntType Subtract(IntType Amount)
		{
			return Counter.fetch_sub(Amount);
		}

		IntType Set(IntType Value)
		{
			return Counter.exchange(Value);
		}

		IntType Reset()
		{
			return Counter.exchange(0);
		}

		IntType GetValue() const
		{
			return Counter.load();
		}

	private:
		std::atomic<IntType> Counter;
	};
}

/** A 32-bit counter changed atomically. Increment and Decrement return the new value; Add,
 *  Subtract, Set and Reset return the value it had before. */
class FThreadSafeCounter : public UE::Core::Private::TThreadSafeCounter<int32>
{
public:
	using TThreadSafeCounter::TThreadSafeCounter;
};
