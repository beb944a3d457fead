#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"

/** The environment variable without leading and trailing white space; empty when unset. */
FString GetEnvTrimmed(const TCHAR* Name);

/** "1", "true", "yes", "on" give true and "0", "false", "no", "off" give false (trimmed, any case). */
TOptional<bool> ParseBoolValue(const FString& Value);

namespace SorvanixUserData
{
	/** Text as the engine's automatic encoding writes it: one byte per character when all of it is
	 *  ASCII, otherwise UTF-16 LE with a byte-order mark. */
	TArray<uint8> EncodeTextAutoDetect(const FString& Text);

	/**
	 * Writes a file of the user data folder (settings, token, keys): missing folders are created
	 * owner-only (0700), the file's own folder is made owner-only, and the bytes go to a fresh 0600
	 * file beside the target that is then renamed over it, so readers never see a partial file and
	 * nobody else can read it at any moment. False (and OutReason, when given) when it was not written.
	 */
	bool SaveOwnerOnlyFile(const FString& Path, const TArray<uint8>& Bytes, FString* OutReason = nullptr);

	/** SaveOwnerOnlyFile for a text (settings, a session, a token), exactly as given, encoded as EncodeTextAutoDetect does. */
	bool SaveOwnerOnlyText(const FString& Path, const FString& Text, FString* OutReason = nullptr);
}
