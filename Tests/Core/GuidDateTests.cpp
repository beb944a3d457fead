/*
 * Unit tests, run with GoogleTest, check core value types against fixed expected outputs. They
 * cover FGuid text forms and parsing, FGuid::NewGuid uniqueness, FCrc checksums, FBase64 encoding,
 * FDateTime calendar arithmetic with its formatter and three parsers, and FMath helpers with small
 * vector types. Most tests are table-driven: a local FCase array pairs each input with its exact
 * expected string, and a loop checks both directions, so a format followed by a parse must
 * reproduce the original value. Text is compared through ToUtf8 so that a failure prints readable
 * narrow strings.
 */
#include "CoreMinimal.h"

#include "Misc/Base64.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
}

TEST(FGuidTest, TextFormsAndRoundTrips)
{
	// All sixteen bytes of this value differ, so any swapped byte, word or group changes the
	// expected text.
	const FGuid Guid(0x01234567, 0x89ABCDEF, 0x02468ACE, 0x13579BDF);
	struct FCase
	{
		EGuidFormats Format;
		const char* Expected;
	};
	// Each row gives the exact text for one format. HexValuesInBraces splits the second word into
	// two 16-bit groups and the last two words into eight lowercase bytes. UniqueObjectGuid keeps
	// the four words as separate eight-digit groups.
	const FCase Cases[] = {
		{EGuidFormats::Digits, "0123456789ABCDEF02468ACE13579BDF"},
		{EGuidFormats::DigitsLower, "0123456789abcdef02468ace13579bdf"},
		{EGuidFormats::DigitsWithHyphens, "01234567-89AB-CDEF-0246-8ACE13579BDF"},
		{EGuidFormats::DigitsWithHyphensLower, "01234567-89ab-cdef-0246-8ace13579bdf"},
		{EGuidFormats::DigitsWithHyphensInBraces, "{01234567-89AB-CDEF-0246-8ACE13579BDF}"},
		{EGuidFormats::DigitsWithHyphensInParentheses, "(01234567-89AB-CDEF-0246-8ACE13579BDF)"},
		{EGuidFormats::HexValuesInBraces, "{0x01234567,0x89ab,0xcdef,{0x02,0x46,0x8a,0xce,0x13,0x57,0x9b,0xdf}}"},
		{EGuidFormats::UniqueObjectGuid, "01234567-89ABCDEF-02468ACE-13579BDF"},
		// Bytes 67 45 23 01 EF CD AB 89 CE 8A 46 02 DF 9B 57 13 in URL-safe base64.
		{EGuidFormats::Short, "Z0UjAe_Nq4nOikYC35tXEw"},
		// 0x0123456789ABCDEF02468ACE13579BDF in base 36.
		{EGuidFormats::Base36Encoded, "02FAPL4N1AZS5L7C97VHBZ9WF"},
	};
	// Every format must round-trip two ways. Parse gets no format and must work it out from the
	// text alone, while ParseExact is told the format; both must yield the original value.
	for (const FCase& Case : Cases)
	{
		const FString Text = Guid.ToString(Case.Format);
		EXPECT_EQ(ToUtf8(Text), Case.Expected);
		FGuid Parsed;
		EXPECT_TRUE(FGuid::Parse(Text, Parsed)) << Case.Expected;
		EXPECT_EQ(Parsed, Guid) << Case.Expected;
		FGuid Exact;
		EXPECT_TRUE(FGuid::ParseExact(Text, Case.Format, Exact));
		EXPECT_EQ(Exact, Guid);
	}
	// The all-ones value is the largest that the variable-length encodings must hold, and it must
	// still come back unchanged from the 25-digit base-36 form and from the short form.
	const FGuid Max(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
	FGuid Parsed;
	EXPECT_TRUE(FGuid::Parse(Max.ToString(EGuidFormats::Base36Encoded), Parsed));
	EXPECT_EQ(Parsed, Max);
	EXPECT_TRUE(FGuid::Parse(Max.ToString(EGuidFormats::Short), Parsed));
	EXPECT_EQ(Parsed, Max);

	// Each bad input breaks one rule. They are: empty text; the non-hex letter G; an underscore
	// where a hyphen belongs; a brace closed by a parenthesis; 25 base-36 Z digits, whose value
	// 36^25-1 exceeds 128 bits; and a character outside the URL-safe base64 alphabet.
	const TCHAR* Bad[] = {TEXT(""), TEXT("0123456789ABCDEF02468ACE13579BDG"), TEXT("01234567-89AB-CDEF-0246_8ACE13579BDF"),
		TEXT("{01234567-89AB-CDEF-0246-8ACE13579BDF)"), TEXT("ZZZZZZZZZZZZZZZZZZZZZZZZZ"), TEXT("Z0UjAe_Nq4nOikYC35tXE!")};
	for (const TCHAR* Text : Bad)
	{
		// Starting from a known nonzero value shows that a failed parse leaves the output
		// unchanged rather than zeroing it or writing it in part.
		FGuid Untouched(1, 2, 3, 4);
		EXPECT_FALSE(FGuid::Parse(Text, Untouched)) << ToUtf8(Text);
		EXPECT_EQ(Untouched, FGuid(1, 2, 3, 4));
	}
}

TEST(FGuidTest, NewGuidIsRandomAndValid)
{
	TSet<FGuid> Seen;
	// A thousand new guids must all be valid and all distinct; any repeat would leave the set with
	// fewer than 1000 entries.
	for (int32 I = 0; I < 1000; ++I)
	{
		const FGuid Guid = FGuid::NewGuid();
		EXPECT_TRUE(Guid.IsValid());
		Seen.Add(Guid);
	}
	EXPECT_EQ(Seen.Num(), 1000);
	FGuid Guid = FGuid::NewGuid();
	// Invalidate must make IsValid false even for a freshly generated random guid.
	Guid.Invalidate();
	EXPECT_FALSE(Guid.IsValid());
}

TEST(FCrcTest, MatchesZlibCrc32)
{
	// This check value matches zlib's crc32 for "123456789", and empty input with the default seed
	// yields 0.
	EXPECT_EQ(FCrc::MemCrc32("123456789", 9), 0xCBF43926u);
	EXPECT_EQ(FCrc::MemCrc32("", 0), 0u);
	// Chaining continues the running checksum.
	EXPECT_EQ(FCrc::MemCrc32("56789", 5, FCrc::MemCrc32("1234", 4)), 0xCBF43926u);
	// The wide and narrow forms of the same ASCII text must give the same checksum, so the result
	// depends on character values, not on TCHAR width.
	EXPECT_EQ(FCrc::StrCrc32(TEXT("abc")), FCrc::StrCrc32("abc"));
	EXPECT_NE(FCrc::StrCrc32(TEXT("abc")), FCrc::StrCrc32(TEXT("abd")));
}

TEST(FBase64Test, EncodesTheStandardVectorsWithPadding)
{
	// The rows cover every remainder of the length modulo 3. A full group of three bytes gives
	// four characters, one leftover byte gives two characters plus "==", and two leftover bytes
	// give three characters plus "=". The last row uses high byte values that map to '/'.
	const std::pair<const char*, const TCHAR*> Cases[] = {
		{"", TEXT("")}, {"f", TEXT("Zg==")}, {"fo", TEXT("Zm8=")}, {"foo", TEXT("Zm9v")}, {"foob", TEXT("Zm9vYg==")},
		{"fooba", TEXT("Zm9vYmE=")}, {"foobar", TEXT("Zm9vYmFy")}, {"\xff\xfe\xfd\x00\x3e\x3f", TEXT("//79AD4/")},
	};
	for (const auto& [Bytes, Expected] : Cases)
	{
		// The last row contains a zero byte, so strlen would stop after 3 bytes; the row is
		// recognised by its first byte and given its real length of 6.
		const uint32 Length = static_cast<uint32>(Bytes[0] == '\xff' ? 6 : std::strlen(Bytes));
		EXPECT_TEXT_EQ(FBase64::Encode(reinterpret_cast<const uint8*>(Bytes), Length), Expected);
	}
}

TEST(FDateTimeTest, CalendarAndFormats)
{
	// 2024 is a leap year, so February 29 exists and is day 31+29=60 of the year; that day is a
	// Thursday.
	const FDateTime Date(2024, 2, 29, 13, 5, 9, 42);
	EXPECT_EQ(Date.GetYear(), 2024);
	EXPECT_EQ(Date.GetMonth(), 2);
	EXPECT_EQ(Date.GetDay(), 29);
	EXPECT_EQ(Date.GetHour(), 13);
	EXPECT_EQ(Date.GetMillisecond(), 42);
	EXPECT_EQ(Date.GetDayOfWeek(), EDayOfWeek::Thursday);
	EXPECT_EQ(Date.GetDayOfYear(), 60);
	EXPECT_EQ(ToUtf8(Date.ToIso8601()), "2024-02-29T13:05:09.042Z");
	EXPECT_EQ(ToUtf8(Date.ToString()), "2024.02.29-13.05.09");
	EXPECT_EQ(ToUtf8(Date.ToString(TEXT("%a %A %b %B %y %e %j %I %l %p %h%% %s"))), "Thu Thursday Feb February 24 29 060 01 1 PM 13% 042");
	// The Unix epoch maps to 0, and January 1 of year 1 is tick zero, the origin of the tick
	// count.
	EXPECT_EQ(FDateTime(1970, 1, 1).ToUnixTimestamp(), 0);
	EXPECT_EQ(FDateTime(1, 1, 1).GetTicks(), 0);
	EXPECT_TEXT_EQ(FDateTime::FromUnixTimestamp(1700000000).ToIso8601(), FString(TEXT("2023-11-14T22:13:20.000Z")));
	// The span from February 28 to March 1, 2024 crosses the leap day, so it is two days, not one.
	EXPECT_EQ((FDateTime(2024, 3, 1) - FDateTime(2024, 2, 28)).GetTotalDays(), 2.0);
	// 13:05 plus 11 hours passes midnight and rolls February 29 over to March 1.
	EXPECT_EQ((Date + FTimespan::FromHours(11)).GetDay(), 1);
	const FDateTime Now = FDateTime::UtcNow();
	// UtcNow is only checked to be a plausible current year, since its exact value cannot be
	// fixed.
	EXPECT_GT(Now.GetYear(), 2020);
	// Validate rejects February 29 in 2023, which is not a leap year.
	EXPECT_FALSE(FDateTime::Validate(2023, 2, 29, 0, 0, 0, 0));
}

TEST(FDateTimeTest, ParseIso8601)
{
	struct FCase
	{
		const TCHAR* Text;
		bool bValid;
		const char* Utc;
	};
	// A time-zone offset is subtracted to get UTC: 13:05 at +02:00 becomes 11:05, and 23:30 at
	// -0130 becomes 01:00 on the next day, March 1. Missing seconds or a missing time default to
	// zero. The rejected rows are an impossible date, hour 25, trailing text, a two-digit year and
	// a dot with no fraction digits.
	const FCase Cases[] = {
		{TEXT("2024-02-29T13:05:09.042Z"), true, "2024-02-29T13:05:09.042Z"},
		{TEXT("2024-02-29T13:05:09Z"), true, "2024-02-29T13:05:09.000Z"},
		{TEXT("2024-02-29T13:05:09.1234567Z"), true, "2024-02-29T13:05:09.123Z"},
		{TEXT("2024-02-29T13:05:09+02:00"), true, "2024-02-29T11:05:09.000Z"},
		{TEXT("2024-02-29T23:30:00-0130"), true, "2024-03-01T01:00:00.000Z"},
		{TEXT("2024-02-29T13:05"), true, "2024-02-29T13:05:00.000Z"},
		{TEXT("2024-02-29"), true, "2024-02-29T00:00:00.000Z"},
		{TEXT("2023-02-29"), false, ""},
		{TEXT("2024-02-29T25:00:00Z"), false, ""},
		{TEXT("2024-02-29T13:05:09Zjunk"), false, ""},
		{TEXT("24-02-29"), false, ""},
		{TEXT("2024-02-29T13:05:09."), false, ""},
	};
	for (const FCase& Case : Cases)
	{
		FDateTime Parsed;
		// Parsed is read only when the row expects success, since a failed parse promises nothing
		// about its contents.
		EXPECT_EQ(FDateTime::ParseIso8601(Case.Text, Parsed), Case.bValid) << ToUtf8(Case.Text);
		if (Case.bValid)
		{
			EXPECT_EQ(ToUtf8(Parsed.ToIso8601()), Case.Utc);
		}
	}
	FDateTime Parsed;
	// Parse accepts the default ToString layout "YYYY.MM.DD-HH.MM.SS".
	EXPECT_TRUE(FDateTime::Parse(TEXT("2024.02.29-13.05.09"), Parsed));
	EXPECT_EQ(Parsed, FDateTime(2024, 2, 29, 13, 5, 9));
}

TEST(FDateTimeTest, ParseHttpDate)
{
	struct FCase
	{
		const TCHAR* Text;
		const char* Utc;
	};
	// Three layouts are accepted: the comma form with a four-digit year and GMT, the hyphenated
	// full-weekday form with a two-digit year, and the asctime form with a space-padded day and no
	// zone. Two-digit years map to 1994 for 94 and to 2025 for 25. Surrounding spaces are skipped.
	// The rejected rows are an invalid date, a zone other than GMT, a missing zone, a one-digit
	// day in the comma form, unknown weekday or month names, a zone after the asctime form, a bare
	// number and empty text.
	const FCase Cases[] = {
		{TEXT("Sun, 06 Nov 1994 08:49:37 GMT"), "1994-11-06T08:49:37.000Z"},
		{TEXT("Sunday, 06-Nov-94 08:49:37 GMT"), "1994-11-06T08:49:37.000Z"},
		{TEXT("Tuesday, 01-Apr-25 10:00:04 GMT"), "2025-04-01T10:00:04.000Z"},
		{TEXT("Sun Nov  6 08:49:37 1994"), "1994-11-06T08:49:37.000Z"},
		{TEXT("Sun Nov 16 08:49:37 1994"), "1994-11-16T08:49:37.000Z"},
		{TEXT("  Thu, 29 Feb 2024 23:59:59 GMT "), "2024-02-29T23:59:59.000Z"},
		{TEXT("Thu, 29 Feb 2023 23:59:59 GMT"), nullptr},
		{TEXT("Sun, 06 Nov 1994 08:49:37 UTC"), nullptr},
		{TEXT("Sun, 06 Nov 1994 08:49:37"), nullptr},
		{TEXT("Sun, 6 Nov 1994 08:49:37 GMT"), nullptr},
		{TEXT("Funday, 06 Nov 1994 08:49:37 GMT"), nullptr},
		{TEXT("Sun, 06 Noo 1994 08:49:37 GMT"), nullptr},
		{TEXT("Sun Nov  6 08:49:37 1994 GMT"), nullptr},
		{TEXT("120"), nullptr},
		{TEXT(""), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		FDateTime Parsed;
		EXPECT_EQ(FDateTime::ParseHttpDate(Case.Text, Parsed), Case.Utc != nullptr) << ToUtf8(Case.Text);
		if (Case.Utc)
		{
			EXPECT_EQ(ToUtf8(Parsed.ToIso8601()), Case.Utc) << ToUtf8(Case.Text);
		}
	}
	FDateTime Parsed;
	const FDateTime Date(2025, 4, 1, 10, 0, 4);
	// The date has whole seconds only, so the HTTP text, which carries no milliseconds, must parse
	// back to an equal value.
	ASSERT_TRUE(FDateTime::ParseHttpDate(Date.ToHttpDate(), Parsed));
	EXPECT_EQ(Parsed, Date);
}

TEST(MathTest, RoundingAndVectors)
{
	// Halves round upward, so 2.5 gives 3 and -2.5 gives -2 rather than rounding away from zero;
	// FloorToInt moves toward negative infinity.
	EXPECT_EQ(FMath::RoundToInt(2.5), 3);
	EXPECT_EQ(FMath::RoundToInt(-2.5), -2);
	EXPECT_EQ(FMath::FloorToInt(-0.5), -1);
	// An out-of-range value saturates to MAX_int32 instead of wrapping.
	EXPECT_EQ(FMath::TruncToInt(1e20), MAX_int32);
	EXPECT_EQ(FMath::Clamp(15, 0, 10), 10);
	// 7/2 rounds up to 4, and GridSnap moves 23 to the nearest multiple of 10, which is 20.
	EXPECT_EQ(FMath::DivideAndRoundUp(7, 2), 4);
	EXPECT_EQ(FMath::GridSnap(23.0, 10.0), 20.0);
	// RandRange includes both ends, while FRand never reaches 1.
	for (int32 I = 0; I < 1000; ++I)
	{
		const int32 R = FMath::RandRange(3, 5);
		EXPECT_TRUE(R >= 3 && R <= 5);
		const float F = FMath::FRand();
		EXPECT_TRUE(F >= 0.0f && F < 1.0f);
	}
	const FVector2D V(3.0, 4.0);
	// The 3-4-5 triangle gives an exact length, so exact equality is safe here.
	EXPECT_EQ(V.Size(), 5.0);
	EXPECT_EQ(V + FVector2D(1.0, 1.0), FVector2D(4.0, 5.0));
	EXPECT_EQ(ToUtf8(V.ToString()), "X=3.000 Y=4.000");
	FVector2D Parsed;
	// InitFromString accepts the parenthesised, comma-separated form, and an integer-looking -2 is
	// read as -2.0.
	EXPECT_TRUE(Parsed.InitFromString(TEXT("(X=1.5,Y=-2)")));
	EXPECT_EQ(Parsed, FVector2D(1.5, -2.0));
	EXPECT_EQ(FIntPoint(2, 3) * 2, FIntPoint(4, 6));
	EXPECT_EQ(V.IntPoint(), FIntPoint(3, 4));
}

TEST(FMathTest, MixedTypeMinMaxUseTheCommonType)
{
	// An explicit common type must not send the mixed overload back into itself.
	EXPECT_EQ(FMath::Min<int64>(int64(5), int32(3)), 3);
	EXPECT_EQ(FMath::Max<int64>(int64(5), int32(9)), 9);
	// With no explicit type, the common type of int64 and int32 is int64, so 2^40 is not truncated
	// and 7 is the minimum.
	EXPECT_EQ(FMath::Min(int64(1) << 40, int32(7)), 7);
	// Mixing int and double yields double, so 2.5 is kept unrounded.
	EXPECT_DOUBLE_EQ(FMath::Max(2, 2.5), 2.5);
}
