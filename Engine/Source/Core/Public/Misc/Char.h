/*
 * Maps characters between upper and lower case and classifies them, for one-byte and wider
 * character types. The case functions in UE::Core::Private take a code unit widened to uint32 and
 * return anything they do not map unchanged. TChar builds its predicates on them, judging IsUpper
 * and IsLower by whether the opposite mapping changes the character. One-byte types take
 * ASCII-only paths for case mapping and whitespace.
 */
#pragma once

#include "CoreTypes.h"

#include <type_traits>

// Character classification and case mapping.
//
// Case mapping is a fixed, locale-independent simple mapping: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic letters map one-to-one between upper and lower case; every other character is
// left as it is. Ignore-case comparisons and hashes of FString and FName use the same mapping, so
// "STRASSE" and "strasse" or "ÉTÉ" and "été" compare equal, but no character ever expands (no
// German sharp s to "SS"). Classification covers ASCII fully and treats the letters of the ranges
// above, plus CJK, kana and Hangul, as alphabetic.
namespace UE::Core::Private
{
	// Works block by block. ASCII and Latin-1 capitals shift by 32 (0x41 to 0x61, 0xC0 to 0xE0,
	// with 0xD7 skipped), while Latin Extended-A pairs are neighbours and change by parity.
	constexpr uint32 ToLowerCodeUnit(uint32 C)
	{
		if (C < 0x80)
		{
			return (C >= 'A' && C <= 'Z') ? C + 32 : C;
		}
		if (C < 0x100)
		{
			return (C >= 0xC0 && C <= 0xDE && C != 0xD7) ? C + 32 : C;
		}
		if (C < 0x180)
		{
			if ((C >= 0x100 && C <= 0x137 && C != 0x130 && C != 0x131) || (C >= 0x14A && C <= 0x177))
			{
				// In these runs the capital is even and its small letter odd: 0x100 | 1 gives
				// 0x101, and 0x101 stays as it is. 0x130 and 0x131 keep their values.
				return C | 1u;
			}
			if ((C >= 0x139 && C <= 0x148) || (C >= 0x179 && C <= 0x17E))
			{
				// Parity is reversed in these runs: 0x139 becomes 0x13A, and 0x13A stays.
				return (C & 1u) ? C + 1 : C;
			}
			if (C == 0x178)
			{
				// This is the one pair that crosses blocks; ToUpperCodeUnit maps 0xFF back to
				// 0x178.
				return 0xFF;
			}
			return C;
		}
		if (C >= 0x391 && C <= 0x3AB && C != 0x3A2)
		{
			return C + 32;
		}
		if (C >= 0x410 && C <= 0x42F)
		{
			return C + 32;
		}
		// These sixteen Cyrillic capitals lower by 80, not 32: 0x401 becomes 0x451.
		if (C >= 0x400 && C <= 0x40F)
		{
			return C + 80;
		}
		return C;
	}

	// Mirrors ToLowerCodeUnit range for range, so each pair it maps round-trips. 0x3C2 is left as
	// it is, just as 0x3A2 is on the other side.
	constexpr uint32 ToUpperCodeUnit(uint32 C)
	{
		if (C < 0x80)
		{
			return (C >= 'a' && C <= 'z') ? C - 32 : C;
		}
		if (C < 0x100)
		{
			if (C >= 0xE0 && C <= 0xFE && C != 0xF7)
			{
				return C - 32;
			}
			return C == 0xFF ? 0x178 : C;
		}
		if (C < 0x180)
		{
			if ((C >= 0x100 && C <= 0x137 && C != 0x130 && C != 0x131) || (C >= 0x14A && C <= 0x177))
			{
				return C & ~1u;
			}
			if ((C >= 0x139 && C <= 0x148) || (C >= 0x179 && C <= 0x17E))
			{
				return (C & 1u) ? C : C - 1;
			}
			return C;
		}
		if (C >= 0x3B1 && C <= 0x3CB && C != 0x3C2)
		{
			return C - 32;
		}
		if (C >= 0x430 && C <= 0x44F)
		{
			return C - 32;
		}
		if (C >= 0x450 && C <= 0x45F)
		{
			return C - 80;
		}
		return C;
	}

	constexpr bool IsAlphaCodeUnit(uint32 C)
	{
		if (C < 0x80)
		{
			return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
		}
		return (C >= 0xC0 && C <= 0x24F && C != 0xD7 && C != 0xF7)
			|| (C >= 0x370 && C <= 0x3FF && C != 0x37E && C != 0x387)
			|| (C >= 0x400 && C <= 0x481) || (C >= 0x48A && C <= 0x52F)
			|| (C >= 0x3041 && C <= 0x30FF && C != 0x30FB)
			|| (C >= 0x4E00 && C <= 0x9FFF)
			|| (C >= 0xAC00 && C <= 0xD7A3);
	}
}

template <typename CharType>
struct TChar
{
	static constexpr bool IsUpper(CharType C)
	{
		// A character is upper case only when lowering changes it, so digits, punctuation and CJK
		// count as neither upper nor lower.
		return UE::Core::Private::ToLowerCodeUnit((uint32)C) != (uint32)C;
	}
	static constexpr bool IsLower(CharType C)
	{
		return UE::Core::Private::ToUpperCodeUnit((uint32)C) != (uint32)C;
	}
	static constexpr bool IsAlpha(CharType C)
	{
		// Casting through the unsigned type reads a signed ANSICHAR byte 0xC0 as 0xC0, so Latin-1
		// bytes can count as alphabetic.
		return UE::Core::Private::IsAlphaCodeUnit((uint32)(std::make_unsigned_t<CharType>)C);
	}
	static constexpr bool IsDigit(CharType C)
	{
		return C >= '0' && C <= '9';
	}
	static constexpr bool IsAlnum(CharType C)
	{
		return IsAlpha(C) || IsDigit(C);
	}
	static constexpr bool IsHexDigit(CharType C)
	{
		return IsDigit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
	}
	static constexpr bool IsOctDigit(CharType C)
	{
		return C >= '0' && C <= '7';
	}
	static constexpr bool IsPunct(CharType C)
	{
		return (C >= 0x21 && C <= 0x2F) || (C >= 0x3A && C <= 0x40) || (C >= 0x5B && C <= 0x60) || (C >= 0x7B && C <= 0x7E);
	}
	static constexpr bool IsPrint(CharType C)
	{
		const uint32 U = (uint32)(std::make_unsigned_t<CharType>)C;
		// Every code unit from 0x20 up except 0x7F is printable, non-ASCII ones included.
		return U >= 0x20 && U != 0x7F;
	}
	static constexpr bool IsGraph(CharType C)
	{
		return IsPrint(C) && C != ' ';
	}
	static constexpr bool IsControl(CharType C)
	{
		const uint32 U = (uint32)(std::make_unsigned_t<CharType>)C;
		return U < 0x20 || U == 0x7F;
	}
	static constexpr bool IsUnderscore(CharType C)
	{
		return C == '_';
	}
	static constexpr bool IsWhitespace(CharType C)
	{
		const uint32 U = (uint32)(std::make_unsigned_t<CharType>)C;
		if (U < 0x80)
		{
			return U == ' ' || (U >= 0x09 && U <= 0x0D);
		}
		// A single byte above 0x7F is never whitespace; only wider types test the Unicode spaces
		// below.
		if constexpr (sizeof(CharType) == 1)
		{
			return false;
		}
		else
		{
			return U == 0x85 || U == 0xA0 || U == 0x1680 || (U >= 0x2000 && U <= 0x200A) || U == 0x2028 || U == 0x2029
				|| U == 0x202F || U == 0x205F || U == 0x3000;
		}
	}
	static constexpr bool IsLinebreak(CharType C)
	{
		const uint32 U = (uint32)(std::make_unsigned_t<CharType>)C;
		return (U >= 0x0A && U <= 0x0D) || (sizeof(CharType) > 1 && (U == 0x85 || U == 0x2028 || U == 0x2029));
	}
	static constexpr CharType ToUpper(CharType C)
	{
		// Only ASCII letters change for one-byte types, so a byte 0xE9 comes back as it is.
		if constexpr (sizeof(CharType) == 1)
		{
			return (C >= 'a' && C <= 'z') ? (CharType)(C - 32) : C;
		}
		else
		{
			return (CharType)UE::Core::Private::ToUpperCodeUnit((uint32)C);
		}
	}
	static constexpr CharType ToLower(CharType C)
	{
		if constexpr (sizeof(CharType) == 1)
		{
			return (C >= 'A' && C <= 'Z') ? (CharType)(C + 32) : C;
		}
		else
		{
			return (CharType)UE::Core::Private::ToLowerCodeUnit((uint32)C);
		}
	}
	static constexpr int32 ConvertCharDigitToInt(CharType C)
	{
		// There is no range check: '7' gives 7, but 'a' gives 49.
		return (int32)C - '0';
	}
};

using FChar = TChar<TCHAR>;
using FCharAnsi = TChar<ANSICHAR>;
