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

void FSorvanixModule::SteerNow(const FString& Text, const FString& RefsJson, const FString& ImagesJson)
{
	if (IsRunActive())
	{
		MessageQueue.PromoteToSteer(FQueuedMessage{FSorvanixMessageQueue::MakeId(), Text, RefsJson, ImagesJson});
		BroadcastQueueState();
		// The aborted run's finish step starts the steer.
		AbortAgent();
		return;
	}
	LaunchAgent(Text, ImagesJson, CurrentSessionId, RefsJson);
}

void FSorvanixModule::SteerQueued(const FString& Id)
{
	if (!MessageQueue.PromoteQueuedToSteer(Id))
	{
		return;
	}
	if (IsRunActive())
	{
		BroadcastQueueState();
		AbortAgent();
		return;
	}
	// Without a key the steer stays at the front of the queue: a queued message is never lost.
	if (!CheckProviderKeyOrReport())
	{
		BroadcastQueueState();
		return;
	}
	const TOptional<FQueuedMessage> Next = MessageQueue.PickNext();
	BroadcastQueueState();
	LaunchQueued(*Next);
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
