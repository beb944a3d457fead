/*
 * Creates Animation Blueprints with their animation graph, decides which nodes may sit in
 * animation graphs, checks animation graphs during a compile, and builds the node spawners for the
 * animation menu. Validation walks from each animation graph in FunctionGraphs through sub-graphs
 * and the graphs owned by state machine, state and transition nodes, collecting each graph once,
 * then applies rules by graph kind. Exec nodes in transition-schema graphs and extra result nodes
 * count as errors; an unconnected pose result and a transition with no rule only warn. Spawners
 * come from a fixed node table plus one spawner per sequence or blend space found in the asset
 * registry.
 */
#include "AnimBlueprintEditorUtils.h"

#include "AnimationGraph.h"
#include "AnimationGraphSchema.h"
#include "AnimationStateMachineGraph.h"
#include "AnimGraphNode_StateMachineBase.h"
#include "AnimGraphNodes.h"
#include "AnimStateNodes.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimInstance.h"
#include "Animation/AnimSequence.h"
#include "Animation/BlendSpace.h"
#include "AssetRegistry/ARFilter.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "BlueprintAssetNodeSpawner.h"
#include "EdGraphSchema_K2.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "K2Node_PlayMontage.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#define LOCTEXT_NAMESPACE "AnimBlueprintEditorUtils"

// Registers the spawner class with no reflected fields.
IMPLEMENT_CLASS(UBlueprintAssetNodeSpawner, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UBlueprintAssetNodeSpawner::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

// A null Outer falls back to the transient package; the post-spawn delegate is moved in, so the
// caller's delegate is left empty.
UBlueprintAssetNodeSpawner* UBlueprintAssetNodeSpawner::Create(TSubclassOf<UEdGraphNode> NodeClass, const FAssetData& AssetData, UObject* Outer, FCustomizeNodeDelegate PostSpawnDelegate)
{
	UBlueprintAssetNodeSpawner* Spawner = NewObject<UBlueprintAssetNodeSpawner>(Outer ? Outer : (UObject*)GetTransientPackage());
	Spawner->NodeClass = NodeClass;
	Spawner->AssetData = AssetData;
	Spawner->CustomizeNodeDelegate = MoveTemp(PostSpawnDelegate);
	return Spawner;
}

FString UBlueprintAssetNodeSpawner::GetSignatureText() const
{
	// Appending the asset path gives two spawners for the same node class but different assets
	// different signatures.
	return Super::GetSignatureText() + TEXT(" ") + AssetData.GetObjectPathString();
}

// Returns null when the created Blueprint is not an animation Blueprint; with no skeleton it
// becomes a template.
UAnimBlueprint* FAnimBlueprintEditorUtils::CreateAnimBlueprint(UObject* Outer, FName Name, USkeleton* TargetSkeleton)
{
	UAnimBlueprint* Blueprint = Cast<UAnimBlueprint>(FKismetEditorUtilities::CreateBlueprint(UAnimInstance::StaticClass(), Outer, Name, BPTYPE_Normal, UAnimBlueprint::StaticClass(), UAnimBlueprintGeneratedClass::StaticClass()));
	if (Blueprint == nullptr)
	{
		return nullptr;
	}
	Blueprint->TargetSkeleton = TargetSkeleton;
	Blueprint->bIsTemplate = TargetSkeleton == nullptr;
	EnsureAnimGraph(Blueprint);
	return Blueprint;
}

// Idempotent: the first animation graph in FunctionGraphs is returned as is, so repeated calls add
// no second graph.
UAnimationGraph* FAnimBlueprintEditorUtils::EnsureAnimGraph(UAnimBlueprint* Blueprint)
{
	if (Blueprint == nullptr)
	{
		return nullptr;
	}
	for (UEdGraph* Graph : Blueprint->FunctionGraphs)
	{
		if (UAnimationGraph* Existing = Cast<UAnimationGraph>(Graph))
		{
			return Existing;
		}
	}
	UAnimationGraph* Graph = Cast<UAnimationGraph>(FBlueprintEditorUtils::CreateNewGraph(Blueprint, UEdGraphSchema_K2::GN_AnimGraph, UAnimationGraph::StaticClass(), UAnimationGraphSchema::StaticClass()));
	// Modify records the Blueprint for undo before the graph list changes.
	Blueprint->Modify();
	// A new graph is inserted at index 0, so it comes before any existing function graph.
	Blueprint->FunctionGraphs.Insert(Graph, 0);
	Graph->GetSchema()->CreateDefaultNodesForGraph(*Graph);
	return Graph;
}

namespace
{
	// A null graph or null schema counts as not animation; pose graphs and transition rule graphs
	// both count.
	bool IsAnimationGraph(const UEdGraph* Graph)
	{
		const UEdGraphSchema* Schema = Graph ? Graph->GetSchema() : nullptr;
		return Schema && (Schema->IsA(UAnimationGraphSchema::StaticClass()) || Schema->IsA(UAnimationTransitionSchema::StaticClass()));
	}

	// Null pins are skipped; Node itself must not be null.
	bool HasExecPin(const UEdGraphNode* Node)
	{
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec)
			{
				return true;
			}
		}
		return false;
	}

	// Depth-first, parent before children; a null graph returns at once because bSeen starts true,
	// and Seen.Add reports through bSeen whether the graph was already present, so a graph reached
	// both through SubGraphs and through its owning node is listed once.
	void CollectGraphs(UEdGraph* Graph, TArray<UEdGraph*>& Out, TSet<UEdGraph*>& Seen)
	{
		bool bSeen = true;
		if (Graph)
		{
			Seen.Add(Graph, &bSeen);
		}
		if (bSeen)
		{
			return;
		}
		Out.Add(Graph);
		for (UEdGraph* Sub : Graph->SubGraphs)
		{
			CollectGraphs(Sub, Out, Seen);
		}
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (UAnimGraphNode_StateMachineBase* Machine = Cast<UAnimGraphNode_StateMachineBase>(Node))
			{
				CollectGraphs(Machine->EditorStateMachineGraph, Out, Seen);
			}
			else if (UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(Node))
			{
				CollectGraphs(Transition->BoundGraph, Out, Seen);
				CollectGraphs(Transition->CustomTransitionGraph, Out, Seen);
			}
			else if (UAnimStateNodeBase* State = Cast<UAnimStateNodeBase>(Node))
			{
				CollectGraphs(State->GetBoundGraph(), Out, Seen);
			}
		}
	}
}

// Outside animation graphs only non-animation nodes are legal; inside, animation nodes are legal,
// and other nodes only if they have no exec pin, so a pure getter passes and a function call with
// an exec pin fails.
bool FAnimBlueprintEditorUtils::IsNodeLegalInGraph(const UEdGraphNode* Node, const UEdGraph* Graph)
{
	if (Node == nullptr)
	{
		return false;
	}
	const bool bAnimNode = Node->IsA<UAnimGraphNode_Base>();
	if (!IsAnimationGraph(Graph))
	{
		return !bAnimNode;
	}
	return bAnimNode || !HasExecPin(Node);
}

namespace AnimBlueprintEditorUtilsPrivate
{
	/** A pose graph ends in one result: every further one is an error (the pose it gets goes nowhere). */
	int32 ReportSecondSinks(const UAnimationGraph& Graph, FCompilerResultsLog& MessageLog)
	{
		// The first sink in Nodes order is kept as the result; with three sinks, the later two are
		// each reported and 2 is returned.
		int32 NumErrors = 0;
		const UAnimGraphNode_Base* First = nullptr;
		for (UEdGraphNode* Node : Graph.Nodes)
		{
			UAnimGraphNode_Base* AnimNode = Cast<UAnimGraphNode_Base>(Node);
			if (AnimNode == nullptr || !AnimNode->IsSinkNode())
			{
				continue;
			}
			if (First == nullptr)
			{
				First = AnimNode;
				continue;
			}
			// The two @@ markers take the extra sink and then the first one, in that order.
			MessageLog.Error(*FString::Printf(TEXT("@@ is a second result of graph %s, which holds one; @@ is its result"), *Graph.GetName()), AnimNode, const_cast<UAnimGraphNode_Base*>(First));
			++NumErrors;
		}
		return NumErrors;
	}
}

using AnimBlueprintEditorUtilsPrivate::ReportSecondSinks;

// Returns only the error count; warnings add nothing, and a Blueprint that is not an animation
// Blueprint returns 0 without being checked.
int32 FAnimBlueprintEditorUtils::ValidateAnimBlueprint(UBlueprint* Blueprint, FCompilerResultsLog& MessageLog)
{
	if (Cast<UAnimBlueprint>(Blueprint) == nullptr)
	{
		return 0;
	}
	int32 NumErrors = 0;
	TArray<UEdGraph*> Graphs;
	// Beside the list: a state machine holds thousands of graphs, and each is reached twice.
	TSet<UEdGraph*> Seen;
	// Only animation graphs start the walk; other function graphs and everything below them are
	// never checked.
	for (UEdGraph* Graph : Blueprint->FunctionGraphs)
	{
		if (Cast<UAnimationGraph>(Graph))
		{
			CollectGraphs(Graph, Graphs, Seen);
		}
	}
	for (UEdGraph* Graph : Graphs)
	{
		// Pose graphs are refused exec nodes by the Blueprint compiler itself; rule graphs run K2
		// logic under their own schema, so that check is made here.
		const UEdGraphSchema* Schema = Graph->GetSchema();
		if (Schema && Schema->IsA(UAnimationTransitionSchema::StaticClass()))
		{
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				if (Node && !Node->IsA<UAnimGraphNode_Base>() && HasExecPin(Node))
				{
					MessageLog.Error(TEXT("@@ is an exec node, which is not allowed in an animation graph"), Node);
					++NumErrors;
				}
			}
		}
		// A pose graph may also be reached here as a sub-graph, so these checks cover nested pose
		// graphs too.
		if (UAnimationGraph* PoseGraph = Cast<UAnimationGraph>(Graph))
		{
			NumErrors += ReportSecondSinks(*PoseGraph, MessageLog);
			UAnimGraphNode_Base* Sink = PoseGraph->FindSinkNode();
			UEdGraphPin* Result = Sink ? Sink->FindPin(TEXT("Result"), EGPD_Input) : nullptr;
			// Warns only when a Result input pin exists with no link; a missing sink or missing
			// pin gives no message.
			if (Result && Result->LinkedTo.Num() == 0)
			{
				MessageLog.Warning(*FString::Printf(TEXT("@@ in graph %s has no pose connected"), *Graph->GetName()), Sink);
			}
		}
		if (Cast<UAnimationStateMachineGraph>(Graph))
		{
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(Node);
				// Disabled transitions are skipped, since they are never taken anyway.
				if (Transition && !Transition->bDisabled && !Transition->IsRuleConnected())
				{
					MessageLog.Warning(TEXT("@@ will never be taken, please connect something to its result"), Transition);
				}
			}
		}
	}
	return NumErrors;
}

// The fixed table gives one spawner per entry, so the two-way blend appears twice, once under each
// menu name.
void FAnimBlueprintEditorUtils::GetNodeSpawners(TArray<UBlueprintNodeSpawner*>& OutSpawners, UObject* Outer)
{
	struct FEntry
	{
		UClass* Class;
		const TCHAR* MenuName;
	};
	const FEntry Entries[] = {
		{UAnimGraphNode_SequencePlayer::StaticClass(), TEXT("Sequence Player")},
		{UAnimGraphNode_BlendSpacePlayer::StaticClass(), TEXT("Blend Space Player")},
		{UAnimGraphNode_TwoWayBlend::StaticClass(), TEXT("Two Way Blend")},
		{UAnimGraphNode_TwoWayBlend::StaticClass(), TEXT("Blend")},
		{UAnimGraphNode_LayeredBoneBlend::StaticClass(), TEXT("Layered blend per bone")},
		{UAnimGraphNode_Slot::StaticClass(), TEXT("Slot 'DefaultSlot'")},
		{UAnimGraphNode_StateMachine::StaticClass(), TEXT("State Machine")},
		{UAnimGraphNode_SaveCachedPose::StaticClass(), TEXT("New Save cached pose...")},
		{UAnimGraphNode_LocalToComponentSpace::StaticClass(), TEXT("Local To Component")},
		{UAnimGraphNode_ComponentToLocalSpace::StaticClass(), TEXT("Component To Local")},
		{UK2Node_PlayMontage::StaticClass(), TEXT("Play Montage")},
	};
	for (const FEntry& Entry : Entries)
	{
		UBlueprintNodeSpawner* Spawner = UBlueprintNodeSpawner::Create(Entry.Class, Outer);
		Spawner->DefaultMenuSignature.MenuName = FText::FromString(Entry.MenuName);
		// Only K2 node classes supply a menu category; animation nodes get an empty category, and
		// CastChecked asserts that the class default object is a graph node.
		Spawner->DefaultMenuSignature.Category = CastChecked<UEdGraphNode>(Entry.Class->GetDefaultObject())->IsA<UK2Node>() ? CastChecked<UK2Node>(Entry.Class->GetDefaultObject())->GetMenuCategory() : FText::GetEmpty();
		OutSpawners.Add(Spawner);
	}
	// Asset players come after the fixed entries, so callers see the table's spawners first.
	AddAssetPlayerSpawners(OutSpawners, Outer);
}

// If there is no asset registry, nothing is added and the list keeps only what the caller already
// had.
void FAnimBlueprintEditorUtils::AddAssetPlayerSpawners(TArray<UBlueprintNodeSpawner*>& OutSpawners, UObject* Outer)
{
	// Asset players come from the registry, so assets on disk are offered without being loaded;
	// each spawner carries the asset's registry record with its "Skeleton" tag.
	IAssetRegistry* Registry = IAssetRegistry::Get();
	if (Registry == nullptr)
	{
		return;
	}
	struct FPlayerKind
	{
		UClass* AssetClass;
		UClass* NodeClass;
		const TCHAR* MenuFormat;
	};
	const FPlayerKind Kinds[] = {
		{UAnimSequence::StaticClass(), UAnimGraphNode_SequencePlayer::StaticClass(), TEXT("Play '%s'")},
		{UBlendSpace::StaticClass(), UAnimGraphNode_BlendSpacePlayer::StaticClass(), TEXT("Blendspace Player '%s'")},
	};
	for (const FPlayerKind& Kind : Kinds)
	{
		FARFilter Filter;
		Filter.ClassPaths.Add(FTopLevelAssetPath(Kind.AssetClass));
		// Subclasses of the asset class match too, so derived sequence or blend space assets are
		// offered.
		Filter.bRecursiveClasses = true;
		TArray<FAssetData> Assets;
		Registry->GetAssets(Filter, Assets);
		for (const FAssetData& Asset : Assets)
		{
			UBlueprintAssetNodeSpawner* Spawner = UBlueprintAssetNodeSpawner::Create(Kind.NodeClass, Asset, Outer,
				[Asset](UEdGraphNode* NewNode, bool bIsTemplateNode)
				{
					// A menu preview never loads the asset; a placed node does.
					if (bIsTemplateNode)
					{
						return;
					}
					if (UAnimGraphNode_Base* Player = Cast<UAnimGraphNode_Base>(NewNode))
					{
						// GetAsset loads the asset when the node is placed; if the node is not an
						// animation node, nothing is set.
						Player->SetAnimationAsset(Cast<UAnimationAsset>(Asset.GetAsset()));
					}
				});
			// For a sequence named Walk this yields Play 'Walk'.
			Spawner->DefaultMenuSignature.MenuName = FText::FromString(FString::Printf(Kind.MenuFormat, *Asset.AssetName.ToString()));
			Spawner->DefaultMenuSignature.Category = LOCTEXT("AssetPlayers", "Animation|Asset Players");
			Spawner->DefaultMenuSignature.Tooltip = FText::FromString(Asset.GetObjectPathString());
			OutSpawners.Add(Spawner);
		}
	}
}

#undef LOCTEXT_NAMESPACE
