#include "Providers/AnthropicSSEParser.h"

#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Providers/SorvanixStreamJson.h"

namespace AnthropicSSE
{
	static FString ReadString(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		FString Value;
		if (Object.IsValid())
		{
			Object->TryGetStringField(Key, Value);
		}
		return Value;
	}

	using SorvanixStreamJson::ReadCount;
	using SorvanixStreamJson::ReadObject;
}

void FAnthropicStreamState::ResetOpenBlock()
{
	CurrentBlockType.Reset();
	TextBuffer.Reset();
	PartialJson.Reset();
	StartInput.Reset();
	ToolUseId.Reset();
	ToolName.Reset();
	ThinkingBuffer.Reset();
	Signature.Reset();
	VerbatimBlock.Reset();
}

bool FAnthropicStreamState::ProcessEvent(const FSSEEvent& Event, FString& OutTextDelta)
{
	OutTextDelta.Reset();
	const TSharedPtr<FJsonObject>& Data = Event.Data;
	if (!Data.IsValid())
	{
		return false;
	}
	const FString& Name = Event.EventType;

	if (Name.Equals(TEXT("content_block_delta"), ESearchCase::IgnoreCase))
	{
		return TakeBlockDelta(Data, OutTextDelta);
	}
	if (Name.Equals(TEXT("message_start"), ESearchCase::IgnoreCase))
	{
		TakeUsage(AnthropicSSE::ReadObject(AnthropicSSE::ReadObject(Data, TEXT("message")), TEXT("usage")), false);
	}
	else if (Name.Equals(TEXT("content_block_start"), ESearchCase::IgnoreCase))
	{
		TakeBlockStart(Data);
	}
	else if (Name.Equals(TEXT("content_block_stop"), ESearchCase::IgnoreCase))
	{
		FinishContentBlock();
	}
	else if (Name.Equals(TEXT("message_delta"), ESearchCase::IgnoreCase))
	{
		if (const TSharedPtr<FJsonObject> Delta = AnthropicSSE::ReadObject(Data, TEXT("delta")))
		{
			Delta->TryGetStringField(TEXT("stop_reason"), StopReason);
		}
		// The counts here are the message's totals so far, not increments: present ones replace.
		TakeUsage(AnthropicSSE::ReadObject(Data, TEXT("usage")), true);
	}
	else if (Name.Equals(TEXT("message_stop"), ESearchCase::IgnoreCase))
	{
		// What the user already saw of a block whose stop never came is part of the answer.
		FinishOpenBlock();
		bStreamComplete = true;
	}
	else if (Name.Equals(TEXT("error"), ESearchCase::IgnoreCase))
	{
		// The service gave up after the 200 status line; the reply is not to be trusted.
		bStreamFailed = true;
		const TSharedPtr<FJsonObject> Error = AnthropicSSE::ReadObject(Data, TEXT("error"));
		const TSharedPtr<FJsonObject> Source = Error.IsValid() ? Error : Data;
		StreamErrorCode = AnthropicSSE::ReadString(Source, TEXT("type"));
		StreamErrorMessage = AnthropicSSE::ReadString(Source, TEXT("message"));
	}
	return false;
}

bool FAnthropicStreamState::TakeBlockDelta(const TSharedPtr<FJsonObject>& Data, FString& OutTextDelta)
{
	using namespace AnthropicSSE;
	const TSharedPtr<FJsonObject> Delta = ReadObject(Data, TEXT("delta"));
	if (!Delta.IsValid())
	{
		return false;
	}
	const FString DeltaType = ReadString(Delta, TEXT("type"));
	if (DeltaType.Equals(TEXT("text_delta"), ESearchCase::IgnoreCase))
	{
		EnsureOpenBlock(TEXT("text"));
		OutTextDelta = ReadString(Delta, TEXT("text"));
		TextBuffer += OutTextDelta;
		return true;
	}
	if (DeltaType.Equals(TEXT("input_json_delta"), ESearchCase::IgnoreCase))
	{
		PartialJson += ReadString(Delta, TEXT("partial_json"));
	}
	else if (DeltaType.Equals(TEXT("thinking_delta"), ESearchCase::IgnoreCase))
	{
		EnsureOpenBlock(TEXT("thinking"));
		const FString Piece = ReadString(Delta, TEXT("thinking"));
		ThinkingBuffer += Piece;
		// The service closes a thinking block with an empty piece before its signature: nothing to show.
		if (OnThinkingDelta && !Piece.IsEmpty())
		{
			OnThinkingDelta(Piece);
		}
	}
	else if (DeltaType.Equals(TEXT("signature_delta"), ESearchCase::IgnoreCase))
	{
		Signature = ReadString(Delta, TEXT("signature"));
	}
	return false;
}

void FAnthropicStreamState::TakeBlockStart(const TSharedPtr<FJsonObject>& Data)
{
	using namespace AnthropicSSE;
	// Blocks follow one another: a block still open has ended, whether or not its stop came.
	FinishOpenBlock();
	const TSharedPtr<FJsonObject> Block = ReadObject(Data, TEXT("content_block"));
	if (!Block.IsValid())
	{
		return;
	}
	CurrentBlockType = ReadString(Block, TEXT("type"));
	if (CurrentBlockType.Equals(TEXT("tool_use"), ESearchCase::IgnoreCase))
	{
		ToolUseId = ReadString(Block, TEXT("id"));
		ToolName = ReadString(Block, TEXT("name"));
		// Some services give the whole input here and send no delta after it.
		StartInput = ReadObject(Block, TEXT("input"));
	}
	else if (CurrentBlockType.Equals(TEXT("redacted_thinking"), ESearchCase::IgnoreCase))
	{
		VerbatimBlock = Block;
	}
}

void FAnthropicStreamState::TakeUsage(const TSharedPtr<FJsonObject>& Usage, bool bWithOutput)
{
	using AnthropicSSE::ReadCount;
	if (bWithOutput)
	{
		ReadCount(Usage, TEXT("output_tokens"), UsageOutputTokens);
	}
	ReadCount(Usage, TEXT("input_tokens"), UsageInputTokens);
	ReadCount(Usage, TEXT("cache_read_input_tokens"), UsageCacheReadTokens);
	ReadCount(Usage, TEXT("cache_creation_input_tokens"), UsageCacheCreationTokens);
}

void FAnthropicStreamState::FinishContentBlock()
{
	TSharedPtr<FJsonObject> Block;
	if (CurrentBlockType.Equals(TEXT("text"), ESearchCase::IgnoreCase))
	{
		Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("text"));
		Block->SetStringField(TEXT("text"), TextBuffer);
		if (OnTextEnd)
		{
			OnTextEnd();
		}
	}
	else if (CurrentBlockType.Equals(TEXT("tool_use"), ESearchCase::IgnoreCase))
	{
		Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("tool_use"));
		Block->SetStringField(TEXT("id"), ToolUseId);
		Block->SetStringField(TEXT("name"), ToolName);
		TSharedPtr<FJsonObject> Streamed;
		if (!PartialJson.IsEmpty())
		{
			TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(PartialJson);
			FJsonSerializer::Deserialize(Reader, Streamed);
		}
		// The start's members first, then what the deltas wrote, which wins where both name a member.
		TSharedPtr<FJsonObject> Input = MakeShared<FJsonObject>();
		for (const TSharedPtr<FJsonObject>& Part : { StartInput, Streamed })
		{
			if (Part.IsValid())
			{
				for (const auto& Member : Part->Values)
				{
					Input->SetField(Member.Key, Member.Value);
				}
			}
		}
		Block->SetObjectField(TEXT("input"), Input);
		if (!PartialJson.IsEmpty() && !Streamed.IsValid())
		{
			Block->SetStringField(SorvanixReplyFields::UnparsedInput, PartialJson);
		}
	}
	else if (CurrentBlockType.Equals(TEXT("thinking"), ESearchCase::IgnoreCase))
	{
		Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("thinking"));
		Block->SetStringField(TEXT("thinking"), ThinkingBuffer);
		if (!Signature.IsEmpty())
		{
			Block->SetStringField(TEXT("signature"), Signature);
		}
		if (OnThinking)
		{
			OnThinking(ThinkingBuffer);
		}
	}
	else if (VerbatimBlock.IsValid())
	{
		Block = VerbatimBlock;
	}
	// Blocks of any other kind are left out: an empty object would only confuse the next request.
	if (Block.IsValid())
	{
		Content.Add(MakeShared<FJsonValueObject>(Block));
	}
	ResetOpenBlock();
}

void FAnthropicStreamState::EnsureOpenBlock(const TCHAR* Type)
{
	// A piece for a block whose start never came is shown like any other, so it is kept like one too:
	// it begins a block of its kind, ending one of another kind as a start would.
	if (!CurrentBlockType.Equals(Type, ESearchCase::IgnoreCase))
	{
		FinishOpenBlock();
		CurrentBlockType = Type;
	}
}

void FAnthropicStreamState::FinishOpenBlock()
{
	if (CurrentBlockType.IsEmpty())
	{
		ResetOpenBlock();
		return;
	}
	const int32 Finished = Content.Num();
	FinishContentBlock();
	// A call whose arguments stopped short of a JSON object was cut: it is kept as such, never run.
	const TSharedPtr<FJsonObject> Block = Content.IsValidIndex(Finished) ? Content[Finished]->AsObject() : nullptr;
	if (Block.IsValid() && Block->HasField(SorvanixReplyFields::UnparsedInput))
	{
		Block->SetBoolField(SorvanixReplyFields::CutOff, true);
	}
}

TSharedPtr<FJsonObject> FAnthropicStreamState::BuildResponse() const
{
	TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetArrayField(TEXT("content"), Content);
	Reply->SetStringField(TEXT("stop_reason"), StopReason);
	TSharedPtr<FJsonObject> Usage = MakeShared<FJsonObject>();
	Usage->SetNumberField(TEXT("input_tokens"), UsageInputTokens);
	Usage->SetNumberField(TEXT("output_tokens"), UsageOutputTokens);
	Usage->SetNumberField(TEXT("cache_read_input_tokens"), UsageCacheReadTokens);
	Usage->SetNumberField(TEXT("cache_creation_input_tokens"), UsageCacheCreationTokens);
	Reply->SetObjectField(TEXT("usage"), Usage);
	return Reply;
}

FAnthropicStreamParser::FAnthropicStreamParser()
{
	// Forwarders, so that the caller may bind its callbacks after construction.
	State.OnThinkingDelta = [this](const FString& Piece)
	{
		if (OnThinkingDelta)
		{
			OnThinkingDelta(Piece);
		}
	};
	State.OnThinking = [this](const FString& Text)
	{
		if (OnThinking)
		{
			OnThinking(Text);
		}
	};
	State.OnTextEnd = [this]()
	{
		if (OnTextEnd)
		{
			OnTextEnd();
		}
	};
}

bool FAnthropicStreamParser::ProcessEvent(const FString& EventType, const TSharedPtr<FJsonObject>& Data, FString& OutTextDelta)
{
	FSSEEvent Event;
	Event.EventType = EventType;
	Event.Data = Data;
	return State.ProcessEvent(Event, OutTextDelta);
}

TSharedPtr<FJsonObject> FAnthropicStreamParser::BuildResponse()
{
	return State.BuildResponse();
}

bool FAnthropicStreamParser::HasStreamError(FString& OutErrorMessage, FString& OutErrorCode) const
{
	if (State.bStreamFailed)
	{
		OutErrorMessage = State.StreamErrorMessage;
		OutErrorCode = State.StreamErrorCode;
		return true;
	}
	if (!State.bStreamComplete)
	{
		OutErrorMessage = TEXT("The model provider's reply ended before it was complete");
		OutErrorCode = TEXT("stream_error");
		return true;
	}
	return false;
}
