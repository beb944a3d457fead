/*
 * Panel whose slots scroll along one orientation, vertical by default.
 */
#pragma once

#include "Widgets/SPanel.h"

/** Slots in a scrolling list. */
class SScrollBox : public SPanel
{
public:
	/* Slots made by Slot() or AddSlot() here start with AutoHeight, the Auto size rule, instead of
	   the slot's Fill default. */
	SORVAN_PANEL_SLOT_API(.AutoHeight())

	SLATE_BEGIN_ARGS(SScrollBox) : _Orientation(Orient_Vertical) {}
		SLATE_ARGUMENT(EOrientation, Orientation)
		SLATE_SLOT_ARGUMENT(FSlateLayoutSlot, Slots)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		Orientation = InArgs._Orientation;
		AddSlots(InArgs._Slots);
	}

	EOrientation GetOrientation() const { return Orientation; }

private:
	EOrientation Orientation = Orient_Vertical;
};
