#pragma once

#include "SorvanTestStrings.h"
#include "CoreMinimal.h"
#include "Shell/SorvanixModule.h"
#include "SorvanTestHandlers.h"

#include <gtest/gtest.h>

class UAnimBlueprint;
class UBlueprint;
class UBlueprintNodeSpawner;
class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;
class USkeleton;

namespace InsertTest
{
	using FReply = SorvanTestHandlers::FReply;

	/**
	 * Object world with the catalogue, an editor, the engine's macro libraries and a scratch
	 * "/Game/" folder to save into; once per process. Also registers the test's own add-node
	 * actions: "Zorbly Quux Frame" (keywords "wibblewobble"), "Alpha Tie One" and "Alpha Tie Two"
	 * (both place a Branch), and "Zorbly Void", whose spawner places nothing.
	 */
	void EnsureWorld();

	FReply Call(FSorvanixModule& Module, FSorvanixModule::FToolHandler Handler, const FString& BodyJson);

	/** An actor Blueprint saved under "/Game/InsertTests/<Name>" with an empty event graph (or under Root when given). */
	UBlueprint* MakeActorBlueprint(const FString& Name, const TCHAR* Root = TEXT("/Game/InsertTests/"));
	UEdGraph* EventGraph(UBlueprint* Blueprint);
	/** An Animation Blueprint under "/Game/InsertTests/" with its animation graph, targeting Skeleton (may be null). */
	UAnimBlueprint* MakeAnimBlueprint(const FString& Name, USkeleton* Skeleton);

	/** The spawner the test registered under that menu name. */
	UBlueprintNodeSpawner* TestSpawner(const TCHAR* MenuName);

	/** A node made by the action database's spawner of that menu name, at (X, Y). */
	UEdGraphNode* Spawn(UEdGraph* Graph, const TCHAR* MenuName, int32 X = 0, int32 Y = 0);
	UEdGraphNode* FindNode(const UEdGraph* Graph, const FString& Name);
	UEdGraphPin* Pin(const UEdGraphNode* Node, const TCHAR* Name);
	void Connect(UEdGraphPin* A, UEdGraphPin* B);

	/** Every link of every pin of the graph names a live pin of the graph that links back. */
	::testing::AssertionResult LinksAreWhole(const UEdGraph* Graph);

	/** Number of undo steps the editor holds. */
	int32 UndoDepth();

	std::string ToStd(const FString& Text);
}
