#pragma once

#include "CoreMinimal.h"

/** The standard base64 alphabet with "=" padding, as the engine's encoder writes it. */
struct FBase64
{
	/** The base64 text of Length bytes at Source. */
	static FString Encode(const uint8* Source, uint32 Length);
	static FString Encode(const TArray<uint8>& Source) { return Encode(Source.GetData(), static_cast<uint32>(Source.Num())); }

	/** The bytes of base64 text, padded to a multiple of four characters; false (nothing out) for any other character. */
	static bool Decode(const FString& Source, TArray<uint8>& OutDest);
};
