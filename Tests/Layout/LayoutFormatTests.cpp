#include "LayoutTestFixture.h"

#include "EdGraphNode_Comment.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_IfThenElse.h"

class FLayoutFormatTest : public FLayoutTest
{
protected:
	/** BeginPlay -> Branch -> print / delay -> print, with a pure math chain into the delay; scattered. */
	UEdGraph* Sample()
	{
		UEdGraph* Graph = MakeEventGraph();
		UK2Node_Event* Begin = SpawnEvent(Graph, TEXT("ReceiveBeginPlay"), 512, -48);
		FGraphNodeCreator<UK2Node_IfThenElse> Creator(*Graph);
		UK2Node_IfThenElse* If = Creator.CreateNode(false);
		If->NodePosX = -32;
		If->NodePosY = 400;
		Creator.Finalize();
		UK2Node_CallFunction* PrintA = SpawnPrint(Graph, 900, 900);
		UK2Node_CallFunction* PrintB = SpawnPrint(Graph, 16, 16);
		UK2Node_CallFunction* Delay = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("Delay"), 70, 33);
		UK2Node_CallFunction* Add = SpawnCall(Graph, TEXT("/Script/Engine.KismetMathLibrary"), TEXT("Add_DoubleDouble"), 400, 400);
		UK2Node_CallFunction* Multiply = SpawnCall(Graph, TEXT("/Script/Engine.KismetMathLibrary"), TEXT("Multiply_DoubleDouble"), 0, 0);
		Connect(Pin(Begin, TEXT("then")), Pin(If, TEXT("execute")));
		Connect(Pin(If, TEXT("then")), Pin(PrintA, TEXT("execute")));
		Connect(Pin(If, TEXT("else")), Pin(Delay, TEXT("execute")));
		Connect(Pin(Delay, TEXT("then")), Pin(PrintB, TEXT("execute")));
		Connect(Pin(Multiply, TEXT("ReturnValue")), Pin(Add, TEXT("A")));
		Connect(Pin(Add, TEXT("ReturnValue")), Pin(Delay, TEXT("Duration")));
		return Graph;
	}

	static void ExpectSamePositions(const UEdGraph* A, const UEdGraph* B)
	{
		// Both graphs were built in the same order, so their nodes pair up by index.
		ASSERT_EQ(A->Nodes.Num(), B->Nodes.Num());
		for (int32 Index = 0; Index < A->Nodes.Num(); ++Index)
		{
			EXPECT_EQ(A->Nodes[Index]->NodePosX, B->Nodes[Index]->NodePosX) << TCHAR_TO_UTF8(*A->Nodes[Index]->GetName());
			EXPECT_EQ(A->Nodes[Index]->NodePosY, B->Nodes[Index]->NodePosY) << TCHAR_TO_UTF8(*A->Nodes[Index]->GetName());
		}
	}
};

TEST_F(FLayoutFormatTest, SameGraphGivesSamePositionsOnTheGridWithoutOverlaps)
{
	UEdGraph* First = Sample();
	UEdGraph* Second = Sample();
	FSorvanixLayout::FormatNodes(First, TSet<UEdGraphNode*>(), false, false);
	FSorvanixLayout::FormatNodes(Second, TSet<UEdGraphNode*>(), false, false);
	ExpectSamePositions(First, Second);

	for (const UEdGraphNode* Node : First->Nodes)
	{
		EXPECT_EQ(Node->NodePosY % 16, 0) << TCHAR_TO_UTF8(*Node->GetName());
	}
	ExpectNoOverlaps(First);
	// Formatting again changes nothing.
	FSorvanixLayout::FormatNodes(Second, TSet<UEdGraphNode*>(), false, false);
	ExpectSamePositions(First, Second);
}

TEST_F(FLayoutFormatTest, ChainRunsLeftToRightFromItsOldCorner)
{
	UEdGraph* Graph = MakeEventGraph();
	UK2Node_Event* Event = SpawnEvent(Graph, TEXT("ReceiveBeginPlay"), 160, 96);
	UK2Node_CallFunction* A = SpawnPrint(Graph, 160, 96);
	UK2Node_CallFunction* B = SpawnPrint(Graph, 160, 96);
	Connect(Pin(Event, TEXT("then")), Pin(A, TEXT("execute")));
	Connect(Pin(A, TEXT("then")), Pin(B, TEXT("execute")));
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);

	EXPECT_EQ(Event->NodePosX, 160);
	EXPECT_EQ(A->NodePosX, 460);
	EXPECT_EQ(B->NodePosX, 760);
	EXPECT_EQ(FMath::Min3(Event->NodePosY, A->NodePosY, B->NodePosY), 96);
	// Linked pin rows line up within a grid step; linked through first pins, the prints share one top.
	const float EventRow = Event->NodePosY + FSorvanixLayout::PinOffsetY(Event, Pin(Event, TEXT("then")));
	EXPECT_LE(FMath::Abs(EventRow - (A->NodePosY + 38.0f)), 16.0f);
	EXPECT_EQ(B->NodePosY, A->NodePosY);
}

TEST_F(FLayoutFormatTest, FirstOutputPinGoesAboveWhateverTheNames)
{
	UEdGraph* Graph = MakeEventGraph();
	UK2Node_CallFunction* SortsFirst = SpawnPrint(Graph);
	UK2Node_CallFunction* SortsLast = SpawnPrint(Graph);
	ASSERT_LT(SortsFirst->GetName().Compare(SortsLast->GetName(), ESearchCase::IgnoreCase), 0);
	FGraphNodeCreator<UK2Node_IfThenElse> Creator(*Graph);
	UK2Node_IfThenElse* Branch = Creator.CreateNode(false);
	Creator.Finalize();
	Connect(Pin(Branch, TEXT("then")), Pin(SortsLast, TEXT("execute")));
	Connect(Pin(Branch, TEXT("else")), Pin(SortsFirst, TEXT("execute")));
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);

	EXPECT_LT(SortsLast->NodePosY, SortsFirst->NodePosY);
	EXPECT_EQ(SortsLast->NodePosX, Branch->NodePosX + 300);
	EXPECT_EQ(SortsFirst->NodePosX, Branch->NodePosX + 300);
	EXPECT_FALSE(BoxesOverlap(SortsFirst, SortsLast));
	EXPECT_FALSE(BoxesOverlap(Branch, SortsFirst));
	EXPECT_FALSE(BoxesOverlap(Branch, SortsLast));
}

// A data node with no inputs feeding the fourth node of an exec chain.
TEST_F(FLayoutFormatTest, DataNodesArePulledBesideTheirConsumerExceptInMaterialGraphs)
{
	struct FCase
	{
		const char* Label;
		UClass* Schema;
		int32 ExpectedColumn;
	};
	const FCase Cases[] = {
		{"Blueprint profile pulls", nullptr, 2},
		{"material profile keeps longest path", ULayoutTestMaterialSchema::StaticClass(), 0},
	};
	for (const FCase& Case : Cases)
	{
		UEdGraph* Graph = MakeGraph(Case.Schema);
		TArray<ULayoutTestNode*> Chain;
		for (int32 Index = 0; Index < 4; ++Index)
		{
			Chain.Add(AddTestNode(Graph, 1, 1, 1, 0));
			if (Index > 0)
			{
				Link(Chain[Index - 1]->FindPin(TEXT("then")), Chain[Index]->FindPin(TEXT("execute")));
			}
		}
		ULayoutTestNode* Data = AddTestNode(Graph, 0, 0, 0, 1);
		Link(Data->FindPin(TEXT("Out0")), Chain[3]->FindPin(TEXT("In0")));
		FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);
		EXPECT_EQ(Chain[3]->NodePosX - Chain[0]->NodePosX, 900) << Case.Label;
		EXPECT_EQ(Data->NodePosX - Chain[0]->NodePosX, 300 * Case.ExpectedColumn) << Case.Label;
	}
}

TEST_F(FLayoutFormatTest, CycleRunsRightwardsFromWhereItIsEnteredAndBackOnce)
{
	UEdGraph* Graph = MakeGraph(nullptr);
	ULayoutTestNode* N0 = AddTestNode(Graph, 1, 1, 0, 0);
	ULayoutTestNode* N1 = AddTestNode(Graph, 1, 1, 0, 0);
	ULayoutTestNode* N2 = AddTestNode(Graph, 1, 1, 0, 0);
	ULayoutTestNode* Start = AddTestNode(Graph, 0, 1, 0, 0);
	ASSERT_GT(Start->GetName().Compare(N2->GetName(), ESearchCase::IgnoreCase), 0);
	Link(N0->FindPin(TEXT("then")), N1->FindPin(TEXT("execute")));
	Link(N1->FindPin(TEXT("then")), N2->FindPin(TEXT("execute")));
	Link(N2->FindPin(TEXT("then")), N0->FindPin(TEXT("execute")));
	Link(Start->FindPin(TEXT("then")), N1->FindPin(TEXT("execute")));
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);

	// The cycle is entered at N1, whatever the names: N1, N2, N0 follow Start in that order and
	// only N0 -> N1 runs back.
	EXPECT_EQ(N1->NodePosX, Start->NodePosX + 300);
	EXPECT_EQ(N2->NodePosX, Start->NodePosX + 600);
	EXPECT_EQ(N0->NodePosX, Start->NodePosX + 900);
	ExpectNoOverlaps(Graph);
}

TEST_F(FLayoutFormatTest, CommentIsRefittedAroundItsMembersAfterTheyAreSeparated)
{
	UEdGraph* Graph = MakeGraph(nullptr);
	ULayoutTestNode* A = AddTestNode(Graph, 0, 0, 0, 0, 0, 0);
	ULayoutTestNode* B = AddTestNode(Graph, 0, 0, 0, 0, 0, 0);
	UEdGraphNode* Comment = AddComment(Graph, -50, -80, 400, 300);
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);

	// The later one-node component is pushed below the other: 60 high plus 80.
	EXPECT_EQ(FMath::Min(A->NodePosY, B->NodePosY), 0);
	EXPECT_EQ(FMath::Max(A->NodePosY, B->NodePosY), 140);
	EXPECT_FALSE(BoxesOverlap(A, B));
	EXPECT_EQ(Comment->NodePosX, -40);
	EXPECT_EQ(Comment->NodePosY, -60);
	EXPECT_EQ(Comment->NodeWidth, 300);
	EXPECT_EQ(Comment->NodeHeight, 300);
	EXPECT_TRUE(CentreInside(A, Comment));
	EXPECT_TRUE(CentreInside(B, Comment));
	const TSet<UObject*>& Under = ((UEdGraphNode_Comment*)Comment)->GetNodesUnderComment();
	EXPECT_EQ(Under.Num(), 2);
	EXPECT_TRUE(Under.Contains(A));
	EXPECT_TRUE(Under.Contains(B));
}

TEST_F(FLayoutFormatTest, ComponentOnAForeignNodeIsPushedBelowIt)
{
	UEdGraph* Graph = MakeGraph(nullptr);
	ULayoutTestNode* Foreign = AddTestNode(Graph, 0, 0, 0, 0, 0, 0);
	ULayoutTestNode* First = AddTestNode(Graph, 0, 1, 0, 0, 0, 0);
	ULayoutTestNode* Second = AddTestNode(Graph, 1, 0, 0, 0, 300, 0);
	Link(First->FindPin(TEXT("then")), Second->FindPin(TEXT("execute")));
	TSet<UEdGraphNode*> Only;
	Only.Add(Second);
	FSorvanixLayout::FormatNodes(Graph, Only, false, false);

	EXPECT_EQ(Foreign->NodePosX, 0);
	EXPECT_EQ(Foreign->NodePosY, 0);
	EXPECT_EQ(FMath::Min(First->NodePosY, Second->NodePosY), 60 + 80);
	EXPECT_EQ(First->NodePosX, 0);
	EXPECT_EQ(Second->NodePosX, 300);
}

TEST_F(FLayoutFormatTest, ComponentIsPushedAgainUntilClearOfEveryChainAbove)
{
	// Three two-node chains, laid out in name order. P stays at 0 and Q at 96; R's corner is (0, 0)
	// although none of its nodes starts there, so its layout lands on P, the push below P lands it
	// on Q, and it must be pushed once more.
	UEdGraph* Graph = MakeGraph(nullptr);
	struct FChain
	{
		const TCHAR* Names[2];
		FIntPoint Starts[2];
		ULayoutTestNode* Nodes[2] = {nullptr, nullptr};
	};
	FChain Chains[] = {
		{{TEXT("P1"), TEXT("P2")}, {FIntPoint(0, 0), FIntPoint(300, 0)}},
		{{TEXT("Q1"), TEXT("Q2")}, {FIntPoint(0, 96), FIntPoint(300, 96)}},
		{{TEXT("R1"), TEXT("R2")}, {FIntPoint(0, 400), FIntPoint(700, 0)}},
	};
	for (FChain& Chain : Chains)
	{
		Chain.Nodes[0] = AddTestNode(Graph, 0, 1, 0, 0, Chain.Starts[0].X, Chain.Starts[0].Y);
		Chain.Nodes[1] = AddTestNode(Graph, 1, 0, 0, 0, Chain.Starts[1].X, Chain.Starts[1].Y);
		ASSERT_TRUE(Chain.Nodes[0]->Rename(Chain.Names[0]));
		ASSERT_TRUE(Chain.Nodes[1]->Rename(Chain.Names[1]));
		Link(Chain.Nodes[0]->FindPin(TEXT("then")), Chain.Nodes[1]->FindPin(TEXT("execute")));
	}
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);

	EXPECT_EQ(Chains[0].Nodes[0]->NodePosY, 0);
	EXPECT_EQ(Chains[1].Nodes[0]->NodePosY, 96);
	// 80 below Q's bottom (96 + 60), not 80 below P's.
	EXPECT_EQ(FMath::Min(Chains[2].Nodes[0]->NodePosY, Chains[2].Nodes[1]->NodePosY), 236);
	ExpectNoOverlaps(Graph);
}

TEST_F(FLayoutFormatTest, EmptySetFormatsEverythingAndACommentOnlySetNothing)
{
	UEdGraph* Graph = MakeGraph(nullptr);
	ULayoutTestNode* A = AddTestNode(Graph, 0, 1, 0, 0, 0, 0);
	ULayoutTestNode* B = AddTestNode(Graph, 1, 0, 0, 0, 37, 501);
	Link(A->FindPin(TEXT("then")), B->FindPin(TEXT("execute")));
	UEdGraphNode* Comment = AddComment(Graph, 1000, 1000, 200, 200);
	TSet<UEdGraphNode*> CommentOnly;
	CommentOnly.Add(Comment);
	FSorvanixLayout::FormatNodes(Graph, CommentOnly, false, false);
	EXPECT_EQ(B->NodePosX, 37);
	EXPECT_EQ(B->NodePosY, 501);

	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);
	EXPECT_EQ(B->NodePosX, 300);
	EXPECT_EQ(B->NodePosY, A->NodePosY);
	EXPECT_EQ(Comment->NodePosX, 1000);
}

TEST_F(FLayoutFormatTest, ScatteredNodesAndALongChainEndClearOfEachOtherAndTidyNodesStay)
{
	// Unlinked nodes piled on each other across negative and positive coordinates, and a chain
	// whose box spans many times their spread, laid out together: every push must see where the
	// nodes pushed before it ended up.
	UEdGraph* Graph = MakeGraph(nullptr);
	for (int32 Index = 0; Index < 60; ++Index)
	{
		AddTestNode(Graph, 0, 0, 0, 0, -1200 + (Index % 12) * 200, -700 + (Index / 12) * 40);
	}
	ULayoutTestNode* Previous = nullptr;
	for (int32 Index = 0; Index < 30; ++Index)
	{
		ULayoutTestNode* Node = AddTestNode(Graph, 1, 1, 0, 0, -900, -500);
		if (Previous)
		{
			Link(Previous->FindPin(TEXT("then")), Node->FindPin(TEXT("execute")));
		}
		Previous = Node;
	}
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);
	ExpectNoOverlaps(Graph, "piled");

	// Nodes already on the grid and clear of each other have nothing to move for.
	UEdGraph* Tidy = MakeGraph(nullptr);
	for (int32 Index = 0; Index < 40; ++Index)
	{
		AddTestNode(Tidy, 0, 0, 0, 0, -3200 + (Index % 8) * 800, -1600 + (Index / 8) * 400);
	}
	const TMap<FString, FIntPoint> Before = Positions(Tidy);
	FSorvanixLayout::FormatNodes(Tidy, TSet<UEdGraphNode*>(), false, false);
	EXPECT_TRUE(Positions(Tidy).OrderIndependentCompareEqual(Before));
}

TEST_F(FLayoutFormatTest, ACommentGoesWhereItsNodesWentAndStaysWhereTheyStayed)
{
	// Three comments: one around nodes the layout does not touch, one around a chain laid out
	// without changing its shape (so it only moves), one around nodes the layout separates.
	UEdGraph* Graph = MakeGraph(nullptr);
	ULayoutTestNode* Still = AddTestNode(Graph, 0, 0, 0, 0, 5000, 0);
	UEdGraphNode* AroundStill = AddComment(Graph, 4900, -100, 350, 200);
	ULayoutTestNode* Head = AddTestNode(Graph, 0, 1, 0, 0, 0, 1000);
	ULayoutTestNode* Tail = AddTestNode(Graph, 1, 0, 0, 0, 300, 1000);
	Link(Head->FindPin(TEXT("then")), Tail->FindPin(TEXT("execute")));
	UEdGraphNode* AroundChain = AddComment(Graph, -32, 960, 600, 120);
	ULayoutTestNode* A = AddTestNode(Graph, 0, 0, 0, 0, 0, 3200);
	ULayoutTestNode* B = AddTestNode(Graph, 0, 0, 0, 0, 0, 3200);
	UEdGraphNode* AroundPair = AddComment(Graph, -50, 3120, 400, 300);
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>({Head, A, B}), false, false);

	EXPECT_EQ(FIntPoint(Still->NodePosX, Still->NodePosY), FIntPoint(5000, 0));
	EXPECT_EQ(FIntPoint(AroundStill->NodePosX, AroundStill->NodePosY), FIntPoint(4900, -100));
	EXPECT_EQ(FIntPoint(AroundStill->NodeWidth, AroundStill->NodeHeight), FIntPoint(350, 200));
	// The chain's shape and place are the layout's own already: it and its comment stay exactly.
	EXPECT_EQ(FIntPoint(Tail->NodePosX - Head->NodePosX, Tail->NodePosY - Head->NodePosY), FIntPoint(300, 0));
	EXPECT_EQ(FIntPoint(AroundChain->NodePosX - Head->NodePosX, AroundChain->NodePosY - Head->NodePosY), FIntPoint(-32, -40));
	EXPECT_EQ(FIntPoint(AroundChain->NodeWidth, AroundChain->NodeHeight), FIntPoint(600, 120));
	EXPECT_FALSE(BoxesOverlap(A, B));
	EXPECT_EQ(FIntPoint(AroundPair->NodeWidth, AroundPair->NodeHeight), FIntPoint(300, 300));
	EXPECT_TRUE(CentreInside(A, AroundPair));
	EXPECT_TRUE(CentreInside(B, AroundPair));
}
