#pragma once

#include "Components/OverlaySlot.h"
#include "Components/PanelWidget.h"

/** Stacks its children on top of each other. */
class UOverlay : public UPanelWidget
{
	DECLARE_CLASS(UOverlay, UPanelWidget)
public:
	UOverlay() = default;
	virtual UClass* GetSlotClass() const override { return UOverlaySlot::StaticClass(); }
};
