// What curl writes of a model reply (its heads, then the body) read as the model call reads it, in
// pieces of the size the first byte picks; and the same text as each header value the retry wait is
// read from. A wait is none (-1) or a finite number of seconds not below 0, the body is never more than
// came, and a date the reader takes writes back as the same instant.

#include "FuzzSupport.h"

#include "Providers/AnthropicSSEParser.h"
#include "Providers/SorvanixCurlReply.h"
#include "Providers/SorvanixSSEReader.h"

#include <cmath>

namespace
{
	bool IsWait(double Seconds)
	{
		return Seconds == -1.0 || (std::isfinite(Seconds) && Seconds >= 0.0);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0 || Size > SorvanFuzz::MaxInputBytes)
	{
		return 0;
	}
	FAnthropicStreamParser Parser;
	FSSEEventReader Events(Parser, nullptr);
	FCurlReplyReader Reply(Events);
	const size_t Piece = static_cast<size_t>(Data[0]) % 17 + 1;
	for (size_t Offset = 1; Offset < Size; Offset += Piece)
	{
		Reply.Feed(Data + Offset, static_cast<int32>(Piece < Size - Offset ? Piece : Size - Offset));
	}
	checkf(IsWait(Reply.GetRetryAfterSeconds()), TEXT("a wait of %f seconds"), Reply.GetRetryAfterSeconds());
	checkf(static_cast<size_t>(Reply.GetBody().Num()) < Size, TEXT("a body longer than the reply"));

	const FString Text = SorvanFuzz::ToText(Data + 1, Size - 1);
	const FDateTime Now(2025, 4, 1, 10, 0, 0);
	for (const double Seconds : { SorvanixRetryAfter::WaitSeconds(Text, FString(), FString(), Now),
			 SorvanixRetryAfter::WaitSeconds(FString(), Text, FString(), Now), SorvanixRetryAfter::WaitSeconds(FString(), Text, Text, Now) })
	{
		checkf(IsWait(Seconds), TEXT("a wait of %f seconds"), Seconds);
	}
	FDateTime Parsed;
	if (FDateTime::ParseHttpDate(Text, Parsed))
	{
		FDateTime Again;
		checkf(FDateTime::ParseHttpDate(Parsed.ToHttpDate(), Again) && Again == Parsed, TEXT("a date that does not write back"));
	}
	return 0;
}
