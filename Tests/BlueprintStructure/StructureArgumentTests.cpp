// What the structure tools keep: member names the engine would refuse, numbers that are not numbers
// or not finite, class defaults across a compile, the signature graph of a dispatcher and the children
// of a removed component.

#include "StructureTestWorld.h"

#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "Materials/Material.h"
#include "K2Node_FunctionEntry.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

using namespace StructureTest;

namespace
{
	/** The names of a node's children in order. */
	TArray<FString> ChildNames(const USCS_Node* Node)
	{
		TArray<FString> Names;
		for (const USCS_Node* Child : Node->GetChildNodes())
		{
			Names.Add(Child->GetVariableName().ToString());
		}
		return Names;
	}

	USCS_Node* FindNode(const UBlueprint* Blueprint, const TCHAR* Name)
	{
		for (USCS_Node* Node : Blueprint->SimpleConstructionScript->GetAllNodes())
		{
			if (Node->GetVariableName() == FName(Name))
			{
				return Node;
			}
		}
		return nullptr;
	}

	FString ClassDefaultText(const UBlueprint* Blueprint, const TCHAR* Property)
	{
		const FProperty* Found = Blueprint->GeneratedClass->FindPropertyByName(FName(Property));
		UObject* Defaults = Blueprint->GeneratedClass->GetDefaultObject();
		FString Text;
		if (Found)
		{
			Found->ExportTextItem_Direct(Text, Found->ContainerPtrToValuePtr<void>(Defaults), nullptr, Defaults, PPF_None);
		}
		return Text;
	}

	/** The number forms a number argument refuses, as JSON value texts. */
	const TCHAR* const BadNumbers[] = {
		TEXT("1e39"), TEXT("\"1e39\""), TEXT("\"1e999\""), TEXT("1e999"), TEXT("\"inf\""), TEXT("\"abc\""), TEXT("true"), TEXT("null"), TEXT("[1]"),
	};
}

// A member named with a character the engine refuses would wipe the Blueprint's members on the next load.
TEST(StructureArguments, MemberNamesGoThroughTheEngineNameRules)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	// One batch first, so a refused batch's own compile changes nothing the snapshot shows.
	ASSERT_TRUE(ManageBlueprintOps(Copy, TEXT(R"([{"action":"add_variable","name":"Warmup","type":"float"}])")).Data()->GetBoolField(TEXT("success")));
	const int32 Functions = Copy->FunctionGraphs.Num();
	const int32 Macros = Copy->MacroGraphs.Num();
	const TCHAR* const Actions[] = {TEXT("add_function"), TEXT("add_macro"), TEXT("add_custom_event"), TEXT("add_event_dispatcher"), TEXT("add_variable")};
	const TCHAR* const Names[] = {TEXT("Z.z"), TEXT("a:b"), TEXT("say\\\"hi"), TEXT("it's"), TEXT("Fire/Ice"), TEXT("Run\\u0000x"), TEXT("tab\\tbed")};
	for (const TCHAR* Action : Actions)
	{
		for (const TCHAR* Name : Names)
		{
			SCOPED_TRACE(ToUtf8(FString(Action) + TEXT(" ") + Name));
			const FString Before = Snapshot(Copy);
			const FReply Reply = ManageBlueprintOps(Copy, FString::Printf(TEXT(R"([{"action":"%s","name":"%s","type":"float"}])"), Action, Name));
			EXPECT_FALSE(Result(Reply)->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
			EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error_code")), TEXT("INVALID_NAME"));
			EXPECT_TEXT_EQ(Snapshot(Copy), Before);
		}
	}
	// The NUL is quoted escaped, never cut.
	const FReply Nul = ManageBlueprintOps(Copy, TEXT(R"([{"action":"add_function","name":"Run\u0000x"}])"));
	EXPECT_TEXT_CONTAINS(Text(Result(Nul), TEXT("error")), TEXT("Run\\u0000x"));
	EXPECT_EQ(Copy->FunctionGraphs.Num(), Functions);
	EXPECT_EQ(Copy->MacroGraphs.Num(), Macros);
	// A name the rules accept still works.
	EXPECT_TRUE(Result(ManageBlueprintOps(Copy, TEXT(R"([{"action":"add_function","name":"Fire_Ice"}])")))->GetBoolField(TEXT("success")));
}

// The compile keeps the class default the user set; only a new variable takes its declared default.
TEST(StructureArguments, ClassDefaultsOutliveTheCompile)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	ASSERT_TRUE(ManageBlueprintOps(Copy, TEXT(R"([{"action":"add_variable","name":"Stamina","type":"float","default_value":"100"}])")).Data()->GetBoolField(TEXT("success")));
	EXPECT_TEXT_EQ(ClassDefaultText(Copy, TEXT("Stamina")), TEXT("100.000000"));
	const FReply Set = ManageBlueprintOps(Copy, TEXT(R"([{"action":"set_class_default","property":"Stamina","value":"42"}])"));
	ASSERT_TRUE(Set.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Set.Body);
	EXPECT_TEXT_EQ(ClassDefaultText(Copy, TEXT("Stamina")), TEXT("42.000000"));
	FKismetEditorUtilities::CompileBlueprint(Copy);
	EXPECT_TEXT_EQ(ClassDefaultText(Copy, TEXT("Stamina")), TEXT("42.000000"));
	// A second variable added later takes its own declared default and leaves the first alone.
	ASSERT_TRUE(ManageBlueprintOps(Copy, TEXT(R"([{"action":"add_variable","name":"Mana","type":"float","default_value":"7"}])")).Data()->GetBoolField(TEXT("success")));
	EXPECT_TEXT_EQ(ClassDefaultText(Copy, TEXT("Mana")), TEXT("7.000000"));
	EXPECT_TEXT_EQ(ClassDefaultText(Copy, TEXT("Stamina")), TEXT("42.000000"));
}

// Every number form that is not a finite number in range is refused with its key named, on each tool that writes numbers.
TEST(StructureArguments, NumbersAreFiniteAndInRangeOrRefused)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	ASSERT_TRUE(ManageBlueprintOps(Copy, TEXT(R"([{"action":"add_variable","name":"Warmup","type":"float"}])")).Data()->GetBoolField(TEXT("success")));
	const FString MaterialPath = MakeMaterial(TEXT("M_SlotIndex"), 0)->GetPathName();
	UBlueprint* Character = CopySample(TEXT("BP_DemoCharacter"));
	const FString GlowPath = MakeMaterial(TEXT("M_WeightGlow"), MD_PostProcess)->GetPathName();
	// One batch first here too, so a refused batch's own compile changes nothing the snapshot shows.
	ASSERT_TRUE(ManageComponentsOps(Character, FString::Printf(TEXT(R"([{"action":"set_post_process_material","name":"FollowCamera","material":"%s","weight":0.5}])"), *GlowPath))
			.Data()->GetBoolField(TEXT("success")));
	struct FTarget
	{
		const TCHAR* Label;
		UBlueprint* Blueprint;
		bool bComponents;
		FString Operation;
		const TCHAR* Key;
	};
	const FTarget Targets[] = {
		{TEXT("class default"), Copy, false, TEXT(R"({"action":"set_class_default","property":"InitialLifeSpan","value":%s})"), TEXT("'value'")},
		{TEXT("component number"), Copy, true, TEXT(R"({"action":"set_component_property","name":"Light","property":"AttenuationRadius","value":%s})"), TEXT("'value'")},
		{TEXT("material slot"), Copy, true, FString::Printf(TEXT(R"({"action":"set_material","name":"Mesh","material":"%s","index":)"), *MaterialPath) + TEXT("%s}"), TEXT("'index'")},
		{TEXT("blendable weight"), Character, true, FString::Printf(TEXT(R"({"action":"set_post_process_material","name":"FollowCamera","material":"%s","weight":)"), *GlowPath) + TEXT("%s}"), TEXT("'weight'")},
	};
	for (const FTarget& Target : Targets)
	{
		for (const TCHAR* Number : BadNumbers)
		{
			SCOPED_TRACE(ToUtf8(FString(Target.Label) + TEXT(" ") + Number));
			const FString Before = Snapshot(Target.Blueprint);
			const FString Operation = Target.Operation.Replace(TEXT("%s"), Number);
			const FString Ops = TEXT("[") + Operation + TEXT("]");
			const FReply Reply = Target.bComponents ? ManageComponentsOps(Target.Blueprint, Ops) : ManageBlueprintOps(Target.Blueprint, Ops);
			EXPECT_FALSE(Result(Reply)->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
			EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error_code")), TEXT("INVALID_VALUE"));
			EXPECT_TEXT_CONTAINS(Text(Result(Reply), TEXT("error")), Target.Key);
			EXPECT_TEXT_EQ(Snapshot(Target.Blueprint), Before);
		}
	}
	// A vector whose part is not a finite float is refused and the old value kept.
	const FReply Scale = ManageComponentsOps(Copy, TEXT(R"J([{"action":"set_component_property","name":"Mesh","property":"RelativeScale3D","value":"(X=1e999,Y=1,Z=1)"}])J"));
	EXPECT_TEXT_EQ(Text(Result(Scale), TEXT("error_code")), TEXT("INVALID_VALUE"));
	EXPECT_TEXT_CONTAINS(Text(Result(Scale), TEXT("error")), TEXT("'value'"));
	// Numbers as text or as JSON numbers both still work.
	EXPECT_TRUE(Result(ManageBlueprintOps(Copy, TEXT(R"([{"action":"set_class_default","property":"InitialLifeSpan","value":"4.5"}])")))->GetBoolField(TEXT("success")));
	EXPECT_TRUE(Result(ManageBlueprintOps(Copy, TEXT(R"([{"action":"set_class_default","property":"InitialLifeSpan","value":3}])")))->GetBoolField(TEXT("success")));
	EXPECT_TEXT_EQ(ClassDefaultText(Copy, TEXT("InitialLifeSpan")), TEXT("3.000000"));
}

TEST(StructureArguments, ADispatcherSignatureHasOneEntryNode)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	ASSERT_TRUE(ManageBlueprintOps(Copy, TEXT(R"([{"action":"add_event_dispatcher","name":"OnScored","params":[{"name":"Points","type":"int"}]}])")).Data()->GetBoolField(TEXT("success")));
	UEdGraph* Signature = FBlueprintEditorUtils::GetDelegateSignatureGraphByName(Copy, FName(TEXT("OnScored")));
	ASSERT_NE(Signature, nullptr);
	TArray<UK2Node_FunctionEntry*> Entries;
	Signature->GetNodesOfClass<UK2Node_FunctionEntry>(Entries);
	EXPECT_EQ(Entries.Num(), 1);
}

TEST(StructureArguments, RemovingAComponentMovesAllItsChildrenToItsPlace)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	ASSERT_TRUE(ManageComponentsOps(Copy, TEXT(R"([
		{"action":"add_component","class":"SceneComponent","name":"Pivot","parent":"Root"},
		{"action":"add_component","class":"PointLightComponent","name":"LampA","parent":"Pivot"},
		{"action":"add_component","class":"PointLightComponent","name":"LampB","parent":"Pivot"},
		{"action":"add_component","class":"PointLightComponent","name":"LampC","parent":"Pivot"}])")).Data()->GetBoolField(TEXT("success")));
	const TArray<FString> Before = ChildNames(FindNode(Copy, TEXT("Root")));
	const int32 PivotAt = Before.IndexOfByKey(FString(TEXT("Pivot")));
	ASSERT_NE(PivotAt, INDEX_NONE);
	ASSERT_TRUE(ManageComponentsOps(Copy, TEXT(R"([{"action":"remove_component","name":"Pivot"}])")).Data()->GetBoolField(TEXT("success")));
	TArray<FString> Expected = Before;
	Expected.RemoveAt(PivotAt);
	Expected.Insert(TArray<FString>({TEXT("LampA"), TEXT("LampB"), TEXT("LampC")}), PivotAt);
	EXPECT_TEXT_EQ(ChildNames(FindNode(Copy, TEXT("Root"))), Expected);
}

// The path the refusal suggests is one that loads.
TEST(StructureArguments, TheSuggestedMaterialPathResolves)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	const FReply Refused = ManageComponentsOps(Copy, TEXT(R"([{"action":"set_material","name":"Mesh","material":"/Game/Nope/M_None"}])"));
	const TArray<FString> Suggestions = SorvanTestHandlers::GetStrings(Result(Refused), TEXT("suggestions"));
	ASSERT_EQ(Suggestions.Num(), 1);
	const FString Suggested = Suggestions[0].Mid(Suggestions[0].Find(TEXT("/Engine/")));
	const FReply Applied = ManageComponentsOps(Copy, FString::Printf(TEXT(R"([{"action":"set_material","name":"Mesh","material":"%s"}])"), *Suggested));
	EXPECT_TRUE(Result(Applied)->GetBoolField(TEXT("success"))) << ToUtf8(Applied.Body);
}

// A name holding a NUL names no asset: cut at the NUL it would name BP_DemoActor.
TEST(StructureArguments, ANameWithANulFindsNothing)
{
	for (const TCHAR* Body : {TEXT(R"({"blueprint":"BP_DemoActor\u0000x","operations":[{"action":"get_class_default"}]})"),
			 TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor\u0000x","operations":[{"action":"get_class_default"}]})")})
	{
		const FReply Reply = ManageBlueprint(Body);
		EXPECT_EQ(Reply.Status, 404) << ToUtf8(Reply.Body);
		EXPECT_TEXT_CONTAINS(Reply.Body, TEXT("BP_DemoActor\\\\u0000x"));
	}
}
