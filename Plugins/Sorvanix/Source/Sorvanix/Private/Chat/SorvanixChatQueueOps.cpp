#include "Shell/SorvanixModule.h"

#include "Chat/SSorvanixPanel.h"
#include "Chat/SorvanixScriptText.h"

void FSorvanixModule::BroadcastQueueState()
{
	// Each page is told its own conversation's messages only: it shows and acts on no other.
	const TArray<SSorvanixPanel*> Panels = PanelBrowsers;
	for (SSorvanixPanel* Panel : Panels)
	{
		if (Panel != nullptr)
		{
			Panel->ExecuteJS(QueueStateScriptOf(Panel->ViewedSessionId));
		}
	}
}

FString FSorvanixModule::QueueStateScriptOf(const FString& ConversationId) const
{
	return SorvanixScriptText::GuardedCall(TEXT("onQueueState"), GetQueueJsonOf(ConversationId));
}

FString FSorvanixModule::GetQueueJson() const
{
	return MessageQueue.ToJson();
}

FString FSorvanixModule::GetQueueJsonOf(const FString& ConversationId) const
{
	return MessageQueue.ToJsonOf(ConversationId, CurrentSessionId);
}

FString FSorvanixModule::QueuedMessageRefusal(const FQueuedMessage* Item, const FString& ConversationId, const TCHAR* Action) const
{
	if (Item == nullptr)
	{
		return FString();
	}
	if (ConversationId.IsEmpty() || !FSorvanixMessageQueue::RunsIn(*Item, ConversationId, CurrentSessionId))
	{
		return FString::Printf(TEXT("That message was sent in another conversation: %s it from there."), Action);
	}
	return FString();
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
	const FString Refusal = QueuedMessageRefusal(Item, ConversationId, TEXT("send"));
	if (!Refusal.IsEmpty())
	{
		return Refusal;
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

FString FSorvanixModule::ChangeQueued(const FString& Id, const FString& ConversationId, const TCHAR* Action, TFunctionRef<bool()> Change)
{
	const FString Refusal = QueuedMessageRefusal(MessageQueue.Find(Id), ConversationId, Action);
	if (Refusal.IsEmpty() && Change())
	{
		BroadcastQueueState();
	}
	return Refusal;
}

FString FSorvanixModule::EditQueued(const FString& Id, const FString& NewText, const FString& ConversationId)
{
	return ChangeQueued(Id, ConversationId, TEXT("edit"), [&]() { return MessageQueue.Edit(Id, NewText); });
}

FString FSorvanixModule::MoveQueued(const FString& Id, int32 NewIndex, const FString& ConversationId)
{
	return ChangeQueued(Id, ConversationId, TEXT("move"), [&]() { return MessageQueue.MoveWithinConversation(Id, NewIndex, CurrentSessionId); });
}

FString FSorvanixModule::RemoveQueued(const FString& Id, const FString& ConversationId)
{
	return ChangeQueued(Id, ConversationId, TEXT("remove"), [&]() { return MessageQueue.Remove(Id); });
}
