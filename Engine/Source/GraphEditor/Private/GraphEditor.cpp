/*
 * Builds node and panel widgets for an editor graph without any real layout. A panel subscribes to
 * its graph's change event, and both construction and every change drop all node widgets and make
 * one per non-null node. CreateNodeWidget asks the registered visual node factories first, then
 * falls back to the K2 default widget for K2 nodes and to the plain node widget otherwise. Each
 * node keeps a weak pointer to its panel so it can report hover, and the panel keeps only a weak
 * pointer to the hovered node. Painting uses each node's desired size, taken from the node's
 * stored size or counted from its visible pins.
 */
#include "KismetNodes/SGraphNodeK2Default.h"
#include "SGraphNode.h"
#include "SGraphPanel.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphUtilities.h"
#include "K2Node.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// Headless node sizes: a title bar and one row per visible pin on the taller side.
	constexpr double DefaultNodeWidth = 200.0;
	constexpr double TitleHeight = 32.0;
	constexpr double PinRowHeight = 24.0;
}

void SGraphNode::Construct(const FArguments&, UEdGraphNode* InNode)
{
	GraphNode = InNode;
	UpdateGraphNode();
}

void SGraphNode::SetOwner(const TSharedRef<SGraphPanel>& OwnerPanel)
{
	OwnerGraphPanelPtr = OwnerPanel;
}

void SGraphNode::UpdateGraphNode()
{
	TSharedRef<SVerticalBox> Rows = SNew(SVerticalBox);
	if (GraphNode)
	{
		Rows->AddSlot().AutoHeight()[SNew(STextBlock).Text(GraphNode->GetNodeTitle(ENodeTitleType::FullTitle))];
		for (const UEdGraphPin* Pin : GraphNode->Pins)
		{
			if (Pin && !Pin->bHidden)
			{
				Rows->AddSlot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(Pin->GetDisplayName().ToString()))];
			}
		}
	}
	ChildSlot[Rows];
}

FVector2D SGraphNode::GetDesiredSize() const
{
	if (GraphNode == nullptr)
	{
		return FVector2D(DefaultNodeWidth, TitleHeight);
	}
	// A stored size is used only when both dimensions are positive; otherwise the size comes from
	// the pins.
	if (GraphNode->NodeWidth > 0 && GraphNode->NodeHeight > 0)
	{
		return FVector2D(GraphNode->NodeWidth, GraphNode->NodeHeight);
	}
	int32 Inputs = 0;
	int32 Outputs = 0;
	for (const UEdGraphPin* Pin : GraphNode->Pins)
	{
		if (Pin && !Pin->bHidden)
		{
			(Pin->Direction == EGPD_Input ? Inputs : Outputs)++;
		}
	}
	// Example: 3 visible inputs and 1 output give 200 wide by 32 + 24*3 = 104 high, and a node
	// without visible pins is just the 32-high title.
	return FVector2D(DefaultNodeWidth, TitleHeight + PinRowHeight * FMath::Max(Inputs, Outputs));
}

void SGraphNode::OnMouseEnter()
{
	if (const TSharedPtr<SGraphPanel> Panel = GetOwnerPanel())
	{
		Panel->SetHoveredNode(StaticCastSharedRef<SGraphNode>(AsShared()));
	}
}

void SGraphNode::OnMouseLeave()
{
	const TSharedPtr<SGraphPanel> Panel = GetOwnerPanel();
	// Clears the hover only when this node is still the hovered one, so a leave that arrives after
	// another node's enter keeps the newer hover.
	if (Panel && Panel->GetHoveredNode().Get() == this)
	{
		Panel->SetHoveredNode(nullptr);
	}
}

void SGraphNodeK2Default::Construct(const FArguments&, UK2Node* InNode)
{
	GraphNode = InNode;
	UpdateGraphNode();
}

SGraphPanel::~SGraphPanel()
{
	if (UEdGraph* Graph = GraphObj.Get())
	{
		Graph->OnGraphChanged.Remove(GraphChangedHandle);
	}
}

void SGraphPanel::Construct(const FArguments& InArgs)
{
	GraphObj = InArgs._GraphObj;
	if (UEdGraph* Graph = GraphObj.Get())
	{
		// AddSP binds the handler weakly to this panel, and the destructor removes the binding by
		// handle if the graph still exists.
		GraphChangedHandle = Graph->OnGraphChanged.AddSP(this, &SGraphPanel::HandleGraphChanged);
	}
	Update();
}

void SGraphPanel::HandleGraphChanged(const FEdGraphEditAction&)
{
	Update();
}

TSharedRef<SGraphNode> SGraphPanel::CreateNodeWidget(UEdGraphNode* Node)
{
	for (const TSharedPtr<FGraphPanelNodeFactory>& Factory : FEdGraphUtilities::GetVisualNodeFactories())
	{
		// Invalid factories are skipped, and the first factory that returns a widget wins, so
		// registration order decides.
		if (const TSharedPtr<SGraphNode> Made = Factory.IsValid() ? Factory->CreateNode(Node) : nullptr)
		{
			return Made.ToSharedRef();
		}
	}
	if (UK2Node* K2Node = Cast<UK2Node>(Node))
	{
		return SNew(SGraphNodeK2Default, K2Node);
	}
	return SNew(SGraphNode, Node);
}

void SGraphPanel::Update()
{
	NodeWidgets.Reset();
	// The hovered widget is among those being dropped, so it is forgotten along with them.
	HoveredNode.Reset();
	++RebuildCount;
	const UEdGraph* Graph = GraphObj.Get();
	if (Graph == nullptr)
	{
		return;
	}
	const TSharedRef<SGraphPanel> Self = StaticCastSharedRef<SGraphPanel>(AsShared());
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node)
		{
			TSharedRef<SGraphNode> Widget = CreateNodeWidget(Node);
			Widget->SetOwner(Self);
			AdoptChild(Widget);
			NodeWidgets.Add(Widget);
		}
	}
}

TSharedPtr<SGraphNode> SGraphPanel::GetNodeWidgetFromGuid(const FGuid& NodeGuid) const
{
	for (const TSharedRef<SGraphNode>& Widget : NodeWidgets)
	{
		if (Widget->GetNodeObj() && Widget->GetNodeObj()->NodeGuid == NodeGuid)
		{
			return Widget;
		}
	}
	return nullptr;
}

void SGraphPanel::GetChildWidgets(TArray<TSharedRef<SWidget>>& OutChildren) const
{
	for (const TSharedRef<SGraphNode>& Widget : NodeWidgets)
	{
		OutChildren.Add(Widget);
	}
}

int32 SGraphPanel::OnPaint(const FPaintArgs& Args, const FGeometry&, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
	int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const
{
	int32 MaxLayer = LayerId;
	for (const TSharedRef<SGraphNode>& Widget : NodeWidgets)
	{
		FGeometry NodeGeometry;
		NodeGeometry.Size = Widget->GetDesiredSize();
		// Every node paints from the same incoming LayerId, and the highest layer any node returns
		// is passed back up. Only the size of the node geometry is set.
		MaxLayer = FMath::Max(MaxLayer, Widget->Paint(Args, NodeGeometry, MyCullingRect, OutDrawElements, LayerId, InWidgetStyle, bParentEnabled));
	}
	return MaxLayer;
}
