/*
 * Converts FGuid values to and from text in each EGuidFormats layout, and creates new random ones.
 * Parsing goes through ParseFormat, which either matches a fixed template of hex fields with
 * ParseTemplate or decodes the base64url and base-36 forms bit by bit. Parse picks the format from
 * the string length alone, and ParseExact writes a result only on success. Output goes through
 * AppendString, which ToString wraps. NewGuid draws 16 bytes from a per-thread pool of system
 * randomness and orders them into the four words the same way the Short format does, low byte
 * first.
 */
#include "Misc/Guid.h"

#include <openssl/rand.h>
#include <cstring>
#include <pthread.h>
#include <sys/random.h>

namespace
{
	using uint128 = unsigned __int128;

	// A character's position in this string is its 6-bit value in the Short format; the parser
	// recovers that position with strchr.
	constexpr char Base64UrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
	constexpr char Base36Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
	// 128 bits need 25 base-36 digits, since 36^24 < 2^128 < 36^25. Output is zero-padded to this
	// width, and Parse sends strings of this length to Base36Encoded.
	constexpr int32 Base36Length = 25;

	// Writes each word low byte first, in the order A, B, C, D: A=0x11223344 gives the bytes 44 33
	// 22 11. FromBytes undoes exactly this, and both the Short format and NewGuid rely on that
	// order.
	void ToBytes(const FGuid& Guid, uint8 (&Bytes)[16])
	{
		const uint32 Parts[4] = {Guid.A, Guid.B, Guid.C, Guid.D};
		for (int32 Part = 0; Part < 4; ++Part)
		{
			for (int32 Byte = 0; Byte < 4; ++Byte)
			{
				Bytes[Part * 4 + Byte] = (uint8)(Parts[Part] >> (8 * Byte));
			}
		}
	}

	FGuid FromBytes(const uint8 (&Bytes)[16])
	{
		uint32 Parts[4] = {0, 0, 0, 0};
		for (int32 Part = 0; Part < 4; ++Part)
		{
			for (int32 Byte = 0; Byte < 4; ++Byte)
			{
				Parts[Part] |= (uint32)Bytes[Part * 4 + Byte] << (8 * Byte);
			}
		}
		return FGuid(Parts[0], Parts[1], Parts[2], Parts[3]);
	}

	// Reads exactly NumDigits hex digits in either case, most significant first, and writes
	// OutValue only on success. Callers pass at most 8 digits, so the shifts never drop a digit.
	bool ParseHex(const TCHAR* Text, int32 NumDigits, uint32& OutValue)
	{
		uint32 Value = 0;
		for (int32 I = 0; I < NumDigits; ++I)
		{
			const TCHAR C = Text[I];
			uint32 Digit;
			if (C >= '0' && C <= '9')
			{
				Digit = C - '0';
			}
			else if (C >= 'a' && C <= 'f')
			{
				Digit = C - 'a' + 10;
			}
			else if (C >= 'A' && C <= 'F')
			{
				Digit = C - 'A' + 10;
			}
			else
			{
				return false;
			}
			Value = (Value << 4) | Digit;
		}
		OutValue = Value;
		return true;
	}

	// Walks a template where '#' stands for one hex digit and every other character must match.
	// The digits are accumulated into Out as consecutive fields whose widths are given.
	bool ParseTemplate(const FString& Text, const char* Template, const int32* FieldWidths, int32 NumFields, uint32* OutFields)
	{
		const int32 Length = Text.Len();
		int32 TextPos = 0;
		int32 Field = 0;
		for (const char* T = Template; *T;)
		{
			if (*T == '#')
			{
				// A run of '#' in the template is skipped by the field's width, so each run must
				// be exactly that long, or be split across consecutive fields, as the 12-digit
				// hyphen group is split into 4 then 8. The length check keeps ParseHex inside the
				// string.
				if (Field >= NumFields || TextPos + FieldWidths[Field] > Length || !ParseHex(*Text + TextPos, FieldWidths[Field], OutFields[Field]))
				{
					return false;
				}
				TextPos += FieldWidths[Field];
				T += FieldWidths[Field];
				++Field;
			}
			else
			{
				if (TextPos >= Length || Text[TextPos] != (TCHAR)*T)
				{
					return false;
				}
				++TextPos;
				++T;
			}
		}
		// Rejects trailing text, and also templates with fewer '#' runs than fields.
		return TextPos == Length && Field == NumFields;
	}

	// Maps the 8-4-4-4-12 groups onto the words. Groups two and three form B, group four plus the
	// first 4 digits of group five form C, and the last 8 digits are D. For example,
	// 00000001-0002-0003-0004-000500000006 gives B=0x00020003, C=0x00040005 and D=6.
	bool ParseHyphenated(const FString& Text, FGuid& OutGuid)
	{
		static const int32 Widths[] = {8, 4, 4, 4, 4, 8};
		uint32 F[6];
		if (!ParseTemplate(Text, "########-####-####-####-############", Widths, 6, F))
		{
			return false;
		}
		OutGuid = FGuid(F[0], (F[1] << 16) | F[2], (F[3] << 16) | F[4], F[5]);
		return true;
	}

	bool ParseFormat(const FString& Text, EGuidFormats Format, FGuid& OutGuid)
	{
		switch (Format)
		{
		// Both digit cases share one parser, because ParseHex accepts either case.
		case EGuidFormats::Digits:
		case EGuidFormats::DigitsLower:
		{
			static const int32 Widths[] = {8, 8, 8, 8};
			uint32 F[4];
			if (!ParseTemplate(Text, "################################", Widths, 4, F))
			{
				return false;
			}
			OutGuid = FGuid(F[0], F[1], F[2], F[3]);
			return true;
		}
		case EGuidFormats::DigitsWithHyphens:
		case EGuidFormats::DigitsWithHyphensLower:
			return ParseHyphenated(Text, OutGuid);
		case EGuidFormats::DigitsWithHyphensInBraces:
			// Checks the delimiters, then reuses the 36-character parser on the inner text.
			return Text.Len() == 38 && Text[0] == '{' && Text[37] == '}' && ParseHyphenated(Text.Mid(1, 36), OutGuid);
		case EGuidFormats::DigitsWithHyphensInParentheses:
			return Text.Len() == 38 && Text[0] == '(' && Text[37] == ')' && ParseHyphenated(Text.Mid(1, 36), OutGuid);
		case EGuidFormats::HexValuesInBraces:
		{
			static const int32 Widths[] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
			uint32 F[11];
			if (!ParseTemplate(Text, "{0x########,0x####,0x####,{0x##,0x##,0x##,0x##,0x##,0x##,0x##,0x##}}", Widths, 11, F))
			{
				return false;
			}
			// The eight byte fields pack big-endian: the first four into C, the last four into D.
			OutGuid = FGuid(F[0], (F[1] << 16) | F[2], (F[3] << 24) | (F[4] << 16) | (F[5] << 8) | F[6],
				(F[7] << 24) | (F[8] << 16) | (F[9] << 8) | F[10]);
			return true;
		}
		case EGuidFormats::UniqueObjectGuid:
		{
			static const int32 Widths[] = {8, 8, 8, 8};
			uint32 F[4];
			if (!ParseTemplate(Text, "########-########-########-########", Widths, 4, F))
			{
				return false;
			}
			OutGuid = FGuid(F[0], F[1], F[2], F[3]);
			return true;
		}
		case EGuidFormats::Short:
		{
			if (Text.Len() != 22)
			{
				return false;
			}
			uint8 Bytes[16];
			uint32 Accumulator = 0;
			int32 NumBits = 0;
			int32 NumBytes = 0;
			for (TCHAR C : Text)
			{
				// Non-ASCII characters and NUL are turned away before strchr, which would
				// otherwise match the alphabet's terminating NUL for 0.
				const char* Found = C < 0x80 && C != 0 ? std::strchr(Base64UrlAlphabet, (char)C) : nullptr;
				if (!Found)
				{
					return false;
				}
				// After each byte is taken out, Accumulator keeps only the bits not yet emitted,
				// so it stays under 14 bits and cannot overflow. Every four characters yield three
				// bytes.
				Accumulator = (Accumulator << 6) | (uint32)(Found - Base64UrlAlphabet);
				NumBits += 6;
				if (NumBits >= 8)
				{
					NumBits -= 8;
					// Exactly 22 characters give at most 16 bytes; the guard still bounds the
					// write into Bytes.
					if (NumBytes < 16)
					{
						Bytes[NumBytes++] = (uint8)(Accumulator >> NumBits);
					}
					Accumulator &= (1u << NumBits) - 1;
				}
			}
			// 22 characters carry 132 bits: the 4 spare bits must be zero.
			if (NumBytes != 16 || Accumulator != 0)
			{
				return false;
			}
			OutGuid = FromBytes(Bytes);
			return true;
		}
		case EGuidFormats::Base36Encoded:
		{
			if (Text.Len() != Base36Length)
			{
				return false;
			}
			uint128 Value = 0;
			const uint128 Max = ~(uint128)0;
			for (TCHAR C : Text)
			{
				uint32 Digit;
				if (C >= '0' && C <= '9')
				{
					Digit = C - '0';
				}
				else if (C >= 'A' && C <= 'Z')
				{
					Digit = C - 'A' + 10;
				}
				else if (C >= 'a' && C <= 'z')
				{
					Digit = C - 'a' + 10;
				}
				else
				{
					return false;
				}
				// Rejects the digit before multiplying if Value * 36 + Digit would pass 2^128 - 1.
				// Because 36^25 exceeds 2^128, some 25-character strings fail here.
				if (Value > (Max - Digit) / 36)
				{
					return false;
				}
				Value = Value * 36 + Digit;
			}
			// A takes the top 32 bits and D the bottom 32, mirroring how AppendString builds
			// Value.
			OutGuid = FGuid((uint32)(Value >> 96), (uint32)(Value >> 64), (uint32)(Value >> 32), (uint32)Value);
			return true;
		}
		}
		return false;
	}
}

// Parse writes nothing on failure, so Invalidate is what gives a rejected string a defined value.
FGuid::FGuid(const FString& InGuidStr)
{
	if (!Parse(InGuidStr, *this))
	{
		Invalidate();
	}
}

namespace
{
	/**
	 * Random bytes drawn from the system a page at a time: a loaded graph makes a GUID per pin, and
	 * one system call each was most of the cost. The buffer is per thread; a forked child drops what
	 * its parent drew, so no two processes hand out the same bytes.
	 */
	struct FRandomPool
	{
		static constexpr SIZE_T Size = 4096;
		uint8 Bytes[Size];
		// Offset of the first unused byte. Starting at Size makes the first Take refill, and
		// setting it back to Size marks the pool as spent.
		SIZE_T Next = Size;

		static FRandomPool& Get()
		{
			static thread_local FRandomPool Pool;
			// This flag is a plain static, not thread_local, so the fork handler is registered
			// once per process, on the first Get from any thread. In the child, the handler resets
			// the pool of the thread that called fork, which is the child's only thread.
			static const bool bRegistered = (pthread_atfork(nullptr, nullptr, [] { Get().Next = Size; }) == 0);
			(void)bRegistered;
			return Pool;
		}

		void Take(uint8 (&Out)[16])
		{
			// Each refill serves 4096 / 16 = 256 draws. The test uses >, so the last 16 bytes are
			// still used, and Next ends exactly at Size.
			if (Next + sizeof(Out) > Size)
			{
				Refill();
			}
			std::memcpy(Out, Bytes + Next, sizeof(Out));
			// Handed-out bytes are not kept in the pool.
			std::memset(Bytes + Next, 0, sizeof(Out));
			Next += sizeof(Out);
		}

	private:
		void Refill()
		{
			SIZE_T Filled = 0;
			// getrandom may return fewer bytes than asked, so the loop continues until the page is
			// full; a zero or negative return ends the loop.
			while (Filled < Size)
			{
				const ssize_t Got = getrandom(Bytes + Filled, Size - Filled, 0);
				if (Got <= 0)
				{
					break;
				}
				Filled += (SIZE_T)Got;
			}
			if (Filled < Size)
			{
				// getrandom is unavailable (old kernel or seccomp): fall back to OpenSSL's generator.
				const int Ok = RAND_bytes(Bytes, (int)Size);
				// check asserts that RAND_bytes succeeded. The whole page is rewritten, including
				// any bytes getrandom had already supplied.
				check(Ok == 1);
			}
			Next = 0;
		}
	};
}

FGuid FGuid::NewGuid()
{
	uint8 Bytes[16];
	// Draws again until FGuid::IsValid accepts the result; each rejected draw uses up another 16
	// bytes of the pool.
	for (;;)
	{
		FRandomPool::Get().Take(Bytes);
		const FGuid Result = FromBytes(Bytes);
		if (Result.IsValid())
		{
			return Result;
		}
	}
}

namespace
{
	const TCHAR HexDigitsUpper[] = TEXT("0123456789ABCDEF");
	const TCHAR HexDigitsLower[] = TEXT("0123456789abcdef");

	/** The 32 hex digits of the four words, written straight into Out: a package writes one per pin, so no format string is parsed. */
	void AppendDigits(FString& Out, const FGuid& Guid, const TCHAR* Digits)
	{
		TCHAR Buffer[32];
		const uint32 Words[4] = {Guid.A, Guid.B, Guid.C, Guid.D};
		for (int32 Word = 0; Word < 4; ++Word)
		{
			for (int32 Nibble = 0; Nibble < 8; ++Nibble)
			{
				// Nibbles are written most significant first, so A=0x1234ABCD contributes
				// "1234ABCD"; the Digits table decides the case.
				Buffer[Word * 8 + Nibble] = Digits[(Words[Word] >> (28 - 4 * Nibble)) & 0xF];
			}
		}
		Out.AppendChars(Buffer, 32);
	}
}

void FGuid::AppendString(FString& Out, EGuidFormats Format) const
{
	// An enum value that no case lists appends nothing.
	switch (Format)
	{
	case EGuidFormats::Digits:
		AppendDigits(Out, *this, HexDigitsUpper);
		return;
	case EGuidFormats::DigitsLower:
		AppendDigits(Out, *this, HexDigitsLower);
		return;
	case EGuidFormats::DigitsWithHyphens:
		// B and C are split into 16-bit halves, and the low half of C shares the last 12-digit
		// group with D. So A=1, B=0x00020003, C=0x00040005, D=6 prints
		// 00000001-0002-0003-0004-000500000006.
		Out += FString::Printf(TEXT("%08X-%04X-%04X-%04X-%04X%08X"), A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
		return;
	case EGuidFormats::DigitsWithHyphensLower:
		Out += FString::Printf(TEXT("%08x-%04x-%04x-%04x-%04x%08x"), A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
		return;
	case EGuidFormats::DigitsWithHyphensInBraces:
		Out += FString::Printf(TEXT("{%08X-%04X-%04X-%04X-%04X%08X}"), A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
		return;
	case EGuidFormats::DigitsWithHyphensInParentheses:
		Out += FString::Printf(TEXT("(%08X-%04X-%04X-%04X-%04X%08X)"), A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
		return;
	case EGuidFormats::HexValuesInBraces:
		// This form is always lowercase. C and D are split into bytes, most significant first,
		// matching how ParseFormat reassembles them.
		Out += FString::Printf(TEXT("{0x%08x,0x%04x,0x%04x,{0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x}}"), A, B >> 16,
			B & 0xFFFF, C >> 24, (C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF, D >> 24, (D >> 16) & 0xFF, (D >> 8) & 0xFF, D & 0xFF);
		return;
	case EGuidFormats::UniqueObjectGuid:
		Out += FString::Printf(TEXT("%08X-%08X-%08X-%08X"), A, B, C, D);
		return;
	// Emits one character for every 6 buffered bits. 16 bytes give 21 full characters with 2 bits
	// left over, and the last character carries those in its high bits followed by 4 zero bits, 22
	// characters in all. Bits shifted past bit 31 are never read, because each lookup masks to the
	// low bits.
	case EGuidFormats::Short:
	{
		uint8 Bytes[16];
		ToBytes(*this, Bytes);
		uint32 Accumulator = 0;
		int32 NumBits = 0;
		for (uint8 Byte : Bytes)
		{
			Accumulator = (Accumulator << 8) | Byte;
			NumBits += 8;
			while (NumBits >= 6)
			{
				NumBits -= 6;
				Out.AppendChar((TCHAR)Base64UrlAlphabet[(Accumulator >> NumBits) & 63]);
			}
		}
		if (NumBits > 0)
		{
			Out.AppendChar((TCHAR)Base64UrlAlphabet[(Accumulator << (6 - NumBits)) & 63]);
		}
		return;
	}
	case EGuidFormats::Base36Encoded:
	{
		// A is the most significant word. Digits are filled from the right, so small values come
		// out zero-padded to 25 characters; a value of 35 ends in "0Z".
		uint128 Value = ((uint128)A << 96) | ((uint128)B << 64) | ((uint128)C << 32) | (uint128)D;
		TCHAR Digits[Base36Length];
		for (int32 I = Base36Length - 1; I >= 0; --I)
		{
			Digits[I] = (TCHAR)Base36Alphabet[(int32)(Value % 36)];
			Value /= 36;
		}
		Out.Append(Digits, Base36Length);
		return;
	}
	}
}

FString FGuid::ToString(EGuidFormats Format) const
{
	FString Result;
	AppendString(Result, Format);
	return Result;
}

// Parses into a local, so OutGuid is left unchanged when parsing fails.
bool FGuid::ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid)
{
	FGuid Parsed;
	if (!ParseFormat(GuidString, Format, Parsed))
	{
		return false;
	}
	OutGuid = Parsed;
	return true;
}

// Chooses the format from the length alone, then requires an exact match. Lowercase 32- and
// 36-character input also parses, because the hex reader accepts both cases.
bool FGuid::Parse(const FString& GuidString, FGuid& OutGuid)
{
	switch (GuidString.Len())
	{
	case 32:
		return ParseExact(GuidString, EGuidFormats::Digits, OutGuid);
	case 36:
		return ParseExact(GuidString, EGuidFormats::DigitsWithHyphens, OutGuid);
	case 38:
		// Any 38-character string that does not start with '(' is tried as the braced form, which
		// then checks for '{'.
		return ParseExact(GuidString, GuidString[0] == '(' ? EGuidFormats::DigitsWithHyphensInParentheses : EGuidFormats::DigitsWithHyphensInBraces, OutGuid);
	case 68:
		return ParseExact(GuidString, EGuidFormats::HexValuesInBraces, OutGuid);
	case 35:
		return ParseExact(GuidString, EGuidFormats::UniqueObjectGuid, OutGuid);
	case 22:
		return ParseExact(GuidString, EGuidFormats::Short, OutGuid);
	case Base36Length:
		return ParseExact(GuidString, EGuidFormats::Base36Encoded, OutGuid);
	default:
		return false;
	}
}
