/*
 * Defines float and double math constants and FMath, a set of static helpers used by the vector
 * and rotation types. Comparisons, clamps and interpolation are constexpr templates. The
 * transcendental functions wrap <cmath>, with Acos and Asin clamping their input and Fmod
 * returning 0 for a zero divisor. Every conversion to an integer type goes through the private
 * SaturateInt32 or SaturateInt64, which turn NaN into 0 and pin out-of-range values to the integer
 * limits.
 */
#pragma once

#include "CoreTypes.h"

#include <cmath>
#include <type_traits>

// UE_PI and the unprefixed aliases are float; UE_DOUBLE_PI carries full double precision for
// double code paths such as DegreesToRadians.
#define UE_PI (3.1415926535897932f)
#define UE_DOUBLE_PI (3.141592653589793238462643383279502884197169399)
#define UE_SMALL_NUMBER (1.e-8f)
#define UE_KINDA_SMALL_NUMBER (1.e-4f)
#define UE_BIG_NUMBER (3.4e+38f)
#define UE_DOUBLE_SMALL_NUMBER (1.e-8)
#define UE_DOUBLE_KINDA_SMALL_NUMBER (1.e-4)
#define PI UE_PI
#define SMALL_NUMBER UE_SMALL_NUMBER
#define KINDA_SMALL_NUMBER UE_KINDA_SMALL_NUMBER
#define BIG_NUMBER UE_BIG_NUMBER

struct FMath
{
	// Ties and NaN follow the single comparison: Min returns B when A equals B, and Min(NaN, 1)
	// gives 1 while Min(1, NaN) gives NaN.
	template <typename T>
	static constexpr FORCEINLINE T Min(const T A, const T B) { return A < B ? A : B; }
	template <typename T>
	static constexpr FORCEINLINE T Max(const T A, const T B) { return A < B ? B : A; }
	// Chosen only for two different arithmetic types. Both convert to the common type first, so
	// Min(3, 2.5) compares as doubles and returns 2.5.
	template <typename A, typename B>
		requires(!std::is_same_v<A, B> && std::is_arithmetic_v<A> && std::is_arithmetic_v<B>)
	static constexpr FORCEINLINE std::common_type_t<A, B> Min(const A X, const B Y)
	{
		// Compared here rather than through Min<T>: an explicit Min<Common>(X, Y) would pick this
		// overload again (B deduced) and recurse forever.
		const std::common_type_t<A, B> CommonX = X;
		const std::common_type_t<A, B> CommonY = Y;
		return CommonX < CommonY ? CommonX : CommonY;
	}
	template <typename A, typename B>
		requires(!std::is_same_v<A, B> && std::is_arithmetic_v<A> && std::is_arithmetic_v<B>)
	static constexpr FORCEINLINE std::common_type_t<A, B> Max(const A X, const B Y)
	{
		const std::common_type_t<A, B> CommonX = X;
		const std::common_type_t<A, B> CommonY = Y;
		return CommonX < CommonY ? CommonY : CommonX;
	}
	template <typename T>
	static constexpr FORCEINLINE T Min3(const T A, const T B, const T C) { return Min(Min(A, B), C); }
	template <typename T>
	static constexpr FORCEINLINE T Max3(const T A, const T B, const T C) { return Max(Max(A, B), C); }
	template <typename T>
	static constexpr FORCEINLINE T Clamp(const T X, const T MinValue, const T MaxValue)
	{
		// If MinValue exceeds MaxValue, any X below MinValue returns MinValue and any other X
		// returns MaxValue.
		return X < MinValue ? MinValue : (X < MaxValue ? X : MaxValue);
	}
	template <typename T, typename U, typename V>
		requires(!(std::is_same_v<T, U> && std::is_same_v<T, V>) && std::is_arithmetic_v<T> && std::is_arithmetic_v<U> && std::is_arithmetic_v<V>)
	static constexpr FORCEINLINE T Clamp(const T X, const U MinValue, const V MaxValue)
	{
		// Bounds are cast to X's type before clamping, so Clamp(5, 0.5, 3.7) with an int X uses
		// bounds 0 and 3 and returns 3.
		return Clamp<T>(X, (T)MinValue, (T)MaxValue);
	}
	template <typename T>
	static constexpr FORCEINLINE T Abs(const T A) { return A < (T)0 ? -A : A; }
	template <typename T>
	static constexpr FORCEINLINE T Sign(const T A) { return A > (T)0 ? (T)1 : (A < (T)0 ? (T)-1 : (T)0); }
	template <typename T>
	static constexpr FORCEINLINE T Square(const T A) { return A * A; }
	template <typename T>
	static constexpr FORCEINLINE T Cube(const T A) { return A * A * A; }

	static FORCEINLINE float Sqrt(float V) { return std::sqrt(V); }
	static FORCEINLINE double Sqrt(double V) { return std::sqrt(V); }
	static FORCEINLINE float InvSqrt(float V) { return 1.0f / std::sqrt(V); }
	static FORCEINLINE double InvSqrt(double V) { return 1.0 / std::sqrt(V); }
	static FORCEINLINE float Pow(float A, float B) { return std::pow(A, B); }
	static FORCEINLINE double Pow(double A, double B) { return std::pow(A, B); }
	static FORCEINLINE float Exp(float V) { return std::exp(V); }
	static FORCEINLINE double Exp(double V) { return std::exp(V); }
	static FORCEINLINE float Loge(float V) { return std::log(V); }
	static FORCEINLINE double Loge(double V) { return std::log(V); }
	static FORCEINLINE float LogX(float Base, float V) { return std::log(V) / std::log(Base); }
	static FORCEINLINE double LogX(double Base, double V) { return std::log(V) / std::log(Base); }
	static FORCEINLINE float Log2(float V) { return std::log2(V); }
	static FORCEINLINE double Log2(double V) { return std::log2(V); }
	static FORCEINLINE float Sin(float V) { return std::sin(V); }
	static FORCEINLINE double Sin(double V) { return std::sin(V); }
	static FORCEINLINE float Cos(float V) { return std::cos(V); }
	static FORCEINLINE double Cos(double V) { return std::cos(V); }
	static FORCEINLINE float Tan(float V) { return std::tan(V); }
	static FORCEINLINE double Tan(double V) { return std::tan(V); }
	// Clamping keeps rounding noise such as 1.0000001 from producing NaN; it yields acos(1) = 0
	// instead.
	static FORCEINLINE float Acos(float V) { return std::acos(Clamp(V, -1.0f, 1.0f)); }
	static FORCEINLINE double Acos(double V) { return std::acos(Clamp(V, -1.0, 1.0)); }
	static FORCEINLINE float Asin(float V) { return std::asin(Clamp(V, -1.0f, 1.0f)); }
	static FORCEINLINE double Asin(double V) { return std::asin(Clamp(V, -1.0, 1.0)); }
	static FORCEINLINE float Atan(float V) { return std::atan(V); }
	static FORCEINLINE double Atan(double V) { return std::atan(V); }
	static FORCEINLINE float Atan2(float Y, float X) { return std::atan2(Y, X); }
	static FORCEINLINE double Atan2(double Y, double X) { return std::atan2(Y, X); }
	// A zero divisor returns 0 where std::fmod would return NaN.
	static FORCEINLINE float Fmod(float X, float Y) { return Y == 0.0f ? 0.0f : std::fmod(X, Y); }
	static FORCEINLINE double Fmod(double X, double Y) { return Y == 0.0 ? 0.0 : std::fmod(X, Y); }
	template <typename T>
	static constexpr FORCEINLINE T DegreesToRadians(const T Deg) { return Deg * (T)(UE_DOUBLE_PI / 180.0); }
	template <typename T>
	static constexpr FORCEINLINE T RadiansToDegrees(const T Rad) { return Rad * (T)(180.0 / UE_DOUBLE_PI); }

	// Integer conversions saturate instead of invoking undefined behaviour on out-of-range input.
	static FORCEINLINE int32 TruncToInt32(double V) { return SaturateInt32(std::trunc(V)); }
	static FORCEINLINE int32 TruncToInt(double V) { return TruncToInt32(V); }
	static FORCEINLINE int32 FloorToInt32(double V) { return SaturateInt32(std::floor(V)); }
	static FORCEINLINE int32 FloorToInt(double V) { return FloorToInt32(V); }
	static FORCEINLINE int32 CeilToInt32(double V) { return SaturateInt32(std::ceil(V)); }
	static FORCEINLINE int32 CeilToInt(double V) { return CeilToInt32(V); }
	// Rounds halves up (towards +infinity), as floor(x + 0.5).
	static FORCEINLINE int32 RoundToInt32(double V) { return SaturateInt32(std::floor(V + 0.5)); }
	static FORCEINLINE int32 RoundToInt(double V) { return RoundToInt32(V); }
	static FORCEINLINE int64 FloorToInt64(double V) { return SaturateInt64(std::floor(V)); }
	static FORCEINLINE int64 RoundToInt64(double V) { return SaturateInt64(std::floor(V + 0.5)); }
	static FORCEINLINE int64 CeilToInt64(double V) { return SaturateInt64(std::ceil(V)); }
	static FORCEINLINE int64 TruncToInt64(double V) { return SaturateInt64(std::trunc(V)); }
	static FORCEINLINE float TruncToFloat(float V) { return std::trunc(V); }
	static FORCEINLINE float FloorToFloat(float V) { return std::floor(V); }
	static FORCEINLINE float CeilToFloat(float V) { return std::ceil(V); }
	static FORCEINLINE float RoundToFloat(float V) { return std::floor(V + 0.5f); }
	static FORCEINLINE double FloorToDouble(double V) { return std::floor(V); }
	static FORCEINLINE double CeilToDouble(double V) { return std::ceil(V); }
	static FORCEINLINE double RoundToDouble(double V) { return std::floor(V + 0.5); }
	static FORCEINLINE double TruncToDouble(double V) { return std::trunc(V); }
	// Frac(-1.25) is -1.25 - (-2) = 0.75, not -0.25.
	static FORCEINLINE float Frac(float V) { return V - std::floor(V); }
	static FORCEINLINE double Frac(double V) { return V - std::floor(V); }

	static FORCEINLINE bool IsNearlyEqual(float A, float B, float Tolerance = UE_SMALL_NUMBER) { return std::fabs(A - B) <= Tolerance; }
	// The tolerance is absolute, not relative. The default 1e-8 is tighter than the spacing
	// between neighbouring doubles at large magnitudes such as 1e9.
	static FORCEINLINE bool IsNearlyEqual(double A, double B, double Tolerance = UE_DOUBLE_SMALL_NUMBER) { return std::fabs(A - B) <= Tolerance; }
	static FORCEINLINE bool IsNearlyZero(float V, float Tolerance = UE_SMALL_NUMBER) { return std::fabs(V) <= Tolerance; }
	static FORCEINLINE bool IsNearlyZero(double V, double Tolerance = UE_DOUBLE_SMALL_NUMBER) { return std::fabs(V) <= Tolerance; }
	static FORCEINLINE bool IsFinite(float V) { return std::isfinite(V); }
	static FORCEINLINE bool IsFinite(double V) { return std::isfinite(V); }
	static FORCEINLINE bool IsNaN(float V) { return std::isnan(V); }
	static FORCEINLINE bool IsNaN(double V) { return std::isnan(V); }
	template <typename T>
	static constexpr FORCEINLINE bool IsPowerOfTwo(T Value) { return Value > 0 && (Value & (Value - 1)) == 0; }

	template <typename T, typename U>
	static constexpr FORCEINLINE T Lerp(const T& A, const T& B, const U& Alpha) { return (T)(A + Alpha * (B - A)); }
	template <typename T>
	static constexpr FORCEINLINE T DivideAndRoundUp(T Dividend, T Divisor) { return (Dividend + Divisor - 1) / Divisor; }
	template <typename T>
	static constexpr FORCEINLINE T DivideAndRoundDown(T Dividend, T Divisor) { return Dividend / Divisor; }
	template <typename T>
	static FORCEINLINE T GridSnap(T Location, T Grid)
	{
		// A zero grid would divide by zero below, so the location is returned unchanged.
		if (Grid == (T)0)
		{
			return Location;
		}
		// Adds half a grid then floors, so ties go up. With Grid 5, 7.0 gives floor(1.9) * 5 = 5,
		// and 7.5 gives floor(2.0) * 5 = 10.
		return (T)(std::floor((Location + Grid / (T)2) / Grid) * Grid);
	}
	template <typename T>
	static FORCEINLINE T GetMappedRangeValueClamped(T InMin, T InMax, T OutMin, T OutMax, T Value)
	{
		const T Divisor = InMax - InMin;
		// Maps Value from [InMin, InMax] onto [OutMin, OutMax]. Mapping 0..10 onto 100..200 turns
		// 2.5 into Alpha 0.25 and 125, and 15 clamps to 200. An empty input range picks OutMax
		// when Value reaches InMax, else OutMin.
		const T Alpha = Divisor == (T)0 ? (Value >= InMax ? (T)1 : (T)0) : Clamp((Value - InMin) / Divisor, (T)0, (T)1);
		return Lerp(OutMin, OutMax, Alpha);
	}

	// Process-wide pseudo-random numbers (not for security).
	static int32 Rand();
	static void RandInit(int32 Seed);
	static float FRand();
	static int32 RandHelper(int32 A);
	static int32 RandRange(int32 Min, int32 Max);
	static int64 RandRange(int64 Min, int64 Max);
	static float FRandRange(float InMin, float InMax);
	static double FRandRange(double InMin, double InMax);
	static bool RandBool();
	// Separate, seedable stream for reproducible sequences.
	static void SRandInit(int32 Seed);
	static int32 GetRandSeed();
	static float SRand();

private:
	static FORCEINLINE int32 SaturateInt32(double V)
	{
		// NaN is the only value not equal to itself. It maps to 0 because casting it to an integer
		// is undefined.
		if (!(V == V))
		{
			return 0;
		}
		// Compared before the cast, which is undefined out of range: 3e9 returns MAX_int32 and
		// -3e9 returns MIN_int32.
		return V >= 2147483647.0 ? MAX_int32 : (V <= -2147483648.0 ? MIN_int32 : (int32)V);
	}
	static FORCEINLINE int64 SaturateInt64(double V)
	{
		if (!(V == V))
		{
			return 0;
		}
		// The double literal 9223372036854775807.0 rounds to 2^63, so every value that passes both
		// tests fits in int64.
		return V >= 9223372036854775807.0 ? MAX_int64 : (V <= -9223372036854775808.0 ? MIN_int64 : (int64)V);
	}
};
