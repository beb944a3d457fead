#pragma once

#include "Components/PanelSlot.h"
#include "UObject/ObjectPtr.h"

/** A widget that holds children, each in a slot of the panel's slot class. */
class UPanelWidget : public UWidget
{
	DECLARE_CLASS(UPanelWidget, UWidget)
public:
	UPanelWidget();

	int32 GetChildrenCount() const { return Slots.Num(); }
	UWidget* GetChildAt(int32 Index) const;
	int32 GetChildIndex(const UWidget* Content) const;
	bool HasChild(const UWidget* Content) const { return GetChildIndex(Content) != INDEX_NONE; }
	TArray<UWidget*> GetAllChildren() const;
	/** Appends Content (taking it from its previous parent); null, changing nothing, when the panel is full. */
	UPanelSlot* AddChild(UWidget* Content);
	/** Inserts Content at Index (clamped to the children); null when the panel is full. */
	UPanelSlot* InsertChildAt(int32 Index, UWidget* Content);
	bool RemoveChildAt(int32 Index);
	bool RemoveChild(UWidget* Content);
	void ClearChildren();
	void ShiftChild(int32 Index, UWidget* Child);
	bool CanHaveMultipleChildren() const { return bCanHaveMultipleChildren; }
	/** True when the panel takes several children or is still empty. */
	bool CanAddMoreChildren() const { return CanHaveMultipleChildren() || GetChildrenCount() == 0; }
	const TArray<TObjectPtr<UPanelSlot>>& GetSlots() const { return Slots; }

	virtual UClass* GetSlotClass() const { return UPanelSlot::StaticClass(); }

protected:
	TArray<TObjectPtr<UPanelSlot>> Slots;
	bool bCanHaveMultipleChildren = true;
};

/** A panel with a single child (borders, buttons, size boxes, ...). */
class UContentWidget : public UPanelWidget
{
	DECLARE_CLASS(UContentWidget, UPanelWidget)
public:
	UContentWidget();

	UWidget* GetContent() const { return GetChildAt(0); }
	/** Replaces the current content. */
	UPanelSlot* SetContent(UWidget* Content);
	UPanelSlot* GetContentSlot() const { return Slots.Num() > 0 ? Slots[0] : nullptr; }
};
