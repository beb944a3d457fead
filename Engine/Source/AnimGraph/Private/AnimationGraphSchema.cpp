/*
 * Defines the schemas that decide which pins may be joined and which nodes a new graph starts
 * with, for pose graphs, state, rule and custom blend graphs, and state machine graphs. Each
 * CreateDefaultNodesForGraph places its starting nodes through AddDefaultNode, and stores the
 * result or entry node on the graph when the graph has the matching class. In a state machine,
 * joining two state nodes yields CONNECT_RESPONSE_MAKE_WITH_CONVERSION_NODE. TryCreateConnection
 * turns that response into a new transition node placed between them and linked by
 * CreateConnections. FEdGraphSchemaAction_NewStateNode adds a template node to a graph inside one
 * undoable transaction and can link it to the pin the action started from.
 */
#include "AnimationGraphSchema.h"

#include "AnimationGraph.h"
#include "AnimationStateMachineGraph.h"
#include "AnimationStateMachineSchema.h"
#include "AnimGraphNodes.h"
#include "AnimStateNodes.h"
#include "Animation/AnimNodeBase.h"
#include "Misc/ITransaction.h"
#include "ScopedTransaction.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

#define LOCTEXT_NAMESPACE "AnimationGraphSchema"

const FName UAnimationGraphSchema::PN_SequenceName(TEXT("Sequence"));
const FName UAnimationGraphSchema::DefaultEvaluationHandlerName(TEXT("EvaluateGraphExposedInputs"));

IMPLEMENT_CLASS(UAnimationGraphSchema, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationGraphSchema::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

namespace
{
	template <typename TNode>
	TNode* AddDefaultNode(UEdGraph& Graph, int32 PosX, int32 PosY)
	{
		FGraphNodeCreator<TNode> Creator(Graph);
		TNode* Node = Creator.CreateNode(false);
		// The creator makes the node transactional only after making it: record it as new, so
		// undo takes it away with its graph and redo brings it back.
		if (GUndo && !GIsTransacting)
		{
			GUndo->ObjectCreated(Node);
		}
		Creator.Finalize();
		Node->NodePosX = PosX;
		Node->NodePosY = PosY;
		return Node;
	}
}

bool UAnimationGraphSchema::IsPosePin(const FEdGraphPinType& PinType)
{
	// A pose pin is a struct pin carrying FPoseLink (local space) or FComponentSpacePoseLink
	// (component space); the Make functions below build exactly these two types.
	return IsLocalSpacePosePin(PinType) || IsComponentSpacePosePin(PinType);
}

bool UAnimationGraphSchema::IsLocalSpacePosePin(const FEdGraphPinType& PinType)
{
	return PinType.PinCategory == PC_Struct && PinType.PinSubCategoryObject == FPoseLink::StaticStruct();
}

bool UAnimationGraphSchema::IsComponentSpacePosePin(const FEdGraphPinType& PinType)
{
	return PinType.PinCategory == PC_Struct && PinType.PinSubCategoryObject == FComponentSpacePoseLink::StaticStruct();
}

FEdGraphPinType UAnimationGraphSchema::MakeLocalSpacePosePin()
{
	FEdGraphPinType Type;
	Type.PinCategory = PC_Struct;
	Type.PinSubCategoryObject = FPoseLink::StaticStruct();
	return Type;
}

FEdGraphPinType UAnimationGraphSchema::MakeComponentSpacePosePin()
{
	FEdGraphPinType Type;
	Type.PinCategory = PC_Struct;
	Type.PinSubCategoryObject = FComponentSpacePoseLink::StaticStruct();
	return Type;
}

const FPinConnectionResponse UAnimationGraphSchema::CanCreateConnection(const UEdGraphPin* A, const UEdGraphPin* B) const
{
	// Checks run in a fixed order and the first failure wins: null, exec pins, non-pose pairs
	// handed to the parent schema, pose against non-pose, same node, same direction, then local
	// against component space.
	if (A == nullptr || B == nullptr)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Invalid pin"));
	}
	if (A->PinType.PinCategory == PC_Exec || B->PinType.PinCategory == PC_Exec)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Execution pins are not used in animation graphs"));
	}
	const bool bPoseA = IsPosePin(A->PinType);
	const bool bPoseB = IsPosePin(B->PinType);
	if (!bPoseA && !bPoseB)
	{
		return Super::CanCreateConnection(A, B);
	}
	if (bPoseA != bPoseB)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Poses only connect to poses"));
	}
	if (A->GetOwningNodeUnchecked() == B->GetOwningNodeUnchecked())
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Both are on the same node"));
	}
	if (A->Direction == B->Direction)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Directions are not compatible"));
	}
	if (IsComponentSpacePosePin(A->PinType) != IsComponentSpacePosePin(B->PinType))
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Local space and component space poses cannot be connected; convert the pose first"));
	}
	// A pose goes to exactly one consumer and an input takes exactly one pose: the new link replaces old ones.
	const bool bBreakA = A->LinkedTo.Num() > 0;
	const bool bBreakB = B->LinkedTo.Num() > 0;
	// Example: an output pose already feeding one input (A) joined to an unlinked input (B) gives
	// BREAK_OTHERS_A, so A's old link is cut when the new one is made.
	if (bBreakA && bBreakB)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_BREAK_OTHERS_AB, TEXT("Replace existing connections"));
	}
	if (bBreakA)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_BREAK_OTHERS_A, TEXT("Replace existing connections"));
	}
	if (bBreakB)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_BREAK_OTHERS_B, TEXT("Replace existing connections"));
	}
	// Two unlinked pose pins of the same space connect without breaking anything.
	return FPinConnectionResponse(CONNECT_RESPONSE_MAKE, TEXT(""));
}

bool UAnimationGraphSchema::TryCreateConnection(UEdGraphPin* A, UEdGraphPin* B) const
{
	// The UEdGraphSchema version consults the virtual CanCreateConnection above, so the link
	// follows the response computed there.
	return UEdGraphSchema::TryCreateConnection(A, B);
}

void UAnimationGraphSchema::CreateDefaultNodesForGraph(UEdGraph& Graph) const
{
	// A pose graph starts with only its root node at the origin.
	AddDefaultNode<UAnimGraphNode_Root>(Graph, 0, 0);
}

EGraphType UAnimationGraphSchema::GetGraphType(const UEdGraph* TestEdGraph) const
{
	(void)TestEdGraph;
	return GT_Animation;
}

IMPLEMENT_CLASS(UAnimationStateGraphSchema, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationStateGraphSchema::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UAnimationStateGraphSchema::CreateDefaultNodesForGraph(UEdGraph& Graph) const
{
	UAnimGraphNode_StateResult* Result = AddDefaultNode<UAnimGraphNode_StateResult>(Graph, 0, 0);
	if (UAnimationStateGraph* StateGraph = Cast<UAnimationStateGraph>(&Graph))
	{
		// The result node is stored only when the graph has the state graph class; otherwise it is
		// still placed but not recorded.
		StateGraph->MyResultNode = Result;
	}
}

IMPLEMENT_CLASS(UAnimationCustomTransitionSchema, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationCustomTransitionSchema::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UAnimationCustomTransitionSchema::CreateDefaultNodesForGraph(UEdGraph& Graph) const
{
	UAnimGraphNode_CustomTransitionResult* Result = AddDefaultNode<UAnimGraphNode_CustomTransitionResult>(Graph, 0, 0);
	if (UAnimationCustomTransitionGraph* CustomGraph = Cast<UAnimationCustomTransitionGraph>(&Graph))
	{
		CustomGraph->MyResultNode = Result;
	}
	// Two pose evaluators go to the left of the result, one above and one below; the first reads
	// the source pose and the second the destination pose.
	UAnimGraphNode_TransitionPoseEvaluator* Source = AddDefaultNode<UAnimGraphNode_TransitionPoseEvaluator>(Graph, -300, -150);
	Source->Node.DataSource = EEvaluatorDataSource::EDS_SourcePose;
	UAnimGraphNode_TransitionPoseEvaluator* Destination = AddDefaultNode<UAnimGraphNode_TransitionPoseEvaluator>(Graph, -300, 150);
	Destination->Node.DataSource = EEvaluatorDataSource::EDS_DestinationPose;
}

IMPLEMENT_CLASS(UAnimationTransitionSchema, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationTransitionSchema::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UAnimationTransitionSchema::CreateDefaultNodesForGraph(UEdGraph& Graph) const
{
	UAnimGraphNode_TransitionResult* Result = AddDefaultNode<UAnimGraphNode_TransitionResult>(Graph, 0, 0);
	if (UAnimationTransitionGraph* TransitionGraph = Cast<UAnimationTransitionGraph>(&Graph))
	{
		TransitionGraph->MyResultNode = Result;
	}
}

EGraphType UAnimationTransitionSchema::GetGraphType(const UEdGraph* TestEdGraph) const
{
	(void)TestEdGraph;
	// Rule graphs report themselves as state machine graphs, while pose graphs report
	// GT_Animation.
	return GT_StateMachine;
}

IMPLEMENT_CLASS(UAnimationConduitGraphSchema, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationConduitGraphSchema::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

// State machines

IMPLEMENT_CLASS(UAnimationStateMachineSchema, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimationStateMachineSchema::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

namespace
{
	/** Orders a pin pair as (output, input); false when both point the same way. */
	bool OrderPins(const UEdGraphPin* A, const UEdGraphPin* B, const UEdGraphPin*& OutOutput, const UEdGraphPin*& OutInput)
	{
		// Example: A is an input and B an output, so OutOutput is B and OutInput is A. Two inputs
		// or two outputs fail and leave both out parameters unchanged.
		if (A->Direction == B->Direction)
		{
			return false;
		}
		OutOutput = A->Direction == EGPD_Output ? A : B;
		OutInput = A->Direction == EGPD_Output ? B : A;
		return true;
	}

	bool IsStateOrConduit(const UEdGraphNode* Node)
	{
		return Node && (Node->IsA<UAnimStateNode>() || Node->IsA<UAnimStateConduitNode>());
	}
}

const FPinConnectionResponse UAnimationStateMachineSchema::CanCreateConnection(const UEdGraphPin* A, const UEdGraphPin* B) const
{
	// Order matters: entry links are judged first, then links touching a transition, then alias
	// targets, and only then plain state-to-state links.
	const UEdGraphPin* Output = nullptr;
	const UEdGraphPin* Input = nullptr;
	if (A == nullptr || B == nullptr || !OrderPins(A, B, Output, Input))
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Directions are not compatible"));
	}
	const UEdGraphNode* From = Output->GetOwningNodeUnchecked();
	const UEdGraphNode* To = Input->GetOwningNodeUnchecked();
	if (From && From->IsA<UAnimStateEntryNode>())
	{
		if (!IsStateOrConduit(To))
		{
			return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("The entry can only lead to a state or conduit"));
		}
		// The break applies to whichever of A or B is the entry's output, so the entry leads to
		// one state at a time.
		return FPinConnectionResponse(Output == A ? CONNECT_RESPONSE_BREAK_OTHERS_A : CONNECT_RESPONSE_BREAK_OTHERS_B, TEXT("Replace the entry state"));
	}
	const bool bFromTransition = From && From->IsA<UAnimStateTransitionNode>();
	const bool bToTransition = To && To->IsA<UAnimStateTransitionNode>();
	if (bFromTransition || bToTransition)
	{
		if (bFromTransition && bToTransition)
		{
			return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Transitions connect states"));
		}
		// Exactly one side is a transition, which matches the links CreateConnections makes: state
		// Out to transition In, and transition Out to state In.
		return FPinConnectionResponse(CONNECT_RESPONSE_MAKE, TEXT(""));
	}
	if (To && To->IsA<UAnimStateAliasNode>())
	{
		// Checked before the state-to-state case, so an alias may start a new transition, but a
		// state-to-alias link is refused.
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("A state alias cannot be the target of a transition"));
	}
	if (From && From->IsA<UAnimStateNodeBase>() && To && To->IsA<UAnimStateNodeBase>())
	{
		// Two state nodes are not linked directly; this response asks TryCreateConnection to put a
		// transition node between them.
		return FPinConnectionResponse(CONNECT_RESPONSE_MAKE_WITH_CONVERSION_NODE, TEXT("Create a transition"));
	}
	return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Not a state machine connection"));
}

bool UAnimationStateMachineSchema::TryCreateConnection(UEdGraphPin* A, UEdGraphPin* B) const
{
	const FPinConnectionResponse Response = CanCreateConnection(A, B);
	if (Response.Response == CONNECT_RESPONSE_MAKE_WITH_CONVERSION_NODE)
	{
		// This path returns the result of making the transition and does not fall back to a direct
		// link.
		return CreateAutomaticConversionNodeAndConnections(A, B);
	}
	return UEdGraphSchema::TryCreateConnection(A, B);
}

bool UAnimationStateMachineSchema::CreateAutomaticConversionNodeAndConnections(UEdGraphPin* A, UEdGraphPin* B) const
{
	const UEdGraphPin* Output = nullptr;
	const UEdGraphPin* Input = nullptr;
	if (!OrderPins(A, B, Output, Input))
	{
		return false;
	}
	UAnimStateNodeBase* From = Cast<UAnimStateNodeBase>(Output->GetOwningNodeUnchecked());
	UAnimStateNodeBase* To = Cast<UAnimStateNodeBase>(Input->GetOwningNodeUnchecked());
	UEdGraph* Graph = From ? From->GetGraph() : nullptr;
	if (From == nullptr || To == nullptr || Graph == nullptr)
	{
		return false;
	}
	// Integer midpoint: states at (0, 0) and (301, 100) place the transition at (150, 50).
	const FVector2D Location((From->NodePosX + To->NodePosX) / 2, (From->NodePosY + To->NodePosY) / 2);
	UAnimStateTransitionNode* Transition = FEdGraphSchemaAction_NewStateNode::SpawnNodeFromTemplate(Graph, NewObject<UAnimStateTransitionNode>(Graph), Location, false);
	if (Transition == nullptr)
	{
		return false;
	}
	// Only the new transition's pins are linked; A and B themselves are never joined to each
	// other.
	Transition->CreateConnections(From, To);
	return true;
}

void UAnimationStateMachineSchema::CreateDefaultNodesForGraph(UEdGraph& Graph) const
{
	// The entry node sits to the left of the origin and is stored as the machine's EntryNode when
	// the graph has that class.
	UAnimStateEntryNode* Entry = AddDefaultNode<UAnimStateEntryNode>(Graph, -200, 0);
	if (UAnimationStateMachineGraph* Machine = Cast<UAnimationStateMachineGraph>(&Graph))
	{
		Machine->EntryNode = Entry;
	}
}

UEdGraphNode* FEdGraphSchemaAction_NewStateNode::PerformAction(UEdGraph* ParentGraph, UEdGraphPin* FromPin, const FVector2D Location, bool bSelectNewNode)
{
	// Returns null without a template or graph; otherwise it returns the template itself, now
	// added to ParentGraph.
	if (NodeTemplate == nullptr || ParentGraph == nullptr)
	{
		return nullptr;
	}
	// Everything below, including any connection to FromPin, belongs to this one undo step.
	const FScopedTransaction Transaction(LOCTEXT("AddNode", "Add Node"));
	ParentGraph->Modify();
	if (FromPin)
	{
		FromPin->Modify();
	}
	// The template was usually made before it was transactional: record it as new, so undo takes it away.
	NodeTemplate->SetFlags(RF_Transactional);
	if (GUndo && !GIsTransacting)
	{
		GUndo->ObjectCreated(NodeTemplate);
	}
	if (NodeTemplate->GetOuter() != ParentGraph)
	{
		// REN_NonTransactional keeps the move itself out of the transaction; the ObjectCreated
		// record above covers undo of the node.
		NodeTemplate->Rename(nullptr, ParentGraph, REN_NonTransactional);
	}
	ParentGraph->AddNode(NodeTemplate, true, bSelectNewNode);
	NodeTemplate->CreateNewGuid();
	// PostPlacedNewNode runs before AllocateDefaultPins, so a state or transition already holds
	// its bound graph when its pins are made.
	NodeTemplate->PostPlacedNewNode();
	NodeTemplate->AllocateDefaultPins();
	NodeTemplate->NodePosX = (int32)Location.X;
	NodeTemplate->NodePosY = (int32)Location.Y;
	if (FromPin)
	{
		// Only state-base nodes are linked, through their In pin; when ParentGraph uses the state
		// machine schema, a link from a state's Out pin yields a new transition between the two.
		if (UEdGraphPin* Input = Cast<UAnimStateNodeBase>(NodeTemplate) ? Cast<UAnimStateNodeBase>(NodeTemplate)->GetInputPin() : nullptr)
		{
			if (const UEdGraphSchema* Schema = ParentGraph->GetSchema())
			{
				Schema->TryCreateConnection(FromPin, Input);
			}
		}
	}
	return NodeTemplate;
}

#undef LOCTEXT_NAMESPACE
