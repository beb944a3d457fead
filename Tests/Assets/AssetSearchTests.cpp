/*
 * Runs the asset search handler against the shared test world and checks its replies. A
 * parameterised suite sends each FSearchCase body through HandleSearchAssets and compares the
 * asset names in order, the count, the total and the truncated flag. Plain tests then check one
 * asset object's fields, the refusals, the default limit and the ceiling, folder search among ten
 * thousand other assets, and QueryAssets called directly. The assets these tests add are not
 * deleted.
 */
#include "AssetRegistry/AssetData.h"
#include "AssetTestWorld.h"
#include "SorvanTestContent.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	// One search request and the reply it should get.
	struct FSearchCase
	{
		// This becomes the test's name through the naming lambda, so it holds only letters.
		const char* Label;
		const TCHAR* Body;
		// These are the expected asset_name values in reply order; the reply's count is checked
		// against how many there are.
		TArray<FString> Names;
		// This counts the matches before the limit cuts them: a limit of 3 over the four textures
		// gives three Names and a Total of 4.
		int32 Total;
		// This is compared with whether the reply has a truncated field at all, not with the
		// field's value.
		bool bTruncated;
	};

	class AssetSearchTest : public ::testing::TestWithParam<FSearchCase>
	{
	protected:
		// This runs once, before the first case of the suite, so every case searches the same
		// world.
		static void SetUpTestSuite() { AssetTest::EnsureWorld(); }
	};

	std::vector<FSearchCase> SearchCases()
	{
		return {
			{"QueryIsAnyPartOfTheNameInAnyCase", TEXT(R"({"query":"hero"})"), {TEXT("ABP_Hero"), TEXT("BP_Hero"), TEXT("BP_HeroChild"), TEXT("BP_OldHero"), TEXT("HeroMesh"), TEXT("SK_Hero")}, 6, false},
			{"BlueprintFilterInLowerCaseTakesDerivedKinds", TEXT(R"({"query":"hero","class_filter":"blueprint"})"), {TEXT("ABP_Hero"), TEXT("BP_Hero"), TEXT("BP_HeroChild"), TEXT("BP_OldHero")}, 4, false},
			{"FolderIsAPlainPrefix", TEXT(R"({"class_filter":"Blueprint","path":"/Game/Characters"})"), {TEXT("ABP_Hero"), TEXT("BP_Enemy"), TEXT("BP_Hero"), TEXT("BP_HeroChild"), TEXT("BP_OldHero")}, 5, false},
			{"FolderWithSlashLeavesOutDirectChildren", TEXT(R"({"class_filter":"Blueprint","path":"/game/characters/"})"), {TEXT("BP_Enemy")}, 1, false},
			{"ParentClassIsAnyPartOfTheParentText", TEXT(R"({"parent_class":"character","path":"/Game/Characters"})"), {TEXT("BP_Enemy"), TEXT("BP_Hero")}, 2, false},
			{"NamesSortWithNumbersAsNumbers", TEXT(R"({"class_filter":"Texture2D"})"), {TEXT("t_moss"), TEXT("T_Rock_1"), TEXT("T_Rock_2"), TEXT("T_Rock_10")}, 4, false},
			{"BlendSpaceTakesOneDAndAimOffsets", TEXT(R"({"class_filter":"BlendSpace","path":"/Game/Characters"})"), {TEXT("AO_Aim"), TEXT("BS_Lean1D"), TEXT("BS_Move")}, 3, false},
			{"NothingMatches", TEXT(R"({"query":"no such asset"})"), {}, 0, false},
			{"LimitCutsAndMarksTruncated", TEXT(R"({"class_filter":"Texture2D","limit":3})"), {TEXT("t_moss"), TEXT("T_Rock_1"), TEXT("T_Rock_2")}, 4, true},
			{"LimitEqualToMatchesIsNotTruncated", TEXT(R"({"class_filter":"Texture2D","limit":4})"), {TEXT("t_moss"), TEXT("T_Rock_1"), TEXT("T_Rock_2"), TEXT("T_Rock_10")}, 4, false},
			{"FractionalLimitIsCutTowardZero", TEXT(R"({"class_filter":"Texture2D","limit":1.9})"), {TEXT("t_moss")}, 4, true},
		};
	}

	TEST_P(AssetSearchTest, ListsTheMatchingAssetsInNameOrder)
	{
		const FSearchCase& Case = GetParam();
		const SorvanTestHandlers::FReply Reply = AssetTest::Call(&FSorvanixModule::HandleSearchAssets, Case.Body);
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		const TSharedPtr<FJsonObject> Data = Reply.Data();
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Data, TEXT("assets"), TEXT("asset_name")), Case.Names);
		// JSON numbers arrive as doubles, hence the cast before comparing.
		EXPECT_EQ(int32(Data->GetNumberField(TEXT("count"))), Case.Names.Num());
		EXPECT_EQ(int32(Data->GetNumberField(TEXT("total"))), Case.Total);
		EXPECT_EQ(Data->HasField(TEXT("truncated")), Case.bTruncated);
	}

	INSTANTIATE_TEST_SUITE_P(Cases, AssetSearchTest, ::testing::ValuesIn(SearchCases()),
		[](const ::testing::TestParamInfo<FSearchCase>& Info) { return std::string(Info.param.Label); });

	TEST(AssetSearch, AnAssetObjectCarriesItsPathsTypeAndParentText)
	{
		const SorvanTestHandlers::FReply Reply = AssetTest::Call(&FSorvanixModule::HandleSearchAssets, TEXT(R"({"query":"BP_HeroChild"})"));
		// The parent is given as the parent Blueprint's generated class, BP_Hero_C.
		const TSharedPtr<FJsonObject> Asset = Reply.Data()->GetArrayField(TEXT("assets"))[0]->AsObject();
		EXPECT_TEXT_EQ(Asset->GetStringField(TEXT("asset_path")), TEXT("/Game/Characters/BP_HeroChild.BP_HeroChild"));
		EXPECT_TEXT_EQ(Asset->GetStringField(TEXT("asset_type")), TEXT("Blueprint"));
		EXPECT_TEXT_EQ(Asset->GetStringField(TEXT("package_path")), TEXT("/Game/Characters"));
		EXPECT_TEXT_EQ(Asset->GetStringField(TEXT("parent_class")), TEXT("BP_Hero_C"));

		const SorvanTestHandlers::FReply Mesh = AssetTest::Call(&FSorvanixModule::HandleSearchAssets, TEXT(R"({"query":"HeroMesh"})"));
		// An asset with no parent class leaves the field out rather than sending it empty.
		EXPECT_FALSE(Mesh.Data()->GetArrayField(TEXT("assets"))[0]->AsObject()->HasField(TEXT("parent_class")));
	}

	TEST(AssetSearch, RefusesAnUnknownClassFilterAndABodyThatIsNoObject)
	{
		const SorvanTestHandlers::FReply Unknown = AssetTest::Call(&FSorvanixModule::HandleSearchAssets, TEXT(R"({"class_filter":"Texture3D"})"));
		EXPECT_EQ(Unknown.Status, 400);
		EXPECT_TEXT_EQ(Unknown.ErrorCode(), TEXT("INVALID_CLASS_FILTER"));
		EXPECT_TEXT_EQ(Unknown.ErrorMessage(), TEXT("Unknown class_filter: 'Texture3D'"));
		// Exactly one suggestion is expected for this unknown filter.
		EXPECT_EQ(SorvanTestHandlers::GetStrings(Unknown.Error(), TEXT("suggestions")).Num(), 1);

		// An array is valid JSON but not an object, and it is still answered INVALID_JSON.
		const SorvanTestHandlers::FReply NotJson = AssetTest::Call(&FSorvanixModule::HandleSearchAssets, TEXT("[1]"));
		EXPECT_EQ(NotJson.Status, 400);
		EXPECT_TEXT_EQ(NotJson.ErrorCode(), TEXT("INVALID_JSON"));
	}

	TEST(AssetSearch, DefaultLimitIsFiftyAndTheCeilingTwoHundred)
	{
		// Sixty assets is more than the default limit of 50 and fewer than the ceiling of 200.
		for (int32 Index = 0; Index < 60; ++Index)
		{
			SorvanTestContent::MakeAssetInPackage(FString::Printf(TEXT("/Game/Bulk/SW_Bulk_%d"), Index), AssetTest::FindClass(TEXT("/Script/Engine.SoundWave")));
		}
		const struct
		{
			const TCHAR* Limit;
			int32 Count;
		} Cases[] = {{TEXT("0"), 50}, {TEXT("-5"), 50}, {TEXT("null"), 50}, {TEXT("500"), 60}, {TEXT("7"), 7}};
		for (const auto& Case : Cases)
		{
			const SorvanTestHandlers::FReply Reply = AssetTest::Call(&FSorvanixModule::HandleSearchAssets, FString::Printf(TEXT(R"({"query":"SW_Bulk","limit":%s})"), Case.Limit));
			EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("count"))), Case.Count) << TCHAR_TO_UTF8(Case.Limit);
			EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("total"))), 60);
		}
	}

	// A folder's search answers all of the folder, however many assets lie elsewhere and however
	// their names sort among the folder's: the folder is asked of the registry, not cut from a list
	// the size of the project.
	TEST(AssetSearch, AFolderBesideTenThousandOtherAssetsAnswersAllOfIt)
	{
		AssetTest::EnsureWorld();
		UClass* Sound = AssetTest::FindClass(TEXT("/Script/Engine.SoundWave"));
		UClass* Table = AssetTest::FindClass(TEXT("/Script/Engine.DataTable"));
		TArray<FString> Expected;
		for (const TCHAR* Name : {TEXT("A_Door"), TEXT("B_Gate"), TEXT("C_Key"), TEXT("D_Lock"), TEXT("E_Team"), TEXT("F_Lamp"), TEXT("G_Map"), TEXT("H_Note"), TEXT("I_Rope")})
		{
			SorvanTestContent::MakeAssetInPackage(FString(TEXT("/Game/Crowded/")) + Name, Sound);
			Expected.Add(Name);
		}
		// Its one data table sorts after every other asset, as the sample's folder's struct does.
		SorvanTestContent::MakeAssetInPackage(TEXT("/Game/Crowded/Zz_Loadout"), Table);
		// The expected order is name order: A_Door through I_Rope, then Zz_Loadout last.
		Expected.Add(TEXT("Zz_Loadout"));
		for (int32 Index = 0; Index < 10000; ++Index)
		{
			// The fillers spread over Group0 to Group9 with five-digit names; index 1, for
			// example, becomes Group1/M_Filler_00001.
			SorvanTestContent::MakeAssetInPackage(FString::Printf(TEXT("/Game/Elsewhere/Group%d/M_Filler_%05d"), Index % 10, Index), Sound);
		}

		// A limit of 200 lies above the folder's ten assets, so the whole folder comes back.
		const SorvanTestHandlers::FReply Folder = AssetTest::Call(&FSorvanixModule::HandleSearchAssets, TEXT(R"({"path":"/Game/Crowded","limit":200})"));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Folder.Data(), TEXT("assets"), TEXT("asset_name")), Expected);
		EXPECT_EQ(int32(Folder.Data()->GetNumberField(TEXT("total"))), 10);
		// The path is given in lower case and still finds the folder.
		const SorvanTestHandlers::FReply OfClass = AssetTest::Call(&FSorvanixModule::HandleSearchAssets, TEXT(R"({"path":"/game/crowded","class_filter":"DataTable"})"));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(OfClass.Data(), TEXT("assets"), TEXT("asset_name")), TArray<FString>({TEXT("Zz_Loadout")}));
		// The folders are matched as a prefix of their path, deeper ones included.
		const SorvanTestHandlers::FReply Deeper = AssetTest::Call(&FSorvanixModule::HandleSearchAssets, TEXT(R"({"path":"/Game/Elsewhere/Group1","query":"M_Filler_0000"})"));
		// The query matches indexes 0 to 9 (M_Filler_00000 to M_Filler_00009), and of those only
		// index 1 has Index % 10 equal to 1, so only it lies in Group1.
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Deeper.Data(), TEXT("assets"), TEXT("asset_name")), TArray<FString>({TEXT("M_Filler_00001")}));
		const SorvanTestHandlers::FReply Everything = AssetTest::Call(&FSorvanixModule::HandleSearchAssets, TEXT(R"({"path":"/Game/Elsewhere","limit":1})"));
		// The total counts every match even though the limit of 1 returns only one.
		EXPECT_EQ(int32(Everything.Data()->GetNumberField(TEXT("total"))), 10000);
	}

	TEST(AssetSearch, QueryAssetsKeepsProjectContentUpToItsLimit)
	{
		AssetTest::EnsureWorld();
		TArray<FAssetData> Assets;
		// Each call reuses the same array; the zero counts that follow expect each call to replace
		// the array's contents rather than append to them.
		FSorvanixModule::QueryAssets(FString(), FString(), 5, Assets);
		EXPECT_EQ(Assets.Num(), 5);
		FSorvanixModule::QueryAssets(TEXT("Cube"), FString(), 100, Assets);
		// Cube is engine content, which the query leaves out.
		EXPECT_EQ(Assets.Num(), 0) << "engine content is not project content";
		FSorvanixModule::QueryAssets(FString(), TEXT("NoSuchType"), 100, Assets);
		EXPECT_EQ(Assets.Num(), 0);
		// The name and type filters combine, narrowing the results to the one skeleton.
		FSorvanixModule::QueryAssets(TEXT("Hero"), TEXT("Skeleton"), 100, Assets);
		ASSERT_EQ(Assets.Num(), 1);
		EXPECT_TEXT_EQ(Assets[0].AssetName.ToString(), TEXT("SK_Hero"));
	}
}
