/*
 * Registers the comment node's class, its box-mode enum and its saved fields, and gives the node
 * its default size, titles, tooltip, rename handling and bounds. NodeComment is the one text
 * behind the node title, the tooltip and renaming.
 */
#include "EdGraphNode_Comment.h"

#include "EdGraph/EdGraph.h"
#include "UObject/GarbageCollection.h"

IMPLEMENT_ENUM(ECommentBoxMode, TEXT("/Script/Engine"), UEnum::ECppForm::EnumClass, {{TEXT("GroupMovement"), 0}, {TEXT("NoGroupMovement"), 1}})

// The engine declares the comment node in its editor module; pasted engine text names it there.
IMPLEMENT_CLASS(UEdGraphNode_Comment, TEXT("/Script/UnrealEd"), CLASS_None)
void UEdGraphNode_Comment::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	UEdGraphNode_Comment* This = (UEdGraphNode_Comment*)InThis;
	// NodesUnderComment is not among the fields registered below, so this is the only place the
	// collector learns of those nodes.
	Collector.AddReferencedObjects(This->NodesUnderComment, This);
	Super::AddReferencedObjects(InThis, Collector);
}

void UEdGraphNode_Comment::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("CommentColor"), &UEdGraphNode_Comment::CommentColor);
	R.Property(TEXT("FontSize"), &UEdGraphNode_Comment::FontSize);
	R.Property(TEXT("bCommentBubbleVisible_InDetailsPanel"), &UEdGraphNode_Comment::bCommentBubbleVisible_InDetailsPanel);
	R.Property(TEXT("bColorCommentBubble"), &UEdGraphNode_Comment::bColorCommentBubble);
	R.Property(TEXT("MoveMode"), &UEdGraphNode_Comment::MoveMode);
	R.Property(TEXT("CommentDepth"), &UEdGraphNode_Comment::CommentDepth);
}

UEdGraphNode_Comment::UEdGraphNode_Comment()
{
	// A new comment box is 400 by 100 until SetBounds or the size fields change it.
	NodeWidth = 400;
	NodeHeight = 100;
	bCanRenameNode = true;
	NodeComment = TEXT("Comment");
}

FText UEdGraphNode_Comment::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	if (TitleType == ENodeTitleType::MenuTitle)
	{
		return FText::FromString(TEXT("Add Comment..."));
	}
	if (TitleType == ENodeTitleType::ListView)
	{
		return FText::FromString(TEXT("Comment"));
	}
	// Every other title type shows the comment text itself.
	return FText::FromString(NodeComment);
}

FText UEdGraphNode_Comment::GetTooltipText() const
{
	return FText::FromString(NodeComment);
}

void UEdGraphNode_Comment::OnRenameNode(const FString& NewName)
{
	NodeComment = NewName;
}

// Values are stored as given, with no clamping of zero or negative sizes.
void UEdGraphNode_Comment::SetBounds(int32 X, int32 Y, int32 Width, int32 Height)
{
	NodePosX = X;
	NodePosY = Y;
	NodeWidth = Width;
	NodeHeight = Height;
}
