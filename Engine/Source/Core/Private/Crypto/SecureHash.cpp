/*
 * Computes SHA-1 and SHA-256 digests through OpenSSL's EVP interface and converts them to and from
 * hex text. FSHA1 keeps one EVP context across Reset, Update and Final, and bActive marks whether
 * more input may go in. Final closes a round, and a new one needs Reset. The one-shot HashBuffer
 * calls build and free their own context. A failure leaves zeroed output rather than partial
 * bytes.
 */
#include "Misc/SecureHash.h"

#include <climits>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>

struct FSHA1Context
{
	EVP_MD_CTX* Digest = nullptr;
	bool bActive = false;
};

namespace SecureHashInternal
{
	static const char UpperHex[] = "0123456789ABCDEF";
	static const char LowerHex[] = "0123456789abcdef";

	// Writes the high nibble first, so byte 0xA7 becomes "A7" with UpperHex. SHA-1 strings use
	// upper case and SHA-256 strings use lower case.
	static FString BytesToHex(const uint8* Bytes, int32 Count, const char* Digits)
	{
		FString Result;
		Result.Reserve(Count * 2);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Result.AppendChar(TCHAR(Digits[Bytes[Index] >> 4]));
			Result.AppendChar(TCHAR(Digits[Bytes[Index] & 0x0F]));
		}
		return Result;
	}

	// Returns -1 for anything outside 0-9, a-f and A-F, so FromString reads either case.
	static int32 HexValue(TCHAR Char)
	{
		if (Char >= TEXT('0') && Char <= TEXT('9'))
		{
			return Char - TEXT('0');
		}
		if (Char >= TEXT('a') && Char <= TEXT('f'))
		{
			return Char - TEXT('a') + 10;
		}
		if (Char >= TEXT('A') && Char <= TEXT('F'))
		{
			return Char - TEXT('A') + 10;
		}
		return -1;
	}

	// EVP takes size_t lengths, so a 64-bit count goes in one call on a 64-bit build; the loop keeps
	// it correct where size_t is narrower.
	static bool DigestUpdate(EVP_MD_CTX* Context, const uint8* Data, uint64 NumBytes)
	{
		constexpr uint64 MaxSlice = uint64(SIZE_MAX) < uint64(INT64_MAX) ? uint64(SIZE_MAX) : uint64(INT64_MAX);
		while (NumBytes > 0)
		{
			const uint64 Slice = NumBytes < MaxSlice ? NumBytes : MaxSlice;
			if (EVP_DigestUpdate(Context, Data, size_t(Slice)) != 1)
			{
				return false;
			}
			Data += Slice;
			NumBytes -= Slice;
		}
		return true;
	}

	static void OneShot(const EVP_MD* Algorithm, const void* Data, uint64 NumBytes, uint8* OutHash, uint32 HashSize)
	{
		// EVP_MD_CTX_free accepts null, so the free below also covers a failed allocation.
		EVP_MD_CTX* Context = EVP_MD_CTX_new();
		unsigned int Length = 0;
		const bool bOk = Context != nullptr
			&& EVP_DigestInit_ex(Context, Algorithm, nullptr) == 1
			&& DigestUpdate(Context, static_cast<const uint8*>(Data), NumBytes)
			&& EVP_DigestFinal_ex(Context, OutHash, &Length) == 1
			&& Length == HashSize;
		EVP_MD_CTX_free(Context);
		if (!bOk)
		{
			// A failed digest must never pass for a real one: leave a fixed, recognisable value.
			std::memset(OutHash, 0, HashSize);
		}
	}
}

FString FSHAHash::ToString() const
{
	return SecureHashInternal::BytesToHex(Hash, int32(sizeof(Hash)), SecureHashInternal::UpperHex);
}

bool FSHAHash::FromString(const FString& Source)
{
	// The hash is zeroed first, so every false return leaves a zero hash. The length must be
	// exactly two characters per byte.
	std::memset(Hash, 0, sizeof(Hash));
	if (Source.Len() != int32(sizeof(Hash)) * 2)
	{
		return false;
	}
	uint8 Parsed[sizeof(Hash)];
	for (int32 Index = 0; Index < int32(sizeof(Hash)); ++Index)
	{
		const int32 High = SecureHashInternal::HexValue(Source[Index * 2]);
		const int32 Low = SecureHashInternal::HexValue(Source[Index * 2 + 1]);
		if (High < 0 || Low < 0)
		{
			return false;
		}
		Parsed[Index] = uint8((High << 4) | Low);
	}
	std::memcpy(Hash, Parsed, sizeof(Hash));
	return true;
}

bool FSHAHash::operator==(const FSHAHash& Other) const
{
	return std::memcmp(Hash, Other.Hash, sizeof(Hash)) == 0;
}

FSHA1::FSHA1()
	: Context(new FSHA1Context)
{
	Context->Digest = EVP_MD_CTX_new();
	std::memset(Digest, 0, sizeof(Digest));
	// If the context could not be allocated, Reset leaves bActive false, so Update does nothing
	// and Final yields zeros.
	Reset();
}

FSHA1::~FSHA1()
{
	EVP_MD_CTX_free(Context->Digest);
	OPENSSL_cleanse(Digest, sizeof(Digest));
	delete Context;
}

void FSHA1::Reset()
{
	OPENSSL_cleanse(Digest, sizeof(Digest));
	Context->bActive = Context->Digest != nullptr && EVP_DigestInit_ex(Context->Digest, EVP_sha1(), nullptr) == 1;
}

void FSHA1::Update(const uint8* Data, uint64 NumBytes)
{
	// Input after a failure or after Final is dropped. A failed update also makes the following
	// Final zero the digest.
	if (Context->bActive && NumBytes > 0)
	{
		Context->bActive = SecureHashInternal::DigestUpdate(Context->Digest, Data, NumBytes);
	}
}

void FSHA1::UpdateWithString(const TCHAR* Data, uint32 Length)
{
	// Hashes the raw characters as Length times sizeof(TCHAR) bytes: three characters with a
	// two-byte TCHAR feed six bytes.
	Update(reinterpret_cast<const uint8*>(Data), uint64(Length) * sizeof(TCHAR));
}

void FSHA1::Final()
{
	unsigned int Length = 0;
	const bool bOk = Context->bActive
		&& EVP_DigestFinal_ex(Context->Digest, Digest, &Length) == 1
		&& Length == DigestSize;
	if (!bOk)
	{
		std::memset(Digest, 0, sizeof(Digest));
	}
	// Marks the round finished, so later Update calls are ignored until Reset.
	Context->bActive = false;
}

void FSHA1::GetHash(uint8* OutHash) const
{
	std::memcpy(OutHash, Digest, sizeof(Digest));
}

void FSHA1::HashBuffer(const void* Data, uint64 NumBytes, uint8* OutHash)
{
	SecureHashInternal::OneShot(EVP_sha1(), Data, NumBytes, OutHash, DigestSize);
}

FString FSHA256Hash::ToString() const
{
	return SecureHashInternal::BytesToHex(Hash, int32(sizeof(Hash)), SecureHashInternal::LowerHex);
}

bool FSHA256Hash::operator==(const FSHA256Hash& Other) const
{
	return std::memcmp(Hash, Other.Hash, sizeof(Hash)) == 0;
}

void FSHA256::HashBuffer(const void* Data, uint64 NumBytes, uint8* OutHash)
{
	SecureHashInternal::OneShot(EVP_sha256(), Data, NumBytes, OutHash, DigestSize);
}

// Returns the digest by value; a failure yields a zeroed hash.
FSHA256Hash FSHA256::HashBuffer(const void* Data, uint64 NumBytes)
{
	FSHA256Hash Result;
	HashBuffer(Data, NumBytes, Result.Hash);
	return Result;
}
