#pragma once

// The nodes of a state machine graph.

#include "CoreMinimal.h"
#include "EdGraph/EdGraphNode.h"
#include "Animation/AlphaBlend.h"

class UEdGraph;
class UAnimStateTransitionNode;

/** States, conduits, aliases and transitions: they link through "In" and "Out" pins of the "Transition" category. */
class UAnimStateNodeBase : public UEdGraphNode
{
	DECLARE_CLASS(UAnimStateNodeBase, UEdGraphNode)
public:
	UAnimStateNodeBase();

	static const FName PC_Transition;

	/** The name tools and addresses use: the bound graph's name for states and conduits. */
	virtual FString GetStateName() const { return TEXT("BaseState"); }
	/** The graph inside the node (none for aliases). */
	virtual UEdGraph* GetBoundGraph() const { return nullptr; }
	virtual UEdGraphPin* GetInputPin() const;
	virtual UEdGraphPin* GetOutputPin() const;
	/** Transitions leaving (and, with bWantSortedList false, also entering) this node. */
	void GetTransitionList(TArray<UAnimStateTransitionNode*>& OutTransitions, bool bWantSortedList = false) const;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual void PostEditImport() override;
	/** Takes the node's graphs out of the machine graph's sub-graph list. */
	virtual void BeginDestroy() override;

protected:
	/** Makes a bound graph of the class inside this node under a unique name, with its default nodes. */
	UEdGraph* CreateBoundGraph(UClass* GraphClass, UClass* SchemaClass, FName Name);
};

/** A state: its bound graph (named after the state) computes the state's pose. */
class UAnimStateNode : public UAnimStateNodeBase
{
	DECLARE_CLASS(UAnimStateNode, UAnimStateNodeBase)
public:
	UAnimStateNode() = default;

	UEdGraph* BoundGraph = nullptr;
	bool bAlwaysResetOnEntry = false;

	virtual void AllocateDefaultPins() override;
	virtual void PostPlacedNewNode() override;
	virtual FString GetStateName() const override;
	virtual UEdGraph* GetBoundGraph() const override { return BoundGraph; }
	/** Renames the bound graph (the state's name). */
	virtual void OnRenameNode(const FString& NewName) override;
};

/** A conduit: a shared branching point whose bound graph is a rule graph. */
class UAnimStateConduitNode : public UAnimStateNodeBase
{
	DECLARE_CLASS(UAnimStateConduitNode, UAnimStateNodeBase)
public:
	UAnimStateConduitNode() = default;

	UEdGraph* BoundGraph = nullptr;

	virtual void AllocateDefaultPins() override;
	virtual void PostPlacedNewNode() override;
	virtual FString GetStateName() const override;
	virtual UEdGraph* GetBoundGraph() const override { return BoundGraph; }
	virtual void OnRenameNode(const FString& NewName) override;
};

/** Stands for a set of states (or every state when global) as the source of transitions. */
class UAnimStateAliasNode : public UAnimStateNodeBase
{
	DECLARE_CLASS(UAnimStateAliasNode, UAnimStateNodeBase)
public:
	UAnimStateAliasNode();

	FString StateAliasName;
	bool bGlobalAlias = false;
	TSet<UAnimStateNodeBase*> AliasedStates;

	virtual void AllocateDefaultPins() override;
	virtual FString GetStateName() const override { return StateAliasName; }
	virtual void OnRenameNode(const FString& NewName) override;
	TSet<UAnimStateNodeBase*>& GetAliasedStates() { return AliasedStates; }
	const TSet<UAnimStateNodeBase*>& GetAliasedStates() const { return AliasedStates; }
};

/** The machine's entry: its output links to the state the machine starts in. */
class UAnimStateEntryNode : public UEdGraphNode
{
	DECLARE_CLASS(UAnimStateEntryNode, UEdGraphNode)
public:
	UAnimStateEntryNode() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool CanUserDeleteNode() const override { return false; }
	virtual bool CanDuplicateNode() const override { return false; }
	/** The node the entry links to, or nullptr. */
	UEdGraphNode* GetOutputNode() const;
};

/** How a transition blends. */
enum class ETransitionLogicType : uint8
{
	TLT_StandardBlend,
	TLT_Inertialization,
	TLT_Custom,
};
DECLARE_ENUM(ETransitionLogicType)

/**
 * A transition from one state node to another. Its rule graph (an engine-named
 * "AnimationTransitionGraph_N") decides when it fires through the result node's Boolean input
 * "bCanEnterTransition"; a custom blend graph exists while the logic type is custom.
 */
class UAnimStateTransitionNode : public UAnimStateNodeBase
{
	DECLARE_CLASS(UAnimStateTransitionNode, UAnimStateNodeBase)
public:
	UAnimStateTransitionNode();

	UEdGraph* BoundGraph = nullptr;
	UEdGraph* CustomTransitionGraph = nullptr;
	int32 PriorityOrder = 1;
	float CrossfadeDuration = 0.2f;
	EAlphaBlendOption BlendMode = EAlphaBlendOption::HermiteCubic;
	ETransitionLogicType LogicType = ETransitionLogicType::TLT_StandardBlend;
	bool Bidirectional = false;
	bool bDisabled = false;
	bool bAutomaticRuleBasedOnSequencePlayerInState = false;
	float AutomaticRuleTriggerTime = -1.0f;

	virtual void AllocateDefaultPins() override;
	virtual void PostPlacedNewNode() override;
	virtual FString GetStateName() const override;
	virtual UEdGraph* GetBoundGraph() const override { return BoundGraph; }
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;

	UAnimStateNodeBase* GetPreviousState() const;
	UAnimStateNodeBase* GetNextState() const;
	/** Links this transition from PreviousState's output to NextState's input (old links of its pins go). */
	void CreateConnections(UAnimStateNodeBase* PreviousState, UAnimStateNodeBase* NextState);
	/** Switches to custom blending and makes the custom blend graph (once). */
	void CreateCustomTransitionGraph();
	void DestroyCustomTransitionGraph();
	/** Whether the rule graph's result input is wired or set to true. */
	bool IsRuleConnected() const;
};
