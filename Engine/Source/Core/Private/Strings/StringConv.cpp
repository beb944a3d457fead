#include "Containers/StringConv.h"

#include "Misc/CString.h"

namespace
{
	constexpr uint32 ReplacementChar = 0xFFFD;

	FORCEINLINE void AppendUtf8(uint32 CodePoint, TArray<ANSICHAR>& Out)
	{
		if (CodePoint < 0x80)
		{
			Out.Add((ANSICHAR)CodePoint);
		}
		else if (CodePoint < 0x800)
		{
			Out.Add((ANSICHAR)(0xC0 | (CodePoint >> 6)));
			Out.Add((ANSICHAR)(0x80 | (CodePoint & 0x3F)));
		}
		else if (CodePoint < 0x10000)
		{
			Out.Add((ANSICHAR)(0xE0 | (CodePoint >> 12)));
			Out.Add((ANSICHAR)(0x80 | ((CodePoint >> 6) & 0x3F)));
			Out.Add((ANSICHAR)(0x80 | (CodePoint & 0x3F)));
		}
		else
		{
			Out.Add((ANSICHAR)(0xF0 | (CodePoint >> 18)));
			Out.Add((ANSICHAR)(0x80 | ((CodePoint >> 12) & 0x3F)));
			Out.Add((ANSICHAR)(0x80 | ((CodePoint >> 6) & 0x3F)));
			Out.Add((ANSICHAR)(0x80 | (CodePoint & 0x3F)));
		}
	}

	FORCEINLINE void AppendUtf16(uint32 CodePoint, TArray<TCHAR>& Out)
	{
		if (CodePoint < 0x10000)
		{
			Out.Add((TCHAR)CodePoint);
		}
		else
		{
			CodePoint -= 0x10000;
			Out.Add((TCHAR)(0xD800 + (CodePoint >> 10)));
			Out.Add((TCHAR)(0xDC00 + (CodePoint & 0x3FF)));
		}
	}
}

namespace StringConv
{
	void Utf16ToUtf8(const TCHAR* Source, int32 Count, TArray<ANSICHAR>& Out)
	{
		Out.Reserve(Out.Num() + Count);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			uint32 Unit = Source[Index];
			if (Unit >= 0xD800 && Unit <= 0xDBFF)
			{
				if (Index + 1 < Count && Source[Index + 1] >= 0xDC00 && Source[Index + 1] <= 0xDFFF)
				{
					Unit = 0x10000 + ((Unit - 0xD800) << 10) + ((uint32)Source[Index + 1] - 0xDC00);
					++Index;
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
			AppendUtf8(Unit, Out);
		}
	}

	void Utf8ToUtf16(const ANSICHAR* Source, int32 Count, TArray<TCHAR>& Out)
	{
		const uint8* Bytes = reinterpret_cast<const uint8*>(Source);
		Out.Reserve(Out.Num() + Count);
		int32 Index = 0;
		while (Index < Count)
		{
			const uint8 Lead = Bytes[Index];
			if (Lead < 0x80)
			{
				Out.Add((TCHAR)Lead);
				++Index;
				continue;
			}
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
				Out.Add((TCHAR)ReplacementChar);
				++Index;
				continue;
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
				Out.Add((TCHAR)ReplacementChar);
				Index += Consumed;
				continue;
			}
			AppendUtf16(CodePoint, Out);
			Index += Consumed;
		}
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
