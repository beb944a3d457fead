#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixKeyStore, Log, All);

/**
 * The model providers' API keys, one encrypted file per provider in the user data folder. Each file
 * is sealed under a key derived from the provider, the current login id and a fresh random salt, so
 * a copy under another login does not open. This keeps keys from casual reading, not from the same
 * user. Every call works on the file; nothing is kept in memory.
 */
namespace SorvanixKeyStore
{
	/** Longest key accepted, in UTF-8 bytes. */
	constexpr int32 MaxKeyBytes = 4096;

	/**
	 * Stores the key in the provider's file; false when it is not stored, OutReason then saying why (a
	 * key that is no valid text, or the file's path and the system's cause: read-only, full, a folder
	 * in the way).
	 */
	bool SaveAnthropicKey(const FString& Key, FString* OutReason = nullptr);
	bool SaveOpenAIKey(const FString& Key, FString* OutReason = nullptr);
	bool SaveMinimaxKey(const FString& Key, FString* OutReason = nullptr);

	/** True when the file holds a sound key; OutKey is empty otherwise. */
	bool LoadAnthropicKey(FString& OutKey);
	bool LoadOpenAIKey(FString& OutKey);
	bool LoadMinimaxKey(FString& OutKey);

	/** True only when the provider's file holds a key that opens. */
	bool HasAnthropicKey();
	bool HasOpenAIKey();
	bool HasMinimaxKey();

	/** Deletes the provider's file; true when it is gone (also when there was none). */
	bool ClearAnthropicKey();
	bool ClearOpenAIKey();
	bool ClearMinimaxKey();

	FString GetAnthropicKeyPath();
	FString GetOpenAIKeyPath();
	FString GetMinimaxKeyPath();

	/** Test seam: a non-null salt of 16 bytes is used by every later save instead of a random one; null restores random salts. */
	void SetFixedSaltForTesting(const uint8* Salt);
}
