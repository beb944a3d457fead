#include "Misc/Base64.h"

FString FBase64::Encode(const uint8* Source, uint32 Length)
{
	static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	FString Out;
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
