#pragma once

#include "CoreTypes.h"

#include <atomic>

/** A boolean read and written atomically. */
class FThreadSafeBool
{
public:
	FThreadSafeBool(bool bInValue = false)
		: bValue(bInValue)
	{
	}

	FThreadSafeBool(const FThreadSafeBool& Other)
		: bValue(Other.bValue.load())
	{
	}

	operator bool() const
	{
		return bValue.load();
	}

	FThreadSafeBool& operator=(bool bNewValue)
	{
		bValue.store(bNewValue);
		return *this;
	}

	FThreadSafeBool& operator=(const FThreadSafeBool& Other)
	{
		bValue.store(Other.bValue.load());
		return *this;
	}

	/** Sets the value and returns the one it had before. */
	bool AtomicSet(bool bNewValue)
	{
		return bValue.exchange(bNewValue);
	}

private:
	std::atomic<bool> bValue;
};
