#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class UAnimBlueprint;
class UAnimStateNodeBase;
class UAnimStateTransitionNode;
class UAnimationStateMachineGraph;
class UEdGraph;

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
	/** The first state node (state, conduit, alias or transition) whose state name equals Name, letter case ignored; null when none. */
	UAnimStateNodeBase* FindStateNodeByName(UEdGraph* Machine, const FString& Name);
	/** Every transition of the machine graph, in node order. */
	TArray<UAnimStateTransitionNode*> GetTransitions(UEdGraph* Machine);

	bool AddTransition(FStateMachineOp& Op);
	bool SetTransitionProperties(FStateMachineOp& Op);
	bool DeleteTransition(FStateMachineOp& Op);
}
