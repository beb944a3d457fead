/*
 * Checks the K2 schema's connection rules on a Blueprint set up by the FConnectionTest fixture.
 * SetUp adds four member variables (a double, a boolean, an Actor reference and a Character
 * reference) and then spawns one node of each kind the rules need. Each test asks the schema
 * through CanCreateConnection, TryCreateConnection, IsPinDefaultValid, TrySetDefaultValue or
 * TypeToText. Links a test makes earlier change the answers later in the same test, so the order
 * of steps matters. The last test uses only the base fixture and the type-naming function.
 */
#include "BlueprintGraphTestFixture.h"

#include "K2Node_DynamicCast.h"
#include "K2Node_IfThenElse.h"
#include "Kismet2/BlueprintEditorUtils.h"

/** A graph holding one node of each kind the connection rules need. */
class FConnectionTest : public FBlueprintGraphTest
{
protected:
	// The base SetUp must run first so that Blueprint and EventGraph() exist. An ASSERT failure
	// here returns from SetUp and leaves the remaining pointers null.
	void SetUp() override
	{
		FBlueprintGraphTest::SetUp();
		// Character is a subclass of the Actor class, so Target and Hero give the base and
		// subclass pair that the cast cases need.
		UClass* Character = FindClass(TEXT("/Script/Engine.Character"));
		ASSERT_NE(Character, nullptr);
		// The variables must exist before SpawnGet and SpawnSet name them. Speed is a Real pin
		// with the Double subcategory.
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Speed")), MakeType(UEdGraphSchema_K2::PC_Real, nullptr, UEdGraphSchema_K2::PC_Double)));
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("bReady")), MakeType(UEdGraphSchema_K2::PC_Boolean)));
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Target")), MakeType(UEdGraphSchema_K2::PC_Object, ActorClass)));
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Hero")), MakeType(UEdGraphSchema_K2::PC_Object, Character)));
		UEdGraph* Graph = EventGraph();
		BeginPlay = SpawnEvent(Graph, TEXT("ReceiveBeginPlay"));
		Branch = Spawn<UK2Node_IfThenElse>(Graph, 300, 0, [](UK2Node_IfThenElse*) {});
		Print = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 600, 0);
		GetLocation = SpawnCall(Graph, TEXT("/Script/Engine.Actor"), TEXT("K2_GetActorLocation"), 0, 200);
		GetSpeed = SpawnGet(Graph, TEXT("Speed"), 0, 300);
		// Two getters of bReady let one of them hold the Condition link while the other competes
		// for it.
		GetReady = SpawnGet(Graph, TEXT("bReady"), 0, 400);
		GetReadyToo = SpawnGet(Graph, TEXT("bReady"), 0, 500);
		GetTarget = SpawnGet(Graph, TEXT("Target"), 0, 600);
		GetHero = SpawnGet(Graph, TEXT("Hero"), 0, 700);
		// The setters provide typed object inputs plus an exec input that the "input first" and
		// orphan cases use.
		SetTarget = SpawnSet(Graph, TEXT("Target"), 300, 600);
		SetHero = SpawnSet(Graph, TEXT("Hero"), 300, 700);
	}

	// Null until SetUp runs. Each test gets freshly spawned nodes.
	UK2Node_Event* BeginPlay = nullptr;
	UK2Node_IfThenElse* Branch = nullptr;
	UK2Node_CallFunction* Print = nullptr;
	UK2Node_CallFunction* GetLocation = nullptr;
	UK2Node_VariableGet* GetSpeed = nullptr;
	UK2Node_VariableGet* GetReady = nullptr;
	UK2Node_VariableGet* GetReadyToo = nullptr;
	UK2Node_VariableGet* GetTarget = nullptr;
	UK2Node_VariableGet* GetHero = nullptr;
	UK2Node_VariableSet* SetTarget = nullptr;
	UK2Node_VariableSet* SetHero = nullptr;
};

TEST_F(FConnectionTest, ResponsesCoverEveryRuleOfTheSchema)
{
	// Links that make later cases single-link conflicts.
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(BeginPlay, TEXT("then")), Pin(Print, TEXT("execute"))));
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(GetReady, TEXT("bReady")), Pin(Branch, TEXT("Condition"))));

	struct FCase
	{
		const TCHAR* Label;
		UEdGraphPin* A;
		UEdGraphPin* B;
		ECanCreateConnectionResponse Response;
		const TCHAR* Message;
	};
	// The letter in BREAK_OTHERS_A or _B names the argument whose existing link would be dropped,
	// so swapping the same pair swaps the letter. Subclass into base is allowed, base into
	// subclass is not, and double into string is allowed with a conversion node.
	const FCase Cases[] = {
		{TEXT("same node"), Pin(Branch, TEXT("execute")), Pin(Branch, TEXT("then")), CONNECT_RESPONSE_DISALLOW, TEXT("Both are on the same node")},
		{TEXT("two outputs"), Pin(BeginPlay, TEXT("then")), Pin(Branch, TEXT("else")), CONNECT_RESPONSE_DISALLOW, TEXT("Directions are not compatible")},
		{TEXT("exec into data"), Pin(Branch, TEXT("else")), Pin(Print, TEXT("InString")), CONNECT_RESPONSE_DISALLOW, TEXT("Exec is not compatible with String")},
		{TEXT("no conversion"), Pin(GetLocation, TEXT("ReturnValue")), Pin(Branch, TEXT("Condition")), CONNECT_RESPONSE_DISALLOW, TEXT("Vector is not compatible with Boolean")},
		{TEXT("base into subclass"), Pin(GetTarget, TEXT("Target")), Pin(SetHero, TEXT("Hero"), EGPD_Input), CONNECT_RESPONSE_DISALLOW, TEXT("Actor Object Reference is not compatible with Character Object Reference")},
		{TEXT("subclass into base"), Pin(GetHero, TEXT("Hero")), Pin(SetTarget, TEXT("Target"), EGPD_Input), CONNECT_RESPONSE_MAKE, TEXT("")},
		{TEXT("input first"), Pin(SetTarget, TEXT("execute")), Pin(Branch, TEXT("else")), CONNECT_RESPONSE_MAKE, TEXT("")},
		{TEXT("conversion"), Pin(GetSpeed, TEXT("Speed")), Pin(Print, TEXT("InString")), CONNECT_RESPONSE_MAKE_WITH_CONVERSION_NODE, TEXT("Convert Float (double-precision) to String")},
		{TEXT("exec output taken (A)"), Pin(BeginPlay, TEXT("then")), Pin(Branch, TEXT("execute")), CONNECT_RESPONSE_BREAK_OTHERS_A, TEXT("Replace existing output connections")},
		{TEXT("exec output taken (B)"), Pin(Branch, TEXT("execute")), Pin(BeginPlay, TEXT("then")), CONNECT_RESPONSE_BREAK_OTHERS_B, TEXT("Replace existing output connections")},
		{TEXT("data input taken (B)"), Pin(GetReadyToo, TEXT("bReady")), Pin(Branch, TEXT("Condition")), CONNECT_RESPONSE_BREAK_OTHERS_B, TEXT("Replace existing input connections")},
		{TEXT("data input taken (A)"), Pin(Branch, TEXT("Condition")), Pin(GetReadyToo, TEXT("bReady")), CONNECT_RESPONSE_BREAK_OTHERS_A, TEXT("Replace existing input connections")},
		{TEXT("already linked"), Pin(GetReady, TEXT("bReady")), Pin(Branch, TEXT("Condition")), CONNECT_RESPONSE_DISALLOW, TEXT("Pins are already connected")},
	};
	for (const FCase& Case : Cases)
	{
		// Each case is only a question to the schema. All of them are judged against the same two
		// links made above, including the final "already linked" case.
		const FPinConnectionResponse Response = Schema()->CanCreateConnection(Case.A, Case.B);
		EXPECT_EQ(Response.Response, Case.Response) << TCHAR_TO_UTF8(Case.Label);
		// MAKE answers carry an empty message, so the expected text is "" for those cases.
		EXPECT_STREQ(TCHAR_TO_UTF8(*Response.Message.ToString()), TCHAR_TO_UTF8(Case.Message)) << TCHAR_TO_UTF8(Case.Label);
	}

	// The case "input first" allowed else to SetTarget's execute with the pins in the other order.
	// Marking else orphaned is the only change, and it alone turns the answer into DISALLOW.
	UEdGraphPin* Orphan = Pin(Branch, TEXT("else"));
	Orphan->bOrphanedPin = true;
	EXPECT_EQ(Schema()->CanCreateConnection(Orphan, Pin(SetTarget, TEXT("execute"))).Response, CONNECT_RESPONSE_DISALLOW);
}

TEST_F(FConnectionTest, ConversionNodeSitsBetweenDoubleAndString)
{
	const int32 NodesBefore = EventGraph()->Nodes.Num();
	UEdGraphPin* SpeedOut = Pin(GetSpeed, TEXT("Speed"));
	UEdGraphPin* InString = Pin(Print, TEXT("InString"));
	// Double into string cannot be linked directly, so the schema places a conversion node between
	// the two pins.
	ASSERT_TRUE(Schema()->TryCreateConnection(SpeedOut, InString));

	ASSERT_EQ(EventGraph()->Nodes.Num(), NodesBefore + 1);
	// Relies on the new node being appended last in Nodes. The count check above guarantees that
	// exactly one node was added.
	UK2Node_CallFunction* Conversion = Cast<UK2Node_CallFunction>(EventGraph()->Nodes.Last().Get());
	ASSERT_NE(Conversion, nullptr);
	EXPECT_TEXT_EQ(Conversion->FunctionReference.GetMemberName(), FName(TEXT("Conv_DoubleToString")));
	EXPECT_TRUE(Conversion->IsNodePure());
	// No direct wire may remain: the value passes through InDouble and ReturnValue of the
	// conversion node.
	EXPECT_FALSE(SpeedOut->LinkedTo.Contains(InString));
	EXPECT_TRUE(AreLinked(SpeedOut, Pin(Conversion, TEXT("InDouble"))));
	EXPECT_TRUE(AreLinked(Pin(Conversion, TEXT("ReturnValue")), InString));
}

TEST_F(FConnectionTest, SingleLinkPinsDropTheirOldLinkOnBothSides)
{
	UEdGraphPin* Then = Pin(BeginPlay, TEXT("then"));
	UEdGraphPin* PrintIn = Pin(Print, TEXT("execute"));
	UEdGraphPin* BranchIn = Pin(Branch, TEXT("execute"));
	ASSERT_TRUE(Schema()->TryCreateConnection(Then, PrintIn));
	// The input pin is passed first. Then holds a single link, so linking it to Branch drops its
	// link to Print, and the link is removed from PrintIn's side as well.
	ASSERT_TRUE(Schema()->TryCreateConnection(BranchIn, Then));
	EXPECT_TRUE(AreLinked(Then, BranchIn));
	EXPECT_EQ(Then->LinkedTo.Num(), 1);
	EXPECT_TRUE(PrintIn->LinkedTo.IsEmpty());

	// Execution inputs take many links; data outputs feed many inputs.
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(Branch, TEXT("then")), PrintIn));
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(Branch, TEXT("else")), PrintIn));
	EXPECT_EQ(PrintIn->LinkedTo.Num(), 2);
	UEdGraphPin* Ready = Pin(GetReady, TEXT("bReady"));
	// A data output may feed several inputs, so Ready keeps both links.
	ASSERT_TRUE(Schema()->TryCreateConnection(Ready, Pin(Branch, TEXT("Condition"))));
	ASSERT_TRUE(Schema()->TryCreateConnection(Ready, Pin(Print, TEXT("bPrintToScreen"))));
	EXPECT_EQ(Ready->LinkedTo.Num(), 2);

	// A second value into a taken data input replaces the first.
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(GetReadyToo, TEXT("bReady")), Pin(Branch, TEXT("Condition"))));
	EXPECT_FALSE(Ready->LinkedTo.Contains(Pin(Branch, TEXT("Condition"))));
	EXPECT_EQ(Ready->LinkedTo.Num(), 1);
	// A vector has no conversion to a boolean, so the attempt fails and returns false.
	EXPECT_FALSE(Schema()->TryCreateConnection(Pin(GetLocation, TEXT("ReturnValue")), Pin(Branch, TEXT("Condition"))));
}

TEST_F(FConnectionTest, DefaultValuesAreCheckedByPinType)
{
	struct FCase
	{
		const TCHAR* PinName;
		const TCHAR* Value;
		bool bValid;
	};
	const FCase Cases[] = {
		{TEXT("Duration"), TEXT("2.5"), true},
		{TEXT("Duration"), TEXT("abc"), false},
		{TEXT("bPrintToScreen"), TEXT("False"), true},
		{TEXT("bPrintToScreen"), TEXT("maybe"), false},
		{TEXT("TextColor"), TEXT("(R=0.000000,G=1.000000,B=0.000000,A=1.000000)"), true},
		{TEXT("TextColor"), TEXT("not-a-color"), false},
		{TEXT("InString"), TEXT("anything at all"), true},
	};
	for (const FCase& Case : Cases)
	{
		// Print has both input and output pins, so the direction is given to pick the input.
		UEdGraphPin* Target = Pin(Print, Case.PinName, EGPD_Input);
		// Recorded so that an invalid value can be shown to leave the default unchanged.
		const FString Before = Target->DefaultValue;
		// An empty reason means the value is valid. Any text is the reason it was refused.
		const FString Reason = Schema()->IsPinDefaultValid(Target, Case.Value, nullptr, FText::GetEmpty());
		EXPECT_EQ(Reason.IsEmpty(), Case.bValid) << TCHAR_TO_UTF8(Case.PinName) << " = " << TCHAR_TO_UTF8(Case.Value);
		Schema()->TrySetDefaultValue(*Target, Case.Value);
		// The expected default is the value as given ("2.5"), except that a valid "False" is
		// expected back as "false", and any invalid value must leave Before in place.
		EXPECT_TEXT_EQ(Target->DefaultValue, Case.bValid ? FString(Case.Value).ToLower() == TEXT("false") ? FString(TEXT("false")) : FString(Case.Value) : Before) << TCHAR_TO_UTF8(Case.PinName);
	}
	// Setting the defaults leaves the Blueprint marked dirty.
	EXPECT_EQ(Blueprint->Status, BS_Dirty);
}

TEST_F(FBlueprintGraphTest, TypeToTextNamesTypesAsTheEditorShowsThem)
{
	UClass* Character = FindClass(TEXT("/Script/Engine.Character"));
	UScriptStruct* Vector = UClass::TryFindTypeSlow<UScriptStruct>(TEXT("/Script/CoreUObject.Vector"));
	// Containers are built by changing ContainerType on a plain type. A map also needs its value
	// type set in PinValueType.
	FEdGraphPinType IntArray = MakeType(UEdGraphSchema_K2::PC_Int);
	IntArray.ContainerType = EPinContainerType::Array;
	FEdGraphPinType NameToInt = MakeType(UEdGraphSchema_K2::PC_Name);
	NameToInt.ContainerType = EPinContainerType::Map;
	NameToInt.PinValueType.TerminalCategory = UEdGraphSchema_K2::PC_Int;
	FEdGraphPinType ActorSet = MakeType(UEdGraphSchema_K2::PC_Object, ActorClass);
	ActorSet.ContainerType = EPinContainerType::Set;
	struct FCase
	{
		FEdGraphPinType Type;
		const TCHAR* Text;
	};
	const FCase Cases[] = {
		{MakeType(UEdGraphSchema_K2::PC_Boolean), TEXT("Boolean")},
		{MakeType(UEdGraphSchema_K2::PC_Int), TEXT("Integer")},
		{MakeType(UEdGraphSchema_K2::PC_Int64), TEXT("Integer64")},
		{MakeType(UEdGraphSchema_K2::PC_Real, nullptr, UEdGraphSchema_K2::PC_Double), TEXT("Float (double-precision)")},
		{MakeType(UEdGraphSchema_K2::PC_Real, nullptr, UEdGraphSchema_K2::PC_Float), TEXT("Float (single-precision)")},
		{MakeType(UEdGraphSchema_K2::PC_String), TEXT("String")},
		{MakeType(UEdGraphSchema_K2::PC_Struct, Vector), TEXT("Vector")},
		{MakeType(UEdGraphSchema_K2::PC_Object, Character), TEXT("Character Object Reference")},
		{MakeType(UEdGraphSchema_K2::PC_Class, ActorClass), TEXT("Actor Class Reference")},
		{IntArray, TEXT("Array of Integers")},
		{ActorSet, TEXT("Set of Actor Object References")},
		{NameToInt, TEXT("Map of Names to Integers")},
	};
	for (const FCase& Case : Cases)
	{
		// The expected names follow the editor's wording, for example "Map of Names to Integers"
		// for a Name-keyed map of Int values.
		EXPECT_TEXT_EQ(UEdGraphSchema_K2::TypeToText(Case.Type).ToString(), Case.Text);
	}
}
