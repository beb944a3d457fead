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
		const TCHAR* Kind;
		bool bComponent;
		const TCHAR* Operation;
		/** The code for a name its own kind (or one the action treats as its own) already holds; empty: INVALID_NAME. */
		const TCHAR* SameKindCode;
		const TCHAR* SameKindMessage;
	};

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
		const bool bVariables = (A == TEXT("variable") || A == TEXT("event dispatcher")) && (B == TEXT("variable") || B == TEXT("event dispatcher"));
		return Second.SameKindCode && (A.Equals(B, ESearchCase::CaseSensitive) || bVariables || (A == TEXT("function") && B == TEXT("custom event")));
	}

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
			for (const TCHAR* Asked : {TEXT("Gauge"), TEXT("gAUGE")})
			{
				const std::string Trace = ToUtf8(FString::Printf(TEXT("%s 'Gauge', then %s '%s'"), First.Kind, Second.Kind, Asked));
				SCOPED_TRACE(Trace);
				UBlueprint* Blueprint = CopySample(TEXT("BP_DemoActor"));
				const FReply Added = Add(Blueprint, First, TEXT("Gauge"));
				ASSERT_TRUE(Result(Added)->GetBoolField(TEXT("success"))) << ToUtf8(Added.Body);
				const FString Before = Snapshot(Blueprint);

				const FReply Refused = Add(Blueprint, Second, Asked);
				const TSharedPtr<FJsonObject> Record = Result(Refused);
				ASSERT_FALSE(Record->GetBoolField(TEXT("success"))) << ToUtf8(Refused.Body);
				if (IsOwnKind(First, Second))
				{
					EXPECT_TEXT_EQ(Text(Record, TEXT("error_code")), Second.SameKindCode);
					EXPECT_TEXT_EQ(Text(Record, TEXT("error")), FString::Printf(Second.SameKindMessage, Asked));
				}
				else
				{
					EXPECT_TEXT_EQ(Text(Record, TEXT("error_code")), TEXT("INVALID_NAME"));
					EXPECT_TEXT_EQ(Text(Record, TEXT("error")), FString::Printf(TEXT("Invalid name '%s': the Blueprint already has the %s 'Gauge'"), Asked, First.Kind));
				}
				EXPECT_TEXT_EQ(Snapshot(Blueprint), Before);
				EXPECT_TRUE(Refused.Data()->GetObjectField(TEXT("compilation"))->GetBoolField(TEXT("success"))) << ToUtf8(Refused.Body);
			}
		}
	}
}

// Names the Blueprint holds without a tool having added them: its graphs, what it inherits, and a
// function's parameters, which share the function's scope.
TEST(MemberNames, GraphsInheritedMembersAndParametersHoldTheirNames)
{
	struct FCase
	{
		const TCHAR* Operations;
		const TCHAR* Code;
		const TCHAR* Error;
	};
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
		ASSERT_GT(Records.Num(), 0);
		const TSharedPtr<FJsonObject> Record = Records.Last();
		EXPECT_FALSE(Record->GetBoolField(TEXT("success")));
		EXPECT_TEXT_EQ(Text(Record, TEXT("error_code")), Case.Code);
		EXPECT_TEXT_EQ(Text(Record, TEXT("error")), Case.Error);
	}

	// Two parameters of one list that differ only in letter case: the second is skipped, and named.
	UBlueprint* Blueprint = CopySample(TEXT("BP_DemoActor"));
	const TSharedPtr<FJsonObject> Record = Result(ManageBlueprintOps(Blueprint,
		TEXT(R"([{"action":"add_custom_event","name":"Hit","params":[{"name":"Damage","type":"float"},{"name":"damage","type":"int"}]}])")));
	ASSERT_TRUE(Record->GetBoolField(TEXT("success")));
	const TArray<TSharedPtr<FJsonValue>> Skipped = Record->GetArrayField(TEXT("skipped_params"));
	ASSERT_EQ(Skipped.Num(), 1);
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
			if (First.bComponent != Second.bComponent)
			{
				continue;
			}
			SCOPED_TRACE(ToUtf8(FString::Printf(TEXT("%s 'Gauge', then %s 'gAUGE' in the same batch"), First.Kind, Second.Kind)));
			UBlueprint* Blueprint = CopySample(TEXT("BP_DemoActor"));
			const FString Operations = FString::Printf(TEXT("[%s,%s]"), *FString::Printf(First.Operation, TEXT("Gauge")), *FString::Printf(Second.Operation, TEXT("gAUGE")));
			const FReply Reply = First.bComponent ? ManageComponentsOps(Blueprint, Operations) : ManageBlueprintOps(Blueprint, Operations);
			const TArray<TSharedPtr<FJsonObject>> Records = Results(Reply);
			ASSERT_EQ(Records.Num(), 2) << ToUtf8(Reply.Body);
			ASSERT_TRUE(Records[0]->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
			ASSERT_FALSE(Records[1]->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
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
