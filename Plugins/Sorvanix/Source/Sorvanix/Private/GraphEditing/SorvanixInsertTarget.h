#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UBlueprintNodeSpawner;
class UEdGraph;

/** What a menu text resolved to for the node-insertion tool. */
enum class EInsertSource : uint8
{
	None,
	Spawner,
	Macro,
	ComponentGetter,
	VariableGetter,
};

/** What the add-node menu offers in a graph, decided by the graph's schema. */
enum class EGraphNodeRule : uint8
{
	/** Event and function graphs: every node but pose nodes. */
	EventGraph,
	/** Animation graphs: pose nodes and pure nodes. */
	Animation,
	/** Transition rule and conduit graphs: pure nodes only. */
	TransitionRule,
	/** State machines: states and transitions, never a node of the add-node menu. */
	StateMachine,
};

/** The outcome of one look-up; the two facts at the end explain a failed one. */
struct FInsertTarget
{
	EInsertSource Source = EInsertSource::None;
	UBlueprintNodeSpawner* Spawner = nullptr;
	/** 100, 60, 40 or 25; 0 when no spawner scored. */
	int32 SpawnerScore = 0;
	UEdGraph* MacroGraph = nullptr;
	/** 100 or 60; 0 when no macro scored. */
	int32 MacroScore = 0;
	FString VariableName;
	FString MatchedMenuName;
	/** The first skeleton mismatch of an animation asset whose menu name matched loosely. */
	FString SkeletonMismatchMessage;
	/** In an animation or transition rule graph: an impure node's menu name equalled the text. */
	bool bImpureNodeMatched = false;
};

/**
 * Finding the node a user means by the text of its add-node menu entry: a spawner of the action
 * database, a macro of the standard macro libraries, or a getter of a Blueprint variable. Game
 * thread; nothing changes.
 */
namespace SorvanixInsertTarget
{
	/** True when the graph's schema is the animation graph schema or derives from it. */
	bool IsAnimationGraph(const UEdGraph* Graph);

	/** The rule the graph's schema gives its add-node menu. */
	EGraphNodeRule GetGraphNodeRule(const UEdGraph* Graph);

	/** The graph kind as a reply names it: "animation graph", "transition rule graph", ... */
	const TCHAR* DescribeGraphKind(EGraphNodeRule Rule);

	/** The first place in Text where Pattern occurs (ASCII letters without case); null when absent or an argument is null. */
	const TCHAR* ContainsIgnoreCase(const TCHAR* Text, const TCHAR* Pattern);

	bool SpawnerCreatesAnimGraphNode(const UBlueprintNodeSpawner* Spawner);
	/**
	 * Pure function calls, macros whose macro graph has no exec pins, and nodes whose class is pure
	 * (getters, struct makes and breaks: no exec pins); every other node counts as impure.
	 */
	bool SpawnerCreatesPureNode(const UBlueprintNodeSpawner* Spawner);

	/** A component variable of the Blueprint's class named by the text ("Get Mesh", "mesh"), or empty. */
	FString ResolveComponentGetterName(const UBlueprint* Blueprint, const FString& Text);
	/** Any other variable of the Blueprint's class named by the text, or empty. */
	FString ResolveVariableGetterName(const UBlueprint* Blueprint, const FString& Text);

	/** The look-up: NodeText as received, ClassFilter empty when none. */
	FInsertTarget ResolveInsertTarget(UBlueprint* Blueprint, UEdGraph* Graph, const FString& NodeText, const FString& ClassFilter);
}
