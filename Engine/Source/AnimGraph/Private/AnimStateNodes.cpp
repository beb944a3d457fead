/*
 * Implements the editor nodes of an animation state machine: states, conduits, aliases, the entry
 * node and transitions, all joined through pins of the PC_Transition category. States, conduits
 * and transitions each hold a bound graph. CreateBoundGraph makes that graph with the node as its
 * outer, fills it through the graph's schema and lists it in the parent graph's SubGraphs;
 * BeginDestroy takes those entries out again. A transition links its hidden In pin to the previous
 * state's Out pin and its Out pin to the next state's In pin, and can own a second, custom blend
 * graph. After a paste, PostEditImport repoints references that still name the source node's
 * objects to this node's own copies, then resolves pending pin links through every nested graph.
 */
#include "AnimStateNodes.h"

#include "AnimationGraph.h"
#include "AnimationGraphSchema.h"
#include "AnimGraphNodes.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphSchema.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#define LOCTEXT_NAMESPACE "AnimStateNodes"

// Category given to every pin the nodes in this file create, so state, conduit, alias, entry and
// transition pins all carry the same type.
const FName UAnimStateNodeBase::PC_Transition(TEXT("Transition"));

// Registers the three transition logic values with the fixed numbers 0, 1 and 2;
// CreateCustomTransitionGraph and DestroyCustomTransitionGraph switch LogicType between TLT_Custom
// and TLT_StandardBlend.
IMPLEMENT_ENUM(ETransitionLogicType, TEXT("/Script/AnimGraph"), UEnum::ECppForm::Namespaced, {{TEXT("TLT_StandardBlend"), 0}, {TEXT("TLT_Inertialization"), 1}, {TEXT("TLT_Custom"), 2}})

namespace
{
	/** Resolves links read from text of every node in the graph and the graphs nested below it. */
	void ResolveNestedLinks(UEdGraph* Graph, TSet<UEdGraph*>& Visited)
	{
		// Visited stops the walk at a graph already handled, so a graph reached both through a
		// node and through SubGraphs is resolved once, and graphs that refer to each other cannot
		// recurse forever.
		if (Graph == nullptr || Visited.Contains(Graph))
		{
			return;
		}
		Visited.Add(Graph);
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (Node == nullptr)
			{
				continue;
			}
			Node->ResolvePendingLinks(nullptr, true);
			if (UAnimStateNodeBase* State = Cast<UAnimStateNodeBase>(Node))
			{
				ResolveNestedLinks(State->GetBoundGraph(), Visited);
			}
			if (UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(Node))
			{
				ResolveNestedLinks(Transition->CustomTransitionGraph, Visited);
			}
		}
		// SubGraphs is walked as well, which also reaches listed graphs that no state or
		// transition node in this graph holds.
		for (UEdGraph* Sub : Graph->SubGraphs)
		{
			ResolveNestedLinks(Sub, Visited);
		}
	}
}

namespace
{
	/** The object at the same place below NewRoot as Original is below OldRoot, or nullptr. */
	UObject* FindCounterpart(UObject* Original, UObject* OldRoot, UObject* NewRoot)
	{
		// Chain collects names from Original up to, but not including, OldRoot, innermost first;
		// for Original = OldRoot.Graph.Node it holds [Node, Graph].
		TArray<FName> Chain;
		for (UObject* Step = Original; Step != OldRoot; Step = Step->GetOuter())
		{
			// Reaching the top of the outer chain without meeting OldRoot means Original is not
			// below it, so there is no counterpart.
			if (Step == nullptr)
			{
				return nullptr;
			}
			Chain.Add(Step->GetFName());
		}
		UObject* Current = NewRoot;
		// Walks the names from outermost to innermost below NewRoot: in the example it finds Graph
		// in NewRoot, then Node in that Graph. A missing name makes Current null, which ends the
		// loop and gives null. If Original is OldRoot itself, the chain is empty and NewRoot is
		// returned.
		for (int32 Index = Chain.Num() - 1; Index >= 0 && Current; --Index)
		{
			Current = StaticFindObjectFast(nullptr, Current, Chain[Index]);
		}
		return Current;
	}
}

namespace AnimGraphPrivate
{
	void ResolveLinksBelow(UEdGraph* Graph)
	{
		TSet<UEdGraph*> Visited;
		ResolveNestedLinks(Graph, Visited);
	}

	// Points every object reference held by NewRoot or any object below it away from OldRoot and
	// its subobjects, onto the matching objects below NewRoot. References to OldRoot itself become
	// NewRoot. References with no counterpart keep their old value, and references to anything
	// outside OldRoot are untouched. Nothing happens when either root is null or both are the same
	// object.
	void RetargetCopiedReferences(UObject* NewRoot, UObject* OldRoot)
	{
		if (NewRoot == nullptr || OldRoot == nullptr || OldRoot == NewRoot)
		{
			return;
		}
		TArray<UObject*> Objects;
		// The recursive gather lists objects at every depth below NewRoot; NewRoot is put first so
		// that its own properties are rewritten too.
		GetObjectsWithOuter(NewRoot, Objects, true);
		Objects.Insert(NewRoot, 0);
		for (UObject* Object : Objects)
		{
			for (FProperty* Property = Object->GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
			{
				// Properties that cannot hold an object reference are skipped without visiting
				// their values.
				if (!Property->ContainsObjectReference())
				{
					continue;
				}
				Property->VisitObjectReferences(Property->ContainerPtrToValuePtr<void>(Object), [OldRoot, NewRoot](UObject*& Reference)
					{
						if (Reference && (Reference == OldRoot || Reference->IsIn(OldRoot)))
						{
							if (UObject* Copy = Reference == OldRoot ? NewRoot : FindCounterpart(Reference, OldRoot, NewRoot))
							{
								Reference = Copy;
							}
						}
					});
			}
			// Set elements were rewritten in place: hash them again.
			if (UAnimStateAliasNode* Alias = Cast<UAnimStateAliasNode>(Object))
			{
				// Copies the elements out, empties the set and adds each one back, so each is
				// stored under the hash of its new pointer; two elements that now point to the
				// same object collapse into one.
				const TArray<UAnimStateNodeBase*> States = Alias->AliasedStates.Array();
				Alias->AliasedStates.Empty();
				for (UAnimStateNodeBase* State : States)
				{
					Alias->AliasedStates.Add(State);
				}
			}
		}
	}
}

IMPLEMENT_CLASS(UAnimStateNodeBase, TEXT("/Script/AnimGraph"), CLASS_Abstract)
void UAnimStateNodeBase::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

UAnimStateNodeBase::UAnimStateNodeBase()
{
	// Nodes deriving from this base can be renamed by default; UAnimStateTransitionNode turns this
	// off in its own constructor.
	bCanRenameNode = true;
}

UEdGraphPin* UAnimStateNodeBase::GetInputPin() const
{
	// Pins are looked up by name and direction, so this is the In pin made by AllocateDefaultPins,
	// or null when the node has no such pin.
	return FindPin(TEXT("In"), EGPD_Input);
}

UEdGraphPin* UAnimStateNodeBase::GetOutputPin() const
{
	return FindPin(TEXT("Out"), EGPD_Output);
}

// Output pin links give the transitions leaving this node. The unsorted list also adds transitions
// linked to the input pin, i.e. those entering it, and AddUnique drops duplicates. The sorted list
// holds only leaving transitions, stably ordered by ascending PriorityOrder. For priorities 2, 0,
// 2 it gives the second link, then the first, then the third. Entries already in OutTransitions
// stay and take part in the sort.
void UAnimStateNodeBase::GetTransitionList(TArray<UAnimStateTransitionNode*>& OutTransitions, bool bWantSortedList) const
{
	if (UEdGraphPin* Output = GetOutputPin())
	{
		for (UEdGraphPin* Linked : Output->LinkedTo)
		{
			if (UAnimStateTransitionNode* Transition = Linked ? Cast<UAnimStateTransitionNode>(Linked->GetOwningNodeUnchecked()) : nullptr)
			{
				OutTransitions.AddUnique(Transition);
			}
		}
	}
	if (!bWantSortedList)
	{
		if (UEdGraphPin* Input = GetInputPin())
		{
			for (UEdGraphPin* Linked : Input->LinkedTo)
			{
				if (UAnimStateTransitionNode* Transition = Linked ? Cast<UAnimStateTransitionNode>(Linked->GetOwningNodeUnchecked()) : nullptr)
				{
					OutTransitions.AddUnique(Transition);
				}
			}
		}
	}
	else
	{
		OutTransitions.StableSort([](const UAnimStateTransitionNode& A, const UAnimStateTransitionNode& B) { return A.PriorityOrder < B.PriorityOrder; });
	}
}

FText UAnimStateNodeBase::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	// For states, conduits and transitions the state name is the bound graph's name, so the title
	// follows that graph.
	return FText::FromString(GetStateName());
}

void UAnimStateNodeBase::PostEditImport()
{
	Super::PostEditImport();
	// A pasted node's text names the graphs of the node it was copied from; take its own copies.
	if (UEdGraph* Bound = GetBoundGraph(); Bound && !Bound->IsIn(this))
	{
		// Bound->GetOuter() is the node the text was copied from; references to it, and to objects
		// inside it, are moved onto this node and the matching objects inside it.
		AnimGraphPrivate::RetargetCopiedReferences(this, Bound->GetOuter());
	}
	// GetBoundGraph is read again here because the retargeting above may have replaced the bound
	// graph reference.
	if (UEdGraph* Bound = GetBoundGraph())
	{
		AnimGraphPrivate::ResolveLinksBelow(Bound);
	}
}

void UAnimStateNodeBase::BeginDestroy()
{
	UEdGraph* Parent = GetGraph();
	// When the parent graph is itself being thrown away, its SubGraphs list is left alone.
	if (Parent && !Parent->IsGarbage())
	{
		TArray<UEdGraph*> Owned;
		// GetBoundGraph may return null; the Graph check in the loop skips it.
		Owned.Add(GetBoundGraph());
		if (const UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(this))
		{
			Owned.Add(Transition->CustomTransitionGraph);
		}
		for (UEdGraph* Graph : Owned)
		{
			if (Graph && Parent->SubGraphs.Contains(Graph))
			{
				// Modify comes before the removal so the transaction records the SubGraphs list as
				// it was.
				Parent->Modify();
				Parent->SubGraphs.Remove(Graph);
			}
		}
	}
	Super::BeginDestroy();
}

UEdGraph* UAnimStateNodeBase::CreateBoundGraph(UClass* GraphClass, UClass* SchemaClass, FName Name)
{
	// Without a name the graph takes the engine's own "<Class>_N" name.
	const FName GraphName = Name.IsNone() ? MakeUniqueObjectName(this, GraphClass) : Name;
	// The graph's outer is this node; the schema then adds its default nodes, and the graph is
	// listed once in the parent's SubGraphs when the node already sits in a graph.
	UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(this, GraphName, GraphClass, SchemaClass);
	if (const UEdGraphSchema* Schema = Graph->GetSchema())
	{
		Schema->CreateDefaultNodesForGraph(*Graph);
	}
	if (UEdGraph* Parent = GetGraph())
	{
		Parent->SubGraphs.AddUnique(Graph);
	}
	return Graph;
}

// States

IMPLEMENT_CLASS(UAnimStateNode, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimStateNode::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("BoundGraph"), &UAnimStateNode::BoundGraph, CPF_InstancedReference);
	R.Property(TEXT("bAlwaysResetOnEntry"), &UAnimStateNode::bAlwaysResetOnEntry, CPF_Edit);
}

void UAnimStateNode::AllocateDefaultPins()
{
	CreatePin(EGPD_Input, PC_Transition, TEXT("In"));
	CreatePin(EGPD_Output, PC_Transition, TEXT("Out"));
}

void UAnimStateNode::PostPlacedNewNode()
{
	if (BoundGraph == nullptr)
	{
		// Created only when missing, so a node that already holds a bound graph keeps it.
		BoundGraph = CreateBoundGraph(UAnimationStateGraph::StaticClass(), UAnimationStateGraphSchema::StaticClass(), FName(TEXT("State")));
	}
}

FString UAnimStateNode::GetStateName() const
{
	// Renaming the node renames the bound graph, so this name follows renames; with no bound graph
	// it reads "(null)".
	return BoundGraph ? BoundGraph->GetName() : FString(TEXT("(null)"));
}

void UAnimStateNode::OnRenameNode(const FString& NewName)
{
	FBlueprintEditorUtils::RenameGraph(BoundGraph, NewName);
}

// Conduits

IMPLEMENT_CLASS(UAnimStateConduitNode, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimStateConduitNode::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("BoundGraph"), &UAnimStateConduitNode::BoundGraph, CPF_InstancedReference);
}

void UAnimStateConduitNode::AllocateDefaultPins()
{
	CreatePin(EGPD_Input, PC_Transition, TEXT("In"));
	CreatePin(EGPD_Output, PC_Transition, TEXT("Out"));
}

void UAnimStateConduitNode::PostPlacedNewNode()
{
	if (BoundGraph == nullptr)
	{
		// Conduits take the transition graph class paired with the conduit schema, with "Conduit"
		// as the requested name.
		BoundGraph = CreateBoundGraph(UAnimationTransitionGraph::StaticClass(), UAnimationConduitGraphSchema::StaticClass(), FName(TEXT("Conduit")));
	}
}

FString UAnimStateConduitNode::GetStateName() const
{
	return BoundGraph ? BoundGraph->GetName() : FString(TEXT("(null)"));
}

void UAnimStateConduitNode::OnRenameNode(const FString& NewName)
{
	FBlueprintEditorUtils::RenameGraph(BoundGraph, NewName);
}

// Aliases

IMPLEMENT_CLASS(UAnimStateAliasNode, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimStateAliasNode::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("StateAliasName"), &UAnimStateAliasNode::StateAliasName, CPF_Edit);
	R.Property(TEXT("bGlobalAlias"), &UAnimStateAliasNode::bGlobalAlias, CPF_Edit);
	R.Property(TEXT("AliasedStates"), &UAnimStateAliasNode::AliasedStates);
}

UAnimStateAliasNode::UAnimStateAliasNode()
{
	// Aliases own no graph; their name lives only in StateAliasName, which OnRenameNode sets
	// directly.
	StateAliasName = TEXT("Alias");
}

void UAnimStateAliasNode::AllocateDefaultPins()
{
	CreatePin(EGPD_Input, PC_Transition, TEXT("In"));
	CreatePin(EGPD_Output, PC_Transition, TEXT("Out"));
}

void UAnimStateAliasNode::OnRenameNode(const FString& NewName)
{
	// Modify comes first so the old name is recorded for undo.
	Modify();
	StateAliasName = NewName;
}

// Entry

IMPLEMENT_CLASS(UAnimStateEntryNode, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimStateEntryNode::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UAnimStateEntryNode::AllocateDefaultPins()
{
	// The entry node's only pin is this output, which is why GetOutputNode reads Pins[0].
	CreatePin(EGPD_Output, UAnimStateNodeBase::PC_Transition, TEXT("Entry"));
}

FText UAnimStateEntryNode::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return LOCTEXT("Entry", "Entry");
}

UEdGraphNode* UAnimStateEntryNode::GetOutputNode() const
{
	// Only the first link counts; the state machine schema answers an entry link with a
	// break-others response, so older links from this pin are cut when a new one is made.
	UEdGraphPin* Output = Pins.Num() > 0 ? Pins[0] : nullptr;
	if (Output && Output->LinkedTo.Num() > 0 && Output->LinkedTo[0])
	{
		return Output->LinkedTo[0]->GetOwningNodeUnchecked();
	}
	return nullptr;
}

// Transitions

IMPLEMENT_CLASS(UAnimStateTransitionNode, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimStateTransitionNode::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("BoundGraph"), &UAnimStateTransitionNode::BoundGraph, CPF_InstancedReference);
	R.Property(TEXT("CustomTransitionGraph"), &UAnimStateTransitionNode::CustomTransitionGraph, CPF_InstancedReference);
	R.Property(TEXT("PriorityOrder"), &UAnimStateTransitionNode::PriorityOrder, CPF_Edit);
	R.Property(TEXT("CrossfadeDuration"), &UAnimStateTransitionNode::CrossfadeDuration, CPF_Edit);
	R.Property(TEXT("BlendMode"), &UAnimStateTransitionNode::BlendMode, CPF_Edit);
	R.Property(TEXT("LogicType"), &UAnimStateTransitionNode::LogicType, CPF_Edit);
	R.Property(TEXT("Bidirectional"), &UAnimStateTransitionNode::Bidirectional, CPF_Edit);
	R.Property(TEXT("bDisabled"), &UAnimStateTransitionNode::bDisabled, CPF_Edit);
	R.Property(TEXT("bAutomaticRuleBasedOnSequencePlayerInState"), &UAnimStateTransitionNode::bAutomaticRuleBasedOnSequencePlayerInState, CPF_Edit);
	R.Property(TEXT("AutomaticRuleTriggerTime"), &UAnimStateTransitionNode::AutomaticRuleTriggerTime, CPF_Edit);
}

UAnimStateTransitionNode::UAnimStateTransitionNode()
{
	// Transitions cannot be renamed; their name is that of their automatically named rule graph.
	bCanRenameNode = false;
}

void UAnimStateTransitionNode::AllocateDefaultPins()
{
	// Pins[0] is In and Pins[1] is Out by creation order; GetPreviousState, GetNextState and
	// CreateConnections index them that way.
	UEdGraphPin* Input = CreatePin(EGPD_Input, PC_Transition, TEXT("In"));
	UEdGraphPin* Output = CreatePin(EGPD_Output, PC_Transition, TEXT("Out"));
	Input->bHidden = true;
	Output->bHidden = true;
}

void UAnimStateTransitionNode::PostPlacedNewNode()
{
	if (BoundGraph == nullptr)
	{
		// The engine names rule graphs itself ("AnimationTransitionGraph_N").
		BoundGraph = CreateBoundGraph(UAnimationTransitionGraph::StaticClass(), UAnimationTransitionSchema::StaticClass(), NAME_None);
	}
}

FString UAnimStateTransitionNode::GetStateName() const
{
	return BoundGraph ? BoundGraph->GetName() : FString(TEXT("(null)"));
}

FText UAnimStateTransitionNode::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	const UAnimStateNodeBase* From = GetPreviousState();
	const UAnimStateNodeBase* To = GetNextState();
	// Missing ends read "?": a transition from "Idle" with no next state is titled "Idle to ?".
	return FText::FromString(FString::Printf(TEXT("%s to %s"), From ? *From->GetStateName() : TEXT("?"), To ? *To->GetStateName() : TEXT("?")));
}

void UAnimStateTransitionNode::PinConnectionListChanged(UEdGraphPin* Pin)
{
	(void)Pin;
}

UAnimStateNodeBase* UAnimStateTransitionNode::GetPreviousState() const
{
	// Only the first link of the In pin is read; it gives the state the transition leaves from.
	const UEdGraphPin* Input = Pins.Num() > 0 ? Pins[0] : nullptr;
	if (Input && Input->LinkedTo.Num() > 0 && Input->LinkedTo[0])
	{
		return Cast<UAnimStateNodeBase>(Input->LinkedTo[0]->GetOwningNodeUnchecked());
	}
	return nullptr;
}

UAnimStateNodeBase* UAnimStateTransitionNode::GetNextState() const
{
	const UEdGraphPin* Output = Pins.Num() > 1 ? Pins[1] : nullptr;
	if (Output && Output->LinkedTo.Num() > 0 && Output->LinkedTo[0])
	{
		return Cast<UAnimStateNodeBase>(Output->LinkedTo[0]->GetOwningNodeUnchecked());
	}
	return nullptr;
}

void UAnimStateTransitionNode::CreateConnections(UAnimStateNodeBase* PreviousState, UAnimStateNodeBase* NextState)
{
	// Fewer than two pins means the default pins are not there yet; with either state null,
	// nothing is changed.
	if (Pins.Num() < 2 || PreviousState == nullptr || NextState == nullptr)
	{
		return;
	}
	Modify();
	// Both pins drop their old links first, so the transition keeps no link to a former state.
	Pins[0]->BreakAllPinLinks(true);
	Pins[1]->BreakAllPinLinks(true);
	PreviousState->Modify();
	NextState->Modify();
	// A state without an Out pin, or a next state without an In pin, leaves that side unlinked.
	if (UEdGraphPin* From = PreviousState->GetOutputPin())
	{
		Pins[0]->MakeLinkTo(From);
	}
	if (UEdGraphPin* To = NextState->GetInputPin())
	{
		Pins[1]->MakeLinkTo(To);
	}
}

void UAnimStateTransitionNode::CreateCustomTransitionGraph()
{
	Modify();
	// LogicType becomes TLT_Custom even when the custom graph already exists.
	LogicType = ETransitionLogicType::TLT_Custom;
	if (CustomTransitionGraph == nullptr)
	{
		// Named after the rule graph: a transition whose bound graph is AnimationTransitionGraph_3
		// gets AnimationTransitionGraph_3_CustomBlend.
		const FString Name = FString::Printf(TEXT("%s_CustomBlend"), *GetStateName());
		CustomTransitionGraph = CreateBoundGraph(UAnimationCustomTransitionGraph::StaticClass(), UAnimationCustomTransitionSchema::StaticClass(), FName(*Name));
	}
}

void UAnimStateTransitionNode::DestroyCustomTransitionGraph()
{
	if (CustomTransitionGraph == nullptr)
	{
		return;
	}
	Modify();
	if (UEdGraph* Parent = GetGraph())
	{
		Parent->Modify();
		// The graph leaves the parent's SubGraphs before it is marked as garbage, so the parent
		// keeps no entry for it.
		Parent->SubGraphs.Remove(CustomTransitionGraph);
	}
	CustomTransitionGraph->MarkAsGarbage();
	CustomTransitionGraph = nullptr;
	// Without a custom graph, the transition goes back to the standard blend, undoing what
	// CreateCustomTransitionGraph set.
	LogicType = ETransitionLogicType::TLT_StandardBlend;
}

bool UAnimStateTransitionNode::IsRuleConnected() const
{
	// An automatic rule counts as connected whatever the rule graph holds.
	if (bAutomaticRuleBasedOnSequencePlayerInState)
	{
		return true;
	}
	const UAnimationTransitionGraph* Rule = Cast<UAnimationTransitionGraph>(BoundGraph);
	const UAnimGraphNode_TransitionResult* Result = Rule ? Rule->GetResultNode() : nullptr;
	const UEdGraphPin* Pin = Result ? Result->FindPin(TEXT("bCanEnterTransition"), EGPD_Input) : nullptr;
	// Connected means something is wired into bCanEnterTransition, or its default reads "true" in
	// any letter case, such as "True". An unwired pin left at any other value, or a missing graph,
	// result node or pin, gives false.
	return Pin && (Pin->LinkedTo.Num() > 0 || Pin->DefaultValue.Equals(TEXT("true"), ESearchCase::IgnoreCase));
}

#undef LOCTEXT_NAMESPACE
