/*
 * Exercises the Slate framework through gtest: registering UI commands and routing key chords to
 * them, spawning nomad and editor tabs, tool menu entry ownership, style set lookup, notification
 * expiry, scripted message dialogs with the clipboard, and a recording web browser backend. The
 * tests work against process-wide registries (input binding manager, global tab manager, tool
 * menus, style registry, web browser singleton), and most of them remove what they added before
 * returning so later tests start without their entries. The notification test creates the Slate
 * application itself and shuts it down at its end.
 */
#include "Framework/Application/SlateApplication.h"
#include "Framework/Commands/Commands.h"
#include "Framework/Commands/UICommandList.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Framework/Testing/SlateTestDriver.h"
#include "HAL/PlatformApplicationMisc.h"
#include "Misc/MessageDialog.h"
#include "RecordingWebBrowserBackend.h"
#include "SWebBrowser.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateStyleRegistry.h"
#include "ToolMenus.h"
#include "WebBrowserModule.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/Text/STextBlock.h"

#include <gtest/gtest.h>

#define LOCTEXT_NAMESPACE "TestLayoutCommands"

namespace
{
	// Command set for the context TestLayout with one command; TCommands keeps a single instance,
	// so Register must run before Get and Unregister drops that instance again.
	class FTestLayoutCommands : public TCommands<FTestLayoutCommands>
	{
	public:
		// Arguments are context name, description, parent context (NAME_None, so no parent) and
		// the style set name used for the command icons.
		FTestLayoutCommands()
			: TCommands<FTestLayoutCommands>(FName(TEXT("TestLayout")), FText::FromString(TEXT("Test Layout")), NAME_None, FName(TEXT("TestStyle")))
		{
		}

		virtual void RegisterCommands() override
		{
			// UI_COMMAND names the command after the member, fills FormatGraph and, under
			// LOCTEXT_NAMESPACE, keys the tooltip text as FormatGraph_ToolTip; the default primary
			// chord is Ctrl+Shift+L.
			UI_COMMAND(FormatGraph, "Format Graph", "Auto-layout the current graph", EUserInterfaceActionType::Button, FInputChord(EModifierKey::Control | EModifierKey::Shift, EKeys::L));
		}

		TSharedPtr<FUICommandInfo> FormatGraph;
	};
}

#undef LOCTEXT_NAMESPACE

TEST(SlateCommands, ChordRunsTheMappedActionOnlyForItsOwnChord)
{
	FTestLayoutCommands::Register();
	ASSERT_TRUE(FTestLayoutCommands::IsRegistered());
	const TSharedPtr<FUICommandInfo> Command = FTestLayoutCommands::Get().FormatGraph;
	ASSERT_TRUE(Command.IsValid());
	EXPECT_TEXT_EQ(Command->GetCommandName(), FName(TEXT("FormatGraph")));
	EXPECT_TEXT_EQ(Command->GetLabel().ToString(), FString(TEXT("Format Graph")));
	EXPECT_TEXT_EQ(FTextInspector::GetKey(Command->GetDescription()).Get(FString()), FString(TEXT("FormatGraph_ToolTip")));
	// The dotted name is the context prefix plus the command name, here just ".FormatGraph".
	EXPECT_TEXT_EQ(Command->GetDottedName(), FString(TEXT(".FormatGraph")));
	const FInputChord& Chord = Command->GetDefaultChord(EMultipleKeyBindingIndex::Primary);
	EXPECT_TRUE(Chord.NeedsControl() && Chord.NeedsShift() && !Chord.NeedsAlt() && !Chord.NeedsCommand());
	EXPECT_EQ(Chord.Key, EKeys::L);
	// The binding manager hands back the same shared command info, not a copy, so pointer equality
	// holds.
	EXPECT_EQ(FInputBindingManager::Get().FindCommandInContext(FName(TEXT("TestLayout")), FName(TEXT("FormatGraph"))), Command);

	int32 Runs = 0;
	bool bCanRun = true;
	TSharedRef<FUICommandList> List = MakeShared<FUICommandList>();
	EXPECT_FALSE(List->IsActionMapped(Command));
	// Both lambdas capture by reference, so flipping bCanRun later changes whether the mapped
	// action may run without remapping it.
	List->MapAction(Command, FExecuteAction::CreateLambda([&Runs]() { ++Runs; }), FCanExecuteAction::CreateLambda([&bCanRun]() { return bCanRun; }));
	EXPECT_TRUE(List->IsActionMapped(Command));

	struct FCase
	{
		FInputChord Chord;
		bool bRuns;
	};
	// Only the exact chord runs the action: the first case builds Ctrl+Shift+L from boolean flags
	// rather than a modifier mask, while a missing modifier, an extra Alt, another key or an empty
	// chord must all be ignored.
	const FCase Cases[] = {
		{FInputChord(EKeys::L, true, true, false, false), true},
		{FInputChord(EModifierKey::Control, EKeys::L), false},
		{FInputChord(EModifierKey::Shift, EKeys::L), false},
		{FInputChord(EModifierKey::Control | EModifierKey::Shift | EModifierKey::Alt, EKeys::L), false},
		{FInputChord(EModifierKey::Control | EModifierKey::Shift, EKeys::K), false},
		{FInputChord(), false},
	};
	for (const FCase& Case : Cases)
	{
		const int32 Before = Runs;
		// The chord's display text is streamed so a failing case names the chord it came from.
		EXPECT_EQ(List->ProcessCommandBindings(Case.Chord), Case.bRuns) << TCHAR_TO_UTF8(*Case.Chord.GetInputText().ToString());
		// Counting the delta checks that a matching chord runs the action exactly once, not just
		// that it reports handled.
		EXPECT_EQ(Runs - Before, Case.bRuns ? 1 : 0);
	}

	// An action that cannot run now is not run, and a list that only appends another still reaches it.
	bCanRun = false;
	EXPECT_FALSE(List->ProcessCommandBindings(FInputChord(EModifierKey::Control | EModifierKey::Shift, EKeys::L)));
	bCanRun = true;
	TSharedRef<FUICommandList> Outer = MakeShared<FUICommandList>();
	Outer->Append(List);
	EXPECT_TRUE(Outer->IsActionMapped(Command));
	EXPECT_TRUE(Outer->TryExecuteAction(Command.ToSharedRef()));
	// Two runs: one from the matching case in the loop and one through Outer; the attempt while
	// bCanRun was false added none.
	EXPECT_EQ(Runs, 2);

	// Unregistering removes the TestLayout context from the binding manager, so a later
	// registration of the same context starts fresh.
	FTestLayoutCommands::Unregister();
	EXPECT_FALSE(FTestLayoutCommands::IsRegistered());
	EXPECT_FALSE(FInputBindingManager::Get().GetContextByName(FName(TEXT("TestLayout"))).IsValid());
}

TEST(SlateTabs, NomadTabSpawnsOnceAndComesToTheFront)
{
	const FName ChatId(TEXT("TestChatTab"));
	const FName OtherId(TEXT("TestOtherTab"));
	int32 Spawns = 0;
	int32 Closes = 0;
	const TSharedRef<FGlobalTabmanager>& Tabs = FGlobalTabmanager::Get();
	// One spawner serves both tab ids; every call counts a spawn, and each spawned tab counts its
	// own close through OnTabClosed.
	const auto Spawner = [&Spawns, &Closes](const FSpawnTabArgs& Args)
	{
		++Spawns;
		return SNew(SDockTab)
			.TabRole(ETabRole::NomadTab)
			.OnTabClosed_Lambda([&Closes](TSharedRef<SDockTab>) { ++Closes; })
			[
				SNew(STextBlock).Text(FText::FromName(Args.GetTabId().TabType))
			];
	};
	Tabs->RegisterNomadTabSpawner(ChatId, FOnSpawnTab::CreateLambda(Spawner))
		.SetDisplayName(FText::FromString(TEXT("Chat")))
		.SetTooltipText(FText::FromString(TEXT("Talk")))
		.SetMenuType(ETabSpawnerMenuType::Enabled);
	Tabs->RegisterNomadTabSpawner(OtherId, FOnSpawnTab::CreateLambda(Spawner));
	ASSERT_TRUE(Tabs->HasTabSpawner(ChatId));
	EXPECT_TEXT_EQ(Tabs->FindTabSpawnerFor(ChatId)->GetDisplayName().ToString(), FString(TEXT("Chat")));

	const TSharedPtr<SDockTab> Chat = Tabs->TryInvokeTab(ChatId);
	ASSERT_TRUE(Chat.IsValid());
	EXPECT_EQ(Chat->GetTabRole(), ETabRole::NomadTab);
	// The label comes from the spawner's display name, since the spawned tab sets none itself.
	EXPECT_TEXT_EQ(Chat->GetTabLabel().ToString(), FString(TEXT("Chat")));
	EXPECT_TRUE(Chat->IsForeground());
	EXPECT_TRUE(Chat->IsActive());
	EXPECT_TRUE(SlateTesting::FindWidgetByText(Chat.ToSharedRef(), TEXT("TestChatTab")).IsValid());

	const TSharedPtr<SDockTab> Other = Tabs->TryInvokeTab(OtherId);
	EXPECT_FALSE(Chat->IsActive());
	EXPECT_TRUE(Other->IsActive());
	// Invoking a nomad tab that is already live brings it back to the front and returns it without
	// spawning, so Spawns stays at 2 (Chat and Other).
	EXPECT_EQ(Tabs->TryInvokeTab(ChatId), Chat);
	EXPECT_TRUE(Chat->IsActive());
	EXPECT_EQ(Spawns, 2);
	EXPECT_EQ(Tabs->FindExistingLiveTab(ChatId), Chat);

	EXPECT_TRUE(Chat->RequestCloseTab());
	EXPECT_EQ(Closes, 1);
	EXPECT_FALSE(Tabs->FindExistingLiveTab(ChatId).IsValid());
	// After a close the live tab is gone, so invoking again spawns a new tab and Spawns rises to
	// 3.
	const TSharedPtr<SDockTab> Reopened = Tabs->TryInvokeTab(ChatId);
	EXPECT_NE(Reopened, Chat);
	EXPECT_EQ(Spawns, 3);

	Reopened->RequestCloseTab();
	Other->RequestCloseTab();
	Tabs->UnregisterNomadTabSpawner(ChatId);
	Tabs->UnregisterNomadTabSpawner(OtherId);
	EXPECT_FALSE(Tabs->HasTabSpawner(ChatId));
	// With the spawner unregistered nothing is spawned, which the unchanged count of 3 confirms.
	EXPECT_FALSE(Tabs->TryInvokeTab(ChatId).IsValid());
	EXPECT_EQ(Spawns, 3);
}

TEST(SlateTabs, EditorTabOpensInTheStackItsLayoutNames)
{
	const TSharedRef<SDockTab> EditorTab = SNew(SDockTab).TabRole(ETabRole::MajorTab);
	// A tab manager nested under a major tab keeps its own spawners and live tabs apart from the
	// global manager.
	const TSharedRef<FTabManager> Manager = FGlobalTabmanager::Get()->NewTabManager(EditorTab);
	for (const TCHAR* Id : {TEXT("Details"), TEXT("Graph"), TEXT("Chat")})
	{
		Manager->RegisterTabSpawner(FName(Id), FOnSpawnTab::CreateLambda([](const FSpawnTabArgs&) { return SNew(SDockTab); }));
	}
	const TSharedRef<FTabManager::FStack> DetailsStack = FTabManager::NewStack();
	DetailsStack->AddTab(FName(TEXT("Details")), ETabState::OpenedTab);
	// Chat is listed in the details stack as closed, so the layout records where it belongs
	// without spawning it on restore.
	DetailsStack->InsertTabAfter(FTabId(FName(TEXT("Details"))), FTabManager::FTab(FTabId(FName(TEXT("Chat"))), ETabState::ClosedTab));
	// RestoreFrom spawns only the tabs marked opened (Graph and Details); no parent window is
	// given.
	Manager->RestoreFrom(FTabManager::NewLayout(FName(TEXT("TestEditorLayout")))
		->AddArea(FTabManager::NewPrimaryArea()
			->Split(FTabManager::NewStack()->AddTab(FName(TEXT("Graph")), ETabState::OpenedTab))
			->Split(DetailsStack)), nullptr);

	const TSharedPtr<SDockTab> Details = Manager->FindExistingLiveTab(FName(TEXT("Details")));
	const TSharedPtr<SDockTab> Graph = Manager->FindExistingLiveTab(FName(TEXT("Graph")));
	ASSERT_TRUE(Details.IsValid() && Graph.IsValid());
	EXPECT_FALSE(Manager->FindExistingLiveTab(FName(TEXT("Chat"))).IsValid());

	// Invoking the closed tab opens it in the stack the layout named for it and makes it that
	// stack's front tab.
	const TSharedPtr<SDockTab> Chat = Manager->TryInvokeTab(FName(TEXT("Chat")));
	ASSERT_TRUE(Chat.IsValid());
	EXPECT_EQ(Chat->GetTabManagerPtr(), StaticCastSharedRef<FTabManager>(Manager).ToSharedPtr());
	EXPECT_EQ(Manager->FindStackOfTab(Chat.ToSharedRef()), DetailsStack.ToSharedPtr());
	EXPECT_TRUE(Chat->IsForeground());
	// The chat tab shares the details stack; the graph stack keeps its own front tab.
	EXPECT_FALSE(Details->IsForeground());
	EXPECT_TRUE(Graph->IsForeground());
	// Tabs of the nested manager are not visible through the global manager.
	EXPECT_FALSE(FGlobalTabmanager::Get()->FindExistingLiveTab(FName(TEXT("Chat"))).IsValid());
}

TEST(SlateToolMenus, EntriesBelongToTheirOwnerAndRunWithTheMenuContext)
{
	int32 OwnerA = 0;
	int32 OwnerB = 0;
	int32 Presses = 0;
	UToolMenus::Get()->RegisterMenu(FName(TEXT("Test.Toolbar")), NAME_None, EMultiBoxType::ToolBar, false);

	// A callback registered before the menu system is up runs once it is, as its object.
	UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateLambda([]() {}));
	// RegisterMenus adds an Open toolbar button to the Tools section; its action records how many
	// command lists the menu context carries and bumps the shared press counter.
	struct FMenuUser
	{
		void RegisterMenus()
		{
			FToolMenuSection& Section = UToolMenus::Get()->ExtendMenu(FName(TEXT("Test.Toolbar")))->FindOrAddSection(FName(TEXT("Tools")));
			Section.AddEntry(FToolMenuEntry::InitToolBarButton(FName(TEXT("Open")),
				FToolUIActionChoice(FToolMenuExecuteAction::CreateLambda([this](const FToolMenuContext& Context) { Seen = Context.GetCommandLists().Num(); ++*Presses; })),
				FText::FromString(TEXT("Open")), FText::FromString(TEXT("Open the panel")), FSlateIcon(FName(TEXT("TestStyle")), FName(TEXT("Icon")))));
		}
		int32* Presses = nullptr;
		int32 Seen = -1;
	};
	FMenuUser User;
	User.Presses = &Presses;
	FMenuUser Dropped;
	Dropped.Presses = &Presses;
	// If the menu system is not started yet, Dropped's callback is removed again before startup,
	// so only User's callback adds the Open entry; otherwise registering runs User's callback at
	// once.
	if (!UToolMenus::IsMenuSystemStarted())
	{
		UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateRaw(&Dropped, &FMenuUser::RegisterMenus));
		UToolMenus::UnRegisterStartupCallback(&Dropped);
		UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateRaw(&User, &FMenuUser::RegisterMenus));
		UToolMenus::StartupMenuSystem();
	}
	else
	{
		UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateRaw(&User, &FMenuUser::RegisterMenus));
	}

	UToolMenu* Menu = UToolMenus::Get()->FindMenu(FName(TEXT("Test.Toolbar")));
	ASSERT_NE(Menu, nullptr);
	ASSERT_NE(Menu->FindEntry(FName(TEXT("Open"))), nullptr);
	// The entry's owner is the object the raw delegate was bound to, which later lets
	// UnregisterOwner remove it.
	EXPECT_EQ(Menu->FindEntry(FName(TEXT("Open")))->Owner, FToolMenuOwner(&User));
	EXPECT_EQ(Menu->FindEntry(FName(TEXT("Open")))->Type, EMultiBlockType::ToolBarButton);
	{
		// Entries added while this scope lives are owned by OtherOwner instead of User.
		FToolMenuOwnerScoped Scope(FToolMenuOwner(FName(TEXT("OtherOwner"))));
		Menu->FindOrAddSection(FName(TEXT("Tools"))).AddEntry(FToolMenuEntry::InitMenuEntry(FName(TEXT("Other")), FText::FromString(TEXT("Other")),
			FText::GetEmpty(), FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([&OwnerB]() { ++OwnerB; }))));
	}

	// The context carries one command list, so the Open action must see 1.
	FToolMenuContext Context(MakeShared<FUICommandList>());
	EXPECT_TRUE(SlateTesting::ExecuteMenuEntry(FName(TEXT("Test.Toolbar")), FName(TEXT("Open")), Context));
	EXPECT_EQ(Presses, 1);
	EXPECT_EQ(User.Seen, 1);
	EXPECT_TRUE(SlateTesting::ExecuteMenuEntry(FName(TEXT("Test.Toolbar")), FName(TEXT("Other")), Context));
	EXPECT_EQ(OwnerB, 1);

	// Unregistering User removes only the entries it owns; the Other entry stays and Open can no
	// longer be executed.
	UToolMenus::UnregisterOwner(&User);
	EXPECT_EQ(Menu->FindEntry(FName(TEXT("Open"))), nullptr);
	EXPECT_NE(Menu->FindEntry(FName(TEXT("Other"))), nullptr);
	EXPECT_FALSE(SlateTesting::ExecuteMenuEntry(FName(TEXT("Test.Toolbar")), FName(TEXT("Open")), Context));
	EXPECT_EQ(Presses, 1);
	EXPECT_EQ(OwnerA, 0);
	// Once the last owner's entry is gone the test expects the Tools section itself to vanish.
	UToolMenus::UnregisterOwner(FName(TEXT("OtherOwner")));
	EXPECT_EQ(Menu->FindSection(FName(TEXT("Tools"))), nullptr);
}

TEST(SlateStyles, StyleSetRegistersAndIconsResolveThroughIt)
{
	FSlateStyleSet Style(FName(TEXT("TestIconStyle")));
	// RootToContentDir joins this root, the name and the extension, giving
	// /plugin/Resources/ToolbarIcon40.png as checked below.
	Style.SetContentRoot(TEXT("/plugin/Resources"));
	Style.Set(FName(TEXT("Test.ToolbarIcon")), new FSlateImageBrush(Style.RootToContentDir(TEXT("ToolbarIcon40"), TEXT(".png")), FVector2D(40.0, 40.0)));
	Style.Set(FName(TEXT("Test.ToolbarIcon.Small")), new FSlateImageBrush(Style.RootToContentDir(TEXT("ToolbarIcon20"), TEXT(".png")), FVector2D(20.0, 20.0)));
	// The icon holds only the style set name and brush name and resolves through the registry on
	// each call, so it yields null before registration and again after unregistration.
	const FSlateIcon Icon(FName(TEXT("TestIconStyle")), FName(TEXT("Test.ToolbarIcon")));
	EXPECT_EQ(Icon.GetIcon(), nullptr);

	ASSERT_TRUE(FSlateStyleRegistry::RegisterSlateStyle(Style));
	// Registering a style set under a name already registered fails.
	EXPECT_FALSE(FSlateStyleRegistry::RegisterSlateStyle(Style));
	EXPECT_EQ(FSlateStyleRegistry::FindSlateStyle(FName(TEXT("TestIconStyle"))), &Style);
	ASSERT_NE(Icon.GetIcon(), nullptr);
	EXPECT_TEXT_EQ(Icon.GetIcon()->GetResourceName(), FName(TEXT("/plugin/Resources/ToolbarIcon40.png")));
	// The small icon resolves the brush name with .Small appended, here the 20 by 20 brush.
	EXPECT_EQ(Icon.GetSmallIcon()->ImageSize, FVector2D(20.0, 20.0));
	EXPECT_EQ(Style.GetOptionalBrush(FName(TEXT("Missing"))), nullptr);
	// GetOptionalBrush gives null for an unknown name, while GetBrush gives the shared no-brush
	// placeholder.
	EXPECT_EQ(Style.GetBrush(FName(TEXT("Missing"))), FSlateStyleSet::GetNoBrush());

	EXPECT_TRUE(FSlateStyleRegistry::UnRegisterSlateStyle(Style));
	EXPECT_EQ(FSlateStyleRegistry::FindSlateStyle(FName(TEXT("TestIconStyle"))), nullptr);
	EXPECT_EQ(Icon.GetIcon(), nullptr);

	// The editor style knows the names editor widgets ask for.
	for (const TCHAR* Name : {TEXT("ToolPanel.GroupBorder"), TEXT("GenericWhiteBox"), TEXT("Icons.Help"), TEXT("Icons.Settings"), TEXT("Icons.Warning"), TEXT("GraphEditor.StraightenConnections")})
	{
		EXPECT_NE(FAppStyle::Get().GetOptionalBrush(FName(Name)), nullptr) << TCHAR_TO_UTF8(Name);
	}
	const FButtonStyle& Primary = FAppStyle::Get().GetWidgetStyle<FButtonStyle>(FName(TEXT("PrimaryButton")));
	// An unknown widget style name yields a default style object, not the PrimaryButton style.
	EXPECT_NE(&Primary, &FAppStyle::Get().GetWidgetStyle<FButtonStyle>(FName(TEXT("NoSuchButton"))));
	EXPECT_NE(FSlateIcon(FAppStyle::GetAppStyleSetName(), FName(TEXT("Icons.Help"))).GetIcon(), nullptr);
}

TEST(SlateNotifications, NotificationsAreRecordedAndFireAndForgetOnesExpire)
{
	// Notifications advance with the application tick, so the application must exist before any
	// are added.
	FSlateApplication::Create();
	FSlateNotificationManager::Get().ClearNotifications();
	FNotificationInfo Info(FText::FromString(TEXT("Generation complete")));
	Info.ExpireDuration = 4.0f;
	// With no fade-in, the 4 second expiry alone decides: a 3.5 second tick leaves it live and one
	// more second (4.5 in total) expires it.
	Info.FadeInDuration = 0.0f;
	const TSharedPtr<SNotificationItem> Done = FSlateNotificationManager::Get().AddNotification(Info);
	Done->SetCompletionState(SNotificationItem::CS_Success);
	FNotificationInfo Sticky(FText::FromString(TEXT("Working")));
	// A notification that is not fire-and-forget never expires through ticking; only
	// ExpireAndFadeout ends it.
	Sticky.bFireAndForget = false;
	const TSharedPtr<SNotificationItem> Pending = FSlateNotificationManager::Get().AddNotification(Sticky);

	const TArray<TSharedRef<SNotificationItem>>& All = FSlateNotificationManager::Get().GetAllNotifications();
	ASSERT_EQ(All.Num(), 2);
	EXPECT_TEXT_EQ(All[0]->GetText().ToString(), FString(TEXT("Generation complete")));
	EXPECT_EQ(All[0]->GetCompletionState(), SNotificationItem::CS_Success);
	EXPECT_FLOAT_EQ(All[0]->GetInfo().ExpireDuration, 4.0f);

	FSlateApplication::Get().Tick(3.5f);
	EXPECT_FALSE(Done->IsExpired());
	FSlateApplication::Get().Tick(1.0f);
	EXPECT_TRUE(Done->IsExpired());
	EXPECT_FALSE(Pending->IsExpired());
	Pending->ExpireAndFadeout();
	EXPECT_TRUE(Pending->IsExpired());
	FSlateApplication::Shutdown();
}

TEST(SlateDialogs, MessageDialogsAreAnsweredByScriptAndClipboardKeepsText)
{
	// Clears both the recorded dialogs and any scripted answers left from before.
	FMessageDialog::ResetRecording();
	// One scripted answer is queued: the first YesNo dialog consumes it, and the later dialogs,
	// with nothing left in the queue, get the answers this test expects, No and Ok; all three are
	// recorded.
	FMessageDialog::PushScriptedAnswer(EAppReturnType::Yes);
	EXPECT_EQ(FMessageDialog::Open(EAppMsgType::YesNo, FText::FromString(TEXT("Restart now?"))), EAppReturnType::Yes);
	EXPECT_EQ(FMessageDialog::Open(EAppMsgType::YesNo, FText::FromString(TEXT("Again?"))), EAppReturnType::No);
	EXPECT_EQ(FMessageDialog::Open(EAppMsgType::Ok, FText::FromString(TEXT("Done"))), EAppReturnType::Ok);
	const TArray<FRecordedMessageDialog> Dialogs = FMessageDialog::GetRecordedDialogs();
	ASSERT_EQ(Dialogs.Num(), 3);
	EXPECT_TEXT_EQ(Dialogs[0].Message.ToString(), FString(TEXT("Restart now?")));
	EXPECT_EQ(Dialogs[1].Answer, EAppReturnType::No);

	// Clipboard text must come back unchanged on paste.
	FPlatformApplicationMisc::ClipboardCopy(TEXT("Begin Object Class=K2Node"));
	FString Pasted;
	FPlatformApplicationMisc::ClipboardPaste(Pasted);
	EXPECT_TEXT_EQ(Pasted, FString(TEXT("Begin Object Class=K2Node")));
}

TEST(SlateWebBrowser, RecordingBackendKeepsOrderAndPlaysThePage)
{
	int32 Loads = 0;
	TArray<FString> Console;
	TSharedRef<SWebBrowser> Browser = SNew(SWebBrowser)
		.ShowControls(false)
		.ShowErrorMessage(true)
		.BrowserFrameRate(30)
		.OnLoadCompleted_Lambda([&Loads]() { ++Loads; })
		.OnConsoleMessage_Lambda([&Console](const FString& Message, const FString& Source, int32 Line, EWebBrowserConsoleLogSeverity)
		{
			Console.Add(FString::Printf(TEXT("%s@%s:%d"), *Message, *Source, Line));
		});
	const TSharedPtr<IWebBrowserBackend> Backend = Browser->GetBackend();
	ASSERT_TRUE(Backend.IsValid());
	ASSERT_TEXT_EQ(Backend->GetBackendType(), FName(TEXT("Recording")));
	// The cast relies on the backend type having been checked just above.
	FRecordingWebBrowserBackend& Recording = static_cast<FRecordingWebBrowserBackend&>(*Backend);
	EXPECT_EQ(Recording.GetSettings().BrowserFrameRate, 30);
	EXPECT_TRUE(Recording.GetLoadedUrls().IsEmpty());

	int32 BridgeStorage = 0;
	int32 OtherStorage = 0;
	// The addresses of two local integers serve as distinct object pointers that the test compares
	// only by identity.
	UObject* Bridge = reinterpret_cast<UObject*>(&BridgeStorage);
	UObject* Other = reinterpret_cast<UObject*>(&OtherStorage);
	Browser->LoadURL(TEXT("file:///tmp/ui.html"));
	EXPECT_FALSE(Browser->IsLoaded());
	Recording.SimulateLoadCompleted();
	EXPECT_TRUE(Browser->IsLoaded());
	EXPECT_EQ(Loads, 1);
	// The third argument marks the binding as permanent; the scratch binding is not and is dropped
	// on the next page load.
	Browser->BindUObject(TEXT("sorvanix"), Bridge, true);
	Browser->BindUObject(TEXT("scratch"), Other, false);
	Browser->ExecuteJavascript(TEXT("window.onA && window.onA()"));
	Browser->ExecuteJavascript(TEXT("window.onB && window.onB(true)"));
	Recording.SimulateConsoleMessage(TEXT("hello"), TEXT("ui.html"), 12, EWebBrowserConsoleLogSeverity::Warning);
	EXPECT_TEXT_EQ(Console, TArray<FString>({TEXT("hello@ui.html:12")}));

	// Calls from the page reach the bound object through the installed invoker.
	TArray<FString> Calls;
	// The invoker records each call as name(args) and reports success only for the bridge object.
	IWebBrowserModule::Get().GetSingleton()->SetObjectInvoker([&Calls, Bridge](UObject* Object, const FString& Function, const TArray<FString>& Args, FString& OutResult)
	{
		Calls.Add(FString::Printf(TEXT("%s(%s)"), *Function, *FString::Join(Args, TEXT(","))));
		OutResult = TEXT("true");
		return Object == Bridge;
	});
	FString Result;
	// The binding name differs in case from the one bound, yet the test expects the call to reach
	// the bridge.
	EXPECT_TRUE(Recording.SimulatePageCall(TEXT("SORVANIX"), TEXT("sendmessage"), {TEXT("\"hi\""), TEXT("false")}, Result));
	EXPECT_TEXT_EQ(Result, FString(TEXT("true")));
	// An unbound name fails without reaching the invoker, so Calls keeps its single entry.
	EXPECT_FALSE(Recording.SimulatePageCall(TEXT("missing"), TEXT("abort"), {}, Result));
	EXPECT_TEXT_EQ(Calls, TArray<FString>({TEXT("sendmessage(\"hi\",false)")}));

	// A new page keeps only the permanent binding.
	Browser->LoadString(TEXT("<html></html>"), TEXT("about:sorvanix"));
	EXPECT_EQ(Recording.FindBoundObject(TEXT("sorvanix")), Bridge);
	EXPECT_EQ(Recording.FindBoundObject(TEXT("scratch")), nullptr);
	EXPECT_TEXT_EQ(Browser->GetUrl(), FString(TEXT("about:sorvanix")));
	EXPECT_TEXT_EQ(Recording.GetLoadedContents(), FString(TEXT("<html></html>")));
	EXPECT_FALSE(Recording.SimulatePageCall(TEXT("sorvanix"), TEXT("abort"), {}, Result));

	const TArray<FWebBrowserRecordEntry>& Record = Recording.GetRecord();
	// Only calls made on the browser are recorded, in order; the Simulate calls and invoker calls
	// add no entries.
	const EWebBrowserRecordKind Expected[] = {EWebBrowserRecordKind::LoadURL, EWebBrowserRecordKind::Bind, EWebBrowserRecordKind::Bind,
		EWebBrowserRecordKind::ExecuteJavascript, EWebBrowserRecordKind::ExecuteJavascript, EWebBrowserRecordKind::LoadString};
	ASSERT_EQ(Record.Num(), static_cast<int32>(UE_ARRAY_COUNT(Expected)));
	for (int32 Index = 0; Index < Record.Num(); ++Index)
	{
		EXPECT_EQ(Record[Index].Kind, Expected[Index]) << Index;
	}
	EXPECT_TEXT_EQ(Recording.GetExecutedScripts(), TArray<FString>({TEXT("window.onA && window.onA()"), TEXT("window.onB && window.onB(true)")}));
	EXPECT_TEXT_EQ(Recording.GetLoadedUrls(), TArray<FString>({TEXT("file:///tmp/ui.html"), TEXT("about:sorvanix")}));
	// The invoker captures locals of this test by reference, so it is cleared before they go out
	// of scope.
	IWebBrowserModule::Get().GetSingleton()->SetObjectInvoker(nullptr);
}
