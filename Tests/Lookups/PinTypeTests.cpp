/*
 * Tests ParsePinTypeString and FindTypeByName, which turn text such as "map<name,int>" or
 * "object:Actor" into Blueprint pin types and reflected types. Each success case compares the
 * whole parsed pin type with one built by the local Type and Map helpers. It also checks the exact
 * spelling of the name fields, since pin type equality ignores letter case. Failure cases check
 * for the empty pin type, the exact error message and that a preset error string is overwritten.
 * The suite brings up the shared lookup world once, before its first test.
 */
#include "LookupTestWorld.h"
#include "Shell/SorvanixUtils.h"

#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Math/Vector.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

#include "SorvanTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	using namespace SorvanixUtils;
	using K2 = UEdGraphSchema_K2;

	// Exact lookup among loaded objects by full path, with no loading, so an expected type from a
	// module that isn't loaded comes back null.
	UObject* Find(UClass* Class, const TCHAR* Path)
	{
		return StaticFindObject(Class, nullptr, Path);
	}

	// The defaults describe a plain scalar: no subcategory, no object, no container.
	FEdGraphPinType Type(const FName& Category, const FName& SubCategory = NAME_None, UObject* SubObject = nullptr, EPinContainerType Container = EPinContainerType::None)
	{
		FEdGraphPinType Result;
		Result.PinCategory = Category;
		Result.PinSubCategory = SubCategory;
		Result.PinSubCategoryObject = SubObject;
		Result.ContainerType = Container;
		return Result;
	}

	// A map pin keeps its key in the pin's own fields and its value in PinValueType; for example,
	// Map(Type(PC_Name), Type(PC_Int)) has category name, container Map and value category int.
	FEdGraphPinType Map(const FEdGraphPinType& Key, const FEdGraphPinType& Value)
	{
		FEdGraphPinType Result = Key;
		Result.ContainerType = EPinContainerType::Map;
		Result.PinValueType = FEdGraphTerminalType::FromPinType(Value);
		return Result;
	}

	class FPinTypeTest : public ::testing::Test
	{
	protected:
		// EnsureWorld is guarded by its own flag, so calling it here only guarantees the world
		// exists before the first test of the suite.
		static void SetUpTestSuite() { LookupTest::EnsureWorld(); }

		/** Parses Text and checks the whole pin type, and that a success leaves the error text alone. */
		static void ExpectParses(const FString& Text, const FEdGraphPinType& Expected)
		{
			// A sentinel value, so the last check proves that a successful parse never writes the
			// error text.
			FString Error = TEXT("untouched");
			const FEdGraphPinType Parsed = ParsePinTypeString(Text, &Error);
			// This comparison can pass while the spelling differs, so the streamed fields are
			// there only to explain a failure.
			EXPECT_TRUE(Parsed == Expected) << ToUtf8(Text) << " gave category " << ToUtf8(Parsed.PinCategory.ToString()) << " sub " << ToUtf8(Parsed.PinSubCategory.ToString())
											<< " container " << (int)Parsed.ContainerType << " value " << ToUtf8(Parsed.PinValueType.TerminalCategory.ToString());
			// Pin type names compare without case; replies print them, so their text must match too.
			EXPECT_TEXT_EQ(Parsed.PinCategory, Expected.PinCategory) << ToUtf8(Text);
			EXPECT_TEXT_EQ(Parsed.PinSubCategory, Expected.PinSubCategory) << ToUtf8(Text);
			EXPECT_TEXT_EQ(Parsed.PinValueType.TerminalCategory, Expected.PinValueType.TerminalCategory) << ToUtf8(Text);
			EXPECT_TEXT_EQ(Error, FString(TEXT("untouched"))) << ToUtf8(Text);
		}
	};

	// Keywords match in any letter case after trimming blanks, tabs and newlines; float and double
	// share the real category and keep their width as the subcategory.
	TEST_F(FPinTypeTest, ScalarKeywordsInAnyCaseAndWithBlanks)
	{
		const struct
		{
			const TCHAR* Text;
			FEdGraphPinType Expected;
		} Cases[] = {
			{TEXT("bool"), Type(K2::PC_Boolean)},
			{TEXT("byte"), Type(K2::PC_Byte)},
			{TEXT("int"), Type(K2::PC_Int)},
			{TEXT("int64"), Type(K2::PC_Int64)},
			{TEXT("float"), Type(K2::PC_Real, TEXT("float"))},
			{TEXT("double"), Type(K2::PC_Real, TEXT("double"))},
			{TEXT("string"), Type(K2::PC_String)},
			{TEXT("name"), Type(K2::PC_Name)},
			{TEXT("text"), Type(K2::PC_Text)},
			{TEXT("  BOOL "), Type(K2::PC_Boolean)},
			{TEXT("\tFloat\n"), Type(K2::PC_Real, TEXT("float"))},
			{TEXT("Int64"), Type(K2::PC_Int64)},
		};
		for (const auto& Case : Cases)
		{
			ExpectParses(Case.Text, Case.Expected);
		}
	}

	// Accepts both "array<T>" and "T[]", T-prefixed container names and blanks inside the
	// brackets; object elements resolve to the class object itself.
	TEST_F(FPinTypeTest, ContainersOfScalarsAndReflectedTypes)
	{
		UObject* Actor = Find(UClass::StaticClass(), TEXT("/Script/Engine.Actor"));
		ASSERT_NE(Actor, nullptr);
		const struct
		{
			const TCHAR* Text;
			FEdGraphPinType Expected;
		} Cases[] = {
			{TEXT("array<int>"), Type(K2::PC_Int, NAME_None, nullptr, EPinContainerType::Array)},
			{TEXT("int[]"), Type(K2::PC_Int, NAME_None, nullptr, EPinContainerType::Array)},
			{TEXT(" TArray< Float > "), Type(K2::PC_Real, TEXT("float"), nullptr, EPinContainerType::Array)},
			{TEXT("object:Actor []"), Type(K2::PC_Object, NAME_None, Actor, EPinContainerType::Array)},
			{TEXT("set<string>"), Type(K2::PC_String, NAME_None, nullptr, EPinContainerType::Set)},
			{TEXT("TSet<Name>"), Type(K2::PC_Name, NAME_None, nullptr, EPinContainerType::Set)},
			{TEXT("map<name,int>"), Map(Type(K2::PC_Name), Type(K2::PC_Int))},
			{TEXT("TMap< string , double >"), Map(Type(K2::PC_String), Type(K2::PC_Real, TEXT("double")))},
			{TEXT("map<int,object:Actor>"), Map(Type(K2::PC_Int), Type(K2::PC_Object, NAME_None, Actor))},
		};
		for (const auto& Case : Cases)
		{
			ExpectParses(Case.Text, Case.Expected);
		}
	}

	// A Blueprint is made first, so that its generated class can be named by full path alongside
	// the native types.
	TEST_F(FPinTypeTest, ReflectedTypesByPathOrShortNameInTheirPackagesOrder)
	{
		UClass* BlueprintParent = (UClass*)Find(UClass::StaticClass(), TEXT("/Script/Engine.Actor"));
		UBlueprint* Blueprint = LookupTest::MakeBlueprint(TEXT("/Game/Types/BP_Typed"), BlueprintParent);
		ASSERT_NE(Blueprint, nullptr);
		// The "object:" case for the Blueprint must resolve to this class, so a null here would
		// make that case compare against nothing.
		ASSERT_NE(Blueprint->GeneratedClass, nullptr);
		const FString BlueprintClassPath = Blueprint->GeneratedClass->GetPathName();
		const struct
		{
			FString Text;
			// Enums parse to the byte category with the enum as the sub-object, which is why
			// category and object are stored per case rather than derived from the prefix.
			FName Category;
			UObject* Expected;
		} Cases[] = {
			{TEXT("object:Actor"), K2::PC_Object, BlueprintParent},
			{TEXT("Object : /Script/Engine.Actor"), K2::PC_Object, BlueprintParent},
			{TEXT("softobject:Actor"), K2::PC_SoftObject, BlueprintParent},
			{TEXT("class:Actor"), K2::PC_Class, BlueprintParent},
			// Only in /Script/CoreUObject: found after /Script/Engine was tried.
			{TEXT("object:Object"), K2::PC_Object, UObject::StaticClass()},
			{TEXT("struct:/Script/CoreUObject.Vector"), K2::PC_Struct, TBaseStructure<FVector>::Get()},
			{TEXT("struct:Vector"), K2::PC_Struct, TBaseStructure<FVector>::Get()},
			// Only in /Script/Engine: found after /Script/CoreUObject was tried.
			{TEXT("struct:HitResult"), K2::PC_Struct, Find(UScriptStruct::StaticClass(), TEXT("/Script/Engine.HitResult"))},
			{TEXT("enum:ECollisionChannel"), K2::PC_Byte, Find(UEnum::StaticClass(), TEXT("/Script/Engine.ECollisionChannel"))},
			{TEXT("object:") + BlueprintClassPath, K2::PC_Object, Blueprint->GeneratedClass},
			// Widget classes by short name, after /Script/Engine and /Script/CoreUObject were tried.
			{TEXT("object:TextBlock"), K2::PC_Object, Find(UClass::StaticClass(), TEXT("/Script/UMG.TextBlock"))},
			{TEXT("class:UserWidget"), K2::PC_Class, Find(UClass::StaticClass(), TEXT("/Script/UMG.UserWidget"))},
			// Any other loaded module's types by short name, as the engine finds them.
			{TEXT("object:AIController"), K2::PC_Object, Find(UClass::StaticClass(), TEXT("/Script/AIModule.AIController"))},
			{TEXT("object:BehaviorTree"), K2::PC_Object, Find(UClass::StaticClass(), TEXT("/Script/AIModule.BehaviorTree"))},
			{TEXT("class:BlackboardComponent"), K2::PC_Class, Find(UClass::StaticClass(), TEXT("/Script/AIModule.BlackboardComponent"))},
			{TEXT("struct:AIStimulus"), K2::PC_Struct, Find(UScriptStruct::StaticClass(), TEXT("/Script/AIModule.AIStimulus"))},
			{TEXT("struct:Margin"), K2::PC_Struct, Find(UScriptStruct::StaticClass(), TEXT("/Script/SlateCore.Margin"))},
			{TEXT("enum:ERoundingMode"), K2::PC_Byte, Find(UEnum::StaticClass(), TEXT("/Script/Engine.ERoundingMode"))},
			{TEXT("enum:ESlateVisibility"), K2::PC_Byte, Find(UEnum::StaticClass(), TEXT("/Script/UMG.ESlateVisibility"))},
		};
		for (const auto& Case : Cases)
		{
			// Each expected type is itself found by exact path; a null means its module isn't
			// loaded, and this stops the test rather than expecting a null sub-object.
			ASSERT_NE(Case.Expected, nullptr) << ToUtf8(Case.Text);
			ExpectParses(Case.Text, Type(Case.Category, NAME_None, Case.Expected));
		}
	}

	// Element failures name only the failing element ("array<foobar>" reports "foobar"), while
	// nesting and map-arity errors quote the whole text. A space between "array" and "<" makes the
	// whole text unrecognised.
	TEST_F(FPinTypeTest, FailuresGiveTheEmptyTypeAndTheMessageOfWhereParsingFailed)
	{
		const struct
		{
			const TCHAR* Text;
			const TCHAR* Message;
		} Cases[] = {
			{TEXT(""), TEXT("Type string is empty")},
			{TEXT(" \t "), TEXT("Type string is empty")},
			{TEXT("array<>"), TEXT("Type string is empty")},
			{TEXT("[]"), TEXT("Type string is empty")},
			{TEXT("foobar"), TEXT("Unrecognized type string: foobar")},
			{TEXT(" widget:Button "), TEXT("Unrecognized type string: widget:Button")},
			{TEXT("array <int>"), TEXT("Unrecognized type string: array <int>")},
			{TEXT("array<foobar>"), TEXT("Unrecognized type string: foobar")},
			{TEXT("map<int, foobar>"), TEXT("Unrecognized type string: foobar")},
			{TEXT("Object:"), TEXT("Missing path after 'object:'")},
			{TEXT("Widget:  "), TEXT("Missing path after 'widget:'")},
			{TEXT("map<int>"), TEXT("map needs 'key,value' (e.g. map<int,string>): map<int>")},
			{TEXT("TMap<array<int,int>>"), TEXT("map needs 'key,value' (e.g. map<int,string>): TMap<array<int,int>>")},
			{TEXT("enum:ENoSuchEnum"), TEXT("Enum not found by short name: ENoSuchEnum")},
			{TEXT("struct:Actor"), TEXT("Struct not found by short name: Actor")},
			{TEXT("object:NoSuchClass"), TEXT("Class not found by short name: NoSuchClass")},
			{TEXT("object:/Game/Types/BP_Missing.BP_Missing_C"), TEXT("Class not found: /Game/Types/BP_Missing.BP_Missing_C")},
			{TEXT("class:/Script/Engine.HitResult"), TEXT("Class not found: /Script/Engine.HitResult")},
			// Pin types hold one container: a container inside another is refused, not flattened.
			{TEXT("array<array<int>>"), TEXT("Nested containers are not supported: array<array<int>>")},
			{TEXT("int[][]"), TEXT("Nested containers are not supported: int[][]")},
			{TEXT("set<int[]>"), TEXT("Nested containers are not supported: set<int[]>")},
			{TEXT("map<int,array<string>>"), TEXT("Nested containers are not supported: map<int,array<string>>")},
			{TEXT("map<set<int>,string>"), TEXT("Nested containers are not supported: map<set<int>,string>")},
			// The split is at the first comma outside the brackets (a wrong split would name "map<int").
			{TEXT("map<map<int,int>,string>"), TEXT("Nested containers are not supported: map<map<int,int>,string>")},
		};
		for (const auto& Case : Cases)
		{
			// A stale message is set first, so each case proves the parser replaces it on failure.
			FString Error = TEXT("previous message");
			const FEdGraphPinType Parsed = ParsePinTypeString(Case.Text, &Error);
			// Failure returns a default-constructed pin type, never a partly filled one.
			EXPECT_TRUE(Parsed == FEdGraphPinType()) << ToUtf8(Case.Text);
			EXPECT_TRUE(Parsed.PinCategory.IsNone()) << ToUtf8(Case.Text);
			EXPECT_TRUE(Error.Equals(Case.Message, ESearchCase::CaseSensitive)) << ToUtf8(Case.Text) << " gave: " << ToUtf8(Error);
			// A null error pointer is accepted and fails the same way.
			EXPECT_TRUE(ParsePinTypeString(Case.Text, nullptr).PinCategory.IsNone()) << ToUtf8(Case.Text);
		}
	}

	// However deep a hostile text nests containers, it is refused as nested without a parse per level.
	TEST_F(FPinTypeTest, DeeplyNestedContainersAreRefusedAtTheSecondLevel)
	{
		FString Brackets;
		FString Openings;
		FString Closings;
		// 100000 levels give "int" plus 200000 bracket characters, and openings alternating
		// between "array<" and "set<". Even levels add "array<" and odd levels add "set<", so both
		// keywords appear nested in one text.
		for (int32 Level = 0; Level < 100000; ++Level)
		{
			Brackets += TEXT("[]");
			Openings += Level % 2 == 0 ? TEXT("array<") : TEXT("set<");
			Closings += TEXT(">");
		}
		const FString Arrays = Openings + TEXT("int") + Closings;
		// The last text nests a bad element name, and the expected nesting message shows that
		// nesting is reported before the inner name is resolved.
		for (const FString& Text : TArray<FString>{TEXT("int") + Brackets, Arrays, TEXT("map<int,") + Arrays + TEXT(">"), FString(TEXT("array<array<foobar>>"))})
		{
			FString Error;
			EXPECT_TRUE(ParsePinTypeString(Text, &Error).PinCategory.IsNone());
			EXPECT_TEXT_EQ(Error, TEXT("Nested containers are not supported: ") + Text);
		}
	}

	// FindTypeByName takes the packages to try first, an optional error pointer and the kind word
	// used in messages. Actor is not in /Script/CoreUObject yet is still found, so the search
	// continues past the listed packages.
	TEST_F(FPinTypeTest, TypeLookUpTriesTheListedPackagesThenEveryModuleAndKeepsTheErrorOnSuccess)
	{
		const TArray<FString> CoreOnly = {TEXT("/Script/CoreUObject")};
		UObject* Actor = Find(UClass::StaticClass(), TEXT("/Script/Engine.Actor"));
		ASSERT_NE(Actor, nullptr);
		FString Error = TEXT("untouched");
		EXPECT_EQ(FindTypeByName<UClass>(TEXT("Actor"), CoreOnly, &Error, TEXT("Class")), Actor);
		// An empty package list with a null error pointer still finds Actor.
		EXPECT_EQ(FindTypeByName<UClass>(TEXT("Actor"), {}, nullptr, TEXT("Class")), Actor);
		EXPECT_EQ(FindTypeByName<UClass>(TEXT("Object"), CoreOnly, &Error, TEXT("Class")), UObject::StaticClass());
		// Two successes after the sentinel was set leave it as it was.
		EXPECT_TEXT_EQ(Error, FString(TEXT("untouched")));
		// A type of another kind with the name is not the type asked for.
		EXPECT_EQ(FindTypeByName<UScriptStruct>(TEXT("AIController"), CoreOnly, &Error, TEXT("Struct")), nullptr);
		EXPECT_TEXT_EQ(Error, FString(TEXT("Struct not found by short name: AIController")));
		// A full path that resolves to a class still fails a struct request; the message drops "by
		// short name" because the text was a path.
		EXPECT_EQ(FindTypeByName<UScriptStruct>(TEXT("/Script/Engine.Actor"), CoreOnly, &Error, TEXT("Struct")), nullptr);
		EXPECT_TEXT_EQ(Error, FString(TEXT("Struct not found: /Script/Engine.Actor")));
	}

	// The engine's look-up reads a C string, so a name with a NUL must not reach it as the shorter name.
	TEST_F(FPinTypeTest, TypeNameWithNulFindsNothingAndIsShownEscaped)
	{
		const TArray<FString> EngineOnly = {TEXT("/Script/Engine")};
		// The name without its NUL must be findable, otherwise the null results below would prove
		// nothing.
		ASSERT_NE(FindTypeByName<UClass>(TEXT("Actor"), EngineOnly, nullptr, TEXT("Class")), nullptr);
		const struct
		{
			// FString(Len, Ptr) copies exactly Len characters, so the text keeps its embedded NUL;
			// for example, "Actor\0x" is 7 characters.
			FString Text;
			const TCHAR* Message;
		} Cases[] = {
			{FString(7, TEXT("Actor\0x")), TEXT("Class not found by short name: Actor\\u0000x")},
			{FString(22, TEXT("/Script/Engine.Actor\0\x1f")), TEXT("Class not found: /Script/Engine.Actor\\u0000\\u001f")},
		};
		for (const auto& Case : Cases)
		{
			FString Error;
			EXPECT_EQ(FindTypeByName<UClass>(Case.Text, EngineOnly, &Error, TEXT("Class")), nullptr) << ToUtf8(Case.Message);
			EXPECT_TEXT_EQ(Error, FString(Case.Message));
		}
	}
}
