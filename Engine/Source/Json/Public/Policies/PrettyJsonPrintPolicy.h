#pragma once

#include "CoreTypes.h"

/** Indented output: tabs per level, CR LF line ends, one blank after each colon. */
template <class CharType>
struct TPrettyJsonPrintPolicy
{
	static constexpr bool bPrettyPrint = true;
};
