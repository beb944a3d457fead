/*
 * Tests the references handler with a table of cases that each send a body and name which array of
 * the reply to read ("referencers" or "dependencies") and the package paths expected there, in
 * order. The parameterized test compares each entry's "path" with that list and checks that
 * "<array>_count" equals its length, so the count follows the listed entries after any limit. The
 * suite sets up the asset world once before the cases run. Two further tests check which fields
 * the reply holds and which error codes and statuses bad requests get.
 */
#include "AssetTestWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	// Label becomes the generated test's name through the lambda given to
	// INSTANTIATE_TEST_SUITE_P, so it must be a valid test name.
	struct FReferenceCase
	{
		const char* Label;
		const TCHAR* Body;
		const TCHAR* ArrayKey;
		TArray<FString> Paths;
	};

	class ReferenceQueryTest : public ::testing::TestWithParam<FReferenceCase>
	{
	protected:
		static void SetUpTestSuite() { AssetTest::EnsureWorld(); }
	};

	// Both ends are inclusive and numbers are zero-padded to two digits, for example (2, 11) gives
	// Link_02 through Link_11, ten paths.
	TArray<FString> ChainLinks(int32 First, int32 Last)
	{
		TArray<FString> Links;
		for (int32 Index = First; Index <= Last; ++Index)
		{
			Links.Add(FString::Printf(TEXT("/Game/Chain/Link_%02d"), Index));
		}
		return Links;
	}

	std::vector<FReferenceCase> ReferenceCases()
	{
		// Cases show that a path may carry an object suffix or not and that direction ignores
		// case. /Engine content is left out unless filter_engine is false. Recursion from Link_01
		// stops after ten levels at Link_11. Referencers walk upward nearest first. A cycle lists
		// the other asset once and never the start, and limit cuts the list.
		return {
			{"ReferencersByDefault", TEXT(R"({"asset_path":"/Game/Characters/BP_Hero.BP_Hero"})"), TEXT("referencers"), {TEXT("/Game/Characters/BP_HeroChild"), TEXT("/Game/Maps/L_Main")}},
			{"DependenciesLeaveEngineContentOut", TEXT(R"({"asset_path":"/Game/Characters/BP_Hero","direction":"dependencies"})"), TEXT("dependencies"), {}},
			{"EngineContentButNeverScriptPackages", TEXT(R"({"asset_path":"/Game/Characters/BP_Hero","direction":"Dependencies","filter_engine":false})"), TEXT("dependencies"), {TEXT("/Engine/BasicShapes/Cube")}},
			{"OneLevelWithoutRecursion", TEXT(R"({"asset_path":"/Game/Chain/Link_01","direction":"dependencies"})"), TEXT("dependencies"), {TEXT("/Game/Chain/Link_02")}},
			{"DeepChainStopsAfterTenLevels", TEXT(R"({"asset_path":"/Game/Chain/Link_01","direction":"dependencies","recursive":true})"), TEXT("dependencies"), ChainLinks(2, 11)},
			{"DeepChainReferencersUpward", TEXT(R"({"asset_path":"/Game/Chain/Link_12","recursive":true,"limit":3})"), TEXT("referencers"), {TEXT("/Game/Chain/Link_11"), TEXT("/Game/Chain/Link_10"), TEXT("/Game/Chain/Link_09")}},
			{"CycleListsTheOtherOnceAndNeverTheStart", TEXT(R"({"asset_path":"/Game/Cycle/Cyc_A","direction":"both","recursive":true})"), TEXT("dependencies"), {TEXT("/Game/Cycle/Cyc_B")}},
			{"CycleReferencersToo", TEXT(R"({"asset_path":"/Game/Cycle/Cyc_A","direction":"both","recursive":true})"), TEXT("referencers"), {TEXT("/Game/Cycle/Cyc_B")}},
			{"SkeletonReferencersCutToTheLimit", TEXT(R"({"asset_path":"/Game/Characters/SK_Hero","limit":2})"), TEXT("referencers"), {TEXT("/Game/Characters/ABP_Hero"), TEXT("/Game/Characters/AO_Aim")}},
		};
	}

	TEST_P(ReferenceQueryTest, ListsThePackagesOfTheDirection)
	{
		const FReferenceCase& Case = GetParam();
		const SorvanTestHandlers::FReply Reply = AssetTest::Call(&FSorvanixModule::HandleGetReferences, Case.Body);
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Reply.Data(), Case.ArrayKey, TEXT("path")), Case.Paths);
		EXPECT_EQ(int32(Reply.Data()->GetNumberField(FString(Case.ArrayKey) + TEXT("_count"))), Case.Paths.Num());
	}

	INSTANTIATE_TEST_SUITE_P(Cases, ReferenceQueryTest, ::testing::ValuesIn(ReferenceCases()),
		[](const ::testing::TestParamInfo<FReferenceCase>& Info) { return std::string(Info.param.Label); });

	TEST(ReferenceQuery, ReplyNamesOnlyTheAskedDirectionsAndEachEntrysAsset)
	{
		const SorvanTestHandlers::FReply Reply = AssetTest::Call(&FSorvanixModule::HandleGetReferences, TEXT(R"({"asset_path":"/Game/Characters/BP_HeroChild","direction":"dependencies"})"));
		const TSharedPtr<FJsonObject> Data = Reply.Data();
		EXPECT_FALSE(Data->HasField(TEXT("referencers")));
		// With direction "dependencies" and no "recursive" in the request, neither the referencers
		// array nor a "recursive" field appears.
		EXPECT_FALSE(Data->HasField(TEXT("recursive")));
		const TSharedPtr<FJsonObject> Entry = Data->GetArrayField(TEXT("dependencies"))[0]->AsObject();
		EXPECT_TEXT_EQ(Entry->GetStringField(TEXT("class")), TEXT("Blueprint"));
		EXPECT_TEXT_EQ(Entry->GetStringField(TEXT("name")), TEXT("BP_Hero"));
	}

	TEST(ReferenceQuery, RefusesUnknownAssetsDirectionsAndBodies)
	{
		const struct
		{
			const TCHAR* Body;
			int32 Status;
			const TCHAR* Code;
		} Cases[] = {
			{TEXT(R"({"asset_path":"/Game/Nope/Missing"})"), 404, TEXT("ASSET_NOT_FOUND")},
			{TEXT(R"({})"), 404, TEXT("ASSET_NOT_FOUND")},
			{TEXT(R"({"asset_path":"/Game/Characters/BP_Hero","direction":"sideways"})"), 400, TEXT("INVALID_DIRECTION")},
			{TEXT("not json"), 400, TEXT("INVALID_JSON")},
		};
		for (const auto& Case : Cases)
		{
			const SorvanTestHandlers::FReply Reply = AssetTest::Call(&FSorvanixModule::HandleGetReferences, Case.Body);
			EXPECT_EQ(Reply.Status, Case.Status) << TCHAR_TO_UTF8(Case.Body);
			EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
		}
	}
}
