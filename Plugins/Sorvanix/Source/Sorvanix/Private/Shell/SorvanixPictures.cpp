// Pictures stripped to their pixels: PNG chunks and JPEG segments read by their own lengths and kept
// only when they draw the picture.

#include "Shell/SorvanixPictures.h"

#include "Misc/Base64.h"
#include "Misc/CString.h"

#include <cstring>

namespace SorvanixPictures
{
	static const uint8 PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

	static uint32 ReadBigEndian32(const uint8* Bytes)
	{
		return (uint32(Bytes[0]) << 24) | (uint32(Bytes[1]) << 16) | (uint32(Bytes[2]) << 8) | uint32(Bytes[3]);
	}

	/** The CRC-32 PNG chunks carry (over their type and data): a damaged chunk is no picture. */
	static uint32 Crc32(const uint8* Bytes, int64 Size)
	{
		static const TArray<uint32> Table = []()
		{
			TArray<uint32> Values;
			for (uint32 Index = 0; Index < 256; ++Index)
			{
				uint32 Value = Index;
				for (int32 Bit = 0; Bit < 8; ++Bit)
				{
					Value = (Value & 1) ? 0xEDB88320u ^ (Value >> 1) : Value >> 1;
				}
				Values.Add(Value);
			}
			return Values;
		}();
		uint32 Crc = 0xFFFFFFFFu;
		for (int64 At = 0; At < Size; ++At)
		{
			Crc = Table[(Crc ^ Bytes[At]) & 0xFF] ^ (Crc >> 8);
		}
		return Crc ^ 0xFFFFFFFFu;
	}

	/** The chunks that draw a PNG: its header, palette, transparency, pixel data and end. Texts, profiles, times and the rest go. */
	static bool IsPixelChunk(const uint8* Type)
	{
		static const char* const Kept[] = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
		for (const char* Name : Kept)
		{
			if (std::memcmp(Type, Name, 4) == 0)
			{
				return true;
			}
		}
		return false;
	}

	static bool StripPng(const TArray<uint8>& Picture, TArray<uint8>& Out, FString& OutError)
	{
		Out.Append(PngSignature, sizeof(PngSignature));
		int64 At = sizeof(PngSignature);
		bool bHeader = false;
		bool bPixels = false;
		while (At + 12 <= Picture.Num())
		{
			const uint8* Chunk = Picture.GetData() + At;
			const int64 Length = ReadBigEndian32(Chunk);
			if (Length > 0x7FFFFFFF || At + 12 + Length > Picture.Num())
			{
				break;
			}
			const uint8* Type = Chunk + 4;
			if (Crc32(Type, 4 + Length) != ReadBigEndian32(Chunk + 8 + Length))
			{
				OutError = TEXT("a chunk of it is damaged");
				return false;
			}
			const bool bIsHeader = std::memcmp(Type, "IHDR", 4) == 0;
			if (bIsHeader != (At == int64(sizeof(PngSignature))))
			{
				OutError = TEXT("its header is not where a PNG has it");
				return false;
			}
			bHeader |= bIsHeader && Length == 13;
			bPixels |= std::memcmp(Type, "IDAT", 4) == 0;
			if (IsPixelChunk(Type))
			{
				Out.Append(Chunk, 12 + Length);
			}
			At += 12 + Length;
			if (std::memcmp(Type, "IEND", 4) == 0)
			{
				// Whatever follows the end is no part of the picture.
				return bHeader && bPixels ? true : (OutError = TEXT("it has no header or no pixels"), false);
			}
		}
		OutError = TEXT("it ends before its last chunk");
		return false;
	}

	/** A JPEG marker that stands alone, without a length: start and end of image, restart markers, TEM. */
	static bool IsStandaloneMarker(uint8 Marker)
	{
		return Marker == 0x01 || Marker == 0xD8 || Marker == 0xD9 || (Marker >= 0xD0 && Marker <= 0xD7);
	}

	/**
	 * Whether a JPEG segment draws the picture. Application segments (EXIF, XMP, JFIF, ICC and any
	 * maker's) and comments do not, but for the fixed twelve bytes of an "Adobe" one, which say how the
	 * colours are coded and hold no text.
	 */
	static bool IsPixelSegment(uint8 Marker, const uint8* Data, int64 Length)
	{
		if (Marker == 0xFE)
		{
			return false;
		}
		if (Marker >= 0xE0 && Marker <= 0xEF)
		{
			return Marker == 0xEE && Length == 14 && std::memcmp(Data + 4, "Adobe", 5) == 0;
		}
		return true;
	}

	/** Where the entropy-coded data after a scan header ends: at the first marker that is no stuffed byte or restart. */
	static int64 SkipScanData(const TArray<uint8>& Picture, int64 At)
	{
		while (At + 1 < Picture.Num())
		{
			if (Picture[At] == 0xFF && Picture[At + 1] != 0x00 && !(Picture[At + 1] >= 0xD0 && Picture[At + 1] <= 0xD7) && Picture[At + 1] != 0xFF)
			{
				return At;
			}
			++At;
		}
		return Picture.Num();
	}

	static bool StripJpeg(const TArray<uint8>& Picture, TArray<uint8>& Out, FString& OutError)
	{
		Out.Append(Picture.GetData(), 2);
		int64 At = 2;
		bool bFrame = false;
		bool bScan = false;
		while (At + 1 < Picture.Num())
		{
			if (Picture[At] != 0xFF)
			{
				OutError = TEXT("a segment does not begin where the one before it ends");
				return false;
			}
			const uint8 Marker = Picture[At + 1];
			if (Marker == 0xFF)
			{
				++At;
				continue;
			}
			if (Marker == 0xD9)
			{
				Out.Append(Picture.GetData() + At, 2);
				return bFrame && bScan ? true : (OutError = TEXT("it has no frame or no scan"), false);
			}
			if (IsStandaloneMarker(Marker))
			{
				Out.Append(Picture.GetData() + At, 2);
				At += 2;
				continue;
			}
			if (At + 4 > Picture.Num())
			{
				break;
			}
			const int64 Length = (int64(Picture[At + 2]) << 8) | Picture[At + 3];
			if (Length < 2 || At + 2 + Length > Picture.Num())
			{
				break;
			}
			const uint8* Segment = Picture.GetData() + At;
			bFrame |= (Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC);
			int64 End = At + 2 + Length;
			if (Marker == 0xDA)
			{
				bScan = true;
				End = SkipScanData(Picture, End);
			}
			if (IsPixelSegment(Marker, Segment, Length))
			{
				Out.Append(Segment, End - At);
			}
			At = End;
		}
		OutError = TEXT("it ends before its last segment");
		return false;
	}
}

const TCHAR* SorvanixPictures::MediaTypeOf(const uint8* Data, int64 Size)
{
	if (Size >= int64(sizeof(PngSignature)) && std::memcmp(Data, PngSignature, sizeof(PngSignature)) == 0)
	{
		return TEXT("image/png");
	}
	return Size >= 3 && Data[0] == 0xFF && Data[1] == 0xD8 && Data[2] == 0xFF ? TEXT("image/jpeg") : nullptr;
}

bool SorvanixPictures::StripMetadata(const TArray<uint8>& Picture, TArray<uint8>& OutStripped, FString& OutMediaType, FString& OutError)
{
	OutStripped.Reset();
	OutMediaType.Reset();
	const TCHAR* MediaType = MediaTypeOf(Picture.GetData(), Picture.Num());
	if (MediaType == nullptr)
	{
		OutError = TEXT("it is no PNG or JPEG picture");
		return false;
	}
	const bool bPng = FCString::Strcmp(MediaType, TEXT("image/png")) == 0;
	if (!(bPng ? StripPng(Picture, OutStripped, OutError) : StripJpeg(Picture, OutStripped, OutError)))
	{
		OutStripped.Reset();
		return false;
	}
	OutMediaType = MediaType;
	return true;
}

bool SorvanixPictures::StripBase64(const FString& Base64, FString& OutBase64, FString& OutMediaType, FString& OutError)
{
	FString Compact;
	Compact.Reserve(Base64.Len());
	for (const TCHAR Char : Base64)
	{
		if (!FChar::IsWhitespace(Char))
		{
			Compact.AppendChar(Char);
		}
	}
	TArray<uint8> Bytes;
	if (!FBase64::Decode(Compact, Bytes))
	{
		OutError = TEXT("it is no base64 text");
		return false;
	}
	TArray<uint8> Stripped;
	if (!StripMetadata(Bytes, Stripped, OutMediaType, OutError))
	{
		return false;
	}
	OutBase64 = FBase64::Encode(Stripped);
	return true;
}
