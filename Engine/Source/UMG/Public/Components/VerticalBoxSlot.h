/*
 * The vertical box's slot: TPaddedSlot padding and alignment plus a per-child size rule.
 */
#pragma once

#include "Components/PanelSlot.h"
#include "Components/SlateChildSize.h"

class UVerticalBoxSlot : public TPaddedSlot<UPanelSlot>
{
	DECLARE_CLASS(UVerticalBoxSlot, UPanelSlot)
public:
	UVerticalBoxSlot() = default;

	/* Automatic here, while a default-constructed FSlateChildSize uses Fill. */
	FSlateChildSize Size = FSlateChildSize(ESlateSizeRule::Automatic);

	void SetSize(FSlateChildSize InSize) { Size = InSize; }
	FSlateChildSize GetSize() const { return Size; }
};
