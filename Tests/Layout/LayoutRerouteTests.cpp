#include "LayoutTestFixture.h"

#include "K2Node_CallFunction.h"
#include "K2Node_ExecutionSequence.h"
#include "K2Node_Knot.h"
#include "EdGraphNode_Comment.h"
#include "Editor.h"
#include "K2Node_Event.h"
#include "ScopedTransaction.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"

namespace
{
	/** Sequence -> A -> B with the sequence's second output also wired to B: one wire skips a layer. */
	struct FSkipGraph
	{
		UEdGraph* Graph = nullptr;
		UEdGraphNode* Sequence = nullptr;
		UEdGraphNode* A = nullptr;
		UEdGraphNode* B = nullptr;
	};

	TArray<UK2Node_Knot*> Knots(const UEdGraph* Graph)
	{
		TArray<UK2Node_Knot*> Result;
		Graph->GetNodesOfClass(Result);
		return Result;
	}

	/** Captures the log lines of one test. */
	struct FScopedCapture
	{
		FScopedCapture() { GLog->AddOutputDevice(&Device); }
		~FScopedCapture() { GLog->RemoveOutputDevice(&Device); }
		FCaptureOutputDevice Device{false};
	};
}

class FLayoutRerouteTest : public FLayoutTest
{
protected:
	FSkipGraph MakeSkipGraph(UEdGraph* Graph)
	{
		FSkipGraph Result;
		Result.Graph = Graph;
		FGraphNodeCreator<UK2Node_ExecutionSequence> Creator(*Graph);
		Result.Sequence = Creator.CreateNode(false);
		Creator.Finalize();
		Result.A = SpawnPrint(Graph);
		Result.B = SpawnPrint(Graph);
		Connect(Pin(Result.Sequence, TEXT("then_0")), Pin(Result.A, TEXT("execute")));
		Connect(Pin(Result.A, TEXT("then")), Pin(Result.B, TEXT("execute")));
		Connect(Pin(Result.Sequence, TEXT("then_1")), Pin(Result.B, TEXT("execute")));
		return Result;
	}
};

TEST_F(FLayoutRerouteTest, WireSkippingALayerRunsThroughOneKnotInItsColumn)
{
	const FSkipGraph Skip = MakeSkipGraph(MakeEventGraph());
	FSorvanixLayout::FormatNodes(Skip.Graph, TSet<UEdGraphNode*>(), true, false);

	const TArray<UK2Node_Knot*> Made = Knots(Skip.Graph);
	ASSERT_EQ(Made.Num(), 1);
	UK2Node_Knot* Knot = Made[0];
	UEdGraphPin* Source = Pin(Skip.Sequence, TEXT("then_1"));
	UEdGraphPin* Target = Pin(Skip.B, TEXT("execute"));
	EXPECT_TRUE(AreLinked(Source, Knot->GetInputPin()));
	EXPECT_TRUE(AreLinked(Knot->GetOutputPin(), Target));
	EXPECT_FALSE(AreLinked(Source, Target));
	// The adjacent-layer wires keep no knot.
	EXPECT_TRUE(AreLinked(Pin(Skip.A, TEXT("then")), Target));

	EXPECT_EQ(Knot->NodePosX, Skip.Sequence->NodePosX + 300);
	EXPECT_EQ(Knot->NodePosY % 16, 0);
	// The straight line from pin to pin runs through A, so the knot takes the lane the layout
	// kept free for the wire: clear of A, next to it.
	const int32 ATop = Skip.A->NodePosY;
	const int32 ABottom = ATop + FSorvanixLayout::EstimateNodeSize(Skip.A).Height;
	const bool bJustAbove = Knot->NodePosY + 16 <= ATop && Knot->NodePosY + 16 > ATop - 64;
	const bool bJustBelow = Knot->NodePosY >= ABottom && Knot->NodePosY < ABottom + 64;
	EXPECT_TRUE(bJustAbove || bJustBelow) << Knot->NodePosY << " vs A " << ATop << ".." << ABottom;

	// Again: the knot is dissolved and made anew, never stacked, and nothing moves.
	const TArray<FIntPoint> Before = {FIntPoint(Skip.Sequence->NodePosX, Skip.Sequence->NodePosY), FIntPoint(Skip.A->NodePosX, Skip.A->NodePosY),
		FIntPoint(Skip.B->NodePosX, Skip.B->NodePosY), FIntPoint(Knot->NodePosX, Knot->NodePosY)};
	FSorvanixLayout::FormatNodes(Skip.Graph, TSet<UEdGraphNode*>(), true, false);
	const TArray<UK2Node_Knot*> Again = Knots(Skip.Graph);
	ASSERT_EQ(Again.Num(), 1);
	EXPECT_TRUE(AreLinked(Source, Again[0]->GetInputPin()));
	EXPECT_TRUE(AreLinked(Again[0]->GetOutputPin(), Target));
	const TArray<FIntPoint> After = {FIntPoint(Skip.Sequence->NodePosX, Skip.Sequence->NodePosY), FIntPoint(Skip.A->NodePosX, Skip.A->NodePosY),
		FIntPoint(Skip.B->NodePosX, Skip.B->NodePosY), FIntPoint(Again[0]->NodePosX, Again[0]->NodePosY)};
	EXPECT_EQ(After, Before);
}

TEST_F(FLayoutRerouteTest, UndoTakesTheMadeKnotsAndCommentsAway)
{
	const FSkipGraph Skip = MakeSkipGraph(MakeEventGraph());
	UK2Node_Event* Event = SpawnEvent(Skip.Graph, TEXT("ReceiveBeginPlay"));
	Connect(Pin(Event, TEXT("then")), Pin(Skip.Sequence, TEXT("execute")));
	const int32 NodesBefore = Skip.Graph->Nodes.Num();
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Format With Knots")));
		Skip.Graph->Modify();
		for (UEdGraphNode* Node : Skip.Graph->Nodes)
		{
			Node->Modify();
		}
		FSorvanixLayout::FormatNodes(Skip.Graph, TSet<UEdGraphNode*>(), true, true);
	}
	TArray<UEdGraphNode*> Made;
	for (UEdGraphNode* Node : Skip.Graph->Nodes)
	{
		if (Node->IsA<UK2Node_Knot>() || Node->IsA<UEdGraphNode_Comment>())
		{
			Made.Add(Node);
		}
	}
	ASSERT_EQ(Made.Num(), 2); // one knot, one event comment

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Skip.Graph->Nodes.Num(), NodesBefore);
	for (const UEdGraphNode* Node : Made)
	{
		EXPECT_FALSE(Skip.Graph->Nodes.Contains(Node));
		EXPECT_FALSE(IsValid(Node)) << TCHAR_TO_UTF8(*Node->GetName());
	}
	EXPECT_TRUE(AreLinked(Pin(Skip.Sequence, TEXT("then_1")), Pin(Skip.B, TEXT("execute"))));

	ASSERT_TRUE(GEditor->RedoTransaction());
	for (const UEdGraphNode* Node : Made)
	{
		EXPECT_TRUE(Skip.Graph->Nodes.Contains(Node));
		EXPECT_TRUE(IsValid(Node));
	}
}

TEST_F(FLayoutRerouteTest, NoKnotWithoutRerouteOrWhereKnotsDoNotApply)
{
	const FSkipGraph Plain = MakeSkipGraph(MakeEventGraph());
	FSorvanixLayout::FormatNodes(Plain.Graph, TSet<UEdGraphNode*>(), false, false);
	EXPECT_EQ(Knots(Plain.Graph).Num(), 0);

	struct FCase
	{
		UClass* Schema;
		const TCHAR* Warning;
	};
	const FCase Cases[] = {
		{nullptr, TEXT("InsertReroutes: graph has no schema, skipping")},
		{ULayoutTestMaterialSchema::StaticClass(), TEXT("InsertReroutes: material graph, skipping (UK2Node_Knot not applicable)")},
	};
	for (const FCase& Case : Cases)
	{
		UEdGraph* Graph = MakeGraph(Case.Schema);
		ULayoutTestNode* First = AddTestNode(Graph, 0, 0, 0, 2);
		ULayoutTestNode* Middle = AddTestNode(Graph, 0, 0, 1, 1);
		ULayoutTestNode* Last = AddTestNode(Graph, 0, 0, 2, 0);
		Link(First->FindPin(TEXT("Out0")), Middle->FindPin(TEXT("In0")));
		Link(Middle->FindPin(TEXT("Out0")), Last->FindPin(TEXT("In0")));
		Link(First->FindPin(TEXT("Out1")), Last->FindPin(TEXT("In1")));
		FScopedCapture Capture;
		FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), true, false);
		EXPECT_EQ(Knots(Graph).Num(), 0) << TCHAR_TO_UTF8(Case.Warning);
		EXPECT_EQ(Capture.Device.CountContaining(Case.Warning), 1) << TCHAR_TO_UTF8(Case.Warning);
		EXPECT_TRUE(AreLinked(First->FindPin(TEXT("Out1")), Last->FindPin(TEXT("In1"))));
	}
}

// A knot goes only when every reconnection it stands for succeeded; a failed one keeps the wire.
TEST_F(FLayoutRerouteTest, FailedReconnectionsKeepTheOriginalWire)
{
	// Making the chain fails at its last step, after the source already moved to the knot.
	{
		const FSkipGraph Skip = MakeSkipGraph(MakeGraph(ULayoutTestRefusingSchema::StaticClass()));
		ULayoutTestRefusingSchema::bRefuseFromKnots = true;
		FScopedCapture Capture;
		FSorvanixLayout::FormatNodes(Skip.Graph, TSet<UEdGraphNode*>(), true, false);
		EXPECT_EQ(Knots(Skip.Graph).Num(), 0);
		EXPECT_TRUE(AreLinked(Pin(Skip.Sequence, TEXT("then_1")), Pin(Skip.B, TEXT("execute"))));
		EXPECT_EQ(Capture.Device.CountContaining(TEXT("InsertReroutes: TryCreateConnection Knot[N]->Target failed for edge")), 1);
		ULayoutTestRefusingSchema::bRefuseFromKnots = false;
	}

	// An existing knot between neighbours: dissolved when the direct wire can be made, kept otherwise.
	struct FCase
	{
		const char* Label;
		bool bRefuse;
		int32 KnotsAfter;
	};
	const FCase Cases[] = {{"direct wire made", false, 0}, {"direct wire refused", true, 1}};
	for (const FCase& Case : Cases)
	{
		UEdGraph* Graph = MakeGraph(ULayoutTestRefusingSchema::StaticClass());
		UEdGraphNode* A = SpawnPrint(Graph);
		UEdGraphNode* B = SpawnPrint(Graph);
		UK2Node_Knot* Knot = NewObject<UK2Node_Knot>(Graph);
		Knot->AllocateDefaultPins();
		Graph->AddNode(Knot, false, false);
		Connect(Pin(A, TEXT("then")), Knot->GetInputPin());
		Connect(Knot->GetOutputPin(), Pin(B, TEXT("execute")));
		ULayoutTestRefusingSchema::bRefuseAll = Case.bRefuse;
		FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), true, false);
		ULayoutTestRefusingSchema::bRefuseAll = false;

		EXPECT_EQ(Knots(Graph).Num(), Case.KnotsAfter) << Case.Label;
		// A dissolved knot is gone, not left among the graph's objects for a save to write and a load to place again.
		EXPECT_EQ(Knot->IsGarbage(), !Case.bRefuse) << Case.Label;
		if (Case.bRefuse)
		{
			EXPECT_TRUE(AreLinked(Pin(A, TEXT("then")), Knot->GetInputPin())) << Case.Label;
			EXPECT_TRUE(AreLinked(Knot->GetOutputPin(), Pin(B, TEXT("execute")))) << Case.Label;
			EXPECT_FALSE(AreLinked(Pin(A, TEXT("then")), Pin(B, TEXT("execute")))) << Case.Label;
		}
		else
		{
			EXPECT_TRUE(AreLinked(Pin(A, TEXT("then")), Pin(B, TEXT("execute")))) << Case.Label;
		}
	}
}

TEST_F(FLayoutRerouteTest, KnotStaysOnItsWireUnlessThatSpotIsOnANode)
{
	// S -> A -> T on the exec spine (tops aligned) and one data wire from S straight into T, at the
	// level of the data pin given: row 0 runs through A (60 high), row 2 passes below it.
	struct FCase
	{
		const char* Label;
		int32 Row;
		/** The knot's Y relative to S when it may sit on its wire; -1 when that spot is on A. */
		int32 OnWireY;
	};
	const FCase Cases[] = {
		{"wire through A", 0, -1},
		{"wire below A", 2, 96},
	};
	for (const FCase& Case : Cases)
	{
		UEdGraph* Graph = MakeEventGraph();
		ULayoutTestNode* S = AddTestNode(Graph, 0, 1, 0, 3);
		ULayoutTestNode* A = AddTestNode(Graph, 1, 1, 0, 0);
		ULayoutTestNode* T = AddTestNode(Graph, 1, 0, 3, 0);
		Connect(Pin(S, TEXT("then")), Pin(A, TEXT("execute")));
		Connect(Pin(A, TEXT("then")), Pin(T, TEXT("execute")));
		const FString Row = FString::Printf(TEXT("%d"), Case.Row);
		Connect(Pin(S, *(TEXT("Out") + Row)), Pin(T, *(TEXT("In") + Row)));
		FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), true, false);

		const TArray<UK2Node_Knot*> Made = Knots(Graph);
		ASSERT_EQ(Made.Num(), 1) << Case.Label;
		EXPECT_TRUE(AreLinked(Pin(S, *(TEXT("Out") + Row)), Made[0]->GetInputPin())) << Case.Label;
		EXPECT_TRUE(AreLinked(Made[0]->GetOutputPin(), Pin(T, *(TEXT("In") + Row)))) << Case.Label;
		ASSERT_EQ(A->NodePosY, S->NodePosY) << Case.Label;
		EXPECT_EQ(Made[0]->NodePosX, S->NodePosX + 300) << Case.Label;
		EXPECT_EQ(Made[0]->NodePosY % 16, 0) << Case.Label;
		if (Case.OnWireY >= 0)
		{
			EXPECT_EQ(Made[0]->NodePosY - S->NodePosY, Case.OnWireY) << Case.Label;
		}
		ExpectNoOverlaps(Graph, Case.Label);
	}
}

TEST_F(FLayoutRerouteTest, BlockedWireFollowsItsLaneThroughEveryColumn)
{
	// S -> A -> B -> T on the exec spine and a data wire from S into T across the columns of A and
	// B. A is tall enough to stand on the straight line, short B is not: the knots must not zigzag
	// between the straight line and A's edge, they keep to one lane.
	UEdGraph* Graph = MakeEventGraph();
	ULayoutTestNode* S = AddTestNode(Graph, 0, 1, 0, 2);
	ULayoutTestNode* A = AddTestNode(Graph, 1, 1, 4, 0);
	ULayoutTestNode* B = AddTestNode(Graph, 1, 1, 0, 0);
	ULayoutTestNode* T = AddTestNode(Graph, 1, 0, 2, 0);
	Connect(Pin(S, TEXT("then")), Pin(A, TEXT("execute")));
	Connect(Pin(A, TEXT("then")), Pin(B, TEXT("execute")));
	Connect(Pin(B, TEXT("then")), Pin(T, TEXT("execute")));
	Connect(Pin(S, TEXT("Out1")), Pin(T, TEXT("In1")));
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), true, false);

	TArray<UK2Node_Knot*> Made = Knots(Graph);
	ASSERT_EQ(Made.Num(), 2);
	Made.Sort([](const UK2Node_Knot& L, const UK2Node_Knot& R) { return L.NodePosX < R.NodePosX; });
	EXPECT_EQ(Made[0]->NodePosX, A->NodePosX);
	EXPECT_EQ(Made[1]->NodePosX, B->NodePosX);
	EXPECT_EQ(Made[0]->NodePosY, Made[1]->NodePosY);
	ExpectNoOverlaps(Graph);
}

TEST_F(FLayoutRerouteTest, NodeWiderThanThePitchWidensItsColumnForNodesAndKnots)
{
	// S -> A -> B -> T on the exec spine with A 320 wide (a 30-character title), and a data wire
	// from S into T below A and B. The column after A starts clear of A, so B stays level with A
	// instead of going below it, and the knot in B's column takes B's X.
	UEdGraph* Graph = MakeEventGraph();
	ULayoutTestNode* S = AddTestNode(Graph, 0, 1, 0, 3);
	ULayoutTestNode* A = AddTestNode(Graph, 1, 1, 0, 0);
	ULayoutTestNode* B = AddTestNode(Graph, 1, 1, 0, 0);
	ULayoutTestNode* T = AddTestNode(Graph, 1, 0, 3, 0);
	A->Title = TEXT("A title of exactly thirty chrs");
	ASSERT_EQ(FSorvanixLayout::EstimateNodeSize(A).Width, 320);
	Connect(Pin(S, TEXT("then")), Pin(A, TEXT("execute")));
	Connect(Pin(A, TEXT("then")), Pin(B, TEXT("execute")));
	Connect(Pin(B, TEXT("then")), Pin(T, TEXT("execute")));
	Connect(Pin(S, TEXT("Out2")), Pin(T, TEXT("In2")));
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), true, false);

	EXPECT_EQ(A->NodePosX, S->NodePosX + FSorvanixLayout::HorizontalSpacing);
	EXPECT_EQ(B->NodePosX, A->NodePosX + 320 + FSorvanixLayout::WideColumnGap);
	EXPECT_EQ(T->NodePosX, B->NodePosX + FSorvanixLayout::HorizontalSpacing);
	EXPECT_EQ(B->NodePosY, A->NodePosY);
	TArray<UK2Node_Knot*> Made = Knots(Graph);
	ASSERT_EQ(Made.Num(), 2);
	Made.Sort([](const UK2Node_Knot& L, const UK2Node_Knot& R) { return L.NodePosX < R.NodePosX; });
	EXPECT_EQ(Made[0]->NodePosX, A->NodePosX);
	EXPECT_EQ(Made[1]->NodePosX, B->NodePosX);
	ExpectNoOverlaps(Graph);
}
