#pragma once

#include "Widgets/SPanel.h"

/** Slots drawn on top of each other, later slots in front. */
class SOverlay : public SPanel
{
public:
	SORVAN_PANEL_SLOT_API()

	SLATE_BEGIN_ARGS(SOverlay) {}
		SLATE_SLOT_ARGUMENT(FSlateLayoutSlot, Slots)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs) { AddSlots(InArgs._Slots); }
};
