#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"
#include "UObject/StrongObjectPtr.h"
#include "Widgets/SCompoundWidget.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixPanel, Log, All);

class SWebBrowser;
class USorvanixBridge;
enum class EWebBrowserConsoleLogSeverity : uint8;
struct FWebNavigationRequest;
namespace SorvanixAuth { enum class EValidateResult : int32; }
struct FSorvanixAuthSession;
enum class ESorvanixReviewDecision : uint8;

/**
 * The chat panel of one chat tab. The rest of the module reaches its page only through ExecuteJS,
 * which runs a script at once or keeps it until the page has loaded, and SetAgentStopped, whose
 * notice the tick sends. Every script is one guarded call of a page callback:
 * "window.onX && window.onX(args)".
 */
class SSorvanixPanel : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SSorvanixPanel) {}
	SLATE_END_ARGS()

	virtual ~SSorvanixPanel() override;

	/** Registers the panel with the module; from then on run broadcasts reach it. */
	void Construct(const FArguments& InArgs);

	virtual void Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime) override;

	/** Runs the script in the page, or keeps it in PendingScripts until the page has loaded. */
	void ExecuteJS(const FString& Script);
	/**
	 * Text on its way into a page (a script, a bridge function's answer) without any configured key:
	 * what a review, a queued message, a notice or a file read for the page quotes of one stays out.
	 */
	static FString ScrubForPage(const FString& Text);
	/** A chat run stopped; the next tick with the page loaded tells the page, with whether a message follows. */
	void SetAgentStopped(bool bInNextFollows);

	/** The page has loaded: scripts run at once from now on, and the kept ones run in the order they came. */
	void HandleLoadCompleted();
	/** The web view's load event: the load work is posted to the game thread with a weak link. */
	void HandleLoadCompletedAsync();
	void HandleConsoleMessage(const FString& Message, const FString& Source, int32 Line, EWebBrowserConsoleLogSeverity Severity);
	/** The page may only reload itself: any other address is refused and, when it is a web link, opened in the system browser. */
	bool HandleBeforeNavigation(const FString& Url, const FWebNavigationRequest& Request);
	/** Pop-ups are refused; a web link among them opens in the system browser. */
	bool HandleBeforePopup(FString Url, FString Frame);

	/** True for an http or https address, the only ones handed to the system browser. */
	static bool IsWebAddress(const FString& Url);
	/** A "file://" address with every byte outside the unreserved set and "/" percent-encoded. */
	static FString FileUrl(const FString& Path);

	/** Fills the page's placeholders, writes the page copy and loads it (or the error page). */
	void LoadUI();
	/** window.onInitialState with the editor's, the model's and the account's state, read afresh. */
	void SendInitialState();
	void HandleSessionValidated(SorvanixAuth::EValidateResult Result, const FSorvanixAuthSession& Session, const FString& PreviousEmail);
	/** Recomputes the focused Blueprint from the Blueprints open in asset editors. */
	void UpdateFocusedBlueprint();
	void SendMessageWithContext(const FString& Text, bool bIncludeBlueprint, const FString& ImagesJson);
	/**
	 * Sends the page's message in the conversation this panel shows (a new one when it shows none).
	 * While a run is active the message waits in the queue; without a key for the model's provider
	 * only this page is told, and nothing is sent.
	 */
	void SendMessage(const FString& Text, const FString& RefsJson, const FString& ImagesJson);
	/** Queues the page's message (or runs it when no run is active) in the conversation this panel shows. */
	void QueueMessage(const FString& Text, const FString& RefsJson, const FString& ImagesJson);
	/** The page now shows this conversation (empty for a new chat); coming to the active run's one replays the run. */
	void SetViewedSession(const FString& SessionId);
	/** Tells the page that the focused Blueprint changed. */
	void SendFocusedBlueprint();
	// The page's run actions name the page's conversation (empty on a new chat: the one this panel
	// gave it); each acts only on that conversation's run and returns what the page shows otherwise.
	/** The page's Accept, Reject or Reapply on its conversation's review; the refusal the page shows, empty when decided. */
	FString DecideReview(const FString& PageConversationId, ESorvanixReviewDecision Decision);
	/** Tells the page its conversation's review state; the refusal when the page does not show that conversation. */
	FString RequestDiffState(const FString& PageConversationId);
	/** The page's Stop: ends its conversation's run; the messages queued in that conversation wait for the user. */
	FString StopRun(const FString& PageConversationId);
	FString SteerNow(const FString& Text, const FString& RefsJson, const FString& ImagesJson, const FString& PageConversationId);
	FString SteerQueued(const FString& Id, const FString& PageConversationId);
	FString AnswerQuestion(const FString& QuestionId, const FString& AnswersJson, const FString& PageConversationId);
	// The queue as this page sees it: the messages of its own conversation, changed only from here.
	FString EditQueued(const FString& Id, const FString& NewText, const FString& PageConversationId);
	FString MoveQueued(const FString& Id, int32 NewIndex, const FString& PageConversationId);
	FString RemoveQueued(const FString& Id, const FString& PageConversationId);
	FString GetQueueJson() const;
	/** Asks the page's conversation's last message again after a failed run; the refusal, or empty. */
	FString RetryRun(const FString& PageConversationId);

	/** The address LoadUI asked for: the page copy's "file://" address or "about:sorvanix". */
	const FString& GetPageAddress() const { return PageAddress; }
	USorvanixBridge* GetBridge() const;

	/** The web view; null while the panel has none (then every script is kept and none runs). */
	TSharedPtr<SWebBrowser> BrowserWidget;
	bool bPageLoaded = false;
	TArray<FString> PendingScripts;
	TSharedPtr<SWidget> LoadingOverlay;
	bool bAgentStoppedPending = false;
	bool bNextFollows = false;
	FString FocusedBlueprintPath;
	/** The conversation this panel's page shows; the active run's scripts reach the panels showing its conversation. */
	FString ViewedSessionId;
	/** The conversations of the page's tabs, as it last saved them. */
	TArray<FString> OpenConversationIds;
	/** The page shows the conversation or has a tab of it (ids compared ignoring case). */
	bool ShowsConversation(const FString& SessionId) const;
	/** Takes the conversations of the page's tabs from the tab state it saves ({"tabs":[{"id":..},..]}). */
	void NoteOpenConversations(const FString& TabStateJson);
	float FocusCheckTimer = 0.0f;
	TArray<FString> LastEditedBlueprints;
	float SessionCheckTimer = 0.0f;

private:
	TSharedRef<SWidget> MakeToolbar();
	TSharedRef<SWidget> MakeLoadingCover();
	/** The page-load steps run only for the page this panel loaded; anything else gets no bridge. */
	bool IsOwnPageLoaded() const;
	/** The panel's own page: its address (with or without a fragment) or the in-memory fallbacks. */
	bool IsOwnPageAddress(const FString& Url) const;
	/** Opens a web link in the system browser; anything else is refused with a warning. */
	void HandOutside(const FString& Url) const;
	/** The conversation a page action names: the page's own id, else the one this panel gave its new chat. */
	FString ActionConversation(const FString& PageConversationId) const;
	/** The active run so far, for a page that loads or comes back to its conversation during it. */
	void ReplayActiveRun();

	bool bRegistered = false;
	FString PageAddress;
	/** Holds the bridge for the garbage collector; one per panel. */
	TStrongObjectPtr<USorvanixBridge> Bridge;
};
