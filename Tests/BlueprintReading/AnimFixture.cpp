/*
 * Builds two animation Blueprints for the reading tests, each on its first call only, and keeps it
 * in a function-local static pointer so that later calls return the same object. ABP_Reading is
 * built in order: pose chain first, then states and aliases, the entry link, three transitions,
 * and finally the Idle state's pose. Every schema link is wrapped in check(), so a refused
 * connection stops the run instead of producing a partial fixture. ABP_Twins gives two machines a
 * state of the same name.
 */
#include "AnimFixture.h"
#include "ReadingTestWorld.h"
#include "SorvanTestAnimGraphs.h"
#include "SorvanTestGraphs.h"

#include "AnimGraphNode_StateMachine.h"
#include "AnimGraphNodes.h"
#include "AnimStateNodes.h"
#include "AnimationGraph.h"
#include "AnimationStateMachineGraph.h"
#include "AnimationStateMachineSchema.h"
#include "AnimBlueprintEditorUtils.h"
#include "Animation/AnimBlueprint.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphSchema.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

using SorvanTestAnimGraphs::LinkStates;
using SorvanTestAnimGraphs::PlaceState;
using SorvanTestGraphs::Place;

namespace ReadingTest
{
	UAnimBlueprint* GetReadingAnimBlueprint()
	{
		// Never reset, so a change one test makes to this Blueprint is seen by every later test in
		// the process.
		static UAnimBlueprint* Blueprint = nullptr;
		if (Blueprint)
		{
			return Blueprint;
		}
		Blueprint = MakeAnimBlueprint(TEXT("ABP_Reading"));
		UEdGraph* AnimGraph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
		UAnimGraphNode_StateMachine* MachineNode = Place<UAnimGraphNode_StateMachine>(AnimGraph);
		// The machine's name is what graph addresses such as "AnimGraph/Locomotion" use.
		MachineNode->OnRenameNode(TEXT("Locomotion"));
		UAnimationStateMachineGraph* Machine = MachineNode->EditorStateMachineGraph;
		UAnimGraphNode_Slot* Slot = Place<UAnimGraphNode_Slot>(AnimGraph);
		// The cast assumes that EnsureAnimGraph returned an animation graph. The sink is the pose
		// result node.
		UEdGraphNode* Root = Cast<UAnimationGraph>(AnimGraph)->FindSinkNode();
		// Wires Machine Pose to Slot Source, then Slot Pose to Root Result, which gives the Root
		// <- Slot <- machine chain.
		check(AnimGraph->GetSchema()->TryCreateConnection(MachineNode->FindPin(TEXT("Pose")), Slot->FindPin(TEXT("Source"))));
		check(AnimGraph->GetSchema()->TryCreateConnection(Slot->FindPin(TEXT("Pose")), Root->FindPin(TEXT("Result"))));

		UAnimStateNode* Idle = PlaceState<UAnimStateNode>(Machine, TEXT("Idle"));
		UAnimStateNode* Walk = PlaceState<UAnimStateNode>(Machine, TEXT("Walk"));
		PlaceState<UAnimStateConduitNode>(Machine, TEXT("Gate"));
		UAnimStateAliasNode* Any = PlaceState<UAnimStateAliasNode>(Machine, TEXT("AnyState"));
		Any->bGlobalAlias = true;
		UAnimStateAliasNode* FromIdle = PlaceState<UAnimStateAliasNode>(Machine, TEXT("FromIdle"));
		FromIdle->AliasedStates.Add(Idle);
		// The entry node's first pin leads to Idle.
		check(Machine->GetSchema()->TryCreateConnection(Machine->EntryNode->Pins[0], Idle->GetInputPin()));

		// Two Idle->Walk transitions are built, so tests address them as #1 and #2. Only the first
		// has its rule result set to true.
		UAnimStateTransitionNode* First = LinkStates(Idle, Walk);
		First->CrossfadeDuration = 0.25f;
		First->PriorityOrder = 3;
		UAnimationTransitionGraph* Rule = Cast<UAnimationTransitionGraph>(First->BoundGraph);
		Rule->GetSchema()->TrySetDefaultValue(*Rule->GetResultNode()->FindPin(TEXT("bCanEnterTransition"), EGPD_Input), TEXT("true"));
		UAnimStateTransitionNode* Second = LinkStates(Idle, Walk);
		Second->Bidirectional = true;
		Second->PriorityOrder = 0;
		// The custom blend graph is what the "@blend" address suffix reaches.
		Second->CreateCustomTransitionGraph();
		UAnimStateTransitionNode* Back = LinkStates(Walk, Idle);
		Back->bAutomaticRuleBasedOnSequencePlayerInState = true;

		UAnimationStateGraph* IdleGraph = Cast<UAnimationStateGraph>(Idle->BoundGraph);
		UAnimGraphNode_SequencePlayer* Player = Place<UAnimGraphNode_SequencePlayer>(IdleGraph);
		// Links the sequence player's pose to the result node of Idle's state graph.
		check(IdleGraph->GetSchema()->TryCreateConnection(Player->FindPin(TEXT("Pose")), IdleGraph->GetResultNode()->FindPin(TEXT("Result"))));
		return Blueprint;
	}

	UAnimBlueprint* GetTwinsAnimBlueprint()
	{
		static UAnimBlueprint* Blueprint = nullptr;
		if (Blueprint == nullptr)
		{
			Blueprint = MakeAnimBlueprint(TEXT("ABP_Twins"));
			UEdGraph* AnimGraph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
			// Both machines get a state named "Idle", which makes the bare name "Idle" ambiguous
			// for lookups.
			for (const TCHAR* Name : {TEXT("Upper"), TEXT("Lower")})
			{
				UAnimGraphNode_StateMachine* MachineNode = Place<UAnimGraphNode_StateMachine>(AnimGraph);
				MachineNode->OnRenameNode(Name);
				PlaceState<UAnimStateNode>(MachineNode->EditorStateMachineGraph, TEXT("Idle"));
			}
		}
		return Blueprint;
	}
}
