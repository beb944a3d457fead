/*
 * Builds and saves a small character content set under /Game/Characters: a skeleton, a mesh, four
 * sequences, a walk/run blend space, a jump montage and an Animation Blueprint with a locomotion
 * state machine. Graph nodes are made by invoking Blueprint actions found by their menu text.
 * Errors never stop the build; each step reports through Fail, which keeps only the first message
 * in GFirstError. Later steps check GFirstError where continuing would matter, such as building
 * the Blueprint and saving. BuildCharacterContent creates everything in dependency order, and
 * ResaveAsLoaded reloads the saved assets from disk by name and saves them again.
 */
#include "AnimationSampleBuilder.h"
#include "SampleContentBuilder.h"
#include "SorvanTestGraphs.h"

#include "AnimBlueprintEditorUtils.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "AnimationGraph.h"
#include "AnimationStateMachineGraph.h"
#include "AnimationStateMachineSchema.h"
#include "AnimGraphNode_StateMachine.h"
#include "AnimGraphNodes.h"
#include "AnimStateNodes.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintFunctionNodeSpawner.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_VariableGet.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimData/AnimDataModel.h"
#include "Animation/AnimMontage.h"
#include "Animation/AnimSequence.h"
#include "Animation/BlendSpace1D.h"
#include "Animation/Skeleton.h"
#include "Engine/SkeletalMesh.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/PackageName.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

const TCHAR* const AnimationSampleBuilder::PackagePath = TEXT("/Game/Characters");

namespace AnimationSampleBuilderPrivate
{
	/** The first failure of a build; later steps still run but change nothing that matters. */
	FString GFirstError;

	void Fail(const FString& Message)
	{
		if (GFirstError.IsEmpty())
		{
			GFirstError = Message;
		}
	}

	template <typename T>
	T* MakeAsset(const TCHAR* Name)
	{
		// The package is PackagePath/Name, and the object inside it takes the same name, matching
		// the form GetObjectPath builds.
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("%s/%s"), AnimationSampleBuilder::PackagePath, Name));
		if (Package == nullptr)
		{
			Fail(FString::Printf(TEXT("invalid package for %s"), Name));
			return nullptr;
		}
		return NewObject<T>(Package, FName(Name), RF_Public | RF_Standalone | RF_Transactional);
	}

	struct FSequenceSpec
	{
		const TCHAR* Name;
		int32 Frames;
	};
	// All sequences run at 30 frames per second. For example, AS_Idle's 60 frames last 2 s and
	// AS_Jump's 40 frames last about 1.33 s.
	const FSequenceSpec SequenceSpecs[] = {
		{TEXT("AS_Idle"), 60},
		{TEXT("AS_Walk"), 32},
		{TEXT("AS_Run"), 22},
		{TEXT("AS_Jump"), 40},
	};
	// These names serve both as the skeleton's bone names and as the bone tracks added to every
	// sequence.
	const TCHAR* const BoneNames[] = {TEXT("root"), TEXT("pelvis"), TEXT("spine_01"), TEXT("spine_02"), TEXT("neck_01"), TEXT("head"), TEXT("thigh_l"), TEXT("calf_l"), TEXT("foot_l"), TEXT("thigh_r"), TEXT("calf_r"), TEXT("foot_r")};

	UBlueprintNodeSpawner* FindSpawner(const FString& MenuName)
	{
		UBlueprintNodeSpawner* Spawner = SorvanTestGraphs::FindSpawner(MenuName);
		if (Spawner == nullptr)
		{
			Fail(FString::Printf(TEXT("no action '%s'"), *MenuName));
		}
		return Spawner;
	}

	UEdGraphNode* Spawn(UEdGraph* Graph, const FString& MenuName, int32 X, int32 Y)
	{
		UBlueprintNodeSpawner* Spawner = FindSpawner(MenuName);
		// A missing action and an action that makes no node are reported differently; both return
		// null.
		UEdGraphNode* Node = Spawner ? Spawner->Invoke(Graph, FBindingSet(), FVector2D((double)X, (double)Y)) : nullptr;
		if (Spawner && Node == nullptr)
		{
			Fail(FString::Printf(TEXT("action '%s' made no node"), *MenuName));
		}
		return Node;
	}

	/** The pure "NOT Boolean" call, found by its function rather than its menu text. */
	UEdGraphNode* SpawnNot(UEdGraph* Graph, int32 X, int32 Y)
	{
		// The library class is found by its short name, and its Not_PreBool function is then
		// matched against the database's function spawners.
		UClass* Library = UClass::TryFindTypeSlow<UClass>(TEXT("KismetMathLibrary"));
		const UFunction* Function = Library ? Library->FindFunctionByName(FName(TEXT("Not_PreBool"))) : nullptr;
		// The action database lists spawners under the function's owning class. A missing list is
		// replaced by an empty one, so the loop simply finds nothing.
		const FBlueprintActionDatabase::FActionList* List = Function ? FBlueprintActionDatabase::Get().GetAllActions().Find(Function->GetOwnerClass()) : nullptr;
		for (UBlueprintNodeSpawner* Spawner : List ? *List : FBlueprintActionDatabase::FActionList())
		{
			const UBlueprintFunctionNodeSpawner* FunctionSpawner = Cast<UBlueprintFunctionNodeSpawner>(Spawner);
			if (FunctionSpawner && FunctionSpawner->GetFunction() == Function)
			{
				return Spawner->Invoke(Graph, FBindingSet(), FVector2D((double)X, (double)Y));
			}
		}
		Fail(TEXT("no call action for KismetMathLibrary::Not_PreBool"));
		return nullptr;
	}

	/** Member getters are made directly: the Blueprint's own members need no menu look-up. */
	UEdGraphNode* SpawnGetter(UEdGraph* Graph, const TCHAR* VariableName, int32 X, int32 Y)
	{
		FGraphNodeCreator<UK2Node_VariableGet> Creator(*Graph);
		// The getter reads the Blueprint's own variable; its output pin carries the variable's
		// name, which the Link calls below rely on.
		UK2Node_VariableGet* Node = Creator.CreateNode(false);
		Node->VariableReference.SetSelfMember(FName(VariableName));
		Node->NodePosX = X;
		Node->NodePosY = Y;
		// Finalize runs after the reference and position are set, so the node is completed with
		// its final variable.
		Creator.Finalize();
		return Node;
	}

	void Link(UEdGraphNode* From, const TCHAR* OutputPin, UEdGraphNode* To, const TCHAR* InputPin)
	{
		UEdGraphPin* Output = From ? From->FindPin(OutputPin, EGPD_Output) : nullptr;
		UEdGraphPin* Input = To ? To->FindPin(InputPin, EGPD_Input) : nullptr;
		// Input is null whenever To is null, so To is dereferenced only after both pins were
		// found.
		if (Output == nullptr || Input == nullptr || !To->GetGraph()->GetSchema()->TryCreateConnection(Output, Input))
		{
			// Null nodes are printed as "?" so the message still names the pins.
			Fail(FString::Printf(TEXT("cannot link %s.%s to %s.%s"), From ? *From->GetName() : TEXT("?"), OutputPin, To ? *To->GetName() : TEXT("?"), InputPin));
		}
	}

	UEdGraphNode* RuleResult(UAnimStateNodeBase* Owner)
	{
		// Transitions and conduits hold their rule in a transition graph; its result node takes
		// the bCanEnterTransition input.
		UAnimationTransitionGraph* Rule = Owner ? Cast<UAnimationTransitionGraph>(Owner->GetBoundGraph()) : nullptr;
		if (Rule == nullptr || Rule->GetResultNode() == nullptr)
		{
			Fail(TEXT("a rule graph has no result node"));
			return nullptr;
		}
		return Rule->GetResultNode();
	}

	void SetRuleAlwaysTrue(UAnimStateNodeBase* Owner)
	{
		if (UEdGraphNode* Result = RuleResult(Owner))
		{
			// A constant true default replaces any wiring, so the rule always passes.
			Result->GetGraph()->GetSchema()->TrySetDefaultValue(*Result->FindPin(TEXT("bCanEnterTransition"), EGPD_Input), TEXT("true"));
		}
	}

	void SetRuleToGetter(UAnimStateNodeBase* Owner, const TCHAR* VariableName, bool bNegate)
	{
		UEdGraphNode* Result = RuleResult(Owner);
		if (Result == nullptr)
		{
			return;
		}
		// The getter sits at x = -400 and the negation node at x = -200, left of the result node.
		UEdGraphNode* Getter = SpawnGetter(Result->GetGraph(), VariableName, -400, 0);
		if (!bNegate)
		{
			Link(Getter, VariableName, Result, TEXT("bCanEnterTransition"));
			return;
		}
		UEdGraphNode* Not = SpawnNot(Result->GetGraph(), -200, 0);
		Link(Getter, VariableName, Not, TEXT("A"));
		Link(Not, TEXT("ReturnValue"), Result, TEXT("bCanEnterTransition"));
	}

	template <typename TNode>
	TNode* PlaceState(UAnimationStateMachineGraph* Machine, const TCHAR* Name, int32 X, int32 Y)
	{
		// The state is spawned from a freshly made template node owned by the machine graph, and
		// renamed only after placement succeeds.
		TNode* Node = FEdGraphSchemaAction_NewStateNode::SpawnNodeFromTemplate(Machine, NewObject<TNode>(Machine), FVector2D((double)X, (double)Y), false);
		if (Node == nullptr)
		{
			Fail(FString::Printf(TEXT("could not place %s"), Name));
			return nullptr;
		}
		Node->OnRenameNode(Name);
		return Node;
	}

	/** Links two state nodes through the machine's schema, which places the transition node between them. */
	UAnimStateTransitionNode* Connect(UAnimationStateMachineGraph* Machine, UAnimStateNodeBase* From, UAnimStateNodeBase* To)
	{
		if (From == nullptr || To == nullptr || !Machine->GetSchema()->TryCreateConnection(From->GetOutputPin(), To->GetInputPin()))
		{
			Fail(TEXT("cannot connect two states"));
			return nullptr;
		}
		// The schema adds the transition node as the machine's last node. Its ends are checked to
		// be sure it joins From to To.
		UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>((UEdGraphNode*)Machine->Nodes.Last());
		if (Transition == nullptr || Transition->GetPreviousState() != From || Transition->GetNextState() != To)
		{
			Fail(FString::Printf(TEXT("no transition %s -> %s"), *From->GetStateName(), *To->GetStateName()));
			return nullptr;
		}
		return Transition;
	}

	/** The state's pose: the node's "Pose" output into the state's result. */
	void FeedState(UAnimStateNode* State, UEdGraphNode* PoseNode)
	{
		UAnimationStateGraph* Graph = State ? Cast<UAnimationStateGraph>(State->BoundGraph) : nullptr;
		if (Graph == nullptr || Graph->GetResultNode() == nullptr)
		{
			Fail(TEXT("a state has no result node"));
			return;
		}
		// The pose node's Pose output feeds the state graph's Result input. A null PoseNode is
		// reported by Link.
		Link(PoseNode, TEXT("Pose"), Graph->GetResultNode(), TEXT("Result"));
	}

	USkeleton* BuildSkeleton()
	{
		USkeleton* Skeleton = MakeAsset<USkeleton>(TEXT("SK_Mannequin"));
		if (Skeleton == nullptr)
		{
			return nullptr;
		}
		for (const TCHAR* Bone : BoneNames)
		{
			Skeleton->BoneNames.Add(FName(Bone));
		}
		Skeleton->RegisterSlotNode(FName(TEXT("DefaultSlot")));
		// The group is created before UpperBody is assigned to it.
		Skeleton->AddSlotGroupName(FName(TEXT("UpperBodyGroup")));
		Skeleton->SetSlotGroupName(FName(TEXT("UpperBody")), FName(TEXT("UpperBodyGroup")));
		Skeleton->AddNewAnimationNotify(FName(TEXT("Footstep")));
		return Skeleton;
	}

	UAnimSequence* BuildSequence(const FSequenceSpec& Spec, USkeleton* Skeleton)
	{
		UAnimSequence* Sequence = MakeAsset<UAnimSequence>(Spec.Name);
		if (Sequence == nullptr)
		{
			return nullptr;
		}
		Sequence->SetSkeleton(Skeleton);
		UAnimDataModel* Model = Sequence->GetOrCreateDataModel();
		Model->SetFrameRate(30);
		Model->SetNumberOfFrames(Spec.Frames);
		for (const TCHAR* Bone : BoneNames)
		{
			Model->AddBoneTrack(FName(Bone));
		}
		return Sequence;
	}

	UBlendSpace1D* BuildBlendSpace(USkeleton* Skeleton, UAnimSequence* Idle, UAnimSequence* Walk, UAnimSequence* Run)
	{
		UBlendSpace1D* BlendSpace = MakeAsset<UBlendSpace1D>(TEXT("BS_WalkRun"));
		if (BlendSpace == nullptr)
		{
			return nullptr;
		}
		// The samples at 0, 200 and 600 all lie within the 0 to 600 axis set below.
		BlendSpace->SetSkeleton(Skeleton);
		BlendSpace->BlendParameters[0].DisplayName = TEXT("Speed");
		BlendSpace->BlendParameters[0].Min = 0.0f;
		BlendSpace->BlendParameters[0].Max = 600.0f;
		BlendSpace->BlendParameters[0].GridNum = 6;
		const struct
		{
			UAnimSequence* Sequence;
			double Speed;
		} Samples[] = {{Idle, 0.0}, {Walk, 200.0}, {Run, 600.0}};
		for (const auto& Sample : Samples)
		{
			if (BlendSpace->AddSample(Sample.Sequence, FVector(Sample.Speed, 0.0, 0.0)) == INDEX_NONE)
			{
				Fail(TEXT("the blend space refused a sample"));
			}
		}
		// A refused sample is recorded but does not stop validation or the return.
		if (!BlendSpace->ValidateSampleData())
		{
			Fail(TEXT("the blend space samples are not valid"));
		}
		return BlendSpace;
	}

	UAnimMontage* BuildMontage(USkeleton* Skeleton, UAnimSequence* Jump, UAnimSequence* Idle)
	{
		UAnimMontage* Montage = MakeAsset<UAnimMontage>(TEXT("AM_JumpLand"));
		if (Montage == nullptr)
		{
			return nullptr;
		}
		Montage->SetSkeleton(Skeleton);
		FSlotAnimationTrack& Track = Montage->AddSlot(FName(TEXT("DefaultSlot")));
		// SetAnimReference with true covers each whole sequence, as the tests check for a new
		// segment.
		for (UAnimSequence* Sequence : {Jump, Idle})
		{
			FAnimSegment Segment;
			Segment.SetAnimReference(Sequence, true);
			Track.AnimTrack.AnimSegments.Add(Segment);
		}
		// Layout starts Idle where Jump ends, at about 1.33 s, which becomes the Land section's
		// time.
		Track.AnimTrack.LayoutSegments();
		const float LandTime = Track.AnimTrack.AnimSegments[1].StartPos;
		// The || stops early, so Land is not added when Default is refused. Default at 0 s takes
		// index 0, which the next line links to Land.
		if (Montage->AddAnimCompositeSection(FName(TEXT("Default")), 0.0f) == INDEX_NONE || Montage->AddAnimCompositeSection(FName(TEXT("Land")), LandTime) == INDEX_NONE)
		{
			Fail(TEXT("the montage refused a section"));
		}
		Montage->GetAnimCompositeSection(0).NextSectionName = FName(TEXT("Land"));
		Montage->SyncGroup = FName(TEXT("Locomotion"));
		return Montage;
	}

	/**
	 * The character's Animation Blueprint: a locomotion machine (entry to Idle, a Walk/Run blend
	 * space state, Jump reached from a global alias through a conduit, two transitions from Idle to
	 * WalkRun of which the second blends through its own graph) feeding the default slot and the
	 * output pose.
	 */
	UAnimBlueprint* BuildCharacterBlueprint(USkeleton* Skeleton, UAnimSequence* IdleSequence, UAnimSequence* JumpSequence, UBlendSpace1D* BlendSpace)
	{
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("%s/ABP_Character"), AnimationSampleBuilder::PackagePath));
		UAnimBlueprint* Blueprint = Package ? FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, FName(TEXT("ABP_Character")), Skeleton) : nullptr;
		if (Blueprint == nullptr)
		{
			Fail(TEXT("could not create ABP_Character"));
			return nullptr;
		}
		const struct
		{
			const TCHAR* Name;
			FName Category;
			const TCHAR* Default;
		} Variables[] = {{TEXT("Speed"), UEdGraphSchema_K2::PC_Real, TEXT("0.0")}, {TEXT("bIsMoving"), UEdGraphSchema_K2::PC_Boolean, TEXT("false")}, {TEXT("bIsInAir"), UEdGraphSchema_K2::PC_Boolean, TEXT("false")}};
		for (const auto& Variable : Variables)
		{
			if (!FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(Variable.Name), SorvanTestGraphs::MakePinType(Variable.Category), Variable.Default))
			{
				Fail(FString::Printf(TEXT("could not add variable %s"), Variable.Name));
			}
		}
		// The sequences were made after the database was built: their asset players come with a refresh.
		FBlueprintActionDatabase::Get().RefreshAll();

		UAnimationGraph* AnimGraph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
		// The machine and the slot are found by their menu text; the slot action names the
		// DefaultSlot registered on the skeleton.
		UAnimGraphNode_StateMachine* MachineNode = Cast<UAnimGraphNode_StateMachine>(Spawn(AnimGraph, TEXT("State Machine"), -700, 0));
		UEdGraphNode* Slot = Spawn(AnimGraph, TEXT("Slot 'DefaultSlot'"), -350, 0);
		if (MachineNode == nullptr || MachineNode->EditorStateMachineGraph == nullptr || Slot == nullptr)
		{
			Fail(TEXT("the animation graph's nodes were not made"));
			// The Blueprint is returned with the error recorded. Because GFirstError is set, the
			// caller neither compiles nor saves it.
			return Blueprint;
		}
		MachineNode->OnRenameNode(TEXT("Locomotion"));
		Link(MachineNode, TEXT("Pose"), Slot, TEXT("Source"));
		// The chain is machine, then slot, then the graph's output pose.
		Link(Slot, TEXT("Pose"), AnimGraph->FindSinkNode(), TEXT("Result"));

		UAnimationStateMachineGraph* Machine = MachineNode->EditorStateMachineGraph;
		UAnimStateNode* Idle = PlaceState<UAnimStateNode>(Machine, TEXT("Idle"), 0, 0);
		UAnimStateNode* WalkRun = PlaceState<UAnimStateNode>(Machine, TEXT("WalkRun"), 500, 0);
		UAnimStateConduitNode* Airborne = PlaceState<UAnimStateConduitNode>(Machine, TEXT("Airborne"), 250, 300);
		UAnimStateNode* Jump = PlaceState<UAnimStateNode>(Machine, TEXT("Jump"), 500, 300);
		UAnimStateAliasNode* AnyState = PlaceState<UAnimStateAliasNode>(Machine, TEXT("AnyState"), 0, 300);
		if (Idle == nullptr || WalkRun == nullptr || Airborne == nullptr || Jump == nullptr || AnyState == nullptr)
		{
			return Blueprint;
		}
		// A global alias stands for every state, so TakeOff can leave from any state.
		AnyState->bGlobalAlias = true;
		// The entry's first pin leads to Idle, making Idle the machine's starting state.
		if (!Machine->GetSchema()->TryCreateConnection(Machine->EntryNode->Pins[0], Idle->GetInputPin()))
		{
			Fail(TEXT("the entry does not lead to Idle"));
		}

		UAnimStateTransitionNode* StartMoving = Connect(Machine, Idle, WalkRun);
		// A second connection between the same two states is expected to make its own transition
		// node; Connect checks that this new node joins them.
		UAnimStateTransitionNode* StartMovingBlended = Connect(Machine, Idle, WalkRun);
		UAnimStateTransitionNode* StopMoving = Connect(Machine, WalkRun, Idle);
		UAnimStateTransitionNode* TakeOff = Connect(Machine, AnyState, Airborne);
		UAnimStateTransitionNode* EnterJump = Connect(Machine, Airborne, Jump);
		UAnimStateTransitionNode* Land = Connect(Machine, Jump, Idle);
		if (!StartMoving || !StartMovingBlended || !StopMoving || !TakeOff || !EnterJump || !Land)
		{
			return Blueprint;
		}
		SetRuleToGetter(StartMoving, TEXT("bIsMoving"), false);
		SetRuleToGetter(StartMovingBlended, TEXT("bIsMoving"), false);
		// PriorityOrder 2 sets it apart from StartMoving, which keeps its default.
		StartMovingBlended->PriorityOrder = 2;
		StartMovingBlended->CrossfadeDuration = 0.4f;
		StartMovingBlended->BlendMode = EAlphaBlendOption::Cubic;
		// Negated, so the character leaves WalkRun when bIsMoving is false.
		SetRuleToGetter(StopMoving, TEXT("bIsMoving"), true);
		SetRuleToGetter(TakeOff, TEXT("bIsInAir"), false);
		SetRuleAlwaysTrue(Airborne);
		SetRuleAlwaysTrue(EnterJump);
		EnterJump->CrossfadeDuration = 0.1f;
		// The way out of Jump is left to its sequence player; that player is set not to loop
		// further down.
		Land->bAutomaticRuleBasedOnSequencePlayerInState = true;

		// The second way from Idle to WalkRun blends the two poses half and half through its own graph.
		StartMovingBlended->CreateCustomTransitionGraph();
		UAnimationCustomTransitionGraph* BlendGraph = Cast<UAnimationCustomTransitionGraph>(StartMovingBlended->CustomTransitionGraph);
		if (BlendGraph == nullptr || BlendGraph->GetResultNode() == nullptr)
		{
			Fail(TEXT("the custom blend graph was not made"));
			return Blueprint;
		}
		UEdGraphNode* Blend = Spawn(BlendGraph, TEXT("Two Way Blend"), -150, 0);
		for (UEdGraphNode* Node : BlendGraph->Nodes)
		{
			if (UAnimGraphNode_TransitionPoseEvaluator* Evaluator = Cast<UAnimGraphNode_TransitionPoseEvaluator>(Node))
			{
				// The evaluator reading the source pose goes into A and the other into B, so Alpha
				// 0.5 gives equal weight to both.
				Link(Evaluator, TEXT("Pose"), Blend, Evaluator->Node.DataSource == EEvaluatorDataSource::EDS_SourcePose ? TEXT("A") : TEXT("B"));
			}
		}
		if (Blend)
		{
			BlendGraph->GetSchema()->TrySetDefaultValue(*Blend->FindPin(TEXT("Alpha"), EGPD_Input), TEXT("0.5"));
		}
		Link(Blend, TEXT("Pose"), BlendGraph->GetResultNode(), TEXT("Result"));

		UEdGraphNode* IdlePlayer = Spawn(Idle->BoundGraph, FString::Printf(TEXT("Play '%s'"), *IdleSequence->GetName()), -300, 0);
		FeedState(Idle, IdlePlayer);
		UAnimGraphNode_BlendSpacePlayer* Locomotion = Cast<UAnimGraphNode_BlendSpacePlayer>(Spawn(WalkRun->BoundGraph, TEXT("Blend Space Player"), -300, 0));
		if (Locomotion)
		{
			Locomotion->SetAnimationAsset(BlendSpace);
			// The getter's Speed output drives the player's X input.
			Link(SpawnGetter(WalkRun->BoundGraph, TEXT("Speed"), -550, 40), TEXT("Speed"), Locomotion, TEXT("X"));
		}
		FeedState(WalkRun, Locomotion);
		UAnimGraphNode_SequencePlayer* JumpPlayer = Cast<UAnimGraphNode_SequencePlayer>(Spawn(Jump->BoundGraph, FString::Printf(TEXT("Play '%s'"), *JumpSequence->GetName()), -300, 0));
		if (JumpPlayer)
		{
			// Modify is called before the change so that it is recorded on the node.
			JumpPlayer->Modify();
			JumpPlayer->Node.bLoopAnimation = false;
		}
		FeedState(Jump, JumpPlayer);
		return Blueprint;
	}

	bool CompileClean(UBlueprint* Blueprint)
	{
		FCompilerResultsLog Results;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Results);
		// Any message in the log counts as unclean, not only errors; the first one becomes the
		// build error.
		if (Results.Messages.Num() > 0)
		{
			Fail(FString::Printf(TEXT("%s compiles with messages: %s"), *Blueprint->GetName(), *Results.Messages[0]->ToText().ToString()));
			return false;
		}
		return true;
	}
}

using namespace AnimationSampleBuilderPrivate;

const TArray<FString>& AnimationSampleBuilder::GetAssetNames()
{
	// The order matches the save order in BuildCharacterContent, and ResaveAsLoaded loads in this
	// order.
	static const TArray<FString> Names = {TEXT("SK_Mannequin"), TEXT("SKM_Mannequin"), TEXT("AS_Idle"), TEXT("AS_Walk"), TEXT("AS_Run"), TEXT("AS_Jump"), TEXT("BS_WalkRun"), TEXT("AM_JumpLand"), TEXT("ABP_Character")};
	return Names;
}

FString AnimationSampleBuilder::GetObjectPath(const FString& AssetName)
{
	// For AS_Idle this gives /Game/Characters/AS_Idle.AS_Idle.
	return FString::Printf(TEXT("%s/%s.%s"), PackagePath, *AssetName, *AssetName);
}

bool AnimationSampleBuilder::BuildCharacterContent(FString& OutError)
{
	// The error is cleared so a failure from an earlier build is not reported again.
	GFirstError.Reset();
	USkeleton* Skeleton = BuildSkeleton();
	USkeletalMesh* Mesh = MakeAsset<USkeletalMesh>(TEXT("SKM_Mannequin"));
	if (Mesh)
	{
		Mesh->SetSkeleton(Skeleton);
	}
	TArray<UAnimSequence*> Sequences;
	for (const FSequenceSpec& Spec : SequenceSpecs)
	{
		Sequences.Add(BuildSequence(Spec, Skeleton));
	}
	// Indices follow SequenceSpecs: 0 is Idle, 1 Walk, 2 Run and 3 Jump.
	UBlendSpace1D* BlendSpace = BuildBlendSpace(Skeleton, Sequences[0], Sequences[1], Sequences[2]);
	UAnimMontage* Montage = BuildMontage(Skeleton, Sequences[3], Sequences[0]);
	// The Blueprint is built only when nothing before it failed, since it uses the sequences and
	// the blend space.
	UAnimBlueprint* Blueprint = GFirstError.IsEmpty() ? BuildCharacterBlueprint(Skeleton, Sequences[0], Sequences[3], BlendSpace) : nullptr;
	if (Blueprint && GFirstError.IsEmpty())
	{
		CompileClean(Blueprint);
	}
	TArray<UObject*> Assets = {Skeleton, Mesh};
	for (UAnimSequence* Sequence : Sequences)
	{
		Assets.Add(Sequence);
	}
	Assets.Add(BlendSpace);
	Assets.Add(Montage);
	Assets.Add(Blueprint);
	for (UObject* Asset : Assets)
	{
		FString SaveError;
		// Once any failure is recorded, no further asset is saved, including assets after a failed
		// save.
		if (GFirstError.IsEmpty() && !SampleContentBuilder::SaveAsset(Asset, SaveError))
		{
			Fail(SaveError);
		}
	}
	OutError = GFirstError;
	return GFirstError.IsEmpty();
}

bool AnimationSampleBuilder::ResaveAsLoaded(FString& OutError)
{
	GFirstError.Reset();
	for (const FString& Name : GetAssetNames())
	{
		// Every package is unloaded before any load, so each LoadObject below, and each dependency
		// it pulls in, reads from disk.
		if (UPackage* Package = FindPackage(nullptr, *FPackageName::ObjectPathToPackageName(GetObjectPath(Name))))
		{
			UnloadPackage(Package);
		}
	}
	for (const FString& Name : GetAssetNames())
	{
		UObject* Asset = LoadObject<UObject>(nullptr, *GetObjectPath(Name));
		if (Asset == nullptr)
		{
			Fail(FString::Printf(TEXT("%s does not load"), *GetObjectPath(Name)));
			// The loop continues so the remaining assets are still attempted, though only the
			// first failure is reported.
			continue;
		}
		if (UBlueprint* Blueprint = Cast<UBlueprint>(Asset))
		{
			// Every node is rebuilt, so the saved pins are the ones the nodes make today.
			FBlueprintEditorUtils::RefreshAllNodes(Blueprint);
			CompileClean(Blueprint);
		}
		FString SaveError;
		if (GFirstError.IsEmpty() && !SampleContentBuilder::SaveAsset(Asset, SaveError))
		{
			Fail(SaveError);
		}
	}
	OutError = GFirstError;
	return GFirstError.IsEmpty();
}
