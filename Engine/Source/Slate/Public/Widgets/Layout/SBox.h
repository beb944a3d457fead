/*
 * Single-child box whose six size limits are FOptionalSize attributes. An optional size is one
 * float in which a negative value marks it as unset.
 */
#pragma once

#include "Widgets/SCompoundWidget.h"

/** A size that may be left unset. */
struct FOptionalSize
{
	FOptionalSize() = default;
	/* Implicit, so a plain float such as 200.0f can be passed wherever an FOptionalSize attribute
	   is expected. */
	FOptionalSize(float InSize)
		: Size(InSize)
	{
	}

	/* Unset means negative: the default Size is -1, so FOptionalSize() reports false, while
	   FOptionalSize(0.0f) reports true because 0 >= 0. */
	bool IsSet() const { return Size >= 0.0f; }
	/* Returns the raw float, which is -1 when unset; check IsSet first. */
	float Get() const { return Size; }

private:
	float Size = -1.0f;
};

/** One child with size overrides, padding and alignment. */
class SBox : public SCompoundWidget
{
public:
	/* No Padding default is set here; only the two alignments are given defaults, both Fill. */
	SLATE_BEGIN_ARGS(SBox) : _HAlign(HAlign_Fill), _VAlign(VAlign_Fill) {}
		SLATE_ARGUMENT(EHorizontalAlignment, HAlign)
		SLATE_ARGUMENT(EVerticalAlignment, VAlign)
		SLATE_ATTRIBUTE(FMargin, Padding)
		SLATE_ATTRIBUTE(FOptionalSize, WidthOverride)
		SLATE_ATTRIBUTE(FOptionalSize, HeightOverride)
		SLATE_ATTRIBUTE(FOptionalSize, MinDesiredWidth)
		SLATE_ATTRIBUTE(FOptionalSize, MinDesiredHeight)
		SLATE_ATTRIBUTE(FOptionalSize, MaxDesiredWidth)
		SLATE_ATTRIBUTE(FOptionalSize, MaxDesiredHeight)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);
	void SetContent(const TSharedRef<SWidget>& InContent) { ChildSlot[InContent]; }

	FOptionalSize GetWidthOverride() const { return WidthOverride.Get(); }
	FOptionalSize GetHeightOverride() const { return HeightOverride.Get(); }
	FOptionalSize GetMinDesiredWidth() const { return MinDesiredWidth.Get(); }
	FOptionalSize GetMinDesiredHeight() const { return MinDesiredHeight.Get(); }
	FOptionalSize GetMaxDesiredWidth() const { return MaxDesiredWidth.Get(); }
	FOptionalSize GetMaxDesiredHeight() const { return MaxDesiredHeight.Get(); }

private:
	TAttribute<FOptionalSize> WidthOverride;
	TAttribute<FOptionalSize> HeightOverride;
	TAttribute<FOptionalSize> MinDesiredWidth;
	TAttribute<FOptionalSize> MinDesiredHeight;
	TAttribute<FOptionalSize> MaxDesiredWidth;
	TAttribute<FOptionalSize> MaxDesiredHeight;
};
