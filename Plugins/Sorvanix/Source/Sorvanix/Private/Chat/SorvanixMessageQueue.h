#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"

/** One chat message waiting to run. */
struct FQueuedMessage
{
	/** 32 upper-case hexadecimal digits; compared ignoring case. */
	FString Id;
	/** The user's text as typed. */
	FString Text;
	/** The references as the page sent them (a JSON array text), kept unchanged. */
	FString RefsJson;
	/** The pasted images as the page sent them (a JSON array text), kept unchanged. */
	FString ImagesJson;
	/** The conversation the message was sent in, which it runs in; empty: the module's current one. */
	FString SessionId;
	/** Left waiting by the user's Stop of its conversation's run: it starts only when the user sends it. */
	bool bHeld = false;
};

/**
 * The messages typed while a chat run is active, oldest first, and at most one steer that starts
 * before all of them. A plain value without locks: the module uses it on the game thread only.
 */
class FSorvanixMessageQueue
{
public:
	TArray<FQueuedMessage> Items;
	TOptional<FQueuedMessage> PendingSteer;

	/** Appends a new message and returns its new id. */
	FString Enqueue(const FString& Text, const FString& RefsJson, const FString& ImagesJson, const FString& SessionId = FString());
	/** Replaces the text of the item; false when no item has the id. */
	bool Edit(const FString& Id, const FString& NewText);
	/** Moves the item to NewIndex clamped to the queue; false when no item has the id. */
	bool Move(const FString& Id, int32 NewIndex);
	/**
	 * Moves the item to NewIndex among the items of its own conversation (the order a page shows),
	 * clamped to them; the other conversations' items keep their places. False when no item has the id.
	 */
	bool MoveWithinConversation(const FString& Id, int32 NewIndex, const FString& DefaultSessionId);
	bool Remove(const FString& Id);
	/** Makes Message the steer or, when one is pending already, the first item: no message is dropped. A steer is never held. */
	void PromoteToSteer(const FQueuedMessage& Message);
	/** The item with this id (ignoring case); null when none has it. */
	FQueuedMessage* Find(const FString& Id);
	/** Takes the item out of Items and promotes it; false when no item has the id. */
	bool PromoteQueuedToSteer(const FString& Id);
	/** The next message to run (the steer first, then the oldest item not held), taken out of the queue; unset when none. */
	TOptional<FQueuedMessage> PickNext();
	/** The message PickNext would give, left in the queue; null when none. */
	const FQueuedMessage* PeekNext() const;
	bool HasNext() const { return PeekNext() != nullptr; }
	/** Holds every item that runs in SessionId (ignoring case; an item without one runs in DefaultSessionId); true when any became held. */
	bool HoldSession(const FString& SessionId, const FString& DefaultSessionId);

	bool HasPendingSteer() const { return PendingSteer.IsSet(); }
	bool IsEmpty() const { return !PendingSteer.IsSet() && Items.Num() == 0; }

	/** The page's form: [{"id":..,"text":..},..], the steer first, condensed, "held":true added to a held item; references and images are left out. */
	FString ToJson() const;
	/** The page's form of the messages that run in SessionId alone (an item without one runs in DefaultSessionId). */
	FString ToJsonOf(const FString& SessionId, const FString& DefaultSessionId) const;

	/** The conversation Message runs in: its own, or DefaultSessionId when it names none. */
	static const FString& ConversationOf(const FQueuedMessage& Message, const FString& DefaultSessionId);
	/** Whether Message runs in SessionId, compared ignoring case. */
	static bool RunsIn(const FQueuedMessage& Message, const FString& SessionId, const FString& DefaultSessionId);

	static FString MakeId();

private:
	int32 FindIndex(const FString& Id) const;
	int32 FirstNotHeld() const;
	/** The page's form of the messages Include lets through, in run order. */
	FString WriteJson(TFunctionRef<bool(const FQueuedMessage&)> Include) const;
};
