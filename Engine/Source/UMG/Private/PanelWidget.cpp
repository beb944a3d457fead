/*
 * Implements how UMG panels own their children through slot objects. Each child is wrapped in a
 * UPanelSlot that the panel creates; the slot points to both the panel and the child, and the
 * child points back to its slot. Inserting first detaches the child from any earlier parent.
 * Removing breaks both links, then moves the slot to the transient package and marks it as
 * garbage. Content widgets use the same list but clear it on every SetContent, and canvas slots
 * store position and size in their layout offsets.
 */
#include "Components/CanvasPanel.h"
#include "Components/PanelWidget.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

UPanelWidget* UWidget::GetParent() const
{
	// A widget that is not in any panel has no slot, so it has no parent.
	return Slot ? Slot->Parent : nullptr;
}

bool UWidget::RemoveFromParent()
{
	UPanelWidget* Parent = GetParent();
	// Returns false for a widget with no parent; otherwise returns whatever the panel's
	// RemoveChild reports.
	return Parent ? Parent->RemoveChild(this) : false;
}

UPanelWidget::UPanelWidget()
{
	// Layout panels are rarely read from graphs; the single-child widgets (buttons, borders) are.
	bIsVariable = false;
}

UContentWidget::UContentWidget()
{
	bCanHaveMultipleChildren = false;
	// Runs after the base constructor, so content widgets end up as variables while plain panels
	// do not.
	bIsVariable = true;
}

UWidget* UPanelWidget::GetChildAt(int32 Index) const
{
	// Returns null both for an out-of-range index and for an empty slot entry.
	return Slots.IsValidIndex(Index) && Slots[Index] ? Slots[Index]->Content : nullptr;
}

int32 UPanelWidget::GetChildIndex(const UWidget* Content) const
{
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		if (Slots[Index] && Slots[Index]->Content == Content)
		{
			return Index;
		}
	}
	// A null Content matches the first slot whose content is null.
	return INDEX_NONE;
}

TArray<UWidget*> UPanelWidget::GetAllChildren() const
{
	TArray<UWidget*> Children;
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		// Adds one entry per slot, null for empty ones, so the array length always equals
		// Slots.Num().
		Children.Add(GetChildAt(Index));
	}
	return Children;
}

UPanelSlot* UPanelWidget::AddChild(UWidget* Content)
{
	return InsertChildAt(Slots.Num(), Content);
}

UPanelSlot* UPanelWidget::InsertChildAt(int32 Index, UWidget* Content)
{
	if (Content == nullptr || !CanAddMoreChildren())
	{
		return nullptr;
	}
	// Runs before the index is clamped, because detaching from this same panel shrinks Slots: with
	// three slots and the child at 0, inserting at 2 leaves two slots, clamp(2, 0, 2) gives 2, and
	// the child goes to the end.
	Content->RemoveFromParent();
	UPanelSlot* NewSlot = NewObject<UPanelSlot>(this, GetSlotClass(), NAME_None, RF_Transactional);
	NewSlot->Content = Content;
	NewSlot->Parent = this;
	Content->Slot = NewSlot;
	// Out-of-range indices are clamped: -5 becomes 0, and 10 in a three-slot panel becomes 3, the
	// end.
	Slots.Insert(NewSlot, FMath::Clamp(Index, 0, Slots.Num()));
	return NewSlot;
}

bool UPanelWidget::RemoveChildAt(int32 Index)
{
	if (!Slots.IsValidIndex(Index))
	{
		return false;
	}
	UPanelSlot* OldSlot = Slots[Index];
	Slots.RemoveAt(Index);
	if (OldSlot)
	{
		// Recorded as it still holds its child: the panel's record does not include its slots.
		OldSlot->Modify();
		// Cleared only while the child still points at this slot, so a child already placed in
		// another slot keeps that newer link.
		if (OldSlot->Content && OldSlot->Content->Slot == OldSlot)
		{
			OldSlot->Content->Slot = nullptr;
		}
		OldSlot->Parent = nullptr;
		OldSlot->Content = nullptr;
		// The slot is gone with its child; undo brings it back from the transaction's records.
		OldSlot->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors | REN_DoNotDirty);
		OldSlot->MarkAsGarbage();
	}
	return true;
}

bool UPanelWidget::RemoveChild(UWidget* Content)
{
	// INDEX_NONE from GetChildIndex fails the index check, so removing an absent child returns
	// false.
	return RemoveChildAt(GetChildIndex(Content));
}

void UPanelWidget::ClearChildren()
{
	while (Slots.Num() > 0)
	{
		// Removes from the end so that no remaining slots shift; each call succeeds, so the loop
		// always ends.
		RemoveChildAt(Slots.Num() - 1);
	}
}

void UPanelWidget::ShiftChild(int32 Index, UWidget* Child)
{
	const int32 Current = GetChildIndex(Child);
	if (Current == INDEX_NONE)
	{
		return;
	}
	UPanelSlot* Moving = Slots[Current];
	Slots.RemoveAt(Current);
	// The clamp runs on the shortened list: with four slots, moving the child at 1 to index 3
	// leaves three slots, clamp(3, 0, 3) gives 3, and the child goes to the end. The slot's Parent
	// and Content are left unchanged.
	Slots.Insert(Moving, FMath::Clamp(Index, 0, Slots.Num()));
}

UPanelSlot* UContentWidget::SetContent(UWidget* Content)
{
	ClearChildren();
	// A null Content leaves the panel empty and returns null.
	return AddChild(Content);
}

void UCanvasPanelSlot::SetPosition(FVector2D InPosition)
{
	// Position goes to Left and Top, narrowed from double to float; SetSize uses Right and Bottom
	// for width and height.
	LayoutData.Offsets.Left = (float)InPosition.X;
	LayoutData.Offsets.Top = (float)InPosition.Y;
}

void UCanvasPanelSlot::SetSize(FVector2D InSize)
{
	LayoutData.Offsets.Right = (float)InSize.X;
	LayoutData.Offsets.Bottom = (float)InSize.Y;
}
