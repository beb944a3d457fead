#pragma once

#include "CoreMinimal.h"
#include "EdGraphUtilities.h"
#include "KismetNodes/SGraphNodeK2Default.h"
#include "Math/Color.h"

class UK2Node;

/** A Blueprint node's widget with a tinted halo around it: a node the review counts as added or changed. */
class SGraphNodeK2Diff : public SGraphNodeK2Default
{
public:
	SLATE_BEGIN_ARGS(SGraphNodeK2Diff) : _HighlightColor(FLinearColor(0.353f, 0.11f, 0.906f, 1.0f)) {}
		SLATE_ARGUMENT(FLinearColor, HighlightColor)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs, UK2Node* InNode);

	/** The halo's margin around a node of that local size: 3% of its smaller side plus 4, within 6 to 14. */
	static float GetHighlightMargin(const FVector2D& LocalSize);

	FLinearColor HighlightColor;

protected:
	virtual int32 OnPaint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
		int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const override;
};

/** Gives the nodes of the active review their highlighted widget; every other node is left to the next factory. */
class FSorvanixDiffNodeFactory : public FGraphPanelNodeFactory
{
public:
	static const FLinearColor AddedTint;
	static const FLinearColor ModifiedTint;

	TSet<FGuid> AddedNodeGuids;
	TSet<FGuid> ModifiedNodeGuids;

	virtual ~FSorvanixDiffNodeFactory() override = default;
	virtual TSharedPtr<SGraphNode> CreateNode(UEdGraphNode* Node) const override;
};
