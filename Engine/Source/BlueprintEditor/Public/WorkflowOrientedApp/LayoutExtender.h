#pragma once

#include "CoreMinimal.h"
#include "Framework/Docking/TabManager.h"

enum class ELayoutExtensionPosition : uint8
{
	Before,
	After,
};

/** Tabs that listeners add to an editor's predefined layout, each placed beside a tab the layout already has. */
class FLayoutExtender
{
public:
	void ExtendLayout(const FTabId& PredefinedTab, ELayoutExtensionPosition Position, const FTabManager::FTab& TabToAdd);

	/**
	 * Adds every extension to the stack of the layout that holds its predefined tab, before or after
	 * that tab; an extension whose predefined tab is not in the layout is left out.
	 */
	void ApplyTo(const TSharedRef<FTabManager::FLayout>& Layout) const;

	int32 NumExtensions() const { return Extensions.Num(); }

private:
	struct FExtension
	{
		FTabId PredefinedTab;
		ELayoutExtensionPosition Position;
		FTabManager::FTab TabToAdd;
	};

	TArray<FExtension> Extensions;
};
