// The message queue on its own: ids, order, edits, moves, steers and the page's JSON form.

#include "Chat/SorvanixMessageQueue.h"

#include "SorvanTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	/** A queue of items with the given texts; each item's references and images name its text. */
	FSorvanixMessageQueue QueueOf(std::initializer_list<const TCHAR*> Texts)
	{
		FSorvanixMessageQueue Queue;
		for (const TCHAR* Text : Texts)
		{
			// For text "K" this passes ["ref-K"] and ["img-K"], so a later test can check that
			// those exact strings come back from PickNext and never show up in ToJson.
			Queue.Enqueue(Text, FString(TEXT("[\"ref-")) + Text + TEXT("\"]"), FString(TEXT("[\"img-")) + Text + TEXT("\"]"));
		}
		return Queue;
	}

	// Matches text case-sensitively against Items only and returns the first hit's id. A message
	// already promoted to the pending steer is not in Items, so callers look ids up before
	// promoting.
	FString IdOf(const FSorvanixMessageQueue& Queue, const TCHAR* Text)
	{
		for (const FQueuedMessage& Item : Queue.Items)
		{
			if (Item.Text.Equals(Text, ESearchCase::CaseSensitive))
			{
				return Item.Id;
			}
		}
		return FString();
	}

	/** The texts in the order PickNext hands them out; empties the queue. */
	TArray<FString> DrainTexts(FSorvanixMessageQueue& Queue)
	{
		TArray<FString> Texts;
		// The loop stops at the first unset result from PickNext, so the returned order puts any
		// steer before the items.
		while (const TOptional<FQueuedMessage> Next = Queue.PickNext())
		{
			Texts.Add(Next->Text);
		}
		return Texts;
	}
}

TEST(MessageQueue, EmptinessFollowsItemsAndTheSteer)
{
	FSorvanixMessageQueue Queue;
	EXPECT_TRUE(Queue.IsEmpty());
	EXPECT_FALSE(Queue.PickNext().IsSet());
	EXPECT_TEXT_EQ(Queue.ToJson(), TEXT("[]"));
	const FString Id = Queue.Enqueue(TEXT("a"), FString(), FString());
	EXPECT_FALSE(Queue.IsEmpty());
	EXPECT_TRUE(Queue.Remove(Id));
	EXPECT_TRUE(Queue.IsEmpty());
	// The caller supplies the whole message here, including its id "S". IsEmpty also counts the
	// pending steer, so the queue is not empty even though Items is.
	Queue.PromoteToSteer(FQueuedMessage{TEXT("S"), TEXT("steer"), FString(), FString()});
	EXPECT_FALSE(Queue.IsEmpty());
	EXPECT_TRUE(Queue.HasPendingSteer());
	// Picking the steer clears it, so IsEmpty and HasPendingSteer both go back to their starting
	// values.
	EXPECT_TEXT_EQ(Queue.PickNext()->Text, TEXT("steer"));
	EXPECT_TRUE(Queue.IsEmpty());
	EXPECT_FALSE(Queue.HasPendingSteer());
}

TEST(MessageQueue, IdsAreDistinctUpperCaseDigitsAndFoundInAnyCase)
{
	FSorvanixMessageQueue Queue = QueueOf({TEXT("a"), TEXT("b"), TEXT("c")});
	TSet<FString> Seen;
	for (const FQueuedMessage& Item : Queue.Items)
	{
		// Each generated id has 32 characters, all upper-case, and the three ids differ from one
		// another.
		EXPECT_EQ(Item.Id.Len(), 32);
		EXPECT_TRUE(Item.Id.Equals(Item.Id.ToUpper(), ESearchCase::CaseSensitive)) << ToUtf8(Item.Id);
		Seen.Add(Item.Id);
	}
	EXPECT_EQ(Seen.Num(), 3);
	// The lower-case form of b's id still finds it, so id lookup ignores case. ToJson lists only
	// id and text, in queue order.
	EXPECT_TRUE(Queue.Edit(IdOf(Queue, TEXT("b")).ToLower(), TEXT("B2")));
	EXPECT_TEXT_EQ(Queue.ToJson(), FString::Printf(TEXT("[{\"id\":\"%s\",\"text\":\"a\"},{\"id\":\"%s\",\"text\":\"B2\"},{\"id\":\"%s\",\"text\":\"c\"}]"),
		*Queue.Items[0].Id, *Queue.Items[1].Id, *Queue.Items[2].Id));
}

TEST(MessageQueue, UnknownIdsChangeNothing)
{
	FSorvanixMessageQueue Empty;
	// Even on an empty queue, an unknown id returns false.
	EXPECT_FALSE(Empty.Remove(TEXT("0123")));
	FSorvanixMessageQueue Queue = QueueOf({TEXT("a"), TEXT("b")});
	const FString Before = Queue.ToJson();
	EXPECT_FALSE(Queue.Remove(TEXT("nope")));
	EXPECT_FALSE(Queue.Edit(TEXT("nope"), TEXT("x")));
	EXPECT_FALSE(Queue.Move(TEXT("nope"), 0));
	// Each failed call returns false, and the JSON is unchanged afterwards, so a miss leaves no
	// partial change and starts no steer.
	EXPECT_FALSE(Queue.PromoteQueuedToSteer(TEXT("nope")));
	EXPECT_TEXT_EQ(Queue.ToJson(), Before);
	EXPECT_FALSE(Queue.HasPendingSteer());
}

TEST(MessageQueue, MoveClampsAndKeepsTheOthersInOrder)
{
	struct FCase
	{
		const char* Name;
		std::initializer_list<const TCHAR*> Texts;
		const TCHAR* Moved;
		int32 NewIndex;
		TArray<FString> Expected;
	};
	// NewIndex is clamped: 99 on three items puts X last, and -1 puts Q first. Moving an item to
	// the place it already holds still returns true.
	const FCase Cases[] = {
		{"last to the front", {TEXT("K"), TEXT("L"), TEXT("M"), TEXT("N")}, TEXT("N"), 0, {TEXT("N"), TEXT("K"), TEXT("L"), TEXT("M")}},
		{"past the end", {TEXT("X"), TEXT("Y"), TEXT("Z")}, TEXT("X"), 99, {TEXT("Y"), TEXT("Z"), TEXT("X")}},
		{"below zero", {TEXT("P"), TEXT("Q")}, TEXT("Q"), -1, {TEXT("Q"), TEXT("P")}},
		{"to its own place", {TEXT("P"), TEXT("Q")}, TEXT("P"), 0, {TEXT("P"), TEXT("Q")}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSorvanixMessageQueue Queue = QueueOf(Case.Texts);
		EXPECT_TRUE(Queue.Move(IdOf(Queue, Case.Moved), Case.NewIndex));
		EXPECT_TEXT_EQ(DrainTexts(Queue), Case.Expected);
	}
}

TEST(MessageQueue, SequencesOfEditsRemovalsAndSteers)
{
	struct FCase
	{
		const char* Name;
		void (*Apply)(FSorvanixMessageQueue&);
		TArray<FString> Expected;
	};
	// Every case starts from K, L, M. Steering L takes it out of the items and hands it out first.
	// Two PromoteToSteer calls keep both steers, and S1 is picked before S2.
	const FCase Cases[] = {
		{"remove the middle", [](FSorvanixMessageQueue& Q) { Q.Remove(IdOf(Q, TEXT("L"))); }, {TEXT("K"), TEXT("M")}},
		{"edit then pick", [](FSorvanixMessageQueue& Q) { Q.Edit(IdOf(Q, TEXT("M")), TEXT("M2")); }, {TEXT("K"), TEXT("L"), TEXT("M2")}},
		{"steer a queued one", [](FSorvanixMessageQueue& Q) { Q.PromoteQueuedToSteer(IdOf(Q, TEXT("L"))); }, {TEXT("L"), TEXT("K"), TEXT("M")}},
		{"two steers keep both, the first first", [](FSorvanixMessageQueue& Q)
			{
				Q.PromoteToSteer(FQueuedMessage{TEXT("1"), TEXT("S1"), FString(), FString()});
				Q.PromoteToSteer(FQueuedMessage{TEXT("2"), TEXT("S2"), FString(), FString()});
			}, {TEXT("S1"), TEXT("S2"), TEXT("K"), TEXT("L"), TEXT("M")}},
		{"steer, move, remove", [](FSorvanixMessageQueue& Q)
			{
				// Trace: steering M leaves items K, L. Moving L to 0 gives L, K. Removing K leaves
				// L. Draining then yields the steer M, followed by L.
				Q.PromoteQueuedToSteer(IdOf(Q, TEXT("M")));
				Q.Move(IdOf(Q, TEXT("L")), 0);
				Q.Remove(IdOf(Q, TEXT("K")));
			}, {TEXT("M"), TEXT("L")}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSorvanixMessageQueue Queue = QueueOf({TEXT("K"), TEXT("L"), TEXT("M")});
		Case.Apply(Queue);
		EXPECT_TEXT_EQ(DrainTexts(Queue), Case.Expected);
	}
}

TEST(MessageQueue, SteerIsListedFirstAndReferencesAndImagesComeBackUnchanged)
{
	FSorvanixMessageQueue Queue = QueueOf({TEXT("K"), TEXT("L"), TEXT("M")});
	ASSERT_TRUE(Queue.PromoteQueuedToSteer(IdOf(Queue, TEXT("L"))));
	const FString Json = Queue.ToJson();
	// The promoted L sits in PendingSteer and ToJson lists it first. References and images stay
	// out of the JSON, but PickNext returns them unchanged.
	EXPECT_TRUE(Json.StartsWith(FString::Printf(TEXT("[{\"id\":\"%s\",\"text\":\"L\"}"), *Queue.PendingSteer->Id), ESearchCase::CaseSensitive)) << ToUtf8(Json);
	EXPECT_FALSE(Json.Contains(TEXT("ref-"))) << ToUtf8(Json);
	EXPECT_FALSE(Json.Contains(TEXT("img-"))) << ToUtf8(Json);
	const TOptional<FQueuedMessage> Steer = Queue.PickNext();
	EXPECT_TEXT_EQ(Steer->RefsJson, TEXT("[\"ref-L\"]"));
	EXPECT_TEXT_EQ(Steer->ImagesJson, TEXT("[\"img-L\"]"));
}

TEST(MessageQueue, JsonEscapesHostileTexts)
{
	FSorvanixMessageQueue Queue;
	Queue.Enqueue(TEXT("a\\b \"q\" line\nnext\ttab\rcr"), FString(), FString());
	const FString Json = Queue.ToJson();
	// Backslash, quote, newline, tab and carriage return come out as two-character escapes, and
	// the loop below checks that no raw control character is left.
	EXPECT_TRUE(Json.Contains(TEXT("\"text\":\"a\\\\b \\\"q\\\" line\\nnext\\ttab\\rcr\""), ESearchCase::CaseSensitive)) << ToUtf8(Json);
	for (const TCHAR* Raw : {TEXT("\n"), TEXT("\t"), TEXT("\r")})
	{
		EXPECT_FALSE(Json.Contains(Raw, ESearchCase::CaseSensitive));
	}
}

TEST(MessageQueue, HeldItemsWaitUntilSteeredAndOnlyTheirConversationIsHeld)
{
	FSorvanixMessageQueue Queue;
	// The fourth argument gives the item's conversation. M uses "AAAA", which differs from K's
	// "aaaa" only in case.
	Queue.Enqueue(TEXT("K"), FString(), FString(), TEXT("aaaa"));
	Queue.Enqueue(TEXT("L"), FString(), FString(), TEXT("bbbb"));
	Queue.Enqueue(TEXT("M"), FString(), FString(), TEXT("AAAA"));
	// Without a conversation of its own an item runs in the default one.
	Queue.Enqueue(TEXT("N"), FString(), FString());
	EXPECT_FALSE(Queue.HoldSession(FString(), FString()));
	// Holding with both arguments "aaaa" marks K, M and N as held, so the match ignores case and
	// N, which has no conversation, falls under it too. L in "bbbb" is not held. An empty pair and
	// a repeated hold both return false.
	ASSERT_TRUE(Queue.HoldSession(TEXT("aaaa"), TEXT("aaaa")));
	EXPECT_FALSE(Queue.HoldSession(TEXT("aaaa"), TEXT("aaaa")));
	EXPECT_TEXT_EQ(Queue.ToJson(), FString::Printf(TEXT("[{\"id\":\"%s\",\"text\":\"K\",\"held\":true},{\"id\":\"%s\",\"text\":\"L\"},")
		TEXT("{\"id\":\"%s\",\"text\":\"M\",\"held\":true},{\"id\":\"%s\",\"text\":\"N\",\"held\":true}]"),
		*Queue.Items[0].Id, *Queue.Items[1].Id, *Queue.Items[2].Id, *Queue.Items[3].Id));

	// PeekNext and PickNext skip held items, so L comes next. After it, HasNext and PickNext
	// report nothing, yet IsEmpty stays false because the held items remain.
	ASSERT_NE(Queue.PeekNext(), nullptr);
	EXPECT_TEXT_EQ(Queue.PeekNext()->Text, TEXT("L"));
	EXPECT_TEXT_EQ(Queue.PickNext()->Text, TEXT("L"));
	EXPECT_FALSE(Queue.HasNext());
	EXPECT_FALSE(Queue.PickNext().IsSet());
	EXPECT_FALSE(Queue.IsEmpty());

	// Edits and moves keep the hold; sending one (a steer) ends it for that one only.
	EXPECT_TRUE(Queue.Edit(IdOf(Queue, TEXT("M")), TEXT("M2")));
	EXPECT_TRUE(Queue.Move(IdOf(Queue, TEXT("N")), 0));
	EXPECT_FALSE(Queue.HasNext());
	// Steering the held M2 lifts its hold alone. The JSON shows the steer first, then N (moved to
	// 0) and K, both still held.
	ASSERT_TRUE(Queue.PromoteQueuedToSteer(IdOf(Queue, TEXT("M2"))));
	EXPECT_TEXT_EQ(Queue.ToJson(), FString::Printf(TEXT("[{\"id\":\"%s\",\"text\":\"M2\"},{\"id\":\"%s\",\"text\":\"N\",\"held\":true},{\"id\":\"%s\",\"text\":\"K\",\"held\":true}]"),
		*Queue.PendingSteer->Id, *Queue.Items[0].Id, *Queue.Items[1].Id));
	// A second steer while one is pending goes to the front of the items, not held.
	ASSERT_TRUE(Queue.PromoteQueuedToSteer(IdOf(Queue, TEXT("K"))));
	EXPECT_TEXT_EQ(DrainTexts(Queue), TArray<FString>({TEXT("M2"), TEXT("K")}));
	EXPECT_TEXT_EQ(Queue.Items[0].Text, TEXT("N"));
	// Remove works on held items as well, which leaves the queue empty.
	EXPECT_TRUE(Queue.Remove(Queue.Items[0].Id));
	EXPECT_TRUE(Queue.IsEmpty());
}
