/*
 * Holds a signed duration as a count of 100-nanosecond ticks, with ETimespan giving the tick count
 * of each unit. The constructors add up unit counts times those constants, and the From* factories
 * scale a double and round it through FromTicksDouble. The getters split the ticks back into parts
 * by division and remainder. Arithmetic and the defaulted comparison work on the raw ticks.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

namespace ETimespan
{
	// Each constant is the one before times its unit factor: 10 ticks per microsecond since a tick
	// is 100 ns, and TicksPerDay is 24 times TicksPerHour.
	inline constexpr int64 TicksPerMicrosecond = 10;
	inline constexpr int64 TicksPerMillisecond = 10000;
	inline constexpr int64 TicksPerSecond = 10000000;
	inline constexpr int64 TicksPerMinute = 600000000;
	inline constexpr int64 TicksPerHour = 36000000000;
	inline constexpr int64 TicksPerDay = 864000000000;
	inline constexpr int64 TicksPerWeek = 6048000000000;
	// These are the int64 limits; MinTicks is written as the maximum negated minus one because
	// 9223372036854775808 does not fit an int64 literal.
	inline constexpr int64 MaxTicks = 9223372036854775807;
	inline constexpr int64 MinTicks = -9223372036854775807 - 1;
}

// A length of time in 100-nanosecond ticks; may be negative.
class FTimespan
{
public:
	constexpr FTimespan() = default;
	explicit constexpr FTimespan(int64 InTicks)
		: Ticks(InTicks)
	{
	}
	// The int32 arguments widen to int64 when multiplied by the int64 constants, so 1000 hours
	// gives 36000000000000 ticks without int32 overflow.
	constexpr FTimespan(int32 Hours, int32 Minutes, int32 Seconds)
		: Ticks(ETimespan::TicksPerHour * Hours + ETimespan::TicksPerMinute * Minutes + ETimespan::TicksPerSecond * Seconds)
	{
	}
	constexpr FTimespan(int32 Days, int32 Hours, int32 Minutes, int32 Seconds)
		: Ticks(ETimespan::TicksPerDay * Days + ETimespan::TicksPerHour * Hours + ETimespan::TicksPerMinute * Minutes + ETimespan::TicksPerSecond * Seconds)
	{
	}
	// FractionNano / 100 truncates toward zero, so 150 ns adds 1 tick and 99 ns adds none.
	constexpr FTimespan(int32 Days, int32 Hours, int32 Minutes, int32 Seconds, int32 FractionNano)
		: Ticks(ETimespan::TicksPerDay * Days + ETimespan::TicksPerHour * Hours + ETimespan::TicksPerMinute * Minutes
			+ ETimespan::TicksPerSecond * Seconds + FractionNano / 100)
	{
	}

	static constexpr FTimespan Zero() { return FTimespan(0); }
	static constexpr FTimespan MaxValue() { return FTimespan(ETimespan::MaxTicks); }
	static constexpr FTimespan MinValue() { return FTimespan(ETimespan::MinTicks); }
	// The factories multiply in double before rounding, so FromDays(0.5) gives 432000000000 ticks;
	// tick counts beyond 2^53 cannot all be told apart in a double.
	static FTimespan FromDays(double Days) { return FromTicksDouble(Days * (double)ETimespan::TicksPerDay); }
	static FTimespan FromHours(double Hours) { return FromTicksDouble(Hours * (double)ETimespan::TicksPerHour); }
	static FTimespan FromMinutes(double Minutes) { return FromTicksDouble(Minutes * (double)ETimespan::TicksPerMinute); }
	static FTimespan FromSeconds(double Seconds) { return FromTicksDouble(Seconds * (double)ETimespan::TicksPerSecond); }
	static FTimespan FromMilliseconds(double Milliseconds) { return FromTicksDouble(Milliseconds * (double)ETimespan::TicksPerMillisecond); }
	static FTimespan FromMicroseconds(double Microseconds) { return FromTicksDouble(Microseconds * (double)ETimespan::TicksPerMicrosecond); }

	constexpr int64 GetTicks() const { return Ticks; }
	// Division and % truncate toward zero, so each part carries the sign of Ticks: -90 minutes
	// (-54000000000 ticks) gives GetHours -1 and GetMinutes -30.
	constexpr int32 GetDays() const { return (int32)(Ticks / ETimespan::TicksPerDay); }
	constexpr int32 GetHours() const { return (int32)((Ticks / ETimespan::TicksPerHour) % 24); }
	constexpr int32 GetMinutes() const { return (int32)((Ticks / ETimespan::TicksPerMinute) % 60); }
	constexpr int32 GetSeconds() const { return (int32)((Ticks / ETimespan::TicksPerSecond) % 60); }
	// These use the ticks within the current second, so 15000 ticks gives 1 ms and a fraction of
	// 15000 ticks.
	constexpr int32 GetFractionMilli() const { return (int32)((Ticks % ETimespan::TicksPerSecond) / ETimespan::TicksPerMillisecond); }
	constexpr int32 GetFractionTicks() const { return (int32)(Ticks % ETimespan::TicksPerSecond); }
	constexpr double GetTotalDays() const { return (double)Ticks / (double)ETimespan::TicksPerDay; }
	constexpr double GetTotalHours() const { return (double)Ticks / (double)ETimespan::TicksPerHour; }
	constexpr double GetTotalMinutes() const { return (double)Ticks / (double)ETimespan::TicksPerMinute; }
	constexpr double GetTotalSeconds() const { return (double)Ticks / (double)ETimespan::TicksPerSecond; }
	constexpr double GetTotalMilliseconds() const { return (double)Ticks / (double)ETimespan::TicksPerMillisecond; }
	constexpr double GetTotalMicroseconds() const { return (double)Ticks / (double)ETimespan::TicksPerMicrosecond; }
	constexpr FTimespan GetDuration() const { return FTimespan(Ticks < 0 ? -Ticks : Ticks); }
	constexpr bool IsZero() const { return Ticks == 0; }

	constexpr FTimespan operator+(const FTimespan& Other) const { return FTimespan(Ticks + Other.Ticks); }
	constexpr FTimespan operator-(const FTimespan& Other) const { return FTimespan(Ticks - Other.Ticks); }
	constexpr FTimespan operator-() const { return FTimespan(-Ticks); }
	// Scaling goes through a double and FromTicksDouble, so the result is rounded to a whole tick.
	FTimespan operator*(double Scalar) const { return FromTicksDouble((double)Ticks * Scalar); }
	FTimespan operator/(double Scalar) const { return FromTicksDouble((double)Ticks / Scalar); }
	// The remainder takes the sign of the left operand, as int64 % does.
	constexpr FTimespan operator%(const FTimespan& Other) const { return FTimespan(Ticks % Other.Ticks); }
	FTimespan& operator+=(const FTimespan& Other)
	{
		Ticks += Other.Ticks;
		return *this;
	}
	FTimespan& operator-=(const FTimespan& Other)
	{
		Ticks -= Other.Ticks;
		return *this;
	}
	// Ticks is the only member, so the defaulted three-way comparison orders spans by ticks and
	// supplies all six comparison operators.
	constexpr auto operator<=>(const FTimespan& Other) const = default;

	// "[-][d.]hh:mm:ss.fff": the day count appears only when there is one.
	FString ToString() const;

	// The hash depends only on Ticks, so equal spans hash equally.
	friend uint32 GetTypeHash(const FTimespan& Span) { return GetTypeHash(Span.Ticks); }

private:
	// The cast to int64 truncates toward zero, so adding or subtracting 0.5 first turns 2.5 into 3
	// and -2.5 into -3.
	static FTimespan FromTicksDouble(double InTicks)
	{
		// Round half away from zero so FromSeconds(0.0015) is exactly 15000 ticks.
		return FTimespan((int64)(InTicks < 0 ? InTicks - 0.5 : InTicks + 0.5));
	}

	int64 Ticks = 0;
};

// This lets the scalar come first: 2.0 * Span gives the same result as Span * 2.0.
inline FTimespan operator*(double Scalar, const FTimespan& Span)
{
	return Span * Scalar;
}
