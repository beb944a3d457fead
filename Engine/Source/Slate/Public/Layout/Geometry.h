#pragma once

#include "CoreTypes.h"
#include "Math/Vector2D.h"

/** The space a widget was given. Nothing is laid out headless, so it carries only a size. */
struct FGeometry
{
	FVector2D Size;

	const FVector2D& GetLocalSize() const { return Size; }
};
