/*
 * Looks up text assets compiled into the module by the FNV-1a hash of their UTF-8 name,
 * unscrambles their bytes with the payload table and decodes them to text, with an optional
 * fallback to a file on disk. The payload arrays come from generated source and are only read
 * here, so lookups keep no state.
 */
#include "Shell/SorvanixEmbeddedConfig.h"

#include "Containers/StringConv.h"
#include "Misc/FileHelper.h"

namespace EmbeddedConfig
{
	uint32 HashName(const TCHAR* Name)
	{
		const FTCHARToUTF8 Utf8(Name ? Name : TEXT(""));
		// FNV-1a offset basis and prime; a null name is hashed as the empty name.
		uint32 Hash = 2166136261u;
		for (int32 Index = 0; Index < Utf8.Length(); ++Index)
		{
			Hash ^= static_cast<uint8>(Utf8.Get()[Index]);
			Hash *= 16777619u;
		}
		return Hash;
	}

	bool TryLoad(const TCHAR* Name, FString& OutText)
	{
		const uint32 Hash = HashName(Name);
		// Linear scan: the first asset whose hash matches wins, so two names with the same hash
		// both give that first asset's text.
		for (int32 Index = 0; Index < EmbeddedConfigPayload::NumAssets; ++Index)
		{
			const FEmbeddedAsset& Asset = EmbeddedConfigPayload::Assets[Index];
			if (Asset.NameHash != Hash)
			{
				continue;
			}
			// A carried empty asset counts as found, so LoadWithDiskFallback then does not read
			// the disk.
			if (Asset.Size <= 0)
			{
				OutText.Empty();
				return true;
			}
			TArray<uint8> Plain;
			Plain.SetNumUninitialized(Asset.Size);
			for (int32 Offset = 0; Offset < Asset.Size; ++Offset)
			{
				// Each byte is XORed with the table entry at (Hash + Offset) mod 64: if Hash mod
				// 64 is 62, offsets 0, 1, 2 use entries 62, 63, 0.
				Plain[Offset] = Asset.Data[Offset] ^ EmbeddedConfigPayload::ScrambleTable[(Hash + static_cast<uint32>(Offset)) % 64u];
			}
			FFileHelper::BufferToString(OutText, Plain.GetData(), Plain.Num());
			return true;
		}
		return false;
	}

	bool LoadWithDiskFallback(const TCHAR* Name, const FString& DiskPath, FString& OutText)
	{
		if (TryLoad(Name, OutText))
		{
			return true;
		}
		return FFileHelper::LoadFileToString(OutText, *DiskPath);
	}

	bool IsEmbeddedBuild()
	{
		return EmbeddedConfigPayload::bIsEmbedded;
	}
}
