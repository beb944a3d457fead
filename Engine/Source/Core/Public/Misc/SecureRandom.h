#pragma once

#include "CoreTypes.h"

/** Stand-in extension: bytes from the operating system's cryptographically secure generator. */
struct FSecureRandom
{
	/** Fills Out with Num random bytes; false (and Out unspecified) when Num is negative or the source fails. */
	static bool GetBytes(void* Out, int32 Num);
};
