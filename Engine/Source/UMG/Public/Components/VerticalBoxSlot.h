#pragma once

#include "Components/PanelSlot.h"
#include "Components/SlateChildSize.h"

class UVerticalBoxSlot : public UPaddedPanelSlot
{
	DECLARE_CLASS(UVerticalBoxSlot, UPaddedPanelSlot)
public:
	UVerticalBoxSlot() = default;

	FSlateChildSize Size = FSlateChildSize(ESlateSizeRule::Automatic);

	void SetSize(FSlateChildSize InSize) { Size = InSize; }
	FSlateChildSize GetSize() const { return Size; }
};
