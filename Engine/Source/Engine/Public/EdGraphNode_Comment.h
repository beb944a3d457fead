#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphNode.h"
#include "Math/Color.h"

/** How a comment box moves with the nodes under it. */
enum class ECommentBoxMode : uint8
{
	GroupMovement,
	NoGroupMovement,
};
DECLARE_ENUM(ECommentBoxMode)

/** A comment box: a coloured, sized frame with a text; the nodes inside its rectangle are "under" it. */
class UEdGraphNode_Comment : public UEdGraphNode
{
	DECLARE_CLASS(UEdGraphNode_Comment, UEdGraphNode)
public:
	UEdGraphNode_Comment();

	FLinearColor CommentColor = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
	int32 FontSize = 18;
	bool bCommentBubbleVisible_InDetailsPanel = false;
	bool bColorCommentBubble = false;
	ECommentBoxMode MoveMode = ECommentBoxMode::GroupMovement;
	int32 CommentDepth = -1;

	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetTooltipText() const override;
	virtual bool GetCanRenameNode() const override { return true; }
	virtual void OnRenameNode(const FString& NewName) override;
	void SetBounds(int32 X, int32 Y, int32 Width, int32 Height);

	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

	/** The nodes the comment holds, as last set by whoever arranged them; not saved or undone. */
	const TSet<UObject*>& GetNodesUnderComment() const { return NodesUnderComment; }
	void ClearNodesUnderComment() { NodesUnderComment.Empty(); }
	void AddNodeUnderComment(UObject* Object)
	{
		if (Object != nullptr && Object != this)
		{
			NodesUnderComment.Add(Object);
		}
	}

private:
	TSet<UObject*> NodesUnderComment;
};
