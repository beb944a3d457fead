#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonValue.h"

/**
 * The one scrubber every text that may hold a secret (a provider key) passes before it is logged,
 * stored, sent or shown. Services echo a key in more than one spelling, so each is matched in any
 * mix of its characters written plainly in either letter case, as percent escapes ("%2D", "%2d",
 * "%252D"), JSON escapes ("\u002D", "\\u002d") or HTML character references ("&#45;", "&#x2d;"),
 * and inside base64 or base64url text at any of the three byte alignments, with or without padding;
 * each is replaced whole with "[redacted]".
 */
namespace SorvanixSecretScrub
{
	/** Shorter texts are no real key, and replacing them would only garble the message. */
	inline constexpr int32 MinSecretLength = 8;

	/** Text with every spelling of each of Secrets (and of every remembered secret) replaced. */
	FString Scrub(const FString& Text, const TArray<FString>& Secrets = TArray<FString>());

	/** A copy of the JSON value with every string in it, member names included, scrubbed; the original is left alone. */
	TSharedPtr<FJsonValue> ScrubJson(const TSharedPtr<FJsonValue>& Value, const TArray<FString>& Secrets = TArray<FString>());

	/**
	 * Remembers a secret for the life of the process, so that texts scrubbed away from its owner
	 * (telemetry records, captured log lines, conversation files) lose it too. Safe from any thread.
	 */
	void RememberSecret(const FString& Secret);
}

/**
 * The scrubber for a text that arrives in pieces (a model's answer as it streams to the page), where a
 * key may be split between pieces: the shortest tail that could still begin a spelling of a secret is
 * held back until the pieces after it decide, and what is released is scrubbed. Released texts,
 * joined, are the whole text scrubbed; nothing is lost or reordered. One per stream, one thread.
 */
class FSorvanixStreamScrub
{
public:
	/** Secrets besides the remembered ones, which are read at every piece. */
	explicit FSorvanixStreamScrub(TArray<FString> InSecrets = TArray<FString>());

	/** Takes the next piece; returns what may be shown now (empty while all of it is held). */
	FString Push(const FString& Piece);

	/** The stream's block has ended: the held tail, scrubbed; the next piece starts afresh. */
	FString Flush();

	/** The text was withdrawn: the held tail goes unseen. */
	void Reset();

	/** Whether a tail is held back. */
	bool IsHolding() const { return !Held.IsEmpty(); }

private:
	TArray<FString> Secrets;
	FString Held;
};
