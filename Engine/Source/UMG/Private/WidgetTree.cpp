/*
 * Implements the widget tree's construction, lookup, removal and traversal. Traversal is
 * depth-first, with each widget visited before its children: first the root, then each named-slot
 * content, descending only through panels. New widgets are outered to the tree but not attached,
 * and FindWidget falls back to an outer lookup to reach them. BreakContentLoops passes the root
 * and named-slot contents to ReferenceLoops, together with a callback that lists each panel slot's
 * content and can clear it.
 */
#include "Blueprint/WidgetTree.h"
#include "Components/NamedSlot.h"
#include "Templates/Casts.h"
#include "UObject/ReferenceLoops.h"
#include "UObject/UObjectGlobals.h"

UWidget* UWidgetTree::ConstructWidget(TSubclassOf<UWidget> WidgetClass, FName WidgetName)
{
	UClass* Class = WidgetClass.Get();
	// Null, abstract or non-widget classes yield null instead of a widget.
	if (Class == nullptr || Class->HasAnyClassFlags(CLASS_Abstract) || !Class->IsChildOf(UWidget::StaticClass()))
	{
		return nullptr;
	}
	return NewObject<UWidget>(this, Class, WidgetName, RF_Transactional);
}

UWidget* UWidgetTree::FindWidget(const FName& Name) const
{
	if (Name.IsNone())
	{
		return nullptr;
	}
	UWidget* Found = nullptr;
	// ForEachWidget cannot stop early, so the walk continues, but only the first match in visit
	// order is kept.
	ForEachWidget([&Found, &Name](UWidget* Widget)
	{
		if (Found == nullptr && Widget->GetFName() == Name)
		{
			Found = Widget;
		}
	});
	if (Found == nullptr)
	{
		// Widgets made here but not attached yet are the tree's too.
		Found = Cast<UWidget>(StaticFindObjectFast(UWidget::StaticClass(), const_cast<UWidgetTree*>(this), Name));
		// Objects marked as garbage are not returned, even when they are still outered to the
		// tree.
		Found = Found && !Found->IsGarbage() ? Found : nullptr;
	}
	return Found;
}

bool UWidgetTree::RemoveWidget(UWidget* Widget)
{
	if (Widget == nullptr)
	{
		return false;
	}
	// The root has no parent panel, so detaching it means clearing the pointer.
	if (Widget == RootWidget)
	{
		RootWidget = nullptr;
		return true;
	}
	return Widget->RemoveFromParent();
}

UPanelWidget* UWidgetTree::FindWidgetParent(UWidget* Widget, int32& OutChildIndex)
{
	UPanelWidget* Parent = Widget ? Widget->GetParent() : nullptr;
	OutChildIndex = Parent ? Parent->GetChildIndex(Widget) : INDEX_NONE;
	return Parent;
}

void UWidgetTree::GetAllWidgets(TArray<UWidget*>& Widgets) const
{
	ForEachWidget([&Widgets](UWidget* Widget) { Widgets.Add(Widget); });
}

void UWidgetTree::ForEachWidget(TFunctionRef<void(UWidget*)> Predicate) const
{
	if (RootWidget)
	{
		Predicate(RootWidget);
		ForWidgetAndChildren(RootWidget, Predicate);
	}
	for (const TPair<FName, TObjectPtr<UWidget>>& Binding : NamedSlotBindings)
	{
		if (UWidget* Content = Binding.Value)
		{
			Predicate(Content);
			ForWidgetAndChildren(Content, Predicate);
		}
	}
}

void UWidgetTree::ForWidgetAndChildren(UWidget* Widget, TFunctionRef<void(UWidget*)> Predicate)
{
	UPanelWidget* Panel = Cast<UPanelWidget>(Widget);
	if (Panel == nullptr)
	{
		return;
	}
	// The child count is read again on each pass, and null children are skipped. Widget itself is
	// never passed to Predicate; callers visit it themselves first.
	for (int32 Index = 0; Index < Panel->GetChildrenCount(); ++Index)
	{
		if (UWidget* Child = Panel->GetChildAt(Index))
		{
			Predicate(Child);
			ForWidgetAndChildren(Child, Predicate);
		}
	}
}

void UWidgetTree::BreakContentLoops()
{
	// A null root is still added to the list; the named-slot contents follow it.
	TArray<UObject*> Roots = {RootWidget};
	for (const TPair<FName, TObjectPtr<UWidget>>& Binding : NamedSlotBindings)
	{
		Roots.Add(Binding.Value);
	}
	ReferenceLoops::BreakTreeLoops(Roots, TEXT("content"), [](UObject* Object, TArray<ReferenceLoops::FTreeReference>& Out) {
		if (const UPanelWidget* Panel = Cast<UPanelWidget>(Object))
		{
			for (UPanelSlot* Slot : Panel->GetSlots())
			{
				if (Slot)
				{
					// Each entry gives the slot, the content it points at, and a way to clear that
					// reference if the loop checker decides to cut it.
					Out.Add({Slot, Slot->Content, [Slot]() { Slot->Content = nullptr; }});
				}
			}
		}
	});
}
