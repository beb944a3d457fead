// Upkeep of a run's conversation history between model requests: thinking blocks that the service
// would refuse, tool calls and results that do not pair up, and a history that nears the model's
// context window (old tool results cleared, older turns replaced by a model-written summary).

#include "Agent/SorvanixAgent.h"
#include "Agent/SorvanixMessageBlocks.h"
#include "Agent/SorvanixToolErrors.h"

#include "Math/UnrealMathUtility.h"

namespace SorvanixAgentHistory
{
	using namespace SorvanixMessageBlocks;

	static const TCHAR* const NoContentText = TEXT("[No message content]");
	static const TCHAR* const ClearedResultFormat = TEXT("[tool result cleared, was %d chars]");

	static constexpr int32 MaxOutputReserve = 20000;
	static constexpr float TrimFraction = 0.95f;
	static constexpr int32 KeepRecentResults = 2;
	static constexpr int32 MinMessagesToTrim = 6;
	static constexpr int32 MinGroupsToTrim = 4;
	static constexpr int32 KeptRecentGroups = 2;

	static constexpr int32 SummaryMaxTokens = 4000;
	static constexpr int32 SummaryMessageCap = 3000;
	static constexpr int32 SummaryToolResultCap = 2000;
	static const TCHAR* const SummaryCutSuffix = TEXT("\n...[truncated for summary]");
	static const TCHAR* const SummaryOpening =
		TEXT("Summarize the following Blueprint editing conversation. The conversation messages follow.");
	static const TCHAR* const SummaryFiller = TEXT("[continued]");
	static const TCHAR* const SummaryClosing = TEXT("Now provide the summary.");
	static const TCHAR* const SummaryPreamble = TEXT("This conversation was summarized to stay within the model's context limit. "
		"The summary below covers earlier turns:\n\n%s\n\nRecent messages are preserved verbatim below.");
	static const TCHAR* const SummaryFallback = TEXT("[Conversation summarized: earlier turns removed to save context]");

	/** A string member, or the empty string when it is missing or no string. */
	static FString StringOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Field)
	{
		const TSharedPtr<FJsonValue> Value = Object->TryGetField(Field);
		FString Text;
		if (Value.IsValid() && Value->Type == EJson::String)
		{
			Value->TryGetString(Text);
		}
		return Text;
	}

	static TSharedPtr<FJsonObject> ObjectOf(const TSharedPtr<FJsonValue>& Value)
	{
		return Value.IsValid() && Value->Type == EJson::Object ? Value->AsObject() : nullptr;
	}

	/** The message's content blocks, or null when its content is not an array. */
	static const TArray<TSharedPtr<FJsonValue>>* BlocksOf(const TSharedPtr<FJsonObject>& Message)
	{
		const TSharedPtr<FJsonValue> Content = Message->TryGetField(TEXT("content"));
		return Content.IsValid() && Content->Type == EJson::Array ? &Content->AsArray() : nullptr;
	}

	static bool HasRole(const TSharedPtr<FJsonObject>& Message, const TCHAR* Role)
	{
		return StringOf(Message, TEXT("role")).Equals(Role, ESearchCase::IgnoreCase);
	}

	static bool HasType(const TSharedPtr<FJsonObject>& Block, const TCHAR* Type)
	{
		return StringOf(Block, TEXT("type")).Equals(Type, ESearchCase::IgnoreCase);
	}

	static bool IsThinkingBlock(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject> Block = ObjectOf(Value);
		return Block.IsValid() && (HasType(Block, TEXT("thinking")) || HasType(Block, TEXT("redacted_thinking")));
	}

	/** The message when it is an assistant message whose content is an array. */
	static TSharedPtr<FJsonObject> AssistantWithBlocks(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject> Message = ObjectOf(Value);
		return Message.IsValid() && HasRole(Message, TEXT("assistant")) && BlocksOf(Message) ? Message : nullptr;
	}

	/** Non-empty ids of the message's tool_use blocks in block order, repeats kept. */
	static TArray<FString> ToolUseIds(const TSharedPtr<FJsonObject>& Message)
	{
		TArray<FString> Ids;
		if (const TArray<TSharedPtr<FJsonValue>>* Blocks = BlocksOf(Message))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Blocks)
			{
				const TSharedPtr<FJsonObject> Block = ObjectOf(Value);
				if (Block.IsValid() && HasType(Block, TEXT("tool_use")))
				{
					const FString Id = StringOf(Block, TEXT("id"));
					if (!Id.IsEmpty())
					{
						Ids.Add(Id);
					}
				}
			}
		}
		return Ids;
	}

	/** The id a tool_result block answers; empty for any other block. */
	static FString AnsweredId(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject> Block = ObjectOf(Value);
		return Block.IsValid() && HasType(Block, TEXT("tool_result")) ? StringOf(Block, TEXT("tool_use_id")) : FString();
	}

	/** Non-empty ids answered by the message's tool_result blocks (none for a string content). */
	static TSet<FString> ToolResultIds(const TSharedPtr<FJsonObject>& Message)
	{
		TSet<FString> Ids;
		if (const TArray<TSharedPtr<FJsonValue>>* Blocks = BlocksOf(Message))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Blocks)
			{
				const FString Id = AnsweredId(Value);
				if (!Id.IsEmpty())
				{
					Ids.Add(Id);
				}
			}
		}
		return Ids;
	}

	/** The message's blocks without the tool_result blocks that answer any of Ids. */
	static TArray<TSharedPtr<FJsonValue>> WithoutResultsFor(const TArray<TSharedPtr<FJsonValue>>& Blocks, const TSet<FString>& Ids)
	{
		TArray<TSharedPtr<FJsonValue>> Kept;
		Kept.Reserve(Blocks.Num());
		for (const TSharedPtr<FJsonValue>& Value : Blocks)
		{
			const FString Id = AnsweredId(Value);
			if (Id.IsEmpty() || !Ids.Contains(Id))
			{
				Kept.Add(Value);
			}
		}
		return Kept;
	}

	/** Floor of Limit × Fraction, multiplied in single precision as the thresholds are defined. */
	static int32 Threshold(int32 Limit, float Fraction)
	{
		return FMath::FloorToInt(static_cast<float>(Limit) * Fraction);
	}
}

// ---- Thinking-block filtering ----

void FSorvanixAgent::FilterThinkingFromHistory(TArray<TSharedPtr<FJsonValue>>& Messages)
{
	using namespace SorvanixAgentHistory;
	if (Messages.IsEmpty())
	{
		return;
	}

	// The history must not end in thinking: what trails the last assistant message goes.
	if (const TSharedPtr<FJsonObject> Last = AssistantWithBlocks(Messages.Last()))
	{
		const TArray<TSharedPtr<FJsonValue>>& Blocks = *BlocksOf(Last);
		int32 KeepUpTo = Blocks.Num() - 1;
		while (KeepUpTo >= 0 && IsThinkingBlock(Blocks[KeepUpTo]))
		{
			--KeepUpTo;
		}
		if (!Blocks.IsEmpty() && KeepUpTo < Blocks.Num() - 1)
		{
			TArray<TSharedPtr<FJsonValue>> Kept;
			if (KeepUpTo < 0)
			{
				Kept.Add(MakeTextBlock(NoContentText));
			}
			else
			{
				Kept.Append(Blocks.GetData(), KeepUpTo + 1);
			}
			Last->SetArrayField(TEXT("content"), MoveTemp(Kept));
		}
	}

	// Assistant messages with nothing but thinking say nothing the model can build on.
	for (int32 Index = Messages.Num() - 1; Index >= 0; --Index)
	{
		const TSharedPtr<FJsonObject> Message = AssistantWithBlocks(Messages[Index]);
		if (!Message.IsValid())
		{
			continue;
		}
		const bool bHasContent = BlocksOf(Message)->ContainsByPredicate([](const TSharedPtr<FJsonValue>& Value)
			{
				return ObjectOf(Value).IsValid() && !IsThinkingBlock(Value);
			});
		if (!bHasContent)
		{
			Messages.RemoveAt(Index);
		}
	}
}

// ---- Empty content ----

namespace SorvanixAgentHistory
{
	static bool IsEmptyTextBlock(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject> Block = ObjectOf(Value);
		return Block.IsValid() && HasType(Block, TEXT("text")) && FSorvanixAgent::IsBlankText(StringOf(Block, TEXT("text")));
	}

	/** A message the services refuse: no content, an empty text, or no block left. */
	static bool HasNoContent(const TSharedPtr<FJsonObject>& Message)
	{
		const TSharedPtr<FJsonValue> Content = Message->TryGetField(TEXT("content"));
		if (!Content.IsValid() || Content->Type == EJson::Null)
		{
			return true;
		}
		if (Content->Type == EJson::String)
		{
			return FSorvanixAgent::IsBlankText(StringOf(Message, TEXT("content")));
		}
		return Content->Type == EJson::Array && Content->AsArray().IsEmpty();
	}
}

bool FSorvanixAgent::IsBlankText(const FString& Text)
{
	for (const TCHAR Char : Text)
	{
		if (!FChar::IsWhitespace(Char))
		{
			return false;
		}
	}
	return true;
}

void FSorvanixAgent::DropBlankTextBlocks(TArray<TSharedPtr<FJsonValue>>& Messages)
{
	using namespace SorvanixAgentHistory;
	for (const TSharedPtr<FJsonValue>& Value : Messages)
	{
		const TSharedPtr<FJsonObject> Message = ObjectOf(Value);
		const TArray<TSharedPtr<FJsonValue>>* Blocks = Message.IsValid() ? BlocksOf(Message) : nullptr;
		if (Blocks != nullptr && Blocks->ContainsByPredicate(&IsEmptyTextBlock))
		{
			TArray<TSharedPtr<FJsonValue>> Kept = *Blocks;
			Kept.RemoveAll(&IsEmptyTextBlock);
			Message->SetArrayField(TEXT("content"), MoveTemp(Kept));
		}
	}
}

void FSorvanixAgent::DropEmptyContent(TArray<TSharedPtr<FJsonValue>>& Messages)
{
	using namespace SorvanixAgentHistory;
	DropBlankTextBlocks(Messages);
	Messages.RemoveAll([](const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject> Message = ObjectOf(Value);
		return Message.IsValid() && HasNoContent(Message);
	});
}

// ---- Tool-use pairing repair ----

namespace SorvanixAgentHistory
{
	/** Removes assistant messages that repeat a tool_use id of an earlier one, with the results that answer them. */
	static void DropRepeatedToolCalls(TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		TSet<FString> Seen;
		int32 Index = 0;
		while (Index < Messages.Num())
		{
			const TSharedPtr<FJsonObject> Message = ObjectOf(Messages[Index]);
			if (!Message.IsValid() || !HasRole(Message, TEXT("assistant")))
			{
				++Index;
				continue;
			}
			const TArray<FString> Ids = ToolUseIds(Message);
			if (!Ids.ContainsByPredicate([&Seen](const FString& Id) { return Seen.Contains(Id); }))
			{
				Seen.Append(Ids);
				++Index;
				continue;
			}
			UE_LOG(LogSorvanixAgent, Warning, TEXT("ValidateToolPairing: dropping duplicate assistant message at index %d (%d tool_use id(s) already seen)"),
				Index, Ids.Num());
			Messages.RemoveAt(Index);

			const TSharedPtr<FJsonObject> Next = Messages.IsValidIndex(Index) ? ObjectOf(Messages[Index]) : nullptr;
			const TArray<TSharedPtr<FJsonValue>>* NextBlocks = Next.IsValid() && HasRole(Next, TEXT("user")) ? BlocksOf(Next) : nullptr;
			if (NextBlocks)
			{
				TArray<TSharedPtr<FJsonValue>> Kept = WithoutResultsFor(*NextBlocks, TSet<FString>(Ids));
				if (Kept.IsEmpty())
				{
					Messages.RemoveAt(Index);
				}
				else
				{
					Next->SetArrayField(TEXT("content"), MoveTemp(Kept));
				}
			}
		}
	}

	/**
	 * The user message's new content: a not-run result for each of Missing first, then its blocks
	 * without the results of Orphans; a string content becomes a text block after the results.
	 */
	static TArray<TSharedPtr<FJsonValue>> RepairedAnswer(const TSharedPtr<FJsonObject>& User, const TArray<FString>& Missing,
		const TSet<FString>& Orphans)
	{
		TArray<TSharedPtr<FJsonValue>> Content;
		for (const FString& Id : Missing)
		{
			Content.Add(MakeShared<FJsonValueObject>(FSorvanixAgent::MakeNotRunToolResult(Id)));
		}
		if (const TArray<TSharedPtr<FJsonValue>>* Blocks = BlocksOf(User))
		{
			Content.Append(WithoutResultsFor(*Blocks, Orphans));
		}
		else
		{
			// The service refuses an empty text block, so an empty text adds none.
			const FString Text = StringOf(User, TEXT("content"));
			if (!Text.IsEmpty())
			{
				Content.Add(MakeTextBlock(Text));
			}
		}
		return Content;
	}

	/** Makes the message after each assistant tool-call message answer exactly its calls. */
	static void PairToolResults(TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		for (int32 Index = Messages.Num() - 2; Index >= 0; --Index)
		{
			const TSharedPtr<FJsonObject> Assistant = AssistantWithBlocks(Messages[Index]);
			const TArray<FString> CallIds = Assistant.IsValid() ? ToolUseIds(Assistant) : TArray<FString>();
			if (CallIds.IsEmpty() || !Messages.IsValidIndex(Index + 1))
			{
				continue;
			}
			const TSharedPtr<FJsonObject> User = ObjectOf(Messages[Index + 1]);
			if (!User.IsValid() || !HasRole(User, TEXT("user")))
			{
				UE_LOG(LogSorvanixAgent, Warning, TEXT("ValidateToolPairing: Removing assistant message at index %d \u2014 next message is not user role"),
					Index);
				Messages.RemoveAt(Index);
				continue;
			}

			const TSet<FString> Calls(CallIds);
			const TSet<FString> Answers = ToolResultIds(User);
			TArray<FString> Missing;
			for (const FString& Id : Calls)
			{
				if (!Answers.Contains(Id))
				{
					Missing.Add(Id);
				}
			}
			const TSet<FString> Orphans = Answers.Difference(Calls);
			if (Missing.IsEmpty() && Orphans.IsEmpty())
			{
				continue;
			}
			if (!Missing.IsEmpty())
			{
				UE_LOG(LogSorvanixAgent, Warning, TEXT("ValidateToolPairing: Answering %d tool_use without matching tool_result at index %d with a not-run result"),
					Missing.Num(), Index + 1);
			}
			if (!Orphans.IsEmpty())
			{
				UE_LOG(LogSorvanixAgent, Warning, TEXT("ValidateToolPairing: Removing %d orphaned tool_result blocks at index %d"), Orphans.Num(),
					Index + 1);
			}
			User->SetArrayField(TEXT("content"), RepairedAnswer(User, Missing, Orphans));
		}
	}
}

namespace SorvanixAgentHistory
{
	static TSharedPtr<FJsonObject> MakeErrorResult(const FString& ToolUseId, const FString& Error)
	{
		TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("tool_result"));
		Block->SetStringField(TEXT("tool_use_id"), ToolUseId);
		Block->SetStringField(TEXT("content"), Error);
		Block->SetBoolField(TEXT("is_error"), true);
		return Block;
	}

	/** Id, or when Taken holds it already, Id with the first free "_2", "_3", ... after it. */
	static FString UniqueId(const FString& Id, const TSet<FString>& Taken)
	{
		if (!Taken.Contains(Id))
		{
			return Id;
		}
		for (int32 Suffix = 2;; ++Suffix)
		{
			FString Candidate = FString::Printf(TEXT("%s_%d"), *Id, Suffix);
			if (!Taken.Contains(Candidate))
			{
				return Candidate;
			}
		}
	}

	/**
	 * The repeats among the blocks' tool_use ids renamed to ids no block has; per original id, the
	 * ids its calls now carry, in block order.
	 */
	static TMap<FString, TArray<FString>> RenameRepeatsWithin(const TArray<TSharedPtr<FJsonValue>>& Blocks)
	{
		TArray<TSharedPtr<FJsonObject>> Calls;
		TSet<FString> Taken;
		for (const TSharedPtr<FJsonValue>& Value : Blocks)
		{
			const TSharedPtr<FJsonObject> Block = ObjectOf(Value);
			if (Block.IsValid() && HasType(Block, TEXT("tool_use")) && !StringOf(Block, TEXT("id")).IsEmpty())
			{
				Calls.Add(Block);
				Taken.Add(StringOf(Block, TEXT("id")));
			}
		}
		TMap<FString, TArray<FString>> Renamed;
		TSet<FString> Given;
		for (const TSharedPtr<FJsonObject>& Block : Calls)
		{
			const FString Id = StringOf(Block, TEXT("id"));
			FString NewId = Id;
			if (Given.Contains(Id))
			{
				NewId = UniqueId(Id, Taken);
				Taken.Add(NewId);
				Block->SetStringField(TEXT("id"), NewId);
			}
			Given.Add(NewId);
			Renamed.FindOrAdd(Id).Add(NewId);
		}
		return Renamed;
	}

	/** The results answering a renamed id take its calls' ids in order; a result beyond them keeps its id. */
	static void RenameAnswers(const TSharedPtr<FJsonObject>& User, const TMap<FString, TArray<FString>>& Renamed)
	{
		const TArray<TSharedPtr<FJsonValue>>* Blocks = BlocksOf(User);
		if (Blocks == nullptr)
		{
			return;
		}
		TMap<FString, int32> Used;
		for (const TSharedPtr<FJsonValue>& Value : *Blocks)
		{
			const FString Id = AnsweredId(Value);
			const TArray<FString>* Ids = Id.IsEmpty() ? nullptr : Renamed.Find(Id);
			if (Ids == nullptr)
			{
				continue;
			}
			int32& Next = Used.FindOrAdd(Id);
			if (Next < Ids->Num())
			{
				ObjectOf(Value)->SetStringField(TEXT("tool_use_id"), (*Ids)[Next++]);
			}
		}
	}
}

int32 FSorvanixAgent::MakeToolUseIdsUnique(const TArray<TSharedPtr<FJsonValue>>& Blocks)
{
	int32 Count = 0;
	for (const TPair<FString, TArray<FString>>& Ids : SorvanixAgentHistory::RenameRepeatsWithin(Blocks))
	{
		Count += Ids.Value.Num() - 1;
	}
	return Count;
}

void FSorvanixAgent::RenameRepeatedToolUseIds(TArray<TSharedPtr<FJsonValue>>& Messages)
{
	using namespace SorvanixAgentHistory;
	for (int32 Index = 0; Index < Messages.Num(); ++Index)
	{
		const TSharedPtr<FJsonObject> Assistant = AssistantWithBlocks(Messages[Index]);
		const TArray<FString> Ids = Assistant.IsValid() ? ToolUseIds(Assistant) : TArray<FString>();
		if (TSet<FString>(Ids).Num() == Ids.Num())
		{
			continue;
		}
		UE_LOG(LogSorvanixAgent, Warning, TEXT("Renaming tool-call ids repeated within the assistant message at index %d"), Index);
		const TMap<FString, TArray<FString>> Renamed = RenameRepeatsWithin(*BlocksOf(Assistant));
		const TSharedPtr<FJsonObject> Next = Messages.IsValidIndex(Index + 1) ? ObjectOf(Messages[Index + 1]) : nullptr;
		if (Next.IsValid() && HasRole(Next, TEXT("user")))
		{
			RenameAnswers(Next, Renamed);
		}
	}
}

TSharedPtr<FJsonObject> FSorvanixAgent::MakeNotRunToolResult(const FString& ToolUseId)
{
	return SorvanixAgentHistory::MakeErrorResult(ToolUseId, SorvanixToolErrors::NotRun());
}

TSharedPtr<FJsonObject> FSorvanixAgent::MakeUnknownOutcomeToolResult(const FString& ToolUseId)
{
	return SorvanixAgentHistory::MakeErrorResult(ToolUseId, SorvanixToolErrors::NotKnownToHaveRun());
}

void FSorvanixAgent::ValidateToolPairing(TArray<TSharedPtr<FJsonValue>>& Messages)
{
	SorvanixAgentHistory::DropRepeatedToolCalls(Messages);
	SorvanixAgentHistory::PairToolResults(Messages);
}

// ---- Context budget and microcompaction ----

namespace SorvanixAgentHistory
{
	/** The text an earlier microcompaction put in place of a result: "[tool result cleared, was N chars]". */
	static bool IsClearedMarker(const FString& Text)
	{
		static const FString Prefix = TEXT("[tool result cleared, was ");
		static const FString Suffix = TEXT(" chars]");
		if (Text.Len() <= Prefix.Len() + Suffix.Len() || !Text.StartsWith(Prefix, ESearchCase::CaseSensitive)
			|| !Text.EndsWith(Suffix, ESearchCase::CaseSensitive))
		{
			return false;
		}
		for (int32 Index = Prefix.Len(); Index < Text.Len() - Suffix.Len(); ++Index)
		{
			if (!FChar::IsDigit(Text[Index]))
			{
				return false;
			}
		}
		return true;
	}

	/** Characters of a tool result: its text, or the texts of its text blocks together. */
	static int32 ContentLength(const TSharedPtr<FJsonObject>& Result)
	{
		const TSharedPtr<FJsonValue> Content = Result->TryGetField(TEXT("content"));
		if (!Content.IsValid() || Content->Type != EJson::Array)
		{
			return StringOf(Result, TEXT("content")).Len();
		}
		int32 Length = 0;
		for (const TSharedPtr<FJsonValue>& Value : Content->AsArray())
		{
			const TSharedPtr<FJsonObject> Block = ObjectOf(Value);
			Length += Block.IsValid() && HasType(Block, TEXT("text")) ? StringOf(Block, TEXT("text")).Len() : 0;
		}
		return Length;
	}
}

int32 FSorvanixAgent::GetEffectiveContextLimit() const
{
	const int32 Reserve = Config.MaxTokens < SorvanixAgentHistory::MaxOutputReserve ? Config.MaxTokens : SorvanixAgentHistory::MaxOutputReserve;
	return GetModelContextLimit(Config.Model) - Reserve;
}

bool FSorvanixAgent::ShouldTrimConversation() const
{
	return TokenStats.LastContextInputTokens > SorvanixAgentHistory::Threshold(GetEffectiveContextLimit(), Config.TrimThreshold);
}

int32 FSorvanixAgent::ComputeContextInputTokens(const FString& ProviderName, int32 InputTokens, int32 CacheReadTokens,
	int32 CacheCreationTokens)
{
	const int32 Input = FMath::Max(InputTokens, 0);
	// That protocol's input count already holds its cached tokens.
	if (ProviderName.Equals(TEXT("openai"), ESearchCase::IgnoreCase))
	{
		return Input;
	}
	return Input + FMath::Max(CacheReadTokens, 0) + FMath::Max(CacheCreationTokens, 0);
}

void FSorvanixAgent::MicrocompactToolResults(TArray<TSharedPtr<FJsonValue>>& Messages, int32 KeepRecent)
{
	using namespace SorvanixAgentHistory;

	TArray<TSharedPtr<FJsonObject>> Results;
	for (const TSharedPtr<FJsonValue>& Value : Messages)
	{
		const TSharedPtr<FJsonObject> Message = ObjectOf(Value);
		const TArray<TSharedPtr<FJsonValue>>* Blocks = Message.IsValid() ? BlocksOf(Message) : nullptr;
		if (!Blocks)
		{
			continue;
		}
		for (const TSharedPtr<FJsonValue>& BlockValue : *Blocks)
		{
			const TSharedPtr<FJsonObject> Block = ObjectOf(BlockValue);
			if (Block.IsValid() && HasType(Block, TEXT("tool_result")))
			{
				Results.Add(Block);
			}
		}
	}

	int32 Cleared = 0;
	for (int32 Index = 0; Index < Results.Num() - FMath::Max(KeepRecent, 0); ++Index)
	{
		// The block objects are shared with the history, so the change is made in place. A block an
		// earlier pass cleared keeps the size of what it held.
		const TSharedPtr<FJsonObject>& Block = Results[Index];
		if (!IsClearedMarker(StringOf(Block, TEXT("content"))))
		{
			Block->SetStringField(TEXT("content"), FString::Printf(ClearedResultFormat, ContentLength(Block)));
			++Cleared;
		}
	}
	if (Cleared > 0)
	{
		UE_LOG(LogSorvanixAgent, Log, TEXT("Microcompacted %d old tool results (kept %d recent)"), Cleared, KeepRecent);
	}
}

void FSorvanixAgent::CompactIfNeeded(TArray<TSharedPtr<FJsonValue>>& Messages)
{
	using namespace SorvanixAgentHistory;
	if (!ShouldTrimConversation())
	{
		return;
	}
	UE_LOG(LogSorvanixAgent, Warning, TEXT("Approaching context limit (%d input tokens, effective limit ~%d). Starting compaction."),
		TokenStats.LastContextInputTokens, GetEffectiveContextLimit());
	MicrocompactToolResults(Messages, KeepRecentResults);
	// The count is that of the last request: microcompaction's saving shows only in the next reply.
	if (TokenStats.LastContextInputTokens > Threshold(GetEffectiveContextLimit(), TrimFraction))
	{
		TrimConversation(Messages);
		ValidateToolPairing(Messages);
	}
}

// ---- Conversation trimming ----

namespace SorvanixAgentHistory
{
	/** One model turn and what answered it: messages [Start, End). */
	struct FMessageGroup
	{
		int32 Start = 0;
		int32 End = 0;
		int32 ToolUseCount = 0;
	};

	/** The first message alone, then one group from each assistant message at index 2 or later (index 1 opens the first). */
	static TArray<FMessageGroup> GroupMessages(const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		TArray<FMessageGroup> Groups;
		Groups.Add({ 0, 1, 0 });
		for (int32 Index = 1; Index < Messages.Num(); ++Index)
		{
			const TSharedPtr<FJsonObject> Message = ObjectOf(Messages[Index]);
			if (Index == 1 || (Message.IsValid() && HasRole(Message, TEXT("assistant"))))
			{
				Groups.Last().End = Index;
				Groups.Add({ Index, Index, 0 });
			}
		}
		Groups.Last().End = Messages.Num();

		for (FMessageGroup& Group : Groups)
		{
			for (int32 Index = Group.Start; Index < Group.End; ++Index)
			{
				const TSharedPtr<FJsonObject> Message = ObjectOf(Messages[Index]);
				const TArray<TSharedPtr<FJsonValue>>* Blocks = Message.IsValid() ? BlocksOf(Message) : nullptr;
				for (int32 Block = 0; Blocks && Block < Blocks->Num(); ++Block)
				{
					const TSharedPtr<FJsonObject> Object = ObjectOf((*Blocks)[Block]);
					Group.ToolUseCount += Object.IsValid() && HasType(Object, TEXT("tool_use")) ? 1 : 0;
				}
			}
		}
		return Groups;
	}
}

void FSorvanixAgent::TrimConversation(TArray<TSharedPtr<FJsonValue>>& Messages)
{
	using namespace SorvanixAgentHistory;
	if (Messages.Num() < MinMessagesToTrim)
	{
		return;
	}
	MicrocompactToolResults(Messages, KeepRecentResults);

	const TArray<FMessageGroup> Groups = GroupMessages(Messages);
	if (Groups.Num() < MinGroupsToTrim)
	{
		return;
	}
	// Cuts fall just before assistant messages, so a call and its result are summarised or kept together.
	const int32 FirstKept = Groups.Num() - FMath::Min(Groups.Num() - 1, KeptRecentGroups);
	const int32 DroppedGroups = FirstKept - 1;
	const int32 TailStart = Groups[FirstKept].Start;
	int32 DroppedToolCalls = 0;
	for (int32 Group = 1; Group < FirstKept; ++Group)
	{
		DroppedToolCalls += Groups[Group].ToolUseCount;
	}

	TArray<TSharedPtr<FJsonValue>> Dropped(Messages.GetData() + 1, TailStart - 1);
	const FString Summary = SummarizeConversation(Dropped);
	UE_LOG(LogSorvanixAgent, Log, TEXT("AI summarization of %d dropped groups (%d tool calls) complete"), DroppedGroups, DroppedToolCalls);

	TArray<TSharedPtr<FJsonValue>> Trimmed;
	Trimmed.Reserve(Messages.Num() - TailStart + 2);
	Trimmed.Add(Messages[0]);
	Trimmed.Add(MakeTextMessage(TEXT("user"), Summary));
	Trimmed.Append(Messages.GetData() + TailStart, Messages.Num() - TailStart);
	UE_LOG(LogSorvanixAgent, Warning, TEXT("Trimmed conversation: dropped %d groups (%d tool calls), %d -> %d messages"), DroppedGroups,
		DroppedToolCalls, Messages.Num(), Trimmed.Num());
	Messages = MoveTemp(Trimmed);
}

// ---- Conversation summary ----

namespace SorvanixAgentHistory
{
	static FString CutForSummary(const FString& Text, int32 Cap)
	{
		// Never leave half of a surrogate pair at the cut.
		const TCHAR Last = Text[Cap - 1];
		const bool bHighSurrogateLast = Last >= 0xD800 && Last <= 0xDBFF;
		return Text.Left(bHighSurrogateLast ? Cap - 1 : Cap) + SummaryCutSuffix;
	}

	/** The block as the summary request carries it: thinking dropped (null), long tool results cut. */
	static TSharedPtr<FJsonValue> ShortenBlock(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject> Block = ObjectOf(Value);
		if (!Block.IsValid())
		{
			return Value;
		}
		if (IsThinkingBlock(Value))
		{
			return nullptr;
		}
		const TSharedPtr<FJsonValue> Content = Block->TryGetField(TEXT("content"));
		FString Text;
		if (!HasType(Block, TEXT("tool_result")) || !Content.IsValid() || Content->Type != EJson::String || !Content->TryGetString(Text)
			|| Text.Len() <= SummaryToolResultCap)
		{
			return Value;
		}
		TSharedPtr<FJsonObject> Cut = MakeShared<FJsonObject>();
		Cut->SetStringField(TEXT("type"), TEXT("tool_result"));
		Cut->SetStringField(TEXT("tool_use_id"), StringOf(Block, TEXT("tool_use_id")));
		Cut->SetStringField(TEXT("content"), CutForSummary(Text, SummaryToolResultCap));
		bool bIsError = false;
		if (Block->HasField(TEXT("is_error")))
		{
			Block->TryGetBoolField(TEXT("is_error"), bIsError);
			Cut->SetBoolField(TEXT("is_error"), bIsError);
		}
		return MakeShared<FJsonValueObject>(Cut);
	}

	/** The message as the summary request carries it; the input is never changed. */
	static TSharedPtr<FJsonValue> ShortenMessage(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject> Message = ObjectOf(Value);
		if (!Message.IsValid())
		{
			return Value;
		}
		if (const TArray<TSharedPtr<FJsonValue>>* Blocks = BlocksOf(Message))
		{
			TArray<TSharedPtr<FJsonValue>> Kept;
			Kept.Reserve(Blocks->Num());
			for (const TSharedPtr<FJsonValue>& Block : *Blocks)
			{
				if (TSharedPtr<FJsonValue> Shortened = ShortenBlock(Block))
				{
					Kept.Add(MoveTemp(Shortened));
				}
			}
			TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
			Copy->SetStringField(TEXT("role"), StringOf(Message, TEXT("role")));
			Copy->SetArrayField(TEXT("content"), MoveTemp(Kept));
			return MakeShared<FJsonValueObject>(Copy);
		}
		const TSharedPtr<FJsonValue> Content = Message->TryGetField(TEXT("content"));
		FString Text;
		if (Content.IsValid() && Content->Type == EJson::String && Content->TryGetString(Text) && Text.Len() > SummaryMessageCap)
		{
			return MakeTextMessage(StringOf(Message, TEXT("role")), CutForSummary(Text, SummaryMessageCap));
		}
		return Value;
	}

	/** Opening message, the shortened messages with fillers that keep the roles alternating, closing message. */
	static TArray<TSharedPtr<FJsonValue>> BuildSummaryRequest(const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		TArray<TSharedPtr<FJsonValue>> Request;
		Request.Reserve(Messages.Num() * 2 + 2);
		Request.Add(MakeTextMessage(TEXT("user"), SummaryOpening));
		bool bLastWasUser = true;
		for (const TSharedPtr<FJsonValue>& Value : Messages)
		{
			const TSharedPtr<FJsonValue> Shortened = ShortenMessage(Value);
			const TSharedPtr<FJsonObject> Message = ObjectOf(Shortened);
			if (!Message.IsValid())
			{
				continue;
			}
			const bool bUser = HasRole(Message, TEXT("user"));
			if (bUser && bLastWasUser)
			{
				Request.Add(MakeTextMessage(TEXT("assistant"), SummaryFiller));
			}
			else if (HasRole(Message, TEXT("assistant")) && !bLastWasUser)
			{
				Request.Add(MakeTextMessage(TEXT("user"), SummaryFiller));
			}
			Request.Add(Shortened);
			bLastWasUser = bUser;
		}
		if (!bLastWasUser)
		{
			Request.Add(MakeTextMessage(TEXT("user"), SummaryClosing));
		}
		return Request;
	}

	/** Text of the reply's first text block, or empty. */
	static FString FirstReplyText(const TSharedPtr<FJsonObject>& Response)
	{
		const TArray<TSharedPtr<FJsonValue>>* Blocks = BlocksOf(Response);
		for (int32 Index = 0; Blocks && Index < Blocks->Num(); ++Index)
		{
			const TSharedPtr<FJsonObject> Block = ObjectOf((*Blocks)[Index]);
			if (Block.IsValid() && HasType(Block, TEXT("text")))
			{
				return StringOf(Block, TEXT("text"));
			}
		}
		return FString();
	}

	/** Without the analysis section (only when both tags are there) and the summary tags, trimmed. */
	static FString CleanSummary(FString Text)
	{
		const int32 AnalysisStart = Text.Find(TEXT("<analysis>"), ESearchCase::IgnoreCase);
		const int32 AnalysisEnd = Text.Find(TEXT("</analysis>"), ESearchCase::IgnoreCase);
		if (AnalysisStart != INDEX_NONE && AnalysisEnd != INDEX_NONE)
		{
			Text = Text.Left(AnalysisStart) + Text.Mid(AnalysisEnd + FCString::Strlen(TEXT("</analysis>")));
		}
		Text.ReplaceInline(TEXT("<summary>"), TEXT(""), ESearchCase::IgnoreCase);
		Text.ReplaceInline(TEXT("</summary>"), TEXT(""), ESearchCase::IgnoreCase);
		return Text.TrimStartAndEnd();
	}
}

FString FSorvanixAgent::SummarizeConversation(const TArray<TSharedPtr<FJsonValue>>& Messages)
{
	using namespace SorvanixAgentHistory;
	if (CompactPrompt.IsEmpty())
	{
		UE_LOG(LogSorvanixAgent, Warning, TEXT("No compact prompt loaded, using fallback summary"));
		return SummaryFallback;
	}
	const TArray<TSharedPtr<FJsonValue>> Request = BuildSummaryRequest(Messages);

	// The summary has settings of its own for this one call; the run's come back whatever happens.
	const FString RunSystemPrompt = SystemPrompt;
	const int32 RunMaxTokens = Config.MaxTokens;
	const EThinkingMode RunThinkingMode = Config.ThinkingMode;
	SystemPrompt = CompactPrompt;
	Config.MaxTokens = SummaryMaxTokens;
	Config.ThinkingMode = EThinkingMode::Disabled;
	const FAnthropicCallOutcome Outcome = CallLLMWithRetry(Request, nullptr, nullptr, nullptr);
	SystemPrompt = RunSystemPrompt;
	Config.MaxTokens = RunMaxTokens;
	Config.ThinkingMode = RunThinkingMode;

	if (Outcome.Result != EAnthropicCallResult::Success || !Outcome.Response.IsValid())
	{
		UE_LOG(LogSorvanixAgent, Warning, TEXT("Summarization API call failed, using fallback"));
		return SummaryFallback;
	}
	const FString Summary = CleanSummary(FirstReplyText(Outcome.Response));
	return Summary.IsEmpty() ? FString(SummaryFallback) : FString::Printf(SummaryPreamble, *Summary);
}
