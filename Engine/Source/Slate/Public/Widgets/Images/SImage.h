/*
 * Image widget that keeps a brush and a tint as attributes, read back through getters that fall
 * back to defaults.
 */
#pragma once

#include "Styling/SlateBrush.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

/** An image drawn with a brush. */
class SImage : public SWidget
{
public:
	SLATE_BEGIN_ARGS(SImage) : _Image(nullptr) {}
		SLATE_ATTRIBUTE(const FSlateBrush*, Image)
		SLATE_ATTRIBUTE(FSlateColor, ColorAndOpacity)
		SLATE_ATTRIBUTE(TOptional<FVector2D>, DesiredSizeOverride)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		Image = InArgs._Image;
		ColorAndOpacity = InArgs._ColorAndOpacity;
	}

	/* Falls back to null when Image is unbound; null is also the FArguments default. */
	const FSlateBrush* GetImage() const { return Image.Get(nullptr); }
	void SetImage(TAttribute<const FSlateBrush*> InImage) { Image = InImage; }
	/* An unbound color falls back to opaque white, (1, 1, 1, 1). */
	FSlateColor GetColorAndOpacity() const { return ColorAndOpacity.Get(FSlateColor(1.0f, 1.0f, 1.0f, 1.0f)); }
	void SetColorAndOpacity(const TAttribute<FSlateColor>& InColor) { ColorAndOpacity = InColor; }

private:
	TAttribute<const FSlateBrush*> Image;
	TAttribute<FSlateColor> ColorAndOpacity;
};
