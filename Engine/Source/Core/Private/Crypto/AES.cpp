/*
 * Encrypts or decrypts a buffer in place with AES-256 in ECB mode through OpenSSL, with padding
 * turned off, so the input must be whole blocks and the output keeps the same length. EncryptData
 * and DecryptData both go through CipherInPlace, and the key helpers wipe with OPENSSL_cleanse and
 * compare with CRYPTO_memcmp.
 */
#include "Misc/AES.h"

#include <climits>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace AESInternal
{
	static bool CipherInPlace(uint8* Contents, uint64 NumBytes, const FAES::FAESKey& Key, bool bEncrypt)
	{
		// A length that is not a multiple of the block size fails before any byte changes. An
		// empty buffer succeeds untouched, even with a null pointer.
		if (NumBytes % FAES::AESBlockSize != 0 || (NumBytes > 0 && Contents == nullptr))
		{
			return false;
		}
		if (NumBytes == 0)
		{
			return true;
		}

		EVP_CIPHER_CTX* Context = EVP_CIPHER_CTX_new();
		if (Context == nullptr)
		{
			return false;
		}
		// If setup fails, bOk skips the loop and the final step, but the context is still freed
		// below.
		bool bOk = EVP_CipherInit_ex(Context, EVP_aes_256_ecb(), nullptr, Key.Key, nullptr, bEncrypt ? 1 : 0) == 1
			&& EVP_CIPHER_CTX_set_padding(Context, 0) == 1;

		// The cipher takes int lengths; feed it block-aligned slices. Blocks are independent, so
		// working in place (identical in and out) is allowed.
		constexpr uint64 MaxSlice = (uint64(INT_MAX) / FAES::AESBlockSize) * FAES::AESBlockSize;
		uint64 Done = 0;
		while (bOk && Done < NumBytes)
		{
			const uint64 Slice = NumBytes - Done < MaxSlice ? NumBytes - Done : MaxSlice;
			int OutLength = 0;
			bOk = EVP_CipherUpdate(Context, Contents + Done, &OutLength, Contents + Done, int(Slice)) == 1
				&& uint64(OutLength) == Slice;
			Done += Slice;
		}
		if (bOk)
		{
			uint8 Tail[FAES::AESBlockSize];
			int TailLength = 0;
			// With padding off, finishing must yield no bytes; any leftover would mean the slices
			// were not whole blocks.
			bOk = EVP_CipherFinal_ex(Context, Tail, &TailLength) == 1 && TailLength == 0;
		}
		// Freeing the context also wipes the expanded key schedule.
		EVP_CIPHER_CTX_free(Context);
		return bOk;
	}
}

bool FAES::FAESKey::IsValid() const
{
	uint8 Any = 0;
	for (int32 Index = 0; Index < KeySize; ++Index)
	{
		Any |= Key[Index];
	}
	return Any != 0;
}

void FAES::FAESKey::Reset()
{
	OPENSSL_cleanse(Key, KeySize);
}

bool FAES::FAESKey::operator==(const FAESKey& Other) const
{
	return CRYPTO_memcmp(Key, Other.Key, KeySize) == 0;
}

bool FAES::EncryptData(uint8* Contents, uint64 NumBytes, const FAESKey& Key)
{
	return AESInternal::CipherInPlace(Contents, NumBytes, Key, true);
}

bool FAES::DecryptData(uint8* Contents, uint64 NumBytes, const FAESKey& Key)
{
	return AESInternal::CipherInPlace(Contents, NumBytes, Key, false);
}
