/*
 * A panel that pairs its children with UVerticalBoxSlot through the GetSlotClass override.
 */
#pragma once

#include "Components/VerticalBoxSlot.h"
#include "Components/PanelWidget.h"

class UVerticalBox : public UPanelWidget
{
	DECLARE_CLASS(UVerticalBox, UPanelWidget)
public:
	UVerticalBox() = default;
	virtual UClass* GetSlotClass() const override { return UVerticalBoxSlot::StaticClass(); }
};
