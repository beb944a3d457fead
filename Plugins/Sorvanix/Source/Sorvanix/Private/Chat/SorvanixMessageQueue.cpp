/*
 * Keeps the messages waiting to run: an ordered list, Items, plus at most one PendingSteer that
 * goes ahead of all of them. Messages are found by id, ignoring case, and each belongs to a
 * conversation: its own SessionId or, when that is empty, the default session the caller passes.
 * PickNext takes the steer first, else the first item not held. HoldSession marks one
 * conversation's items as held, so they are skipped but kept. The JSON writers list the steer and
 * then the items, filtered by a predicate.
 */
#include "Chat/SorvanixMessageQueue.h"

#include "Misc/Guid.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonWriter.h"

FString FSorvanixMessageQueue::MakeId()
{
	// 32 hex digits with no hyphens; FindIndex compares ignoring case, so an id sent back in lower
	// case still matches.
	return FGuid::NewGuid().ToString(EGuidFormats::Digits).ToUpper();
}

int32 FSorvanixMessageQueue::FindIndex(const FString& Id) const
{
	return Items.IndexOfByPredicate([&Id](const FQueuedMessage& Item) { return Item.Id.Equals(Id, ESearchCase::IgnoreCase); });
}

FString FSorvanixMessageQueue::Enqueue(const FString& Text, const FString& RefsJson, const FString& ImagesJson, const FString& SessionId)
{
	const FString Id = MakeId();
	Items.Add(FQueuedMessage{Id, Text, RefsJson, ImagesJson, SessionId});
	return Id;
}

bool FSorvanixMessageQueue::Edit(const FString& Id, const FString& NewText)
{
	const int32 Index = FindIndex(Id);
	if (Index == INDEX_NONE)
	{
		return false;
	}
	Items[Index].Text = NewText;
	return true;
}

bool FSorvanixMessageQueue::Move(const FString& Id, int32 NewIndex)
{
	const int32 Index = FindIndex(Id);
	if (Index == INDEX_NONE)
	{
		return false;
	}
	// Clamped into 0..Num-1: with 3 items, 7 becomes 2 and -1 becomes 0. The item is removed and
	// then inserted, so Num-1 puts it last.
	NewIndex = FMath::Max(FMath::Min(NewIndex, Items.Num() - 1), 0);
	if (Index != NewIndex)
	{
		const FQueuedMessage Item = Items[Index];
		Items.RemoveAt(Index);
		Items.Insert(Item, NewIndex);
	}
	return true;
}

bool FSorvanixMessageQueue::MoveWithinConversation(const FString& Id, int32 NewIndex, const FString& DefaultSessionId)
{
	const int32 Index = FindIndex(Id);
	if (Index == INDEX_NONE)
	{
		return false;
	}
	// Held as a copy, because ConversationOf returns a reference into the item or into the
	// caller's string.
	const FString Conversation = ConversationOf(Items[Index], DefaultSessionId);
	TArray<int32> Positions;
	for (int32 Position = 0; Position < Items.Num(); ++Position)
	{
		if (RunsIn(Items[Position], Conversation, DefaultSessionId))
		{
			Positions.Add(Position);
		}
	}
	// NewIndex counts only this conversation's messages. With conversations A,B,A,A and the last A
	// moved to 1, Positions is {0,2,3} and the target is 2. Positions is never empty, because the
	// moved item is in it.
	const int32 Target = Positions[FMath::Clamp(NewIndex, 0, Positions.Num() - 1)];
	return Move(Id, Target);
}

const FString& FSorvanixMessageQueue::ConversationOf(const FQueuedMessage& Message, const FString& DefaultSessionId)
{
	// An empty SessionId follows whatever default the caller passes at the time of the call.
	return Message.SessionId.IsEmpty() ? DefaultSessionId : Message.SessionId;
}

bool FSorvanixMessageQueue::RunsIn(const FQueuedMessage& Message, const FString& SessionId, const FString& DefaultSessionId)
{
	return ConversationOf(Message, DefaultSessionId).Equals(SessionId, ESearchCase::IgnoreCase);
}

bool FSorvanixMessageQueue::Remove(const FString& Id)
{
	const int32 Index = FindIndex(Id);
	if (Index == INDEX_NONE)
	{
		return false;
	}
	Items.RemoveAt(Index);
	return true;
}

void FSorvanixMessageQueue::PromoteToSteer(const FQueuedMessage& Message)
{
	// A steer is the user sending the message now: whatever held it is over.
	FQueuedMessage Sent = Message;
	Sent.bHeld = false;
	// An earlier steer keeps its place, and the new one goes to the front of Items, so the earlier
	// steer runs first.
	if (PendingSteer.IsSet())
	{
		Items.Insert(Sent, 0);
	}
	else
	{
		PendingSteer = Sent;
	}
}

FQueuedMessage* FSorvanixMessageQueue::Find(const FString& Id)
{
	const int32 Index = FindIndex(Id);
	// The pointer points into Items and lasts only until Items changes.
	return Index == INDEX_NONE ? nullptr : &Items[Index];
}

bool FSorvanixMessageQueue::PromoteQueuedToSteer(const FString& Id)
{
	const int32 Index = FindIndex(Id);
	if (Index == INDEX_NONE)
	{
		return false;
	}
	// Copied before RemoveAt, which would otherwise free the element being promoted.
	const FQueuedMessage Item = Items[Index];
	Items.RemoveAt(Index);
	PromoteToSteer(Item);
	return true;
}

TOptional<FQueuedMessage> FSorvanixMessageQueue::PickNext()
{
	if (PendingSteer.IsSet())
	{
		TOptional<FQueuedMessage> Next = PendingSteer;
		PendingSteer.Reset();
		return Next;
	}
	// Held items stay in place, but later items that are not held run before them.
	const int32 Index = FirstNotHeld();
	if (Index == INDEX_NONE)
	{
		return TOptional<FQueuedMessage>();
	}
	TOptional<FQueuedMessage> Next(Items[Index]);
	Items.RemoveAt(Index);
	return Next;
}

const FQueuedMessage* FSorvanixMessageQueue::PeekNext() const
{
	if (PendingSteer.IsSet())
	{
		return &PendingSteer.GetValue();
	}
	const int32 Index = FirstNotHeld();
	return Index == INDEX_NONE ? nullptr : &Items[Index];
}

int32 FSorvanixMessageQueue::FirstNotHeld() const
{
	return Items.IndexOfByPredicate([](const FQueuedMessage& Item) { return !Item.bHeld; });
}

bool FSorvanixMessageQueue::HoldSession(const FString& SessionId, const FString& DefaultSessionId)
{
	bool bChanged = false;
	for (FQueuedMessage& Item : Items)
	{
		// An empty SessionId holds nothing. The count of changes lets callers skip a broadcast
		// when nothing changed.
		if (!Item.bHeld && !SessionId.IsEmpty() && RunsIn(Item, SessionId, DefaultSessionId))
		{
			Item.bHeld = true;
			bChanged = true;
		}
	}
	return bChanged;
}

FString FSorvanixMessageQueue::ToJson() const
{
	return WriteJson([](const FQueuedMessage&) { return true; });
}

FString FSorvanixMessageQueue::ToJsonOf(const FString& SessionId, const FString& DefaultSessionId) const
{
	return WriteJson([&SessionId, &DefaultSessionId](const FQueuedMessage& Message) { return RunsIn(Message, SessionId, DefaultSessionId); });
}

FString FSorvanixMessageQueue::WriteJson(TFunctionRef<bool(const FQueuedMessage&)> Include) const
{
	FString Json;
	const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Json);
	const auto WriteMessage = [&Writer](const FQueuedMessage& Message)
	{
		Writer->WriteObjectStart();
		Writer->WriteValue(TEXT("id"), Message.Id);
		Writer->WriteValue(TEXT("text"), Message.Text);
		// Written only when set, so a message that is not held has no "held" key.
		if (Message.bHeld)
		{
			Writer->WriteValue(TEXT("held"), true);
		}
		Writer->WriteObjectEnd();
	};
	Writer->WriteArrayStart();
	// The steer comes first, in the same order in which PickNext takes it.
	if (PendingSteer.IsSet() && Include(PendingSteer.GetValue()))
	{
		WriteMessage(PendingSteer.GetValue());
	}
	for (const FQueuedMessage& Item : Items)
	{
		if (Include(Item))
		{
			WriteMessage(Item);
		}
	}
	Writer->WriteArrayEnd();
	Writer->Close();
	return Json;
}
