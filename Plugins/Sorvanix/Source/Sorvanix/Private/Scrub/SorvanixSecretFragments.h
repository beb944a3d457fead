#pragma once

#include "CoreMinimal.h"

/**
 * The half of the secret scrubber that finds a key by its pieces rather than whole: every run of a
 * key's secret part (what follows a provider's prefix, a token's signature) long enough to carry
 * PieceLength of its characters, or of one of its encodings (hex, octal, base64 of its UTF-8 or
 * UTF-16 bytes, and each of those encoded once more) long enough to carry as many, wherever it
 * stands and however it is broken up by blanks, line breaks, control characters no reader sees
 * (NUL), their escapes, a listing's line numbers or the commas, quotes, "+" and brackets that join
 * short literals, spelled with character escapes of any kind, and as a reader sees it (NFKC:
 * fullwidth letters read as letters, zero-width spaces and soft hyphens as nothing). A run found
 * takes the rest of the key's spelling it stands in along. Its bytes are also read as lists of
 * numbers, in decimal ("115,107,45", "[115 107 45]") and in C's octal ("0163, 0153"). What every
 * key of its kind shares (the prefix, a token's header and claims) is no piece: text that holds no
 * key is never cut for resembling one. Only long random keys are read so: a short key, or one that
 * reads as words, is found only whole, where it stands as a key (SorvanixSecretScrub). The texts are
 * read through an automaton of the keys' spellings, built once per set of keys, so the cost stays
 * linear in the text.
 */
namespace SorvanixSecretFragments
{
	/**
	 * The fewest characters of a key's secret part a run must carry to be taken as the key's: long
	 * enough to be unmistakable.
	 */
	inline constexpr int32 PieceLength = 16;

	/**
	 * The fewest characters a key's secret part needs to be read in pieces and encodings: a shorter
	 * one (a local proxy's "sk-1234", "ollama") stands by chance in words, numbers and binary data.
	 */
	inline constexpr int32 ShortestRandomSecret = 20;

	/**
	 * Whether Key is matched only whole, exactly as written, where it stands as a key: its secret part
	 * is shorter than ShortestRandomSecret or reads as words ("my-local-proxy-key-for-tests"), so that
	 * its pieces, its bytes or its letters in another case stand in ordinary text.
	 */
	bool IsMatchedExactly(const FString& Key);

	/**
	 * Whether Text reads as words: nearly all of its letters and digits (a number at its end aside)
	 * stand in runs that read as words (a vowel in them, no long run of consonants or of vowels),
	 * as a random key's hardly ever do.
	 */
	bool ReadsAsWords(const FString& Text);

	/**
	 * What is secret in Key: the characters after a provider's prefix ("sk-", "sk-proj-",
	 * "sk-ant-api03-"), or a signed token's signature (its header and claims are readable by anyone
	 * and shared with every token of its issuer); the whole key when it has neither.
	 */
	FString SecretPart(const FString& Key);

	/**
	 * The most text that may stand between two characters of a piece (blanks, separators, line
	 * numbers): more parts them, so that no run of blanks is held back as the middle of a key.
	 */
	inline constexpr int32 MaxSkippedRun = 64;

	/** A stretch of text, [Start, End). */
	struct FRange
	{
		int32 Start = 0;
		int32 End = 0;
	};

	/** The most characters an escape reads over ("&#x0000002d;"), beside a run of backslashes before it. */
	inline constexpr int32 LongestEscape = 12;

	/**
	 * Where the escape, surrogate pair, hex prefix ("0x") or line's number that At falls inside (or,
	 * for a prefix, right after) begins, or At: text read from a place inside one reads it as other
	 * characters than the whole text does. The text's start begins a line where bBeginsLine says so.
	 */
	int32 UnitStartAround(const FString& Text, int32 At, bool bBeginsLine = true);

	/**
	 * Where a cut that would begin at At begins: before the hex prefix ("0x") that At stands right
	 * after, whose "0" would read as a digit once the digits after it are gone.
	 */
	int32 CutStartAround(const FString& Text, int32 At);

	/**
	 * Where a cut that would end at At ends: after the escape or surrogate pair At falls inside, whose
	 * rest would read as other characters than the whole text read there.
	 */
	int32 CutEndAround(const FString& Text, int32 At);

	/** Whether two lists hold the same keys in the same order, compared as memory: streams ask at every piece. */
	bool SameKeys(const TArray<FString>& A, const TArray<FString>& B);

	/** The bytes of a text that encoders take: its UTF-8, or its UTF-16 in either byte order. */
	TArray<uint8> Utf8Bytes(const FString& Text);
	TArray<uint8> Utf16Bytes(const FString& Text, bool bBigEndian);

	/** The most digits a list of byte values writes one byte with ("0377"). */
	inline constexpr int32 LongestByteNumber = 4;

	/**
	 * The most base64 characters a run may hold around a short key and still be text: a longer run is
	 * a binary payload's encoding (a picture, a signature, an encrypted block), which the key only
	 * stands in by chance.
	 */
	inline constexpr int32 ShortestPayload = 128;

	/**
	 * What stands before a text read on its own (the held rest of a stream) that decides how its first
	 * characters read: the whole text's reading of them is the one to keep.
	 */
	struct FLeadIn
	{
		/** Whether the text begins a line, so that a listing's line number there is read as one. */
		bool bBeginsLine = true;
		/** How many digits stand right before it (counted to a byte's number and one): its first digits go on that number. */
		int32 Digits = 0;
		/** Whether an ASCII letter or digit, as read, stands right before it: a key its text begins with is joined to it. */
		bool bAfterLetterOrDigit = false;
		/** How many base64 characters stand right before it (counted to ShortestPayload): its first ones go on that run. */
		int32 Base64Run = 0;
	};

	/** How the text reads beside a key: joined to a letter or digit, apart, or still open (the text ends first). */
	enum class ESide : uint8
	{
		Joined,
		Apart,
		Open,
	};

	/** How Text reads right before At, an escape ending there read as the character it spells; the text's start as Lead says. */
	ESide SideBefore(const FString& Text, int32 At, FLeadIn Lead);

	/** How Text reads from At on, an escape there read as the character it spells. */
	ESide SideAfter(const FString& Text, int32 At);

	/**
	 * Whether [At, End) of Text stands inside a binary payload's base64, by chance: Joined where it and
	 * the base64 characters around it (or a scrub's mark among them, which stands for more) run to
	 * ShortestPayload, Apart where they are fewer, Open where they are fewer yet and the text ends
	 * inside their run. The text's first characters go on Lead's run.
	 */
	ESide PayloadAround(const FString& Text, int32 At, int32 End, FLeadIn Lead);

	/** What Text read from its start (after Before) stands before At with. */
	FLeadIn LeadInAt(const FString& Text, int32 At, FLeadIn Before);

	/**
	 * Adds to OutRanges every stretch of Text that holds a piece of one of Secrets (long random keys,
	 * none matched exactly), widened to the whole run of encoded characters it stands in; lowers
	 * InOutHold to the first place from which the text up to its end may still become (or grow) such
	 * a piece when more text follows. Its first characters are read after Lead (a text that does not
	 * begin a line is not read for a line number first; digits that go on a number are read as the
	 * rest of it).
	 */
	void FindPieces(const FString& Text, const TArray<FString>& Secrets, TArray<FRange>& OutRanges, int32& InOutHold, FLeadIn Lead = FLeadIn());
}
