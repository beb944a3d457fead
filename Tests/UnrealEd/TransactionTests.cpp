#include "Editor.h"
#include "Editor/TransBuffer.h"
#include "EditorTestTypes.h"
#include "ScopedTransaction.h"

#include <gtest/gtest.h>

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

		UTransactor& Trans() { return *GEditor->Trans; }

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
}
