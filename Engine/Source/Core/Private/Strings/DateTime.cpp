/*
 * Represents a calendar time as a tick count from 0001-01-01 and converts it to and from dates,
 * clocks and text. DaysFromCivil and CivilFromDays map between year, month and day and a day count
 * relative to 1970-01-01, and the constructor and GetDate shift that count to the year-1 origin of
 * Ticks. ToString expands %-codes into text, while ParseIso8601, Parse and ParseHttpDate read
 * fixed layouts with ReadDigits and pass Validate before building a value. FTimespan::ToString
 * prints a duration as days and a clock.
 */
#include "Misc/DateTime.h"

#include <ctime>

namespace
{
	// Shifts the 1970-based day counts of the two helpers to the year-1 origin used by Ticks.
	constexpr int64 DaysFrom0001To1970 = 719162;

	// Days since 1970-01-01 of a proleptic Gregorian date.
	int64 DaysFromCivil(int64 Year, int64 Month, int64 Day)
	{
		// January and February count as the end of the previous year, so a leap day falls last and
		// each shifted year starts on March 1.
		Year -= Month <= 2 ? 1 : 0;
		// An era is a 400-year block of 146097 days; subtracting 399 first makes the division
		// round down for negative years.
		const int64 Era = (Year >= 0 ? Year : Year - 399) / 400;
		const int64 YearOfEra = Year - Era * 400;
		// Day of the March-based year: March 1 gives 0 and January 1 gives (153*10+2)/5 = 306.
		const int64 DayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
		const int64 DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
		// For 1970-01-01: Year becomes 1969, Era 4, YearOfEra 369, DayOfYear 306, DayOfEra 135080,
		// and 4*146097+135080-719468 = 0.
		return Era * 146097 + DayOfEra - 719468;
	}

	// Inverse of DaysFromCivil: Days 0 gives Era 4, DayOfEra 135080, YearOfEra 369, DayOfYear 306
	// and MonthIndex 10, hence 1970-01-01.
	void CivilFromDays(int64 Days, int32& OutYear, int32& OutMonth, int32& OutDay)
	{
		Days += 719468;
		const int64 Era = (Days >= 0 ? Days : Days - 146096) / 146097;
		const int64 DayOfEra = Days - Era * 146097;
		// The three division terms correct for the leap days inside the era, so that dividing by
		// 365 gives the March-based year of the era.
		const int64 YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
		const int64 DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
		const int64 MonthIndex = (5 * DayOfYear + 2) / 153;
		OutDay = (int32)(DayOfYear - (153 * MonthIndex + 2) / 5 + 1);
		OutMonth = (int32)(MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9);
		// A result in January or February belongs to the next calendar year, undoing the shift
		// made in DaysFromCivil.
		OutYear = (int32)(YearOfEra + Era * 400 + (OutMonth <= 2 ? 1 : 0));
	}

	const TCHAR* const LongDayNames[] = {TEXT("Monday"), TEXT("Tuesday"), TEXT("Wednesday"), TEXT("Thursday"), TEXT("Friday"), TEXT("Saturday"), TEXT("Sunday")};
	const TCHAR* const ShortDayNames[] = {TEXT("Mon"), TEXT("Tue"), TEXT("Wed"), TEXT("Thu"), TEXT("Fri"), TEXT("Sat"), TEXT("Sun")};
	const TCHAR* const LongMonthNames[] = {TEXT("January"), TEXT("February"), TEXT("March"), TEXT("April"), TEXT("May"), TEXT("June"),
		TEXT("July"), TEXT("August"), TEXT("September"), TEXT("October"), TEXT("November"), TEXT("December")};
	const TCHAR* const ShortMonthNames[] = {TEXT("Jan"), TEXT("Feb"), TEXT("Mar"), TEXT("Apr"), TEXT("May"), TEXT("Jun"), TEXT("Jul"),
		TEXT("Aug"), TEXT("Sep"), TEXT("Oct"), TEXT("Nov"), TEXT("Dec")};

	// Reads exactly Count digits.
	bool ReadDigits(const TCHAR*& P, int32 Count, int32& OutValue)
	{
		// P moves and OutValue is written only when all Count characters are digits; a terminator
		// counts as a non-digit, so reading stops there.
		int32 Value = 0;
		for (int32 I = 0; I < Count; ++I)
		{
			if (!FChar::IsDigit(P[I]))
			{
				return false;
			}
			Value = Value * 10 + (P[I] - '0');
		}
		P += Count;
		OutValue = Value;
		return true;
	}

	FDateTime CurrentUtc()
	{
		timespec Now;
		clock_gettime(CLOCK_REALTIME, &Now);
		// Seconds since 1970 plus the nanoseconds, divided by 100 to give ticks.
		return FDateTime::FromUnixTimestamp((int64)Now.tv_sec) + FTimespan((int64)Now.tv_nsec / 100);
	}
}

FDateTime::FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
	// check stops the program on an out-of-range field, such as February 30 or hour 24.
	check(Validate(Year, Month, Day, Hour, Minute, Second, Millisecond));
	const int64 Days = DaysFromCivil(Year, Month, Day) + DaysFrom0001To1970;
	// Ticks count from midnight at the start of 0001-01-01.
	Ticks = Days * ETimespan::TicksPerDay + Hour * ETimespan::TicksPerHour + Minute * ETimespan::TicksPerMinute
		+ Second * ETimespan::TicksPerSecond + Millisecond * ETimespan::TicksPerMillisecond;
}

FDateTime FDateTime::UtcNow()
{
	return CurrentUtc();
}

FDateTime FDateTime::Now()
{
	const time_t Seconds = time(nullptr);
	tm Local;
	localtime_r(&Seconds, &Local);
	// tm_gmtoff is the local offset east of UTC in seconds, so it is added to the UTC time to give
	// local wall-clock time.
	return CurrentUtc() + FTimespan((int64)Local.tm_gmtoff * ETimespan::TicksPerSecond);
}

FDateTime FDateTime::Today()
{
	return Now().GetDate();
}

bool FDateTime::IsLeapYear(int32 Year)
{
	// Gregorian rule: 1900 is not a leap year, 2000 is.
	return (Year % 4 == 0) && (Year % 100 != 0 || Year % 400 == 0);
}

int32 FDateTime::DaysInMonth(int32 Year, int32 Month)
{
	static const int32 Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	// Out-of-range months give 0 days.
	if (Month < 1 || Month > 12)
	{
		return 0;
	}
	return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

int32 FDateTime::DaysInYear(int32 Year)
{
	return IsLeapYear(Year) ? 366 : 365;
}

bool FDateTime::Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
	// Only years 1 to 9999 are accepted, and second 60 is rejected.
	return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 && Day <= DaysInMonth(Year, Month) && Hour >= 0
		&& Hour <= 23 && Minute >= 0 && Minute <= 59 && Second >= 0 && Second <= 59 && Millisecond >= 0 && Millisecond <= 999;
}

void FDateTime::GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const
{
	// Converts to whole days since year 1, then shifts to the 1970 origin of CivilFromDays; the
	// integer division drops the time of day.
	CivilFromDays(Ticks / ETimespan::TicksPerDay - DaysFrom0001To1970, OutYear, OutMonth, OutDay);
}

int32 FDateTime::GetYear() const
{
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	return Year;
}

int32 FDateTime::GetMonth() const
{
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	return Month;
}

int32 FDateTime::GetDay() const
{
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	return Day;
}

int32 FDateTime::GetDayOfYear() const
{
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	// Difference in day counts from January 1, plus one; for example 2024-03-01 gives 31+29+1 =
	// 61.
	return (int32)(DaysFromCivil(Year, Month, Day) - DaysFromCivil(Year, 1, 1)) + 1;
}

int32 FDateTime::GetHour12() const
{
	// Hour 0 prints as 12 and hour 13 as 1.
	const int32 Hour = GetHour() % 12;
	return Hour == 0 ? 12 : Hour;
}

FString FDateTime::ToIso8601() const
{
	// Milliseconds come from %s; the trailing Z is literal text.
	return ToString(TEXT("%Y-%m-%dT%H:%M:%S.%sZ"));
}

FString FDateTime::ToString() const
{
	return ToString(TEXT("%Y.%m.%d-%H.%M.%S"));
}

FString FDateTime::ToHttpDate() const
{
	return ToString(TEXT("%a, %d %b %Y %H:%M:%S GMT"));
}

FString FDateTime::ToString(const TCHAR* Format) const
{
	FString Result;
	// A null format yields an empty string.
	if (!Format)
	{
		return Result;
	}
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	for (const TCHAR* P = Format; *P; ++P)
	{
		// A lone % at the end of the format is copied as is.
		if (*P != '%' || P[1] == 0)
		{
			Result.AppendChar(*P);
			continue;
		}
		++P;
		switch (*P)
		{
		case 'a': Result += ShortDayNames[(int32)GetDayOfWeek()]; break;
		case 'A': Result += LongDayNames[(int32)GetDayOfWeek()]; break;
		case 'w': Result += FString::Printf(TEXT("%d"), (int32)GetDayOfWeek()); break;
		// %y keeps two digits, so 2024 gives 24.
		case 'y': Result += FString::Printf(TEXT("%02d"), Year % 100); break;
		case 'Y': Result += FString::Printf(TEXT("%04d"), Year); break;
		// Month is 1 to 12 here, hence the index Month - 1.
		case 'b': Result += ShortMonthNames[Month - 1]; break;
		case 'B': Result += LongMonthNames[Month - 1]; break;
		case 'm': Result += FString::Printf(TEXT("%02d"), Month); break;
		case 'd': Result += FString::Printf(TEXT("%02d"), Day); break;
		case 'e': Result += FString::Printf(TEXT("%d"), Day); break;
		case 'j': Result += FString::Printf(TEXT("%03d"), GetDayOfYear()); break;
		case 'l': Result += FString::Printf(TEXT("%d"), GetHour12()); break;
		case 'I': Result += FString::Printf(TEXT("%02d"), GetHour12()); break;
		case 'H': Result += FString::Printf(TEXT("%02d"), GetHour()); break;
		case 'h': Result += FString::Printf(TEXT("%d"), GetHour()); break;
		case 'M': Result += FString::Printf(TEXT("%02d"), GetMinute()); break;
		case 'S': Result += FString::Printf(TEXT("%02d"), GetSecond()); break;
		case 's': Result += FString::Printf(TEXT("%03d"), GetMillisecond()); break;
		case 'p': Result += IsMorning() ? TEXT("AM") : TEXT("PM"); break;
		// Unknown codes emit their own letter, so %% yields a single %.
		default: Result.AppendChar(*P); break;
		}
	}
	return Result;
}

bool FDateTime::ParseIso8601(const TCHAR* DateTimeString, FDateTime& OutDateTime)
{
	if (!DateTimeString)
	{
		return false;
	}
	const TCHAR* P = DateTimeString;
	int32 Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
	int64 FractionTicks = 0;
	int64 OffsetMinutes = 0;
	// The YYYY-MM-DD date is required; short-circuiting stops at the first mismatch.
	if (!ReadDigits(P, 4, Year) || *P++ != '-' || !ReadDigits(P, 2, Month) || *P++ != '-' || !ReadDigits(P, 2, Day))
	{
		return false;
	}
	// Without a time part the result is midnight and no zone suffix is accepted.
	if (*P == 'T' || *P == 't' || *P == ' ')
	{
		++P;
		if (!ReadDigits(P, 2, Hour) || *P++ != ':' || !ReadDigits(P, 2, Minute))
		{
			return false;
		}
		// Seconds are optional, as in 10:30.
		if (*P == ':')
		{
			++P;
			if (!ReadDigits(P, 2, Second))
			{
				return false;
			}
			if (*P == '.' || *P == ',')
			{
				++P;
				if (!FChar::IsDigit(*P))
				{
					return false;
				}
				// Keep up to seven digits (tick resolution), ignore the rest.
				int64 Scale = ETimespan::TicksPerSecond;
				// Each digit divides Scale by ten first, so ".5" adds half of TicksPerSecond; once
				// Scale has fallen to 1, further digits are consumed but add nothing.
				for (; FChar::IsDigit(*P); ++P)
				{
					if (Scale > 1)
					{
						Scale /= 10;
						FractionTicks += (*P - '0') * Scale;
					}
				}
			}
		}
		// A zone is Z, or a sign followed by hh, hhmm or hh:mm.
		if (*P == 'Z' || *P == 'z')
		{
			++P;
		}
		else if (*P == '+' || *P == '-')
		{
			const bool bNegative = *P == '-';
			++P;
			int32 OffsetHours = 0;
			int32 OffsetMins = 0;
			if (!ReadDigits(P, 2, OffsetHours))
			{
				return false;
			}
			if (*P == ':')
			{
				++P;
				if (!ReadDigits(P, 2, OffsetMins))
				{
					return false;
				}
			}
			else if (FChar::IsDigit(*P))
			{
				if (!ReadDigits(P, 2, OffsetMins))
				{
					return false;
				}
			}
			// Offsets beyond 23:59 are rejected.
			if (OffsetHours > 23 || OffsetMins > 59)
			{
				return false;
			}
			OffsetMinutes = (int64)OffsetHours * 60 + OffsetMins;
			if (bNegative)
			{
				OffsetMinutes = -OffsetMinutes;
			}
		}
	}
	// Any trailing character fails the parse.
	if (*P != 0)
	{
		return false;
	}
	// Milliseconds go in as 0 because the fraction is added afterwards in ticks; the offset is
	// then subtracted, so 10:00:00.25+02:00 becomes 08:00:00.25 UTC.
	if (!Validate(Year, Month, Day, Hour, Minute, Second, 0))
	{
		return false;
	}
	// A local time at +hh:mm is that much ahead of UTC.
	OutDateTime = FDateTime(Year, Month, Day, Hour, Minute, Second) + FTimespan(FractionTicks) - FTimespan(OffsetMinutes * ETimespan::TicksPerMinute);
	return true;
}

bool FDateTime::Parse(const FString& DateTimeString, FDateTime& OutDateTime)
{
	const TCHAR* P = *DateTimeString;
	int32 Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
	// Reads YYYY.MM.DD, optionally followed by -HH.MM.SS and then :mmm, which is the layout
	// ToString() writes plus milliseconds.
	if (!ReadDigits(P, 4, Year) || *P++ != '.' || !ReadDigits(P, 2, Month) || *P++ != '.' || !ReadDigits(P, 2, Day))
	{
		return false;
	}
	if (*P == '-')
	{
		++P;
		if (!ReadDigits(P, 2, Hour) || *P++ != '.' || !ReadDigits(P, 2, Minute) || *P++ != '.' || !ReadDigits(P, 2, Second))
		{
			return false;
		}
		// Milliseconds need exactly three digits.
		if (*P == ':')
		{
			++P;
			if (!ReadDigits(P, 3, Millisecond))
			{
				return false;
			}
		}
	}
	// Trailing text or an impossible date such as 2023.02.29 fails.
	if (*P != 0 || !Validate(Year, Month, Day, Hour, Minute, Second, Millisecond))
	{
		return false;
	}
	OutDateTime = FDateTime(Year, Month, Day, Hour, Minute, Second, Millisecond);
	return true;
}

namespace
{
	// Whether Name (Len characters) is a weekday's short or long English name.
	bool IsDayName(const TCHAR* Name, int32 Len)
	{
		// The whole letter run must match a name in length, ignoring case, so "Mon" and "monday"
		// pass but "Mond" fails.
		for (int32 Day = 0; Day < 7; ++Day)
		{
			for (const TCHAR* Known : {ShortDayNames[Day], LongDayNames[Day]})
			{
				if (FCString::Strlen(Known) == Len && FCString::Strnicmp(Name, Known, Len) == 0)
				{
					return true;
				}
			}
		}
		return false;
	}

	// Reads a three-letter month name ("Nov"); OutMonth is 1 to 12.
	bool ReadMonthName(const TCHAR*& P, int32& OutMonth)
	{
		for (int32 Month = 0; Month < 12; ++Month)
		{
			// Only three characters are compared, so "November" matches and leaves "ember" for the
			// next check to reject.
			if (FCString::Strnicmp(P, ShortMonthNames[Month], 3) == 0)
			{
				P += 3;
				OutMonth = Month + 1;
				return true;
			}
		}
		return false;
	}

	// "HH:MM:SS"
	bool ReadClock(const TCHAR*& P, int32& OutHour, int32& OutMinute, int32& OutSecond)
	{
		return ReadDigits(P, 2, OutHour) && *P++ == ':' && ReadDigits(P, 2, OutMinute) && *P++ == ':' && ReadDigits(P, 2, OutSecond);
	}
}

bool FDateTime::ParseHttpDate(const FString& HttpDate, FDateTime& OutDateTime)
{
	// Leading and trailing blanks are removed first; the weekday is only checked to be a valid
	// name, not matched against the date.
	const FString Text = HttpDate.TrimStartAndEnd();
	const TCHAR* P = *Text;
	int32 NameLen = 0;
	while (FChar::IsAlpha(P[NameLen]))
	{
		++NameLen;
	}
	if (!IsDayName(P, NameLen))
	{
		return false;
	}
	P += NameLen;
	int32 Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
	// A comma after the day name selects the two GMT layouts; a single blank selects the
	// asctime-like layout.
	if (P[0] == ',' && P[1] == ' ')
	{
		P += 2;
		if (!ReadDigits(P, 2, Day))
		{
			return false;
		}
		if (*P == ' ')
		{
			// "06 Nov 1994 08:49:37 GMT"
			++P;
			if (!ReadMonthName(P, Month) || *P++ != ' ' || !ReadDigits(P, 4, Year))
			{
				return false;
			}
		}
		else if (*P == '-')
		{
			// "06-Nov-94 08:49:37 GMT": a two-digit year is taken from 1970 to 2069.
			++P;
			if (!ReadMonthName(P, Month) || *P++ != '-' || !ReadDigits(P, 2, Year))
			{
				return false;
			}
			// For example 94 gives 1994 and 05 gives 2005.
			Year += Year < 70 ? 2000 : 1900;
		}
		else
		{
			return false;
		}
		// Both comma layouts must end exactly in " GMT".
		if (*P++ != ' ' || !ReadClock(P, Hour, Minute, Second) || FCString::Strcmp(P, TEXT(" GMT")) != 0)
		{
			return false;
		}
	}
	else if (P[0] == ' ')
	{
		// "Nov  6 08:49:37 1994": the day is padded with a blank, not a zero.
		++P;
		if (!ReadMonthName(P, Month) || *P++ != ' ')
		{
			return false;
		}
		// A blank before the day allows one digit, so " 6" and "16" both read.
		const bool bDayRead = *P == ' ' ? (++P, ReadDigits(P, 1, Day)) : ReadDigits(P, 2, Day);
		if (!bDayRead || *P++ != ' ' || !ReadClock(P, Hour, Minute, Second) || *P++ != ' ' || !ReadDigits(P, 4, Year) || *P != 0)
		{
			return false;
		}
	}
	else
	{
		return false;
	}
	// Validate catches impossible dates such as Feb 30, which the layout checks let through.
	if (!Validate(Year, Month, Day, Hour, Minute, Second, 0))
	{
		return false;
	}
	OutDateTime = FDateTime(Year, Month, Day, Hour, Minute, Second);
	return true;
}

FString FTimespan::ToString() const
{
	const FTimespan Duration = GetDuration();
	// The sign is taken from Ticks and written once; the fields come from GetDuration().
	FString Result = Ticks < 0 ? FString(TEXT("-")) : FString();
	// Days appear only when non-zero and are followed by a dot, as in 1.02:03:04.005.
	if (Duration.GetDays() != 0)
	{
		Result += FString::Printf(TEXT("%d."), Duration.GetDays());
	}
	Result += FString::Printf(TEXT("%02d:%02d:%02d.%03d"), Duration.GetHours(), Duration.GetMinutes(), Duration.GetSeconds(), Duration.GetFractionMilli());
	return Result;
}
