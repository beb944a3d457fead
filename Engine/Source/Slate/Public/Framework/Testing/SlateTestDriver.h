#pragma once

#include "Widgets/SWidget.h"

class SButton;
struct FToolMenuContext;

/** Finding widgets in a tree and pressing them, as a user would, for tests and scripted hosts. */
namespace SlateTesting
{
	/** The root and every widget below it, depth first, parents before children. */
	TArray<TSharedRef<SWidget>> CollectWidgets(const TSharedRef<SWidget>& Root);
	/** The first widget made as Type ("SButton"), or null. */
	TSharedPtr<SWidget> FindWidgetByType(const TSharedRef<SWidget>& Root, const FName Type);
	TArray<TSharedRef<SWidget>> FindAllWidgetsByType(const TSharedRef<SWidget>& Root, const FName Type);
	/** The first widget whose own text (GetReadableText) equals Text exactly. */
	TSharedPtr<SWidget> FindWidgetByText(const TSharedRef<SWidget>& Root, const FString& Text);
	TSharedPtr<SWidget> FindWidgetByTag(const TSharedRef<SWidget>& Root, const FName Tag);
	/** The widget itself or its nearest ancestor made as Type. */
	TSharedPtr<SWidget> FindAncestorOfType(const TSharedRef<SWidget>& Widget, const FName Type);
	/** The button labelled Text, directly or by a text block inside it. */
	TSharedPtr<SButton> FindButtonByText(const TSharedRef<SWidget>& Root, const FString& Text);
	/** One line per widget, indented by depth: type, tag and text. */
	FString DumpTree(const TSharedRef<SWidget>& Root);

	template <typename WidgetType>
	TSharedPtr<WidgetType> FindWidget(const TSharedRef<SWidget>& Root)
	{
		return StaticCastSharedPtr<WidgetType>(FindWidgetByType(Root, FName(WidgetType::FArguments::GetWidgetTypeName())));
	}

	template <typename WidgetType>
	TArray<TSharedRef<WidgetType>> FindAllWidgets(const TSharedRef<SWidget>& Root)
	{
		TArray<TSharedRef<WidgetType>> Result;
		for (const TSharedRef<SWidget>& Widget : FindAllWidgetsByType(Root, FName(WidgetType::FArguments::GetWidgetTypeName())))
		{
			Result.Add(StaticCastSharedRef<WidgetType>(Widget));
		}
		return Result;
	}

	/** Presses the entry of a menu as a user would (see FToolMenuEntry::Execute); false when there is no such entry or nothing ran. */
	bool ExecuteMenuEntry(const FName MenuName, const FName EntryName, const FToolMenuContext& Context);
}
