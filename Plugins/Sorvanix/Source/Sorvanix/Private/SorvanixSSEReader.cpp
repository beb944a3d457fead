/*
 * Replays a stored server-sent-event reply through an FLLMStreamParser. Replay cuts the text at
 * line feeds and keeps "event: " lines as the event name and "data: " lines as data. Each blank
 * line closes an event: its data is parsed as JSON and passed to ProcessEvent, and any text delta
 * that is reported goes to the callback. ExtractFirstJsonObject trims anything after the first
 * balanced object, so trailing bytes in a data block do not break the parse.
 */
#include "SorvanixSSEReader.h"

#include "Misc/Char.h"
#include "Misc/CString.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "SorvanixLLMProvider.h"

// Braces inside JSON strings are ignored, so for {"a":"}"} tail the result is {"a":"}"}.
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
			// A backslash only escapes the next character when it is inside a string.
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
	// Data with no closing brace is returned whole and left for the deserializer to reject.
	return Data;
}

int32 SorvanixSSEReader::Replay(const FString& Text, FLLMStreamParser& Parser, const TFunction<void(const FString&)>& OnTextDelta)
{
	FString EventName;
	FString DataBuffer;
	FString TextDelta;
	int32 NumPieces = 0;

	auto EndEvent = [&]()
	{
		// The name and data are reset even when parsing fails, so a bad event does not carry over
		// into the next one.
		if (!DataBuffer.IsEmpty())
		{
			TSharedPtr<FJsonObject> Object;
			TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(ExtractFirstJsonObject(DataBuffer));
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
	};

	auto HandlePiece = [&](const TCHAR* Piece, int32 PieceLen)
	{
		// Trimming makes "\r\n" endings and whitespace-only lines behave like plain line ends and
		// blank lines.
		while (PieceLen > 0 && FChar::IsWhitespace(Piece[PieceLen - 1]))
		{
			--PieceLen;
		}
		// Prefixes match case-insensitively and need the single space, so "data:x" or ":" comment
		// lines are ignored.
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
			// Several data lines in one event are joined with line feeds.
			if (!DataBuffer.IsEmpty())
			{
				DataBuffer.AppendChar(TEXT('\n'));
			}
			DataBuffer.AppendChars(Piece + 6, PieceLen - 6);
		}
	};

	const TCHAR* Chars = *Text;
	const int32 Len = Text.Len();
	// A reply without a final line feed is read as if it had one, so its last event still closes.
	const bool bAddFinalFeed = Len > 0 && Chars[Len - 1] != TEXT('\n');
	int32 Start = 0;
	for (;;)
	{
		int32 End = Start;
		while (End < Len && Chars[End] != TEXT('\n'))
		{
			++End;
		}
		HandlePiece(Chars + Start, End - Start);
		++NumPieces;
		if (End >= Len)
		{
			if (bAddFinalFeed)
			{
				// For example, "data: {}" with no trailing line feed gives the data piece plus
				// this empty piece, 2 in all, and the empty piece closes the event.
				HandlePiece(Chars + Len, 0);
				++NumPieces;
			}
			break;
		}
		Start = End + 1;
	}
	return NumPieces;
}
