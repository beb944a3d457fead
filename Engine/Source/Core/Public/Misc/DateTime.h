/*
 * Represents a calendar instant as one signed count of 100-nanosecond ticks. Every calendar field
 * is derived from Ticks by division and remainder, and arithmetic, comparison and hashing act on
 * that single integer. Timespans add and subtract their ticks directly. Unix-time conversions
 * shift by the tick count of 1970-01-01.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Misc/Timespan.h"

// Monday is 0 because tick day 0, 0001-01-01, is a Monday in the proleptic Gregorian calendar.
// This lets GetDayOfWeek cast the day count modulo 7 directly.
enum class EDayOfWeek
{
	Monday = 0,
	Tuesday,
	Wednesday,
	Thursday,
	Friday,
	Saturday,
	Sunday,
};

// Starts at 1 so that GetMonthOfYear can cast GetMonth's 1 to 12 result directly.
enum class EMonthOfYear
{
	January = 1,
	February,
	March,
	April,
	May,
	June,
	July,
	August,
	September,
	October,
	November,
	December,
};

// A point in time as 100-nanosecond ticks since 0001-01-01 00:00:00 (proleptic Gregorian).
class FDateTime
{
public:
	constexpr FDateTime() = default;
	explicit constexpr FDateTime(int64 InTicks)
		: Ticks(InTicks)
	{
	}
	FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour = 0, int32 Minute = 0, int32 Second = 0, int32 Millisecond = 0);

	static FDateTime UtcNow();
	static FDateTime Now();
	static FDateTime Today();
	static constexpr FDateTime MinValue() { return FDateTime(0); }
	// 3652059 is the day count from 0001-01-01 to 10000-01-01 (9999 × 365 plus 2424 leap days), so
	// one tick less is the last instant of 9999-12-31.
	static constexpr FDateTime MaxValue() { return FDateTime(3652059 * ETimespan::TicksPerDay - 1); }

	static int32 DaysInMonth(int32 Year, int32 Month);
	static int32 DaysInYear(int32 Year);
	static bool IsLeapYear(int32 Year);
	static bool Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond);

	constexpr int64 GetTicks() const { return Ticks; }
	void GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const;
	// Drops the time of day: 1.5 days of ticks becomes exactly 1 day.
	FDateTime GetDate() const { return FDateTime(Ticks - Ticks % ETimespan::TicksPerDay); }
	FTimespan GetTimeOfDay() const { return FTimespan(Ticks % ETimespan::TicksPerDay); }
	int32 GetYear() const;
	int32 GetMonth() const;
	EMonthOfYear GetMonthOfYear() const { return (EMonthOfYear)GetMonth(); }
	int32 GetDay() const;
	int32 GetDayOfYear() const;
	EDayOfWeek GetDayOfWeek() const { return (EDayOfWeek)((Ticks / ETimespan::TicksPerDay) % 7); }
	int32 GetHour() const { return (int32)((Ticks / ETimespan::TicksPerHour) % 24); }
	int32 GetHour12() const;
	int32 GetMinute() const { return (int32)((Ticks / ETimespan::TicksPerMinute) % 60); }
	int32 GetSecond() const { return (int32)((Ticks / ETimespan::TicksPerSecond) % 60); }
	int32 GetMillisecond() const { return (int32)((Ticks / ETimespan::TicksPerMillisecond) % 1000); }
	bool IsAfternoon() const { return GetHour() >= 12; }
	bool IsMorning() const { return GetHour() < 12; }

	// "YYYY-MM-DDTHH:MM:SS.mmmZ"
	FString ToIso8601() const;
	// "YYYY.MM.DD-HH.MM.SS"
	FString ToString() const;
	// %a %A %w %y %Y %b %B %m %d %e %j %l %I %H %h %M %S %s %p; "%%" is a percent sign.
	FString ToString(const TCHAR* Format) const;
	// "Thu, 01 Jan 1970 00:00:00 GMT"
	FString ToHttpDate() const;

	// Integer division truncates toward zero, so an instant half a second before 1970 gives 0, not
	// -1.
	int64 ToUnixTimestamp() const { return (Ticks - UnixEpochTicks) / ETimespan::TicksPerSecond; }
	double ToUnixTimestampDecimal() const { return (double)(Ticks - UnixEpochTicks) / (double)ETimespan::TicksPerSecond; }
	static FDateTime FromUnixTimestamp(int64 UnixTime) { return FDateTime(UnixEpochTicks + UnixTime * ETimespan::TicksPerSecond); }
	static FDateTime FromUnixTimestampDecimal(double UnixTime)
	{
		// The cast truncates the scaled seconds toward zero. A double cannot hold every tick count
		// near the present, so the last ticks of large values can be lost.
		return FDateTime(UnixEpochTicks + (int64)(UnixTime * (double)ETimespan::TicksPerSecond));
	}

	// "YYYY-MM-DD[THH:MM[:SS[.fraction]]][Z|+hh:mm|-hh:mm|+hhmm|+hh]"; the result is UTC.
	static bool ParseIso8601(const TCHAR* DateTimeString, FDateTime& OutDateTime);
	// "YYYY.MM.DD-HH.MM.SS[:mmm]" or "YYYY.MM.DD"
	static bool Parse(const FString& DateTimeString, FDateTime& OutDateTime);
	// The three HTTP date forms: "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and
	// "Sun Nov  6 08:49:37 1994"; the result is UTC.
	static bool ParseHttpDate(const FString& HttpDate, FDateTime& OutDateTime);

	FDateTime operator+(const FTimespan& Other) const { return FDateTime(Ticks + Other.GetTicks()); }
	FDateTime operator-(const FTimespan& Other) const { return FDateTime(Ticks - Other.GetTicks()); }
	FTimespan operator-(const FDateTime& Other) const { return FTimespan(Ticks - Other.Ticks); }
	FDateTime& operator+=(const FTimespan& Other)
	{
		Ticks += Other.GetTicks();
		return *this;
	}
	FDateTime& operator-=(const FTimespan& Other)
	{
		Ticks -= Other.GetTicks();
		return *this;
	}
	// Compares Ticks alone, so ordering is chronological.
	constexpr auto operator<=>(const FDateTime& Other) const = default;

	friend uint32 GetTypeHash(const FDateTime& DateTime) { return GetTypeHash(DateTime.Ticks); }

private:
	// This is 719162 days × 864000000000 ticks per day, the tick count of 1970-01-01 00:00:00.
	static constexpr int64 UnixEpochTicks = 621355968000000000;

	// Zero, the default, equals MinValue.
	int64 Ticks = 0;
};

inline FString LexToString(const FDateTime& Value)
{
	return Value.ToString();
}
