/*
 * Describes brushes: values telling how to paint an area, namely a draw type, an image resource
 * name, a size, a margin and a tint. The protected constructor sets every field at once, and the
 * image, box and colour brushes differ only in what they pass to it.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Layout/Margin.h"
#include "Math/Vector2D.h"
#include "Styling/SlateColor.h"
#include "UObject/NameTypes.h"

namespace ESlateBrushDrawType
{
	enum Type : uint8
	{
		NoDrawType,
		Box,
		Border,
		Image,
		RoundedBox,
	};
}

/** How to draw an area: an image file (by path) of a size, with a tint. */
struct FSlateBrush
{
	/* A default brush draws as an image of 32 by 32 with no resource name. */
	FSlateBrush() = default;
	/* Virtual, so a derived brush deleted through an FSlateBrush pointer runs its own destructor. */
	virtual ~FSlateBrush() = default;

	FVector2D ImageSize = FVector2D(32.0, 32.0);
	FMargin Margin;
	FSlateColor TintColor;
	ESlateBrushDrawType::Type DrawAs = ESlateBrushDrawType::Image;

	/** The image file, or NAME_None for a brush without an image. */
	const FName GetResourceName() const { return ResourceName; }
	void SetResourceName(const FName& InName) { ResourceName = InName; }

protected:
	FSlateBrush(ESlateBrushDrawType::Type InDrawType, const FName& InResourceName, const FMargin& InMargin, const FVector2D& InImageSize, const FSlateColor& InTint)
		: ImageSize(InImageSize), Margin(InMargin), TintColor(InTint), DrawAs(InDrawType), ResourceName(InResourceName)
	{
	}

	FName ResourceName;
};

struct FSlateImageBrush : public FSlateBrush
{
	/* The path becomes the resource name, and the margin is zero. */
	FSlateImageBrush(const FString& InImagePath, const FVector2D& InImageSize, const FSlateColor& InTint = FSlateColor(1.0f, 1.0f, 1.0f, 1.0f))
		: FSlateBrush(ESlateBrushDrawType::Image, FName(InImagePath), FMargin(0.0f), InImageSize, InTint)
	{
	}
	FSlateImageBrush(const FName& InImageName, const FVector2D& InImageSize, const FSlateColor& InTint = FSlateColor(1.0f, 1.0f, 1.0f, 1.0f))
		: FSlateBrush(ESlateBrushDrawType::Image, InImageName, FMargin(0.0f), InImageSize, InTint)
	{
	}
};

struct FSlateBoxBrush : public FSlateBrush
{
	/* The image size is fixed at 32 by 32 whatever the file is; only the margin is given. */
	FSlateBoxBrush(const FString& InImagePath, const FMargin& InMargin, const FSlateColor& InTint = FSlateColor(1.0f, 1.0f, 1.0f, 1.0f))
		: FSlateBrush(ESlateBrushDrawType::Box, FName(InImagePath), InMargin, FVector2D(32.0, 32.0), InTint)
	{
	}
};

/** A brush without an image that fills its area with a colour. */
struct FSlateColorBrush : public FSlateBrush
{
	/* The colour is kept as the tint; the size is 0 by 0 and the resource is NAME_None. */
	FSlateColorBrush(const FSlateColor& InColor)
		: FSlateBrush(ESlateBrushDrawType::Image, NAME_None, FMargin(0.0f), FVector2D(0.0, 0.0), InColor)
	{
	}
};
