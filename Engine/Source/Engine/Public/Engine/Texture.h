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

/** A two-dimensional texture asset. */
class UTexture2D : public UTexture
{
	DECLARE_CLASS(UTexture2D, UTexture)
public:
	UTexture2D() = default;

	int32 SizeX = 0;
	int32 SizeY = 0;
};
