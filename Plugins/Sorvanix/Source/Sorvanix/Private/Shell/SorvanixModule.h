#pragma once

#include "HAL/CriticalSection.h"

#include "CoreMinimal.h"
#include "Misc/SecureHash.h"
#include "Delegates/Delegate.h"
#include "HttpResultCallback.h"
#include "HttpRouteHandle.h"
#include "HttpServerRequest.h"
#include "IHttpRouter.h"
#include "Logging/LogMacros.h"
#include "Modules/ModuleInterface.h"
#include "Agent/SorvanixAgentConfig.h"
#include "GraphEditing/SorvanixDiffSession.h"
#include "UObject/ObjectKey.h"
#include "Chat/SorvanixMessageQueue.h"
#include "Async/Future.h"

#include <atomic>

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanix, Log, All);

class FAssetData;
struct FAssetRef;
class FBlueprintEditor;
class FJsonObject;
class FJsonValue;
class FLayoutExtender;
class FReviewChangeListReader;
class FSorvanixAgent;
struct FSorvanixApiRun;
class FSpawnTabArgs;
class FWorkflowAllowedTabSet;
class SDockTab;
class SSorvanixPanel;
class UEdGraph;
class UEdGraphNode;
class UPackage;

/** The user's decisions on a pending (or rejected) review. */
enum class ESorvanixReviewDecision : uint8
{
	Accept,
	Reject,
	Reapply,
};

/**
 * The plugin's editor module. It owns the live agent configuration and the local HTTP API, and
 * every tool handler is one of its member functions, so that the agent (in-process) and external
 * clients (over HTTP) reach the same code.
 */
class FSorvanixModule : public IModuleInterface
{
public:
	/**
	 * A tool handler: reads its arguments from the request body (or query for GET routes), answers
	 * exactly once through the callback before it returns, and returns true. Runs on the game thread.
	 */
	using FToolHandler = bool (FSorvanixModule::*)(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	FSorvanixModule();
	virtual ~FSorvanixModule() override;

	virtual void StartupModule() override;
	virtual void ShutdownModule() override;

	/** The module loaded under "Sorvanix", loading it when needed. */
	static FSorvanixModule& Get();

	// User data folder and settings file.
	static FString GetConfigDir();
	static FString GetSettingsPath();
	/** Reads settings.json; one that is no JSON object is moved aside (never written over) and the user is told. */
	void LoadSettings();
	/**
	 * Writes the settings of the live configuration into settings.json, keeping the keys of others;
	 * true when the file holds them. Otherwise OutProblem (when given) says what was not saved and why,
	 * as every page is told.
	 */
	bool SaveSettings(FString* OutProblem = nullptr);

	/**
	 * A file the user should know could not be written (or read): Problem is the sentence every page
	 * shows under What (one line per kind of file), or empty once it is saved again. Game thread.
	 */
	void ReportWriteOutcome(const FString& What, const FString& Problem);
	/** The problems reported and not yet cleared, as a JSON object from kind to sentence (for a page that opens). */
	FString GetWriteProblemsJson() const;

	// Result envelope shared by every tool handler.
	static TSharedPtr<FJsonObject> ParseRequestBody(const FHttpServerRequest& Request);
	static void SendSuccess(const FHttpResultCallback& OnComplete, TSharedPtr<FJsonObject> Data);
	/** The success envelope's body for Data as SendSuccess writes it, without load reports: usable on any thread. */
	static TArray<uint8> WriteSuccessEnvelope(const TSharedPtr<FJsonObject>& Data);
	/** The texts as JSON string values, in order, for an array field of a reply. */
	static TArray<TSharedPtr<FJsonValue>> ToJsonStrings(const TArray<FString>& Texts);
	/** The same, taking the texts over rather than copying them (thousands of warning lines). */
	static TArray<TSharedPtr<FJsonValue>> ToJsonStrings(TArray<FString>&& Texts);
	static void SendError(const FHttpResultCallback& OnComplete, int32 HttpStatus, const FString& ErrorCode,
		const FString& Message, const TArray<FString>& Suggestions);
	/**
	 * Answers 400 INVALID_NAME, and true, when a name or path in the request holds a control
	 * character; every route and the agent's dispatch ask before a tool handler runs.
	 */
	static bool RefuseNamesWithControlCharacters(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	/**
	 * Runs a tool handler on the game thread with Body as its request and returns the reply text;
	 * a reply that marks a failure comes back wrapped in "<tool_use_error>...</tool_use_error>".
	 * Callable from any thread; an off-thread caller blocks until the game thread has answered, or
	 * until the module shuts down (then the result is empty). A handler may answer after it returns
	 * (a job in slices between ticks): off the game thread the call waits for that answer, and waits
	 * its turn behind a job already running; on the game thread, where no tick comes while it
	 * waits, the jobs run to their end inside the call.
	 */
	FString ExecuteHandlerDirect(FToolHandler Handler, TSharedPtr<FJsonObject> Body);

	/**
	 * ExecuteHandlerDirect for a caller that can be stopped. Off the game thread the wait also ends
	 * once bStop is set: a handler that has not started by then is withdrawn and never runs
	 * (bOutRan false, empty result); one that has started is waited for and its reply kept.
	 * RunOf names the run whose own tool call this is (its review records what the call changes);
	 * empty for any other caller, whose changes are the user's.
	 */
	FString ExecuteHandlerDirect(FToolHandler Handler, TSharedPtr<FJsonObject> Body, const std::atomic<bool>& bStop, bool& bOutRan,
		const FString& RunOf = FString());

	/**
	 * While alive, the changes made on the game thread are the run of SessionId's own tool call's:
	 * its review records them. Every other change (the local API, another page, the editor's own UI
	 * and undo) is the user's, which a reject keeps.
	 */
	class FRunToolCallScope
	{
	public:
		FRunToolCallScope(FSorvanixModule& InModule, const FString& SessionId);
		~FRunToolCallScope();
		FRunToolCallScope(const FRunToolCallScope&) = delete;
		FRunToolCallScope& operator=(const FRunToolCallScope&) = delete;

	private:
		FSorvanixModule& Module;
		FString Previous;
	};

	/**
	 * True when a tool result reports a failure: it is empty (the handler answered nothing), or its
	 * JSON holds a member "success" with the value false at any depth. Text inside string values
	 * never counts.
	 */
	static bool IsToolResultError(const FString& Result);

	// Local HTTP API.
	void StartHttpServer();
	void StopHttpServer();
	bool HandleStatus(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	// Blueprint read tools: graph description, T3D export, overview (the overview has no route).
	bool HandleDescribeGraph(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleExportT3D(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleBlueprintOverview(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	// Graph editing tools: batch edits, compile with graph warnings, layout.
	bool HandleEditGraph(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleCompile(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleLayoutGraph(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	// Blueprint graph writing: a node by its add-node menu name, and nodes from T3D text.
	bool HandleInsertNode(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleInjectT3D(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	// Material tools: reading, expressions, batch graph edits, settings and compile, instances.
	bool HandleDescribeMaterial(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleMaterialOverview(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleCompileMaterial(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleCreateMaterialExpression(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleEditMaterial(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleCreateMaterialInstance(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleSetMaterialInstanceParameter(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleManageMaterial(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	// Blueprint structure: members, interfaces, parent class and class defaults; the component tree and templates.
	bool HandleManageBlueprint(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleManageComponents(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	// Widget Blueprints: the widget tree and overview, and batch edits of the tree.
	bool HandleDescribeWidget(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleWidgetOverview(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleEditWidget(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	// Animation assets (montages, composites, sequences, blend spaces) and the state machines of Animation Blueprints.
	bool HandleManageAnimation(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleManageStateMachine(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	// Assets, discovery, logs and source.
	/**
	 * Project assets ("/Game") from the asset registry, nothing loaded: names containing Query (any
	 * case; empty: any), of the asset-type name TypeFilter (empty: any; unknown: none), in name
	 * order, at most Limit (0 or more).
	 */
	static void QueryAssets(const FString& Query, const FString& TypeFilter, int32 Limit, TArray<FAssetData>& OutAssets);
	bool HandleSearchAssets(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleGetReferences(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleInspectClass(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleCreateAsset(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleManageAsset(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleSearchNodes(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleReadSource(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleReadLogs(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	// Agent endpoints: one agent run per request on a worker thread, the answer channel, stored conversations.
	bool HandleAgentRun(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleAgentAnswer(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool HandleGetSession(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	/** A chat run or a run of the local API is active; only one agent run may be. */
	bool IsAnyAgentRunActive() const;
	/** A run of the local API is active in the conversation SessionId. */
	bool IsApiRunIn(const FString& SessionId) const;

	/** The port SORVANIX_PORT asks for: a leading decimal number from 1 to 65535, else unset. */
	static TOptional<int32> ParsePortOverride(const FString& Value);

	// Editor integration: the chat tab (nomad and inside every Blueprint editor), toolbar entries, Format Graph.
	void RegisterTabSpawner();
	TSharedRef<SDockTab> SpawnPanelTab(const FSpawnTabArgs& Args);
	/** Adds the toolbar entries, owned by the module; runs when the tool-menu system starts. */
	void RegisterMenus();
	/** Called by every Blueprint editor for each of its modes: adds the chat tab and binds Format Graph once per editor. */
	void HandleRegisterTabsForEditor(FWorkflowAllowedTabSet& TabFactories, FName ModeName, TSharedPtr<FBlueprintEditor> Editor);
	/** Places the chat tab after the Details tab, closed until opened. */
	void HandleRegisterLayoutExtensions(FLayoutExtender& Extender);
	/** Lays out the graph in front of the user; a null graph only warns. */
	static void FormatFocusedGraph(UEdGraph* Graph);

	/** Router of the bound port of the local HTTP API; null when not running. */
	TSharedPtr<IHttpRouter> HttpRouter;
	TArray<FHttpRouteHandle> RouteHandles;
	/** The check of each request's head (token, body cap) that runs before its body is read. */
	FDelegateHandle HeadCheckHandle;
	int32 HttpPort = 8323;
	bool bServerRunning = false;

	/** The live configuration; every agent run copies it. */
	FSorvanixAgentConfig AgentConfig;
	/** Kinds of files whose write problem the pages show, with the sentence shown; in the order reported. */
	TMap<FString, FString> WriteProblems;
	/** Keys of WriteProblems for settings.json: the file could not be read (and was moved aside), or the last save failed. */
	static constexpr const TCHAR* SettingsFileProblemKey = TEXT("settings_file");
	static constexpr const TCHAR* SettingsSaveProblemKey = TEXT("settings");
	/** Key of WriteProblems for the local API's token file. */
	static constexpr const TCHAR* TokenFileProblemKey = TEXT("token");

	FDelegateHandle TabsForEditorHandle;
	FDelegateHandle LayoutExtensionsHandle;
	/** The chat tab last spawned inside a Blueprint editor. */
	TWeakPtr<SDockTab> PanelTab;

	/** Open chat panels; panels add and remove themselves, the list owns none of them. */
	TArray<SSorvanixPanel*> PanelBrowsers;
	bool bAgentRunning = false;
	TSharedPtr<FSorvanixAgent> CurrentAgent;
	FString CurrentSessionId;

	// Chat run host: one chat run at a time on a worker; its events and its end reach every open panel.
	/** Starts a chat run for one message, unless a run is active or the model's provider has no key. */
	void LaunchAgent(const FString& Text, const FString& ImagesJson, const FString& SessionId, const FString& RefsJson);
	/** The "no_api_key" event of the configured model, condensed JSON. */
	static FString MakeMissingKeyEvent(const FSorvanixAgentConfig& Config, const TCHAR* ProviderName);
	/** Runs the script in every registered panel, in registration order. */
	void BroadcastJS(const FString& Script);
	/**
	 * Runs a script of the active chat run in the panels showing its conversation and keeps it, so a
	 * page that opens or comes back to the conversation during the run is told the run so far.
	 */
	void BroadcastRunJS(const FString& Script);
	/** "window.onAgentStarted('<conversation of the active run>')" for every page. */
	FString AgentStartedScript() const;
	/** The conversation of the active chat run; empty while none runs. */
	FString ActiveRunSessionId;
	/** What that conversation held when the run began (SorvanixSessionStorage::ConversationBytes): the run's own entries follow. */
	int64 ActiveRunStartBytes = 0;
	/**
	 * How much of a conversation a page's read of it takes now: all it holds, but for a chat run of it
	 * under way, which the page draws from what it hears of the run, whole.
	 */
	int64 ConversationBytesForPage(const FString& SessionId) const;
	/** The scripts of the active chat run so far (user message and events), in order. */
	TArray<FString> ActiveRunScripts;
	/** Aborts the active run without waiting for it; the run's own finish step follows when its worker ends. */
	void AbortAgent();
	/**
	 * The user's Stop: aborts the active chat run like AbortAgent, and the messages queued in its
	 * conversation wait until the user sends or removes each; other conversations' messages go on.
	 */
	void StopRunByUser();
	/** Hands the user's answer to the current agent's question; false without one or for another question. */
	bool SubmitAnswer(const FString& QuestionId, const FString& AnswersJson);
	/**
	 * Why a page's action (Action: "stop", "steer", "answer") for ConversationId may not touch the
	 * active chat run: empty when that run is the conversation's own, else the text the page shows.
	 */
	FString RunActionRefusal(const FString& ConversationId, const TCHAR* Action) const;
	/** The page's Stop for its conversation: StopRunByUser when the active run is that conversation's, else the refusal. */
	FString StopRunOf(const FString& ConversationId);
	/**
	 * The page's Retry after a failed run: asks the conversation's last user message again, adding no
	 * new one; the refusal when a run is active or the conversation has no message to retry.
	 */
	FString RetryRunOf(const FString& ConversationId);
	/** The page's answer to a question of its conversation's run; the refusal, or why the run did not take it. */
	FString AnswerQuestionOf(const FString& QuestionId, const FString& AnswersJson, const FString& ConversationId);
	/** What History's Delete did: whether the conversation went, and why not or what it did with the conversation's review. */
	struct FConversationDeletion
	{
		bool bDeleted = false;
		FString Note;
	};
	/**
	 * Deletes a conversation's file for the page of Requester, unless it is still in use: running,
	 * with messages waiting to run in it, or open in another page. A review of its changes that awaits
	 * a decision is settled as ReviewChoice says (accept or reject; without one the conversation is
	 * kept), and the conversation's review record goes with it: no page could reach it any more.
	 */
	FConversationDeletion DeleteConversationFor(const FString& SessionId, const SSorvanixPanel* Requester, TOptional<ESorvanixReviewDecision> ReviewChoice = {});
	/** Why the conversation may not be deleted for the page of Requester (in use); empty when it may. */
	FString DeleteRefusal(const FString& Id, const SSorvanixPanel* Requester) const;
	/** The conversation's review as History shows it before a Delete ("pending" or "rejected", with what it covers); null when there is none to lose. */
	TSharedPtr<FJsonObject> DescribeReviewForDelete(const FString& SessionId) const;
	void RegisterPanel(SSorvanixPanel* Panel);
	void UnregisterPanel(SSorvanixPanel* Panel);
	/** The user notice at the end of a run that nothing follows: notification, window attention, sound. */
	void NotifyRunComplete(const FString& Status);

	// Message queue and steering (game thread).
	FSorvanixMessageQueue MessageQueue;
	/** Runs the message in SessionId (empty: the current conversation), or queues it while a run is active. */
	void EnqueueMessage(const FString& Text, const FString& RefsJson, const FString& ImagesJson, const FString& SessionId = FString());
	/** Starts the queued message in the conversation it was sent in. */
	void LaunchQueued(const FQueuedMessage& Message);
	/** The conversation a message sent now in SessionId (empty: the current one) runs in when it leaves the queue. */
	FString QueuedSessionId(const FString& SessionId) const;
	/** Why a page of ConversationId may not act (Action: "send", "edit", ...) on the queued message; empty when it may or there is none. */
	FString QueuedMessageRefusal(const FQueuedMessage* Item, const FString& ConversationId, const TCHAR* Action) const;
	/** Change of a queued message after the conversation check; the pages are told when Change changed something. */
	FString ChangeQueued(const FString& Id, const FString& ConversationId, const TCHAR* Action, TFunctionRef<bool()> Change);
	/**
	 * The message becomes the next one of ConversationId's run, which is aborted so that the message
	 * starts there; while idle it starts at once. Refused (the text the page shows) while another
	 * conversation's run is active.
	 */
	FString SteerNow(const FString& Text, const FString& RefsJson, const FString& ImagesJson, const FString& ConversationId);
	/**
	 * Sends a queued message of ConversationId now: it steers that conversation's run, or starts while
	 * idle. While another conversation runs, a message held by a Stop waits for that run instead; a
	 * message of another conversation is refused. Returns what the page shows (empty when it acted).
	 */
	FString SteerQueued(const FString& Id, const FString& ConversationId);
	// A page changes only the messages queued in its own conversation (ConversationId): each returns
	// the refusal the page shows for another's, empty when it acted (an unknown id does nothing).
	FString EditQueued(const FString& Id, const FString& NewText, const FString& ConversationId);
	/** NewIndex counts among the conversation's own messages, as its page lists them. */
	FString MoveQueued(const FString& Id, int32 NewIndex, const FString& ConversationId);
	FString RemoveQueued(const FString& Id, const FString& ConversationId);
	/** Every queued message, of every conversation. */
	FString GetQueueJson() const;
	/** The messages that run in ConversationId, as its page lists them. */
	FString GetQueueJsonOf(const FString& ConversationId) const;
	/** "window.onQueueState(...)" with ConversationId's messages. */
	FString QueueStateScriptOf(const FString& ConversationId) const;
	/** Tells each panel the messages of the conversation it shows. */
	void BroadcastQueueState();

	// @-references of a chat message: the references block that precedes the user's text.
	static void ResolveRefs(const FString& RefsJson, TArray<FAssetRef>& OutRefs);
	static FString FormatReferencesBlock(const TArray<FAssetRef>& Refs);
	/** The block for RefsJson, and the paths of the Blueprints, Animation and Widget Blueprints it names. */
	static FString BuildReferencesBlock(const FString& RefsJson, TArray<FString>& OutBlueprintPaths);
	/** The run of POST /api/v1/agent/run while it is active; set and cleared on the game thread only. */
	TSharedPtr<FSorvanixApiRun> ApiRun;

	// Review records, one per chat session; the record of CurrentSessionId is the active one. A record
	// whose review waits for the user's decision is kept on disk while no one works on it, memory
	// holding its index alone (FDiffSession::OnDisk): FindReview reads it back.
	TMap<FString, FDiffSession> DiffSessions;
	/** The record of CurrentSessionId, read back from disk when it is there; null when the id is empty or has no record. */
	FDiffSession* GetActiveSession();
	/** The same without reading it back: a record on disk shows its state and Blueprint alone. */
	const FDiffSession* GetActiveSession() const;
	FDiffSession& GetOrAddDiffSession(const FString& SessionId);
	/**
	 * The session's record, read back in place when it is on disk; null when it has none. A record
	 * that cannot be read back is named (ReviewStateLoadProblemKey) and left settled and empty.
	 */
	FDiffSession* FindReview(const FString& SessionId);
	/**
	 * Keeps on disk every record that waits for the user's decision and that nothing works on now (not
	 * the current conversation's, no run open, no decision under way or waiting): the state is saved,
	 * each such record to a file of its own, and memory keeps its index. Called where no operation
	 * holds a record: as a run is armed, after a page's request, at start-up.
	 */
	void ReleaseIdleReviews();
	/** Arms the graph in the session's record: as its primary Blueprint, or once as an additional one. */
	void TakeSessionBaseline(const FString& SessionId, const FString& BlueprintPath, const FString& GraphName);
	/** Makes the session current (a new id when empty) and arms the review of its run (ArmRunReview), with the Blueprint when one is given. */
	FString ArmDiffSessionForRun(const FString& SessionId, const FString& BlueprintPath);
	/**
	 * Where every run's review is armed, whatever starts the run: a record whose review awaits the
	 * user's decision takes the run in (each Blueprint it names and does not review yet joins it);
	 * otherwise the record starts afresh with the named Blueprints. Either way the run is open: each
	 * further Blueprint it touches is armed at its first touch.
	 */
	void ArmRunReview(const FString& SessionId, const TArray<FString>& BlueprintPaths);
	/** The graph a review of the Blueprint is armed on: an Animation Blueprint's animation graph, else "EventGraph". */
	static FString GraphToReview(const FString& BlueprintPath);
	/**
	 * Marks the session's freshly armed record as the review of a run under way: the state file names
	 * its journal at once (before the run's first edit), each baseline record is added to the journal
	 * as the run first changes what it records, and the packages the run changes are noted as it
	 * changes them.
	 */
	void BeginRunReview(const FString& SessionId);
	/**
	 * A run of a conversation whose review is pending that references no Blueprint extends that
	 * review: the record is open again, and records the new run's own changes.
	 */
	void ResumeRunReview(const FString& SessionId);
	/** The time that places a review after every other: its changes are made after theirs. */
	int64 NextReviewTime() const;
	/** Arms one reviewed graph: watched for the run's first changes, and digests of the Blueprint's other graphs and members. */
	static void TakeGraphBaseline(FAdditionalBlueprintDiff& Record);
	void SetCurrentSessionId(const FString& SessionId);
	/** Compares the current session's graph with its baseline once a run has ended, and tells the panels. */
	void ComputeSessionDiff();
	/**
	 * Compares every reviewed graph of the session's record with its baseline, names what else its
	 * open run changed, and tells the panels; Kept names values a reapply left as the user set them,
	 * Relinked the links it took down (or could not make) to keep the graph's rules, NotSet what it
	 * could not set again.
	 */
	void ComputeDiffOf(const FString& SessionId, const TArray<FString>& Kept = TArray<FString>(), const TArray<FString>& Relinked = TArray<FString>(),
		const TArray<FString>& NotSet = TArray<FString>());
	/** Refills the node factory's highlight sets from the active record. */
	void SyncDiffHighlights();
	/** Notifies the active record's graph that it changed, so open graph editors rebuild their node widgets. */
	void RefreshActiveSessionGraph();
	// The user's decisions on a pending review, and the state one panel asks for.
	void AcceptChanges();
	/**
	 * A record about to be replaced by a new run is accepted first, so its review is never dropped
	 * silently; one that only held rejected changes to reapply tells the pages that there is nothing left to review.
	 */
	void AcceptPendingReviewOf(const FString& SessionId);
	/** Undoes the review's changes in one editor transaction, so the editor's undo brings them back. */
	void RejectChanges();
	/** Brings rejected changes back in one editor transaction and computes the review again. */
	void ReapplyChanges();
	void PushDiffStateToPanel(SSorvanixPanel* Panel);
	/** Runs a script of the conversation's review in the pages showing that conversation. */
	void SendReviewJS(const FString& SessionId, const FString& Script);
	/** Why the page of Requester may not act on ConversationId's review (it does not show it); empty when it may. */
	FString ReviewActionRefusal(const FString& ConversationId, const SSorvanixPanel* Requester) const;
	/** Tells the page the review state of the conversation it shows; the refusal when it does not show it. */
	FString PushDiffStateFor(const FString& ConversationId, SSorvanixPanel* Requester);
	/**
	 * A page's decision on its own conversation's review, whatever conversation is current: the
	 * refusal the page shows when it does not show that conversation or there is nothing to decide.
	 */
	FString DecideReviewFor(const FString& ConversationId, ESorvanixReviewDecision Decision, const SSorvanixPanel* Requester);
	/** A run of the conversation works: the chat panel's or the local API's. */
	bool IsRunOfConversationActive(const FString& ConversationId) const;
	/**
	 * Settles the review of a conversation being deleted (Choice applies to a pending one) and drops its
	 * record; the sentence that names what it did, empty when the conversation had no review.
	 */
	FString SettleReviewOfDeleted(const FString& SessionId, ESorvanixReviewDecision Choice);
	// The review state file (Saved/Sorvanix/diff_state.json): pending and reapplyable records across restarts.
	static FString GetDiffStatePath();
	/**
	 * The review state holds a few records per conversation awaiting a decision. A larger file would
	 * hold the start-up for seconds: it is not loaded, and is kept aside under a name that says so.
	 */
	static constexpr int64 MaxDiffStateBytes = 8 * 1024 * 1024;
	/**
	 * A conversation's record holds the text of every node its runs added or deleted, and during a
	 * decision the record before it: a review of thousands of nodes is tens of megabytes. This bounds
	 * what one record may claim; one over it is named, the other conversations' are loaded.
	 */
	static constexpr int64 MaxDiffRecordBytes = 1024 * 1024 * 1024;
	/**
	 * An open run's baselines are in a journal of their own beside the state file, read only when a
	 * start-up finds the run unfinished: a run that touched every node of a graph of 10,000 nodes
	 * leaves tens of megabytes. This bounds what is read (and what an earlier version's state may claim).
	 */
	static constexpr int64 MaxDiffBaselineBytes = 1024 * 1024 * 1024;
	/** Writes the review state file; false when it could not be written, which every page is told (ReviewStateProblemKey). */
	bool SaveDiffStates();
	/** Writes the record's waiting decision (or its absence) into the state file; false as SaveDiffStates. */
	bool SaveWaitingDecision(const FString& SessionId);
	static constexpr const TCHAR* ReviewStateProblemKey = TEXT("review_state");
	/** Reads the review state file; one that cannot be used is named in the log and to every page (ReviewStateLoadProblemKey). */
	void LoadDiffStates();
	static constexpr const TCHAR* ReviewStateLoadProblemKey = TEXT("review_state_unreadable");
	static constexpr const TCHAR* ReviewDecisionProblemKey = TEXT("review_decision");
	/**
	 * For the crash tests: asked at each step of a reject or reapply that writes a file ("state
	 * before save", "blueprint saved"); true stops the decision there, as a crash would. Unset in the editor.
	 */
	static TFunction<bool(const TCHAR* Step)> ReviewStopHook;
	/** The node-widget factory that draws the review's highlights; registered with the graph editors at start-up. */
	TSharedPtr<class FSorvanixDiffNodeFactory> DiffNodeFactory;
	bool HasPendingDiff() const;
	/** A rejected review whose added nodes, defaults or links a reapply would bring back. */
	bool CanReapplyChanges();
	/** The rejects and reapplies whose records the editor's undo can still bring back. */
	int32 NumReviewUndoSteps() const { return ReviewUndoSteps.Num(); }

	// Nodes placed away from every existing node wait in the active record for their first wire.
	void RecordParkedNodes(const FString& BlueprintPath, const TSet<UEdGraphNode*>& Nodes);
	bool IsAddedInActiveSession(const FString& BlueprintPath, const UEdGraphNode* Node) const;
	/** After a wire from A to B: re-places A's parked cluster beside B when A is parked and B is not. */
	void MaybeRepositionOnFirstWire(UEdGraph* Graph, const FString& BlueprintPath, UEdGraphNode* A, UEdGraphNode* B);

	/**
	 * Liveness token of the started module. Asynchronous work keeps a weak pointer and does nothing
	 * once it no longer pins; the value itself is never read.
	 */
	TSharedPtr<bool, ESPMode::ThreadSafe> AliveFlag;

	/** The liveness token as a weak pointer; safe from any thread while start-up or shut-down runs. */
	TWeakPtr<bool, ESPMode::ThreadSafe> GetAliveToken() const;

	/** Source-file extensions the source-reading tool accepts. */
	static const TArray<FString>& GetAllowedSourceExtensions();

private:
	/** Calls Handler with Body as a route would; OnResult gets the result text once it answers. */
	void StartHandlerCall(FToolHandler Handler, const TSharedPtr<FJsonObject>& Body, TFunction<void(FString)> OnResult, const FString& RunOf = FString());

	/** The records before and after one reject or reapply, and what the page was told, for the editor's undo and redo. */
	struct FReviewUndoStep
	{
		FString SessionId;
		FDiffSession Before;
		FDiffSession After;
		/** Later reviews of the same graphs that a reject carried over to the state it left. */
		TMap<FString, FDiffSession> OthersBefore;
		TMap<FString, FDiffSession> OthersAfter;
		FString BeforeScript;
		FString AfterScript;
	};
	TMap<FGuid, FReviewUndoStep> ReviewUndoSteps;
	/** Alive while this module is: the undo listener does nothing once it is gone. */
	TSharedPtr<bool> ReviewUndoToken;
	/** Remembers the transaction that has just closed, when it is the one named Title and it was added. */
	void RememberReviewUndoStep(const TCHAR* Title, const FGuid& UndoIdBefore, FReviewUndoStep&& Step);
	void HandleReviewUndoRedo(const struct FTransactionContext& Context, bool bUndo);
	/** Drops the steps whose transaction the undo history no longer holds. */
	void PruneReviewUndoSteps(const class UTransBuffer& Buffer);
	/** Drops the steps of a record that is settled (accepted) or replaced by a new run's. */
	void ForgetReviewUndoStepsOf(const FString& SessionId);
	/** Baseline files this module wrote or found named by the state file: those no open run names any more are deleted. */
	TSet<FString> OwnBaselineFiles;
	/**
	 * A conversation's record too large to stay in the state file is a file of its own beside it, which
	 * the state file names: a save writes only the records that changed (each to a fresh file, named by
	 * the state file once all are written), so no record's size bounds another's.
	 */
	struct FWrittenRecord
	{
		FString File;
		FSHAHash Digest;
	};
	TMap<FString, FWrittenRecord> WrittenRecords;
	/** The state file's text as last written or read; a save that would write it again does not. */
	FString WrittenStateText;
	/** Names in the state being saved the files of a record kept on disk: its record file, its journal. */
	void NameRecordOnDisk(const FString& SessionId, const FDiffSession& Session, FJsonObject& Sessions, TMap<FString, FWrittenRecord>& Records, TSet<FString>& Named) const;
	/**
	 * Writes the state file naming Sessions, and the touches the reviews count, unless Reason says a
	 * file it names could not be written; then keeps what the state names and deletes what it no longer does.
	 */
	bool WriteStateFile(const TSharedRef<FJsonObject>& Sessions, FString Reason, TMap<FString, FWrittenRecord>&& Records, TSet<FString>&& ChangesNamed, const TSet<FString>& Named);
	/** Drops the touches no open or waiting review counts. */
	void PruneReviewTouches();
	/** Writes the record text of one session to its file when it changed since its last write; false (and why) when it could not. */
	bool WriteSessionRecord(const FString& SessionId, const FString& Text, FWrittenRecord& OutRecord, FString& OutReason);
	/** Reads the record file the state file names for a session; false (and why) when it cannot be used. */
	bool ReadSessionRecord(const FString& SessionId, const FString& File, TSharedPtr<FJsonObject>& OutRecord, FString& OutProblem);
	/**
	 * The files of long change lists (a review of many nodes) that the state names, each named by its
	 * content: written once, and named by every record that holds those lists.
	 */
	TSet<FString> ChangeFiles;
	/** Deletes the record files and files of change lists of this module that the state file no longer names. */
	void DeleteRecordFilesNotNamed();
	/**
	 * The phases of loading the state file: the records it holds (false when it cannot be used, which
	 * is named; so is each record that cannot be read whole, the others loaded), the decisions the
	 * editor stopped in made whole (the records whose Blueprints could not be saved so), and the
	 * records settled against the Blueprints, taken in, and told to their pages.
	 */
	bool ReadReviewRecords(TArray<TPair<FString, FDiffSession>>& OutLoaded);
	TSet<FString> CompleteInterruptedDecisions(TArray<TPair<FString, FDiffSession>>& Loaded);
	void SettleLoadedRecords(TArray<TPair<FString, FDiffSession>>& Loaded, const TSet<FString>& Unsaved);
	/**
	 * Notes, in the journal of the record's baselines, a graph or member the runs (bOwn) or another source
	 * touched, or a package the run changed with its digest from before: the cost of a change is its own record.
	 */
	void AppendTouchRecord(FDiffSession& Session, const TArray<FString>& Keys, bool bOwn);
	void AppendTouchedPackageRecord(FDiffSession& Session, const FString& PackageName, const FString& Digest);
	/** Writes the open run's baselines to a fresh file and names it in the record; false (and why) when it could not. */
	bool WriteRunBaseline(const FString& SessionId, FDiffSession& Session, FString& OutReason);
	void DeleteBaselineFilesNotNamedBy(const TSet<FString>& Named);
	/** The baselines of a run the state file shows unfinished, from its baseline file; without them the run is not reviewed, and the log says why. */
	void LoadRunBaseline(const FString& SessionId, FDiffSession& Session);
	/**
	 * The baselines of a review awaiting a decision, from its journal, so that a later run joins it;
	 * without them the review is still decided from the state, and the record names why (true).
	 */
	bool LoadPendingBaseline(const FString& SessionId, FDiffSession& Session);
	/**
	 * Makes a reject or reapply the editor stopped in (the state file holds its step) in each of its
	 * Blueprints that does not show it yet, and saves them, so that the review and every Blueprint agree;
	 * false (and every page told, ReviewDecisionProblemKey) when one could not be saved.
	 */
	bool CompleteInterruptedDecision(const FString& SessionId, FDiffSession& Session);
	/** Names a state file that was not loaded (moved aside as AsideWhy says, unless null) in the log and to every page. */
	void ReportUnloadedReviewState(const FString& Path, const TCHAR* AsideWhy, const FString& Problem);
	/**
	 * Members of the state's "sessions" (Unusable: by conversation, with why) that are not what the
	 * module writes are not loaded: a copy of the state file keeps them, the files they name (but those
	 * Read by the loaded reviews) are kept aside, and the log and every page name them.
	 */
	void KeepUnusableEntriesAside(const FString& StateText, const FJsonObject& Sessions, const TMap<FString, FString>& Unusable, const TSet<FString>& Read);
	/** The page script that tells the active record's state (empty when there is nothing to tell). */
	FString MakeDiffStateScript();
	FString MakeDiffStateScriptOf(const FString& SessionId);

	/**
	 * Package events while a run's review is open: the first change of each package is noted with a
	 * digest from before it. Modify of a watched graph or its nodes: the first records the baseline.
	 */
	void WatchRunChanges();
	void NoteRunChange(UPackage* Package, bool bBeforeChange);
	void NoteObjectModified(UObject* Object);
	/** The open run's own call (or the reapply being made) is about to change Object: its baselines and the Blueprints it arms. */
	void NoteOwnChange(const FString& SessionId, FDiffSession& Session, UObject& Object, const UEdGraph* Graph, const UEdGraphNode* Node);
	/** Another source is about to change Graph (Node in it, or the graph itself) that the record in memory reviews. */
	void NoteOutsideChange(FDiffSession& Session, const UEdGraph& Graph, const UEdGraphNode* Node);
	/** The same for a record on disk: its journal gets what it does not hold yet, the record stays on disk. */
	void NoteOutsideChangeOnDisk(const FString& SessionId, FDiffSession& Session, const UEdGraph& Graph, const UEdGraphNode* Node);
	/** Adds another source's change to a graph of a record on disk to its journal; false when it has no journal to add to. */
	bool AppendOutsideRecordOnDisk(FDiffSession& Session, const FWatchedGraphIndex& Watched, const UEdGraphNode* Node);
	/**
	 * Notes that the graph or member of a project Blueprint that Object belongs to is modified: as the
	 * open run's own (Own, the run's record), and, when a review watches the Blueprint, once for all
	 * reviews (ReviewTouches).
	 */
	void NoteReviewTouch(UObject& Object, const FString* OwnId, FDiffSession* Own);
	/**
	 * Graphs and members of reviewed Blueprints (SorvanixReviewGraph::TouchKey, MemberTouchKey), each
	 * with the time of its last note: a review counts those noted since it was armed as touched outside
	 * its runs, however many reviews wait. A key is noted again only when a review was armed since
	 * (the state file keeps them at once); those older than every open or waiting review go.
	 */
	TMap<FString, int64> ReviewTouches;
	int64 LatestReviewTouch = 0;
	/** The latest time a review was armed at. */
	int64 LatestArmedAt = 0;
	void NoteTouchedKeys(const TArray<FString>& Keys);
	/** What another source than the record's runs touched while its review was open or undecided. */
	TSet<FString> TouchedOutsideOf(const FDiffSession& Session) const;
	/**
	 * A Modify can say which Blueprint's members change, not which member: the digests of the members
	 * are taken at the first such change of one source (an open run's calls, Own; or any other), and
	 * compared when that source's turn ends (SettleMemberTouches), which tells whose change each member is.
	 */
	void NoteMemberTouch(const FString& SourceId, FDiffSession* Own, const UPackage& Package);
	/** Notes each member that changed since the digests of that source's turn (Own: the run of SourceId) were taken, as that source's. */
	void SettleMemberTouches(const FString& SourceId, FDiffSession* Own);
	/** The member digests of a package's Blueprint before a source's first change to them in its turn, by source and package (not saved). */
	struct FMembersBeforeTouch
	{
		bool bOwn = false;
		TMap<FString, FString> Digests;
	};
	TMap<FString, FMembersBeforeTouch> MembersBeforeTouch;
	/**
	 * The graphs the open and waiting reviews watch, and their packages: what a Modify looks up before
	 * anything else, so that work on other assets costs the same however many reviews wait. Found
	 * again after records or packages change (bStale).
	 */
	struct FWatchedByReviews
	{
		TSet<FObjectKey> Graphs;
		/** Each package with the number of reviews that watch a graph in it. */
		TMap<FObjectKey, int32> Packages;
		bool bStale = true;
	};
	FWatchedByReviews WatchedByReviews;
	void RefreshWatchedByReviews();
	/** The graphs an open or waiting review watches. */
	static TArray<const UEdGraph*> WatchedGraphsOf(const FDiffSession& Session);
	bool IsWatchedGraph(const UEdGraph& Graph);
	int32 CountReviewsOfPackage(const UPackage& Package);
	/** The record waits for the user's decision and nothing works on it now: ReleaseIdleReviews keeps it on disk. */
	bool IsIdleReview(const FString& SessionId, const FDiffSession& Session) const;
	/** Replaces the record, saved whole to its files, by its index. */
	void KeepReviewOnDisk(const FString& SessionId, FDiffSession& Session);
	/**
	 * Reads a conversation's record from its entry in the state file (Member) or the file it names
	 * (RecordFile, when not empty), with its change lists; false when it cannot be used, which is named
	 * in the log and to every page.
	 */
	bool ReadRecordOf(const FString& SessionId, const FJsonObject& Member, const FString& RecordFile, FReviewChangeListReader& Changes, FDiffSession& OutSession);
	/** The touches the reviews count, as the state file keeps them. */
	void ReadReviewTouches(const FJsonObject& Root);
	/** What a review covers, as History names it ("2 node(s) in BP_DemoDoor"). */
	FString DescribeReviewCoverage(const FDiffSession& Session) const;
	/** Reads back the reviews on disk armed after Session that share a graph with it: a reject of Session carries over into them. */
	void ReadLaterReviewsBack(const FDiffSession& Session);
	/** The run's own call is about to change Graph: its Blueprint joins the review, unless the review has it already. */
	void ArmTouchedBlueprint(const FString& SessionId, FDiffSession& Session, const UEdGraph& Graph);
	/**
	 * The run's own call is about to change a member of Object's Blueprint: the Blueprint joins the
	 * review (unless the review has it already), and its members' texts are taken at the call's first
	 * such change (kept in the run's journal at once), to tell what the call changes of them.
	 */
	void NoteRunMemberCall(const FString& SessionId, FDiffSession& Session, const UObject& Object);
	/** Ends the member calls the record has open: what each changed of its Blueprint's members joins the runs' member changes. */
	void SettleRunMemberCalls(FDiffSession& Session);
	/**
	 * Adds to the journal another source's first change to a reviewed graph (Node null) or to a node the
	 * baseline records (with the node as the runs left it), and the nodes a run's call added and deleted.
	 */
	void AppendOutsideRecord(FDiffSession& Session, const FAdditionalBlueprintDiff& Part, const UEdGraphNode* Node);
	void AppendRunNodesRecord(FDiffSession& Session, const FAdditionalBlueprintDiff& Part, const TSet<FGuid>& Added, const TSet<FGuid>& Deleted);
	/** Adds to the journal that a run's member call opened on the part's Blueprint (with the members before it), or ended. */
	void AppendMemberCallRecord(FDiffSession& Session, const FAdditionalBlueprintDiff& Part);
	/** Records the graph's node list and the node (when in that list) before the first change to each; an open run keeps them in its journal at once. */
	void RecordFirstChange(FDiffSession& Session, FAdditionalBlueprintDiff& Part, const UEdGraph& Graph, const UEdGraphNode* Node);
	/** Appends the new records of one graph to the open run's journal (made first when it has none); a failure is told as a failed state save. */
	void AppendBaselineRecord(FDiffSession& Session, const FAdditionalBlueprintDiff& Part, bool bWithNodeList, const FNodeSnapshot* Node, const TArray<FLinkSnapshot>& Links);
	/** Appends one record to the journal of the record's baselines (written whole first when it has none). */
	void AppendJournalLine(FDiffSession& Session, const FString& Line);
	/** The journal the record names, when it is this module's and there; empty otherwise. */
	FString JournalPathOf(const FDiffSession& Session) const;
	/** Adds one record to a journal and notes its bytes written whole; false when the file took nothing. */
	static bool AppendToJournal(const FString& Path, const FString& Line);
	/** During a reapply: the session whose review it makes anew, the only one that records its changes. */
	FString RecordingDecisionOf;
	/** The session whose run's tool call is running (FRunToolCallScope); empty between its calls. */
	FString RunToolCallOf;
	/**
	 * The edges of a run's tool call: what changed in its reviewed graphs since its last call (nodes
	 * the user added or deleted, values and links the user set on nodes the run had changed) is
	 * folded into its baselines as the user's; what the call itself added or deleted is the run's.
	 */
	void BeginRunToolCall(const FString& SessionId);
	void EndRunToolCall(const FString& SessionId);
	/** What the record's run changed that the review does not restore: other graphs and members of its Blueprints, other assets. */
	TArray<FString> DescribeUncovered(const FDiffSession& Session) const;
	// The comparison of ComputeDiffOf, and the decision that waited for the run's end.
	void CompareRunOf(const FString& SessionId, const TArray<FString>& Kept, const TArray<FString>& Relinked, const TArray<FString>& NotSet);
	void MakeWaitingDecision(const FString& SessionId);
	/** At start-up, after the runs the editor stopped in are compared: the decisions that waited for them. */
	void MakeDecisionsLeftWaiting();
	// The phases of ComputeDiffOf once the record has a baseline.
	/** The run's Blueprint is gone: nothing to compare or restore; the pages name what the run changed. */
	void SettleDiffWithoutGraph(const FString& SessionId, FDiffSession& Session);
	/** Ends the record's open run: what it changed outside the review joins what earlier runs left named. */
	void CloseOpenRun(FDiffSession& Session) const;
	/** No node changed: the record settles, holding nothing of the graph, and the pages hear what is left to say. */
	void SettleUnchangedDiff(const FString& SessionId, FDiffSession& Session, UEdGraph& Graph, bool bHadState);
	/** Nodes changed: the highlights, the saved state, the log's counts and the pages' review. */
	void ShowPendingDiff(const FString& SessionId, FDiffSession& Session, UEdGraph& Graph, const TArray<FString>& Kept, const TArray<FString>& Relinked,
		const TArray<FString>& NotSet);
	/** A reject whose record's graph is gone: nothing to revert; the pages and the notice name what stays. */
	void RejectWithGraphGone(FDiffSession& Session);
	/** A reject that carried over into other conversations' reviews (as OthersBefore held them) tells the pages of each whose count it changed what it holds now. */
	void TellReviewsTakenOver(const TMap<FString, FDiffSession>& OthersBefore);
	/** Removes the package listeners when the module goes. */
	struct FRunChangeWatch
	{
		FDelegateHandle Dirtied;
		FDelegateHandle Saved;
		FDelegateHandle Modified;
		~FRunChangeWatch();
	};
	FRunChangeWatch RunChangeWatch;
	/** A reject or reapply is under way: its own changes are not the run's. */
	bool bDecidingReview = false;
	/** While a caller wants a decision's notice as text (History's Delete): what the decision could not do or left, in the notice's words. */
	TArray<FString>* DecisionNoticeSink = nullptr;

	/** Guards AliveFlag: the game thread sets and resets it while agent threads take weak copies. */
	mutable FCriticalSection AliveFlagLock;

	/** A chat run or a run of the local API is active: a message waits in the queue meanwhile. */
	bool IsRunActive() const { return IsAnyAgentRunActive(); }
	/** The session of a new chat run: the given id, else the current one (GUIDs only), else a new current one. */
	FString ResolveRunSessionId(const FString& SessionId);
	/**
	 * Arms the run's review (with the Blueprints its message names) and runs its agent on a pooled
	 * worker (bRetry: asking the conversation's last turn again, RetryTask); its events and its end
	 * come back to this thread as separate tasks.
	 */
	void StartPanelRunWorker(const FString& AgentText, const FString& ImagesJson, const FString& RunSessionId, const TArray<FString>& BlueprintPaths, bool bRetry);
	/** The game-thread end of a chat run; the run's status and the session id its agent ended with. */
	void FinishPanelRun(const FString& SessionId, const FString& Status);
	/**
	 * After any run: the next queued message starts when its provider has a key (it leaves the queue
	 * only then); otherwise the panels hear that the run stopped and, when bNotify, the user is told.
	 */
	void StartNextOrNotify(const FString& Status, bool bNotify);
	/** The missing-key event to every panel when the model's provider has no key; true when it has one. */
	bool CheckProviderKeyOrReport();
	/** Shut-down: aborts the chat run and waits for its worker, so that no run outlives the module. */
	void ShutDownChatRun();
	/** The worker of the current chat run. */
	TFuture<void> ChatRunWorker;

	/** Removes conversation files older than SORVANIX_SESSION_RETENTION_DAYS (30 by default). */
	void SweepExpiredConversations();
	/** The game-thread end of an API run: session id, review, the reply; the run is released. */
	void FinishApiRun(const TSharedPtr<FSorvanixApiRun>& Run);
	/** Shut-down: aborts the API run, waits for its worker and answers its request "shutting_down". */
	void ShutDownApiRun();
	void LoadProviderKeys();
	void ApplyEvalOverrides();
	/** Renames a settings.json that is no JSON object to "settings.json.unreadable-<time>"; OutProblem tells the user what happened. */
	bool MoveUnreadableSettingsAside(FString& OutProblem);
	/** Reports the save's problem (empty when saved) to the pages and to the caller; true when saved. */
	bool FinishSettingsSave(const FString& Problem, FString* OutProblem);
};
