/*
 * Exercises class lookup, pin-type text, and the class-inspection and node-search handlers against
 * the shared asset test world. Two test classes are registered under /Script/AssetToolTests.
 * UInspectedThing's StaticRegisterFields lays int properties over its Values array with chosen
 * flags, categories and tooltips, and adds five functions of different kinds. UInspectedChild
 * registers nothing of its own. Most tests send a JSON body through Inspect, which reaches
 * HandleInspectClass by way of AssetTest::Call, and read counts with Number. The expected totals,
 * such as 14 properties and 3 functions, follow from what StaticRegisterFields registers.
 */
#include "AssetTestWorld.h"
#include "BlueprintActionDatabase.h"
#include "EdGraphSchema_K2.h"
#include "Assets/SorvanixClassLookup.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

/** A class inspected by the tests: twelve Blueprint-visible properties with the flag and tooltip cases, and functions of each kind. */
class UInspectedThing : public UObject
{
	DECLARE_CLASS(UInspectedThing, UObject)
public:
	UInspectedThing() = default;
	// Storage for the thirteen looped properties, one int32 each; Tip200 and Tip201 are registered
	// at the offset of Values[0].
	int32 Values[13] = {};
};

/** Inherits every member and declares none. */
class UInspectedChild : public UInspectedThing
{
	DECLARE_CLASS(UInspectedChild, UInspectedThing)
public:
	UInspectedChild() = default;
};

IMPLEMENT_CLASS(UInspectedThing, TEXT("/Script/AssetToolTests"), CLASS_None)
void UInspectedThing::StaticRegisterFields(FClassRegistrar& R)
{
	// Thirteen names, one per loop index; Names[12] is Hidden.
	const TCHAR* const Names[] = {TEXT("Health"), TEXT("MaxHealth"), TEXT("HealthRegen"), TEXT("Armor"), TEXT("Speed"), TEXT("Stamina"),
		TEXT("Level"), TEXT("Gold"), TEXT("Ammo"), TEXT("Range"), TEXT("Damage"), TEXT("Luck"), TEXT("Hidden")};
	// Chosen by Index % 4: Health and Speed get row 0, MaxHealth row 1, HealthRegen row 2 and
	// Armor row 3. The flags test reads these back as EditAnywhere+EditDefaultsOnly,
	// BlueprintReadOnly+EditAnywhere, no flags field, and Replicated.
	const EPropertyFlags Flags[] = {
		CPF_BlueprintVisible | CPF_Edit | CPF_DisableEditOnInstance,
		CPF_BlueprintVisible | CPF_Edit | CPF_BlueprintReadOnly,
		CPF_BlueprintVisible,
		CPF_BlueprintVisible | CPF_Net,
	};
	for (int32 Index = 0; Index < 13; ++Index)
	{
		// The last one is not visible to Blueprints and is never listed or counted.
		const EPropertyFlags PropertyFlags = Index < 12 ? Flags[Index % 4] : CPF_Edit;
		// Each property points at its own element: Index 3 (Armor) sits 12 bytes past the offset
		// of Values.
		FPropertyRegistration Property = R.AddProperty(new FIntProperty(R.GetClass(), Names[Index]), UE::CoreUObject::Private::MemberOffset(&UInspectedThing::Values) + Index * int32(sizeof(int32)), PropertyFlags);
		// Indexes 0 to 5 fall in Vitals, and 6 to 12 fall in Combat.
		Property.Meta(TEXT("Category"), Index < 6 ? TEXT("Vitals") : TEXT("Combat"));
	}
	// Registered after the loop, so Tip200 lands at list index 12 once Hidden is left out; its
	// 200-character tooltip comes back whole.
	R.AddProperty(new FIntProperty(R.GetClass(), TEXT("Tip200")), UE::CoreUObject::Private::MemberOffset(&UInspectedThing::Values), CPF_BlueprintVisible).Meta(TEXT("ToolTip"), *FString::ChrN(200, TEXT('t')));
	// One character over 200: inspection leaves this tooltip out entirely, as index 13 in the
	// flags test shows.
	R.AddProperty(new FIntProperty(R.GetClass(), TEXT("Tip201")), UE::CoreUObject::Private::MemberOffset(&UInspectedThing::Values), CPF_BlueprintVisible).Meta(TEXT("ToolTip"), *FString::ChrN(201, TEXT('t')));
	// A callable function with a Combat category and a 201-character tooltip. Inspection drops the
	// tooltip, while node search cuts it to 200 characters plus "...".
	R.Function(TEXT("Fire"), FUNC_BlueprintCallable).Param<int32>(TEXT("Times")).Meta(TEXT("Category"), TEXT("Combat")).Meta(TEXT("ToolTip"), *FString::ChrN(201, TEXT('f')));
	// Pure and returning int32, so its only parameter is ReturnValue, with no exec pins.
	R.Function(TEXT("GetAmmo"), EFunctionFlags(FUNC_BlueprintCallable | FUNC_BlueprintPure)).Return<int32>();
	// A Blueprint event, which inspection reports with is_event.
	R.Function(TEXT("OnHit"), FUNC_BlueprintEvent);
	// Marked for internal use only, so it is neither listed nor counted in functions_total.
	R.Function(TEXT("InternalStep"), FUNC_BlueprintCallable).Meta(TEXT("BlueprintInternalUseOnly"), TEXT("true"));
	// Has no Blueprint flags, so it is not listed or counted either; this leaves three functions
	// in the total.
	R.Function(TEXT("NativeOnly"), FUNC_None);
}

// Registers nothing, so the child shows members only when include_inherited is set.
IMPLEMENT_CLASS(UInspectedChild, TEXT("/Script/AssetToolTests"), CLASS_None)
void UInspectedChild::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

namespace
{
	SorvanTestHandlers::FReply Inspect(const FString& Body)
	{
		return AssetTest::Call(&FSorvanixModule::HandleInspectClass, Body);
	}

	// Reads a number field of the reply's data as int32. It returns -1 when the field is absent,
	// which the tables use to mean a list that was not built.
	int32 Number(const SorvanTestHandlers::FReply& Reply, const TCHAR* Key)
	{
		double Value = -1;
		Reply.Data()->TryGetNumberField(Key, Value);
		return int32(Value);
	}

	// Resolves each name and compares full paths. Short names and /Script paths resolve, and a
	// Blueprint package path resolves to its generated class BP_Lookup_C. An A-prefixed name, a
	// name with a leading blank and a missing package all give null.
	TEST(ClassLookup, ResolvesTheFormsTheModelUses)
	{
		AssetTest::EnsureWorld();
		// BP_Lookup must exist before the Blueprint cases below can resolve.
		ASSERT_EQ(AssetTest::Call(&FSorvanixModule::HandleCreateAsset, TEXT(R"({"asset_type":"Blueprint","name":"BP_Lookup","path":"/Game/Lookup"})")).Status, 200);
		const struct
		{
			const TCHAR* Name;
			const TCHAR* Path;
		} Cases[] = {
			{TEXT("Actor"), TEXT("/Script/Engine.Actor")},
			{TEXT("Character"), TEXT("/Script/Engine.Character")},
			{TEXT("/Script/Engine.Pawn"), TEXT("/Script/Engine.Pawn")},
			{TEXT("UserWidget"), TEXT("/Script/UMG.UserWidget")},
			{TEXT("AnimInstance"), TEXT("/Script/Engine.AnimInstance")},
			{TEXT("/Game/Lookup/BP_Lookup"), TEXT("/Game/Lookup/BP_Lookup.BP_Lookup_C")},
			{TEXT("/Game/Lookup/BP_Lookup.BP_Lookup_C"), TEXT("/Game/Lookup/BP_Lookup.BP_Lookup_C")},
			{TEXT("AActor"), nullptr},
			{TEXT(" Actor"), nullptr},
			{TEXT("/Game/Nope/BP_Nope"), nullptr},
		};
		for (const auto& Case : Cases)
		{
			const UClass* Class = ResolveClassByName(Case.Name);
			// A null class and a null expected path both compare as an empty string; the name
			// under test is printed when a case fails.
			EXPECT_TEXT_EQ(Class ? Class->GetPathName() : FString(), Case.Path ? FString(Case.Path) : FString()) << TCHAR_TO_UTF8(Case.Name);
		}
	}

	// Each property is turned into text, then parsed back, and the parsed pin category must match.
	// Containers parse to the category of their element or key: array<struct:Vector> gives
	// PC_Struct, and map<name, int> gives PC_Name. An object property with no class writes plain
	// object and parses to NAME_None, while uint32 and a null property both write unknown.
	TEST(PinTypeText, WritesEachKindAndTheParserReadsItBack)
	{
		AssetTest::EnsureWorld();
		UClass* Actor = AssetTest::FindClass(TEXT("/Script/Engine.Actor"));
		UScriptStruct* Vector = (UScriptStruct*)StaticFindObject(UScriptStruct::StaticClass(), nullptr, TEXT("/Script/CoreUObject.Vector"));
		ASSERT_NE(Vector, nullptr);
		// The container properties are built with no owner, and their inner properties are filled
		// in by hand.
		FArrayProperty* Vectors = new FArrayProperty(FFieldVariant(), TEXT("Vectors"));
		Vectors->Inner = new FStructProperty(FFieldVariant(), TEXT("Inner"), Vector);
		FMapProperty* Counts = new FMapProperty(FFieldVariant(), TEXT("Counts"));
		Counts->KeyProp = new FNameProperty(FFieldVariant(), TEXT("Key"));
		Counts->ValueProp = new FIntProperty(FFieldVariant(), TEXT("Value"));
		const struct
		{
			FProperty* Property;
			const TCHAR* Text;
			FName Category;
		} Cases[] = {
			{new FBoolProperty(FFieldVariant(), TEXT("B")), TEXT("bool"), UEdGraphSchema_K2::PC_Boolean},
			{new FDoubleProperty(FFieldVariant(), TEXT("D")), TEXT("double"), UEdGraphSchema_K2::PC_Real},
			{new FClassProperty(FFieldVariant(), TEXT("C"), Actor), TEXT("class:Actor"), UEdGraphSchema_K2::PC_Class},
			{new FObjectProperty(FFieldVariant(), TEXT("O"), Actor), TEXT("object:Actor"), UEdGraphSchema_K2::PC_Object},
			{new FSoftClassProperty(FFieldVariant(), TEXT("S"), Actor), TEXT("softobject:Class"), UEdGraphSchema_K2::PC_SoftObject},
			{Vectors, TEXT("array<struct:Vector>"), UEdGraphSchema_K2::PC_Struct},
			{Counts, TEXT("map<name, int>"), UEdGraphSchema_K2::PC_Name},
			{new FObjectProperty(FFieldVariant(), TEXT("Unset")), TEXT("object"), NAME_None},
			{new FUInt32Property(FFieldVariant(), TEXT("U")), TEXT("unknown"), NAME_None},
			{nullptr, TEXT("unknown"), NAME_None},
		};
		for (const auto& Case : Cases)
		{
			const FString Text = PinTypeToString(Case.Property);
			EXPECT_TEXT_EQ(Text, Case.Text);
			FString Error;
			const FEdGraphPinType Parsed = SorvanixUtils::ParsePinTypeString(Text, &Error);
			EXPECT_EQ(Parsed.PinCategory, Case.Category) << TCHAR_TO_UTF8(*Text) << " " << TCHAR_TO_UTF8(*Error);
			// Each case's property is deleted after its check; the null case deletes nothing.
			delete Case.Property;
		}
	}

	// Actor has 10 Blueprint-visible properties and 53 functions. With no limit, functions stop at
	// 30 with functions_truncated set, while all properties fit and the reply has no
	// properties_truncated field. In the table, a limit of 0 acts as the default and a negative
	// limit gives one entry per list. A limit of 250 lists all 53 functions, a filter name matches
	// regardless of case, and the "events" filter builds neither list.
	TEST(ClassInspection, ListsAreCutToTheLimitWithTheirTotals)
	{
		const SorvanTestHandlers::FReply Default = Inspect(TEXT(R"({"class_name":"Actor"})"));
		ASSERT_EQ(Default.Status, 200) << TCHAR_TO_UTF8(*Default.Body);
		EXPECT_TEXT_EQ(Default.DataText(TEXT("full_path")), TEXT("/Script/Engine.Actor"));
		EXPECT_TEXT_EQ(Default.DataText(TEXT("parent_class")), TEXT("Object"));
		EXPECT_EQ(Number(Default, TEXT("properties_count")), 10);
		EXPECT_FALSE(Default.Data()->HasField(TEXT("properties_truncated")));
		EXPECT_EQ(Number(Default, TEXT("functions_count")), 30);
		EXPECT_EQ(Number(Default, TEXT("functions_total")), 53);
		EXPECT_TRUE(Default.Data()->GetBoolField(TEXT("functions_truncated")));

		const struct
		{
			const TCHAR* Body;
			/** Entries listed; -1 when the list is not built. */
			int32 Properties;
			int32 Functions;
		} Cases[] = {
			{TEXT(R"({"class_name":"Actor","limit":0})"), 10, 30},
			{TEXT(R"({"class_name":"Actor","limit":-3})"), 1, 1},
			{TEXT(R"({"class_name":"Actor","limit":250})"), 10, 53},
			{TEXT(R"({"class_name":"Actor","filter":"Properties"})"), 10, -1},
			{TEXT(R"({"class_name":"Actor","filter":"events"})"), -1, -1},
		};
		for (const auto& Case : Cases)
		{
			const SorvanTestHandlers::FReply Reply = Inspect(Case.Body);
			EXPECT_EQ(Number(Reply, TEXT("properties_count")), Case.Properties) << TCHAR_TO_UTF8(Case.Body);
			EXPECT_EQ(Number(Reply, TEXT("functions_count")), Case.Functions) << TCHAR_TO_UTF8(Case.Body);
		}
	}

	// A query keeps only names that contain it, regardless of case. Yet functions_total stays 53
	// and truncated is set, because the total is counted before filtering. include_inherited adds
	// ancestor properties such as bHidden, while the class's own first property stays first.
	TEST(ClassInspection, FiltersCountTowardTheTotalAndInheritanceAddsAncestors)
	{
		const SorvanTestHandlers::FReply Query = Inspect(TEXT(R"({"class_name":"Actor","filter":"functions","query":"location"})"));
		EXPECT_LT(Number(Query, TEXT("functions_count")), 30);
		EXPECT_GT(Number(Query, TEXT("functions_count")), 0);
		EXPECT_EQ(Number(Query, TEXT("functions_total")), 53);
		EXPECT_TRUE(Query.Data()->GetBoolField(TEXT("functions_truncated")));
		for (const FString& Name : AssetTest::FieldOfEach(Query.Data(), TEXT("functions"), TEXT("name")))
		{
			EXPECT_TEXT_CONTAINS(Name, FString(TEXT("Location")));
		}

		const SorvanTestHandlers::FReply Own = Inspect(TEXT(R"({"class_name":"Character","filter":"properties","limit":100})"));
		const SorvanTestHandlers::FReply Inherited = Inspect(TEXT(R"({"class_name":"Character","filter":"properties","limit":100,"include_inherited":true})"));
		const TArray<FString> InheritedNames = AssetTest::FieldOfEach(Inherited.Data(), TEXT("properties"), TEXT("name"));
		EXPECT_GT(InheritedNames.Num(), Number(Own, TEXT("properties_count")));
		EXPECT_TEXT_CONTAINS(InheritedNames, FString(TEXT("bHidden")));
		EXPECT_TEXT_EQ(InheritedNames[0], AssetTest::FieldOfEach(Own.Data(), TEXT("properties"), TEXT("name"))[0]);
	}

	// bReplicates carries three flags in this order. A callable function lists execute and then
	// first, followed by its parameters in order, with the out parameter SweepHitResult and
	// ReturnValue marked as outputs. A pure function has no exec pins.
	TEST(ClassInspection, EntriesCarryFlagsExecPinsAndDirections)
	{
		const SorvanTestHandlers::FReply Reply = Inspect(TEXT(R"({"class_name":"Actor","limit":100})"));
		const TArray<TSharedPtr<FJsonValue>> Properties = Reply.Data()->GetArrayField(TEXT("properties"));
		const TArray<FString> Names = AssetTest::FieldOfEach(Reply.Data(), TEXT("properties"), TEXT("name"));
		const TSharedPtr<FJsonObject> Replicates = Properties[Names.IndexOfByKey(TEXT("bReplicates"))]->AsObject();
		EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Replicates, TEXT("flags")), (TArray<FString>{TEXT("BlueprintReadOnly"), TEXT("EditAnywhere"), TEXT("EditDefaultsOnly")}));

		const TArray<FString> Functions = AssetTest::FieldOfEach(Reply.Data(), TEXT("functions"), TEXT("name"));
		const TSharedPtr<FJsonObject> SetLocation = Reply.Data()->GetArrayField(TEXT("functions"))[Functions.IndexOfByKey(TEXT("K2_SetActorLocation"))]->AsObject();
		EXPECT_FALSE(SetLocation->GetBoolField(TEXT("is_pure")));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(SetLocation, TEXT("parameters"), TEXT("name")),
			(TArray<FString>{TEXT("execute"), TEXT("then"), TEXT("NewLocation"), TEXT("bSweep"), TEXT("SweepHitResult"), TEXT("bTeleport"), TEXT("ReturnValue")}));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(SetLocation, TEXT("parameters"), TEXT("direction")),
			(TArray<FString>{TEXT("input"), TEXT("output"), TEXT("input"), TEXT("input"), TEXT("output"), TEXT("input"), TEXT("output")}));
		const TSharedPtr<FJsonObject> GetLocation = Reply.Data()->GetArrayField(TEXT("functions"))[Functions.IndexOfByKey(TEXT("K2_GetActorLocation"))]->AsObject();
		EXPECT_TRUE(GetLocation->GetBoolField(TEXT("is_pure")));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(GetLocation, TEXT("parameters"), TEXT("name")), TArray<FString>{TEXT("ReturnValue")});
	}

	// properties_total is 14: the twelve visible looped properties plus Tip200 and Tip201, with
	// Hidden excluded. The health query lists three of them, so truncated is set. No function name
	// matches the query, yet functions_total is still 3.
	TEST(ClassInspection, TotalsCountEveryVisibleMemberBeforeTheFilters)
	{
		AssetTest::EnsureWorld();
		// Touches the child's class so it is available when the handler resolves it by its short
		// name below.
		UInspectedChild::StaticClass();
		const SorvanTestHandlers::FReply Query = Inspect(TEXT(R"({"class_name":"InspectedThing","query":"health"})"));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Query.Data(), TEXT("properties"), TEXT("name")), (TArray<FString>{TEXT("Health"), TEXT("MaxHealth"), TEXT("HealthRegen")}));
		EXPECT_EQ(Number(Query, TEXT("properties_total")), 14);
		EXPECT_TRUE(Query.Data()->GetBoolField(TEXT("properties_truncated")));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Query.Data(), TEXT("functions"), TEXT("name")), TArray<FString>());
		EXPECT_EQ(Number(Query, TEXT("functions_total")), 3);

		// The full /Script path works as class_name, and the category COMBAT matches Fire's Combat
		// category.
		const SorvanTestHandlers::FReply Category = Inspect(TEXT(R"({"class_name":"/Script/AssetToolTests.InspectedThing","category":"COMBAT","filter":"functions"})"));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Category.Data(), TEXT("functions"), TEXT("name")), TArray<FString>{TEXT("Fire")});

		const SorvanTestHandlers::FReply Child = Inspect(TEXT(R"({"class_name":"InspectedChild"})"));
		EXPECT_EQ(Number(Child, TEXT("properties_count")), 0);
		EXPECT_EQ(Number(Child, TEXT("functions_count")), 0);
		EXPECT_FALSE(Child.Data()->HasField(TEXT("properties_truncated")));
		// With include_inherited, the child lists all 14 of its parent's visible properties.
		EXPECT_EQ(Number(Inspect(TEXT(R"({"class_name":"InspectedChild","include_inherited":true})")), TEXT("properties_count")), 14);
	}

	TEST(ClassInspection, FlagsTooltipsAndFunctionKinds)
	{
		AssetTest::EnsureWorld();
		UInspectedThing::StaticClass();
		// A limit of 100 keeps every entry, so the indexes below follow registration order.
		const SorvanTestHandlers::FReply Reply = Inspect(TEXT(R"({"class_name":"InspectedThing","limit":100})"));
		const TArray<TSharedPtr<FJsonValue>> Properties = Reply.Data()->GetArrayField(TEXT("properties"));
		const auto FlagsOf = [&Properties](int32 Index) { return SorvanTestHandlers::GetStrings(Properties[Index]->AsObject(), TEXT("flags")); };
		EXPECT_TEXT_EQ(FlagsOf(0), (TArray<FString>{TEXT("EditAnywhere"), TEXT("EditDefaultsOnly")}));
		EXPECT_TEXT_EQ(FlagsOf(1), (TArray<FString>{TEXT("BlueprintReadOnly"), TEXT("EditAnywhere")}));
		EXPECT_FALSE(Properties[2]->AsObject()->HasField(TEXT("flags")));
		EXPECT_TEXT_EQ(FlagsOf(3), TArray<FString>{TEXT("Replicated")});
		EXPECT_TEXT_EQ(Properties[12]->AsObject()->GetStringField(TEXT("tooltip")), FString::ChrN(200, TEXT('t')));
		EXPECT_FALSE(Properties[13]->AsObject()->HasField(TEXT("tooltip")));

		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Reply.Data(), TEXT("functions"), TEXT("name")), (TArray<FString>{TEXT("Fire"), TEXT("GetAmmo"), TEXT("OnHit")}));
		const TArray<TSharedPtr<FJsonValue>> Functions = Reply.Data()->GetArrayField(TEXT("functions"));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Functions[0]->AsObject(), TEXT("parameters"), TEXT("name")), (TArray<FString>{TEXT("execute"), TEXT("then"), TEXT("Times")}));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Functions[1]->AsObject(), TEXT("parameters"), TEXT("name")), TArray<FString>{TEXT("ReturnValue")});
		EXPECT_TRUE(Functions[2]->AsObject()->GetBoolField(TEXT("is_event")));
		EXPECT_FALSE(Functions[0]->AsObject()->HasField(TEXT("is_event")));
		EXPECT_FALSE(Functions[0]->AsObject()->HasField(TEXT("tooltip"))) << "a tooltip over 200 characters is left out, not cut";
	}

	TEST(NodeSearch, FunctionTooltipsAreCutAfterTwoHundredCharacters)
	{
		AssetTest::EnsureWorld();
		// Rebuilds the action database's entries for UInspectedThing so that the search can find
		// Fire.
		FBlueprintActionDatabase::Get().RefreshClassActions(UInspectedThing::StaticClass());
		const SorvanTestHandlers::FReply Reply = AssetTest::Call(&FSorvanixModule::HandleSearchNodes, TEXT(R"({"query":"fire","class":"InspectedThing"})"));
		ASSERT_EQ(int32(Reply.Data()->GetNumberField(TEXT("count"))), 1) << TCHAR_TO_UTF8(*Reply.Body);
		// The 201-character tooltip comes back as its first 200 characters followed by "...".
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Reply.Data(), TEXT("results"), TEXT("tooltip"))[0], FString::ChrN(200, TEXT('f')) + TEXT("..."));
	}

	TEST(ClassInspection, UnknownClassNamesTheThreeWaysToFindOne)
	{
		const SorvanTestHandlers::FReply Reply = Inspect(TEXT(R"({"class_name":"NoSuchThing"})"));
		// An unknown class answers 404 with the resolve message and three suggestions.
		EXPECT_EQ(Reply.Status, 404);
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), TEXT("Could not resolve class: 'NoSuchThing'"));
		EXPECT_EQ(SorvanTestHandlers::GetStrings(Reply.Error(), TEXT("suggestions")).Num(), 3);
	}
}
