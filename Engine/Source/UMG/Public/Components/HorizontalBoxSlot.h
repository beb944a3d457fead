/*
 * The horizontal box's slot: TPaddedSlot padding and alignment plus a per-child size rule.
 */
#pragma once

#include "Components/PanelSlot.h"
#include "Components/SlateChildSize.h"

class UHorizontalBoxSlot : public TPaddedSlot<UPanelSlot>
{
	DECLARE_CLASS(UHorizontalBoxSlot, UPanelSlot)
public:
	UHorizontalBoxSlot() = default;

	/* Automatic here, although a default-constructed FSlateChildSize uses the Fill rule. */
	FSlateChildSize Size = FSlateChildSize(ESlateSizeRule::Automatic);

	void SetSize(FSlateChildSize InSize) { Size = InSize; }
	FSlateChildSize GetSize() const { return Size; }
};
