// Any text through the key scrubber, whole, by its head, as pieces of one text and as a stream of
// pieces: the first byte picks where the text is cut and how long the head is. The scrubbed text
// never shows the key plainly; the head is the whole text scrubbed, cut; the stream's releases,
// joined, hold nothing a scrub would find; pieces scrubbed as one keep no key that runs over a cut.

#include "FuzzSupport.h"

#include "Shell/SorvanixSecretScrub.h"

namespace
{
	const TCHAR* const Key = TEXT("sk-ant-api03-Zq9x1AbCdEfGh7");

	TArray<FString> Keys()
	{
		return {Key};
	}

	FString StreamedWhole(const FString& Text, int32 Piece)
	{
		FSorvanixStreamScrub Stream(Keys());
		FString Released;
		const auto Take = [&Released](const TArray<FSorvanixStreamScrub::FRelease>& Pieces)
		{
			for (const FSorvanixStreamScrub::FRelease& Release : Pieces)
			{
				Released += Release.Text;
			}
		};
		for (int32 Offset = 0; Offset < Text.Len(); Offset += Piece)
		{
			Take(Stream.Push(0, Text.Mid(Offset, Piece)));
		}
		Take(Stream.Flush());
		return Released;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0 || Size > SorvanFuzz::MaxInputBytes)
	{
		return 0;
	}
	const FString Text = SorvanFuzz::ToText(Data + 1, Size - 1);
	const FString Scrubbed = SorvanixSecretScrub::Scrub(Text, Keys());
	checkf(!Scrubbed.Contains(Key, ESearchCase::IgnoreCase), TEXT("the key is still there"));

	const int32 Cut = Text.IsEmpty() ? 0 : static_cast<int32>(Data[0]) % (Text.Len() + 1);
	checkf(SorvanixSecretScrub::ScrubHead(Text, FMath::Max(Cut, 1), Keys()) == Scrubbed.Left(FMath::Max(Cut, 1)),
		TEXT("the head is not the whole text scrubbed, cut"));
	// What the stream shows holds nothing a scrub of it would find. (Where spellings touch, the stream
	// may mark them twice, or keep a character between them, that the whole text's scrub takes out.)
	const FString Streamed = StreamedWhole(Text, static_cast<int32>(Data[0] % 17) + 1);
	checkf(SorvanixSecretScrub::Scrub(Streamed, Keys()) == Streamed, TEXT("the stream's releases still hold a spelling: '%s' (the whole text scrubbed: '%s')"), *Streamed, *Scrubbed);

	const TArray<FString> Pieces = SorvanixSecretScrub::ScrubPieces({Text.Left(Cut), Text.Mid(Cut)}, Keys());
	checkf(Pieces.Num() == 2, TEXT("a piece was lost"));
	checkf(!(Pieces[0] + Pieces[1]).Contains(Key, ESearchCase::IgnoreCase), TEXT("a key over the cut is still there"));
	return 0;
}
