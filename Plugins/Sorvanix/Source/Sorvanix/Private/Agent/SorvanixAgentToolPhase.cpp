// The tool phase of a turn: each tool call behind the duplicate-read and failed-edit guards, timed,
// reported, capped and shown; the user message that answers them all; then the end of the tool turn:
// orchestrator nudges, the next request's output budget and the compaction step.

#include "Agent/SorvanixAgentRun.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformTime.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixModule.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Telemetry/SorvanixTelemetry.h"
#include "Agent/SorvanixToolErrors.h"
#include "Reading/SorvanixTruncation.h"

#include <climits>

namespace
{
	// Marks a tool error, matched at the start of a result without regard to case; such a result
	// is cut but never parsed as an envelope.
	const TCHAR* const ToolErrorMarker = TEXT("<tool_use_error>");
	// Added after a text cut to Cap, so a hard-cut result is Cap code units plus this note.
	const TCHAR* const HardCutSuffix = TEXT("\n... [truncated]");
	// Closes the error tag again after CutError keeps the first ErrorCutChars code units, so the
	// cut text still reads as one tool error.
	const TCHAR* const ErrorCutSuffix = TEXT("\n... [error truncated]</tool_use_error>");
	constexpr int32 ErrorCutChars = 5000;
	// The head of a failed result that telemetry gets from RunOneCall.
	constexpr int32 ReportedErrorChars = 500;
	// The head of each capped result written to the verbose log, after its keys are scrubbed.
	constexpr int32 LoggedResultChars = 200;
	/** Tries at fitting one envelope field: escaping in the JSON text makes the first budget a guess. */
	constexpr int32 FieldFitPasses = 3;

	const TCHAR* const FinalTurnText = TEXT("BUDGET \u2014 FINAL TURN NEXT: your next turn is the LAST one you will get. Make any remaining "
											"writes/edits and call compile_blueprint to verify NOW. Do not start new investigation.");
	const TCHAR* const TurnBudgetFormat = TEXT("BUDGET: %d working turns remain. Prioritize finishing and verifying (compile_blueprint) over "
											   "further exploration.");
	const TCHAR* const NoProgressFormat = TEXT("NO PROGRESS: you have made %d turns of tool calls without changing the Blueprint. Stop "
											   "investigating \u2014 make your best-effort write_blueprint/edit_blueprint now, or call ask_user "
											   "if a required input is genuinely missing.");
	// NoProgressTurns at or above this adds the no-progress nudge: for example, a third tool phase
	// in a row without a successful mutation.
	constexpr int32 NoProgressThreshold = 3;
	// The turn-budget nudge is given while 2 to 5 working turns remain; 1 remaining gets the
	// final-turn text instead.
	constexpr int32 BudgetWindow = 5;

	// A call to one of these, unless it is also read-only, is checked against the failed-edit
	// guard, and its success resets the no-progress count. Lookups ignore case.
	const TSet<FString>& MutationToolNames()
	{
		static const TSet<FString> Names = { TEXT("write_blueprint"), TEXT("edit_blueprint"), TEXT("insert_node"), TEXT("manage_blueprint"),
			TEXT("manage_components"), TEXT("manage_state_machine"), TEXT("create_asset"), TEXT("manage_asset"), TEXT("manage_animation"),
			TEXT("edit_widget") };
		return Names;
	}

	// Reads whose successful calls are remembered by name and arguments, so an identical repeat is
	// answered without running the tool.
	const TSet<FString>& ReadOnlyToolNames()
	{
		static const TSet<FString> Names = { TEXT("read_blueprint"), TEXT("read_material"), TEXT("read_widget"), TEXT("search_nodes"),
			TEXT("search_assets"), TEXT("read_source"), TEXT("inspect_class"), TEXT("get_references"), TEXT("discover_tools") };
		return Names;
	}

	/** The agent's own tools change nothing a read could see. */
	const TSet<FString>& OwnToolNames()
	{
		// discover_tools is read-only too; RunOneCall tests read-only first, so this set only
		// keeps other successful calls from forgetting the remembered reads.
		static const TSet<FString> Names = { TEXT("ask_user"), TEXT("update_todos"), TEXT("enter_plan_mode"), TEXT("exit_plan_mode"),
			TEXT("discover_tools") };
		return Names;
	}

	// A call without an input object is shown and keyed as an empty object.
	FString ArgumentsText(const TSharedPtr<FJsonObject>& Input)
	{
		return Input.IsValid() ? JsonToString(Input) : FString(TEXT("{}"));
	}

	// Empty when there is no input or no string "mode"; CapFor then gives read_blueprint its 15000
	// default.
	FString ReadMode(const TSharedPtr<FJsonObject>& Input)
	{
		FString Mode;
		if (Input.IsValid())
		{
			Input->TryGetStringField(TEXT("mode"), Mode);
		}
		return Mode;
	}

	bool IsToolErrorText(const FString& Text)
	{
		return Text.StartsWith(ToolErrorMarker, ESearchCase::IgnoreCase);
	}

	FString HardCut(const FString& Text, int32 Cap)
	{
		return SorvanixAgentText::LeftWhole(Text, Cap) + HardCutSuffix;
	}

	// T3D fields are cut at node boundaries, and anything else (the description) along its chains;
	// only .Text of the outcome is used.
	FString TruncateField(const FString& Field, const FString& Text, int32 Budget)
	{
		const bool bT3D = Field.Equals(TEXT("t3d")) || Field.Equals(TEXT("readback_t3d"));
		return bT3D ? FSorvanixTruncation::TruncateT3DByNodeBoundary(Text, Budget).Text
					: FSorvanixTruncation::TruncateDescribeByChain(Text, Budget).Text;
	}

	/** The envelope in the handler's own layout (pretty, tabs), as the handler wrote it. */
	FString WriteEnvelope(const TSharedPtr<FJsonObject>& Envelope)
	{
		FString Text;
		// TJsonWriterFactory's default policy is the pretty one, which is why this matches the
		// handler's layout rather than JsonToString.
		FJsonSerializer::Serialize(Envelope.ToSharedRef(), TJsonWriterFactory<TCHAR>::Create(&Text));
		return Text;
	}

	/**
	 * A handler's envelope with its long texts (T3D, the graph description or overview, the read-back
	 * T3D) shortened along their seams until the whole envelope fits Cap, as far as they can be. False
	 * when the result is no envelope with such a text.
	 */
	bool ShortenEnvelope(const FString& Result, int32 Cap, FString& OutText)
	{
		TSharedPtr<FJsonObject> Envelope;
		const TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::Create(Result);
		const TSharedPtr<FJsonObject>* Data = nullptr;
		// Anything that is not a JSON object with an object "data" is left to Apply's other cases.
		if (!FJsonSerializer::Deserialize(Reader, Envelope) || !Envelope.IsValid() || !Envelope->TryGetObjectField(TEXT("data"), Data) || !Data)
		{
			return false;
		}
		bool bShortened = false;
		OutText = Result;
		// Fields are tried in this order; once the text fits Cap, later fields are left whole.
		for (const TCHAR* Field : { TEXT("t3d"), TEXT("description"), TEXT("readback_t3d") })
		{
			FString Original;
			if (OutText.Len() <= Cap || !(*Data)->TryGetStringField(Field, Original))
			{
				continue;
			}
			// Escapes make the JSON text longer than the field: fit again with what is still over.
			int32 Budget = Original.Len();
			// Budget starts at the field's length and drops each pass by what the whole text is
			// still over Cap. For example, a 40000-character t3d in a 42000-character result with
			// Cap 30000 gets 28000; if escapes leave the text at 30500, the next pass gets 27500.
			// After three passes Apply hard-cuts whatever is still over.
			for (int32 Pass = 0; Pass < FieldFitPasses && OutText.Len() > Cap && Budget > 0; ++Pass)
			{
				Budget = FMath::Max(0, Budget - (OutText.Len() - Cap));
				(*Data)->SetStringField(Field, TruncateField(Field, Original, Budget));
				OutText = WriteEnvelope(Envelope);
				bShortened = true;
			}
		}
		// True once any field was rewritten, even if the text is still over Cap.
		return bShortened;
	}
}

// Name and mode are matched without case, and so are the map's keys, since FString compares that
// way.
int32 SorvanixToolResultCap::CapFor(const FString& Name, const TSharedPtr<FJsonObject>& Input, int32 DefaultCap)
{
	if (Name.Equals(TEXT("read_blueprint"), ESearchCase::IgnoreCase))
	{
		const FString Mode = ReadMode(Input);
		// t3d gets 30000, overview 20000, any other mode or none 15000.
		return Mode.Equals(TEXT("t3d"), ESearchCase::IgnoreCase) ? 30000 : Mode.Equals(TEXT("overview"), ESearchCase::IgnoreCase) ? 20000 : 15000;
	}
	static const TMap<FString, int32> Caps = { { TEXT("write_blueprint"), 15000 }, { TEXT("edit_blueprint"), 10000 },
		{ TEXT("compile_blueprint"), 5000 }, { TEXT("discover_tools"), 5000 }, { TEXT("read_source"), 15000 }, { TEXT("read_logs"), 15000 },
		{ TEXT("manage_blueprint"), 15000 }, { TEXT("manage_state_machine"), 15000 }, { TEXT("manage_components"), 10000 } };
	const int32* Cap = Caps.Find(Name);
	return Cap ? *Cap : DefaultCap;
}

// Cases are tried in order: short enough, tool error, handler envelope, raw T3D, graph
// description, and finally a plain cut.
FString SorvanixToolResultCap::Apply(const FString& Result, int32 Cap)
{
	if (Result.Len() <= Cap)
	{
		return Result;
	}
	// A tool error is cut, never parsed: its text is not the handler's envelope to trust.
	if (IsToolErrorText(Result))
	{
		return HardCut(Result, Cap);
	}
	FString Shortened;
	if (ShortenEnvelope(Result, Cap, Shortened))
	{
		return Shortened.Len() <= Cap ? Shortened : HardCut(Shortened, Cap);
	}
	// Raw T3D is recognised only when both object markers appear somewhere in the text.
	if (Result.Contains(TEXT("Begin Object"), ESearchCase::IgnoreCase) && Result.Contains(TEXT("End Object"), ESearchCase::IgnoreCase))
	{
		return FSorvanixTruncation::TruncateT3DByNodeBoundary(Result, Cap).Text;
	}
	if (Result.Contains(TEXT("### Execution Flow"), ESearchCase::IgnoreCase))
	{
		return FSorvanixTruncation::TruncateDescribeByChain(Result, Cap).Text;
	}
	return HardCut(Result, Cap);
}

// Used on the already capped text that goes into the conversation. With a Cap above 5000, the
// page's event keeps up to Cap, while the model gets at most 5000 code units and the suffix.
FString SorvanixToolResultCap::CutError(const FString& Text)
{
	if (IsToolErrorText(Text) && Text.Len() > ErrorCutChars)
	{
		return SorvanixAgentText::LeftWhole(Text, ErrorCutChars) + ErrorCutSuffix;
	}
	return Text;
}

namespace
{
	FString ResultEventJson(int32 Step, const FString& Text)
	{
		TSharedPtr<FJsonObject> Parsed;
		const TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::Create(Text);
		// A result that parses as a JSON object is embedded as an object; anything else, such as a
		// tool error text, is sent as one escaped string.
		if (FJsonSerializer::Deserialize(Reader, Parsed) && Parsed.IsValid())
		{
			return FString::Printf(TEXT("{\"type\":\"tool_result\",\"step\":%d,\"result\":%s}"), Step, *JsonToString(Parsed));
		}
		return FString::Printf(TEXT("{\"type\":\"tool_result\",\"step\":%d,\"result\":\"%s\"}"), Step, *SorvanixAgentText::EscapeJson(Text));
	}

	const FString& DuplicateCallText()
	{
		// Built once, on first use, and reused for every duplicate read; "success" is true so the
		// model gets the note rather than an error.
		static const FString Text = []()
		{
			TSharedPtr<FJsonObject> Note = MakeShared<FJsonObject>();
			Note->SetBoolField(TEXT("success"), true);
			Note->SetBoolField(TEXT("duplicate"), true);
			Note->SetStringField(TEXT("note"), TEXT("DUPLICATE_CALL: you already ran this exact call with identical arguments earlier and got the "
													"same result. Don't repeat identical read-only calls \u2014 act on what you already know, or "
													"change the query/approach."));
			return JsonToString(Note);
		}();
		return Text;
	}

	const FString& RepeatedFailedEditText()
	{
		// A tool error made once and reused; RunOneCall gives it to an edit whose name and
		// arguments already failed since the last successful mutation.
		static const FString Text = SorvanixToolErrors::Make(TEXT("REPEATED_FAILED_EDIT"),
			TEXT("REPEATED_FAILED_EDIT: you already sent this exact edit and it failed the same way; nothing has changed since, so it will "
				 "fail again. Do NOT resend it. Re-read the graph with read_blueprint(mode=\"describe\") to get real node/pin names, change "
				 "your approach, or call ask_user. If the target can't be edited with these tools (e.g. a Material node graph has no edit "
				 "tool), say so instead of retrying."));
		return Text;
	}

	TSharedPtr<FJsonObject> MakeResultBlock(const FString& ToolUseId, const FString& Content)
	{
		TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("tool_result"));
		Block->SetStringField(TEXT("tool_use_id"), ToolUseId);
		Block->SetStringField(TEXT("content"), Content);
		// "is_error" is present only on errors; it is never written as false.
		if (FSorvanixAgent::IsToolResultError(Content))
		{
			Block->SetBoolField(TEXT("is_error"), true);
		}
		return Block;
	}

	/**
	 * SORVANIX_MAX_OUTPUT_TOKENS read as a whole number: blanks, an optional sign, then digits up to the
	 * first other character, clamped to int32; 0 when it does not begin with a number.
	 */
	int32 ParseOutputLimit(const FString& Value)
	{
		int32 Index = 0;
		while (Index < Value.Len() && (Value[Index] == TEXT(' ') || Value[Index] == TEXT('\t')))
		{
			++Index;
		}
		// Only a leading minus makes the number negative; a plus is skipped. Blanks are spaces and
		// tabs only.
		const bool bNegative = Index < Value.Len() && Value[Index] == TEXT('-');
		Index += (Index < Value.Len() && (Value[Index] == TEXT('-') || Value[Index] == TEXT('+'))) ? 1 : 0;
		int64 Number = 0;
		for (; Index < Value.Len() && FChar::IsDigit(Value[Index]); ++Index)
		{
			// Held at INT_MAX + 1 while digits are read, so a long run of digits cannot overflow
			// int64. For example, "99999999999" ends at INT_MAX after the clamp, and "-2147483648"
			// reaches INT_MIN exactly.
			Number = FMath::Min<int64>(Number * 10 + (Value[Index] - TEXT('0')), int64(INT_MAX) + 1);
		}
		Number = bNegative ? -Number : Number;
		// " 4096k" gives 4096, "-5" gives -5, and "abc" or a lone "+" gives 0.
		return static_cast<int32>(FMath::Clamp<int64>(Number, INT_MIN, INT_MAX));
	}
}

bool FSorvanixAgent::IsToolResultError(const FString& Result)
{
	return FSorvanixModule::IsToolResultError(Result);
}

FSorvanixAgent::EMutationOutcome FSorvanixAgent::ClassifyMutationOutcome(bool bIsMutation, bool bShortCircuited, bool bIsError)
{
	// A call answered by the repeated-edit text ran nothing: its key stays recorded, and it does
	// not count as progress.
	if (!bIsMutation || bShortCircuited)
	{
		return EMutationOutcome::NotAMutation;
	}
	return bIsError ? EMutationOutcome::FailedRecord : EMutationOutcome::SucceededClear;
}

FSorvanixAgentRun::EPhaseEnd FSorvanixAgentRun::RunToolPhase(const TArray<FToolCall>& Calls, bool bCutByOutputLimit)
{
	TArray<TSharedPtr<FJsonValue>> Results;
	bool bMutationSucceededThisTurn = false;
	for (int32 Index = 0; Index < Calls.Num(); ++Index)
	{
		// Checked before each call, so the call that is running when an abort is asked still
		// finishes and gets its own result.
		if (Agent.bAbortRequested.load())
		{
			// Every call gets a result, so the conversation stays whole for the next message.
			for (int32 Rest = Index; Rest < Calls.Num(); ++Rest)
			{
				Results.Add(MakeShared<FJsonValueObject>(FSorvanixAgent::MakeNotRunToolResult(Calls[Rest].Id)));
			}
			// Index results are already in the file, one by one; only the not-run results are
			// written now.
			RecordToolResults(MoveTemp(Results), Index);
			return EPhaseEnd::Aborted;
		}
		bool bSucceeded = false;
		const TSharedPtr<FJsonValue> Result = MakeShared<FJsonValueObject>(RunOneCall(Calls[Index], bCutByOutputLimit, bSucceeded));
		// On record at once: a run that ends abruptly later still tells what this call did.
		WriteToolResultEntry({ Result });
		Results.Add(Result);
		bMutationSucceededThisTurn |= bSucceeded;
	}
	const int32 Recorded = Results.Num();

	// Counts phases in a row with no successful mutation, read-only phases included; an aborted
	// phase leaves the count unchanged.
	NoProgressTurns = bMutationSucceededThisTurn ? 0 : NoProgressTurns + 1;
	// A phase that readied a plan gets no nudges; the phase ends with PlanReady.
	if (!Agent.bPlanReady)
	{
		const FString Nudges = ComposeNudges();
		if (!Nudges.IsEmpty())
		{
			TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
			Block->SetStringField(TEXT("type"), TEXT("text"));
			Block->SetStringField(TEXT("text"), TEXT("[orchestrator] ") + Nudges);
			// The nudge goes after the tool results in the same user message. It lies past
			// Recorded, so RecordToolResults writes it to the file.
			Results.Add(MakeShared<FJsonValueObject>(Block));
		}
	}
	RecordToolResults(MoveTemp(Results), Recorded);
	return Agent.bPlanReady ? EPhaseEnd::PlanReady : EPhaseEnd::NextTurn;
}

TSharedPtr<FJsonObject> FSorvanixAgentRun::RunOneCall(const FToolCall& Call, bool bCutByOutputLimit, bool& bOutMutationSucceeded)
{
	// Unparsed arguments are never run and bypass both guards; bOutMutationSucceeded stays as the
	// caller set it.
	if (Call.bUnparsedInput)
	{
		return RefuseUnparsedCall(Call, bCutByOutputLimit);
	}
	const int32 Step = ++StepCount;
	const FString Arguments = ArgumentsText(Call.Input);
	// The page sees the scrubbed ShownInput, while the key and the tool itself use Input as the
	// model wrote it.
	SendEvent(TEXT("tool_call"), FString::Printf(TEXT("{\"type\":\"tool_call\",\"step\":%d,\"tool\":\"%s\",\"args\":%s}"), Step,
		*SorvanixAgentText::EscapeJson(Call.Name), *ArgumentsText(Call.ShownInput)));
	UE_LOG(LogSorvanixAgent, Verbose, TEXT("[tool] %s"), *Call.Name);

	FString Key = Call.Name;
	// A control character separates the name from the argument text, so each pair of name and
	// arguments gives its own key.
	Key.AppendChar(TCHAR(0x1F));
	Key += Arguments;
	const bool bReadOnly = ReadOnlyToolNames().Contains(Call.Name);
	// Read-only wins: a name in both sets would never be treated as a mutation.
	const bool bMutation = !bReadOnly && MutationToolNames().Contains(Call.Name);
	const FString* ShortCircuit = nullptr;
	if (bReadOnly && SeenReadOnlyCallKeys.Contains(Key))
	{
		ShortCircuit = &DuplicateCallText();
	}
	else if (bMutation)
	{
		// Set even when the failed-edit guard answers the call instead of the tool.
		bMutationAttempted = true;
		ShortCircuit = FailedMutationCallKeys.Contains(Key) ? &RepeatedFailedEditText() : nullptr;
	}

	const double Started = FPlatformTime::Seconds();
	const FString Result = ShortCircuit ? *ShortCircuit : Agent.ExecuteTool(Call.Name, Call.Input);
	// Short-circuited calls are timed too, and are counted in ToolCallCount and telemetry like run
	// ones.
	const int32 DurationMs = static_cast<int32>((FPlatformTime::Seconds() - Started) * 1000.0);
	const bool bError = FSorvanixAgent::IsToolResultError(Result);
	SorvanixTelemetry::ReportToolCall(TelemetryRunId, Call.Name, !bError, Result.Len(), DurationMs,
		bError ? SorvanixAgentText::LeftWhole(Result, ReportedErrorChars) : FString());
	++ToolCallCount;

	// A read is remembered only when it worked, and only until something may have changed what it read.
	if (!ShortCircuit && !bError && bReadOnly)
	{
		// Only a first, successful read is remembered; a duplicate answer adds nothing and clears
		// nothing.
		SeenReadOnlyCallKeys.Add(Key);
	}
	else if (!ShortCircuit && !bError && !OwnToolNames().Contains(Call.Name))
	{
		// Any other successful call except the agent's own tools may have changed what was read,
		// including tools in neither set. Failed calls keep the memory.
		SeenReadOnlyCallKeys.Empty();
	}

	// The tool's cap, or the configured default for tools with none, applies before the page, the
	// log and the conversation see the result.
	const FString Capped = SorvanixToolResultCap::Apply(Result, SorvanixToolResultCap::CapFor(Call.Name, Call.Input, Agent.Config.ToolResultMaxChars));
	SendEvent(TEXT("tool_result"), ResultEventJson(Step, Capped));
	UE_LOG(LogSorvanixAgent, Verbose, TEXT("[result] %s"), *Agent.ScrubKeysHead(Capped, LoggedResultChars));
	const TSharedPtr<FJsonObject> Block = MakeResultBlock(Call.Id, SorvanixToolResultCap::CutError(Capped));

	switch (FSorvanixAgent::ClassifyMutationOutcome(bMutation, ShortCircuit != nullptr, bError))
	{
	case FSorvanixAgent::EMutationOutcome::FailedRecord:
		FailedMutationCallKeys.Add(Key);
		break;
	case FSorvanixAgent::EMutationOutcome::SucceededClear:
		// Only ever set to true, so a phase of several calls reports a success if any mutation
		// succeeded.
		bOutMutationSucceeded = true;
		// A successful mutation may make earlier failed edits work, so every failed key is
		// forgotten.
		FailedMutationCallKeys.Empty();
		break;
	case FSorvanixAgent::EMutationOutcome::NotAMutation:
		break;
	}
	return Block;
}

TSharedPtr<FJsonObject> FSorvanixAgentRun::RefuseUnparsedCall(const FToolCall& Call, bool bCutByOutputLimit)
{
	const int32 Step = ++StepCount;
	// The arguments are shown as an empty object because none parsed.
	SendEvent(TEXT("tool_call"), FString::Printf(TEXT("{\"type\":\"tool_call\",\"step\":%d,\"tool\":\"%s\",\"args\":{}}"), Step,
		*SorvanixAgentText::EscapeJson(Call.Name)));
	UE_LOG(LogSorvanixAgent, Warning, TEXT("Not running %s: its arguments are not valid JSON%s"), *Call.Name,
		bCutByOutputLimit ? TEXT(" (cut by the output limit)") : TEXT(""));
	// The output limit names its own cause; a reply that ended early for another reason is named as cut.
	const FString Result =
		Call.bCutOff && !bCutByOutputLimit ? SorvanixToolErrors::CutOffArguments() : SorvanixToolErrors::InvalidArguments(bCutByOutputLimit);
	// Reported as a failure with a duration of 0, and with the whole error text.
	SorvanixTelemetry::ReportToolCall(TelemetryRunId, Call.Name, false, Result.Len(), 0, Result);
	++ToolCallCount;
	SendEvent(TEXT("tool_result"), ResultEventJson(Step, Result));
	return MakeResultBlock(Call.Id, Result);
}

void FSorvanixAgentRun::RecordToolResults(TArray<TSharedPtr<FJsonValue>>&& Results, int32 NumRecorded)
{
	TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
	Message->SetStringField(TEXT("role"), TEXT("user"));
	// Messages and the file must take Results before it is moved into Content below.
	Message->SetArrayField(TEXT("content"), Results);
	Messages.Add(MakeShared<FJsonValueObject>(Message));

	// With NumRecorded equal to the count, for example a phase with no nudge, nothing more is
	// written.
	if (NumRecorded < Results.Num())
	{
		WriteToolResultEntry(TArray<TSharedPtr<FJsonValue>>(Results.GetData() + NumRecorded, Results.Num() - NumRecorded));
	}

	TSharedPtr<FJsonObject> Content = MakeShared<FJsonObject>();
	Content->SetArrayField(TEXT("blocks"), MoveTemp(Results));
	ReportMessage(TEXT("tool_result"), Content, false);
}

void FSorvanixAgentRun::WriteUnansweredResults(const TArray<FToolCall>& Calls) const
{
	// No entry for an empty list, so the file holds no empty result message.
	if (Calls.IsEmpty())
	{
		return;
	}
	TArray<TSharedPtr<FJsonValue>> Results;
	for (const FToolCall& Call : Calls)
	{
		Results.Add(MakeShared<FJsonValueObject>(FSorvanixAgent::MakeNotRunToolResult(Call.Id)));
	}
	WriteToolResultEntry(Results);
}

void FSorvanixAgentRun::WriteToolResultEntry(const TArray<TSharedPtr<FJsonValue>>& Results) const
{
	TSharedPtr<FJsonObject> Entry = SorvanixAgentText::NewEntry(TEXT("tool_result_message"));
	Entry->SetArrayField(TEXT("results"), Results);
	AppendEntry(Entry);
}

FString FSorvanixAgentRun::ComposeNudges() const
{
	TArray<FString> Texts;
	// Working turns left after this one. With MaxSteps 20, TurnIndex 18 gives 1 (the final-turn
	// text), 15 gives 4 (the budget text) and 13 gives 6 (no budget text).
	const int32 Remaining = Agent.Config.MaxSteps - TurnIndex - 1;
	if (Remaining == 1)
	{
		Texts.Add(FinalTurnText);
	}
	else if (Remaining >= 2 && Remaining <= BudgetWindow)
	{
		Texts.Add(FString::Printf(TurnBudgetFormat, Remaining));
	}
	if (NoProgressTurns >= NoProgressThreshold)
	{
		Texts.Add(FString::Printf(NoProgressFormat, NoProgressTurns));
	}
	// Empty when no nudge applies; RunToolPhase then adds no block.
	return FString::Join(Texts, TEXT(" "));
}

void FSorvanixAgentRun::ApplyOutputBudget(const TArray<FToolCall>& Calls)
{
	FSorvanixAgentConfig& Config = Agent.Config;
	// Without adaptive tokens, neither the per-turn budgets nor SORVANIX_MAX_OUTPUT_TOKENS change
	// MaxTokens here.
	if (!Config.bAdaptiveMaxTokens)
	{
		return;
	}
	static const TSet<FString> ReadingTools = { TEXT("read_blueprint"), TEXT("compile_blueprint"), TEXT("discover_tools"),
		TEXT("manage_blueprint"), TEXT("manage_components"), TEXT("manage_state_machine") };
	const bool bWrote = Calls.ContainsByPredicate([](const FToolCall& Call) { return Call.Name.Equals(TEXT("write_blueprint"), ESearchCase::IgnoreCase); });
	// These include tools that change assets but return long read-backs. A write_blueprint call in
	// the same reply takes precedence.
	const bool bRead = Calls.ContainsByPredicate([](const FToolCall& Call) { return ReadingTools.Contains(Call.Name); });
	int32 Budget = bWrote ? Config.TurnTokensAfterWrite : bRead ? Config.TurnTokensAfterRead : Config.TurnTokensDefault;
	// When the floor is set, the budget is raised to at least the thinking minimum.
	if (bThinkingFloor)
	{
		Budget = FMath::Max(Budget, Config.ThinkingMinTokens);
	}

	const FString Override = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVANIX_MAX_OUTPUT_TOKENS"));
	if (!Override.IsEmpty())
	{
		const int32 Fixed = ParseOutputLimit(Override);
		// A positive override replaces the adaptive budget and the thinking floor alike; 0 or
		// below leaves the adaptive budget in place.
		if (Fixed >= 1)
		{
			Budget = Fixed;
		}
		else if (!bOutputLimitWarned)
		{
			// A limit of 0 or below would only have the model service refuse every later request.
			bOutputLimitWarned = true;
			UE_LOG(LogSorvanixAgent, Warning, TEXT("SORVANIX_MAX_OUTPUT_TOKENS='%s' is not a positive number; ignored"), *Override);
		}
	}
	if (Budget != Config.MaxTokens)
	{
		UE_LOG(LogSorvanixAgent, Log, TEXT("Adaptive max_tokens: %d -> %d"), Config.MaxTokens, Budget);
		// Written to the agent's config, so the next request and later turns use it until this
		// runs again.
		Config.MaxTokens = Budget;
	}
}
