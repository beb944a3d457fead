/*
 * Loads the Sorvanix module into a headless editor shell and checks what its startup registers and
 * how its toolbar actions behave. It covers the style set and its icon brushes, the Format Graph
 * command and its chord, the chat tab spawner, and the toolbar entries with their localized texts.
 * Blueprint editors are created through the Kismet module. Toolbar entries run with a menu context
 * built from an editor, so each action is checked against the editor it was shown for, including
 * one already released. Runs of Format Graph are counted through the warning it logs for an editor
 * with no focused graph.
 */
#include "ModuleShellTestSupport.h"

#include "BlueprintEditor.h"
#include "BlueprintEditorModes.h"
#include "BlueprintEditorModule.h"
#include "BlueprintEditorTabs.h"
#include "Chat/SSorvanixPanel.h"
#include "SWebBrowser.h"
#include "Framework/Commands/UICommandList.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Testing/SlateTestDriver.h"
#include "Interfaces/IPluginManager.h"
#include "Modules/ModuleManager.h"
#include "Layout/SorvanixLayoutCommands.h"
#include "Shell/SorvanixEditorIntegration.h"
#include "Shell/SorvanixServerAuth.h"
#include "Shell/SorvanixStyle.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateStyleRegistry.h"
#include "Templates/Casts.h"
#include "ToolMenus.h"
#include "Widgets/Docking/SDockTab.h"

using namespace ModuleShellTest;

namespace
{
	// Tab type shared by the global nomad spawner and each Blueprint editor's chat tab; the tests
	// look tabs up by this id in both kinds of tab manager.
	const FName ChatTabId(TEXT("SorvanixPanel"));
	// Toolbar menus the module extends: the level editor's play toolbar and the common-actions
	// toolbar of asset editors.
	const FName PlayToolBar(TEXT("LevelEditor.LevelEditorToolBar.PlayToolBar"));
	const FName CommonActions(TEXT("AssetEditorToolbar.CommonActions"));

	/** An asset editor that is not a Blueprint editor. */
	class FPlainAssetEditor : public FAssetEditorToolkit
	{
	public:
		// Initializes the toolkit so it can fill a tool menu context; its toolkit name is not the
		// Blueprint editor's, which lets a test show that Format Graph does nothing here.
		void Open() { InitAssetEditor(); }
		virtual FName GetToolkitFName() const override { return FName(TEXT("MaterialEditor")); }
	};

	/** Width of a PNG file (from its header); 0 when the file is not a PNG. */
	uint32 PngWidth(const std::string& Path)
	{
		const std::string Bytes = ReadFileBytes(Path);
		// Requires the 8-byte PNG signature and IHDR as the first chunk type at offset 12; shorter
		// files or anything else give 0.
		if (Bytes.size() < 24 || Bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || Bytes.compare(12, 4, "IHDR") != 0)
		{
			return 0;
		}
		// Casting through unsigned char first keeps bytes of 0x80 and above from sign-extending
		// into the high bits of the result.
		const auto Byte = [&Bytes](size_t Index) { return static_cast<uint32>(static_cast<unsigned char>(Bytes[Index])); };
		// The width is the big-endian 32-bit value at offsets 16 to 19, so bytes 00 00 00 28 give
		// 40.
		return Byte(16) << 24 | Byte(17) << 16 | Byte(18) << 8 | Byte(19);
	}

	// Renders a localized text as namespace/key=source so one string comparison checks all three
	// parts; a missing namespace, key or source becomes empty.
	std::string Describe(const FText& Text)
	{
		return ToUtf8(FTextInspector::GetNamespace(Text).Get(FString())) + "/" + ToUtf8(FTextInspector::GetKey(Text).Get(FString())) + "=" +
			ToUtf8(FTextInspector::GetSourceString(Text) ? *FTextInspector::GetSourceString(Text) : FString());
	}

	class EditorIntegrationTest : public FModuleShellTest
	{
	protected:
		// Each test gets its own free port and fresh server auth state before the module loads.
		// The menu system is started first because the tests expect the module's toolbar entries
		// right after loading, and the assertion stops a test whose plugin cannot be loaded from
		// the source tree's Plugins folder.
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			Env.Set("SORVANIX_PORT", std::to_string(FindFreePort()));
			SorvanixServerAuth::ResetForTesting();
			IPluginManager::Get().AddPluginSearchPath(FString(SORVAN_SOURCE_DIR) / TEXT("Plugins"));
			UToolMenus::StartupMenuSystem();
			ASSERT_NE(FModuleManager::Get().LoadModule(TEXT("Sorvanix")), nullptr);
		}

		void TearDown() override
		{
			// Closes every live tab of the global manager, including a nomad chat tab a test
			// opened, before the module is unloaded, so the next test starts with no chat tab.
			for (const TSharedRef<SDockTab>& Tab : FGlobalTabmanager::Get()->GetLiveTabs())
			{
				Tab->RequestCloseTab();
			}
			FModuleManager::Get().UnloadModule(TEXT("Sorvanix"));
			SorvanixServerAuth::ResetForTesting();
			FModuleShellTest::TearDown();
		}

		// Creates a Blueprint editor through the Kismet module with a null Blueprint and the given
		// modes; this is enough for the tab layouts and command bindings the tests inspect.
		static TSharedRef<FBlueprintEditor> OpenBlueprintEditor(const TArray<FName>& Modes)
		{
			return FModuleManager::LoadModuleChecked<FBlueprintEditorModule>(TEXT("Kismet")).CreateBlueprintEditor(nullptr, Modes);
		}

		// Builds the context a toolbar shown inside this editor would carry; the menu actions
		// resolve their editor from it.
		static FToolMenuContext ContextOf(const TSharedRef<FAssetEditorToolkit>& Editor)
		{
			FToolMenuContext Context;
			Editor->InitToolMenuContext(Context);
			return Context;
		}

		// Counts the live tabs of one tab type in a given manager; used to prove that reopening
		// brings the existing tab forward instead of spawning a second one.
		static int32 CountLiveTabs(const TSharedPtr<FTabManager>& Manager, FName TabId)
		{
			int32 Count = 0;
			for (const TSharedRef<SDockTab>& Tab : Manager->GetLiveTabs())
			{
				Count += Tab->GetLayoutIdentifier().TabType == TabId ? 1 : 0;
			}
			return Count;
		}

		// Counts the warnings the format action logs for an editor without a focused graph; each
		// one marks a run of Format Graph that reached a Blueprint editor.
		size_t FormatWarnings() const
		{
			size_t Count = 0;
			for (const std::string& Line : Warnings())
			{
				Count += Line == "FormatFocusedGraph: no focused graph" ? 1 : 0;
			}
			return Count;
		}
	};
}

TEST_F(EditorIntegrationTest, StartupRegistersStyleWithReadableIcons)
{
	const ISlateStyle* Style = FSlateStyleRegistry::FindSlateStyle(TEXT("SorvanixStyle"));
	ASSERT_NE(Style, nullptr);
	// The registered style must be the very object the module's accessor returns.
	EXPECT_EQ(&FSorvanixStyle::Get(), Style);

	const std::string Resources = std::string(SORVAN_SOURCE_DIR) + "/Plugins/Sorvanix/Resources/";
	struct FBrushCase
	{
		const TCHAR* Brush;
		const char* File;
		double Size;
	};
	// Each brush must be white-tinted, sized to its nominal pixels, and point at the matching file
	// under Resources, and that file's PNG width must equal the size: 40 for the large icon and 20
	// for the small one.
	for (const FBrushCase& Case : {FBrushCase{TEXT("Sorvanix.ToolbarIcon"), "ToolbarIcon40.png", 40.0}, FBrushCase{TEXT("Sorvanix.ToolbarIcon.Small"), "ToolbarIcon20.png", 20.0}})
	{
		SCOPED_TRACE(Case.File);
		const FSlateBrush* Brush = Style->GetOptionalBrush(Case.Brush);
		ASSERT_NE(Brush, nullptr);
		EXPECT_EQ(Brush->ImageSize, FVector2D(Case.Size, Case.Size));
		EXPECT_EQ(Brush->TintColor, FSlateColor(1.0f, 1.0f, 1.0f, 1.0f));
		const std::string ImagePath = ToUtf8(Brush->GetResourceName().ToString());
		// Canonical paths compare equal even when the brush path is relative or holds ".."
		// segments.
		EXPECT_EQ(std::filesystem::canonical(ImagePath), std::filesystem::canonical(Resources + Case.File));
		EXPECT_EQ(PngWidth(ImagePath), static_cast<uint32>(Case.Size));
	}
	EXPECT_EQ(PngWidth(Resources + "Icon128.png"), 128u);

	// The small icon of the shared icon is the ".Small" brush.
	const FSlateIcon Icon = SorvanixEditorIntegration::GetIcon();
	EXPECT_EQ(Icon.GetIcon(), Style->GetOptionalBrush(TEXT("Sorvanix.ToolbarIcon")));
	EXPECT_EQ(Icon.GetSmallIcon(), Style->GetOptionalBrush(TEXT("Sorvanix.ToolbarIcon.Small")));
}

TEST_F(EditorIntegrationTest, StartupRegistersFormatGraphCommand)
{
	ASSERT_TRUE(FSorvanixLayoutCommands::IsRegistered());
	const TSharedRef<FBindingContext> Context = FSorvanixLayoutCommands::GetContext();
	EXPECT_TEXT_EQ(Context->GetContextName(), FName(TEXT("SorvanixLayout")));
	EXPECT_EQ(Describe(Context->GetContextDesc()), "Sorvanix/SorvanixLayoutCommands=Sorvanix Layout");
	EXPECT_TEXT_EQ(Context->GetStyleSetName(), FName(TEXT("SorvanixStyle")));

	const TSharedPtr<FUICommandInfo> Command = FSorvanixLayoutCommands::Get().FormatGraph;
	ASSERT_TRUE(Command.IsValid());
	EXPECT_EQ(Describe(Command->GetLabel()), "SorvanixLayoutCommands/FormatGraph=Format Graph");
	EXPECT_EQ(Describe(Command->GetDescription()), "SorvanixLayoutCommands/FormatGraph_ToolTip=Auto-layout the current Blueprint graph");
	const FInputChord& Chord = Command->GetDefaultChord(EMultipleKeyBindingIndex::Primary);
	// FInputChord's flags are shift, ctrl, alt and command, so the primary chord is Ctrl+Shift+L,
	// the same chord the toolbar tooltip names; no secondary chord is set.
	EXPECT_EQ(Chord, FInputChord(EKeys::L, true, true, false, false));
	EXPECT_FALSE(Command->GetDefaultChord(EMultipleKeyBindingIndex::Secondary).IsValidChord());
}

TEST_F(EditorIntegrationTest, StartupRegistersSpawnerAndToolbarEntriesWithTheirTexts)
{
	const TSharedPtr<FTabSpawnerEntry> Spawner = FGlobalTabmanager::Get()->FindTabSpawnerFor(ChatTabId);
	ASSERT_TRUE(Spawner.IsValid());
	EXPECT_EQ(Describe(Spawner->GetDisplayName()), "Sorvanix/TabTitle=Sorvan");
	EXPECT_EQ(Describe(Spawner->GetTooltipText()), "Sorvanix/TabTooltip=AI-driven Blueprint editing");
	EXPECT_EQ(Spawner->GetIcon(), SorvanixEditorIntegration::GetIcon());
	EXPECT_EQ(Spawner->GetMenuType(), ETabSpawnerMenuType::Enabled);

	struct FEntryCase
	{
		FName Menu;
		const TCHAR* Entry;
		const char* Label;
		const char* ToolTip;
	};
	// Both toolbars carry the open button with the same texts, but only the common-actions toolbar
	// also carries Format Graph.
	const FEntryCase Cases[] = {
		{PlayToolBar, TEXT("OpenSorvanix"), "Sorvanix/ToolbarButton=Sorvan", "Sorvanix/ToolbarButtonTooltip=Open Sorvan Panel"},
		{CommonActions, TEXT("OpenSorvanix"), "Sorvanix/ToolbarButton=Sorvan", "Sorvanix/ToolbarButtonTooltip=Open Sorvan Panel"},
		{CommonActions, TEXT("SorvanFormatGraph"), "Sorvanix/FormatGraphButton=Format Graph",
			"Sorvanix/FormatGraphButtonTooltip=Auto-layout the current Blueprint graph (Ctrl+Shift+L)"},
	};
	for (const FEntryCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Menu.ToString() + TEXT(" ") + Case.Entry));
		UToolMenu* Menu = UToolMenus::Get()->FindMenu(Case.Menu);
		ASSERT_NE(Menu, nullptr);
		FToolMenuSection* Section = Menu->FindSection(TEXT("Sorvanix"));
		ASSERT_NE(Section, nullptr);
		const FToolMenuEntry* Entry = Section->FindEntry(Case.Entry);
		ASSERT_NE(Entry, nullptr);
		EXPECT_EQ(Entry->Type, EMultiBlockType::ToolBarButton);
		EXPECT_EQ(Entry->UserInterfaceActionType, EUserInterfaceActionType::Button);
		EXPECT_EQ(Describe(Entry->GetLabel()), Case.Label);
		EXPECT_EQ(Describe(Entry->GetToolTip()), Case.ToolTip);
	}
	// The open button comes before the format button.
	const FToolMenuSection* Common = UToolMenus::Get()->FindMenu(CommonActions)->FindSection(TEXT("Sorvanix"));
	// Exactly two blocks, in this order; the format button uses the application style's
	// straighten-connections icon instead of the plugin icon.
	ASSERT_EQ(Common->Blocks.Num(), 2);
	EXPECT_TEXT_EQ(Common->Blocks[0].Name, FName(TEXT("OpenSorvanix")));
	EXPECT_EQ(Common->Blocks[0].GetIcon(), SorvanixEditorIntegration::GetIcon());
	EXPECT_EQ(Common->Blocks[1].GetIcon(), FSlateIcon(FAppStyle::GetAppStyleSetName(), TEXT("GraphEditor.StraightenConnections")));
}

TEST_F(EditorIntegrationTest, PlayToolbarButtonOpensOneNomadTab)
{
	// An empty context names no asset editor, so the open action uses the global tab manager and
	// spawns a nomad tab.
	ASSERT_TRUE(SlateTesting::ExecuteMenuEntry(PlayToolBar, TEXT("OpenSorvanix"), FToolMenuContext()));
	const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->FindExistingLiveTab(FTabId(ChatTabId));
	ASSERT_TRUE(Tab.IsValid());
	EXPECT_EQ(Tab->GetTabRole(), ETabRole::NomadTab);
	EXPECT_TEXT_EQ(Tab->GetTabLabel().ToString(), FString(TEXT("Sorvan")));
	EXPECT_TRUE(SlateTesting::FindWidget<SSorvanixPanel>(Tab.ToSharedRef()).IsValid());
	// The chat panel itself, with its web view, built headless.
	EXPECT_TRUE(SlateTesting::FindWidget<SWebBrowser>(Tab.ToSharedRef()).IsValid());

	// Pressing again brings the same tab to the front.
	ASSERT_TRUE(SlateTesting::ExecuteMenuEntry(PlayToolBar, TEXT("OpenSorvanix"), FToolMenuContext()));
	EXPECT_EQ(CountLiveTabs(FGlobalTabmanager::Get(), ChatTabId), 1);
	EXPECT_EQ(FGlobalTabmanager::Get()->FindExistingLiveTab(FTabId(ChatTabId)), Tab);
	EXPECT_TRUE(Tab->IsForeground());
	// The nomad tab is not a Blueprint editor's chat tab.
	EXPECT_FALSE(FSorvanixModule::Get().PanelTab.IsValid());
}

TEST_F(EditorIntegrationTest, EveryModeOfABlueprintEditorOffersTheChatTabAfterDetails)
{
	const TArray<FName> Modes = {FBlueprintEditorApplicationModes::StandardBlueprintEditorMode, FBlueprintEditorApplicationModes::BlueprintDefaultsMode,
		FBlueprintEditorApplicationModes::BlueprintComponentsMode};
	// One editor holding all three modes; each mode's layout is checked after switching to it.
	const TSharedRef<FBlueprintEditor> Editor = OpenBlueprintEditor(Modes);
	for (const FName& Mode : Modes)
	{
		SCOPED_TRACE(ToUtf8(Mode.ToString()));
		ASSERT_TRUE(Editor->SetCurrentMode(Mode));
		const TSharedPtr<FTabManager> Manager = Editor->GetTabManager();
		EXPECT_TRUE(Manager->HasTabSpawner(ChatTabId));
		// The chat tab sits in the stack holding Details, right after it, and starts closed, so
		// the layout offers it without spawning it.
		const TSharedPtr<FTabManager::FStack> Stack = Manager->GetActiveLayout()->FindStackWithTab(FTabId(FBlueprintEditorTabs::DetailsID));
		ASSERT_TRUE(Stack.IsValid());
		const TArray<FTabManager::FTab>& Tabs = Stack->GetTabs();
		ASSERT_EQ(Tabs.Num(), 2);
		EXPECT_TEXT_EQ(Tabs[0].TabId.TabType, FBlueprintEditorTabs::DetailsID);
		EXPECT_TEXT_EQ(Tabs[1].TabId.TabType, ChatTabId);
		EXPECT_EQ(Tabs[1].TabState, ETabState::ClosedTab);
		// Closed until opened.
		EXPECT_EQ(CountLiveTabs(Manager, ChatTabId), 0);
	}

	// Three modes, one binding: Ctrl+Shift+L runs Format Graph once, on the editor's focused graph.
	EXPECT_TRUE(Editor->GetToolkitCommands()->IsActionMapped(FSorvanixLayoutCommands::Get().FormatGraph));
	EXPECT_TRUE(Editor->GetToolkitCommands()->ProcessCommandBindings(EKeys::L, true, false, true, false));
	EXPECT_EQ(FormatWarnings(), 1u);
}

TEST_F(EditorIntegrationTest, OpenButtonInsideBlueprintEditorsOpensTheirOwnTab)
{
	const TSharedRef<FBlueprintEditor> First = OpenBlueprintEditor({FBlueprintEditorApplicationModes::StandardBlueprintEditorMode});
	const TSharedRef<FBlueprintEditor> Second = OpenBlueprintEditor({FBlueprintEditorApplicationModes::StandardBlueprintEditorMode});

	// Run with First's context, the open button spawns the chat tab in First's own tab manager, in
	// the Details stack, and records it as the module's PanelTab.
	ASSERT_TRUE(SlateTesting::ExecuteMenuEntry(CommonActions, TEXT("OpenSorvanix"), ContextOf(First)));
	const TSharedPtr<SDockTab> FirstTab = First->GetTabManager()->FindExistingLiveTab(FTabId(ChatTabId));
	ASSERT_TRUE(FirstTab.IsValid());
	EXPECT_EQ(FSorvanixModule::Get().PanelTab.Pin(), FirstTab);
	EXPECT_TRUE(SlateTesting::FindWidget<SSorvanixPanel>(FirstTab.ToSharedRef()).IsValid());
	const TSharedPtr<FTabManager::FStack> Stack = First->GetTabManager()->FindStackOfTab(FirstTab.ToSharedRef());
	ASSERT_TRUE(Stack.IsValid());
	EXPECT_TRUE(Stack->HasTab(FTabId(FBlueprintEditorTabs::DetailsID)));
	EXPECT_TRUE(FirstTab->IsForeground());

	ASSERT_TRUE(SlateTesting::ExecuteMenuEntry(CommonActions, TEXT("OpenSorvanix"), ContextOf(Second)));
	const TSharedPtr<SDockTab> SecondTab = Second->GetTabManager()->FindExistingLiveTab(FTabId(ChatTabId));
	ASSERT_TRUE(SecondTab.IsValid());
	EXPECT_NE(SecondTab, FirstTab);
	// PanelTab follows the editor tab opened most recently, so it now points at Second's tab.
	EXPECT_EQ(FSorvanixModule::Get().PanelTab.Pin(), SecondTab);

	// Again in the first editor: its tab comes to the front, no second one.
	ASSERT_TRUE(SlateTesting::ExecuteMenuEntry(CommonActions, TEXT("OpenSorvanix"), ContextOf(First)));
	EXPECT_EQ(CountLiveTabs(First->GetTabManager(), ChatTabId), 1);
	EXPECT_EQ(CountLiveTabs(Second->GetTabManager(), ChatTabId), 1);
	// Editor-owned chat tabs never land in the global manager.
	EXPECT_EQ(CountLiveTabs(FGlobalTabmanager::Get(), ChatTabId), 0);
}

TEST_F(EditorIntegrationTest, ToolbarActionsFollowTheEditorTheyAreShownFor)
{
	const TSharedRef<FBlueprintEditor> Blueprint = OpenBlueprintEditor({FBlueprintEditorApplicationModes::StandardBlueprintEditorMode});
	// A non-Blueprint asset editor, used to check that Format Graph ignores editors of other
	// kinds.
	const TSharedRef<FPlainAssetEditor> Material = MakeShared<FPlainAssetEditor>();
	Material->Open();

	// Format Graph acts in a Blueprint editor only.
	EXPECT_TRUE(SlateTesting::ExecuteMenuEntry(CommonActions, TEXT("SorvanFormatGraph"), ContextOf(Material)));
	EXPECT_EQ(FormatWarnings(), 0u);
	EXPECT_TRUE(SlateTesting::ExecuteMenuEntry(CommonActions, TEXT("SorvanFormatGraph"), ContextOf(Blueprint)));
	EXPECT_EQ(FormatWarnings(), 1u);

	// A menu whose editor has closed: the format button does nothing, the open button uses the global tab manager.
	TSharedPtr<FBlueprintEditor> Closing = OpenBlueprintEditor({FBlueprintEditorApplicationModes::StandardBlueprintEditorMode});
	// The context is taken while the editor is alive, and its command list is kept so the chord
	// can be pressed after the editor is gone.
	const FToolMenuContext Stale = ContextOf(Closing.ToSharedRef());
	const TSharedRef<FUICommandList> ClosingCommands = Closing->GetToolkitCommands();
	// Drops the test's reference. The context and command list must not keep the editor alive, so
	// the format action below finds no editor and the count stays at 1.
	Closing.Reset();
	EXPECT_TRUE(SlateTesting::ExecuteMenuEntry(CommonActions, TEXT("SorvanFormatGraph"), Stale));
	EXPECT_EQ(FormatWarnings(), 1u);
	// The chord's action does not keep its editor alive either.
	ClosingCommands->ProcessCommandBindings(EKeys::L, true, false, true, false);
	EXPECT_EQ(FormatWarnings(), 1u);

	// With its editor gone, the open action uses the global tab manager and opens a nomad tab.
	ASSERT_TRUE(SlateTesting::ExecuteMenuEntry(CommonActions, TEXT("OpenSorvanix"), Stale));
	const TSharedPtr<SDockTab> Nomad = FGlobalTabmanager::Get()->FindExistingLiveTab(FTabId(ChatTabId));
	ASSERT_TRUE(Nomad.IsValid());
	EXPECT_EQ(Nomad->GetTabRole(), ETabRole::NomadTab);
}

TEST_F(EditorIntegrationTest, ShutdownRemovesEveryRegistration)
{
	// SetUp loaded the module, so this unload must succeed.
	ASSERT_TRUE(FModuleManager::Get().UnloadModule(TEXT("Sorvanix")));

	EXPECT_EQ(FSlateStyleRegistry::FindSlateStyle(TEXT("SorvanixStyle")), nullptr);
	EXPECT_FALSE(FSorvanixLayoutCommands::IsRegistered());
	EXPECT_FALSE(FGlobalTabmanager::Get()->HasTabSpawner(ChatTabId));
	// The menus outlive the module; only the Sorvanix section and both entries must be gone.
	for (const FName& MenuName : {PlayToolBar, CommonActions})
	{
		SCOPED_TRACE(ToUtf8(MenuName.ToString()));
		UToolMenu* Menu = UToolMenus::Get()->FindMenu(MenuName);
		ASSERT_NE(Menu, nullptr);
		EXPECT_EQ(Menu->FindSection(TEXT("Sorvanix")), nullptr);
		EXPECT_EQ(Menu->FindEntry(TEXT("OpenSorvanix")), nullptr);
		EXPECT_EQ(Menu->FindEntry(TEXT("SorvanFormatGraph")), nullptr);
	}

	// A Blueprint editor opened now has neither the tab nor the binding.
	const TSharedRef<FBlueprintEditor> Editor = OpenBlueprintEditor({FBlueprintEditorApplicationModes::StandardBlueprintEditorMode});
	EXPECT_FALSE(Editor->GetTabManager()->HasTabSpawner(ChatTabId));
	EXPECT_FALSE(Editor->GetTabManager()->GetActiveLayout()->FindStackWithTab(FTabId(ChatTabId)).IsValid());
	// False means no binding handles the chord at all once the module has shut down.
	EXPECT_FALSE(Editor->GetToolkitCommands()->ProcessCommandBindings(EKeys::L, true, false, true, false));
}
