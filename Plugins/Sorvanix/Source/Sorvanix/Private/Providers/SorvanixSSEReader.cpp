/*
 * Turns a server-sent-event stream into parsed JSON events for an FLLMStreamParser. FeedBytes
 * holds back a UTF-8 character cut at the end of a feed, and FeedText splits the text into lines
 * that may span feeds. HandlePiece reads event and data fields into the current event, and a blank
 * line triggers EndEvent, which parses the joined data, passes it to the parser and forwards any
 * text delta to the callback. Finish is called once at the end so that leftover bytes, a last
 * unterminated line and the last event are all handled. Replay runs the same path over stored
 * text.
 */
#include "Providers/SorvanixSSEReader.h"

#include "Misc/Char.h"
#include "Misc/CString.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Providers/SorvanixLLMProvider.h"

// Tracks brace depth outside strings, skips the character after a backslash inside them, and cuts
// right after the brace that brings depth back to zero; for {"a":"}"} tail it returns {"a":"}"}.
// Text before the first brace is kept, and data whose braces never close comes back whole.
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
	// An event with no data, such as one with only an event line, is dropped, and so is data that
	// doesn't parse as a JSON object, silently.
	if (!DataBuffer.IsEmpty())
	{
		TSharedPtr<FJsonObject> Object;
		TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(SorvanixSSEReader::ExtractFirstJsonObject(DataBuffer));
		if (FJsonSerializer::Deserialize(Reader, Object) && Object.IsValid())
		{
			++NumParsedEvents;
			// Streams written with data lines only carry their event's name in the object's "type".
			if (EventName.IsEmpty())
			{
				Object->TryGetStringField(TEXT("type"), EventName);
			}
			// TextDelta is a member that the parser fills. The callback runs only when
			// ProcessEvent returns true and a callback is bound.
			if (Parser.ProcessEvent(EventName, Object, TextDelta) && OnTextDelta)
			{
				OnTextDelta(TextDelta);
			}
		}
	}
	// Name and data are reset whether or not parsing succeeded, so one bad event never leaks into
	// the next.
	EventName.Reset();
	DataBuffer.Reset();
}

namespace SorvanixSSEReader
{
	/** True when the line's field is Name; its value then starts at OutValue (one blank after the colon is not part of it). */
	static bool ReadField(const TCHAR* Line, int32 LineLen, const TCHAR* Name, const TCHAR*& OutValue, int32& OutValueLen)
	{
		const int32 NameLen = FCString::Strlen(Name);
		// The name matches ignoring case and must be followed directly by a colon. "data: x" and
		// "data:x" both give x, "data:  x" keeps one blank, and "data x" is not a data field.
		if (LineLen < NameLen + 1 || Line[NameLen] != TEXT(':') || FCString::Strnicmp(Line, Name, NameLen) != 0)
		{
			return false;
		}
		int32 Start = NameLen + 1;
		if (Start < LineLen && Line[Start] == TEXT(' '))
		{
			++Start;
		}
		OutValue = Line + Start;
		OutValueLen = LineLen - Start;
		return true;
	}
}

void FSSEEventReader::HandlePiece(const TCHAR* Piece, int32 PieceLen)
{
	++NumPieces;
	// Trailing whitespace is trimmed, so a line of only blanks counts as the empty line that ends
	// an event. Lines with any other field fall through and are ignored.
	while (PieceLen > 0 && FChar::IsWhitespace(Piece[PieceLen - 1]))
	{
		--PieceLen;
	}
	const TCHAR* Value = nullptr;
	int32 ValueLen = 0;
	if (PieceLen == 0)
	{
		EndEvent();
	}
	else if (SorvanixSSEReader::ReadField(Piece, PieceLen, TEXT("event"), Value, ValueLen))
	{
		EventName = FString(ValueLen, Value);
	}
	else if (SorvanixSSEReader::ReadField(Piece, PieceLen, TEXT("data"), Value, ValueLen))
	{
		// Several data lines of one event are joined with a line feed.
		if (!DataBuffer.IsEmpty())
		{
			DataBuffer.AppendChar(TEXT('\n'));
		}
		DataBuffer.AppendChars(Value, ValueLen);
	}
}

void FSSEEventReader::FeedText(const TCHAR* Chars, int32 Len)
{
	int32 Start = 0;
	// A byte-order mark before the first event is no part of its first line.
	if (!bStarted && Len > 0)
	{
		bStarted = true;
		// bStarted is set on the first non-empty feed only, so a BOM later in the stream stays
		// part of the text.
		Start = Chars[0] == TEXT('\uFEFF') ? 1 : 0;
	}
	// A line ends at CR, LF or CRLF; the LF of a CRLF, perhaps in the next feed, ends nothing more.
	for (int32 Index = 0; Index < Len; ++Index)
	{
		const TCHAR Char = Chars[Index];
		// Example: with feeds "a\r" and "\nb", the CR ends line a and bAfterCarriageReturn carries
		// into the next feed. Its LF is then skipped instead of ending an empty line that would
		// close the event early.
		const bool bLfOfCrLf = Char == TEXT('\n') && bAfterCarriageReturn;
		bAfterCarriageReturn = Char == TEXT('\r');
		if (Char != TEXT('\n') && Char != TEXT('\r'))
		{
			continue;
		}
		if (bLfOfCrLf)
		{
			Start = Index + 1;
			continue;
		}
		// With nothing pending, the line is handled in place without copying; otherwise the part
		// left over from earlier feeds is completed first.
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
		// Looks back at most three bytes for a lead byte. For bytes ending in E2 82, the last byte
		// is a continuation and E2 needs 3 bytes but only 2 are here, so Num-2 is returned and
		// both bytes wait for the next feed.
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
	// New bytes are appended behind any held ones, so the cut character is decoded whole.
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
	// The incomplete tail, possibly empty, becomes the new set of held bytes.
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
	// A last line without a line end is handled before the closing empty piece, which then ends
	// the final event.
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
	// A fresh reader is used for each call, and the count returned includes the empty piece that
	// Finish always adds.
	FSSEEventReader Reader(Parser, OnTextDelta);
	Reader.FeedText(*Text, Text.Len());
	Reader.Finish();
	return Reader.NumLines();
}
