/*
 * Converts bytes to and from Base64 text with the +/ alphabet and = padding. Encode packs each
 * three bytes into a 24-bit value and emits four 6-bit characters. Decode reverses this four
 * characters at a time and clears its output on any malformed group.
 */
#include "Misc/Base64.h"

FString FBase64::Encode(const uint8* Source, uint32 Length)
{
	static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	FString Out;
	// Each started group of three bytes yields four characters; for example 5 bytes reserve
	// (5+2)/3*4 = 8.
	Out.Reserve(static_cast<int32>((static_cast<uint64>(Length) + 2) / 3 * 4));
	uint32 Index = 0;
	for (; Index + 2 < Length; Index += 3)
	{
		const uint32 Triple = (uint32(Source[Index]) << 16) | (uint32(Source[Index + 1]) << 8) | uint32(Source[Index + 2]);
		Out.AppendChar(TCHAR(Alphabet[(Triple >> 18) & 63]));
		Out.AppendChar(TCHAR(Alphabet[(Triple >> 12) & 63]));
		Out.AppendChar(TCHAR(Alphabet[(Triple >> 6) & 63]));
		Out.AppendChar(TCHAR(Alphabet[Triple & 63]));
	}
	// One leftover byte gives two characters and "==", two give three and "="; for example the
	// single byte 0x4D gives indices 19 and 16, so "TQ==".
	if (Index < Length)
	{
		const bool bTwo = Index + 1 < Length;
		const uint32 Triple = (uint32(Source[Index]) << 16) | (bTwo ? uint32(Source[Index + 1]) << 8 : 0u);
		Out.AppendChar(TCHAR(Alphabet[(Triple >> 18) & 63]));
		Out.AppendChar(TCHAR(Alphabet[(Triple >> 12) & 63]));
		Out.AppendChar(bTwo ? TCHAR(Alphabet[(Triple >> 6) & 63]) : TEXT('='));
		Out.AppendChar(TEXT('='));
	}
	return Out;
}

bool FBase64::Decode(const FString& Source, TArray<uint8>& OutDest)
{
	OutDest.Reset();
	const int32 Length = Source.Len();
	// Only padded text is accepted; an empty string passes and yields no bytes.
	if (Length % 4 != 0)
	{
		return false;
	}
	const auto ValueOf = [](TCHAR Char) -> int32
	{
		if (Char >= 'A' && Char <= 'Z') return Char - 'A';
		if (Char >= 'a' && Char <= 'z') return Char - 'a' + 26;
		if (Char >= '0' && Char <= '9') return Char - '0' + 52;
		return Char == '+' ? 62 : Char == '/' ? 63 : -1;
	};
	OutDest.Reserve(Length / 4 * 3);
	for (int32 Index = 0; Index < Length; Index += 4)
	{
		const bool bLast = Index + 4 == Length;
		// Padding stands only at the very end: one "=" for two bytes, two for one.
		const int32 Padding = bLast ? (Source[Index + 3] == TEXT('=')) + (Source[Index + 2] == TEXT('=')) : 0;
		uint32 Quad = 0;
		for (int32 Offset = 0; Offset < 4; ++Offset)
		{
			const int32 Value = Offset >= 4 - Padding ? 0 : ValueOf(Source[Index + Offset]);
			// Rejects "=" in the third slot when the fourth is not "=", and "=" inside any earlier
			// group.
			if (Value < 0 || (Padding == 1 && Offset == 2 && Source[Index + 2] == TEXT('=')))
			{
				OutDest.Reset();
				return false;
			}
			Quad = (Quad << 6) | uint32(Value);
		}
		OutDest.Add(uint8(Quad >> 16));
		if (Padding < 2)
		{
			OutDest.Add(uint8(Quad >> 8));
		}
		if (Padding < 1)
		{
			OutDest.Add(uint8(Quad));
		}
	}
	return true;
}
