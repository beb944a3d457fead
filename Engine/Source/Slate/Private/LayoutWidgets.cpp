/*
 * Construct methods for a sizing box and a bordered container. Each copies its arguments into
 * attributes and puts the content into its single child slot, which makes this widget the
 * content's parent.
 */
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"

void SBox::Construct(const FArguments& InArgs)
{
	WidthOverride = InArgs._WidthOverride;
	HeightOverride = InArgs._HeightOverride;
	MinDesiredWidth = InArgs._MinDesiredWidth;
	MinDesiredHeight = InArgs._MinDesiredHeight;
	MaxDesiredWidth = InArgs._MaxDesiredWidth;
	MaxDesiredHeight = InArgs._MaxDesiredHeight;
	// SBox has no default padding, while SBorder below pads by 2 on every side.
	ChildSlot.HAlign(InArgs._HAlign).VAlign(InArgs._VAlign).Padding(InArgs._Padding.Get(FMargin(0.0f)))[InArgs._Content.Widget];
}

void SBorder::Construct(const FArguments& InArgs)
{
	BorderImage = InArgs._BorderImage;
	BorderBackgroundColor = InArgs._BorderBackgroundColor;
	ColorAndOpacity = InArgs._ColorAndOpacity;
	if (InArgs._ForegroundColor.IsSet())
	{
		SetForegroundColor(InArgs._ForegroundColor);
	}
	ChildSlot.HAlign(InArgs._HAlign).VAlign(InArgs._VAlign).Padding(InArgs._Padding.Get(FMargin(2.0f)))[InArgs._Content.Widget];
}
