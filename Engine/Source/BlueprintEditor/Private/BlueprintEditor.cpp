/*
 * Builds the Blueprint editor's modes and switches between them. Each mode registers the My
 * Blueprint and Details panels plus any factories the Kismet module's listeners add. It then lays
 * out its tabs and lets layout extensions insert more. InitBlueprintEditor makes the host tab
 * first, then one mode per name, opens the first mode and focuses the first event graph.
 * SetCurrentMode removes the live tabs and spawners before it registers the chosen mode's
 * factories and restores that mode's layout.
 */
#include "BlueprintEditor.h"

#include "BlueprintEditorModes.h"
#include "BlueprintEditorModule.h"
#include "BlueprintEditorTabs.h"
#include "Engine/Blueprint.h"
#include "Modules/ModuleManager.h"
#include "SGraphPanel.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/Text/STextBlock.h"

const FName FBlueprintEditorTabs::DetailsID(TEXT("Inspector"));
const FName FBlueprintEditorTabs::MyBlueprintID(TEXT("MyBlueprint"));

// Mode names also name each mode's layout, e.g. "GraphName" gives the layout
// "Standalone_BlueprintEditor_GraphName".
const FName FBlueprintEditorApplicationModes::StandardBlueprintEditorMode(TEXT("GraphName"));
const FName FBlueprintEditorApplicationModes::BlueprintDefaultsMode(TEXT("DefaultsName"));
const FName FBlueprintEditorApplicationModes::BlueprintComponentsMode(TEXT("ComponentsName"));

namespace BlueprintEditorImpl
{
	/** The editor's own panels; headless they only show their name. */
	class FStandardTabFactory : public FWorkflowTabFactory
	{
	public:
		FStandardTabFactory(FName InIdentifier, const FText& InLabel, const TSharedPtr<FAssetEditorToolkit>& InHostingApp)
			: FWorkflowTabFactory(InIdentifier, InHostingApp)
		{
			TabLabel = InLabel;
			// One tab per panel at a time; the label also serves as the panel's View menu entry.
			bIsSingleton = true;
			ViewMenuDescription = InLabel;
		}

		virtual TSharedRef<SWidget> CreateTabBody(const FWorkflowTabSpawnInfo&) const override
		{
			return SNew(STextBlock).Text(GetTabLabel());
		}
	};
}

FBlueprintEditorApplicationMode::FBlueprintEditorApplicationMode(const TSharedRef<FBlueprintEditor>& InBlueprintEditor, FName InModeName)
	: ModeName(InModeName)
	, TabLayout(FTabManager::NewLayout(FName(*(TEXT("Standalone_BlueprintEditor_") + InModeName.ToString()))))
{
	using BlueprintEditorImpl::FStandardTabFactory;
	TabFactories.RegisterFactory(MakeShared<FStandardTabFactory>(FBlueprintEditorTabs::MyBlueprintID, INVTEXT("My Blueprint"), InBlueprintEditor));
	TabFactories.RegisterFactory(MakeShared<FStandardTabFactory>(FBlueprintEditorTabs::DetailsID, INVTEXT("Details"), InBlueprintEditor));

	// Listeners run after the two standard factories are in, so a factory registered under the
	// same identifier replaces the standard one for this mode.
	FBlueprintEditorModule& Module = FModuleManager::LoadModuleChecked<FBlueprintEditorModule>(TEXT("Kismet"));
	Module.OnRegisterTabsForEditor().Broadcast(TabFactories, ModeName, InBlueprintEditor);

	// Two stacks in the primary area: My Blueprint in the first, Details in the second and in
	// front.
	TabLayout->AddArea(FTabManager::NewPrimaryArea()
		->Split(FTabManager::NewStack()->AddTab(FBlueprintEditorTabs::MyBlueprintID, ETabState::OpenedTab))
		->Split(FTabManager::NewStack()
			->AddTab(FBlueprintEditorTabs::DetailsID, ETabState::OpenedTab)
			->SetForegroundTab(FTabId(FBlueprintEditorTabs::DetailsID))));

	// Extensions run against the finished base layout because each one needs the stack that
	// already holds its anchor tab.
	FLayoutExtender LayoutExtender;
	Module.OnRegisterLayoutExtensions().Broadcast(LayoutExtender);
	LayoutExtender.ApplyTo(TabLayout);
}

void FBlueprintEditorApplicationMode::RegisterTabFactories(const TSharedRef<FTabManager>& InTabManager) const
{
	for (const auto& Pair : TabFactories.GetFactories())
	{
		Pair.Value->RegisterTabSpawner(InTabManager);
	}
}

FBlueprintEditor::FBlueprintEditor() = default;

void FBlueprintEditor::AddReferencedObjects(FReferenceCollector& Collector)
{
	Collector.AddReferencedObject(Blueprint);
	Collector.AddReferencedObject(FocusedGraph);
}

FBlueprintEditor::~FBlueprintEditor() = default;

void FBlueprintEditor::InitBlueprintEditor(UBlueprint* InBlueprint, const TArray<FName>& InModeNames)
{
	// At least one mode is required, since the first name is the mode that opens.
	check(InModeNames.Num() > 0);
	Blueprint = InBlueprint;
	// The host tab and its tab manager must exist before SetCurrentMode uses TabManager.
	InitAssetEditor();

	// AsShared only works once the editor is held by a shared pointer, as CreateBlueprintEditor
	// ensures.
	const TSharedRef<FBlueprintEditor> Self = StaticCastSharedRef<FBlueprintEditor>(AsShared());
	for (const FName& ModeName : InModeNames)
	{
		Modes.Add(MakeShared<FBlueprintEditorApplicationMode>(Self, ModeName));
	}
	// With duplicate names, a mode is built twice and the lookup in SetCurrentMode takes the
	// first.
	SetCurrentMode(InModeNames[0]);
	// The editor opens on the Blueprint's first event graph, as the engine's does.
	if (InBlueprint && InBlueprint->UbergraphPages.Num() > 0)
	{
		SetFocusedGraph(InBlueprint->UbergraphPages[0]);
	}
}

void FBlueprintEditor::SetFocusedGraph(UEdGraph* InGraph)
{
	FocusedGraph = InGraph;
	// Cleared first so that a null graph leaves no stale panel behind.
	GraphPanel.Reset();
	if (InGraph)
	{
		GraphPanel = SNew(SGraphPanel).GraphObj(InGraph);
	}
}

bool FBlueprintEditor::SetCurrentMode(FName NewMode)
{
	const TSharedRef<FBlueprintEditorApplicationMode>* Mode =
		Modes.FindByPredicate([NewMode](const TSharedRef<FBlueprintEditorApplicationMode>& Candidate) { return Candidate->GetModeName() == NewMode; });
	// For an unknown mode nothing is changed: the current tabs, spawners and mode name stay as
	// they were.
	if (Mode == nullptr)
	{
		return false;
	}
	for (const TSharedRef<SDockTab>& Tab : TabManager->GetLiveTabs())
	{
		Tab->RequestCloseTab();
	}
	// Spawners are cleared so that tab IDs of the old mode cannot spawn under the new one.
	TabManager->UnregisterAllTabSpawners();
	CurrentModeName = NewMode;
	(*Mode)->RegisterTabFactories(TabManager.ToSharedRef());
	// Factories are registered before the restore so the layout's tab IDs find their spawners.
	TabManager->RestoreFrom((*Mode)->GetTabLayout(), nullptr);
	return true;
}

TArray<FName> FBlueprintEditor::GetModeNames() const
{
	TArray<FName> Names;
	for (const TSharedRef<FBlueprintEditorApplicationMode>& Mode : Modes)
	{
		Names.Add(Mode->GetModeName());
	}
	return Names;
}
