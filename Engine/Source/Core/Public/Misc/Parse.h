#pragma once

#include "CoreTypes.h"

/** Small text-reading helpers. */
struct FParse
{
	/** The value of a hexadecimal digit, either letter case; 0 for any other character (check FChar::IsHexDigit first). */
	static int32 HexDigit(TCHAR Char);
};
