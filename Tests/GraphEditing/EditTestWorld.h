#pragma once

#include "CoreMinimal.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestStrings.h"

#include <string>

class UAnimBlueprint;
class UBlueprint;
class UEdGraph;
class UEdGraphNode;
class UObject;

namespace EditTest
{
	using SorvanTestHandlers::FReply;

	/**
	 * Object world, catalogue and editor once per process, with "/Engine/" from the source tree and
	 * "/Game/" a scratch copy of the sample project's content, so edits may save.
	 */
	void EnsureWorld();

	/** Runs Handler with the JSON text as body on a module of the test world. */
	FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson);

	/** A fresh actor Blueprint "/Game/EditTests/<Prefix>_<n>" in memory, not yet saved; the undo history is emptied. */
	UBlueprint* MakeActorBlueprint(const TCHAR* Prefix);

	/** A fresh Animation Blueprint with its animation graph under "/Game/EditTests/", in memory. */
	UAnimBlueprint* MakeAnimBlueprint(const TCHAR* Prefix);

	/** The event graph of an actor Blueprint. */
	UEdGraph* GetEventGraph(UBlueprint* Blueprint);

	/** A node of the catalogue by its menu name, spawned at (X, Y). */
	UEdGraphNode* Spawn(UEdGraph* Graph, const TCHAR* MenuName, int32 X = 0, int32 Y = 0);

	/** Links From's output pin to To's input pin through the graph's schema; false when refused. */
	bool Link(UEdGraphNode* From, const TCHAR* OutputPin, UEdGraphNode* To, const TCHAR* InputPin);

	/** The package file of an asset, and its bytes as text (empty when missing). */
	FString GetPackageFile(const UObject* Asset);
	FString ReadPackageFile(const UObject* Asset);

	/** The clipboard text of every node of the graph. */
	FString ExportGraph(const UEdGraph* Graph);

	/** Entries in the editor's undo history. */
	int32 GetUndoDepth();
	bool Undo();
	bool Redo();
}
