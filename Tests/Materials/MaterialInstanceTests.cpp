/*
 * Tests cover two request handlers on FSorvanixModule, one setting parameters on a material
 * instance and one creating an instance asset, each called through MaterialTest::Call.
 * FParameterWorld builds a fresh base material with one parameter of each kind, plus an instance
 * and a texture. Every case therefore starts from an instance with no overrides. A failing entry
 * still gets a 200 reply, reported as a record under "parameters" and counted in "failures". A
 * wrong target gives a non-200 status and an error code. The creation cases share a parent
 * material and a parent instance, made once for the suite.
 */
#include "Engine/Texture2D.h"
#include "MaterialTestWorld.h"
#include "Materials/MaterialExpressions.h"
#include "Materials/MaterialInstanceConstant.h"
#include "MaterialEditingLibrary.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	using MaterialTest::FReply;

	/** A base material declaring one parameter of each kind, with an instance of it. */
	struct FParameterWorld
	{
		UMaterial* Base = nullptr;
		UMaterialInstanceConstant* Instance = nullptr;
		UTexture2D* Texture = nullptr;

		FParameterWorld()
		{
			// The static counter gives every world its own asset names, so building one world per
			// case does not collide with assets left by earlier cases.
			static int32 Counter = 0;
			++Counter;
			Base = MaterialTest::NewMaterial(FString::Printf(TEXT("M_Instanced%d"), Counter));
			auto* Rough = MaterialTest::Add<UMaterialExpressionScalarParameter>(Base);
			Rough->ParameterName = TEXT("Rough");
			// The 0.5 default differs from the 0.25 the Scalar case writes, so a missed write
			// would show.
			Rough->DefaultValue = 0.5f;
			MaterialTest::Add<UMaterialExpressionVectorParameter>(Base)->ParameterName = TEXT("Tint");
			MaterialTest::Add<UMaterialExpressionTextureSampleParameter2D>(Base)->ParameterName = TEXT("Albedo");
			MaterialTest::Add<UMaterialExpressionStaticSwitchParameter>(Base)->ParameterName = TEXT("UseDetail");
			Instance = MaterialTest::NewInstance(FString::Printf(TEXT("MI_Instanced%d"), Counter), Base);
			Texture = MaterialTest::NewTexture(TEXT("T_Albedo"));
		}

		// The text is inserted raw inside the array brackets. Callers can therefore send one
		// entry, several entries, or a non-object such as 5.
		FReply Set(const FString& Parameters) const
		{
			return MaterialTest::Call(&FSorvanixModule::HandleSetMaterialInstanceParameter,
				FString::Printf(TEXT("{\"instance\":\"%s\",\"parameters\":[%s]}"), *Instance->GetPathName(), *Parameters));
		}
	};

	struct FEntryCase
	{
		const char* Label;
		const TCHAR* Entry;
		/** Empty when the entry must succeed, else a text its error holds. */
		const TCHAR* ErrorHolds;
		std::function<bool(UMaterialInstanceConstant*)> Holds;
	};

	class SetInstanceParameter : public ::testing::TestWithParam<FEntryCase>
	{
	};

	TEST_P(SetInstanceParameter, AppliesFlatDeclaredEntriesAndRefusesTheRest)
	{
		const FParameterWorld World;
		const int32 Depth = MaterialTest::GetUndoDepth();
		// "{T}" in an entry is replaced with the world's texture path, because that path is only
		// known at run time.
		const FReply Reply = World.Set(FString(GetParam().Entry).Replace(TEXT("{T}"), *World.Texture->GetPathName()));
		// Entry failures still reply 200; only the per-record fields tell success from failure.
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		const TSharedPtr<FJsonObject> Record = MaterialTest::Records(Reply, TEXT("parameters"))[0];
		const bool bExpectSuccess = FString(GetParam().ErrorHolds).IsEmpty();
		EXPECT_EQ(Record->GetBoolField(TEXT("success")), bExpectSuccess) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_EQ(Reply.Data()->GetNumberField(TEXT("failures")), bExpectSuccess ? 0 : 1);
		if (!bExpectSuccess)
		{
			EXPECT_TEXT_CONTAINS(Record->GetStringField(TEXT("error")), GetParam().ErrorHolds);
		}
		EXPECT_TRUE(GetParam().Holds(World.Instance));
		// The undo depth must rise by exactly one, whether the entry was applied or refused.
		EXPECT_EQ(MaterialTest::GetUndoDepth(), Depth + 1);
	}

	float Scalar(UMaterialInstanceConstant* Instance)
	{
		return UMaterialEditingLibrary::GetMaterialInstanceScalarParameterValue(Instance, TEXT("Rough"));
	}

	// All four override lists being empty shows that a refused entry wrote nothing to the
	// instance.
	bool Untouched(UMaterialInstanceConstant* Instance)
	{
		return Instance->ScalarParameterValues.Num() == 0 && Instance->VectorParameterValues.Num() == 0 && Instance->TextureParameterValues.Num() == 0
			&& Instance->StaticParameters.StaticSwitchParameters.Num() == 0;
	}

	// The type is matched in any case. A three-number vector gets alpha 1, while two numbers are
	// refused. The name must be declared in the base material under that same type. An entry
	// nested under a key is refused, with a hint toward the flat shape. A missing name or value, a
	// non-object entry, or an unknown type each give their own message; the unknown-type message
	// lists the four accepted types.
	INSTANTIATE_TEST_SUITE_P(Entries, SetInstanceParameter,
		::testing::Values(
			FEntryCase{"Scalar", TEXT(R"({"type":"Scalar","name":"Rough","value":0.25})"), TEXT(""), [](UMaterialInstanceConstant* I) { return FMath::Abs(Scalar(I) - 0.25f) < 1e-4f; }},
			FEntryCase{"VectorOfThreeHasAlphaOne", TEXT(R"({"type":"vector","name":"Tint","value":[1,0,0]})"), TEXT(""),
				[](UMaterialInstanceConstant* I) { return UMaterialEditingLibrary::GetMaterialInstanceVectorParameterValue(I, TEXT("Tint")) == FLinearColor(1, 0, 0, 1); }},
			FEntryCase{"VectorOfTwo", TEXT(R"({"type":"vector","name":"Tint","value":[1,0]})"), TEXT("vector value must be [r,g,b], [r,g,b,a] or {\"r\",\"g\",\"b\",\"a\"}"), Untouched},
			FEntryCase{"VectorAsObject", TEXT(R"({"type":"vector","name":"Tint","value":{"r":1,"g":0.5,"b":0}})"), TEXT(""),
				[](UMaterialInstanceConstant* I) { return UMaterialEditingLibrary::GetMaterialInstanceVectorParameterValue(I, TEXT("Tint")) == FLinearColor(1, 0.5f, 0, 1); }},
			FEntryCase{"VectorObjectWithAlpha", TEXT(R"({"type":"vector","name":"Tint","value":{"r":0,"g":0,"b":1,"a":0.5}})"), TEXT(""),
				[](UMaterialInstanceConstant* I) { return UMaterialEditingLibrary::GetMaterialInstanceVectorParameterValue(I, TEXT("Tint")) == FLinearColor(0, 0, 1, 0.5f); }},
			FEntryCase{"VectorChannelNotANumber", TEXT(R"({"type":"vector","name":"Tint","value":{"r":"red","g":0,"b":0}})"), TEXT("'value.r' must be a number"), Untouched},
			FEntryCase{"VectorChannelNotFinite", TEXT(R"({"type":"vector","name":"Tint","value":[0,"1e999",0]})"), TEXT("'value.g' must be a finite number"), Untouched},
			FEntryCase{"ScalarAsText", TEXT(R"({"type":"scalar","name":"Rough","value":"abc"})"), TEXT("'value' must be a number (got \"abc\")"), Untouched},
			FEntryCase{"ScalarAsBoolean", TEXT(R"({"type":"scalar","name":"Rough","value":true})"), TEXT("'value' must be a number (got true)"), Untouched},
			FEntryCase{"Texture", TEXT(R"({"type":"TEXTURE","name":"Albedo","value":"{T}"})"), TEXT(""),
				[](UMaterialInstanceConstant* I) { return UMaterialEditingLibrary::GetMaterialInstanceTextureParameterValue(I, TEXT("Albedo")) != nullptr; }},
			FEntryCase{"TextureThatLoadsNothing", TEXT(R"({"type":"texture","name":"Albedo","value":"/Game/Nope.Nope"})"), TEXT("could not load texture '/Game/Nope.Nope'"), Untouched},
			FEntryCase{"Switch", TEXT(R"({"type":"switch","name":"UseDetail","value":true})"), TEXT(""),
				[](UMaterialInstanceConstant* I) { return UMaterialEditingLibrary::GetMaterialInstanceStaticSwitchParameterValue(I, TEXT("UseDetail")); }},
			FEntryCase{"UndeclaredName", TEXT(R"({"type":"scalar","name":"Shine","value":1})"), TEXT("declares no scalar parameter 'Shine'"), Untouched},
			FEntryCase{"DeclaredWithAnotherType", TEXT(R"({"type":"scalar","name":"Tint","value":1})"), TEXT("declares no scalar parameter 'Tint'"), Untouched},
			FEntryCase{"ScalarOutOfFloatRange", TEXT(R"({"type":"scalar","name":"Rough","value":1e39})"), TEXT("'value' must be between"), Untouched},
			FEntryCase{"Wrapped", TEXT(R"({"parameter":{"type":"scalar","name":"Rough","value":0.2}})"), TEXT("nests the parameter under 'parameter'"), Untouched},
			FEntryCase{"WrappedHintsTheShape", TEXT(R"({"p":{"value":1}})"), TEXT("flat object"), Untouched},
			FEntryCase{"ValueMissing", TEXT(R"({"type":"scalar","name":"Rough"})"), TEXT("'value' is required"), Untouched},
			FEntryCase{"NameMissing", TEXT(R"({"type":"scalar","value":1})"), TEXT("'name' is required"), Untouched},
			FEntryCase{"NotAnObject", TEXT(R"("Rough")"), TEXT("entry is not an object \u2014 received \"Rough\""), Untouched},
			FEntryCase{"UnknownType", TEXT(R"({"type":"colour","name":"Tint","value":1})"), TEXT("unknown parameter type 'colour' (expected scalar, vector, texture, switch)"), Untouched}),
		[](const ::testing::TestParamInfo<FEntryCase>& Info) { return std::string(Info.param.Label); });

	TEST(SetInstanceParameter, ARecordWithoutAnObjectHasNoName)
	{
		const FParameterWorld World;
		// A bare number is not an object, so its record carries only its position, index 0, and no
		// name.
		const TSharedPtr<FJsonObject> Record = MaterialTest::Records(World.Set(TEXT("5")), TEXT("parameters"))[0];
		EXPECT_FALSE(Record->HasField(TEXT("name")));
		EXPECT_EQ(Record->GetNumberField(TEXT("index")), 0);
	}

	TEST(SetInstanceParameter, ABaseMaterialIsNoInstance)
	{
		const FParameterWorld World;
		// The path names the base material itself. That is not an instance, so the handler answers
		// 404 rather than attempting the entries.
		const FReply Reply = MaterialTest::Call(&FSorvanixModule::HandleSetMaterialInstanceParameter,
			FString::Printf(TEXT("{\"instance\":\"%s\",\"parameters\":[{}]}"), *World.Base->GetPathName()));
		EXPECT_EQ(Reply.Status, 404);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("INSTANCE_NOT_FOUND"));
	}

	struct FCreateCase
	{
		const char* Label;
		const TCHAR* Body;
		int32 Status;
		/** The error code, or for a success the new asset's object path. */
		const TCHAR* CodeOrPath;
	};

	class CreateMaterialInstance : public ::testing::TestWithParam<FCreateCase>
	{
	protected:
		// The parent material and the instance made from it exist once for the suite. The cases
		// reach them by /Game/MaterialTests paths, and M_Parent's name is reused to hit an
		// existing asset.
		static void SetUpTestSuite()
		{
			MaterialTest::NewInstance(TEXT("MI_Parent"), MaterialTest::NewMaterial(TEXT("M_Parent")));
		}
	};

	TEST_P(CreateMaterialInstance, CreatesUnderGameOrRefuses)
	{
		const FCreateCase& Case = GetParam();
		const FReply Reply = MaterialTest::Call(&FSorvanixModule::HandleCreateMaterialInstance, Case.Body);
		ASSERT_EQ(Reply.Status, Case.Status) << TCHAR_TO_UTF8(*Reply.Body);
		if (Case.Status != 200)
		{
			EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.CodeOrPath);
			return;
		}
		// On success, asset_path must be the object path given in the case. The object must be
		// findable in memory, with its parent matching the reply's "parent".
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("asset_path")), Case.CodeOrPath);
		const UMaterialInstanceConstant* Made = FindObject<UMaterialInstanceConstant>(nullptr, Case.CodeOrPath);
		ASSERT_NE(Made, nullptr);
		EXPECT_TEXT_EQ(Made->Parent->GetPathName(), Reply.DataText(TEXT("parent")));
	}

	// A trailing slash and the bare /Game root both give clean object paths, and a parent may
	// itself be an instance. A missing field is reported with 400 before the path's scope is
	// checked. A path climbing out with ".." counts as out of scope. A slash in the name gives
	// 400. A name already held by an unsaved in-memory asset gives 409.
	INSTANTIATE_TEST_SUITE_P(Requests, CreateMaterialInstance,
		::testing::Values(
			FCreateCase{"TrailingSlash", TEXT(R"({"name":"MI_Slash","path":"/Game/Materials/","parent":"/Game/MaterialTests/M_Parent"})"), 200, TEXT("/Game/Materials/MI_Slash.MI_Slash")},
			FCreateCase{"GameRoot", TEXT(R"({"name":"MI_Root","path":"/Game","parent":"/Game/MaterialTests/M_Parent"})"), 200, TEXT("/Game/MI_Root.MI_Root")},
			FCreateCase{"InstanceOfAnInstance", TEXT(R"({"name":"MI_Child","path":"/Game/Made","parent":"/Game/MaterialTests/MI_Parent"})"), 200, TEXT("/Game/Made/MI_Child.MI_Child")},
			FCreateCase{"PresenceBeforeScope", TEXT(R"({"name":"MI_X","path":"/Engine/X"})"), 400, TEXT("MISSING_FIELD")},
			FCreateCase{"OutsideGame", TEXT(R"({"name":"MI_X","path":"/Engine/X","parent":"M_Parent"})"), 403, TEXT("OUT_OF_SCOPE")},
			FCreateCase{"ClimbingOut", TEXT(R"({"name":"MI_X","path":"/Game/../Engine","parent":"M_Parent"})"), 403, TEXT("OUT_OF_SCOPE")},
			FCreateCase{"NameWithASlash", TEXT(R"({"name":"A/B","path":"/Game/Made","parent":"M_Parent"})"), 400, TEXT("INVALID_ASSET_NAME")},
			FCreateCase{"ParentNotFound", TEXT(R"({"name":"MI_X","path":"/Game/Made","parent":"/Game/Nope"})"), 404, TEXT("PARENT_NOT_FOUND")},
			FCreateCase{"UnsavedAssetInMemory", TEXT(R"({"name":"M_Parent","path":"/Game/MaterialTests","parent":"M_Parent"})"), 409, TEXT("ASSET_ALREADY_EXISTS")}),
		[](const ::testing::TestParamInfo<FCreateCase>& Info) { return std::string(Info.param.Label); });
}
