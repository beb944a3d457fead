/*
 * Draws a tinted halo behind blueprint nodes that a review marks as added or modified. The factory
 * looks up a node's GUID in two sets and builds an SGraphNodeK2Diff with the matching tint, which
 * paints a box brush around the node and then the default node one layer up. Other nodes get no
 * widget from this factory.
 */
#include "Review/SorvanixDiffNodeFactory.h"

#include "K2Node.h"
#include "K2Node_Composite.h"
#include "K2Node_Event.h"
#include "K2Node_Tunnel.h"
#include "Styling/AppStyle.h"

const FLinearColor FSorvanixDiffNodeFactory::AddedTint(0.353f, 0.11f, 0.906f, 1.0f);
const FLinearColor FSorvanixDiffNodeFactory::ModifiedTint(0.725f, 0.443f, 0.988f, 1.0f);

void SGraphNodeK2Diff::Construct(const FArguments& InArgs, UK2Node* InNode)
{
	HighlightColor = InArgs._HighlightColor;
	SGraphNodeK2Default::Construct(SGraphNodeK2Default::FArguments(), InNode);
}

float SGraphNodeK2Diff::GetHighlightMargin(const FVector2D& LocalSize)
{
	// Grows with the smaller side and is clamped to 6..14: a 200x100 node gives 100*0.03+4 = 7, a
	// 400x400 one gives 16, clamped to 14.
	const float Margin = FMath::Min(LocalSize.X, LocalSize.Y) * 0.03f + 4.0f;
	return FMath::Max(FMath::Min(Margin, 14.0f), 6.0f);
}

int32 SGraphNodeK2Diff::OnPaint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
	int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const
{
	const FVector2D Size = AllottedGeometry.GetLocalSize();
	// A node not yet laid out gets no halo.
	if (Size.X > 1.0 && Size.Y > 1.0)
	{
		const double Margin = GetHighlightMargin(Size);
		// Starts Margin above and left of the node and is 2*Margin larger, so the halo shows
		// Margin past each edge.
		FSlateDrawElement::MakeBox(OutDrawElements, LayerId, AllottedGeometry.ToPaintGeometry(FVector2D(-Margin, -Margin), Size + FVector2D(2.0 * Margin, 2.0 * Margin)),
			FAppStyle::GetBrush(TEXT("Graph.Node.DiffHighlight")), ESlateDrawEffect::None, HighlightColor);
	}
	// The node itself above its halo, as the panel paints a node's content.
	const int32 ChildLayer = SGraphNodeK2Default::OnPaint(Args, AllottedGeometry, MyCullingRect, OutDrawElements, LayerId + 1, InWidgetStyle, bParentEnabled);
	return FMath::Max(ChildLayer, LayerId + 1);
}

TSharedPtr<SGraphNode> FSorvanixDiffNodeFactory::CreateNode(UEdGraphNode* Node) const
{
	if (Node == nullptr || (AddedNodeGuids.IsEmpty() && ModifiedNodeGuids.IsEmpty()))
	{
		return nullptr;
	}
	// Events, tunnels and composites carry the review's comment marker instead.
	UK2Node* K2Node = Cast<UK2Node>(Node);
	if (K2Node == nullptr || Node->IsA<UK2Node_Event>() || Node->IsA<UK2Node_Tunnel>() || Node->IsA<UK2Node_Composite>())
	{
		return nullptr;
	}
	// Added is checked first, so a GUID in both sets gets the added tint.
	if (AddedNodeGuids.Contains(Node->NodeGuid))
	{
		return SNew(SGraphNodeK2Diff, K2Node).HighlightColor(AddedTint);
	}
	if (ModifiedNodeGuids.Contains(Node->NodeGuid))
	{
		return SNew(SGraphNodeK2Diff, K2Node).HighlightColor(ModifiedTint);
	}
	return nullptr;
}
