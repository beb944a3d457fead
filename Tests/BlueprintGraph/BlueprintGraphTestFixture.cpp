/*
 * Implements the Blueprint graph test fixture. SetUpTestSuite starts CoreUObject and the editor
 * once per suite. SetUp then gives each test a new Actor Blueprint with a single event graph. The
 * spawn helpers set a node's function, event or variable reference inside the creator callback,
 * before Finalize builds its pins.
 */
#include "BlueprintGraphTestFixture.h"

#include "Editor/EditorEngine.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

void FBlueprintGraphTest::SetUpTestSuite()
{
	// Runs before any SetUp, which needs object lookup and Blueprint creation to work.
	InitCoreUObject();
	UEditorEngine::InitializeEditor();
}

void FBlueprintGraphTest::SetUp()
{
	// ActorClass is kept because SpawnEvent uses it as the owner of the event it binds.
	ActorClass = FindClass(TEXT("/Script/Engine.Actor"));
	ASSERT_NE(ActorClass, nullptr);
	Blueprint = MakeBlueprint(ActorClass);
	ASSERT_NE(Blueprint, nullptr);
	// EventGraph() returns UbergraphPages[0], so there must be exactly one page.
	ASSERT_EQ(Blueprint->UbergraphPages.Num(), 1);
}

UBlueprint* FBlueprintGraphTest::MakeBlueprint(UClass* ParentClass, const TCHAR* BaseName)
{
	// The static counter runs across all tests in the process, giving names such as BP_Test0, then
	// BP_Test1, so no two Blueprints share a package path.
	static int32 Counter = 0;
	const FString Name = FString::Printf(TEXT("%s%d"), BaseName, Counter++);
	UPackage* Package = CreatePackage(*(FString(TEXT("/Game/Tests/")) + Name));
	return FKismetEditorUtilities::CreateBlueprint(ParentClass, Package, FName(*Name), BPTYPE_Normal);
}

// Returns the class default object of the K2 schema.
const UEdGraphSchema_K2* FBlueprintGraphTest::Schema()
{
	return (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
}

UClass* FBlueprintGraphTest::FindClass(const TCHAR* Path)
{
	return UClass::TryFindTypeSlow<UClass>(Path);
}

UFunction* FBlueprintGraphTest::FindFunction(const TCHAR* ClassPath, const TCHAR* Name)
{
	UClass* Class = FindClass(ClassPath);
	return Class ? Class->FindFunctionByName(FName(Name)) : nullptr;
}

UK2Node_CallFunction* FBlueprintGraphTest::SpawnCall(UEdGraph* Graph, const TCHAR* ClassPath, const TCHAR* Function, int32 X, int32 Y)
{
	UFunction* Target = FindFunction(ClassPath, Function);
	// A missing function records a failure but the node is still spawned, with a null target
	// passed to SetFromFunction.
	EXPECT_NE(Target, nullptr) << "catalogue function missing";
	return Spawn<UK2Node_CallFunction>(Graph, X, Y, [Target](UK2Node_CallFunction* Node) { Node->SetFromFunction(Target); });
}

UK2Node_Event* FBlueprintGraphTest::SpawnEvent(UEdGraph* Graph, const TCHAR* EventName, int32 X, int32 Y)
{
	UClass* Actor = ActorClass;
	return Spawn<UK2Node_Event>(Graph, X, Y, [Actor, EventName](UK2Node_Event* Node)
	{
		// Binds the event by name to a member of ActorClass and marks it as an override, so it
		// stands for the parent's event.
		Node->EventReference.SetExternalMember(FName(EventName), Actor);
		Node->bOverrideFunction = true;
	});
}

UK2Node_VariableGet* FBlueprintGraphTest::SpawnGet(UEdGraph* Graph, const TCHAR* VarName, int32 X, int32 Y)
{
	// Only a self member name is stored; no variable of that name needs to exist, and a test
	// relies on that to spawn a stale getter.
	return Spawn<UK2Node_VariableGet>(Graph, X, Y, [VarName](UK2Node_VariableGet* Node) { Node->VariableReference.SetSelfMember(FName(VarName)); });
}

UK2Node_VariableSet* FBlueprintGraphTest::SpawnSet(UEdGraph* Graph, const TCHAR* VarName, int32 X, int32 Y)
{
	return Spawn<UK2Node_VariableSet>(Graph, X, Y, [VarName](UK2Node_VariableSet* Node) { Node->VariableReference.SetSelfMember(FName(VarName)); });
}

FEdGraphPinType FBlueprintGraphTest::MakeType(const FName& Category, UObject* SubObject, const FName& SubCategory)
{
	FEdGraphPinType Type;
	Type.PinCategory = Category;
	Type.PinSubCategory = SubCategory;
	Type.PinSubCategoryObject = SubObject;
	return Type;
}

UEdGraphPin* FBlueprintGraphTest::Pin(const UEdGraphNode* Node, const TCHAR* Name, EEdGraphPinDirection Direction)
{
	// A null node gives a null pin; the EXPECT below records the failure without stopping the
	// test.
	UEdGraphPin* Found = Node ? Node->FindPin(Name, Direction) : nullptr;
	EXPECT_NE(Found, nullptr) << "missing pin " << TCHAR_TO_UTF8(Name);
	return Found;
}

bool FBlueprintGraphTest::AreLinked(const UEdGraphPin* A, const UEdGraphPin* B)
{
	// A pair counts as linked only when each pin lists the other.
	return A && B && A->LinkedTo.Contains(const_cast<UEdGraphPin*>(B)) && B->LinkedTo.Contains(const_cast<UEdGraphPin*>(A));
}

FString FBlueprintGraphTest::WithoutExportPaths(const FString& Text)
{
	TArray<FString> Lines;
	// The false argument keeps empty lines, so blank lines of the export still reach the
	// comparison.
	Text.ParseIntoArrayLines(Lines, false);
	FString Result;
	for (FString Line : Lines)
	{
		const int32 At = Line.Find(TEXT(" ExportPath="), ESearchCase::CaseSensitive);
		if (At != INDEX_NONE)
		{
			// Drops everything from " ExportPath=" to the end of the line.
			Line.LeftInline(At);
		}
		// Every line, the last one included, ends with "\n".
		Result += Line + TEXT("\n");
	}
	return Result;
}
