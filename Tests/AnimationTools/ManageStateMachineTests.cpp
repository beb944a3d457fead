// The state-machine tool on new and copied Animation Blueprints: machines, states, conduits,
// aliases and transitions in batches, the addresses it writes, undo, and the request checks.

#include "AnimToolsTestWorld.h"

#include "AnimStateNodes.h"
#include "AnimationGraph.h"
#include "AnimationGraphSchema.h"
#include "AnimationStateMachineGraph.h"
#include "Animation/AnimBlueprint.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanTestBlueprintEvents.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

using namespace AnimToolsTest;

namespace
{
	// Eleven operations run as one batch: the machine add comes first and the later operations act
	// on that machine, since the request names none. The second "Idle" and the lowercase "idle"
	// are refused because state names clash in any letter case. That leaves 9 successes and 2
	// failures, at operation indexes 4 and 5. The first transition's "idle" still finds Idle.
	const TCHAR* const LocomotionBatch = TEXT(R"([{"action":"add_state_machine","name":"Locomotion"},)"
		R"({"action":"add_state","name":"Idle"},{"action":"add_state","name":"Walk"},{"action":"add_state","name":"Run"},)"
		R"({"action":"add_state","name":"Idle"},{"action":"add_state","name":"idle"},)"
		R"({"action":"set_entry_state","state":"Idle"},)"
		R"({"action":"add_transition","from":"idle","to":"Walk","crossfade_duration":0.3,"priority_order":2},)"
		R"({"action":"add_transition","from":"Walk","to":"Run","automatic_rule":true},)"
		R"({"action":"add_transition","from":"Run","to":"Idle"},{"action":"get"}])");

	// Writes the JSON in condensed form, so two reads of the same machine compare equal as plain
	// strings. ToSharedRef requires Object to be non-null.
	FString ToText(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	// Runs a lone "get" on Machine and returns its result as text. Callers compare these snapshots
	// before and after an operation to prove that nothing in the machine changed.
	FString Get(UAnimBlueprint* Blueprint, const TCHAR* Machine = TEXT("AnimGraph/Locomotion"))
	{
		return ToText(Result(MachineOps(Blueprint, Machine, TEXT(R"([{"action":"get"}])"))));
	}

	/** A new Animation Blueprint holding the Locomotion machine of LocomotionBatch. */
	UAnimBlueprint* MakeLocomotion()
	{
		// Every test that starts from MakeLocomotion sees the states Idle, Walk and Run, entry
		// Idle, and the transitions Idle->Walk (priority 2), Walk->Run (automatic rule) and
		// Run->Idle.
		UAnimBlueprint* Blueprint = MakeAnimBlueprint();
		const FReply Reply = MachineOps(Blueprint, FString(), LocomotionBatch);
		// Stops the run unless exactly the two duplicate-name operations failed, so later
		// expectations never rest on a half-built machine.
		check(DataNumber(Reply, TEXT("operations_failed")) == 2);
		// Clears the undo history so that undo-depth checks in the calling test count only that
		// test's own requests.
		GEditor->ResetTransaction(FText::GetEmpty());
		return Blueprint;
	}

	// One refused operation: Operation is a single JSON object, and ExpectFailures wraps it in
	// brackets to send it as a one-item batch. Code and Error are the exact error_code and error
	// text the result must carry.
	struct FFailureCase
	{
		FString Operation;
		const TCHAR* Code;
		FString Error;
	};

	// Sends each case alone and requires the following: HTTP 200 (the request itself is accepted),
	// exactly one failed operation, the expected code and text, an unchanged machine reading, and
	// no undo entry. Before is read once, so every case must leave the machine exactly as it found
	// it. The undo check also needs the caller to have reset transactions beforehand.
	template <int32 N>
	void ExpectFailures(UAnimBlueprint* Blueprint, const TCHAR* Machine, const FFailureCase (&Cases)[N])
	{
		const FString Before = Get(Blueprint, Machine);
		for (const FFailureCase& Case : Cases)
		{
			// Tags any failed expectation with the operation's JSON, so a report names the case
			// that broke.
			SCOPED_TRACE(TCHAR_TO_UTF8(*Case.Operation));
			const FReply Reply = MachineOps(Blueprint, Machine, FString::Printf(TEXT("[%s]"), *Case.Operation));
			ASSERT_EQ(Reply.Status, 200);
			EXPECT_EQ(DataNumber(Reply, TEXT("operations_failed")), 1);
			EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error_code")), Case.Code);
			EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error")), Case.Error);
			EXPECT_TEXT_EQ(Get(Blueprint, Machine), Before);
			EXPECT_EQ(GetUndoDepth(), 0);
		}
	}
}

// Operation indexes in the reply: 0 adds the machine, 1 to 3 add the states, 4 and 5 are the
// refused duplicates, 6 sets the entry, 7 to 9 add the transitions and 10 reads the machine.
TEST(ManageStateMachine, LocomotionMachineBuiltInOneBatch)
{
	UAnimBlueprint* Blueprint = MakeAnimBlueprint();
	const FReply Reply = MachineOps(Blueprint, FString(), LocomotionBatch);
	ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 9);
	EXPECT_EQ(DataNumber(Reply, TEXT("operations_failed")), 2);
	EXPECT_TEXT_EQ(Text(Reply.Data(), TEXT("state_machine")), TEXT("AnimGraph/Locomotion"));
	EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("graph_address")), TEXT("AnimGraph/Locomotion"));
	// A state's graph_address is the machine address plus the state name.
	EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("graph_address")), TEXT("AnimGraph/Locomotion/Idle"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 4), TEXT("error_code")), TEXT("STATE_EXISTS"));
	// The stored state is "Idle", but the error names the spelling the request used.
	EXPECT_TEXT_EQ(Text(Result(Reply, 5), TEXT("error")), TEXT("A state/conduit/alias named 'idle' already exists in this state machine"));
	const TSharedPtr<FJsonObject> IdleWalk = Result(Reply, 7);
	// "from" echoes the request's own spelling ("idle"), while the rule graph address uses the
	// stored name "Idle".
	EXPECT_TEXT_EQ(Text(IdleWalk, TEXT("from")), TEXT("idle"));
	EXPECT_TEXT_EQ(Text(IdleWalk, TEXT("rule_graph_address")), TEXT("AnimGraph/Locomotion/Idle->Walk"));
	// properties_applied lists the applied keys in the order the request gave them, joined by ",
	// ".
	EXPECT_TEXT_EQ(Text(IdleWalk, TEXT("properties_applied")), TEXT("crossfade_duration=0.3, priority_order=2"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 8), TEXT("properties_applied")), TEXT("automatic_rule=true"));
	// Operation 9 set no properties, so its result carries no properties_applied field at all.
	EXPECT_FALSE(Result(Reply, 9)->HasField(TEXT("properties_applied")));
	EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compile_success")));
	// A successful compile may still emit warnings or notes; only messages with error severity are
	// refused here.
	for (const TSharedPtr<FJsonValue>& Message : Reply.Data()->GetArrayField(TEXT("compile_messages")))
	{
		EXPECT_TEXT_NE(Text(Message->AsObject(), TEXT("severity")), TEXT("error"));
	}
	// The transition result's graph_address and its rule_graph_address must reach the same rule
	// graph. The bare machine name "Locomotion" must also resolve without the "AnimGraph/" prefix.
	UEdGraph* RuleGraph = SorvanixUtils::FindGraph(Blueprint, Text(IdleWalk, TEXT("graph_address")));
	ASSERT_NE(RuleGraph, nullptr);
	EXPECT_EQ(SorvanixUtils::FindGraph(Blueprint, TEXT("AnimGraph/Locomotion/Idle->Walk")), RuleGraph);
	for (const TCHAR* Address : {TEXT("AnimGraph/Locomotion/Idle"), TEXT("AnimGraph/Locomotion/Walk"), TEXT("Locomotion")})
	{
		EXPECT_NE(SorvanixUtils::FindGraph(Blueprint, Address), nullptr) << TCHAR_TO_UTF8(Address);
	}
	const TSharedPtr<FJsonObject> Read = Result(Reply, 10);
	EXPECT_TEXT_EQ(Text(Read, TEXT("entry_state")), TEXT("Idle"));
	// The refused duplicates added nothing, so the machine holds three states.
	EXPECT_EQ(Read->GetArrayField(TEXT("states")).Num(), 3);
	const TArray<TSharedPtr<FJsonValue>> Transitions = Read->GetArrayField(TEXT("transitions"));
	ASSERT_EQ(Transitions.Num(), 3);
	// The read lists transitions in the order they were added, so Idle->Walk comes first and
	// Walk->Run second.
	EXPECT_TEXT_EQ(Text(Transitions[0]->AsObject(), TEXT("rule_graph")), TEXT("AnimGraph/Locomotion/Idle->Walk"));
	EXPECT_EQ(Number(Transitions[0]->AsObject(), TEXT("priority_order")), 2);
	EXPECT_TRUE(Transitions[1]->AsObject()->GetBoolField(TEXT("automatic_rule")));
	// The whole batch, with its changes, leaves the package undirtied and adds exactly one undo
	// entry.
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
	EXPECT_EQ(GetUndoDepth(), 1);
}

// Every state is a graph whose naming changes the Blueprint's structure; the batch refreshes the
// Blueprint and compiles it once, at its end, whatever the number of states.
TEST(ManageStateMachine, ABatchRefreshesAndCompilesOnce)
{
	UAnimBlueprint* Blueprint = MakeAnimBlueprint();
	// The counter records each refresh and compile event the Blueprint raises while the batch
	// runs.
	FSorvanBlueprintEventCounter Counter(Blueprint);
	const FReply Reply = MachineOps(Blueprint, FString(), LocomotionBatch);
	ASSERT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 9) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_EQ(Counter.Refreshes, 1);
	EXPECT_EQ(Counter.Compiles, 1);
	EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compile_success")));
}

// Operation indexes: 0 renames Walk, 1 recases Idle, 2 is the refused rename, 3 deletes Run, 4
// adds the conduit, 5 sets the entry state and 6 reads the machine.
TEST(ManageStateMachine, RenameAndDeleteStateCarryTheirTransitions)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	const FReply Reply = MachineOps(Blueprint, TEXT("Locomotion"), TEXT(R"([{"action":"rename_state","state":"Walk","new_name":"Walking"},)"
		R"({"action":"rename_state","state":"Idle","new_name":"idle"},{"action":"rename_state","state":"Walking","new_name":"Idle"},)"
		R"({"action":"delete_state","state":"run"},{"action":"add_conduit","name":"Branch"},{"action":"set_entry_state","state":"Branch"},{"action":"get"}])"));
	// Only operation 2 fails: renaming Idle to "idle" is a change of case on the same state and is
	// allowed, but "Walking" cannot take "Idle" while "idle" exists.
	EXPECT_EQ(DataNumber(Reply, TEXT("operations_failed")), 1) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TEXT_EQ(Text(Reply.Data(), TEXT("state_machine")), TEXT("AnimGraph/Locomotion"));
	EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("graph_address")), TEXT("AnimGraph/Locomotion/Walking"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 2), TEXT("error")), TEXT("A state named 'Idle' already exists"));
	// "run" finds Run in any letter case, and deleted_state reports the stored spelling. Run's two
	// transitions, Walking->Run and Run->idle, go with it.
	EXPECT_TEXT_EQ(Text(Result(Reply, 3), TEXT("deleted_state")), TEXT("Run"));
	EXPECT_EQ(Number(Result(Reply, 3), TEXT("removed_transitions")), 2);
	EXPECT_NE(SorvanixUtils::FindGraph(Blueprint, TEXT("AnimGraph/Locomotion/Walking")), nullptr);
	// A renamed or deleted state's old address no longer resolves.
	EXPECT_EQ(SorvanixUtils::FindGraph(Blueprint, TEXT("AnimGraph/Locomotion/Walk")), nullptr);
	EXPECT_EQ(SorvanixUtils::FindGraph(Blueprint, TEXT("AnimGraph/Locomotion/Run")), nullptr);
	const TSharedPtr<FJsonObject> Read = Result(Reply, 6);
	EXPECT_TEXT_EQ(Text(Read, TEXT("entry_state")), TEXT("Branch"));
	const TArray<TSharedPtr<FJsonValue>> Transitions = Read->GetArrayField(TEXT("transitions"));
	ASSERT_EQ(Transitions.Num(), 1);
	// The one remaining transition is Idle->Walk, now read under both of its new end names.
	EXPECT_TEXT_EQ(Text(Transitions[0]->AsObject(), TEXT("rule_graph")), TEXT("AnimGraph/Locomotion/idle->Walking"));
	UAnimationStateMachineGraph* Machine = Cast<UAnimationStateMachineGraph>(SorvanixUtils::FindGraph(Blueprint, TEXT("Locomotion")));
	// Moving the entry to Branch replaces the entry pin's link instead of adding a second one.
	EXPECT_EQ(SorvanixUtils::GetStateEntryOutputPin(Machine->EntryNode)->LinkedTo.Num(), 1);
}

// A renamed state's transitions, into it and out of it, are found by its new name at either end in
// the rest of the batch, and no longer by the old one; renamed back, by the old one again.
TEST(ManageStateMachine, ARenamedStatesTransitionsFollowItsNameAtBothEnds)
{
	// Operation indexes: 0 renames, 1 and 2 set properties by the new name, 3 and 4 try the old
	// name, 5 adds a second Stride->Run, 6 renames back, 7 deletes the second Walk->Run, 8 tries
	// the old name again and 9 reads the machine.
	UAnimBlueprint* Blueprint = MakeLocomotion();
	const FReply Reply = MachineOps(Blueprint, TEXT("Locomotion"), TEXT(R"([{"action":"rename_state","state":"Walk","new_name":"Stride"},)"
		R"({"action":"set_transition_properties","from":"Idle","to":"stride","priority_order":3},{"action":"set_transition_properties","from":"Stride","to":"Run","priority_order":4},)"
		R"({"action":"set_transition_properties","from":"Idle","to":"Walk","priority_order":5},{"action":"set_transition_properties","from":"Walk","to":"Run","priority_order":5},)"
		R"({"action":"add_transition","from":"Stride","to":"Run"},{"action":"rename_state","state":"Stride","new_name":"Walk"},)"
		R"({"action":"delete_transition","from":"Walk","to":"Run","index":1},{"action":"delete_transition","from":"Stride","to":"Run"},{"action":"get"}])"));
	ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
	// Each entry pairs an operation index with one result key and the text that key must hold.
	const struct
	{
		int32 Operation;
		const TCHAR* Key;
		const TCHAR* Value;
	} Expected[] = {
		{3, TEXT("error_code"), TEXT("TRANSITION_NOT_FOUND")},
		{4, TEXT("error_code"), TEXT("TRANSITION_NOT_FOUND")},
		{5, TEXT("rule_graph_address"), TEXT("AnimGraph/Locomotion/Stride->Run#2")},
		{6, TEXT("graph_address"), TEXT("AnimGraph/Locomotion/Walk")},
		{8, TEXT("error_code"), TEXT("TRANSITION_NOT_FOUND")},
	};
	for (const auto& Case : Expected)
	{
		EXPECT_TEXT_EQ(Text(Result(Reply, Case.Operation), Case.Key), Case.Value) << "operation " << Case.Operation;
	}
	// Operations 3, 4 and 8 are the three failures, all caused by an end named by a name no longer
	// in use.
	EXPECT_EQ(DataNumber(Reply, TEXT("operations_failed")), 3) << TCHAR_TO_UTF8(*Reply.Body);
	TArray<FString> Rules;
	for (const TSharedPtr<FJsonValue>& Transition : Result(Reply, 9)->GetArrayField(TEXT("transitions")))
	{
		Rules.Add(FString::Printf(TEXT("%s %d"), *Text(Transition->AsObject(), TEXT("rule_graph")), int32(Number(Transition->AsObject(), TEXT("priority_order")))));
	}
	// "index":1 picks the second of the two Walk->Run transitions, so indexes start at zero. The
	// first one keeps priority 4, and the one left is unnumbered again. Run->Idle still shows
	// priority 1, a value this batch never set.
	EXPECT_TEXT_EQ(FString::Join(Rules, TEXT(" | ")), TEXT("AnimGraph/Locomotion/Idle->Walk 3 | AnimGraph/Locomotion/Walk->Run 4 | AnimGraph/Locomotion/Run->Idle 1"));
}

// A batch's later operations no longer find what its deletions took: a deleted state's name and the
// ends of its transitions are free again, and a deleted transition no longer counts between its ends.
TEST(ManageStateMachine, ABatchForgetsWhatItsDeletionsTook)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	// Operation indexes: 0 deletes Walk, 1 renames the deleted state, 2 adds a new Walk, 3 and 4
	// add transitions to it, 5 and 6 delete Run->Idle twice and 7 reads the machine.
	const FReply Reply = MachineOps(Blueprint, TEXT("Locomotion"), TEXT(R"([{"action":"delete_state","state":"walk"},{"action":"rename_state","state":"Walk","new_name":"Gone"},)"
		R"({"action":"add_state","name":"Walk"},{"action":"add_transition","from":"Idle","to":"Walk"},{"action":"add_transition","from":"Walk","to":"Run"},)"
		R"({"action":"delete_transition","from":"Run","to":"Idle"},{"action":"delete_transition","from":"Run","to":"Idle"},{"action":"get"}])"));
	EXPECT_EQ(DataNumber(Reply, TEXT("operations_failed")), 2) << TCHAR_TO_UTF8(*Reply.Body);
	// Deleting "walk" removes Walk and both of its transitions, Idle->Walk and Walk->Run.
	EXPECT_EQ(Number(Result(Reply), TEXT("removed_transitions")), 2);
	EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("error_code")), TEXT("STATE_NOT_FOUND"));
	// The new transitions are the only ones between their ends, so their addresses carry no
	// #number.
	EXPECT_TEXT_EQ(Text(Result(Reply, 3), TEXT("rule_graph_address")), TEXT("AnimGraph/Locomotion/Idle->Walk"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 4), TEXT("rule_graph_address")), TEXT("AnimGraph/Locomotion/Walk->Run"));
	EXPECT_TRUE(Result(Reply, 5)->GetBoolField(TEXT("success"))) << TCHAR_TO_UTF8(*Reply.Body);
	// The second delete of Run->Idle finds nothing, because the first one already took it.
	EXPECT_TEXT_EQ(Text(Result(Reply, 6), TEXT("error_code")), TEXT("TRANSITION_NOT_FOUND"));
	TArray<FString> Rules;
	for (const TSharedPtr<FJsonValue>& Transition : Result(Reply, 7)->GetArrayField(TEXT("transitions")))
	{
		Rules.Add(Text(Transition->AsObject(), TEXT("rule_graph")));
	}
	EXPECT_TEXT_EQ(Rules, (TArray<FString>{TEXT("AnimGraph/Locomotion/Idle->Walk"), TEXT("AnimGraph/Locomotion/Walk->Run")}));
}

TEST(ManageStateMachine, TransitionPropertiesAndTheirLookUp)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	// Operation indexes: 0 adds a second Idle->Walk, 1 edits that second one by index, 2 edits the
	// first (no index means index 0), 3 edits Walk->Run, 4 edits Run->Idle with no properties and
	// 5 reads the machine.
	const FReply Reply = MachineOps(Blueprint, TEXT("AnimGraph/Locomotion"), TEXT(R"([{"action":"add_transition","from":"Idle","to":"Walk"},)"
		R"({"action":"set_transition_properties","from":"Idle","to":"Walk","index":1,"priority_order":2.9,"blend_mode":"EAlphaBlendOption::Cubic","bidirectional":true},)"
		R"({"action":"set_transition_properties","from":"Idle","to":"Walk","priority_order":-2.9,"blend_mode":"Sinusoidal","min_time_before_reentry":0.5,"disabled":"yes"},)"
		R"({"action":"set_transition_properties","from":"Walk","to":"Run","blend_mode":"Wobbly"},)"
		R"({"action":"set_transition_properties","from":"Run","to":"Idle"},{"action":"get"}])"));
	ASSERT_EQ(DataNumber(Reply, TEXT("operations_failed")), 0) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("rule_graph_address")), TEXT("AnimGraph/Locomotion/Idle->Walk#2"));
	// 2.9 is stored as 2. The blend mode is accepted with its enum type prefix, and the read later
	// shows it without the prefix.
	EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("properties_applied")), TEXT("priority_order=2, blend_mode=EAlphaBlendOption::Cubic, bidirectional=true"));
	// -2.9 becomes -2, so fractions are cut toward zero rather than rounded down.
	EXPECT_TEXT_EQ(Text(Result(Reply, 2), TEXT("properties_applied")), TEXT("priority_order=-2, blend_mode=Sinusoidal"));
	// Ignored properties do not fail the operation. Each is listed with its reason, while the
	// valid keys of the same operation still apply.
	EXPECT_TEXT_EQ(Text(Result(Reply, 2), TEXT("properties_ignored")), TEXT("disabled (not a boolean), min_time_before_reentry=unsupported (requires UE 5.7+)"));
	// When nothing applies, the field reads "(none)". An add_transition with no properties omits
	// the field instead.
	EXPECT_TEXT_EQ(Text(Result(Reply, 3), TEXT("properties_applied")), TEXT("(none)"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 3), TEXT("properties_ignored")), TEXT("blend_mode=Wobbly (no such blend mode)"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 4), TEXT("properties_applied")), TEXT("(none)"));
	// Reads follow creation order: the original Idle->Walk, Walk->Run, Run->Idle, then the second
	// Idle->Walk at index 3.
	const TArray<TSharedPtr<FJsonValue>> Transitions = Result(Reply, 5)->GetArrayField(TEXT("transitions"));
	ASSERT_EQ(Transitions.Num(), 4);
	EXPECT_TEXT_EQ(Text(Transitions[0]->AsObject(), TEXT("rule_graph")), TEXT("AnimGraph/Locomotion/Idle->Walk#1"));
	EXPECT_TEXT_EQ(Text(Transitions[0]->AsObject(), TEXT("blend_mode")), TEXT("Sinusoidal"));
	EXPECT_EQ(Number(Transitions[0]->AsObject(), TEXT("priority_order")), -2);
	EXPECT_TEXT_EQ(Text(Transitions[3]->AsObject(), TEXT("blend_mode")), TEXT("Cubic"));
	EXPECT_TRUE(Transitions[3]->AsObject()->GetBoolField(TEXT("bidirectional")));
	// Walk->Run keeps a blend mode this batch never set, because "Wobbly" was refused without
	// changing anything.
	EXPECT_TEXT_EQ(Text(Transitions[1]->AsObject(), TEXT("blend_mode")), TEXT("HermiteCubic"));

	// Twins: the unnumbered address is ambiguous, the numbered ones differ.
	TArray<FString> Candidates;
	// With two Idle->Walk transitions the unnumbered address matches both. FindGraph then returns
	// null and fills Candidates with the numbered names.
	EXPECT_EQ(SorvanixUtils::FindGraph(Blueprint, TEXT("AnimGraph/Locomotion/Idle->Walk"), &Candidates), nullptr);
	EXPECT_TEXT_EQ(FString::Join(Candidates, TEXT(", ")), TEXT("Idle->Walk#1, Idle->Walk#2"));
	UEdGraph* First = SorvanixUtils::FindGraph(Blueprint, TEXT("AnimGraph/Locomotion/Idle->Walk#1"));
	// Address lookup ignores letter case and blanks around the arrow, as long as the #number is
	// kept.
	UEdGraph* Second = SorvanixUtils::FindGraph(Blueprint, TEXT("AnimGraph/Locomotion/idle -> WALK#2"));
	ASSERT_NE(First, nullptr);
	ASSERT_NE(Second, nullptr);
	EXPECT_NE(First, Second);
	// No address ending in @blend resolves before a custom blend graph exists.
	EXPECT_EQ(SorvanixUtils::FindGraph(Blueprint, TEXT("AnimGraph/Locomotion/Idle->Walk@blend")), nullptr);
	// A rule graph's outer is its transition node, and this gives the node for the second
	// Idle->Walk.
	UAnimStateTransitionNode* Newer = Cast<UAnimStateTransitionNode>(Second->GetOuter());
	ASSERT_NE(Newer, nullptr);
	// Creates the node's custom blend graph directly, outside the tool, so the read below must
	// find it by itself.
	Newer->CreateCustomTransitionGraph();
	const FString Read = Get(Blueprint);
	EXPECT_TRUE(Read.Contains(TEXT("\"custom_blend_graph\":\"AnimGraph/Locomotion/Idle->Walk#2@blend\""))) << TCHAR_TO_UTF8(*Read);
	EXPECT_EQ(SorvanixUtils::FindGraph(Blueprint, TEXT("AnimGraph/Locomotion/Idle->Walk#2@blend")), Newer->CustomTransitionGraph);

	// The failure texts show these rules: the index is checked against the number found between
	// the ends, with 0 when none was given. A "transition" name is looked up before from/to. The
	// action name matches in any letter case and is echoed as written. A transition node's name is
	// not a state an endpoint can name. A priority of 1e20 is out of range, and a negative
	// crossfade duration is refused.
	const FFailureCase Cases[] = {
		{TEXT(R"({"action":"set_transition_properties","from":"Idle","to":"Walk","index":2})"), TEXT("TRANSITION_NOT_FOUND"), TEXT("No transition Idle -> Walk at index 2 (found 2)")},
		{TEXT(R"({"action":"delete_transition","from":"Idle","to":"Walk","index":-1})"), TEXT("TRANSITION_NOT_FOUND"), TEXT("No transition Idle -> Walk at index -1 (found 2)")},
		{TEXT(R"({"action":"set_transition_properties","from":"Walk","to":"Idle"})"), TEXT("TRANSITION_NOT_FOUND"), TEXT("No transition Walk -> Idle at index 0 (found 0)")},
		{TEXT(R"({"action":"delete_transition","transition":"Nope","from":"Idle","to":"Walk"})"), TEXT("TRANSITION_NOT_FOUND"), TEXT("No transition node named 'Nope'")},
		{TEXT(R"({"action":"Delete_Transition","from":"Idle"})"), TEXT("MISSING_FIELD"), TEXT("Delete_Transition needs either 'transition' or both 'from' and 'to'")},
		{TEXT(R"({"action":"add_transition","from":"Nope","to":"AlsoNope"})"), TEXT("STATE_NOT_FOUND"), TEXT("Transition endpoint(s) not found: from 'Nope' to 'AlsoNope'")},
		{TEXT(R"({"action":"add_transition","from":"Nope","to":"Idle"})"), TEXT("STATE_NOT_FOUND"), TEXT("Transition endpoint(s) not found: from 'Nope' ")},
		{TEXT(R"({"action":"add_transition","from":"Idle","to":"Nope"})"), TEXT("STATE_NOT_FOUND"), TEXT("Transition endpoint(s) not found: to 'Nope'")},
		{FString::Printf(TEXT(R"({"action":"add_transition","from":"Idle","to":"%s"})"), *Newer->GetStateName()), TEXT("STATE_NOT_FOUND"),
			FString::Printf(TEXT("Transition endpoint(s) not found: to '%s'"), *Newer->GetStateName())},
		{TEXT(R"({"action":"add_transition","from":"Idle","to":"Run","priority_order":1e20})"), TEXT("INVALID_VALUE"), TEXT("'priority_order' must be a finite number within its range")},
		{TEXT(R"({"action":"add_transition","from":"Idle","to":"Run","crossfade_duration":-1})"), TEXT("INVALID_VALUE"), TEXT("'crossfade_duration' must be a finite number within its range")},
		{TEXT(R"({"action":"add_transition","to":"Run"})"), TEXT("MISSING_FIELD"), TEXT("'from' and 'to' are required for add_transition")},
	};
	// Clears the undo entries of the earlier requests so ExpectFailures' zero-depth check sees
	// only its own cases.
	GEditor->ResetTransaction(FText::GetEmpty());
	ExpectFailures(Blueprint, TEXT("AnimGraph/Locomotion"), Cases);
	// Every number form that is not a finite number in range is refused with its key named, never read as 0.
	const TCHAR* const BadNumbers[] = {TEXT("1e39"), TEXT("\"1e39\""), TEXT("\"1e999\""), TEXT("1e999"), TEXT("\"inf\""), TEXT("\"abc\""), TEXT("true"), TEXT("null"), TEXT("[1]")};
	for (const TCHAR* Key : {TEXT("crossfade_duration"), TEXT("priority_order"), TEXT("automatic_rule_trigger_time"), TEXT("index")})
	{
		for (const TCHAR* Number : BadNumbers)
		{
			// Each key and value pair runs as its own one-case list, so a failure names the exact
			// pair through the scoped trace.
			const FFailureCase NumberCase[] = {{FString::Printf(TEXT(R"({"action":"set_transition_properties","from":"Idle","to":"Walk","%s":%s})"), Key, Number),
				TEXT("INVALID_VALUE"), FString::Printf(TEXT("'%s' must be a finite number within its range"), Key)}};
			ExpectFailures(Blueprint, TEXT("AnimGraph/Locomotion"), NumberCase);
		}
	}

	// Deletes by the transition node's object name alone. The read then shows three transitions,
	// and the three states stay untouched.
	const FReply Deleted = MachineOps(Blueprint, TEXT("Locomotion"), FString::Printf(TEXT(R"([{"action":"delete_transition","transition":"%s"},{"action":"get"}])"), *Newer->GetName()));
	EXPECT_TEXT_EQ(Text(Result(Deleted), TEXT("deleted_transition")), Newer->GetName());
	EXPECT_EQ(Result(Deleted, 1)->GetArrayField(TEXT("transitions")).Num(), 3);
	EXPECT_EQ(Result(Deleted, 1)->GetArrayField(TEXT("states")).Num(), 3);
}

TEST(ManageStateMachine, StateFailuresAndUnreachableNames)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	const FFailureCase Cases[] = {
		{TEXT(R"({"action":"add_state"})"), TEXT("MISSING_FIELD"), TEXT("'name' is required for add_state")},
		{TEXT(R"({"action":"add_state","name":"  "})"), TEXT("INVALID_NAME"), TEXT("'  ' cannot be used as a name: a graph address could not reach it")},
		{TEXT(R"({"action":"add_conduit","name":"A/B"})"), TEXT("INVALID_NAME"), TEXT("'A/B' cannot be used as a name: a graph address could not reach it")},
		{TEXT(R"({"action":"add_state","name":"A->B"})"), TEXT("INVALID_NAME"), TEXT("'A->B' cannot be used as a name: a graph address could not reach it")},
		{TEXT(R"({"action":"add_state_alias","name":"Any@blend"})"), TEXT("INVALID_NAME"), TEXT("'Any@blend' cannot be used as a name: a graph address could not reach it")},
		{TEXT(R"({"action":"add_state","name":"Step #2"})"), TEXT("INVALID_NAME"), TEXT("'Step #2' cannot be used as a name: a graph address could not reach it")},
		{TEXT(R"({"action":"add_state","name":"Tab\there"})"), TEXT("INVALID_NAME"), TEXT("'Tab\\u0009here' cannot be used as a name: a graph address could not reach it")},
		{TEXT(R"({"action":"add_state_machine","name":"In/ner"})"), TEXT("INVALID_NAME"), TEXT("'In/ner' cannot be used as a name: a graph address could not reach it")},
		{TEXT(R"({"action":"rename_state","state":"Idle","new_name":"Id/le"})"), TEXT("INVALID_NAME"), TEXT("'Id/le' cannot be used as a name: a graph address could not reach it")},
		{TEXT(R"({"action":"rename_state","state":"Idle"})"), TEXT("MISSING_FIELD"), TEXT("'state' and 'new_name' are required for rename_state")},
		{TEXT(R"({"action":"set_entry_state","state":"Nope"})"), TEXT("STATE_NOT_FOUND"), TEXT("State not found: 'Nope'")},
		{TEXT(R"({"action":"delete_state"})"), TEXT("MISSING_FIELD"), TEXT("'state' is required for delete_state")},
		{TEXT(R"({"action":"add_state_machine","name":"Inner"})"), TEXT("GRAPH_NOT_FOUND"), TEXT("Host anim graph not found or not an anim graph: 'AnimGraph/Locomotion'")},
		{TEXT(R"({"action":"bogus"})"), TEXT("UNKNOWN_ACTION"), TEXT("Unknown action: bogus")},
		{TEXT(R"({"state":"Idle"})"), TEXT("MISSING_FIELD"), TEXT("'action' field is required")},
	};
	ExpectFailures(Blueprint, TEXT("AnimGraph/Locomotion"), Cases);
}

// Addresses read blanks and "_" alike, so a name that reads like another state's would shadow it.
TEST(ManageStateMachine, NamesWhoseAddressesCollideAreRefused)
{
	// "Run Fast" is added and its undo entry is cleared, so the failing cases below start at undo
	// depth zero.
	UAnimBlueprint* Blueprint = MakeLocomotion();
	const FReply Added = MachineOps(Blueprint, TEXT("AnimGraph/Locomotion"), TEXT(R"([{"action":"add_state","name":"Run Fast"}])"));
	ASSERT_TRUE(Result(Added)->GetBoolField(TEXT("success"))) << TCHAR_TO_UTF8(*Added.Body);
	GEditor->ResetTransaction(FText::GetEmpty());
	// An address reads "_" like a blank and ignores letter case, so each of these spellings would
	// reach "Run Fast".
	const FFailureCase Cases[] = {
		{TEXT(R"({"action":"add_state","name":"Run_Fast"})"), TEXT("INVALID_NAME"), TEXT("'Run_Fast' would have the same address as the existing state 'Run Fast'")},
		{TEXT(R"({"action":"add_conduit","name":"run_fast"})"), TEXT("INVALID_NAME"), TEXT("'run_fast' would have the same address as the existing state 'Run Fast'")},
		{TEXT(R"({"action":"rename_state","state":"Walk","new_name":"RUN_FAST"})"), TEXT("INVALID_NAME"), TEXT("'RUN_FAST' would have the same address as the existing state 'Run Fast'")},
	};
	ExpectFailures(Blueprint, TEXT("AnimGraph/Locomotion"), Cases);
	// Renaming a state to another spelling of its own name stays possible.
	const FReply Renamed = MachineOps(Blueprint, TEXT("AnimGraph/Locomotion"), TEXT(R"([{"action":"rename_state","state":"Run Fast","new_name":"Run_Fast"}])"));
	EXPECT_TRUE(Result(Renamed)->GetBoolField(TEXT("success"))) << TCHAR_TO_UTF8(*Renamed.Body);
}

// A state machine takes no name a machine beside it or another member of the Blueprint holds, in
// any letter case (as states already do within their machine): every later call naming either could
// no longer tell them apart. Machines inside different states may share a name.
TEST(ManageStateMachine, MachineNamesClashWithNoMachineOrMemberInAnyLetterCase)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	const FReply Added = MachineOps(Blueprint, FString(), TEXT(R"([{"action":"add_state_machine","name":"Loco"}])"));
	ASSERT_TRUE(Result(Added)->GetBoolField(TEXT("success"))) << TCHAR_TO_UTF8(*Added.Body);
	GEditor->ResetTransaction(FText::GetEmpty());
	// "state_machine" inside an operation names the host graph and overrides the request's
	// machine. A new machine's name is compared in any letter case against the existing machines
	// and against the animation graph itself.
	const FFailureCase Cases[] = {
		{TEXT(R"({"action":"add_state_machine","name":"loco","state_machine":"AnimGraph"})"), TEXT("INVALID_NAME"), TEXT("Invalid name 'loco': the Blueprint already has the state machine 'Loco'")},
		{TEXT(R"({"action":"add_state_machine","name":"Loco","state_machine":"AnimGraph"})"), TEXT("INVALID_NAME"), TEXT("Invalid name 'Loco': the Blueprint already has the state machine 'Loco'")},
		{TEXT(R"({"action":"add_state_machine","name":"LOCOMOTION","state_machine":"AnimGraph"})"), TEXT("INVALID_NAME"), TEXT("Invalid name 'LOCOMOTION': the Blueprint already has the state machine 'Locomotion'")},
		{TEXT(R"({"action":"add_state_machine","name":"animgraph","state_machine":"AnimGraph"})"), TEXT("INVALID_NAME"), TEXT("Invalid name 'animgraph': the Blueprint already has the animation graph 'AnimGraph'")},
	};
	ExpectFailures(Blueprint, TEXT("AnimGraph/Locomotion"), Cases);
	// A top-level machine can be addressed later by its bare name.
	const FReply Later = MachineOps(Blueprint, TEXT("Loco"), TEXT(R"([{"action":"add_state","name":"Idle"}])"));
	EXPECT_TRUE(Result(Later)->GetBoolField(TEXT("success"))) << TCHAR_TO_UTF8(*Later.Body);
}

// A machine's address starts at the animation graph it lies under; one added to another animation
// graph of the Blueprint (a layer) starts at that graph's name.
TEST(ManageStateMachine, AddedMachinesAreAddressedFromTheGraphTheyLieIn)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	// Creates a second animation graph, "Layer". Adding it to FunctionGraphs makes it part of the
	// Blueprint where the tool can find it.
	UEdGraph* Layer = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Layer")), UAnimationGraph::StaticClass(), UAnimationGraphSchema::StaticClass());
	Blueprint->FunctionGraphs.Add(Layer);
	// Operation 1 names no machine and lands in Pose, the machine added just before it. Operation
	// 2 names no host and goes under AnimGraph. Operation 3 goes inside the Walk state's graph.
	const FReply Reply = MachineOps(Blueprint, FString(), TEXT(R"([{"action":"add_state_machine","name":"Pose","state_machine":"Layer"},{"action":"add_state","name":"Stand"},)"
		R"({"action":"add_state_machine","name":"Top"},{"action":"add_state_machine","name":"Deep","state_machine":"AnimGraph/Locomotion/Walk"}])"));
	const TCHAR* const Expected[] = {TEXT("Layer/Pose"), TEXT("Layer/Pose/Stand"), TEXT("AnimGraph/Top"), TEXT("AnimGraph/Locomotion/Walk/Deep")};
	for (int32 Index = 0; Index < UE_ARRAY_COUNT(Expected); ++Index)
	{
		EXPECT_TEXT_EQ(Text(Result(Reply, Index), TEXT("graph_address")), Expected[Index]) << TCHAR_TO_UTF8(*Reply.Body);
	}
}

TEST(ManageStateMachine, MachineLookUpFailuresRepeatForTheWholeRequest)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	// The request names no machine, so operations 0 and 1 fail on the machine lookup. Operation 1
	// reports that failure, not its unknown action. Once operation 2 adds Upper, the following
	// add_state lands in it. The bare 7 is not an object and is refused on its own. Result: 3
	// successes and 3 failures.
	const FReply Reply = MachineOps(Blueprint, FString(), TEXT(R"([{"action":"add_state","name":"A"},{"action":"bogus"},)"
		R"({"action":"add_state_machine","name":"Upper"},{"action":"add_state","name":"A"}, 7, {"action":"get"}])"));
	EXPECT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 3);
	EXPECT_EQ(DataNumber(Reply, TEXT("operations_failed")), 3);
	// The error names the graph the lookup fell back to and its class.
	EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error")), TEXT("Graph 'AnimGraph' is a AnimationGraph, not a state machine graph"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("error_code")), TEXT("NOT_A_STATE_MACHINE"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 3), TEXT("graph_address")), TEXT("AnimGraph/Upper/A"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 4), TEXT("error_code")), TEXT("BAD_OPERATION"));
	// The new machine's entry leads nowhere yet.
	EXPECT_FALSE(Result(Reply, 5)->HasField(TEXT("entry_state")));
	// The new machine's single state is A, even though no entry state is set yet.
	EXPECT_EQ(Result(Reply, 5)->GetArrayField(TEXT("states")).Num(), 1);

	// A machine placed in a state's graph gets the address that reaches it; twins of it make the bare name ambiguous.
	const FReply Nested = MachineOps(Blueprint, FString(), TEXT(R"([{"action":"add_state_machine","name":"Inner","state_machine":"AnimGraph/Locomotion/Idle"},)"
		R"({"action":"add_state","name":"A"},{"action":"add_state_machine","name":"Inner","state_machine":"AnimGraph/Locomotion/Walk"}])"));
	EXPECT_TEXT_EQ(Text(Result(Nested), TEXT("graph_address")), TEXT("AnimGraph/Locomotion/Idle/Inner"));
	EXPECT_TEXT_EQ(Text(Result(Nested, 1), TEXT("graph_address")), TEXT("AnimGraph/Locomotion/Idle/Inner/A"));
	EXPECT_NE(SorvanixUtils::FindGraph(Blueprint, Text(Result(Nested, 1), TEXT("graph_address"))), nullptr);
	// Two machines now answer to the bare name "Inner". The lookup refuses to pick one and
	// suggests both full paths.
	const FReply Ambiguous = MachineOps(Blueprint, TEXT("Inner"), TEXT(R"([{"action":"get"}])"));
	EXPECT_TEXT_EQ(Text(Result(Ambiguous), TEXT("error_code")), TEXT("GRAPH_NOT_FOUND"));
	const TArray<TSharedPtr<FJsonValue>> Suggestions = Result(Ambiguous)->GetArrayField(TEXT("suggestions"));
	ASSERT_EQ(Suggestions.Num(), 2);
	EXPECT_TEXT_EQ(Suggestions[0]->AsString(), TEXT("Ambiguous \u2014 address one by path: AnimGraph/Locomotion/Idle/Inner, AnimGraph/Locomotion/Walk/Inner"));
	// When the machine lookup fails, the reply carries no state_machine.
	EXPECT_FALSE(Ambiguous.Data()->HasField(TEXT("state_machine")));
}

TEST(ManageStateMachine, ReadsAloneNeitherCompileNorMarkNorSave)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	// A read alone, and a read together with a delete that finds nothing, change nothing. Both
	// must report a clean compile with no messages, leave the package undirtied and add no undo
	// entry.
	for (const TCHAR* Operations : {TEXT(R"([{"action":"get"}])"), TEXT(R"([{"action":"get"},{"action":"delete_state","state":"Nope"}])")})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Operations));
		const FReply Reply = MachineOps(Blueprint, TEXT("Locomotion"), Operations);
		EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compile_success")));
		EXPECT_EQ(Reply.Data()->GetArrayField(TEXT("compile_messages")).Num(), 0);
		EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
		EXPECT_EQ(GetUndoDepth(), 0);
	}
}

TEST(ManageStateMachine, UndoRemovesTheBatchStatesAndTransitions)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	const FString Before = Get(Blueprint);
	// Reads the same machine through the graph-describing tool as well, so undo is checked through
	// two separate readers.
	const FString DescribeBody = FString::Printf(TEXT(R"({"blueprint":"%s","graph":"AnimGraph/Locomotion"})"), *Blueprint->GetPathName());
	const FString DescribedBefore = DescribeGraph(DescribeBody).Body;
	// Operation indexes: 0 adds Jump, 1 adds the alias Any over Idle, 2 adds a transition from the
	// alias, 3 adds Jump->Idle and 4 deletes Walk.
	const FReply Reply = MachineOps(Blueprint, TEXT("Locomotion"), TEXT(R"([{"action":"add_state","name":"Jump"},{"action":"add_state_alias","name":"Any","aliased_states":["Idle"]},)"
		R"({"action":"add_transition","from":"Any","to":"Jump"},{"action":"add_transition","from":"Jump","to":"Idle"},{"action":"delete_state","state":"Walk"}])"));
	ASSERT_EQ(DataNumber(Reply, TEXT("operations_failed")), 0) << TCHAR_TO_UTF8(*Reply.Body);
	// The alias result has no graph_address, unlike the results for states and machines.
	EXPECT_FALSE(Result(Reply, 1)->HasField(TEXT("graph_address")));
	UEdGraph* Machine = SorvanixUtils::FindGraph(Blueprint, TEXT("AnimGraph/Locomotion"));
	const UAnimStateAliasNode* Alias = Cast<UAnimStateAliasNode>(SorvanixUtils::FindFirstNode<UAnimStateAliasNode>(Machine));
	ASSERT_NE(Alias, nullptr);
	ASSERT_EQ(Alias->GetAliasedStates().Num(), 1);
	EXPECT_TEXT_EQ((*Alias->GetAliasedStates().begin())->GetStateName(), TEXT("Idle"));
	EXPECT_TEXT_NE(Get(Blueprint), Before);
	EXPECT_TEXT_NE(DescribeGraph(DescribeBody).Body, DescribedBefore);
	// One undo reverts the whole batch, including the alias, both transitions and the deleted
	// Walk, and it must restore both readings exactly.
	ASSERT_TRUE(Undo());
	EXPECT_TEXT_EQ(Get(Blueprint), Before);
	EXPECT_TEXT_EQ(DescribeGraph(DescribeBody).Body, DescribedBefore);
}

TEST(ManageStateMachine, RequestFailuresCarryTheirStatusAndCode)
{
	struct FCase
	{
		const TCHAR* Body;
		int32 Status;
		const TCHAR* Code;
		const TCHAR* Message;
	};
	// These failures stop the whole request, so they come back as error replies with an HTTP
	// status rather than per-operation results. A JSON array is not an accepted body, and
	// "operations" must be an array, not an object.
	const FCase Cases[] = {
		{TEXT("[]"), 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON")},
		{TEXT(R"({"blueprint":"","operations":[{"action":"get"}]})"), 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string")},
		{TEXT(R"({"blueprint":"/Game/Nope/ABP_Nope","operations":[{"action":"get"}]})"), 404, TEXT("BLUEPRINT_NOT_FOUND"), TEXT("Blueprint not found: /Game/Nope/ABP_Nope")},
		{TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor","operations":[{"action":"get"}]})"), 400, TEXT("ANIM_BP_REQUIRED"),
			TEXT("manage_state_machine only applies to Animation Blueprints; '/Game/Blueprints/BP_DemoActor' is a Blueprint")},
		{TEXT(R"({"blueprint":"/Game/Characters/ABP_Character","operations":{}})"), 400, TEXT("MISSING_FIELD"), TEXT("'operations' must be a non-empty array")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Body));
		const FReply Reply = ManageStateMachine(Case.Body);
		EXPECT_EQ(Reply.Status, Case.Status);
		EXPECT_TEXT_EQ(Text(Reply.Error(), TEXT("error_code")), Case.Code);
		EXPECT_TEXT_EQ(Text(Reply.Error(), TEXT("message")), Case.Message);
	}
}

TEST(ManageStateMachine, TransitionsWhoseAddressesReadAlikeAreNumbered)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	// Operation indexes: 0 adds "Run Fast", 1 and 2 add two Idle->Run Fast transitions and 3 reads
	// the machine.
	const FReply Reply = MachineOps(Blueprint, TEXT("AnimGraph/Locomotion"), TEXT(R"([{"action":"add_state","name":"Run Fast"},)"
		R"({"action":"add_transition","from":"Idle","to":"Run Fast"},{"action":"add_transition","from":"Idle","to":"Run Fast"},{"action":"get"}])"));
	ASSERT_EQ(DataNumber(Reply, TEXT("operations_failed")), 0) << TCHAR_TO_UTF8(*Reply.Body);
	// Two transitions between the same two states would share one address without their numbers.
	const TArray<TSharedPtr<FJsonValue>> Transitions = Result(Reply, 3)->GetArrayField(TEXT("transitions"));
	// The read holds the three transitions built by MakeLocomotion followed by the two new ones,
	// at indexes 3 and 4.
	ASSERT_EQ(Transitions.Num(), 5);
	const TCHAR* const Expected[] = {TEXT("AnimGraph/Locomotion/Idle->Run Fast#1"), TEXT("AnimGraph/Locomotion/Idle->Run Fast#2")};
	for (int32 Index = 0; Index < 2; ++Index)
	{
		const FString Address = Text(Transitions[3 + Index]->AsObject(), TEXT("rule_graph"));
		EXPECT_TEXT_EQ(Address, Expected[Index]);
		UEdGraph* Graph = SorvanixUtils::FindGraph(Blueprint, Address);
		ASSERT_NE(Graph, nullptr) << TCHAR_TO_UTF8(*Address);
		// The numbered address must resolve, and its rule graph's outer must be the very node the
		// read names.
		EXPECT_TEXT_EQ(Graph->GetOuter()->GetName(), Text(Transitions[3 + Index]->AsObject(), TEXT("node")));
	}
}

// Later operations of one batch find what the earlier ones added, renamed and removed: names freed
// by a rename are free again, and transition numbers follow the ends' current names.
TEST(ManageStateMachine, OneBatchFindsWhatItsEarlierOperationsAddedRenamedAndRemoved)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	// Operation indexes: 0 adds Sprint, 1 and 2 add twin transitions, 3 renames Sprint, 4 reuses
	// "sprint", 5 adds a clashing case, 6 adds a third twin, 7 adds a clashing address, 8 deletes
	// twin 0, 9 adds another twin, 10 edits twin index 2, 11 deletes the new sprint, 12 targets it
	// and 13 reads the machine.
	const FReply Reply = MachineOps(Blueprint, TEXT("AnimGraph/Locomotion"), TEXT(R"([{"action":"add_state","name":"Sprint"},)"
		R"({"action":"add_transition","from":"Walk","to":"Sprint"},{"action":"add_transition","from":"walk","to":"sprint"},)"
		R"({"action":"rename_state","state":"Sprint","new_name":"Dash Now"},{"action":"add_state","name":"sprint"},{"action":"add_state","name":"DASH NOW"},)"
		R"({"action":"add_transition","from":"Walk","to":"Dash Now"},{"action":"add_state","name":"dash_now"},)"
		R"({"action":"delete_transition","from":"Walk","to":"Dash Now","index":0},{"action":"add_transition","from":"Walk","to":"Dash Now"},)"
		R"({"action":"set_transition_properties","from":"Walk","to":"dash now","index":2,"priority_order":5},)"
		R"({"action":"delete_state","state":"sprint"},{"action":"add_transition","from":"Walk","to":"sprint"},{"action":"get"}])"));
	ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
	struct FExpected
	{
		int32 Operation;
		const TCHAR* Key;
		const TCHAR* Value;
	};
	const FExpected Expected[] = {
		{1, TEXT("rule_graph_address"), TEXT("AnimGraph/Locomotion/Walk->Sprint")},
		{2, TEXT("rule_graph_address"), TEXT("AnimGraph/Locomotion/Walk->Sprint#2")},
		{4, TEXT("name"), TEXT("sprint")},
		{5, TEXT("error_code"), TEXT("STATE_EXISTS")},
		{6, TEXT("rule_graph_address"), TEXT("AnimGraph/Locomotion/Walk->Dash Now#3")},
		{7, TEXT("error"), TEXT("'dash_now' would have the same address as the existing state 'Dash Now'")},
		{9, TEXT("rule_graph_address"), TEXT("AnimGraph/Locomotion/Walk->Dash Now#3")},
		{11, TEXT("deleted_state"), TEXT("sprint")},
		{12, TEXT("error"), TEXT("Transition endpoint(s) not found: to 'sprint'")},
	};
	for (const FExpected& Case : Expected)
	{
		// The rename of Sprint to Dash Now freed "sprint" for a new state. "DASH NOW" then clashes
		// by letter case, and "dash_now" clashes by address.
		EXPECT_TEXT_EQ(Text(Result(Reply, Case.Operation), Case.Key), Case.Value) << "operation " << Case.Operation;
	}
	// Index 2 of three twins is the newest, so operation 10 edits exactly the transition operation
	// 9 added.
	EXPECT_TEXT_EQ(Text(Result(Reply, 10), TEXT("transition")), Text(Result(Reply, 9), TEXT("transition")));
	const TArray<TSharedPtr<FJsonValue>> Transitions = Result(Reply, 13)->GetArrayField(TEXT("transitions"));
	// The read shows three original transitions and three Walk->Dash Now twins numbered 1 to 3 in
	// creation order. The last twin carries the priority set by operation 10.
	ASSERT_EQ(Transitions.Num(), 6);
	for (int32 Index = 0; Index < 3; ++Index)
	{
		EXPECT_TEXT_EQ(Text(Transitions[3 + Index]->AsObject(), TEXT("rule_graph")), FString::Printf(TEXT("AnimGraph/Locomotion/Walk->Dash Now#%d"), Index + 1));
	}
	EXPECT_EQ(Number(Transitions[5]->AsObject(), TEXT("priority_order")), 5);
}

// The machine adds of one request check names through one index of the Blueprint's members: a
// top-level machine added earlier in the request holds its name in any letter case for a machine
// placed elsewhere later, and a machine inside a state holds none.
TEST(ManageStateMachine, MachinesAddedInOneRequestHoldTheirNamesForTheNext)
{
	UAnimBlueprint* Blueprint = MakeLocomotion();
	// Operation indexes: 0 adds Upper at the top, 1 tries UPPER inside Idle, 2 adds Deep inside
	// Idle, 3 adds deep at the top, 4 adds Upper2 inside Walk and 5 adds upper2 inside Idle.
	const FReply Reply = MachineOps(Blueprint, FString(), TEXT(R"([{"action":"add_state_machine","name":"Upper"},)"
		R"({"action":"add_state_machine","name":"UPPER","state_machine":"AnimGraph/Locomotion/Idle"},)"
		R"({"action":"add_state_machine","name":"Deep","state_machine":"AnimGraph/Locomotion/Idle"},)"
		R"({"action":"add_state_machine","name":"deep"},)"
		R"({"action":"add_state_machine","name":"Upper2","state_machine":"AnimGraph/Locomotion/Walk"},)"
		R"({"action":"add_state_machine","name":"upper2","state_machine":"AnimGraph/Locomotion/Idle"}])"));
	// A top-level machine added earlier in the same request blocks its name, in any case, even for
	// a machine placed inside a state.
	EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("error")), TEXT("Invalid name 'UPPER': the Blueprint already has the state machine 'Upper'"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 2), TEXT("graph_address")), TEXT("AnimGraph/Locomotion/Idle/Deep"));
	// "Deep" lies inside a state, so it does not block "deep" at the top level. Machines inside
	// different states do not block each other either (operations 4 and 5).
	EXPECT_TEXT_EQ(Text(Result(Reply, 3), TEXT("graph_address")), TEXT("AnimGraph/deep"));
	EXPECT_TRUE(Result(Reply, 4)->GetBoolField(TEXT("success"))) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TRUE(Result(Reply, 5)->GetBoolField(TEXT("success"))) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 5);
}
