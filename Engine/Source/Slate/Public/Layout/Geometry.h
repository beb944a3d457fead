#pragma once

#include "CoreTypes.h"
#include "Math/Vector2D.h"
#include "Rendering/DrawElements.h"

/** The space a widget was given. Nothing is laid out headless, so it carries only a size. */
struct FGeometry
{
	FVector2D Size;

	const FVector2D& GetLocalSize() const { return Size; }

	/** A paint geometry at an offset from this geometry's top-left corner, of the given size. */
	FPaintGeometry ToPaintGeometry(const FVector2D& LocalOffset, const FVector2D& LocalSize) const
	{
		return FPaintGeometry{Size, LocalOffset, LocalSize};
	}
};
