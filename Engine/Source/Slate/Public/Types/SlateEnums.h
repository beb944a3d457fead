/*
 * Shared enumerations for alignment, text commit and justification, check state, menu action
 * kinds, window sizing and orientation, plus EVisibility, a one-byte value type that is compared
 * by its stored value.
 */
#pragma once

#include "CoreTypes.h"

enum EHorizontalAlignment : uint8
{
	HAlign_Fill,
	HAlign_Left,
	HAlign_Center,
	HAlign_Right,
};

enum EVerticalAlignment : uint8
{
	VAlign_Fill,
	VAlign_Top,
	VAlign_Center,
	VAlign_Bottom,
};

namespace ETextCommit
{
	enum Type : uint8
	{
		Default,
		OnEnter,
		OnUserMovedFocus,
		OnCleared,
	};
}

namespace ETextJustify
{
	enum Type : uint8
	{
		Left,
		Center,
		Right,
	};
}

enum class ECheckBoxState : uint8
{
	Unchecked,
	Checked,
	Undetermined,
};

enum class EUserInterfaceActionType : uint8
{
	None,
	Button,
	ToggleButton,
	RadioButton,
	Check,
	CollapsedButton,
};

enum class ESizingRule : uint8
{
	FixedSize,
	Autosized,
	UserSized,
};

enum EOrientation : uint8
{
	Orient_Horizontal,
	Orient_Vertical,
};

/** Whether a widget takes space, shows and answers the pointer. */
struct EVisibility
{
	static const EVisibility Visible;
	static const EVisibility Collapsed;
	static const EVisibility Hidden;
	static const EVisibility HitTestInvisible;
	static const EVisibility SelfHitTestInvisible;

	/* Value 0 is VisibleValue in the private enum below, so a default-constructed EVisibility is
	   the visible state. */
	constexpr EVisibility()
		: Value(0)
	{
	}

	bool operator==(const EVisibility& Other) const { return Value == Other.Value; }
	bool operator!=(const EVisibility& Other) const { return Value != Other.Value; }

	/** Shown (not collapsed, not hidden). */
	bool IsVisible() const { return Value != CollapsedValue && Value != HiddenValue; }
	const TCHAR* ToString() const;

private:
	enum : uint8
	{
		/* The order sets the stored bytes; VisibleValue must stay first because the default
		   constructor stores 0. */
		VisibleValue,
		CollapsedValue,
		HiddenValue,
		HitTestInvisibleValue,
		SelfHitTestInvisibleValue,
	};

	/* Private, so code outside the struct cannot make one from a raw byte; it gets values through
	   the static members or the default constructor. */
	explicit constexpr EVisibility(uint8 InValue)
		: Value(InValue)
	{
	}

	uint8 Value;
};
