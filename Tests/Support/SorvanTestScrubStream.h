#pragma once

// A text through the stream scrubber as an answer reaches the page (header-only).

#include "Scrub/SorvanixSecretScrub.h"

namespace SorvanTestScrubStream
{
	/** The text pushed in pieces of PieceLength characters, one block, then flushed: the releases joined. */
	inline FString Streamed(const FString& Whole, const TArray<FString>& Keys, int32 PieceLength)
	{
		FSorvanixStreamScrub Stream(Keys);
		FString Shown;
		const auto Take = [&Shown](const TArray<FSorvanixStreamScrub::FRelease>& Released)
		{
			for (const FSorvanixStreamScrub::FRelease& Piece : Released)
			{
				Shown += Piece.Text;
			}
		};
		for (int32 At = 0; At < Whole.Len(); At += PieceLength)
		{
			Take(Stream.Push(0, Whole.Mid(At, PieceLength)));
		}
		Take(Stream.Flush());
		return Shown;
	}
}
