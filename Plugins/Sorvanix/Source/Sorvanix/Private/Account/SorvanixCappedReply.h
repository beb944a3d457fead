#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"

#include <atomic>

/**
 * The body of a reply from a service outside this machine, kept only up to a cap: the transfer
 * stops as soon as the body would pass it, so a huge or endless reply never fills memory. Attach it
 * before the request starts; read it once the request has completed.
 */
class FSorvanixCappedReply
{
public:
	/** The cap of the maker's service's and the release service's replies; larger ones count as malformed. */
	static constexpr int64 ServiceReplyMaxBytes = 4 * 1024 * 1024;

	/** A capped body that Request's reply streams into (its response content then stays empty). */
	static TSharedRef<FSorvanixCappedReply, ESPMode::ThreadSafe> Attach(IHttpRequest& Request, int64 MaxBytes);

	explicit FSorvanixCappedReply(int64 InMaxBytes)
		: MaxBytes(InMaxBytes)
	{
	}

	/** True when the reply went past the cap; what was kept is then only its beginning. */
	bool IsTooLarge() const { return bTooLarge.load(); }
	const TArray<uint8>& GetBytes() const { return Bytes; }
	/** The body as text, read as UTF-8. */
	FString GetText() const;

private:
	/** Takes one piece on the request's worker thread; a piece that would pass the cap stops the transfer. */
	void Take(const void* Data, int64& InOutLength);

	const int64 MaxBytes;
	TArray<uint8> Bytes;
	std::atomic<bool> bTooLarge{false};
};
