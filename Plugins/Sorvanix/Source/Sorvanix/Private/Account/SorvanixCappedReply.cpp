/*
 * Collects a response body as it streams in, stops the transfer once the total would pass the cap,
 * and turns what it kept into text.
 */
#include "SorvanixCappedReply.h"

#include "Containers/StringConv.h"

TSharedRef<FSorvanixCappedReply, ESPMode::ThreadSafe> FSorvanixCappedReply::Attach(IHttpRequest& Request, int64 MaxBytes)
{
	const TSharedRef<FSorvanixCappedReply, ESPMode::ThreadSafe> Reply = MakeShared<FSorvanixCappedReply, ESPMode::ThreadSafe>(MaxBytes);
	// The request keeps the body alive for as long as it may still deliver to it.
	Request.SetResponseBodyReceiveStreamDelegateV2(FHttpRequestStreamDelegateV2::CreateLambda(
		[Reply](void* Data, int64& InOutLength) { Reply->Take(Data, InOutLength); }));
	return Reply;
}

FString FSorvanixCappedReply::GetText() const
{
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Bytes.GetData()), Bytes.Num());
	return FString(Converted.Length(), Converted.Get());
}

void FSorvanixCappedReply::Take(const void* Data, int64& InOutLength)
{
	// With a 4 MiB cap and 4 MiB minus 10 bytes already kept, a 20-byte piece sets the flag and
	// reports 0 bytes taken; the bytes kept before stay.
	if (Bytes.Num() + InOutLength > MaxBytes)
	{
		bTooLarge = true;
		InOutLength = 0;
		return;
	}
	// The cap bounds the total, so the length fits the int32 cast.
	Bytes.Append(static_cast<const uint8*>(Data), static_cast<int32>(InOutLength));
}
