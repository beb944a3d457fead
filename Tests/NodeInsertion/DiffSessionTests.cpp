// Review records: arming a run, baselines of primary and additional Blueprints, and the parked
// nodes that wait for their first wire.

#include "InsertTestWorld.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Blueprint.h"
#include "Review/SorvanixReviewGraph.h"
#include "Layout/SorvanixLayout.h"

using namespace InsertTest;

namespace
{
	class FDiffSessionTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			static int32 Counter = 0;
			Blueprint = MakeActorBlueprint(FString::Printf(TEXT("BP_Review%d"), Counter));
			Other = MakeActorBlueprint(FString::Printf(TEXT("BP_ReviewOther%d"), Counter++));
			Graph = EventGraph(Blueprint);
			Event = Spawn(Graph, TEXT("Event BeginPlay"), 0, 0);
			Consumer = Spawn(Graph, TEXT("Print String"), 1400, 300);
		}

		/** A new print node placed as the tools place an unwired node, then parked. */
		UEdGraphNode* AddParked()
		{
			UEdGraphNode* Node = Spawn(Graph, TEXT("Print String"));
			TSet<UEdGraphNode*> Unanchored;
			FSorvanixLayout::PlaceNewNodes(Graph, {Node}, &Unanchored, false);
			Module.RecordParkedNodes(Blueprint->GetPathName(), Unanchored);
			return Node;
		}

		void Wire(UEdGraphNode* From, UEdGraphNode* To)
		{
			Connect(Pin(From, TEXT("then")), Pin(To, TEXT("execute")));
			Module.MaybeRepositionOnFirstWire(Graph, Blueprint->GetPathName(), From, To);
			Module.MaybeRepositionOnFirstWire(Graph, Blueprint->GetPathName(), To, From);
		}

		/** Arms a run on the Blueprint; what the test changes from then on is that run's own tool call's. */
		void ArmRun()
		{
			const FString Id = Module.ArmDiffSessionForRun(FString(), Blueprint->GetPathName());
			RunCall = MakeUnique<FSorvanixModule::FRunToolCallScope>(Module, Id);
		}

		static FIntPoint At(const UEdGraphNode* Node)
		{
			return FIntPoint(Node->NodePosX, Node->NodePosY);
		}

		FSorvanixModule Module;
		UBlueprint* Blueprint = nullptr;
		UBlueprint* Other = nullptr;
		UEdGraph* Graph = nullptr;
		UEdGraphNode* Event = nullptr;
		UEdGraphNode* Consumer = nullptr;
		/** Declared after the module: it ends before the module goes. */
		TUniquePtr<FSorvanixModule::FRunToolCallScope> RunCall;
	};
}

TEST_F(FDiffSessionTest, ArmingMakesOrKeepsTheSessionId)
{
	EXPECT_EQ(Module.GetActiveSession(), nullptr);
	const FString Id = Module.ArmDiffSessionForRun(FString(), FString());
	EXPECT_EQ(Id.Len(), 36);
	EXPECT_TRUE(Id.Equals(Id.ToLower(), ESearchCase::CaseSensitive));
	EXPECT_TEXT_EQ(Module.CurrentSessionId, Id);
	// A run that names no Blueprint is reviewed too: its record is open, and arms each Blueprint at the run's first touch.
	ASSERT_NE(Module.GetActiveSession(), nullptr);
	EXPECT_TRUE(Module.GetActiveSession()->bRunOpen);
	EXPECT_TRUE(Module.GetActiveSession()->Blueprint.IsEmpty());

	EXPECT_TEXT_EQ(Module.ArmDiffSessionForRun(Id, Blueprint->GetPathName()), Id);
	ASSERT_NE(Module.GetActiveSession(), nullptr);
	EXPECT_TEXT_EQ(Module.GetActiveSession()->Graph, TEXT("EventGraph"));
	// Arming watches the graph and copies nothing of it.
	EXPECT_TRUE(Module.GetActiveSession()->bHasBaseline);
	EXPECT_FALSE(Module.GetActiveSession()->bGraphRecorded);
	EXPECT_EQ(Module.GetActiveSession()->Baseline.Num(), 0);

	Module.SetCurrentSessionId(TEXT("00000000-0000-0000-0000-000000000000"));
	EXPECT_EQ(Module.GetActiveSession(), nullptr);
}

namespace
{
	/** The further Blueprints of a record, not counting the parts of each Blueprint's other graphs. */
	int32 AdditionalBlueprintsOf(const FDiffSession& Session)
	{
		int32 Count = 0;
		for (const TPair<FString, FAdditionalBlueprintDiff>& Entry : Session.AdditionalBlueprints)
		{
			Count += SorvanixReviewGraph::IsSiblingKey(Entry.Key) ? 0 : 1;
		}
		return Count;
	}
}

TEST_F(FDiffSessionTest, BaselinesOfPrimaryAndAdditionalBlueprints)
{
	const FString Id = TEXT("11111111-2222-3333-4444-555555555555");
	Module.TakeSessionBaseline(Id, Blueprint->GetPathName(), TEXT("EventGraph"));
	FDiffSession& Session = Module.GetOrAddDiffSession(Id);
	// A record records its run's own changes while the run is open.
	Session.bRunOpen = true;
	const FSorvanixModule::FRunToolCallScope OwnCall(Module, Id);
	Session.PinModifications.Add({TEXT("N"), TEXT("P"), TEXT("a"), TEXT("b")});
	Session.AddedNodesT3D = TEXT("Begin Object");
	Session.bHasPendingDiff = true;

	Module.TakeSessionBaseline(Id, Other->GetPathName(), TEXT("EventGraph"));
	Module.TakeSessionBaseline(Id, Other->GetName(), TEXT("EventGraph"));
	EXPECT_EQ(AdditionalBlueprintsOf(Session), 1);
	EXPECT_TRUE(Session.bHasPendingDiff);

	// The primary under another form of its name re-arms the record (its records start afresh) and keeps what a reapply needs.
	Spawn(Graph, TEXT("Branch"));
	ASSERT_TRUE(Session.bGraphRecorded);
	EXPECT_EQ(Session.GraphNodeGuids.Num(), 2) << "the node list as it was before the first change";
	Module.TakeSessionBaseline(Id, Blueprint->GetName(), TEXT("EventGraph"));
	EXPECT_FALSE(Session.bHasPendingDiff);
	EXPECT_FALSE(Session.bGraphRecorded);
	EXPECT_TRUE(Session.GraphNodeGuids.IsEmpty());
	EXPECT_EQ(Session.PinModifications.Num(), 1);
	EXPECT_TEXT_EQ(Session.AddedNodesT3D, TEXT("Begin Object"));
	EXPECT_EQ(AdditionalBlueprintsOf(Session), 1);
}

// A node is recorded at the run's first change to it, with its input pins that hold a default of any
// form, as it was before that change; a node the run does not touch is not recorded.
TEST_F(FDiffSessionTest, ANodeIsRecordedAtItsFirstChangeWithItsInputDefaultsOnly)
{
	ArmRun();
	UEdGraphPin* InString = Pin(Consumer, TEXT("InString"));
	const FString Before = InString->DefaultValue;
	Consumer->Modify();
	InString->DefaultValue = TEXT("changed by the run");
	Consumer->Modify();
	const FDiffSession& Session = *Module.GetActiveSession();
	ASSERT_EQ(Session.Baseline.Num(), 1);
	const FNodeSnapshot& Snapshot = Session.Baseline[0];
	EXPECT_EQ(Snapshot.NodeGuid, Consumer->NodeGuid);
	EXPECT_TRUE(Snapshot.HasExportText());
	EXPECT_EQ(Session.GraphNodeGuids.Num(), 2);
	for (const FPinSnapshot& Kept : Snapshot.Pins)
	{
		const UEdGraphPin* Source = Consumer->FindPin(Kept.PinName);
		ASSERT_NE(Source, nullptr);
		EXPECT_EQ(Source->Direction, EGPD_Input);
		// A pin is kept for any of its three defaults, each in the form the review compares.
		EXPECT_FALSE(Kept.DefaultValue.IsEmpty() && Kept.DefaultObject.IsEmpty() && Kept.DefaultText.IsEmpty());
		EXPECT_EQ(Kept.DefaultObject.IsEmpty(), Source->DefaultObject == nullptr);
		EXPECT_EQ(Kept.DefaultText.IsEmpty(), Source->DefaultTextValue.IsEmpty());
		if (Kept.PinName.Equals(TEXT("InString"), ESearchCase::CaseSensitive))
		{
			EXPECT_TEXT_EQ(Kept.DefaultValue, Before) << "the value before the first change, not after the second";
		}
	}
	EXPECT_FALSE(Session.RecordedGuids.Contains(Event->NodeGuid));
}

TEST_F(FDiffSessionTest, ParkedChainMovesTogetherOnItsFirstWireToAnExistingNode)
{
	ArmRun();
	UEdGraphNode* P1 = AddParked();
	UEdGraphNode* P2 = AddParked();
	UEdGraphNode* P3 = AddParked();
	EXPECT_GT(P1->NodePosX, Consumer->NodePosX);
	const FIntPoint Spots[] = {At(P1), At(P2), At(P3)};
	Wire(P1, P2);
	Wire(P2, P3);
	EXPECT_EQ(At(P1), Spots[0]);
	EXPECT_EQ(At(P2), Spots[1]);
	EXPECT_EQ(At(P3), Spots[2]);

	const FIntPoint ConsumerAt = At(Consumer);
	Wire(P3, Consumer);
	EXPECT_EQ(At(Consumer), ConsumerAt);
	for (const UEdGraphNode* Node : {P1, P2, P3})
	{
		EXPECT_LT(Node->NodePosX, Consumer->NodePosX) << ToStd(Node->GetName());
		EXPECT_FALSE(Module.GetActiveSession()->ParkedNodes.Contains(Node->NodeGuid));
	}
}

TEST_F(FDiffSessionTest, MovedOrForeignNodesDoNotMove)
{
	ArmRun();
	UEdGraphNode* Dragged = AddParked();
	Dragged->NodePosX += 32;
	const FIntPoint DraggedAt = At(Dragged);
	Wire(Dragged, Consumer);
	EXPECT_EQ(At(Dragged), DraggedAt);
	EXPECT_FALSE(Module.GetActiveSession()->ParkedNodes.Contains(Dragged->NodeGuid));

	const FIntPoint EventAt = At(Event);
	Wire(Event, Consumer);
	EXPECT_EQ(At(Event), EventAt);
	EXPECT_EQ(At(Consumer), FIntPoint(1400, 300));

	// A Blueprint the run never touched is not reviewed (one it touches is armed at that touch): the user's node there is never parked.
	RunCall.Reset();
	UEdGraphNode* Foreign = Spawn(EventGraph(Other), TEXT("Print String"));
	Module.RecordParkedNodes(Other->GetPathName(), {Foreign});
	EXPECT_FALSE(Module.GetActiveSession()->ParkedNodes.Contains(Foreign->NodeGuid));
}
