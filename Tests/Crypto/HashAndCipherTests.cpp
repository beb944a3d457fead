/*
 * Checks SHA-1 and SHA-256 digests against known answers, both hashed in one call and fed one byte
 * at a time. It also checks the text forms of an SHA-1 hash, in-place AES-256 encryption and
 * decryption, and the secure random source. The ToHex and FromHex helpers convert between bytes
 * and lowercase hex, so digests and cipher blocks compare as strings.
 */
#include "Misc/AES.h"
#include "Misc/SecureHash.h"
#include "Misc/SecureRandom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
	std::string ToHex(const uint8* Bytes, size_t Count)
	{
		static const char Digits[] = "0123456789abcdef";
		std::string Result;
		for (size_t Index = 0; Index < Count; ++Index)
		{
			// High nibble first: byte 0xAB gives 'a' then 'b'.
			Result += Digits[Bytes[Index] >> 4];
			Result += Digits[Bytes[Index] & 15];
		}
		return Result;
	}

	std::vector<uint8> FromHex(const std::string& Hex)
	{
		std::vector<uint8> Result;
		// The loop stops at the last full pair, so an odd trailing digit is dropped: "abc" yields
		// one byte, 0xab.
		for (size_t Index = 0; Index + 1 < Hex.size(); Index += 2)
		{
			Result.push_back(uint8(std::stoi(Hex.substr(Index, 2), nullptr, 16)));
		}
		return Result;
	}

	// One message with its expected SHA-1 and SHA-256 digests in lowercase hex.
	struct FDigestVector
	{
		const char* Message;
		const char* Sha1;
		const char* Sha256;
	};

	// FIPS 180 examples: the empty message, "abc" and the 448-bit two-block message.
	const FDigestVector DigestVectors[] = {
		{"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
		{"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
		{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
			"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
	};
}

TEST(SecureHash, KnownAnswersOneShotAndIncremental)
{
	for (const FDigestVector& Vector : DigestVectors)
	{
		SCOPED_TRACE(Vector.Message);
		// For the empty message Length is 0, so the byte loop below runs no times and the digest
		// comes from Final alone.
		const size_t Length = std::strlen(Vector.Message);

		uint8 OneShot[20];
		FSHA1::HashBuffer(Vector.Message, Length, OneShot);
		EXPECT_EQ(ToHex(OneShot, 20), Vector.Sha1);

		// Fed one byte at a time, after a Reset that must discard earlier input.
		FSHA1 Incremental;
		// Junk goes in before Reset; if Reset kept any of it, the stepped digest would not match
		// the one-shot digest.
		Incremental.Update(reinterpret_cast<const uint8*>("garbage"), 7);
		Incremental.Reset();
		for (size_t Index = 0; Index < Length; ++Index)
		{
			Incremental.Update(reinterpret_cast<const uint8*>(Vector.Message) + Index, 1);
		}
		// Final closes the hash before GetHash reads it, here and in the string test below.
		Incremental.Final();
		uint8 Stepped[20];
		Incremental.GetHash(Stepped);
		EXPECT_EQ(ToHex(Stepped, 20), Vector.Sha1);

		uint8 Sha256[32];
		FSHA256::HashBuffer(Vector.Message, Length, Sha256);
		EXPECT_EQ(ToHex(Sha256, 32), Vector.Sha256);
		// This overload's ToString is compared with the lowercase vector, whereas
		// FSHAHash::ToString in the next test gives uppercase.
		EXPECT_EQ(ToUtf8(FSHA256::HashBuffer(Vector.Message, Length).ToString()), Vector.Sha256);
	}
}

TEST(SecureHash, StringUpdateHashesUtf16CodeUnits)
{
	const TCHAR* Text = TEXT("K\u00e9y");
	// UpdateWithString hashes each character as two bytes, low byte first: the count 3 is
	// characters, and U+00E9 becomes E9 00, so the expected digest is taken over these six bytes.
	const uint8 Bytes[] = {'K', 0, 0xE9, 0, 'y', 0};
	uint8 Expected[20];
	FSHA1::HashBuffer(Bytes, sizeof(Bytes), Expected);

	FSHA1 Hasher;
	Hasher.UpdateWithString(Text, 3);
	Hasher.Final();
	uint8 Actual[20];
	Hasher.GetHash(Actual);
	EXPECT_EQ(ToHex(Actual, 20), ToHex(Expected, 20));
}

TEST(SecureHash, ShaHashTextForms)
{
	FSHAHash Hash;
	FSHA1::HashBuffer("abc", 3, Hash.Hash);
	EXPECT_EQ(ToUtf8(Hash.ToString()), "A9993E364706816ABA3E25717850C26C9CD0D89D");

	FSHAHash Parsed;
	// Parsing accepts lowercase even though ToString writes uppercase.
	EXPECT_TRUE(Parsed.FromString(FString(TEXT("a9993e364706816aba3e25717850c26c9cd0d89d"))));
	EXPECT_EQ(Parsed, Hash);

	// Rejected inputs are empty, too short, starting with the non-hex 'G', and two digits too
	// long.
	const TCHAR* BadInputs[] = {TEXT(""), TEXT("A9993E"), TEXT("G9993E364706816ABA3E25717850C26C9CD0D89D"),
		TEXT("A9993E364706816ABA3E25717850C26C9CD0D89D00")};
	for (const TCHAR* Bad : BadInputs)
	{
		// Rejected starts as a copy of a valid hash, so comparing it with a default FSHAHash shows
		// that a failed parse resets it rather than keeping the old value.
		FSHAHash Rejected = Hash;
		EXPECT_FALSE(Rejected.FromString(FString(Bad)));
		EXPECT_EQ(Rejected, FSHAHash());
	}
}

TEST(AES, Fips197Aes256KnownAnswerAndBlockIndependence)
{
	FAES::FAESKey Key;
	// A default key is not valid until its 32 bytes are filled.
	EXPECT_FALSE(Key.IsValid());
	const std::vector<uint8> KeyBytes = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
	std::memcpy(Key.Key, KeyBytes.data(), 32);
	EXPECT_TRUE(Key.IsValid());

	// The same plaintext block twice, then a different one: each block is enciphered on its own.
	std::vector<uint8> Data = FromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f");
	ASSERT_TRUE(FAES::EncryptData(Data.data(), Data.size(), Key));
	EXPECT_EQ(ToHex(Data.data(), 16), "8ea2b7ca516745bfeafc49904b496089");
	// Equal ciphertext for the two equal plaintext blocks shows no state is carried from one block
	// to the next.
	EXPECT_EQ(ToHex(Data.data() + 16, 16), "8ea2b7ca516745bfeafc49904b496089");
	EXPECT_NE(ToHex(Data.data() + 32, 16), "8ea2b7ca516745bfeafc49904b496089");

	ASSERT_TRUE(FAES::DecryptData(Data.data(), Data.size(), Key));
	EXPECT_EQ(ToHex(Data.data(), Data.size()),
		"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f");

	// Reset returns the key to the invalid state it started in.
	Key.Reset();
	EXPECT_FALSE(Key.IsValid());
}

TEST(AES, RoundTripWrongKeyAndBadLength)
{
	FAES::FAESKey Key;
	ASSERT_TRUE(FSecureRandom::GetBytes(Key.Key, FAES::FAESKey::KeySize));

	// 4112 bytes is 257 blocks of 16, a length both calls accept.
	std::vector<uint8> Original(4112);
	for (size_t Index = 0; Index < Original.size(); ++Index)
	{
		// Index * 7 + 3 wraps in uint8, giving a pattern that repeats every 256 bytes.
		Original[Index] = uint8(Index * 7 + 3);
	}
	std::vector<uint8> Data = Original;
	ASSERT_TRUE(FAES::EncryptData(Data.data(), Data.size(), Key));
	EXPECT_NE(Data, Original);

	std::vector<uint8> WrongKeyCopy = Data;
	FAES::FAESKey OtherKey = Key;
	// One bit of the last key byte is flipped; decryption still reports success and only the
	// contents show the wrong key.
	OtherKey.Key[31] ^= 1;
	ASSERT_TRUE(FAES::DecryptData(WrongKeyCopy.data(), WrongKeyCopy.size(), OtherKey));
	EXPECT_NE(WrongKeyCopy, Original);

	ASSERT_TRUE(FAES::DecryptData(Data.data(), Data.size(), Key));
	EXPECT_EQ(Data, Original);

	// 20 bytes is not a multiple of 16: both calls fail and the check below shows the buffer is
	// left as it was.
	std::vector<uint8> Odd(Original.begin(), Original.begin() + 20);
	EXPECT_FALSE(FAES::EncryptData(Odd.data(), Odd.size(), Key));
	EXPECT_FALSE(FAES::DecryptData(Odd.data(), Odd.size(), Key));
	EXPECT_TRUE(std::equal(Odd.begin(), Odd.end(), Original.begin()));
}

TEST(SecureRandom, FillsAndRejectsNegativeCounts)
{
	uint8 First[32] = {};
	uint8 Second[32] = {};
	ASSERT_TRUE(FSecureRandom::GetBytes(First, sizeof(First)));
	ASSERT_TRUE(FSecureRandom::GetBytes(Second, sizeof(Second)));
	EXPECT_NE(ToHex(First, 32), ToHex(Second, 32));
	EXPECT_NE(ToHex(First, 32), std::string(64, '0'));
	// A zero count succeeds and a negative count fails.
	EXPECT_TRUE(FSecureRandom::GetBytes(First, 0));
	EXPECT_FALSE(FSecureRandom::GetBytes(First, -1));
}
