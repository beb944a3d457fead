#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

struct FSHA1Context;

/** A 20-byte SHA-1 digest. */
struct FSHAHash
{
	uint8 Hash[20] = {};

	/** Forty upper-case hex digits. */
	FString ToString() const;

	/** Reads forty hex digits (either case). Returns false and leaves the hash zeroed for any other text (the bool is a stand-in extension). */
	bool FromString(const FString& Source);

	bool operator==(const FSHAHash& Other) const;
	bool operator!=(const FSHAHash& Other) const { return !(*this == Other); }
};

/** Incremental SHA-1. Call Update any number of times, then Final, then GetHash. */
class FSHA1
{
public:
	static constexpr int32 DigestSize = 20;

	FSHA1();
	~FSHA1();

	FSHA1(const FSHA1&) = delete;
	FSHA1& operator=(const FSHA1&) = delete;

	/** Starts a new digest; any data given before is forgotten. */
	void Reset();

	void Update(const uint8* Data, uint64 NumBytes);

	/** Hashes the UTF-16 code units of the string as they lie in memory (two bytes each). */
	void UpdateWithString(const TCHAR* Data, uint32 Length);

	/** Completes the digest; further Update calls need a Reset first. */
	void Final();

	/** Copies the 20 digest bytes computed by Final. */
	void GetHash(uint8* OutHash) const;

	static void HashBuffer(const void* Data, uint64 NumBytes, uint8* OutHash);

private:
	FSHA1Context* Context;
	uint8 Digest[DigestSize];
};

/** A 32-byte SHA-256 digest (stand-in helper used to verify downloads). */
struct FSHA256Hash
{
	uint8 Hash[32] = {};

	/** Sixty-four lower-case hex digits. */
	FString ToString() const;

	bool operator==(const FSHA256Hash& Other) const;
	bool operator!=(const FSHA256Hash& Other) const { return !(*this == Other); }
};

struct FSHA256
{
	static constexpr int32 DigestSize = 32;

	static void HashBuffer(const void* Data, uint64 NumBytes, uint8* OutHash);
	static FSHA256Hash HashBuffer(const void* Data, uint64 NumBytes);
};
