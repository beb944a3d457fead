#pragma once

#include "CoreTypes.h"

/** How much reasoning effort a model is asked to spend; stored and sent as one byte. */
enum class EEffortLevel : uint8
{
	Low = 0,
	Medium = 1,
	High = 2,
	XHigh = 3,
	Max = 4,
};

/** How a model is asked to think; stored as one byte (the conversation files keep the number). */
enum class EThinkingMode : uint8
{
	Disabled = 0,
	Enabled = 1,
	Adaptive = 2,
};
