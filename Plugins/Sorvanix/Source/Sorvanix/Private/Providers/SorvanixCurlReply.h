#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"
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

	/** The wait the final head asks for before a retry, in seconds (SorvanixRetryAfter); -1 when it asks for none. */
	double GetRetryAfterSeconds() const { return RetryAfterSeconds; }

	/** The media type of the final head's "content-type" ("text/html"), without parameters; empty when none came. */
	const FString& GetContentType() const { return ContentType; }

	const TArray<uint8>& GetBody() const { return Body; }

private:
	/** Reads every complete head at the start of HeadBytes; true once the final one has been read. */
	bool ReadHeads();
	void ReadHead(const std::string& Head);
	/** Where a header line's value is kept, by its name; null for a header not read. */
	FString* HeadValueFor(const std::string& Line);

	FSSEEventReader& Events;
	std::string HeadBytes;
	bool bHeadDone = false;
	int32 Status = 0;
	double RetryAfterSeconds = -1.0;
	FString ContentType;
	/** The head's own "retry-after", "retry-after-ms" and "date" values, read into RetryAfterSeconds once it is whole. */
	FString RetryAfter;
	FString RetryAfterMs;
	FString Date;
	TArray<uint8> Body;
};

/** The wait a refusing reply asks for, in every form the model services send. */
namespace SorvanixRetryAfter
{
	/**
	 * Seconds to wait by a reply's headers (empty texts stand for absent ones): "retry-after-ms" when it
	 * holds a number of milliseconds; else "retry-after" as seconds, or as an HTTP date counted from the
	 * reply's own "date" when that parses (the service's clock, whatever this machine's says) and from
	 * Now otherwise, 0 for a date already past. -1 when neither holds a usable value.
	 */
	double WaitSeconds(const FString& RetryAfterMs, const FString& RetryAfter, const FString& Date, const FDateTime& Now);
}
