#include "Editor.h"
#include "Editor/TransBuffer.h"
#include "EditorTestTypes.h"
#include "ScopedTransaction.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectMemory.h"
#include "UObject/UObjectIterator.h"

#include <gtest/gtest.h>

#include <malloc.h>

namespace
{
	class FTransactionTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			EdTest::StartEditorWorld();
			GEditor->ResetTransaction(FText::GetEmpty());
			static int32 Counter = 0;
			Root = EdTest::MakeAsset(FString::Printf(TEXT("/Game/Trans/Root%d"), ++Counter));
			for (const TCHAR* Name : {TEXT("A"), TEXT("B"), TEXT("C")})
			{
				UEdTestAsset* Child = NewObject<UEdTestAsset>(Root, UEdTestAsset::StaticClass(), FName(Name), RF_Transactional);
				Child->Label = FString(Name) + TEXT(" label");
				Children.Add(Child);
			}
			Root->Count = 1;
			Root->Values = {1, 2};
			Root->Ref = Children[2];
		}

		void TearDown() override
		{
			Buffer().MaxMemory = UTransBuffer::DefaultMaxMemory;
		}

		UTransactor& Trans() { return *GEditor->Trans; }
		UTransBuffer& Buffer() { return *Cast<UTransBuffer>(GEditor->Trans); }

		/** One undo step that sets the root's label to Label. */
		void SetRootLabel(const FString& Label)
		{
			FScopedTransaction Transaction(FText::FromString(TEXT("Label")));
			Root->Modify();
			Root->Label = Label;
		}

		UEdTestAsset* Root = nullptr;
		TArray<UEdTestAsset*> Children;
	};

	TEST_F(FTransactionTest, UndoAndRedoSwapModifiedCreatedAndRemovedObjectsExactly)
	{
		const FString Before = EdTest::Export(Root);
		UEdTestAsset* Created = nullptr;
		{
			FScopedTransaction Transaction(NSLOCTEXT("Sorvanix", "EditGraph", "Sorvan: Edit Graph"));
			Root->Modify();
			Root->Count = 5;
			Root->Ratio = 0.123456789f;
			Root->Values.Add(7);
			Children[1]->Modify();
			Children[1]->Label = TEXT("changed");
			Created = NewObject<UEdTestAsset>(Root, UEdTestAsset::StaticClass(), FName(TEXT("D")), RF_Transactional);
			Created->Count = 42;
			Root->Ref = Created;
			// Removed two ways: moved out to the transient package, and destroyed outright.
			Children[0]->Rename(nullptr, GetTransientPackage());
			Children[2]->MarkAsGarbage();
		}
		const FString After = EdTest::Export(Root);
		ASSERT_TEXT_NE(Before, After);
		ASSERT_EQ(Trans().GetQueueLength(), 1);
		EXPECT_TRUE(Trans().GetTransaction(0)->GetTitle().EqualTo(NSLOCTEXT("Sorvanix", "EditGraph", "Sorvan: Edit Graph")));

		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_TEXT_EQ(EdTest::Export(Root), Before);
		EXPECT_FLOAT_EQ(Root->Ratio, 0.25f);
		EXPECT_TRUE(Created->IsGarbage());
		EXPECT_EQ(Children[0]->GetOuter(), Root);
		EXPECT_FALSE(Children[2]->IsGarbage());
		EXPECT_EQ(StaticFindObjectFast(UObject::StaticClass(), Root, FName(TEXT("C"))), Children[2]);
		EXPECT_EQ(StaticFindObjectFast(UObject::StaticClass(), Root, FName(TEXT("D"))), nullptr);
		EXPECT_EQ(Trans().GetUndoCount(), 1);

		ASSERT_TRUE(GEditor->RedoTransaction());
		EXPECT_TEXT_EQ(EdTest::Export(Root), After);
		EXPECT_FALSE(Created->IsGarbage());
		EXPECT_EQ(Created->Count, 42);
		EXPECT_EQ(Root->Ref, Created);
		EXPECT_TRUE(Children[2]->IsGarbage());

		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_TEXT_EQ(EdTest::Export(Root), Before);
	}

	TEST_F(FTransactionTest, CancelRestoresAndLeavesNoEntry)
	{
		const FString Before = EdTest::Export(Root);
		UEdTestAsset* Created = nullptr;
		{
			FScopedTransaction Transaction(TEXT("Test"), FText::FromString(TEXT("Refused")), Root);
			Root->Modify();
			Root->Count = 99;
			Created = NewObject<UEdTestAsset>(Root, UEdTestAsset::StaticClass(), NAME_None, RF_Transactional);
			Transaction.Cancel();
			EXPECT_FALSE(Transaction.IsOutstanding());
		}
		EXPECT_EQ(Trans().GetQueueLength(), 0);
		EXPECT_TEXT_EQ(EdTest::Export(Root), Before);
		EXPECT_TRUE(Created->IsGarbage());
		EXPECT_EQ(GUndo, nullptr);
	}

	TEST_F(FTransactionTest, NestedScopesJoinTheOuterTransaction)
	{
		{
			FScopedTransaction Outer(FText::FromString(TEXT("Outer")));
			Root->Modify();
			Root->Count = 2;
			{
				FScopedTransaction Inner(FText::FromString(TEXT("Inner")));
				EXPECT_TRUE(Inner.IsOutstanding());
				Children[0]->Modify();
				Children[0]->Label = TEXT("inner edit");
			}
			EXPECT_EQ(Trans().GetQueueLength(), 0);
			EXPECT_TRUE(GEditor->IsTransactionActive());
		}
		ASSERT_EQ(Trans().GetQueueLength(), 1);
		EXPECT_TEXT_EQ(Trans().GetTransaction(0)->GetTitle().ToString(), TEXT("Outer"));
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_EQ(Root->Count, 1);
		EXPECT_TEXT_EQ(Children[0]->Label, TEXT("A label"));
	}

	TEST_F(FTransactionTest, TransactionsWithoutRecordedChangesLeaveNoEntry)
	{
		{
			FScopedTransaction Empty(FText::FromString(TEXT("Nothing")));
		}
		{
			FScopedTransaction NotRecording(FText::FromString(TEXT("Off")), false);
			EXPECT_FALSE(NotRecording.IsOutstanding());
			Root->Modify();
			Root->Count = 3;
		}
		EXPECT_EQ(Trans().GetQueueLength(), 0);
		EXPECT_TRUE(Root->GetPackage()->IsDirty());
		EXPECT_FALSE(GEditor->UndoTransaction());
	}

	TEST_F(FTransactionTest, ANewTransactionAfterUndoDropsTheRedoEntry)
	{
		for (int32 Value : {10, 20})
		{
			FScopedTransaction Transaction(FText::FromString(FString::Printf(TEXT("Set %d"), Value)));
			Root->Modify();
			Root->Count = Value;
		}
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_EQ(Root->Count, 10);
		EXPECT_TRUE(Trans().CanRedo());
		{
			FScopedTransaction Transaction(FText::FromString(TEXT("Set 30")));
			Root->Modify();
			Root->Count = 30;
		}
		EXPECT_FALSE(Trans().CanRedo());
		EXPECT_EQ(Trans().GetQueueLength(), 2);
		EXPECT_TEXT_EQ(Trans().GetTransaction(1)->GetTitle().ToString(), TEXT("Set 30"));
		ASSERT_TRUE(GEditor->UndoTransaction());
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_EQ(Root->Count, 1);
	}

	TEST_F(FTransactionTest, ModifyRecordsOnlyTheObjectAndInnersModifiedOnTheirOwnComeBack)
	{
		{
			FScopedTransaction Transaction(FText::FromString(TEXT("Root only")));
			Root->Modify();
			Root->Count = 7;
		}
		ASSERT_EQ(Trans().GetQueueLength(), 1);
		EXPECT_EQ(Trans().GetTransaction(0)->GetRecordCount(), 1);

		{
			FScopedTransaction Transaction(FText::FromString(TEXT("Inner")));
			Root->Modify();
			Children[1]->Modify();
			Children[1]->Label = TEXT("inner changed");
		}
		ASSERT_EQ(Trans().GetQueueLength(), 2);
		TArray<UObject*> Recorded;
		Trans().GetTransaction(1)->GetTransactionObjects(Recorded);
		EXPECT_EQ(Recorded, (TArray<UObject*>{Root, Children[1]}));

		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_TEXT_EQ(Children[1]->Label, TEXT("B label"));
		EXPECT_EQ(Root->Count, 7);
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_EQ(Root->Count, 1);
		ASSERT_TRUE(GEditor->RedoTransaction());
		ASSERT_TRUE(GEditor->RedoTransaction());
		EXPECT_TEXT_EQ(Children[1]->Label, TEXT("inner changed"));
		EXPECT_EQ(Root->Count, 7);
	}

	TEST_F(FTransactionTest, PastTheBufferSizeTheOldestStepsAreDroppedAndTheKeptOnesUndoExactly)
	{
		// Each step records a label of about 20 KB; the buffer holds two of them.
		const int32 LabelLength = 10000;
		auto LabelOf = [LabelLength](TCHAR Letter) { return FString::ChrN(LabelLength, Letter); };
		Root->Label = LabelOf(TEXT('_'));
		SetRootLabel(LabelOf(TEXT('a')));
		const SIZE_T StepSize = Buffer().GetUndoSize();
		ASSERT_GT(StepSize, SIZE_T(LabelLength * sizeof(TCHAR)));
		Buffer().MaxMemory = StepSize * 2 + StepSize / 2;
		for (const TCHAR Letter : {TEXT('b'), TEXT('c'), TEXT('d'), TEXT('e')})
		{
			SetRootLabel(LabelOf(Letter));
		}
		ASSERT_EQ(Trans().GetQueueLength(), 2);
		EXPECT_LE(Buffer().GetUndoSize(), Buffer().MaxMemory);

		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_TEXT_EQ(Root->Label, LabelOf(TEXT('d')));
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_TEXT_EQ(Root->Label, LabelOf(TEXT('c')));
		EXPECT_FALSE(GEditor->UndoTransaction());
		ASSERT_TRUE(GEditor->RedoTransaction());
		ASSERT_TRUE(GEditor->RedoTransaction());
		EXPECT_TEXT_EQ(Root->Label, LabelOf(TEXT('e')));

		// A step bigger than the whole buffer is still kept: the newest step can always be undone.
		Buffer().MaxMemory = StepSize / 2;
		SetRootLabel(LabelOf(TEXT('f')));
		ASSERT_EQ(Trans().GetQueueLength(), 1);
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_TEXT_EQ(Root->Label, LabelOf(TEXT('e')));
	}

	// A step records the root, not what the root's old value names: an object it replaced stays alive
	// through the record alone (as a Blueprint's record keeps the class a compile replaced). The
	// buffer's size counts such objects, so steps past it keep no more of them than it holds.
	TEST_F(FTransactionTest, ReplacementsPastTheUndoCapKeepBoundedMemory)
	{
		const int32 LabelLength = 8000;
		const SIZE_T Cap = 64 * 1024;
		Buffer().MaxMemory = Cap;
		const FString Tag = TEXT("replaced#");
		const auto CountKept = [&Tag]()
		{
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
			int32 Kept = 0;
			for (TObjectIterator<UEdTestAsset> It; It; ++It)
			{
				Kept += It->Label.StartsWith(Tag) ? 1 : 0;
			}
			return Kept;
		};
		const auto ReplaceRef = [&]()
		{
			// Not transactional: the step records the root's reference to it, never the object itself.
			UEdTestAsset* Replacement = NewObject<UEdTestAsset>(GetTransientPackage(), UEdTestAsset::StaticClass());
			Replacement->Label = Tag + FString::ChrN(LabelLength, TEXT('x'));
			FScopedTransaction Transaction(FText::FromString(TEXT("Replace")));
			Root->Modify();
			Root->Ref = Replacement;
		};
		ReplaceRef();
		const SIZE_T KeptPerStep = LabelLength * sizeof(TCHAR);
		for (int32 Step = 0; Step < 200; ++Step)
		{
			ReplaceRef();
		}
		const int32 KeptAfter200 = CountKept();
		for (int32 Step = 0; Step < 200; ++Step)
		{
			ReplaceRef();
		}
		const int32 KeptAfter400 = CountKept();
		// One is the root's present reference; the rest are what the history alone holds.
		// The history is measured every few commits, so it may pass its cap by those commits' objects.
		const SIZE_T Bound = Cap + UTransBuffer::KeptObjectsMeasurePeriod * KeptPerStep;
		EXPECT_LE(SIZE_T(KeptAfter400 - 1) * KeptPerStep, Bound) << KeptAfter400 << " replaced objects kept";
		EXPECT_EQ(KeptAfter400, KeptAfter200) << "what the history keeps does not grow with the steps";
		EXPECT_LE(Buffer().GetUndoSize(), Bound);
		EXPECT_GE(Trans().GetQueueLength(), 2) << "the cap still holds several steps";

		// The steps kept still undo exactly, each to the object it replaced.
		UObject* Present = Root->Ref;
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_NE(Root->Ref, Present);
		EXPECT_TRUE(Cast<UEdTestAsset>(Root->Ref)->Label.StartsWith(Tag));
	}

	// A step that deletes objects keeps them alive through its records alone (as an edit deleting the
	// nodes a paste added does): the commit that deletes them counts them, so the history holds its
	// cap after every commit, not only once a later measure finds them.
	TEST_F(FTransactionTest, DeletionsAreWeighedAgainstTheUndoCapByTheCommitThatMadeThem)
	{
		const int32 LabelLength = 2000;
		const SIZE_T Cap = 64 * 1024;
		Buffer().MaxMemory = Cap;
		// What the history holds as a full walk finds it: its records and every object only they keep alive.
		const auto MeasuredUndoSize = [this]()
		{
			SIZE_T Bytes = 0;
			for (int32 Index = 0; Index < Trans().GetQueueLength(); ++Index)
			{
				Bytes += Trans().GetTransaction(Index)->GetDataSize();
			}
			UTransBuffer* History = &Buffer();
			const TArray<TArray<UObject*>> Kept = ObjectMemory::FindObjectsKeptOnlyBy(History, 1,
				[History](int32, FReferenceCollector& Collector) { UTransBuffer::AddReferencedObjects(History, Collector); });
			for (const UObject* Object : Kept[0])
			{
				Bytes += ObjectMemory::GetObjectBytes(Object);
			}
			return Bytes;
		};
		UEdTestAsset* LastDeleted = nullptr;
		SIZE_T Largest = 0;
		for (int32 Step = 0; Step < 3 * UTransBuffer::KeptObjectsMeasurePeriod; ++Step)
		{
			LastDeleted = NewObject<UEdTestAsset>(Root, UEdTestAsset::StaticClass(), NAME_None, RF_Transactional);
			LastDeleted->Label = FString::ChrN(LabelLength, TEXT('x'));
			{
				FScopedTransaction Transaction(FText::FromString(TEXT("Delete")));
				LastDeleted->Modify();
				LastDeleted->MarkAsGarbage();
			}
			Largest = FMath::Max(Largest, MeasuredUndoSize());
		}
		EXPECT_LE(Largest, Cap) << "the history held more than its cap after a commit";
		EXPECT_LE(MeasuredUndoSize(), Buffer().GetUndoSize() + Buffer().GetUndoSize() / 10) << "the history counts what it holds";
		EXPECT_GE(Trans().GetQueueLength(), 4) << "the cap still holds the steps that fit in it";

		// The newest step still brings its object back.
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_FALSE(LastDeleted->IsGarbage());
		EXPECT_EQ(LastDeleted->Label.Len(), LabelLength);
	}

	// The buffer's limit is on what its records really hold: a step that records thousands of small
	// objects (a refresh of a big graph's nodes) reports about the heap it takes, not a fraction of it.
	TEST_F(FTransactionTest, AStepOfManySmallRecordsReportsTheMemoryItHolds)
	{
#if defined(SORVAN_ADDRESS_SANITIZER) || defined(SORVAN_THREAD_SANITIZER)
		GTEST_SKIP() << "a sanitizer's allocator keeps other books than the one the buffer counts for";
#endif
		TArray<UEdTestAsset*> Many;
		for (int32 Index = 0; Index < 5000; ++Index)
		{
			// Kept alive on their own, as a graph keeps its nodes: the step holds only its records.
			UEdTestAsset* Asset = NewObject<UEdTestAsset>(Root, UEdTestAsset::StaticClass(), NAME_None, RF_Transactional | RF_Standalone);
			Asset->Label = TEXT("label");
			Asset->Values = {Index};
			Many.Add(Asset);
		}
		const size_t HeapBefore = mallinfo2().uordblks;
		{
			FScopedTransaction Transaction(FText::FromString(TEXT("Many")));
			for (UEdTestAsset* Asset : Many)
			{
				Asset->Modify();
			}
		}
		const double Held = double(mallinfo2().uordblks - HeapBefore);
		const double Reported = double(Buffer().GetUndoSize());
		EXPECT_GT(Reported, Held * 0.8) << "reported " << Reported << " bytes for " << Held << " held";
		EXPECT_LT(Reported, Held * 1.25) << "reported " << Reported << " bytes for " << Held << " held";
	}
}
