/*
 * Describes a key plus the Shift, Ctrl, Alt and Command flags that must be held with it; two
 * chords are equal when all of these match.
 */
#pragma once

#include "InputCoreTypes.h"

/** A key with the modifier keys held with it. */
struct FInputChord
{
	FKey Key;
	bool bShift = false;
	bool bCtrl = false;
	bool bAlt = false;
	bool bCmd = false;

	FInputChord() = default;
	FInputChord(const FKey InKey)
		: Key(InKey)
	{
	}
	/* The two modifier-mask constructors differ only in argument order, and both decode the mask
	   with SetModifiers. */
	FInputChord(const FKey InKey, const EModifierKey::Type InModifierKeys)
		: Key(InKey)
	{
		SetModifiers(InModifierKeys);
	}
	FInputChord(const EModifierKey::Type InModifierKeys, const FKey InKey)
		: Key(InKey)
	{
		SetModifiers(InModifierKeys);
	}
	FInputChord(const FKey InKey, bool bInShift, bool bInCtrl, bool bInAlt, bool bInCmd)
		: Key(InKey), bShift(bInShift), bCtrl(bInCtrl), bAlt(bInAlt), bCmd(bInCmd)
	{
	}

	bool NeedsControl() const { return bCtrl; }
	bool NeedsAlt() const { return bAlt; }
	bool NeedsShift() const { return bShift; }
	bool NeedsCommand() const { return bCmd; }
	/* Rebuilds a mask from the four flags, the reverse of SetModifiers. */
	EModifierKey::Type GetModifierKeys() const { return EModifierKey::FromBools(bCtrl, bAlt, bShift, bCmd); }
	/* Validity depends on the key alone; modifiers without a valid key still make an invalid
	   chord. */
	bool IsValidChord() const { return Key.IsValid(); }
	/** "Ctrl+Shift+L". */
	FText GetInputText() const;

	bool operator==(const FInputChord& Other) const
	{
		return Key == Other.Key && bShift == Other.bShift && bCtrl == Other.bCtrl && bAlt == Other.bAlt && bCmd == Other.bCmd;
	}
	bool operator!=(const FInputChord& Other) const { return !(*this == Other); }

private:
	/* Each flag is one bit test, and all four are overwritten. For example, a mask of
	   Control|Shift sets bCtrl and bShift and clears bAlt and bCmd. */
	void SetModifiers(EModifierKey::Type InModifierKeys)
	{
		bCtrl = (InModifierKeys & EModifierKey::Control) != 0;
		bAlt = (InModifierKeys & EModifierKey::Alt) != 0;
		bShift = (InModifierKeys & EModifierKey::Shift) != 0;
		bCmd = (InModifierKeys & EModifierKey::Command) != 0;
	}
};

enum class EMultipleKeyBindingIndex : uint8
{
	Primary = 0,
	Secondary,
	/* Not a slot: its value, 2, counts Primary and Secondary. */
	NumChords,
};
