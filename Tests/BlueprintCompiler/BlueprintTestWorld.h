#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Blueprint.h"
#include "Kismet2/CompilerResultsLog.h"
#include "SorvanTestGraphs.h"

class UEdGraph;
class UEdGraphNode;
class UBlueprintNodeSpawner;

/** The object world these tests share: engine content, the demo project's content and a small test catalogue. */
namespace BlueprintTestWorld
{
	/** Initialises once: mounts "/Engine/" and "/Game/", loads the catalogue and the test library class. */
	void Initialize();

	/** A fresh, never-saved Blueprint under /Game/CompilerTests with a unique name. */
	UBlueprint* NewBlueprint(const TCHAR* ParentClassName = TEXT("Actor"), EBlueprintType Type = BPTYPE_Normal);
	UClass* FindClass(const TCHAR* Name);

	using SorvanTestGraphs::FindSpawner;
	UEdGraphNode* Spawn(UEdGraph* Graph, const FString& MenuName, const UObject* Owner = nullptr);
	/** Links through the schema; false when it refused. */
	bool Link(UEdGraphNode* From, const TCHAR* OutputPin, UEdGraphNode* To, const TCHAR* InputPin);
	using SorvanTestGraphs::MakePinType;

	/** Compiles into a fresh log. */
	FCompilerResultsLog Compile(UBlueprint* Blueprint);
	/** The first message of that severity containing Fragment, or nullptr. */
	TSharedPtr<FTokenizedMessage> FindMessage(const FCompilerResultsLog& Log, EMessageSeverity::Type Severity, const FString& Fragment);
	/** All messages as one text (for failure output). */
	FString Describe(const FCompilerResultsLog& Log);
}
