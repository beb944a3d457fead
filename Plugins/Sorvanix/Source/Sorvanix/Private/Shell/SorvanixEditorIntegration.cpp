/*
 * Puts the chat panel into the editor in two forms under one tab id: a nomad tab in the global tab
 * manager, and a tab inside each Blueprint editor built by FSorvanixTabFactory, which the layout
 * extension docks after Details, closed. A toolbar button on the level editor's play toolbar opens
 * the nomad tab, and a button in the asset-editor common actions opens whichever tab fits the
 * editor it was clicked in. The Format Graph button and the command mapped into each Blueprint
 * editor both lay out that editor's focused graph through FormatFocusedGraph. Tabs spawned by the
 * factory are recorded on the module as its chat tab.
 */
#include "Shell/SorvanixEditorIntegration.h"

#include "BlueprintEditor.h"
#include "BlueprintEditorTabs.h"
#include "Chat/SSorvanixPanel.h"
#include "Framework/Docking/TabManager.h"
#include "Layout/SorvanixLayoutCommands.h"
#include "Layout/SorvanixFormatGraph.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixStyle.h"
#include "Styling/AppStyle.h"
#include "Templates/Casts.h"
#include "ToolMenus.h"
#include "Toolkits/AssetEditorToolkitMenuContext.h"
#include "UObject/Class.h"
#include "Widgets/Docking/SDockTab.h"
#include "WorkflowOrientedApp/LayoutExtender.h"

#define LOCTEXT_NAMESPACE "Sorvanix"

// One id for both tab forms, so TryInvokeTab finds whichever form the chosen tab manager holds.
const FName SorvanixEditorIntegration::PanelTabId(TEXT("SorvanixPanel"));

FSlateIcon SorvanixEditorIntegration::GetIcon()
{
	// Built anew on each call from the style set's name and this key; both tab forms and every
	// button use it.
	return FSlateIcon(FSorvanixStyle::GetStyleSetName(), TEXT("Sorvanix.ToolbarIcon"));
}

namespace
{
	/** The living asset editor a toolbar was shown for, if any. */
	TSharedPtr<FAssetEditorToolkit> FindMenuToolkit(const FToolMenuContext& Context)
	{
		// Null when the menu was not raised inside an asset editor; Pin also gives null once that
		// toolkit has closed.
		const UAssetEditorToolkitMenuContext* EditorContext = Context.FindContext<UAssetEditorToolkitMenuContext>();
		return EditorContext != nullptr ? EditorContext->Toolkit.Pin() : nullptr;
	}

	void OpenPanelIn(const TSharedPtr<FTabManager>& TabManager)
	{
		// TryInvokeTab spawns the tab when it is absent and brings it to the front when it is
		// open; the tab manager must not be null.
		TabManager->TryInvokeTab(FTabId(SorvanixEditorIntegration::PanelTabId));
	}
}

FSorvanixTabFactory::FSorvanixTabFactory(const TSharedPtr<FBlueprintEditor>& InBlueprintEditor)
	: FWorkflowTabFactory(SorvanixEditorIntegration::PanelTabId, InBlueprintEditor)
{
	TabLabel = LOCTEXT("TabTitle", "Sorvan");
	TabIcon = SorvanixEditorIntegration::GetIcon();
	// Singleton: an editor holds at most one of these tabs, so a second invoke focuses the
	// existing one.
	bIsSingleton = true;
	ViewMenuDescription = LOCTEXT("TabTitle", "Sorvan");
	ViewMenuTooltip = LOCTEXT("TabTooltip", "AI-driven Blueprint editing");
}

FSorvanixTabFactory::~FSorvanixTabFactory() = default;

TSharedRef<SDockTab> FSorvanixTabFactory::SpawnTab(const FWorkflowTabSpawnInfo& Info) const
{
	// The base builds the tab and fills it from CreateTabBody; storing it afterwards means the
	// module holds the most recently spawned Blueprint-editor tab.
	const TSharedRef<SDockTab> Tab = FWorkflowTabFactory::SpawnTab(Info);
	// In-process tool calls keep this tab in front.
	FSorvanixModule::Get().PanelTab = Tab;
	return Tab;
}

TSharedRef<SWidget> FSorvanixTabFactory::CreateTabBody(const FWorkflowTabSpawnInfo&) const
{
	// Each spawn builds a new panel widget.
	return SNew(SSorvanixPanel);
}

void FSorvanixModule::RegisterTabSpawner()
{
	// CreateRaw binds the module by raw pointer, so the spawner must be unregistered before the
	// module is destroyed; Enabled lists the tab in the editor's menus.
	FGlobalTabmanager::Get()
		->RegisterNomadTabSpawner(SorvanixEditorIntegration::PanelTabId, FOnSpawnTab::CreateRaw(this, &FSorvanixModule::SpawnPanelTab))
		.SetDisplayName(LOCTEXT("TabTitle", "Sorvan"))
		.SetTooltipText(LOCTEXT("TabTooltip", "AI-driven Blueprint editing"))
		.SetIcon(SorvanixEditorIntegration::GetIcon())
		.SetMenuType(ETabSpawnerMenuType::Enabled);
}

TSharedRef<SDockTab> FSorvanixModule::SpawnPanelTab(const FSpawnTabArgs&)
{
	// The nomad form, opened through the global tab manager.
	return SNew(SDockTab)
		.TabRole(ETabRole::NomadTab)
		[
			SNew(SSorvanixPanel)
		];
}

void FSorvanixModule::RegisterMenus()
{
	// Entries added while this scope lives are owned by the module, so they can be removed
	// together by that owner.
	FToolMenuOwnerScoped OwnerScoped(this);
	const FSlateIcon Icon = SorvanixEditorIntegration::GetIcon();

	// This button has no toolkit context and always opens the tab through the global tab manager.
	if (UToolMenu* PlayToolBar = UToolMenus::Get()->ExtendMenu(TEXT("LevelEditor.LevelEditorToolBar.PlayToolBar")))
	{
		FToolMenuSection& Section = PlayToolBar->FindOrAddSection(TEXT("Sorvanix"));
		Section.AddEntry(FToolMenuEntry::InitToolBarButton(TEXT("OpenSorvanix"),
			FUIAction(FExecuteAction::CreateLambda([]() { OpenPanelIn(FGlobalTabmanager::Get()); })),
			LOCTEXT("ToolbarButton", "Sorvan"), LOCTEXT("ToolbarButtonTooltip", "Open Sorvan Panel"), Icon, EUserInterfaceActionType::Button));
	}

	// When this menu cannot be extended, neither the open nor the format button is added; the
	// play-toolbar button above stays.
	UToolMenu* CommonActions = UToolMenus::Get()->ExtendMenu(TEXT("AssetEditorToolbar.CommonActions"));
	if (CommonActions == nullptr)
	{
		return;
	}
	FToolMenuSection& Section = CommonActions->FindOrAddSection(TEXT("Sorvanix"));

	// Inside an asset editor the tab opens in that editor's own tab manager, so a Blueprint editor shows its own chat tab.
	FToolUIAction OpenAction;
	OpenAction.ExecuteAction = FToolMenuExecuteAction::CreateLambda([](const FToolMenuContext& Context)
	{
		const TSharedPtr<FAssetEditorToolkit> Toolkit = FindMenuToolkit(Context);
		// Falls back to the global tab manager outside an asset editor, or when the toolkit has no
		// tab manager.
		if (Toolkit.IsValid() && Toolkit->GetTabManager().IsValid())
		{
			OpenPanelIn(Toolkit->GetTabManager());
		}
		else
		{
			OpenPanelIn(FGlobalTabmanager::Get());
		}
	});
	Section.AddEntry(FToolMenuEntry::InitToolBarButton(TEXT("OpenSorvanix"), OpenAction,
		LOCTEXT("ToolbarButton", "Sorvan"), LOCTEXT("ToolbarButtonTooltip", "Open Sorvan Panel"), Icon, EUserInterfaceActionType::Button));

	FToolUIAction FormatAction;
	FormatAction.ExecuteAction = FToolMenuExecuteAction::CreateLambda([](const FToolMenuContext& Context)
	{
		const TSharedPtr<FAssetEditorToolkit> Toolkit = FindMenuToolkit(Context);
		// IsBlueprintEditor is what makes the static cast below sound; in any other editor the
		// button does nothing.
		if (Toolkit.IsValid() && Toolkit->IsBlueprintEditor())
		{
			// GetFocusedGraph may give null, which FormatFocusedGraph logs and ignores.
			FormatFocusedGraph(StaticCastSharedPtr<FBlueprintEditor>(Toolkit)->GetFocusedGraph());
		}
	});
	Section.AddEntry(FToolMenuEntry::InitToolBarButton(TEXT("SorvanFormatGraph"), FormatAction,
		LOCTEXT("FormatGraphButton", "Format Graph"), LOCTEXT("FormatGraphButtonTooltip", "Auto-layout the current Blueprint graph (Ctrl+Shift+L)"),
		FSlateIcon(FAppStyle::GetAppStyleSetName(), TEXT("GraphEditor.StraightenConnections")), EUserInterfaceActionType::Button));
}

void FSorvanixModule::HandleRegisterTabsForEditor(FWorkflowAllowedTabSet& TabFactories, FName, TSharedPtr<FBlueprintEditor> Editor)
{
	// The factory goes into every mode's tab set, even when the command below cannot be mapped.
	TabFactories.RegisterFactory(MakeShared<FSorvanixTabFactory>(Editor));

	// Without a live editor or registered commands there is nothing to map the format command to.
	if (!Editor.IsValid() || !FSorvanixLayoutCommands::IsRegistered())
	{
		return;
	}
	// Every mode of an editor comes here; the first one maps the command and the others leave it.
	const TSharedRef<FUICommandList>& Commands = Editor->GetToolkitCommands();
	const TSharedPtr<FUICommandInfo> FormatGraph = FSorvanixLayoutCommands::Get().FormatGraph;
	if (Commands->IsActionMapped(FormatGraph))
	{
		return;
	}
	// The lambda holds the editor weakly: the command list belongs to the editor, so a strong
	// pointer would keep the editor alive through its own commands, and Pin fails once it closes.
	const TWeakPtr<FBlueprintEditor> WeakEditor = Editor;
	Commands->MapAction(FormatGraph, FExecuteAction::CreateLambda([WeakEditor]()
	{
		if (const TSharedPtr<FBlueprintEditor> Pinned = WeakEditor.Pin())
		{
			FormatFocusedGraph(Pinned->GetFocusedGraph());
		}
	}));
}

void FSorvanixModule::HandleRegisterLayoutExtensions(FLayoutExtender& Extender)
{
	// The tab joins the layout after Details in the same stack, but closed, so it appears only
	// when invoked.
	Extender.ExtendLayout(FTabId(FBlueprintEditorTabs::DetailsID), ELayoutExtensionPosition::After,
		FTabManager::FTab(FTabId(SorvanixEditorIntegration::PanelTabId), ETabState::ClosedTab));
}

void FSorvanixModule::FormatFocusedGraph(UEdGraph* Graph)
{
	if (Graph == nullptr)
	{
		// A null graph gives only a warning, and no undo step is made.
		UE_LOG(LogSorvanix, Warning, TEXT("FormatFocusedGraph: no focused graph"));
		return;
	}
	// The whole layout is one undo step, so a single undo puts the graph back as it was.
	SorvanixFormatGraph::FormatGraphAsOneUndoStep(Graph);
}

#undef LOCTEXT_NAMESPACE
