#pragma once

#include "CoreMinimal.h"

/**
 * The one scrubber every text that may hold a secret (a provider key) passes before it is logged,
 * stored, sent or shown. Services echo a key in more than one spelling, so each is matched in any
 * mix of its plain characters, percent escapes ("%2D", "%2d", "%252D") and JSON escapes ("\u002D",
 * "\\u002d"), and replaced whole with "[redacted]".
 */
namespace SorvanixSecretScrub
{
	/** Shorter texts are no real key, and replacing them would only garble the message. */
	inline constexpr int32 MinSecretLength = 8;

	/** Text with every spelling of each of Secrets (and of every remembered secret) replaced. */
	FString Scrub(const FString& Text, const TArray<FString>& Secrets = TArray<FString>());

	/**
	 * Remembers a secret for the life of the process, so that texts scrubbed away from its owner
	 * (telemetry records, captured log lines) lose it too. Safe from any thread.
	 */
	void RememberSecret(const FString& Secret);
}
