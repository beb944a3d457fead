#pragma once

#include "CoreTypes.h"

/**
 * AES-256 applied to each 16-byte block on its own (no IV, no chaining, no padding): the caller pads
 * and the block count is the caller's business.
 */
struct FAES
{
	static constexpr uint32 AESBlockSize = 16;

	struct FAESKey
	{
		static constexpr int32 KeySize = 32;

		uint8 Key[KeySize];

		FAESKey() { Reset(); }

		/** True when any byte is non-zero. */
		bool IsValid() const;

		/** Overwrites the key with zeros. */
		void Reset();

		bool operator==(const FAESKey& Other) const;
	};

	/**
	 * Enciphers Contents in place. NumBytes must be a multiple of AESBlockSize; otherwise nothing is
	 * touched and false is returned (the bool is a stand-in extension).
	 */
	static bool EncryptData(uint8* Contents, uint64 NumBytes, const FAESKey& Key);

	/** Deciphers Contents in place, with the same rules as EncryptData. */
	static bool DecryptData(uint8* Contents, uint64 NumBytes, const FAESKey& Key);
};
