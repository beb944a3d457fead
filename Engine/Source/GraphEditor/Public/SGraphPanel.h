#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "UObject/WeakObjectPtr.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class SGraphNode;
class UEdGraph;
class UEdGraphNode;
struct FEdGraphEditAction;

/**
 * The panel of one open graph: one node widget per node of the graph, made by the registered visual
 * node factories (the first that answers wins) or, failing them, the default widget; rebuilt each
 * time the graph says it changed.
 */
class SGraphPanel : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SGraphPanel) : _GraphObj(nullptr) {}
		SLATE_ARGUMENT(UEdGraph*, GraphObj)
	SLATE_END_ARGS()

	virtual ~SGraphPanel() override;
	void Construct(const FArguments& InArgs);

	UEdGraph* GetGraphObj() const { return GraphObj.Get(); }
	/** Drops every node widget and makes them again from the graph's nodes. */
	void Update();

	/** The node widgets in the graph's node order. */
	const TArray<TSharedRef<SGraphNode>>& GetNodeWidgets() const { return NodeWidgets; }
	/** The widget of a node; null when the node has none. */
	TSharedPtr<SGraphNode> GetNodeWidgetFromGuid(const FGuid& NodeGuid) const;

	TSharedPtr<SGraphNode> GetHoveredNode() const { return HoveredNode.Pin(); }
	void SetHoveredNode(const TSharedPtr<SGraphNode>& Node) { HoveredNode = Node; }

	/** How many times the node widgets were made. */
	int32 GetRebuildCount() const { return RebuildCount; }

	/** The widget a node gets: the first registered factory's that answers, else the default one. */
	static TSharedRef<SGraphNode> CreateNodeWidget(UEdGraphNode* Node);

	virtual void GetChildWidgets(TArray<TSharedRef<SWidget>>& OutChildren) const override;

protected:
	/** Paints every node widget in a geometry of its desired size, each from the incoming layer. */
	virtual int32 OnPaint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
		int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const override;

private:
	void HandleGraphChanged(const FEdGraphEditAction& Action);

	TWeakObjectPtr<UEdGraph> GraphObj;
	FDelegateHandle GraphChangedHandle;
	TArray<TSharedRef<SGraphNode>> NodeWidgets;
	TWeakPtr<SGraphNode> HoveredNode;
	int32 RebuildCount = 0;
};
