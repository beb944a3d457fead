#pragma once

#include "CoreMinimal.h"

/**
 * The encodings a package file may be stored in, read the same way by the loader and by the asset
 * registry's scan and reference index: UTF-8 with or without a byte-order mark, and UTF-16 of
 * either byte order, with a byte-order mark or without one (a package's text begins with "Begin
 * Package", so its first two bytes tell the order).
 */
namespace PackageFileText
{
	/**
	 * The package text in Bytes as UTF-8, without a byte-order mark: OutText points into Bytes for
	 * UTF-8, or into Converted for UTF-16. Bytes may be only the first part of a file: a UTF-16
	 * character cut at their end is left out.
	 */
	void ToUtf8(const uint8* Bytes, int64 Size, TArray<ANSICHAR>& Converted, const ANSICHAR*& OutText, int64& OutSize);
}
