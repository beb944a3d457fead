#include "LayoutTestFixture.h"

#include "K2Node_CallFunction.h"
#include "K2Node_ExecutionSequence.h"
#include "K2Node_Knot.h"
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
	const float SourceY = Skip.Sequence->NodePosY + FSorvanixLayoutTestAccess::PinOffsetY(Skip.Sequence, Source);
	const float TargetY = Skip.B->NodePosY + FSorvanixLayoutTestAccess::PinOffsetY(Skip.B, Target);
	EXPECT_GE(Knot->NodePosY + 8.0f, FMath::Min(SourceY, TargetY) - 8.0f);
	EXPECT_LE(Knot->NodePosY + 8.0f, FMath::Max(SourceY, TargetY) + 8.0f);

	// Again: the knot is dissolved and made anew, never stacked.
	FSorvanixLayout::FormatNodes(Skip.Graph, TSet<UEdGraphNode*>(), true, false);
	const TArray<UK2Node_Knot*> Again = Knots(Skip.Graph);
	ASSERT_EQ(Again.Num(), 1);
	EXPECT_TRUE(AreLinked(Source, Again[0]->GetInputPin()));
	EXPECT_TRUE(AreLinked(Again[0]->GetOutputPin(), Target));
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
