#pragma once

#include "Components/PanelSlot.h"

/** The content of a border. */
class UBorderSlot : public TPaddedSlot<UPanelSlot>
{
	DECLARE_CLASS(UBorderSlot, UPanelSlot)
public:
	UBorderSlot();
};
