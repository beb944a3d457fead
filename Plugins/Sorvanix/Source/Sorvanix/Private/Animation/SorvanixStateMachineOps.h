#pragma once

#include "CoreMinimal.h"
#include "Shell/SorvanixMemberNames.h"

class FJsonObject;
class UAnimBlueprint;
class UAnimStateNodeBase;
class UAnimStateTransitionNode;
class UAnimationStateMachineGraph;
class UEdGraph;

/**
 * A machine's state nodes by state name and its transitions by the names of their two ends, kept
 * for the length of one request, so that an operation finds what it names without walking every
 * node of the machine. The look-ups give candidates; callers keep their own exact comparison.
 * Operations tell it what they add, rename and remove, so it stays in step with the machine for the
 * whole batch; a machine whose node count is not the one the index last saw is read again.
 */
class FStateMachineIndex
{
public:
	/** The state nodes whose state name equals Name (letter case ignored), in node order. */
	const TArray<UAnimStateNodeBase*>& StatesNamed(UEdGraph* Machine, const FString& Name);
	/** The state nodes whose state name reads as Name does in a graph address, in node order. */
	const TArray<UAnimStateNodeBase*>& StatesAddressedAs(UEdGraph* Machine, const FString& Name);
	/** The transitions whose end states read as the given ones' do in an address ("?" for a missing end), in node order. */
	const TArray<UAnimStateTransitionNode*>& TransitionsBetween(UEdGraph* Machine, const FString& From, const FString& To);
	/** Records the node an operation has just added to the machine, once its name and links are set. */
	void Added(UEdGraph* Machine, UAnimStateNodeBase* Node);
	/** Records the node an operation is about to remove from the machine, while its name and links still stand. */
	void Removing(UEdGraph* Machine, UAnimStateNodeBase* Node);
	/** Takes out the node an operation is about to rename, and its transitions from under the ends they are indexed by. */
	void Renaming(UEdGraph* Machine, UAnimStateNodeBase* Node);
	/** Puts the renamed node back under the name it now has, and its transitions under its new name as their end, at their places in node order. */
	void Renamed(UEdGraph* Machine, UAnimStateNodeBase* Node);
	/** Forgets the machine: it changed in a way the index does not follow. */
	void Reset();

private:
	bool IsWhole(const UEdGraph* Machine) const;
	void Refresh(UEdGraph* Machine);
	void Add(UAnimStateNodeBase* Node);
	void TakeOut(UAnimStateNodeBase* Node);
	/** The transition under the names of its two ends, as they read now. */
	void AddEnds(UAnimStateTransitionNode* Transition);
	void TakeOutEnds(UAnimStateTransitionNode* Transition);
	/** The transitions into and out of a state (none for a transition). */
	static TArray<UAnimStateTransitionNode*> TransitionsOf(UAnimStateNodeBase* Node);

	const UEdGraph* IndexedMachine = nullptr;
	int32 IndexedNodes = -1;
	/** Each indexed node's place in node order, so that a node put back after a rename lands where it was. */
	TMap<const UAnimStateNodeBase*, int32> Places;
	int32 NextPlace = 0;
	TMap<FString, TArray<UAnimStateNodeBase*>> ByName;
	TMap<FString, TArray<UAnimStateNodeBase*>> ByAddress;
	TMap<FString, TMap<FString, TArray<UAnimStateTransitionNode*>>> ByEnds;
};

/** The state machine one manage_state_machine request works on, and how its look-up went. */
struct FStateMachineRequest
{
	UAnimBlueprint* Blueprint = nullptr;
	/** The request's "state_machine" (or "graph") text. */
	FString MachineAddress;
	UAnimationStateMachineGraph* Machine = nullptr;
	/** The machine's address as results report it. */
	FString Address;
	bool bLookedUp = false;
	FString LookupErrorCode;
	FString LookupError;
	TArray<FString> LookupSuggestions;
	/** The current machine's nodes by name, for the length of the request. */
	FStateMachineIndex Index;
	/**
	 * The Blueprint's member names for the machine adds' checks, made at the first and told of each
	 * top-level machine added after it. The other operations change states, which are no members.
	 */
	TOptional<SorvanixMemberNames::FIndex> MemberNames;
};

/** One operation of the batch: its keys and its result record. */
struct FStateMachineOp
{
	FStateMachineRequest& Request;
	const FJsonObject& Keys;
	FJsonObject& Record;

	/** Starts the success record. Returns true. */
	bool Succeed();
	/** The failure record: "success" false, "error_code", "error" and, when given, "suggestions". Returns false. */
	bool Fail(const FString& Code, const FString& Message, const TArray<FString>& Suggestions = {});
	/** The key as non-empty text; false when absent, not text or empty. */
	bool GetText(const TCHAR* Key, FString& Out) const;
};

namespace SorvanixStateMachine
{
	/** The current machine's first state node (state, conduit, alias or transition) whose state name equals Name, letter case ignored; null when none. */
	UAnimStateNodeBase* FindStateNodeByName(FStateMachineRequest& Request, const FString& Name);
	/** Every transition of the machine graph, in node order. */
	TArray<UAnimStateTransitionNode*> GetTransitions(UEdGraph* Machine);

	bool AddTransition(FStateMachineOp& Op);
	bool SetTransitionProperties(FStateMachineOp& Op);
	bool DeleteTransition(FStateMachineOp& Op);
}
