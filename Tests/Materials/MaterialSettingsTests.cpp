/*
 * Tests the material-changing tools: manage_material settings, compile_material results and the
 * /Game-only scope of edits. A parameterised suite runs a table of setting payloads against fresh
 * materials. For each payload it checks the applied and rejected lists, the resulting blend mode,
 * shading model and domain, and that one undo step was recorded. The compile tests build graphs
 * with a known sampler count or known faults and compare the reported statistics and messages. The
 * scope test makes assets under /Engine and expects each changing tool to refuse them.
 */
#include "MaterialTestWorld.h"
#include "Materials/MaterialExpressions.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Engine/Texture2D.h"
#include "SorvanTestContent.h"
#include "Templates/Casts.h"

#include <gtest/gtest.h>

namespace
{
	using MaterialTest::FReply;

	// Settings is pasted straight after the material field, so it must be empty or begin with a
	// comma. For example, `,"two_sided":true` yields {"material":"<path>","two_sided":true}.
	FReply Manage(const UMaterial* Material, const FString& Settings)
	{
		return MaterialTest::Call(&FSorvanixModule::HandleManageMaterial, FString::Printf(TEXT("{\"material\":\"%s\"%s}"), *Material->GetPathName(), *Settings));
	}

	FReply Compile(const UMaterialInterface* Material)
	{
		return MaterialTest::Call(&FSorvanixModule::HandleCompileMaterial, FString::Printf(TEXT("{\"material\":\"%s\"}"), *Material->GetPathName()));
	}

	// Joins "field=value" for each record in List with commas. The value part is left empty when a
	// record's "value" cannot be read as a string.
	FString Entries(const FReply& Reply, const TCHAR* List)
	{
		TArray<FString> Texts;
		for (const TSharedPtr<FJsonObject>& Entry : MaterialTest::Records(Reply, List))
		{
			FString Value;
			Entry->TryGetStringField(TEXT("value"), Value);
			Texts.Add(Entry->GetStringField(TEXT("field")) + TEXT("=") + Value);
		}
		return FString::Join(Texts, TEXT(","));
	}

	struct FSettingCase
	{
		// Used as the generated test name, so it must be a valid gtest parameter name.
		const char* Label;
		// A JSON fragment appended to the request body (see Manage).
		const TCHAR* Settings;
		// The expected applied entries as "field=value" joined with ",", in reply order.
		const TCHAR* Applied;
		/** The fields refused, joined with ","; the material's blend mode, shading model and domain afterwards. */
		const TCHAR* Rejected;
		const TCHAR* BlendMode;
		const TCHAR* ShadingModel;
		const TCHAR* Domain;
	};

	// Runs once per FSettingCase given in the instantiation below.
	class ManageMaterialSetting : public ::testing::TestWithParam<FSettingCase>
	{
	};

	TEST_P(ManageMaterialSetting, AppliesRealEntriesAndRefusesTheRest)
	{
		// The counter is shared by all instantiations, giving each case its own material
		// (M_Setting1, M_Setting2, ...).
		static int32 Counter = 0;
		const FSettingCase& Case = GetParam();
		UMaterial* Material = MaterialTest::NewMaterial(FString::Printf(TEXT("M_Setting%d"), ++Counter));
		// Every call, even one that changes nothing (NothingNamed), is expected to add exactly one
		// undo step.
		const int32 Depth = MaterialTest::GetUndoDepth();
		const FReply Reply = Manage(Material, Case.Settings);
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_TEXT_EQ(Entries(Reply, TEXT("applied")), Case.Applied);
		TArray<FString> Refused;
		for (const TSharedPtr<FJsonObject>& Entry : MaterialTest::Records(Reply, TEXT("rejected")))
		{
			Refused.Add(Entry->GetStringField(TEXT("field")));
		}
		EXPECT_TEXT_EQ(FString::Join(Refused, TEXT(",")), Case.Rejected);
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("blend_mode")), Case.BlendMode);
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("shading_model")), Case.ShadingModel);
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("domain")), Case.Domain);
		EXPECT_EQ(MaterialTest::GetUndoDepth(), Depth + 1);
	}

	// Applied entries echo the value as sent (e.g. "unlit"), while the read-back uses full enum
	// names such as MSM_Unlit. Sentinel names (BLEND_MAX, MSM_MAX, MAX, NUM) and MSM_Strata are
	// refused. FromMaterialExpression is applied but leaves the shading model reading "None".
	// Values of the wrong JSON type are refused and listed in the order blend_mode, domain,
	// two_sided, whatever order they were sent in.
	INSTANTIATE_TEST_SUITE_P(Settings, ManageMaterialSetting,
		::testing::Values(
			FSettingCase{"TranslucentTwoSided", TEXT(R"(,"blend_mode":"Translucent","two_sided":true)"), TEXT("blend_mode=Translucent,two_sided=true"), TEXT(""), TEXT("BLEND_Translucent"), TEXT("MSM_DefaultLit"), TEXT("MD_Surface")},
			FSettingCase{"PrefixedNameRepeatedAsSent", TEXT(R"(,"blend_mode":"BLEND_Masked","shading_model":"unlit","domain":"PostProcess")"), TEXT("blend_mode=BLEND_Masked,shading_model=unlit,domain=PostProcess"), TEXT(""), TEXT("BLEND_Masked"), TEXT("MSM_Unlit"), TEXT("MD_PostProcess")},
			FSettingCase{"UnknownModelLeavesTheOthers", TEXT(R"(,"shading_model":"Plastic","two_sided":false)"), TEXT("two_sided=false"), TEXT("shading_model"), TEXT("BLEND_Opaque"), TEXT("MSM_DefaultLit"), TEXT("MD_Surface")},
			FSettingCase{"MaximumEntriesAreNoSettings", TEXT(R"(,"blend_mode":"BLEND_MAX","shading_model":"MSM_MAX","domain":"MAX")"), TEXT(""), TEXT("blend_mode,shading_model,domain"), TEXT("BLEND_Opaque"), TEXT("MSM_DefaultLit"), TEXT("MD_Surface")},
			FSettingCase{"CountAndHiddenModels", TEXT(R"(,"shading_model":"NUM")"), TEXT(""), TEXT("shading_model"), TEXT("BLEND_Opaque"), TEXT("MSM_DefaultLit"), TEXT("MD_Surface")},
			FSettingCase{"HiddenModel", TEXT(R"(,"shading_model":"MSM_Strata")"), TEXT(""), TEXT("shading_model"), TEXT("BLEND_Opaque"), TEXT("MSM_DefaultLit"), TEXT("MD_Surface")},
			FSettingCase{"ModelFromExpressionIsBeyondTheSet", TEXT(R"(,"shading_model":"FromMaterialExpression")"), TEXT("shading_model=FromMaterialExpression"), TEXT(""), TEXT("BLEND_Opaque"), TEXT("None"), TEXT("MD_Surface")},
			FSettingCase{"SettingsOfTheWrongKindAreReported", TEXT(R"(,"two_sided":"yes","blend_mode":5,"domain":true)"), TEXT(""), TEXT("blend_mode,domain,two_sided"), TEXT("BLEND_Opaque"), TEXT("MSM_DefaultLit"), TEXT("MD_Surface")},
			FSettingCase{"NothingNamed", TEXT(""), TEXT(""), TEXT(""), TEXT("BLEND_Opaque"), TEXT("MSM_DefaultLit"), TEXT("MD_Surface")}),
		[](const ::testing::TestParamInfo<FSettingCase>& Info) { return std::string(Info.param.Label); });

	// manage_material reports an instance as a missing base material (404 with that message),
	// while compile_material refuses it with 422.
	TEST(ManageMaterial, AnInstanceIsNotFoundAsABaseMaterial)
	{
		UMaterialInstanceConstant* Instance = MaterialTest::NewInstance(TEXT("MI_Settings"), MaterialTest::NewMaterial(TEXT("M_SettingsParent")));
		const FReply Reply = MaterialTest::Call(&FSorvanixModule::HandleManageMaterial, FString::Printf(TEXT("{\"material\":\"%s\",\"two_sided\":true}"), *Instance->GetPathName()));
		EXPECT_EQ(Reply.Status, 404);
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), FString::Printf(TEXT("Base material not found (instances inherit settings): %s"), *Instance->GetPathName()));
		const FReply Compiled = Compile(Instance);
		EXPECT_EQ(Compiled.Status, 422);
		EXPECT_TEXT_EQ(Compiled.ErrorCode(), TEXT("NOT_A_BASE_MATERIAL"));
	}

	/** A material whose base colour adds Count texture samples together. */
	UMaterial* SampledMaterial(const FString& Name, int32 Count)
	{
		// Every sample reads the texture named T_Shared, so the sampler count equals Count and no
		// other texture is involved.
		UMaterial* Material = MaterialTest::NewMaterial(Name);
		UTexture2D* Texture = MaterialTest::NewTexture(TEXT("T_Shared"));
		// Folds the samples into a left-leaning chain of Add nodes; Count 3 gives Add(Add(S1, S2),
		// S3), which is 3 samples and 2 adds.
		UMaterialExpression* Sum = nullptr;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			auto* Sample = MaterialTest::Add<UMaterialExpressionTextureSample>(Material);
			Sample->Texture = Texture;
			if (!Sum)
			{
				Sum = Sample;
				continue;
			}
			auto* Add = MaterialTest::Add<UMaterialExpressionAdd>(Material);
			Add->A.Connect(0, Sum);
			Add->B.Connect(0, Sample);
			Sum = Add;
		}
		Material->BaseColor.Connect(0, Sum);
		return Material;
	}

	TEST(CompileMaterial, WarnsAboveSixteenSamplers)
	{
		const struct
		{
			int32 Count;
			bool bWarning;
		} Cases[] = {{16, false}, {17, true}};
		for (const auto& Case : Cases)
		{
			const FReply Reply = Compile(SampledMaterial(FString::Printf(TEXT("M_Samplers%d"), Case.Count), Case.Count));
			ASSERT_EQ(Reply.Status, 200);
			EXPECT_TEXT_EQ(Reply.DataText(TEXT("status")), TEXT("compiled"));
			const TSharedPtr<FJsonObject> Statistics = Reply.Data()->GetObjectField(TEXT("statistics"));
			EXPECT_TRUE(Statistics->GetBoolField(TEXT("available")));
			EXPECT_EQ(Statistics->GetNumberField(TEXT("samplers")), Case.Count);
			EXPECT_EQ(Reply.Data()->HasField(TEXT("warning")), Case.bWarning) << Case.Count;
			if (Case.bWarning)
			{
				// Uses an em dash, written as an escape, in the expected text.
				EXPECT_TEXT_EQ(Reply.DataText(TEXT("warning")), TEXT("Uses 17 samplers (limit is 16) \u2014 share samplers (Shared:Wrap) or pack textures"));
			}
		}
	}

	TEST(CompileMaterial, ReportsMissingInputsAndTypeMismatches)
	{
		UMaterial* Material = MaterialTest::NewMaterial(TEXT("M_Broken"));
		// The sample has no texture, which produces the "Missing input texture" message.
		auto* Sample = MaterialTest::Add<UMaterialExpressionTextureSample>(Material);
		auto* Pair = MaterialTest::Add<UMaterialExpressionConstant2Vector>(Material);
		auto* Colour = MaterialTest::Add<UMaterialExpressionConstant3Vector>(Material);
		auto* Multiply = MaterialTest::Add<UMaterialExpressionMultiply>(Material);
		Multiply->A.Connect(0, Colour);
		// Multiplying a float3 by a float2 causes the arithmetic error, and feeding the float2
		// into Normal causes the cast error.
		Multiply->B.Connect(0, Pair);
		Material->BaseColor.Connect(0, Multiply);
		Material->Roughness.Connect(4, Sample);
		Material->Normal.Connect(0, Pair);

		const FReply Reply = Compile(Material);
		ASSERT_EQ(Reply.Status, 200);
		// A failed compile still answers 200; the failure is carried by success=false and status
		// "error".
		EXPECT_FALSE(Reply.Data()->GetBoolField(TEXT("success")));
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("status")), TEXT("error"));
		const TArray<FString> Messages = SorvanTestHandlers::GetStrings(Reply.Data(), TEXT("messages"));
		// The three messages are expected in this order: node errors first, then the input error.
		EXPECT_TEXT_EQ(FString::Join(Messages, TEXT("|")),
			FString::Printf(TEXT("(Node %s) Arithmetic between types float3 and float2 are undefined|(Node %s) Missing input texture|(Input Normal) Cannot cast from float2 to float3."),
				*Multiply->GetName(), *Sample->GetName()));
		EXPECT_EQ(Reply.Data()->GetNumberField(TEXT("errors")), 3);
		// No statistics are reported when the compile fails.
		EXPECT_FALSE(Reply.Data()->GetObjectField(TEXT("statistics"))->GetBoolField(TEXT("available")));
	}
}

namespace
{
	TEST(MaterialScope, ToolsThatChangeAMaterialOrInstanceTouchOnlyGamePackages)
	{
		// The assets below are made directly in /Engine packages rather than through the
		// MaterialTest helpers, so the world is started here first.
		MaterialTest::EnsureWorld();
		UMaterial* Outside = Cast<UMaterial>(SorvanTestContent::MakeAssetInPackage(TEXT("/Engine/MaterialScope/M_Outside"), UMaterial::StaticClass()));
		UMaterialInstanceConstant* OutsideInstance =
			Cast<UMaterialInstanceConstant>(SorvanTestContent::MakeAssetInPackage(TEXT("/Engine/MaterialScope/MI_Outside"), UMaterialInstanceConstant::StaticClass()));
		const struct
		{
			FSorvanixModule::FToolHandler Handler;
			FString Body;
		} Cases[] = {
			{&FSorvanixModule::HandleCreateMaterialExpression, FString::Printf(TEXT("{\"material\":\"%s\",\"node\":\"Add\"}"), *Outside->GetPathName())},
			{&FSorvanixModule::HandleManageMaterial, FString::Printf(TEXT("{\"material\":\"%s\",\"two_sided\":true}"), *Outside->GetPathName())},
			{&FSorvanixModule::HandleSetMaterialInstanceParameter,
				FString::Printf(TEXT("{\"instance\":\"%s\",\"parameters\":[{\"type\":\"scalar\",\"name\":\"A\",\"value\":1}]}"), *OutsideInstance->GetPathName())},
		};
		for (const auto& Case : Cases)
		{
			const FReply Reply = MaterialTest::Call(Case.Handler, Case.Body);
			// Each tool must refuse with 403 OUT_OF_SCOPE; the checks after the loop confirm the
			// asset is unchanged.
			EXPECT_EQ(Reply.Status, 403) << TCHAR_TO_UTF8(*Case.Body);
			EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("OUT_OF_SCOPE"));
		}
		EXPECT_EQ(Outside->GetExpressions().Num(), 0);
		EXPECT_FALSE(Outside->TwoSided);
	}
}
