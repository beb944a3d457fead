#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

#include <string>

class FLLMStreamParser;

/**
 * Reads a server-sent-event stream as it arrives and hands each event to a stream parser the moment
 * its closing blank line is read, so reply text reaches the page while the reply still streams. Lines
 * end with CR, LF or CRLF.
 */
class FSSEEventReader
{
public:
	/** Reply text that the parser reports goes to OnTextDelta (may be unbound). */
	FSSEEventReader(FLLMStreamParser& InParser, TFunction<void(const FString&)> InOnTextDelta);

	/** Bytes as they arrive; a UTF-8 character cut between two feeds is completed by the next one. */
	void FeedBytes(const uint8* Data, int32 Num);

	/** Text as it arrives. */
	void FeedText(const TCHAR* Chars, int32 Len);

	/** The stream has ended: a last line without its line feed still closes its event. */
	void Finish();

	/** Line pieces read so far; after Finish, the empty piece that closes the stream included. */
	int32 NumLines() const { return NumPieces; }

	/** Events whose data was a JSON object, handed to the parser so far. */
	int32 NumEvents() const { return NumParsedEvents; }

private:
	void HandlePiece(const TCHAR* Piece, int32 PieceLen);
	void EndEvent();

	FLLMStreamParser& Parser;
	TFunction<void(const FString&)> OnTextDelta;
	FString EventName;
	FString DataBuffer;
	FString TextDelta;
	/** Text after the last line feed, waiting for the rest of its line. */
	FString PendingLine;
	/** Bytes of a UTF-8 character not complete yet. */
	std::string PendingUtf8;
	int32 NumPieces = 0;
	int32 NumParsedEvents = 0;
	/** Whether any text has arrived yet. */
	bool bStarted = false;
	/** The last character read was a CR, whose LF may still follow. */
	bool bAfterCarriageReturn = false;
};

/** Cuts a stored server-sent-event reply into events and replays them through a stream parser. */
namespace SorvanixSSEReader
{
	/**
	 * Replays Text event by event; reply text that the parser reports goes to OnTextDelta (may be
	 * unbound). Returns the number of line pieces read, the empty piece after the last line feed included.
	 */
	int32 Replay(const FString& Text, FLLMStreamParser& Parser, const TFunction<void(const FString&)>& OnTextDelta);

	/** The first complete JSON object at the start of Data, or all of Data when none closes. */
	FString ExtractFirstJsonObject(const FString& Data);
}
