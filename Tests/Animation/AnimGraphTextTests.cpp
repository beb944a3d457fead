/*
 * Checks that animation graphs survive clipboard text and undo/redo unchanged. FEveryNodeGraph
 * builds a blueprint whose animation graph wires a chain of pose nodes into the Output Pose and
 * holds a state machine with a state, conduit, alias, entry and transitions, each with an adjusted
 * setting. The text test exports that graph, imports it into an empty graph in another blueprint,
 * and compares the re-export after WithoutPlace strips location-specific text. It then checks that
 * the copy owns its own nested graphs. The undo test adds a state and a transition inside one
 * transaction and compares whole-graph exports after undo and redo.
 */
#include "AnimationTestEnvironment.h"
#include "SorvanTestAnimGraphs.h"
#include "SorvanTestGraphs.h"

#include "AnimBlueprintEditorUtils.h"
#include "AnimationGraph.h"
#include "AnimationGraphSchema.h"
#include "AnimationStateMachineGraph.h"
#include "AnimationStateMachineSchema.h"
#include "AnimGraphNode_StateMachine.h"
#include "AnimGraphNodes.h"
#include "AnimStateNodes.h"
#include "EdGraphUtilities.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimSequence.h"
#include "Animation/BlendSpace1D.h"
#include "Animation/Skeleton.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "ScopedTransaction.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using namespace AnimationTest;
using SorvanTestAnimGraphs::LinkStates;
using SorvanTestAnimGraphs::PlaceState;
using SorvanTestGraphs::ExportWholeGraph;
using SorvanTestGraphs::Place;

namespace
{
	// Finds the named output and input pins and connects them with the source graph's schema. A
	// failed ASSERT here only returns from this helper, so the caller keeps going.
	void Wire(UEdGraphNode* From, const TCHAR* OutPin, UEdGraphNode* To, const TCHAR* InPin)
	{
		UEdGraphPin* Output = From->FindPin(OutPin, EGPD_Output);
		UEdGraphPin* Input = To->FindPin(InPin, EGPD_Input);
		ASSERT_NE(Output, nullptr) << TCHAR_TO_UTF8(OutPin);
		ASSERT_NE(Input, nullptr) << TCHAR_TO_UTF8(InPin);
		ASSERT_TRUE(From->GetGraph()->GetSchema()->TryCreateConnection(Output, Input));
	}

	/**
	 * The node text without what names the place the nodes live in: the ExportPath attributes, and
	 * the graph's path in references to the nodes' own inner graphs and nodes.
	 */
	FString WithoutPlace(const FString& Text, const UEdGraph* Graph)
	{
		TArray<FString> Lines;
		// Passing false keeps empty lines, so both texts keep the same line structure.
		Text.ParseIntoArrayLines(Lines, false);
		FString Out;
		for (FString Line : Lines)
		{
			const int32 At = Line.Find(TEXT(" ExportPath="), ESearchCase::CaseSensitive);
			if (At != INDEX_NONE)
			{
				// Everything from the ExportPath attribute onward is cut, dropping the node's own
				// full path.
				Line.LeftInline(At);
			}
			// Replacing the graph path followed by "." with a fixed token lets exports from two
			// differently placed graphs compare equal.
			Out += Line.Replace(*(Graph->GetPathName() + TEXT(".")), TEXT("<Graph>."), ESearchCase::CaseSensitive);
			Out += TEXT("\n");
		}
		return Out;
	}

	/** An animation graph holding every animation node class, with a state machine of every state node class. */
	struct FEveryNodeGraph
	{
		UAnimBlueprint* Blueprint = nullptr;
		// Graph is the blueprint's main animation graph, and Machine is the state machine graph
		// inside the Locomotion node.
		UAnimationGraph* Graph = nullptr;
		UAnimationStateMachineGraph* Machine = nullptr;

		explicit FEveryNodeGraph(const TCHAR* Name)
		{
			USkeleton* Skeleton = MakeSkeleton(TEXT("SK_Text"));
			UAnimSequence* Sequence = MakeSequence(TEXT("Seq_Text"), Skeleton, 30);
			UBlendSpace1D* BlendSpace = MakeAsset<UBlendSpace1D>(UniquePackageName(TEXT("BS_Text")));
			BlendSpace->SetSkeleton(Skeleton);
			Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(CreatePackage(*UniquePackageName(Name)), Name, Skeleton);
			Graph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);

			UAnimGraphNode_SequencePlayer* Player = Place<UAnimGraphNode_SequencePlayer>(Graph, -900, 0);
			Player->SetAnimationAsset(Sequence);
			UAnimGraphNode_BlendSpacePlayer* BlendSpacePlayer = Place<UAnimGraphNode_BlendSpacePlayer>(Graph, -900, 200);
			BlendSpacePlayer->SetAnimationAsset(BlendSpace);
			UAnimGraphNode_TwoWayBlend* Blend = Place<UAnimGraphNode_TwoWayBlend>(Graph, -600, 0);
			// Alpha and the shown bActiveValue pin are non-default, so the exported text carries
			// values that a lossy import would change.
			Blend->BlendNode.Alpha = 0.4f;
			Blend->SetPinVisibility(TEXT("bActiveValue"), true);
			UAnimGraphNode_StateMachine* MachineNode = Place<UAnimGraphNode_StateMachine>(Graph, -900, 400);
			MachineNode->OnRenameNode(TEXT("Locomotion"));
			UAnimGraphNode_LayeredBoneBlend* Layered = Place<UAnimGraphNode_LayeredBoneBlend>(Graph, -400, 0);
			UAnimGraphNode_Slot* Slot = Place<UAnimGraphNode_Slot>(Graph, -200, 0);
			Wire(Player, TEXT("Pose"), Blend, TEXT("A"));
			Wire(BlendSpacePlayer, TEXT("Pose"), Blend, TEXT("B"));
			Wire(Blend, TEXT("Pose"), Layered, TEXT("BasePose"));
			// The machine feeds the first blend pose of the layered blend, so every placed node
			// ends up on the path to the Output Pose.
			Wire(MachineNode, TEXT("Pose"), Layered, TEXT("BlendPoses_0"));
			Wire(Layered, TEXT("Pose"), Slot, TEXT("Source"));
			Wire(Slot, TEXT("Pose"), Graph->FindSinkNode(), TEXT("Result"));

			Machine = MachineNode->EditorStateMachineGraph;
			UAnimStateNode* Idle = PlaceState<UAnimStateNode>(Machine, TEXT("Idle"), 0);
			UAnimStateNode* Walk = PlaceState<UAnimStateNode>(Machine, TEXT("Walk"), 300);
			UAnimStateConduitNode* Conduit = PlaceState<UAnimStateConduitNode>(Machine, TEXT("Fork"), 600);
			UAnimStateAliasNode* Alias = PlaceState<UAnimStateAliasNode>(Machine, TEXT("FromWalk"), 900);
			// The alias covers only Walk. The text test checks that the copied alias points at the
			// copy's own Walk.
			Alias->AliasedStates.Add(Walk);
			Machine->GetSchema()->TryCreateConnection(Machine->EntryNode->Pins[0], Idle->GetInputPin());
			// Transitions are made in this order: IdleToWalk, Walk→Fork, Fork→Idle, FromWalk→Idle.
			// The text test reads them by index, with index 0 having its rule set to true and
			// index 3 owning the custom transition graph.
			UAnimStateTransitionNode* IdleToWalk = LinkStates(Idle, Walk);
			IdleToWalk->CrossfadeDuration = 0.35f;
			IdleToWalk->PriorityOrder = 2;
			IdleToWalk->BoundGraph->GetSchema()->TrySetDefaultValue(*Cast<UAnimationTransitionGraph>(IdleToWalk->BoundGraph)->GetResultNode()->FindPin(TEXT("bCanEnterTransition")), TEXT("true"));
			LinkStates(Walk, Conduit)->bDisabled = true;
			LinkStates(Conduit, Idle)->Bidirectional = true;
			LinkStates(Alias, Idle)->CreateCustomTransitionGraph();
			UAnimGraphNode_SequencePlayer* IdlePlayer = Place<UAnimGraphNode_SequencePlayer>(Idle->BoundGraph, -300, 0);
			IdlePlayer->SetAnimationAsset(Sequence);
			Wire(IdlePlayer, TEXT("Pose"), Cast<UAnimationStateGraph>(Idle->BoundGraph)->GetResultNode(), TEXT("Result"));
		}
	};
}

// Every animation node class, and a state machine with every state node class and its nested
// graphs, survives the clipboard text: imported into an empty graph it exports the same text.
TEST(AnimGraphText, ExportImportReexportIsIdentical)
{
	EnsureWorld();
	FEveryNodeGraph Source(TEXT("ABP_TextSource"));
	const FString Exported = ExportWholeGraph(Source.Graph);
	for (const TCHAR* ClassName : {TEXT("AnimGraphNode_Root"), TEXT("AnimGraphNode_SequencePlayer"), TEXT("AnimGraphNode_BlendSpacePlayer"), TEXT("AnimGraphNode_TwoWayBlend"),
			 TEXT("AnimGraphNode_LayeredBoneBlend"), TEXT("AnimGraphNode_Slot"), TEXT("AnimGraphNode_StateMachine"), TEXT("AnimStateNode"), TEXT("AnimStateConduitNode"),
			 TEXT("AnimStateAliasNode"), TEXT("AnimStateEntryNode"), TEXT("AnimStateTransitionNode"), TEXT("AnimGraphNode_TransitionResult"), TEXT("AnimGraphNode_CustomTransitionResult")})
	{
		// Each listed class must appear as a quoted /Script/AnimGraph class path in the export.
		EXPECT_TRUE(Exported.Contains(FString::Printf(TEXT("/Script/AnimGraph.%s'"), ClassName), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(ClassName);
	}

	UAnimBlueprint* Target = FAnimBlueprintEditorUtils::CreateAnimBlueprint(CreatePackage(*UniquePackageName(TEXT("ABP_TextTarget"))), TEXT("ABP_TextTarget"), nullptr);
	UEdGraph* Empty = FBlueprintEditorUtils::CreateNewGraph(Target, TEXT("Imported"), UAnimationGraph::StaticClass(), UAnimationGraphSchema::StaticClass());
	// Adding the new graph to FunctionGraphs makes it a function graph of the target blueprint.
	Target->FunctionGraphs.Add(Empty);
	ASSERT_TRUE(FEdGraphUtilities::CanImportNodesFromText(Empty, Exported));
	TSet<UEdGraphNode*> Imported;
	FEdGraphUtilities::ImportNodesFromText(Empty, Exported, Imported);
	// Every exported node must be imported, including the Output Pose, so the counts match the
	// source graph.
	EXPECT_EQ(Imported.Num(), Source.Graph->Nodes.Num());
	EXPECT_TEXT_EQ(WithoutPlace(ExportWholeGraph(Empty), Empty), WithoutPlace(Exported, Source.Graph));
	// After the location parts are stripped, no reference to the source blueprint's name may
	// remain.
	EXPECT_FALSE(WithoutPlace(ExportWholeGraph(Empty), Empty).Contains(TEXT("ABP_TextSource")));

	// The copy is a working machine of its own, not a view of the source.
	TArray<UAnimGraphNode_StateMachine*> Machines;
	Empty->GetNodesOfClass(Machines);
	ASSERT_EQ(Machines.Num(), 1);
	UAnimationStateMachineGraph* Copy = Machines[0]->EditorStateMachineGraph;
	ASSERT_NE(Copy, nullptr);
	EXPECT_NE(Copy, Source.Machine);
	// The copied machine graph must be owned by the copied node and listed in the new graph's
	// SubGraphs, not shared with the source.
	EXPECT_EQ(Copy->GetOuter(), Machines[0]);
	EXPECT_TRUE(Empty->SubGraphs.Contains(Copy));
	ASSERT_NE(Copy->EntryNode, nullptr);
	EXPECT_EQ(Copy->EntryNode->GetGraph(), Copy);
	UAnimStateNodeBase* Idle = Cast<UAnimStateNodeBase>(Copy->EntryNode->GetOutputNode());
	ASSERT_NE(Idle, nullptr);
	EXPECT_TEXT_EQ(Idle->GetStateName(), FString(TEXT("Idle")));
	TArray<UAnimStateTransitionNode*> Transitions;
	Copy->GetNodesOfClass(Transitions);
	ASSERT_EQ(Transitions.Num(), 4);
	for (UAnimStateTransitionNode* Transition : Transitions)
	{
		EXPECT_EQ(Transition->GetGraph(), Copy);
		ASSERT_NE(Transition->GetPreviousState(), nullptr);
		EXPECT_EQ(Transition->GetPreviousState()->GetGraph(), Copy);
		ASSERT_NE(Transition->BoundGraph, nullptr);
		// Each rule graph must be owned by its own copied transition.
		EXPECT_EQ(Transition->BoundGraph->GetOuter(), Transition);
	}
	EXPECT_TRUE(Transitions[0]->IsRuleConnected());
	EXPECT_FLOAT_EQ(Transitions[0]->CrossfadeDuration, 0.35f);
	ASSERT_NE(Transitions[3]->CustomTransitionGraph, nullptr);
	EXPECT_EQ(Transitions[3]->CustomTransitionGraph->GetOuter(), Transitions[3]);
	TArray<UAnimStateAliasNode*> Aliases;
	Copy->GetNodesOfClass(Aliases);
	ASSERT_EQ(Aliases.Num(), 1);
	ASSERT_EQ(Aliases[0]->AliasedStates.Num(), 1);
	for (UAnimStateNodeBase* Aliased : Aliases[0]->AliasedStates)
	{
		EXPECT_EQ(Aliased->GetGraph(), Copy);
	}
}

// Adding a state and a transition (with its rule graph) is one undoable edit: undo restores the
// machine exactly as it was, redo exactly as it was made.
TEST(AnimGraphText, UndoRedoOfAStateMachineEditRestoresEverything)
{
	EnsureWorld();
	// The editor must be initialized so that GEditor exists to undo and redo transactions.
	UEditorEngine::InitializeEditor();
	FEveryNodeGraph Fixture(TEXT("ABP_Undo"));
	UAnimationStateMachineGraph* Machine = Fixture.Machine;
	UAnimStateNodeBase* Walk = nullptr;
	for (UEdGraphNode* Node : Machine->Nodes)
	{
		UAnimStateNode* State = Cast<UAnimStateNode>(Node);
		// Keeps the last state named Walk found in the node list.
		Walk = State && State->GetStateName() == TEXT("Walk") ? State : Walk;
	}
	ASSERT_NE(Walk, nullptr);
	const FString Before = ExportWholeGraph(Fixture.Graph);
	const int32 NodesBefore = Machine->Nodes.Num();
	const int32 SubGraphsBefore = Machine->SubGraphs.Num();

	UAnimStateNode* Run = nullptr;
	UAnimStateTransitionNode* WalkToRun = nullptr;
	{
		// The transaction is committed when this scope ends. Adding the state, the transition with
		// its rule graph, and the crossfade change therefore form one undo step.
		const FScopedTransaction Transaction(FText::FromString(TEXT("Add Run")));
		Run = PlaceState<UAnimStateNode>(Machine, TEXT("Run"), 1200);
		ASSERT_TRUE(Machine->GetSchema()->TryCreateConnection(Walk->GetOutputPin(), Run->GetInputPin()));
		WalkToRun = Cast<UAnimStateTransitionNode>((UEdGraphNode*)Machine->Nodes.Last());
		ASSERT_NE(WalkToRun, nullptr);
		// Modify records the transition's current state in the transaction, so the crossfade
		// change below is undone along with everything else.
		WalkToRun->Modify();
		WalkToRun->CrossfadeDuration = 0.5f;
	}
	const FString After = ExportWholeGraph(Fixture.Graph);
	ASSERT_TEXT_NE(After, Before);
	// The edit adds exactly two nodes: the Run state and the Walk→Run transition.
	ASSERT_EQ(Machine->Nodes.Num(), NodesBefore + 2);
	UEdGraph* RunGraph = Run->BoundGraph;
	UEdGraph* RuleGraph = WalkToRun->BoundGraph;

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Machine->Nodes.Num(), NodesBefore);
	EXPECT_EQ(Machine->SubGraphs.Num(), SubGraphsBefore);
	EXPECT_FALSE(Machine->Nodes.Contains(Run));
	EXPECT_FALSE(Machine->SubGraphs.Contains(RunGraph));
	// The unchecked owner lookup is used because the pins left behind after undo may belong to a
	// node that is no longer valid.
	EXPECT_FALSE(Walk->GetOutputPin()->LinkedTo.ContainsByPredicate([WalkToRun](UEdGraphPin* Pin) { return Pin->GetOwningNodeUnchecked() == WalkToRun; }));
	EXPECT_TEXT_EQ(ExportWholeGraph(Fixture.Graph), Before);

	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_TRUE(Machine->Nodes.Contains(Run));
	EXPECT_TRUE(Machine->Nodes.Contains(WalkToRun));
	// Redo must bring back the very same objects and their bound graphs, not recreated ones.
	EXPECT_TRUE(IsValid(Run) && IsValid(WalkToRun));
	EXPECT_EQ(Run->BoundGraph, RunGraph);
	EXPECT_EQ(WalkToRun->BoundGraph, RuleGraph);
	EXPECT_EQ(WalkToRun->GetPreviousState(), Walk);
	EXPECT_EQ(WalkToRun->GetNextState(), Run);
	EXPECT_FLOAT_EQ(WalkToRun->CrossfadeDuration, 0.5f);
	// The export after redo must equal the export taken right after the edit.
	EXPECT_TEXT_EQ(ExportWholeGraph(Fixture.Graph), After);
}
