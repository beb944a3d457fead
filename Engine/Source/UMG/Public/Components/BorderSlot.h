#pragma once

#include "Components/PanelSlot.h"

/** The content of a border. */
class UBorderSlot : public UPaddedPanelSlot
{
	DECLARE_CLASS(UBorderSlot, UPaddedPanelSlot)
public:
	UBorderSlot();
};
