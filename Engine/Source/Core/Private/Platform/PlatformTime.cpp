/*
 * Every clock here reads CLOCK_MONOTONIC in nanoseconds, so one cycle is one nanosecond and each
 * conversion is a fixed factor. Seconds() alone counts from a start value fixed when the statics
 * are initialised.
 */
#include "HAL/PlatformTime.h"

#include <time.h>

namespace
{
	uint64 ReadMonotonicNanoseconds()
	{
		timespec Now;
		clock_gettime(CLOCK_MONOTONIC, &Now);
		return static_cast<uint64>(Now.tv_sec) * 1000000000ull + static_cast<uint64>(Now.tv_nsec);
	}

	// Fixed at the first use so Seconds() stays small enough to keep full precision in a double.
	const uint64 GStartNanoseconds = ReadMonotonicNanoseconds();
}

double FPlatformTime::Seconds()
{
	return static_cast<double>(ReadMonotonicNanoseconds() - GStartNanoseconds) * 1e-9;
}

uint64 FPlatformTime::Cycles64()
{
	return ReadMonotonicNanoseconds();
}

uint32 FPlatformTime::Cycles()
{
	// Truncated to 32 bits, so it wraps every 2^32 ns, about 4.29 s; differences are only
	// meaningful for spans shorter than that.
	return static_cast<uint32>(ReadMonotonicNanoseconds());
}

double FPlatformTime::GetSecondsPerCycle64()
{
	return 1e-9;
}

double FPlatformTime::ToMilliseconds64(uint64 Cycles)
{
	return static_cast<double>(Cycles) * 1e-6;
}

double FPlatformTime::ToSeconds64(uint64 Cycles)
{
	return static_cast<double>(Cycles) * 1e-9;
}

double FPlatformTime::ToMilliseconds(uint32 Cycles)
{
	return static_cast<double>(Cycles) * 1e-6;
}

double FPlatformTime::ToSeconds(uint32 Cycles)
{
	return static_cast<double>(Cycles) * 1e-9;
}
