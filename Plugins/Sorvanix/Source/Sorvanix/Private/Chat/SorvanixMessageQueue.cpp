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
	if (PendingSteer.IsSet())
	{
		Items.Insert(Message, 0);
	}
	else
	{
		PendingSteer = Message;
	}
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
	if (Items.Num() > 0)
	{
		TOptional<FQueuedMessage> Next(Items[0]);
		Items.RemoveAt(0);
		return Next;
	}
	return TOptional<FQueuedMessage>();
}

const FQueuedMessage* FSorvanixMessageQueue::PeekNext() const
{
	if (PendingSteer.IsSet())
	{
		return &PendingSteer.GetValue();
	}
	return Items.Num() > 0 ? &Items[0] : nullptr;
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
