/*
 * Panel widgets and the slot classes that go with them. Each panel overrides GetSlotClass to
 * return its own slot class. Slot classes with no members of their own still exist as distinct
 * types, carrying only TPaddedSlot's padding and alignment. USizeBox, UScaleBox and UCheckBox take
 * the single-child base UContentWidget, while the grids, scroll box, wrap box and switcher take
 * several children.
 */
#pragma once

#include "Components/PanelWidget.h"
#include "Components/GridSlot.h"

/** Children in rows and columns of varying size. */
class UGridPanel : public UPanelWidget
{
	DECLARE_CLASS(UGridPanel, UPanelWidget)
public:
	UGridPanel() = default;
	virtual UClass* GetSlotClass() const override { return UGridSlot::StaticClass(); }
};

/** Children in equally sized cells. */
class UUniformGridPanel : public UPanelWidget
{
	DECLARE_CLASS(UUniformGridPanel, UPanelWidget)
public:
	UUniformGridPanel() = default;

	FMargin SlotPadding;
	float MinDesiredSlotWidth = 0.0f;
	float MinDesiredSlotHeight = 0.0f;

	virtual UClass* GetSlotClass() const override { return UUniformGridSlot::StaticClass(); }
};

class USizeBoxSlot : public TPaddedSlot<UPanelSlot>
{
	DECLARE_CLASS(USizeBoxSlot, UPanelSlot)
public:
	USizeBoxSlot() = default;
};

/** Forces its one child to a width and/or height. */
class USizeBox : public UContentWidget
{
	DECLARE_CLASS(USizeBox, UContentWidget)
public:
	USizeBox() = default;

	float WidthOverride = 0.0f;
	float HeightOverride = 0.0f;
	float MinDesiredWidth = 0.0f;
	float MinDesiredHeight = 0.0f;
	/* Each bOverride_ flag pairs with the float of the same suffix above; all four start false, so
	   the floats' zero defaults are stored but marked as not set. */
	bool bOverride_WidthOverride = false;
	bool bOverride_HeightOverride = false;
	bool bOverride_MinDesiredWidth = false;
	bool bOverride_MinDesiredHeight = false;

	virtual UClass* GetSlotClass() const override { return USizeBoxSlot::StaticClass(); }
};

class UScaleBoxSlot : public TPaddedSlot<UPanelSlot>
{
	DECLARE_CLASS(UScaleBoxSlot, UPanelSlot)
public:
	UScaleBoxSlot() = default;
};

/** Scales its one child to fit. */
class UScaleBox : public UContentWidget
{
	DECLARE_CLASS(UScaleBox, UContentWidget)
public:
	UScaleBox() = default;

	float UserSpecifiedScale = 1.0f;
	bool IgnoreInheritedScale = false;

	virtual UClass* GetSlotClass() const override { return UScaleBoxSlot::StaticClass(); }
};

class UScrollBoxSlot : public TPaddedSlot<UPanelSlot>
{
	DECLARE_CLASS(UScrollBoxSlot, UPanelSlot)
public:
	UScrollBoxSlot() = default;
};

/** A scrolling list of children. */
class UScrollBox : public UPanelWidget
{
	DECLARE_CLASS(UScrollBox, UPanelWidget)
public:
	UScrollBox() = default;

	bool AlwaysShowScrollbar = false;
	float WheelScrollMultiplier = 1.0f;

	virtual UClass* GetSlotClass() const override { return UScrollBoxSlot::StaticClass(); }
};

class UWrapBoxSlot : public TPaddedSlot<UPanelSlot>
{
	DECLARE_CLASS(UWrapBoxSlot, UPanelSlot)
public:
	UWrapBoxSlot() = default;

	bool bFillEmptySpace = false;
};

/** Lays children out in a row that wraps. */
class UWrapBox : public UPanelWidget
{
	DECLARE_CLASS(UWrapBox, UPanelWidget)
public:
	UWrapBox() = default;

	FVector2D InnerSlotPadding = FVector2D(0.0, 0.0);
	float WrapSize = 500.0f;
	bool bExplicitWrapSize = false;

	virtual UClass* GetSlotClass() const override { return UWrapBoxSlot::StaticClass(); }
};

class UWidgetSwitcherSlot : public TPaddedSlot<UPanelSlot>
{
	DECLARE_CLASS(UWidgetSwitcherSlot, UPanelSlot)
public:
	UWidgetSwitcherSlot() = default;
};

/** Shows one of its children at a time. */
class UWidgetSwitcher : public UPanelWidget
{
	DECLARE_CLASS(UWidgetSwitcher, UPanelWidget)
public:
	UWidgetSwitcher() = default;

	/* An index into the switcher's children as GetChildAt counts them, so 0 is the first slot;
	   this class does not check it against GetChildrenCount. */
	int32 ActiveWidgetIndex = 0;

	virtual UClass* GetSlotClass() const override { return UWidgetSwitcherSlot::StaticClass(); }
};

DECLARE_ENUM(ECheckBoxState)

/** A check box; it may hold one child as its label. */
class UCheckBox : public UContentWidget
{
	/* Any label is the single content child; neither this class nor UContentWidget overrides
	   GetSlotClass, so its slot is of the UPanelSlot base class. */
	DECLARE_CLASS(UCheckBox, UContentWidget)
public:
	UCheckBox() = default;

	ECheckBoxState CheckedState = ECheckBoxState::Unchecked;
	bool IsFocusable = true;
	FMulticastScriptDelegate OnCheckStateChanged;
};
