#include "Providers/OpenAIResponsesSSEParser.h"

#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Providers/SorvanixStreamJson.h"

DEFINE_LOG_CATEGORY(LogSorvanixOpenAIStream);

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

	static EOpenAIStreamEvent Classify(const FString& Name)
	{
		struct FRow
		{
			const TCHAR* Name;
			EOpenAIStreamEvent Event;
		};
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
		FlushTextBlock();
		return false;
	}
	FString Delta;
	if (!ReadString(Data, TEXT("delta"), Delta))
	{
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: response.output_text.delta missing 'delta' field \u2014 skipping"));
		return false;
	}
	if (TextItemId.IsEmpty())
	{
		TextItemId = StringOrEmpty(Data, TEXT("item_id"));
	}
	TextBuffer += Delta;
	OutTextDelta = MoveTemp(Delta);
	return true;
}

void FOpenAIStreamState::ProcessOutputItemEvent(EOpenAIStreamEvent Event, const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	switch (Event)
	{
	case EOpenAIStreamEvent::ItemAdded:
		BeginOutputItem(Data);
		break;
	case EOpenAIStreamEvent::ArgumentsDelta:
	{
		FString Delta;
		if (ReadString(Data, TEXT("delta"), Delta))
		{
			ArgumentsBuffer += Delta;
		}
		else
		{
			UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: function_call_arguments.delta missing 'delta' \u2014 skipping"));
		}
		break;
	}
	case EOpenAIStreamEvent::ArgumentsDone:
		bArgumentsDone |= ReadString(Data, TEXT("arguments"), ArgumentsBuffer);
		break;
	case EOpenAIStreamEvent::ItemDone:
		EndOutputItem(Data);
		break;
	default:
		break;
	}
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
	// Output items follow one another: a new one means that every earlier one has ended.
	FinishOpenItems();
	if (StringOrEmpty(Item, TEXT("type")).Equals(TEXT("function_call"), ESearchCase::IgnoreCase))
	{
		ReadString(Item, TEXT("id"), PendingItemId);
		ReadString(Item, TEXT("call_id"), PendingCallId);
		ReadString(Item, TEXT("name"), PendingToolName);
		ArgumentsBuffer.Reset();
		bArgumentsDone = false;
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
		FinishFunctionCall(Item);
	}
	else if (ItemType.Equals(TEXT("message"), ESearchCase::IgnoreCase))
	{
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
	default:
		bStreamFailed = true;
		ReadTerminalError(Data);
		StopReason = TEXT("end_turn");
		// The message may echo a key: scrubbed whole, before it is cut for the log.
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: terminal error event '%s' (code='%s'): %s"), *EventType,
			*Scrubbed(StreamErrorCode), StreamErrorMessage.IsEmpty() ? TEXT("<no message>") : *Scrubbed(StreamErrorMessage).Left(300));
		break;
	}
	bStreamComplete = true;
}

void FOpenAIStreamState::ProcessReasoningEvent(EOpenAIStreamEvent Event, const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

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
	ReadString(Data, TEXT("text"), ReasoningBuffer);
	FlushReasoningBlock();
}

void FOpenAIStreamState::FlushReasoningBlock()
{
	if (OnThinking && !ReasoningBuffer.IsEmpty())
	{
		OnThinking(ReasoningBuffer);
	}
	TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
	Block->SetStringField(TEXT("type"), TEXT("thinking"));
	Block->SetStringField(TEXT("thinking"), ReasoningBuffer);
	Content.Add(MakeShared<FJsonValueObject>(Block));
	ReasoningBuffer.Reset();
}

void FOpenAIStreamState::ProcessRefusalEvent(EOpenAIStreamEvent Event, const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	if (Event == EOpenAIStreamEvent::RefusalDone)
	{
		ReadString(Data, TEXT("refusal"), RefusalText);
		return;
	}
	FString Delta;
	if (ReadString(Data, TEXT("delta"), Delta))
	{
		RefusalText += Delta;
	}
}

void FOpenAIStreamState::FinishFunctionCall(const TSharedPtr<FJsonObject>& Item)
{
	using namespace OpenAIResponsesSSE;

	const FString CallId = StringOrEmpty(Item, TEXT("call_id"));
	const FString Name = StringOrEmpty(Item, TEXT("name"));
	FString Arguments = StringOrEmpty(Item, TEXT("arguments"));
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
	if (Arguments.IsEmpty() && !ArgumentsBuffer.IsEmpty())
	{
		Arguments = ArgumentsBuffer;
	}
	EmitToolUse(CallId, Name, Arguments);
}

void FOpenAIStreamState::FlushTextBlock()
{
	if (!TextBuffer.IsEmpty())
	{
		TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("text"));
		Block->SetStringField(TEXT("text"), TextBuffer);
		Content.Add(MakeShared<FJsonValueObject>(Block));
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
	for (const TSharedPtr<FJsonValue>& Value : *Output)
	{
		const TSharedPtr<FJsonObject> Item = Value.IsValid() && Value->Type == EJson::Object ? Value->AsObject() : nullptr;
		const FString ItemType = StringOrEmpty(Item, TEXT("type"));
		if (ItemType.Equals(TEXT("function_call"), ESearchCase::IgnoreCase))
		{
			const FString CallId = StringOrEmpty(Item, TEXT("call_id"));
			if (!CallId.IsEmpty() && !FinishedIds.Contains(CallId))
			{
				FinishFunctionCall(Item);
			}
			continue;
		}
		// A message whose streamed text is still open ends with the service's own final text of it;
		// text already finished is never added twice.
		const FString Id = StringOrEmpty(Item, TEXT("id"));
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
		if (!Text.IsEmpty())
		{
			TextBuffer = Text;
		}
		TextItemId = Id;
		FlushTextBlock();
	}
}

void FOpenAIStreamState::FinishOpenItems()
{
	if (!ReasoningBuffer.IsEmpty())
	{
		FlushReasoningBlock();
	}
	FlushTextBlock();
	FinishPendingCall();
}

void FOpenAIStreamState::FinishPendingCall()
{
	if (PendingCallId.IsEmpty() || PendingToolName.IsEmpty())
	{
		return;
	}
	// Arguments that form a JSON object, or that the service called complete, arrived whole.
	TSharedPtr<FJsonObject> Parsed;
	const bool bWhole = bArgumentsDone
		|| (FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(ArgumentsBuffer), Parsed) && Parsed.IsValid());
	if (!bWhole)
	{
		UE_LOG(LogSorvanixOpenAIStream, Warning, TEXT("FOpenAIStreamState: function call '%s' (%s) ended before its arguments were complete \u2014 not run"),
			*PendingToolName, *PendingCallId);
	}
	EmitToolUse(PendingCallId, PendingToolName, ArgumentsBuffer, !bWhole);
}

void FOpenAIStreamState::EmitToolUse(const FString& CallId, const FString& Name, const FString& Arguments, bool bCutOff)
{
	TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
	Block->SetStringField(TEXT("type"), TEXT("tool_use"));
	Block->SetStringField(TEXT("id"), CallId);
	Block->SetStringField(TEXT("name"), Name);

	TSharedPtr<FJsonObject> Input;
	if (!Arguments.IsEmpty() && !bCutOff)
	{
		TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Arguments);
		if (!FJsonSerializer::Deserialize(Reader, Input) || !Input.IsValid())
		{
			Input.Reset();
			UE_LOG(LogSorvanixOpenAIStream, Warning,
				TEXT("FOpenAIStreamState: failed to parse function_call arguments as JSON \u2014 using empty input. args='%s'"), *Scrubbed(Arguments).Left(200));
		}
	}
	Block->SetObjectField(TEXT("input"), Input.IsValid() ? Input : MakeShared<FJsonObject>());
	if (bCutOff || (!Arguments.IsEmpty() && !Input.IsValid()))
	{
		Block->SetStringField(SorvanixReplyFields::UnparsedInput, Arguments);
	}
	if (bCutOff)
	{
		Block->SetBoolField(SorvanixReplyFields::CutOff, true);
	}
	Content.Add(MakeShared<FJsonValueObject>(Block));
	bSawToolUse = true;
	FinishedIds.Add(CallId);

	PendingItemId.Reset();
	PendingCallId.Reset();
	PendingToolName.Reset();
	ArgumentsBuffer.Reset();
	bArgumentsDone = false;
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
	ReadCount(ReadObject(Usage, TEXT("input_tokens_details")), TEXT("cached_tokens"), UsageCachedTokens);
}

void FOpenAIStreamState::ReadTerminalError(const TSharedPtr<FJsonObject>& Data)
{
	using namespace OpenAIResponsesSSE;

	// response.failed nests it in the response, the live error event under "error", the documented one not at all.
	ReadErrorObject(ReadObject(ReadObject(Data, TEXT("response")), TEXT("error")), true);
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
	Usage->SetNumberField(TEXT("cache_creation_input_tokens"), 0);
	Reply->SetObjectField(TEXT("usage"), Usage);
	return Reply;
}

bool FOpenAIStreamState::HasStreamError(FString& OutErrorMessage, FString& OutErrorCode) const
{
	if (bStreamFailed)
	{
		OutErrorMessage = StreamErrorMessage;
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
