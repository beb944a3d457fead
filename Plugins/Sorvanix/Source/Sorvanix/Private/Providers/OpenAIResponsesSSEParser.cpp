/*
 * Turns a stream of Responses events into one reply built of text, thinking and tool_use blocks,
 * plus a stop reason and usage counts. ProcessEvent classifies each event by name and routes it to
 * the text, output-item, reasoning, refusal or closing handlers. These handlers share a buffer for
 * the open text, a buffer for the open reasoning, a list of open function calls, and a set of
 * finished ids that keeps any item from being emitted twice. Blocks are placed by the service's
 * output index, not by arrival order. A completed or incomplete event finishes whatever is still
 * open, using the response's own output list first; BuildResponse and HasStreamError are read
 * afterwards.
 */
#include "Providers/OpenAIResponsesSSEParser.h"

#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Providers/SorvanixStreamJson.h"

DEFINE_LOG_CATEGORY(LogSorvanixOpenAIStream);

// insufficient_quota in either the type or the code wins outright. Otherwise the code is returned,
// or the type when the code is empty: type T with code C gives C, and type T with no code gives T.
FString OpenAIErrorWords::DecisiveErrorType(const FString& Type, const FString& Code)
{
	static const TCHAR* const OutOfCredit = TEXT("insufficient_quota");
	if (Type.Equals(OutOfCredit, ESearchCase::IgnoreCase) || Code.Equals(OutOfCredit, ESearchCase::IgnoreCase))
	{
		return OutOfCredit;
	}
	return Code.IsEmpty() ? Type : Code;
}

/** The events of the stream the parser acts on. */
enum class EOpenAIStreamEvent : uint8
{
	TextDelta,
	TextDone,
	ItemAdded,
	ArgumentsDelta,
	ArgumentsDone,
	ItemDone,
	Completed,
	Incomplete,
	Failed,
	Error,
	ReasoningDelta,
	ReasoningDone,
	RefusalDelta,
	RefusalDone,
	// Any name missing from the Classify table is logged and ignored.
	Unhandled,
};

namespace OpenAIResponsesSSE
{
	/** A string member; objects, arrays and null read as absent. */
	static bool ReadString(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key, FString& OutValue)
	{
		if (!Object.IsValid())
		{
			return false;
		}
		const TSharedPtr<FJsonValue> Value = Object->TryGetField(Key);
		if (!Value.IsValid() || Value->Type == EJson::Object || Value->Type == EJson::Array || Value->Type == EJson::Null)
		{
			return false;
		}
		return Value->TryGetString(OutValue);
	}

	static FString StringOrEmpty(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		FString Value;
		ReadString(Object, Key, Value);
		return Value;
	}

	using SorvanixStreamJson::ReadCount;
	using SorvanixStreamJson::ReadObject;

	/** The event's "output_index": where its item stands in the response's output; INDEX_NONE when absent. */
	static int32 ReadOutputIndex(const TSharedPtr<FJsonObject>& Data)
	{
		int32 Index = INDEX_NONE;
		ReadCount(Data, TEXT("output_index"), Index);
		// An index read as negative is treated like an absent one, so callers test a single
		// sentinel.
		return Index >= 0 ? Index : INDEX_NONE;
	}

	static EOpenAIStreamEvent Classify(const FString& Name)
	{
		struct FRow
		{
			const TCHAR* Name;
			EOpenAIStreamEvent Event;
		};
		// Names are matched without regard to letter case by a linear scan; each name appears once
		// in the table.
		static const FRow Rows[] = {
			{ TEXT("response.output_text.delta"), EOpenAIStreamEvent::TextDelta },
			{ TEXT("response.output_text.done"), EOpenAIStreamEvent::TextDone },
			{ TEXT("response.output_item.added"), EOpenAIStreamEvent::ItemAdded },
			{ TEXT("response.function_call_arguments.delta"), EOpenAIStreamEvent::ArgumentsDelta },
			{ TEXT("response.function_call_arguments.done"), EOpenAIStreamEvent::ArgumentsDone },
			{ TEXT("response.output_item.done"), EOpenAIStreamEvent::ItemDone },
			{ TEXT("response.completed"), EOpenAIStreamEvent::Completed },
			{ TEXT("response.incomplete"), EOpenAIStreamEvent::Incomplete },
			{ TEXT("response.failed"), EOpenAIStreamEvent::Failed },
			{ TEXT("error"), EOpenAIStreamEvent::Error },
			{ TEXT("response.reasoning_summary_text.delta"), EOpenAIStreamEvent::ReasoningDelta },
			{ TEXT("response.reasoning_summary_text.done"), EOpenAIStreamEvent::ReasoningDone },
			{ TEXT("response.refusal.delta"), EOpenAIStreamEvent::RefusalDelta },
			{ TEXT("response.refusal.done"), EOpenAIStreamEvent::RefusalDone },
		};
		for (const FRow& Row : Rows)
		{
			if (Name.Equals(Row.Name, ESearchCase::IgnoreCase))
			{
				return Row.Event;
			}
		}
		return EOpenAIStreamEvent::Unhandled;
	}
}

bool FOpenAIStreamState::ProcessEvent(const FString& EventType, const TSharedPtr<FJsonObject>& Data, FString& OutTextDelta)
{
	using namespace OpenAIResponsesSSE;

	OutTextDelta.Reset();
	if (!Data.IsValid())
	{
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState::ProcessEvent: null Data for event '%s' \u2014 skipping"), *EventType);
		return false;
	}

	const EOpenAIStreamEvent Event = Classify(EventType);
	switch (Event)
	{
	case EOpenAIStreamEvent::TextDelta:
	case EOpenAIStreamEvent::TextDone:
		// Only a text delta returns true, which tells the caller that OutTextDelta holds text to
		// show.
		return ProcessTextEvent(Event, Data, OutTextDelta);
	case EOpenAIStreamEvent::ItemAdded:
	case EOpenAIStreamEvent::ArgumentsDelta:
	case EOpenAIStreamEvent::ArgumentsDone:
	case EOpenAIStreamEvent::ItemDone:
		ProcessOutputItemEvent(Event, Data);
		break;
	case EOpenAIStreamEvent::Completed:
	case EOpenAIStreamEvent::Incomplete:
	case EOpenAIStreamEvent::Failed:
	case EOpenAIStreamEvent::Error:
		ProcessClosingEvent(Event, EventType, Data);
		break;
	case EOpenAIStreamEvent::ReasoningDelta:
	case EOpenAIStreamEvent::ReasoningDone:
		ProcessReasoningEvent(Event, Data);
		break;
	case EOpenAIStreamEvent::RefusalDelta:
	case EOpenAIStreamEvent::RefusalDone:
		ProcessRefusalEvent(Event, Data);
		break;
	case EOpenAIStreamEvent::Unhandled:
		UE_LOG(LogSorvanixOpenAIStream, Log, TEXT("FOpenAIStreamState: unhandled event type '%s' \u2014 skipping"), *EventType);
		break;
	}
	return false;
}

bool FOpenAIStreamState::ProcessTextEvent(EOpenAIStreamEvent Event, const TSharedPtr<FJsonObject>& Data, FString& OutTextDelta)
{
	using namespace OpenAIResponsesSSE;

	if (Event == EOpenAIStreamEvent::TextDone)
	{
		// A text done closes the buffered run without reading the done event's own text.
		FlushTextBlock();
		return false;
	}
	FString Delta;
	if (!ReadString(Data, TEXT("delta"), Delta))
	{
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: response.output_text.delta missing 'delta' field \u2014 skipping"));
		return false;
	}
	// The first delta of a run fixes its item id and output index; later deltas leave them alone
	// until FlushTextBlock resets both.
	if (TextItemId.IsEmpty())
	{
		TextItemId = StringOrEmpty(Data, TEXT("item_id"));
	}
	if (TextOutputIndex == INDEX_NONE)
	{
		TextOutputIndex = ReadOutputIndex(Data);
	}
	TextBuffer += Delta;
	OutTextDelta = MoveTemp(Delta);
	return true;
}

void FOpenAIStreamState::ProcessOutputItemEvent(EOpenAIStreamEvent Event, const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	if (Event == EOpenAIStreamEvent::ItemAdded)
	{
		BeginOutputItem(Data);
		return;
	}
	if (Event == EOpenAIStreamEvent::ItemDone)
	{
		EndOutputItem(Data);
		return;
	}
	FString Arguments;
	// A delta carries one piece under "delta", while a done carries the whole text under
	// "arguments", which replaces the pieces and marks them complete.
	const bool bHasArguments = ReadString(Data, Event == EOpenAIStreamEvent::ArgumentsDelta ? TEXT("delta") : TEXT("arguments"), Arguments);
	if (!bHasArguments && Event == EOpenAIStreamEvent::ArgumentsDelta)
	{
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: function_call_arguments.delta missing 'delta' \u2014 skipping"));
		return;
	}
	// An arguments done with no arguments string changes nothing.
	if (!bHasArguments)
	{
		return;
	}
	int32 Found = FindOpenCall(Data);
	if (Found == INDEX_NONE)
	{
		// Arguments of a call whose added event never came: kept for its done, which names the call.
		FOpenCall Call;
		Call.OutputIndex = ReadOutputIndex(Data);
		Call.ItemId = StringOrEmpty(Data, TEXT("item_id"));
		Found = OpenCalls.Add(MoveTemp(Call));
	}
	FOpenCall& Call = OpenCalls[Found];
	if (Event == EOpenAIStreamEvent::ArgumentsDelta)
	{
		Call.Arguments += Arguments;
	}
	else
	{
		Call.Arguments = MoveTemp(Arguments);
		Call.bArgumentsDone = true;
	}
}

int32 FOpenAIStreamState::FindOpenCall(const TSharedPtr<FJsonObject>& Data) const
{
	using namespace OpenAIResponsesSSE;

	// FindOpenCall matches by output index first, then by item id or call id. When the event has
	// an item object, the ids come from it; otherwise item_id is read from the event itself and no
	// call id is available.
	const int32 OutputIndex = ReadOutputIndex(Data);
	const TSharedPtr<FJsonObject> Item = ReadObject(Data, TEXT("item"));
	const FString ItemId = Item.IsValid() ? StringOrEmpty(Item, TEXT("id")) : StringOrEmpty(Data, TEXT("item_id"));
	const FString CallId = StringOrEmpty(Item, TEXT("call_id"));
	const int32 ByIndex = OpenCalls.IndexOfByPredicate([OutputIndex](const FOpenCall& Call) { return OutputIndex != INDEX_NONE && Call.OutputIndex == OutputIndex; });
	if (ByIndex != INDEX_NONE)
	{
		return ByIndex;
	}
	const int32 ById = OpenCalls.IndexOfByPredicate([&](const FOpenCall& Call)
	{
		return (!ItemId.IsEmpty() && Call.ItemId.Equals(ItemId, ESearchCase::CaseSensitive)) || (!CallId.IsEmpty() && Call.CallId.Equals(CallId, ESearchCase::CaseSensitive));
	});
	if (ById != INDEX_NONE)
	{
		return ById;
	}
	// An event that names no item belongs to the call added last.
	const bool bNamesNothing = OutputIndex == INDEX_NONE && ItemId.IsEmpty() && CallId.IsEmpty();
	// For example, with two calls open, an event carrying no index and no ids goes to the second
	// one.
	return bNamesNothing && OpenCalls.Num() > 0 ? OpenCalls.Num() - 1 : INDEX_NONE;
}

void FOpenAIStreamState::BeginOutputItem(const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	const TSharedPtr<FJsonObject> Item = ReadObject(Data, TEXT("item"));
	if (!Item.IsValid())
	{
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: response.output_item.added missing 'item' \u2014 skipping"));
		return;
	}
	// Text and reasoning come one item after another: a new item means they have ended. Calls may
	// overlap (a second added before the first's done): each stays open until its own done.
	FinishOpenTextAndReasoning();
	// Only function_call items open a call entry here. Message and reasoning items start nothing,
	// because their text arrives through delta events.
	if (StringOrEmpty(Item, TEXT("type")).Equals(TEXT("function_call"), ESearchCase::IgnoreCase))
	{
		FOpenCall Call;
		Call.OutputIndex = ReadOutputIndex(Data);
		ReadString(Item, TEXT("id"), Call.ItemId);
		ReadString(Item, TEXT("call_id"), Call.CallId);
		ReadString(Item, TEXT("name"), Call.Name);
		OpenCalls.Add(MoveTemp(Call));
	}
}

void FOpenAIStreamState::EndOutputItem(const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	const TSharedPtr<FJsonObject> Item = ReadObject(Data, TEXT("item"));
	if (!Item.IsValid())
	{
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: response.output_item.done missing 'item' \u2014 skipping"));
		return;
	}
	const FString ItemType = StringOrEmpty(Item, TEXT("type"));
	if (ItemType.Equals(TEXT("function_call"), ESearchCase::IgnoreCase))
	{
		FinishFunctionCall(Item, ReadOutputIndex(Data));
	}
	else if (ItemType.Equals(TEXT("message"), ESearchCase::IgnoreCase))
	{
		// The message's id is recorded so that FinishFromOutput will not add its text a second
		// time.
		FlushTextBlock();
		const FString Id = StringOrEmpty(Item, TEXT("id"));
		if (!Id.IsEmpty())
		{
			FinishedIds.Add(Id);
		}
	}
}

void FOpenAIStreamState::ProcessClosingEvent(EOpenAIStreamEvent Event, const FString& EventType, const TSharedPtr<FJsonObject>& Data)
{
	switch (Event)
	{
	case EOpenAIStreamEvent::Completed:
		// What the user already saw is part of the answer, whether or not its items' end events came.
		FinishFromOutput(Data);
		FinishOpenItems();
		ReadUsage(Data);
		break;
	case EOpenAIStreamEvent::Incomplete:
		FinishFromOutput(Data);
		FinishOpenItems();
		ReadUsage(Data);
		ReadIncompleteReason(Data);
		break;
	case EOpenAIStreamEvent::Failed:
	case EOpenAIStreamEvent::Error:
	// Both failure kinds set a stop reason, so BuildResponse does not fall back on tool_use or
	// refusal.
	default:
		bStreamFailed = true;
		ReadTerminalError(Data);
		StopReason = TEXT("end_turn");
		// The message may echo a key: its head is scrubbed as the whole message would be, then logged.
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: terminal error event '%s' (code='%s'): %s"), *EventType,
			*Scrubbed(StreamErrorCode), StreamErrorMessage.IsEmpty() ? TEXT("<no message>") : *Scrubbed(StreamErrorMessage, 300));
		break;
	}
	// This is set for every closing kind, including failure. HasStreamError checks bStreamFailed
	// first, so a failed stream reports its error rather than a cut-off stream.
	bStreamComplete = true;
}

void FOpenAIStreamState::ProcessReasoningEvent(EOpenAIStreamEvent Event, const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	// The first reasoning event of a run fixes where its block will be placed.
	if (ReasoningOutputIndex == INDEX_NONE)
	{
		ReasoningOutputIndex = ReadOutputIndex(Data);
	}
	if (Event == EOpenAIStreamEvent::ReasoningDelta)
	{
		FString Delta;
		if (ReadString(Data, TEXT("delta"), Delta))
		{
			ReasoningBuffer += Delta;
			if (OnThinkingDelta && !Delta.IsEmpty())
			{
				OnThinkingDelta(Delta);
			}
		}
		return;
	}
	// A done's "text" replaces the streamed pieces when it is present; otherwise the buffered
	// pieces stand.
	ReadString(Data, TEXT("text"), ReasoningBuffer);
	FlushReasoningBlock();
}

void FOpenAIStreamState::FlushReasoningBlock()
{
	if (OnThinking && !ReasoningBuffer.IsEmpty())
	{
		OnThinking(ReasoningBuffer);
	}
	// Unlike the text flush, this adds a block even when the buffer is empty.
	TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
	Block->SetStringField(TEXT("type"), TEXT("thinking"));
	Block->SetStringField(TEXT("thinking"), ReasoningBuffer);
	AddBlock(Block, ReasoningOutputIndex);
	ReasoningBuffer.Reset();
	ReasoningOutputIndex = INDEX_NONE;
}

void FOpenAIStreamState::ProcessRefusalEvent(EOpenAIStreamEvent Event, const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	if (Event == EOpenAIStreamEvent::RefusalDone)
	{
		// A refusal done replaces the accumulated pieces with the full text when it carries one.
		ReadString(Data, TEXT("refusal"), RefusalText);
		return;
	}
	FString Delta;
	if (ReadString(Data, TEXT("delta"), Delta))
	{
		RefusalText += Delta;
	}
}

void FOpenAIStreamState::FinishFunctionCall(const TSharedPtr<FJsonObject>& Item, int32 OutputIndex)
{
	using namespace OpenAIResponsesSSE;

	// A wrapper event is built so that FindOpenCall matches this item by index and ids exactly as
	// it matches live events.
	TSharedPtr<FJsonObject> Event = MakeShared<FJsonObject>();
	Event->SetObjectField(TEXT("item"), Item);
	if (OutputIndex != INDEX_NONE)
	{
		Event->SetNumberField(TEXT("output_index"), OutputIndex);
	}
	const int32 Open = FindOpenCall(Event);
	// The call is copied because RemoveAt below would leave a reference dangling.
	FOpenCall Call = Open != INDEX_NONE ? OpenCalls[Open] : FOpenCall();
	// The done item names the call; what its added event said stands in where the item is silent.
	FString CallId = StringOrEmpty(Item, TEXT("call_id"));
	FString Name = StringOrEmpty(Item, TEXT("name"));
	FString Arguments = StringOrEmpty(Item, TEXT("arguments"));
	CallId = CallId.IsEmpty() ? Call.CallId : CallId;
	Name = Name.IsEmpty() ? Call.Name : Name;
	if (CallId.IsEmpty())
	{
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: output_item.done function_call missing call_id \u2014 skipping"));
		return;
	}
	if (Name.IsEmpty())
	{
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: output_item.done function_call missing name \u2014 skipping"));
		return;
	}
	// The call leaves the open list only once both its id and its name are known. A call skipped
	// above stays open, and FinishOpenItems reaches it again later.
	if (Open != INDEX_NONE)
	{
		OpenCalls.RemoveAt(Open);
	}
	// An item finished once (its done repeated, or listed again in the completed output) runs once;
	// two items under one call id are two calls.
	const FString ItemId = StringOrEmpty(Item, TEXT("id"));
	const FString ItemKey = ItemId.IsEmpty() ? CallId : ItemId;
	if (FinishedIds.Contains(ItemKey))
	{
		return;
	}
	FinishedIds.Add(ItemKey);
	// The item's own arguments are preferred, and the streamed pieces are used only when the item
	// carries none.
	if (Arguments.IsEmpty() && !Call.Arguments.IsEmpty())
	{
		Arguments = Call.Arguments;
	}
	EmitToolUse(CallId, Name, Arguments, OutputIndex != INDEX_NONE ? OutputIndex : Call.OutputIndex);
}

void FOpenAIStreamState::FlushTextBlock()
{
	// An empty buffer adds no block, but the id and index are still reset so the next run starts
	// fresh.
	if (!TextBuffer.IsEmpty())
	{
		TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("text"));
		Block->SetStringField(TEXT("text"), TextBuffer);
		AddBlock(Block, TextOutputIndex);
		if (!TextItemId.IsEmpty())
		{
			FinishedIds.Add(TextItemId);
		}
		if (OnTextEnd)
		{
			OnTextEnd();
		}
	}
	TextBuffer.Reset();
	TextItemId.Reset();
	TextOutputIndex = INDEX_NONE;
}

void FOpenAIStreamState::AddBlock(const TSharedPtr<FJsonObject>& Block, int32 OutputIndex)
{
	int32 At = Content.Num();
	// AddBlock is an insertion step that walks back past blocks with a larger known index and
	// stops at any block without one. Example: for content indexes [0,2], adding index 1 stops at
	// position 1, giving [0,1,2]. A block with no index is always appended. Content and
	// ContentOutputIndex stay parallel.
	while (OutputIndex != INDEX_NONE && At > 0 && ContentOutputIndex[At - 1] != INDEX_NONE && ContentOutputIndex[At - 1] > OutputIndex)
	{
		--At;
	}
	Content.Insert(MakeShared<FJsonValueObject>(Block), At);
	ContentOutputIndex.Insert(OutputIndex, At);
}

void FOpenAIStreamState::FinishFromOutput(const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	const TSharedPtr<FJsonObject> Response = ReadObject(Data, TEXT("response"));
	const TArray<TSharedPtr<FJsonValue>>* Output = nullptr;
	if (!Response.IsValid() || !Response->TryGetArrayField(TEXT("output"), Output) || !Output)
	{
		return;
	}
	// Here an item's position in the list serves as its output index.
	for (int32 Position = 0; Position < Output->Num(); ++Position)
	{
		const TSharedPtr<FJsonValue>& Value = (*Output)[Position];
		const TSharedPtr<FJsonObject> Item = Value.IsValid() && Value->Type == EJson::Object ? Value->AsObject() : nullptr;
		const FString ItemType = StringOrEmpty(Item, TEXT("type"));
		if (ItemType.Equals(TEXT("function_call"), ESearchCase::IgnoreCase))
		{
			const FString CallId = StringOrEmpty(Item, TEXT("call_id"));
			const FString ItemId = StringOrEmpty(Item, TEXT("id"));
			// The finished key mirrors the one FinishFunctionCall uses: the item id, or the call
			// id when the item has no id.
			if (!CallId.IsEmpty() && !FinishedIds.Contains(ItemId.IsEmpty() ? CallId : ItemId))
			{
				FinishFunctionCall(Item, Position);
			}
			continue;
		}
		// A message whose streamed text is still open ends with the service's own final text of it;
		// text already finished is never added twice.
		const FString Id = StringOrEmpty(Item, TEXT("id"));
		// Only a message whose text is still open qualifies, and it must be that open text's own
		// item, or the open text must have no id yet.
		if (!ItemType.Equals(TEXT("message"), ESearchCase::IgnoreCase) || FinishedIds.Contains(Id) || TextBuffer.IsEmpty()
			|| (!TextItemId.IsEmpty() && TextItemId != Id))
		{
			continue;
		}
		FString Text;
		const TArray<TSharedPtr<FJsonValue>>* Parts = nullptr;
		if (Item->TryGetArrayField(TEXT("content"), Parts) && Parts)
		{
			for (const TSharedPtr<FJsonValue>& Part : *Parts)
			{
				const TSharedPtr<FJsonObject> PartObject = Part.IsValid() && Part->Type == EJson::Object ? Part->AsObject() : nullptr;
				if (StringOrEmpty(PartObject, TEXT("type")).Equals(TEXT("output_text"), ESearchCase::IgnoreCase))
				{
					Text += StringOrEmpty(PartObject, TEXT("text"));
				}
			}
		}
		// The service's joined output_text parts replace the streamed text. If there are none, the
		// streamed text is kept.
		if (!Text.IsEmpty())
		{
			TextBuffer = Text;
		}
		TextItemId = Id;
		TextOutputIndex = Position;
		FlushTextBlock();
	}
}

void FOpenAIStreamState::FinishOpenItems()
{
	FinishOpenTextAndReasoning();
	// The list is taken out first, so the member is empty while the calls are finished.
	TArray<FOpenCall> Calls = MoveTemp(OpenCalls);
	OpenCalls.Reset();
	for (const FOpenCall& Call : Calls)
	{
		FinishOpenCall(Call);
	}
}

void FOpenAIStreamState::FinishOpenTextAndReasoning()
{
	if (!ReasoningBuffer.IsEmpty())
	{
		FlushReasoningBlock();
	}
	FlushTextBlock();
}

void FOpenAIStreamState::FinishOpenCall(const FOpenCall& Call)
{
	const FString ItemKey = Call.ItemId.IsEmpty() ? Call.CallId : Call.ItemId;
	// Calls missing an id or a name are dropped, and calls already finished are skipped.
	if (Call.CallId.IsEmpty() || Call.Name.IsEmpty() || FinishedIds.Contains(ItemKey))
	{
		return;
	}
	FinishedIds.Add(ItemKey);
	// Arguments that form a JSON object, or that the service called complete, arrived whole.
	TSharedPtr<FJsonObject> Parsed;
	// For example, streamed arguments of {"a":1 with no arguments done fail to parse, so the call
	// is emitted as cut off and is never run.
	const bool bWhole = Call.bArgumentsDone
		|| (FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Call.Arguments), Parsed) && Parsed.IsValid());
	if (!bWhole)
	{
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: function call '%s' (%s) ended before its arguments were complete \u2014 not run"),
			*Call.Name, *Call.CallId);
	}
	EmitToolUse(Call.CallId, Call.Name, Call.Arguments, Call.OutputIndex, !bWhole);
}

void FOpenAIStreamState::EmitToolUse(const FString& CallId, const FString& Name, const FString& Arguments, int32 OutputIndex, bool bCutOff)
{
	TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
	Block->SetStringField(TEXT("type"), TEXT("tool_use"));
	Block->SetStringField(TEXT("id"), CallId);
	Block->SetStringField(TEXT("name"), Name);

	TSharedPtr<FJsonObject> Input;
	// Cut-off arguments are never parsed, so the block's input stays an empty object.
	if (!Arguments.IsEmpty() && !bCutOff)
	{
		TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Arguments);
		if (!FJsonSerializer::Deserialize(Reader, Input) || !Input.IsValid())
		{
			Input.Reset();
			UE_LOG(LogSorvanixOpenAIStream, Warning,
				TEXT("FOpenAIStreamState: failed to parse function_call arguments as JSON \u2014 using empty input. args='%s'"), *Scrubbed(Arguments, 200));
		}
	}
	Block->SetObjectField(TEXT("input"), Input.IsValid() ? Input : MakeShared<FJsonObject>());
	// The raw text is kept both for arguments that were cut and for arguments that did not parse.
	if (bCutOff || (!Arguments.IsEmpty() && !Input.IsValid()))
	{
		Block->SetStringField(SorvanixReplyFields::UnparsedInput, Arguments);
	}
	if (bCutOff)
	{
		Block->SetBoolField(SorvanixReplyFields::CutOff, true);
	}
	AddBlock(Block, OutputIndex);
	bSawToolUse = true;
	// The call id is also recorded, so a later finish keyed by this call id is skipped.
	FinishedIds.Add(CallId);
}

void FOpenAIStreamState::ReadUsage(const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	const TSharedPtr<FJsonObject> Usage = ReadObject(ReadObject(Data, TEXT("response")), TEXT("usage"));
	if (!Usage.IsValid())
	{
		return;
	}
	ReadCount(Usage, TEXT("input_tokens"), UsageInputTokens);
	ReadCount(Usage, TEXT("output_tokens"), UsageOutputTokens);
	// The cached count is read from the nested details object; it stays unchanged when that object
	// is absent.
	ReadCount(ReadObject(Usage, TEXT("input_tokens_details")), TEXT("cached_tokens"), UsageCachedTokens);
}

void FOpenAIStreamState::ReadTerminalError(const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	// response.failed nests it in the response, the live error event under "error", the documented one not at all.
	ReadErrorObject(ReadObject(ReadObject(Data, TEXT("response")), TEXT("error")), true);
	// Each later source is tried only while no message has been found. A source without a message
	// can still have set the code, so the code and the message may come from different sources.
	if (StreamErrorMessage.IsEmpty())
	{
		ReadErrorObject(ReadObject(Data, TEXT("error")), true);
	}
	if (StreamErrorMessage.IsEmpty())
	{
		ReadErrorObject(Data, false);
	}
}

void FOpenAIStreamState::ReadIncompleteReason(const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	// Only a length cut is worth continuing; a filtered reply ends the turn.
	const FString Reason = StringOrEmpty(ReadObject(ReadObject(Data, TEXT("response")), TEXT("incomplete_details")), TEXT("reason"));
	// Any other reason, including an empty one, becomes max_tokens.
	StopReason = Reason.Equals(TEXT("content_filter"), ESearchCase::IgnoreCase) ? TEXT("content_filter") : TEXT("max_tokens");
}

void FOpenAIStreamState::ReadErrorObject(const TSharedPtr<FJsonObject>& Error, bool bNested)
{
	using namespace OpenAIResponsesSSE;

	if (!Error.IsValid())
	{
		return;
	}
	FString Message;
	if (ReadString(Error, TEXT("message"), Message) && !Message.IsEmpty())
	{
		StreamErrorMessage = Message;
	}
	FString Code;
	if (ReadString(Error, TEXT("code"), Code) && !Code.IsEmpty())
	{
		StreamErrorCode = Code;
	}
	FString Type;
	// Only nested error objects supply a type; the event's own top-level type member is never read
	// as one.
	if (bNested && ReadString(Error, TEXT("type"), Type) && !Type.IsEmpty())
	{
		StreamErrorType = Type;
	}
}

TSharedPtr<FJsonObject> FOpenAIStreamState::BuildResponse()
{
	TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetArrayField(TEXT("content"), Content);
	FString Stop = StopReason;
	if (Stop.IsEmpty())
	{
		// This fallback applies only when nothing set a stop reason, as after a completed event.
		// Its precedence is refusal, then tool_use, then end_turn.
		Stop = !RefusalText.IsEmpty() ? TEXT("refusal") : bSawToolUse ? TEXT("tool_use") : TEXT("end_turn");
	}
	Reply->SetStringField(TEXT("stop_reason"), Stop);
	if (!RefusalText.IsEmpty())
	{
		Reply->SetStringField(TEXT("refusal"), RefusalText);
	}
	TSharedPtr<FJsonObject> Usage = MakeShared<FJsonObject>();
	Usage->SetNumberField(TEXT("input_tokens"), UsageInputTokens);
	Usage->SetNumberField(TEXT("output_tokens"), UsageOutputTokens);
	Usage->SetNumberField(TEXT("cache_read_input_tokens"), UsageCachedTokens);
	// The stream reports no cache-creation count, so zero is sent.
	Usage->SetNumberField(TEXT("cache_creation_input_tokens"), 0);
	Reply->SetObjectField(TEXT("usage"), Usage);
	return Reply;
}

bool FOpenAIStreamState::HasStreamError(FString& OutErrorMessage, FString& OutErrorCode) const
{
	if (bStreamFailed)
	{
		OutErrorMessage = StreamErrorMessage;
		// The code returned is the decisive one, so a quota failure is reported as such whichever
		// field carried it.
		OutErrorCode = OpenAIErrorWords::DecisiveErrorType(StreamErrorType, StreamErrorCode);
		return true;
	}
	if (!bStreamComplete)
	{
		OutErrorMessage = TEXT("The model provider's reply ended before it was complete");
		OutErrorCode = TEXT("stream_error");
		return true;
	}
	return false;
}
