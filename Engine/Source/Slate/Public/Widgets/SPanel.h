#pragma once

#include "Widgets/DeclarativeSyntaxSupport.h"

/** A widget with any number of slots. */
class SPanel : public SWidget
{
public:
	virtual void GetChildWidgets(TArray<TSharedRef<SWidget>>& OutChildren) const override;

	int32 NumSlots() const { return Slots.Num(); }
	const FSlateLayoutSlot& GetSlot(int32 Index) const { return *Slots[Index]; }
	/** Removes the slot holding the widget; its index, or INDEX_NONE when no slot holds it. */
	int32 RemoveSlot(const TSharedRef<SWidget>& SlotWidget);
	void ClearChildren() { Slots.Reset(); }

protected:
	FSlateLayoutSlot& AddSlotInternal(const FSlateLayoutSlot& InSlot);
	void AddSlots(const TArray<FSlateLayoutSlot>& InSlots);

	TArray<TSharedRef<FSlateLayoutSlot>> Slots;
};

#define SORVAN_PANEL_SLOT_API(SlotDefaults) \
	using FSlot = FSlateLayoutSlot; \
	static FSlot Slot() \
	{ \
		FSlot NewSlot; \
		(void)NewSlot SlotDefaults; \
		return NewSlot; \
	} \
	FSlot& AddSlot() \
	{ \
		return AddSlotInternal(Slot()); \
	}
