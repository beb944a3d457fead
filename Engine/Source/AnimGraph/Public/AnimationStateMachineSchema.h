#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphSchema.h"
#include "Math/Vector2D.h"

class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;

/**
 * The rules of a state machine graph: the entry links to one state; linking a state's output to
 * another state's input places a transition node between them.
 */
class UAnimationStateMachineSchema : public UEdGraphSchema
{
	DECLARE_CLASS(UAnimationStateMachineSchema, UEdGraphSchema)
public:
	UAnimationStateMachineSchema() = default;

	virtual const FPinConnectionResponse CanCreateConnection(const UEdGraphPin* A, const UEdGraphPin* B) const override;
	virtual bool TryCreateConnection(UEdGraphPin* A, UEdGraphPin* B) const override;
	virtual bool CreateAutomaticConversionNodeAndConnections(UEdGraphPin* A, UEdGraphPin* B) const override;
	/** Adds the entry node. */
	virtual void CreateDefaultNodesForGraph(UEdGraph& Graph) const override;
	virtual EGraphType GetGraphType(const UEdGraph* TestEdGraph) const override { (void)TestEdGraph; return GT_StateMachine; }
};

/** The menu action that places a state-machine node (state, conduit, alias, transition) made beforehand as a template. */
struct FEdGraphSchemaAction_NewStateNode
{
	FEdGraphSchemaAction_NewStateNode() = default;
	FEdGraphSchemaAction_NewStateNode(FText InNodeCategory, FText InMenuDesc, FText InToolTip, int32 InGrouping)
		: Category(MoveTemp(InNodeCategory))
		, MenuDescription(MoveTemp(InMenuDesc))
		, TooltipDescription(MoveTemp(InToolTip))
		, Grouping(InGrouping)
	{
	}

	FText Category;
	FText MenuDescription;
	FText TooltipDescription;
	int32 Grouping = 0;
	/** The node to place; it moves into the graph. */
	UEdGraphNode* NodeTemplate = nullptr;

	/** Adds the template to the graph at Location inside an "Add Node" transaction and returns it (nullptr without a template). */
	UEdGraphNode* PerformAction(UEdGraph* ParentGraph, UEdGraphPin* FromPin, const FVector2D Location, bool bSelectNewNode = true);

	template <typename NodeType>
	static NodeType* SpawnNodeFromTemplate(UEdGraph* ParentGraph, NodeType* InTemplateNode, const FVector2D Location = FVector2D(0.0, 0.0), bool bSelectNewNode = true)
	{
		FEdGraphSchemaAction_NewStateNode Action;
		Action.NodeTemplate = InTemplateNode;
		return (NodeType*)Action.PerformAction(ParentGraph, nullptr, Location, bSelectNewNode);
	}
};
