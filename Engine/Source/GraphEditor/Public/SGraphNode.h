#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class SGraphPanel;
class UEdGraphNode;

/** The widget of one graph node inside a graph panel. */
class SGraphNode : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SGraphNode) {}
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs, UEdGraphNode* InNode);

	UEdGraphNode* GetNodeObj() const { return GraphNode; }
	void SetOwner(const TSharedRef<SGraphPanel>& OwnerPanel);
	TSharedPtr<SGraphPanel> GetOwnerPanel() const { return OwnerGraphPanelPtr.Pin(); }

	/** Builds the node's content: its title and one row per visible pin. */
	virtual void UpdateGraphNode();

	/** The size the node asks for: its stored size when it has one, else one made from its pins. */
	FVector2D GetDesiredSize() const;

	/** The pointer entered the node: it becomes the panel's hovered node. */
	virtual void OnMouseEnter();
	/** The pointer left: the panel's hovered node is cleared when it is still this node. */
	virtual void OnMouseLeave();

protected:
	UEdGraphNode* GraphNode = nullptr;
	TWeakPtr<SGraphPanel> OwnerGraphPanelPtr;
};
