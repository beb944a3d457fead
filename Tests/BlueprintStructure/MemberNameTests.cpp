// A Blueprint's members share one namespace and the engine ignores letter case: every kind the
// tools add is refused a name another kind holds, exactly or in another case, and the refusal names
// the member that holds it. Nothing is added, and the Blueprint still compiles and reloads whole.

#include "StructureTestWorld.h"

#include "Dom/JsonObject.h"
#include "Engine/Blueprint.h"

#include <gtest/gtest.h>

using namespace StructureTest;

namespace
{
	/** One kind of member a tool adds: its operation ("%s": the name), the kind the refusal names, and its own code for a second of its kind. */
	struct FMemberKind
	{
		// The kind word is also compared by IsOwnKind and printed into every INVALID_NAME message
		// expected below ("the Blueprint already has the %s 'Gauge'"), so it must match the tool's
		// own wording exactly.
		const TCHAR* Kind;
		// Sends the operation to ManageComponentsOps instead of ManageBlueprintOps; the one
		// component entry pairs it with null same-kind fields, so refusals of a component are
		// always expected as INVALID_NAME.
		bool bComponent;
		// A single JSON object with one %s for the name; Add and the batch test wrap it in
		// brackets to make the operation list.
		const TCHAR* Operation;
		/** The code for a name its own kind (or one the action treats as its own) already holds; empty: INVALID_NAME. */
		const TCHAR* SameKindCode;
		// A format with one %s that receives the name as it was asked for, such as 'gAUGE', not
		// the spelling already held.
		const TCHAR* SameKindMessage;
	};

	// Each entry is paired with each entry, itself included, so the first test runs 6 × 6 pairs ×
	// 2 spellings = 72 cases.
	const FMemberKind Kinds[] = {
		{TEXT("variable"), false, TEXT(R"({"action":"add_variable","name":"%s","type":"float"})"), TEXT("VARIABLE_ALREADY_EXISTS"), TEXT("Variable '%s' already exists or could not be added")},
		{TEXT("function"), false, TEXT(R"({"action":"add_function","name":"%s"})"), TEXT("FUNCTION_ALREADY_EXISTS"), TEXT("Function '%s' already exists")},
		{TEXT("macro"), false, TEXT(R"({"action":"add_macro","name":"%s"})"), TEXT("MACRO_ALREADY_EXISTS"), TEXT("Macro '%s' already exists")},
		{TEXT("custom event"), false, TEXT(R"({"action":"add_custom_event","name":"%s"})"), TEXT("EVENT_ALREADY_EXISTS"), TEXT("An event or function named '%s' already exists")},
		{TEXT("event dispatcher"), false, TEXT(R"({"action":"add_event_dispatcher","name":"%s"})"), TEXT("DISPATCHER_ALREADY_EXISTS"),
			TEXT("Event dispatcher '%s' already exists or could not be added")},
		{TEXT("component"), true, TEXT(R"({"action":"add_component","class":"SceneComponent","name":"%s"})"), nullptr, nullptr},
	};

	/** Whether the action adding Second treats a holder of kind First as its own kind (the code the action had for it before). */
	bool IsOwnKind(const FMemberKind& First, const FMemberKind& Second)
	{
		const FString A = First.Kind;
		const FString B = Second.Kind;
		// Variables and event dispatchers count as one kind for each other: with First = event
		// dispatcher and Second = variable, the expected refusal is VARIABLE_ALREADY_EXISTS, not
		// INVALID_NAME.
		const bool bVariables = (A == TEXT("variable") || A == TEXT("event dispatcher")) && (B == TEXT("variable") || B == TEXT("event dispatcher"));
		// A null SameKindCode (the component) always gives false. The function-to-custom-event
		// case is one-way: a custom event after a function expects EVENT_ALREADY_EXISTS, but a
		// function after a custom event expects INVALID_NAME.
		return Second.SameKindCode && (A.Equals(B, ESearchCase::CaseSensitive) || bVariables || (A == TEXT("function") && B == TEXT("custom event")));
	}

	// Builds a one-operation batch, e.g. function with "Gauge" becomes
	// [{"action":"add_function","name":"Gauge"}], and sends it to the entry point for its kind.
	FReply Add(const UBlueprint* Blueprint, const FMemberKind& Kind, const FString& Name)
	{
		const FString Operation = FString::Printf(TEXT("[%s]"), *FString::Printf(Kind.Operation, *Name));
		return Kind.bComponent ? ManageComponentsOps(Blueprint, Operation) : ManageBlueprintOps(Blueprint, Operation);
	}
}

TEST(MemberNames, EveryKindRefusesANameAnotherKindHoldsInAnyLetterCase)
{
	for (const FMemberKind& First : Kinds)
	{
		for (const FMemberKind& Second : Kinds)
		{
			// The exact spelling and a case-flipped one, so both exact and case-insensitive
			// clashes are exercised against the held 'Gauge'.
			for (const TCHAR* Asked : {TEXT("Gauge"), TEXT("gAUGE")})
			{
				const std::string Trace = ToUtf8(FString::Printf(TEXT("%s 'Gauge', then %s '%s'"), First.Kind, Second.Kind, Asked));
				SCOPED_TRACE(Trace);
				// Each combination starts from its own CopySample, so the member added by one run
				// is not present in the next.
				UBlueprint* Blueprint = CopySample(TEXT("BP_DemoActor"));
				const FReply Added = Add(Blueprint, First, TEXT("Gauge"));
				// ASSERT returns from the whole TEST body, so a failed first add stops every
				// remaining combination, not just this one.
				ASSERT_TRUE(Result(Added)->GetBoolField(TEXT("success"))) << ToUtf8(Added.Body);
				// Taken after the first add, so the comparison below checks only that the refused
				// add left the Blueprint unchanged.
				const FString Before = Snapshot(Blueprint);

				const FReply Refused = Add(Blueprint, Second, Asked);
				const TSharedPtr<FJsonObject> Record = Result(Refused);
				ASSERT_FALSE(Record->GetBoolField(TEXT("success"))) << ToUtf8(Refused.Body);
				// Own-kind clashes keep the action's specific code and message; every other clash
				// becomes INVALID_NAME naming the holder.
				if (IsOwnKind(First, Second))
				{
					EXPECT_TEXT_EQ(Text(Record, TEXT("error_code")), Second.SameKindCode);
					EXPECT_TEXT_EQ(Text(Record, TEXT("error")), FString::Printf(Second.SameKindMessage, Asked));
				}
				else
				{
					EXPECT_TEXT_EQ(Text(Record, TEXT("error_code")), TEXT("INVALID_NAME"));
					// The message quotes the asked spelling first, then the holder's kind and its
					// original spelling 'Gauge'.
					EXPECT_TEXT_EQ(Text(Record, TEXT("error")), FString::Printf(TEXT("Invalid name '%s': the Blueprint already has the %s 'Gauge'"), Asked, First.Kind));
				}
				EXPECT_TEXT_EQ(Snapshot(Blueprint), Before);
				// The reply still carries a compilation result after a refusal, and it must report
				// success.
				EXPECT_TRUE(Refused.Data()->GetObjectField(TEXT("compilation"))->GetBoolField(TEXT("success"))) << ToUtf8(Refused.Body);
			}
		}
	}
}

// Names the Blueprint holds without a tool having added them: its graphs, what it inherits, and a
// function's parameters, which share the function's scope.
TEST(MemberNames, GraphsInheritedMembersAndParametersHoldTheirNames)
{
	// Operations may hold several comma-separated JSON objects; only the last record is checked,
	// since earlier ones only set up the clash.
	struct FCase
	{
		const TCHAR* Operations;
		const TCHAR* Code;
		const TCHAR* Error;
	};
	// The names clash with things BP_DemoActor holds from its graphs, its parent class, or a
	// function's inputs. A custom event clashing with an inherited function gets
	// EVENT_ALREADY_EXISTS, the action's own code. A parameter clashes with an input of either
	// direction.
	const FCase Cases[] = {
		{TEXT(R"({"action":"add_variable","name":"eventgraph","type":"int"})"), TEXT("INVALID_NAME"), TEXT("Invalid name 'eventgraph': the Blueprint already has the event graph 'EventGraph'")},
		{TEXT(R"({"action":"add_function","name":"initiallifespan"})"), TEXT("INVALID_NAME"), TEXT("Invalid name 'initiallifespan': the Blueprint already has the inherited variable 'InitialLifeSpan'")},
		{TEXT(R"({"action":"add_macro","name":"K2_DESTROYACTOR"})"), TEXT("INVALID_NAME"), TEXT("Invalid name 'K2_DESTROYACTOR': the Blueprint already has the inherited function 'K2_DestroyActor'")},
		{TEXT(R"({"action":"add_custom_event","name":"k2_destroyactor"})"), TEXT("EVENT_ALREADY_EXISTS"), TEXT("An event or function named 'k2_destroyactor' already exists")},
		{TEXT(R"({"action":"add_function","name":"Clamp","inputs":[{"name":"Speed","type":"float"}]},{"action":"add_function_param","function":"Clamp","param_name":"speed","type":"int"})"),
			TEXT("INVALID_NAME"), TEXT("Invalid name 'speed': 'Clamp' already has the input 'Speed'")},
		{TEXT(R"({"action":"add_function","name":"Clamp","inputs":[{"name":"Speed","type":"float"}]},{"action":"add_function_param","function":"Clamp","param_name":"SPEED","type":"float","direction":"output"})"),
			TEXT("INVALID_NAME"), TEXT("Invalid name 'SPEED': 'Clamp' already has the input 'Speed'")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Operations));
		UBlueprint* Blueprint = CopySample(TEXT("BP_DemoActor"));
		const TArray<TSharedPtr<FJsonObject>> Records = Results(ManageBlueprintOps(Blueprint, FString::Printf(TEXT("[%s]"), Case.Operations)));
		// Guards Last() below against an empty record list.
		ASSERT_GT(Records.Num(), 0);
		// The last record belongs to the operation under test; in the Clamp cases the first record
		// is the add_function that sets up the input.
		const TSharedPtr<FJsonObject> Record = Records.Last();
		EXPECT_FALSE(Record->GetBoolField(TEXT("success")));
		EXPECT_TEXT_EQ(Text(Record, TEXT("error_code")), Case.Code);
		EXPECT_TEXT_EQ(Text(Record, TEXT("error")), Case.Error);
	}

	// Two parameters of one list that differ only in letter case: the second is skipped, and named.
	UBlueprint* Blueprint = CopySample(TEXT("BP_DemoActor"));
	// One add_custom_event with two parameters: the event itself succeeds, and the duplicate is
	// reported instead of failing the operation.
	const TSharedPtr<FJsonObject> Record = Result(ManageBlueprintOps(Blueprint,
		TEXT(R"([{"action":"add_custom_event","name":"Hit","params":[{"name":"Damage","type":"float"},{"name":"damage","type":"int"}]}])")));
	ASSERT_TRUE(Record->GetBoolField(TEXT("success")));
	const TArray<TSharedPtr<FJsonValue>> Skipped = Record->GetArrayField(TEXT("skipped_params"));
	ASSERT_EQ(Skipped.Num(), 1);
	// The entry gives the parameter's index in the list and its asked spelling, then the earlier
	// parameter that holds the name.
	EXPECT_TEXT_EQ(Skipped[0]->AsString(), TEXT("params[1] 'damage': the parameter 'Damage' already holds that name"));
}

// One batch checks its names against the members it added itself, and a name it freed (by a removal)
// can be taken again later in the same batch.
TEST(MemberNames, ABatchChecksNamesAgainstWhatItAddedAndRemoved)
{
	for (const FMemberKind& First : Kinds)
	{
		for (const FMemberKind& Second : Kinds)
		{
			// Component and Blueprint operations go to different entry points, so a mixed pair
			// cannot share one batch. That leaves the 5 × 5 non-component pairs plus the component
			// with itself.
			if (First.bComponent != Second.bComponent)
			{
				continue;
			}
			SCOPED_TRACE(ToUtf8(FString::Printf(TEXT("%s 'Gauge', then %s 'gAUGE' in the same batch"), First.Kind, Second.Kind)));
			UBlueprint* Blueprint = CopySample(TEXT("BP_DemoActor"));
			// E.g.
			// [{"action":"add_variable","name":"Gauge","type":"float"},{"action":"add_function","name":"gAUGE"}]:
			// the second operation must see the member the first one added in the same batch.
			const FString Operations = FString::Printf(TEXT("[%s,%s]"), *FString::Printf(First.Operation, TEXT("Gauge")), *FString::Printf(Second.Operation, TEXT("gAUGE")));
			const FReply Reply = First.bComponent ? ManageComponentsOps(Blueprint, Operations) : ManageBlueprintOps(Blueprint, Operations);
			const TArray<TSharedPtr<FJsonObject>> Records = Results(Reply);
			// One record per operation, in order; only the second may fail.
			ASSERT_EQ(Records.Num(), 2) << ToUtf8(Reply.Body);
			ASSERT_TRUE(Records[0]->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
			ASSERT_FALSE(Records[1]->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
			// Own-kind refusals are checked by code only, and others by their full message.
			if (IsOwnKind(First, Second))
			{
				EXPECT_TEXT_EQ(Text(Records[1], TEXT("error_code")), Second.SameKindCode);
			}
			else
			{
				EXPECT_TEXT_EQ(Text(Records[1], TEXT("error")), FString::Printf(TEXT("Invalid name 'gAUGE': the Blueprint already has the %s 'Gauge'"), First.Kind));
			}
		}
	}

	struct FCase
	{
		bool bComponent;
		const TCHAR* Operations;
	};
	// Each case adds, removes, then adds a different kind (or a component again) under a case
	// variant of the freed name; every record the batch returns must succeed.
	const FCase Retaken[] = {
		{false, TEXT(R"({"action":"add_variable","name":"Gauge","type":"float"},{"action":"remove_variable","name":"Gauge"},{"action":"add_function","name":"gauge"})")},
		{false, TEXT(R"({"action":"add_function","name":"Gauge"},{"action":"remove_function","name":"Gauge"},{"action":"add_variable","name":"GAUGE","type":"int"})")},
		{false, TEXT(R"({"action":"add_macro","name":"Gauge"},{"action":"remove_macro","name":"Gauge"},{"action":"add_custom_event","name":"gauge"})")},
		{false, TEXT(R"({"action":"add_event_dispatcher","name":"Gauge"},{"action":"remove_event_dispatcher","name":"Gauge"},{"action":"add_macro","name":"gauge"})")},
		{true, TEXT(R"({"action":"add_component","class":"SceneComponent","name":"Gauge"},{"action":"remove_component","name":"Gauge"},{"action":"add_component","class":"SceneComponent","name":"gauge"})")},
	};
	for (const FCase& Case : Retaken)
	{
		SCOPED_TRACE(ToUtf8(Case.Operations));
		UBlueprint* Blueprint = CopySample(TEXT("BP_DemoActor"));
		const FString Operations = FString::Printf(TEXT("[%s]"), Case.Operations);
		const FReply Reply = Case.bComponent ? ManageComponentsOps(Blueprint, Operations) : ManageBlueprintOps(Blueprint, Operations);
		for (const TSharedPtr<FJsonObject>& Record : Results(Reply))
		{
			EXPECT_TRUE(Record->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
		}
	}
}

// A batch keeps one index of member names for all its checks, told of what each operation adds and
// takes away: a name freed earlier in the batch is free, a name made or kept earlier (a notify
// function a variable brings, a member that another removal did not touch) is held.
TEST(MemberNames, ABatchSeesEachOfItsOwnChangesToNames)
{
	struct FCase
	{
		bool bComponent;
		const TCHAR* Operations;
		/** Per record: "ok" for a success, else its "error" text. */
		TArray<const TCHAR*> Expected;
	};
	// Case notes: a RepNotify variable brings the function OnRep_Speed. Removing 'health' frees
	// that name while an untouched sample variable still holds 'bisactive'. Removing an interface
	// frees GetPrompt, and adding it back holds that name again. A function outlives a
	// parent-class change. Removing 'light' leaves 'Mesh' held.
	const FCase Cases[] = {
		{false, TEXT(R"({"action":"add_variable","name":"Speed","type":"float","replication":"RepNotify"},{"action":"add_function","name":"onrep_speed"},)")
				TEXT(R"({"action":"add_variable","name":"OnRep_SPEED","type":"int"})"),
			{TEXT("ok"), TEXT("Function 'onrep_speed' already exists"), TEXT("Invalid name 'OnRep_SPEED': the Blueprint already has the function 'OnRep_Speed'")}},
		{false, TEXT(R"({"action":"set_variable_property","name":"Health","property":"replication","value":"RepNotify","rep_notify_func":"HealthChanged"},)")
				TEXT(R"({"action":"add_macro","name":"healthchanged"})"),
			{TEXT("ok"), TEXT("Invalid name 'healthchanged': the Blueprint already has the function 'HealthChanged'")}},
		{false, TEXT(R"({"action":"remove_variable","name":"health"},{"action":"add_function","name":"HEALTH"},{"action":"add_variable","name":"bisactive","type":"int"},)")
				TEXT(R"({"action":"add_macro","name":"Health"})"),
			{TEXT("ok"), TEXT("ok"), TEXT("Variable 'bisactive' already exists or could not be added"), TEXT("Invalid name 'Health': the Blueprint already has the function 'HEALTH'")}},
		{false, TEXT(R"({"action":"remove_function","name":"ApplyDamage"},{"action":"add_function","name":"ApplyDamage"},{"action":"add_variable","name":"applydamage","type":"int"},)")
				TEXT(R"({"action":"add_variable","name":"printifactive","type":"int"})"),
			{TEXT("ok"), TEXT("ok"), TEXT("Invalid name 'applydamage': the Blueprint already has the function 'ApplyDamage'"),
				TEXT("Invalid name 'printifactive': the Blueprint already has the macro 'PrintIfActive'")}},
		{false, TEXT(R"({"action":"add_macro","name":"Loop"},{"action":"add_function","name":"Loop2"},{"action":"remove_macro","name":"loop"},)")
				TEXT(R"({"action":"add_variable","name":"LOOP","type":"int"},{"action":"add_variable","name":"loop2","type":"int"})"),
			{TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("Invalid name 'loop2': the Blueprint already has the function 'Loop2'")}},
		{false, TEXT(R"({"action":"add_event_dispatcher","name":"OnHit"},{"action":"remove_event_dispatcher","name":"onhit"},{"action":"add_custom_event","name":"ONHIT"},)")
				TEXT(R"({"action":"add_variable","name":"onhit","type":"int"})"),
			{TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("Invalid name 'onhit': the Blueprint already has the custom event 'ONHIT'")}},
		{false, TEXT(R"({"action":"remove_interface","interface":"bpi_interactable_c"},{"action":"add_function","name":"getprompt"},{"action":"add_variable","name":"GETPROMPT","type":"int"})"),
			{TEXT("ok"), TEXT("ok"), TEXT("Invalid name 'GETPROMPT': the Blueprint already has the function 'getprompt'")}},
		{false, TEXT(R"({"action":"remove_interface","interface":"bpi_interactable_c"},{"action":"add_interface","interface":"/Game/Blueprints/BPI_Interactable"},)")
				TEXT(R"({"action":"add_variable","name":"getprompt","type":"int"})"),
			{TEXT("ok"), TEXT("ok"), TEXT("Invalid name 'getprompt': the Blueprint already has the interface function 'GetPrompt'")}},
		{false, TEXT(R"({"action":"add_function","name":"Fly"},{"action":"set_parent_class","parent_class_path":"/Script/Engine.Pawn"},{"action":"add_variable","name":"fly","type":"int"})"),
			{TEXT("ok"), TEXT("ok"), TEXT("Invalid name 'fly': the Blueprint already has the function 'Fly'")}},
		{true, TEXT(R"({"action":"remove_component","name":"light"},{"action":"add_component","class":"SceneComponent","name":"LIGHT"},)")
				TEXT(R"({"action":"add_component","class":"SceneComponent","name":"mesh"},{"action":"add_component","class":"SceneComponent","name":"light"})"),
			{TEXT("ok"), TEXT("ok"), TEXT("Invalid name 'mesh': the Blueprint already has the component 'Mesh'"), TEXT("Invalid name 'light': the Blueprint already has the component 'LIGHT'")}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Operations));
		UBlueprint* Blueprint = CopySample(TEXT("BP_DemoActor"));
		// A first add makes the batch's index, so every case's own operations run on it.
		const TCHAR* Probe = Case.bComponent ? TEXT(R"({"action":"add_component","class":"SceneComponent","name":"Probe"})") : TEXT(R"({"action":"add_variable","name":"Probe","type":"int"})");
		// The probe's record is Records[0], so Expected[i] is compared with Records[i + 1].
		const FString Operations = FString::Printf(TEXT("[%s,%s]"), Probe, Case.Operations);
		const FReply Reply = Case.bComponent ? ManageComponentsOps(Blueprint, Operations) : ManageBlueprintOps(Blueprint, Operations);
		const TArray<TSharedPtr<FJsonObject>> Records = Results(Reply);
		// One more than Expected, for the probe.
		ASSERT_EQ(Records.Num(), Case.Expected.Num() + 1) << ToUtf8(Reply.Body);
		EXPECT_TRUE(Records[0]->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
		for (int32 Index = 0; Index < Case.Expected.Num(); ++Index)
		{
			const TSharedPtr<FJsonObject>& Record = Records[Index + 1];
			// A success maps to "ok" and a failure to its error text. The printed operation index
			// counts from the case's first operation, not from the probe.
			EXPECT_TEXT_EQ(Record->GetBoolField(TEXT("success")) ? FString(TEXT("ok")) : Text(Record, TEXT("error")), Case.Expected[Index]) << "operation " << Index;
		}
	}
}
