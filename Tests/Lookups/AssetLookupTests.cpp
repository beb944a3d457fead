/*
 * Checks the asset look-ups in SorvanixUtils against a small content set that one fixture builds
 * once for the whole suite. Each test feeds text in the forms a user might type and compares the
 * path of the result, with "null" standing for no result. The forms are object path,
 * generated-class path, package path, bare name, and odd case or padding. All tests share this
 * content and the engine's registry state, so the registry-unload test loads the module again
 * before it ends. A name shared by several Blueprints gives no result and instead appends
 * candidate paths to an optional suggestion list.
 */
#include "LookupTestWorld.h"
#include "Shell/SorvanixUtils.h"

#include "Animation/AnimBlueprint.h"
#include "Engine/Blueprint.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Modules/ModuleManager.h"
#include "Templates/Casts.h"
#include "UObject/ObjectCatalogue.h"
#include "UObject/UObjectGlobals.h"
#include "WidgetBlueprint.h"

#include <gtest/gtest.h>

namespace
{
	using namespace SorvanixUtils;

	// Gives the path name of a found object, or the literal "null", so hits and misses compare as
	// text in the tables; any non-null pointer passed in must be a UObject.
	FString PathOf(const void* Object)
	{
		return Object ? ((const UObject*)Object)->GetPathName() : FString(TEXT("null"));
	}

	/**
	 * Content under /Game/Look: an actor Blueprint saved and unloaded (known from disk only), two
	 * Blueprints sharing a name, a Widget and an Animation Blueprint, and material assets. The
	 * material classes are declared here as data under their engine names, standing in for the
	 * material module's classes.
	 */
	class FAssetLookupTest : public ::testing::Test
	{
	protected:
		// Runs once before the suite's tests, so every test sees the same content; the material
		// classes must be registered before the FindClass calls below look them up.
		static void SetUpTestSuite()
		{
			LookupTest::EnsureWorld();
			// Skips the declaration when the classes already exist, so the catalogue is never
			// handed the same classes twice.
			if (LookupTest::FindClass(TEXT("/Script/Engine.MaterialFunction")) == nullptr)
			{
				FString Error;
				ASSERT_TRUE(FObjectCatalogue::LoadFromString(TEXT(R"({ "Package": "/Script/Engine", "Classes": [
					{ "Name": "MaterialInterface", "Super": "Object" },
					{ "Name": "Material", "Super": "MaterialInterface" },
					{ "Name": "MaterialInstance", "Super": "MaterialInterface" },
					{ "Name": "MaterialInstanceConstant", "Super": "MaterialInstance" },
					{ "Name": "MaterialFunction", "Super": "Object" } ] })"), &Error)) << ToUtf8(Error);
			}
			UClass* Actor = LookupTest::FindClass(TEXT("/Script/Engine.Actor"));
			ASSERT_NE(Actor, nullptr);
			// BP_Hero and MI_Red are saved and unloaded, so their look-ups must succeed without
			// the object already in memory.
			ASSERT_TRUE(LookupTest::SaveAndUnload(LookupTest::MakeBlueprint(TEXT("/Game/Look/Heroes/BP_Hero"), Actor)));
			// Two Blueprints with one name make the bare name BP_Twin ambiguous.
			LookupTest::MakeBlueprint(TEXT("/Game/Look/A/BP_Twin"), Actor);
			LookupTest::MakeBlueprint(TEXT("/Game/Look/B/BP_Twin"), Actor);
			UClass* UserWidget = LookupTest::FindClass(TEXT("/Script/UMG.UserWidget"));
			// Falls back to Actor as parent when UserWidget is not registered; the widget
			// Blueprint and generated classes still mark the asset as a widget for
			// FindWidgetBlueprint.
			LookupTest::MakeBlueprint(TEXT("/Game/Look/UI/WBP_Menu"), UserWidget ? UserWidget : Actor, UWidgetBlueprint::StaticClass(), UWidgetBlueprintGeneratedClass::StaticClass());
			LookupTest::MakeAnimBlueprint(TEXT("/Game/Look/Anim/ABP_Look"));
			LookupTest::MakeAsset(TEXT("/Game/Look/Mat/M_Base"), LookupTest::FindClass(TEXT("/Script/Engine.Material")));
			ASSERT_TRUE(LookupTest::SaveAndUnload(LookupTest::MakeAsset(TEXT("/Game/Look/Mat/MI_Red"), LookupTest::FindClass(TEXT("/Script/Engine.MaterialInstanceConstant")))));
			LookupTest::MakeAsset(TEXT("/Game/Look/Mat/MF_Blend"), LookupTest::FindClass(TEXT("/Script/Engine.MaterialFunction")));
		}
	};

	// BP_Hero's name is unique, so many forms resolve to it: a _C suffix in any case, a package
	// path, a lowercased or padded name, and an object path in the wrong folder. A wrong folder
	// gives null for the shared name BP_Twin. Non-Blueprint assets such as M_Base give null in
	// every form.
	TEST_F(FAssetLookupTest, BlueprintsByPathGeneratedClassPathOrUniqueName)
	{
		const FString Hero = TEXT("/Game/Look/Heroes/BP_Hero.BP_Hero");
		const FString TwinA = TEXT("/Game/Look/A/BP_Twin.BP_Twin");
		const struct
		{
			const TCHAR* Text;
			FString Expected;
		} Cases[] = {
			{TEXT("/Game/Look/Heroes/BP_Hero.BP_Hero"), Hero},
			{TEXT("/Game/Look/Heroes/BP_Hero.BP_Hero_C"), Hero},
			{TEXT("/Game/Look/Heroes/BP_Hero.BP_Hero_c"), Hero},
			{TEXT("/Game/Look/Heroes/BP_Hero"), Hero},
			{TEXT("BP_Hero"), Hero},
			{TEXT("bp_hero"), Hero},
			{TEXT("BP_Hero_C"), Hero},
			{TEXT(" BP_Hero "), Hero},
			{TEXT("/Game/Elsewhere/BP_Hero.BP_Hero"), Hero},
			{TEXT("/Game/Look/A/BP_Twin.BP_Twin"), TwinA},
			{TEXT("/Game/Look/A/BP_Twin.BP_Twin_C"), TwinA},
			{TEXT("BP_Twin"), TEXT("null")},
			// A package path names its one asset, whatever other Blueprints share the name.
			{TEXT("/Game/Look/B/BP_Twin"), TEXT("/Game/Look/B/BP_Twin.BP_Twin")},
			{TEXT("/Game/Elsewhere/BP_Twin.BP_Twin"), TEXT("null")},
			{TEXT("WBP_Menu"), TEXT("/Game/Look/UI/WBP_Menu.WBP_Menu")},
			{TEXT("ABP_Look"), TEXT("/Game/Look/Anim/ABP_Look.ABP_Look")},
			{TEXT(""), TEXT("null")},
			{TEXT("/Game/Look/"), TEXT("null")},
			{TEXT("BP_Missing"), TEXT("null")},
			{TEXT("/Game/Look/Heroes/BP_Missing.BP_Missing_C"), TEXT("null")},
			{TEXT("M_Base"), TEXT("null")},
			{TEXT("/Game/Look/Mat/M_Base.M_Base"), TEXT("null")},
		};
		for (const auto& Case : Cases)
		{
			UBlueprint* Found = FindBlueprint(Case.Text);
			EXPECT_TEXT_EQ(PathOf(Found), Case.Expected) << ToUtf8(Case.Text);
		}
		// The anim Blueprint comes back as a UBlueprint but keeps its UAnimBlueprint class.
		EXPECT_NE(Cast<UAnimBlueprint>(FindBlueprint(TEXT("ABP_Look"))), nullptr);
	}

	// A look-up by package path finds the asset in it; it does not trip over the package itself
	// (the log stays free of "is a Package, not a Blueprint" on every call).
	TEST_F(FAssetLookupTest, PackagePathLookUpsLogNothing)
	{
		// Captures only around the three look-ups and is removed before the checks, so lines from
		// failed expectations are not counted.
		FCaptureOutputDevice Capture(false);
		GLog->AddOutputDevice(&Capture);
		UBlueprint* Hero = FindBlueprint(TEXT("/Game/Look/Heroes/BP_Hero"));
		// A second look-up of the same package path returns the same object.
		UBlueprint* Again = FindBlueprint(TEXT("/Game/Look/Heroes/BP_Hero"));
		UBlueprint* Menu = FindWidgetBlueprint(TEXT("/Game/Look/UI/WBP_Menu"));
		GLog->RemoveOutputDevice(&Capture);
		EXPECT_TEXT_EQ(PathOf(Hero), FString(TEXT("/Game/Look/Heroes/BP_Hero.BP_Hero")));
		EXPECT_EQ(Again, Hero);
		EXPECT_TEXT_EQ(PathOf(Menu), FString(TEXT("/Game/Look/UI/WBP_Menu.WBP_Menu")));
		for (const FCapturedLogLine& Line : Capture.GetLines())
		{
			// Verbosity above Warning is less severe (Display, Log and finer), so any warning or
			// error line fails the test.
			EXPECT_GT(Line.Verbosity, ELogVerbosity::Warning) << ToUtf8(Line.Text);
		}
	}

	// Only widget Blueprints are returned: the lowercase name and the _C class path find WBP_Menu,
	// while the actor and anim Blueprints and empty text give null.
	TEST_F(FAssetLookupTest, WidgetBlueprintsOnly)
	{
		EXPECT_TEXT_EQ(PathOf(FindWidgetBlueprint(TEXT("wbp_menu"))), FString(TEXT("/Game/Look/UI/WBP_Menu.WBP_Menu")));
		EXPECT_TEXT_EQ(PathOf(FindWidgetBlueprint(TEXT("/Game/Look/UI/WBP_Menu.WBP_Menu_C"))), FString(TEXT("/Game/Look/UI/WBP_Menu.WBP_Menu")));
		EXPECT_EQ(FindWidgetBlueprint(TEXT("BP_Hero")), nullptr);
		EXPECT_EQ(FindWidgetBlueprint(TEXT("ABP_Look")), nullptr);
		EXPECT_EQ(FindWidgetBlueprint(TEXT("")), nullptr);
	}

	// Each look-up filters by class: MI_Red derives from MaterialInterface but not Material, so
	// only FindMaterialInterface returns it, and MF_Blend derives from neither. /Game/Wrong/m_base
	// still finds M_Base through its unique name.
	TEST_F(FAssetLookupTest, MaterialsInstancesAndFunctionsByTheirClasses)
	{
		const FString Base = TEXT("/Game/Look/Mat/M_Base.M_Base");
		const FString Red = TEXT("/Game/Look/Mat/MI_Red.MI_Red");
		const FString Blend = TEXT("/Game/Look/Mat/MF_Blend.MF_Blend");
		const struct
		{
			const TCHAR* Text;
			FString Material;
			FString Interface;
			FString Function;
		} Cases[] = {
			{TEXT("M_Base"), Base, Base, TEXT("null")},
			{TEXT("/Game/Look/Mat/M_Base.M_Base"), Base, Base, TEXT("null")},
			{TEXT("/Game/Wrong/m_base"), Base, Base, TEXT("null")},
			{TEXT("MI_Red"), TEXT("null"), Red, TEXT("null")},
			{TEXT("/Game/Look/Mat/MI_Red.MI_Red"), TEXT("null"), Red, TEXT("null")},
			{TEXT("MF_Blend"), TEXT("null"), TEXT("null"), Blend},
			{TEXT("BP_Hero"), TEXT("null"), TEXT("null"), TEXT("null")},
			{TEXT(""), TEXT("null"), TEXT("null"), TEXT("null")},
		};
		for (const auto& Case : Cases)
		{
			EXPECT_TEXT_EQ(PathOf(FindMaterial(Case.Text)), Case.Material) << ToUtf8(Case.Text);
			EXPECT_TEXT_EQ(PathOf(FindMaterialInterface(Case.Text)), Case.Interface) << ToUtf8(Case.Text);
			EXPECT_TEXT_EQ(PathOf(FindMaterialFunction(Case.Text)), Case.Function) << ToUtf8(Case.Text);
		}
	}

	// A shared name finds nothing, so the look-up names each Blueprint by the one form that loads it.
	TEST_F(FAssetLookupTest, SharedBlueprintNameSuggestsEachObjectPath)
	{
		// The pre-filled entry shows that suggestions are appended after what the list holds, not
		// written over it.
		TArray<FString> Suggestions = {TEXT("keep")};
		EXPECT_EQ(FindBlueprint(TEXT("bp_twin"), &Suggestions), nullptr);
		ASSERT_EQ(Suggestions.Num(), 3);
		EXPECT_TEXT_EQ(Suggestions[0], TEXT("keep"));
		// Candidates come in path order, and each is an object path that resolves back to its own
		// Blueprint, as the loop below checks.
		EXPECT_TEXT_EQ(Suggestions[1], TEXT("/Game/Look/A/BP_Twin.BP_Twin"));
		EXPECT_TEXT_EQ(Suggestions[2], TEXT("/Game/Look/B/BP_Twin.BP_Twin"));
		for (int32 Index = 1; Index < Suggestions.Num(); ++Index)
		{
			EXPECT_TEXT_EQ(PathOf(FindBlueprint(Suggestions[Index])), Suggestions[Index]);
		}

		// A unique name, a missing name, a full object path and empty text add no suggestions.
		TArray<FString> Untouched;
		for (const TCHAR* Text : {TEXT("BP_Hero"), TEXT("BP_Missing"), TEXT("/Game/Look/A/BP_Twin.BP_Twin"), TEXT("")})
		{
			FindBlueprint(Text, &Untouched);
		}
		EXPECT_EQ(Untouched.Num(), 0);
	}

	// Names go through the registry, which is asked only when its module is loaded; paths still load.
	TEST_F(FAssetLookupTest, NamesNeedTheLoadedRegistryModule)
	{
		// With AssetRegistry unloaded, the bare name finds nothing while the object path still
		// loads; loading the module again restores name look-ups for the rest of the suite.
		ASSERT_TRUE(FModuleManager::Get().UnloadModule(TEXT("AssetRegistry")));
		EXPECT_EQ(FindBlueprint(TEXT("WBP_Menu")), nullptr);
		EXPECT_TEXT_EQ(PathOf(FindBlueprint(TEXT("/Game/Look/UI/WBP_Menu.WBP_Menu"))), FString(TEXT("/Game/Look/UI/WBP_Menu.WBP_Menu")));
		FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));
		EXPECT_TEXT_EQ(PathOf(FindBlueprint(TEXT("WBP_Menu"))), FString(TEXT("/Game/Look/UI/WBP_Menu.WBP_Menu")));
	}
}
