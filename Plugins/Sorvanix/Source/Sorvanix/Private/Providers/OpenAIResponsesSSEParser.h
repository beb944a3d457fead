#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Logging/LogMacros.h"
#include "Providers/SorvanixLLMProvider.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixOpenAIStream, Log, All);

namespace OpenAIErrorWords
{
	/**
	 * The one word an OpenAI error object is classified by, from both its "type" and its "code": the
	 * out-of-credit type decides whatever the code says; otherwise the code is the finer word.
	 */
	FString DecisiveErrorType(const FString& Type, const FString& Code);
}

enum class EOpenAIStreamEvent : uint8;

/** The services' ids are told apart byte for byte, letter case included. */
struct FExactIdKeyFuncs : DefaultKeyFuncs<FString>
{
	static bool Matches(const FString& A, const FString& B) { return A.Equals(B, ESearchCase::CaseSensitive); }
};

/**
 * Turns an OpenAI Responses event stream into the same reply message the Anthropic parser builds:
 * output text becomes text blocks, function calls tool_use blocks, reasoning summaries thinking blocks.
 */
class FOpenAIStreamState : public FLLMStreamParser
{
public:
	/** A function call between its added and done events; several may be open at once. */
	struct FOpenCall
	{
		/** Its place in the response's output; INDEX_NONE when the service did not say. */
		int32 OutputIndex = INDEX_NONE;
		FString ItemId;
		FString CallId;
		FString Name;
		FString Arguments;
		/** The arguments were announced complete. */
		bool bArgumentsDone = false;
	};

	FString TextItemId;
	FString TextBuffer;
	/** The output index of the open text and reasoning; INDEX_NONE when the service did not say. */
	int32 TextOutputIndex = INDEX_NONE;
	int32 ReasoningOutputIndex = INDEX_NONE;
	/** Calls added and not yet done, in the order they were added. */
	TArray<FOpenCall> OpenCalls;
	FString ReasoningBuffer;
	/** Ids of the message items, and call ids of the function calls, already finished into Content. */
	TSet<FString, FExactIdKeyFuncs> FinishedIds;
	/** What a refusal part said; the reply then stops with "refusal". */
	FString RefusalText;
	TArray<TSharedPtr<FJsonValue>> Content;
	/** The output index of each block of Content (INDEX_NONE: unknown, it stays where it ended). */
	TArray<int32> ContentOutputIndex;
	bool bSawToolUse = false;
	FString StopReason;
	int32 UsageInputTokens = 0;
	int32 UsageOutputTokens = 0;
	int32 UsageCachedTokens = 0;
	bool bStreamFailed = false;
	FString StreamErrorMessage;
	FString StreamErrorCode;
	FString StreamErrorType;
	/** A closing event (completed, incomplete or failed) arrived. */
	bool bStreamComplete = false;

	virtual bool ProcessEvent(const FString& EventType, const TSharedPtr<FJsonObject>& Data, FString& OutTextDelta) override;
	virtual TSharedPtr<FJsonObject> BuildResponse() override;
	virtual bool HasStreamError(FString& OutErrorMessage, FString& OutErrorCode) const override;
	virtual bool IsStreamFinished() const override { return bStreamComplete; }

private:
	/** The phases of one event, by what it is about; only text deltas answer true (OutTextDelta set). */
	bool ProcessTextEvent(EOpenAIStreamEvent Event, const TSharedPtr<FJsonObject>& Data, FString& OutTextDelta);
	void ProcessOutputItemEvent(EOpenAIStreamEvent Event, const TSharedPtr<FJsonObject>& Data);
	void ProcessClosingEvent(EOpenAIStreamEvent Event, const FString& EventType, const TSharedPtr<FJsonObject>& Data);
	void ProcessReasoningEvent(EOpenAIStreamEvent Event, const TSharedPtr<FJsonObject>& Data);
	void ProcessRefusalEvent(EOpenAIStreamEvent Event, const TSharedPtr<FJsonObject>& Data);
	/** An output item begins: a function call is kept open, beside any other, until its own done. */
	void BeginOutputItem(const TSharedPtr<FJsonObject>& Data);
	/** An output item ends: a function call becomes a tool_use block, a message flushes its text. */
	void EndOutputItem(const TSharedPtr<FJsonObject>& Data);
	/** The open call an event is about: by its output index, else its item id, else the last one added; INDEX_NONE when none is open. */
	int32 FindOpenCall(const TSharedPtr<FJsonObject>& Data) const;
	void FlushTextBlock();
	void FlushReasoningBlock();
	/** Puts a finished block in the reply, among the others by its place in the response's output. */
	void AddBlock(const TSharedPtr<FJsonObject>& Block, int32 OutputIndex);
	/** bCutOff: the call ended before its arguments were complete; it is kept as cut, never run. */
	void EmitToolUse(const FString& CallId, const FString& Name, const FString& Arguments, int32 OutputIndex, bool bCutOff = false);
	/**
	 * The response (or the next item) has begun: every item still open is finished as if its end event
	 * had come, the items of the completed response's output first, when it lists them.
	 */
	void FinishFromOutput(const TSharedPtr<FJsonObject>& Data);
	void FinishOpenItems();
	/** The text and reasoning still open end: a new output item has begun. */
	void FinishOpenTextAndReasoning();
	void FinishOpenCall(const FOpenCall& Call);
	void ReadUsage(const TSharedPtr<FJsonObject>& Data);
	void ReadTerminalError(const TSharedPtr<FJsonObject>& Data);
	/** bNested: an error object of its own, whose "type" names the error (in the flat event it names the event). */
	void ReadErrorObject(const TSharedPtr<FJsonObject>& Error, bool bNested);
	void ReadIncompleteReason(const TSharedPtr<FJsonObject>& Data);
	/** OutputIndex: where the item stands in the output, when the event or the output list says. */
	void FinishFunctionCall(const TSharedPtr<FJsonObject>& Item, int32 OutputIndex);
};
