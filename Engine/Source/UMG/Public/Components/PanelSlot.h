#pragma once

#include "Components/Widget.h"

/** Where one child sits in its panel; each panel kind has its own slot class with layout values. */
class UPanelSlot : public UVisual
{
	DECLARE_CLASS(UPanelSlot, UVisual)
public:
	UPanelSlot() = default;

	UPanelWidget* Parent = nullptr;
	UWidget* Content = nullptr;
};

/**
 * The padding and alignment within the cell that most slot classes carry. Not a reflected class:
 * each slot class derives from it and registers these members as its own properties.
 */
template <typename TSlotBase>
class TPaddedSlot : public TSlotBase
{
public:
	FMargin Padding;
	EHorizontalAlignment HorizontalAlignment = HAlign_Fill;
	EVerticalAlignment VerticalAlignment = VAlign_Fill;

	void SetPadding(FMargin InPadding) { Padding = InPadding; }
	FMargin GetPadding() const { return Padding; }
	void SetHorizontalAlignment(EHorizontalAlignment InAlignment) { HorizontalAlignment = InAlignment; }
	EHorizontalAlignment GetHorizontalAlignment() const { return HorizontalAlignment; }
	void SetVerticalAlignment(EVerticalAlignment InAlignment) { VerticalAlignment = InAlignment; }
	EVerticalAlignment GetVerticalAlignment() const { return VerticalAlignment; }
};
