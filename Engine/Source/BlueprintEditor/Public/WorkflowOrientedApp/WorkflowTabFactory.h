#pragma once

#include "CoreMinimal.h"
#include "Framework/Docking/TabManager.h"
#include "Misc/Attribute.h"
#include "Textures/SlateIcon.h"

class FAssetEditorToolkit;
class SDockTab;
class SWidget;

/** What a tab factory is told when its tab is spawned. */
struct FWorkflowTabSpawnInfo
{
	/** The tab manager the tab is spawned into. */
	TSharedPtr<FTabManager> TabManager;
};

/**
 * Makes one kind of tab of an asset editor: its id, label, icon and menu texts, and the widget it
 * holds. Registered per editor mode in a tab set; the mode registers it with the editor's tab manager.
 */
class FWorkflowTabFactory : public TSharedFromThis<FWorkflowTabFactory>
{
public:
	virtual ~FWorkflowTabFactory();

	/** A panel tab labelled TabLabel whose only content is CreateTabBody. */
	virtual TSharedRef<SDockTab> SpawnTab(const FWorkflowTabSpawnInfo& Info) const;
	virtual TSharedRef<SWidget> CreateTabBody(const FWorkflowTabSpawnInfo& Info) const;

	/** Registers the spawner of this tab with the tab manager, with the menu texts and icon. */
	void RegisterTabSpawner(const TSharedRef<FTabManager>& InTabManager) const;

	FName GetIdentifier() const { return TabIdentifier; }
	FText GetTabLabel() const { return TabLabel.Get(FText::GetEmpty()); }
	const FSlateIcon& GetTabIcon() const { return TabIcon; }
	bool IsSingleton() const { return bIsSingleton; }
	const FText& GetViewMenuDescription() const { return ViewMenuDescription; }
	const FText& GetViewMenuTooltip() const { return ViewMenuTooltip; }
	TSharedPtr<FAssetEditorToolkit> GetHostingApp() const { return HostingApp.Pin(); }

protected:
	FWorkflowTabFactory(FName InIdentifier, const TSharedPtr<FAssetEditorToolkit>& InHostingApp);

	FName TabIdentifier;
	TAttribute<FText> TabLabel;
	FSlateIcon TabIcon;
	/** One tab of this kind per editor. */
	bool bIsSingleton = false;
	FText ViewMenuDescription;
	FText ViewMenuTooltip;
	TWeakPtr<FAssetEditorToolkit> HostingApp;
};

/** The tab factories an editor mode offers, by tab id (a second factory of an id replaces the first). */
class FWorkflowAllowedTabSet
{
public:
	void RegisterFactory(const TSharedPtr<FWorkflowTabFactory>& Factory);
	TSharedPtr<FWorkflowTabFactory> GetFactory(FName FactoryId) const;
	int32 Num() const { return Factories.Num(); }
	const TMap<FName, TSharedPtr<FWorkflowTabFactory>>& GetFactories() const { return Factories; }

private:
	TMap<FName, TSharedPtr<FWorkflowTabFactory>> Factories;
};
