#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/CriticalSection.h"
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "Logging/LogMacros.h"
#include "Misc/Optional.h"
#include "Templates/Function.h"
#include "Templates/UniquePtr.h"
#include "Agent/SorvanixAgentConfig.h"
#include "Providers/SorvanixLLMProvider.h"
#include "Providers/SorvanixLLMTypes.h"

#include <atomic>

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixAgent, Log, All);

class FCurlReplyReader;
class FSorvanixModule;

/** Token counts of every model call an agent has made, over all its runs; never reset. */
struct FSorvanixTokenStats
{
	int32 TotalInputTokens = 0;
	int32 TotalOutputTokens = 0;
	int32 TotalCacheReadTokens = 0;
	int32 TotalCacheWriteTokens = 0;
	int32 TurnCount = 0;
	double TotalCostUsd = 0.0;
	int32 LastInputTokens = 0;
	int32 LastOutputTokens = 0;
	float ContextPercent = 0.0f;
	int32 SessionInputTokens = 0;
	int32 SessionOutputTokens = 0;
	/** "input_tokens" of the latest reply as the provider reported it. */
	int32 LastRequestInputTokens = 0;
	/**
	 * Input tokens of the latest reply that occupy the context, cached ones included
	 * (ComputeContextInputTokens of its usage); the compaction trigger compares this one.
	 */
	int32 LastContextInputTokens = 0;
};

/** The event callback of a run: the event's type and its condensed JSON. */
DECLARE_DELEGATE_TwoParams(FSorvanixAgentEvent, const FString& /*Type*/, const FString& /*Json*/);

/** The object as condensed JSON text: one line, members in the order they were added. */
FString JsonToString(const TSharedPtr<FJsonObject>& Object);

/**
 * One assistant run: the user's message goes to the model turn by turn, the model's tool calls run
 * through the validators and the module's handlers, and the run ends with a final answer and a
 * status. RunTask runs the whole loop on the calling thread; other threads only abort it, wait for
 * it, answer its questions and read its session id and token counts.
 */
class FSorvanixAgent
{
public:
	/** What a successful model reply means for the run. */
	enum class ETurnAction : uint8
	{
		Done = 0,
		ExecuteTools = 1,
		ContinueTruncated = 2,
	};

	/** What a tool call did to the failed-mutation memory of the run. */
	enum class EMutationOutcome : uint8
	{
		NotAMutation = 0,
		FailedRecord = 1,
		SucceededClear = 2,
	};

	/** One row of the model picker. */
	struct FModelAliasInfo
	{
		FString Alias;
		FString ModelId;
		FString DisplayName;
		int32 ContextWindow = 0;
		FString Tier;
		FString RecommendedEffort;
	};

	FSorvanixAgent(FSorvanixModule& InModule, const FSorvanixAgentConfig& InConfig);
	~FSorvanixAgent();

	FSorvanixAgent(const FSorvanixAgent&) = delete;
	FSorvanixAgent& operator=(const FSorvanixAgent&) = delete;

	/**
	 * The whole run, on the calling thread; returns the run's final text. An empty SessionId starts a
	 * new session; ImagesJson is the pasted images as a JSON array text (may be empty).
	 */
	FString RunTask(const FString& UserMessage, FSorvanixAgentEvent InOnEvent, const FString& ImagesJson,
		const FString& InSessionId);

	/**
	 * A run that asks the model again from the conversation's last user turn, adding no message: what a
	 * failed run is retried with. Answers the conversation holds after that turn stay in its file and
	 * are not sent. A conversation with no user message gets a notice and no request.
	 */
	FString RetryTask(FSorvanixAgentEvent InOnEvent, const FString& InSessionId);

	/** Callable from any thread: ends the running request, any retry wait and any question wait at once. */
	void Abort();

	/** Waits up to TimeoutMs for the run to end; true when it has. */
	bool WaitForCompletion(uint32 TimeoutMs);

	void SetInteractiveAllowed(bool bAllowed) { bInteractiveAllowed = bAllowed; }

	/** Hands an answer to the waiting ask_user question; true when it was taken. */
	bool SubmitAnswer(const FString& QuestionId, const FString& AnswersJson);

	const FString& GetSessionId() const { return SessionId; }
	const FSorvanixTokenStats& GetTokenStats() const { return TokenStats; }
	bool IsAbortRequested() const { return bAbortRequested.load(); }

	/**
	 * Clears the abort flag and the abort event together; a run calls it when it ends, never when it
	 * starts, so an abort that came before the run began still ends that run.
	 */
	void ResetAbortAfterRun();

	const FSorvanixAgentConfig& GetConfig() const { return Config; }
	const ILLMProvider& GetProvider() const { return *Provider; }

	// Model registry.
	static FString ResolveModelAlias(const FString& ModelName);
	static TArray<FModelAliasInfo> GetAvailableModels();
	static bool AreDevModelsVisible();
	static int32 GetModelContextLimit(const FString& Model);
	static FModelCost GetModelCost(const FString& Model, bool bFastMode);
	static FString GetModelDisplayName(const FString& Model);

	// Capabilities.
	static bool ModelSupportsThinking(const FString& Model);
	static bool ModelSupportsAdaptiveThinking(const FString& Model);
	static bool ModelSupportsExtendedThinking(const FString& Model);
	static bool ModelNeedsLegacyThinkingBetas(const FString& Model);
	static bool ModelAcceptsSamplingParams(const FString& Model);
	static bool ModelSupportsEffort(const FString& Model);
	static bool ModelSupportsExtendedEffortLevels(const FString& Model);
	static bool ModelSupportsFastMode(const FString& Model);
	static bool ModelSupportsMidConversationSystem(const FString& Model);
	static TSharedPtr<FJsonValue> MakeSystemMessage(const FString& Text);

	// Effort and thinking words.
	static FString EffortLevelToString(EEffortLevel Level);
	static TOptional<EEffortLevel> StringToEffortLevel(const FString& Text);
	static FString GetEffortLevelDisplayName(EEffortLevel Level);
	static FString ThinkingModeToString(EThinkingMode Mode);
	static EThinkingMode StringToThinkingMode(const FString& Text);
	static FString GetThinkingModeDisplayName(EThinkingMode Mode);

	// Request shaping.
	static void ApplyModelRequestShape(TSharedPtr<FJsonObject>& Body, const FSorvanixAgentConfig& InConfig,
		bool& bOutThinkingEnabled, bool& bOutEffortEnabled);
	static FString BuildAnthropicBetaHeader(const FSorvanixAgentConfig& InConfig, bool bThinkingEnabled, bool bEffortEnabled);

	// Outcomes.
	static EAnthropicCallResult ClassifyCallOutcome(int32 CurlExitCode, int32 HttpStatus, const FString& ErrorType,
		const FString& Message, bool bAborted);
	static FUserFacingError BuildUserFacingError(const FAnthropicCallOutcome& Outcome);
	static double ComputeRetryDelay(int32 Attempt, const FSorvanixAgentConfig& InConfig, double RetryAfterSeconds);
	static int32 GetMaxRetriesForResult(EAnthropicCallResult Result, const FSorvanixAgentConfig& InConfig);

	/** The longest one model request may take: 300 s, plus 1 s per 50 output tokens allowed above 15,000. */
	static double GetRequestTimeLimitSeconds(int32 MaxTokens);

	/**
	 * Deletes the request files in Folder that no running call owns (their process has ended, or is
	 * this one, which runs no call yet when it starts): a call ended by a crash leaves its file, which
	 * holds the whole conversation. Returns how many were deleted. Folder is swept only when it is
	 * reached from Root through real folders; links in it are neither followed nor removed.
	 */
	static int32 RemoveOrphanedRequestFiles(const FString& Folder, const FString& Root);
	/** The folder model calls write their request files to: Saved/Sorvanix of the project. */
	static FString GetRequestFolder();

	// Turn decision and tool phase.
	static ETurnAction DecideTurnAction(const FString& StopReason, int32 NumToolCalls, int32 ContinuationsSoFar,
		int32 MaxContinuations);
	static bool IsToolResultError(const FString& Result);
	static EMutationOutcome ClassifyMutationOutcome(bool bIsMutation, bool bShortCircuited, bool bIsError);
	static bool IsToolAllowedInPlanMode(const FString& Name);

	// History upkeep; each edits the history in place.
	static TSet<FString> ExtractDiscoveredToolNames(const TArray<TSharedPtr<FJsonValue>>& Messages,
		const TSet<FString>& KnownToolNames);
	static void FilterThinkingFromHistory(TArray<TSharedPtr<FJsonValue>>& Messages);
	/** True for a text the services refuse as a text block: empty, or nothing but whitespace. */
	static bool IsBlankText(const FString& Text);
	/** Removes the text blocks that are empty or only whitespace; the services refuse them. */
	static void DropBlankTextBlocks(TArray<TSharedPtr<FJsonValue>>& Messages);
	/**
	 * Removes blank text blocks and then every message left without content (a blank text, no
	 * block): the services refuse a request holding either, whatever the thinking setting.
	 */
	static void DropEmptyContent(TArray<TSharedPtr<FJsonValue>>& Messages);
	static void ValidateToolPairing(TArray<TSharedPtr<FJsonValue>>& Messages);
	/**
	 * Gives each tool_use block that repeats an id of an earlier one an id no block has (the id with
	 * "_2", "_3", ...); returns how many were renamed.
	 */
	static int32 MakeToolUseIdsUnique(const TArray<TSharedPtr<FJsonValue>>& Blocks);
	/**
	 * Gives each tool call repeating an id within its assistant message an id of its own, and the
	 * results that answer that id in the next message, in order, the same ids.
	 */
	static void RenameRepeatedToolUseIds(TArray<TSharedPtr<FJsonValue>>& Messages);
	/** The result block of a call that never ran (an ended run, a repaired history): an is_error NOT_RUN error. */
	static TSharedPtr<FJsonObject> MakeNotRunToolResult(const FString& ToolUseId);
	/** The result block of a call whose record is missing (a run that crashed): it may or may not have run. */
	static TSharedPtr<FJsonObject> MakeUnknownOutcomeToolResult(const FString& ToolUseId);
	static void MicrocompactToolResults(TArray<TSharedPtr<FJsonValue>>& Messages, int32 KeepRecent);
	static int32 ComputeContextInputTokens(const FString& ProviderName, int32 InputTokens, int32 CacheReadTokens,
		int32 CacheCreationTokens);
	/** Replaces the older turns with a model-written summary (needs the agent's model settings). */
	void TrimConversation(TArray<TSharedPtr<FJsonValue>>& Messages);

private:
	friend class FSorvanixAgentTestAccess;
	/** One RunTask call's loop, tool phase and endings (SorvanixAgentRun.h). */
	friend class FSorvanixAgentRun;

	/** Every return from a run: the abort flag cleared, the callback unbound, the completion signalled. */
	void EndRunTask();

	// Agent's own tools and dispatch.
	FString ExecuteTool(const FString& Name, const TSharedPtr<FJsonObject>& Args);
	FString HandleAskUserTool(const TSharedPtr<FJsonObject>& Args);
	/** Waits for SubmitAnswer, an abort or the time limit; true (and the text) when an answer came. */
	bool WaitForAnswer(FString& OutAnswer);
	FString HandleUpdateTodosTool(const TSharedPtr<FJsonObject>& Args);
	/** Plan mode on (again): PlanBody emptied, the read-only tools named. */
	FString HandleEnterPlanMode();
	/** Writes the plan file and marks the plan ready; refused outside plan mode or without a body. */
	FString HandleExitPlanMode(const TSharedPtr<FJsonObject>& Args);
	/** Loads a category or one extended tool into DiscoveredToolNames. */
	FString HandleDiscoverTools(const FJsonObject& Args);
	/** A validated routed tool's handler reply, or the tool error that stopped it. */
	FString RunRoutedTool(const FString& Name, const TSharedPtr<FJsonObject>& Args);
	/** The "plan_ready" event of the plan handed in, as condensed JSON. */
	FString MakePlanReadyEventJson() const;

	// Tools array and configuration loading.
	void ComposeToolsArray(const TArray<TSharedPtr<FJsonValue>>& Messages);
	TSet<FString> ExtractDiscoveredToolNames(const TArray<TSharedPtr<FJsonValue>>& Messages) const;
	void LoadConfigFiles();

	// Context budget and summary.
	int32 GetEffectiveContextLimit() const;
	bool ShouldTrimConversation() const;
	/** End of a tool turn: microcompacts, and trims and repairs the history, when the context nears its limit. */
	void CompactIfNeeded(TArray<TSharedPtr<FJsonValue>>& Messages);
	FString SummarizeConversation(const TArray<TSharedPtr<FJsonValue>>& Messages);

	/** OnTextEnd (may be unbound) is told when a block of reply text ends. */
	FAnthropicCallOutcome CallLLMOnce(const TArray<TSharedPtr<FJsonValue>>& Messages,
		TFunction<void(const FString&)> OnTextDelta, TFunction<void(const FString&)> OnThinking,
		TFunction<void(const FString&)> OnThinkingDelta, TFunction<void()> OnTextEnd = nullptr);

	/** Told before a retry waits: the retry's number (1 for the first), the wait in seconds, and the failed attempt. */
	using FRetryWaitCallback = TFunction<void(int32 Attempt, double WaitSeconds, const FAnthropicCallOutcome& Failed)>;

	/**
	 * Repeats CallLLMOnce while the outcome allows. OnAttemptDiscarded (may be unbound) is called when
	 * an attempt that already streamed reply text or reasoning ends without success and a retry follows,
	 * before it streams its own: that is in no conversation and is to be withdrawn from the page. What
	 * the last attempt streamed is not withdrawn: the caller keeps it. OnRetryWait (may
	 * be unbound) is called before each wait, so the user sees that the call is being retried and when.
	 * OnTextEnd (may be unbound) is told when a block of reply text ends.
	 */
	FAnthropicCallOutcome CallLLMWithRetry(const TArray<TSharedPtr<FJsonValue>>& Messages,
		TFunction<void(const FString&)> OnTextDelta, TFunction<void(const FString&)> OnThinking,
		TFunction<void(const FString&)> OnThinkingDelta, TFunction<void()> OnAttemptDiscarded = nullptr,
		FRetryWaitCallback OnRetryWait = nullptr, TFunction<void()> OnTextEnd = nullptr);

	/**
	 * After a failed attempt: whether another may follow, by the outcome's class and the budgets;
	 * lowers MaxTokens after an overflow, and turns an overflow that leaves no room into FatalError.
	 */
	bool CanRetryAfter(FAnthropicCallOutcome& Outcome, int32 Attempt);

	/** What one model request sends, worked out before curl starts. */
	struct FPreparedCall
	{
		FString Url;
		/** The header lines as a curl config, fed on curl's standard input. */
		FString ConfigText;
		FString RequestPath;
	};

	/** What one curl child did. */
	struct FCurlRun
	{
		bool bStarted = false;
		/** No byte arrived for StallLimitSeconds. */
		bool bStalled = false;
		/** The whole-request time limit passed. */
		bool bTimedOut = false;
		int32 ExitCode = -1;
		int32 HttpStatus = 0;
		double RetryAfterSeconds = -1.0;
		/** The reply's media type, as its head named it. */
		FString ContentType;
		FString StdErr;
	};

	/** Builds the body and writes it, the URL and the header config; false (Outcome filled) when refused. */
	bool PrepareCall(const TArray<TSharedPtr<FJsonValue>>& Messages, FPreparedCall& OutCall, FAnthropicCallOutcome& Outcome);

	/**
	 * Runs curl for the call, streaming its reply into Reply as it arrives, until curl ends, the run is
	 * aborted, nothing arrives for StallLimitSeconds, the request's time limit passes, or the parser has
	 * read the stream's final event (curl is then ended: the reply is complete).
	 */
	FCurlRun RunCurlChild(const FPreparedCall& Call, FCurlReplyReader& Reply, const FLLMStreamParser& Parser);

	/** The outcome of a transfer that ended with status 200 and a usable stream. */
	void FinishSuccess(FLLMStreamParser& Parser, FAnthropicCallOutcome& Outcome) const;

	/**
	 * The outcome of any other transfer, from its error body or the transfer's own failure.
	 * NonStreamKind names a 200 reply that is no event stream ("an HTML page"); empty for any other.
	 */
	void FinishFailure(const FCurlRun& Run, const TArray<uint8>& Body, const FString& NonStreamKind, FAnthropicCallOutcome& Outcome) const;

	/**
	 * Logs a failed request's reply (its status marker taken out) and returns it as an error body
	 * when it is one, scrubbed; a reply too long to be an error body is read no further than its
	 * logged head.
	 */
	TSharedPtr<FJsonObject> ReadFailedReply(const FCurlRun& Run, const TArray<uint8>& Body, FAnthropicCallOutcome& Outcome) const;

	/** Fills Result and the overflow numbers of a failed request from its type, message and status. */
	void ClassifyFailure(FAnthropicCallOutcome& Outcome, int32 ExitCode, bool bInStream) const;

	/** GetRequestTimeLimitSeconds for the configured output limit, or the override. */
	double RequestTimeLimit() const;

	/** Text with every configured key replaced, for logs and for what the user is shown. */
	FString ScrubKeys(const FString& Text) const;
	/** The first MaxChars characters of Text as ScrubKeys gives them, reading only that head of Text: for a log line. */
	FString ScrubKeysHead(const FString& Text, int32 MaxChars) const;
	/** The keys this agent's requests may carry, for the scrubbers. */
	TArray<FString> RunKeys() const;

	/** A copy of Value whose every string (escapes decoded) has the configured keys replaced. */
	TSharedPtr<FJsonValue> ScrubKeys(const TSharedPtr<FJsonValue>& Value) const;

	/** Sleeps up to Seconds; returns early (false) as soon as the run is aborted. */
	bool WaitUnlessAborted(double Seconds);

	FSorvanixModule& Module;
	FSorvanixAgentConfig Config;
	/** Written by Abort on any thread, read by the run and the model call between polls. */
	std::atomic<bool> bAbortRequested{ false };
	TUniquePtr<ILLMProvider> Provider;
	/** Reset when a run starts, signalled at every return from RunTask. */
	FEvent* CompletionEvent = nullptr;
	/** Held only while CurlProcess is stored, cleared or terminated. */
	FCriticalSection ProcessLock;
	FProcHandle CurlProcess;
	/** Manual-reset; triggered by Abort so that waits end at once. */
	FEvent* AbortEvent = nullptr;

	FString SessionId;
	FString BlueprintPath;
	FString SystemPrompt;
	FString CompactPrompt;
	TArray<TSharedPtr<FJsonValue>> CoreTools;
	TMap<FString, TSharedPtr<FJsonValue>> ExtendedTools;
	TArray<TSharedPtr<FJsonValue>> ActiveTools;
	TSet<FString> DiscoveredToolNames;
	bool bConfigLoaded = false;
	/** What loading the configuration left out (a context file refused or cut), for the user to see. */
	TArray<FString> ConfigWarnings;

	// Plan mode and the to-do list; kept after a run, emptied by the next.
	bool bPlanMode = false;
	bool bPlanReady = false;
	FString PlanBody;
	FString PlanTitle;
	FString PlanDescription;
	FString PlanFilePath;
	FString PlanSlug;
	TArray<TSharedPtr<FJsonValue>> Todos;

	// ask_user: the answer channel between the run and the thread that answers.
	std::atomic<bool> bInteractiveAllowed{ false };
	FEvent* AnswerEvent = nullptr;
	FCriticalSection QuestionLock;
	FString PendingQuestionId;
	FString PendingAnswer;
	bool bAnswerReceived = false;
	/** How long an ask_user question waits for its answer (tests shorten it). */
	double AskUserTimeLimitSeconds = 1800.0;

	/** The running call's event callback, for the agent's own tools; unbound between runs. */
	FSorvanixAgentEvent OnEvent;
	FSorvanixTokenStats TokenStats;

	/** A transfer that delivers no byte for this long is ended (pings count as bytes). */
	double StallLimitSeconds = 120.0;
	/** Replaces GetRequestTimeLimitSeconds when not negative (tests). */
	double RequestTimeLimitOverrideSeconds = -1.0;
};
