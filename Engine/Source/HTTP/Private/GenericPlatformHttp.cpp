#include "GenericPlatform/GenericPlatformHttp.h"

#include <string>

namespace
{
	int32 HexDigitValue(TCHAR Char)
	{
		if (Char >= '0' && Char <= '9')
		{
			return Char - '0';
		}
		if (Char >= 'a' && Char <= 'f')
		{
			return Char - 'a' + 10;
		}
		if (Char >= 'A' && Char <= 'F')
		{
			return Char - 'A' + 10;
		}
		return -1;
	}
}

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
		const int32 High = Text[Index] == '%' && Index + 2 < Length ? HexDigitValue(Text[Index + 1]) : -1;
		const int32 Low = High >= 0 ? HexDigitValue(Text[Index + 2]) : -1;
		if (Low >= 0)
		{
			Bytes.push_back(static_cast<char>(High * 16 + Low));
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
