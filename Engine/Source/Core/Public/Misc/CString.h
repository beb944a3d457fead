/*
 * Provides TCString, static helpers over null-terminated strings of one character type, with
 * aliases for TCHAR, ANSICHAR and WIDECHAR. The comparison functions all funnel into CompareChars,
 * which returns only -1, 0 or 1. The integer parsers all funnel into Strtoi64, and the int32 ones
 * saturate its result. Atof goes through Atod and std::from_chars.
 */
#pragma once

#include "CoreTypes.h"
#include "Misc/Char.h"

#include <charconv>
#include <limits>

// C-string helpers for null-terminated TCHAR and ANSICHAR strings. Number parsers behave like
// their C counterparts (leading blanks, optional sign, stop at the first character that does not
// fit) except that they saturate instead of overflowing and never depend on the process locale.
template <typename CharType>
struct TCString
{
	using CharTraits = TChar<CharType>;

	static int32 Strlen(const CharType* String)
	{
		if (!String)
		{
			return 0;
		}
		const CharType* End = String;
		while (*End)
		{
			++End;
		}
		return (int32)(End - String);
	}

	static int32 Strcmp(const CharType* A, const CharType* B)
	{
		// SIZE_T(-1) is the largest count, so only a difference or a terminator stops the loop.
		return CompareChars<false>(A, B, SIZE_T(-1));
	}

	static int32 Strncmp(const CharType* A, const CharType* B, SIZE_T Count)
	{
		return CompareChars<false>(A, B, Count);
	}

	static int32 Stricmp(const CharType* A, const CharType* B)
	{
		return CompareChars<true>(A, B, SIZE_T(-1));
	}

	static int32 Strnicmp(const CharType* A, const CharType* B, SIZE_T Count)
	{
		return CompareChars<true>(A, B, Count);
	}

	static const CharType* Strstr(const CharType* String, const CharType* Find)
	{
		if (!String || !Find)
		{
			return nullptr;
		}
		// An empty Find matches at the start, as strstr does.
		if (*Find == 0)
		{
			return String;
		}
		for (; *String; ++String)
		{
			const CharType* S = String;
			const CharType* F = Find;
			while (*S && *F && *S == *F)
			{
				++S;
				++F;
			}
			if (*F == 0)
			{
				return String;
			}
		}
		return nullptr;
	}
	static CharType* Strstr(CharType* String, const CharType* Find)
	{
		return const_cast<CharType*>(Strstr(const_cast<const CharType*>(String), Find));
	}

	static const CharType* Stristr(const CharType* String, const CharType* Find)
	{
		if (!String || !Find)
		{
			return nullptr;
		}
		if (*Find == 0)
		{
			return String;
		}
		for (; *String; ++String)
		{
			const CharType* S = String;
			const CharType* F = Find;
			while (*S && *F && CharTraits::ToLower(*S) == CharTraits::ToLower(*F))
			{
				++S;
				++F;
			}
			if (*F == 0)
			{
				return String;
			}
		}
		return nullptr;
	}
	static CharType* Stristr(CharType* String, const CharType* Find)
	{
		return const_cast<CharType*>(Stristr(const_cast<const CharType*>(String), Find));
	}

	static const CharType* Strchr(const CharType* String, CharType C)
	{
		for (;; ++String)
		{
			// The match is tested before the terminator, so searching for 0 returns a pointer to
			// the terminator.
			if (*String == C)
			{
				return String;
			}
			if (*String == 0)
			{
				return nullptr;
			}
		}
	}

	static const CharType* Strrchr(const CharType* String, CharType C)
	{
		const CharType* Last = nullptr;
		for (;; ++String)
		{
			if (*String == C)
			{
				Last = String;
			}
			if (*String == 0)
			{
				return Last;
			}
		}
	}

	// Copies at most DestCount - 1 characters and always terminates.
	static CharType* Strncpy(CharType* Dest, const CharType* Src, int32 DestCount)
	{
		if (DestCount <= 0)
		{
			return Dest;
		}
		int32 I = 0;
		// Example: DestCount 4 and Src "hello" copy "hel" and write the terminator at index 3.
		for (; I < DestCount - 1 && Src[I]; ++I)
		{
			Dest[I] = Src[I];
		}
		Dest[I] = 0;
		return Dest;
	}

	static int64 Strtoi64(const CharType* Start, CharType** End, int32 Base)
	{
		const CharType* P = Start;
		while (CharTraits::IsWhitespace(*P))
		{
			++P;
		}
		bool bNegative = false;
		if (*P == '-' || *P == '+')
		{
			bNegative = *P == '-';
			++P;
		}
		// A 0x prefix is consumed only when a hex digit follows, so "0xg" parses as 0 and stops at
		// the x.
		if ((Base == 0 || Base == 16) && P[0] == '0' && (P[1] == 'x' || P[1] == 'X') && DigitValue(P[2]) < 16)
		{
			P += 2;
			Base = 16;
		}
		else if (Base == 0)
		{
			// A leading 0 selects octal when no base is given: "017" gives 15.
			Base = P[0] == '0' ? 8 : 10;
		}
		// A negative result may reach one more than the positive limit, so MIN_int64 parses
		// without saturating.
		const uint64 Limit = bNegative ? (uint64)std::numeric_limits<int64>::max() + 1 : (uint64)std::numeric_limits<int64>::max();
		uint64 Value = 0;
		bool bAny = false;
		bool bSaturated = false;
		for (;; ++P)
		{
			const int32 Digit = DigitValue(*P);
			// Non-digits map to 99, so this one comparison ends the number at any character
			// invalid for this base.
			if (Digit >= Base)
			{
				break;
			}
			bAny = true;
			if (!bSaturated)
			{
				// Checks Value * Base + Digit <= Limit without overflow. For
				// "-9223372036854775809", Value 922337203685477580 exceeds (Limit - 9) / 10 =
				// 922337203685477579, so the result pins to MIN_int64; later digits are still
				// consumed.
				if (Value > (Limit - (uint64)Digit) / (uint64)Base)
				{
					bSaturated = true;
					Value = Limit;
				}
				else
				{
					Value = Value * (uint64)Base + (uint64)Digit;
				}
			}
		}
		// With no digits, End is set to Start, not past any blanks or sign, as strtol does.
		if (End)
		{
			*End = const_cast<CharType*>(bAny ? P : Start);
		}
		if (!bAny)
		{
			return 0;
		}
		// Unsigned negation, then conversion: a Limit of 2^63 becomes MIN_int64 under C++20's
		// modular conversion.
		return bNegative ? (int64)(0 - Value) : (int64)Value;
	}

	static uint64 Strtoui64(const CharType* Start, CharType** End, int32 Base)
	{
		return (uint64)Strtoi64(Start, End, Base);
	}

	static int32 Strtoi(const CharType* Start, CharType** End, int32 Base)
	{
		return SaturateToInt32(Strtoi64(Start, End, Base));
	}

	static int32 Atoi(const CharType* String)
	{
		return String ? SaturateToInt32(Strtoi64(String, nullptr, 10)) : 0;
	}

	static int64 Atoi64(const CharType* String)
	{
		return String ? Strtoi64(String, nullptr, 10) : 0;
	}

	static double Atod(const CharType* String)
	{
		if (!String)
		{
			return 0.0;
		}
		const CharType* P = String;
		while (CharTraits::IsWhitespace(*P))
		{
			++P;
		}
		char Buffer[128];
		int32 Length = 0;
		bool bNegative = false;
		if (*P == '-' || *P == '+')
		{
			bNegative = *P == '-';
			++P;
		}
		// Copies at most 127 ASCII letters, digits, dots and signs into a local buffer so that
		// std::from_chars, which ignores the locale, can parse them.
		while (Length < (int32)sizeof(Buffer) - 1)
		{
			const uint32 C = (uint32)(std::make_unsigned_t<CharType>)*P;
			if (C == 0 || C > 0x7F || !(CharTraits::IsAlnum((CharType)C) || C == '.' || C == '+' || C == '-'))
			{
				break;
			}
			Buffer[Length++] = (char)C;
			++P;
		}
		double Value = 0.0;
		// When from_chars rejects the text, Value keeps 0.0. Trailing characters it cannot use are
		// ignored, so "1.5abc" gives 1.5.
		std::from_chars(Buffer, Buffer + Length, Value, std::chars_format::general);
		return bNegative ? -Value : Value;
	}

	static float Atof(const CharType* String)
	{
		return (float)Atod(String);
	}

	static bool ToBool(const CharType* String)
	{
		if (!String)
		{
			return false;
		}
		static constexpr const char* TrueWords[] = {"true", "yes", "on"};
		for (const char* Word : TrueWords)
		{
			const CharType* S = String;
			const char* W = Word;
			// Matches a whole word, ignoring the case of String: "Yes" is true, while "yesno" is
			// not and falls through to Atoi.
			while (*W && CharTraits::ToLower(*S) == (CharType)*W)
			{
				++S;
				++W;
			}
			if (*W == 0 && *S == 0)
			{
				return true;
			}
		}
		// Any other text is true only when it starts with a non-zero integer, so "2" is true and
		// "0" or "no" is false.
		return Atoi(String) != 0;
	}

	// An optional sign, then digits with at most one '.', as the engine accepts.
	static bool IsNumeric(const CharType* String)
	{
		// An empty string or a lone sign is accepted, since the loop finds nothing to reject.
		if (*String == '-' || *String == '+')
		{
			++String;
		}
		bool bHasDot = false;
		for (; *String; ++String)
		{
			if (*String == '.')
			{
				if (bHasDot)
				{
					return false;
				}
				bHasDot = true;
			}
			else if (!CharTraits::IsDigit(*String))
			{
				return false;
			}
		}
		return true;
	}

private:
	static constexpr int32 DigitValue(CharType C)
	{
		if (C >= '0' && C <= '9')
		{
			return C - '0';
		}
		if (C >= 'a' && C <= 'z')
		{
			return C - 'a' + 10;
		}
		if (C >= 'A' && C <= 'Z')
		{
			return C - 'A' + 10;
		}
		return 99;
	}

	static constexpr int32 SaturateToInt32(int64 Value)
	{
		return Value > MAX_int32 ? MAX_int32 : (Value < MIN_int32 ? MIN_int32 : (int32)Value);
	}

	/**
	 * Compares code units (folded to lower case when bIgnoreCase) until they differ, both end, or
	 * Count have been compared; an unbounded compare passes the largest count.
	 */
	template <bool bIgnoreCase>
	static int32 CompareChars(const CharType* A, const CharType* B, SIZE_T Count)
	{
		for (; Count > 0; --Count, ++A, ++B)
		{
			// Units are widened through the unsigned type, so units above 0x7F sort after ASCII
			// rather than as negative chars.
			uint32 CA = (uint32)(std::make_unsigned_t<CharType>)*A;
			uint32 CB = (uint32)(std::make_unsigned_t<CharType>)*B;
			if constexpr (bIgnoreCase)
			{
				CA = UE::Core::Private::ToLowerCodeUnit(CA);
				CB = UE::Core::Private::ToLowerCodeUnit(CB);
			}
			if (CA != CB)
			{
				return CA < CB ? -1 : 1;
			}
			if (CA == 0)
			{
				return 0;
			}
		}
		return 0;
	}
};

using FCString = TCString<TCHAR>;
using FCStringAnsi = TCString<ANSICHAR>;
using FCStringWide = TCString<WIDECHAR>;
