#include "Containers/StringConv.h"

#include "Misc/CString.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
	constexpr uint32 ReplacementChar = 0xFFFD;

	FORCEINLINE ANSICHAR* WriteUtf8(uint32 CodePoint, ANSICHAR* Out)
	{
		if (CodePoint < 0x80)
		{
			*Out++ = (ANSICHAR)CodePoint;
		}
		else if (CodePoint < 0x800)
		{
			*Out++ = (ANSICHAR)(0xC0 | (CodePoint >> 6));
			*Out++ = (ANSICHAR)(0x80 | (CodePoint & 0x3F));
		}
		else if (CodePoint < 0x10000)
		{
			*Out++ = (ANSICHAR)(0xE0 | (CodePoint >> 12));
			*Out++ = (ANSICHAR)(0x80 | ((CodePoint >> 6) & 0x3F));
			*Out++ = (ANSICHAR)(0x80 | (CodePoint & 0x3F));
		}
		else
		{
			*Out++ = (ANSICHAR)(0xF0 | (CodePoint >> 18));
			*Out++ = (ANSICHAR)(0x80 | ((CodePoint >> 12) & 0x3F));
			*Out++ = (ANSICHAR)(0x80 | ((CodePoint >> 6) & 0x3F));
			*Out++ = (ANSICHAR)(0x80 | (CodePoint & 0x3F));
		}
		return Out;
	}

	/** Copies the leading ASCII code units of Source (up to End) as bytes; returns how many. */
	FORCEINLINE int32 CopyAsciiUnits(const TCHAR* Source, const TCHAR* End, ANSICHAR* Out)
	{
		const TCHAR* Cursor = Source;
#if defined(__SSE2__)
		const __m128i NotAscii = _mm_set1_epi16(short(0xFF80));
		while (End - Cursor >= 8)
		{
			const __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Cursor));
			if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(Units, NotAscii), _mm_setzero_si128())) != 0xFFFF)
			{
				break;
			}
			_mm_storel_epi64(reinterpret_cast<__m128i*>(Out + (Cursor - Source)), _mm_packus_epi16(Units, Units));
			Cursor += 8;
		}
#endif
		while (Cursor < End && *Cursor < 0x80)
		{
			Out[Cursor - Source] = (ANSICHAR)*Cursor;
			++Cursor;
		}
		return int32(Cursor - Source);
	}

	/** Copies the leading ASCII bytes of Source (up to End) as code units; returns how many. */
	FORCEINLINE int32 CopyAsciiBytes(const uint8* Source, const uint8* End, TCHAR* Out)
	{
		const uint8* Cursor = Source;
#if defined(__SSE2__)
		while (End - Cursor >= 16)
		{
			const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Cursor));
			if (_mm_movemask_epi8(Bytes) != 0)
			{
				break;
			}
			TCHAR* Write = Out + (Cursor - Source);
			_mm_storeu_si128(reinterpret_cast<__m128i*>(Write), _mm_unpacklo_epi8(Bytes, _mm_setzero_si128()));
			_mm_storeu_si128(reinterpret_cast<__m128i*>(Write + 8), _mm_unpackhi_epi8(Bytes, _mm_setzero_si128()));
			Cursor += 16;
		}
#endif
		while (Cursor < End && *Cursor < 0x80)
		{
			Out[Cursor - Source] = (TCHAR)*Cursor;
			++Cursor;
		}
		return int32(Cursor - Source);
	}

	/** Decodes the sequence at Bytes[Index] (lead byte 0x80 or above) into Out; returns the bytes used. */
	FORCEINLINE int32 DecodeSequence(const uint8* Bytes, int32 Index, int32 Count, TCHAR*& Out)
	{
		const uint8 Lead = Bytes[Index];
		int32 NumTrail = 0;
		uint32 CodePoint = 0;
		uint32 MinValue = 0;
		if (Lead >= 0xC2 && Lead <= 0xDF)
		{
			NumTrail = 1;
			CodePoint = Lead & 0x1F;
			MinValue = 0x80;
		}
		else if (Lead >= 0xE0 && Lead <= 0xEF)
		{
			NumTrail = 2;
			CodePoint = Lead & 0x0F;
			MinValue = 0x800;
		}
		else if (Lead >= 0xF0 && Lead <= 0xF4)
		{
			NumTrail = 3;
			CodePoint = Lead & 0x07;
			MinValue = 0x10000;
		}
		else
		{
			// Stray continuation byte or a lead byte that can never start a valid sequence.
			*Out++ = (TCHAR)ReplacementChar;
			return 1;
		}
		int32 Consumed = 1;
		bool bValid = true;
		for (; Consumed <= NumTrail; ++Consumed)
		{
			if (Index + Consumed >= Count || (Bytes[Index + Consumed] & 0xC0) != 0x80)
			{
				bValid = false;
				break;
			}
			CodePoint = (CodePoint << 6) | (Bytes[Index + Consumed] & 0x3F);
		}
		if (!bValid || CodePoint < MinValue || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF))
		{
			// Replace the malformed prefix and resume at the first byte that was not part of it.
			*Out++ = (TCHAR)ReplacementChar;
			return Consumed;
		}
		if (CodePoint < 0x10000)
		{
			*Out++ = (TCHAR)CodePoint;
		}
		else
		{
			CodePoint -= 0x10000;
			*Out++ = (TCHAR)(0xD800 + (CodePoint >> 10));
			*Out++ = (TCHAR)(0xDC00 + (CodePoint & 0x3FF));
		}
		return Consumed;
	}
}

// Both directions write straight into the output array's storage, sized for the worst case
// first, and move runs of ASCII (most of any text the module handles) several units at a time.
namespace StringConv
{
	void Utf16ToUtf8(const TCHAR* Source, int32 Count, TArray<ANSICHAR>& Out)
	{
		if (Count <= 0)
		{
			return;
		}
		// A code unit takes at most three bytes (a pair of them four).
		const int32 Start = Out.Num();
		Out.Reserve(Start + 3 * Count + 1);
		ANSICHAR* const First = Out.GetData() + Start;
		ANSICHAR* Write = First;
		const TCHAR* const End = Source + Count;
		for (const TCHAR* Cursor = Source; Cursor < End;)
		{
			const int32 Ascii = CopyAsciiUnits(Cursor, End, Write);
			Cursor += Ascii;
			Write += Ascii;
			if (Cursor == End)
			{
				break;
			}
			uint32 Unit = *Cursor++;
			if (Unit >= 0xD800 && Unit <= 0xDBFF)
			{
				if (Cursor < End && *Cursor >= 0xDC00 && *Cursor <= 0xDFFF)
				{
					Unit = 0x10000 + ((Unit - 0xD800) << 10) + ((uint32)*Cursor - 0xDC00);
					++Cursor;
				}
				else
				{
					Unit = ReplacementChar;
				}
			}
			else if (Unit >= 0xDC00 && Unit <= 0xDFFF)
			{
				Unit = ReplacementChar;
			}
			Write = WriteUtf8(Unit, Write);
		}
		Out.SetNumUninitialized(Start + int32(Write - First));
	}

	void Utf8ToUtf16(const ANSICHAR* Source, int32 Count, TArray<TCHAR>& Out)
	{
		if (Count <= 0)
		{
			return;
		}
		// Never more code units than bytes; one more slot spares a caller's terminator a reallocation.
		const int32 Start = Out.Num();
		Out.Reserve(Start + Count + 1);
		TCHAR* const First = Out.GetData() + Start;
		TCHAR* Write = First;
		const uint8* Bytes = reinterpret_cast<const uint8*>(Source);
		int32 Index = 0;
		while (Index < Count)
		{
			const int32 Ascii = CopyAsciiBytes(Bytes + Index, Bytes + Count, Write);
			Index += Ascii;
			Write += Ascii;
			if (Index < Count)
			{
				Index += DecodeSequence(Bytes, Index, Count, Write);
			}
		}
		Out.SetNumUninitialized(Start + int32(Write - First));
	}
}

FTCHARToUTF8::FTCHARToUTF8(const TCHAR* Source)
	: FTCHARToUTF8(Source, FCString::Strlen(Source))
{
}

FTCHARToUTF8::FTCHARToUTF8(const TCHAR* Source, int32 SourceLen)
{
	if (Source && SourceLen > 0)
	{
		StringConv::Utf16ToUtf8(Source, SourceLen, Buffer);
	}
	Buffer.Add('\0');
}

FUTF8ToTCHAR::FUTF8ToTCHAR(const ANSICHAR* Source)
	: FUTF8ToTCHAR(Source, FCStringAnsi::Strlen(Source))
{
}

FUTF8ToTCHAR::FUTF8ToTCHAR(const ANSICHAR* Source, int32 SourceLen)
{
	if (Source && SourceLen > 0)
	{
		StringConv::Utf8ToUtf16(Source, SourceLen, Buffer);
	}
	Buffer.Add(TEXT('\0'));
}
