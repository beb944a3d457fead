#pragma once

#include "Components/PanelWidget.h"
#include "Templates/Function.h"
#include "Templates/SubclassOf.h"

/** The widgets of a user widget: one root widget and the panels' children below it. */
class UWidgetTree : public UObject
{
	DECLARE_CLASS(UWidgetTree, UObject)
public:
	UWidgetTree() = default;

	UWidget* RootWidget = nullptr;
	/** Content this tree gives to the named slots of a parent user widget, by slot name. */
	TMap<FName, TObjectPtr<UWidget>> NamedSlotBindings;

	/** A new widget outered to the tree, not attached anywhere; NAME_None gives "<Class>_<N>". */
	UWidget* ConstructWidget(TSubclassOf<UWidget> WidgetClass, FName WidgetName = NAME_None);
	template <typename T>
	T* ConstructWidget(TSubclassOf<UWidget> WidgetClass = T::StaticClass(), FName WidgetName = NAME_None)
	{
		return Cast<T>(ConstructWidget(WidgetClass, WidgetName));
	}
	/** The tree's widget of that name (letter case ignored), attached or not. */
	UWidget* FindWidget(const FName& Name) const;
	/** Detaches a widget from its parent (or clears the root); false when it was neither. */
	bool RemoveWidget(UWidget* Widget);
	/** The panel holding Widget and its index there; null (and INDEX_NONE) for none. */
	static UPanelWidget* FindWidgetParent(UWidget* Widget, int32& OutChildIndex);
	/** Every widget ForEachWidget visits. */
	void GetAllWidgets(TArray<UWidget*>& Widgets) const;
	/** The root and its descendants through panels, then the named-slot contents with theirs. */
	void ForEachWidget(TFunctionRef<void(UWidget*)> Predicate) const;
	static void ForWidgetAndChildren(UWidget* Widget, TFunctionRef<void(UWidget*)> Predicate);
	/**
	 * After a load: empties each slot whose content is its own panel or a panel around it (a file
	 * that closes a loop) and names that as a loss; every walk down the tree relies on its end.
	 */
	void BreakContentLoops();
};
