/*
 * Drives the K2 schema and the Blueprint compiler through menu-spawned nodes. It checks which pin
 * connections are allowed, how wildcard pins take and lose a type as links come and go, and which
 * pin values a compile rejects. SpawnIn places a menu action on the Blueprint's first ubergraph
 * page, optionally narrowed to an owner type; NewBlueprint, Spawn, Link, Compile, FindMessage and
 * Describe come from BlueprintTestWorld. Table-driven tests build a new Blueprint for each row, so
 * nodes from one row never meet another row. Wildcard tests link pins, read the resolved pin
 * categories, then break the links and check the categories again.
 */
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "EdGraphUtilities.h"
#include "K2Node_Knot.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "BlueprintActionDatabase.h"
#include "K2Node_MacroInstance.h"
#include "SorvanTestStrings.h"
#include "Templates/Casts.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	// Returns the schema's class default object; connection checks and link breaking here go
	// through that single object.
	const UEdGraphSchema_K2* K2Schema()
	{
		return (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	}

	// Always spawns into UbergraphPages[0], so the Blueprint must already have an ubergraph page.
	UEdGraphNode* SpawnIn(UBlueprint* Blueprint, const TCHAR* MenuName, const TCHAR* OwnerName = nullptr)
	{
		// Without an owner name the owner is null and the menu name alone selects the action.
		const UObject* Owner = OwnerName ? UClass::TryFindTypeSlowObject(OwnerName) : nullptr;
		return Spawn(Blueprint->UbergraphPages[0], MenuName, Owner);
	}

	// One connection row: the named output pin on FromNode, the named input pin on ToNode, and the
	// schema response expected for linking them.
	struct FConnectionCase
	{
		const TCHAR* Name;
		const TCHAR* FromNode;
		const TCHAR* FromPin;
		const TCHAR* ToNode;
		const TCHAR* ToPin;
		ECanCreateConnectionResponse Expected;
	};

	// The rows refuse exec to data in both directions (wildcards included), accept exec to exec
	// directly and through a reroute knot, let a wildcard take int data, and answer int to string
	// with a conversion node.
	const FConnectionCase ConnectionCases[] = {
		{ TEXT("wildcard output into exec input"), TEXT("Select"), TEXT("ReturnValue"), TEXT("Print String"), TEXT("execute"), CONNECT_RESPONSE_DISALLOW },
		{ TEXT("exec output into wildcard input"), TEXT("Event BeginPlay"), TEXT("then"), TEXT("Select"), TEXT("Option 0"), CONNECT_RESPONSE_DISALLOW },
		{ TEXT("exec through a reroute knot"), TEXT("Event BeginPlay"), TEXT("then"), TEXT("Add Reroute Node..."), TEXT("InputPin"), CONNECT_RESPONSE_MAKE },
		{ TEXT("exec into exec"), TEXT("Event BeginPlay"), TEXT("then"), TEXT("Print String"), TEXT("execute"), CONNECT_RESPONSE_MAKE },
		{ TEXT("data into wildcard"), TEXT("Make Literal Int"), TEXT("ReturnValue"), TEXT("Select"), TEXT("Option 0"), CONNECT_RESPONSE_MAKE },
		{ TEXT("integer into string converts"), TEXT("Make Literal Int"), TEXT("ReturnValue"), TEXT("Print String"), TEXT("InString"), CONNECT_RESPONSE_MAKE_WITH_CONVERSION_NODE },
		{ TEXT("data into exec"), TEXT("Make Literal Int"), TEXT("ReturnValue"), TEXT("Print String"), TEXT("execute"), CONNECT_RESPONSE_DISALLOW },
	};
}

TEST(BlueprintWildcards, ConnectionsAreJudgedAsTheEngineDoes)
{
	for (const FConnectionCase& Case : ConnectionCases)
	{
		SCOPED_TRACE(FTCHARToUTF8(Case.Name).Get());
		UBlueprint* Blueprint = NewBlueprint();
		// Literal makers are looked up with KismetSystemLibrary as owner; every other node is
		// looked up by its menu name alone.
		const bool bLiteralFrom = FString(Case.FromNode).StartsWith(TEXT("Make Literal"));
		UEdGraphNode* From = SpawnIn(Blueprint, Case.FromNode, bLiteralFrom ? TEXT("KismetSystemLibrary") : nullptr);
		UEdGraphNode* To = SpawnIn(Blueprint, Case.ToNode);
		ASSERT_TRUE(From && To);
		UEdGraphPin* Output = From->FindPin(Case.FromPin, EGPD_Output);
		UEdGraphPin* Input = To->FindPin(Case.ToPin, EGPD_Input);
		ASSERT_TRUE(Output && Input);
		// Only the response kind is compared, not the message that comes with it.
		EXPECT_EQ(K2Schema()->CanCreateConnection(Output, Input).Response, Case.Expected);
	}
}

TEST(BlueprintWildcards, SelectTakesTheLinkedTypeAndLosesItWhenUnlinked)
{
	UBlueprint* Blueprint = NewBlueprint();
	UEdGraphNode* Select = SpawnIn(Blueprint, TEXT("Select"));
	UEdGraphNode* Literal = SpawnIn(Blueprint, TEXT("Make Literal Int"), TEXT("KismetSystemLibrary"));
	UEdGraphNode* Flag = SpawnIn(Blueprint, TEXT("Make Literal Bool"), TEXT("KismetSystemLibrary"));
	ASSERT_TRUE(Select && Literal && Flag);
	// Linking an int into Option 1 gives Option 0, Option 1 and ReturnValue the int category
	// together.
	ASSERT_TRUE(Link(Literal, TEXT("ReturnValue"), Select, TEXT("Option 1")));
	// A bool into Index turns the index into a boolean, separately from the option type.
	ASSERT_TRUE(Link(Flag, TEXT("ReturnValue"), Select, TEXT("Index")));
	for (const TCHAR* PinName : { TEXT("Option 0"), TEXT("Option 1"), TEXT("ReturnValue") })
	{
		EXPECT_EQ(Select->FindPin(PinName)->PinType.PinCategory, UEdGraphSchema_K2::PC_Int) << FTCHARToUTF8(PinName).Get();
	}
	EXPECT_EQ(Select->FindPin(TEXT("Index"))->PinType.PinCategory, UEdGraphSchema_K2::PC_Boolean);
	// Breaking the literal's links leaves no int source, so the options go back to wildcard. Index
	// stays boolean because Flag is still linked to it.
	K2Schema()->BreakNodeLinks(*Literal);
	EXPECT_EQ(Select->FindPin(TEXT("ReturnValue"))->PinType.PinCategory, UEdGraphSchema_K2::PC_Wildcard);
	EXPECT_EQ(Select->FindPin(TEXT("Index"))->PinType.PinCategory, UEdGraphSchema_K2::PC_Boolean);
}

TEST(BlueprintWildcards, ForEachLoopTakesTheElementTypeOfTheLinkedArray)
{
	UBlueprint* Blueprint = NewBlueprint();
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Names")), MakePinType(UEdGraphSchema_K2::PC_String, nullptr, EPinContainerType::Array)));
	// Refreshes the action database so that the new variable's getter, "Get Names", exists as a
	// menu action before it is spawned.
	FBlueprintActionDatabase::Get().RefreshAssetActions(Blueprint);
	UEdGraphNode* Loop = SpawnIn(Blueprint, TEXT("For Each Loop"));
	UEdGraphNode* Names = SpawnIn(Blueprint, TEXT("Get Names"));
	ASSERT_TRUE(Loop && Names);
	// Linking a string array resolves the macro's wildcard: Array becomes a string array and Array
	// Element a single string.
	ASSERT_TRUE(Link(Names, TEXT("Names"), Loop, TEXT("Array")));
	const UEdGraphPin* Array = Loop->FindPin(TEXT("Array"), EGPD_Input);
	const UEdGraphPin* Element = Loop->FindPin(TEXT("Array Element"), EGPD_Output);
	EXPECT_EQ(Array->PinType.PinCategory, UEdGraphSchema_K2::PC_String);
	EXPECT_TRUE(Array->PinType.IsArray());
	EXPECT_EQ(Element->PinType.PinCategory, UEdGraphSchema_K2::PC_String);
	EXPECT_FALSE(Element->PinType.IsContainer());
	// The macro instance keeps the resolved type itself, as the string category.
	EXPECT_EQ(CastChecked<UK2Node_MacroInstance>(Loop)->ResolvedWildcardType.PinCategory, UEdGraphSchema_K2::PC_String);

	// After unlinking, the Array pin remains an array but its category is wildcard again, and so
	// is the element's.
	K2Schema()->BreakNodeLinks(*Names);
	EXPECT_EQ(Array->PinType.PinCategory, UEdGraphSchema_K2::PC_Wildcard);
	EXPECT_TRUE(Array->PinType.IsArray());
	EXPECT_EQ(Element->PinType.PinCategory, UEdGraphSchema_K2::PC_Wildcard);
}

namespace
{
	/** A pin's type as "<category>", "<category>[]", "set<category>" or "map<key,value>". */
	FString ContainerTypeText(const UEdGraphPin* Pin)
	{
		// Category names are FName text, such as "string" or "int", so "int[]" is an int array and
		// "map<string,int>" a map from string to int.
		const FEdGraphPinType& Type = Pin->PinType;
		const FString Element = Type.PinCategory.ToString();
		if (Type.IsMap())
		{
			// A map's value type is not in PinCategory; it comes from
			// PinValueType.TerminalCategory.
			return FString::Printf(TEXT("map<%s,%s>"), *Element, *Type.PinValueType.TerminalCategory.ToString());
		}
		// Set is tested before array, and a pin that is neither gives the plain category.
		return Type.IsSet() ? FString::Printf(TEXT("set<%s>"), *Element) : Type.IsArray() ? Element + TEXT("[]") : Element;
	}

	// One container row: the library path used as owner, the menu name, the call's pin that
	// receives the getter, and the type of the member variable.
	struct FContainerCase
	{
		const TCHAR* Library;
		const TCHAR* MenuName;
		const TCHAR* LinkedPin;
		FEdGraphPinType Member;
		/** "Pin=type" for each pin whose type follows the link. */
		TArray<FString> Expected;
	};
}

// The container libraries' wildcard pins take the element types of the container linked to them
// (a map's keys and values apart) and are wildcards again once it is unlinked.
TEST(BlueprintWildcards, ContainerLibraryPinsFollowTheLinkedContainer)
{
	// MakePinType sets only the key category of a map, so the value category is filled in
	// separately.
	FEdGraphPinType StringToInt = MakePinType(UEdGraphSchema_K2::PC_String, nullptr, EPinContainerType::Map);
	StringToInt.PinValueType.TerminalCategory = UEdGraphSchema_K2::PC_Int;
	// Rows cover array Add and Append, map Find, Keys and Values, and set Add and Union. The
	// Expected lists include pins other than the linked one, such as Union's B and Result when
	// only A is linked.
	const FContainerCase Cases[] = {
		{TEXT("/Script/Engine.KismetArrayLibrary"), TEXT("Add"), TEXT("TargetArray"), MakePinType(UEdGraphSchema_K2::PC_Int, nullptr, EPinContainerType::Array), {TEXT("TargetArray=int[]"), TEXT("NewItem=int")}},
		{TEXT("/Script/Engine.KismetArrayLibrary"), TEXT("Append Array"), TEXT("SourceArray"), MakePinType(UEdGraphSchema_K2::PC_Name, nullptr, EPinContainerType::Array), {TEXT("TargetArray=name[]"), TEXT("SourceArray=name[]")}},
		{TEXT("/Script/Engine.BlueprintMapLibrary"), TEXT("Find"), TEXT("TargetMap"), StringToInt, {TEXT("TargetMap=map<string,int>"), TEXT("Key=string"), TEXT("Value=int")}},
		{TEXT("/Script/Engine.BlueprintMapLibrary"), TEXT("Keys"), TEXT("TargetMap"), StringToInt, {TEXT("Keys=string[]")}},
		{TEXT("/Script/Engine.BlueprintMapLibrary"), TEXT("Values"), TEXT("TargetMap"), StringToInt, {TEXT("Values=int[]")}},
		{TEXT("/Script/Engine.BlueprintSetLibrary"), TEXT("Add"), TEXT("TargetSet"), MakePinType(UEdGraphSchema_K2::PC_Name, nullptr, EPinContainerType::Set), {TEXT("TargetSet=set<name>"), TEXT("NewItem=name")}},
		{TEXT("/Script/Engine.BlueprintSetLibrary"), TEXT("Union"), TEXT("A"), MakePinType(UEdGraphSchema_K2::PC_Int, nullptr, EPinContainerType::Set), {TEXT("B=set<int>"), TEXT("Result=set<int>")}},
	};
	int32 CaseIndex = 0;
	for (const FContainerCase& Case : Cases)
	{
		SCOPED_TRACE(FTCHARToUTF8(*(FString(Case.Library) + TEXT(" ") + Case.MenuName)).Get());
		// Each case's member has a name of its own, so the menu offers its getter alone.
		const FString Member = FString::Printf(TEXT("Container%d"), CaseIndex++);
		UBlueprint* Blueprint = NewBlueprint();
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(*Member), Case.Member));
		// Refreshes the actions so that the getter of the member just added can be spawned from
		// the menu.
		FBlueprintActionDatabase::Get().RefreshAssetActions(Blueprint);
		UEdGraphNode* Call = SpawnIn(Blueprint, Case.MenuName, Case.Library);
		// The getter is spawned without an owner, under the menu name "Get " plus the member name.
		UEdGraphNode* Items = Spawn(Blueprint->UbergraphPages[0], TEXT("Get ") + Member);
		ASSERT_TRUE(Call && Items);
		// The getter's output pin has the member's name, which is why the member string is also
		// the pin name here.
		ASSERT_TRUE(Link(Items, *Member, Call, Case.LinkedPin));
		for (const FString& Expected : Case.Expected)
		{
			FString PinName, Type;
			// Splits at the first "=", so "TargetMap=map<string,int>" gives the pin TargetMap and
			// the type text map<string,int>.
			Expected.Split(TEXT("="), &PinName, &Type);
			const UEdGraphPin* Pin = Call->FindPin(FName(*PinName));
			ASSERT_NE(Pin, nullptr) << FTCHARToUTF8(*PinName).Get();
			EXPECT_TEXT_EQ(ContainerTypeText(Pin), Type);
		}
		// Breaking the getter's links leaves no typed source on the call.
		K2Schema()->BreakNodeLinks(*Items);
		FString FirstPin, Ignored;
		// Only the first listed pin is checked for the return to wildcard; for Keys that is the
		// output array pin.
		Case.Expected[0].Split(TEXT("="), &FirstPin, &Ignored);
		EXPECT_EQ(Call->FindPin(FName(*FirstPin))->PinType.PinCategory, UEdGraphSchema_K2::PC_Wildcard);
	}
}

// A map whose keys are known but whose values are not is still undetermined, as the engine says.
TEST(BlueprintWildcards, MapOfUnknownValuesFailsTheCompile)
{
	UBlueprint* Blueprint = NewBlueprint();
	UEdGraphNode* Event = SpawnIn(Blueprint, TEXT("Event BeginPlay"));
	UEdGraphNode* Remove = SpawnIn(Blueprint, TEXT("Remove"), TEXT("/Script/Engine.BlueprintMapLibrary"));
	// Spawned without an owner, unlike the literal makers in the other tests.
	UEdGraphNode* Key = SpawnIn(Blueprint, TEXT("Make Literal String"));
	ASSERT_TRUE(Event && Remove && Key);
	ASSERT_TRUE(Link(Event, TEXT("then"), Remove, TEXT("execute")));
	// Only the key type is known from this link, so the map pin resolves to map<string,wildcard>.
	ASSERT_TRUE(Link(Key, TEXT("ReturnValue"), Remove, TEXT("Key")));
	EXPECT_TEXT_EQ(ContainerTypeText(Remove->FindPin(TEXT("TargetMap"))), TEXT("map<string,wildcard>"));
	const FCompilerResultsLog Log = Compile(Blueprint);
	// The log is printed in full when the expected error is missing.
	EXPECT_NE(FindMessage(Log, EMessageSeverity::Error, TEXT("The type of TargetMap is undetermined")), nullptr) << FTCHARToUTF8(*Describe(Log)).Get();
}

TEST(BlueprintWildcards, PrintStringPinsAreValuesAndDelayHidesItsLatentInfo)
{
	UBlueprint* Blueprint = NewBlueprint();
	UEdGraphNode* Print = SpawnIn(Blueprint, TEXT("Print String"));
	UEdGraphNode* Delay = SpawnIn(Blueprint, TEXT("Delay"));
	ASSERT_TRUE(Print && Delay);
	EXPECT_FALSE(Print->FindPin(TEXT("Key"))->PinType.bIsReference);
	EXPECT_FALSE(Print->FindPin(TEXT("InString"))->PinType.bIsReference);
	// The latent info pin exists but is hidden.
	EXPECT_TRUE(Delay->FindPin(TEXT("LatentInfo"))->bHidden);

	TSet<UObject*> Nodes;
	Nodes.Add(Print);
	FString Text;
	// The node export is also checked, so that the by-value state is written out and not only held
	// in memory.
	FEdGraphUtilities::ExportNodesToText(Nodes, Text);
	const int32 KeyRecord = Text.Find(TEXT("PinName=\"Key\""), ESearchCase::CaseSensitive);
	ASSERT_NE(KeyRecord, INDEX_NONE);
	// Cuts from the start of the Key pin's record to the next newline found after it, so only that
	// pin's record is searched.
	const FString Record = Text.Mid(KeyRecord, Text.Find(TEXT("\n"), ESearchCase::CaseSensitive, ESearchDir::FromStart, KeyRecord) - KeyRecord);
	EXPECT_TRUE(Record.Contains(TEXT("PinType.bIsReference=False"), ESearchCase::CaseSensitive)) << FTCHARToUTF8(*Record).Get();
}

namespace
{
	/** A compile case: builds nodes after Event BeginPlay and names the finding it must (or must not) bring. */
	struct FCompileCase
	{
		// Narrow text for SCOPED_TRACE, which takes char strings.
		const char* Name;
		// Receives the BeginPlay node that each case links its first node after; the Blueprint is
		// already created.
		TFunction<void(UBlueprint*, UEdGraphNode* BeginPlay)> Build;
		/** Empty: the compile is clean. */
		const TCHAR* ExpectedError;
	};

	// Rows pair an invalid float default with a valid one, then test an unlinked by-reference
	// input and a For Each Loop with no array. The last row repeats the invalid cases on nodes not
	// linked to BeginPlay and expects no errors.
	TArray<FCompileCase> CompileCases()
	{
		TArray<FCompileCase> Cases;
		Cases.Add({ "FloatDefaultThatIsNotANumber", [](UBlueprint* BP, UEdGraphNode* BeginPlay)
			{
				UEdGraphNode* Delay = SpawnIn(BP, TEXT("Delay"));
				Link(BeginPlay, TEXT("then"), Delay, TEXT("execute"));
				Delay->FindPin(TEXT("Duration"))->DefaultValue = TEXT("abc");
			}, TEXT("The current value of the ' Duration ' pin is invalid") });
		Cases.Add({ "ValidFloatDefault", [](UBlueprint* BP, UEdGraphNode* BeginPlay)
			{
				UEdGraphNode* Delay = SpawnIn(BP, TEXT("Delay"));
				Link(BeginPlay, TEXT("then"), Delay, TEXT("execute"));
				Delay->FindPin(TEXT("Duration"))->DefaultValue = TEXT("1.5");
			}, TEXT("") });
		Cases.Add({ "UnlinkedByReferenceInput", [](UBlueprint* BP, UEdGraphNode* BeginPlay)
			{
				UEdGraphNode* SetMembers = SpawnIn(BP, TEXT("Set members in Vector"));
				Link(BeginPlay, TEXT("then"), SetMembers, TEXT("execute"));
			}, TEXT("must have an input wired into it (\"by ref\" params expect a valid input to operate on)") });
		Cases.Add({ "UndeterminedWildcardOfAMacro", [](UBlueprint* BP, UEdGraphNode* BeginPlay)
			{
				UEdGraphNode* Loop = SpawnIn(BP, TEXT("For Each Loop"));
				Link(BeginPlay, TEXT("then"), Loop, TEXT("Exec"));
			}, TEXT("The type of Array is undetermined") });
		Cases.Add({ "UnreachableNodesAreNotChecked", [](UBlueprint* BP, UEdGraphNode* BeginPlay)
			{
				(void)BeginPlay;
				SpawnIn(BP, TEXT("For Each Loop"));
				// Neither node is linked to BeginPlay, so the invalid "abc" default and the
				// unresolved loop array produce no errors.
				SpawnIn(BP, TEXT("Delay"))->FindPin(TEXT("Duration"))->DefaultValue = TEXT("abc");
			}, TEXT("") });
		return Cases;
	}
}

TEST(BlueprintCompileOutcomes, InputsAndWildcardsAreCheckedAsTheEngineDoes)
{
	for (const FCompileCase& Case : CompileCases())
	{
		SCOPED_TRACE(Case.Name);
		UBlueprint* Blueprint = NewBlueprint();
		UEdGraphNode* BeginPlay = SpawnIn(Blueprint, TEXT("Event BeginPlay"));
		ASSERT_NE(BeginPlay, nullptr);
		Case.Build(Blueprint, BeginPlay);
		const FCompilerResultsLog Log = Compile(Blueprint);
		// An empty expected string means the compile must report no errors at all.
		if (FString(Case.ExpectedError).IsEmpty())
		{
			EXPECT_EQ(Log.NumErrors, 0) << FTCHARToUTF8(*Describe(Log)).Get();
		}
		else
		{
			EXPECT_NE(FindMessage(Log, EMessageSeverity::Error, Case.ExpectedError), nullptr) << FTCHARToUTF8(*Describe(Log)).Get();
			// An expected error must also leave the Blueprint in the error state.
			EXPECT_EQ(Blueprint->Status, BS_Error);
		}
	}
}

TEST(BlueprintCompileOutcomes, CompilingLeavesTheNodesAsTheyAre)
{
	// The engine's compile checks nodes without rebuilding them: a stale pin stays until the node is refreshed.
	UBlueprint* Blueprint = NewBlueprint();
	UEdGraphNode* Print = SpawnIn(Blueprint, TEXT("Print String"));
	ASSERT_NE(Print, nullptr);
	UEdGraphPin* Key = Print->FindPin(TEXT("Key"));
	// Makes the Key pin by-reference by hand, which a rebuild of the node would not produce.
	Key->PinType.bIsReference = true;
	Compile(Blueprint);
	EXPECT_TRUE(Print->FindPin(TEXT("Key"))->PinType.bIsReference);
	// Rebuilding pins from the function brings Key back as by-value.
	Print->ReconstructNode();
	EXPECT_FALSE(Print->FindPin(TEXT("Key"))->PinType.bIsReference);
}

TEST(BlueprintCompileOutcomes, RepeatedStructLiteralsAreEachJudgedByTheirOwnStructAndText)
{
	// A big graph repeats a few literals many times; each pin must still get the verdict of its own struct and text.
	UBlueprint* Blueprint = NewBlueprint();
	UEdGraphNode* Previous = SpawnIn(Blueprint, TEXT("Event BeginPlay"));
	ASSERT_NE(Previous, nullptr);
	// A complete colour literal, so repeating it must be accepted each time.
	const TCHAR* const Red = TEXT("(R=1.000000,G=0.000000,B=0.000000,A=1.000000)");
	struct FLiteralCase
	{
		const TCHAR* MenuName;
		const TCHAR* PinName;
		const TCHAR* Literal;
		bool bValid;
	};
	// Identical texts appear on different pins: "1, 2, 3" is valid for a location but invalid for
	// a colour, and the truncated colour appears twice and must be reported twice. The invalid
	// rows are the second, fifth and sixth.
	const FLiteralCase Cases[] = {
		{ TEXT("Print String"), TEXT("TextColor"), Red, true },
		{ TEXT("Print String"), TEXT("TextColor"), TEXT("(R=1.000000,G=0.000000"), false },
		{ TEXT("Print String"), TEXT("TextColor"), Red, true },
		{ TEXT("Set Actor Location"), TEXT("NewLocation"), TEXT("1, 2, 3"), true },
		{ TEXT("Print String"), TEXT("TextColor"), TEXT("1, 2, 3"), false },
		{ TEXT("Print String"), TEXT("TextColor"), TEXT("(R=1.000000,G=0.000000"), false },
	};
	TArray<UEdGraphNode*> Expected;
	for (const FLiteralCase& Case : Cases)
	{
		UEdGraphNode* Node = SpawnIn(Blueprint, Case.MenuName);
		ASSERT_NE(Node, nullptr) << FTCHARToUTF8(Case.MenuName).Get();
		// Each node is chained after the previous one, so every literal is reachable from
		// BeginPlay and gets checked.
		ASSERT_TRUE(Link(Previous, TEXT("then"), Node, TEXT("execute")));
		UEdGraphPin* Pin = Node->FindPin(Case.PinName);
		ASSERT_NE(Pin, nullptr) << FTCHARToUTF8(Case.PinName).Get();
		Pin->DefaultValue = Case.Literal;
		if (!Case.bValid)
		{
			// Records the nodes expected to be reported, in chain order.
			Expected.Add(Node);
		}
		Previous = Node;
	}
	const FCompilerResultsLog Log = Compile(Blueprint);
	TArray<const UEdGraphNode*> Reported;
	for (const TSharedRef<FTokenizedMessage>& Message : Log.Messages)
	{
		// Only errors that contain "pin is invalid" are collected, so other compile messages do
		// not shift the order.
		if (Message->GetSeverity() == EMessageSeverity::Error && Message->ToText().ToString().Contains(TEXT("pin is invalid"), ESearchCase::CaseSensitive))
		{
			const TArray<const UEdGraphNode*> Named = FCompilerResultsLog::GetMessageNodes(*Message);
			// Records the first node each message names, or null when it names none, so a message
			// without a node still fails the comparison.
			Reported.Add(Named.Num() > 0 ? Named[0] : nullptr);
		}
	}
	// The counts must match before the comparison by index, which also checks that the errors
	// arrive in chain order.
	ASSERT_EQ(Reported.Num(), Expected.Num()) << FTCHARToUTF8(*Describe(Log)).Get();
	for (int32 Index = 0; Index < Expected.Num(); ++Index)
	{
		EXPECT_EQ(Reported[Index], Expected[Index]) << "finding " << Index << "\n" << FTCHARToUTF8(*Describe(Log)).Get();
	}
}
