/*
 * Provides two separate random sources. The Rand family draws from one process-wide Mersenne
 * Twister seeded from std::random_device on first use, and GRandMutex serialises every draw and
 * reseed. SRand advances its own atomic linear-congruential seed without a lock, so reseeding one
 * source leaves the other unchanged.
 */
#include "Math/UnrealMathUtility.h"

#include <atomic>
#include <mutex>
#include <random>

namespace
{
	std::mutex GRandMutex;
	std::mt19937& GetGenerator()
	{
		// The static local is built once and thread-safely, but drawing from it changes its state,
		// which is why every caller holds GRandMutex.
		static std::mt19937 Generator(std::random_device{}());
		return Generator;
	}
	std::atomic<int32> GSRandSeed{0};
}

int32 FMath::Rand()
{
	std::lock_guard Lock(GRandMutex);
	// The mask keeps 31 bits, so the result is never negative.
	return (int32)(GetGenerator()() & 0x7FFFFFFF);
}

void FMath::RandInit(int32 Seed)
{
	std::lock_guard Lock(GRandMutex);
	GetGenerator().seed((uint32)Seed);
}

// Rand's 31 bits shifted right by 7 leave 0..16777215; the largest, times 2^-24, gives 0.99999994.
float FMath::FRand()
{
	// 24 random bits give every representable step in [0, 1) without ever reaching 1.
	return (float)(Rand() >> 7) * (1.0f / 16777216.0f);
}

int32 FMath::RandHelper(int32 A)
{
	// A range of zero or fewer values returns 0 without drawing.
	if (A <= 0)
	{
		return 0;
	}
	std::lock_guard Lock(GRandMutex);
	return std::uniform_int_distribution<int32>(0, A - 1)(GetGenerator());
}

int32 FMath::RandRange(int32 Min, int32 Max)
{
	// Both ends are inclusive, and an empty or reversed range returns Min without drawing:
	// RandRange(7, 3) gives 7.
	if (Max <= Min)
	{
		return Min;
	}
	std::lock_guard Lock(GRandMutex);
	return std::uniform_int_distribution<int32>(Min, Max)(GetGenerator());
}

int64 FMath::RandRange(int64 Min, int64 Max)
{
	if (Max <= Min)
	{
		return Min;
	}
	std::lock_guard Lock(GRandMutex);
	return std::uniform_int_distribution<int64>(Min, Max)(GetGenerator());
}

float FMath::FRandRange(float InMin, float InMax)
{
	// FRand is below 1, so with InMin < InMax the result lies in [InMin, InMax).
	return InMin + (InMax - InMin) * FRand();
}

double FMath::FRandRange(double InMin, double InMax)
{
	// Randomness still comes from FRand's 24 bits, even though the arithmetic is in double.
	return InMin + (InMax - InMin) * (double)FRand();
}

bool FMath::RandBool()
{
	return (Rand() & 1) != 0;
}

void FMath::SRandInit(int32 Seed)
{
	GSRandSeed.store(Seed);
}

int32 FMath::GetRandSeed()
{
	return GSRandSeed.load();
}

float FMath::SRand()
{
	// Linear congruential step; the top 23 bits become the mantissa of a value in [0, 1).
	int32 Seed = GSRandSeed.load();
	int32 Next;
	do
	{
		// On failure compare_exchange_weak reloads Seed with the current value and the step is
		// redone, so concurrent callers each advance the state exactly once.
		Next = (int32)((uint32)Seed * 196314165u + 907633515u);
	} while (!GSRandSeed.compare_exchange_weak(Seed, Next));
	return (float)(((uint32)Next >> 9)) * (1.0f / 8388608.0f);
}
