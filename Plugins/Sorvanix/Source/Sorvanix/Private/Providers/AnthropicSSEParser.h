#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Templates/Function.h"
#include "Providers/SorvanixLLMProvider.h"

/** One server-sent event as the stream state receives it. */
struct FSSEEvent
{
	FString EventType;
	TSharedPtr<FJsonObject> Data;
};

/** Accumulates an Anthropic Messages event stream (also MiniMax's) into one reply message. */
class FAnthropicStreamState
{
public:
	bool bStreamComplete = false;
	TFunction<void(const FString&)> OnThinkingDelta;
	TFunction<void(const FString&)> OnThinking;
	/** Called when a text block ends. */
	TFunction<void()> OnTextEnd;
	TArray<TSharedPtr<FJsonValue>> Content;
	FString CurrentBlockType;
	FString TextBuffer;
	FString PartialJson;
	/** The input a tool block's start already carried; deltas that follow complete it. */
	TSharedPtr<FJsonObject> StartInput;
	FString ToolUseId;
	FString ToolName;
	FString ThinkingBuffer;
	FString Signature;
	FString StopReason;
	int32 UsageInputTokens = 0;
	int32 UsageOutputTokens = 0;
	int32 UsageCacheReadTokens = 0;
	int32 UsageCacheCreationTokens = 0;
	/** A block that must go back to the service byte for byte (redacted thinking). */
	TSharedPtr<FJsonObject> VerbatimBlock;
	/** An "error" event arrived inside the stream. */
	bool bStreamFailed = false;
	FString StreamErrorMessage;
	FString StreamErrorCode;

	bool ProcessEvent(const FSSEEvent& Event, FString& OutTextDelta);
	TSharedPtr<FJsonObject> BuildResponse() const;
	void FinishContentBlock();

private:
	void ResetOpenBlock();
	/** Finishes the block that is open, if any, as its stop event would. */
	void FinishOpenBlock();
	/** A text or reasoning piece arrived: the block it belongs to is open, begun here when its start never came. */
	void EnsureOpenBlock(const TCHAR* Type);
	/** A piece of the open block (text, reasoning, tool arguments or signature); true for text, which OutTextDelta gets. */
	bool TakeBlockDelta(const TSharedPtr<FJsonObject>& Data, FString& OutTextDelta);
	void TakeBlockStart(const TSharedPtr<FJsonObject>& Data);
	/** The usage counts present replace the ones held; the output count only with bWithOutput. */
	void TakeUsage(const TSharedPtr<FJsonObject>& Usage, bool bWithOutput);
};

class FAnthropicStreamParser : public FLLMStreamParser
{
public:
	FAnthropicStreamParser();

	virtual bool ProcessEvent(const FString& EventType, const TSharedPtr<FJsonObject>& Data, FString& OutTextDelta) override;
	virtual TSharedPtr<FJsonObject> BuildResponse() override;
	virtual bool HasStreamError(FString& OutErrorMessage, FString& OutErrorCode) const override;
	virtual bool IsStreamFinished() const override { return State.bStreamComplete || State.bStreamFailed; }

	const FAnthropicStreamState& GetState() const { return State; }

private:
	FAnthropicStreamState State;
};
