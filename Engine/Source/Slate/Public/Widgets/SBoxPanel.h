#pragma once

#include "Widgets/SPanel.h"

/** Slots stacked top to bottom; a slot fills the height it is given unless AutoHeight. */
class SVerticalBox : public SPanel
{
public:
	SORVAN_PANEL_SLOT_API(.FillHeight(1.0f))

	SLATE_BEGIN_ARGS(SVerticalBox) {}
		SLATE_SLOT_ARGUMENT(FSlateLayoutSlot, Slots)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs) { AddSlots(InArgs._Slots); }
};

/** Slots side by side, left to right. */
class SHorizontalBox : public SPanel
{
public:
	SORVAN_PANEL_SLOT_API(.FillWidth(1.0f))

	SLATE_BEGIN_ARGS(SHorizontalBox) {}
		SLATE_SLOT_ARGUMENT(FSlateLayoutSlot, Slots)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs) { AddSlots(InArgs._Slots); }
};
