#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/DateTime.h"
#include "Agent/SorvanixAgent.h"
#include "Agent/SorvanixSessionStorage.h"

/** Texts of agent events and tool results that the run loop and its tool phase share. */
namespace SorvanixAgentText
{
	/**
	 * Text as the inside of a JSON string: quote, backslash and every control character escaped, and
	 * a surrogate without its partner written as \uXXXX, so any text makes a valid event.
	 */
	FString EscapeJson(const FString& Text);

	/** A fresh id for a conversation entry: lower-case hexadecimal 8-4-4-4-12. */
	FString NewEntryId();

	/** The current UTC time in ISO 8601 form. */
	FString Now();

	/** A conversation entry of Type with a fresh "uuid" and the current "timestamp". */
	TSharedPtr<FJsonObject> NewEntry(const TCHAR* Type);

	/** At most MaxLen code units of Text, one fewer where the cut would split a surrogate pair. */
	FString LeftWhole(const FString& Text, int32 MaxLen);
}

/** How a tool's result is held to size before it enters the conversation. */
namespace SorvanixToolResultCap
{
	/** The longest result the tool may add, by its name (and a read's "mode"); DefaultCap for the rest. */
	int32 CapFor(const FString& ToolName, const TSharedPtr<FJsonObject>& Input, int32 DefaultCap);

	/**
	 * Result held to Cap: a handler envelope has its T3D, description or read-back T3D shortened along
	 * their seams and is written again in the handler's layout; what is still too long, and every tool
	 * error, is cut to Cap with a note. No cut splits a surrogate pair.
	 */
	FString Apply(const FString& Result, int32 Cap);

	/** A tool error longer than 5000 characters cut to them, its closing marker kept. */
	FString CutError(const FString& Text);
}

/**
 * One RunTask call: the run's history and counters, from the user's message to the ending. Lives on
 * the stack of RunTask, on the run's thread; it reaches the agent's members as a friend.
 */
class FSorvanixAgentRun
{
public:
	FSorvanixAgentRun(FSorvanixAgent& InAgent, FSorvanixAgentEvent InEvents);

	/** The whole run; returns its final text. */
	FString Run(const FString& UserMessage, const FString& ImagesJson, const FString& SessionIdArgument);
	/** A run that asks the conversation's last user turn again, adding no message (RetryTask). */
	FString Retry(const FString& SessionIdArgument);

	/** One tool_use block of a reply. */
	struct FToolCall
	{
		FString Id;
		FString Name;
		/** What the call runs with, as the model wrote it; null when the block had no input object. */
		TSharedPtr<FJsonObject> Input;
		/** The input as it is kept, shown and sent back: scrubbed with the whole reply. */
		TSharedPtr<FJsonObject> ShownInput;
		/** The arguments did not parse as a JSON object: the call is not run. */
		bool bUnparsedInput = false;
		/** The reply ended before the arguments were complete (bUnparsedInput is set too). */
		bool bCutOff = false;
	};

private:
	enum class EEnding : uint8
	{
		Completed,
		Aborted,
		Failed,
		PlanReady,
		TurnLimit,
	};

	/** How a tool phase left the run. */
	enum class EPhaseEnd : uint8
	{
		NextTurn,
		Aborted,
		PlanReady,
	};

	/** A successful reply sorted for the history, the tool phase and the final text. */
	struct FReply
	{
		/** The blocks as the conversation sends them back. */
		TArray<TSharedPtr<FJsonValue>> KeptBlocks;
		/** The same blocks as the conversation file keeps them: arguments that did not parse keep their text. */
		TArray<TSharedPtr<FJsonValue>> RecordBlocks;
		TArray<FToolCall> ToolCalls;
		FString StopReason;
		/** What a refusing reply said instead of an answer (OpenAI sends it apart from the text). */
		FString Refusal;
	};

	// Start of the run (SorvanixAgentRun.cpp).
	void ResetAgentForRun();
	/** What every run does first: configuration, per-run state, the session. */
	void Prepare(const FString& SessionIdArgument);
	/** False when the conversation it continues cannot be read (ReadProblem says why): the run does not go on. */
	bool Begin(const FString& UserMessage, const FString& ImagesJson, const FString& SessionIdArgument);
	/** Loads the history up to its last user turn; false when the conversation has none to ask again, or cannot be read. */
	bool BeginRetry(const FString& SessionIdArgument);
	/** Tells the page why the run did not begin; nothing is recorded. */
	FString Refuse();
	void SendSessionStart() const;
	/** The turns, from the first request to the ending. */
	FString Loop();
	void ReadBlueprintPath(const FString& UserMessage);
	void WriteSessionStart();
	void AddFirstUserMessage(const FString& UserMessage, const FString& ImagesJson);
	void ReportRunStart(const FString& UserMessage);
	/** Tells the user what loading the configuration left out. */
	void ReportConfigWarnings();

	// One model turn.
	/** The model call's stream callbacks; unbound when nothing listens to the run's events. */
	struct FStreamCallbacks
	{
		TFunction<void(const FString&)> OnText;
		TFunction<void(const FString&)> OnThinking;
		TFunction<void(const FString&)> OnThinkingDelta;
		TFunction<void()> OnTextEnd;
		TFunction<void()> OnDiscarded;
		FSorvanixAgent::FRetryWaitCallback OnRetryWait;
	};
	struct FShownAnswer;
	FAnthropicCallOutcome RequestModel();
	/** The request made again once the conversation is trimmed to fit the context window. */
	FAnthropicCallOutcome RequestAfterTrim(const FStreamCallbacks& Callbacks, FShownAnswer& Answer);
	FAnthropicCallOutcome CallModel(const FStreamCallbacks& Callbacks);
	/** A retry's wait is otherwise silent: the page counts it down. */
	void AnnounceRetryWait(int32 Attempt, double WaitSeconds, const FAnthropicCallOutcome& Failed) const;
	void RecordUsage(const TSharedPtr<FJsonObject>& Response);
	FReply SortReply(const TSharedPtr<FJsonObject>& Response);
	/** One tool_use block of a reply (scrubbed; Written, as the model wrote it) into Reply's blocks; the call takes Written's input. */
	FToolCall SortToolCall(const TSharedPtr<FJsonObject>& Block, const TSharedPtr<FJsonObject>& Written, FReply& Reply);
	void ContinueTruncated(const FReply& Reply);
	bool ShouldNudge(const FReply& Reply) const;
	void Nudge(const FReply& Reply);

	// Endings.
	FString Complete(const FReply& Reply);
	/** Tells the user why a reply declined, was filtered, was empty or was cut by the context window; nothing for other replies. */
	void ReportWithheldReply(const FReply& Reply);
	/** A reply with nothing to keep, show or run that no other ending explains. */
	static bool IsEmptyReply(const FReply& Reply);
	FString Fail(const FAnthropicCallOutcome& Outcome);
	FString End(EEnding Ending, const FString& StopReason, const FString& ErrorMessage, const FString& ReturnText);
	void WriteSessionMeta(const FString& Status, const FString& StopReason);
	void ReportRunEnd(const FString& Status, const FString& StopReason, const FString& ErrorMessage);

	// Tool phase and end of a tool turn (SorvanixAgentToolPhase.cpp).
	/** bCutByOutputLimit: the reply stopped at the output limit. */
	EPhaseEnd RunToolPhase(const TArray<FToolCall>& Calls, bool bCutByOutputLimit);
	TSharedPtr<FJsonObject> RunOneCall(const FToolCall& Call, bool bCutByOutputLimit, bool& bOutMutationSucceeded);
	/** The result of a call whose arguments did not parse: shown and answered, never run. */
	TSharedPtr<FJsonObject> RefuseUnparsedCall(const FToolCall& Call, bool bCutByOutputLimit);
	/** The user message answering the phase's calls; the first NumRecorded results are in the file already. */
	void RecordToolResults(TArray<TSharedPtr<FJsonValue>>&& Results, int32 NumRecorded);
	FString ComposeNudges() const;
	void ApplyOutputBudget(const TArray<FToolCall>& Calls);

	// Records and events.
	/**
	 * The run's events as the pages and the local API's clients get them: each scrubbed whole of the
	 * keys (a tool's arguments, a question or a plan may quote one); streamed pieces are scrubbed
	 * across their boundaries before that.
	 */
	static FSorvanixAgentEvent ScrubbedEvents(const FSorvanixAgent& Agent, FSorvanixAgentEvent Events);
	void SendEvent(const TCHAR* Type, const FString& Json) const;
	/** ContentScrubbed: where the entry's content was scrubbed from, when the run scrubbed it itself. */
	void AppendEntry(const TSharedPtr<FJsonObject>& Entry, SorvanixSecretScrub::FScrubMark ContentScrubbed = {}) const;
	/** The card that says the conversation file did not take an entry, once a run. */
	void ReportConversationNotSaved(const FString& Reason) const;
	/**
	 * The card that names the entries memory dropped while the file took none: at the run's first
	 * loss, and at its end (bRunEnds) when more were dropped since.
	 */
	void ReportDroppedEntries(bool bRunEnds) const;
	void SendConversationNotSavedCard(const FString& Message, std::initializer_list<const TCHAR*> Suggestions) const;
	FString ConversationPath() const;
	void WriteAssistantEntry(const TArray<TSharedPtr<FJsonValue>>& Blocks, bool bTruncated) const;
	/** A "user_message" entry of a text the run sent the model on its own (a continuation, a nudge). */
	void WriteSyntheticUserEntry(const TCHAR* Text) const;
	/**
	 * What the model call that ended without a reply had streamed to the page (its text, and its
	 * reasoning for the record), kept as the answer it was, marked by Mark ("stopped", "cut").
	 */
	void KeepStreamed(const TCHAR* Mark);
	void ForgetStreamed();
	void WriteUnansweredResults(const TArray<FToolCall>& Calls) const;
	void WriteToolResultEntry(const TArray<TSharedPtr<FJsonValue>>& Results) const;
	void ReportMessage(const FString& Role, const TSharedPtr<FJsonObject>& Content, bool bModelReply);
	FString DoneEvent(const TCHAR* Status) const;

	FSorvanixAgent& Agent;
	FSorvanixAgentEvent Events;

	TArray<TSharedPtr<FJsonValue>> Messages;
	FString TelemetryRunId;
	FDateTime StartedAt;
	bool bNewSession = false;
	/** Why the conversation the run continues could not be read; empty when it was. */
	FString ReadProblem;
	int32 TurnIndex = 0;
	int32 StepCount = 0;
	int32 TokenTotal = 0;
	FString FinalText;
	int32 Continuations = 0;
	bool bIntentNudged = false;
	bool bThinkingFloor = false;
	bool bTextStarted = false;
	/** This turn's request was made again after an empty reply. */
	bool bEmptyReplyAskedAgain = false;
	/** The text the current model call has streamed to the page so far. */
	FString StreamedText;
	/** Its reasoning: the blocks that ended, and the pieces of the one still open. */
	FString StreamedThinking;
	FString OpenThinking;
	/**
	 * The same as the page was shown them, scrubbed piece by piece on their way: what a stopped or
	 * cut call keeps, without scrubbing a long answer once more. Filled only while events are sent.
	 */
	FString ShownText;
	FString ShownThinking;
	int32 LastShownThinkingBlock = INDEX_NONE;
	/** The secrets the scrubber of what is shown knew when the model call began. */
	SorvanixSecretScrub::FScrubMark ShownScrubMark;
	int32 TelemetryMessageIndex = 0;
	bool bRunEndReported = false;
	/** The figures of the conversation's runs before this one, and the agent's counts when it began. */
	FSessionSummary EarlierRuns;
	FSorvanixTokenStats StatsAtStart;
	/** The conversation file refused an entry and the card saying so was sent. */
	mutable bool bConversationNotSavedShown = false;
	/** Why the file took no entry, for the card that names what memory dropped. */
	mutable FString NotSavedReason;
	/** The entries of the conversation memory dropped during this run, by type, and how many of them a card named. */
	mutable TMap<FString, int32> DroppedInRun;
	mutable int32 DroppedNamed = 0;

	// Tool phase state, for the whole run.
	int32 ToolCallCount = 0;
	bool bMutationAttempted = false;
	int32 NoProgressTurns = 0;
	/** Keys of read-only calls that succeeded since the last change; TSet compares FString keys without case. */
	TSet<FString> SeenReadOnlyCallKeys;
	TSet<FString> FailedMutationCallKeys;
	/** The unusable SORVANIX_MAX_OUTPUT_TOKENS warning is given once per run. */
	bool bOutputLimitWarned = false;
};
