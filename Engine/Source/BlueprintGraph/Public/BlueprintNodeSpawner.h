#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "EdGraph/EdGraphNode.h"
#include "Templates/SubclassOf.h"
#include "Templates/Function.h"
#include "Containers/Set.h"
#include "Math/Vector2D.h"

class UEdGraph;
class UEdGraphNode;

/** What an add-node menu shows for one action. */
struct FBlueprintActionUiSpec
{
	FText MenuName;
	/** "|"-separated path of sub-menus ("Utilities|Flow Control"). */
	FText Category;
	FText Tooltip;
	/** Extra words the menu's search matches, separated by blanks. */
	FText Keywords;
	FName IconName;
	FString DocLink;
};

/** Objects a spawned node is bound to (a dropped component or actor); the stand-in never needs more. */
using FBindingSet = TSet<UObject*>;

/**
 * One entry of the add-node menu: knows the node class it places, how the menu presents it and how
 * to make a fully set-up node of it in a graph.
 */
class UBlueprintNodeSpawner : public UObject
{
	DECLARE_CLASS(UBlueprintNodeSpawner, UObject)
public:
	/** Sets up a freshly made node before it gets its pins (bIsTemplateNode: a menu preview, never added to a graph). */
	using FCustomizeNodeDelegate = TFunction<void(UEdGraphNode* NewNode, bool bIsTemplateNode)>;

	UBlueprintNodeSpawner() = default;
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

	static UBlueprintNodeSpawner* Create(TSubclassOf<UEdGraphNode> NodeClass, UObject* Outer = nullptr, FCustomizeNodeDelegate PostSpawnDelegate = FCustomizeNodeDelegate());
	template <class TNode>
	static UBlueprintNodeSpawner* Create(UObject* Outer = nullptr, FCustomizeNodeDelegate PostSpawnDelegate = FCustomizeNodeDelegate())
	{
		return Create(TNode::StaticClass(), Outer, MoveTemp(PostSpawnDelegate));
	}

	/** The class of node this spawner places (may be unset for spawners that place nothing). */
	TSubclassOf<UEdGraphNode> NodeClass;
	/** Presentation given at creation; fields left empty are filled from a template node by PrimeDefaultUiSpec. */
	FBlueprintActionUiSpec DefaultMenuSignature;
	FCustomizeNodeDelegate CustomizeNodeDelegate;

	const FBlueprintActionUiSpec& GetDefaultMenuSignature() const { return DefaultMenuSignature; }
	/**
	 * Completes the menu signature (cached after the first call). TargetGraph is accepted for
	 * signature parity; the stand-in's menus never vary by graph.
	 */
	virtual const FBlueprintActionUiSpec& PrimeDefaultUiSpec(UEdGraph* TargetGraph = nullptr) const;

	/**
	 * Makes the node in ParentGraph at Location: created, customised, given a fresh GUID, placed,
	 * its default pins made, then added to the graph. Returns nullptr when ParentGraph is null or
	 * the spawner has no usable node class.
	 */
	virtual UEdGraphNode* Invoke(UEdGraph* ParentGraph, const FBindingSet& Bindings, const FVector2D Location) const;

	/**
	 * The node this spawner would place, made once in a graph nobody edits and kept: customised and
	 * with its pins, so a question about the node (its pins, its purity) is asked of the real thing.
	 * TargetGraph is accepted for signature parity. Null when the spawner has no usable node class.
	 */
	UEdGraphNode* GetTemplateNode(UEdGraph* TargetGraph = nullptr) const;

	/** A stable text identifying the action (node class plus the member it places). */
	virtual FString GetSignatureText() const;

protected:
	/** Fills empty menu fields from a template node of NodeClass. */
	void FillSignatureFromTemplate(FBlueprintActionUiSpec& Spec) const;
	/** The node's creation steps shared by every spawner kind. */
	UEdGraphNode* SpawnNode(UClass* InNodeClass, UEdGraph* ParentGraph, const FVector2D Location, const FCustomizeNodeDelegate& Customize) const;

	mutable bool bUiSpecPrimed = false;
	/** The node GetTemplateNode made; reported to the collector while the spawner lives. */
	mutable UEdGraphNode* CachedTemplateNode = nullptr;
};
