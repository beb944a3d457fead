/*
 * Tests cover four material helpers: resolving expression class names, looking up material
 * property names, the JSON form of an expression, and JSON writes into reflected properties. The
 * probe class derives from Multiply and is registered as deprecated. It registers one property of
 * each kind the writer handles, with varied flags, so the writer's accept and refuse paths can
 * each be reached. The resolver cases also use the probe to show that a retired class is never
 * returned. Each parameterized suite takes a case struct, names each generated test after its
 * Label, and calls MaterialTest::EnsureWorld before any case runs.
 */
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Texture2D.h"
#include "MaterialTestWorld.h"
#include "Materials/MaterialExpressions.h"
#include "Materials/SorvanixMaterialForms.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

/** A retired expression class: the resolver must never offer it. It also carries one property of each kind the writer meets. */
class UMaterialExpressionMultiplyLegacy : public UMaterialExpressionMultiply
{
	DECLARE_CLASS(UMaterialExpressionMultiplyLegacy, UMaterialExpressionMultiply)
public:
	UMaterialExpressionMultiplyLegacy() = default;
	float Scale = 0.0f;
	float OldScale_DEPRECATED = 0.0f;
	float Cached = 0.0f;
	int32 Revision = 0;
	int32 Count = 0;
	double Weight = 0.0;
	FVector Offset = FVector(0, 0, 0);
	FLinearColor Tint = FLinearColor(0, 0, 0, 0);
	FName Tag;
	FString Note;
	bool bFlag = false;
	EBlendMode Mode = BLEND_Opaque;
	FMaterialParameterInfo Info;
	UTexture* Tex = nullptr;
};

// CLASS_Deprecated is what makes this class retired. The RetiredClassIsNeverReturned and
// OnePrefixDecides cases, and the skip branch of the class-list test, depend on it.
IMPLEMENT_CLASS(UMaterialExpressionMultiplyLegacy, TEXT("/Script/Engine"), CLASS_Deprecated)
void UMaterialExpressionMultiplyLegacy::StaticRegisterFields(FClassRegistrar& R)
{
	using ThisClass = UMaterialExpressionMultiplyLegacy;
	R.Property(TEXT("Scale"), &ThisClass::Scale, CPF_Edit);
	// Plain CPF_Edit marks a writable property. Adding Deprecated, Transient or EditConst, as on
	// this line and the next two, makes the writer refuse with the "not editable" text. Mode and
	// Info are editable but are still refused, as unsupported types.
	R.Property(TEXT("OldScale_DEPRECATED"), &ThisClass::OldScale_DEPRECATED, CPF_Edit | CPF_Deprecated);
	R.Property(TEXT("Cached"), &ThisClass::Cached, CPF_Edit | CPF_Transient);
	R.Property(TEXT("Revision"), &ThisClass::Revision, CPF_Edit | CPF_EditConst);
	R.Property(TEXT("Count"), &ThisClass::Count, CPF_Edit);
	R.Property(TEXT("Weight"), &ThisClass::Weight, CPF_Edit);
	R.Property(TEXT("Offset"), &ThisClass::Offset, CPF_Edit);
	R.Property(TEXT("Tint"), &ThisClass::Tint, CPF_Edit);
	R.Property(TEXT("Tag"), &ThisClass::Tag, CPF_Edit);
	R.Property(TEXT("Note"), &ThisClass::Note, CPF_Edit);
	R.Property(TEXT("bFlag"), &ThisClass::bFlag, CPF_Edit);
	R.Property(TEXT("Mode"), &ThisClass::Mode, CPF_Edit);
	R.Property(TEXT("Info"), &ThisClass::Info, CPF_Edit);
	R.Property(TEXT("Tex"), &ThisClass::Tex, CPF_Edit);
}

namespace
{
	using FProbe = UMaterialExpressionMultiplyLegacy;

	// The deserializer is given an object, so the text is wrapped as field "v" and that field is
	// returned. This lets bare scalars such as null, "abc" or 1e999 be passed. The check aborts
	// the run if the text is not valid JSON.
	TSharedPtr<FJsonValue> ParseValue(const FString& Json)
	{
		TSharedPtr<FJsonObject> Wrapper;
		const TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::Create(FString::Printf(TEXT("{\"v\":%s}"), *Json));
		check(FJsonSerializer::Deserialize(Reader, Wrapper));
		return Wrapper->TryGetField(TEXT("v"));
	}

	// Expected holds the full class name, including the MaterialExpression prefix. Suggestions
	// hold short names without that prefix.
	struct FResolveCase
	{
		const char* Label;
		const TCHAR* Name;
		/** The class that must come back, or null. */
		const TCHAR* Expected;
		/** The suggestions, joined with ", "; empty when none may be offered. */
		const TCHAR* Suggestions;
	};

	class ResolveExpressionClass : public ::testing::TestWithParam<FResolveCase>
	{
	protected:
		// The suite runs this once before any case, so the class registry and world exist when the
		// resolver is called.
		static void SetUpTestSuite() { MaterialTest::EnsureWorld(); }
	};

	TEST_P(ResolveExpressionClass, DecidesByExactThenPrefixThenContains)
	{
		const FResolveCase& Case = GetParam();
		TArray<FString> Suggestions;
		UClass* Found = SorvanixUtils::ResolveMaterialExpressionClass(Case.Name, &Suggestions);
		// A null result is compared as the empty string, so a null Expected means no class may be
		// found. Suggestions are joined in the order returned, so the listed order is part of the
		// expectation.
		EXPECT_TEXT_EQ(Found ? Found->GetName() : FString(), Case.Expected ? FString(Case.Expected) : FString());
		EXPECT_TEXT_EQ(FString::Join(Suggestions, TEXT(", ")), Case.Suggestions);
	}

	// Names are matched without regard to case, surrounding blanks, inner blanks, underscores or a
	// leading MaterialExpression prefix. A node title such as Lerp or 1-x also matches. An exact
	// match wins over longer names. A single prefix hit decides the result. Several prefix hits
	// give null plus suggestions. Only when no prefix matches does a contains match apply,
	// deciding alone or listing suggestions. Abstract and deprecated classes are never returned or
	// suggested. A name that is empty, only underscores, or only the prefix gives nothing.
	INSTANTIATE_TEST_SUITE_P(Names, ResolveExpressionClass,
		::testing::Values(FResolveCase{"Exact", TEXT("Multiply"), TEXT("MaterialExpressionMultiply"), TEXT("")},
			FResolveCase{"WithEnginePrefix", TEXT("MaterialExpressionTextureSample"), TEXT("MaterialExpressionTextureSample"), TEXT("")},
			FResolveCase{"LowerCase", TEXT("scalarparameter"), TEXT("MaterialExpressionScalarParameter"), TEXT("")},
			FResolveCase{"WordsWithABlank", TEXT("Texture Sample"), TEXT("MaterialExpressionTextureSample"), TEXT("")},
			FResolveCase{"NodeTitle", TEXT("Lerp"), TEXT("MaterialExpressionLinearInterpolate"), TEXT("")},
			FResolveCase{"BlanksAroundAndUnderscore", TEXT("  MATERIALEXPRESSION_Multiply "), TEXT("MaterialExpressionMultiply"), TEXT("")},
			FResolveCase{"ExactBeatsLongerNames", TEXT("Constant"), TEXT("MaterialExpressionConstant"), TEXT("")},
			FResolveCase{"OnePrefixDecidesAndTheRetiredClassDoesNotCount", TEXT("Multi"), TEXT("MaterialExpressionMultiply"), TEXT("")},
			FResolveCase{"PrefixAmbiguity", TEXT("Texture"), nullptr,
				TEXT("TextureSample, TextureSampleParameter2D, TextureObjectParameter, TextureObject, TextureCoordinate")},
			FResolveCase{"ContainsOnly", TEXT("Interpolate"), TEXT("MaterialExpressionLinearInterpolate"), TEXT("")},
			// The nodes a user's graph commonly holds, by class name and by the title the graph shows.
			FResolveCase{"Reroute", TEXT("Reroute"), TEXT("MaterialExpressionReroute"), TEXT("")},
			FResolveCase{"OneMinusByTitle", TEXT("1-x"), TEXT("MaterialExpressionOneMinus"), TEXT("")},
			FResolveCase{"OneMinus", TEXT("One Minus"), TEXT("MaterialExpressionOneMinus"), TEXT("")},
			FResolveCase{"DotByTitle", TEXT("Dot"), TEXT("MaterialExpressionDotProduct"), TEXT("")},
			FResolveCase{"Power", TEXT("Power"), TEXT("MaterialExpressionPower"), TEXT("")},
			FResolveCase{"Clamp", TEXT("clamp"), TEXT("MaterialExpressionClamp"), TEXT("")},
			FResolveCase{"Saturate", TEXT("Saturate"), TEXT("MaterialExpressionSaturate"), TEXT("")},
			FResolveCase{"Abs", TEXT("Abs"), TEXT("MaterialExpressionAbs"), TEXT("")},
			FResolveCase{"ContainsAmbiguityWithoutTheAbstractBase", TEXT("Parameter"), nullptr,
				TEXT("ScalarParameter, VectorParameter, StaticBoolParameter, StaticSwitchParameter, TextureSampleParameter2D, TextureObjectParameter")},
			FResolveCase{"RetiredClassIsNeverReturned", TEXT("MultiplyLegacy"), nullptr, TEXT("")},
			FResolveCase{"AbstractClassIsNeverReturned", TEXT("ArithmeticBase"), nullptr, TEXT("")},
			FResolveCase{"Nothing", TEXT("NotARealNodeXyzzy"), nullptr, TEXT("")},
			FResolveCase{"Empty", TEXT(""), nullptr, TEXT("")},
			FResolveCase{"OnlyUnderscores", TEXT(" _ _ "), nullptr, TEXT("")},
			FResolveCase{"PrefixAlone", TEXT("MaterialExpression"), nullptr, TEXT("")}),
		[](const ::testing::TestParamInfo<FResolveCase>& Info) { return std::string(Info.param.Label); });

	TEST(ResolveExpressionClassList, EveryCurrentClassResolvesByItsShortNameAndNoRetiredOneDoes)
	{
		MaterialTest::EnsureWorld();
		TArray<UClass*> All;
		// The true argument makes the walk recursive, so indirect subclasses such as the probe
		// class are visited too.
		GetDerivedClasses(UMaterialExpression::StaticClass(), All, true);
		int32 Current = 0;
		for (UClass* Class : All)
		{
			// "MaterialExpression" is 18 characters, so "MaterialExpressionMultiply" becomes
			// "Multiply".
			const FString ShortName = Class->GetName().RightChop(18);
			UClass* Found = SorvanixUtils::ResolveMaterialExpressionClass(ShortName);
			// A retired or abstract class may not resolve to itself, though its short name may
			// still resolve to some other class.
			if (Class->HasAnyClassFlags(CLASS_Abstract | CLASS_Deprecated))
			{
				EXPECT_NE(Found, Class) << TCHAR_TO_UTF8(*ShortName);
				continue;
			}
			++Current;
			EXPECT_EQ(Found, Class) << TCHAR_TO_UTF8(*ShortName);
		}
		// At least 25 concrete classes must have been checked, so the loop cannot pass with an
		// almost empty registry.
		EXPECT_GE(Current, 25);
	}

	// Only a whole name matches, in any case. Inner or trailing blanks and partial names such as
	// "Emissive" fail. An expected value of -1 stands for not found.
	TEST(MaterialPropertyNames, WholeNamesInAnyCaseOnly)
	{
		const struct
		{
			const TCHAR* Name;
			int32 Expected;
		} Cases[] = {{TEXT("basecolor"), MP_BaseColor}, {TEXT("BASECOLOR"), MP_BaseColor}, {TEXT("Base Color"), -1}, {TEXT("BaseColor "), -1},
			{TEXT("Emissive"), -1}, {TEXT("EmissiveColor"), MP_EmissiveColor}, {TEXT("FrontMaterial"), MP_FrontMaterial}, {TEXT("Displacement"), MP_Displacement}};
		for (const auto& Case : Cases)
		{
			EMaterialProperty Found = MP_MAX;
			const bool bFound = SorvanixMaterials::FindMaterialPropertyByName(Case.Name, Found);
			// The cast lets a found property be compared as an int32 against the -1 sentinel used
			// for a miss.
			EXPECT_EQ(bFound ? (int32)Found : -1, Case.Expected) << TCHAR_TO_UTF8(Case.Name);
		}
	}

	TEST(MaterialExpressionForm, NamesClassTitleParametersAndWires)
	{
		UMaterial* Material = MaterialTest::NewMaterial(TEXT("M_Form"));
		// The two numbers set the node's graph position; the form reports the first as pos_x.
		auto* Vector = MaterialTest::Add<UMaterialExpressionConstant3Vector>(Material, 10, 20);
		auto* Mask = MaterialTest::Add<UMaterialExpressionComponentMask>(Material);
		auto* Scalar = MaterialTest::Add<UMaterialExpressionScalarParameter>(Material);
		auto* Call = MaterialTest::Add<UMaterialExpressionMaterialFunctionCall>(Material);
		auto* Append = MaterialTest::Add<UMaterialExpressionAppendVector>(Material);
		// This wires the mask's input to output index 1 of the vector node, which is why
		// from_output is expected to be 1 below.
		Mask->Input.Connect(1, Vector);

		const TSharedPtr<FJsonObject> VectorForm = SorvanixMaterials::MaterialExpressionToJson(Vector);
		// The class field carries the short name, without the MaterialExpression prefix.
		EXPECT_TEXT_EQ(VectorForm->GetStringField(TEXT("class")), TEXT("Constant3Vector"));
		EXPECT_EQ(VectorForm->GetNumberField(TEXT("pos_x")), 10);
		EXPECT_FALSE(VectorForm->HasField(TEXT("parameter_name")));
		// parameter_name appears only for parameter nodes. A new scalar parameter's name is
		// "Param".
		EXPECT_TEXT_EQ(SorvanixMaterials::MaterialExpressionToJson(Scalar)->GetStringField(TEXT("parameter_name")), TEXT("Param"));
		// A function call node with no function set has no "function" field at all.
		EXPECT_FALSE(SorvanixMaterials::MaterialExpressionToJson(Call)->HasField(TEXT("function")));
		EXPECT_TEXT_EQ(SorvanixMaterials::GetExpressionTitle(Append), TEXT("AppendVector"));

		const TSharedPtr<FJsonObject> MaskInput = SorvanixMaterials::MaterialExpressionToJson(Mask)->GetArrayField(TEXT("inputs"))[0]->AsObject();
		// The mask's single input has no name of its own, so the form reports "None".
		EXPECT_TEXT_EQ(MaskInput->GetStringField(TEXT("name")), TEXT("None"));
		EXPECT_TEXT_EQ(MaskInput->GetStringField(TEXT("from")), Vector->GetName());
		EXPECT_EQ(MaskInput->GetNumberField(TEXT("from_output")), 1);
		// An unwired input reports connected false and leaves out from and from_output rather than
		// giving them empty values.
		const TSharedPtr<FJsonObject> Open = SorvanixMaterials::MaterialExpressionToJson(Append)->GetArrayField(TEXT("inputs"))[0]->AsObject();
		EXPECT_FALSE(Open->GetBoolField(TEXT("connected")));
		EXPECT_FALSE(Open->HasField(TEXT("from")));
		EXPECT_FALSE(Open->HasField(TEXT("from_output")));
	}

	struct FWriteCase
	{
		const char* Label;
		const TCHAR* Property;
		const TCHAR* Json;
		/** Empty when the write must succeed, else the whole error text. */
		FString Error;
		// Holds inspects the probe after the write. On refusals it checks that the field kept its
		// default.
		std::function<bool(const FProbe&)> Holds;
	};

	class PropertyWrite : public ::testing::TestWithParam<FWriteCase>
	{
	protected:
		static void SetUpTestSuite() { MaterialTest::EnsureWorld(); }
	};

	TEST_P(PropertyWrite, WritesEditableKindsAndRefusesTheRest)
	{
		const FWriteCase& Case = GetParam();
		// Each case gets a fresh probe. Tex is preset so the clearing and failed-load cases can
		// tell whether it changed.
		FProbe* Probe = NewObject<FProbe>(GetTransientPackage(), FProbe::StaticClass());
		Probe->Tex = MaterialTest::NewTexture(TEXT("T_Kept"));
		FString Error;
		const bool bWritten = SorvanixMaterials::SetObjectPropertyFromJson(Probe, Case.Property, ParseValue(Case.Json), Error);
		// Success must coincide exactly with an empty error text.
		EXPECT_EQ(bWritten, Case.Error.IsEmpty());
		EXPECT_TEXT_EQ(Error, Case.Error);
		EXPECT_TRUE(Case.Holds(*Probe));
	}

	// Deprecated, transient, read-only and hidden properties all share this one message.
	FString NotEditable(const TCHAR* Name)
	{
		return FString::Printf(TEXT("Property '%s' of MaterialExpressionMultiplyLegacy is not editable"), Name);
	}

	// Three colour numbers get alpha 1. Vectors take an array, ignoring a fourth element, or an
	// r,g,b object. An integer from -2.9 is cut to -2. 3000000000 exceeds the int32 maximum of
	// 2147483647. Numbers given as text are parsed. A float must fit within ±3.40282347e+38, while
	// a double keeps 1e300. 1e999 is refused as not finite. Property names match in any case, as
	// "tag" shows. An empty path clears a reference, and a path that loads nothing keeps the old
	// one. An inherited editor property is refused as not editable.
	INSTANTIATE_TEST_SUITE_P(Kinds, PropertyWrite,
		::testing::Values(
			FWriteCase{"ColourFromThree", TEXT("Tint"), TEXT("[1,0,0]"), TEXT(""), [](const FProbe& P) { return P.Tint == FLinearColor(1, 0, 0, 1); }},
			FWriteCase{"ColourFromObject", TEXT("Tint"), TEXT(R"({"r":1,"g":0.5,"b":0})"), TEXT(""), [](const FProbe& P) { return P.Tint == FLinearColor(1, 0.5f, 0, 1); }},
			FWriteCase{"ColourTooShort", TEXT("Tint"), TEXT("[1,0]"), TEXT("Expected [r,g,b,a] or {r,g,b,a} for color property"), [](const FProbe& P) { return P.Tint == FLinearColor(0, 0, 0, 0); }},
			FWriteCase{"ColourOutOfFloatRange", TEXT("Tint"), TEXT("[1e39,0,0]"), TEXT("'value.r' must be between -3.40282347e+38 and 3.40282347e+38 (got 9.9999999999999994e+38)"), [](const FProbe& P) { return P.Tint.R == 0; }},
			FWriteCase{"ColourPartAsWord", TEXT("Tint"), TEXT(R"({"r":1,"g":"abc","b":0})"), TEXT("'value.g' must be a number (got \"abc\")"), [](const FProbe& P) { return P.Tint.R == 0; }},
			FWriteCase{"ColourPartNull", TEXT("Tint"), TEXT("[1,0,null]"), TEXT("'value.b' must be a number (got null)"), [](const FProbe& P) { return P.Tint.R == 0; }},
			FWriteCase{"VectorIgnoresAFourth", TEXT("Offset"), TEXT("[1,2,3,4]"), TEXT(""), [](const FProbe& P) { return P.Offset == FVector(1, 2, 3); }},
			FWriteCase{"VectorFromObject", TEXT("Offset"), TEXT(R"({"r":1,"g":2,"b":3})"), TEXT(""), [](const FProbe& P) { return P.Offset == FVector(1, 2, 3); }},
			FWriteCase{"VectorFromText", TEXT("Offset"), TEXT("\"1,2,3\""), TEXT("Expected [x,y,z] for vector property"), [](const FProbe& P) { return P.Offset == FVector(0, 0, 0); }},
			FWriteCase{"IntegerCutTowardZero", TEXT("Count"), TEXT("-2.9"), TEXT(""), [](const FProbe& P) { return P.Count == -2; }},
			FWriteCase{"IntegerOutOfRange", TEXT("Count"), TEXT("3000000000"), TEXT("'value' must be between -2147483648 and 2147483647 (got 3000000000) for property 'Count'"), [](const FProbe& P) { return P.Count == 0; }},
			FWriteCase{"IntegerFromText", TEXT("Count"), TEXT("\"-5\""), TEXT(""), [](const FProbe& P) { return P.Count == -5; }},
			FWriteCase{"FloatOutOfRange", TEXT("Scale"), TEXT("1e39"), TEXT("'value' must be between -3.40282347e+38 and 3.40282347e+38 (got 9.9999999999999994e+38) for property 'Scale'"), [](const FProbe& P) { return P.Scale == 0.0f; }},
			FWriteCase{"FloatOutOfRangeAsText", TEXT("Scale"), TEXT("\"1e39\""), TEXT("'value' must be between -3.40282347e+38 and 3.40282347e+38 (got \"1e39\") for property 'Scale'"), [](const FProbe& P) { return P.Scale == 0.0f; }},
			FWriteCase{"FloatNotFiniteAsText", TEXT("Scale"), TEXT("\"1e999\""), TEXT("'value' must be a finite number (got \"1e999\") for property 'Scale'"), [](const FProbe& P) { return P.Scale == 0.0f; }},
			FWriteCase{"DoubleNotFinite", TEXT("Weight"), TEXT("1e999"), TEXT("'value' must be a finite number (got inf) for property 'Weight'"), [](const FProbe& P) { return P.Weight == 0.0; }},
			FWriteCase{"FloatAsWord", TEXT("Scale"), TEXT("\"abc\""), TEXT("'value' must be a number (got \"abc\") for property 'Scale'"), [](const FProbe& P) { return P.Scale == 0.0f; }},
			FWriteCase{"FloatAsBoolean", TEXT("Scale"), TEXT("true"), TEXT("'value' must be a number (got true) for property 'Scale'"), [](const FProbe& P) { return P.Scale == 0.0f; }},
			FWriteCase{"FloatAsNull", TEXT("Scale"), TEXT("null"), TEXT("'value' must be a number (got null) for property 'Scale'"), [](const FProbe& P) { return P.Scale == 0.0f; }},
			FWriteCase{"FloatAsArray", TEXT("Scale"), TEXT("[1]"), TEXT("'value' must be a number (got an array) for property 'Scale'"), [](const FProbe& P) { return P.Scale == 0.0f; }},
			FWriteCase{"FloatFromText", TEXT("Scale"), TEXT("\"0.5\""), TEXT(""), [](const FProbe& P) { return P.Scale == 0.5f; }},
			FWriteCase{"DoubleKeepsItsRange", TEXT("Weight"), TEXT("1e300"), TEXT(""), [](const FProbe& P) { return P.Weight == 1e300; }},
			FWriteCase{"NameInOtherCase", TEXT("tag"), TEXT("\"Rough\""), TEXT(""), [](const FProbe& P) { return P.Tag == FName(TEXT("Rough")); }},
			FWriteCase{"Boolean", TEXT("bFlag"), TEXT("true"), TEXT(""), [](const FProbe& P) { return P.bFlag; }},
			FWriteCase{"Text", TEXT("Note"), TEXT("\"hello\""), TEXT(""), [](const FProbe& P) { return P.Note.Equals(TEXT("hello")); }},
			FWriteCase{"EmptyPathClearsTheReference", TEXT("Tex"), TEXT("\"\""), TEXT(""), [](const FProbe& P) { return P.Tex == nullptr; }},
			FWriteCase{"PathThatLoadsNothingKeepsTheOld", TEXT("Tex"), TEXT("\"/Game/Nope/T_Nope.T_Nope\""), TEXT("Could not load asset '/Game/Nope/T_Nope.T_Nope' for property 'Tex'"), [](const FProbe& P) { return P.Tex != nullptr; }},
			FWriteCase{"Enumeration", TEXT("Mode"), TEXT("\"BLEND_Masked\""), TEXT("Unsupported property type for 'Mode'"), [](const FProbe& P) { return P.Mode == BLEND_Opaque; }},
			FWriteCase{"OtherStruct", TEXT("Info"), TEXT("[1,2,3]"), TEXT("Unsupported struct property type 'MaterialParameterInfo'"), [](const FProbe&) { return true; }},
			FWriteCase{"Deprecated", TEXT("OldScale_DEPRECATED"), TEXT("2"), NotEditable(TEXT("OldScale_DEPRECATED")), [](const FProbe& P) { return P.OldScale_DEPRECATED == 0.0f; }},
			FWriteCase{"Transient", TEXT("Cached"), TEXT("2"), NotEditable(TEXT("Cached")), [](const FProbe& P) { return P.Cached == 0.0f; }},
			FWriteCase{"ReadOnly", TEXT("Revision"), TEXT("2"), NotEditable(TEXT("Revision")), [](const FProbe& P) { return P.Revision == 0; }},
			FWriteCase{"NotShownInTheDetails", TEXT("MaterialExpressionEditorX"), TEXT("2"), NotEditable(TEXT("MaterialExpressionEditorX")), [](const FProbe& P) { return P.MaterialExpressionEditorX == 0; }},
			FWriteCase{"Missing", TEXT("Nope"), TEXT("1"), TEXT("'MaterialExpressionMultiplyLegacy' has no property 'Nope'"), [](const FProbe&) { return true; }}),
		[](const ::testing::TestParamInfo<FWriteCase>& Info) { return std::string(Info.param.Label); });
}
