#include "Review/SorvanixReviewGraph.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphText.h"
#include "Engine/Blueprint.h"
#include "Shell/SorvanixUtils.h"

const TCHAR* const SorvanixReviewGraph::ReviewMarker = TEXT("Added by Sorvan");

UEdGraph* SorvanixReviewGraph::FindGraph(const FString& BlueprintPath, const FString& GraphName, UBlueprint*& OutBlueprint)
{
	OutBlueprint = BlueprintPath.IsEmpty() ? nullptr : SorvanixUtils::FindBlueprint(BlueprintPath);
	UEdGraph* Graph = OutBlueprint ? SorvanixUtils::FindGraph(OutBlueprint, GraphName) : nullptr;
	if (Graph == nullptr)
	{
		OutBlueprint = nullptr;
	}
	return Graph;
}

void SorvanixReviewGraph::CollectBaselineLinks(const UEdGraph& Graph, const TArray<FNodeSnapshot>& Baseline, TArray<FLinkSnapshot>& OutLinks)
{
	OutLinks.Reset();
	TSet<FGuid> BaselineGuids;
	for (const FNodeSnapshot& Snapshot : Baseline)
	{
		BaselineGuids.Add(Snapshot.NodeGuid);
	}
	for (const UEdGraphNode* Node : Graph.Nodes)
	{
		if (Node == nullptr || !BaselineGuids.Contains(Node->NodeGuid))
		{
			continue;
		}
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin == nullptr || Pin->Direction != EGPD_Output)
			{
				continue;
			}
			for (const UEdGraphPin* Linked : Pin->LinkedTo)
			{
				const UEdGraphNode* Other = Linked ? Linked->GetOwningNodeUnchecked() : nullptr;
				if (Other && BaselineGuids.Contains(Other->NodeGuid))
				{
					OutLinks.Add({Node->GetName(), Pin->PinName.ToString(), Other->GetName(), Linked->PinName.ToString(), Node->NodeGuid, Other->NodeGuid});
				}
			}
		}
	}
}

FString SorvanixReviewGraph::LinkKey(const FLinkSnapshot& Link)
{
	return FString::Printf(TEXT("%s.%s>%s.%s"), *Link.FromNode, *Link.FromPin, *Link.ToNode, *Link.ToPin).ToLower();
}

UEdGraphPin* SorvanixReviewGraph::FindPin(const UEdGraph& Graph, const FString& Node, const FString& Pin)
{
	const UEdGraphNode* Found = Graph.FindNodeByName(Node);
	if (Found == nullptr)
	{
		return nullptr;
	}
	for (UEdGraphPin* Candidate : Found->Pins)
	{
		if (Candidate && Candidate->PinName.ToString().Equals(Pin, ESearchCase::IgnoreCase))
		{
			return Candidate;
		}
	}
	return nullptr;
}

bool SorvanixReviewGraph::SetLink(const UEdGraph& Graph, const FLinkSnapshot& Link, bool bLinked)
{
	UEdGraphPin* From = FindPin(Graph, Link.FromNode, Link.FromPin);
	UEdGraphPin* To = FindPin(Graph, Link.ToNode, Link.ToPin);
	if (From == nullptr || To == nullptr)
	{
		return false;
	}
	From->GetOwningNode()->Modify();
	To->GetOwningNode()->Modify();
	const bool bIsLinked = From->LinkedTo.Contains(To);
	if (bLinked && !bIsLinked)
	{
		From->MakeLinkTo(To);
	}
	else if (!bLinked && bIsLinked)
	{
		From->BreakLinkTo(To);
	}
	return true;
}

FString SorvanixReviewGraph::ReadPinDefault(const UEdGraphPin& Pin, EPinDefaultForm Form)
{
	switch (Form)
	{
	case EPinDefaultForm::Object:
		return Pin.DefaultObject ? EdGraphText::ExportObjectPath(Pin.DefaultObject) : FString();
	case EPinDefaultForm::Text:
		return Pin.DefaultTextValue.IsEmpty() ? FString() : EdGraphText::ExportTextValue(Pin.DefaultTextValue);
	default:
		return Pin.DefaultValue;
	}
}

void SorvanixReviewGraph::WritePinDefault(UEdGraphPin& Pin, EPinDefaultForm Form, const FString& Text)
{
	switch (Form)
	{
	case EPinDefaultForm::Object:
		Pin.DefaultObject = Text.IsEmpty() ? nullptr : EdGraphText::ResolveObjectPath(Text);
		break;
	case EPinDefaultForm::Text:
		Pin.DefaultTextValue = FText::GetEmpty();
		if (!Text.IsEmpty())
		{
			EdGraphText::ImportTextValue(*Text, Pin.DefaultTextValue);
		}
		break;
	default:
		Pin.DefaultValue = Text;
		break;
	}
}

int32 SorvanixReviewGraph::SetPinDefaults(const UEdGraph& Graph, const TArray<FPinModification>& Changes, bool bToOld)
{
	int32 Missing = 0;
	for (const FPinModification& Change : Changes)
	{
		UEdGraphPin* Pin = FindPin(Graph, Change.Node, Change.Pin);
		if (Pin == nullptr)
		{
			++Missing;
			continue;
		}
		Pin->GetOwningNode()->Modify();
		WritePinDefault(*Pin, Change.Form, bToOld ? Change.Old : Change.New);
	}
	return Missing;
}

void SorvanixReviewGraph::MarkAddedNode(UEdGraphNode& Node)
{
	// A comment of the user's or the agent's own is worth more than the marker.
	if (!Node.NodeComment.IsEmpty())
	{
		return;
	}
	Node.NodeComment = ReviewMarker;
	Node.bCommentBubblePinned = true;
	Node.bCommentBubbleVisible = true;
}

void SorvanixReviewGraph::ClearMarkers(UEdGraph& Graph)
{
	for (UEdGraphNode* Node : Graph.Nodes)
	{
		if (Node && Node->NodeComment.Equals(ReviewMarker, ESearchCase::IgnoreCase))
		{
			Node->NodeComment.Reset();
			Node->bCommentBubblePinned = false;
			Node->bCommentBubbleVisible = false;
		}
	}
}
