#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

/**
 * A texture asset; materials sample it. Its Blueprint functions come from the class catalogue, which
 * declares the same class.
 */
class UTexture : public UObject
{
	DECLARE_CLASS(UTexture, UObject)
public:
	UTexture() = default;

	/** Colour data in sRGB space. */
	bool SRGB = true;
	/** Whether the texture is streamed as a virtual texture (its samples count apart). */
	bool VirtualTextureStreaming = false;
};
