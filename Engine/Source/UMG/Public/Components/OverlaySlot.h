#pragma once

#include "Components/PanelSlot.h"

/** A layer of an overlay; new layers sit at the top left. */
class UOverlaySlot : public TPaddedSlot<UPanelSlot>
{
	DECLARE_CLASS(UOverlaySlot, UPanelSlot)
public:
	UOverlaySlot();
};
