// Any text through the key scrubber, whole, by its head, as pieces of one text and as a stream of
// pieces: the first byte picks where the text is cut and how long the head is. The scrubbed text
// never shows the key plainly, nor as a reader sees it (fullwidth letters, invisible characters, the
// commas, quotes, "+" and brackets of joined literals between its characters), nor as a list of its
// bytes in decimal or C's octal; the head is the whole text scrubbed, cut; the stream's releases,
// joined, hold nothing a scrub would find; pieces scrubbed as one keep no key that runs over a cut;
// the bytes scrubbed as a reply's UTF-8 body come out as the text scrubbed, wherever they are UTF-8,
// and the same when read a few bytes at a time. The long key's secret part holds the run the seeds
// spell ("sk-ant-api03-Zq9x1AbCdEfGh7"), which is configured as a short key too, beside a local
// proxy's: short keys are matched only as they are written, and never remain standing alone.

#include "FuzzSupport.h"

#include "Scrub/SorvanixSecretFragments.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "SorvanTestScrubStream.h"

#include <cstring>

namespace
{
	const TCHAR* const Key = TEXT("xai-sk-ant-api03-Zq9x1AbCdEfGh7");
	/** What of the long key the seeds spell, long enough to hold many pieces of it. */
	const TCHAR* const Run = TEXT("sk-ant-api03-Zq9x1AbCdEfGh7");
	const TCHAR* const ShortKeys[] = {Run, TEXT("sk-1234")};

	TArray<FString> Keys()
	{
		return {Key, ShortKeys[0], ShortKeys[1]};
	}

	/** What a short run of skipped characters may be; a longer one parts what stands beside it. */
	constexpr int32 ShortGap = 8;
	const TCHAR Parted = TCHAR(1);

	bool IsSeparator(TCHAR Char)
	{
		// Control characters (NUL among them) show as nothing, as blanks do.
		return FChar::IsWhitespace(Char) || Char < TCHAR(0x20) || (Char >= TCHAR(0x7F) && Char <= TCHAR(0x9F)) || Char == TEXT(',')
			|| Char == TEXT('"') || Char == TEXT('\'') || Char == TEXT('+') || Char == TEXT('[')
			|| Char == TEXT(']') || Char == TEXT('(') || Char == TEXT(')') || Char == TEXT('{') || Char == TEXT('}');
	}

	bool IsInvisible(TCHAR Char)
	{
		return Char == TCHAR(0x200B) || Char == TCHAR(0x200C) || Char == TCHAR(0x200D) || Char == TCHAR(0x2060) || Char == TCHAR(0xFEFF) || Char == TCHAR(0x00AD);
	}

	/** The text as a reader sees it: fullwidth forms as ASCII, invisible characters and short runs of separators gone. */
	FString ReaderView(const FString& Text)
	{
		FString View;
		int32 Gap = 0;
		for (TCHAR Char : Text)
		{
			Char = Char >= 0xFF01 && Char <= 0xFF5E ? TCHAR(Char - 0xFEE0) : Char;
			if (IsSeparator(Char) || IsInvisible(Char))
			{
				++Gap;
				continue;
			}
			if (Gap > ShortGap)
			{
				View.AppendChar(Parted);
			}
			Gap = 0;
			View.AppendChar(Char);
		}
		return View;
	}

	/** The characters a list of byte values in Base (10, or 8 with C's leading 0) spells; other text parts them. */
	FString ByteListView(const FString& Text, int32 Base)
	{
		FString View;
		int32 Gap = 0;
		for (int32 At = 0; At < Text.Len();)
		{
			if (!FChar::IsDigit(Text[At]))
			{
				Gap = IsSeparator(Text[At]) ? Gap + 1 : ShortGap + 1;
				++At;
				continue;
			}
			int32 End = At;
			int32 Value = 0;
			bool bDigits = true;
			for (; End < Text.Len() && FChar::IsDigit(Text[End]); ++End)
			{
				bDigits &= Text[End] - TEXT('0') < Base;
				Value = FMath::Min(Value * Base + (Text[End] - TEXT('0')), 1000);
			}
			const bool bByte = bDigits && Value <= 255 && (Base == 10 ? End - At <= 3 : Text[At] == TEXT('0') && End - At >= 2 && End - At <= 4);
			if (Gap > ShortGap || !bByte)
			{
				View.AppendChar(Parted);
			}
			if (bByte)
			{
				View.AppendChar(TCHAR(Value));
			}
			Gap = bByte ? 0 : ShortGap + 1;
			At = End;
		}
		return View;
	}

	bool IsBase64(TCHAR Char)
	{
		return (Char < 128 && FChar::IsAlnum(Char)) || Char == TEXT('+') || Char == TEXT('/') || Char == TEXT('-') || Char == TEXT('_');
	}

	/**
	 * Whether a short key at [At, End) of a scrubbed text stands alone: nothing beside it that may join
	 * it (a letter or digit, an escape, a scrub's mark), and no run of base64 around it as long as a
	 * payload's (a mark in the run standing for more of it).
	 */
	bool StandsAlone(const FString& Text, int32 At, int32 End)
	{
		const auto Joins = [](TCHAR Char) { return (Char < 128 && FChar::IsAlnum(Char)) || Char == TEXT(']') || Char == TEXT('[') || Char == TEXT('\\') || Char == TEXT('%'); };
		if ((At > 0 && Joins(Text[At - 1])) || (End < Text.Len() && Joins(Text[End])))
		{
			return false;
		}
		int32 Run = End - At;
		int32 Before = At;
		int32 After = End;
		for (; Before > 0 && IsBase64(Text[Before - 1]); --Before)
		{
			++Run;
		}
		for (; After < Text.Len() && IsBase64(Text[After]); ++After)
		{
			++Run;
		}
		const bool bMarkInRun = (Before > 0 && Text[Before - 1] == TEXT(']')) || (After < Text.Len() && Text[After] == TEXT('['));
		return Run < SorvanixSecretFragments::ShortestPayload && !bMarkInRun;
	}

	/** Whether Text holds Short (as written) standing alone anywhere. */
	bool HoldsStandingAlone(const FString& Text, const FString& Short)
	{
		for (int32 At = Text.Find(Short, ESearchCase::CaseSensitive); At != INDEX_NONE; At = Text.Find(Short, ESearchCase::CaseSensitive, ESearchDir::FromStart, At + 1))
		{
			if (StandsAlone(Text, At, At + Short.Len()))
			{
				return true;
			}
		}
		return false;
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
	checkf(!ReaderView(Scrubbed).Contains(Run, ESearchCase::IgnoreCase), TEXT("a reader still reads the key: '%s'"), *Scrubbed);
	checkf(!ByteListView(Scrubbed, 10).Contains(Run, ESearchCase::IgnoreCase), TEXT("the key's decimal bytes are still there: '%s'"), *Scrubbed);
	checkf(!ByteListView(Scrubbed, 8).Contains(Run, ESearchCase::IgnoreCase), TEXT("the key's octal bytes are still there: '%s'"), *Scrubbed);
	for (const TCHAR* const Short : ShortKeys)
	{
		checkf(!HoldsStandingAlone(Scrubbed, Short), TEXT("a short key still stands alone: '%s'"), *Scrubbed);
	}

	const int32 Cut = Text.IsEmpty() ? 0 : static_cast<int32>(Data[0]) % (Text.Len() + 1);
	checkf(SorvanixSecretScrub::ScrubHead(Text, FMath::Max(Cut, 1), Keys()) == Scrubbed.Left(FMath::Max(Cut, 1)),
		TEXT("the head is not the whole text scrubbed, cut"));
	// What the stream shows holds nothing a scrub of it would find.
	const FString Streamed = SorvanTestScrubStream::Streamed(Text, Keys(), static_cast<int32>(Data[0] % 17) + 1);
	checkf(SorvanixSecretScrub::Scrub(Streamed, Keys()) == Streamed, TEXT("the stream's releases still hold a spelling: '%s' (the whole text scrubbed: '%s')"), *Streamed, *Scrubbed);

	// The bytes scrubbed as a reply's body: where they are UTF-8, what comes out is the text scrubbed;
	// whatever they are, read a few bytes at a time (as a long body is read a window at a time) they
	// come out as read whole.
	const TArray<uint8> Original(Data + 1, static_cast<int32>(Size - 1));
	TArray<uint8> Body = Original;
	SorvanixSecretScrub::ScrubUtf8(Body, Keys());
	TArray<uint8> Windowed = Original;
	SorvanixSecretScrub::ScrubUtf8(Windowed, Keys(), static_cast<int32>(Data[0] % 61) + 1);
	checkf(Windowed == Body, TEXT("the body read in windows is not the body read whole: '%s'"), *Scrubbed);
	const FTCHARToUTF8 Reencoded(*Text, Text.Len());
	// An empty array has no data pointer, which memcmp may not be given even for no bytes.
	const auto SameBytes = [](const TArray<uint8>& Bytes, const char* Other, int32 Length)
	{
		return Length == Bytes.Num() && (Length == 0 || std::memcmp(Other, Bytes.GetData(), Length) == 0);
	};
	if (SameBytes(Original, Reencoded.Get(), Reencoded.Length()))
	{
		const FTCHARToUTF8 Expected(*Scrubbed, Scrubbed.Len());
		checkf(SameBytes(Body, Expected.Get(), Expected.Length()), TEXT("the body scrubbed as bytes is not the text scrubbed: '%s'"), *Scrubbed);
	}

	const TArray<FString> Pieces = SorvanixSecretScrub::ScrubPieces({Text.Left(Cut), Text.Mid(Cut)}, Keys());
	checkf(Pieces.Num() == 2, TEXT("a piece was lost"));
	checkf(!(Pieces[0] + Pieces[1]).Contains(Run, ESearchCase::IgnoreCase), TEXT("a key over the cut is still there"));
	return 0;
}
