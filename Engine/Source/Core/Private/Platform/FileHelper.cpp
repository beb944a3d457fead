/*
 * Loads files into bytes, strings or lines and saves them back, choosing text encodings and
 * byte-order marks. Loading reads the whole file through IFileManager, then BufferToString picks
 * the decoding from a leading mark, defaulting to UTF-8. Saving encodes with Encode and writes the
 * mark and the bytes in one WriteBytes call.
 */
#include "Misc/FileHelper.h"

#include "HAL/FileManager.h"
#include "Platform/PlatformInternal.h"

#include <memory>

using namespace UE::Core::Private;

namespace
{
	using EEncodingOptions = FFileHelper::EEncodingOptions;

	FString DecodeUtf16(const uint8* Bytes, int32 Size, bool bBigEndian)
	{
		TArray<TCHAR> Units;
		Units.Reserve(Size / 2 + 1);
		// Pairs bytes into units, and an odd trailing byte is dropped, so Size 5 yields two units.
		for (int32 Index = 0; Index + 1 < Size; Index += 2)
		{
			const uint16 Unit = bBigEndian ? static_cast<uint16>((Bytes[Index] << 8) | Bytes[Index + 1])
				: static_cast<uint16>(Bytes[Index] | (Bytes[Index + 1] << 8));
			Units.Add(static_cast<TCHAR>(Unit));
		}
		return Units.Num() > 0 ? FString(Units.Num(), Units.GetData()) : FString();
	}

	bool NeedsWideText(const FString& Text)
	{
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			if (Text[Index] > 0x7F)
			{
				return true;
			}
		}
		return false;
	}

	// The file bytes of the text; the byte-order mark, if the encoding has one, comes separately.
	void Encode(const FString& Text, EEncodingOptions Encoding, TArray<uint8>& OutBom, TArray<uint8>& OutBytes)
	{
		if (Encoding == EEncodingOptions::AutoDetect)
		{
			// Any character above 0x7F chooses UTF-16; otherwise every character fits the one-byte
			// form.
			Encoding = NeedsWideText(Text) ? EEncodingOptions::ForceUnicode : EEncodingOptions::ForceAnsi;
		}
		switch (Encoding)
		{
		case EEncodingOptions::ForceUnicode:
			OutBom = {0xFF, 0xFE};
			OutBytes.Reserve(Text.Len() * 2);
			for (int32 Index = 0; Index < Text.Len(); ++Index)
			{
				// Little-endian to match the FF FE mark: 0x00E9 is written as E9 then 00.
				const uint16 Unit = static_cast<uint16>(Text[Index]);
				OutBytes.Add(static_cast<uint8>(Unit & 0xFF));
				OutBytes.Add(static_cast<uint8>(Unit >> 8));
			}
			break;
		case EEncodingOptions::ForceAnsi:
			OutBytes.Reserve(Text.Len());
			for (int32 Index = 0; Index < Text.Len(); ++Index)
			{
				const TCHAR Char = Text[Index];
				// Characters above 0xFF cannot fit in one byte and become '?'.
				OutBytes.Add(Char <= 0xFF ? static_cast<uint8>(Char) : static_cast<uint8>('?'));
			}
			break;
		case EEncodingOptions::ForceUTF8:
		case EEncodingOptions::ForceUTF8WithoutBOM:
		// Any other option, including UTF-8 without a mark, writes UTF-8, and only ForceUTF8 adds
		// the mark.
		default:
		{
			if (Encoding == EEncodingOptions::ForceUTF8)
			{
				OutBom = {0xEF, 0xBB, 0xBF};
			}
			const std::string Utf8 = ToUtf8(Text);
			OutBytes.AddUninitialized(static_cast<int32>(Utf8.size()));
			for (size_t Index = 0; Index < Utf8.size(); ++Index)
			{
				OutBytes[static_cast<int32>(Index)] = static_cast<uint8>(Utf8[Index]);
			}
			break;
		}
		}
	}

	bool WriteBytes(const uint8* Data, int64 Size, const TCHAR* Filename, IFileManager* FileManager, uint32 WriteFlags)
	{
		IFileManager& Manager = FileManager != nullptr ? *FileManager : IFileManager::Get();
		std::unique_ptr<FArchive> Writer(Manager.CreateFileWriter(Filename, WriteFlags));
		if (!Writer)
		{
			return false;
		}
		Writer->Serialize(const_cast<uint8*>(Data), Size);
		// Close reports whether any write failed, so its result is the call's result.
		return Writer->Close();
	}
}

bool FFileHelper::LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 Flags)
{
	Result.Reset();
	std::unique_ptr<FArchive> Reader(IFileManager::Get().CreateFileReader(Filename, Flags));
	if (!Reader)
	{
		return false;
	}
	const int64 Size = Reader->TotalSize();
	// The whole file must fit in one TArray, which counts in int32.
	if (Size < 0 || Size > MAX_int32)
	{
		return false;
	}
	Result.AddUninitialized(static_cast<int32>(Size));
	Reader->Serialize(Result.GetData(), Size);
	// A short read shows only at Close, and the partly filled array is then discarded.
	if (!Reader->Close())
	{
		Result.Reset();
		return false;
	}
	return true;
}

void FFileHelper::BufferToString(FString& Result, const uint8* Buffer, int32 Size)
{
	// A null buffer or a non-positive size gives an empty string.
	if (Buffer == nullptr || Size <= 0)
	{
		Result.Empty();
		return;
	}
	// Marks are checked in this order and stripped; text without a mark is read as UTF-8.
	if (Size >= 2 && Buffer[0] == 0xFF && Buffer[1] == 0xFE)
	{
		Result = DecodeUtf16(Buffer + 2, Size - 2, false);
	}
	else if (Size >= 2 && Buffer[0] == 0xFE && Buffer[1] == 0xFF)
	{
		Result = DecodeUtf16(Buffer + 2, Size - 2, true);
	}
	else if (Size >= 3 && Buffer[0] == 0xEF && Buffer[1] == 0xBB && Buffer[2] == 0xBF)
	{
		Result = FromUtf8(reinterpret_cast<const char*>(Buffer) + 3, Size - 3);
	}
	else
	{
		Result = FromUtf8(reinterpret_cast<const char*>(Buffer), Size);
	}
}

bool FFileHelper::LoadFileToString(FString& Result, const TCHAR* Filename, uint32 Flags)
{
	TArray<uint8> Bytes;
	if (!LoadFileToArray(Bytes, Filename, Flags))
	{
		return false;
	}
	BufferToString(Result, Bytes.GetData(), Bytes.Num());
	return true;
}

bool FFileHelper::LoadFileToStringArray(TArray<FString>& Result, const TCHAR* Filename)
{
	// Result is emptied first, so a failed load leaves no lines.
	Result.Reset();
	FString Text;
	if (!LoadFileToString(Text, Filename))
	{
		return false;
	}
	SplitIntoLines(Text, Result);
	return true;
}

void UE::Core::Private::SplitIntoLines(const FString& Text, TArray<FString>& Result)
{
	// CR, LF and CRLF each end a line, so "a\r\nb\n\nc" gives a, b, an empty line and c. A final
	// line break adds no empty line.
	int32 LineStart = 0;
	const int32 Length = Text.Len();
	for (int32 Index = 0; Index < Length; ++Index)
	{
		const TCHAR Char = Text[Index];
		if (Char == TEXT('\n') || Char == TEXT('\r'))
		{
			Result.Add(Text.Mid(LineStart, Index - LineStart));
			if (Char == TEXT('\r') && Index + 1 < Length && Text[Index + 1] == TEXT('\n'))
			{
				++Index;
			}
			LineStart = Index + 1;
		}
	}
	if (LineStart < Length)
	{
		Result.Add(Text.Mid(LineStart));
	}
}

bool FFileHelper::SaveArrayToFile(const TArray<uint8>& Array, const TCHAR* Filename, IFileManager* FileManager, uint32 WriteFlags)
{
	return WriteBytes(Array.GetData(), Array.Num(), Filename, FileManager, WriteFlags);
}

bool FFileHelper::SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions,
	IFileManager* FileManager, uint32 WriteFlags)
{
	TArray<uint8> Bom;
	TArray<uint8> Bytes;
	Encode(String, EncodingOptions, Bom, Bytes);
	IFileManager& Manager = FileManager != nullptr ? *FileManager : IFileManager::Get();
	if ((WriteFlags & FILEWRITE_Append) != 0 && Manager.FileSize(Filename) > 0)
	{
		// The mark belongs at the start of the file only.
		Bom.Reset();
	}
	// The mark and the text are joined into one buffer and sent in a single write.
	Bom.Append(Bytes);
	return WriteBytes(Bom.GetData(), Bom.Num(), Filename, &Manager, WriteFlags);
}

bool FFileHelper::SaveStringArrayToFile(const TArray<FString>& Lines, const TCHAR* Filename, EEncodingOptions EncodingOptions,
	IFileManager* FileManager, uint32 WriteFlags)
{
	FString Text;
	for (const FString& Line : Lines)
	{
		// Every line, the last included, ends with a single LF, whatever the platform.
		Text += Line;
		Text += TEXT("\n");
	}
	return SaveStringToFile(Text, Filename, EncodingOptions, FileManager, WriteFlags);
}
