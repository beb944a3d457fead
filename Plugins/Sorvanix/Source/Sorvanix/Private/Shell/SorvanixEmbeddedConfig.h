#pragma once

#include "CoreMinimal.h"

/**
 * The text assets (prompts, tool schemas, chat page) carried inside the module, looked up by file
 * name, with a fallback to a file on disk. Stateless; callable from any thread.
 */
namespace EmbeddedConfig
{
	/** True when the name is carried; OutText then holds its text. Names match byte for byte. */
	bool TryLoad(const TCHAR* Name, FString& OutText);

	/** The carried text, else the file at DiskPath; false when neither gives it. */
	bool LoadWithDiskFallback(const TCHAR* Name, const FString& DiskPath, FString& OutText);

	/** True when the module was built with its payload. */
	bool IsEmbeddedBuild();

	/** FNV-1a (32-bit) of the name's UTF-8 bytes: the key an asset is stored under. */
	uint32 HashName(const TCHAR* Name);
}

/** One carried asset: its bytes are scrambled with the payload's table. */
struct FEmbeddedAsset
{
	uint32 NameHash;
	const uint8* Data;
	int32 Size;
};

/** Written by the build step (EmbedConfig.py) into a generated source. */
namespace EmbeddedConfigPayload
{
	extern const bool bIsEmbedded;
	extern const uint8 ScrambleTable[64];
	extern const FEmbeddedAsset* const Assets;
	extern const int32 NumAssets;
}
