#include "Chat/SorvanixMessageQueue.h"

#include "Misc/Guid.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonWriter.h"

FString FSorvanixMessageQueue::MakeId()
{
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
	NewIndex = FMath::Max(FMath::Min(NewIndex, Items.Num() - 1), 0);
	if (Index != NewIndex)
	{
		const FQueuedMessage Item = Items[Index];
		Items.RemoveAt(Index);
		Items.Insert(Item, NewIndex);
	}
	return true;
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
	return Index == INDEX_NONE ? nullptr : &Items[Index];
}

bool FSorvanixMessageQueue::PromoteQueuedToSteer(const FString& Id)
{
	const int32 Index = FindIndex(Id);
	if (Index == INDEX_NONE)
	{
		return false;
	}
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
		const FString& RunsIn = Item.SessionId.IsEmpty() ? DefaultSessionId : Item.SessionId;
		if (!Item.bHeld && !SessionId.IsEmpty() && RunsIn.Equals(SessionId, ESearchCase::IgnoreCase))
		{
			Item.bHeld = true;
			bChanged = true;
		}
	}
	return bChanged;
}

FString FSorvanixMessageQueue::ToJson() const
{
	FString Json;
	const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Json);
	const auto WriteMessage = [&Writer](const FQueuedMessage& Message)
	{
		Writer->WriteObjectStart();
		Writer->WriteValue(TEXT("id"), Message.Id);
		Writer->WriteValue(TEXT("text"), Message.Text);
		if (Message.bHeld)
		{
			Writer->WriteValue(TEXT("held"), true);
		}
		Writer->WriteObjectEnd();
	};
	Writer->WriteArrayStart();
	if (PendingSteer.IsSet())
	{
		WriteMessage(PendingSteer.GetValue());
	}
	for (const FQueuedMessage& Item : Items)
	{
		WriteMessage(Item);
	}
	Writer->WriteArrayEnd();
	Writer->Close();
	return Json;
}
