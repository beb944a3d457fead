#pragma once

#include "Components/PanelSlot.h"
#include "Components/SlateChildSize.h"

class UHorizontalBoxSlot : public UPaddedPanelSlot
{
	DECLARE_CLASS(UHorizontalBoxSlot, UPaddedPanelSlot)
public:
	UHorizontalBoxSlot() = default;

	FSlateChildSize Size = FSlateChildSize(ESlateSizeRule::Automatic);

	void SetSize(FSlateChildSize InSize) { Size = InSize; }
	FSlateChildSize GetSize() const { return Size; }
};
