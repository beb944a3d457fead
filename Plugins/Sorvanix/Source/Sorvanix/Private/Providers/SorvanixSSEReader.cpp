#include "Providers/SorvanixSSEReader.h"

#include "Misc/Char.h"
#include "Misc/CString.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Providers/SorvanixLLMProvider.h"

FString SorvanixSSEReader::ExtractFirstJsonObject(const FString& Data)
{
	const TCHAR* Chars = *Data;
	const int32 Len = Data.Len();
	int32 Depth = 0;
	bool bInString = false;
	bool bEscape = false;
	for (int32 Index = 0; Index < Len; ++Index)
	{
		const TCHAR Char = Chars[Index];
		if (bEscape)
		{
			bEscape = false;
			continue;
		}
		if (Char == TEXT('\\'))
		{
			bEscape = bInString;
			continue;
		}
		if (Char == TEXT('"'))
		{
			bInString = !bInString;
			continue;
		}
		if (bInString)
		{
			continue;
		}
		if (Char == TEXT('{'))
		{
			++Depth;
		}
		else if (Char == TEXT('}'))
		{
			if (--Depth == 0)
			{
				return Data.Left(Index + 1);
			}
		}
	}
	return Data;
}

FSSEEventReader::FSSEEventReader(FLLMStreamParser& InParser, TFunction<void(const FString&)> InOnTextDelta)
	: Parser(InParser)
	, OnTextDelta(MoveTemp(InOnTextDelta))
{
}

void FSSEEventReader::EndEvent()
{
	if (!DataBuffer.IsEmpty())
	{
		TSharedPtr<FJsonObject> Object;
		TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(SorvanixSSEReader::ExtractFirstJsonObject(DataBuffer));
		if (FJsonSerializer::Deserialize(Reader, Object) && Object.IsValid())
		{
			if (Parser.ProcessEvent(EventName, Object, TextDelta) && OnTextDelta)
			{
				OnTextDelta(TextDelta);
			}
		}
	}
	EventName.Reset();
	DataBuffer.Reset();
}

void FSSEEventReader::HandlePiece(const TCHAR* Piece, int32 PieceLen)
{
	++NumPieces;
	while (PieceLen > 0 && FChar::IsWhitespace(Piece[PieceLen - 1]))
	{
		--PieceLen;
	}
	if (PieceLen == 0)
	{
		EndEvent();
	}
	else if (PieceLen >= 7 && FCString::Strnicmp(Piece, TEXT("event: "), 7) == 0)
	{
		EventName = FString(PieceLen - 7, Piece + 7);
	}
	else if (PieceLen >= 6 && FCString::Strnicmp(Piece, TEXT("data: "), 6) == 0)
	{
		if (!DataBuffer.IsEmpty())
		{
			DataBuffer.AppendChar(TEXT('\n'));
		}
		DataBuffer.AppendChars(Piece + 6, PieceLen - 6);
	}
}

void FSSEEventReader::FeedText(const TCHAR* Chars, int32 Len)
{
	int32 Start = 0;
	for (int32 Index = 0; Index < Len; ++Index)
	{
		if (Chars[Index] != TEXT('\n'))
		{
			continue;
		}
		if (PendingLine.IsEmpty())
		{
			HandlePiece(Chars + Start, Index - Start);
		}
		else
		{
			PendingLine.AppendChars(Chars + Start, Index - Start);
			HandlePiece(*PendingLine, PendingLine.Len());
			PendingLine.Reset();
		}
		Start = Index + 1;
	}
	if (Start < Len)
	{
		PendingLine.AppendChars(Chars + Start, Len - Start);
	}
}

namespace SorvanixSSEReader
{
	/** How many leading bytes form whole UTF-8 characters; the rest begin one still arriving. */
	static int32 CompleteUtf8Length(const uint8* Bytes, int32 Num)
	{
		for (int32 Back = 1; Back <= 3 && Back <= Num; ++Back)
		{
			const uint8 Byte = Bytes[Num - Back];
			if ((Byte & 0xC0) == 0x80)
			{
				continue;
			}
			const int32 Needed = Byte >= 0xF0 && Byte <= 0xF7 ? 4 : Byte >= 0xE0 && Byte <= 0xEF ? 3 : Byte >= 0xC0 ? 2 : 1;
			return Back < Needed ? Num - Back : Num;
		}
		return Num;
	}
}

void FSSEEventReader::FeedBytes(const uint8* Data, int32 Num)
{
	const uint8* Bytes = Data;
	int32 Count = Num;
	if (!PendingUtf8.empty())
	{
		PendingUtf8.append(reinterpret_cast<const char*>(Data), static_cast<size_t>(Num));
		Bytes = reinterpret_cast<const uint8*>(PendingUtf8.data());
		Count = static_cast<int32>(PendingUtf8.size());
	}
	const int32 Complete = SorvanixSSEReader::CompleteUtf8Length(Bytes, Count);
	if (Complete > 0)
	{
		const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Bytes), Complete);
		FeedText(Converted.Get(), Converted.Length());
	}
	std::string Rest(reinterpret_cast<const char*>(Bytes) + Complete, static_cast<size_t>(Count - Complete));
	PendingUtf8 = MoveTemp(Rest);
}

void FSSEEventReader::Finish()
{
	if (!PendingUtf8.empty())
	{
		// A character that never completed still ends the text, as the whole-reply decoding would.
		const FUTF8ToTCHAR Converted(PendingUtf8.data(), static_cast<int32>(PendingUtf8.size()));
		PendingUtf8.clear();
		FeedText(Converted.Get(), Converted.Length());
	}
	if (!PendingLine.IsEmpty())
	{
		const FString Line = MoveTemp(PendingLine);
		PendingLine.Reset();
		HandlePiece(*Line, Line.Len());
	}
	HandlePiece(TEXT(""), 0);
}

int32 SorvanixSSEReader::Replay(const FString& Text, FLLMStreamParser& Parser, const TFunction<void(const FString&)>& OnTextDelta)
{
	FSSEEventReader Reader(Parser, OnTextDelta);
	Reader.FeedText(*Text, Text.Len());
	Reader.Finish();
	return Reader.NumLines();
}
