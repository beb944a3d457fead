#pragma once

#include "CoreMinimal.h"
#include "Providers/SorvanixSSEReader.h"

#include <string>

/**
 * Reads what curl writes with --include as it arrives: the reply head (status line and header lines;
 * interim 1xx heads are skipped) and then the body, whose bytes go to an event reader at once so the
 * reply streams while it arrives, and are kept for the failure path.
 */
class FCurlReplyReader
{
public:
	explicit FCurlReplyReader(FSSEEventReader& InEvents);

	void Feed(const uint8* Data, int32 Num);

	/** The status of the final head; 0 until one has been read. */
	int32 GetStatus() const { return Status; }

	/** The "retry-after" header in seconds; -1 when the reply had none (or no number). */
	double GetRetryAfterSeconds() const { return RetryAfterSeconds; }

	/** The media type of the final head's "content-type" ("text/html"), without parameters; empty when none came. */
	const FString& GetContentType() const { return ContentType; }

	const TArray<uint8>& GetBody() const { return Body; }

private:
	/** Reads every complete head at the start of HeadBytes; true once the final one has been read. */
	bool ReadHeads();
	void ReadHead(const std::string& Head);

	FSSEEventReader& Events;
	std::string HeadBytes;
	bool bHeadDone = false;
	int32 Status = 0;
	double RetryAfterSeconds = -1.0;
	FString ContentType;
	TArray<uint8> Body;
};
