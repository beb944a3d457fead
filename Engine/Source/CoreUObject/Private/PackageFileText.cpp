#include "UObject/PackageFileText.h"

#include "Containers/StringConv.h"

namespace
{
	enum class EPackageEncoding : uint8
	{
		Utf8,
		Utf16LittleEndian,
		Utf16BigEndian,
	};

	/** The encoding and the length of the byte-order mark the bytes begin with (0 when they have none). */
	EPackageEncoding DetectEncoding(const uint8* Bytes, int64 Size, int32& OutMarkLength)
	{
		OutMarkLength = 0;
		if (Size >= 3 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF)
		{
			OutMarkLength = 3;
			return EPackageEncoding::Utf8;
		}
		if (Size >= 2 && ((Bytes[0] == 0xFF && Bytes[1] == 0xFE) || (Bytes[0] == 0xFE && Bytes[1] == 0xFF)))
		{
			OutMarkLength = 2;
			return Bytes[0] == 0xFF ? EPackageEncoding::Utf16LittleEndian : EPackageEncoding::Utf16BigEndian;
		}
		// Without a mark, the first letter of "Begin Package" next to a zero byte gives the order.
		const auto IsB = [](uint8 Byte) { return Byte == 'B' || Byte == 'b'; };
		if (Size >= 2 && IsB(Bytes[0]) && Bytes[1] == 0)
		{
			return EPackageEncoding::Utf16LittleEndian;
		}
		if (Size >= 2 && Bytes[0] == 0 && IsB(Bytes[1]))
		{
			return EPackageEncoding::Utf16BigEndian;
		}
		return EPackageEncoding::Utf8;
	}
}

namespace PackageFileText
{
	void ToUtf8(const uint8* Bytes, int64 Size, TArray<ANSICHAR>& Converted, const ANSICHAR*& OutText, int64& OutSize)
	{
		int32 MarkLength = 0;
		const EPackageEncoding Encoding = DetectEncoding(Bytes, Size, MarkLength);
		const uint8* const Text = Bytes + MarkLength;
		const int64 TextSize = Size - MarkLength;
		if (Encoding == EPackageEncoding::Utf8)
		{
			OutText = reinterpret_cast<const ANSICHAR*>(Text);
			OutSize = TextSize;
			return;
		}
		TArray<TCHAR> Units;
		int64 Count = TextSize / 2;
		// A high surrogate last is the first half of a character the bytes were cut in.
		const auto UnitAt = [Text, Encoding](int64 Index) {
			const uint8 First = Text[2 * Index];
			const uint8 Second = Text[2 * Index + 1];
			return TCHAR(Encoding == EPackageEncoding::Utf16LittleEndian ? First | (Second << 8) : (First << 8) | Second);
		};
		if (Count > 0 && UnitAt(Count - 1) >= 0xD800 && UnitAt(Count - 1) <= 0xDBFF)
		{
			--Count;
		}
		Units.SetNumUninitialized((int32)Count);
		for (int64 Index = 0; Index < Count; ++Index)
		{
			Units[(int32)Index] = UnitAt(Index);
		}
		Converted.Reset();
		Converted.Reserve((int32)FMath::Min<int64>(3 * Count, MAX_int32));
		StringConv::Utf16ToUtf8(Units.GetData(), Units.Num(), Converted);
		OutText = Converted.GetData();
		OutSize = Converted.Num();
	}
}
