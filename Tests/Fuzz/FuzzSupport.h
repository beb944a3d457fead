// Shared by the fuzz targets: the bytes as the parsers see outside text, and a one-time object world.

#pragma once

#include "CoreMinimal.h"

#include <stddef.h>
#include <stdint.h>

namespace SorvanFuzz
{
	/** Longest input handed on; longer inputs add nothing but time. */
	constexpr size_t MaxInputBytes = 1 << 16;

	/** The bytes decoded as UTF-8 (bad sequences as the engine's converter treats them). */
	FString ToText(const uint8_t* Data, size_t Size);

	/** Starts the object world and registers the engine classes of the catalogue, once per process. */
	void EnsureObjectWorld();
}
