/*
 * Provides test helpers that search a widget tree. CollectWidgets flattens the tree depth-first,
 * each parent before its children. Every finder except FindAncestorOfType works over that list, so
 * "first" means first in that order. FindButtonByText pairs a text match with an upward search for
 * an enclosing button. DumpTree renders the tree as indented text, and ExecuteMenuEntry runs a
 * registered menu entry by name.
 */
#include "Framework/Testing/SlateTestDriver.h"

#include "ToolMenus.h"
#include "Widgets/Input/SButton.h"

namespace
{
	// Pre-order: the widget first, then each child subtree in GetChildWidgets order. Hidden and
	// disabled widgets are included.
	void Collect(const TSharedRef<SWidget>& Widget, TArray<TSharedRef<SWidget>>& Out)
	{
		Out.Add(Widget);
		TArray<TSharedRef<SWidget>> Children;
		Widget->GetChildWidgets(Children);
		for (const TSharedRef<SWidget>& Child : Children)
		{
			Collect(Child, Out);
		}
	}

	template <typename PredicateType>
	TSharedPtr<SWidget> FindFirst(const TSharedRef<SWidget>& Root, PredicateType Predicate)
	{
		// The whole tree is flattened before the predicate is tested, even when the root itself
		// matches.
		for (const TSharedRef<SWidget>& Widget : SlateTesting::CollectWidgets(Root))
		{
			if (Predicate(*Widget))
			{
				return Widget;
			}
		}
		return nullptr;
	}

	void Dump(const TSharedRef<SWidget>& Widget, int32 Depth, FString& Out)
	{
		// Indents two spaces per level, e.g. depth 2 gives four spaces.
		Out += FString::ChrN(Depth * 2, TEXT(' '));
		Out += Widget->GetTypeAsString();
		if (!Widget->GetTag().IsNone())
		{
			Out += FString::Printf(TEXT(" [%s]"), *Widget->GetTag().ToString());
		}
		const FString Text = Widget->GetReadableText();
		if (!Text.IsEmpty())
		{
			Out += FString::Printf(TEXT(" \"%s\""), *Text);
		}
		// Visibility is printed only when the widget is not visible, and disabled widgets are
		// marked as such.
		if (!Widget->GetVisibility().IsVisible())
		{
			Out += FString::Printf(TEXT(" (%s)"), Widget->GetVisibility().ToString());
		}
		if (!Widget->IsEnabled())
		{
			Out += TEXT(" (disabled)");
		}
		Out += TEXT("\n");
		TArray<TSharedRef<SWidget>> Children;
		Widget->GetChildWidgets(Children);
		for (const TSharedRef<SWidget>& Child : Children)
		{
			Dump(Child, Depth + 1, Out);
		}
	}
}

TArray<TSharedRef<SWidget>> SlateTesting::CollectWidgets(const TSharedRef<SWidget>& Root)
{
	TArray<TSharedRef<SWidget>> Widgets;
	Collect(Root, Widgets);
	return Widgets;
}

TSharedPtr<SWidget> SlateTesting::FindWidgetByType(const TSharedRef<SWidget>& Root, const FName Type)
{
	return FindFirst(Root, [Type](const SWidget& Widget) { return Widget.GetType() == Type; });
}

TArray<TSharedRef<SWidget>> SlateTesting::FindAllWidgetsByType(const TSharedRef<SWidget>& Root, const FName Type)
{
	TArray<TSharedRef<SWidget>> Found = CollectWidgets(Root);
	// Filtering keeps the pre-order of the collected list.
	Found.RemoveAll([Type](const TSharedRef<SWidget>& Widget) { return Widget->GetType() != Type; });
	return Found;
}

TSharedPtr<SWidget> SlateTesting::FindWidgetByText(const TSharedRef<SWidget>& Root, const FString& Text)
{
	// The whole readable text must match exactly, case included.
	return FindFirst(Root, [&Text](const SWidget& Widget) { return Widget.GetReadableText().Equals(Text, ESearchCase::CaseSensitive); });
}

TSharedPtr<SWidget> SlateTesting::FindWidgetByTag(const TSharedRef<SWidget>& Root, const FName Tag)
{
	// A None tag never matches, so untagged widgets cannot be found by searching for None.
	return FindFirst(Root, [Tag](const SWidget& Widget) { return !Tag.IsNone() && Widget.GetTag() == Tag; });
}

TSharedPtr<SWidget> SlateTesting::FindAncestorOfType(const TSharedRef<SWidget>& Widget, const FName Type)
{
	// The search starts at the widget itself, so a widget of the given type is its own match.
	for (TSharedPtr<SWidget> Current = Widget; Current.IsValid(); Current = Current->GetParentWidget())
	{
		if (Current->GetType() == Type)
		{
			return Current;
		}
	}
	return nullptr;
}

TSharedPtr<SButton> SlateTesting::FindButtonByText(const TSharedRef<SWidget>& Root, const FString& Text)
{
	const FName ButtonType(SButton::FArguments::GetWidgetTypeName());
	// The text usually sits in a text widget inside the button. A text match with no button above
	// it is skipped, and the search continues in pre-order.
	for (const TSharedRef<SWidget>& Widget : CollectWidgets(Root))
	{
		if (!Widget->GetReadableText().Equals(Text, ESearchCase::CaseSensitive))
		{
			continue;
		}
		if (const TSharedPtr<SWidget> Button = FindAncestorOfType(Widget, ButtonType))
		{
			// The static cast relies on every widget carrying SButton's type name being an
			// SButton.
			return StaticCastSharedPtr<SButton>(Button);
		}
	}
	return nullptr;
}

FString SlateTesting::DumpTree(const TSharedRef<SWidget>& Root)
{
	FString Out;
	Dump(Root, 0, Out);
	return Out;
}

bool SlateTesting::ExecuteMenuEntry(const FName MenuName, const FName EntryName, const FToolMenuContext& Context)
{
	UToolMenu* Menu = UToolMenus::Get()->FindMenu(MenuName);
	const FToolMenuEntry* Entry = Menu != nullptr ? Menu->FindEntry(EntryName) : nullptr;
	// Returns false when the menu or the entry is missing, or when Execute reports failure.
	return Entry != nullptr && Entry->Execute(Context);
}
