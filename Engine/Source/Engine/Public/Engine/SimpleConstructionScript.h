#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectPtr.h"

class UBlueprint;
class USCS_Node;

/** The component tree a Blueprint actor adds on top of its parent class. */
class USimpleConstructionScript : public UObject
{
	DECLARE_CLASS(USimpleConstructionScript, UObject)
public:
	USimpleConstructionScript() = default;

	TArray<TObjectPtr<USCS_Node>> RootNodes;
	TArray<TObjectPtr<USCS_Node>> AllNodes;
	USCS_Node* DefaultSceneRootNode = nullptr;

	/** A new node with a component template of that class (named "<Name>_GEN_VARIABLE"); a free name is chosen when NAME_None or taken. */
	USCS_Node* CreateNode(UClass* NewComponentClass, FName NewComponentVariableName = NAME_None);
	/** Adds a node as a root. */
	void AddNode(USCS_Node* Node);
	/** Removes the node and everything below it. */
	void RemoveNode(USCS_Node* Node, bool bValidateSceneRootNodes = true);
	/** Removes the node; its first child takes its place and the other children move under that child. */
	void RemoveNodeAndPromoteChildren(USCS_Node* Node);
	const TArray<TObjectPtr<USCS_Node>>& GetRootNodes() const { return RootNodes; }
	const TArray<USCS_Node*> GetAllNodes() const;
	USCS_Node* FindParentNode(USCS_Node* InNode) const;
	USCS_Node* FindSCSNode(const FName InName) const;
	USCS_Node* FindSCSNodeByGuid(const FGuid& Guid) const;
	UBlueprint* GetBlueprint() const;
	/** A variable name not used by another node ("<Base>", "<Base>1", ...). */
	FName GenerateNewComponentName(const UClass* ComponentClass, FName DesiredName = NAME_None) const;
	/**
	 * Keeps the "DefaultSceneRoot" node of an actor Blueprint: made (once) and put back as a root
	 * while nothing else can be the scene root (no native root, no inherited or own root scene
	 * component), removed while something else is, its children moving under that root.
	 */
	void ValidateSceneRootNodes();
	/** The template of the scene root: the parent's native root, else a root node's scene component (the default root only when asked), else an inherited root. */
	UObject* GetSceneRootComponentTemplate(bool bShouldUseDefaultRoot = false, USCS_Node** OutSCSNode = nullptr) const;
	virtual void PostEditUndo() override;
	virtual void PostLoad() override;
	/** Drops the index of the nodes' names: a change the index is not told of (a removal, a rename, a load, an undo) calls for it. */
	void InvalidateNodeIndex() const;
	/**
	 * After a load: takes out of its list each child node that is the node itself or a node above it
	 * (a file that closes a loop) and names that as a loss; every walk down the tree relies on its end.
	 */
	void BreakNodeLoops();

private:
	/**
	 * The nodes a look-up by name finds (every node of the root trees and of AllNodes) and, for each
	 * name, the first node of GetAllNodes' order that holds it, built at the first look-up and told
	 * of each node added after it, so a name or a membership is answered without a walk of every
	 * node: a Blueprint of thousands of components gets each new one, and finds each by name, in
	 * constant time. Not saved; any other change drops it.
	 */
	struct FNodeIndex
	{
		TSet<const USCS_Node*> Nodes;
		TMap<FName, USCS_Node*> ByName;
	};
	mutable TOptional<FNodeIndex> NodeIndex;

	const FNodeIndex& GetNodeIndex() const;
	/** Tells a built index of Node and the tree below it, which a look-up by name finds from now on. */
	void IndexAddedTree(USCS_Node* Node);
	/** Whether Node is one of the nodes a look-up by name finds (the index answers when it is not). */
	bool IsIndexedNode(const USCS_Node* Node) const;
	friend class USCS_Node;
};
