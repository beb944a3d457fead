/*
 * Tests how animation blueprints are edited in the editor. It builds a state machine through the
 * editor API, then compiles, saves and reloads it and reads every setting back. It also checks the
 * schema's pose-pin connection rules, which node kinds are legal in which graph kind, which nodes
 * a user may delete or duplicate, and that a graph keeps only one Output Pose. The three
 * anonymous-namespace helpers read a transition's rule pin, find a state by name, and compile
 * while reporting errors. Every test except the delete/duplicate table calls EnsureWorld first.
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
#include "BlueprintNodeSpawner.h"
#include "EdGraphUtilities.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimSequence.h"
#include "Animation/Skeleton.h"
#include "K2Node_IfThenElse.h"
#include "K2Node_Knot.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/PackageName.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using namespace AnimationTest;
using SorvanTestAnimGraphs::LinkStates;
using SorvanTestAnimGraphs::PlaceState;
using SorvanTestGraphs::Place;

namespace
{
	// Returns the Boolean input of the transition rule's result node. It returns null when the
	// bound graph is not a transition graph or has no result node. The first test uses it to set
	// rules to true before compiling and to read the saved value after reload.
	UEdGraphPin* RulePin(UAnimStateTransitionNode* Transition)
	{
		UAnimationTransitionGraph* Rule = Cast<UAnimationTransitionGraph>(Transition->BoundGraph);
		return Rule && Rule->GetResultNode() ? Rule->GetResultNode()->FindPin(TEXT("bCanEnterTransition"), EGPD_Input) : nullptr;
	}

	// Scans the machine's nodes in order and returns the first state, conduit or alias whose name
	// equals Name, case-sensitively. It returns null when none matches.
	UAnimStateNodeBase* FindState(UEdGraph* Machine, const TCHAR* Name)
	{
		for (UEdGraphNode* Node : Machine->Nodes)
		{
			UAnimStateNodeBase* State = Cast<UAnimStateNodeBase>(Node);
			// The transition check keeps transition nodes out of the result even when they pass
			// the cast to UAnimStateNodeBase.
			if (State && !State->IsA<UAnimStateTransitionNode>() && State->GetStateName().Equals(Name))
			{
				return State;
			}
		}
		return nullptr;
	}

	// With bExpectClean set, each error message in the log becomes a non-fatal test failure
	// carrying its text. The return value is always Log.NumErrors, so a caller that expects errors
	// passes false and can still count them.
	int32 CompileErrors(UBlueprint* Blueprint, FCompilerResultsLog& Log, bool bExpectClean = true)
	{
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
		for (const TSharedRef<FTokenizedMessage>& Message : Log.Messages)
		{
			if (bExpectClean && Message->GetSeverity() == EMessageSeverity::Error)
			{
				ADD_FAILURE() << "compile error: " << TCHAR_TO_UTF8(*Message->ToText().ToString());
			}
		}
		return Log.NumErrors;
	}
}

// The locomotion machine is built through the editor API, compiled, saved and read back whole.
TEST(AnimStateMachine, BuildCompileSaveReloadFindsEveryStateTransitionAndSetting)
{
	EnsureWorld();
	USkeleton* Skeleton = MakeSkeleton(TEXT("SK_Machine"));
	// The skeleton is saved before the blueprint is built, so the reloaded blueprint can be
	// compared against this same skeleton object.
	ASSERT_TRUE(Save(Skeleton));
	const FString PackageName = UniquePackageName(TEXT("ABP_Machine"));
	UPackage* Package = CreatePackage(*PackageName);
	// The asset name is the last component of the unique package name.
	UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, FName(*FPackageName::GetLongPackageAssetName(PackageName)), Skeleton);
	ASSERT_NE(Blueprint, nullptr);
	UAnimationGraph* AnimGraph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
	ASSERT_NE(AnimGraph, nullptr);
	EXPECT_TEXT_EQ(AnimGraph->GetName(), FString(TEXT("AnimGraph")));

	UAnimGraphNode_StateMachine* MachineNode = Place<UAnimGraphNode_StateMachine>(AnimGraph);
	ASSERT_NE(MachineNode->EditorStateMachineGraph, nullptr);
	ASSERT_NE(MachineNode->EditorStateMachineGraph->EntryNode, nullptr);
	// Renaming the machine node also renames its inner state machine graph, which the check two
	// lines down relies on.
	MachineNode->OnRenameNode(TEXT("Locomotion"));
	UAnimationStateMachineGraph* Machine = MachineNode->EditorStateMachineGraph;
	EXPECT_TEXT_EQ(Machine->GetName(), FString(TEXT("Locomotion")));

	UAnimStateNode* Idle = PlaceState<UAnimStateNode>(Machine, TEXT("Idle"));
	UAnimStateNode* WalkRun = PlaceState<UAnimStateNode>(Machine, TEXT("WalkRun"));
	UAnimStateNode* Jump = PlaceState<UAnimStateNode>(Machine, TEXT("Jump"));
	UAnimStateConduitNode* Conduit = PlaceState<UAnimStateConduitNode>(Machine, TEXT("InAir"));
	UAnimStateAliasNode* Alias = PlaceState<UAnimStateAliasNode>(Machine, TEXT("AnyState"));
	// A global alias stands for every state, so AliasToIdle below can fire from anywhere in the
	// machine.
	Alias->bGlobalAlias = true;
	EXPECT_TEXT_EQ(Idle->BoundGraph->GetName(), FString(TEXT("Idle")));
	ASSERT_NE(Cast<UAnimationStateGraph>(Idle->BoundGraph)->GetResultNode(), nullptr);

	ASSERT_TRUE(Machine->GetSchema()->TryCreateConnection(Machine->EntryNode->Pins[0], WalkRun->GetInputPin()));
	// Connecting the entry a second time replaces its first link rather than adding one. The entry
	// ends with exactly one link, and it goes to Idle.
	ASSERT_TRUE(Machine->GetSchema()->TryCreateConnection(Machine->EntryNode->Pins[0], Idle->GetInputPin()));
	EXPECT_EQ(Machine->EntryNode->Pins[0]->LinkedTo.Num(), 1);
	EXPECT_EQ(Machine->EntryNode->GetOutputNode(), Idle);

	const int32 NodesBefore = Machine->Nodes.Num();
	// Joining two state pins inserts a transition node instead of a plain wire. The node count
	// therefore rises by exactly one, and the new transition is the last node.
	ASSERT_TRUE(Machine->GetSchema()->TryCreateConnection(Idle->GetOutputPin(), WalkRun->GetInputPin()));
	ASSERT_EQ(Machine->Nodes.Num(), NodesBefore + 1);
	UAnimStateTransitionNode* IdleToWalk = Cast<UAnimStateTransitionNode>((UEdGraphNode*)Machine->Nodes.Last());
	ASSERT_NE(IdleToWalk, nullptr);
	// A second transition between the same pair is a separate node with its own rule graph, as the
	// BoundGraph inequality check below confirms.
	UAnimStateTransitionNode* IdleToWalkTwin = LinkStates(Idle, WalkRun);
	UAnimStateTransitionNode* WalkToConduit = LinkStates(WalkRun, Conduit);
	UAnimStateTransitionNode* ConduitToJump = LinkStates(Conduit, Jump);
	UAnimStateTransitionNode* AliasToIdle = LinkStates(Alias, Idle);
	IdleToWalk->CrossfadeDuration = 0.3f;
	IdleToWalk->PriorityOrder = 2;
	IdleToWalkTwin->BlendMode = EAlphaBlendOption::Cubic;
	IdleToWalkTwin->Bidirectional = true;
	// Giving the twin a custom transition graph is what makes it reload with LogicType TLT_Custom
	// and a non-null CustomTransitionGraph.
	IdleToWalkTwin->CreateCustomTransitionGraph();
	ConduitToJump->bAutomaticRuleBasedOnSequencePlayerInState = true;
	WalkToConduit->bDisabled = true;
	EXPECT_EQ(IdleToWalk->GetPreviousState(), Idle);
	EXPECT_EQ(IdleToWalk->GetNextState(), WalkRun);
	EXPECT_NE(IdleToWalk->BoundGraph, IdleToWalkTwin->BoundGraph);
	EXPECT_TRUE(IdleToWalk->BoundGraph->GetName().StartsWith(TEXT("AnimationTransitionGraph"), ESearchCase::CaseSensitive));

	// An unconnected rule and an unconnected result pose are warned about; wiring them silences that.
	UAnimGraphNode_Slot* Slot = Place<UAnimGraphNode_Slot>(AnimGraph);
	{
		FCompilerResultsLog Log;
		EXPECT_EQ(CompileErrors(Blueprint, Log), 0);
		// Five transitions exist at this point. The three whose rules are set to true below
		// (IdleToWalk, the twin, AliasToIdle) must each produce a "will never be taken" warning,
		// hence at least 3. The Slot left without a source must produce at least one "no pose
		// connected" warning.
		EXPECT_GE(Log.CountMessagesContaining(TEXT("will never be taken"), EMessageSeverity::Warning), 3);
		EXPECT_GE(Log.CountMessagesContaining(TEXT("no pose connected"), EMessageSeverity::Warning), 1);
	}
	// Only these three rules are set to true. The second compile expects zero "will never be
	// taken" warnings, so the disabled transition and the automatic-rule transition are expected
	// not to add such a warning.
	for (UAnimStateTransitionNode* Transition : {IdleToWalk, IdleToWalkTwin, AliasToIdle})
	{
		Transition->BoundGraph->GetSchema()->TrySetDefaultValue(*RulePin(Transition), TEXT("true"));
	}
	const UEdGraphSchema* AnimSchema = AnimGraph->GetSchema();
	UAnimGraphNode_Root* Root = Cast<UAnimGraphNode_Root>(AnimGraph->FindSinkNode());
	ASSERT_NE(Root, nullptr);
	// This wires the pose chain state machine → Slot → Output Pose. After reload the root's single
	// link must come from the Slot.
	ASSERT_TRUE(AnimSchema->TryCreateConnection(MachineNode->FindPin(TEXT("Pose")), Slot->FindPin(TEXT("Source"))));
	ASSERT_TRUE(AnimSchema->TryCreateConnection(Slot->FindPin(TEXT("Pose")), Root->FindPin(TEXT("Result"))));
	// Only the three real states get a sequence player wired to their result. The conduit and the
	// alias are left without one.
	for (UEdGraph* StateGraph : {Idle->BoundGraph, WalkRun->BoundGraph, Jump->BoundGraph})
	{
		UAnimationStateGraph* Typed = Cast<UAnimationStateGraph>(StateGraph);
		UAnimGraphNode_SequencePlayer* Player = Place<UAnimGraphNode_SequencePlayer>(StateGraph);
		ASSERT_TRUE(StateGraph->GetSchema()->TryCreateConnection(Player->FindPin(TEXT("Pose")), Typed->GetResultNode()->FindPin(TEXT("Result"))));
	}
	UAnimationCustomTransitionGraph* Blend = Cast<UAnimationCustomTransitionGraph>(IdleToWalkTwin->CustomTransitionGraph);
	ASSERT_NE(Blend, nullptr);
	UAnimGraphNode_TwoWayBlend* BlendNode = Place<UAnimGraphNode_TwoWayBlend>(Blend);
	// The custom blend graph also needs a pose on its result, or it would count toward the "no
	// pose connected" warnings.
	ASSERT_TRUE(Blend->GetSchema()->TryCreateConnection(BlendNode->FindPin(TEXT("Pose")), Blend->GetResultNode()->FindPin(TEXT("Result"))));
	{
		FCompilerResultsLog Log;
		EXPECT_EQ(CompileErrors(Blueprint, Log), 0);
		EXPECT_EQ(Log.CountMessagesContaining(TEXT("will never be taken"), EMessageSeverity::Warning), 0);
		EXPECT_EQ(Log.CountMessagesContaining(TEXT("no pose connected"), EMessageSeverity::Warning), 0);
		EXPECT_NE(Blueprint->Status, BS_Error);
	}

	// SaveAndReload must return a distinct object, so every check below reads loaded data rather
	// than the in-memory graph.
	UAnimBlueprint* Loaded = Cast<UAnimBlueprint>(SaveAndReload(Blueprint));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_NE(Loaded, Blueprint);
	EXPECT_EQ(Loaded->TargetSkeleton, Skeleton);
	UAnimationGraph* LoadedGraph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Loaded);
	ASSERT_NE(LoadedGraph, nullptr);
	TArray<UAnimGraphNode_StateMachine*> Machines;
	LoadedGraph->GetNodesOfClass(Machines);
	ASSERT_EQ(Machines.Num(), 1);
	UAnimationStateMachineGraph* LoadedMachine = Machines[0]->EditorStateMachineGraph;
	ASSERT_NE(LoadedMachine, nullptr);
	EXPECT_TEXT_EQ(LoadedMachine->GetName(), FString(TEXT("Locomotion")));
	ASSERT_NE(LoadedMachine->EntryNode, nullptr);
	for (const TCHAR* Name : {TEXT("Idle"), TEXT("WalkRun"), TEXT("Jump"), TEXT("InAir"), TEXT("AnyState")})
	{
		EXPECT_NE(FindState(LoadedMachine, Name), nullptr) << TCHAR_TO_UTF8(Name);
	}
	EXPECT_EQ(LoadedMachine->EntryNode->GetOutputNode(), FindState(LoadedMachine, TEXT("Idle")));
	EXPECT_TRUE(FindState(LoadedMachine, TEXT("InAir"))->IsA<UAnimStateConduitNode>());
	EXPECT_TRUE(CastChecked<UAnimStateAliasNode>(FindState(LoadedMachine, TEXT("AnyState")))->bGlobalAlias);

	TArray<UAnimStateTransitionNode*> Transitions;
	LoadedMachine->GetNodesOfClass(Transitions);
	// The transitions are read by index, which assumes the loaded node order matches creation
	// order. Index 0 is IdleToWalk, 1 the twin, 2 WalkToConduit (disabled), 3 ConduitToJump
	// (automatic rule) and 4 AliasToIdle.
	ASSERT_EQ(Transitions.Num(), 5);
	UAnimStateTransitionNode* First = Transitions[0];
	UAnimStateTransitionNode* Twin = Transitions[1];
	ASSERT_NE(First->GetPreviousState(), nullptr);
	EXPECT_TEXT_EQ(First->GetPreviousState()->GetStateName(), FString(TEXT("Idle")));
	EXPECT_TEXT_EQ(First->GetNextState()->GetStateName(), FString(TEXT("WalkRun")));
	EXPECT_TEXT_EQ(Twin->GetNextState()->GetStateName(), FString(TEXT("WalkRun")));
	EXPECT_FLOAT_EQ(First->CrossfadeDuration, 0.3f);
	EXPECT_EQ(First->PriorityOrder, 2);
	EXPECT_EQ(Twin->BlendMode, EAlphaBlendOption::Cubic);
	EXPECT_TRUE(Twin->Bidirectional);
	EXPECT_EQ(Twin->LogicType, ETransitionLogicType::TLT_Custom);
	ASSERT_NE(Twin->CustomTransitionGraph, nullptr);
	EXPECT_NE(Cast<UAnimationCustomTransitionGraph>(Twin->CustomTransitionGraph)->FindSinkNode(), nullptr);
	// Only the twin was given a custom graph, so the plain transition must reload without one.
	EXPECT_EQ(First->CustomTransitionGraph, nullptr);
	EXPECT_TRUE(Transitions[2]->bDisabled);
	EXPECT_TRUE(Transitions[3]->bAutomaticRuleBasedOnSequencePlayerInState);
	EXPECT_TEXT_EQ(Transitions[4]->GetPreviousState()->GetStateName(), FString(TEXT("AnyState")));
	ASSERT_NE(RulePin(First), nullptr);
	EXPECT_TEXT_EQ(RulePin(First)->DefaultValue, FString(TEXT("true")));
	EXPECT_TEXT_EQ(RulePin(First)->PinType.PinCategory, UEdGraphSchema_K2::PC_Boolean);
	UAnimGraphNode_Root* LoadedRoot = Cast<UAnimGraphNode_Root>(LoadedGraph->FindSinkNode());
	ASSERT_NE(LoadedRoot, nullptr);
	ASSERT_EQ(LoadedRoot->FindPin(TEXT("Result"))->LinkedTo.Num(), 1);
	EXPECT_TRUE(LoadedRoot->FindPin(TEXT("Result"))->LinkedTo[0]->GetOwningNode()->IsA<UAnimGraphNode_Slot>());
	FCompilerResultsLog Log;
	// The reloaded copy must compile with no errors, just as the original did.
	EXPECT_EQ(CompileErrors(Loaded, Log), 0);
}

// Pose inputs take one link; local and component space never meet; poses meet only poses.
TEST(AnimGraphSchema, PosePinConnectionTable)
{
	EnsureWorld();
	UPackage* Package = CreatePackage(*UniquePackageName(TEXT("ABP_Pins")));
	// The blueprint is made with a null skeleton; the pin checks below do not use one.
	UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, TEXT("ABP_Pins"), nullptr);
	UAnimationGraph* Graph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
	const UEdGraphSchema* Schema = Graph->GetSchema();
	UAnimGraphNode_SequencePlayer* PlayerA = Place<UAnimGraphNode_SequencePlayer>(Graph);
	UAnimGraphNode_SequencePlayer* PlayerB = Place<UAnimGraphNode_SequencePlayer>(Graph);
	UAnimGraphNode_TwoWayBlend* Blend = Place<UAnimGraphNode_TwoWayBlend>(Graph);
	UAnimGraphNode_LocalToComponentSpace* ToComponent = Place<UAnimGraphNode_LocalToComponentSpace>(Graph);
	UAnimGraphNode_ComponentToLocalSpace* ToLocal = Place<UAnimGraphNode_ComponentToLocalSpace>(Graph);

	// These lines check the pin-type classification: a sequence player outputs a local-space pose,
	// the space converter outputs a component-space pose, and the blend's Alpha is not a pose at
	// all.
	EXPECT_TRUE(UAnimationGraphSchema::IsLocalSpacePosePin(PlayerA->FindPin(TEXT("Pose"))->PinType));
	EXPECT_TRUE(UAnimationGraphSchema::IsComponentSpacePosePin(ToComponent->FindPin(TEXT("Pose"))->PinType));
	EXPECT_TRUE(UAnimationGraphSchema::IsPosePin(ToLocal->FindPin(TEXT("ComponentPose"))->PinType));
	EXPECT_FALSE(UAnimationGraphSchema::IsPosePin(Blend->FindPin(TEXT("Alpha"))->PinType));

	struct FCase
	{
		const char* Label;
		UEdGraphPin* A;
		UEdGraphPin* B;
		bool bAllowed;
		const TCHAR* MessagePart;
	};
	// Each row tries output A into input B. Where MessagePart is set, it must appear in the
	// schema's response message.
	const FCase Cases[] = {
		{"pose to pose input", PlayerA->FindPin(TEXT("Pose")), Blend->FindPin(TEXT("A")), true, nullptr},
		{"local to component input", PlayerA->FindPin(TEXT("Pose")), ToLocal->FindPin(TEXT("ComponentPose")), false, TEXT("component space")},
		{"component to local input", ToComponent->FindPin(TEXT("Pose")), Blend->FindPin(TEXT("B")), false, TEXT("component space")},
		{"component to component input", ToComponent->FindPin(TEXT("Pose")), ToLocal->FindPin(TEXT("ComponentPose")), true, nullptr},
		{"pose to float", PlayerA->FindPin(TEXT("Pose")), Blend->FindPin(TEXT("Alpha")), false, nullptr},
		{"input to input", Blend->FindPin(TEXT("A")), Blend->FindPin(TEXT("B")), false, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_NE(Case.A, nullptr) << Case.Label;
		ASSERT_NE(Case.B, nullptr) << Case.Label;
		const FPinConnectionResponse Response = Schema->CanCreateConnection(Case.A, Case.B);
		// Any response other than DISALLOW counts as allowed, so a response that replaces an
		// existing link still passes.
		EXPECT_EQ(Response.Response != CONNECT_RESPONSE_DISALLOW, Case.bAllowed) << Case.Label;
		if (Case.MessagePart)
		{
			EXPECT_TEXT_CONTAINS(Response.Message.ToString(), Case.MessagePart) << Case.Label;
		}
	}

	UEdGraphPin* InputA = Blend->FindPin(TEXT("A"));
	ASSERT_TRUE(Schema->TryCreateConnection(PlayerA->FindPin(TEXT("Pose")), InputA));
	// A pose input takes only one link, so the second connection replaces the first. PlayerB ends
	// linked and PlayerA's Pose output is left with no links.
	ASSERT_TRUE(Schema->TryCreateConnection(PlayerB->FindPin(TEXT("Pose")), InputA));
	ASSERT_EQ(InputA->LinkedTo.Num(), 1);
	EXPECT_EQ(InputA->LinkedTo[0]->GetOwningNode(), PlayerB);
	EXPECT_EQ(PlayerA->FindPin(TEXT("Pose"))->LinkedTo.Num(), 0);

	// bActiveValue is hidden until shown; the Boolean pin then exists and reads back as the node's value.
	EXPECT_EQ(Blend->FindPin(TEXT("bActiveValue")), nullptr);
	// Showing the pin must return true and create the pin. Input A's link must survive this pin
	// change, which the link-count check two lines on confirms.
	ASSERT_TRUE(Blend->SetPinVisibility(TEXT("bActiveValue"), true));
	UEdGraphPin* Active = Blend->FindPin(TEXT("bActiveValue"));
	ASSERT_NE(Active, nullptr);
	EXPECT_TEXT_EQ(Active->PinType.PinCategory, UEdGraphSchema_K2::PC_Boolean);
	EXPECT_EQ(Blend->FindPin(TEXT("A"))->LinkedTo.Num(), 1);
	// A default value set on the Alpha pin is written through to BlendNode.Alpha, so the text
	// "0.75" is read back as 0.75f.
	Schema->TrySetDefaultValue(*Blend->FindPin(TEXT("Alpha")), TEXT("0.75"));
	EXPECT_TEXT_EQ(Blend->FindPin(TEXT("Alpha"))->DefaultValue, FString(TEXT("0.75")));
	EXPECT_FLOAT_EQ(Blend->BlendNode.Alpha, 0.75f);
	// The transition result's rule pin cannot be hidden, so SetPinVisibility returns false.
	EXPECT_FALSE(Place<UAnimGraphNode_TransitionResult>(Graph)->SetPinVisibility(TEXT("bCanEnterTransition"), false));
}

TEST(AnimGraphLegality, NodeKindByGraphKindTable)
{
	EnsureWorld();
	UPackage* Package = CreatePackage(*UniquePackageName(TEXT("ABP_Legal")));
	UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, TEXT("ABP_Legal"), nullptr);
	UAnimationGraph* AnimGraph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
	ASSERT_GT(Blueprint->UbergraphPages.Num(), 0);
	// The event graph is the first ubergraph page; the assertion above guarantees at least one
	// exists.
	UEdGraph* EventGraph = Blueprint->UbergraphPages[0];
	UEdGraphNode* Blend = Place<UAnimGraphNode_TwoWayBlend>(AnimGraph);
	UEdGraphNode* Branch = Place<UK2Node_IfThenElse>(EventGraph);
	UEdGraphNode* Knot = Place<UK2Node_Knot>(EventGraph);

	struct FCase
	{
		const char* Label;
		UEdGraphNode* Node;
		UEdGraph* Graph;
		bool bLegal;
	};
	// Per this table, animation nodes are legal only in the animation graph, exec nodes only in
	// the event graph, and the knot node in both.
	const FCase Cases[] = {
		{"animation node in animation graph", Blend, AnimGraph, true},
		{"animation node in event graph", Blend, EventGraph, false},
		{"exec node in animation graph", Branch, AnimGraph, false},
		{"exec node in event graph", Branch, EventGraph, true},
		{"pure node in animation graph", Knot, AnimGraph, true},
		{"pure node in event graph", Knot, EventGraph, true},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FAnimBlueprintEditorUtils::IsNodeLegalInGraph(Case.Node, Case.Graph), Case.bLegal) << Case.Label;
	}

	// The compile refuses an exec node placed in the animation graph or in a transition rule graph.
	Place<UK2Node_IfThenElse>(AnimGraph);
	FCompilerResultsLog Log;
	// bExpectClean is false so the expected compile errors do not fail the test; only their count
	// is checked.
	EXPECT_GT(CompileErrors(Blueprint, Log, false), 0);
	UAnimGraphNode_StateMachine* MachineNode = Place<UAnimGraphNode_StateMachine>(AnimGraph);
	UAnimStateTransitionNode* Transition = LinkStates(PlaceState<UAnimStateNode>(MachineNode->EditorStateMachineGraph, TEXT("A")), PlaceState<UAnimStateNode>(MachineNode->EditorStateMachineGraph, TEXT("B")));
	Place<UK2Node_IfThenElse>(Transition->BoundGraph);
	FCompilerResultsLog RuleLog;
	// Validation runs without a compile. It expects exactly one message containing "exec node",
	// even though the branch placed in the animation graph above is still present.
	FAnimBlueprintEditorUtils::ValidateAnimBlueprint(Blueprint, RuleLog);
	EXPECT_EQ(RuleLog.CountMessagesContaining(TEXT("exec node"), EMessageSeverity::Error), 1);

	TArray<UBlueprintNodeSpawner*> Spawners;
	// Each expected menu name must appear among the names of all spawners returned here.
	FAnimBlueprintEditorUtils::GetNodeSpawners(Spawners);
	TArray<FString> Names;
	for (UBlueprintNodeSpawner* Spawner : Spawners)
	{
		Names.Add(Spawner->DefaultMenuSignature.MenuName.ToString());
	}
	for (const TCHAR* Expected : {TEXT("Two Way Blend"), TEXT("Blend"), TEXT("Sequence Player"), TEXT("Slot 'DefaultSlot'"), TEXT("State Machine"), TEXT("Layered blend per bone")})
	{
		EXPECT_TEXT_CONTAINS(Names, Expected);
	}
}

TEST(AnimGraphNodeRules, PoseSinksAndMachineEntriesAreNeitherDeletedNorCopied)
{
	// Uses a fixed package path with no world, since the nodes are transient and never placed in a
	// graph.
	UPackage* Package = CreatePackage(TEXT("/Game/AnimNodeRules/Holder"));
	struct FNodeRule
	{
		UClass* Class;
		bool bCanUserDelete;
		bool bCanDuplicate;
	};
	const FNodeRule Cases[] = {
		{ UAnimGraphNode_Root::StaticClass(), false, false },
		{ UAnimGraphNode_StateResult::StaticClass(), false, false },
		{ UAnimGraphNode_TransitionResult::StaticClass(), false, false },
		{ UAnimGraphNode_CustomTransitionResult::StaticClass(), false, false },
		{ UAnimStateEntryNode::StaticClass(), false, false },
		{ UAnimStateNode::StaticClass(), true, true },
	};
	for (const FNodeRule& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Case.Class->GetName()));
		// Nodes are built directly from the class with no graph, so only the class's own delete
		// and duplicate answers are checked.
		const UEdGraphNode* Node = NewObject<UEdGraphNode>(Package, Case.Class, NAME_None, RF_Transient);
		EXPECT_EQ(Node->CanUserDeleteNode(), Case.bCanUserDelete);
		EXPECT_EQ(Node->CanDuplicateNode(), Case.bCanDuplicate);
	}
}

// An animation graph ends in one Output Pose: its own export pasted back brings no second one, and
// a graph made to hold two fails the compile naming the second.
TEST(AnimGraphNodeRules, AnAnimationGraphHoldsOneOutputPose)
{
	EnsureWorld();
	UPackage* Package = CreatePackage(*UniquePackageName(TEXT("ABP_OneRoot")));
	UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, TEXT("ABP_OneRoot"), nullptr);
	UAnimationGraph* AnimGraph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
	Place<UAnimGraphNode_TwoWayBlend>(AnimGraph);
	// NodesBefore counts the Output Pose node along with the blend.
	const int32 NodesBefore = AnimGraph->Nodes.Num();
	TSet<UObject*> Whole;
	for (UEdGraphNode* Node : AnimGraph->Nodes)
	{
		Whole.Add(Node);
	}
	FString Text;
	FEdGraphUtilities::ExportNodesToText(Whole, Text);
	TSet<UEdGraphNode*> Imported;
	FEdGraphUtilities::ImportNodesFromText(AnimGraph, Text, Imported);
	// Importing the whole graph's text back yields one node fewer than was exported. The Output
	// Pose is the node left out, matching its CanDuplicateNode of false in the table test, so the
	// graph still holds exactly one root.
	EXPECT_EQ(Imported.Num(), NodesBefore - 1);
	int32 Roots = 0;
	for (const UEdGraphNode* Node : AnimGraph->Nodes)
	{
		Roots += Node->IsA<UAnimGraphNode_Root>() ? 1 : 0;
	}
	EXPECT_EQ(Roots, 1);

	// Placing a second root directly bypasses that rule. Validation must then report exactly one
	// error naming it as a second result of AnimGraph.
	Place<UAnimGraphNode_Root>(AnimGraph);
	FCompilerResultsLog Log;
	FAnimBlueprintEditorUtils::ValidateAnimBlueprint(Blueprint, Log);
	EXPECT_EQ(Log.CountMessagesContaining(TEXT("is a second result of graph AnimGraph"), EMessageSeverity::Error), 1);
}
