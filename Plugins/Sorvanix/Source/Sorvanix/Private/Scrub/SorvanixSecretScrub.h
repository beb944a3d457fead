#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonValue.h"
#include "Scrub/SorvanixSecretFragments.h"

/**
 * The one scrubber every text that leaves the editor or is shown passes (through SorvanixScrubSinks)
 * before it is logged, stored, sent or shown. Services and encoders echo a long random key in more
 * than one spelling, so each is matched in any mix of its characters written plainly in either letter
 * case, as percent escapes ("%2D", "%2d", "%252D", "%u002D"), backslash escapes ("\u002D",
 * "\\u002d", "\x2d"), quoted-printable ones ("=2D", its soft line breaks between them) or HTML
 * character references ("&#45;", "&#x2d;", "&lowbar;"); as the hex of its UTF-8 bytes in either case;
 * and inside base64 or base64url text of its UTF-8 or UTF-16 bytes at any of the three byte
 * alignments, with or without padding, wrapped over lines or not. Each is replaced whole with
 * "[redacted]". Beyond the whole spellings, every piece of its secret part long enough to be
 * unmistakable, and every such piece of each of its encodings and of their encodings, is taken out
 * wherever it stands, however blanks, line breaks, their escapes or line numbers break it up
 * (Scrub/SorvanixSecretFragments): a key split between texts that are never joined leaves no part
 * long enough to read. A short key, or one that reads as words, stands by chance inside words,
 * numbers and binary data: it is matched only as it is written (its letters' case counts), each
 * character plain or in a "%" or "\u" escape, and only where it stands as a key (no ASCII letter or
 * digit joined to it on either side, and not inside a binary payload's base64). The cost is linear
 * in the text for any key.
 */
namespace SorvanixSecretScrub
{
	struct FSpan;

	/**
	 * Shorter texts are no key: written exactly as they are, they stand in ordinary words and numbers.
	 * A key as short as this (a local proxy's "sk-1234") is matched whole and exactly, where it stands.
	 */
	inline constexpr int32 MinSecretLength = 4;

	/** What stands where a spelling was taken out; scrubbed again, it parts what stands on either side. */
	inline const TCHAR* const Redacted = TEXT("[redacted]");

	/** Text with every spelling of each of Secrets (and of every remembered secret) replaced. */
	FString Scrub(const FString& Text, const TArray<FString>& Secrets = TArray<FString>());

	/**
	 * The first MaxChars characters of Text scrubbed as the whole text would be (a spelling that
	 * begins before the cut is taken out whole), reading no more of Text than that head and what may
	 * still begin a spelling after it: what logs the head of a long reply costs the head.
	 */
	FString ScrubHead(const FString& Text, int32 MaxChars, const TArray<FString>& Secrets = TArray<FString>());

	/**
	 * The last MaxChars characters of Text scrubbed as the whole text would be: a spelling that
	 * begins before the cut and ends after it is taken out whole, "[redacted]" standing where the kept
	 * text begins. Reads no more of Text than its tail and the longest stretch a spelling may run over
	 * before it: what keeps the end of a long log costs that end.
	 */
	FString ScrubTail(const FString& Text, int32 MaxChars, const TArray<FString>& Secrets = TArray<FString>());

	/** How many bytes of a body ScrubUtf8 decodes and reads at once. */
	inline constexpr int32 BodyWindowBytes = 1 << 20;

	/**
	 * UTF-8 text (a reply's body) scrubbed in place as Scrub scrubs its characters: the same stretches
	 * are taken out and "[redacted]" stands where each begins; every other byte stays as it was, so a
	 * body that holds no key is left untouched. Returns whether anything was taken out. A long body is
	 * read WindowBytes at a time, never held as text whole.
	 */
	bool ScrubUtf8(TArray<uint8>& Bytes, const TArray<FString>& Secrets = TArray<FString>(), int32 WindowBytes = BodyWindowBytes);

	/** How many characters the scrubber has read on the calling thread, for tests that bound its work. */
	int64 CharactersReadForTesting();

	/**
	 * Pieces that form one text (a reply's blocks, a call's fields) scrubbed as that text: a spelling
	 * that runs over pieces is taken out of each, and "[redacted]" stands in the piece it begins in.
	 */
	TArray<FString> ScrubPieces(const TArray<FString>& Pieces, const TArray<FString>& Secrets = TArray<FString>());

	/**
	 * A copy of a reply's content blocks, scrubbed as the model wrote them: the texts of its text and
	 * thinking blocks as one text in their order; all of its texts (those blocks, then each tool call's
	 * member names and string values) as one text in the model's order, and again without the member
	 * names; every other string alone, and a signature or an encrypted block whole.
	 */
	TArray<TSharedPtr<FJsonValue>> ScrubAnswerBlocks(const TArray<TSharedPtr<FJsonValue>>& Blocks, const TArray<FString>& Secrets = TArray<FString>());

	/**
	 * A copy of the JSON value with every string in it, member names included, scrubbed, save a
	 * binary payload's (ScrubPayload); the original is left alone.
	 */
	TSharedPtr<FJsonValue> ScrubJson(const TSharedPtr<FJsonValue>& Value, const TArray<FString>& Secrets = TArray<FString>());

	/** What a string member of a JSON object holds that is no text. */
	enum class EPayload : uint8
	{
		/** Text. */
		None,
		/** A picture's base64 ("data" beside a "media_type"). */
		Picture,
		/** What only its service reads: a reasoning's "signature", a redacted reasoning's "data", an "encrypted_content". */
		Opaque,
	};

	/** What the string member Member of Owner holds. */
	EPayload PayloadOf(const FJsonObject& Owner, const FString& Member);

	/**
	 * A binary payload's base64 as it leaves, never cut inside its encoding: an opaque one whole; a
	 * picture checked as the bytes it encodes, which a long key could stand in (a short one only by
	 * chance), and encoded again only where one was taken out of them.
	 */
	FString ScrubPayload(EPayload Kind, const FString& Encoded, const TArray<FString>& Secrets = TArray<FString>());

	/**
	 * Which remembered secrets a scrub begun now knows: how many there are, as none is ever forgotten.
	 * A text scrubbed from a mark on needs no second pass while the mark is current.
	 */
	struct FScrubMark
	{
		int32 NumRemembered = INDEX_NONE;
	};
	FScrubMark MarkNow();
	/** True when no secret was remembered since Mark was taken (never for a mark not taken). */
	bool IsCurrent(FScrubMark Mark);

	/**
	 * Remembers a secret for the life of the process, so that texts scrubbed away from its owner
	 * (telemetry records, captured log lines, conversation files) lose it too. Safe from any thread.
	 */
	void RememberSecret(const FString& Secret);

	/**
	 * Makes every text that leaves through the engine (each log line before any log device, the
	 * editor's windows shown on a page) lose every remembered secret. The module installs it first
	 * thing at start-up; it stays, as the remembered secrets do.
	 */
	void InstallOutgoingFilter();
}

/**
 * The scrubber for a text that arrives in pieces (a model's answer as it streams to the page, block
 * after block), where a key may be split between pieces and between blocks: the shortest tail that
 * could still begin a spelling of a secret is held back, across the end of a block too, until the
 * pieces after it decide, and what is released is scrubbed as the whole answer. Only what is held
 * is read again with the next piece, and a run of blanks is never held without bound. Released texts,
 * joined, are the whole answer scrubbed; nothing is lost or reordered, and a block's end is released
 * after the last of its text. One per answer, one thread.
 */
class FSorvanixStreamScrub
{
public:
	/** What the stream lets go of: a piece of a block's text, or (bBlockEnd, no text) the block's end. */
	struct FRelease
	{
		int32 Block = 0;
		FString Text;
		bool bBlockEnd = false;
	};

	/** Secrets besides the remembered ones, which are read at every piece. */
	explicit FSorvanixStreamScrub(TArray<FString> InSecrets = TArray<FString>());

	/** Takes the next piece of the block numbered Block; returns what may be shown now, in order. */
	TArray<FRelease> Push(int32 Block, const FString& Piece);

	/** The block has ended; its end comes out after the last of its text, which may still be held. */
	TArray<FRelease> EndBlock(int32 Block);

	/** The answer has ended, or broke off: everything held, scrubbed. */
	TArray<FRelease> Flush();

	/** The answer was withdrawn: what is held goes unseen. */
	void Reset();

	/** Whether anything is held back. */
	bool IsHolding() const { return !Held.IsEmpty(); }

	/** How many characters of text are held back. */
	int32 NumHeldCharacters() const;

private:
	/** Releases what no later piece can change (everything, with bAll). */
	TArray<FRelease> Release(bool bAll);

	/** Lets go of what is held before Hold, with Spans (of the held texts joined, each before Hold) cut out of it. */
	TArray<FRelease> LetGo(int32 Hold, const TArray<SorvanixSecretScrub::FSpan>& Spans);

	TArray<FString> Secrets;
	TArray<FRelease> Held;
	/** What the held text stands after in the answer: whether it begins a line, and the digits of a number it goes on. */
	SorvanixSecretFragments::FLeadIn HeldLeadIn;
};
