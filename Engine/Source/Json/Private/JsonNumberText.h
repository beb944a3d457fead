#pragma once

#include "CoreTypes.h"

namespace UE::Json::Private
{
	/** Room FormatDouble and FormatFloat need in their output buffer. */
	constexpr int32 NumberTextCapacity = 40;

	/**
	 * The JSON text of a number: integral values below 1e17 as plain digits (3, -0), others with
	 * the fewest digits that read back to the same value, in fixed notation for exponents from -4
	 * to 16 and as d.ddde+XX otherwise. Values that are not finite become null. Returns the length.
	 */
	int32 FormatDouble(double Value, char* Out);
	int32 FormatFloat(float Value, char* Out);
}
