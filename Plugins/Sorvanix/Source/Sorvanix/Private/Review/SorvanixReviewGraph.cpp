#include "Review/SorvanixReviewGraph.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphSchema.h"
#include "EdGraph/EdGraphText.h"
#include "EdGraphUtilities.h"
#include "K2Node_BaseMCDelegate.h"
#include "K2Node_CallFunction.h"
#include "K2Node_EditablePinBase.h"
#include "K2Node_MacroInstance.h"
#include "K2Node_Variable.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimationAsset.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Materials/MaterialFunction.h"
#include "Materials/MaterialInterface.h"
#include "Misc/SecureHash.h"
#include "Templates/Function.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/ObjectText.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"
#include "UObject/SavePackageBatch.h"
#include "WidgetBlueprint.h"

int32 SorvanixReviewGraph::QuotedEnd(const FString& Text, int32 Open)
{
	int32 At = Open + 1;
	while (At < Text.Len() && Text[At] != TEXT('"'))
	{
		At += Text[At] == TEXT('\\') ? 2 : 1;
	}
	return FMath::Min(At, Text.Len());
}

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

	/** The lines of an object's own text (no Begin and End lines, no inner objects' lines), trimmed. */
	TArray<FString> OwnLines(const UObject& Object)
	{
		FString Text;
		ObjectText::ExportObject(&Object, Text, DigestOptions(false));
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines);
		TArray<FString> Own;
		for (const FString& Line : Lines)
		{
			const FString Trimmed = Line.TrimStartAndEnd();
			if (!Trimmed.StartsWith(TEXT("Begin Object"), ESearchCase::IgnoreCase) && !Trimmed.StartsWith(TEXT("End Object"), ESearchCase::IgnoreCase) && !Trimmed.IsEmpty())
			{
				Own.Add(Trimmed);
			}
		}
		return Own;
	}

	/** The elements of a list value "(A,B,...)" at its top level, quoted strings and nested parentheses kept whole. */
	TArray<FString> SplitListValue(const FString& Value)
	{
		TArray<FString> Elements;
		FString Current;
		int32 Depth = 0;
		for (int32 Index = 0; Index < Value.Len(); ++Index)
		{
			const TCHAR Char = Value[Index];
			if (Char == TEXT('"'))
			{
				const int32 End = SorvanixReviewGraph::QuotedEnd(Value, Index);
				Current.Append(*Value + Index, FMath::Min(End + 1, Value.Len()) - Index);
				Index = End;
				continue;
			}
			Depth += Char == TEXT('(') ? 1 : Char == TEXT(')') ? -1 : 0;
			const bool bSeparator = (Depth == 0 && Char == TEXT(')')) || (Depth == 1 && (Char == TEXT('(') || Char == TEXT(',')));
			if (!bSeparator)
			{
				Current.AppendChar(Char);
			}
			else if (!Current.IsEmpty())
			{
				Elements.Add(MoveTemp(Current));
				Current.Reset();
			}
		}
		return Elements;
	}

	/** The value of Key="..." (or Key=...) inside a record's text; empty when it has none. */
	FString FieldOf(const FString& Record, const TCHAR* Key)
	{
		const FString Marker = FString(Key) + TEXT("=");
		const int32 At = Record.Find(Marker, ESearchCase::CaseSensitive);
		if (At == INDEX_NONE)
		{
			return FString();
		}
		FString Rest = Record.Mid(At + Marker.Len());
		if (Rest.StartsWith(TEXT("\""), ESearchCase::CaseSensitive))
		{
			return Rest.Mid(1, SorvanixReviewGraph::QuotedEnd(Rest, 0) - 1);
		}
		int32 End = INDEX_NONE;
		return Rest.FindChar(TEXT(','), End) ? Rest.Left(End) : Rest;
	}

	/** How the page names an inner object of a Blueprint: a component, a widget, a timeline, or its class and name. */
	FString NameOfMember(const UObject& Object, const TArray<FString>& Lines)
	{
		const FString Class = Object.GetClass()->GetName();
		if (Class.Equals(TEXT("SCS_Node"), ESearchCase::CaseSensitive))
		{
			for (const FString& Line : Lines)
			{
				if (Line.StartsWith(TEXT("InternalVariableName="), ESearchCase::CaseSensitive))
				{
					return TEXT("component ") + Line.Mid(21).TrimQuotes();
				}
			}
			return TEXT("component ") + Object.GetName();
		}
		if (Class.Equals(TEXT("TimelineTemplate"), ESearchCase::CaseSensitive))
		{
			return TEXT("timeline ") + Object.GetName();
		}
		const UObject* Outer = Object.GetOuter();
		if (Class.Equals(TEXT("WidgetTree"), ESearchCase::CaseSensitive) || (Outer && Outer->GetClass()->GetName().Equals(TEXT("WidgetTree"), ESearchCase::CaseSensitive)))
		{
			return TEXT("widget ") + Object.GetName();
		}
		return Class + TEXT(" ") + Object.GetName();
	}

	/**
	 * Adds the Blueprint's own lines (each variable by its name, each other line by its key, the lines
	 * naming graphs left out) and each inner object but its graphs (by how the page names it).
	 */
	void AddMemberTexts(const UObject& Object, bool bBlueprint, TMap<FString, FString>& Out)
	{
		const TArray<FString> Lines = OwnLines(Object);
		const FString Name = bBlueprint ? FString() : NameOfMember(Object, Lines);
		for (const FString& Line : Lines)
		{
			const int32 Equals = Line.Find(TEXT("="), ESearchCase::CaseSensitive);
			const FString Key = Equals == INDEX_NONE ? Line : Line.Left(Equals);
			if (!bBlueprint)
			{
				Out.FindOrAdd(Name) += Line + TEXT("\n");
			}
			else if (Key.Equals(TEXT("NewVariables"), ESearchCase::CaseSensitive))
			{
				for (const FString& Variable : SplitListValue(Line.Mid(Equals + 1)))
				{
					Out.Add(TEXT("variable ") + FieldOf(Variable, TEXT("VarName")), Variable);
				}
			}
			else if (!Key.Equals(TEXT("UbergraphPages")) && !Key.Equals(TEXT("FunctionGraphs")) && !Key.Equals(TEXT("MacroGraphs")) && !Key.Equals(TEXT("DelegateSignatureGraphs")))
			{
				Out.FindOrAdd(TEXT("setting ") + Key) += Line;
			}
		}
		TArray<UObject*> Inner;
		GetObjectsWithOuter(&Object, Inner, false);
		for (const UObject* Each : Inner)
		{
			if (Each && !Each->IsA<UEdGraph>())
			{
				AddMemberTexts(*Each, false, Out);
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

bool SorvanixReviewGraph::ReviewsBlueprint(const FDiffSession& Session, const UBlueprint& Blueprint)
{
	return PartsOf(Session).ContainsByPredicate([&Blueprint](const FAdditionalBlueprintDiff* Part)
	{
		return !Part->Blueprint.IsEmpty() && SorvanixUtils::FindBlueprint(Part->Blueprint) == &Blueprint;
	});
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

const TCHAR* const SorvanixReviewGraph::SiblingSeparator = TEXT("|");

namespace
{
	/** A node whose marker a save or an export took out while it wrote the node's text, with its bubble as it was. */
	struct FMarkerOut
	{
		TWeakObjectPtr<UEdGraphNode> Node;
		TWeakObjectPtr<UPackage> Package;
		bool bPinned = false;
		bool bVisible = false;
	};

	TArray<FMarkerOut>& MarkersOutForSave()
	{
		static TArray<FMarkerOut> Markers;
		return Markers;
	}

	bool HoldsMarker(const UEdGraphNode& Node)
	{
		return Node.NodeComment.Equals(SorvanixReviewGraph::ReviewMarker, ESearchCase::IgnoreCase);
	}

	/** Takes the marker out of a node that holds it (as if accepted: no comment, no bubble), into Out. */
	void TakeMarkerOut(UObject* Object, UPackage* Package, TArray<FMarkerOut>& Out)
	{
		UEdGraphNode* Node = Cast<UEdGraphNode>(Object);
		if (Node && HoldsMarker(*Node))
		{
			Out.Add({Node, Package, Node->bCommentBubblePinned, Node->bCommentBubbleVisible});
			Node->NodeComment.Reset();
			Node->bCommentBubblePinned = false;
			Node->bCommentBubbleVisible = false;
		}
	}

	void PutMarkerBack(const FMarkerOut& Out)
	{
		if (UEdGraphNode* Node = Out.Node.Get())
		{
			Node->NodeComment = SorvanixReviewGraph::ReviewMarker;
			Node->bCommentBubblePinned = Out.bPinned;
			Node->bCommentBubbleVisible = Out.bVisible;
		}
	}

	/** While it lives, the nodes it took the marker out of write none of it; they show it again after. */
	struct FMarkersOutWhileWriting
	{
		TArray<FMarkerOut> Out;
		void Take(UObject* Object) { TakeMarkerOut(Object, nullptr, Out); }
		~FMarkersOutWhileWriting()
		{
			for (const FMarkerOut& Each : Out)
			{
				PutMarkerBack(Each);
			}
		}
	};
}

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
	Record.SetExportText(ExportNode(Node));
	return Record;
}

void SorvanixReviewGraph::ExportNodes(const TSet<UObject*>& Nodes, FString& OutText)
{
	// The clipboard's form, but every number as reading it back gives the same bits: what the review
	// keeps of a node, it gives back exactly.
	FObjectTextExportOptions Options;
	Options.bRoundTripNumbers = true;
	OutText.Reset();
	for (UObject* Object : Nodes)
	{
		if (Object && Object->IsA<UEdGraphNode>() && IsValid(Object))
		{
			// The marker is the page's, not the node's: what the review keeps of a node holds none.
			FMarkersOutWhileWriting Markers;
			Markers.Take(Object);
			ObjectText::ExportObject(Object, OutText, Options, 0);
		}
	}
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

bool SorvanixReviewGraph::HoldsSomethingToReapply(const FAdditionalBlueprintDiff& Part)
{
	return !Part.AddedNodesT3D.IsEmpty() || Part.PinModifications.Num() > 0 || Part.LinkModifications.Num() > 0 || Part.DeletedNodeNames.Num() > 0
		|| Part.PropertyModifications.Num() > 0 || Part.MemberChanges.Num() > 0;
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
	Part.RunAddedGuids.Empty();
	Part.RunDeletedGuids.Empty();
	Part.bChangedInCall = false;
	Part.bChangedOutside = false;
	Part.EditedOutside.Empty();
	Part.RunValues.Empty();
	Part.RunProperties.Empty();
	Part.MemberTexts.Empty();
	Part.bMembersRecorded = false;
	Part.MembersBeforeCall.Empty();
	Part.bMembersCallOpen = false;
}

namespace
{
	/** A line of a node's record that only places or shows the node: setting it leaves the pins as they are. */
	bool IsPresentationLine(const FString& Name)
	{
		static const TCHAR* const Names[] = {TEXT("NodePosX"), TEXT("NodePosY"), TEXT("NodeWidth"), TEXT("NodeHeight"), TEXT("NodeComment"),
			TEXT("bCommentBubblePinned"), TEXT("bCommentBubbleVisible"), TEXT("bCommentBubbleMakeVisible"), TEXT("EnabledState"), TEXT("bUserSetEnabledState"),
			TEXT("AdvancedPinDisplay")};
		for (const TCHAR* Each : Names)
		{
			if (Name.Equals(Each, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	/**
	 * A depth-one line of a node's text that is none of its own properties: its pins, its GUID, and
	 * what the node works out again from its links at every rebuild (a macro's resolved wildcard type).
	 */
	/**
	 * The user-defined pins of a function's entry or result node, a macro's tunnel or a custom event
	 * (its signature) are one line of the node's record under this key: their records, one a line.
	 */
	const TCHAR* const UserPinsKey = TEXT("UserDefinedPins");
	const TCHAR* const CustomPrefix = TEXT("CustomProperties ");

	const TCHAR* const UserPinIdTag = TEXT(" PinId=");

	/** The text of a field of a "Name (Key=Value,...)" record, as written; empty when it has none. */
	FString FieldOfRecord(const FString& Record, const TCHAR* Key)
	{
		const FString Wanted = FString(Key) + TEXT("=");
		int32 At = Record.Find(TEXT("(") + Wanted, ESearchCase::CaseSensitive);
		At = At == INDEX_NONE ? Record.Find(TEXT(",") + Wanted, ESearchCase::CaseSensitive) : At;
		if (At == INDEX_NONE)
		{
			return FString();
		}
		const int32 Start = At + 1 + Wanted.Len();
		int32 End = Start;
		for (; End < Record.Len() && Record[End] != TEXT(',') && Record[End] != TEXT(')'); ++End)
		{
			End = Record[End] == TEXT('"') ? SorvanixReviewGraph::QuotedEnd(Record, End) : End;
		}
		return Record.Mid(Start, End - Start);
	}

	/** The user pin lines of a record's value: each pin's record, and the id of the node's pin for it (empty when none). */
	TArray<TPair<FString, FString>> ReadUserPinLines(const FString& Records)
	{
		TArray<FString> Lines;
		Records.ParseIntoArrayLines(Lines);
		TArray<TPair<FString, FString>> Pins;
		for (const FString& Line : Lines)
		{
			const int32 Tag = Line.Find(UserPinIdTag, ESearchCase::CaseSensitive, ESearchDir::FromEnd);
			Pins.Add({Tag == INDEX_NONE ? Line : Line.Left(Tag), Tag == INDEX_NONE ? FString() : Line.Mid(Tag + FCString::Strlen(UserPinIdTag))});
		}
		return Pins;
	}

	bool IsUserPinRecord(const FString& Trimmed)
	{
		return Trimmed.StartsWith(TEXT("CustomProperties UserDefinedPin "), ESearchCase::IgnoreCase);
	}

	/** Gives the node the user pins the records describe, as a paste of them would. */
	bool SetUserPins(UEdGraphNode& Node, const FString& Records, FString& OutReason)
	{
		UK2Node_EditablePinBase* Editable = Cast<UK2Node_EditablePinBase>(&Node);
		if (Editable == nullptr)
		{
			OutReason = TEXT("the node has no user-defined pins");
			return false;
		}
		// Read by a node of the same class made for it, so the node's own reading of a paste is not left half-way.
		UK2Node_EditablePinBase* Reader = NewObject<UK2Node_EditablePinBase>(GetTransientPackage(), Node.GetClass());
		for (const TPair<FString, FString>& Pin : ReadUserPinLines(Records))
		{
			Reader->ImportCustomProperties(*Pin.Key, nullptr);
		}
		Editable->UserDefinedPins = Reader->UserDefinedPins;
		return true;
	}

	/** After the node's pins were made again for its user pins: each takes the id the record gives it. */
	void KeepUserPinIds(UEdGraphNode& Node, const FString& Records)
	{
		for (const TPair<FString, FString>& Each : ReadUserPinLines(Records))
		{
			FGuid Id;
			UEdGraphPin* Pin = Node.FindPin(FieldOfRecord(Each.Key, TEXT("PinName")).TrimQuotes());
			if (Pin && FGuid::Parse(Each.Value, Id) && !Node.Pins.ContainsByPredicate([&Id](const UEdGraphPin* Other) { return Other && Other->PinId == Id; }))
			{
				Pin->PinId = Id;
			}
		}
	}

	/** The node text's lines with its user pin records replaced by those of RecordText (one a line), before its other records. */
	FString WithUserPinRecords(TArray<FString> Lines, const FString& RecordText)
	{
		int32 Depth = 0;
		int32 Place = INDEX_NONE;
		FString Indent;
		for (int32 Index = 0; Index < Lines.Num(); ++Index)
		{
			const FString Trimmed = Lines[Index].TrimStartAndEnd();
			const FString LineIndent = Lines[Index].Left(Lines[Index].Len() - Lines[Index].TrimStart().Len());
			Depth += Trimmed.StartsWith(TEXT("Begin Object"), ESearchCase::IgnoreCase) ? 1 : 0;
			const bool bEnd = Trimmed.StartsWith(TEXT("End Object"), ESearchCase::IgnoreCase);
			if (Place == INDEX_NONE && Depth == 1 && (bEnd || Trimmed.StartsWith(TEXT("CustomProperties"), ESearchCase::IgnoreCase)))
			{
				Place = Index;
				Indent = bEnd ? LineIndent + TEXT("   ") : LineIndent;
			}
			if (!bEnd && Depth == 1 && IsUserPinRecord(Trimmed))
			{
				Lines.RemoveAt(Index--);
			}
			Depth -= bEnd ? 1 : 0;
		}
		const TArray<TPair<FString, FString>> Pins = ReadUserPinLines(RecordText);
		for (int32 Index = 0; Index < Pins.Num(); ++Index)
		{
			Lines.Insert(Indent + CustomPrefix + Pins[Index].Key, (Place == INDEX_NONE ? Lines.Num() : Place) + Index);
		}
		return FString::Join(Lines, TEXT("\n")) + TEXT("\n");
	}

	bool IsOwnPropertyLine(const FString& Trimmed)
	{
		return !Trimmed.IsEmpty() && !Trimmed.StartsWith(TEXT("CustomProperties"), ESearchCase::IgnoreCase) && !Trimmed.StartsWith(TEXT("NodeGuid="), ESearchCase::IgnoreCase)
			&& !Trimmed.StartsWith(TEXT("ResolvedWildcardType="), ESearchCase::CaseSensitive) && Trimmed.Contains(TEXT("="));
	}
}

namespace
{
	/**
	 * After a rebuild that gave a node its reference back: each pin the other reference had kept as an
	 * orphan (it held a value or links) takes its place again, with its id, value and links.
	 */
	void ReclaimOrphanedPins(UEdGraphNode& Node)
	{
		const TArray<UEdGraphPin*> Orphans = Node.Pins.FilterByPredicate([](const UEdGraphPin* Pin) { return Pin && Pin->bOrphanedPin; });
		for (UEdGraphPin* Orphan : Orphans)
		{
			UEdGraphPin** Live = Node.Pins.FindByPredicate([Orphan](const UEdGraphPin* Pin)
			{
				return Pin && !Pin->bOrphanedPin && Pin->Direction == Orphan->Direction && Pin->PinName == Orphan->PinName;
			});
			if (Live)
			{
				(*Live)->MovePersistentDataFromOldPin(*Orphan);
				Node.RemovePin(Orphan);
			}
		}
	}
}

TMap<FString, FString> SorvanixReviewGraph::ReadNodeProperties(const FString& NodeText)
{
	TMap<FString, FString> Properties;
	TArray<FString> UserPins;
	TMap<FString, FString> PinIds;
	TArray<FString> Lines;
	NodeText.ParseIntoArrayLines(Lines, false);
	int32 Depth = 0;
	for (const FString& Line : Lines)
	{
		const FString Trimmed = Line.TrimStartAndEnd();
		if (Trimmed.StartsWith(TEXT("Begin Object"), ESearchCase::IgnoreCase))
		{
			++Depth;
			continue;
		}
		if (Trimmed.StartsWith(TEXT("End Object"), ESearchCase::IgnoreCase))
		{
			--Depth;
			continue;
		}
		if (Depth == 1 && IsOwnPropertyLine(Trimmed))
		{
			const int32 Equals = Trimmed.Find(TEXT("="), ESearchCase::CaseSensitive);
			Properties.Add(Trimmed.Left(Equals).TrimEnd(), Trimmed.Mid(Equals + 1));
		}
		else if (Depth == 1 && IsUserPinRecord(Trimmed))
		{
			UserPins.Add(Trimmed.Mid(FCString::Strlen(CustomPrefix)));
		}
		else if (Depth == 1 && Trimmed.StartsWith(TEXT("CustomProperties Pin ("), ESearchCase::IgnoreCase))
		{
			PinIds.Add(FieldOfRecord(Trimmed, TEXT("PinName")).TrimQuotes(), FieldOfRecord(Trimmed, TEXT("PinId")));
		}
	}
	for (FString& Record : UserPins)
	{
		// With the id of the node's pin for it: a signature given back gives its pins their ids, so links by id find them.
		const FString* Id = PinIds.Find(FieldOfRecord(Record, TEXT("PinName")).TrimQuotes());
		Record += Id ? UserPinIdTag + *Id : FString();
	}
	if (UserPins.Num() > 0)
	{
		Properties.Add(UserPinsKey, FString::Join(UserPins, TEXT("\n")));
	}
	return Properties;
}

FString SorvanixReviewGraph::ExportNode(const UEdGraphNode& Node)
{
	FString Text;
	ExportNodes({const_cast<UEdGraphNode*>(&Node)}, Text);
	return Text;
}

FString SorvanixReviewGraph::WithNodeProperty(const FString& NodeText, const FString& Key, const FString& Value)
{
	TArray<FString> Lines;
	NodeText.ParseIntoArrayLines(Lines, false);
	if (Key.Equals(UserPinsKey, ESearchCase::IgnoreCase))
	{
		return WithUserPinRecords(MoveTemp(Lines), Value);
	}
	int32 Depth = 0;
	int32 Found = INDEX_NONE;
	int32 FirstPin = INDEX_NONE;
	int32 End = INDEX_NONE;
	FString Indent;
	for (int32 Index = 0; Index < Lines.Num(); ++Index)
	{
		const FString Trimmed = Lines[Index].TrimStartAndEnd();
		if (Trimmed.StartsWith(TEXT("Begin Object"), ESearchCase::IgnoreCase))
		{
			++Depth;
		}
		else if (Trimmed.StartsWith(TEXT("End Object"), ESearchCase::IgnoreCase))
		{
			End = --Depth == 0 && End == INDEX_NONE ? Index : End;
		}
		else if (Depth == 1 && IsOwnPropertyLine(Trimmed) && Trimmed.Left(Trimmed.Find(TEXT("="), ESearchCase::CaseSensitive)).TrimEnd().Equals(Key, ESearchCase::IgnoreCase))
		{
			Found = Index;
		}
		else if (Depth == 1 && FirstPin == INDEX_NONE && Trimmed.StartsWith(TEXT("CustomProperties"), ESearchCase::IgnoreCase))
		{
			FirstPin = Index;
			Indent = Lines[Index].Left(Lines[Index].Len() - Lines[Index].TrimStart().Len());
		}
	}
	const FString NewLine = Indent + Key + TEXT("=") + Value;
	if (Found != INDEX_NONE)
	{
		if (Value.IsEmpty())
		{
			Lines.RemoveAt(Found);
		}
		else
		{
			Lines[Found] = Lines[Found].Left(Lines[Found].Len() - Lines[Found].TrimStart().Len()) + Key + TEXT("=") + Value;
		}
	}
	else if (!Value.IsEmpty())
	{
		Lines.Insert(NewLine, FirstPin != INDEX_NONE ? FirstPin : End != INDEX_NONE ? End : Lines.Num());
	}
	return FString::Join(Lines, TEXT("\n")) + TEXT("\n");
}

void SorvanixReviewGraph::CompareNodeProperties(const UEdGraphNode& Node, const TMap<FString, FString>& Before, const TMap<FString, FString>& After, TArray<FPropertyModification>& OutChanges)
{
	const auto Add = [&Node, &OutChanges](const FString& Key, const FString& Old, const FString& New)
	{
		if (!Old.Equals(New, ESearchCase::CaseSensitive))
		{
			OutChanges.Add({Node.GetName(), NodeTitle(Node), Key, Old, New});
		}
	};
	for (const TPair<FString, FString>& Line : Before)
	{
		const FString* Now = After.Find(Line.Key);
		Add(Line.Key, Line.Value, Now ? *Now : FString());
	}
	for (const TPair<FString, FString>& Line : After)
	{
		if (!Before.Contains(Line.Key))
		{
			Add(Line.Key, FString(), Line.Value);
		}
	}
}

bool SorvanixReviewGraph::SetNodeProperty(UEdGraphNode& Node, const FString& Key, const FString& Value, FString& OutReason, bool& bOutRebuilt)
{
	bOutRebuilt = false;
	Node.Modify();
	int32 Paren = INDEX_NONE;
	const FString Name = Key.FindChar(TEXT('('), Paren) ? Key.Left(Paren) : Key;
	if (Key.Equals(UserPinsKey, ESearchCase::IgnoreCase))
	{
		if (!SetUserPins(Node, Value, OutReason))
		{
			return false;
		}
	}
	else if (Value.IsEmpty())
	{
		// An absent line is the class's default.
		FProperty* Property = Node.GetClass()->FindPropertyByName(FName(*Name));
		const UObject* Defaults = Node.GetClass()->GetDefaultObject();
		if (Property == nullptr || Defaults == nullptr)
		{
			OutReason = FString::Printf(TEXT("%s is not a property of the node"), *Name);
			return false;
		}
		Property->CopyCompleteValue_InContainer(&Node, Defaults);
	}
	else if (!ObjectText::ImportPropertyLine(&Node, Key + TEXT("=") + Value, 0, nullptr, &OutReason))
	{
		return false;
	}
	if (!IsPresentationLine(Name))
	{
		// A reference or a name decides the node's pins, as set_node_property rebuilds them.
		Node.ReconstructNode();
		ReclaimOrphanedPins(Node);
		if (Key.Equals(UserPinsKey, ESearchCase::IgnoreCase))
		{
			KeepUserPinIds(Node, Value);
		}
		bOutRebuilt = true;
	}
	return true;
}

namespace
{
	/** One user pin of a signature: its name in lower case, its record, and its line as ReadNodeProperties gives it (with the pin's id). */
	struct FSignaturePin
	{
		FString Name;
		FString Record;
		FString Line;
	};

	TArray<FSignaturePin> ReadSignature(const FString& Records)
	{
		TArray<FSignaturePin> Pins;
		for (const TPair<FString, FString>& Each : ReadUserPinLines(Records))
		{
			Pins.Add({FieldOfRecord(Each.Key, TEXT("PinName")).TrimQuotes().ToLower(), Each.Key, Each.Value.IsEmpty() ? Each.Key : Each.Key + UserPinIdTag + Each.Value});
		}
		return Pins;
	}

	int32 FindSignaturePin(const TArray<FSignaturePin>& Pins, const FString& Name)
	{
		return Pins.IndexOfByPredicate([&Name](const FSignaturePin& Each) { return Each.Name == Name; });
	}
}

bool SorvanixReviewGraph::MergeUserPins(const FString& From, const FString& To, const FString& Current, FString& OutMerged, TArray<FString>& OutKept)
{
	const TArray<FSignaturePin> Old = ReadSignature(From);
	const TArray<FSignaturePin> New = ReadSignature(To);
	TArray<FSignaturePin> Merged = ReadSignature(Current);
	bool bSet = false;
	const auto Keep = [&OutKept](const FSignaturePin& Pin) { OutKept.Add(FieldOfRecord(Pin.Record, TEXT("PinName")).TrimQuotes()); };
	for (const FSignaturePin& Pin : Old)
	{
		const int32 Now = FindSignaturePin(New, Pin.Name) == INDEX_NONE ? FindSignaturePin(Merged, Pin.Name) : INDEX_NONE;
		if (Now != INDEX_NONE && Merged[Now].Record.Equals(Pin.Record, ESearchCase::CaseSensitive))
		{
			Merged.RemoveAt(Now);
			bSet = true;
		}
		else if (Now != INDEX_NONE)
		{
			Keep(Merged[Now]);
		}
	}
	for (int32 Index = 0; Index < New.Num(); ++Index)
	{
		const FSignaturePin& Pin = New[Index];
		const int32 Was = FindSignaturePin(Old, Pin.Name);
		const int32 Now = FindSignaturePin(Merged, Pin.Name);
		const FString* WasRecord = Was == INDEX_NONE ? nullptr : &Old[Was].Record;
		if ((WasRecord && WasRecord->Equals(Pin.Record, ESearchCase::CaseSensitive)) || (Now != INDEX_NONE && Merged[Now].Record.Equals(Pin.Record, ESearchCase::CaseSensitive)))
		{
			continue;
		}
		if (Now == INDEX_NONE && WasRecord == nullptr)
		{
			Merged.Insert(Pin, FMath::Min(Index, Merged.Num()));
			bSet = true;
		}
		else if (Now != INDEX_NONE && WasRecord && Merged[Now].Record.Equals(*WasRecord, ESearchCase::CaseSensitive))
		{
			Merged[Now] = Pin;
			bSet = true;
		}
		else
		{
			// Taken out, added or changed otherwise since: another source's pin.
			Keep(Now != INDEX_NONE ? Merged[Now] : Pin);
		}
	}
	TArray<FString> Lines;
	for (const FSignaturePin& Pin : Merged)
	{
		Lines.Add(Pin.Line);
	}
	OutMerged = FString::Join(Lines, TEXT("\n"));
	return bSet;
}

bool SorvanixReviewGraph::IsSignatureChange(const FPropertyModification& Change)
{
	return Change.Key.Equals(UserPinsKey, ESearchCase::IgnoreCase);
}

void SorvanixReviewGraph::ReclaimPinsAfterSignatures(UBlueprint& Blueprint)
{
	TArray<UEdGraph*> Graphs;
	Blueprint.GetAllGraphs(Graphs);
	for (UEdGraph* Graph : Graphs)
	{
		for (UEdGraphNode* Node : Graph ? Graph->Nodes : TArray<TObjectPtr<UEdGraphNode>>())
		{
			// A node whose pins a signature change left as orphans is rebuilt for the signature given back.
			if (Node && Node->Pins.ContainsByPredicate([](const UEdGraphPin* Pin) { return Pin && Pin->bOrphanedPin; }))
			{
				Node->Modify();
				Node->ReconstructNode();
				ReclaimOrphanedPins(*Node);
			}
		}
	}
}

FString SorvanixReviewGraph::NodeTitle(const UEdGraphNode& Node)
{
	FString Title = Node.GetNodeTitle(ENodeTitleType::ListView).ToString().TrimStartAndEnd();
	return Title.IsEmpty() || Title.Equals(Node.GetName(), ESearchCase::CaseSensitive) ? Node.GetName() : FString::Printf(TEXT("%s (%s)"), *Title, *Node.GetName());
}

FString& SorvanixReviewGraph::RecordedPinValue(FNodeSnapshot& Record, const FString& PinName, EPinDefaultForm Form)
{
	FPinSnapshot* Pin = Record.Pins.FindByPredicate([&PinName](const FPinSnapshot& Each) { return Each.PinName.Equals(PinName, ESearchCase::IgnoreCase); });
	if (Pin == nullptr)
	{
		Pin = &Record.Pins.AddDefaulted_GetRef();
		Pin->PinName = PinName;
	}
	return Form == EPinDefaultForm::Object ? Pin->DefaultObject : Form == EPinDefaultForm::Text ? Pin->DefaultText : Pin->DefaultValue;
}

void SorvanixReviewGraph::NoteOutsideChange(FAdditionalBlueprintDiff& Part, const UEdGraphNode* Node)
{
	Part.bChangedOutside = true;
	if (Node == nullptr || !Part.RecordedGuids.Contains(Node->NodeGuid) || Part.EditedOutside.Contains(Node->NodeGuid))
	{
		return;
	}
	// Modify comes before the change: the node is still as the run's last call left it.
	FRunStateOfNode& State = Part.EditedOutside.Add(Node->NodeGuid);
	State.Node = RecordNode(*Node);
	CollectLinksOf(*Node, State.Links);
}

namespace
{
	TSet<FGuid> GuidsOfGraph(const UEdGraph& Graph)
	{
		TSet<FGuid> Guids;
		for (const UEdGraphNode* Node : Graph.Nodes)
		{
			if (Node)
			{
				Guids.Add(Node->NodeGuid);
			}
		}
		return Guids;
	}

	/** Nodes another source added join the node list; baseline nodes it deleted leave it, with their records. */
	void FoldOutsideNodes(FAdditionalBlueprintDiff& Part, const UEdGraph& Graph)
	{
		const TSet<FGuid> Present = GuidsOfGraph(Graph);
		for (const UEdGraphNode* Node : Graph.Nodes)
		{
			if (Node && !Part.GraphNodeSet.Contains(Node->NodeGuid) && !Part.RunAddedGuids.Contains(Node->NodeGuid))
			{
				Part.GraphNodeGuids.Add(Node->NodeGuid);
				Part.GraphNodeSet.Add(Node->NodeGuid);
			}
		}
		TSet<FGuid> Gone;
		for (const FGuid& Guid : Part.GraphNodeGuids)
		{
			if (!Present.Contains(Guid) && !Part.RunDeletedGuids.Contains(Guid))
			{
				Gone.Add(Guid);
			}
		}
		if (Gone.Num() > 0)
		{
			Part.GraphNodeGuids.RemoveAll([&Gone](const FGuid& Guid) { return Gone.Contains(Guid); });
			Part.Baseline.RemoveAll([&Gone](const FNodeSnapshot& Record) { return Gone.Contains(Record.NodeGuid); });
			Part.BaselineLinks.RemoveAll([&Gone](const FLinkSnapshot& Link) { return Gone.Contains(Link.FromGuid) || Gone.Contains(Link.ToGuid); });
			SorvanixReviewGraph::ReindexBaseline(Part);
		}
		Part.RunAddedGuids = Part.RunAddedGuids.Intersect(Present);
	}

	FString ValueIn(const FNodeSnapshot& Record, const FString& PinName, EPinDefaultForm Form)
	{
		const FPinSnapshot* Pin = Record.Pins.FindByPredicate([&PinName](const FPinSnapshot& Each) { return Each.PinName.Equals(PinName, ESearchCase::IgnoreCase); });
		if (Pin == nullptr)
		{
			return FString();
		}
		return Form == EPinDefaultForm::Object ? Pin->DefaultObject : Form == EPinDefaultForm::Text ? Pin->DefaultText : Pin->DefaultValue;
	}

	/**
	 * The values another source set on a node the run had changed: where the run had left the value as
	 * it found it, the new value joins the baseline; where it had set its own, the run's value is kept
	 * in RunValues, so the review compares the run's value and a reject keeps and names the other.
	 */
	void FoldOutsideValues(FAdditionalBlueprintDiff& Part, FNodeSnapshot& Base, const FNodeSnapshot& RunState, const UEdGraphNode& Node)
	{
		for (const UEdGraphPin* Pin : Node.Pins)
		{
			if (Pin == nullptr || Pin->Direction != EGPD_Input)
			{
				continue;
			}
			const FString PinName = Pin->PinName.ToString();
			for (const EPinDefaultForm Form : {EPinDefaultForm::Value, EPinDefaultForm::Object, EPinDefaultForm::Text})
			{
				const FString Now = SorvanixReviewGraph::ReadPinDefault(*Pin, Form);
				const FString Run = ValueIn(RunState, PinName, Form);
				if (Now.Equals(Run, ESearchCase::CaseSensitive))
				{
					continue;
				}
				FString& Was = SorvanixReviewGraph::RecordedPinValue(Base, PinName, Form);
				const auto IsThisPin = [&Node, &PinName, Form](const FPinModification& Each)
				{
					return Each.Form == Form && Each.Node.Equals(Node.GetName(), ESearchCase::IgnoreCase) && Each.Pin.Equals(PinName, ESearchCase::IgnoreCase);
				};
				if (Was.Equals(Run, ESearchCase::CaseSensitive) && !Part.RunValues.ContainsByPredicate(IsThisPin))
				{
					Was = Now;
				}
				else if (!Part.RunValues.ContainsByPredicate(IsThisPin))
				{
					Part.RunValues.Add({Node.GetName(), PinName, Was, Run, Form});
				}
			}
		}
	}

	/** The same for the other lines of the node's record: its reference, comment, enabled state, position... */
	void FoldOutsideLines(FAdditionalBlueprintDiff& Part, FNodeSnapshot& Base, const FNodeSnapshot& RunState, const UEdGraphNode& Node)
	{
		if (!Base.HasExportText() || !RunState.HasExportText())
		{
			return;
		}
		TArray<FPropertyModification> Lines;
		SorvanixReviewGraph::CompareNodeProperties(Node, SorvanixReviewGraph::ReadNodeProperties(RunState.GetExportText()),
			SorvanixReviewGraph::ReadNodeProperties(SorvanixReviewGraph::ExportNode(Node)), Lines);
		const TMap<FString, FString> Was = SorvanixReviewGraph::ReadNodeProperties(Base.GetExportText());
		for (const FPropertyModification& Line : Lines)
		{
			const bool bKnown = Part.RunProperties.ContainsByPredicate([&Line](const FPropertyModification& Each)
			{
				return Each.Node.Equals(Line.Node, ESearchCase::IgnoreCase) && Each.Key.Equals(Line.Key, ESearchCase::IgnoreCase);
			});
			const FString Before = Was.FindRef(Line.Key);
			if (bKnown)
			{
				continue;
			}
			if (Before.Equals(Line.Old, ESearchCase::CaseSensitive))
			{
				Base.SetExportText(SorvanixReviewGraph::WithNodeProperty(Base.GetExportText(), Line.Key, Line.New));
			}
			else
			{
				Part.RunProperties.Add({Line.Node, Line.Title, Line.Key, Before, Line.Old});
			}
		}
	}

	/** Links another source made or broke on a node the run had changed are the baseline's. */
	void FoldOutsideLinks(FAdditionalBlueprintDiff& Part, const TArray<FLinkSnapshot>& RunLinks, const UEdGraphNode& Node)
	{
		TArray<FLinkSnapshot> Now;
		SorvanixReviewGraph::CollectLinksOf(Node, Now);
		TSet<FString> NowKeys;
		TSet<FString> RunKeys;
		for (const FLinkSnapshot& Link : Now)
		{
			NowKeys.Add(SorvanixReviewGraph::LinkKey(Link));
		}
		for (const FLinkSnapshot& Link : RunLinks)
		{
			RunKeys.Add(SorvanixReviewGraph::LinkKey(Link));
		}
		for (const FLinkSnapshot& Link : RunLinks)
		{
			const FString Key = SorvanixReviewGraph::LinkKey(Link);
			if (!NowKeys.Contains(Key))
			{
				Part.BaselineLinks.RemoveAll([&Key](const FLinkSnapshot& Each) { return SorvanixReviewGraph::LinkKey(Each) == Key; });
			}
		}
		for (const FLinkSnapshot& Link : Now)
		{
			const FString Key = SorvanixReviewGraph::LinkKey(Link);
			const bool bKnown = Part.BaselineLinks.ContainsByPredicate([&Key](const FLinkSnapshot& Each) { return SorvanixReviewGraph::LinkKey(Each) == Key; });
			if (!RunKeys.Contains(Key) && !bKnown && SorvanixReviewGraph::IsBaselineNode(Part, Link.FromGuid) && SorvanixReviewGraph::IsBaselineNode(Part, Link.ToGuid))
			{
				Part.BaselineLinks.Add(Link);
			}
		}
	}
}

bool SorvanixReviewGraph::FoldOutsideChanges(FAdditionalBlueprintDiff& Part, const UEdGraph& Graph)
{
	const bool bAny = Part.bChangedOutside && Part.bGraphRecorded;
	if (bAny)
	{
		FoldOutsideNodes(Part, Graph);
		for (const TPair<FGuid, FRunStateOfNode>& Entry : Part.EditedOutside)
		{
			const auto* Found = Graph.Nodes.FindByPredicate([&Entry](const UEdGraphNode* Each) { return Each && Each->NodeGuid == Entry.Key; });
			const UEdGraphNode* Node = Found ? Found->Get() : nullptr;
			FNodeSnapshot* Base = Part.Baseline.FindByPredicate([&Entry](const FNodeSnapshot& Each) { return Each.NodeGuid == Entry.Key; });
			if (Node && Base)
			{
				FoldOutsideValues(Part, *Base, Entry.Value.Node, *Node);
				FoldOutsideLines(Part, *Base, Entry.Value.Node, *Node);
				FoldOutsideLinks(Part, Entry.Value.Links, *Node);
			}
		}
	}
	Part.EditedOutside.Reset();
	Part.bChangedOutside = false;
	return bAny;
}

void SorvanixReviewGraph::NoteCallsNodes(FAdditionalBlueprintDiff& Part, const UEdGraph& Graph)
{
	if (!Part.bChangedInCall || !Part.bGraphRecorded)
	{
		Part.bChangedInCall = false;
		return;
	}
	Part.bChangedInCall = false;
	const TSet<FGuid> Present = GuidsOfGraph(Graph);
	for (const FGuid& Guid : Present)
	{
		if (!Part.GraphNodeSet.Contains(Guid))
		{
			Part.RunAddedGuids.Add(Guid);
		}
	}
	for (const FGuid& Guid : Part.GraphNodeGuids)
	{
		if (!Present.Contains(Guid))
		{
			Part.RunDeletedGuids.Add(Guid);
		}
	}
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

namespace
{
	/** Whether the line from First to Last, past its leading blanks, starts with Prefix (letter case ignored); First is moved past the blanks. */
	bool TrimmedStartsWith(const TCHAR*& First, const TCHAR* Last, const TCHAR* Prefix)
	{
		while (First < Last && FChar::IsWhitespace(*First))
		{
			++First;
		}
		const int32 Count = FCString::Strlen(Prefix);
		return Last - First >= Count && FCString::Strnicmp(First, Prefix, Count) == 0;
	}

	/**
	 * The text with each of its node blocks replaced by what Map appends to Out for it (nothing: left
	 * out), given the block, its lines ended by line feeds, and its node GUID (32 upper-case digits).
	 * Lines outside blocks are blocks of their own. Read in place: texts of hundreds of long nodes
	 * are megabytes, which a decision reads for each graph.
	 */
	FString MapNodeBlocks(const FString& T3D, TFunctionRef<void(const FString& Block, const FString& Guid, FString& Out)> Map)
	{
		FString Kept;
		Kept.Reserve(T3D.Len());
		FString Block;
		FString BlockGuid;
		int32 Depth = 0;
		const TCHAR* const Text = *T3D;
		const int32 Length = T3D.Len();
		// Lines as the engine splits them: at a carriage return and line feed, either alone, or the
		// pair; the piece after the last break is a line too, even when empty.
		for (int32 Start = 0; Start <= Length;)
		{
			int32 End = Start;
			while (End < Length && Text[End] != TEXT('\r') && Text[End] != TEXT('\n'))
			{
				++End;
			}
			const TCHAR* First = Text + Start;
			const TCHAR* const Last = Text + End;
			Depth += TrimmedStartsWith(First, Last, TEXT("Begin Object")) ? 1 : 0;
			if (Depth == 1 && TrimmedStartsWith(First, Last, TEXT("NodeGuid=")))
			{
				BlockGuid = FString(int32(Last - First) - 9, First + 9).TrimEnd().ToUpper();
			}
			Block.AppendChars(Text + Start, End - Start);
			Block.AppendChar(TEXT('\n'));
			Depth -= TrimmedStartsWith(First, Last, TEXT("End Object")) ? 1 : 0;
			if (Depth <= 0)
			{
				Map(Block, BlockGuid, Kept);
				Block.Reset();
				BlockGuid.Reset();
				Depth = 0;
			}
			Start = End + (End + 1 < Length && Text[End] == TEXT('\r') && Text[End + 1] == TEXT('\n') ? 2 : 1);
		}
		for (const TCHAR Char : Kept)
		{
			if (!FChar::IsWhitespace(Char))
			{
				return Kept;
			}
		}
		return FString();
	}
}

FString SorvanixReviewGraph::WithoutNodeBlocks(const FString& T3D, const TSet<FString>& Guids)
{
	return MapNodeBlocks(T3D, [&Guids](const FString& Block, const FString& Guid, FString& Out)
		{
			if (!Guids.Contains(Guid))
			{
				Out += Block;
			}
		});
}

FString SorvanixReviewGraph::WithNodeBlockProperty(const FString& T3D, const FGuid& NodeGuid, const FString& Key, const FString& Value)
{
	const FString Wanted = NodeGuid.ToString(EGuidFormats::Digits);
	return MapNodeBlocks(T3D, [&](const FString& Block, const FString& Guid, FString& Out) { Out += Guid == Wanted ? WithNodeProperty(Block, Key, Value) : Block; });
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
	UEdGraph* Graph = OutBlueprint ? FindGraphIn(*OutBlueprint, GraphName) : nullptr;
	if (Graph == nullptr)
	{
		OutBlueprint = nullptr;
	}
	return Graph;
}

UEdGraph* SorvanixReviewGraph::FindGraphIn(UBlueprint& Blueprint, const FString& GraphName)
{
	// A graph's path inside its Blueprint names it alone; two states of two state machines may share a name.
	TArray<UEdGraph*> Graphs;
	Blueprint.GetAllGraphs(Graphs);
	for (UEdGraph* Graph : Graphs)
	{
		if (Graph && GraphPathIn(Blueprint, *Graph).Equals(GraphName, ESearchCase::IgnoreCase))
		{
			return Graph;
		}
	}
	return SorvanixUtils::FindGraph(&Blueprint, GraphName);
}

FString SorvanixReviewGraph::GraphPathIn(const UBlueprint& Blueprint, const UEdGraph& Graph)
{
	return Graph.GetPathName(&Blueprint);
}

FString SorvanixReviewGraph::LeadGraphName(const FString& BlueprintPath, const FString& GraphName)
{
	UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(BlueprintPath);
	if (Blueprint == nullptr || FindGraphIn(*Blueprint, GraphName))
	{
		return GraphName;
	}
	// A Blueprint without that graph (a function library, an interface) is reviewed all the same.
	const UEdGraph* Lead = SorvanixUtils::FindGraph(Blueprint, FString());
	if (Lead == nullptr)
	{
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		Lead = Graphs.Num() > 0 ? Graphs[0] : nullptr;
	}
	return Lead ? GraphPathIn(*Blueprint, *Lead) : GraphName;
}

FString SorvanixReviewGraph::SiblingKey(const FString& BlueprintPath, const FString& GraphPath)
{
	return BlueprintPath + SiblingSeparator + GraphPath;
}

bool SorvanixReviewGraph::IsSiblingKey(const FString& Key)
{
	return Key.Contains(SiblingSeparator, ESearchCase::CaseSensitive);
}

TArray<FString> SorvanixReviewGraph::OtherGraphPaths(const FString& BlueprintPath, const FString& LeadGraph)
{
	TArray<FString> Paths;
	UBlueprint* Blueprint = nullptr;
	const UEdGraph* Lead = FindGraph(BlueprintPath, LeadGraph, Blueprint);
	if (Lead == nullptr)
	{
		return Paths;
	}
	TArray<UEdGraph*> Graphs;
	Blueprint->GetAllGraphs(Graphs);
	for (const UEdGraph* Graph : Graphs)
	{
		if (Graph && Graph != Lead)
		{
			Paths.Add(GraphPathIn(*Blueprint, *Graph));
		}
	}
	return Paths;
}

void SorvanixReviewGraph::ArmGraph(FAdditionalBlueprintDiff& Record, bool bWithDigests)
{
	ReleaseBaseline(Record);
	Record.CarriedValues.Reset();
	Record.OtherGraphDigests.Reset();
	Record.MemberDigests.Reset();
	Record.bLeadsBlueprint = false;
	UBlueprint* Blueprint = nullptr;
	UEdGraph* Graph = FindGraph(Record.Blueprint, Record.Graph, Blueprint);
	if (Graph == nullptr)
	{
		return;
	}
	Record.bHasBaseline = true;
	Record.WatchedGraph = Graph;
	if (bWithDigests)
	{
		Record.OtherGraphDigests = DigestOtherGraphs(*Blueprint, Graph);
		Record.MemberDigests = DigestsOfMembers(*Blueprint);
		// Nothing of the members is copied: the runs' calls record what they change of them.
		Record.bLeadsBlueprint = true;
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

namespace
{
	/**
	 * The marker is for the pages alone: a save, whoever makes it, builds the package's text without
	 * it, and the graph shows it again once the text is built.
	 */
	void KeepMarkersOutOfPackageText(UPackage* Package, bool bEnded)
	{
		TArray<FMarkerOut>& Out = MarkersOutForSave();
		if (bEnded)
		{
			for (int32 Index = Out.Num() - 1; Index >= 0; --Index)
			{
				if (Out[Index].Package.Get() == Package)
				{
					PutMarkerBack(Out[Index]);
					Out.RemoveAt(Index);
				}
			}
			return;
		}
		TArray<UObject*> Objects;
		GetObjectsWithPackage(Package, Objects, true);
		for (UObject* Object : Objects)
		{
			TakeMarkerOut(Object, Package, Out);
		}
	}
}

void SorvanixReviewGraph::KeepMarkersOutOfSavedFiles()
{
	// Armed once for the process, at start-up: a marker that came back without the review writing it
	// (a reapply, a paste of an older copy) is kept out of every save as well.
	static const bool bWatching = (UE::SavePackage::OnPackageSaving().AddStatic(&KeepMarkersOutOfPackageText), true);
	(void)bWatching;
}

void SorvanixReviewGraph::ExportNodesToText(const TSet<UObject*>& Nodes, FString& OutText)
{
	FMarkersOutWhileWriting Markers;
	for (UObject* Object : Nodes)
	{
		Markers.Take(Object);
	}
	FEdGraphUtilities::ExportNodesToText(Nodes, OutText);
}

void SorvanixReviewGraph::ImportNodesFromText(UEdGraph* Graph, const FString& Text, TSet<UEdGraphNode*>& OutImported)
{
	FEdGraphUtilities::ImportNodesFromText(Graph, Text, OutImported);
	// A copy an earlier version made during a review holds the marker: a pasted node is no node of a review.
	TArray<FMarkerOut> Dropped;
	for (UEdGraphNode* Node : OutImported)
	{
		TakeMarkerOut(Node, nullptr, Dropped);
	}
}

void SorvanixReviewGraph::MarkAddedNode(UEdGraphNode& Node)
{
	// A comment of the user's or the agent's own is worth more than the marker.
	if (!Node.NodeComment.IsEmpty())
	{
		return;
	}
	KeepMarkersOutOfSavedFiles();
	Node.NodeComment = ReviewMarker;
	Node.bCommentBubblePinned = true;
	Node.bCommentBubbleVisible = true;
}

void SorvanixReviewGraph::ClearMarkers(UEdGraph& Graph)
{
	for (UEdGraphNode* Node : Graph.Nodes)
	{
		if (Node && HoldsMarker(*Node))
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

TMap<FString, FString> SorvanixReviewGraph::DigestsOfMembers(const UBlueprint& Blueprint)
{
	TMap<FString, FString> Texts;
	AddMemberTexts(Blueprint, true, Texts);
	if (Blueprint.GeneratedClass)
	{
		// The class itself is rebuilt by every compile, its functions and properties with it (a custom
		// event's function is its graph's); its component templates and defaults are the user's, each
		// template named as the component it makes.
		TArray<UObject*> Templates;
		GetObjectsWithOuter(Blueprint.GeneratedClass, Templates, false);
		for (const UObject* Template : Templates)
		{
			if (Template && !Template->IsA<UField>())
			{
				FString Name = Template->GetName();
				const bool bComponent = Name.RemoveFromEnd(TEXT("_GEN_VARIABLE"), ESearchCase::CaseSensitive);
				ObjectText::ExportObject(Template, Texts.FindOrAdd((bComponent ? TEXT("component ") : Template->GetClass()->GetName() + TEXT(" ")) + Name), DigestOptions(true));
			}
		}
		if (const UObject* Defaults = Blueprint.GeneratedClass->GetDefaultObject(false))
		{
			FString Lines;
			ObjectText::ExportProperties(Defaults, Lines, DigestOptions(false));
			TArray<FString> Each;
			Lines.ParseIntoArrayLines(Each);
			for (const FString& Line : Each)
			{
				const FString Trimmed = Line.TrimStartAndEnd();
				const int32 Equals = Trimmed.Find(TEXT("="), ESearchCase::CaseSensitive);
				const FString Key = Equals == INDEX_NONE ? Trimmed : Trimmed.Left(Equals);
				// A variable's default is the variable's, a component's reference the component's: named with them.
				const bool bVariable = Blueprint.NewVariables.ContainsByPredicate([&Key](const FBPVariableDescription& Variable) { return Variable.VarName.ToString().Equals(Key, ESearchCase::IgnoreCase); });
				const bool bComponent = !bVariable && Texts.Contains(TEXT("component ") + Key);
				Texts.FindOrAdd((bVariable ? TEXT("variable ") : bComponent ? TEXT("component ") : TEXT("class default ")) + Key) += Trimmed;
			}
		}
	}
	TMap<FString, FString> Digests;
	for (TPair<FString, FString>& Entry : Texts)
	{
		// Sixteen digits tell a change apart; the run's journal holds one per member from its start.
		Digests.Add(Entry.Key, DigestOfOwnText(Blueprint, MoveTemp(Entry.Value)).Left(16));
	}
	return Digests;
}

FString SorvanixReviewGraph::TouchKey(const FString& PackageName, const FString& GraphPath)
{
	return GraphPath.IsEmpty() ? PackageName : PackageName + TEXT(":") + GraphPath;
}

FString SorvanixReviewGraph::MemberTouchKey(const FString& PackageName, const FString& Member)
{
	return PackageName + TEXT("|") + Member;
}

namespace
{
	const TCHAR* const VariablePrefix = TEXT("variable ");
	const TCHAR* const FunctionPrefix = TEXT("function ");
	const TCHAR* const MacroPrefix = TEXT("macro ");

	/** The entries of the Blueprint's variable list, in order, as its text gives them. */
	TArray<FString> VariableEntries(const UBlueprint& Blueprint)
	{
		for (const FString& Line : OwnLines(Blueprint))
		{
			if (Line.StartsWith(TEXT("NewVariables="), ESearchCase::CaseSensitive))
			{
				return SplitListValue(Line.Mid(13));
			}
		}
		return {};
	}

	bool IsGraphMember(const FString& Key)
	{
		return Key.StartsWith(FunctionPrefix, ESearchCase::CaseSensitive) || Key.StartsWith(MacroPrefix, ESearchCase::CaseSensitive);
	}

	UEdGraph* FindMemberGraph(const UBlueprint& Blueprint, const FString& Name, bool bMacro)
	{
		for (const TObjectPtr<UEdGraph>& Graph : bMacro ? Blueprint.MacroGraphs : Blueprint.FunctionGraphs)
		{
			if (Graph && Graph->GetName().Equals(Name, ESearchCase::IgnoreCase))
			{
				return Graph;
			}
		}
		return nullptr;
	}

	bool AddGraphFromText(UBlueprint& Blueprint, const FString& Name, const FString& Text, bool bMacro, FString& OutReason)
	{
		if (FindMemberGraph(Blueprint, Name, bMacro))
		{
			return true;
		}
		// A removed graph stays the Blueprint's inner object until it is collected: it gives its name up.
		if (UObject* Removed = StaticFindObjectFast(UEdGraph::StaticClass(), &Blueprint, FName(*Name)))
		{
			Removed->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors);
		}
		TArray<UObject*> Made;
		if (!ObjectText::ImportObjects(Text, &Blueprint, FObjectTextImportOptions(), &Made, &OutReason))
		{
			return false;
		}
		UEdGraph* Graph = Made.Num() == 1 ? Cast<UEdGraph>(Made[0]) : nullptr;
		if (Graph == nullptr)
		{
			OutReason = TEXT("its text does not hold one graph");
			return false;
		}
		(bMacro ? Blueprint.MacroGraphs : Blueprint.FunctionGraphs).Add(Graph);
		return true;
	}
}

TMap<FString, FString> SorvanixReviewGraph::RestorableMemberTexts(const UBlueprint& Blueprint)
{
	TMap<FString, FString> Texts;
	for (FString& Entry : VariableEntries(Blueprint))
	{
		Texts.Add(VariablePrefix + FieldOf(Entry, TEXT("VarName")), MoveTemp(Entry));
	}
	for (const bool bMacro : {false, true})
	{
		for (const TObjectPtr<UEdGraph>& Graph : bMacro ? Blueprint.MacroGraphs : Blueprint.FunctionGraphs)
		{
			if (Graph)
			{
				ObjectText::ExportObject(Graph, Texts.FindOrAdd((bMacro ? MacroPrefix : FunctionPrefix) + Graph->GetName()), DigestOptions(true));
			}
		}
	}
	return Texts;
}

TArray<FMemberChange> SorvanixReviewGraph::CompareMembers(const TMap<FString, FString>& Before, const TMap<FString, FString>& After)
{
	TArray<FMemberChange> Changes;
	// The variables come first in the texts: a key's place there is the variable's in the list.
	const auto PlacesOf = [](const TMap<FString, FString>& Texts)
	{
		TMap<FString, int32> Places;
		for (const TPair<FString, FString>& Each : Texts)
		{
			Places.Add(Each.Key, Places.Num());
		}
		return Places;
	};
	const TMap<FString, int32> BeforePlaces = PlacesOf(Before);
	const TMap<FString, int32> AfterPlaces = PlacesOf(After);
	const auto Compare = [&](const FString& Key, const FString* Old, const FString* New)
	{
		if (!IsSameMember(Key, New, Old ? *Old : FString()))
		{
			const int32* BeforeIndex = BeforePlaces.Find(Key);
			const int32* AfterIndex = AfterPlaces.Find(Key);
			Changes.Add({Key, Old ? *Old : FString(), New ? *New : FString(), BeforeIndex ? *BeforeIndex : INDEX_NONE, AfterIndex ? *AfterIndex : INDEX_NONE});
		}
	};
	for (const TPair<FString, FString>& Old : Before)
	{
		Compare(Old.Key, &Old.Value, After.Find(Old.Key));
	}
	for (const TPair<FString, FString>& New : After)
	{
		if (!Before.Contains(New.Key))
		{
			Compare(New.Key, nullptr, &New.Value);
		}
	}
	return Changes;
}

bool SorvanixReviewGraph::IsSameMember(const FString& Key, const FString* Current, const FString& Text)
{
	if (Current == nullptr || Text.IsEmpty())
	{
		return (Current == nullptr) == Text.IsEmpty();
	}
	return IsGraphMember(Key) || Current->Equals(Text, ESearchCase::CaseSensitive);
}

const FMemberChange* SorvanixReviewGraph::FindMemberChange(const TArray<FMemberChange>& Changes, const FString& Key)
{
	return Changes.FindByPredicate([&Key](const FMemberChange& Change) { return Change.Key.Equals(Key, ESearchCase::IgnoreCase); });
}

namespace
{
	/** Two texts of a member (empty: not there) are the same member as IsSameMember tells. */
	bool IsSameMemberText(const FString& Key, const FString& A, const FString& B)
	{
		return SorvanixReviewGraph::IsSameMember(Key, A.IsEmpty() ? nullptr : &A, B);
	}
}

void SorvanixReviewGraph::AddMemberChanges(FAdditionalBlueprintDiff& Part, const TArray<FMemberChange>& Changes)
{
	// Each member's last change by its key: a call of a thousand members is not a thousand looks through the list.
	TMap<FString, int32> LastOf;
	const auto Index = [&Part, &LastOf]()
	{
		LastOf.Reset();
		for (int32 At = 0; At < Part.MemberChanges.Num(); ++At)
		{
			LastOf.Add(Part.MemberChanges[At].Key, At);
		}
	};
	Index();
	for (const FMemberChange& Change : Changes)
	{
		const int32* Found = LastOf.Find(Change.Key);
		const int32 Last = Found ? *Found : INDEX_NONE;
		if (Last == INDEX_NONE)
		{
			LastOf.Add(Change.Key, Part.MemberChanges.Add(Change));
			continue;
		}
		FMemberChange& Earlier = Part.MemberChanges[Last];
		if (Earlier.Before.Equals(Change.Before, ESearchCase::CaseSensitive) && Earlier.After.Equals(Change.After, ESearchCase::CaseSensitive))
		{
			// The same call's changes read again (a start after a crash between their two records).
			continue;
		}
		if (!IsSameMemberText(Change.Key, Earlier.After, Change.Before))
		{
			// Another source changed the member in between: each run's change is taken back on its own.
			LastOf.Add(Change.Key, Part.MemberChanges.Add(Change));
			continue;
		}
		Earlier.After = Change.After;
		Earlier.AfterIndex = Change.AfterIndex;
		Earlier.AfterDefault.Reset();
		if (IsSameMemberText(Earlier.Key, Earlier.After, Earlier.Before))
		{
			Part.MemberChanges.RemoveAt(Last);
			Index();
		}
	}
}

namespace
{
	/** A variable entry's settings in order, each as its key and its value text. */
	TArray<TPair<FString, FString>> SettingsOf(const FString& Entry)
	{
		TArray<TPair<FString, FString>> Settings;
		for (const FString& Element : SplitListValue(Entry))
		{
			const int32 Equals = Element.Find(TEXT("="), ESearchCase::CaseSensitive);
			Settings.Add({Equals == INDEX_NONE ? Element : Element.Left(Equals), Equals == INDEX_NONE ? FString() : Element.Mid(Equals + 1)});
		}
		return Settings;
	}

	const FString* FindSetting(const TArray<TPair<FString, FString>>& Settings, const FString& Key)
	{
		const TPair<FString, FString>* Found = Settings.FindByPredicate([&Key](const TPair<FString, FString>& Each) { return Each.Key.Equals(Key, ESearchCase::CaseSensitive); });
		return Found ? &Found->Value : nullptr;
	}

	/** A setting an entry leaves out has the type's default: compared as empty. */
	bool SameSetting(const FString* A, const FString* B)
	{
		return (A ? *A : FString()).Equals(B ? *B : FString(), ESearchCase::CaseSensitive);
	}
}

namespace
{
	/** The settings as an entry writes them: "(Key=Value,...)". */
	FString EntryOf(const TArray<TPair<FString, FString>>& Settings)
	{
		TArray<FString> Elements;
		for (const TPair<FString, FString>& Setting : Settings)
		{
			Elements.Add(Setting.Key + TEXT("=") + Setting.Value);
		}
		return TEXT("(") + FString::Join(Elements, TEXT(",")) + TEXT(")");
	}

	/** Sets (Value null: takes out) the setting in the list, a new one at its end. */
	void SetSetting(TArray<TPair<FString, FString>>& Settings, const FString& Key, const FString* Value)
	{
		const int32 At = Settings.IndexOfByPredicate([&Key](const TPair<FString, FString>& Each) { return Each.Key.Equals(Key, ESearchCase::CaseSensitive); });
		if (Value == nullptr)
		{
			if (At != INDEX_NONE)
			{
				Settings.RemoveAt(At);
			}
		}
		else if (At == INDEX_NONE)
		{
			Settings.Add({Key, *Value});
		}
		else
		{
			Settings[At].Value = *Value;
		}
	}
}

void SorvanixReviewGraph::ForEachChangedSetting(const FString& From, const FString& To, TFunctionRef<void(const FString& Setting, const FString* Was, const FString* Becomes)> Visit)
{
	const TArray<TPair<FString, FString>> Old = SettingsOf(From);
	const TArray<TPair<FString, FString>> New = SettingsOf(To);
	TArray<FString> Keys;
	for (const TArray<TPair<FString, FString>>* Each : {&Old, &New})
	{
		for (const TPair<FString, FString>& Setting : *Each)
		{
			Keys.AddUnique(Setting.Key);
		}
	}
	for (const FString& Key : Keys)
	{
		const FString* Was = FindSetting(Old, Key);
		const FString* Becomes = FindSetting(New, Key);
		if (!SameSetting(Was, Becomes))
		{
			Visit(Key, Was, Becomes);
		}
	}
}

bool SorvanixReviewGraph::HoldsSetting(const FString& Entry, const FString& Setting, const FString* Value)
{
	return SameSetting(FindSetting(SettingsOf(Entry), Setting), Value);
}

FString SorvanixReviewGraph::WithSetting(const FString& Entry, const FString& Setting, const FString* Value)
{
	TArray<TPair<FString, FString>> Settings = SettingsOf(Entry);
	SetSetting(Settings, Setting, Value);
	return EntryOf(Settings);
}

bool SorvanixReviewGraph::MergeVariableSettings(const FString& From, const FString& To, const FString& Current, FString& OutMerged, TArray<FString>& OutKept,
	TFunctionRef<bool(const FString& Setting, const FString* Was, const FString* Becomes)> HandOver)
{
	TArray<TPair<FString, FString>> Merged = SettingsOf(Current);
	bool bSet = false;
	ForEachChangedSetting(From, To, [&](const FString& Key, const FString* Was, const FString* Becomes)
	{
		const FString* Now = FindSetting(Merged, Key);
		if (SameSetting(Now, Becomes))
		{
			// Where the decision takes it already, also when another review set it so: that review found it there.
			HandOver(Key, Was, Becomes);
			return;
		}
		if (!SameSetting(Now, Was))
		{
			if (!HandOver(Key, Was, Becomes))
			{
				OutKept.Add(Key);
			}
			return;
		}
		bSet = true;
		SetSetting(Merged, Key, Becomes);
	});
	OutMerged = EntryOf(Merged);
	return bSet && OutKept.IsEmpty();
}

namespace
{
	/** A reference to a member of Owner's: through Owner's class, or through a self of a Blueprint that is Owner (bInside) or derives from it (bChild). */
	bool IsOwnReference(const FMemberReference& Reference, const UBlueprint& Owner, bool bInside, bool bChild)
	{
		const UClass* Parent = Reference.GetMemberParentClass();
		return ((bInside || bChild) && (Reference.IsSelfContext() || Parent == nullptr)) || (Parent && (Parent == Owner.GeneratedClass || Parent == Owner.SkeletonGeneratedClass));
	}

	/** The key of the member of Owner's the node reads, writes, calls or expands ("variable Health"); empty when none. */
	FString MemberUsedBy(const UEdGraphNode& Node, const UBlueprint& Owner, bool bInside, bool bChild)
	{
		if (const UK2Node_Variable* Variable = Cast<UK2Node_Variable>(&Node))
		{
			return !Variable->IsLocalVariable() && IsOwnReference(Variable->VariableReference, Owner, bInside, bChild) ? VariablePrefix + Variable->GetVarNameString() : FString();
		}
		if (const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(&Node))
		{
			return IsOwnReference(Call->FunctionReference, Owner, bInside, bChild) ? FunctionPrefix + Call->FunctionReference.GetMemberName().ToString() : FString();
		}
		// An event dispatcher is a variable of the Blueprint's: its call, bind and unbind nodes use it.
		if (const UK2Node_BaseMCDelegate* Dispatcher = Cast<UK2Node_BaseMCDelegate>(&Node))
		{
			return IsOwnReference(Dispatcher->DelegateReference, Owner, bInside, bChild) ? VariablePrefix + Dispatcher->GetPropertyName().ToString() : FString();
		}
		const UK2Node_MacroInstance* Macro = Cast<UK2Node_MacroInstance>(&Node);
		const UEdGraph* MacroGraph = Macro ? Macro->GetMacroGraph() : nullptr;
		return MacroGraph && Macro->GetSourceBlueprint() == &Owner ? MacroPrefix + MacroGraph->GetName() : FString();
	}

	/** The Blueprint's class derives from Owner's (a child, a grandchild). */
	bool DerivesFrom(const UBlueprint& Blueprint, const UBlueprint& Owner)
	{
		return &Blueprint != &Owner && Blueprint.ParentClass && Owner.GeneratedClass && Blueprint.ParentClass->IsChildOf(Owner.GeneratedClass);
	}

	/**
	 * The Blueprints besides Owner whose nodes may use its members: those the editor holds that derive
	 * from it, that the asset registry names as its referencers (or a child's), or whose packages may
	 * differ from what the registry read (unsaved, never saved); a referencer not loaded is loaded.
	 */
	TArray<const UBlueprint*> BlueprintsThatMayUse(const UBlueprint& Owner)
	{
		TSet<FName> Referencers;
		TArray<FName> Work = {Owner.GetPackage()->GetFName()};
		TSet<FName> Asked;
		while (Work.Num() > 0)
		{
			const FName Package = Work.Pop();
			if (Asked.Contains(Package))
			{
				continue;
			}
			Asked.Add(Package);
			TArray<FName> Named;
			IAssetRegistry::GetChecked().GetReferencers(Package, Named);
			for (const FName& Each : Named)
			{
				const FString Name = Each.ToString();
				if (Referencers.Contains(Each) || !Name.StartsWith(TEXT("/Game/"), ESearchCase::CaseSensitive))
				{
					continue;
				}
				Referencers.Add(Each);
				const UPackage* Loaded = FindPackage(nullptr, *Name);
				Loaded = Loaded ? Loaded : LoadPackage(nullptr, *Name, LOAD_None);
				const UBlueprint* Referencer = Loaded ? SorvanixUtils::FindBlueprint(Name) : nullptr;
				// A child's children use its parent's members as their own: theirs are looked at too.
				if (Referencer && DerivesFrom(*Referencer, Owner))
				{
					Work.Add(Each);
				}
			}
		}
		TArray<const UBlueprint*> Found;
		for (TObjectIterator<UBlueprint> It; It; ++It)
		{
			const UBlueprint* Each = *It;
			const UPackage* Package = Each && Each != &Owner ? Each->GetPackage() : nullptr;
			if (Package && (Referencers.Contains(Package->GetFName()) || Package->IsDirty() || Package->GetLoadedPath().IsEmpty() || DerivesFrom(*Each, Owner)))
			{
				Found.Add(Each);
			}
		}
		return Found;
	}
}

SorvanixReviewGraph::FMemberUsers::FMemberUsers(const UBlueprint& Blueprint)
{
	Read(Blueprint, Blueprint);
	for (const UBlueprint* Other : BlueprintsThatMayUse(Blueprint))
	{
		Read(*Other, Blueprint);
	}
}

void SorvanixReviewGraph::FMemberUsers::Read(const UBlueprint& In, const UBlueprint& Owner)
{
	const bool bInside = &In == &Owner;
	const bool bChild = !bInside && DerivesFrom(In, Owner);
	TArray<UEdGraph*> Graphs;
	In.GetAllGraphs(Graphs);
	for (const UEdGraph* Graph : Graphs)
	{
		for (const UEdGraphNode* Node : Graph ? Graph->Nodes : TArray<TObjectPtr<UEdGraphNode>>())
		{
			const FString Key = Node ? MemberUsedBy(*Node, Owner, bInside, bChild) : FString();
			if (Key.IsEmpty())
			{
				continue;
			}
			// Named as a user reads them: the node's title in its graph, and another Blueprint's by its name.
			const FString Where = FString::Printf(TEXT("%s in %s"), *NodeTitle(*Node), *Graph->GetName());
			Uses.FindOrAdd(Key.ToLower()).Add({Graph, bInside, bInside ? Where : FString::Printf(TEXT("%s's %s"), *In.GetName(), *Where)});
		}
	}
}

TArray<FString> SorvanixReviewGraph::FMemberUsers::Of(const FString& Key) const
{
	TArray<FString> Users;
	const TArray<FUse>* Found = Uses.Find(Key.ToLower());
	const FString Name = Key.Mid(Key.Find(TEXT(" "), ESearchCase::CaseSensitive) + 1);
	const bool bGraphMember = IsGraphMember(Key);
	for (const FUse& Use : Found ? *Found : TArray<FUse>())
	{
		// A graph the decision took out uses nothing any more, and a function's or macro's own graph is the member.
		if (IsValid(Use.Graph) && !(bGraphMember && Use.bInside && Use.Graph->GetName().Equals(Name, ESearchCase::IgnoreCase)))
		{
			Users.Add(Use.Described);
		}
	}
	return Users;
}

bool SorvanixReviewGraph::IsMemberGraph(const UBlueprint& Blueprint, const UEdGraph& Graph)
{
	const auto IsIt = [&Graph](const TObjectPtr<UEdGraph>& Each) { return Each.Get() == &Graph; };
	return Blueprint.FunctionGraphs.ContainsByPredicate(IsIt) || Blueprint.MacroGraphs.ContainsByPredicate(IsIt);
}

TArray<FString> SorvanixReviewGraph::NodesAddedToMemberGraph(const UBlueprint& Blueprint, const FString& Key, const FString& Text)
{
	TArray<FString> Added;
	const bool bMacro = Key.StartsWith(MacroPrefix, ESearchCase::CaseSensitive);
	const UEdGraph* Graph = IsGraphMember(Key) ? FindMemberGraph(Blueprint, Key.Mid(FCString::Strlen(bMacro ? MacroPrefix : FunctionPrefix)), bMacro) : nullptr;
	for (const UEdGraphNode* Node : Graph ? Graph->Nodes : TArray<TObjectPtr<UEdGraphNode>>())
	{
		if (Node && !Text.Contains(TEXT("NodeGuid=") + Node->NodeGuid.ToString(EGuidFormats::Digits), ESearchCase::CaseSensitive))
		{
			Added.Add(NodeTitle(*Node));
		}
	}
	return Added;
}

bool SorvanixReviewGraph::FMemberEditor::Set(const FString& Key, const FString& Text, int32 Index, FString& OutReason)
{
	Blueprint.Modify();
	if (Key.StartsWith(VariablePrefix, ESearchCase::CaseSensitive))
	{
		if (!bRead)
		{
			Entries = VariableEntries(Blueprint);
			for (const FString& Entry : Entries)
			{
				Names.Add(FieldOf(Entry, TEXT("VarName")).ToLower());
			}
			bRead = true;
		}
		const FString Name = Key.Mid(FCString::Strlen(VariablePrefix)).ToLower();
		const int32 At = Names.IndexOfByKey(Name);
		if (At != INDEX_NONE && Text.IsEmpty())
		{
			Entries.RemoveAt(At);
			Names.RemoveAt(At);
		}
		else if (At != INDEX_NONE)
		{
			Entries[At] = Text;
		}
		else if (!Text.IsEmpty())
		{
			const int32 Place = FMath::Clamp(Index == INDEX_NONE ? MAX_int32 : Index, 0, Entries.Num());
			Entries.Insert(Text, Place);
			Names.Insert(Name, Place);
		}
		Changed.Add({Key, Text, Index});
		return true;
	}
	const bool bMacro = Key.StartsWith(MacroPrefix, ESearchCase::CaseSensitive);
	const FString Name = Key.Mid(FCString::Strlen(bMacro ? MacroPrefix : FunctionPrefix));
	if (!Text.IsEmpty())
	{
		return AddGraphFromText(Blueprint, Name, Text, bMacro, OutReason);
	}
	if (UEdGraph* Graph = FindMemberGraph(Blueprint, Name, bMacro))
	{
		// The decision compiles the Blueprint once its members are set: not once a graph.
		FBlueprintEditorUtils::RemoveGraph(&Blueprint, Graph, EGraphRemoveFlags::MarkTransient);
	}
	return true;
}

namespace
{
	bool ImportVariableList(UBlueprint& Blueprint, const TArray<FString>& Entries, FString& OutReason)
	{
		if (!ObjectText::ImportPropertyLine(&Blueprint, TEXT("NewVariables=(") + FString::Join(Entries, TEXT(",")) + TEXT(")"), 0, nullptr, &OutReason))
		{
			return false;
		}
		Blueprint.ForgetNewVariableNames();
		return true;
	}
}

TArray<TPair<FString, FString>> SorvanixReviewGraph::FMemberEditor::Apply()
{
	TArray<TPair<FString, FString>> Failed;
	FString Reason;
	if (Changed.IsEmpty() || ImportVariableList(Blueprint, Entries, Reason))
	{
		Changed.Reset();
		return Failed;
	}
	// The list as a whole did not take: each change is made on its own, so the one that does not is named.
	Entries = VariableEntries(Blueprint);
	Names.Reset();
	for (const FString& Entry : Entries)
	{
		Names.Add(FieldOf(Entry, TEXT("VarName")).ToLower());
	}
	const TArray<FSet> Each = MoveTemp(Changed);
	for (const FSet& Change : Each)
	{
		const TArray<FString> EntriesBefore = Entries;
		const TArray<FString> NamesBefore = Names;
		FString Ignored;
		Set(Change.Key, Change.Text, Change.Index, Ignored);
		if (!ImportVariableList(Blueprint, Entries, Reason))
		{
			Failed.Add({Change.Key, Reason});
			Entries = EntriesBefore;
			Names = NamesBefore;
		}
	}
	Changed.Reset();
	return Failed;
}

FString SorvanixReviewGraph::VariableDefaultText(const UBlueprint& Blueprint, const FString& Name)
{
	const UClass* Class = Blueprint.GeneratedClass;
	const UObject* Defaults = Class ? Class->GetDefaultObject(false) : nullptr;
	const FProperty* Property = Defaults ? Class->FindPropertyByName(FName(*Name)) : nullptr;
	FString Text;
	if (Property)
	{
		Property->ExportTextItem_InContainer(Text, Defaults, nullptr, nullptr, PPF_None);
	}
	return Text;
}

namespace
{
	/** The text a variable of the class's property holds when it is made from the entry's default (the type's own when it has none). */
	FString DeclaredDefaultText(const UBlueprint& Blueprint, const FString& Name, const FString& Entry)
	{
		const UClass* Class = Blueprint.GeneratedClass;
		const FProperty* Property = Class ? Class->FindPropertyByName(FName(*Name)) : nullptr;
		if (Property == nullptr)
		{
			return FString();
		}
		// Room for the value at an alignment any property takes.
		TArray<uint64> Buffer;
		Buffer.SetNumZeroed(Property->GetSize() / 8 + 3);
		void* Value = reinterpret_cast<void*>((reinterpret_cast<UPTRINT>(Buffer.GetData()) + 15) & ~UPTRINT(15));
		Property->InitializeValue(Value);
		const FString Declared = FieldOf(Entry, TEXT("DefaultValue"));
		if (!Declared.IsEmpty())
		{
			Property->ImportText_Direct(*Declared, Value, nullptr, PPF_None);
		}
		FString Text;
		Property->ExportTextItem_Direct(Text, Value, nullptr, nullptr, PPF_None);
		Property->DestroyValue(Value);
		return Text;
	}

	/** The text of the nested block of the object of that name in a graph's text (its Begin and End lines included); empty when there is none. */
	FString BlockOf(const FString& Text, const FString& ObjectName)
	{
		const FString Marker = FString::Printf(TEXT(" Name=\"%s\""), *ObjectName);
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, false);
		TArray<FString> Block;
		int32 Depth = 0;
		for (const FString& Line : Lines)
		{
			const FString Trimmed = Line.TrimStartAndEnd();
			const bool bBegin = Trimmed.StartsWith(TEXT("Begin Object"), ESearchCase::IgnoreCase);
			if (Depth == 0 && !(bBegin && Trimmed.Contains(Marker, ESearchCase::CaseSensitive)))
			{
				continue;
			}
			Block.Add(Trimmed);
			Depth += bBegin ? 1 : Trimmed.StartsWith(TEXT("End Object"), ESearchCase::IgnoreCase) ? -1 : 0;
			if (Depth == 0)
			{
				break;
			}
		}
		return FString::Join(Block, TEXT("\n"));
	}

	/** The names of the user pins a node's text gives it. */
	TSet<FString> UserPinNamesOf(const FString& NodeText)
	{
		TSet<FString> Names;
		for (const TPair<FString, FString>& Pin : ReadUserPinLines(SorvanixReviewGraph::ReadNodeProperties(NodeText).FindRef(UserPinsKey)))
		{
			Names.Add(FieldOfRecord(Pin.Key, TEXT("PinName")).TrimQuotes().ToLower());
		}
		return Names;
	}

	/** The default each pin of a node's text holds, by the pin's name in lower case (no entry: none). */
	TMap<FString, FString> PinValuesOf(const FString& NodeText)
	{
		TMap<FString, FString> Values;
		TArray<FString> Lines;
		NodeText.ParseIntoArrayLines(Lines);
		for (const FString& Line : Lines)
		{
			const FString Trimmed = Line.TrimStartAndEnd();
			if (Trimmed.StartsWith(TEXT("CustomProperties Pin ("), ESearchCase::IgnoreCase))
			{
				Values.Add(FieldOfRecord(Trimmed, TEXT("PinName")).TrimQuotes().ToLower(), FieldOfRecord(Trimmed, TEXT("DefaultValue")).TrimQuotes());
			}
		}
		return Values;
	}

	/** The parameters the user gave the run's function or macro, and the values the user set on its nodes, against the graph as the run left it. */
	void AddUsersWorkInGraph(const UEdGraph& Graph, const FString& RunsText, TArray<FString>& Out)
	{
		for (const UEdGraphNode* Node : Graph.Nodes)
		{
			const FString RunsNode = Node ? BlockOf(RunsText, Node->GetName()) : FString();
			if (RunsNode.IsEmpty())
			{
				// Not the run's: a node of the user's keeps the member, and is named so.
				continue;
			}
			if (const UK2Node_EditablePinBase* Editable = Cast<UK2Node_EditablePinBase>(Node))
			{
				const TSet<FString> RunsPins = UserPinNamesOf(RunsNode);
				for (const TSharedPtr<FUserPinInfo>& Pin : Editable->UserDefinedPins)
				{
					if (Pin.IsValid() && !RunsPins.Contains(Pin->PinName.ToString().ToLower()))
					{
						// A pin the node gives out is what the function or macro takes in.
						const bool bInput = Pin->DesiredPinDirection == EGPD_Output;
						Out.Add(FString::Printf(TEXT("your %s %s on %s went with it"), bInput ? TEXT("input") : TEXT("output"), *Pin->PinName.ToString(), *Graph.GetName()));
					}
				}
			}
			const TMap<FString, FString> RunsValues = PinValuesOf(RunsNode);
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				const FString* RunsValue = Pin && Pin->Direction == EGPD_Input ? RunsValues.Find(Pin->PinName.ToString().ToLower()) : nullptr;
				if (RunsValue && !RunsValue->Equals(Pin->DefaultValue, ESearchCase::CaseSensitive))
				{
					Out.Add(FString::Printf(TEXT("your value '%s' of %s.%s in %s went with it"), *Pin->DefaultValue, *SorvanixReviewGraph::NodeTitle(*Node), *Pin->PinName.ToString(), *Graph.GetName()));
				}
			}
		}
	}
}

TArray<FString> SorvanixReviewGraph::UsersWorkOnAddedMember(const UBlueprint& Blueprint, const FMemberChange& Change)
{
	TArray<FString> Work;
	const int32 Space = Change.Key.Find(TEXT(" "), ESearchCase::CaseSensitive);
	const FString Kind = Change.Key.Left(Space + 1);
	const FString Name = Change.Key.Mid(Space + 1);
	if (Kind.Equals(VariablePrefix, ESearchCase::CaseSensitive))
	{
		const FString Now = VariableDefaultText(Blueprint, Name);
		const FString RunsDefault = Change.AfterDefault.IsEmpty() ? DeclaredDefaultText(Blueprint, Name, Change.After) : Change.AfterDefault;
		if (!Now.Equals(RunsDefault, ESearchCase::CaseSensitive))
		{
			Work.Add(FString::Printf(TEXT("your default %s of %s went with it (the run left %s)"), *Now, *Name, *RunsDefault));
		}
		return Work;
	}
	const bool bMacro = Kind.Equals(MacroPrefix, ESearchCase::CaseSensitive);
	if (const UEdGraph* Graph = IsGraphMember(Change.Key) ? FindMemberGraph(Blueprint, Name, bMacro) : nullptr)
	{
		AddUsersWorkInGraph(*Graph, Change.After, Work);
	}
	return Work;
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
