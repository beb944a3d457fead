#pragma once

#include "CoreTypes.h"

// Time for measuring intervals. Every value comes from the monotonic clock, so it never jumps when the
// wall clock is changed; cycles are nanoseconds.
struct FPlatformTime
{
	// Seconds since an arbitrary fixed point (the first use in this process).
	static double Seconds();

	// Monotonic cycle counter (one cycle is one nanosecond).
	static uint64 Cycles64();

	// Low 32 bits of Cycles64, for short intervals only.
	static uint32 Cycles();

	static double GetSecondsPerCycle64();

	static double ToMilliseconds64(uint64 Cycles);
	static double ToSeconds64(uint64 Cycles);
	static double ToMilliseconds(uint32 Cycles);
	static double ToSeconds(uint32 Cycles);
};
