/*
 * Builds and wraps the object world the compiler tests share. Initialize guards itself with a
 * static flag, so NewBlueprint and each test may call it freely: it initialises CoreUObject,
 * mounts the source content, makes the demo project the project directory and loads an inline test
 * catalogue. The other helpers create Blueprints, spawn nodes by menu name, link pins through the
 * K2 schema, compile into a log, and search or print that log. They report missing pieces with
 * non-fatal EXPECTs and return null or false, leaving the caller to decide whether to stop.
 */
#include "BlueprintTestWorld.h"

#include "BlueprintNodeSpawner.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraphSchema_K2.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/Paths.h"
#include "SorvanTestContent.h"
#include "UObject/ObjectCatalogue.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace BlueprintTestWorldPrivate
{
	/** Library functions the compiler cases need and the engine catalogue need not offer. */
	const char* const TestCatalogue = R"({
	"Package": "/Script/BlueprintCompilerTests",
	"Classes": [ { "Name": "CompilerTestLibrary", "Super": "BlueprintFunctionLibrary", "Functions": [
		{ "Name": "OldFunction", "Specifiers": "BlueprintCallable, Static", "Category": "Testing", "Meta": { "DeprecatedFunction": "", "DeprecationMessage": "Use NewFunction instead" }, "Params": [] },
		{ "Name": "GetAllThings", "Specifiers": "BlueprintPure, Static", "Category": "Testing", "Params": [ "return array<int>" ] },
		{ "Name": "UseThings", "Specifiers": "BlueprintCallable, Static", "Category": "Testing", "Params": [ "Things array<int>" ] }
	] } ] })";
}

void BlueprintTestWorld::Initialize()
{
	static bool bInitialized = false;
	if (bInitialized)
	{
		return;
	}
	// The flag is set before any work, so a failed catalogue load is reported once and never
	// retried.
	bInitialized = true;
	InitCoreUObject();
	SorvanTestContent::MountSourceContent(FString(SORVAN_SOURCE_DIR));
	// The demo project is the project: its config (input mappings) feeds the node menu.
	FPaths::SetProjectDir(FString(SORVAN_SOURCE_DIR) / TEXT("Samples/DemoProject/"));
	FString Error;
	// On failure Error holds the reason, which the EXPECT below prints.
	const bool bLoaded = FObjectCatalogue::LoadFromString(FString(BlueprintTestWorldPrivate::TestCatalogue), &Error);
	EXPECT_TRUE(bLoaded) << FTCHARToUTF8(*Error).Get();
}

UClass* BlueprintTestWorld::FindClass(const TCHAR* Name)
{
	UClass* Class = UClass::TryFindTypeSlow<UClass>(Name);
	// Non-fatal: the test goes on and the caller gets null.
	EXPECT_NE(Class, nullptr) << FTCHARToUTF8(Name).Get();
	return Class;
}

UBlueprint* BlueprintTestWorld::NewBlueprint(const TCHAR* ParentClassName, EBlueprintType Type)
{
	Initialize();
	static int32 Counter = 0;
	// The counter gives BP_Test1, BP_Test2 and so on for the whole process, so each Blueprint gets
	// its own package.
	const FString Name = FString::Printf(TEXT("BP_Test%d"), ++Counter);
	UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/CompilerTests/%s"), *Name));
	UClass* Parent = FindClass(ParentClassName);
	// Null when either the package or the parent class is missing.
	return (Package && Parent) ? FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*Name), Type) : nullptr;
}

UEdGraphNode* BlueprintTestWorld::Spawn(UEdGraph* Graph, const FString& MenuName, const UObject* Owner)
{
	UBlueprintNodeSpawner* Spawner = FindSpawner(MenuName, Owner);
	EXPECT_NE(Spawner, nullptr) << "no action " << FTCHARToUTF8(*MenuName).Get();
	return Spawner ? Spawner->Invoke(Graph, FBindingSet(), FVector2D(0.0, 0.0)) : nullptr;
}

bool BlueprintTestWorld::Link(UEdGraphNode* From, const TCHAR* OutputPin, UEdGraphNode* To, const TCHAR* InputPin)
{
	UEdGraphPin* Output = From ? From->FindPin(OutputPin, EGPD_Output) : nullptr;
	UEdGraphPin* Input = To ? To->FindPin(InputPin, EGPD_Input) : nullptr;
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	// Short-circuits, so TryCreateConnection runs only when both pins exist; each pin is looked up
	// on one side only, so a name on the wrong side gives false.
	return Output && Input && Schema->TryCreateConnection(Output, Input);
}

FCompilerResultsLog BlueprintTestWorld::Compile(UBlueprint* Blueprint)
{
	FCompilerResultsLog Log;
	// Each call uses a new log, so messages from earlier compiles never mix in.
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
	return Log;
}

TSharedPtr<FTokenizedMessage> BlueprintTestWorld::FindMessage(const FCompilerResultsLog& Log, EMessageSeverity::Type Severity, const FString& Fragment)
{
	for (const TSharedRef<FTokenizedMessage>& Message : Log.Messages)
	{
		// Returns the first match in log order; FString::Contains ignores case by default.
		if (Message->GetSeverity() == Severity && Message->ToText().ToString().Contains(Fragment))
		{
			return Message;
		}
	}
	return nullptr;
}

FString BlueprintTestWorld::Describe(const FCompilerResultsLog& Log)
{
	FString Text;
	for (const TSharedRef<FTokenizedMessage>& Message : Log.Messages)
	{
		// The severity is printed as its numeric enum value ahead of the message text.
		Text += FString::Printf(TEXT("[%d] %s\n"), (int32)Message->GetSeverity(), *Message->ToText().ToString());
	}
	return Text;
}
