/*
 * Tests the node-search handler by sending JSON bodies through AssetTest::Call and reading the
 * reply's "results" array and counts. Search sends a body, Names takes each result's "name" in
 * order, and FirstResult takes the first result object. The cases check ranking, how "limit" is
 * clamped against "total_matches", class and category filters, pin listings, and what an animation
 * Blueprint context admits. The animation test builds its skeletons, sequences and Blueprint under
 * /Game/AnimCtx and refreshes the action database before it searches.
 */
#include "AnimBlueprintEditorUtils.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimSequence.h"
#include "Animation/Skeleton.h"
#include "AssetTestWorld.h"
#include "BlueprintActionDatabase.h"
#include "Misc/PackageName.h"
#include "SorvanTestContent.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

namespace
{
	SorvanTestHandlers::FReply Search(const FString& Body)
	{
		return AssetTest::Call(&FSorvanixModule::HandleSearchNodes, Body);
	}

	TArray<FString> Names(const SorvanTestHandlers::FReply& Reply)
	{
		return AssetTest::FieldOfEach(Reply.Data(), TEXT("results"), TEXT("name"));
	}

	// Indexes the results without a check, so the search must have found at least one node.
	TSharedPtr<FJsonObject> FirstResult(const SorvanTestHandlers::FReply& Reply)
	{
		return Reply.Data()->GetArrayField(TEXT("results"))[0]->AsObject();
	}

	TEST(NodeSearch, RanksExactThenPrefixThenPartThenKeywordsAndNamesWithinAScore)
	{
		// The upper-case query still puts the exact name first, so matching ignores case.
		const SorvanTestHandlers::FReply Print = Search(TEXT(R"({"query":"PRINT STRING"})"));
		EXPECT_TEXT_EQ(Names(Print)[0], TEXT("Print String"));

		const SorvanTestHandlers::FReply Delay = Search(TEXT(R"({"query":"delay","limit":3})"));
		// The limit of 3 cuts the list while "total_matches" still counts every match, which is
		// why it must exceed 3.
		EXPECT_TEXT_EQ(Names(Delay), (TArray<FString>{TEXT("Delay"), TEXT("Get Delayed Start"), TEXT("Retriggerable Delay")}));
		EXPECT_GT(int32(Delay.Data()->GetNumberField(TEXT("total_matches"))), 3);

		// "sleep" is in no node's name here, so Delay can only be found through its keywords,
		// which the result echoes.
		const SorvanTestHandlers::FReply Keyword = Search(TEXT(R"({"query":"sleep"})"));
		ASSERT_TEXT_CONTAINS(Names(Keyword), TEXT("Delay"));
		const int32 Index = Names(Keyword).IndexOfByKey(TEXT("Delay"));
		EXPECT_TEXT_EQ(Keyword.Data()->GetArrayField(TEXT("results"))[Index]->AsObject()->GetStringField(TEXT("keywords")), TEXT("sleep"));
	}

	TEST(NodeSearch, LimitsAndTheCountOfAllMatches)
	{
		const struct
		{
			const TCHAR* Limit;
			int32 Count;
		} Cases[] = {{TEXT("0"), 20}, {TEXT("-4"), 1}, {TEXT("7.9"), 7}, {TEXT("500"), 100}};
		for (const auto& Case : Cases)
		{
			const SorvanTestHandlers::FReply Reply = Search(FString::Printf(TEXT(R"({"query":"e","limit":%s})"), Case.Limit));
			EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("count"))), Case.Count) << TCHAR_TO_UTF8(Case.Limit);
			EXPECT_GT(int32(Reply.Data()->GetNumberField(TEXT("total_matches"))), 100);
		}
	}

	TEST(NodeSearch, ClassAndCategoryFilters)
	{
		// The class filter is lower case, and each result's function_reference member_parent must
		// still contain "Actor".
		const SorvanTestHandlers::FReply Actor = Search(TEXT(R"({"query":"location","class":"actor","limit":100})"));
		ASSERT_GT(int32(Actor.Data()->GetNumberField(TEXT("count"))), 0);
		for (const TSharedPtr<FJsonValue>& Result : Actor.Data()->GetArrayField(TEXT("results")))
		{
			const TSharedPtr<FJsonObject>* Reference = nullptr;
			ASSERT_TRUE(Result->AsObject()->TryGetObjectField(TEXT("function_reference"), Reference));
			EXPECT_TEXT_CONTAINS((*Reference)->GetStringField(TEXT("member_parent")), FString(TEXT("Actor")));
		}
		const SorvanTestHandlers::FReply Flow = Search(TEXT(R"({"query":"delay","category":"flow control"})"));
		// The category filter drops "Get Delayed Start", which the unfiltered delay search ranks
		// second.
		EXPECT_TEXT_EQ(Names(Flow), (TArray<FString>{TEXT("Delay"), TEXT("Retriggerable Delay")}));
	}

	TEST(NodeSearch, PinsOfFunctionCallsInTheirNodesDirections)
	{
		const TSharedPtr<FJsonObject> Print = FirstResult(Search(TEXT(R"({"query":"print string","include_pins":true})")));
		const TArray<FString> PinNames = AssetTest::FieldOfEach(Print, TEXT("pins"), TEXT("name"));
		ASSERT_GE(PinNames.Num(), 4);
		// Exec pins come first, input "execute" before output "then", ahead of the parameter pins.
		EXPECT_TEXT_EQ((TArray<FString>{PinNames[0], PinNames[1]}), (TArray<FString>{TEXT("execute"), TEXT("then")}));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Print, TEXT("pins"), TEXT("category"))[0], TEXT("exec"));
		const int32 InString = PinNames.IndexOfByKey(TEXT("InString"));
		ASSERT_NE(InString, INDEX_NONE);
		// A parameter passed by reference is an input pin of the node, as the graph makes it.
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Print, TEXT("pins"), TEXT("direction"))[InString], TEXT("input"));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Print, TEXT("pins"), TEXT("default"))[InString], TEXT("Hello"));

		const TSharedPtr<FJsonObject> Pure = FirstResult(Search(TEXT(R"({"query":"get actor location","include_pins":true})")));
		// A pure call has no exec pins, and only its return value is listed, with a struct type
		// written as "struct:Vector".
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Pure, TEXT("pins"), TEXT("name")), TArray<FString>{TEXT("ReturnValue")});
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Pure, TEXT("pins"), TEXT("type")), TArray<FString>{TEXT("struct:Vector")});

		const TSharedPtr<FJsonObject> Branch = FirstResult(Search(TEXT(R"({"query":"branch","include_pins":true})")));
		// Branch is not a function call, so it has no pins and no function_reference even when
		// pins are asked for.
		EXPECT_FALSE(Branch->HasField(TEXT("pins")));
		EXPECT_FALSE(Branch->HasField(TEXT("function_reference")));
	}

	TEST(NodeSearch, AnimationGraphContextOffersAnimNodesPureCallsAndFittingAssetsOnly)
	{
		AssetTest::EnsureWorld();
		USkeleton* Rig = (USkeleton*)SorvanTestContent::MakeAssetInPackage(TEXT("/Game/AnimCtx/SK_Ctx"), USkeleton::StaticClass());
		USkeleton* Other = (USkeleton*)SorvanTestContent::MakeAssetInPackage(TEXT("/Game/AnimCtx/SK_Elsewhere"), USkeleton::StaticClass());
		// One sequence fits the Blueprint's skeleton and the other does not, so the asset search
		// can tell them apart.
		for (const auto& [Name, Skeleton] : {TPair<const TCHAR*, USkeleton*>{TEXT("AS_CtxFits"), Rig}, {TEXT("AS_CtxForeign"), Other}})
		{
			UAnimSequence* Sequence = (UAnimSequence*)SorvanTestContent::MakeAssetInPackage(FString(TEXT("/Game/AnimCtx/")) + Name, UAnimSequence::StaticClass());
			Sequence->SetSkeleton(Skeleton);
			ASSERT_TRUE(SorvanTestContent::SaveAssetPackage(Sequence));
		}
		UPackage* Package = CreatePackage(TEXT("/Game/AnimCtx/ABP_Ctx"));
		UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, FName(TEXT("ABP_Ctx")), Rig);
		FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
		FBlueprintActionDatabase::Get().RefreshAll();

		const FString Context = TEXT(R"("blueprint":"/Game/AnimCtx/ABP_Ctx.ABP_Ctx")");
		// Only the sequence on the matching skeleton is offered, and it is named as a play node.
		EXPECT_TEXT_EQ(Names(Search(TEXT(R"({"query":"AS_Ctx",)") + Context + TEXT("}"))), TArray<FString>{TEXT("Play 'AS_CtxFits'")});
		// An exec call such as Print String has no match in the animation graph, while the pure
		// call and the anim node below do.
		EXPECT_EQ(int32(Search(TEXT(R"({"query":"print string",)") + Context + TEXT("}")).Data()->GetNumberField(TEXT("total_matches"))), 0);
		EXPECT_TEXT_CONTAINS(Names(Search(TEXT(R"({"query":"get actor location",)") + Context + TEXT("}"))), FString(TEXT("Get Actor Location")));
		EXPECT_TEXT_CONTAINS(Names(Search(TEXT(R"({"query":"state machine",)") + Context + TEXT("}"))), FString(TEXT("State Machine")));

		// Outside an animation graph (or with a Blueprint that is not found) animation nodes never appear.
		for (const TCHAR* Body : {TEXT(R"({"query":"state machine"})"), TEXT(R"({"query":"state machine","blueprint":"/Game/Nope/ABP_Nope"})")})
		{
			EXPECT_FALSE(Names(Search(Body)).Contains(TEXT("State Machine"))) << TCHAR_TO_UTF8(Body);
		}
		// Without a context, asset players do not appear at all.
		EXPECT_TEXT_EQ(Names(Search(TEXT(R"({"query":"AS_Ctx"})"))), TArray<FString>());
	}

	TEST(NodeSearch, BodyThatIsNoObject)
	{
		// An empty body is not a JSON object, so it gets 400 with INVALID_JSON.
		const SorvanTestHandlers::FReply Reply = Search(TEXT(""));
		EXPECT_EQ(Reply.Status, 400);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("INVALID_JSON"));
	}
}
