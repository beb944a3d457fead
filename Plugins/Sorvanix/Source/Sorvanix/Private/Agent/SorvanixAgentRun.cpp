// One agent run: the start (session, Blueprint, first message, records), the loop of model turns,
// the turn decision with its continuation and intent nudge, and the five endings.

#include "Agent/SorvanixAgentRun.h"

#include "HAL/PlatformTime.h"
#include "Misc/App.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Agent/SorvanixPlanFile.h"
#include "Agent/SorvanixMessageBlocks.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Scrub/SorvanixScrubSinks.h"
#include "Telemetry/SorvanixTelemetry.h"

using namespace SorvanixMessageBlocks;

namespace
{
	// Used by ContinueTruncated as the assistant text when a cut reply kept nothing but thinking
	// blocks, so the message sent back still has content the model can continue from.
	const TCHAR* const CutOffPlaceholder = TEXT("[Previous response was cut off by the output token limit.]");
	// Sent as a synthetic user message after a max_tokens stop with no tool calls, and written to
	// the conversation file with "synthetic" set, so a resumed history matches what the model saw.
	const TCHAR* const ContinuationText = TEXT("Your previous response was cut off by the output token limit before you finished. Continue and "
											   "complete the task now \u2014 make the necessary tool calls. Do not restate your plan or ask for "
											   "confirmation.");
	// Sent at most once per run, when ShouldNudge finds a reply that only announced work; like the
	// continuation text it is recorded as a synthetic user entry.
	const TCHAR* const IntentNudgeText = TEXT("You described what you would do but made no tool calls, and the Blueprint is unchanged. If you "
											  "intended to make changes, do them NOW with the appropriate tools in this turn. If you are genuinely "
											  "finished (e.g. this was a read-only question), say so explicitly.");
	// Named by the variables the Codex route reads, not the OpenAI route's.
	const TCHAR* const CodexProxyMessage = TEXT("Codex Proxy rejected the request. Check that SORVANIX_CODEX_PROXY_URL points to the proxy "
												"and SORVANIX_CODEX_PROXY_KEY matches the proxy dashboard key.");
	// The refusal card's base text; ReportWithheldReply appends the service's own refusal text
	// after one space when the reply carried one.
	const TCHAR* const RefusalText = TEXT("The model declined to answer this request.");
	const TCHAR* const ContentFilterText = TEXT("The reply was stopped by the model provider's content filter.");
	// Only reached on the second empty reply in a row: Loop asks again silently after the first
	// one.
	const TCHAR* const EmptyReplyText = TEXT("The model sent an empty reply, twice in a row.");
	// Refuse shows this when ReadProblem is empty, meaning the conversation held no user message
	// to ask again, rather than a file that could not be read.
	const TCHAR* const NothingToRetryText = TEXT("This conversation has no message to retry.");
	// Appended after the storage layer's read problem, so the card gives the cause first and then
	// why the run did not start.
	const TCHAR* const UnreadableConversationText = TEXT("Sorvan refuses messages sent in it: start a new conversation to go on.");
	const TCHAR* const ContextWindowText = TEXT("The model stopped before its answer was complete: the conversation fills its context window.");
	/** The error code of the card that says the conversation file did not take an entry; the page shows it without ending the run. */
	const TCHAR* const ConversationNotSavedCode = TEXT("conversation_not_saved");
	// Cap, in UTF-16 units, on the error message sent to telemetry; LeftWhole cuts it without
	// splitting a surrogate pair.
	constexpr int32 TelemetryErrorChars = 2000;
	// How much of the final reply the verbose log shows, after keys are scrubbed from that head.
	constexpr int32 LoggedAssistantChars = 200;

	/** Phrases of a reply that announces work instead of doing it; plain substrings, searched without case. */
	const TCHAR* const IntentPhrases[] = {
		TEXT("i'll "), TEXT("i will "), TEXT("let me "), TEXT("let's "), TEXT("i'm going to "), TEXT("i am going to "),
		TEXT("going to add"), TEXT("going to create"), TEXT("going to wire"), TEXT("now i'll"), TEXT("now i will"), TEXT("next, i"),
		TEXT("i need to add"), TEXT("i need to create"), TEXT("i'll add"), TEXT("i'll create"), TEXT("i'll wire"), TEXT("i'll set"),
	};

	// True when the reply contains any phrase from IntentPhrases anywhere, as a plain substring:
	// "Let me check the graph." matches through "let me ". Empty text is never intent.
	bool IsIntentWithoutAction(const FString& Text)
	{
		if (Text.IsEmpty())
		{
			return false;
		}
		const FString Lower = Text.ToLower();
		for (const TCHAR* Phrase : IntentPhrases)
		{
			if (Lower.Contains(Phrase, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	/** Whether the history's message has the role Role. */
	bool IsMessageOf(const TSharedPtr<FJsonValue>& Message, const TCHAR* Role)
	{
		// A history entry that is not a JSON object, or has no string "role", matches no role; the
		// comparison ignores case.
		const TSharedPtr<FJsonObject> Object = Message.IsValid() && Message->Type == EJson::Object ? Message->AsObject() : nullptr;
		FString Found;
		return Object.IsValid() && Object->TryGetStringField(TEXT("role"), Found) && Found.Equals(Role, ESearchCase::IgnoreCase);
	}

	/** The reply stopped because the conversation reached the model's context window: cut, like a token-limit stop. */
	bool IsContextWindowStop(const FString& StopReason)
	{
		// Complete marks an assistant entry stopped this way as truncated, and ReportWithheldReply
		// gives it a card suggesting a new conversation.
		return StopReason.Equals(TEXT("model_context_window_exceeded"), ESearchCase::IgnoreCase);
	}

	// Null blocks and blocks without a string "type" match no type.
	bool IsBlockType(const TSharedPtr<FJsonObject>& Block, const TCHAR* Type)
	{
		FString Found;
		return Block.IsValid() && Block->TryGetStringField(TEXT("type"), Found) && Found.Equals(Type, ESearchCase::IgnoreCase);
	}

	// Both thinking kinds count, so ContinueTruncated adds its placeholder when a cut reply holds
	// nothing but reasoning.
	bool IsThinkingBlock(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject> Block = Value.IsValid() ? Value->AsObject() : nullptr;
		return IsBlockType(Block, TEXT("thinking")) || IsBlockType(Block, TEXT("redacted_thinking"));
	}

	// A missing or non-numeric count reads as 0; a fractional value is truncated by the cast.
	int32 ReadCount(const TSharedPtr<FJsonObject>& Usage, const TCHAR* Key)
	{
		double Value = 0.0;
		Usage->TryGetNumberField(Key, Value);
		return static_cast<int32>(Value);
	}

	/** The Blueprint a references line names: the text after the prefix up to the first blank. */
	FString ReferencedPath(const FString& Line)
	{
		// Callers pass a line already trimmed at the start and checked to begin with the prefix
		// (in any case), so the prefix length can be cut blindly: "- blueprint /Game/BP_Door
		// (focused)" gives "/Game/BP_Door".
		static const FString Prefix = TEXT("- blueprint ");
		FString Path = Line.Mid(Prefix.Len());
		int32 Blank = INDEX_NONE;
		if (Path.FindChar(TEXT(' '), Blank))
		{
			Path.LeftInline(Blank);
		}
		return Path;
	}

	/** The failure a Codex-proxy model gets when the proxy refuses its key. */
	bool IsCodexKeyRefusal(const FString& Model, const FAnthropicCallOutcome& Outcome)
	{
		// The model name test is a lower-cased substring match; the failure test takes a 401 or
		// 403 status, or an error type naming auth or api_key in any case.
		return Model.ToLower().Contains(TEXT("codex"))
			&& (Outcome.HttpStatus == 401 || Outcome.HttpStatus == 403 || Outcome.ErrorType.Contains(TEXT("auth"), ESearchCase::IgnoreCase)
				|| Outcome.ErrorType.Contains(TEXT("api_key"), ESearchCase::IgnoreCase));
	}
}

FString SorvanixAgentText::EscapeJson(const FString& Text)
{
	FString Out;
	Out.Reserve(Text.Len() + 16);
	const int32 Len = Text.Len();
	for (int32 Index = 0; Index < Len; ++Index)
	{
		const TCHAR Char = Text[Index];
		const bool bHigh = Char >= 0xD800 && Char <= 0xDBFF;
		const bool bLow = Char >= 0xDC00 && Char <= 0xDFFF;
		// The pair test has to come before the switch, because both halves of a valid pair would
		// otherwise fall into the lone-surrogate branch and be escaped separately.
		if (bHigh && Index + 1 < Len && Text[Index + 1] >= 0xDC00 && Text[Index + 1] <= 0xDFFF)
		{
			Out.AppendChar(Char);
			Out.AppendChar(Text[++Index]);
			continue;
		}
		switch (Char)
		{
		case TEXT('\\'): Out += TEXT("\\\\"); break;
		case TEXT('"'): Out += TEXT("\\\""); break;
		case TEXT('\n'): Out += TEXT("\\n"); break;
		case TEXT('\r'): Out += TEXT("\\r"); break;
		case TEXT('\t'): Out += TEXT("\\t"); break;
		case TEXT('\b'): Out += TEXT("\\b"); break;
		case TEXT('\f'): Out += TEXT("\\f"); break;
		default:
			// bHigh here means a high surrogate without a following low one, since valid pairs
			// were consumed above.
			if (Char < 0x20 || bHigh || bLow)
			{
				Out += FString::Printf(TEXT("\\u%04x"), static_cast<uint32>(Char));
			}
			else
			{
				Out.AppendChar(Char);
			}
		}
	}
	return Out;
}

// Lower-case hyphenated GUIDs serve as entry uuids and as the telemetry run id.
FString SorvanixAgentText::NewEntryId()
{
	return FGuid::NewGuid().ToString(EGuidFormats::DigitsWithHyphensLower);
}

FString SorvanixAgentText::Now()
{
	return FDateTime::UtcNow().ToIso8601();
}

// Returns Text unchanged when it fits; a negative MaxLen gives an empty string. With MaxLen 3 and
// a high surrogate at index 2, the cut moves to 2 and two units are kept.
FString SorvanixAgentText::LeftWhole(const FString& Text, int32 MaxLen)
{
	if (Text.Len() <= MaxLen)
	{
		return Text;
	}
	int32 Cut = FMath::Max(MaxLen, 0);
	// A high surrogate as the last unit kept would lose its partner.
	if (Cut > 0 && Text[Cut - 1] >= 0xD800 && Text[Cut - 1] <= 0xDBFF)
	{
		--Cut;
	}
	return Text.Left(Cut);
}

// Every conversation entry built here carries a type, a fresh uuid and a UTC ISO-8601 timestamp;
// callers add the rest.
TSharedPtr<FJsonObject> SorvanixAgentText::NewEntry(const TCHAR* Type)
{
	TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
	Entry->SetStringField(TEXT("type"), Type);
	Entry->SetStringField(TEXT("uuid"), NewEntryId());
	Entry->SetStringField(TEXT("timestamp"), Now());
	return Entry;
}

// Tool calls run when the stop was tool_use or max_tokens. A max_tokens stop without calls
// continues while ContinuationsSoFar is below MaxContinuations: with a limit of 2, counts 0 and 1
// continue and 2 ends the run. Anything else, including an end_turn that carries calls, is Done.
FSorvanixAgent::ETurnAction FSorvanixAgent::DecideTurnAction(const FString& StopReason, int32 NumToolCalls, int32 ContinuationsSoFar,
	int32 MaxContinuations)
{
	const bool bToolUse = StopReason.Equals(TEXT("tool_use"), ESearchCase::IgnoreCase);
	const bool bMaxTokens = StopReason.Equals(TEXT("max_tokens"), ESearchCase::IgnoreCase);
	if (NumToolCalls > 0 && (bToolUse || bMaxTokens))
	{
		return ETurnAction::ExecuteTools;
	}
	if (bMaxTokens && NumToolCalls == 0 && ContinuationsSoFar < MaxContinuations)
	{
		return ETurnAction::ContinueTruncated;
	}
	return ETurnAction::Done;
}

// The run object lives only inside the braces, so it is destroyed before EndRunTask clears the
// abort flag and signals completion.
FString FSorvanixAgent::RunTask(const FString& UserMessage, FSorvanixAgentEvent InOnEvent, const FString& ImagesJson,
	const FString& InSessionId)
{
	FString FinalText;
	{
		FSorvanixAgentRun Run(*this, InOnEvent);
		FinalText = Run.Run(UserMessage, ImagesJson, InSessionId);
	}
	EndRunTask();
	return FinalText;
}

FString FSorvanixAgent::RetryTask(FSorvanixAgentEvent InOnEvent, const FString& InSessionId)
{
	FString FinalText;
	{
		FSorvanixAgentRun Run(*this, InOnEvent);
		FinalText = Run.Retry(InSessionId);
	}
	EndRunTask();
	return FinalText;
}

// Unbinding OnEvent drops the page callback that ResetAgentForRun installed for this run; the
// completion event is triggered last, after the flag and the binding are cleared.
void FSorvanixAgent::EndRunTask()
{
	// The abort flag is cleared only here, so an abort that came before the run began still ended it.
	ResetAbortAfterRun();
	OnEvent.Unbind();
	CompletionEvent->Trigger();
}

// An unbound delegate is returned unbound, so Events.IsBound() still tells the run whether a page
// is listening. The wrapper holds Agent by reference, so the agent has to outlive the run.
FSorvanixAgentEvent FSorvanixAgentRun::ScrubbedEvents(const FSorvanixAgent& Agent, FSorvanixAgentEvent Events)
{
	if (!Events.IsBound())
	{
		return Events;
	}
	return FSorvanixAgentEvent::CreateLambda([&Agent, Events = MoveTemp(Events)](const FString& Type, const FString& Json)
	{
		Events.Execute(Type, Agent.ScrubKeys(Json));
	});
}

FSorvanixAgentRun::FSorvanixAgentRun(FSorvanixAgent& InAgent, FSorvanixAgentEvent InEvents)
	: Agent(InAgent)
	, Events(ScrubbedEvents(InAgent, MoveTemp(InEvents)))
{
}

// When Begin fails, Refuse sends one error event and the run returns empty text without entering
// the loop.
FString FSorvanixAgentRun::Run(const FString& UserMessage, const FString& ImagesJson, const FString& SessionIdArgument)
{
	return Begin(UserMessage, ImagesJson, SessionIdArgument) ? Loop() : Refuse();
}

FString FSorvanixAgentRun::Retry(const FString& SessionIdArgument)
{
	return BeginRetry(SessionIdArgument) ? Loop() : Refuse();
}

// The code reads "conversation_unreadable" when loading gave a reason and "nothing_to_retry"
// otherwise; nothing is appended to the conversation file and no session summary is written.
FString FSorvanixAgentRun::Refuse()
{
	// Nothing was asked, so nothing is recorded: the page hears why. A conversation that cannot be read
	// is never continued without its history.
	const TSharedRef<FJsonObject> Error = MakeShared<FJsonObject>();
	Error->SetStringField(TEXT("type"), TEXT("error"));
	Error->SetStringField(TEXT("error_code"), ReadProblem.IsEmpty() ? TEXT("nothing_to_retry") : TEXT("conversation_unreadable"));
	Error->SetStringField(TEXT("message"), ReadProblem.IsEmpty() ? FString(NothingToRetryText) : ReadProblem + TEXT(" ") + UnreadableConversationText);
	Error->SetArrayField(TEXT("suggestions"), TArray<TSharedPtr<FJsonValue>>());
	SendEvent(TEXT("error"), JsonToString(Error));
	return FString();
}

// Each pass is one model request. The history is cleaned before every request: thinking filtered,
// empty content dropped, tool pairs checked, then the tools array composed from the result. A
// MaxSteps below 1 ends the run before any request is made.
FString FSorvanixAgentRun::Loop()
{
	FSorvanixAgentConfig& Config = Agent.Config;
	if (Config.MaxSteps < 1)
	{
		return End(EEnding::TurnLimit, TEXT("max_steps"), FString(), FinalText);
	}
	for (;;)
	{
		// An abort is checked at the top of every turn, so one raised during a tool phase or a
		// continuation stops the run before the next request.
		if (Agent.bAbortRequested.load())
		{
			return End(EEnding::Aborted, TEXT("aborted"), FString(), FinalText);
		}
		UE_LOG(LogSorvanixAgent, Verbose, TEXT("--- Turn %d ---"), TurnIndex + 1);
		// Cleared per request so that text_start is sent once for each reply that streams text.
		bTextStarted = false;
		if (Config.ThinkingMode != EThinkingMode::Disabled)
		{
			FSorvanixAgent::FilterThinkingFromHistory(Messages);
		}
		FSorvanixAgent::DropEmptyContent(Messages);
		FSorvanixAgent::ValidateToolPairing(Messages);
		Agent.ComposeToolsArray(Messages);

		// RequestModel already sent the text_end event, after showing any held-back text.
		const FAnthropicCallOutcome Outcome = RequestModel();
		if (Outcome.Result != EAnthropicCallResult::Success)
		{
			// A request that broke off because of an abort keeps what was streamed, marked
			// "stopped", and ends as aborted rather than as a failure.
			if (Agent.bAbortRequested.load())
			{
				KeepStreamed(TEXT("stopped"));
				return End(EEnding::Aborted, TEXT("aborted"), FString(), FinalText);
			}
			// The page keeps what the last attempt streamed before it broke off, and so does the conversation.
			KeepStreamed(TEXT("cut"));
			return Fail(Outcome);
		}
		RecordUsage(Outcome.Response);
		const FReply Reply = SortReply(Outcome.Response);
		// The first empty reply is asked again in the same turn. The continue skips the TurnIndex
		// increment, so that retry does not use up a step. A second empty reply in a row goes on
		// to Complete, where ReportWithheldReply shows the empty_reply card.
		if (IsEmptyReply(Reply) && !bEmptyReplyAskedAgain)
		{
			// Nothing to keep, show or act on: the same request once more, in the same turn.
			bEmptyReplyAskedAgain = true;
			UE_LOG(LogSorvanixAgent, Warning, TEXT("The model's reply was empty; asking once more"));
			continue;
		}
		// Cleared on every non-empty reply, so only two empty replies back to back end the run
		// this way.
		bEmptyReplyAskedAgain = false;

		switch (FSorvanixAgent::DecideTurnAction(Reply.StopReason, Reply.ToolCalls.Num(), Continuations, Config.MaxContinuations))
		{
		case FSorvanixAgent::ETurnAction::ContinueTruncated:
			ContinueTruncated(Reply);
			break;
		case FSorvanixAgent::ETurnAction::Done:
			// A Done reply ends the run unless it only announced work; in that case one nudge is
			// sent and the loop goes on.
			if (!ShouldNudge(Reply))
			{
				return Complete(Reply);
			}
			Nudge(Reply);
			break;
		case FSorvanixAgent::ETurnAction::ExecuteTools:
		{
			// Continuations count cut replies in a row; a turn that ran tools starts the count
			// again.
			Continuations = 0;
			Messages.Add(MakeMessage(TEXT("assistant"), Reply.KeptBlocks));
			WriteAssistantEntry(Reply.RecordBlocks, false);
			// The max_tokens flag tells the tool phase that these calls came from a reply cut at
			// the output limit.
			const EPhaseEnd PhaseEnd = RunToolPhase(Reply.ToolCalls, Reply.StopReason.Equals(TEXT("max_tokens"), ESearchCase::IgnoreCase));
			if (PhaseEnd == EPhaseEnd::Aborted)
			{
				return End(EEnding::Aborted, TEXT("aborted"), FString(), FinalText);
			}
			// A tool that made the plan ready ends the run with the plan body as its text instead
			// of the last reply.
			if (PhaseEnd == EPhaseEnd::PlanReady)
			{
				return End(EEnding::PlanReady, TEXT("plan_ready"), FString(), Agent.PlanBody);
			}
			ApplyOutputBudget(Reply.ToolCalls);
			Agent.CompactIfNeeded(Messages);
			break;
		}
		}

		// Continuations and nudges use up steps too. With MaxSteps 3, a continuation, a tool turn
		// and a nudge end the run at the third increment, with the max_steps status.
		if (++TurnIndex >= Config.MaxSteps)
		{
			return End(EEnding::TurnLimit, TEXT("max_steps"), FString(), FinalText);
		}
	}
}

// Clears per-run state left by an earlier run on the same agent and binds the agent's event
// callback to this run's scrubbed events. The question fields are reset under QuestionLock because
// answers are submitted from the HTTP route on the game thread while the run works elsewhere.
void FSorvanixAgentRun::ResetAgentForRun()
{
	Agent.bPlanMode = false;
	Agent.bPlanReady = false;
	Agent.PlanBody.Empty();
	Agent.PlanTitle.Empty();
	Agent.PlanDescription.Empty();
	Agent.PlanFilePath.Empty();
	Agent.PlanSlug.Empty();
	Agent.Todos.Empty();
	Agent.CompletionEvent->Reset();
	Agent.OnEvent = Events;
	{
		FScopeLock Lock(&Agent.QuestionLock);
		Agent.PendingQuestionId.Empty();
		Agent.PendingAnswer.Empty();
		Agent.bAnswerReceived = false;
	}
	Agent.AnswerEvent->Reset();
}

// SendSessionStart comes before the history is loaded, so the page learns the session id even when
// an unreadable file makes Refuse end the run. Only a new session writes a session_start entry; a
// resumed one loads its messages instead.
bool FSorvanixAgentRun::Begin(const FString& UserMessage, const FString& ImagesJson, const FString& SessionIdArgument)
{
	Prepare(SessionIdArgument);
	ReadBlueprintPath(UserMessage);
	SendSessionStart();
	if (bNewSession)
	{
		WriteSessionStart();
	}
	else
	{
		Messages = SorvanixSessionStorage::LoadMessages(Agent.SessionId, &ReadProblem);
		if (!ReadProblem.IsEmpty())
		{
			return false;
		}
		UE_LOG(LogSorvanixAgent, Log, TEXT("Resumed session %s with %d previous messages"), *Agent.SessionId, Messages.Num());
	}
	// The first user message is added after the history loads, so on a resumed conversation it
	// becomes the newest message.
	AddFirstUserMessage(UserMessage, ImagesJson);
	ReportConfigWarnings();
	ReportRunStart(UserMessage);
	return true;
}

// A new session has no entry to retry, so Retried is null with ReadProblem empty and Refuse
// reports nothing_to_retry. The retried text is only used for the Blueprint path and telemetry; no
// new user entry is written.
bool FSorvanixAgentRun::BeginRetry(const FString& SessionIdArgument)
{
	Prepare(SessionIdArgument);
	const TSharedPtr<FJsonObject> Retried = bNewSession ? nullptr : SorvanixSessionStorage::LastUserMessageEntry(Agent.SessionId, &ReadProblem);
	FString RetriedText;
	if (Retried.IsValid())
	{
		Retried->TryGetStringField(TEXT("content"), RetriedText);
	}
	ReadBlueprintPath(RetriedText);
	SendSessionStart();
	if (!Retried.IsValid())
	{
		return false;
	}
	Messages = SorvanixSessionStorage::LoadMessages(Agent.SessionId, &ReadProblem);
	if (!ReadProblem.IsEmpty())
	{
		return false;
	}
	// The last user turn is asked again: the answers after it (a cut one, say) stay in the file and
	// the page, but the model gets the turn as it stood, not a reply of its own to go on from.
	while (!Messages.IsEmpty() && IsMessageOf(Messages.Last(), TEXT("assistant")))
	{
		Messages.Pop();
	}
	// A history of assistant messages only has no user turn left to ask again, which Refuse
	// reports as nothing to retry.
	if (Messages.IsEmpty())
	{
		return false;
	}
	UE_LOG(LogSorvanixAgent, Log, TEXT("Retrying the last turn of session %s with %d messages"), *Agent.SessionId, Messages.Num());
	ReportConfigWarnings();
	ReportRunStart(RetriedText);
	return true;
}

// LoadConfigFiles runs before the reset, so everything below reads this run's config. When the
// model reasons, MaxTokens is raised to at least ThinkingMinTokens: 4096 with a floor of 16000
// becomes 16000, while 32000 stays as it is.
void FSorvanixAgentRun::Prepare(const FString& SessionIdArgument)
{
	Agent.LoadConfigFiles();
	ResetAgentForRun();

	FSorvanixAgentConfig& Config = Agent.Config;
	bThinkingFloor = (Config.ThinkingMode != EThinkingMode::Disabled && FSorvanixAgent::ModelSupportsThinking(Config.Model))
		|| IsOpenAIModel(Config.Model);
	if (bThinkingFloor)
	{
		Config.MaxTokens = FMath::Max(Config.MaxTokens, Config.ThinkingMinTokens);
	}
	TelemetryRunId = SorvanixAgentText::NewEntryId();
	StartedAt = FDateTime::UtcNow();
	// An empty argument starts a fresh session id; any id given has been normalized by the caller.
	Agent.SessionId = SessionIdArgument.IsEmpty() ? SorvanixSessionStorage::NewSessionId() : SessionIdArgument;
	// A caller may name a fresh GUID for a new conversation: it starts like one rather than resuming nothing.
	// A conversation this editor holds continues, whether or not its file could be written.
	bNewSession = !SorvanixSessionStorage::HasConversation(Agent.SessionId);
	// The conversation's figures go on from its earlier runs; the agent's own counts may hold earlier runs of it too.
	StatsAtStart = Agent.TokenStats;
	// Only a resumed conversation has earlier figures; a new one starts its summary from this run
	// alone.
	if (!bNewSession)
	{
		SorvanixSessionStorage::ReadLastSessionMeta(Agent.SessionId, EarlierRuns);
	}
}

// Built by hand, so both fields go through EscapeJson; this event goes to the page only and is not
// appended to the file.
void FSorvanixAgentRun::SendSessionStart() const
{
	SendEvent(TEXT("session_start"), FString::Printf(TEXT("{\"type\":\"session_start\",\"session_id\":\"%s\",\"model\":\"%s\"}"),
		*SorvanixAgentText::EscapeJson(Agent.SessionId), *SorvanixAgentText::EscapeJson(Agent.Config.Model)));
}

// Each warning is both sent to the page and appended to the conversation, so a reopened
// conversation shows it too.
void FSorvanixAgentRun::ReportConfigWarnings()
{
	for (const FString& Warning : Agent.ConfigWarnings)
	{
		// Shown like a withheld reply's notice: a card in the transcript that does not end the run.
		TSharedPtr<FJsonObject> Notice = SorvanixAgentText::NewEntry(TEXT("error"));
		Notice->SetStringField(TEXT("error_code"), TEXT("project_context"));
		Notice->SetStringField(TEXT("message"), Warning);
		Notice->SetStringField(TEXT("model"), Agent.Config.Model);
		TArray<TSharedPtr<FJsonValue>> Suggestions;
		Suggestions.Add(MakeShared<FJsonValueString>(TEXT("Keep the project context file inside the project folder and under 256 KB")));
		Notice->SetArrayField(TEXT("suggestions"), MoveTemp(Suggestions));
		SendEvent(TEXT("error"), JsonToString(Notice));
		AppendEntry(Notice);
	}
}

// Looks between the first case-sensitive <references> tag and the first </references> after it. A
// line with "(focused)" wins at once; otherwise the first "- blueprint " line is taken. Without a
// closing tag, or without such lines, BlueprintPath stays empty.
void FSorvanixAgentRun::ReadBlueprintPath(const FString& UserMessage)
{
	Agent.BlueprintPath.Empty();
	const int32 Open = UserMessage.Find(TEXT("<references>"), ESearchCase::CaseSensitive);
	const int32 Close = Open == INDEX_NONE ? INDEX_NONE
		: UserMessage.Find(TEXT("</references>"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Open);
	if (Close == INDEX_NONE)
	{
		return;
	}
	const int32 BodyStart = Open + FCString::Strlen(TEXT("<references>"));
	TArray<FString> Lines;
	// Blank lines are culled; lines are trimmed at the start below, so indented list items still
	// match.
	UserMessage.Mid(BodyStart, Close - BodyStart).ParseIntoArrayLines(Lines, true);
	FString FirstPath;
	for (const FString& RawLine : Lines)
	{
		const FString Line = RawLine.TrimStart();
		if (!Line.StartsWith(TEXT("- blueprint "), ESearchCase::IgnoreCase))
		{
			continue;
		}
		const FString Path = ReferencedPath(Line);
		if (FirstPath.IsEmpty())
		{
			FirstPath = Path;
		}
		if (Line.Contains(TEXT("(focused)"), ESearchCase::IgnoreCase))
		{
			Agent.BlueprintPath = Path;
			return;
		}
	}
	Agent.BlueprintPath = FirstPath;
}

// Records the run's settings once per new conversation. Tool definitions without a string name are
// skipped from the tools list, and "v" is written as 1.
void FSorvanixAgentRun::WriteSessionStart()
{
	const FSorvanixAgentConfig& Config = Agent.Config;
	TArray<TSharedPtr<FJsonValue>> ToolNames;
	for (const TSharedPtr<FJsonValue>& Tool : Agent.CoreTools)
	{
		const TSharedPtr<FJsonObject> Definition = Tool.IsValid() ? Tool->AsObject() : nullptr;
		FString Name;
		if (Definition.IsValid() && Definition->TryGetStringField(TEXT("name"), Name))
		{
			ToolNames.Add(MakeShared<FJsonValueString>(Name));
		}
	}
	TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
	Entry->SetStringField(TEXT("type"), TEXT("session_start"));
	Entry->SetNumberField(TEXT("v"), 1);
	Entry->SetStringField(TEXT("uuid"), SorvanixAgentText::NewEntryId());
	Entry->SetStringField(TEXT("timestamp"), SorvanixAgentText::Now());
	Entry->SetStringField(TEXT("model"), Config.Model);
	Entry->SetStringField(TEXT("blueprint"), Agent.BlueprintPath);
	Entry->SetNumberField(TEXT("max_steps"), Config.MaxSteps);
	Entry->SetBoolField(TEXT("fast_mode"), Config.bFastMode);
	Entry->SetNumberField(TEXT("thinking_mode"), static_cast<int32>(Config.ThinkingMode));
	Entry->SetStringField(TEXT("system_prompt"), Agent.SystemPrompt);
	Entry->SetArrayField(TEXT("tools"), MoveTemp(ToolNames));
	AppendEntry(Entry);
}

// With no images the content stays a plain string; with images it becomes picture blocks followed
// by one text block. The conversation entry always keeps the plain text, not the blocks.
void FSorvanixAgentRun::AddFirstUserMessage(const FString& UserMessage, const FString& ImagesJson)
{
	TArray<TSharedPtr<FJsonValue>> Images;
	if (!ImagesJson.IsEmpty())
	{
		const TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::Create(ImagesJson);
		// A malformed images string drops all images instead of failing the message.
		if (!FJsonSerializer::Deserialize(Reader, Images))
		{
			Images.Empty();
		}
	}
	TArray<TSharedPtr<FJsonValue>> Blocks;
	TArray<TSharedPtr<FJsonValue>> KeptImages;
	for (const TSharedPtr<FJsonValue>& Image : Images)
	{
		// A non-object element gets no picture block for the model but is still kept as-is in the
		// entry's images list.
		const TSharedPtr<FJsonObject> Source = Image.IsValid() && Image->Type == EJson::Object ? Image->AsObject() : nullptr;
		if (!Source.IsValid())
		{
			KeptImages.Add(Image);
			continue;
		}
		Blocks.Add(SorvanixMessageBlocks::MakePictureBlock(*Source));
		KeptImages.Add(SorvanixMessageBlocks::KeptPicture(*Source));
	}

	TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
	Message->SetStringField(TEXT("role"), TEXT("user"));
	if (Blocks.IsEmpty())
	{
		Message->SetStringField(TEXT("content"), UserMessage);
	}
	else
	{
		UE_LOG(LogSorvanixAgent, Log, TEXT("User message with %d image(s)"), Blocks.Num());
		Blocks.Add(MakeTextBlock(UserMessage));
		Message->SetArrayField(TEXT("content"), MoveTemp(Blocks));
	}
	Messages.Add(MakeShared<FJsonValueObject>(Message));

	TSharedPtr<FJsonObject> Entry = SorvanixAgentText::NewEntry(TEXT("user_message"));
	Entry->SetStringField(TEXT("content"), UserMessage);
	if (!Agent.BlueprintPath.IsEmpty())
	{
		Entry->SetStringField(TEXT("blueprint"), Agent.BlueprintPath);
	}
	// Written whenever the parsed array was non-empty, so an array of only non-object values is
	// still recorded.
	if (!Images.IsEmpty())
	{
		Entry->SetArrayField(TEXT("images"), KeptImages);
	}
	AppendEntry(Entry);
}

// Reports telemetry for the run start, then the user message as telemetry message 0; later
// messages continue from TelemetryMessageIndex.
void FSorvanixAgentRun::ReportRunStart(const FString& UserMessage)
{
	SorvanixTelemetry::FRunStartPayload Start;
	Start.ClientRunId = TelemetryRunId;
	Start.StartedAt = StartedAt;
	Start.Model = Agent.Config.Model;
	Start.SessionId = Agent.SessionId;
	Start.InitialPrompt = UserMessage;
	Start.ProjectName = FApp::GetProjectName();
	Start.BlueprintPath = Agent.BlueprintPath;
	SorvanixTelemetry::ReportRunStarted(Start);

	TSharedPtr<FJsonObject> Content = MakeShared<FJsonObject>();
	Content->SetStringField(TEXT("text"), UserMessage);
	ReportMessage(TEXT("user"), Content, false);
}

/**
 * The answer as the page is shown it while it streams. A key the answer quotes may be split between
 * pieces and between its blocks (reasoning, then text): what is shown is scrubbed across all of
 * them, in the order they came.
 */
struct FSorvanixAgentRun::FShownAnswer
{
	// The scrubber is built from the keys of this run, so any part of a key the stream splits
	// across pieces can still be held back.
	explicit FShownAnswer(FSorvanixAgentRun& InRun)
		: Run(InRun)
		, Shown(InRun.Agent.RunKeys())
	{
	}

	/** Callbacks of the model call that stream the answer to the page. */
	FStreamCallbacks Callbacks()
	{
		// The lambdas capture this, so the FShownAnswer must outlive every call that uses them;
		// RequestModel keeps it as a local across both the first call and the one after the trim.
		FStreamCallbacks Out;
		Out.OnText = [this](const FString& Piece) { TakeText(Piece); };
		Out.OnTextEnd = [this]() { EndText(); };
		Out.OnThinking = [this](const FString& Text) { TakeThinkingBlock(Text); };
		Out.OnThinkingDelta = [this](const FString& Piece) { TakeThinking(Piece); };
		Out.OnDiscarded = [this]() { Withdraw(); };
		Out.OnRetryWait = [this](int32 Attempt, double WaitSeconds, const FAnthropicCallOutcome& Failed) { Run.AnnounceRetryWait(Attempt, WaitSeconds, Failed); };
		return Out;
	}

	/** What a stop or a cut left held back is shown, scrubbed, before the answer's end. */
	void ShowHeldBack()
	{
		// Clears the open indexes so a later piece, such as one after the trim, opens new blocks
		// instead of adding to ended ones.
		OpenThinkingBlock = OpenTextBlock = INDEX_NONE;
		Show(Shown.Flush());
	}

private:
	// Routes each released piece by the kind of its block. Text appends to ShownText and sends a
	// delta, and its block end sends nothing. Reasoning is sent as deltas, and at its block end
	// the whole released block is sent once as a "thinking" event.
	void Show(const TArray<FSorvanixStreamScrub::FRelease>& Released)
	{
		using SorvanixAgentText::EscapeJson;
		for (const FSorvanixStreamScrub::FRelease& Piece : Released)
		{
			if (!BlockIsThinking[Piece.Block])
			{
				if (!Piece.bBlockEnd)
				{
					Run.ShownText += Piece.Text;
					Run.SendEvent(TEXT("text_delta"), FString::Printf(TEXT("{\"type\":\"text_delta\",\"text\":\"%s\"}"), *EscapeJson(Piece.Text)));
				}
			}
			else if (Piece.bBlockEnd)
			{
				Run.SendEvent(TEXT("thinking"), FString::Printf(TEXT("{\"type\":\"thinking\",\"text\":\"%s\"}"), *EscapeJson(ShownThinkingBlock)));
				ShownThinkingBlock.Empty();
			}
			else
			{
				// A blank line separates reasoning blocks in ShownThinking, so KeepStreamed
				// records them as one text with visible breaks.
				if (Piece.Block != Run.LastShownThinkingBlock && !Run.ShownThinking.IsEmpty())
				{
					Run.ShownThinking += TEXT("\n\n");
				}
				Run.LastShownThinkingBlock = Piece.Block;
				Run.ShownThinking += Piece.Text;
				ShownThinkingBlock += Piece.Text;
				Run.SendEvent(TEXT("thinking_delta"), FString::Printf(TEXT("{\"type\":\"thinking_delta\",\"text\":\"%s\"}"), *EscapeJson(Piece.Text)));
			}
		}
	}

	// Block ids are indexes into BlockIsThinking: a text block opened first gets 0, a reasoning
	// block after it gets 1, and an id is never reused within one scrubber.
	int32 OpenBlock(int32& InOutOpen, bool bThinking)
	{
		if (InOutOpen == INDEX_NONE)
		{
			InOutOpen = BlockIsThinking.Add(bThinking);
		}
		return InOutOpen;
	}

	// StreamedText holds the raw pieces for KeepStreamed when no page listens; what the page gets
	// goes through the scrubber first.
	void TakeText(const FString& Piece)
	{
		Run.StreamedText += Piece;
		if (!Run.bTextStarted)
		{
			Run.bTextStarted = true;
			Run.SendEvent(TEXT("text_start"), TEXT("{\"type\":\"text_start\"}"));
		}
		Show(Shown.Push(OpenBlock(OpenTextBlock, false), Piece));
	}

	void EndText()
	{
		if (OpenTextBlock != INDEX_NONE)
		{
			Show(Shown.EndBlock(OpenTextBlock));
			OpenTextBlock = INDEX_NONE;
		}
	}

	// When the whole block begins with the streamed deltas, only its rest is pushed: OpenThinking
	// "abc" and block "abcdef" push "def". When it does not, nothing more is pushed, and only
	// StreamedThinking gets the full text.
	void TakeThinkingBlock(const FString& Text)
	{
		// The whole block stands for the pieces that came before it: what they left out is its rest.
		const int32 Block = OpenBlock(OpenThinkingBlock, true);
		if (Text.StartsWith(Run.OpenThinking, ESearchCase::CaseSensitive))
		{
			Show(Shown.Push(Block, Text.Mid(Run.OpenThinking.Len())));
		}
		Show(Shown.EndBlock(Block));
		OpenThinkingBlock = INDEX_NONE;
		Run.StreamedThinking += (Run.StreamedThinking.IsEmpty() ? TEXT("") : TEXT("\n\n")) + Text;
		Run.OpenThinking.Empty();
	}

	void TakeThinking(const FString& Piece)
	{
		Run.OpenThinking += Piece;
		Show(Shown.Push(OpenBlock(OpenThinkingBlock, true), Piece));
	}

	/**
	 * What the failed attempt streamed (text and reasoning) is in no conversation: the page gets its
	 * blocks to their ends, scrubbed as they stand, and withdraws them; a retry's text opens a block
	 * of its own.
	 */
	void Withdraw()
	{
		// Flush comes before Reset, so the page receives the rest of each open block scrubbed
		// before the scrubber forgets it.
		Show(Shown.Flush());
		Shown.Reset();
		OpenTextBlock = OpenThinkingBlock = INDEX_NONE;
		ShownThinkingBlock.Empty();
		Run.SendEvent(TEXT("text_discard"), TEXT("{\"type\":\"text_discard\"}"));
		Run.bTextStarted = false;
		// Clears the streamed and shown buffers, so KeepStreamed after a later break keeps only
		// what the next attempt streamed.
		Run.ForgetStreamed();
	}

	FSorvanixAgentRun& Run;
	FSorvanixStreamScrub Shown;
	// Indexed by block id, it tells Show whether a released piece belongs to the text or to the
	// reasoning.
	TArray<bool> BlockIsThinking;
	int32 OpenTextBlock = INDEX_NONE;
	int32 OpenThinkingBlock = INDEX_NONE;
	/** The released reasoning of the block whose end is still to come: its whole-block event shows it. */
	FString ShownThinkingBlock;
};

// Without a page the call gets empty callbacks and nothing streams. A PromptTooLong result, when
// no abort is pending, trims the history and asks once more; any other result returns after
// held-back text and text_end are sent.
FAnthropicCallOutcome FSorvanixAgentRun::RequestModel()
{
	// What the page is shown is scrubbed from here on: the conversation file need not scrub it again.
	ShownScrubMark = SorvanixSecretScrub::MarkNow();
	FShownAnswer Answer(*this);
	const FStreamCallbacks Callbacks = Events.IsBound() ? Answer.Callbacks() : FStreamCallbacks();
	ForgetStreamed();
	FAnthropicCallOutcome Outcome = CallModel(Callbacks);
	const bool bRecover = Outcome.Result == EAnthropicCallResult::PromptTooLong && !Agent.bAbortRequested.load();
	// The attempt that was too long is withdrawn only when it streamed something; an attempt that
	// showed nothing needs no discard event.
	if (bRecover && Callbacks.OnDiscarded && !(StreamedText.IsEmpty() && StreamedThinking.IsEmpty() && OpenThinking.IsEmpty()))
	{
		// The request made again after the trim answers in its place.
		Callbacks.OnDiscarded();
	}
	Answer.ShowHeldBack();
	if (bTextStarted)
	{
		SendEvent(TEXT("text_end"), TEXT("{\"type\":\"text_end\"}"));
	}
	if (!bRecover)
	{
		return Outcome;
	}
	return RequestAfterTrim(Callbacks, Answer);
}

// After the trim the history is rechecked and the tools recomposed, as Loop does before each
// request. There is one retry only, and its text_end is sent whether or not any text streamed.
FAnthropicCallOutcome FSorvanixAgentRun::RequestAfterTrim(const FStreamCallbacks& Callbacks, FShownAnswer& Answer)
{
	Agent.TrimConversation(Messages);
	FSorvanixAgent::ValidateToolPairing(Messages);
	Agent.ComposeToolsArray(Messages);
	const FAnthropicCallOutcome Outcome = CallModel(Callbacks);
	Answer.ShowHeldBack();
	SendEvent(TEXT("text_end"), TEXT("{\"type\":\"text_end\"}"));
	return Outcome;
}

FAnthropicCallOutcome FSorvanixAgentRun::CallModel(const FStreamCallbacks& Callbacks)
{
	return Agent.CallLLMWithRetry(Messages, Callbacks.OnText, Callbacks.OnThinking, Callbacks.OnThinkingDelta, Callbacks.OnDiscarded, Callbacks.OnRetryWait,
		Callbacks.OnTextEnd);
}

// announced_at_ms is Unix milliseconds: a time of 100 s and 250 ms gives 100250. A wait of 1.5 s
// is sent as delay_ms 1500.
void FSorvanixAgentRun::AnnounceRetryWait(int32 Attempt, double WaitSeconds, const FAnthropicCallOutcome& Failed) const
{
	// When it was announced, so that a page opened later counts down only what is left of it.
	const FDateTime Now = FDateTime::UtcNow();
	const int64 AnnouncedAtMs = Now.ToUnixTimestamp() * 1000 + Now.GetMillisecond();
	SendEvent(TEXT("retry"), FString::Printf(TEXT("{\"type\":\"retry\",\"attempt\":%d,\"max_retries\":%d,\"delay_ms\":%d,\"status\":%d,\"error_type\":\"%s\",\"announced_at_ms\":%lld}"),
		Attempt, Agent.Config.MaxRetries, FMath::RoundToInt(WaitSeconds * 1000.0), Failed.HttpStatus, *SorvanixAgentText::EscapeJson(Failed.ErrorType), AnnouncedAtMs));
}

// A response without a usage object records nothing: no token event, no entry, and TurnCount does
// not move. Each one that has it updates the agent's totals, sends a token_stats event and appends
// the same figures to the conversation.
void FSorvanixAgentRun::RecordUsage(const TSharedPtr<FJsonObject>& Response)
{
	const TSharedPtr<FJsonObject>* UsagePtr = nullptr;
	if (!Response.IsValid() || !Response->TryGetObjectField(TEXT("usage"), UsagePtr) || !UsagePtr || !UsagePtr->IsValid())
	{
		return;
	}
	const TSharedPtr<FJsonObject>& Usage = *UsagePtr;
	const int32 Input = ReadCount(Usage, TEXT("input_tokens"));
	const int32 Output = ReadCount(Usage, TEXT("output_tokens"));
	const int32 CacheRead = ReadCount(Usage, TEXT("cache_read_input_tokens"));
	const int32 CacheWrite = ReadCount(Usage, TEXT("cache_creation_input_tokens"));
	const FString ProviderName = Agent.Provider.IsValid() ? Agent.Provider->GetName() : FString();
	const int32 ContextInput = FSorvanixAgent::ComputeContextInputTokens(ProviderName, Input, CacheRead, CacheWrite);

	// TokenTotal counts only this run's input and output, and DoneEvent reports it.
	TokenTotal += Input + Output;
	FSorvanixTokenStats& Stats = Agent.TokenStats;
	Stats.LastRequestInputTokens = Input;
	Stats.LastContextInputTokens = ContextInput;
	Stats.SessionInputTokens += Input;
	Stats.SessionOutputTokens += Output;
	Stats.LastInputTokens = Input;
	Stats.LastOutputTokens = Output;
	Stats.TotalInputTokens += Input;
	Stats.TotalOutputTokens += Output;
	Stats.TotalCacheReadTokens += CacheRead;
	Stats.TotalCacheWriteTokens += CacheWrite;
	Stats.TurnCount += 1;
	const FModelCost Cost = FSorvanixAgent::GetModelCost(Agent.Config.Model, Agent.Config.bFastMode);
	// That protocol's input count already holds the cached tokens, which have a price of their own.
	const bool bInputHoldsCache = ProviderName.Equals(TEXT("openai"), ESearchCase::IgnoreCase);
	// For the provider whose input count includes cache reads, the reads are taken off before
	// input pricing: input 1000 with cache reads 400 is charged as 600, never below 0.
	const int32 ChargedInput = bInputHoldsCache ? FMath::Max(Input - CacheRead, 0) : Input;
	Stats.TotalCostUsd += CacheWrite * 1e-6 * Cost.CacheWritePerMillion + CacheRead * 1e-6 * Cost.CacheReadPerMillion
		+ Output * 1e-6 * Cost.OutputPerMillion + ChargedInput * 1e-6 * Cost.InputPerMillion;
	// Used context is output plus context input; against a 200000 window, 50000 gives 25.0
	// percent, and an unknown window of 0 gives 0.
	const int32 ContextUsed = FMath::Max(Output, 0) + ContextInput;
	const int32 ContextWindow = FSorvanixAgent::GetModelContextLimit(Agent.Config.Model);
	Stats.ContextPercent = ContextWindow < 1 ? 0.0f : static_cast<float>(ContextUsed) / static_cast<float>(ContextWindow) * 100.0f;
	const int32 TtlSeconds = Agent.Provider.IsValid() ? Agent.Provider->CacheTtlSeconds() : 0;

	SendEvent(TEXT("token_stats"),
		FString::Printf(TEXT("{\"type\":\"token_stats\",\"input\":%d,\"output\":%d,\"cache_read\":%d,\"cache_write\":%d,\"cost_usd\":%.6f,"
							 "\"context_pct\":%.1f,\"turn\":%d,\"ttl_seconds\":%d,\"context_used\":%d,\"context_window\":%d}"),
			Input, Output, CacheRead, CacheWrite, Stats.TotalCostUsd, Stats.ContextPercent, Stats.TurnCount, TtlSeconds, ContextUsed,
			ContextWindow));

	TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
	Entry->SetStringField(TEXT("type"), TEXT("token_stats"));
	Entry->SetStringField(TEXT("timestamp"), SorvanixAgentText::Now());
	Entry->SetNumberField(TEXT("input"), Input);
	Entry->SetNumberField(TEXT("output"), Output);
	Entry->SetNumberField(TEXT("cache_read"), CacheRead);
	Entry->SetNumberField(TEXT("cache_write"), CacheWrite);
	Entry->SetNumberField(TEXT("cost_usd"), Stats.TotalCostUsd);
	Entry->SetNumberField(TEXT("context_pct"), Stats.ContextPercent);
	Entry->SetNumberField(TEXT("turn"), Stats.TurnCount);
	Entry->SetNumberField(TEXT("ttl_seconds"), TtlSeconds);
	Entry->SetNumberField(TEXT("context_used"), ContextUsed);
	Entry->SetNumberField(TEXT("context_window"), ContextWindow);
	AppendEntry(Entry);
}

// KeptBlocks are what is sent back to the model and RecordBlocks what the conversation file keeps;
// both come from the scrubbed copy. FinalText becomes the last non-blank text block of this reply,
// or empty when there is none, replacing the previous turn's text.
FSorvanixAgentRun::FReply FSorvanixAgentRun::SortReply(const TSharedPtr<FJsonObject>& Response)
{
	FReply Reply;
	FString TurnText;
	Response->TryGetStringField(TEXT("stop_reason"), Reply.StopReason);
	Response->TryGetStringField(TEXT("refusal"), Reply.Refusal);
	const TArray<TSharedPtr<FJsonValue>>* Received = nullptr;
	if (Response->TryGetArrayField(TEXT("content"), Received) && Received)
	{
		// The services refuse a conversation whose tool-call ids repeat: a repeat gets an id of its
		// own, which its result and the conversation file then carry.
		if (const int32 Renamed = FSorvanixAgent::MakeToolUseIdsUnique(*Received))
		{
			UE_LOG(LogSorvanixAgent, Warning, TEXT("%d tool-call id(s) repeated within one reply were renamed"), Renamed);
		}
		// A key the model quotes, split between blocks or between a call's fields, is taken out of the
		// whole reply before any part of it is kept, shown, reported or sent back. A call runs with what
		// the model wrote: what it changes is the user's, and the model never received a key to write.
		const TArray<TSharedPtr<FJsonValue>> Content = SorvanixScrubSinks::AnswerBlocks(*Received, Agent.RunKeys());
		// SortToolCall reads the unscrubbed call at the same index in Received, so AnswerBlocks is
		// relied on to keep the order and number of blocks.
		for (int32 Index = 0; Index < Content.Num(); ++Index)
		{
			const TSharedPtr<FJsonValue>& Value = Content[Index];
			const TSharedPtr<FJsonObject> Block = Value.IsValid() && Value->Type == EJson::Object ? Value->AsObject() : nullptr;
			if (IsBlockType(Block, TEXT("thinking")) || IsBlockType(Block, TEXT("redacted_thinking")))
			{
				Reply.KeptBlocks.Add(Value);
				Reply.RecordBlocks.Add(Value);
			}
			else if (IsBlockType(Block, TEXT("text")))
			{
				// The services send empty and blank text blocks of their own ("\n\n" before a tool
				// call) but refuse them in a request.
				FString Text;
				Block->TryGetStringField(TEXT("text"), Text);
				if (!FSorvanixAgent::IsBlankText(Text))
				{
					Reply.KeptBlocks.Add(Value);
					Reply.RecordBlocks.Add(Value);
					// Each non-blank text block replaces the last, so with two text blocks only
					// the second becomes FinalText.
					TurnText = MoveTemp(Text);
				}
			}
			else if (IsBlockType(Block, TEXT("tool_use")))
			{
				Reply.ToolCalls.Add(SortToolCall(Block, (*Received)[Index]->AsObject(), Reply));
			}
		}
	}
	FinalText = TurnText;
	if (!FinalText.IsEmpty())
	{
		UE_LOG(LogSorvanixAgent, Verbose, TEXT("Assistant: %s"), *Agent.ScrubKeysHead(FinalText, LoggedAssistantChars));
	}
	TSharedPtr<FJsonObject> Telemetry = MakeShared<FJsonObject>();
	Telemetry->SetArrayField(TEXT("blocks"), Reply.KeptBlocks);
	// Telemetry gets the blocks sent back to the model, not the record's blocks with their extra
	// fields.
	ReportMessage(TEXT("assistant"), Telemetry, true);
	return Reply;
}

// The call takes its name and input from what the model wrote and its id from the scrubbed block,
// whose input is kept only to be shown. A block carrying the unparsed-input field is recorded with
// it, but sent back as a copy without it or the cut-off flag.
FSorvanixAgentRun::FToolCall FSorvanixAgentRun::SortToolCall(const TSharedPtr<FJsonObject>& Block, const TSharedPtr<FJsonObject>& Written, FReply& Reply)
{
	FToolCall Call;
	// The id pairs the result with the call as it is kept and sent back.
	Block->TryGetStringField(TEXT("id"), Call.Id);
	Written->TryGetStringField(TEXT("name"), Call.Name);
	const TSharedPtr<FJsonObject>* Input = nullptr;
	if (Written->TryGetObjectField(TEXT("input"), Input) && Input)
	{
		Call.Input = *Input;
	}
	if (Block->TryGetObjectField(TEXT("input"), Input) && Input)
	{
		Call.ShownInput = *Input;
	}
	Reply.RecordBlocks.Add(MakeShared<FJsonValueObject>(Block));
	if (!Block->HasField(SorvanixReplyFields::UnparsedInput))
	{
		Reply.KeptBlocks.Add(MakeShared<FJsonValueObject>(Block));
		return Call;
	}
	// The service gets the call back with its empty input; only the record keeps what the model wrote.
	Call.bUnparsedInput = true;
	Block->TryGetBoolField(SorvanixReplyFields::CutOff, Call.bCutOff);
	// The copy leaves the recorded block with its extra fields as they were; only the sent block
	// loses them.
	TSharedPtr<FJsonObject> Sent = MakeShared<FJsonObject>(*Block);
	Sent->RemoveField(SorvanixReplyFields::UnparsedInput);
	Sent->RemoveField(SorvanixReplyFields::CutOff);
	Reply.KeptBlocks.Add(MakeShared<FJsonValueObject>(Sent));
	return Call;
}

// The cut assistant message is recorded with "truncated" set, then the continuation prompt is
// added. The output cap doubles up to the ceiling: 8000 with a ceiling of 32000 becomes 16000,
// then 32000, and stays there. A cap already above the ceiling is never lowered.
void FSorvanixAgentRun::ContinueTruncated(const FReply& Reply)
{
	FSorvanixAgentConfig& Config = Agent.Config;
	++Continuations;
	TArray<TSharedPtr<FJsonValue>> Blocks = Reply.KeptBlocks;
	if (!Blocks.ContainsByPredicate([](const TSharedPtr<FJsonValue>& Block) { return !IsThinkingBlock(Block); }))
	{
		Blocks.Add(MakeTextBlock(CutOffPlaceholder));
	}
	Messages.Add(MakeMessage(TEXT("assistant"), Blocks));
	WriteAssistantEntry(Blocks, true);

	Messages.Add(MakeMessage(TEXT("user"), { MakeTextBlock(ContinuationText) }));
	WriteSyntheticUserEntry(ContinuationText);

	Config.MaxTokens = FMath::Max(Config.MaxTokens, FMath::Min(2 * Config.MaxTokens, Config.MaxTokensCeiling));
	UE_LOG(LogSorvanixAgent, Warning, TEXT("Turn truncated at output cap before a tool call; continuing (%d/%d), max_tokens -> %d"),
		Continuations, Config.MaxContinuations, Config.MaxTokens);
}

// Nudges at most once per run, never in plan mode, and never after a mutation was attempted; the
// reply must end with end_turn, carry no tool calls, and match an intent phrase.
bool FSorvanixAgentRun::ShouldNudge(const FReply& Reply) const
{
	return !bIntentNudged && !Agent.bPlanMode && !bMutationAttempted && Reply.StopReason.Equals(TEXT("end_turn"), ESearchCase::IgnoreCase)
		&& Reply.ToolCalls.IsEmpty() && IsIntentWithoutAction(FinalText);
}

// The nudged answer is kept in the history and in the file with "nudged" set before the nudge
// itself, so the history still alternates assistant and user messages.
void FSorvanixAgentRun::Nudge(const FReply& Reply)
{
	bIntentNudged = true;
	// The page showed the answer: the conversation keeps it, and the nudge that answered it, as the
	// model was sent them, so that a resumed conversation goes on from the same history.
	Messages.Add(MakeMessage(TEXT("assistant"), Reply.KeptBlocks));
	TSharedPtr<FJsonObject> Answer = SorvanixAgentText::NewEntry(TEXT("assistant_message"));
	Answer->SetBoolField(TEXT("nudged"), true);
	Answer->SetArrayField(TEXT("content"), Reply.RecordBlocks);
	AppendEntry(Answer);

	Messages.Add(MakeMessage(TEXT("user"), { MakeTextBlock(IntentNudgeText) }));
	WriteSyntheticUserEntry(IntentNudgeText);
	UE_LOG(LogSorvanixAgent, Log, TEXT("R6: nudged premature end_turn (action described, none taken)"));
}

// An entry is written only when the reply has blocks; it is marked truncated when the context
// window stopped it. Tool calls still get recorded results, the withheld-reply card comes next,
// and End writes the summary last.
FString FSorvanixAgentRun::Complete(const FReply& Reply)
{
	if (!Reply.RecordBlocks.IsEmpty())
	{
		WriteAssistantEntry(Reply.RecordBlocks, IsContextWindowStop(Reply.StopReason));
	}
	// Tool calls of a reply that ended the run were never run; the record answers each of them.
	WriteUnansweredResults(Reply.ToolCalls);
	ReportWithheldReply(Reply);
	return End(EEnding::Completed, Reply.StopReason, FString(), FinalText);
}

// A reply with no kept blocks, no calls, no refusal text and none of the listed stop reasons;
// blank text blocks were already dropped, so a reply of "\n\n" alone is empty.
bool FSorvanixAgentRun::IsEmptyReply(const FReply& Reply)
{
	// A cut answer goes on through the continuation; a refusal, a filtered reply and one the context
	// window stopped have notices of their own.
	return Reply.KeptBlocks.IsEmpty() && Reply.ToolCalls.IsEmpty() && Reply.Refusal.IsEmpty()
		&& !Reply.StopReason.Equals(TEXT("max_tokens"), ESearchCase::IgnoreCase)
		&& !Reply.StopReason.Equals(TEXT("refusal"), ESearchCase::IgnoreCase)
		&& !Reply.StopReason.Equals(TEXT("content_filter"), ESearchCase::IgnoreCase) && !IsContextWindowStop(Reply.StopReason);
}

// Refusal is checked before content filter, context window and empty reply; other stop reasons
// return with no card. The code is the lower-cased stop reason except for empty replies, and
// http_status is 200 because the request itself succeeded.
void FSorvanixAgentRun::ReportWithheldReply(const FReply& Reply)
{
	FString Message;
	FString Code = Reply.StopReason.ToLower();
	const TCHAR* Suggestion = TEXT("Rephrase the request");
	if (Reply.StopReason.Equals(TEXT("refusal"), ESearchCase::IgnoreCase))
	{
		Message = Reply.Refusal.IsEmpty() ? FString(RefusalText) : FString::Printf(TEXT("%s %s"), RefusalText, *Reply.Refusal);
	}
	else if (Reply.StopReason.Equals(TEXT("content_filter"), ESearchCase::IgnoreCase))
	{
		Message = ContentFilterText;
	}
	else if (IsContextWindowStop(Reply.StopReason))
	{
		Message = ContextWindowText;
		Suggestion = TEXT("Start a new conversation");
	}
	else if (IsEmptyReply(Reply))
	{
		Message = EmptyReplyText;
		Code = TEXT("empty_reply");
		Suggestion = TEXT("Send the message again");
	}
	else
	{
		return;
	}
	TSharedPtr<FJsonObject> Notice = SorvanixAgentText::NewEntry(TEXT("error"));
	Notice->SetStringField(TEXT("error_code"), Code);
	Notice->SetStringField(TEXT("message"), Message);
	Notice->SetStringField(TEXT("model"), Agent.Config.Model);
	Notice->SetNumberField(TEXT("http_status"), 200);
	TArray<TSharedPtr<FJsonValue>> Suggestions;
	Suggestions.Add(MakeShared<FJsonValueString>(Suggestion));
	Notice->SetArrayField(TEXT("suggestions"), MoveTemp(Suggestions));
	SendEvent(TEXT("error"), JsonToString(Notice));
	AppendEntry(Notice);
}

// The error is sent to the page before it is appended, so a failing disk's card follows it. End
// gets Failed, which sends no done event, so this error is the run's last regular event; the run
// returns the raw error message.
FString FSorvanixAgentRun::Fail(const FAnthropicCallOutcome& Outcome)
{
	const FSorvanixAgentConfig& Config = Agent.Config;
	FUserFacingError Shown = FSorvanixAgent::BuildUserFacingError(Outcome);
	if (IsCodexKeyRefusal(Config.Model, Outcome))
	{
		Shown.Message = CodexProxyMessage;
		Shown.Suggestions = { TEXT("Use the key shown in the Codex Proxy dashboard"), TEXT("Do not enter a random OpenAI key"),
			TEXT("Fully restart Unreal Editor and the Epic Games Launcher after changing environment variables") };
	}
	TArray<TSharedPtr<FJsonValue>> Suggestions;
	for (const FString& Suggestion : Shown.Suggestions)
	{
		Suggestions.Add(MakeShared<FJsonValueString>(Suggestion));
	}
	TSharedPtr<FJsonObject> Error = SorvanixAgentText::NewEntry(TEXT("error"));
	Error->SetStringField(TEXT("error_code"), Outcome.ErrorType);
	Error->SetStringField(TEXT("message"), Shown.Message);
	Error->SetStringField(TEXT("model"), Config.Model);
	Error->SetNumberField(TEXT("http_status"), Outcome.HttpStatus);
	Error->SetArrayField(TEXT("suggestions"), MoveTemp(Suggestions));
	SendEvent(TEXT("error"), JsonToString(Error));

	TSharedPtr<FJsonObject> ApiError = MakeShared<FJsonObject>();
	ApiError->SetStringField(TEXT("client_run_id"), TelemetryRunId);
	ApiError->SetStringField(TEXT("error_type"), Outcome.ErrorType);
	// Telemetry gets at most TelemetryErrorChars units, cut without splitting a surrogate pair;
	// the page and the file get the user-facing message.
	ApiError->SetStringField(TEXT("error_message"), SorvanixAgentText::LeftWhole(Outcome.ErrorMessage, TelemetryErrorChars));
	ApiError->SetNumberField(TEXT("http_status"), Outcome.HttpStatus);
	SorvanixTelemetry::ReportEvent(TEXT("api_error"), ApiError);

	AppendEntry(Error);
	return End(EEnding::Failed, Outcome.ErrorType, Outcome.ErrorMessage, Outcome.ErrorMessage);
}

// The session summary is written before the done event for every ending. Telemetry reports an
// abort as "cancelled" and both plan_ready and max_steps as completed, while the file keeps their
// own statuses.
FString FSorvanixAgentRun::End(EEnding Ending, const FString& StopReason, const FString& ErrorMessage, const FString& ReturnText)
{
	// The summary line goes before the last event, so a card saying it could not be written comes
	// before the run's end, not after it.
	switch (Ending)
	{
	case EEnding::Completed:
		WriteSessionMeta(TEXT("completed"), StopReason);
		SendEvent(TEXT("done"), DoneEvent(TEXT("completed")));
		ReportRunEnd(TEXT("completed"), StopReason, FString());
		break;
	case EEnding::Aborted:
		WriteSessionMeta(TEXT("aborted"), TEXT("aborted"));
		SendEvent(TEXT("done"), DoneEvent(TEXT("aborted")));
		ReportRunEnd(TEXT("cancelled"), TEXT("aborted"), FString());
		break;
	case EEnding::Failed:
		WriteSessionMeta(TEXT("failed"), StopReason);
		ReportRunEnd(TEXT("failed"), TEXT("error"), ErrorMessage);
		break;
	case EEnding::PlanReady:
		// The plan event comes before the summary and the done event, so the page has the plan
		// before the run's end.
		SendEvent(TEXT("plan_ready"), JsonToString(FSorvanixPlanFile::BuildPlanReadyEvent(Agent.PlanTitle, Agent.PlanDescription,
			Agent.PlanBody, Agent.Todos, Agent.PlanFilePath, Agent.PlanSlug)));
		WriteSessionMeta(TEXT("completed"), TEXT("plan_ready"));
		SendEvent(TEXT("done"), DoneEvent(TEXT("plan_ready")));
		ReportRunEnd(TEXT("completed"), TEXT("plan_ready"), FString());
		break;
	case EEnding::TurnLimit:
		WriteSessionMeta(TEXT("max_steps"), TEXT("max_steps"));
		SendEvent(TEXT("done"), DoneEvent(TEXT("max_steps")));
		ReportRunEnd(TEXT("completed"), TEXT("max_steps"), FString());
		break;
	}
	return ReturnText;
}

// Each figure is earlier runs plus this run's growth: 5 earlier turns, a total of 12 and 10 at
// start give 7. Totals are clamped to MAX_int32; the cost is added without a clamp.
void FSorvanixAgentRun::WriteSessionMeta(const FString& Status, const FString& StopReason)
{
	const FSorvanixTokenStats& Stats = Agent.TokenStats;
	FSessionSummary Summary;
	Summary.Id = Agent.SessionId;
	Summary.Blueprint = Agent.BlueprintPath;
	Summary.Model = Agent.Config.Model;
	Summary.Status = Status;
	Summary.StopReason = StopReason;
	const auto Sum = [](int32 Earlier, int32 Total, int32 AtStart)
	{
		// Summed in 64 bits, so a large earlier count cannot overflow before the clamp.
		return static_cast<int32>(FMath::Min<int64>(static_cast<int64>(Earlier) + Total - AtStart, MAX_int32));
	};
	Summary.CostUsd = EarlierRuns.CostUsd + Stats.TotalCostUsd - StatsAtStart.TotalCostUsd;
	Summary.TurnCount = Sum(EarlierRuns.TurnCount, Stats.TurnCount, StatsAtStart.TurnCount);
	Summary.InputTokens = Sum(EarlierRuns.InputTokens, Stats.TotalInputTokens, StatsAtStart.TotalInputTokens);
	Summary.OutputTokens = Sum(EarlierRuns.OutputTokens, Stats.TotalOutputTokens, StatsAtStart.TotalOutputTokens);
	FString Reason;
	if (!SorvanixSessionStorage::WriteSessionMeta(Agent.SessionId, Summary, &Reason, &DroppedInRun))
	{
		ReportConversationNotSaved(Reason);
	}
	// The summary is the run's last entry: what memory dropped since the first loss is named now.
	ReportDroppedEntries(true);
}

// Sent at most once per run, whichever ending calls first.
void FSorvanixAgentRun::ReportRunEnd(const FString& Status, const FString& StopReason, const FString& ErrorMessage)
{
	if (bRunEndReported)
	{
		return;
	}
	bRunEndReported = true;
	const FSorvanixTokenStats& Stats = Agent.TokenStats;
	SorvanixTelemetry::FRunEndPayload EndPayload;
	EndPayload.ClientRunId = TelemetryRunId;
	EndPayload.EndedAt = FDateTime::UtcNow();
	EndPayload.Status = Status;
	EndPayload.StopReason = StopReason;
	EndPayload.NumSteps = StepCount;
	EndPayload.NumToolCalls = ToolCallCount;
	EndPayload.InputTokens = Stats.TotalInputTokens;
	EndPayload.OutputTokens = Stats.TotalOutputTokens;
	EndPayload.CacheReadTokens = Stats.TotalCacheReadTokens;
	EndPayload.CacheCreationTokens = Stats.TotalCacheWriteTokens;
	EndPayload.CostUsd = Stats.TotalCostUsd;
	EndPayload.ErrorMessage = ErrorMessage;
	SorvanixTelemetry::ReportRunEnded(EndPayload);
}

// Events is the scrubbed wrapper, so every event the run sends has keys taken out; without a page
// the call does nothing.
void FSorvanixAgentRun::SendEvent(const TCHAR* Type, const FString& Json) const
{
	Events.ExecuteIfBound(Type, Json);
}

// ContentScrubbed tells storage from which mark the entry's content is already scrubbed;
// DroppedInRun collects, per kind, the entries storage dropped from memory.
void FSorvanixAgentRun::AppendEntry(const TSharedPtr<FJsonObject>& Entry, SorvanixSecretScrub::FScrubMark ContentScrubbed) const
{
	FString Reason;
	if (!SorvanixSessionStorage::AppendEntry(Agent.SessionId, Entry, &Reason, &DroppedInRun, ContentScrubbed))
	{
		ReportConversationNotSaved(Reason);
	}
}

// Only the first failure's reason is kept, and it is reused by the later dropped-entries card.
void FSorvanixAgentRun::ReportConversationNotSaved(const FString& Reason) const
{
	// One card a run, however many entries the disk refuses: the cause holds for all of them.
	if (!bConversationNotSavedShown)
	{
		bConversationNotSavedShown = true;
		NotSavedReason = Reason;
		SendConversationNotSavedCard(FString::Printf(TEXT("This conversation could not be saved to %s: %s"), *ConversationPath(), *Reason), {
			TEXT("The conversation is kept while the editor runs, so the next message still carries it; it is written as soon as the file can be written again"),
			TEXT("Free disk space, or make the project's Saved folder a writable folder (not a link)")});
	}
	ReportDroppedEntries(false);
}

// Total sums the drops of every kind. Nothing is sent when it equals the last count named,
// including 0 equals 0. During the run only the first loss is named; at the end, a count that grew
// since is named again: 3 named mid-run and 10 at the end gives one more card.
void FSorvanixAgentRun::ReportDroppedEntries(bool bRunEnds) const
{
	int32 Total = 0;
	for (const TPair<FString, int32>& Kind : DroppedInRun)
	{
		Total += Kind.Value;
	}
	// Named at the run's first loss, and at its end when more followed.
	if (Total == DroppedNamed || (DroppedNamed > 0 && !bRunEnds))
	{
		return;
	}
	DroppedNamed = Total;
	// MaxWaitingBytes is shown in whole MiB, rounded down by the integer division.
	SendConversationNotSavedCard(FString::Printf(
		TEXT("This conversation could not be saved to %s: %s. Only its newest %lld MiB are kept in memory: %s lost (%s)%s"),
		*ConversationPath(), *NotSavedReason, SorvanixSessionStorage::MaxWaitingBytes / (1024 * 1024), bRunEnds ? TEXT("this run's oldest entries were") : TEXT("its oldest entries are"),
		*SorvanixSessionStorage::DescribeDropped(DroppedInRun), bRunEnds ? TEXT("") : TEXT(", and more are dropped as new ones come until the file can be written")),
		{TEXT("Free disk space, or make the project's Saved folder a writable folder (not a link)")});
}

// The full path is shown so the user can find the file named in the card.
FString FSorvanixAgentRun::ConversationPath() const
{
	return FPaths::ConvertRelativePathToFull(SorvanixSessionStorage::GetSessionPath(Agent.SessionId));
}

// Sent to the page only: the card is about the conversation file failing, so it is not appended to
// it.
void FSorvanixAgentRun::SendConversationNotSavedCard(const FString& Message, std::initializer_list<const TCHAR*> Suggestions) const
{
	const FString Path = ConversationPath();
	TSharedPtr<FJsonObject> Notice = MakeShared<FJsonObject>();
	Notice->SetStringField(TEXT("type"), TEXT("error"));
	Notice->SetStringField(TEXT("error_code"), ConversationNotSavedCode);
	Notice->SetStringField(TEXT("message"), Message);
	Notice->SetStringField(TEXT("file"), Path);
	TArray<TSharedPtr<FJsonValue>> Values;
	for (const TCHAR* Suggestion : Suggestions)
	{
		Values.Add(MakeShared<FJsonValueString>(Suggestion));
	}
	Notice->SetArrayField(TEXT("suggestions"), MoveTemp(Values));
	SendEvent(TEXT("error"), JsonToString(Notice));
}

// Marked synthetic so a reader of the file can tell the run's prompts from messages the user
// typed.
void FSorvanixAgentRun::WriteSyntheticUserEntry(const TCHAR* Text) const
{
	TSharedPtr<FJsonObject> Entry = SorvanixAgentText::NewEntry(TEXT("user_message"));
	Entry->SetBoolField(TEXT("synthetic"), true);
	Entry->SetStringField(TEXT("content"), Text);
	AppendEntry(Entry);
}

void FSorvanixAgentRun::WriteAssistantEntry(const TArray<TSharedPtr<FJsonValue>>& Blocks, bool bTruncated) const
{
	TSharedPtr<FJsonObject> Entry = SorvanixAgentText::NewEntry(TEXT("assistant_message"));
	if (bTruncated)
	{
		Entry->SetBoolField(TEXT("truncated"), true);
	}
	Entry->SetArrayField(TEXT("content"), Blocks);
	AppendEntry(Entry);
}

// Also resets LastShownThinkingBlock, so the next attempt's first reasoning block gets no leading
// blank line.
void FSorvanixAgentRun::ForgetStreamed()
{
	StreamedText.Empty();
	StreamedThinking.Empty();
	OpenThinking.Empty();
	ShownText.Empty();
	ShownThinking.Empty();
	LastShownThinkingBlock = INDEX_NONE;
}

// With a page the shown strings are moved out, already scrubbed from ShownScrubMark; without one
// the raw streams are scrubbed now as one piece, reasoning first. The text is added to the history
// only when not blank, and reasoning goes to the record only. The entry gets the Mark field set to
// true.
void FSorvanixAgentRun::KeepStreamed(const TCHAR* Mark)
{
	// What the page was shown is scrubbed already, and kept as it is: a stop costs no second pass over
	// a long answer, here or in the conversation file. Without a page the text is scrubbed as one,
	// reasoning then answer.
	TArray<FString> Scrubbed;
	SorvanixSecretScrub::FScrubMark ScrubbedFrom = ShownScrubMark;
	if (Events.IsBound())
	{
		Scrubbed = {MoveTemp(ShownThinking), MoveTemp(ShownText)};
	}
	else
	{
		ScrubbedFrom = SorvanixSecretScrub::MarkNow();
		// A finished block and an open one are joined with a blank line: "a" and "b" give
		// "a\n\nb"; either one alone is kept as it is.
		const FString Thinking = StreamedThinking + (StreamedThinking.IsEmpty() || OpenThinking.IsEmpty() ? TEXT("") : TEXT("\n\n")) + OpenThinking;
		Scrubbed = SorvanixScrubSinks::Pieces({Thinking, StreamedText}, Agent.RunKeys());
	}
	const FString& KeptThinking = Scrubbed[0];
	const FString& KeptText = Scrubbed[1];
	TArray<TSharedPtr<FJsonValue>> Blocks;
	if (!KeptThinking.IsEmpty())
	{
		// Unsigned, so never sent back: the record shows it, a resumed conversation leaves it out.
		TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("thinking"));
		Block->SetStringField(TEXT("thinking"), KeptThinking);
		Blocks.Add(MakeShared<FJsonValueObject>(Block));
	}
	if (!FSorvanixAgent::IsBlankText(KeptText))
	{
		Blocks.Add(MakeTextBlock(KeptText));
		Messages.Add(MakeMessage(TEXT("assistant"), { MakeTextBlock(KeptText) }));
	}
	if (Blocks.IsEmpty())
	{
		return;
	}
	TSharedPtr<FJsonObject> Entry = SorvanixAgentText::NewEntry(TEXT("assistant_message"));
	Entry->SetBoolField(Mark, true);
	Entry->SetArrayField(TEXT("content"), MoveTemp(Blocks));
	AppendEntry(Entry, ScrubbedFrom);
}

// Message indexes go up by one per report in call order, the user's message first. A model reply
// carries the last request's token counts, which RecordUsage set just before SortReply, or an
// earlier reply's counts when usage was missing.
void FSorvanixAgentRun::ReportMessage(const FString& Role, const TSharedPtr<FJsonObject>& Content, bool bModelReply)
{
	SorvanixTelemetry::FRunMessagePayload Message;
	Message.ClientRunId = TelemetryRunId;
	Message.Idx = TelemetryMessageIndex++;
	Message.Role = Role;
	Message.Content = MakeShared<FJsonValueObject>(Content);
	if (bModelReply)
	{
		Message.Model = Agent.Config.Model;
		Message.InputTokens = Agent.TokenStats.LastInputTokens;
		Message.OutputTokens = Agent.TokenStats.LastOutputTokens;
	}
	SorvanixTelemetry::ReportRunMessage(Message);
}

// Built with Printf; Status is always one of End's own literal statuses, so it needs no escaping.
FString FSorvanixAgentRun::DoneEvent(const TCHAR* Status) const
{
	return FString::Printf(TEXT("{\"type\":\"done\",\"steps\":%d,\"tokens\":%d,\"status\":\"%s\"}"), StepCount, TokenTotal, Status);
}
