#pragma once

#include "Components/CanvasPanelSlot.h"
#include "Components/PanelWidget.h"
#include "Templates/Casts.h"

/** Places children at positions and sizes, anchored to the canvas. */
class UCanvasPanel : public UPanelWidget
{
	DECLARE_CLASS(UCanvasPanel, UPanelWidget)
public:
	UCanvasPanel() = default;
	UCanvasPanelSlot* AddChildToCanvas(UWidget* Content) { return Cast<UCanvasPanelSlot>(AddChild(Content)); }
	virtual UClass* GetSlotClass() const override { return UCanvasPanelSlot::StaticClass(); }
};
