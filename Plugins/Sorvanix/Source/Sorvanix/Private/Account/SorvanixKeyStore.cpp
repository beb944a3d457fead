/*
 * Stores each model provider's API key in its own file in the module's config folder, encrypted
 * with AES. The encryption key comes from the provider's label, the login id and a salt kept in
 * the file. A save checks that the key is clean UTF-8 text, then writes the magic and the salt in
 * clear, followed by a sealed block holding the provider tag, the key bytes and padding, into an
 * owner-only file. A load reverses these steps and treats any file whose shape, padding, tag or
 * text fails as holding no key. Buffers that held key material are wiped before they are released.
 */
#include "SorvanixKeyStore.h"

#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/AES.h"
#include "Misc/FileHelper.h"
#include "Misc/SecureHash.h"
#include "Misc/SecureRandom.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUserSettings.h"

#include <cstring>

DEFINE_LOG_CATEGORY(LogSorvanixKeyStore);

namespace SorvanixKeyStore
{
	// Salt bytes stored after the magic; the key derivation and the file layout both read exactly
	// this many.
	static constexpr int32 SaltSize = 16;
	// Each seal's Tag is copied on save and compared on load over exactly this many bytes.
	static constexpr int32 TagSize = 4;
	static constexpr int32 HeaderSize = 4 + SaltSize;
	// Header plus one 16-byte block, 36 bytes: the smallest file a save produces, since padding
	// always adds at least one byte.
	static constexpr int32 MinFileSize = HeaderSize + 16;
	static const uint8 Magic[4] = {'Z', 'Q', 'F', '1'};

	/** What distinguishes one provider's file from another's. Never change these: every stored file depends on them. */
	struct FProviderSeal
	{
		const TCHAR* FileName;
		// Hashed into the file key, so each provider's file opens under a different key.
		const char* Label;
		// Sealed in front of the key and checked on load, so a file holding another seal's tag is
		// refused.
		const char* Tag;
		const TCHAR* DisplayName;
	};

	static const FProviderSeal AnthropicSeal = {TEXT("anthropic_key.enc"), "sorvan.key.anthropic", "ANT:", TEXT("Anthropic")};
	static const FProviderSeal OpenAISeal = {TEXT("openai_key.enc"), "sorvan.key.openai.v1", "OAI:", TEXT("OpenAI")};
	static const FProviderSeal MinimaxSeal = {TEXT("minimax_key.enc"), "sorvan.key.minimax.v1", "MMX:", TEXT("MiniMax")};

	// Set only by SetFixedSaltForTesting and shared by all providers; while true, every save uses
	// FixedSalt.
	static bool bFixedSalt = false;
	static uint8 FixedSalt[SaltSize] = {};

	/** Overwrites memory that held key material; the volatile writes are not optimised away. */
	static void Wipe(void* Data, SIZE_T Size)
	{
		volatile uint8* Bytes = static_cast<volatile uint8*>(Data);
		for (SIZE_T Index = 0; Index < Size; ++Index)
		{
			Bytes[Index] = 0;
		}
	}

	// Zeroes the bytes before Empty releases the storage, so the freed memory does not keep the
	// key.
	static void WipeArray(TArray<uint8>& Bytes)
	{
		Wipe(Bytes.GetData(), Bytes.Num());
		Bytes.Empty();
	}

	static FString GetPath(const FProviderSeal& Seal)
	{
		FString Path = FSorvanixModule::GetConfigDir();
		Path.PathAppend(Seal.FileName, FCString::Strlen(Seal.FileName));
		return Path;
	}

	// Builds the 32-byte key from two SHA-1 digests over a round byte (1, then 2), the label, the
	// UTF-8 login id and the salt. Another login, provider or salt gives another key, so a file
	// copied to another login does not open.
	static void DeriveFileKey(const uint8* Salt, const FProviderSeal& Seal, FAES::FAESKey& OutKey)
	{
		FTCHARToUTF8 LoginId(*FPlatformMisc::GetLoginId());
		uint8 Digest[FSHA1::DigestSize];
		for (uint8 Half = 1; Half <= 2; ++Half)
		{
			FSHA1 Hash;
			Hash.Update(&Half, 1);
			Hash.Update(reinterpret_cast<const uint8*>(Seal.Label), FCStringAnsi::Strlen(Seal.Label));
			Hash.Update(reinterpret_cast<const uint8*>(LoginId.Get()), LoginId.Length());
			Hash.Update(Salt, SaltSize);
			Hash.Final();
			Hash.GetHash(Digest);
			// Half 1 fills bytes 0 to 15 and Half 2 fills bytes 16 to 31; the last 4 bytes of each
			// 20-byte digest are dropped.
			std::memcpy(OutKey.Key + (Half - 1) * 16, Digest, 16);
		}
		Wipe(Digest, sizeof(Digest));
	}

	static bool DrawSalt(uint8* OutSalt)
	{
		if (bFixedSalt)
		{
			std::memcpy(OutSalt, FixedSalt, SaltSize);
			return true;
		}
		// False only when the system's random source fails; the save then writes nothing.
		return FSecureRandom::GetBytes(OutSalt, SaltSize);
	}

	/** Whether Bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF) without control characters. */
	static bool IsCleanUtf8(const uint8* Bytes, int32 Num)
	{
		int32 Index = 0;
		while (Index < Num)
		{
			// The lead byte sets how many continuation bytes follow: C2–DF one, E0–EF two, F0–F4
			// three. C0, C1, F5–FF and stray continuation bytes are refused.
			const uint8 Lead = Bytes[Index];
			uint32 CodePoint = 0;
			int32 Extra = 0;
			if (Lead < 0x80)
			{
				CodePoint = Lead;
			}
			else if (Lead >= 0xC2 && Lead <= 0xDF)
			{
				CodePoint = Lead & 0x1F;
				Extra = 1;
			}
			else if (Lead >= 0xE0 && Lead <= 0xEF)
			{
				CodePoint = Lead & 0x0F;
				Extra = 2;
			}
			else if (Lead >= 0xF0 && Lead <= 0xF4)
			{
				CodePoint = Lead & 0x07;
				Extra = 3;
			}
			else
			{
				return false;
			}
			for (int32 Next = 1; Next <= Extra; ++Next)
			{
				// A sequence cut off at the end of the buffer fails here instead of reading past
				// Num.
				if (Index + Next >= Num || (Bytes[Index + Next] & 0xC0) != 0x80)
				{
					return false;
				}
				CodePoint = (CodePoint << 6) | (Bytes[Index + Next] & 0x3F);
			}
			// The smallest value each length may encode; E0 80 80 decodes to 0, which is below
			// 0x800, so it is refused as overlong.
			static const uint32 Smallest[4] = {0, 0x80, 0x800, 0x10000};
			// C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 and passes; C2 85 gives 0x85, a C1 control,
			// and is refused.
			const bool bControl = CodePoint < 0x20 || (CodePoint >= 0x7F && CodePoint <= 0x9F);
			const bool bSurrogate = CodePoint >= 0xD800 && CodePoint <= 0xDFFF;
			if (CodePoint < Smallest[Extra] || CodePoint > 0x10FFFF || bSurrogate || bControl)
			{
				return false;
			}
			Index += Extra + 1;
		}
		return true;
	}

	/** False with OutReason set to Reason (when asked for it), for the key store's refusals. */
	static bool Refuse(FString* OutReason, const FString& Reason)
	{
		if (OutReason != nullptr)
		{
			*OutReason = Reason;
		}
		return false;
	}

	static bool SaveKeyFile(const FString& Key, const FProviderSeal& Seal, FString* OutReason)
	{
		if (Key.IsEmpty())
		{
			return Refuse(OutReason, TEXT("The key is empty"));
		}
		FTCHARToUTF8 Utf8(*Key);
		const int32 KeyBytes = Utf8.Length();
		// A key that would not pass the load's text check is refused now rather than stored unusable.
		if (KeyBytes <= 0 || KeyBytes > MaxKeyBytes)
		{
			return Refuse(OutReason, FString::Printf(TEXT("The key is longer than %d bytes"), MaxKeyBytes));
		}
		if (!IsCleanUtf8(reinterpret_cast<const uint8*>(Utf8.Get()), KeyBytes))
		{
			return Refuse(OutReason, TEXT("The key holds control characters or is no valid text"));
		}

		const FString Path = GetPath(Seal);
		uint8 Salt[SaltSize];
		if (!DrawSalt(Salt))
		{
			UE_LOG(LogSorvanixKeyStore, Warning, TEXT("KeyStore: failed to write %s"), *Path);
			return Refuse(OutReason, FString::Printf(TEXT("Could not write %s: the system gave no random salt"), *Path));
		}

		// Always 1 to 16. A 20-byte key gives 24 % 16 = 8, so eight bytes of value 8 pad it to 32.
		// A 12-byte key gives 16 % 16 = 0, so a full block of sixteen 16s follows.
		const int32 Padding = 16 - ((KeyBytes + TagSize) % 16);
		TArray<uint8> Image;
		Image.SetNumUninitialized(HeaderSize + TagSize + KeyBytes + Padding);
		std::memcpy(Image.GetData(), Magic, 4);
		std::memcpy(Image.GetData() + 4, Salt, SaltSize);
		uint8* Plain = Image.GetData() + HeaderSize;
		std::memcpy(Plain, Seal.Tag, TagSize);
		std::memcpy(Plain + TagSize, Utf8.Get(), KeyBytes);
		std::memset(Plain + TagSize + KeyBytes, static_cast<uint8>(Padding), Padding);
		Wipe(const_cast<ANSICHAR*>(Utf8.Get()), KeyBytes);

		FAES::FAESKey FileKey;
		DeriveFileKey(Salt, Seal, FileKey);
		// Only the plaintext is encrypted, in place; the magic and salt stay in clear so the load
		// can derive the same key.
		const bool bSealed = FAES::EncryptData(Plain, TagSize + KeyBytes + Padding, FileKey);
		// The derived key is cleared as soon as it has been used, on success and on failure alike.
		FileKey.Reset();
		if (!bSealed)
		{
			WipeArray(Image);
			UE_LOG(LogSorvanixKeyStore, Warning, TEXT("KeyStore: failed to write %s"), *Path);
			return Refuse(OutReason, FString::Printf(TEXT("Could not write %s: the key could not be encrypted"), *Path));
		}

		FString Cause;
		const bool bWritten = SorvanixUserData::SaveOwnerOnlyFile(Path, Image, &Cause);
		WipeArray(Image);
		if (!bWritten)
		{
			UE_LOG(LogSorvanixKeyStore, Warning, TEXT("KeyStore: failed to write %s (%s)"), *Path, *Cause);
			return Refuse(OutReason, FString::Printf(TEXT("Could not write %s: %s"), *Path, *Cause));
		}
		return true;
	}

	/** Checks the deciphered padding, tag and key text; a key that fails any of them is never used garbled. */
	static bool OpenPlaintext(TArray<uint8>& Plain, const FProviderSeal& Seal)
	{
		// The file size check in LoadKeyFile guarantees Num is at least 16, so reading the last
		// byte stays in range.
		const int32 Num = Plain.Num();
		const int32 Padding = Plain[Num - 1];
		if (Padding == 0 || Padding > 16 || Padding > Num)
		{
			return false;
		}
		// Every padding byte must equal the count, as the memset in SaveKeyFile wrote it;
		// decrypting with the wrong key rarely yields bytes that pass this and the tag check.
		for (int32 Index = Num - Padding; Index < Num; ++Index)
		{
			if (Plain[Index] != Padding)
			{
				return false;
			}
		}
		const int32 Body = Num - Padding;
		if (Body < TagSize || std::memcmp(Plain.GetData(), Seal.Tag, TagSize) != 0)
		{
			return false;
		}
		const int32 KeyBytes = Body - TagSize;
		// These are the same length and text rules SaveKeyFile applies, so anything accepted here
		// could have been saved.
		return KeyBytes >= 1 && KeyBytes <= MaxKeyBytes && IsCleanUtf8(Plain.GetData() + TagSize, KeyBytes);
	}

	static bool LoadKeyFile(FString& OutKey, const FProviderSeal& Seal)
	{
		// Cleared first, so every false return leaves OutKey empty.
		OutKey.Empty();
		const FString Path = GetPath(Seal);
		TArray<uint8> File;
		if (!FFileHelper::LoadFileToArray(File, *Path))
		{
			return false;
		}
		const int32 Num = File.Num();
		// After the 20-byte header there must be one or more whole 16-byte blocks: a 52-byte file
		// leaves 32 and passes, while a 50-byte file is refused.
		const bool bShaped = Num >= MinFileSize && std::memcmp(File.GetData(), Magic, 4) == 0 && (Num - HeaderSize) % 16 == 0;
		if (!bShaped)
		{
			WipeArray(File);
			UE_LOG(LogSorvanixKeyStore, Warning, TEXT("KeyStore: stored %s key is damaged; treating it as not set"), Seal.DisplayName);
			return false;
		}

		TArray<uint8> Plain;
		Plain.Append(File.GetData() + HeaderSize, Num - HeaderSize);
		FAES::FAESKey FileKey;
		// The salt is read from bytes 4 to 19 of the file itself.
		DeriveFileKey(File.GetData() + 4, Seal, FileKey);
		const bool bOpened = FAES::DecryptData(Plain.GetData(), Plain.Num(), FileKey) && OpenPlaintext(Plain, Seal);
		FileKey.Reset();
		WipeArray(File);
		if (!bOpened)
		{
			WipeArray(Plain);
			UE_LOG(LogSorvanixKeyStore, Warning,
				TEXT("KeyStore: stored %s key does not open for this login or is damaged; treating it as not set"), Seal.DisplayName);
			return false;
		}

		// With 32 plaintext bytes and padding 8, this gives 32 - 8 - 4 = 20 key bytes.
		const int32 KeyBytes = Plain.Num() - Plain[Plain.Num() - 1] - TagSize;
		{
			FUTF8ToTCHAR Decoded(reinterpret_cast<const ANSICHAR*>(Plain.GetData() + TagSize), KeyBytes);
			OutKey = FString(Decoded.Length(), Decoded.Get());
			// The converted buffer is wiped before it leaves scope; OutKey holds its own copy.
			Wipe(const_cast<TCHAR*>(Decoded.Get()), Decoded.Length() * sizeof(TCHAR));
		}
		WipeArray(Plain);
		return !OutKey.IsEmpty();
	}

	// Decrypts and checks the file instead of testing that it exists, so a damaged file or one
	// from another login counts as no key. The decoded key is wiped at once.
	static bool HasKeyFile(const FProviderSeal& Seal)
	{
		FString Key;
		const bool bOpens = LoadKeyFile(Key, Seal);
		Wipe(Key.GetCharArray().GetData(), Key.GetCharArray().Num() * sizeof(TCHAR));
		return bOpens;
	}

	// A missing file counts as cleared; otherwise the delete also removes a read-only file, and
	// its result is returned.
	static bool ClearKeyFile(const FProviderSeal& Seal)
	{
		const FString Path = GetPath(Seal);
		IFileManager& FileManager = IFileManager::Get();
		if (!FileManager.FileExists(*Path))
		{
			return true;
		}
		return FileManager.Delete(*Path, false, true, false);
	}

	bool SaveAnthropicKey(const FString& Key, FString* OutReason) { return SaveKeyFile(Key, AnthropicSeal, OutReason); }
	bool SaveOpenAIKey(const FString& Key, FString* OutReason) { return SaveKeyFile(Key, OpenAISeal, OutReason); }
	bool SaveMinimaxKey(const FString& Key, FString* OutReason) { return SaveKeyFile(Key, MinimaxSeal, OutReason); }

	bool LoadAnthropicKey(FString& OutKey) { return LoadKeyFile(OutKey, AnthropicSeal); }
	bool LoadOpenAIKey(FString& OutKey) { return LoadKeyFile(OutKey, OpenAISeal); }
	bool LoadMinimaxKey(FString& OutKey) { return LoadKeyFile(OutKey, MinimaxSeal); }

	bool HasAnthropicKey() { return HasKeyFile(AnthropicSeal); }
	bool HasOpenAIKey() { return HasKeyFile(OpenAISeal); }
	bool HasMinimaxKey() { return HasKeyFile(MinimaxSeal); }

	bool ClearAnthropicKey() { return ClearKeyFile(AnthropicSeal); }
	bool ClearOpenAIKey() { return ClearKeyFile(OpenAISeal); }
	bool ClearMinimaxKey() { return ClearKeyFile(MinimaxSeal); }

	FString GetAnthropicKeyPath() { return GetPath(AnthropicSeal); }
	FString GetOpenAIKeyPath() { return GetPath(OpenAISeal); }
	FString GetMinimaxKeyPath() { return GetPath(MinimaxSeal); }

	// This is static state, so it affects every provider's later saves until it is called again
	// with null.
	void SetFixedSaltForTesting(const uint8* Salt)
	{
		bFixedSalt = Salt != nullptr;
		if (Salt)
		{
			std::memcpy(FixedSalt, Salt, SaltSize);
		}
	}
}
