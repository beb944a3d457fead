#pragma once

#include "HAL/ThreadSafeCounter.h"

/** A 64-bit counter changed atomically. Increment and Decrement return the new value; Add,
 *  Subtract, Set and Reset return the value it had before. */
class FThreadSafeCounter64 : public UE::Core::Private::TThreadSafeCounter<int64>
{
public:
	using TThreadSafeCounter::TThreadSafeCounter;
};
