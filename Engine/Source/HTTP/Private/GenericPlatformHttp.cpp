#include "GenericPlatform/GenericPlatformHttp.h"

#include "Misc/Parse.h"

#include <string>

FString FGenericPlatformHttp::UrlDecode(const FString& EncodedString)
{
	// Escapes name UTF-8 bytes: the whole text is worked on as UTF-8 (an escape is ASCII there too).
	const FTCHARToUTF8 Utf8(*EncodedString);
	const char* const Text = Utf8.Get();
	const int32 Length = Utf8.Length();
	std::string Bytes;
	Bytes.reserve(static_cast<size_t>(Length));
	for (int32 Index = 0; Index < Length; ++Index)
	{
		if (Text[Index] == '%' && Index + 2 < Length && FChar::IsHexDigit(Text[Index + 1]) && FChar::IsHexDigit(Text[Index + 2]))
		{
			Bytes.push_back(static_cast<char>(FParse::HexDigit(Text[Index + 1]) * 16 + FParse::HexDigit(Text[Index + 2])));
			Index += 2;
		}
		else
		{
			Bytes.push_back(Text[Index]);
		}
	}
	const FUTF8ToTCHAR Decoded(Bytes.data(), static_cast<int32>(Bytes.size()));
	return FString(Decoded.Length(), Decoded.Get());
}
