/*
 * Runs a batch of JSON operations against one state machine graph of an Animation Blueprint,
 * received as an HTTP request. The request is checked, then each operation runs in turn against
 * one shared FStateMachineRequest and writes its own record through FStateMachineOp's Succeed and
 * Fail. The machine graph is looked up once and cached in the request, and add_state_machine
 * replaces it, so later operations act on the new machine. FStateMachineIndex lists the machine's
 * nodes by name, by address key and by transition ends, and is patched through Added, Removing,
 * Renaming and Renamed or else rebuilt from the graph on the next lookup. The Blueprint is
 * compiled once at the end, and only when some operation other than get succeeded.
 */
#include "SorvanixStateMachineOps.h"

#include "AnimGraphNode_StateMachineBase.h"
#include "AnimStateNodes.h"
#include "AnimationGraph.h"
#include "AnimationStateMachineGraph.h"
#include "AnimationStateMachineSchema.h"
#include "Animation/AnimBlueprint.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "SorvanixAnimationTools.h"
#include "GraphEditing/SorvanixEditing.h"
#include "Shell/SorvanixMemberNames.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixNameRules.h"
#include "Reading/SorvanixTransitionText.h"
#include "Shell/SorvanixUtils.h"
#include "Shell/SorvanixValueText.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

bool FStateMachineOp::Succeed()
{
	// Returns true so a handler can end with its outcome; the caller adds its result fields to the
	// same record afterwards.
	Record.SetBoolField(TEXT("success"), true);
	return true;
}

bool FStateMachineOp::Fail(const FString& Code, const FString& Message, const TArray<FString>& Suggestions)
{
	// Returns false so that "return Op.Fail(...)" ends an operation as failed in one step; the
	// suggestions field is written only when there is at least one suggestion.
	Record.SetBoolField(TEXT("success"), false);
	Record.SetStringField(TEXT("error_code"), Code);
	Record.SetStringField(TEXT("error"), Message);
	if (Suggestions.Num() > 0)
	{
		Record.SetField(TEXT("suggestions"), SorvanixAnimationTools::MakeStringArray(Suggestions));
	}
	return false;
}

bool FStateMachineOp::GetText(const TCHAR* Key, FString& Out) const
{
	// A key that is present but holds an empty string counts as missing, so every required text
	// field must be non-empty.
	return Keys.TryGetStringField(Key, Out) && !Out.IsEmpty();
}

namespace
{
	/** The key under which a transition end is indexed: its name as an address reads it, "?" for a missing end. */
	FString EndAddressKey(const UAnimStateNodeBase* State)
	{
		// A null end gives the key for "?", the same text GetOp passes to TransitionsBetween for a
		// missing end, so dangling transitions can still be found.
		return SorvanixUtils::NormalizeGraphName(State ? State->GetStateName() : FString(TEXT("?")));
	}
}

const TArray<UAnimStateNodeBase*>& FStateMachineIndex::StatesNamed(UEdGraph* Machine, const FString& Name)
{
	// Shared empty list, returned when no node carries the name, so callers can always iterate the
	// result.
	static const TArray<UAnimStateNodeBase*> None;
	Refresh(Machine);
	const TArray<UAnimStateNodeBase*>* Found = ByName.Find(Name);
	return Found ? *Found : None;
}

const TArray<UAnimStateNodeBase*>& FStateMachineIndex::StatesAddressedAs(UEdGraph* Machine, const FString& Name)
{
	static const TArray<UAnimStateNodeBase*> None;
	Refresh(Machine);
	// The name is normalized the same way as in Add, so a lookup for "run_fast" finds a state
	// stored as "Run Fast".
	const TArray<UAnimStateNodeBase*>* Found = ByAddress.Find(SorvanixUtils::NormalizeGraphName(Name));
	return Found ? *Found : None;
}

const TArray<UAnimStateTransitionNode*>& FStateMachineIndex::TransitionsBetween(UEdGraph* Machine, const FString& From, const FString& To)
{
	static const TArray<UAnimStateTransitionNode*> None;
	Refresh(Machine);
	const TMap<FString, TArray<UAnimStateTransitionNode*>>* FromEnd = ByEnds.Find(SorvanixUtils::NormalizeGraphName(From));
	// Two lookups: first the list of transitions by their normalized source name, then within it
	// by their normalized target name.
	const TArray<UAnimStateTransitionNode*>* Found = FromEnd ? FromEnd->Find(SorvanixUtils::NormalizeGraphName(To)) : nullptr;
	return Found ? *Found : None;
}

void FStateMachineIndex::Added(UEdGraph* Machine, UAnimStateNodeBase* Node)
{
	// Only an index that saw every node before this one stays whole; anything else is read again.
	if (Machine == IndexedMachine && IndexedNodes + 1 == Machine->Nodes.Num() && Machine->Nodes.Last() == Node)
	{
		// Node is the graph's last node, so Add gives it the highest place and it goes to the end
		// of each list.
		Add(Node);
		IndexedNodes = Machine->Nodes.Num();
		return;
	}
	Reset();
}

void FStateMachineIndex::Removing(UEdGraph* Machine, UAnimStateNodeBase* Node)
{
	// As Added: only an index that saw every node stays whole, now one node short.
	if (!IsWhole(Machine))
	{
		Reset();
		return;
	}
	TakeOut(Node);
	Places.Remove(Node);
	// Brings the count down to what the graph will hold once the caller removes the node, so
	// IsWhole stays true afterwards.
	--IndexedNodes;
}

void FStateMachineIndex::Renaming(UEdGraph* Machine, UAnimStateNodeBase* Node)
{
	// Renaming must be called before the rename, while the node still has the name its lists are
	// keyed by; Renamed must follow it. Between the two calls the node is missing from the index.
	if (!IsWhole(Machine))
	{
		Reset();
		return;
	}
	// The transitions keep their own names: only the ends they are indexed by change.
	TakeOut(Node);
	// Transitions are keyed by the names of their end states, so renaming a state moves each
	// linked transition to new keys. For a transition node, TransitionsOf is empty and TakeOut has
	// already removed its own ends.
	for (UAnimStateTransitionNode* Transition : TransitionsOf(Node))
	{
		TakeOutEnds(Transition);
	}
}

void FStateMachineIndex::Renamed(UEdGraph* Machine, UAnimStateNodeBase* Node)
{
	if (!IsWhole(Machine))
	{
		Reset();
		return;
	}
	// The node keeps the place number it already had, so it returns to its old position in node
	// order.
	Add(Node);
	for (UAnimStateTransitionNode* Transition : TransitionsOf(Node))
	{
		AddEnds(Transition);
	}
}

void FStateMachineIndex::Reset()
{
	IndexedMachine = nullptr;
	// -1 never matches a node count, so IsWhole is false until Refresh rebuilds the index.
	IndexedNodes = -1;
	ByName.Reset();
	ByAddress.Reset();
	ByEnds.Reset();
	Places.Reset();
	NextPlace = 0;
}

bool FStateMachineIndex::IsWhole(const UEdGraph* Machine) const
{
	// Only the machine and its node count are compared: a change that keeps the count and comes
	// without a notice is not detected.
	return Machine == IndexedMachine && IndexedNodes == Machine->Nodes.Num();
}

void FStateMachineIndex::Refresh(UEdGraph* Machine)
{
	if (IsWhole(Machine))
	{
		return;
	}
	Reset();
	// Transition nodes pass this cast too, so Add indexes them by name and also by their ends;
	// place numbers follow the graph's node order.
	for (UEdGraphNode* Node : Machine->Nodes)
	{
		if (UAnimStateNodeBase* State = Cast<UAnimStateNodeBase>(Node))
		{
			Add(State);
		}
	}
	// Set only after the loop, because Add does not read these fields and Reset has just cleared
	// them.
	IndexedMachine = Machine;
	IndexedNodes = Machine->Nodes.Num();
}

namespace
{
	/** Puts Node into a list kept in node order: looked for from the end, where an added node goes. */
	template <typename NodeType>
	void InsertInNodeOrder(TArray<NodeType*>& List, NodeType* Node, const TMap<const UAnimStateNodeBase*, int32>& Places)
	{
		// Every node in a list must already have a place; Add assigns one before any insert, so
		// FindChecked finds it.
		const int32 Place = Places.FindChecked(Node);
		int32 Index = List.Num();
		// Example: with places [0, 2, 5] and a node at place 3, Index starts at 3, steps past 5 to
		// 2, stops at 2, and the list becomes [0, 2, 3, 5]. A newly added node has the highest
		// place, so the loop usually stops at once.
		while (Index > 0 && Places.FindChecked(List[Index - 1]) > Place)
		{
			--Index;
		}
		List.Insert(Node, Index);
	}
}

void FStateMachineIndex::Add(UAnimStateNodeBase* Node)
{
	if (!Places.Contains(Node))
	{
		// An existing place is kept, so a renamed node re-added by Renamed returns to its old
		// position in node order.
		Places.Add(Node, NextPlace++);
	}
	const FString Name = Node->GetStateName();
	InsertInNodeOrder(ByName.FindOrAdd(Name), Node, Places);
	InsertInNodeOrder(ByAddress.FindOrAdd(SorvanixUtils::NormalizeGraphName(Name)), Node, Places);
	if (UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(Node))
	{
		AddEnds(Transition);
	}
}

void FStateMachineIndex::AddEnds(UAnimStateTransitionNode* Transition)
{
	// Creates both map levels if needed; a transition with a missing end is stored under the key
	// for "?".
	InsertInNodeOrder(ByEnds.FindOrAdd(EndAddressKey(Transition->GetPreviousState())).FindOrAdd(EndAddressKey(Transition->GetNextState())), Transition, Places);
}

void FStateMachineIndex::TakeOut(UAnimStateNodeBase* Node)
{
	// The node's current name must still be the one it was indexed under, or the lists below are
	// not found and it stays in them.
	const FString Name = Node->GetStateName();
	if (TArray<UAnimStateNodeBase*>* Named = ByName.Find(Name))
	{
		// RemoveSingle drops one entry; an emptied list stays in the map, and lookups then return
		// it empty.
		Named->RemoveSingle(Node);
	}
	if (TArray<UAnimStateNodeBase*>* Addressed = ByAddress.Find(SorvanixUtils::NormalizeGraphName(Name)))
	{
		Addressed->RemoveSingle(Node);
	}
	if (UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(Node))
	{
		TakeOutEnds(Transition);
	}
}

void FStateMachineIndex::TakeOutEnds(UAnimStateTransitionNode* Transition)
{
	// Both ends are read as they are now, so this must run before either end state is renamed.
	if (TMap<FString, TArray<UAnimStateTransitionNode*>>* FromEnd = ByEnds.Find(EndAddressKey(Transition->GetPreviousState())))
	{
		if (TArray<UAnimStateTransitionNode*>* Between = FromEnd->Find(EndAddressKey(Transition->GetNextState())))
		{
			Between->RemoveSingle(Transition);
		}
	}
}

TArray<UAnimStateTransitionNode*> FStateMachineIndex::TransitionsOf(UAnimStateNodeBase* Node)
{
	TArray<UAnimStateTransitionNode*> Transitions;
	// Only states, conduits and aliases list their transitions here; a transition gets an empty
	// list.
	if (!Node->IsA(UAnimStateTransitionNode::StaticClass()))
	{
		Node->GetTransitionList(Transitions);
	}
	return Transitions;
}

namespace SorvanixStateMachine
{
	UAnimStateNodeBase* FindStateNodeByName(FStateMachineRequest& Request, const FString& Name)
	{
		// The first matching node in node order is returned, and it may be a transition, so
		// callers that want only states filter the result. Null means no node has the name.
		for (UAnimStateNodeBase* State : Request.Index.StatesNamed(Request.Machine, Name))
		{
			if (State->GetStateName().Equals(Name, ESearchCase::IgnoreCase))
			{
				return State;
			}
		}
		return nullptr;
	}

	TArray<UAnimStateTransitionNode*> GetTransitions(UEdGraph* Machine)
	{
		TArray<UAnimStateTransitionNode*> Transitions;
		for (UEdGraphNode* Node : Machine->Nodes)
		{
			if (UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(Node))
			{
				Transitions.Add(Transition);
			}
		}
		return Transitions;
	}
}

namespace
{
	using namespace SorvanixStateMachine;

	// Sent as the suggestion when an action name matches none of the handlers.
	const TCHAR* const ValidActionsText =
		TEXT("Valid actions: get, add_state_machine, add_state, add_conduit, add_state_alias, add_transition, set_transition_properties, set_entry_state, rename_state, delete_state, delete_transition");

	/**
	 * Whether the address format can reach a graph of this name: not empty after trimming, no "/",
	 * "->" or "@", no trailing "#" with digits (read as a transition number) and no control character.
	 */
	bool IsAddressableName(const FString& Name)
	{
		// The checks for empty text, for "/", "->" and "@", and for control characters read the
		// untrimmed Name; the trailing-number check reads the trimmed text.
		const FString Trimmed = Name.TrimStartAndEnd();
		if (Trimmed.IsEmpty() || Name.Contains(TEXT("/")) || Name.Contains(TEXT("->")) || Name.Contains(TEXT("@")))
		{
			return false;
		}
		for (const TCHAR Char : Name)
		{
			// Rejects characters below space and DEL.
			if (Char < 0x20 || Char == 0x7F)
			{
				return false;
			}
		}
		int32 Hash = INDEX_NONE;
		// Example: "Idle#2" has the numeric tail "2" and is refused; "Idle#" and "Idle#A" are
		// accepted.
		if (Trimmed.FindLastChar(TEXT('#'), Hash))
		{
			const FString Tail = Trimmed.Mid(Hash + 1).TrimStartAndEnd();
			return Tail.IsEmpty() || !Tail.IsNumeric();
		}
		return true;
	}

	// Fails the operation and returns false on the first rule the name breaks, checking address
	// rules before the engine's object-name rules.
	bool CheckName(FStateMachineOp& Op, const FString& Name)
	{
		if (!IsAddressableName(Name))
		{
			return Op.Fail(TEXT("INVALID_NAME"), FString::Printf(TEXT("'%s' cannot be used as a name: a graph address could not reach it"), *SorvanixUtils::EscapeControlCharacters(Name)),
				{TEXT("Use a name without '/', '->', '@', a trailing '#' with digits, or control characters.")});
		}
		// The name becomes the name of the state's graph: the engine's object-name rule holds too.
		const FString Unfit = SorvanixNameRules::WhyNotObjectName(Name);
		if (!Unfit.IsEmpty())
		{
			return Op.Fail(TEXT("INVALID_NAME"), FString::Printf(TEXT("Invalid name '%s': %s"), *SorvanixUtils::EscapeControlCharacters(Name), *Unfit));
		}
		return true;
	}

	/**
	 * Graph addresses match names with blanks and "_" alike and letter case ignored, so a second
	 * state whose name reads the same there ("Run Fast", "run_fast") could never be reached:
	 * refused with INVALID_NAME naming the state it would shadow. Except is the state being renamed.
	 */
	bool CheckAddressFree(FStateMachineOp& Op, UEdGraph* Machine, const FString& Name, const UAnimStateNodeBase* Except = nullptr)
	{
		// Only a state whose key matches but whose name differs beyond letter case is refused
		// here. Example: adding "run_fast" next to "Run Fast" fails, while "RUN FAST" is not
		// refused here. AddStateNodeOp has already rejected it as STATE_EXISTS, and RenameStateOp
		// lets a state change the case of its own name.
		const FString Key = SorvanixUtils::NormalizeGraphName(Name);
		for (const UAnimStateNodeBase* State : Op.Request.Index.StatesAddressedAs(Machine, Name))
		{
			if (State != Except && SorvanixUtils::NormalizeGraphName(State->GetStateName()).Equals(Key, ESearchCase::CaseSensitive)
				&& !State->GetStateName().Equals(Name, ESearchCase::IgnoreCase))
			{
				return Op.Fail(TEXT("INVALID_NAME"),
					FString::Printf(TEXT("'%s' would have the same address as the existing state '%s'"), *SorvanixUtils::EscapeControlCharacters(Name), *State->GetStateName()),
					{TEXT("Choose a name that differs from every state's name by more than blanks, '_' or letter case.")});
			}
		}
		return true;
	}

	/** The full address of a machine graph from the animation graph, or Fallback when the machine is not under it. */
	FString CollectedAddress(UAnimBlueprint* Blueprint, UEdGraph* Machine, const FString& Fallback)
	{
		// Walks every graph under the animation graph on each call to build a map of graph to
		// path, then looks up the machine in it.
		if (UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Blueprint))
		{
			TMap<UEdGraph*, FString> Paths;
			SorvanixUtils::CollectGraphsRecursive(AnimGraph, FString(), Paths);
			if (const FString* Path = Paths.Find(Machine))
			{
				return *Path;
			}
		}
		return Fallback;
	}

	bool FailWithLookup(FStateMachineOp& Op)
	{
		// Repeats the error stored from the request's first lookup, so each operation after a
		// failed lookup fails with the same code and suggestions.
		const FStateMachineRequest& Request = Op.Request;
		return Op.Fail(Request.LookupErrorCode, Request.LookupError, Request.LookupSuggestions);
	}

	bool ResolveStateMachineGraph(FStateMachineOp& Op)
	{
		FStateMachineRequest& Request = Op.Request;
		// The lookup runs once per request, and each later operation reuses its result, whether it
		// succeeded or failed.
		if (Request.bLookedUp)
		{
			return Request.Machine ? true : FailWithLookup(Op);
		}
		Request.bLookedUp = true;
		TArray<FString> Candidates;
		// Candidates receives the matching paths when the address fits more than one graph; they
		// become the first suggestion.
		UEdGraph* Graph = SorvanixUtils::FindGraph(Request.Blueprint, Request.MachineAddress, &Candidates);
		if (Graph == nullptr)
		{
			Request.LookupErrorCode = TEXT("GRAPH_NOT_FOUND");
			Request.LookupError = FString::Printf(TEXT("State machine graph not found: '%s'"), *Request.MachineAddress);
			if (Candidates.Num() > 0)
			{
				Request.LookupSuggestions.Add(FString::Printf(TEXT("Ambiguous \u2014 address one by path: %s"), *FString::Join(Candidates, TEXT(", "))));
			}
			Request.LookupSuggestions.Add(TEXT("Address the state machine graph, e.g. \"AnimGraph/Locomotion\". Create one first with add_state_machine."));
			return FailWithLookup(Op);
		}
		UAnimationStateMachineGraph* Machine = Cast<UAnimationStateMachineGraph>(Graph);
		if (Machine == nullptr)
		{
			Request.LookupErrorCode = TEXT("NOT_A_STATE_MACHINE");
			Request.LookupError = FString::Printf(TEXT("Graph '%s' is a %s, not a state machine graph"), *Graph->GetName(), *Graph->GetClass()->GetName());
			return FailWithLookup(Op);
		}
		Request.Machine = Machine;
		// The stored address is the full path from the animation graph, or the address as given
		// when the machine is not below it.
		Request.Address = CollectedAddress(Request.Blueprint, Machine, Request.MachineAddress);
		return true;
	}

	bool GetOp(FStateMachineOp& Op)
	{
		UAnimationStateMachineGraph* Machine = Op.Request.Machine;
		const FString& Address = Op.Request.Address;
		Op.Succeed();
		Op.Record.SetStringField(TEXT("state_machine"), Address);
		// The entry state is the node the entry node's output leads to; it is left out when there
		// is none or its name is empty.
		const UAnimStateNodeBase* Entry = Machine->EntryNode ? Cast<UAnimStateNodeBase>(Machine->EntryNode->GetOutputNode()) : nullptr;
		if (Entry && !Entry->GetStateName().IsEmpty())
		{
			Op.Record.SetStringField(TEXT("entry_state"), Entry->GetStateName());
		}
		TArray<TSharedPtr<FJsonValue>> States;
		for (UEdGraphNode* Node : Machine->Nodes)
		{
			const UAnimStateNodeBase* State = Cast<UAnimStateNodeBase>(Node);
			// Transitions are state-node subclasses too, so they are skipped here and listed
			// separately below.
			if (State == nullptr || State->IsA(UAnimStateTransitionNode::StaticClass()))
			{
				continue;
			}
			const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
			Out->SetStringField(TEXT("name"), State->GetStateName());
			// Checked in order conduit, then alias; any other state node reports as "state".
			Out->SetStringField(TEXT("kind"), State->IsA(UAnimStateConduitNode::StaticClass()) ? TEXT("conduit") : State->IsA(UAnimStateAliasNode::StaticClass()) ? TEXT("alias") : TEXT("state"));
			if (State->GetBoundGraph())
			{
				Out->SetStringField(TEXT("bound_graph"), Address + TEXT("/") + State->GetStateName());
			}
			States.Add(MakeShared<FJsonValueObject>(Out));
		}
		Op.Record.SetArrayField(TEXT("states"), MoveTemp(States));
		TArray<TSharedPtr<FJsonValue>> TransitionValues;
		for (UAnimStateTransitionNode* Transition : GetTransitions(Machine))
		{
			const UAnimStateNodeBase* From = Transition->GetPreviousState();
			const UAnimStateNodeBase* To = Transition->GetNextState();
			// Only the transitions whose ends read alike can share its address.
			const FString RuleGraph = MakeTransitionAddress(Address, Transition,
				Op.Request.Index.TransitionsBetween(Machine, From ? From->GetStateName() : TEXT("?"), To ? To->GetStateName() : TEXT("?")));
			const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
			Out->SetStringField(TEXT("from"), From ? From->GetStateName() : FString(TEXT("?")));
			Out->SetStringField(TEXT("to"), To ? To->GetStateName() : FString(TEXT("?")));
			Out->SetStringField(TEXT("node"), Transition->GetName());
			Out->SetStringField(TEXT("rule_graph"), RuleGraph);
			Out->SetBoolField(TEXT("has_custom_blend"), Transition->CustomTransitionGraph != nullptr);
			if (Transition->CustomTransitionGraph)
			{
				// The blend graph is addressed as the rule graph's address with "@blend" appended.
				Out->SetStringField(TEXT("custom_blend_graph"), RuleGraph + TEXT("@blend"));
			}
			Out->SetNumberField(TEXT("priority_order"), Transition->PriorityOrder);
			Out->SetNumberField(TEXT("crossfade_duration"), SorvanixValueText::ForJson(Transition->CrossfadeDuration));
			// The blend mode is reported by its enum name, not its number.
			Out->SetStringField(TEXT("blend_mode"), StaticEnum<EAlphaBlendOption>()->GetNameStringByValue((int64)Transition->BlendMode));
			Out->SetBoolField(TEXT("automatic_rule"), Transition->bAutomaticRuleBasedOnSequencePlayerInState);
			Out->SetBoolField(TEXT("bidirectional"), Transition->Bidirectional);
			Out->SetBoolField(TEXT("disabled"), Transition->bDisabled);
			TransitionValues.Add(MakeShared<FJsonValueObject>(Out));
		}
		Op.Record.SetArrayField(TEXT("transitions"), MoveTemp(TransitionValues));
		return true;
	}

	/**
	 * A machine's name is refused when a machine beside it in Host, or a member of the Blueprint
	 * (a variable, function, top-level machine, graph...), holds it in any letter case: a call
	 * naming either could no longer tell them apart. Machines inside different states may share a
	 * name; their paths tell them apart.
	 */
	bool CheckMachineNameFree(FStateMachineOp& Op, const UEdGraph* Host, const FString& Name)
	{
		TOptional<SorvanixMemberNames::FMember> Holder;
		// First checks only the machines directly in Host; machines inside other states are not
		// compared.
		for (const UEdGraphNode* Node : Host->Nodes)
		{
			const UAnimGraphNode_StateMachineBase* Machine = Cast<UAnimGraphNode_StateMachineBase>(Node);
			const UEdGraph* Graph = Machine ? Machine->EditorStateMachineGraph : nullptr;
			if (Graph && Graph->GetName().Equals(Name, ESearchCase::IgnoreCase))
			{
				Holder = SorvanixMemberNames::FMember{TEXT("state machine"), Graph->GetName()};
				break;
			}
		}
		if (!Holder.IsSet())
		{
			// The Blueprint's member names are gathered only when first needed and cached in the
			// request for later operations in the batch.
			if (!Op.Request.MemberNames.IsSet())
			{
				Op.Request.MemberNames.Emplace(Op.Request.Blueprint);
			}
			Holder = Op.Request.MemberNames->FindHolder(Name);
		}
		if (!Holder.IsSet())
		{
			return true;
		}
		return Op.Fail(TEXT("INVALID_NAME"), SorvanixMemberNames::MakeRefusal(Name, Holder.GetValue()),
			{TEXT("Choose a name no state machine beside it and no member of the Blueprint holds, in any letter case.")});
	}

	/**
	 * Tells the request's member names of a new machine: a machine of a top-level graph is a member
	 * of the Blueprint; one inside a state is named within its machine, which the index cannot tell
	 * from here, so it is made again at the next check.
	 */
	void NoteNewMachine(FStateMachineRequest& Request, const UEdGraph* Host, const UEdGraph* Machine)
	{
		// A machine whose host sits directly under the Blueprint is added to the cached names;
		// otherwise the cache is dropped and rebuilt on the next check. When nothing is cached,
		// Reset does nothing.
		if (Request.MemberNames.IsSet() && Host->GetOuter() == Request.Blueprint)
		{
			Request.MemberNames->Add(TEXT("state machine"), Machine->GetName(), Machine);
		}
		else
		{
			Request.MemberNames.Reset();
		}
	}

	/** The state-machine node placed in Host as the editor places one, with its machine graph; the node is removed again when no graph came. */
	UAnimGraphNode_StateMachine* PlaceMachineNode(UEdGraph* Host)
	{
		// Host is marked modified before the node is added so the addition is recorded in the undo
		// transaction.
		Host->Modify();
		UAnimGraphNode_StateMachine* Node = NewObject<UAnimGraphNode_StateMachine>(Host, NAME_None, RF_Transactional);
		Host->AddNode(Node, false, false);
		Node->CreateNewGuid();
		// The machine graph is created during these steps; the caller checks
		// EditorStateMachineGraph to confirm one was made.
		Node->PostPlacedNewNode();
		Node->AllocateDefaultPins();
		return Node;
	}

	bool AddStateMachineOp(FStateMachineOp& Op)
	{
		FStateMachineRequest& Request = Op.Request;
		FString Name;
		if (!Op.GetText(TEXT("name"), Name))
		{
			return Op.Fail(TEXT("MISSING_FIELD"), TEXT("'name' is required for add_state_machine"));
		}
		if (!CheckName(Op, Name))
		{
			return false;
		}
		// The host defaults to the request's machine address; the operation's own "state_machine"
		// key overrides it, and an empty address means the animation graph.
		FString HostAddress = Request.MachineAddress;
		Op.Keys.TryGetStringField(TEXT("state_machine"), HostAddress);
		UEdGraph* Host = HostAddress.IsEmpty() ? SorvanixUtils::FindAnimGraph(Request.Blueprint) : SorvanixUtils::FindGraph(Request.Blueprint, HostAddress);
		// A null Host fails this cast as well, so a missing graph and a graph that is not an
		// animation graph both end here.
		if (Cast<UAnimationGraph>(Host) == nullptr)
		{
			return Op.Fail(TEXT("GRAPH_NOT_FOUND"), FString::Printf(TEXT("Host anim graph not found or not an anim graph: '%s'"), *HostAddress));
		}
		if (!CheckMachineNameFree(Op, Host, Name))
		{
			return false;
		}
		UAnimGraphNode_StateMachine* Node = PlaceMachineNode(Host);
		if (Node->EditorStateMachineGraph == nullptr)
		{
			// A failed step leaves nothing behind.
			FBlueprintEditorUtils::RemoveNode(Request.Blueprint, Node, true);
			return Op.Fail(TEXT("CREATE_FAILED"), TEXT("State machine graph was not created"));
		}
		// Naming the node also names its machine graph, and the record below reports that graph's
		// name.
		Node->OnRenameNode(Name);
		UAnimationStateMachineGraph* Machine = Node->EditorStateMachineGraph;
		NoteNewMachine(Request, Host, Machine);
		// The animation graph is the root of every address; a host below it is looked for. The new
		// machine is reached through its host alone, so its address is the host's and its name.
		const FString HostPath = Host == SorvanixUtils::FindAnimGraph(Request.Blueprint) ? Host->GetName() : CollectedAddress(Request.Blueprint, Host, Host->GetName());
		const FString Address = FString::Printf(TEXT("%s/%s"), *HostPath, *Machine->GetName());
		// From now on, later operations in the batch act on this new machine without another
		// lookup.
		Request.Machine = Machine;
		Request.Address = Address;
		Request.bLookedUp = true;
		Op.Succeed();
		Op.Record.SetStringField(TEXT("state_machine"), Machine->GetName());
		Op.Record.SetStringField(TEXT("graph_address"), Address);
		return true;
	}

	UClass* StateClassFor(const FString& Action)
	{
		// Any action other than these two makes a plain state, which is what add_state uses.
		if (Action.Equals(TEXT("add_conduit"), ESearchCase::IgnoreCase))
		{
			return UAnimStateConduitNode::StaticClass();
		}
		return Action.Equals(TEXT("add_state_alias"), ESearchCase::IgnoreCase) ? UAnimStateAliasNode::StaticClass() : UAnimStateNode::StaticClass();
	}

	/** The alias's keys, read before anything is made: the states it names must all be there, or nothing is aliased. */
	struct FAliasKeys
	{
		bool bGlobal = false;
		bool bStatesGiven = false;
		TArray<UAnimStateNodeBase*> States;
	};

	bool ReadAliasKeys(FStateMachineOp& Op, FAliasKeys& Out)
	{
		// A global alias ignores "aliased_states"; when the list is absent, bStatesGiven stays
		// false and the alias's state list is left untouched.
		Op.Keys.TryGetBoolField(TEXT("global"), Out.bGlobal);
		const TArray<TSharedPtr<FJsonValue>>* Aliased = nullptr;
		if (Out.bGlobal || !Op.Keys.TryGetArrayField(TEXT("aliased_states"), Aliased) || Aliased == nullptr)
		{
			return true;
		}
		Out.bStatesGiven = true;
		for (const TSharedPtr<FJsonValue>& Value : *Aliased)
		{
			FString StateName;
			// An entry that is not a string or that names no state fails the whole operation
			// before any node is made.
			if (!Value.IsValid() || !Value->TryGetString(StateName))
			{
				return Op.Fail(TEXT("INVALID_VALUE"), TEXT("'aliased_states' must list state names"));
			}
			UAnimStateNodeBase* State = FindStateNodeByName(Op.Request, StateName);
			if (State == nullptr || State->IsA(UAnimStateTransitionNode::StaticClass()))
			{
				return Op.Fail(TEXT("STATE_NOT_FOUND"), FString::Printf(TEXT("Aliased state not found: '%s'"), *StateName));
			}
			Out.States.Add(State);
		}
		return true;
	}

	void ApplyAliasKeys(const FAliasKeys& Keys, UAnimStateAliasNode* Alias)
	{
		Alias->bGlobalAlias = Keys.bGlobal;
		if (Keys.bStatesGiven)
		{
			// The given list replaces the existing aliased states rather than adding to them.
			Alias->GetAliasedStates().Empty();
			for (UAnimStateNodeBase* State : Keys.States)
			{
				Alias->GetAliasedStates().Add(State);
			}
		}
	}

	bool AddStateNodeOp(FStateMachineOp& Op, const FString& Action)
	{
		UAnimationStateMachineGraph* Machine = Op.Request.Machine;
		FString Name;
		if (!Op.GetText(TEXT("name"), Name))
		{
			return Op.Fail(TEXT("MISSING_FIELD"), FString::Printf(TEXT("'name' is required for %s"), *Action));
		}
		if (!CheckName(Op, Name))
		{
			return false;
		}
		// A name already used in any letter case is refused here as STATE_EXISTS, before the
		// address check.
		if (FindStateNodeByName(Op.Request, Name))
		{
			return Op.Fail(TEXT("STATE_EXISTS"), FString::Printf(TEXT("A state/conduit/alias named '%s' already exists in this state machine"), *Name));
		}
		if (!CheckAddressFree(Op, Machine, Name))
		{
			return false;
		}
		FAliasKeys AliasKeys;
		// Alias keys are read and checked before the machine is touched, so a bad alias list
		// leaves the graph unchanged.
		if (StateClassFor(Action) == UAnimStateAliasNode::StaticClass() && !ReadAliasKeys(Op, AliasKeys))
		{
			return false;
		}
		Machine->Modify();
		UClass* NodeClass = StateClassFor(Action);
		FEdGraphSchemaAction_NewStateNode Placement;
		// The placement action builds the new node from this template node of the wanted class.
		Placement.NodeTemplate = NewObject<UEdGraphNode>(Machine, NodeClass, NAME_None, RF_Transactional);
		UAnimStateNodeBase* Node = Cast<UAnimStateNodeBase>(Placement.PerformAction(Machine, nullptr, FVector2D(0.0, 0.0), false));
		// The node is also checked against the wanted class in case the action returns a different
		// node.
		if (Node == nullptr || !Node->IsA(NodeClass))
		{
			return Op.Fail(TEXT("CREATE_FAILED"), FString::Printf(TEXT("Failed to create %s"), *Action));
		}
		// The rename happens before Added, so the index stores the node under its final name and
		// not its default one.
		Node->OnRenameNode(Name);
		Op.Request.Index.Added(Machine, Node);
		if (UAnimStateAliasNode* Alias = Cast<UAnimStateAliasNode>(Node))
		{
			ApplyAliasKeys(AliasKeys, Alias);
		}
		Op.Succeed();
		Op.Record.SetStringField(TEXT("name"), Node->GetStateName());
		Op.Record.SetStringField(TEXT("node"), Node->GetName());
		// An empty address means none could be made for this node, and the field is left out.
		const FString GraphAddress = MakeStateGraphAddress(Op.Request.Address, Node);
		if (!GraphAddress.IsEmpty())
		{
			Op.Record.SetStringField(TEXT("graph_address"), GraphAddress);
		}
		return true;
	}

	/** The state node of that name, or null after failing the operation with STATE_NOT_FOUND. */
	UAnimStateNodeBase* FindStateOrFail(FStateMachineOp& Op, const FString& Name, bool bAllowTransition)
	{
		UAnimStateNodeBase* State = FindStateNodeByName(Op.Request, Name);
		if (State == nullptr || (!bAllowTransition && State->IsA(UAnimStateTransitionNode::StaticClass())))
		{
			Op.Fail(TEXT("STATE_NOT_FOUND"), FString::Printf(TEXT("State not found: '%s'"), *Name));
			return nullptr;
		}
		return State;
	}

	bool SetEntryStateOp(FStateMachineOp& Op)
	{
		UAnimationStateMachineGraph* Machine = Op.Request.Machine;
		FString Name;
		if (!Op.GetText(TEXT("state"), Name))
		{
			return Op.Fail(TEXT("MISSING_FIELD"), TEXT("'state' is required for set_entry_state"));
		}
		// The entry leads to a state, conduit or alias, never into a transition.
		UAnimStateNodeBase* State = FindStateOrFail(Op, Name, false);
		if (State == nullptr)
		{
			return false;
		}
		if (Machine->EntryNode == nullptr)
		{
			return Op.Fail(TEXT("NO_ENTRY_NODE"), TEXT("State machine has no entry node"));
		}
		UEdGraphPin* EntryPin = SorvanixUtils::GetStateEntryOutputPin(Machine->EntryNode);
		UEdGraphPin* InputPin = State->GetInputPin();
		if (EntryPin == nullptr || InputPin == nullptr)
		{
			return Op.Fail(TEXT("PIN_NOT_FOUND"), TEXT("Entry output or state input pin missing"));
		}
		Machine->EntryNode->Modify();
		State->Modify();
		// All existing entry links are broken first, so the entry leads to exactly one node
		// afterwards.
		EntryPin->BreakAllPinLinks();
		EntryPin->MakeLinkTo(InputPin);
		Op.Succeed();
		Op.Record.SetStringField(TEXT("entry_state"), State->GetStateName());
		return true;
	}

	bool RenameStateOp(FStateMachineOp& Op)
	{
		UAnimationStateMachineGraph* Machine = Op.Request.Machine;
		FString Name;
		FString NewName;
		if (!Op.GetText(TEXT("state"), Name) || !Op.GetText(TEXT("new_name"), NewName))
		{
			return Op.Fail(TEXT("MISSING_FIELD"), TEXT("'state' and 'new_name' are required for rename_state"));
		}
		// Transitions may be renamed too, since bAllowTransition is true.
		UAnimStateNodeBase* State = FindStateOrFail(Op, Name, true);
		if (State == nullptr)
		{
			return false;
		}
		if (!CheckName(Op, NewName))
		{
			return false;
		}
		// Renaming a state to a different letter case of its own name is allowed; any other taken
		// name is refused.
		if (!NewName.Equals(Name, ESearchCase::IgnoreCase) && FindStateNodeByName(Op.Request, NewName))
		{
			return Op.Fail(TEXT("STATE_EXISTS"), FString::Printf(TEXT("A state named '%s' already exists"), *NewName));
		}
		if (!CheckAddressFree(Op, Machine, NewName, State))
		{
			return false;
		}
		State->Modify();
		// Renaming and Renamed bracket the rename so the index moves the node and its transitions
		// from the old keys to the new ones.
		Op.Request.Index.Renaming(Machine, State);
		State->OnRenameNode(NewName);
		Op.Request.Index.Renamed(Machine, State);
		Op.Succeed();
		Op.Record.SetStringField(TEXT("old_name"), Name);
		// The new name is read back from the node, not taken from the request.
		Op.Record.SetStringField(TEXT("new_name"), State->GetStateName());
		const FString GraphAddress = MakeStateGraphAddress(Op.Request.Address, State);
		if (!GraphAddress.IsEmpty())
		{
			Op.Record.SetStringField(TEXT("graph_address"), GraphAddress);
		}
		return true;
	}

	bool DeleteStateOp(FStateMachineOp& Op)
	{
		UAnimationStateMachineGraph* Machine = Op.Request.Machine;
		FString Name;
		if (!Op.GetText(TEXT("state"), Name))
		{
			return Op.Fail(TEXT("MISSING_FIELD"), TEXT("'state' is required for delete_state"));
		}
		UAnimStateNodeBase* State = FindStateOrFail(Op, Name, true);
		if (State == nullptr)
		{
			return false;
		}
		// The transitions into and out of the state are the ones linked to its pins.
		TArray<UAnimStateTransitionNode*> Transitions;
		// The list is collected before anything is removed, so every transition linked to the
		// state is deleted along with it.
		State->GetTransitionList(Transitions);
		for (UAnimStateTransitionNode* Transition : Transitions)
		{
			// Each Removing call comes before its RemoveNode, while the node is still counted in
			// the graph, as Removing requires.
			Op.Request.Index.Removing(Machine, Transition);
			FBlueprintEditorUtils::RemoveNode(Op.Request.Blueprint, Transition, true);
		}
		// The name is copied before removal so the record can still report it.
		const FString StateName = State->GetStateName();
		Op.Request.Index.Removing(Machine, State);
		FBlueprintEditorUtils::RemoveNode(Op.Request.Blueprint, State, true);
		const int32 Removed = Transitions.Num();
		Op.Succeed();
		Op.Record.SetStringField(TEXT("deleted_state"), StateName);
		Op.Record.SetNumberField(TEXT("removed_transitions"), Removed);
		return true;
	}

	bool IsAction(const FString& Action, const TCHAR* Name)
	{
		// Action names are matched without regard to letter case.
		return Action.Equals(Name, ESearchCase::IgnoreCase);
	}

	bool RunMachineAction(FStateMachineOp& Op, const FString& Action)
	{
		// add_state_machine does not appear here: RunOperation handles it before any machine is
		// resolved.
		if (IsAction(Action, TEXT("get"))) { return GetOp(Op); }
		if (IsAction(Action, TEXT("add_state")) || IsAction(Action, TEXT("add_conduit")) || IsAction(Action, TEXT("add_state_alias"))) { return AddStateNodeOp(Op, Action); }
		if (IsAction(Action, TEXT("add_transition"))) { return AddTransition(Op); }
		if (IsAction(Action, TEXT("set_transition_properties"))) { return SetTransitionProperties(Op); }
		if (IsAction(Action, TEXT("delete_transition"))) { return DeleteTransition(Op); }
		if (IsAction(Action, TEXT("set_entry_state"))) { return SetEntryStateOp(Op); }
		if (IsAction(Action, TEXT("rename_state"))) { return RenameStateOp(Op); }
		if (IsAction(Action, TEXT("delete_state"))) { return DeleteStateOp(Op); }
		// Any unmatched action fails as UNKNOWN_ACTION, with the list of valid actions as its
		// suggestion.
		return Op.Fail(TEXT("UNKNOWN_ACTION"), FString::Printf(TEXT("Unknown action: %s"), *Action), {ValidActionsText});
	}

	/** The batch's counters and records. */
	struct FMachineBatch
	{
		// Succeeded and Failed count elements, and each element adds to exactly one of them.
		int32 Succeeded = 0;
		int32 Failed = 0;
		/** An operation other than get succeeded. */
		bool bChanged = false;
		TArray<TSharedPtr<FJsonValue>> Results;
	};

	bool RunOperation(FStateMachineRequest& Request, const TSharedPtr<FJsonValue>& Element, FJsonObject& Record, bool& bOutChanged)
	{
		// Cleared first so that every failure path reports no change.
		bOutChanged = false;
		const TSharedPtr<FJsonObject>* Keys = nullptr;
		if (!Element.IsValid() || !Element->TryGetObject(Keys) || Keys == nullptr || !Keys->IsValid())
		{
			// Every element gets a record, so the two counters add up to the number of operations.
			const FJsonObject NoKeys;
			// The empty key object lets the same Fail path write this element's record.
			FStateMachineOp Op{Request, NoKeys, Record};
			return Op.Fail(TEXT("BAD_OPERATION"), TEXT("Each operation must be a JSON object"));
		}
		FStateMachineOp Op{Request, **Keys, Record};
		FString Action;
		if (!Op.GetText(TEXT("action"), Action))
		{
			return Op.Fail(TEXT("MISSING_FIELD"), TEXT("'action' field is required"));
		}
		// The action is written into the record before it runs, so failed operations still show
		// what was asked.
		Record.SetStringField(TEXT("action"), Action);
		if (IsAction(Action, TEXT("add_state_machine")))
		{
			// The assignment passes the result through: a created machine counts as a change.
			return bOutChanged = AddStateMachineOp(Op);
		}
		if (!ResolveStateMachineGraph(Op))
		{
			return false;
		}
		// The machine's own states and transitions are no members of the Blueprint: the member index stays as it is.
		const bool bSucceeded = RunMachineAction(Op, Action);
		// A successful get is a read only and does not count as a change for compiling or saving.
		bOutChanged = bSucceeded && !IsAction(Action, TEXT("get"));
		return bSucceeded;
	}

	void RunOperations(FStateMachineRequest& Request, const TArray<TSharedPtr<FJsonValue>>& Operations, FMachineBatch& Batch)
	{
		// Keeps going after a failed element; Results holds one record per element, in order.
		for (const TSharedPtr<FJsonValue>& Element : Operations)
		{
			const TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
			bool bChanged = false;
			const bool bSucceeded = RunOperation(Request, Element, *Record, bChanged);
			(bSucceeded ? Batch.Succeeded : Batch.Failed) += 1;
			Batch.bChanged |= bChanged;
			Batch.Results.Add(MakeShared<FJsonValueObject>(Record));
		}
	}

	const TCHAR* SeverityText(EMessageSeverity::Type Severity)
	{
		switch (Severity)
		{
		case EMessageSeverity::Error: return TEXT("error");
		case EMessageSeverity::Warning: return TEXT("warning");
		case EMessageSeverity::Info: return TEXT("info");
		// Any other severity is reported as "note".
		default: return TEXT("note");
		}
	}

	TArray<TSharedPtr<FJsonValue>> MakeCompileMessages(const FCompilerResultsLog& Log)
	{
		TArray<TSharedPtr<FJsonValue>> Messages;
		// When nothing was compiled the log is empty, and so is this array.
		for (const TSharedRef<FTokenizedMessage>& Message : Log.Messages)
		{
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("severity"), SeverityText(Message->GetSeverity()));
			Entry->SetStringField(TEXT("message"), Message->ToText().ToString());
			Messages.Add(MakeShared<FJsonValueObject>(Entry));
		}
		return Messages;
	}

	/** The request checks in their order; the Animation Blueprint, or null after answering with the failure envelope. */
	UAnimBlueprint* CheckMachineRequest(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete, TSharedPtr<FJsonObject>& Body,
		FString& OutMachineAddress, const TArray<TSharedPtr<FJsonValue>>*& OutOperations)
	{
		// Checks run in order and each failure answers the request at once: invalid JSON, missing
		// blueprint name, unknown Blueprint, non-animation Blueprint, missing operations, then the
		// edit-scope check.
		Body = FSorvanixModule::ParseRequestBody(Request);
		if (!Body.IsValid())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON"), {});
			return nullptr;
		}
		FString BlueprintText;
		if (!Body->TryGetStringField(TEXT("blueprint"), BlueprintText) || BlueprintText.IsEmpty())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string"), {});
			return nullptr;
		}
		UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(BlueprintText);
		if (Blueprint == nullptr)
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("BLUEPRINT_NOT_FOUND"), FString::Printf(TEXT("Blueprint not found: %s"), *BlueprintText), {});
			return nullptr;
		}
		UAnimBlueprint* AnimBlueprint = Cast<UAnimBlueprint>(Blueprint);
		if (AnimBlueprint == nullptr)
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("ANIM_BP_REQUIRED"),
				FString::Printf(TEXT("manage_state_machine only applies to Animation Blueprints; '%s' is a %s"), *BlueprintText, *Blueprint->GetClass()->GetName()),
				{TEXT("Use this tool on a UAnimBlueprint asset (an Animation Blueprint).")});
			return nullptr;
		}
		if (!Body->TryGetStringField(TEXT("state_machine"), OutMachineAddress))
		{
			// Falls back to the "graph" key; if neither key is present the address stays empty.
			OutMachineAddress.Reset();
			Body->TryGetStringField(TEXT("graph"), OutMachineAddress);
		}
		if (!Body->TryGetArrayField(TEXT("operations"), OutOperations) || OutOperations == nullptr || OutOperations->Num() == 0)
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'operations' must be a non-empty array"), {});
			return nullptr;
		}
		// When CheckEditableScope refuses, it answers the request itself, and null is returned as
		// for the other failures.
		return SorvanixEditing::CheckEditableScope(AnimBlueprint, OnComplete) ? AnimBlueprint : nullptr;
	}
}

bool FSorvanixModule::HandleManageStateMachine(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	FStateMachineRequest MachineRequest;
	TSharedPtr<FJsonObject> Body;
	const TArray<TSharedPtr<FJsonValue>>* Operations = nullptr;
	// A null Blueprint means the response has already been sent.
	MachineRequest.Blueprint = CheckMachineRequest(Request, OnComplete, Body, MachineRequest.MachineAddress, Operations);
	if (MachineRequest.Blueprint == nullptr)
	{
		// Every path returns true, the error paths included, because each one sends its own
		// response.
		return true;
	}
	UAnimBlueprint* Blueprint = MachineRequest.Blueprint;
	SorvanixAutoSave::FDirtiedPackages Dirtied;
	// The whole batch shares one undo transaction, and the Blueprint is marked modified inside it.
	SorvanixEditing::FEditTransaction Transaction(NSLOCTEXT("Sorvanix", "ManageStateMachine", "Sorvan: Manage State Machine"), Blueprint);
	Blueprint->Modify();
	FMachineBatch Batch;
	{
		// The whole batch is one structural change: the classes and nodes follow it once, at its end.
		FScopedBlueprintEditBatch EditBatch;
		RunOperations(MachineRequest, *Operations, Batch);
		if (Batch.bChanged)
		{
			// Marked inside the batch scope so the structural update runs once, when the scope
			// closes.
			FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
		}
	}

	FCompilerResultsLog Log;
	if (Batch.bChanged)
	{
		// Compiles after the edit batch has closed, so the compile sees the updated Blueprint.
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
	}
	else
	{
		// Reads and failed operations leave neither an undo step, a compile nor an unsaved-changes mark.
		Transaction.Cancel();
	}
	const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetNumberField(TEXT("operations_succeeded"), Batch.Succeeded);
	Data->SetNumberField(TEXT("operations_failed"), Batch.Failed);
	Data->SetArrayField(TEXT("results"), MoveTemp(Batch.Results));
	// Without a compile this reflects the Blueprint's status from before the request.
	Data->SetBoolField(TEXT("compile_success"), Blueprint->Status != BS_Error);
	Data->SetArrayField(TEXT("compile_messages"), MakeCompileMessages(Log));
	// Machine is set when a lookup succeeded or a machine was created during the batch.
	if (MachineRequest.Machine)
	{
		Data->SetStringField(TEXT("state_machine"), MachineRequest.Address);
	}
	if (Batch.bChanged)
	{
		// Saving happens only after a change, so read-only batches leave the package untouched.
		SorvanixEditing::SaveAndReport(Blueprint, Dirtied, *Data);
	}
	SendSuccess(OnComplete, Data);
	return true;
}
