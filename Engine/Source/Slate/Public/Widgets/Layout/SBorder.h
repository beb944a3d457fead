/*
 * Compound widget holding one child on a background brush. The padding lives on the child slot,
 * while the brush and colors are attributes that are read with fallbacks.
 */
#pragma once

#include "Styling/SlateBrush.h"
#include "Widgets/SCompoundWidget.h"

/** One child on a background brush. */
class SBorder : public SCompoundWidget
{
public:
	/* Padding defaults to FMargin(2.0f), that is 2 on every side, while both alignments default to
	   Fill. */
	SLATE_BEGIN_ARGS(SBorder) : _HAlign(HAlign_Fill), _VAlign(VAlign_Fill), _Padding(FMargin(2.0f)) {}
		SLATE_ARGUMENT(EHorizontalAlignment, HAlign)
		SLATE_ARGUMENT(EVerticalAlignment, VAlign)
		SLATE_ATTRIBUTE(FMargin, Padding)
		SLATE_ATTRIBUTE(const FSlateBrush*, BorderImage)
		SLATE_ATTRIBUTE(FSlateColor, BorderBackgroundColor)
		SLATE_ATTRIBUTE(FSlateColor, ForegroundColor)
		SLATE_ATTRIBUTE(FSlateColor, ColorAndOpacity)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	void SetContent(const TSharedRef<SWidget>& InContent) { ChildSlot[InContent]; }
	const TSharedRef<SWidget>& GetContent() const { return ChildSlot.GetWidget(); }
	/* The padding is stored on ChildSlot, not in a field of this class, so GetPadding reads back
	   what the slot holds. */
	void SetPadding(const FMargin& InPadding) { ChildSlot.Padding(InPadding); }
	const FMargin& GetPadding() const { return ChildSlot.GetPadding(); }
	void SetBorderImage(TAttribute<const FSlateBrush*> InBorderImage) { BorderImage = InBorderImage; }
	/* Null when no brush is bound. */
	const FSlateBrush* GetBorderImage() const { return BorderImage.Get(nullptr); }
	void SetBorderBackgroundColor(TAttribute<FSlateColor> InColor) { BorderBackgroundColor = InColor; }
	/* Opaque white when no color is bound. */
	FSlateColor GetBorderBackgroundColor() const { return BorderBackgroundColor.Get(FSlateColor(1.0f, 1.0f, 1.0f, 1.0f)); }

private:
	TAttribute<const FSlateBrush*> BorderImage;
	TAttribute<FSlateColor> BorderBackgroundColor;
	TAttribute<FSlateColor> ColorAndOpacity;
};
