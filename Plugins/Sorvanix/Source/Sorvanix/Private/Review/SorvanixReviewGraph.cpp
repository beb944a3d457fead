#include "Review/SorvanixReviewGraph.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphSchema.h"
#include "EdGraph/EdGraphText.h"
#include "EdGraphUtilities.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimationAsset.h"
#include "Engine/Blueprint.h"
#include "Materials/MaterialFunction.h"
#include "Materials/MaterialInterface.h"
#include "Misc/SecureHash.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/ObjectText.h"
#include "UObject/Package.h"
#include "WidgetBlueprint.h"

namespace
{
	/** Every value in the form that reads back the same bits: a digest never depends on how a number was rounded. */
	FObjectTextExportOptions DigestOptions(bool bWithInnerObjects)
	{
		FObjectTextExportOptions Options;
		Options.bIncludeInnerObjects = bWithInnerObjects;
		Options.bRoundTripNumbers = true;
		Options.LineTerminator = TEXT("\n");
		return Options;
	}

	FString DigestOfText(const FString& Text)
	{
		return FSHA256::HashBuffer(*Text, uint64(Text.Len()) * sizeof(TCHAR)).ToString();
	}

	/**
	 * A digest of a Blueprint's own text that its name and place leave alone: its graphs and members
	 * name its package and class, so a rename or move would make every untouched graph look changed.
	 */
	FString DigestOfOwnText(const UBlueprint& Blueprint, FString Text)
	{
		Text.ReplaceInline(*Blueprint.GetPackage()->GetName(), TEXT("{package}"), ESearchCase::CaseSensitive);
		Text.ReplaceInline(*Blueprint.GetName(), TEXT("{name}"), ESearchCase::CaseSensitive);
		return DigestOfText(Text);
	}

	/** The object's text and its inner objects' but its graphs' (and theirs); its own lines naming graphs are left out too. */
	void ExportWithoutGraphs(const UObject& Object, FString& Out)
	{
		FString Own;
		ObjectText::ExportObject(&Object, Own, DigestOptions(false));
		TArray<FString> Lines;
		Own.ParseIntoArrayLines(Lines);
		for (const FString& Line : Lines)
		{
			const FString Trimmed = Line.TrimStart();
			const bool bNamesGraphs = Trimmed.StartsWith(TEXT("UbergraphPages="), ESearchCase::CaseSensitive) || Trimmed.StartsWith(TEXT("FunctionGraphs="), ESearchCase::CaseSensitive)
				|| Trimmed.StartsWith(TEXT("MacroGraphs="), ESearchCase::CaseSensitive) || Trimmed.StartsWith(TEXT("DelegateSignatureGraphs="), ESearchCase::CaseSensitive);
			if (!bNamesGraphs)
			{
				Out += Line + TEXT("\n");
			}
		}
		TArray<UObject*> Inner;
		GetObjectsWithOuter(&Object, Inner, false);
		for (const UObject* Each : Inner)
		{
			if (Each && !Each->IsA<UEdGraph>())
			{
				ExportWithoutGraphs(*Each, Out);
			}
		}
	}
}

TArray<FAdditionalBlueprintDiff*> SorvanixReviewGraph::PartsOf(FDiffSession& Session)
{
	TArray<FAdditionalBlueprintDiff*> Parts = {&Session};
	for (TPair<FString, FAdditionalBlueprintDiff>& Entry : Session.AdditionalBlueprints)
	{
		Parts.Add(&Entry.Value);
	}
	return Parts;
}

TArray<const FAdditionalBlueprintDiff*> SorvanixReviewGraph::PartsOf(const FDiffSession& Session)
{
	TArray<const FAdditionalBlueprintDiff*> Parts = {&Session};
	for (const TPair<FString, FAdditionalBlueprintDiff>& Entry : Session.AdditionalBlueprints)
	{
		Parts.Add(&Entry.Value);
	}
	return Parts;
}

const TCHAR* const SorvanixReviewGraph::ReviewMarker = TEXT("Added by Sorvan");

bool SorvanixReviewGraph::IsSameBlueprint(const FString& A, const FString& B)
{
	if (A.Equals(B, ESearchCase::IgnoreCase))
	{
		return true;
	}
	if (A.IsEmpty() || B.IsEmpty())
	{
		return false;
	}
	const UBlueprint* Resolved = SorvanixUtils::FindBlueprint(A);
	return Resolved != nullptr && Resolved == SorvanixUtils::FindBlueprint(B);
}

FString SorvanixReviewGraph::PackageNameOf(const FString& BlueprintPath)
{
	const UBlueprint* Blueprint = BlueprintPath.IsEmpty() ? nullptr : SorvanixUtils::FindBlueprint(BlueprintPath);
	return Blueprint ? Blueprint->GetPackage()->GetName() : BlueprintPath;
}

FNodeSnapshot SorvanixReviewGraph::SnapshotNode(const UEdGraphNode& Node)
{
	FNodeSnapshot Snapshot;
	Snapshot.NodeName = Node.GetName();
	Snapshot.NodeGuid = Node.NodeGuid;
	for (const UEdGraphPin* Pin : Node.Pins)
	{
		if (Pin == nullptr || Pin->Direction != EGPD_Input)
		{
			continue;
		}
		FPinSnapshot Kept{Pin->PinName.ToString(), Pin->DefaultValue, ReadPinDefault(*Pin, EPinDefaultForm::Object), ReadPinDefault(*Pin, EPinDefaultForm::Text)};
		if (!Kept.DefaultValue.IsEmpty() || !Kept.DefaultObject.IsEmpty() || !Kept.DefaultText.IsEmpty())
		{
			Snapshot.Pins.Add(MoveTemp(Kept));
		}
	}
	return Snapshot;
}

FNodeSnapshot SorvanixReviewGraph::RecordNode(const UEdGraphNode& Node)
{
	FNodeSnapshot Record = SnapshotNode(Node);
	TSet<UObject*> One = {const_cast<UEdGraphNode*>(&Node)};
	FString Text;
	FEdGraphUtilities::ExportNodesToText(One, Text);
	Record.SetExportText(Text);
	return Record;
}

void SorvanixReviewGraph::RecordGraphNodes(FAdditionalBlueprintDiff& Part, const UEdGraph& Graph)
{
	Part.bGraphRecorded = true;
	Part.GraphNodeGuids.Reset(Graph.Nodes.Num());
	for (const UEdGraphNode* Node : Graph.Nodes)
	{
		if (Node)
		{
			Part.GraphNodeGuids.Add(Node->NodeGuid);
		}
	}
	Part.GraphNodeSet.Reset();
	Part.GraphNodeSet.Append(Part.GraphNodeGuids);
}

void SorvanixReviewGraph::AddNodeRecord(FAdditionalBlueprintDiff& Part, FNodeSnapshot&& Record, const UEdGraphNode* Node, TArray<FLinkSnapshot>& OutLinks)
{
	OutLinks.Reset();
	if (Part.RecordedGuids.Contains(Record.NodeGuid))
	{
		return;
	}
	if (Node)
	{
		CollectLinksOf(*Node, OutLinks);
		OutLinks.RemoveAll([&Part](const FLinkSnapshot& Link) { return !IsBaselineNode(Part, Link.FromGuid) || !IsBaselineNode(Part, Link.ToGuid); });
		Part.BaselineLinks.Append(OutLinks);
	}
	Part.RecordedGuids.Add(Record.NodeGuid);
	Part.Baseline.Add(MoveTemp(Record));
}

void SorvanixReviewGraph::ReindexBaseline(FAdditionalBlueprintDiff& Part)
{
	Part.GraphNodeSet.Reset();
	Part.GraphNodeSet.Append(Part.GraphNodeGuids);
	Part.RecordedGuids.Reset();
	for (const FNodeSnapshot& Record : Part.Baseline)
	{
		Part.RecordedGuids.Add(Record.NodeGuid);
	}
}

bool SorvanixReviewGraph::IsBaselineNode(const FAdditionalBlueprintDiff& Part, const FGuid& Guid)
{
	return !Part.bGraphRecorded || Part.GraphNodeSet.Contains(Guid);
}

void SorvanixReviewGraph::ReleaseBaseline(FAdditionalBlueprintDiff& Part)
{
	Part.bHasBaseline = false;
	Part.bGraphRecorded = false;
	Part.Baseline.Empty();
	Part.BaselineLinks.Empty();
	Part.GraphNodeGuids.Empty();
	Part.GraphNodeSet.Empty();
	Part.RecordedGuids.Empty();
	Part.WatchedGraph.Reset();
}

void SorvanixReviewGraph::CollectLinksOf(const UEdGraphNode& Node, TArray<FLinkSnapshot>& OutLinks)
{
	for (const UEdGraphPin* Pin : Node.Pins)
	{
		for (const UEdGraphPin* Linked : Pin ? Pin->LinkedTo : TArray<UEdGraphPin*>())
		{
			const UEdGraphNode* Other = Linked ? Linked->GetOwningNodeUnchecked() : nullptr;
			if (Other == nullptr)
			{
				continue;
			}
			const bool bOut = Pin->Direction == EGPD_Output;
			const UEdGraphPin* From = bOut ? Pin : Linked;
			const UEdGraphPin* To = bOut ? Linked : Pin;
			const UEdGraphNode* FromNode = bOut ? &Node : Other;
			const UEdGraphNode* ToNode = bOut ? Other : &Node;
			OutLinks.Add({FromNode->GetName(), From->PinName.ToString(), ToNode->GetName(), To->PinName.ToString(), FromNode->NodeGuid, ToNode->NodeGuid});
		}
	}
}

FString SorvanixReviewGraph::WithoutNodeBlocks(const FString& T3D, const TSet<FString>& Guids)
{
	TArray<FString> Lines;
	T3D.ParseIntoArrayLines(Lines, false);
	FString Kept;
	FString Block;
	FString BlockGuid;
	int32 Depth = 0;
	for (const FString& Line : Lines)
	{
		const FString Trimmed = Line.TrimStartAndEnd();
		Depth += Trimmed.StartsWith(TEXT("Begin Object"), ESearchCase::IgnoreCase) ? 1 : 0;
		if (Depth == 1 && Trimmed.StartsWith(TEXT("NodeGuid="), ESearchCase::IgnoreCase))
		{
			BlockGuid = Trimmed.Mid(9).ToUpper();
		}
		Block += Line + TEXT("\n");
		Depth -= Trimmed.StartsWith(TEXT("End Object"), ESearchCase::IgnoreCase) ? 1 : 0;
		if (Depth <= 0)
		{
			if (!Guids.Contains(BlockGuid))
			{
				Kept += Block;
			}
			Block.Reset();
			BlockGuid.Reset();
			Depth = 0;
		}
	}
	return Kept.TrimStartAndEnd().IsEmpty() ? FString() : Kept;
}

TSet<FString> SorvanixReviewGraph::NodeGuidTexts(const UEdGraph& Graph)
{
	TSet<FString> Guids;
	for (const UEdGraphNode* Node : Graph.Nodes)
	{
		if (Node)
		{
			Guids.Add(Node->NodeGuid.ToString(EGuidFormats::Digits));
		}
	}
	return Guids;
}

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

namespace
{
	/** Every link of the pin, from its output end to its input end. */
	void CollectLinksOfPin(const UEdGraphPin& Pin, TArray<FLinkSnapshot>& OutLinks)
	{
		for (const UEdGraphPin* Linked : Pin.LinkedTo)
		{
			const UEdGraphNode* Other = Linked ? Linked->GetOwningNodeUnchecked() : nullptr;
			if (Other == nullptr)
			{
				continue;
			}
			const bool bOut = Pin.Direction == EGPD_Output;
			const UEdGraphPin* From = bOut ? &Pin : Linked;
			const UEdGraphPin* To = bOut ? Linked : &Pin;
			OutLinks.Add({From->GetOwningNode()->GetName(), From->PinName.ToString(), To->GetOwningNode()->GetName(), To->PinName.ToString(),
				From->GetOwningNode()->NodeGuid, To->GetOwningNode()->NodeGuid});
		}
	}

	/** The links the schema's answer breaks to make a link from A to B: those of a pin that takes one link. */
	TArray<FLinkSnapshot> LinksReplacedBy(const FPinConnectionResponse& Response, const UEdGraphPin& A, const UEdGraphPin& B)
	{
		TArray<FLinkSnapshot> Replaced;
		if (Response.Response == CONNECT_RESPONSE_BREAK_OTHERS_A || Response.Response == CONNECT_RESPONSE_BREAK_OTHERS_AB)
		{
			CollectLinksOfPin(A, Replaced);
		}
		if (Response.Response == CONNECT_RESPONSE_BREAK_OTHERS_B || Response.Response == CONNECT_RESPONSE_BREAK_OTHERS_AB)
		{
			CollectLinksOfPin(B, Replaced);
		}
		return Replaced;
	}

	/** Records for undo every node at the other end of a link the schema is about to break. */
	void ModifyEndsOf(const UEdGraph& Graph, const TArray<FLinkSnapshot>& Links)
	{
		for (const FLinkSnapshot& Link : Links)
		{
			for (const FString& Name : {Link.FromNode, Link.ToNode})
			{
				if (UEdGraphNode* Node = Graph.FindNodeByName(Name))
				{
					Node->Modify();
				}
			}
		}
	}
}

bool SorvanixReviewGraph::SetLink(const UEdGraph& Graph, const FLinkSnapshot& Link, bool bLinked, TArray<FLinkSnapshot>& OutReplaced, FString& OutRefusal)
{
	UEdGraphPin* From = FindPin(Graph, Link.FromNode, Link.FromPin);
	UEdGraphPin* To = FindPin(Graph, Link.ToNode, Link.ToPin);
	if (From == nullptr || To == nullptr)
	{
		OutRefusal = TEXT("a pin is gone");
		return false;
	}
	From->GetOwningNode()->Modify();
	To->GetOwningNode()->Modify();
	const bool bIsLinked = From->LinkedTo.Contains(To);
	if (!bLinked && bIsLinked)
	{
		From->BreakLinkTo(To);
	}
	if (!bLinked || bIsLinked)
	{
		return true;
	}
	// Made as the user would draw it: a pin that takes one link (an exec output, a data input) gives up the one it has.
	const UEdGraphSchema* Schema = Graph.GetSchema();
	const FPinConnectionResponse Response = Schema ? Schema->CanCreateConnection(From, To) : FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("the graph has no schema"));
	if (Response.IsFatal())
	{
		OutRefusal = Response.Message.ToString();
		return false;
	}
	const TArray<FLinkSnapshot> Replaced = LinksReplacedBy(Response, *From, *To);
	ModifyEndsOf(Graph, Replaced);
	if (!Schema->TryCreateConnection(From, To))
	{
		OutRefusal = Response.Message.ToString();
		return false;
	}
	OutReplaced.Append(Replaced);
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

bool SorvanixReviewGraph::GraphAgreesWithStep(const UEdGraph& Graph, const FAdditionalBlueprintDiff& Part)
{
	TSet<FGuid> InGraph;
	for (const UEdGraphNode* Node : Graph.Nodes)
	{
		if (Node)
		{
			InGraph.Add(Node->NodeGuid);
		}
	}
	for (const FGuid& Guid : Part.StepPresent)
	{
		if (!InGraph.Contains(Guid))
		{
			return false;
		}
	}
	for (const FGuid& Guid : Part.StepAbsent)
	{
		if (InGraph.Contains(Guid))
		{
			return false;
		}
	}
	for (const FPinModification& Value : Part.StepPins)
	{
		const UEdGraphPin* Pin = FindPin(Graph, Value.Node, Value.Pin);
		if (Pin && !ReadPinDefault(*Pin, Value.Form).Equals(Value.New, ESearchCase::CaseSensitive))
		{
			return false;
		}
	}
	return true;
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

TMap<FString, FString> SorvanixReviewGraph::DigestOtherGraphs(const UBlueprint& Blueprint, const UEdGraph* Reviewed)
{
	TArray<UEdGraph*> Graphs;
	Blueprint.GetAllGraphs(Graphs);
	TMap<FString, FString> Digests;
	for (const UEdGraph* Graph : Graphs)
	{
		if (Graph && Graph != Reviewed)
		{
			FString Text;
			ObjectText::ExportObject(Graph, Text, DigestOptions(true));
			Digests.Add(Graph->GetPathName(&Blueprint), DigestOfOwnText(Blueprint, MoveTemp(Text)));
		}
	}
	return Digests;
}

FString SorvanixReviewGraph::DigestOfMembers(const UBlueprint& Blueprint)
{
	FString Text;
	ExportWithoutGraphs(Blueprint, Text);
	if (Blueprint.GeneratedClass)
	{
		// The class itself is rebuilt by every compile; its component templates and defaults are the user's.
		TArray<UObject*> Templates;
		GetObjectsWithOuter(Blueprint.GeneratedClass, Templates, false);
		for (const UObject* Template : Templates)
		{
			if (Template)
			{
				ObjectText::ExportObject(Template, Text, DigestOptions(true));
			}
		}
		if (const UObject* Defaults = Blueprint.GeneratedClass->GetDefaultObject(false))
		{
			ObjectText::ExportProperties(Defaults, Text, DigestOptions(false));
		}
	}
	return DigestOfOwnText(Blueprint, MoveTemp(Text));
}

FString SorvanixReviewGraph::DigestOfPackage(const UPackage& Package)
{
	TArray<UObject*> Objects;
	Package.GetTopLevelObjects(Objects);
	FString Text;
	for (const UObject* Object : Objects)
	{
		if (Object && !Object->IsA<UClass>())
		{
			ObjectText::ExportObject(Object, Text, DigestOptions(true));
		}
	}
	return DigestOfText(Text);
}

FString SorvanixReviewGraph::DescribeAssetKind(const UPackage& Package)
{
	TArray<UObject*> Objects;
	Package.GetTopLevelObjects(Objects);
	for (const UObject* Object : Objects)
	{
		if (Object == nullptr || Object->IsA<UClass>())
		{
			continue;
		}
		if (Object->IsA<UWidgetBlueprint>())
		{
			return TEXT("Widget Blueprint");
		}
		if (Object->IsA<UAnimBlueprint>())
		{
			return TEXT("Animation Blueprint");
		}
		if (Object->IsA<UBlueprint>())
		{
			return TEXT("Blueprint");
		}
		if (Object->IsA<UMaterialInterface>() || Object->IsA<UMaterialFunction>())
		{
			return TEXT("material");
		}
		if (Object->IsA<UAnimationAsset>())
		{
			return TEXT("animation asset");
		}
	}
	return TEXT("asset");
}
