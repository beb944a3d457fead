/*
 * Turns tab factories into tab-manager spawners and edits layouts. A factory wraps CreateTabBody
 * in a panel tab. RegisterTabSpawner binds the factory to a manager under its identifier.
 * FWorkflowAllowedTabSet keys factories by identifier. FLayoutExtender records tab insertions and
 * applies them to a layout later.
 */
#include "WorkflowOrientedApp/WorkflowTabFactory.h"

#include "Toolkits/AssetEditorToolkit.h"
#include "Widgets/Docking/SDockTab.h"
#include "WorkflowOrientedApp/LayoutExtender.h"

FWorkflowTabFactory::FWorkflowTabFactory(FName InIdentifier, const TSharedPtr<FAssetEditorToolkit>& InHostingApp)
	: TabIdentifier(InIdentifier)
	, HostingApp(InHostingApp)
{
}

FWorkflowTabFactory::~FWorkflowTabFactory() = default;

TSharedRef<SDockTab> FWorkflowTabFactory::SpawnTab(const FWorkflowTabSpawnInfo& Info) const
{
	return SNew(SDockTab)
		.TabRole(ETabRole::PanelTab)
		.Label(TabLabel)
		[
			CreateTabBody(Info)
		];
}

TSharedRef<SWidget> FWorkflowTabFactory::CreateTabBody(const FWorkflowTabSpawnInfo&) const
{
	// The base body is empty; subclasses such as the Blueprint editor's panels supply their own.
	return SNullWidget::NullWidget;
}

void FWorkflowTabFactory::RegisterTabSpawner(const TSharedRef<FTabManager>& InTabManager) const
{
	// The spawner holds the factory weakly: an editor that dropped its modes spawns nothing.
	const TWeakPtr<const FWorkflowTabFactory> WeakFactory = AsShared();
	// The spawn info gets the manager only while it is still alive; otherwise its pointer is null.
	const TWeakPtr<FTabManager> WeakManager = InTabManager;
	InTabManager->RegisterTabSpawner(TabIdentifier,
			FOnSpawnTab::CreateLambda([WeakFactory, WeakManager](const FSpawnTabArgs&)
			{
				const TSharedPtr<const FWorkflowTabFactory> Factory = WeakFactory.Pin();
				// Asserts that the factory is still alive; the can-spawn delegate reports false
				// once it is gone.
				check(Factory.IsValid());
				FWorkflowTabSpawnInfo Info;
				Info.TabManager = WeakManager.Pin();
				return Factory->SpawnTab(Info);
			}),
			FCanSpawnTab::CreateLambda([WeakFactory](const FSpawnTabArgs&) { return WeakFactory.IsValid(); }))
		.SetDisplayName(ViewMenuDescription)
		.SetTooltipText(ViewMenuTooltip)
		.SetIcon(TabIcon);
}

void FWorkflowAllowedTabSet::RegisterFactory(const TSharedPtr<FWorkflowTabFactory>& Factory)
{
	if (Factory.IsValid())
	{
		// A null factory is skipped; a second factory with the same identifier replaces the first.
		Factories.Add(Factory->GetIdentifier(), Factory);
	}
}

TSharedPtr<FWorkflowTabFactory> FWorkflowAllowedTabSet::GetFactory(FName FactoryId) const
{
	// An unknown identifier gives a null pointer.
	return Factories.FindRef(FactoryId);
}

void FLayoutExtender::ExtendLayout(const FTabId& PredefinedTab, ELayoutExtensionPosition Position, const FTabManager::FTab& TabToAdd)
{
	Extensions.Add(FExtension{PredefinedTab, Position, TabToAdd});
}

void FLayoutExtender::ApplyTo(const TSharedRef<FTabManager::FLayout>& Layout) const
{
	for (const FExtension& Extension : Extensions)
	{
		const TSharedPtr<FTabManager::FStack> Stack = Layout->FindStackWithTab(Extension.PredefinedTab);
		if (!Stack.IsValid())
		{
			// Extensions whose anchor tab is in no stack of this layout are dropped silently.
			continue;
		}
		TArray<FTabManager::FTab>& Tabs = Stack->GetTabs();
		const int32 Index = Tabs.IndexOfByPredicate([&Extension](const FTabManager::FTab& Tab) { return Tab.TabId.TabType == Extension.PredefinedTab.TabType; });
		// Tabs match on type only. With stack [A, B], After A inserts X at 1 to give [A, X, B];
		// Before A inserts at 0 to give [X, A, B].
		Tabs.Insert(Extension.TabToAdd, Extension.Position == ELayoutExtensionPosition::After ? Index + 1 : Index);
	}
}
