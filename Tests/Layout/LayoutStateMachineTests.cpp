#include "LayoutTestFixture.h"

#include "AnimStateNodes.h"
#include "AnimationStateMachineSchema.h"
#include "SorvanTestAnimGraphs.h"

#include <functional>

using SorvanTestAnimGraphs::LinkStates;
using SorvanTestAnimGraphs::PlaceState;

namespace
{
	/** A wire as the graph editor draws it: straight from the source's right side to the target's left side, at the pin rows. */
	struct FDrawnWire
	{
		double X0, Y0, X1, Y1;
	};

	TArray<FDrawnWire> DrawnWires(const UEdGraph* Graph)
	{
		TArray<FDrawnWire> Wires;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin->Direction != EGPD_Output)
				{
					continue;
				}
				for (const UEdGraphPin* Linked : Pin->LinkedTo)
				{
					const UEdGraphNode* Other = Linked->GetOwningNode();
					Wires.Add(FDrawnWire{double(Node->NodePosX + FSorvanixLayout::EstimateNodeSize(Node).Width),
						double(Node->NodePosY) + FSorvanixLayout::PinOffsetY(Node, Pin), double(Other->NodePosX),
						double(Other->NodePosY) + FSorvanixLayout::PinOffsetY(Other, Linked)});
				}
			}
		}
		return Wires;
	}

	/** Pairs of drawn wires that cross at a point inside both. */
	int32 CountCrossings(const TArray<FDrawnWire>& Wires)
	{
		auto Side = [](double PX, double PY, double QX, double QY, double RX, double RY) { return (QX - PX) * (RY - PY) - (QY - PY) * (RX - PX); };
		int32 Count = 0;
		for (int32 I = 0; I < Wires.Num(); ++I)
		{
			for (int32 J = I + 1; J < Wires.Num(); ++J)
			{
				const FDrawnWire& A = Wires[I];
				const FDrawnWire& B = Wires[J];
				const double D1 = Side(B.X0, B.Y0, B.X1, B.Y1, A.X0, A.Y0);
				const double D2 = Side(B.X0, B.Y0, B.X1, B.Y1, A.X1, A.Y1);
				const double D3 = Side(A.X0, A.Y0, A.X1, A.Y1, B.X0, B.Y0);
				const double D4 = Side(A.X0, A.Y0, A.X1, A.Y1, B.X1, B.Y1);
				Count += (((D1 > 0 && D2 < 0) || (D1 < 0 && D2 > 0)) && ((D3 > 0 && D4 < 0) || (D3 < 0 && D4 > 0))) ? 1 : 0;
			}
		}
		return Count;
	}

	/** Each node's X minus the X of every node linked into it, for every link. */
	TArray<int32> LinkSpans(const UEdGraph* Graph)
	{
		TArray<int32> Spans;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin->Direction == EGPD_Output)
				{
					for (const UEdGraphPin* Linked : Pin->LinkedTo)
					{
						Spans.Add(Linked->GetOwningNode()->NodePosX - Node->NodePosX);
					}
				}
			}
		}
		return Spans;
	}
}

class FLayoutStateMachineTest : public FLayoutTest
{
protected:
	UEdGraph* MakeMachine() { return MakeGraph(UAnimationStateMachineSchema::StaticClass()); }

	/** The machine's entry linked to its first state, as a new machine has it. */
	static void Enter(UEdGraph* Machine, UAnimStateNodeBase* First)
	{
		UAnimStateEntryNode* Entry = PlaceState<UAnimStateEntryNode>(Machine, nullptr);
		Link(Entry->Pins[0], First->GetInputPin());
	}
};

// Transitions back to an earlier state close cycles. The layout lets exactly one wire of each
// cycle run back; every other wire goes one column rightwards, and drawn wires that can miss
// each other do.
TEST_F(FLayoutStateMachineTest, EachCycleRunsBackOnOneTransitionOnly)
{
	struct FCase
	{
		const char* Label;
		std::function<void(FLayoutStateMachineTest&, UEdGraph*)> Build;
		int32 BackWires;
		/** Whether the drawn wires can miss each other: back wires into one hub pin cannot. */
		bool bCrossingFree;
	};
	const FCase Cases[] = {
		{"two states with a transition each way",
			[](FLayoutStateMachineTest&, UEdGraph* Machine)
			{
				UAnimStateNode* Idle = PlaceState<UAnimStateNode>(Machine, TEXT("Idle"), 600);
				UAnimStateNode* Walk = PlaceState<UAnimStateNode>(Machine, TEXT("Walk"), 0);
				Enter(Machine, Idle);
				LinkStates(Idle, Walk);
				LinkStates(Walk, Idle);
			},
			1, true},
		{"a chain into a loop of two parallel transitions, with a second way in",
			[](FLayoutStateMachineTest&, UEdGraph* Machine)
			{
				UAnimStateNode* Idle = PlaceState<UAnimStateNode>(Machine, TEXT("Idle"), 900);
				UAnimStateNode* Walk = PlaceState<UAnimStateNode>(Machine, TEXT("Walk"), 600);
				UAnimStateNode* Run = PlaceState<UAnimStateNode>(Machine, TEXT("Run"), 300);
				UAnimStateNode* Jump = PlaceState<UAnimStateNode>(Machine, TEXT("Jump"), 0);
				UAnimStateAliasNode* Any = PlaceState<UAnimStateAliasNode>(Machine, TEXT("AnyState"), 1200);
				Enter(Machine, Idle);
				LinkStates(Idle, Walk);
				LinkStates(Walk, Run);
				LinkStates(Run, Jump);
				LinkStates(Run, Jump);
				LinkStates(Jump, Run);
				LinkStates(Any, Run);
			},
			1, true},
		{"two loops through one hub state",
			[](FLayoutStateMachineTest&, UEdGraph* Machine)
			{
				UAnimStateNode* Hub = PlaceState<UAnimStateNode>(Machine, TEXT("Hub"), 0);
				UAnimStateNode* Left = PlaceState<UAnimStateNode>(Machine, TEXT("Left"), 600);
				UAnimStateNode* Right = PlaceState<UAnimStateNode>(Machine, TEXT("Right"), 300);
				Enter(Machine, Hub);
				LinkStates(Hub, Left);
				LinkStates(Left, Hub);
				LinkStates(Hub, Right);
				LinkStates(Right, Hub);
			},
			2, false},
	};
	for (const FCase& Case : Cases)
	{
		UEdGraph* Machine = MakeMachine();
		Case.Build(*this, Machine);
		FSorvanixLayout::FormatNodes(Machine, TSet<UEdGraphNode*>(), false, false);

		int32 Back = 0;
		for (const int32 Span : LinkSpans(Machine))
		{
			Back += Span <= 0 ? 1 : 0;
			EXPECT_TRUE(Span <= 0 || Span == FSorvanixLayout::HorizontalSpacing) << Case.Label << ": a wire spans " << Span;
		}
		EXPECT_EQ(Back, Case.BackWires) << Case.Label;
		if (Case.bCrossingFree)
		{
			EXPECT_EQ(CountCrossings(DrawnWires(Machine)), 0) << Case.Label;
		}
		ExpectNoOverlaps(Machine, Case.Label);
	}
}
