#pragma once

#include "CoreMinimal.h"

class UAnimBlueprint;
class UAnimationGraph;
class UBlueprint;
class UBlueprintNodeSpawner;
class UEdGraph;
class UEdGraphNode;
class USkeleton;
class UObject;
class FCompilerResultsLog;

/** Animation Blueprint set-up, the animation compile rules and the animation add-node actions. */
class FAnimBlueprintEditorUtils
{
public:
	/** A new Animation Blueprint (parent UAnimInstance) in Outer with its "AnimGraph"; a null skeleton makes a template. */
	static UAnimBlueprint* CreateAnimBlueprint(UObject* Outer, FName Name, USkeleton* TargetSkeleton);
	/** Adds the animation graph "AnimGraph" (with its Output Pose node) when the Blueprint has none; returns it. */
	static UAnimationGraph* EnsureAnimGraph(UAnimBlueprint* Blueprint);

	/**
	 * The animation rules of a compile, for the Blueprint compiler to run after its own checks on
	 * Animation Blueprints: exec nodes in animation graphs are errors, a result pose left
	 * unconnected is a warning, and so is a transition whose rule is not connected. Returns the
	 * number of errors added. Does nothing for other Blueprints.
	 */
	static int32 ValidateAnimBlueprint(UBlueprint* Blueprint, FCompilerResultsLog& MessageLog);

	/**
	 * The add-node actions of animation graphs: one spawner per animation node class with its
	 * menu name ("Output Pose" is not offered), "Blend" besides "Two Way Blend", and a
	 * player per animation asset the registry knows (AddAssetPlayerSpawners).
	 */
	static void GetNodeSpawners(TArray<UBlueprintNodeSpawner*>& OutSpawners, UObject* Outer = nullptr);
	/**
	 * One UBlueprintAssetNodeSpawner per sequence ("Play '<Asset>'") and blend space ("Blendspace
	 * Player '<Asset>'") in the asset registry, loaded or only on disk; the spawner holds the
	 * registry record (with its "Skeleton" tag) and loads the asset only when it places a node.
	 */
	static void AddAssetPlayerSpawners(TArray<UBlueprintNodeSpawner*>& OutSpawners, UObject* Outer = nullptr);

	/** Whether a node may stand in the graph: animation nodes only in animation graphs, exec nodes never there. */
	static bool IsNodeLegalInGraph(const UEdGraphNode* Node, const UEdGraph* Graph);
};
