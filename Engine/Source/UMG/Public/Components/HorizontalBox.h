/*
 * A panel that pairs its children with UHorizontalBoxSlot through the GetSlotClass override.
 */
#pragma once

#include "Components/HorizontalBoxSlot.h"
#include "Components/PanelWidget.h"

class UHorizontalBox : public UPanelWidget
{
	DECLARE_CLASS(UHorizontalBox, UPanelWidget)
public:
	UHorizontalBox() = default;
	virtual UClass* GetSlotClass() const override { return UHorizontalBoxSlot::StaticClass(); }
};
