/*
 * Builds the tree that tab menus are drawn from. Each item holds its children by shared reference
 * and its parent only weakly, so ownership runs downward and no reference cycle forms. Groups come
 * from NewGroup or AddGroup because the constructor is protected, and tab spawner entries are
 * items too.
 */
#pragma once

#include "CoreMinimal.h"
#include "Textures/SlateIcon.h"

/** A group of tab entries in the editor's menus, or (as a tab spawner entry) one entry. */
class FWorkspaceItem : public TSharedFromThis<FWorkspaceItem>
{
public:
	virtual ~FWorkspaceItem() = default;

	static TSharedRef<FWorkspaceItem> NewGroup(const FText& DisplayName, const FSlateIcon& Icon = FSlateIcon(), const bool bSortChildren = false);

	TSharedRef<FWorkspaceItem> AddGroup(const FText& InDisplayName, const FSlateIcon& InIcon = FSlateIcon(), const bool InSortChildren = false);
	void AddItem(const TSharedRef<FWorkspaceItem>& ItemToAdd);
	void RemoveItem(const TSharedRef<FWorkspaceItem>& ItemToRemove);
	void ClearItems() { ChildItems.Reset(); }

	const FText& GetDisplayName() const { return DisplayName; }
	const FText& GetTooltipText() const { return TooltipText; }
	const FSlateIcon& GetIcon() const { return Icon; }
	const TArray<TSharedRef<FWorkspaceItem>>& GetChildItems() const { return ChildItems; }
	TSharedPtr<FWorkspaceItem> GetParent() const { return ParentItem.Pin(); }

protected:
	FWorkspaceItem(const FText& InDisplayName, const FSlateIcon& InIcon, const bool bInSortChildren)
		: DisplayName(InDisplayName), Icon(InIcon), bSortChildren(bInSortChildren)
	{
	}

	FText DisplayName;
	FText TooltipText;
	FSlateIcon Icon;
	bool bSortChildren = false;
	TArray<TSharedRef<FWorkspaceItem>> ChildItems;
	/* Weak, so a child never keeps its group alive; GetParent returns null once the group is gone. */
	TWeakPtr<FWorkspaceItem> ParentItem;
};
