/*
 * UBorder is a content widget with brush and content colours and padding, and GetSlotClass makes
 * its child's slot a UBorderSlot.
 */
#pragma once

#include "Components/BorderSlot.h"
#include "Components/PanelWidget.h"

/** A background around one child. */
class UBorder : public UContentWidget
{
	DECLARE_CLASS(UBorder, UContentWidget)
public:
	UBorder() = default;

	FLinearColor BrushColor = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
	FLinearColor ContentColorAndOpacity = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
	FMargin Padding = FMargin(4.0f, 2.0f);

	virtual UClass* GetSlotClass() const override { return UBorderSlot::StaticClass(); }
};
