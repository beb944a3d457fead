/*
 * Declares a button content widget and its padded slot type. The button holds colours, a focusable
 * flag and five multicast delegates, for click, press, release, hover and unhover, and
 * GetSlotClass makes its child's slot a UButtonSlot.
 */
#pragma once

#include "Components/PanelWidget.h"
#include "UObject/ScriptDelegates.h"

class UButtonSlot : public TPaddedSlot<UPanelSlot>
{
	DECLARE_CLASS(UButtonSlot, UPanelSlot)
public:
	UButtonSlot();
};

/** A clickable area around one child. */
class UButton : public UContentWidget
{
	DECLARE_CLASS(UButton, UContentWidget)
public:
	UButton() = default;

	FLinearColor ColorAndOpacity = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
	FLinearColor BackgroundColor = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
	bool IsFocusable = true;
	FMulticastScriptDelegate OnClicked;
	FMulticastScriptDelegate OnPressed;
	FMulticastScriptDelegate OnReleased;
	FMulticastScriptDelegate OnHovered;
	FMulticastScriptDelegate OnUnhovered;

	virtual UClass* GetSlotClass() const override { return UButtonSlot::StaticClass(); }
};
