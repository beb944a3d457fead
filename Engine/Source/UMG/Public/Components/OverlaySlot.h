#pragma once

#include "Components/PanelSlot.h"

/** A layer of an overlay; new layers sit at the top left. */
class UOverlaySlot : public UPaddedPanelSlot
{
	DECLARE_CLASS(UOverlaySlot, UPaddedPanelSlot)
public:
	UOverlaySlot();
};
