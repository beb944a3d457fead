#pragma once

#include "CoreTypes.h"

/** Output without any blank or line break. */
template <class CharType>
struct TCondensedJsonPrintPolicy
{
	static constexpr bool bPrettyPrint = false;
};
