#pragma once

#include "CoreMinimal.h"

/**
 * Pictures carry pixels only. A pasted picture may hold texts beside its pixels (a PNG's text chunks,
 * compressed or not; a JPEG's application and comment segments; bytes after its end) that no scrub of
 * its base64 can read or cut without breaking it, so they are taken out before a picture is stored,
 * shown or sent. PNG and JPEG are the pictures the editor takes; anything else, or a picture whose
 * structure cannot be read, is refused with the reason.
 */
namespace SorvanixPictures
{
	/** "image/png" or "image/jpeg" by the bytes' own signature; null for anything else. */
	const TCHAR* MediaTypeOf(const uint8* Data, int64 Size);

	/** The picture's bytes with its pixels and what draws them kept, and nothing else; OutMediaType from its own signature. */
	bool StripMetadata(const TArray<uint8>& Picture, TArray<uint8>& OutStripped, FString& OutMediaType, FString& OutError);

	/** The same for a picture given as base64 text (blanks and line breaks allowed); the result is plain base64. */
	bool StripBase64(const FString& Base64, FString& OutBase64, FString& OutMediaType, FString& OutError);
}
