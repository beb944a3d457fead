#include "Shell/SorvanixModule.h"

#include "Chat/SorvanixScriptText.h"

void FSorvanixModule::BroadcastQueueState()
{
	BroadcastJS(SorvanixScriptText::GuardedCall(TEXT("onQueueState"), MessageQueue.ToJson()));
}

FString FSorvanixModule::GetQueueJson() const
{
	return MessageQueue.ToJson();
}

void FSorvanixModule::EnqueueMessage(const FString& Text, const FString& RefsJson, const FString& ImagesJson, const FString& SessionId)
{
	if (IsRunActive())
	{
		MessageQueue.Enqueue(Text, RefsJson, ImagesJson, QueuedSessionId(SessionId));
		BroadcastQueueState();
		return;
	}
	LaunchAgent(Text, ImagesJson, SessionId.IsEmpty() ? CurrentSessionId : SessionId, RefsJson);
}

FString FSorvanixModule::QueuedSessionId(const FString& SessionId) const
{
	// The conversation current when the message was sent, not whichever is current when it starts.
	return SessionId.IsEmpty() ? CurrentSessionId : SessionId;
}

void FSorvanixModule::LaunchQueued(const FQueuedMessage& Message)
{
	LaunchAgent(Message.Text, Message.ImagesJson, Message.SessionId.IsEmpty() ? CurrentSessionId : Message.SessionId, Message.RefsJson);
}

FString FSorvanixModule::SteerNow(const FString& Text, const FString& RefsJson, const FString& ImagesJson, const FString& ConversationId)
{
	if (!IsRunActive())
	{
		LaunchAgent(Text, ImagesJson, ConversationId.IsEmpty() ? CurrentSessionId : ConversationId, RefsJson);
		return FString();
	}
	// A steer stops a run: only the run of the conversation it is sent in.
	const FString Refusal = RunActionRefusal(ConversationId, TEXT("steer"));
	if (!Refusal.IsEmpty())
	{
		return Refusal;
	}
	MessageQueue.PromoteToSteer(FQueuedMessage{FSorvanixMessageQueue::MakeId(), Text, RefsJson, ImagesJson, ActiveRunSessionId});
	BroadcastQueueState();
	// The aborted run's finish step starts the steer.
	AbortAgent();
	return FString();
}

FString FSorvanixModule::SteerQueued(const FString& Id, const FString& ConversationId)
{
	FQueuedMessage* Item = MessageQueue.Find(Id);
	if (Item == nullptr)
	{
		return FString();
	}
	const FString& RunsIn = Item->SessionId.IsEmpty() ? CurrentSessionId : Item->SessionId;
	if (ConversationId.IsEmpty() || !RunsIn.Equals(ConversationId, ESearchCase::IgnoreCase))
	{
		return TEXT("That message was sent in another conversation: send it from there.");
	}
	if (bAgentRunning && !ActiveRunSessionId.Equals(ConversationId, ESearchCase::IgnoreCase))
	{
		// Sending it must not stop another conversation's run: it waits for that run to end.
		if (Item->bHeld)
		{
			Item->bHeld = false;
			BroadcastQueueState();
		}
		return TEXT("Sorvan is running in another conversation: this message starts when that run ends.");
	}
	MessageQueue.PromoteQueuedToSteer(Id);
	if (IsRunActive())
	{
		BroadcastQueueState();
		AbortAgent();
		return FString();
	}
	// Without a key the steer stays at the front of the queue: a queued message is never lost.
	if (!CheckProviderKeyOrReport())
	{
		BroadcastQueueState();
		return FString();
	}
	const TOptional<FQueuedMessage> Next = MessageQueue.PickNext();
	BroadcastQueueState();
	LaunchQueued(*Next);
	return FString();
}

void FSorvanixModule::EditQueued(const FString& Id, const FString& NewText)
{
	if (MessageQueue.Edit(Id, NewText))
	{
		BroadcastQueueState();
	}
}

void FSorvanixModule::MoveQueued(const FString& Id, int32 NewIndex)
{
	if (MessageQueue.Move(Id, NewIndex))
	{
		BroadcastQueueState();
	}
}

void FSorvanixModule::RemoveQueued(const FString& Id)
{
	if (MessageQueue.Remove(Id))
	{
		BroadcastQueueState();
	}
}
