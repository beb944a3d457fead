/*
 * Hosts the chat web page inside an editor panel and carries data between that page and the plugin
 * module. Construct builds a toolbar and a browser with a loading cover, and LoadUI loads ui.html,
 * preferring a written copy opened through a file URL over an in-memory fallback. When loading
 * completes, the bridge object is bound only into the panel's own page, scripts queued during the
 * load are run, and the editor and account state is pushed to the page. Every script passes
 * through ExecuteJS, which scrubs service keys and queues until the page is loaded. Page actions
 * are forwarded to the module, with an empty conversation id standing for the panel's viewed one.
 * Tick polls the focused Blueprint, re-validates the sign-in and delivers the stopped notice.
 */
#include "Chat/SSorvanixPanel.h"
#include "Chat/SorvanixProviderKeys.h"

#include "Async/Async.h"
#include "Chat/SorvanixBridge.h"
#include "Account/SSorvanixSettingsDialog.h"
#include "Account/SorvanixAuth.h"
#include "BugReport/SSorvanixBugReportDialog.h"
#include "Telemetry/SorvanixTelemetry.h"
#include "Chat/SorvanixProviderKeys.h"
#include "Chat/SorvanixScriptText.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Shell/SorvanixProjectFile.h"
#include "Scrub/SorvanixScrubSinks.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "SWebBrowser.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Agent/SorvanixAgent.h"
#include "Shell/SorvanixEmbeddedConfig.h"
#include "Shell/SorvanixModule.h"
#include "Styling/AppStyle.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "WebBrowserModule.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SSpacer.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SOverlay.h"
#include "Widgets/Text/STextBlock.h"

DEFINE_LOG_CATEGORY(LogSorvanixPanel);

namespace
{
	/** The module when it is loaded; a panel never loads it. */
	FSorvanixModule* FindModule()
	{
		return FModuleManager::GetModulePtr<FSorvanixModule>(TEXT("Sorvanix"));
	}

	/** A single-quoted script string through the one escaper of page scripts. */
	FString QuoteSingle(const FString& Text)
	{
		return TEXT("'") + SorvanixScriptText::EscapeJsString(Text) + TEXT("'");
	}

	FString JsonEscape(const FString& Text)
	{
		// Backslashes are escaped before quotes, so the backslash added in front of a quote is not
		// doubled again: a"b becomes a\"b.
		return Text.Replace(TEXT("\\"), TEXT("\\\\"), ESearchCase::CaseSensitive).Replace(TEXT("\""), TEXT("\\\""), ESearchCase::CaseSensitive);
	}

	/** The HTML-escaped form of a text placed in the error page. */
	FString HtmlEscape(const FString& Text)
	{
		// The ampersand goes first, so the entities added by the later replacements are not
		// escaped a second time: "<" becomes "&lt;", not "&amp;lt;".
		return Text.Replace(TEXT("&"), TEXT("&amp;"), ESearchCase::CaseSensitive).Replace(TEXT("<"), TEXT("&lt;"), ESearchCase::CaseSensitive)
			.Replace(TEXT(">"), TEXT("&gt;"), ESearchCase::CaseSensitive).Replace(TEXT("\""), TEXT("&quot;"), ESearchCase::CaseSensitive)
			.Replace(TEXT("'"), TEXT("&#39;"), ESearchCase::CaseSensitive);
	}

	// One toolbar entry. The action is a plain function pointer, so the whole table can be a
	// static constant.
	struct FToolbarButton
	{
		const TCHAR* Label;
		const TCHAR* Icon;
		const TCHAR* ToolTip;
		float RightPadding;
		void (*Action)();
	};

	void OpenDocs()
	{
		FPlatformProcess::LaunchURL(*(SorvanixAuth::GetBackendUrl() + TEXT("/docs")), nullptr, nullptr);
	}

	void OpenKeystore()
	{
		SSorvanixSettingsDialog::Open();
	}

	void OpenBugReport()
	{
		const FSorvanixModule* Module = FindModule();
		// With the module not loaded, the dialog opens with no conversation to attach.
		SSorvanixBugReportDialog::Open(Module != nullptr ? Module->CurrentSessionId : FString());
	}

	// The buttons appear left to right in this order after the spacer; the last one has no right
	// padding, so it sits flush with the edge.
	const FToolbarButton ToolbarButtons[] = {
		{TEXT("Docs"), TEXT("Icons.Help"), TEXT("Open the Sorvan documentation"), 8.0f, &OpenDocs},
		{TEXT("Keystore"), TEXT("Icons.Settings"), TEXT("Keystore \u2014 manage API keys"), 8.0f, &OpenKeystore},
		{TEXT("Report Bug"), TEXT("Icons.Warning"), TEXT("Report a bug to the Sorvanix team"), 0.0f, &OpenBugReport},
	};
}

void SSorvanixPanel::Construct(const FArguments&)
{
	IWebBrowserModule* WebBrowser = FModuleManager::LoadModulePtr<IWebBrowserModule>(TEXT("WebBrowser"));
	// Without a usable browser, the panel shows only a message: it does not register with the
	// module or create a bridge, and the destructor checks bRegistered for this case.
	if (WebBrowser == nullptr || !WebBrowser->IsWebModuleAvailable())
	{
		UE_LOG(LogSorvanixPanel, Error, TEXT("WebBrowser unavailable (module=%p, CEF=%s). Chat UI cannot be shown."), WebBrowser,
			WebBrowser != nullptr && WebBrowser->IsWebModuleAvailable() ? TEXT("loaded") : TEXT("not loaded"));
		ChildSlot
		[
			SNew(STextBlock).Text(FText::FromString(TEXT("Sorvan: WebBrowser module not available. CEF is required for the chat UI."))).AutoWrapText(true)
		];
		return;
	}
	if (FSorvanixModule* Module = FindModule())
	{
		Module->RegisterPanel(this);
		// Records the registration so the destructor unregisters only a panel that was actually
		// registered.
		bRegistered = true;
	}
	Bridge.Reset(NewObject<USorvanixBridge>(GetTransientPackage()));
	// The bridge gets a shared pointer to the panel, which is why this runs after construction,
	// once AsShared is available.
	Bridge->OwnerPanel = StaticCastSharedRef<SSorvanixPanel>(AsShared());
	LoadingOverlay = MakeLoadingCover();
	const TSharedRef<SWidget> Toolbar = MakeToolbar();
	const TWeakPtr<SSorvanixPanel> WeakSelf = StaticCastSharedRef<SSorvanixPanel>(AsShared());
	// The delegates are bound with CreateSP to the panel's shared pointer, so they stop firing
	// once the panel is destroyed.
	BrowserWidget = SNew(SWebBrowser)
		.ShowControls(false)
		.ShowAddressBar(false)
		.ShowErrorMessage(true)
		.SupportsTransparency(false)
		.BackgroundColor(FSlateColor(FLinearColor(21.0f / 255.0f, 21.0f / 255.0f, 21.0f / 255.0f, 1.0f)))
		.BrowserFrameRate(30)
		.OnLoadCompleted(FSimpleDelegate::CreateSP(this, &SSorvanixPanel::HandleLoadCompletedAsync))
		.OnConsoleMessage(FOnConsoleMessageDelegate::CreateSP(this, &SSorvanixPanel::HandleConsoleMessage))
		.OnBeforeNavigation(FOnBeforeBrowse::CreateSP(this, &SSorvanixPanel::HandleBeforeNavigation))
		.OnBeforePopup(FOnBeforePopupDelegate::CreateSP(this, &SSorvanixPanel::HandleBeforePopup));
	ChildSlot
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()
		[
			SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("ToolPanel.GroupBorder"))).Padding(FMargin(6.0f, 3.0f, 6.0f, 3.0f))
			[
				Toolbar
			]
		]
		+ SVerticalBox::Slot().FillHeight(1.0f)
		[
			SNew(SOverlay)
			+ SOverlay::Slot()[BrowserWidget.ToSharedRef()]
			+ SOverlay::Slot()[LoadingOverlay.ToSharedRef()]
		]
	];
	// Runs last because LoadUI writes into BrowserWidget, which must already exist.
	LoadUI();
}

TSharedRef<SWidget> SSorvanixPanel::MakeToolbar()
{
	const TSharedRef<SHorizontalBox> Box = SNew(SHorizontalBox);
	// The filling spacer pushes all the buttons to the right edge.
	Box->AddSlot().FillWidth(1.0f)[SNew(SSpacer)];
	for (const FToolbarButton& Button : ToolbarButtons)
	{
		void (*Action)() = Button.Action;
		Box->AddSlot().AutoWidth().Padding(FMargin(0.0f, 0.0f, Button.RightPadding, 0.0f))
		[
			SNew(SButton)
			.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
			.ToolTipText(FText::FromString(Button.ToolTip))
			.OnClicked(FOnClicked::CreateLambda([Action]() { Action(); return FReply::Handled(); }))
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
				[
					SNew(SImage).Image(FAppStyle::GetBrush(Button.Icon))
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
				[
					SNew(STextBlock).Text(FText::FromString(Button.Label)).Font(FCoreStyle::GetDefaultFontStyle(TEXT("Regular"), 9.0f))
				]
			]
		];
	}
	return Box;
}

TSharedRef<SWidget> SSorvanixPanel::MakeLoadingCover()
{
	return SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("GenericWhiteBox")))
		.BorderBackgroundColor(FSlateColor(FLinearColor(0.082f, 0.082f, 0.082f, 1.0f)))
		.HAlign(HAlign_Center)
		.VAlign(VAlign_Center)
		.Padding(FMargin(0.0f))
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Center).Padding(FMargin(0.0f, 0.0f, 0.0f, 8.0f))
			[
				SNew(STextBlock).Text(FText::FromString(TEXT("Sorvan"))).Font(FCoreStyle::GetDefaultFontStyle(TEXT("Bold"), 18.0f))
					.ColorAndOpacity(FSlateColor(FLinearColor(0.784f, 0.784f, 0.784f, 1.0f)))
			]
			+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Center)
			[
				SNew(STextBlock).Text(FText::FromString(TEXT("Loading..."))).Font(FCoreStyle::GetDefaultFontStyle(TEXT("Regular"), 10.0f))
					.ColorAndOpacity(FSlateColor(FLinearColor(0.502f, 0.502f, 0.502f, 1.0f)))
			]
		];
}

SSorvanixPanel::~SSorvanixPanel()
{
	// The module may already be unloaded when the panel goes away, so it is looked up again rather
	// than assumed.
	if (bRegistered)
	{
		if (FSorvanixModule* Module = FindModule())
		{
			Module->UnregisterPanel(this);
		}
	}
	LastEditedBlueprints.Empty();
	FocusedBlueprintPath.Empty();
	Bridge.Reset();
	LoadingOverlay.Reset();
	PendingScripts.Empty();
	BrowserWidget.Reset();
}

USorvanixBridge* SSorvanixPanel::GetBridge() const
{
	return Bridge.Get();
}

void SSorvanixPanel::LoadUI()
{
	const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Sorvanix"));
	// The fallback climbs three directory levels from the module binary:
	// .../Sorvanix/Binaries/Linux/file becomes .../Binaries/Linux, then .../Binaries, then
	// .../Sorvanix, and Config is appended to that.
	const FString ConfigDir = Plugin.IsValid() ? Plugin->GetBaseDir() / TEXT("Config")
		: FPaths::GetPath(FPaths::GetPath(FPaths::GetPath(FModuleManager::Get().GetModuleFilename(TEXT("Sorvanix"))))) / TEXT("Config");
	const FString DiskPath = ConfigDir / TEXT("ui.html");
	FString Page;
	if (!EmbeddedConfig::LoadWithDiskFallback(TEXT("ui.html"), DiskPath, Page))
	{
		UE_LOG(LogSorvanixPanel, Error, TEXT("Failed to load ui.html from %s"), *DiskPath);
		// The error page gets its own address, which IsOwnPageAddress accepts. The path is
		// HTML-escaped because it is placed in the markup.
		PageAddress = TEXT("about:sorvanix-error");
		BrowserWidget->LoadString(FString::Printf(TEXT("<html><body style='background:#111;color:#f88;padding:20px;font-family:system-ui'><h2>Sorvanix: Failed to load ui.html</h2><p>Expected at: %s</p></body></html>"),
			*HtmlEscape(DiskPath)), PageAddress);
		return;
	}
	UE_LOG(LogSorvanixPanel, Log, TEXT("Loaded ui.html from %s (%d chars)"), EmbeddedConfig::IsEmbeddedBuild() ? TEXT("embedded") : *DiskPath, Page.Len());
	// With no plugin descriptor, the version placeholder becomes an empty string.
	Page.ReplaceInline(TEXT("{{SORVANIX_VERSION}}"), Plugin.IsValid() ? *Plugin->GetDescriptor().VersionName : TEXT(""), ESearchCase::CaseSensitive);
	// The page is the module's own text; the address, set by the user, is the one text in it from outside.
	Page.ReplaceInline(TEXT("{{SORVANIX_BACKEND_URL}}"), *SorvanixScrubSinks::Text(SorvanixAuth::GetBackendUrl()), ESearchCase::CaseSensitive);
	const FString CopyPath = FPaths::ProjectSavedDir() / TEXT("Sorvanix") / TEXT("ui.html");
	// The copy is saved and loaded by file URL, and PageAddress records exactly that URL for the
	// own-page checks. If the write fails, the page is loaded from memory under about:sorvanix
	// instead.
	if (SorvanixProjectFile::SaveText(CopyPath, Page))
	{
		PageAddress = FileUrl(FPaths::ConvertRelativePathToFull(CopyPath));
		UE_LOG(LogSorvanixPanel, Log, TEXT("Loading WebUI from %s"), *PageAddress);
		BrowserWidget->LoadURL(PageAddress);
		return;
	}
	UE_LOG(LogSorvanixPanel, Error, TEXT("Failed to write temp ui.html to %s"), *CopyPath);
	PageAddress = TEXT("about:sorvanix");
	BrowserWidget->LoadString(Page, PageAddress);
}

void SSorvanixPanel::HandleLoadCompletedAsync()
{
	const TWeakPtr<SSorvanixPanel> WeakSelf = StaticCastSharedRef<SSorvanixPanel>(AsShared());
	// The browser's callback is deferred to a later game-thread task; the weak pin lets a panel
	// destroyed in between ignore it.
	AsyncTask(ENamedThreads::GameThread, [WeakSelf]()
	{
		if (const TSharedPtr<SSorvanixPanel> Self = WeakSelf.Pin())
		{
			Self->HandleLoadCompleted();
		}
	});
}

bool SSorvanixPanel::IsOwnPageLoaded() const
{
	const FString Url = BrowserWidget->GetUrl();
	// The comparison is exact and case-sensitive. An empty PageAddress, before LoadUI has set one,
	// makes no page count as the panel's own.
	return !PageAddress.IsEmpty() && (Url.Equals(PageAddress, ESearchCase::CaseSensitive) || Url.Equals(TEXT("about:sorvanix"), ESearchCase::CaseSensitive));
}

bool SSorvanixPanel::IsOwnPageAddress(const FString& Url) const
{
	// A fragment moves within the page; it does not leave it.
	const int32 Fragment = Url.Find(TEXT("#"), ESearchCase::CaseSensitive);
	const FString Page = Fragment == INDEX_NONE ? Url : Url.Left(Fragment);
	return (!PageAddress.IsEmpty() && Page.Equals(PageAddress, ESearchCase::CaseSensitive))
		|| Page.Equals(TEXT("about:sorvanix"), ESearchCase::CaseSensitive) || Page.Equals(TEXT("about:sorvanix-error"), ESearchCase::CaseSensitive);
}

void SSorvanixPanel::HandOutside(const FString& Url) const
{
	// Only http and https addresses go to the system browser. Any other scheme, such as file: or
	// about:, is refused and only logged.
	if (IsWebAddress(Url))
	{
		UE_LOG(LogSorvanixPanel, Log, TEXT("Opening %s in the system browser"), *Url);
		FPlatformProcess::LaunchURL(*Url, nullptr, nullptr);
		return;
	}
	UE_LOG(LogSorvanixPanel, Warning, TEXT("Refused to leave the chat page for %s"), *Url);
}

bool SSorvanixPanel::HandleBeforeNavigation(const FString& Url, const FWebNavigationRequest&)
{
	// Only the panel's own page holds the bridge, so the view never goes anywhere else.
	if (IsOwnPageAddress(Url))
	{
		// Returning false lets the navigation go ahead; returning true cancels it.
		return false;
	}
	HandOutside(Url);
	return true;
}

bool SSorvanixPanel::HandleBeforePopup(FString Url, FString)
{
	// Popups are always cancelled inside the panel, even when their address is the panel's own
	// page.
	HandOutside(Url);
	return true;
}

bool SSorvanixPanel::IsWebAddress(const FString& Url)
{
	return Url.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase) || Url.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase);
}

FString SSorvanixPanel::FileUrl(const FString& Path)
{
	const FTCHARToUTF8 Utf8(*Path);
	FString Out = TEXT("file://");
	for (int32 Index = 0; Index < Utf8.Length(); ++Index)
	{
		const uint8 Byte = static_cast<uint8>(Utf8.Get()[Index]);
		if ((Byte >= 'a' && Byte <= 'z') || (Byte >= 'A' && Byte <= 'Z') || (Byte >= '0' && Byte <= '9') || Byte == '-' || Byte == '_' || Byte == '.' || Byte == '~' || Byte == '/')
		{
			Out.AppendChar(static_cast<TCHAR>(Byte));
		}
		else
		{
			Out += FString::Printf(TEXT("%%%02X"), Byte);
		}
	}
	return Out;
}

void SSorvanixPanel::HandleLoadCompleted()
{
	// Set before the widget check, so ExecuteJS stops queuing from this point on.
	bPageLoaded = true;
	if (!BrowserWidget.IsValid())
	{
		return;
	}
	// Only the panel's own page copy (or its in-memory fallback) holds the bridge and hears the editor's state.
	const bool bOwnPage = IsOwnPageLoaded();
	if (bOwnPage)
	{
		// The bridge is bound before the queued scripts are flushed, so those scripts run with it
		// already present.
		BrowserWidget->BindUObject(TEXT("sorvanix"), Bridge.Get(), true);
	}
	// Queued scripts run in the order they were queued; they were scrubbed when they were queued.
	for (const FString& Script : PendingScripts)
	{
		BrowserWidget->ExecuteJavascript(Script);
	}
	PendingScripts.Empty();
	if (!bOwnPage)
	{
		// The binding is permanent, so it would outlive the page that had it: take it back.
		BrowserWidget->UnbindUObject(TEXT("sorvanix"), Bridge.Get(), true);
		UE_LOG(LogSorvanixPanel, Warning, TEXT("Not binding the bridge into %s"), *BrowserWidget->GetUrl());
		return;
	}
	// The page learns a run under way before its initial state: a new page (or one on a new chat)
	// shows the running conversation, and the run so far is replayed to the pages showing it.
	if (const FSorvanixModule* Module = FindModule(); Module != nullptr && Module->bAgentRunning)
	{
		// ExecuteJS now runs scripts immediately, since the page counts as loaded, so the replay
		// arrives in order before the initial state.
		if (ViewedSessionId.IsEmpty())
		{
			ViewedSessionId = Module->ActiveRunSessionId;
		}
		ReplayActiveRun();
		ExecuteJS(Module->AgentStartedScript());
	}
	if (const FSorvanixModule* Module = FindModule())
	{
		ExecuteJS(Module->QueueStateScriptOf(ViewedSessionId));
	}
	FSorvanixAuthSession Stored;
	SorvanixAuth::LoadSession(Stored);
	// The stored email is captured before validation, so HandleSessionValidated can tell whether
	// the account changed while validation was running.
	const FString PreviousEmail = Stored.Email;
	SendInitialState();
	const TWeakPtr<SSorvanixPanel> WeakSelf = StaticCastSharedRef<SSorvanixPanel>(AsShared());
	SorvanixAuth::ValidateSession([WeakSelf, PreviousEmail](SorvanixAuth::EValidateResult Result, const FSorvanixAuthSession& Session)
	{
		if (const TSharedPtr<SSorvanixPanel> Self = WeakSelf.Pin())
		{
			Self->HandleSessionValidated(Result, Session, PreviousEmail);
		}
	});
	// Reached only for the panel's own page; the early return for any other page leaves the cover
	// in place.
	if (LoadingOverlay.IsValid())
	{
		LoadingOverlay->SetVisibility(EVisibility::Collapsed);
	}
}

void SSorvanixPanel::HandleConsoleMessage(const FString& Message, const FString& Source, int32 Line, EWebBrowserConsoleLogSeverity Severity)
{
	// Only warnings and errors carry the source and line number.
	switch (Severity)
	{
	case EWebBrowserConsoleLogSeverity::Warning:
		UE_LOG(LogSorvanixPanel, Warning, TEXT("[WebUI] %s (%s:%d)"), *Message, *Source, Line);
		break;
	case EWebBrowserConsoleLogSeverity::Error:
		UE_LOG(LogSorvanixPanel, Error, TEXT("[WebUI] %s (%s:%d)"), *Message, *Source, Line);
		break;
	default:
		UE_LOG(LogSorvanixPanel, Log, TEXT("[WebUI] %s"), *Message);
		break;
	}
}

FString SSorvanixPanel::ScrubForPage(const FString& Text)
{
	const FSorvanixModule* Module = FindModule();
	// Without the module, no service keys are known, so only the generic scrub applies.
	return SorvanixScrubSinks::Text(Text, Module != nullptr ? Module->AgentConfig.ServiceKeys() : TArray<FString>());
}

void SSorvanixPanel::ExecuteJS(const FString& InScript)
{
	// Every script the page runs passes here, as every bridge answer passes the bridge: keys stay out
	// of the page as they stay out of the local API's replies.
	const FString Script = ScrubForPage(InScript);
	if (bPageLoaded && BrowserWidget.IsValid())
	{
		BrowserWidget->ExecuteJavascript(Script);
		return;
	}
	// Scripts are queued already scrubbed, so the flush in HandleLoadCompleted runs them as they
	// are.
	PendingScripts.Add(Script);
}

void SSorvanixPanel::SetAgentStopped(bool bInNextFollows)
{
	// Only records the stop; Tick delivers it once the page has loaded. Several calls before that
	// collapse into one notice carrying the latest bNextFollows.
	bAgentStoppedPending = true;
	bNextFollows = bInNextFollows;
}

void SSorvanixPanel::SendInitialState()
{
	FSorvanixAuthSession Session;
	const bool bSignedIn = SorvanixAuth::LoadSession(Session) && !Session.Token.IsEmpty();
	const FSorvanixModule& Module = FSorvanixModule::Get();
	const FSorvanixAgentConfig& Config = Module.AgentConfig;
	auto Flag = [](bool bValue) { return FString(bValue ? TEXT("true") : TEXT("false")); };
	// The arguments are positional: text is single-quoted and escaped, flags are bare true or
	// false, and the budget is a plain integer, so this order is what onInitialState receives.
	const TArray<FString> Args = {
		QuoteSingle(FocusedBlueprintPath),
		Flag(Module.bServerRunning),
		Flag(SorvanixProviderKeys::HasRequiredKey(Config)),
		QuoteSingle(FSorvanixAgent::GetModelDisplayName(Config.Model)),
		QuoteSingle(FSorvanixAgent::ThinkingModeToString(Config.ThinkingMode)),
		QuoteSingle(FSorvanixAgent::GetThinkingModeDisplayName(Config.ThinkingMode)),
		FString::FromInt(Config.ThinkingBudgetTokens),
		QuoteSingle(FSorvanixAgent::EffortLevelToString(Config.EffortLevel)),
		Flag(bSignedIn),
		QuoteSingle(Session.Email),
		Flag(SorvanixTelemetry::IsConsentKnown()),
		Flag(SorvanixTelemetry::HasConsented()),
	};
	ExecuteJS(SorvanixScriptText::GuardedCall(TEXT("onInitialState"), FString::Join(Args, TEXT(", "))));
}

void SSorvanixPanel::HandleSessionValidated(SorvanixAuth::EValidateResult Result, const FSorvanixAuthSession& Session, const FString& PreviousEmail)
{
	using SorvanixAuth::EValidateResult;
	// An invalid session resends the state, which reads the stored session again. A valid one
	// resends only when the email differs, ignoring case, or when consent is known and was
	// refused; any other result changes nothing.
	if (Result == EValidateResult::Invalid)
	{
		SendInitialState();
	}
	else if (Result == EValidateResult::Valid)
	{
		if (!Session.Email.Equals(PreviousEmail, ESearchCase::IgnoreCase)
			|| (SorvanixTelemetry::IsConsentKnown() && !SorvanixTelemetry::HasConsented()))
		{
			SendInitialState();
		}
	}
}

void SSorvanixPanel::UpdateFocusedBlueprint()
{
	// GEditor is null outside the editor, and then the focus stays as it was.
	UAssetEditorSubsystem* Editors = GEditor != nullptr ? GEditor->GetEditorSubsystem<UAssetEditorSubsystem>() : nullptr;
	if (Editors == nullptr)
	{
		return;
	}
	TArray<FString> Paths;
	for (UObject* Asset : Editors->GetAllEditedAssets())
	{
		if (Asset != nullptr && Asset->IsA(UBlueprint::StaticClass()))
		{
			// Each Blueprint is recorded by its package name, such as /Game/Chars/BP_Hero.
			Paths.Add(Asset->GetOutermost()->GetName());
		}
	}
	if (Paths.IsEmpty())
	{
		FocusedBlueprintPath.Empty();
		LastEditedBlueprints.Empty();
		return;
	}
	// A newly opened Blueprint takes the focus: going from [A,B] to [A,B,C] focuses C. If the
	// focused one closes, going from [A,B] with B focused to [A], the first open one takes over.
	// Otherwise the focus stays.
	const FString* Fresh = Paths.FindByPredicate([this](const FString& Path) { return !LastEditedBlueprints.Contains(Path); });
	if (Fresh != nullptr)
	{
		FocusedBlueprintPath = *Fresh;
	}
	else if (!Paths.Contains(FocusedBlueprintPath))
	{
		FocusedBlueprintPath = Paths[0];
	}
	LastEditedBlueprints = Paths;
}

void SSorvanixPanel::SendMessageWithContext(const FString& Text, bool bIncludeBlueprint, const FString& ImagesJson)
{
	FString References = TEXT("[]");
	if (bIncludeBlueprint && !FocusedBlueprintPath.IsEmpty())
	{
		int32 Cut = INDEX_NONE;
		FString Name = FocusedBlueprintPath;
		// A dot is looked for first, then a slash: /Game/Chars/BP_Hero gives BP_Hero, and
		// /Game/BP.Hero gives Hero. With neither character, the whole path is used as the name.
		if (FocusedBlueprintPath.FindLastChar(TEXT('.'), Cut) || FocusedBlueprintPath.FindLastChar(TEXT('/'), Cut))
		{
			Name = FocusedBlueprintPath.Mid(Cut + 1);
		}
		// The reference JSON is built by hand, so both values go through JsonEscape.
		References = FString::Printf(TEXT("[{\"path\":\"%s\",\"name\":\"%s\",\"class\":\"Blueprint\",\"focused\":true}]"), *JsonEscape(FocusedBlueprintPath), *JsonEscape(Name));
	}
	SendMessage(Text, References, ImagesJson);
}

void SSorvanixPanel::SendMessage(const FString& Text, const FString& RefsJson, const FString& ImagesJson)
{
	FSorvanixModule& Module = FSorvanixModule::Get();
	// While any run is active, a new message is queued rather than launched.
	if (Module.IsAnyAgentRunActive())
	{
		QueueMessage(Text, RefsJson, ImagesJson);
		return;
	}
	const TCHAR* ProviderName = nullptr;
	// A missing provider key sends an error event to the page; nothing is launched or queued.
	if (SorvanixProviderKeys::GetRequiredKey(Module.AgentConfig, ProviderName).IsEmpty())
	{
		ExecuteJS(SorvanixScriptText::GuardedCall(TEXT("onAgentEvent"), TEXT("'error', ") + FSorvanixModule::MakeMissingKeyEvent(Module.AgentConfig, ProviderName)));
		return;
	}
	// A new chat receives its id here, so the page and the run it launches share the same
	// conversation.
	if (ViewedSessionId.IsEmpty())
	{
		ViewedSessionId = SorvanixSessionStorage::NewSessionId();
	}
	Module.LaunchAgent(Text, ImagesJson, ViewedSessionId, RefsJson);
}

void SSorvanixPanel::QueueMessage(const FString& Text, const FString& RefsJson, const FString& ImagesJson)
{
	// A page on a new chat gets its conversation's id now: the message runs there, not in the
	// conversation of the run it waits for, and this page is the one that shows it.
	if (ViewedSessionId.IsEmpty())
	{
		ViewedSessionId = SorvanixSessionStorage::NewSessionId();
	}
	FSorvanixModule::Get().EnqueueMessage(Text, RefsJson, ImagesJson, ViewedSessionId);
}

void SSorvanixPanel::SetViewedSession(const FString& SessionId)
{
	// The comparison ignores case; setting the same conversation again sends nothing.
	if (ViewedSessionId.Equals(SessionId, ESearchCase::IgnoreCase))
	{
		return;
	}
	ViewedSessionId = SessionId;
	if (const FSorvanixModule* Module = FindModule())
	{
		ExecuteJS(Module->QueueStateScriptOf(ViewedSessionId));
	}
	// The replay does anything only if the newly viewed conversation is the one currently running.
	ReplayActiveRun();
}

void SSorvanixPanel::ReplayActiveRun()
{
	const FSorvanixModule* Module = FindModule();
	if (Module == nullptr || !Module->bAgentRunning || Module->ActiveRunSessionId.IsEmpty() || !ViewedSessionId.Equals(Module->ActiveRunSessionId, ESearchCase::IgnoreCase))
	{
		return;
	}
	for (const FString& Script : Module->ActiveRunScripts)
	{
		ExecuteJS(Script);
	}
}

void SSorvanixPanel::SendFocusedBlueprint()
{
	ExecuteJS(SorvanixScriptText::GuardedCallWithString(TEXT("onBlueprintChanged"), FocusedBlueprintPath));
}

FString SSorvanixPanel::ActionConversation(const FString& PageConversationId) const
{
	// An empty id from the page stands for the conversation this panel is viewing.
	return PageConversationId.IsEmpty() ? ViewedSessionId : PageConversationId;
}

FString SSorvanixPanel::DecideReview(const FString& PageConversationId, ESorvanixReviewDecision Decision)
{
	return FSorvanixModule::Get().DecideReviewFor(ActionConversation(PageConversationId), Decision, this);
}

FString SSorvanixPanel::RequestDiffState(const FString& PageConversationId)
{
	return FSorvanixModule::Get().PushDiffStateFor(ActionConversation(PageConversationId), this);
}

FString SSorvanixPanel::StopRun(const FString& PageConversationId)
{
	return FSorvanixModule::Get().StopRunOf(ActionConversation(PageConversationId));
}

FString SSorvanixPanel::SteerNow(const FString& Text, const FString& RefsJson, const FString& ImagesJson, const FString& PageConversationId)
{
	FSorvanixModule& Module = FSorvanixModule::Get();
	// With nothing running a steer is a send: into this page's conversation, as Enter sends.
	if (!Module.IsAnyAgentRunActive())
	{
		SendMessage(Text, RefsJson, ImagesJson);
		return FString();
	}
	return Module.SteerNow(Text, RefsJson, ImagesJson, ActionConversation(PageConversationId));
}

FString SSorvanixPanel::SteerQueued(const FString& Id, const FString& PageConversationId)
{
	return FSorvanixModule::Get().SteerQueued(Id, ActionConversation(PageConversationId));
}

bool SSorvanixPanel::ShowsConversation(const FString& SessionId) const
{
	// Empty ids never match, even when SessionId is itself empty.
	const auto Same = [&SessionId](const FString& Other) { return !Other.IsEmpty() && Other.Equals(SessionId, ESearchCase::IgnoreCase); };
	return Same(ViewedSessionId) || OpenConversationIds.ContainsByPredicate(Same);
}

void SSorvanixPanel::NoteOpenConversations(const FString& TabStateJson)
{
	TSharedPtr<FJsonObject> State;
	const TArray<TSharedPtr<FJsonValue>>* Tabs = nullptr;
	// Malformed JSON, or JSON with no "tabs" array, keeps the previous list. A valid list replaces
	// it whole, skipping tabs whose id is missing or empty.
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TabStateJson), State) || !State.IsValid() || !State->TryGetArrayField(TEXT("tabs"), Tabs))
	{
		return;
	}
	OpenConversationIds.Reset();
	for (const TSharedPtr<FJsonValue>& Tab : *Tabs)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		FString Id;
		if (Tab.IsValid() && Tab->TryGetObject(Object) && (*Object)->TryGetStringField(TEXT("id"), Id) && !Id.IsEmpty())
		{
			OpenConversationIds.Add(Id);
		}
	}
}

FString SSorvanixPanel::EditQueued(const FString& Id, const FString& NewText, const FString& PageConversationId)
{
	return FSorvanixModule::Get().EditQueued(Id, NewText, ActionConversation(PageConversationId));
}

FString SSorvanixPanel::MoveQueued(const FString& Id, int32 NewIndex, const FString& PageConversationId)
{
	return FSorvanixModule::Get().MoveQueued(Id, NewIndex, ActionConversation(PageConversationId));
}

FString SSorvanixPanel::RemoveQueued(const FString& Id, const FString& PageConversationId)
{
	return FSorvanixModule::Get().RemoveQueued(Id, ActionConversation(PageConversationId));
}

FString SSorvanixPanel::GetQueueJson() const
{
	// The queue returned is always the viewed conversation's, never one chosen by the page.
	return FSorvanixModule::Get().GetQueueJsonOf(ViewedSessionId);
}

FString SSorvanixPanel::RetryRun(const FString& PageConversationId)
{
	return FSorvanixModule::Get().RetryRunOf(ActionConversation(PageConversationId));
}

FString SSorvanixPanel::AnswerQuestion(const FString& QuestionId, const FString& AnswersJson, const FString& PageConversationId)
{
	return FSorvanixModule::Get().AnswerQuestionOf(QuestionId, AnswersJson, ActionConversation(PageConversationId));
}

void SSorvanixPanel::Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime)
{
	SCompoundWidget::Tick(AllottedGeometry, InCurrentTime, InDeltaTime);
	// The notice waits for the page: a run that stopped during the load is told by the first tick after it.
	if (bAgentStoppedPending && bPageLoaded)
	{
		// Both flags are cleared after delivery, so each recorded stop is told exactly once.
		ExecuteJS(SorvanixScriptText::GuardedCall(TEXT("onAgentStopped"), bNextFollows ? TEXT("true") : TEXT("false")));
		bAgentStoppedPending = false;
		bNextFollows = false;
	}
	SessionCheckTimer += InDeltaTime;
	// Every 300 seconds, and only when a session is stored; only an Invalid result makes the page
	// refresh.
	if (SessionCheckTimer >= 300.0f)
	{
		SessionCheckTimer = 0.0f;
		if (SorvanixAuth::HasSession())
		{
			const TWeakPtr<SSorvanixPanel> WeakSelf = StaticCastSharedRef<SSorvanixPanel>(AsShared());
			SorvanixAuth::ValidateSession([WeakSelf](SorvanixAuth::EValidateResult Result, const FSorvanixAuthSession&)
			{
				const TSharedPtr<SSorvanixPanel> Self = WeakSelf.Pin();
				if (Self.IsValid() && Result == SorvanixAuth::EValidateResult::Invalid)
				{
					Self->SendInitialState();
				}
			});
		}
	}
	FocusCheckTimer += InDeltaTime;
	// Polled every half second; the page hears only changes, compared without regard to case.
	if (FocusCheckTimer >= 0.5f)
	{
		FocusCheckTimer = 0.0f;
		const FString Previous = FocusedBlueprintPath;
		UpdateFocusedBlueprint();
		if (!FocusedBlueprintPath.Equals(Previous, ESearchCase::IgnoreCase))
		{
			SendFocusedBlueprint();
		}
	}
}
