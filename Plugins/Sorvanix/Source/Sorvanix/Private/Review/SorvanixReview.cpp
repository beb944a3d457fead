// The change review's computation and decisions: what a run added and changed against its baseline,
// the highlights, accept, reject and reapply (each saved as the tools save), and following the
// editor's undo of the last two.

#include "Chat/SSorvanixPanel.h"
#include "Chat/SorvanixScriptText.h"
#include "Dom/JsonObject.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/TransBuffer.h"
#include "Engine/Blueprint.h"
#include "K2Node_Composite.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_Event.h"
#include "K2Node_Tunnel.h"
#include "Misc/PackageName.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Review/SorvanixDiffNodeFactory.h"
#include "Review/SorvanixReviewGraph.h"
#include "Review/SorvanixReviewPackages.h"
#include "ScopedTransaction.h"
#include "Shell/SorvanixAutoSave.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "Reading/SorvanixT3D.h"
#include "UObject/Package.h"
#include "Widgets/Docking/SDockTab.h"

namespace
{
	const TCHAR* const RejectTitle = TEXT("Sorvan Reject");
	const TCHAR* const ReapplyTitle = TEXT("Sorvan Reapply");

	using SorvanixReviewGraph::PartsOf;

	bool HoldsChanges(const FAdditionalBlueprintDiff& Part)
	{
		return Part.AddedNodeGuids.Num() > 0 || Part.ModifiedNodeGuids.Num() > 0 || Part.PinModifications.Num() > 0 || Part.LinkModifications.Num() > 0
			|| Part.PropertyModifications.Num() > 0 || !Part.AddedNodesT3D.IsEmpty() || Part.DeletedNodeNames.Num() > 0 || Part.MemberChanges.Num() > 0;
	}

	bool HoldsReviewState(const FDiffSession& Session)
	{
		return Session.bHasPendingDiff || Session.bCanReapply || PartsOf(Session).ContainsByPredicate([](const FAdditionalBlueprintDiff* Part) { return HoldsChanges(*Part); });
	}

	using SorvanixReviewGraph::HoldsSomethingToReapply;

	/** What the review counts for the page in one graph: nodes added, changed and deleted, and members changed. */
	int32 CountChangedNodes(const FAdditionalBlueprintDiff& Part)
	{
		// A member the runs changed twice, the user in between, is one member changed.
		TSet<FString> Members;
		for (const FMemberChange& Change : Part.MemberChanges)
		{
			Members.Add(Change.Key.ToLower());
		}
		return Part.AddedNodeGuids.Num() + Part.ModifiedNodeGuids.Num() + Part.DeletedNodeNames.Num() + Members.Num();
	}

	int32 CountChangedNodes(const FDiffSession& Session)
	{
		int32 Count = 0;
		for (const FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			Count += CountChangedNodes(*Part);
		}
		return Count;
	}

	/** What a decision tells the page besides its counts. */
	struct FReviewNotes
	{
		/** Changes that could not be undone (or redone), each named with why. */
		TArray<FString> NotReverted;
		/** Values the user set after the run, which the decision left as they are. */
		TArray<FString> Kept;
		/** The user's later links and values on the run's nodes, which went with them. */
		TArray<FString> WentWith;
		/** The user's nodes that use what the reject took out and could not keep for them (a run's event they call). */
		TArray<FString> Broken;
		/** The Blueprints the decision changed. */
		TArray<FString> Blueprints;
		/** Links the decision took down to make its own as the graph's rules allow (a pin that takes one link), and links it could not make. */
		TArray<FString> Relinked;
		/** "Old -> New" for each node brought back under another name (its own was taken). */
		TArray<FString> Renamed;
	};

	/** The Blueprints a pending review covers: the primary always, the others where the run changed one of their graphs. */
	TArray<FString> ReviewedBlueprints(const FDiffSession& Session)
	{
		TArray<FString> Names = {Session.Blueprint};
		for (const TPair<FString, FAdditionalBlueprintDiff>& Entry : Session.AdditionalBlueprints)
		{
			const bool bListed = Names.ContainsByPredicate([&Entry](const FString& Name) { return Name.Equals(Entry.Value.Blueprint, ESearchCase::IgnoreCase); });
			if (!bListed && HoldsChanges(Entry.Value))
			{
				Names.Add(Entry.Value.Blueprint);
			}
		}
		return Names;
	}

	void AddStrings(FJsonObject& Object, const TCHAR* Key, const TArray<FString>& Texts)
	{
		if (Texts.Num() > 0)
		{
			Object.SetArrayField(Key, FSorvanixModule::ToJsonStrings(Texts));
		}
	}

	/**
	 * The details object of a review's page call: the Blueprints it covers when more than the primary,
	 * what the run changed that it does not restore, and the decision's notes; empty when there is none of it.
	 */
	FString MakeDetails(const TArray<FString>& Blueprints, const FDiffSession& Session, const FReviewNotes& Notes)
	{
		const TSharedRef<FJsonObject> Details = MakeShared<FJsonObject>();
		if (Blueprints.Num() > 1)
		{
			AddStrings(*Details, TEXT("blueprints"), Blueprints);
		}
		AddStrings(*Details, TEXT("uncovered"), Session.Uncovered);
		AddStrings(*Details, TEXT("not_reverted"), Notes.NotReverted);
		AddStrings(*Details, TEXT("went_with"), Notes.WentWith);
		AddStrings(*Details, TEXT("broken"), Notes.Broken);
		AddStrings(*Details, TEXT("relinked"), Notes.Relinked);
		AddStrings(*Details, TEXT("renamed"), Notes.Renamed);
		if (!Session.RecordProblem.IsEmpty())
		{
			Details->SetStringField(TEXT("record_problem"), Session.RecordProblem);
		}
		if (Session.WaitingDecision.IsSet() && Session.bHasPendingDiff)
		{
			Details->SetStringField(TEXT("waiting"), *Session.WaitingDecision == ESorvanixReviewDecision::Accept ? TEXT("accept") : TEXT("reject"));
		}
		if (Details->Values.Num() == 0)
		{
			return FString();
		}
		FString Text;
		FJsonSerializer::Serialize(Details, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	FString QuotedList(const TArray<FString>& Texts)
	{
		TArray<FString> Quoted;
		for (const FString& Text : Texts)
		{
			Quoted.Add(TEXT("'") + SorvanixScriptText::EscapeJsString(Text) + TEXT("'"));
		}
		return FString::Printf(TEXT("[%s]"), *FString::Join(Quoted, TEXT(", ")));
	}

	/**
	 * The pending review of Session for the pages, naming its Blueprint so every page showing it can;
	 * the details follow when there are any (Kept: the values a reapply left as the user set them;
	 * NotSet: what it could not set again).
	 */
	FString MakeReadyScript(const FDiffSession& Session, const TArray<FString>& Kept = TArray<FString>(), const TArray<FString>& Relinked = TArray<FString>(),
		const TArray<FString>& NotSet = TArray<FString>())
	{
		FReviewNotes Notes;
		Notes.Relinked = Relinked;
		Notes.NotReverted = NotSet;
		const FString Details = MakeDetails(ReviewedBlueprints(Session), Session, Notes);
		const FString KeptList = Kept.IsEmpty() ? FString() : TEXT(", ") + QuotedList(Kept);
		const FString Tail = Details.IsEmpty() ? KeptList : (Kept.IsEmpty() ? TEXT(", []") : KeptList) + TEXT(", ") + Details;
		return FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(%d, false, '%s'%s)"), CountChangedNodes(Session),
			*SorvanixScriptText::EscapeJsString(Session.Blueprint), *Tail);
	}

	FString MakeResolvedScript(const TCHAR* How)
	{
		return FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('%s')"), How);
	}

	/**
	 * A run that changed no reviewed graph but other things (other graphs, members, other assets):
	 * nothing to decide, and the page names what no decision restores.
	 */
	FString MakeUncoveredOnlyScript(const FDiffSession& Session)
	{
		const FString Details = MakeDetails({Session.Blueprint}, Session, FReviewNotes());
		return FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('unchanged', false, 0, '%s', [], %s)"),
			*SorvanixScriptText::EscapeJsString(Session.Blueprint), *Details);
	}

	/** A run whose baseline was lost: its changes stay as it left them, with nothing to decide, and the page says why. */
	FString MakeUnreviewableScript(const FDiffSession& Session)
	{
		const TSharedRef<FJsonObject> Details = MakeShared<FJsonObject>();
		Details->SetStringField(TEXT("unreviewable"), Session.Unreviewable);
		FString Text;
		FJsonSerializer::Serialize(Details, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('unreviewable', false, 0, '%s', [], %s)"),
			*SorvanixScriptText::EscapeJsString(Session.Blueprint), *Text);
	}

	/** The reject's notice: reapply, how many changes stayed, the Blueprint, the values kept, and the details. */
	FString MakeRejectedScript(const FDiffSession& Session, bool bCanReapply, const FReviewNotes& Notes)
	{
		const FString Details = MakeDetails(Notes.Blueprints, Session, Notes);
		const FString KeptList = Notes.Kept.IsEmpty() ? FString() : TEXT(", ") + QuotedList(Notes.Kept);
		const FString Tail = Details.IsEmpty() ? KeptList : (Notes.Kept.IsEmpty() ? TEXT(", []") : KeptList) + TEXT(", ") + Details;
		return FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', %s, %d, '%s'%s)"), bCanReapply ? TEXT("true") : TEXT("false"),
			Notes.NotReverted.Num(), *SorvanixScriptText::EscapeJsString(Session.Blueprint), *Tail);
	}

	bool IsSamePin(const FPinModification& A, const FPinModification& B)
	{
		return A.Form == B.Form && A.Node.Equals(B.Node, ESearchCase::IgnoreCase) && A.Pin.Equals(B.Pin, ESearchCase::IgnoreCase);
	}

	bool TouchesNode(const FLinkSnapshot& Link, const TSet<FString>& Names)
	{
		return Names.Contains(Link.FromNode.ToLower()) || Names.Contains(Link.ToNode.ToLower());
	}

	bool TakesReviewMarker(const UEdGraphNode* Node)
	{
		return Node->IsA<UK2Node_Event>() || Node->IsA<UK2Node_Tunnel>() || Node->IsA<UK2Node_Composite>();
	}

	/** Compares every input pin of a baseline node with its snapshot; letter case counts. True when one differs. */
	bool CompareNodeDefaults(const UEdGraphNode& Node, const FNodeSnapshot& Snapshot, TArray<FPinModification>& OutChanges)
	{
		bool bChanged = false;
		for (const UEdGraphPin* Pin : Node.Pins)
		{
			if (Pin == nullptr || Pin->Direction != EGPD_Input)
			{
				continue;
			}
			const FString PinName = Pin->PinName.ToString();
			const FPinSnapshot* Kept = Snapshot.Pins.FindByPredicate([&PinName](const FPinSnapshot& Candidate) { return Candidate.PinName.Equals(PinName, ESearchCase::IgnoreCase); });
			const TPair<EPinDefaultForm, FString> Forms[] = {
				{EPinDefaultForm::Value, Kept ? Kept->DefaultValue : FString()},
				{EPinDefaultForm::Object, Kept ? Kept->DefaultObject : FString()},
				{EPinDefaultForm::Text, Kept ? Kept->DefaultText : FString()},
			};
			for (const TPair<EPinDefaultForm, FString>& Form : Forms)
			{
				const FString Now = SorvanixReviewGraph::ReadPinDefault(*Pin, Form.Key);
				if (!Form.Value.Equals(Now, ESearchCase::CaseSensitive))
				{
					OutChanges.Add({Node.GetName(), PinName, Form.Value, Now, Form.Key});
					bChanged = true;
				}
			}
		}
		// A pin the node no longer has (another reference rebuilt its pins) had its value: a reject that gives the reference back sets it again.
		for (const FPinSnapshot& Kept : Snapshot.Pins)
		{
			const UEdGraphPin* Pin = Node.FindPin(Kept.PinName, EGPD_Input);
			const TPair<EPinDefaultForm, FString> Forms[] = {{EPinDefaultForm::Value, Kept.DefaultValue}, {EPinDefaultForm::Object, Kept.DefaultObject}, {EPinDefaultForm::Text, Kept.DefaultText}};
			for (const TPair<EPinDefaultForm, FString>& Form : Forms)
			{
				if (Pin == nullptr && !Form.Value.IsEmpty())
				{
					OutChanges.Add({Node.GetName(), Kept.PinName, Form.Value, FString(), Form.Key});
					bChanged = true;
				}
			}
		}
		return bChanged;
	}

	/**
	 * Links between baseline nodes made or broken since the baseline; both nodes of each count as
	 * modified. A link changes only with its nodes (each is modified first), so the links of the
	 * recorded nodes are all that can differ: as they were recorded, and as they are.
	 */
	void CompareLinks(const UEdGraph& Graph, FAdditionalBlueprintDiff& Part, const TSet<FGuid>& PresentBaselineNodes, TSet<FGuid>& OutTouched)
	{
		// A node given a baseline node's GUID is an added node: its links go with it.
		TSet<FString> Added;
		for (const FString& Name : Part.AddedNodeNames)
		{
			Added.Add(Name.ToLower());
		}
		TArray<FLinkSnapshot> Current;
		for (const UEdGraphNode* Node : Graph.Nodes)
		{
			if (Node && Part.RecordedGuids.Contains(Node->NodeGuid) && PresentBaselineNodes.Contains(Node->NodeGuid))
			{
				SorvanixReviewGraph::CollectLinksOf(*Node, Current);
			}
		}
		const auto InScope = [&Part](const FLinkSnapshot& Link)
		{
			return SorvanixReviewGraph::IsBaselineNode(Part, Link.FromGuid) && SorvanixReviewGraph::IsBaselineNode(Part, Link.ToGuid)
				&& (Part.RecordedGuids.Contains(Link.FromGuid) || Part.RecordedGuids.Contains(Link.ToGuid));
		};
		TSet<FString> BaselineKeys;
		TSet<FString> CurrentKeys;
		for (const FLinkSnapshot& Link : Part.BaselineLinks)
		{
			if (InScope(Link))
			{
				BaselineKeys.Add(SorvanixReviewGraph::LinkKey(Link));
			}
		}
		for (const FLinkSnapshot& Link : Current)
		{
			CurrentKeys.Add(SorvanixReviewGraph::LinkKey(Link));
		}
		TSet<FString> Recorded;
		auto Record = [&Part, &OutTouched, &Recorded](const FLinkSnapshot& Link, bool bAdded)
		{
			// Each link is seen from both of its ends: recorded once.
			bool bSeen = false;
			Recorded.Add(SorvanixReviewGraph::LinkKey(Link), &bSeen);
			if (bSeen)
			{
				return;
			}
			FLinkModification& Change = Part.LinkModifications.AddDefaulted_GetRef();
			static_cast<FLinkSnapshot&>(Change) = Link;
			Change.bAdded = bAdded;
			OutTouched.Add(Link.FromGuid);
			OutTouched.Add(Link.ToGuid);
		};
		for (const FLinkSnapshot& Link : Current)
		{
			if (InScope(Link) && !TouchesNode(Link, Added) && !BaselineKeys.Contains(SorvanixReviewGraph::LinkKey(Link)))
			{
				Record(Link, true);
			}
		}
		for (const FLinkSnapshot& Link : Part.BaselineLinks)
		{
			// A link of a deleted node is part of that deletion, which the review reports on its own.
			if (InScope(Link) && !CurrentKeys.Contains(SorvanixReviewGraph::LinkKey(Link)) && PresentBaselineNodes.Contains(Link.FromGuid) && PresentBaselineNodes.Contains(Link.ToGuid))
			{
				Record(Link, false);
			}
		}
	}

	/**
	 * Compares the lines of a recorded node's record besides its pins (its reference, enabled state,
	 * comment, name, position...) with the baseline's; a line another source set over the run's own
	 * during the run compares the run's value. True when one differs.
	 */
	bool CompareNodeRecord(const UEdGraphNode& Node, const FNodeSnapshot& Snapshot, FAdditionalBlueprintDiff& Part)
	{
		if (!Snapshot.HasExportText())
		{
			return false;
		}
		TArray<FPropertyModification> Lines;
		SorvanixReviewGraph::CompareNodeProperties(Node, SorvanixReviewGraph::ReadNodeProperties(Snapshot.GetExportText()),
			SorvanixReviewGraph::ReadNodeProperties(SorvanixReviewGraph::ExportNode(Node)), Lines);
		for (const FPropertyModification& RunLine : Part.RunProperties)
		{
			if (!RunLine.Node.Equals(Node.GetName(), ESearchCase::IgnoreCase))
			{
				continue;
			}
			Lines.RemoveAll([&RunLine](const FPropertyModification& Each) { return Each.Key.Equals(RunLine.Key, ESearchCase::IgnoreCase); });
			if (!RunLine.Old.Equals(RunLine.New, ESearchCase::CaseSensitive))
			{
				Lines.Add(RunLine);
			}
		}
		Part.PropertyModifications.Append(Lines);
		return Lines.Num() > 0;
	}

	/**
	 * Whether the node is the baseline's node of its GUID: the first in the graph with that GUID and,
	 * where the baseline recorded the node, its name. A node given another node's GUID is a node of its
	 * own (added), never the other one brought back twice.
	 */
	bool IsTheBaselineNode(const FAdditionalBlueprintDiff& Part, const TMap<FGuid, const FNodeSnapshot*>& RecordByGuid, const TSet<FGuid>& Claimed, const UEdGraphNode& Node)
	{
		if (!Part.GraphNodeSet.Contains(Node.NodeGuid) || Claimed.Contains(Node.NodeGuid))
		{
			return false;
		}
		const FNodeSnapshot* const* Snapshot = RecordByGuid.Find(Node.NodeGuid);
		return Snapshot == nullptr || (*Snapshot)->NodeName.Equals(Node.GetName(), ESearchCase::IgnoreCase);
	}

	/** Fills the graph's lists from the graph against its baseline; returns the added nodes. An untouched graph has none of them. */
	TSet<UObject*> CompareWithBaseline(UEdGraph& Graph, FAdditionalBlueprintDiff& Part)
	{
		Part.AddedNodeNames.Reset();
		Part.AddedNodeGuids.Reset();
		Part.ModifiedNodeGuids.Reset();
		Part.PinModifications.Reset();
		Part.PropertyModifications.Reset();
		Part.LinkModifications.Reset();
		Part.DeletedNodeNames.Reset();
		Part.DeletedNodeGuids.Reset();
		Part.DeletedNodeIndices.Reset();
		Part.DeletedNodesT3D.Reset();
		Part.AddedNodeSnapshots.Reset();
		Part.AddedNodeLinks.Reset();
		TSet<UObject*> Added;
		if (!Part.bGraphRecorded)
		{
			return Added;
		}
		TMap<FGuid, const FNodeSnapshot*> RecordByGuid;
		for (const FNodeSnapshot& Snapshot : Part.Baseline)
		{
			RecordByGuid.Add(Snapshot.NodeGuid, &Snapshot);
		}

		TSet<FGuid> Present;
		TSet<FGuid> Modified;
		for (UEdGraphNode* Node : Graph.Nodes)
		{
			if (Node == nullptr)
			{
				continue;
			}
			if (IsTheBaselineNode(Part, RecordByGuid, Present, *Node))
			{
				Present.Add(Node->NodeGuid);
				const FNodeSnapshot* const* Snapshot = RecordByGuid.Find(Node->NodeGuid);
				if (Snapshot && CompareNodeDefaults(*Node, **Snapshot, Part.PinModifications))
				{
					Modified.Add(Node->NodeGuid);
				}
				if (Snapshot && CompareNodeRecord(*Node, **Snapshot, Part))
				{
					Modified.Add(Node->NodeGuid);
				}
				continue;
			}
			Part.AddedNodeNames.Add(Node->GetName());
			Part.AddedNodeGuids.Add(Node->NodeGuid);
			Part.AddedNodeSnapshots.Add(SorvanixReviewGraph::SnapshotNode(*Node));
			SorvanixReviewGraph::CollectLinksOf(*Node, Part.AddedNodeLinks);
			Added.Add(Node);
			if (TakesReviewMarker(Node))
			{
				SorvanixReviewGraph::MarkAddedNode(*Node);
			}
		}
		// A value another source set over the run's own during the run: the run's is what it changed.
		for (const FPinModification& RunValue : Part.RunValues)
		{
			const UEdGraphNode* Node = Graph.FindNodeByName(RunValue.Node);
			Part.PinModifications.RemoveAll([&RunValue](const FPinModification& Each) { return IsSamePin(Each, RunValue); });
			if (Node && !RunValue.Old.Equals(RunValue.New, ESearchCase::CaseSensitive))
			{
				Part.PinModifications.Add(RunValue);
				Modified.Add(Node->NodeGuid);
			}
		}
		CompareLinks(Graph, Part, Present, Modified);
		// Graph order, so the list reads as the graph does.
		for (const UEdGraphNode* Node : Graph.Nodes)
		{
			if (Node && Modified.Contains(Node->NodeGuid))
			{
				Part.ModifiedNodeGuids.AddUnique(Node->NodeGuid);
			}
		}
		for (int32 Index = 0; Index < Part.GraphNodeGuids.Num(); ++Index)
		{
			const FGuid& Guid = Part.GraphNodeGuids[Index];
			if (Present.Contains(Guid))
			{
				continue;
			}
			// A node is recorded as it is removed; one removed without a record is named by its GUID, and a reject says it cannot come back.
			const FNodeSnapshot* const* Snapshot = RecordByGuid.Find(Guid);
			Part.DeletedNodeNames.Add(Snapshot ? (*Snapshot)->NodeName : Guid.ToString(EGuidFormats::Digits));
			Part.DeletedNodeGuids.Add(Guid);
			Part.DeletedNodeIndices.Add(Index);
			if (Snapshot)
			{
				Part.DeletedNodesT3D += (*Snapshot)->GetExportText();
			}
		}
		return Added;
	}

	/** The nodes of the graph whose object name and GUID both belong to added nodes of the record, in graph order. */
	TArray<UEdGraphNode*> FindAddedNodes(const UEdGraph& Graph, const TArray<FString>& Names, const TArray<FGuid>& Guids)
	{
		TArray<UEdGraphNode*> Found;
		for (UEdGraphNode* Node : Graph.Nodes)
		{
			const bool bNamed = Node && Names.ContainsByPredicate([Node](const FString& Name) { return Name.Equals(Node->GetName(), ESearchCase::IgnoreCase); });
			if (bNamed && Guids.Contains(Node->NodeGuid))
			{
				Found.Add(Node);
			}
		}
		return Found;
	}

	/** Removes the nodes whose object name and GUID both belong to added nodes of the record; returns how many. */
	int32 RemoveAddedNodes(UEdGraph& Graph, const TArray<FString>& Names, const TArray<FGuid>& Guids)
	{
		const TArray<UEdGraphNode*> Doomed = FindAddedNodes(Graph, Names, Guids);
		for (UEdGraphNode* Node : Doomed)
		{
			Node->Modify();
			for (UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin)
				{
					for (UEdGraphPin* Linked : Pin->LinkedTo)
					{
						if (Linked && Linked->GetOwningNodeUnchecked())
						{
							Linked->GetOwningNodeUnchecked()->Modify();
						}
					}
					Pin->BreakAllPinLinks(false);
				}
			}
			Graph.RemoveNode(Node);
			// Out of the package under another name: the save leaves it out, and a reapply can give the
			// node its name back. The reject's undo step restores both.
			Node->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors);
			Node->MarkAsGarbage();
		}
		return Doomed.Num();
	}

	/**
	 * The later work on the run's nodes that a reject takes away with them: a default that is no
	 * longer the one the run left, a link the run did not make. Known only for a review whose added
	 * nodes were recorded when it was computed.
	 */
	void NoteLaterWorkOnAddedNodes(const UEdGraph& Graph, const FAdditionalBlueprintDiff& Part, TArray<FString>& OutWentWith)
	{
		if (Part.AddedNodeSnapshots.IsEmpty())
		{
			return;
		}
		TSet<FString> RunLinks;
		for (const FLinkSnapshot& Link : Part.AddedNodeLinks)
		{
			RunLinks.Add(SorvanixReviewGraph::LinkKey(Link));
		}
		TSet<FString> Named;
		for (const UEdGraphNode* Node : FindAddedNodes(Graph, Part.AddedNodeNames, Part.AddedNodeGuids))
		{
			const FNodeSnapshot* AtRunEnd = Part.AddedNodeSnapshots.FindByPredicate([Node](const FNodeSnapshot& Each) { return Each.NodeGuid == Node->NodeGuid; });
			TArray<FPinModification> Values;
			if (AtRunEnd && CompareNodeDefaults(*Node, *AtRunEnd, Values))
			{
				for (const FPinModification& Value : Values)
				{
					OutWentWith.Add(FString::Printf(TEXT("the value '%s' of %s.%s (the run left '%s')"), *Value.New, *Value.Node, *Value.Pin, *Value.Old));
				}
			}
			TArray<FLinkSnapshot> Links;
			SorvanixReviewGraph::CollectLinksOf(*Node, Links);
			for (const FLinkSnapshot& Link : Links)
			{
				const FString Key = SorvanixReviewGraph::LinkKey(Link);
				// A link between two of the run's nodes is seen from both: named once.
				if (!RunLinks.Contains(Key) && !Named.Contains(Key))
				{
					Named.Add(Key);
					OutWentWith.Add(FString::Printf(TEXT("the link %s.%s -> %s.%s"), *Link.FromNode, *Link.FromPin, *Link.ToNode, *Link.ToPin));
				}
			}
		}
	}

	/** A pin of a node text by its PinId: its name and whether it is an output. */
	struct FTextPin
	{
		FString Name;
		bool bOutput = false;
	};

	/** The pins the pin records of a node text define, by PinId. */
	TMap<FGuid, FTextPin> ReadTextPins(const FString& Text)
	{
		// The text up to the field's end: the closing quote of a quoted value, else the next comma.
		const auto FieldOf = [](const FString& Line, const TCHAR* Key) -> FString
		{
			const int32 At = Line.Find(Key, ESearchCase::CaseSensitive);
			if (At == INDEX_NONE)
			{
				return FString();
			}
			const FString Rest = Line.Mid(At + FCString::Strlen(Key));
			if (Rest.StartsWith(TEXT("\"")))
			{
				return Rest.Mid(1, SorvanixReviewGraph::QuotedEnd(Rest, 0) - 1);
			}
			const int32 End = Rest.Find(TEXT(","), ESearchCase::CaseSensitive);
			return End == INDEX_NONE ? Rest : Rest.Left(End);
		};
		TMap<FGuid, FTextPin> Pins;
		// Only the pin records are read, each line cut out once: a text of hundreds of long nodes is megabytes.
		const TCHAR* const PinRecord = TEXT("CustomProperties Pin (");
		for (int32 At = Text.Find(PinRecord, ESearchCase::CaseSensitive); At != INDEX_NONE; At = Text.Find(PinRecord, ESearchCase::CaseSensitive, ESearchDir::FromStart, At + 1))
		{
			int32 Start = At;
			while (Start > 0 && Text[Start - 1] != TEXT('\n') && Text[Start - 1] != TEXT('\r'))
			{
				--Start;
			}
			int32 End = At;
			while (End < Text.Len() && Text[End] != TEXT('\n') && Text[End] != TEXT('\r'))
			{
				++End;
			}
			const FString Line = Text.Mid(Start, End - Start);
			FGuid PinId;
			if (FGuid::Parse(FieldOf(Line, TEXT("(PinId=")), PinId))
			{
				Pins.Add(PinId, {FieldOf(Line, TEXT(",PinName=")), Line.Contains(TEXT("Direction=\"EGPD_Output\""))});
			}
			At = End;
		}
		return Pins;
	}

	/**
	 * Names, in OutNotMade, each link the text of the nodes brought back lists that the graph does not
	 * hold now, whatever dropped it: a pin the node no longer has (its member is gone), a refusal of
	 * the graph's rules, a node at the other end that is not there. A node that did not come back is
	 * named on its own, its links with it. Each link is named once, from its output end.
	 */
	void NameLinksNotMadeAgain(const UEdGraph& Graph, const FString& Text, const TArray<SorvanixT3D::FNodeRecord>& Records, TArray<FString>& OutNotMade)
	{
		const TMap<FGuid, FTextPin> TextPins = ReadTextPins(Text);
		// A node brought back under another name is found by its GUID; every other one by its name.
		TMap<FString, const UEdGraphNode*> BackByName;
		for (const SorvanixT3D::FNodeRecord& Record : Records)
		{
			const TObjectPtr<UEdGraphNode>* Back = Graph.Nodes.FindByPredicate([&Record](const UEdGraphNode* Node) { return Node && Node->NodeGuid == Record.NodeGuid; });
			BackByName.Add(Record.Name.ToLower(), Back ? Back->Get() : nullptr);
		}
		const auto PinOf = [&Graph, &BackByName](const FString& NodeName, const FGuid& PinId) -> UEdGraphPin*
		{
			const UEdGraphNode* const* Back = BackByName.Find(NodeName.ToLower());
			const UEdGraphNode* Node = Back ? *Back : Graph.FindNodeByName(NodeName);
			return Node ? Node->FindPinById(PinId) : nullptr;
		};
		TSet<FString> Named;
		for (const SorvanixT3D::FNodeRecord& Record : Records)
		{
			if (BackByName.FindRef(Record.Name.ToLower()) == nullptr)
			{
				continue;
			}
			for (const SorvanixT3D::FRecordedPinLinks& Recorded : Record.LinkedPins)
			{
				const FTextPin* Source = TextPins.Find(Recorded.PinId);
				const UEdGraphPin* SourcePin = PinOf(Record.Name, Recorded.PinId);
				for (const SorvanixT3D::FRecordedLink& Link : Recorded.Links)
				{
					const UEdGraphPin* TargetPin = PinOf(Link.NodeName.ToString(), Link.PinId);
					if (SourcePin && TargetPin && SourcePin->LinkedTo.Contains(TargetPin))
					{
						continue;
					}
					const FTextPin* Target = TextPins.Find(Link.PinId);
					const FString TargetName = TargetPin ? TargetPin->PinName.ToString() : Target ? Target->Name : Link.PinId.ToString();
					const bool bSourceIsOutput = Source ? Source->bOutput : !(TargetPin ? TargetPin->Direction == EGPD_Output : Target && Target->bOutput);
					const FString SourceEnd = Record.Name + TEXT(".") + (Source ? Source->Name : Recorded.PinId.ToString());
					const FString TargetEnd = Link.NodeName.ToString() + TEXT(".") + TargetName;
					const FString Described = bSourceIsOutput ? SourceEnd + TEXT(" -> ") + TargetEnd : TargetEnd + TEXT(" -> ") + SourceEnd;
					bool bSeen = false;
					Named.Add(Described.ToLower(), &bSeen);
					if (!bSeen)
					{
						OutNotMade.Add(FString::Printf(TEXT("the link %s of a node brought back could not be made again"), *Described));
					}
				}
			}
		}
	}

	/**
	 * Links the nodes brought back from Text as it lists them, through the graph's rules: OutRelinked
	 * names each link taken down or changed for them, OutNotMade each listed link the graph does not hold.
	 */
	void LinkNodesBroughtBack(UEdGraph& Graph, const FString& Text, const TSet<UEdGraphNode*>& Imported, TArray<FString>& OutNotMade, TArray<FString>& OutRelinked)
	{
		const TArray<SorvanixT3D::FNodeRecord> Records = SorvanixT3D::ReadNodeRecords(Text);
		SorvanixT3D::PruneDanglingImportedLinks(Imported, &OutRelinked);
		SorvanixT3D::WireImportedLinks(&Graph, Imported, Records, &OutRelinked);
		NameLinksNotMadeAgain(Graph, Text, Records, OutNotMade);
	}

	/**
	 * Brings back the nodes the run deleted that are not back yet, from their text at the baseline:
	 * their names, GUIDs, places in the node list, defaults and links (to each other and to the nodes
	 * still there) through the graph's rules. Names each that did not come back in OutNotReverted, and
	 * each link taken down or not made for their links in OutRelinked; returns those that came back.
	 */
	TArray<UEdGraphNode*> RestoreDeletedNodes(UEdGraph& Graph, const FAdditionalBlueprintDiff& Part, TArray<FString>& OutNotReverted, TArray<FString>& OutRelinked)
	{
		const FString Text = SorvanixReviewGraph::WithoutNodeBlocks(Part.DeletedNodesT3D, SorvanixReviewGraph::NodeGuidTexts(Graph));
		// A deleted node keeps its name until it is collected: moved aside, so the one brought back gets its name again.
		for (const FString& Name : Part.DeletedNodeNames)
		{
			UObject* Namesake = StaticFindObject(nullptr, &Graph, *Name);
			if (Namesake && !Graph.Nodes.Contains(Cast<UEdGraphNode>(Namesake)))
			{
				Namesake->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors);
			}
		}
		TSet<UEdGraphNode*> Imported;
		if (!Text.IsEmpty())
		{
			SorvanixReviewGraph::ImportNodesFromText(&Graph, Text, Imported);
		}
		if (Imported.Num() > 0)
		{
			LinkNodesBroughtBack(Graph, Text, Imported, OutNotReverted, OutRelinked);
		}
		// Each in the place the baseline had it, the earliest first, so the later places stay right.
		TArray<TPair<int32, UEdGraphNode*>> Places;
		for (UEdGraphNode* Node : Imported)
		{
			const int32 Found = Part.DeletedNodeGuids.IndexOfByKey(Node->NodeGuid);
			if (Found != INDEX_NONE && Part.DeletedNodeIndices.IsValidIndex(Found))
			{
				Places.Add({Part.DeletedNodeIndices[Found], Node});
			}
		}
		Places.Sort([](const TPair<int32, UEdGraphNode*>& A, const TPair<int32, UEdGraphNode*>& B) { return A.Key < B.Key; });
		for (const TPair<int32, UEdGraphNode*>& Place : Places)
		{
			Graph.Nodes.Remove(Place.Value);
			Graph.Nodes.Insert(Place.Value, FMath::Min(Place.Key, Graph.Nodes.Num()));
		}
		const TSet<FString> Present = SorvanixReviewGraph::NodeGuidTexts(Graph);
		for (int32 Index = 0; Index < Part.DeletedNodeNames.Num(); ++Index)
		{
			const bool bBack = Part.DeletedNodeGuids.IsValidIndex(Index) && Present.Contains(Part.DeletedNodeGuids[Index].ToString(EGuidFormats::Digits));
			if (!bBack)
			{
				OutNotReverted.Add(FString::Printf(TEXT("the deleted node %s could not be brought back"), *Part.DeletedNodeNames[Index]));
			}
		}
		return Imported.Array();
	}

	bool IsSameLine(const FPropertyModification& A, const FPropertyModification& B)
	{
		return A.Node.Equals(B.Node, ESearchCase::IgnoreCase) && A.Key.Equals(B.Key, ESearchCase::IgnoreCase);
	}

	/** The record of that node in a later run's baseline (a run still under way, or a review that keeps it); null when it has none. */
	FNodeSnapshot* FindRecordedNode(FAdditionalBlueprintDiff& Later, const FString& NodeName)
	{
		return Later.bHasBaseline ? Later.Baseline.FindByPredicate([&NodeName](const FNodeSnapshot& Each) { return Each.NodeName.Equals(NodeName, ESearchCase::IgnoreCase) && Each.HasExportText(); })
			: nullptr;
	}

	/** Sets the line in the node's record when it holds From there; true when it did. */
	bool MoveRecordedLine(FNodeSnapshot& Record, const FPropertyModification& Change, const FString& From, const FString& To)
	{
		const FString Text = Record.GetExportText();
		if (!SorvanixReviewGraph::ReadNodeProperties(Text).FindRef(Change.Key).Equals(From, ESearchCase::CaseSensitive))
		{
			return false;
		}
		Record.SetExportText(SorvanixReviewGraph::WithNodeProperty(Text, Change.Key, To));
		return true;
	}

	/**
	 * A line of a node's record as pin values are handed over (HandOverToLaterReview and
	 * HandOverToLaterDeletion): a later review of the same graph that holds this run's line as the
	 * one it found, in a change, in its record of the node, or in the node it deleted, takes this
	 * run's line before instead. True when such a review was found: the line is that review's.
	 */
	bool HandOverLineToLaterReview(const FPropertyModification& Change, const TArray<FAdditionalBlueprintDiff*>& Later)
	{
		bool bFound = false;
		for (FAdditionalBlueprintDiff* Part : Later)
		{
			for (FPropertyModification& LaterChange : Part->PropertyModifications)
			{
				if (IsSameLine(LaterChange, Change) && LaterChange.Old.Equals(Change.New, ESearchCase::CaseSensitive))
				{
					LaterChange.Old = Change.Old;
					bFound = true;
				}
			}
			FNodeSnapshot* Recorded = FindRecordedNode(*Part, Change.Node);
			bFound |= Recorded && MoveRecordedLine(*Recorded, Change, Change.New, Change.Old);
			const int32 Deleted = Part->DeletedNodeNames.IndexOfByPredicate([&Change](const FString& Name) { return Name.Equals(Change.Node, ESearchCase::IgnoreCase); });
			if (Deleted != INDEX_NONE && Part->DeletedNodeGuids.IsValidIndex(Deleted))
			{
				Part->DeletedNodesT3D = SorvanixReviewGraph::WithNodeBlockProperty(Part->DeletedNodesT3D, Part->DeletedNodeGuids[Deleted], Change.Key, Change.Old);
				bFound = true;
			}
		}
		return bFound;
	}

	/**
	 * Gives the changed lines of the nodes' records back (bToOld: reject) or sets the run's again: a
	 * line already where the decision takes it is left alone, one that holds a value set after the run
	 * keeps it and is named in OutKept, and one that cannot be set, or whose node is gone, is named by
	 * the node's title in OutNotReverted. A line a later review of the same graph set over this run's,
	 * or on a node it deleted, is that review's: a reject leaves it, and hands that review what this
	 * run found. Runs before the pins: a reference given back rebuilds them.
	 */
	TSet<FString> SetNodeRecords(const UEdGraph& Graph, const TArray<FPropertyModification>& Changes, bool bToOld, const TArray<FAdditionalBlueprintDiff*>& Later,
		TArray<FString>& OutKept, TArray<FString>& OutNotReverted)
	{
		// Each node's lines are read once before and once after: a layout's reject sets two lines of thousands of nodes.
		TMap<UEdGraphNode*, TMap<FString, FString>> Lines;
		TArray<TPair<UEdGraphNode*, TPair<const FPropertyModification*, FString>>> Set;
		TSet<FString> Rebuilt;
		for (const FPropertyModification& Change : Changes)
		{
			UEdGraphNode* Node = Graph.FindNodeByName(Change.Node);
			if (Node == nullptr)
			{
				if (!(bToOld && HandOverLineToLaterReview(Change, Later)))
				{
					OutNotReverted.Add(FString::Printf(TEXT("the %s of %s: the node is gone"), *Change.Key, *Change.Title));
				}
				continue;
			}
			if (!Lines.Contains(Node))
			{
				Lines.Add(Node, SorvanixReviewGraph::ReadNodeProperties(SorvanixReviewGraph::ExportNode(*Node)));
			}
			const FString Now = Lines.FindChecked(Node).FindRef(Change.Key);
			const FString& From = bToOld ? Change.New : Change.Old;
			FString To = bToOld ? Change.Old : Change.New;
			if (Now.Equals(To, ESearchCase::CaseSensitive))
			{
				// Back where this run found it, also when a later review set it so: that review found it there now.
				if (bToOld)
				{
					HandOverLineToLaterReview(Change, Later);
				}
				continue;
			}
			if (!Now.Equals(From, ESearchCase::CaseSensitive))
			{
				if (bToOld && HandOverLineToLaterReview(Change, Later))
				{
					continue;
				}
				if (!SorvanixReviewGraph::IsSignatureChange(Change))
				{
					OutKept.Add(FString::Printf(TEXT("the %s of %s kept '%s', set after the run (the run set '%s'; before it, '%s')"), *Change.Key, *Change.Title, *Now, *Change.New, *Change.Old));
					continue;
				}
				// A signature is given back pin by pin: the pins another source added or changed stay, and are named.
				TArray<FString> Kept;
				const bool bToSet = SorvanixReviewGraph::MergeUserPins(From, To, Now, To, Kept);
				for (const FString& Pin : Kept)
				{
					OutKept.Add(FString::Printf(TEXT("the parameter %s of %s, as you set it after the run"), *Pin, *Change.Title));
				}
				if (!bToSet)
				{
					continue;
				}
			}
			FString Reason;
			bool bRebuilt = false;
			if (!SorvanixReviewGraph::SetNodeProperty(*Node, Change.Key, To, Reason, bRebuilt))
			{
				OutNotReverted.Add(FString::Printf(TEXT("the %s of %s could not be set to '%s' (%s)"), *Change.Key, *Change.Title, *To, *Reason));
				continue;
			}
			if (bRebuilt)
			{
				Rebuilt.Add(Node->GetName().ToLower());
			}
			// A later run under way that recorded the node finds the line the reject gave back, not a change of its own.
			for (FAdditionalBlueprintDiff* Part : bToOld ? Later : TArray<FAdditionalBlueprintDiff*>())
			{
				if (FNodeSnapshot* Recorded = FindRecordedNode(*Part, Change.Node))
				{
					MoveRecordedLine(*Recorded, Change, Change.New, Change.Old);
				}
			}
			Set.Emplace(Node, TPair<const FPropertyModification*, FString>(&Change, To));
		}
		TMap<UEdGraphNode*, TMap<FString, FString>> After;
		for (const TPair<UEdGraphNode*, TPair<const FPropertyModification*, FString>>& Each : Set)
		{
			if (!After.Contains(Each.Key))
			{
				After.Add(Each.Key, SorvanixReviewGraph::ReadNodeProperties(SorvanixReviewGraph::ExportNode(*Each.Key)));
			}
			const FPropertyModification& Change = *Each.Value.Key;
			const FString& To = Each.Value.Value;
			if (!After.FindChecked(Each.Key).FindRef(Change.Key).Equals(To, ESearchCase::CaseSensitive))
			{
				OutNotReverted.Add(FString::Printf(TEXT("the %s of %s did not take '%s'"), *Change.Key, *Change.Title, *To));
			}
		}
		return Rebuilt;
	}

	FString DescribeKept(const FPinModification& Change, const FString& Now)
	{
		return FString::Printf(TEXT("%s.%s kept '%s', set after the run (the run set '%s'; before it, '%s')"), *Change.Node, *Change.Pin, *Now, *Change.New, *Change.Old);
	}

	/** The recorded value of that pin in a later run's baseline (a run still under way), null when it recorded none. */
	FString* FindRecordedValue(FAdditionalBlueprintDiff& Later, const FPinModification& Change)
	{
		FNodeSnapshot* Snapshot = Later.Baseline.FindByPredicate([&Change](const FNodeSnapshot& Each) { return Each.NodeName.Equals(Change.Node, ESearchCase::IgnoreCase); });
		return Snapshot ? &SorvanixReviewGraph::RecordedPinValue(*Snapshot, Change.Pin, Change.Form) : nullptr;
	}

	/**
	 * A later review of the same graph that holds this run's value as the one it found (a value it
	 * changed, or a run under way that recorded it) takes this run's value before instead, so that
	 * rejecting it too ends before this run. True when such a review was found: the value it set over
	 * this run's is that review's, never the user's.
	 */
	bool HandOverToLaterReview(const FPinModification& Change, const TArray<FAdditionalBlueprintDiff*>& Later)
	{
		bool bFound = false;
		for (FAdditionalBlueprintDiff* Part : Later)
		{
			for (FPinModification& LaterChange : Part->PinModifications)
			{
				if (IsSamePin(LaterChange, Change) && LaterChange.Old.Equals(Change.New, ESearchCase::CaseSensitive))
				{
					LaterChange.Old = Change.Old;
					bFound = true;
				}
			}
			FString* Recorded = Part->bHasBaseline ? FindRecordedValue(*Part, Change) : nullptr;
			if (Recorded && Recorded->Equals(Change.New, ESearchCase::CaseSensitive))
			{
				*Recorded = Change.Old;
				bFound = true;
			}
		}
		return bFound;
	}

	/**
	 * A value on a node a later review deleted: that review brings the node back with this run's
	 * value before, and so is handed it. True when such a review was found.
	 */
	bool HandOverToLaterDeletion(const FPinModification& Change, const TArray<FAdditionalBlueprintDiff*>& Later)
	{
		bool bFound = false;
		for (FAdditionalBlueprintDiff* Part : Later)
		{
			const bool bDeleted = Part->DeletedNodeNames.ContainsByPredicate([&Change](const FString& Name) { return Name.Equals(Change.Node, ESearchCase::IgnoreCase); });
			// A run under way that recorded the node may delete it yet: its record takes the value too.
			FString* Recorded = Part->bHasBaseline ? FindRecordedValue(*Part, Change) : nullptr;
			if (Recorded)
			{
				*Recorded = Change.Old;
			}
			if (bDeleted || Recorded)
			{
				Part->CarriedValues.RemoveAll([&Change](const FPinModification& Each) { return IsSamePin(Each, Change); });
				FPinModification& Carried = Part->CarriedValues.Add_GetRef(Change);
				Carried.New = Change.Old;
				bFound = true;
			}
		}
		return bFound;
	}

	/**
	 * The pin changes a decision may make, from (bToOld: reject) or to the run's value: a pin already
	 * where the decision takes it is left alone, one that holds a value set after the run keeps it
	 * and is named in OutKept, one that is gone is named in OutNotReverted. A value a later review
	 * of the same graph set over this run's, or a node it deleted, is that review's: a reject leaves
	 * it, and that review now goes back to what this run found.
	 */
	TArray<FPinModification> PinChangesToMake(const UEdGraph& Graph, const TArray<FPinModification>& Changes, bool bToOld, const TArray<FAdditionalBlueprintDiff*>& Later,
		TArray<FString>& OutKept, TArray<FString>& OutNotReverted, const TSet<FString>& Rebuilt = TSet<FString>())
	{
		TArray<FPinModification> ToMake;
		for (const FPinModification& Change : Changes)
		{
			const UEdGraphPin* Pin = SorvanixReviewGraph::FindPin(Graph, Change.Node, Change.Pin);
			// A pin the run's reference brought, gone with the reference given back, held nothing before.
			if (Pin == nullptr && bToOld && Change.Old.IsEmpty() && Graph.FindNodeByName(Change.Node))
			{
				continue;
			}
			if (Pin == nullptr)
			{
				if (!(bToOld && HandOverToLaterDeletion(Change, Later)))
				{
					OutNotReverted.Add(FString::Printf(TEXT("%s.%s: the node or pin is gone"), *Change.Node, *Change.Pin));
				}
				continue;
			}
			const FString Now = SorvanixReviewGraph::ReadPinDefault(*Pin, Change.Form);
			const FString& From = bToOld ? Change.New : Change.Old;
			const FString& To = bToOld ? Change.Old : Change.New;
			if (Now.Equals(From, ESearchCase::CaseSensitive))
			{
				ToMake.Add(Change);
				continue;
			}
			if (Now.Equals(To, ESearchCase::CaseSensitive))
			{
				// Back where this run found it, also when a later review set it so: that review found it there now.
				if (bToOld)
				{
					HandOverToLaterReview(Change, Later);
				}
				continue;
			}
			// The decision rebuilt the node's pins: what they hold now is the rebuild's, nobody's choice.
			if (Rebuilt.Contains(Change.Node.ToLower()))
			{
				ToMake.Add(Change);
				continue;
			}
			if (!(bToOld && HandOverToLaterReview(Change, Later)))
			{
				OutKept.Add(DescribeKept(Change, Now));
			}
		}
		return ToMake;
	}

	/** The values an earlier reject handed over, set on the nodes this reject brought back. */
	void SetCarriedValues(const UEdGraph& Graph, const TArray<FPinModification>& Carried, const TArray<UEdGraphNode*>& Back)
	{
		TArray<FPinModification> ToSet;
		for (const FPinModification& Value : Carried)
		{
			if (Back.ContainsByPredicate([&Value](const UEdGraphNode* Node) { return Node->GetName().Equals(Value.Node, ESearchCase::IgnoreCase); }))
			{
				ToSet.Add(Value);
			}
		}
		SorvanixReviewGraph::SetPinDefaults(Graph, ToSet, false);
	}

	/** The value each changed pin holds now: what the graph must show once the decision is saved. */
	TArray<FPinModification> CurrentPinValues(const UEdGraph& Graph, const TArray<FPinModification>& Changes)
	{
		TArray<FPinModification> Values;
		for (const FPinModification& Change : Changes)
		{
			if (const UEdGraphPin* Pin = SorvanixReviewGraph::FindPin(Graph, Change.Node, Change.Pin))
			{
				FPinModification& Value = Values.Add_GetRef(Change);
				Value.New = SorvanixReviewGraph::ReadPinDefault(*Pin, Change.Form);
			}
		}
		return Values;
	}

	FString DescribeLink(const FLinkSnapshot& Link)
	{
		return FString::Printf(TEXT("%s.%s -> %s.%s"), *Link.FromNode, *Link.FromPin, *Link.ToNode, *Link.ToPin);
	}

	/**
	 * Makes (bToRun: the run's) or undoes the link changes through the graph's rules: each link that
	 * could not be set is named in OutNotSet, each link a pin gave up for one of them in OutRelinked.
	 */
	void SetLinks(const UEdGraph& Graph, const TArray<FLinkModification>& Changes, bool bToRun, TArray<FString>& OutNotSet, TArray<FString>& OutRelinked)
	{
		// The links to take down go first: a pin that takes one link is then free for the decision's own.
		TArray<const FLinkModification*> Ordered;
		for (const bool bLinked : {false, true})
		{
			for (const FLinkModification& Change : Changes)
			{
				if ((bToRun ? Change.bAdded : !Change.bAdded) == bLinked)
				{
					Ordered.Add(&Change);
				}
			}
		}
		for (const FLinkModification* Each : Ordered)
		{
			const FLinkModification& Change = *Each;
			TArray<FLinkSnapshot> Replaced;
			FString Refusal;
			if (!SorvanixReviewGraph::SetLink(Graph, Change, bToRun ? Change.bAdded : !Change.bAdded, Replaced, Refusal))
			{
				OutNotSet.Add(FString::Printf(TEXT("the link %s: %s"), *DescribeLink(Change), *Refusal));
			}
			for (const FLinkSnapshot& Link : Replaced)
			{
				OutRelinked.Add(FString::Printf(TEXT("the link %s, replaced by %s (a pin that takes one link only)"), *DescribeLink(Link), *DescribeLink(Change)));
			}
		}
	}

	/**
	 * A later run still under way compares with its baseline when it ends: what the reject put back
	 * (values, deleted nodes and their links, links it made or broke) is in that baseline, so that
	 * run is not taken to have undone it.
	 */
	void CarryRejectIntoBaseline(const FAdditionalBlueprintDiff& Part, const TArray<FPinModification>& Reverted, const TArray<UEdGraphNode*>& Restored, FAdditionalBlueprintDiff& Later)
	{
		// Only what the later run recorded moves: a node it has not touched yet is recorded as the reject left it.
		for (const FPinModification& Change : Reverted)
		{
			if (FString* Recorded = FindRecordedValue(Later, Change))
			{
				*Recorded = Change.Old;
			}
		}
		if (!Later.bGraphRecorded)
		{
			return;
		}
		for (const UEdGraphNode* Node : Restored)
		{
			if (Later.GraphNodeSet.Contains(Node->NodeGuid))
			{
				continue;
			}
			Later.GraphNodeGuids.Add(Node->NodeGuid);
			Later.GraphNodeSet.Add(Node->NodeGuid);
			Later.RecordedGuids.Add(Node->NodeGuid);
			Later.Baseline.Add(SorvanixReviewGraph::RecordNode(*Node));
		}
		for (const FLinkModification& Change : Part.LinkModifications)
		{
			const FString Key = SorvanixReviewGraph::LinkKey(Change);
			Later.BaselineLinks.RemoveAll([&Key](const FLinkSnapshot& Each) { return SorvanixReviewGraph::LinkKey(Each) == Key; });
			if (!Change.bAdded)
			{
				Later.BaselineLinks.Add(Change);
			}
		}
		const TSet<FGuid>& InBaseline = Later.GraphNodeSet;
		TSet<FString> Known;
		for (const FLinkSnapshot& Link : Later.BaselineLinks)
		{
			Known.Add(SorvanixReviewGraph::LinkKey(Link));
		}
		for (const UEdGraphNode* Node : Restored)
		{
			TArray<FLinkSnapshot> Links;
			SorvanixReviewGraph::CollectLinksOf(*Node, Links);
			for (const FLinkSnapshot& Link : Links)
			{
				if (InBaseline.Contains(Link.FromGuid) && InBaseline.Contains(Link.ToGuid) && !Known.Contains(SorvanixReviewGraph::LinkKey(Link)))
				{
					Known.Add(SorvanixReviewGraph::LinkKey(Link));
					Later.BaselineLinks.Add(Link);
				}
			}
		}
	}

	/**
	 * Carries a reject of Part over to a later review of the same graph, so that rejecting the later
	 * one too ends where Part began: the nodes Part added are no longer the later review's to bring
	 * back or to change, the nodes Part deleted and the reject brought back are its baseline's, and a
	 * link change that undid Part's is no longer one to undo.
	 */
	void CarryRejectOver(const FAdditionalBlueprintDiff& Part, const TArray<FPinModification>& Reverted, const TArray<UEdGraphNode*>& Restored, FAdditionalBlueprintDiff& Later)
	{
		TSet<FGuid> Gone;
		TSet<FString> GoneNames;
		for (int32 Index = 0; Index < Part.AddedNodeGuids.Num(); ++Index)
		{
			Gone.Add(Part.AddedNodeGuids[Index]);
		}
		for (const FString& Name : Part.AddedNodeNames)
		{
			GoneNames.Add(Name.ToLower());
		}
		Later.Baseline.RemoveAll([&Gone](const FNodeSnapshot& Snapshot) { return Gone.Contains(Snapshot.NodeGuid); });
		for (const FGuid& Guid : Gone)
		{
			// The nodes this reject removed were never the later review's to find.
			if (Later.GraphNodeSet.Remove(Guid) > 0)
			{
				Later.GraphNodeGuids.Remove(Guid);
			}
			Later.RecordedGuids.Remove(Guid);
		}
		Later.BaselineLinks.RemoveAll([&Gone](const FLinkSnapshot& Link) { return Gone.Contains(Link.FromGuid) || Gone.Contains(Link.ToGuid); });
		Later.ModifiedNodeGuids.RemoveAll([&Gone](const FGuid& Guid) { return Gone.Contains(Guid); });
		Later.PinModifications.RemoveAll([&GoneNames](const FPinModification& Change) { return GoneNames.Contains(Change.Node.ToLower()); });
		Later.PropertyModifications.RemoveAll([&GoneNames](const FPropertyModification& Change) { return GoneNames.Contains(Change.Node.ToLower()); });
		Later.LinkModifications.RemoveAll([&GoneNames](const FLinkModification& Change) { return TouchesNode(Change, GoneNames); });
		TSet<FString> GoneTexts;
		for (int32 Index = Later.DeletedNodeGuids.Num() - 1; Index >= 0; --Index)
		{
			if (Gone.Contains(Later.DeletedNodeGuids[Index]))
			{
				GoneTexts.Add(Later.DeletedNodeGuids[Index].ToString(EGuidFormats::Digits));
				Later.DeletedNodeGuids.RemoveAt(Index);
				if (Later.DeletedNodeNames.IsValidIndex(Index))
				{
					Later.DeletedNodeNames.RemoveAt(Index);
				}
				if (Later.DeletedNodeIndices.IsValidIndex(Index))
				{
					Later.DeletedNodeIndices.RemoveAt(Index);
				}
			}
		}
		if (GoneTexts.Num() > 0)
		{
			Later.DeletedNodesT3D = SorvanixReviewGraph::WithoutNodeBlocks(Later.DeletedNodesT3D, GoneTexts);
		}
		for (const FLinkModification& Change : Part.LinkModifications)
		{
			const FString Key = SorvanixReviewGraph::LinkKey(Change);
			Later.LinkModifications.RemoveAll([&Key, &Change](const FLinkModification& Each) { return Each.bAdded != Change.bAdded && SorvanixReviewGraph::LinkKey(Each) == Key; });
		}
		if (Later.bHasBaseline)
		{
			CarryRejectIntoBaseline(Part, Reverted, Restored, Later);
		}
	}

	void CompileAfterReview(UBlueprint* Blueprint)
	{
		FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
	}

	/**
	 * Saves the decision through the tools' auto-save, so a restart finds the Blueprint (or the old
	 * path leading to it) as the user left it; the reason a save failed, empty when it was written or
	 * nothing had to be saved.
	 */
	FString SaveAfterReview(UObject* Target, const TCHAR* Decision)
	{
		FString SaveError;
		const bool bSaved = SorvanixAutoSave::SaveAsset(Target, SaveError);
		if (!SaveError.IsEmpty())
		{
			UE_LOG(LogSorvanix, Warning, TEXT("%s: %s was not saved (%s)"), Decision, *SorvanixReviewPackages::Describe(*Target), *SaveError);
		}
		else if (bSaved && !Target->IsA<UBlueprint>())
		{
			UE_LOG(LogSorvanix, Log, TEXT("%s: saved %s"), Decision, *SorvanixReviewPackages::Describe(*Target));
		}
		return SaveError;
	}

	bool StopsAt(const TCHAR* Step)
	{
		return FSorvanixModule::ReviewStopHook && FSorvanixModule::ReviewStopHook(Step);
	}

	/** Saves what else the decision dirtied (a Blueprint that refers to a reverted one, a skeleton); the reasons of those not saved, each naming its package. */
	TArray<FString> SaveOthersDirtied(const SorvanixAutoSave::FDirtiedPackages& Dirtied, const TArray<UObject*>& Targets, const TCHAR* Decision)
	{
		TArray<UPackage*> Handled;
		for (const UObject* Target : Targets)
		{
			Handled.AddUnique(Target->GetOutermost());
		}
		const SorvanixAutoSave::FEditSaveOutcome Outcome = SorvanixAutoSave::SaveDirtied(Dirtied, Handled);
		for (const FString& Saved : Outcome.AlsoSaved)
		{
			UE_LOG(LogSorvanix, Log, TEXT("%s: saved %s, which it changed too"), Decision, *Saved);
		}
		return Outcome.Errors;
	}

	/**
	 * Saves each target in order, then every other package the decision dirtied; OutSaveError gets
	 * the reasons of those not saved, each naming its package when there are several. False when the
	 * decision was stopped between two saves.
	 */
	bool SaveTargetsAfterReview(const TArray<UObject*>& Targets, const SorvanixAutoSave::FDirtiedPackages& Dirtied, const TCHAR* Decision, FString& OutSaveError)
	{
		TArray<FString> Errors;
		for (UObject* Target : Targets)
		{
			if (Target != Targets[0] && StopsAt(TEXT("one blueprint saved")))
			{
				return false;
			}
			const FString Error = SaveAfterReview(Target, Decision);
			if (!Error.IsEmpty())
			{
				// An old path is always named: the page's notice is otherwise about the Blueprint.
				Errors.Add(Targets.Num() > 1 || !Target->IsA<UBlueprint>() ? SorvanixReviewPackages::Describe(*Target) + TEXT(": ") + Error : Error);
			}
		}
		Errors.Append(SaveOthersDirtied(Dirtied, Targets, Decision));
		OutSaveError = FString::Join(Errors, TEXT("; "));
		return true;
	}

	/**
	 * The record before a decision, for the editor's undo: handed over by the decision's step once it
	 * is saved, copied while the step stays (a save failed: the next start settles it).
	 */
	FDiffSession TakeRecordBefore(const FDiffSession& Session, const TSharedRef<FDiffSession>& Before)
	{
		return Session.StepBefore.Get() == &Before.Get() ? *Before : MoveTemp(*Before);
	}

	void ClearStep(FDiffSession& Session)
	{
		Session.StepBefore.Reset();
		Session.StepDecision.Reset();
		for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			Part->StepPresent.Reset();
			Part->StepAbsent.Reset();
			Part->StepPins.Reset();
		}
	}

	/**
	 * Saves the decision's Blueprints between two writes of the state file: the first holds the step
	 * of every record the decision changed (the record before, and what each graph holds once saved),
	 * the second the decided records alone. A crash between them leaves a step that start-up settles
	 * against the saved Blueprints; a failed save keeps the step for the same reason. False when the
	 * decision was stopped.
	 */
	bool SaveDecision(FSorvanixModule& Module, const TArray<FDiffSession*>& Records, const TArray<UBlueprint*>& Blueprints, const SorvanixAutoSave::FDirtiedPackages& Dirtied,
		const TCHAR* Decision, FString& OutSaveError)
	{
		Module.SaveDiffStates();
		if (StopsAt(TEXT("state before save")))
		{
			return false;
		}
		// The Blueprints' old paths too: a rename the run left unsaved would otherwise keep the run's
		// Blueprint in the old file, which other assets load after a restart.
		if (!SaveTargetsAfterReview(SorvanixReviewPackages::SaveTargets(Blueprints), Dirtied, Decision, OutSaveError))
		{
			return false;
		}
		if (StopsAt(TEXT("blueprint saved")))
		{
			return false;
		}
		if (OutSaveError.IsEmpty())
		{
			for (FDiffSession* Record : Records)
			{
				ClearStep(*Record);
			}
			Module.SaveDiffStates();
		}
		return true;
	}

	FString MakeSaveFailedScript(const FString& SaveError)
	{
		return SorvanixScriptText::GuardedCallWithString(TEXT("onReviewSaveFailed"), SaveError);
	}

	/** "Old -> New" for each imported node that did not get the name its block in the text gave it. */
	TArray<FString> DescribeRenamedNodes(const FString& T3D, const TSet<UEdGraphNode*>& Imported)
	{
		TMap<FString, FString> NamesByGuid;
		TArray<FString> Lines;
		T3D.ParseIntoArrayLines(Lines, false);
		FString Name;
		int32 Depth = 0;
		for (const FString& Line : Lines)
		{
			const FString Trimmed = Line.TrimStartAndEnd();
			if (Trimmed.StartsWith(TEXT("Begin Object"), ESearchCase::IgnoreCase) && Depth++ == 0)
			{
				const int32 Start = Trimmed.Find(TEXT(" Name=\""), ESearchCase::CaseSensitive);
				const int32 End = Start == INDEX_NONE ? INDEX_NONE : Trimmed.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, Start + 7);
				Name = End == INDEX_NONE ? FString() : Trimmed.Mid(Start + 7, End - Start - 7);
			}
			else if (Depth == 1 && Trimmed.StartsWith(TEXT("NodeGuid="), ESearchCase::IgnoreCase))
			{
				NamesByGuid.Add(Trimmed.Mid(9), Name);
			}
			else if (Trimmed.StartsWith(TEXT("End Object"), ESearchCase::IgnoreCase) && Depth > 0)
			{
				--Depth;
			}
		}
		TArray<FString> Renamed;
		for (const UEdGraphNode* Node : Imported)
		{
			const FString* Given = NamesByGuid.Find(Node->NodeGuid.ToString(EGuidFormats::Digits));
			if (Given && !Given->IsEmpty() && !Given->Equals(Node->GetName(), ESearchCase::CaseSensitive))
			{
				Renamed.Add(FString::Printf(TEXT("%s -> %s"), **Given, *Node->GetName()));
			}
		}
		return Renamed;
	}

	/** One reviewed graph as a decision finds it: its part of the record, the Blueprint and the graph. */
	struct FDecidedGraph
	{
		FAdditionalBlueprintDiff* Part = nullptr;
		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
		/** Reapply: the text of the nodes to bring back, those not in the graph already. */
		FString Text;
		/** The graph's part as the record before the decision holds it: what a reapply makes again, or a reject made again undoes. */
		const FAdditionalBlueprintDiff* Was = nullptr;
		/** Nodes whose pins the signatures given first rebuilt, by their names in lower case. */
		TSet<FString> Rebuilt;
	};
}

void FSorvanixModule::SyncDiffHighlights()
{
	if (!DiffNodeFactory.IsValid())
	{
		return;
	}
	DiffNodeFactory->AddedNodeGuids.Reset();
	DiffNodeFactory->ModifiedNodeGuids.Reset();
	const FDiffSession* Session = GetActiveSession();
	// Every reviewed graph's nodes: the page counts them all, and each graph editor shows its own.
	for (const FAdditionalBlueprintDiff* Part : Session && Session->bHasPendingDiff ? PartsOf(*Session) : TArray<const FAdditionalBlueprintDiff*>())
	{
		DiffNodeFactory->AddedNodeGuids.Append(Part->AddedNodeGuids);
		DiffNodeFactory->ModifiedNodeGuids.Append(Part->ModifiedNodeGuids);
	}
}

void FSorvanixModule::RefreshActiveSessionGraph()
{
	const FDiffSession* Session = GetActiveSession();
	for (const FAdditionalBlueprintDiff* Part : Session ? PartsOf(*Session) : TArray<const FAdditionalBlueprintDiff*>())
	{
		UBlueprint* Blueprint = nullptr;
		if (UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Part->Blueprint, Part->Graph, Blueprint))
		{
			Graph->NotifyGraphChanged();
		}
	}
}

namespace
{
	/**
	 * A run's baselines serve its comparisons: the run's, and a later run of the conversation that
	 * extends its pending review. A record that is settled, decided, or kept to undo a decision, lets
	 * them go, as a restart drops them, so it holds what the run changed and nothing of the graph. A
	 * record without a baseline is neither watched nor compared again.
	 */
	void ReleaseBaselines(FDiffSession& Session)
	{
		for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			SorvanixReviewGraph::ReleaseBaseline(*Part);
		}
	}

	void LogUncovered(const FDiffSession& Session)
	{
		for (const FString& Item : Session.Uncovered)
		{
			UE_LOG(LogSorvanix, Log, TEXT("Diff: the run changed %s, which the review does not cover"), *Item);
		}
	}

	/**
	 * The class default of each variable the runs added or changed, as they leave it, where the class
	 * holds the variable: what tells a default the user gives it later. Taken once, and again for a
	 * variable a run changed since (a follow-up's).
	 */
	void NoteRunsDefaults(FAdditionalBlueprintDiff& Part, const UBlueprint& Blueprint, const TSet<FString>& TouchedByRun)
	{
		const FString Package = Blueprint.GetPackage()->GetName();
		for (FMemberChange& Change : Part.MemberChanges)
		{
			const bool bVariable = Change.Key.StartsWith(TEXT("variable "), ESearchCase::CaseSensitive) && !Change.After.IsEmpty();
			if (bVariable && (Change.AfterDefault.IsEmpty() || TouchedByRun.Contains(SorvanixReviewGraph::MemberTouchKey(Package, Change.Key))))
			{
				Change.AfterDefault = SorvanixReviewGraph::VariableDefaultText(Blueprint, Change.Key.Mid(9));
			}
		}
	}

	/**
	 * Compares each reviewed graph that is still there with its baseline; an open run first folds in
	 * what other sources changed since its last call, which is the user's.
	 */
	void CompareReviewedGraphs(FDiffSession& Session)
	{
		for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			UBlueprint* PartBlueprint = nullptr;
			UEdGraph* PartGraph = Part->bHasBaseline ? SorvanixReviewGraph::FindGraph(Part->Blueprint, Part->Graph, PartBlueprint) : nullptr;
			if (PartGraph == nullptr)
			{
				continue;
			}
			if (Part->bMembersRecorded)
			{
				Part->MemberChanges = SorvanixReviewGraph::CompareMembers(Part->MemberTexts, SorvanixReviewGraph::RestorableMemberTexts(*PartBlueprint));
			}
			NoteRunsDefaults(*Part, *PartBlueprint, Session.TouchedByRun);
			if (Session.bRunOpen && SorvanixReviewGraph::FoldOutsideChanges(*Part, *PartGraph))
			{
				// The journal a pending review keeps is written afresh with the folded baseline.
				Session.BaselineFile.Reset();
			}
			const TSet<UObject*> Added = CompareWithBaseline(*PartGraph, *Part);
			if (Added.Num() > 0)
			{
				SorvanixReviewGraph::ExportNodes(Added, Part->AddedNodesT3D);
			}
			if (Part != &Session)
			{
				PartGraph->NotifyGraphChanged();
			}
		}
	}
}

void FSorvanixModule::ComputeSessionDiff()
{
	ComputeDiffOf(CurrentSessionId);
}

void FSorvanixModule::ComputeDiffOf(const FString& SessionId, const TArray<FString>& Kept, const TArray<FString>& Relinked, const TArray<FString>& NotSet)
{
	CompareRunOf(SessionId, Kept, Relinked, NotSet);
	MakeWaitingDecision(SessionId);
}

void FSorvanixModule::MakeWaitingDecision(const FString& SessionId)
{
	FDiffSession* Session = SessionId.IsEmpty() ? nullptr : DiffSessions.Find(SessionId);
	if (Session == nullptr || !Session->WaitingDecision.IsSet() || Session->bRunOpen)
	{
		return;
	}
	const ESorvanixReviewDecision Decision = *Session->WaitingDecision;
	Session->WaitingDecision.Reset();
	// The runs may have left nothing to decide in the end: the pages were told so by the comparison.
	if (!Session->bHasPendingDiff)
	{
		return;
	}
	UE_LOG(LogSorvanix, Log, TEXT("The run of session %s ended: making the %s that waited for it"), *SessionId,
		Decision == ESorvanixReviewDecision::Accept ? TEXT("accept") : TEXT("reject"));
	TGuardValue<FString> Deciding(CurrentSessionId, SessionId);
	if (Decision == ESorvanixReviewDecision::Accept)
	{
		AcceptChanges();
	}
	else
	{
		RejectChanges();
	}
}

void FSorvanixModule::MakeDecisionsLeftWaiting()
{
	// The editor stopped while a decision waited for a run: the stop ended the run, and the run's
	// changes have joined the review by now, so the decision is made, as at the run's end.
	TArray<FString> Waiting;
	for (const TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		if (Entry.Value.WaitingDecision.IsSet())
		{
			Waiting.Add(Entry.Key);
		}
	}
	for (const FString& Id : Waiting)
	{
		MakeWaitingDecision(Id);
	}
}

void FSorvanixModule::CompareRunOf(const FString& SessionId, const TArray<FString>& Kept, const TArray<FString>& Relinked, const TArray<FString>& NotSet)
{
	FDiffSession* Session = SessionId.IsEmpty() ? nullptr : FindReview(SessionId);
	if (Session == nullptr)
	{
		return;
	}
	// What the user changed of members since the run's last call is the user's; a call the editor
	// stopped in (found open in the journal) changed what differs from the members before it.
	SettleMemberTouches(FString(), nullptr);
	SettleRunMemberCalls(*Session);
	// An empty graph is a baseline too (a new Blueprint's); a Blueprint that was not found is none.
	// A run that touched no Blueprint still has what else it changed named.
	if (Session->Blueprint.IsEmpty() && Session->bRunOpen)
	{
		SettleDiffWithoutGraph(SessionId, *Session);
		return;
	}
	if (Session->Blueprint.IsEmpty() || !Session->bHasBaseline)
	{
		Session->bRunOpen = false;
		return;
	}
	const bool bHadState = HoldsReviewState(*Session);
	UBlueprint* Blueprint = nullptr;
	UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Session->Blueprint, Session->Graph, Blueprint);
	if (Graph == nullptr)
	{
		SettleDiffWithoutGraph(SessionId, *Session);
		return;
	}
	CompareReviewedGraphs(*Session);
	if (Session->bRunOpen)
	{
		CloseOpenRun(*Session);
	}
	Session->bCanReapply = false;
	if (CountChangedNodes(*Session) == 0)
	{
		SettleUnchangedDiff(SessionId, *Session, *Graph, bHadState);
		return;
	}
	ShowPendingDiff(SessionId, *Session, *Graph, Kept, Relinked, NotSet);
}

void FSorvanixModule::SettleDiffWithoutGraph(const FString& SessionId, FDiffSession& Session)
{
	// The run's Blueprint is gone (the run deleted it): there is nothing to compare or restore, and
	// the pages name it with what else the run changed.
	if (Session.bRunOpen)
	{
		Session.Uncovered = DescribeUncovered(Session);
		Session.TouchedPackages.Reset();
	}
	Session.bRunOpen = false;
	ReleaseBaselines(Session);
	SaveDiffStates();
	LogUncovered(Session);
	if (Session.Uncovered.Num() > 0)
	{
		SendReviewJS(SessionId, MakeUncoveredOnlyScript(Session));
	}
}

namespace
{
	/** An item of what a review names without the words that say whose change it is or how it changed. */
	FString WithoutWhoseSuffix(const FString& Item)
	{
		for (const TCHAR* Suffix : {TEXT(" (changed by you)"), TEXT(" (removed by you)"), TEXT(" (added by you)"), TEXT(" (removed)"), TEXT(" (added)")})
		{
			if (Item.EndsWith(Suffix, ESearchCase::CaseSensitive))
			{
				return Item.LeftChop(FCString::Strlen(Suffix));
			}
		}
		return Item;
	}
}

void FSorvanixModule::CloseOpenRun(FDiffSession& Session) const
{
	// A run that extended a pending review adds to what the earlier run left named; what both name
	// (another graph or member of a reviewed Blueprint, compared since the first run) is named as it is now.
	const TArray<FString> Earlier = MoveTemp(Session.Uncovered);
	Session.Uncovered = DescribeUncovered(Session);
	TSet<FString> NamedNow;
	for (const FString& Item : Session.Uncovered)
	{
		NamedNow.Add(WithoutWhoseSuffix(Item));
	}
	for (const FString& Item : Earlier)
	{
		if (!NamedNow.Contains(WithoutWhoseSuffix(Item)))
		{
			Session.Uncovered.AddUnique(Item);
		}
	}
	Session.bRunOpen = false;
	Session.TouchedPackages.Reset();
}

void FSorvanixModule::SettleUnchangedDiff(const FString& SessionId, FDiffSession& Session, UEdGraph& Graph, bool bHadState)
{
	Session.bHasPendingDiff = false;
	for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
	{
		Part->AddedNodesT3D.Reset();
	}
	Session.AdditionalBlueprints.Reset();
	// A settled record holds nothing of the graph.
	ReleaseBaselines(Session);
	SorvanixReviewGraph::ClearMarkers(Graph);
	SyncDiffHighlights();
	Graph.NotifyGraphChanged();
	SaveDiffStates();
	UE_LOG(LogSorvanix, Log, TEXT("Diff: no graph changes"));
	LogUncovered(Session);
	// What the run changed elsewhere stays with the record (until its next run) for pages opened later.
	if (Session.Uncovered.Num() > 0)
	{
		SendReviewJS(SessionId, MakeUncoveredOnlyScript(Session));
	}
	else if (bHadState)
	{
		SendReviewJS(SessionId, MakeResolvedScript(TEXT("unchanged")));
	}
}

void FSorvanixModule::ShowPendingDiff(const FString& SessionId, FDiffSession& Session, UEdGraph& Graph, const TArray<FString>& Kept,
	const TArray<FString>& Relinked, const TArray<FString>& NotSet)
{
	Session.bHasPendingDiff = true;
	SyncDiffHighlights();
	Graph.NotifyGraphChanged();
	SaveDiffStates();
	for (const FAdditionalBlueprintDiff* Part : PartsOf(Session))
	{
		UE_LOG(LogSorvanix, Log, TEXT("Diff: %d added, %d modified%s"), Part->AddedNodeGuids.Num(), Part->ModifiedNodeGuids.Num(),
			Part == &Session ? TEXT("") : *FString::Printf(TEXT(" in %s"), *Part->Blueprint));
		if (Part->DeletedNodeNames.Num() > 0)
		{
			UE_LOG(LogSorvanix, Log, TEXT("Diff: %d nodes deleted (%s); a reject brings them back"), Part->DeletedNodeNames.Num(), *FString::Join(Part->DeletedNodeNames, TEXT(", ")));
		}
	}
	for (const FString& Item : Session.Uncovered)
	{
		UE_LOG(LogSorvanix, Log, TEXT("Diff: the run also changed %s, which a reject leaves as it is"), *Item);
	}
	SendReviewJS(SessionId, MakeReadyScript(Session, Kept, Relinked, NotSet));
}

void FSorvanixModule::AcceptChanges()
{
	FDiffSession* Session = GetActiveSession();
	if (Session == nullptr || !Session->bHasPendingDiff)
	{
		return;
	}
	const SorvanixAutoSave::FDirtiedPackages Dirtied;
	TArray<UObject*> OldPaths;
	for (FAdditionalBlueprintDiff* Part : PartsOf(*Session))
	{
		UBlueprint* Blueprint = nullptr;
		if (UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Part->Blueprint, Part->Graph, Blueprint))
		{
			SorvanixReviewGraph::ClearMarkers(*Graph);
			for (UObject* OldPath : SorvanixReviewPackages::UnsavedOldPaths(*Blueprint))
			{
				OldPaths.AddUnique(OldPath);
			}
		}
	}
	const FString Blueprint = Session->Blueprint;
	const FString Graph = Session->Graph;
	const TMap<FGuid, FIntPoint> Parked = MoveTemp(Session->ParkedNodes);
	const bool bCanReapply = Session->bCanReapply;
	// Everything the review knew goes; the record keeps only what names its Blueprint and its parked nodes.
	ForgetReviewUndoStepsOf(CurrentSessionId);
	*Session = FDiffSession();
	Session->Blueprint = Blueprint;
	Session->Graph = Graph;
	Session->ParkedNodes = Parked;
	Session->bCanReapply = bCanReapply;
	SyncDiffHighlights();
	RefreshActiveSessionGraph();
	SaveDiffStates();
	SendReviewJS(CurrentSessionId, MakeResolvedScript(TEXT("accepted")));
	UE_LOG(LogSorvanix, Log, TEXT("Changes accepted"));
	// The tools saved the run's changes where it made them; a rename or move it left unsaved is kept
	// too, so the old path leads to the accepted Blueprint after a restart instead of an old copy.
	TGuardValue<bool> Deciding(bDecidingReview, true);
	FString SaveError;
	if (SaveTargetsAfterReview(OldPaths, Dirtied, TEXT("Accept"), SaveError) && !SaveError.IsEmpty())
	{
		SendReviewJS(CurrentSessionId, MakeSaveFailedScript(SaveError));
		if (DecisionNoticeSink)
		{
			DecisionNoticeSink->Add(TEXT("not saved: ") + SaveError);
		}
	}
}

void FSorvanixModule::AcceptPendingReviewOf(const FString& SessionId)
{
	// The record is settled or replaced: an undo of its earlier decisions no longer brings it back.
	ForgetReviewUndoStepsOf(SessionId);
	const FDiffSession* Existing = FindReview(SessionId);
	if (Existing == nullptr)
	{
		return;
	}
	if (!Existing->bHasPendingDiff)
	{
		// Rejected changes that could still be reapplied go with the record: the pages drop their Reapply,
		// and the notice of what a run changed elsewhere.
		if (Existing->bCanReapply || Existing->Uncovered.Num() > 0 || !Existing->Unreviewable.IsEmpty())
		{
			SendReviewJS(SessionId, MakeResolvedScript(TEXT("unchanged")));
		}
		return;
	}
	TGuardValue<FString> Deciding(CurrentSessionId, SessionId);
	AcceptChanges();
}

namespace
{
	/** What a reject of a record whose graph is gone leaves in place: everything the run changed. */
	FReviewNotes NotesOfAGoneGraph(const FDiffSession& Session, const FString& Gone)
	{
		FReviewNotes Notes;
		for (const FString& Name : Session.AddedNodeNames)
		{
			Notes.NotReverted.Add(FString::Printf(TEXT("the node %s the run added (%s)"), *Name, *Gone));
		}
		for (const FPinModification& Change : Session.PinModifications)
		{
			Notes.NotReverted.Add(FString::Printf(TEXT("the value of %s.%s (%s)"), *Change.Node, *Change.Pin, *Gone));
		}
		for (const FLinkModification& Change : Session.LinkModifications)
		{
			Notes.NotReverted.Add(FString::Printf(TEXT("the link %s.%s -> %s.%s (%s)"), *Change.FromNode, *Change.FromPin, *Change.ToNode, *Change.ToPin, *Gone));
		}
		for (const FPropertyModification& Change : Session.PropertyModifications)
		{
			Notes.NotReverted.Add(FString::Printf(TEXT("the %s of %s (%s)"), *Change.Key, *Change.Title, *Gone));
		}
		for (const FString& Name : Session.DeletedNodeNames)
		{
			Notes.NotReverted.Add(FString::Printf(TEXT("the deleted node %s (%s)"), *Name, *Gone));
		}
		return Notes;
	}

	bool IsSameGraph(const FAdditionalBlueprintDiff& A, const FAdditionalBlueprintDiff& B)
	{
		return A.Graph.Equals(B.Graph, ESearchCase::IgnoreCase) && SorvanixReviewGraph::IsSameBlueprint(A.Blueprint, B.Blueprint);
	}

	/**
	 * Each graph of the rejected record with the parts of later reviews of that graph (in other
	 * conversations, armed after it and still pending or open), which take over what the reject
	 * leaves; OutOthersBefore gets those reviews as they were.
	 */
	TArray<TPair<FAdditionalBlueprintDiff*, TArray<FAdditionalBlueprintDiff*>>> FindLaterReviews(FDiffSession& Session, TMap<FString, FDiffSession>& Records,
		TMap<FString, FDiffSession>& OutOthersBefore)
	{
		TArray<TPair<FAdditionalBlueprintDiff*, TArray<FAdditionalBlueprintDiff*>>> Parts;
		for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			TArray<FAdditionalBlueprintDiff*> Later;
			for (TPair<FString, FDiffSession>& Entry : Records)
			{
				FDiffSession& Other = Entry.Value;
				if (&Other == &Session || Other.ArmedAt <= Session.ArmedAt || !(Other.bHasPendingDiff || Other.bRunOpen))
				{
					continue;
				}
				for (FAdditionalBlueprintDiff* OtherPart : PartsOf(Other))
				{
					if (IsSameGraph(*OtherPart, *Part))
					{
						OutOthersBefore.FindOrAdd(Entry.Key, Other);
						Later.Add(OtherPart);
						// An open run's baseline takes what the reject leaves: it is written again.
						Other.BaselineFile.Reset();
					}
				}
			}
			Parts.Add({Part, MoveTemp(Later)});
		}
		return Parts;
	}

	/** The rejected record keeps what a reapply needs; what the run added and its baselines go. */
	void SettleRejectedRecord(FDiffSession& Session)
	{
		bool bCanReapply = false;
		for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			bCanReapply |= HoldsSomethingToReapply(*Part);
			Part->AddedNodeNames.Reset();
			Part->AddedNodeGuids.Reset();
			Part->ModifiedNodeGuids.Reset();
		}
		ReleaseBaselines(Session);
		Session.bHasPendingDiff = false;
		Session.bCanReapply = bCanReapply;
	}

	/** A later review takes the step of the graphs it shares with the reject; one with nothing left of its own is settled. */
	void CarryStepOver(FDiffSession& Other, const FDiffSession& OtherBefore, const TMap<FAdditionalBlueprintDiff*, UEdGraph*>& RejectedGraphs)
	{
		Other.bHasPendingDiff = Other.bHasPendingDiff && PartsOf(Other).ContainsByPredicate([](const FAdditionalBlueprintDiff* Part) { return HoldsChanges(*Part); });
		Other.StepBefore = MakeShared<FDiffSession>(OtherBefore);
		for (FAdditionalBlueprintDiff* OtherPart : PartsOf(Other))
		{
			for (const TPair<FAdditionalBlueprintDiff*, UEdGraph*>& Entry : RejectedGraphs)
			{
				if (IsSameGraph(*OtherPart, *Entry.Key))
				{
					OtherPart->StepPresent = Entry.Key->StepPresent;
					OtherPart->StepAbsent = Entry.Key->StepAbsent;
					OtherPart->StepPins = Entry.Key->StepPins;
				}
			}
		}
	}

	/** "Old -> New" for each deleted node the reject brought back under another name than the one it had. */
	void NoteRenamedComebacks(const FAdditionalBlueprintDiff& Part, const TArray<UEdGraphNode*>& Back, TArray<FString>& OutRenamed)
	{
		for (const UEdGraphNode* Node : Back)
		{
			const int32 Index = Part.DeletedNodeGuids.IndexOfByKey(Node->NodeGuid);
			if (Part.DeletedNodeNames.IsValidIndex(Index) && !Part.DeletedNodeNames[Index].Equals(Node->GetName(), ESearchCase::CaseSensitive))
			{
				OutRenamed.Add(FString::Printf(TEXT("%s -> %s"), *Part.DeletedNodeNames[Index], *Node->GetName()));
			}
		}
	}

	/**
	 * Gives one graph back its pre-run records, values, nodes and links, and carries what the reject
	 * leaves over into the later reviews of that graph; adds what it removed and brought back to the counts.
	 */
	void RevertGraphPart(UEdGraph& Graph, FAdditionalBlueprintDiff& Part, const TArray<FAdditionalBlueprintDiff*>& Later, FReviewNotes& Notes, int32& InOutRemoved, int32& InOutRestored,
		TArray<FString>& OutRemovedEvents)
	{
		const TSet<FString> Rebuilt = SetNodeRecords(Graph, Part.PropertyModifications, true, Later, Notes.Kept, Notes.NotReverted);
		const TArray<FPinModification> ToRevert = PinChangesToMake(Graph, Part.PinModifications, true, Later, Notes.Kept, Notes.NotReverted, Rebuilt);
		SorvanixReviewGraph::SetPinDefaults(Graph, ToRevert, true);
		NoteLaterWorkOnAddedNodes(Graph, Part, Notes.WentWith);
		for (const UEdGraphNode* Node : FindAddedNodes(Graph, Part.AddedNodeNames, Part.AddedNodeGuids))
		{
			// A custom event is a function of the class that other nodes call by its name.
			if (const UK2Node_CustomEvent* Event = Cast<UK2Node_CustomEvent>(Node))
			{
				OutRemovedEvents.Add(Event->GetFunctionName().ToString());
			}
		}
		InOutRemoved += RemoveAddedNodes(Graph, Part.AddedNodeNames, Part.AddedNodeGuids);
		const TArray<UEdGraphNode*> Back = RestoreDeletedNodes(Graph, Part, Notes.NotReverted, Notes.Relinked);
		SetCarriedValues(Graph, Part.CarriedValues, Back);
		InOutRestored += Back.Num();
		NoteRenamedComebacks(Part, Back, Notes.Renamed);
		SetLinks(Graph, Part.LinkModifications, false, Notes.NotReverted, Notes.Relinked);
		for (FAdditionalBlueprintDiff* Each : Later)
		{
			CarryRejectOver(Part, ToRevert, Back, *Each);
		}
	}

	void LogRejectNotes(const FReviewNotes& Notes)
	{
		for (const FString& Each : Notes.Renamed)
		{
			UE_LOG(LogSorvanix, Log, TEXT("Reject brought a node back under a new name (the old one was taken): %s"), *Each);
		}
		for (const FString& Each : Notes.NotReverted)
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Reject could not revert: %s"), *Each);
		}
		for (const FString& Conflict : Notes.Kept)
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Reject left a value the user set after the run: %s"), *Conflict);
		}
		for (const FString& Each : Notes.WentWith)
		{
			UE_LOG(LogSorvanix, Log, TEXT("Reject removed, with the run's node, %s"), *Each);
		}
		for (const FString& Each : Notes.Broken)
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Reject left broken %s"), *Each);
		}
		for (const FString& Each : Notes.Relinked)
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Reject kept the graph's rules: %s"), *Each);
		}
	}

	/** What a reject could not do or left, as its notice names it, for a caller that tells it as text. */
	void NameRejectNotes(const FDiffSession& Session, const FReviewNotes& Notes, const FString& SaveError, TArray<FString>& Out)
	{
		const TPair<const TCHAR*, const TArray<FString>*> Lists[] = {
			{TEXT("could not be reverted"), &Notes.NotReverted},
			{TEXT("kept as you set them after the run"), &Notes.Kept},
			{TEXT("removed with the run's nodes and members"), &Notes.WentWith},
			{TEXT("left broken"), &Notes.Broken},
			{TEXT("brought back under new names"), &Notes.Renamed},
			{TEXT("changed to keep the graph valid"), &Notes.Relinked},
			{TEXT("not restored (the review does not cover them)"), &Session.Uncovered},
		};
		for (const TPair<const TCHAR*, const TArray<FString>*>& List : Lists)
		{
			if (List.Value->Num() > 0)
			{
				Out.Add(FString::Printf(TEXT("%s: %s"), List.Key, *FString::Join(*List.Value, TEXT("; "))));
			}
		}
		if (!SaveError.IsEmpty())
		{
			Out.Add(TEXT("not saved: ") + SaveError);
		}
	}
}

namespace
{
	/**
	 * The members a decision sets before the graphs (bRemovals false: the nodes are given back against
	 * the members they had) or after them (bRemovals true: a member goes once the graphs no longer
	 * use it, unless the user's nodes still do).
	 */
	struct FMemberPass
	{
		bool bToRun = false;
		bool bRemovals = false;
	};

	/** For each rejected part, the parts of later reviews of its graph that take over what the reject leaves. */
	using FLaterParts = TMap<const FAdditionalBlueprintDiff*, TArray<FAdditionalBlueprintDiff*>>;

	/** Why a member the run added stays: the nodes that use it, and those in its graph. */
	TArray<FString> KeptFor(const TArray<FString>& Users, const TArray<FString>& Held)
	{
		TArray<FString> Why;
		if (Users.Num() > 0)
		{
			Why.Add(FString::Join(Users, TEXT(", ")) + (Users.Num() == 1 ? TEXT(" uses it") : TEXT(" use it")));
		}
		if (Held.Num() > 0)
		{
			Why.Add(TEXT("it holds your ") + FString::Join(Held, TEXT(", ")));
		}
		return Why;
	}

	bool IsSameMemberText(const FString& Key, const FString& A, const FString& B)
	{
		return SorvanixReviewGraph::IsSameMember(Key, A.IsEmpty() ? nullptr : &A, B);
	}

	/** A later change that, handed what this run found, ends where it began is no change any more. */
	void DropEmptyMemberChanges(FAdditionalBlueprintDiff& Part)
	{
		Part.MemberChanges.RemoveAll([](const FMemberChange& Each) { return Each.Before.Equals(Each.After, ESearchCase::CaseSensitive); });
	}

	/**
	 * A later review (another conversation's, armed after this run) whose change of the member found it
	 * as this run left it finds it as this run found it instead, so that rejecting it too ends before
	 * this run. True when there is one: what it set over this run's is that review's, not the user's.
	 */
	bool HandOverMember(const FMemberChange& Change, const TArray<FAdditionalBlueprintDiff*>& Later)
	{
		bool bFound = false;
		for (FAdditionalBlueprintDiff* Part : Later)
		{
			for (FMemberChange& LaterChange : Part->MemberChanges)
			{
				if (LaterChange.Key.Equals(Change.Key, ESearchCase::IgnoreCase) && IsSameMemberText(Change.Key, LaterChange.Before, Change.After))
				{
					LaterChange.Before = Change.Before;
					LaterChange.BeforeIndex = Change.BeforeIndex;
					bFound = true;
				}
			}
			DropEmptyMemberChanges(*Part);
		}
		return bFound;
	}

	/** The same for one setting of a variable both runs changed: the later change that found it at Was finds it at Becomes. */
	bool HandOverSetting(const FMemberChange& Change, const FString& Setting, const FString* Was, const FString* Becomes, const TArray<FAdditionalBlueprintDiff*>& Later)
	{
		bool bFound = false;
		for (FAdditionalBlueprintDiff* Part : Later)
		{
			for (FMemberChange& LaterChange : Part->MemberChanges)
			{
				if (LaterChange.Key.Equals(Change.Key, ESearchCase::IgnoreCase) && !LaterChange.Before.IsEmpty() && SorvanixReviewGraph::HoldsSetting(LaterChange.Before, Setting, Was))
				{
					LaterChange.Before = SorvanixReviewGraph::WithSetting(LaterChange.Before, Setting, Becomes);
					bFound = true;
				}
			}
			DropEmptyMemberChanges(*Part);
		}
		return bFound;
	}

	bool IsVariableChange(const FMemberChange& Change)
	{
		return Change.Key.StartsWith(TEXT("variable "), ESearchCase::CaseSensitive) && !Change.Before.IsEmpty() && !Change.After.IsEmpty();
	}

	/** A member a reject finds where this run found it: later reviews that found it as this run left it now found it there. */
	void HandOverUnchanged(const FMemberChange& Change, const TArray<FAdditionalBlueprintDiff*>& Later)
	{
		if (!IsVariableChange(Change))
		{
			HandOverMember(Change, Later);
			return;
		}
		SorvanixReviewGraph::ForEachChangedSetting(Change.After, Change.Before, [&Change, &Later](const FString& Setting, const FString* Was, const FString* Becomes)
		{
			HandOverSetting(Change, Setting, Was, Becomes, Later);
		});
	}

	/**
	 * What one member change makes of the member as it is now: the text to set, or nothing. A member
	 * another source changed since keeps that source's work: a variable's other settings are set still;
	 * what a later review changed over this run's is that review's (a reject hands it what this run
	 * found); what is the user's stays and is named in Notes.
	 */
	bool MemberTextToSet(const FMemberChange& Change, bool bToRun, const FString* Current, const FString& Name, const TArray<FAdditionalBlueprintDiff*>& Later,
		FReviewNotes& Notes, FString& OutText)
	{
		const FString& From = bToRun ? Change.Before : Change.After;
		const FString& To = bToRun ? Change.After : Change.Before;
		if (SorvanixReviewGraph::IsSameMember(Change.Key, Current, To))
		{
			if (!bToRun)
			{
				HandOverUnchanged(Change, Later);
			}
			return false;
		}
		if (SorvanixReviewGraph::IsSameMember(Change.Key, Current, From))
		{
			OutText = To;
			return true;
		}
		TArray<FString> UsersSettings;
		if (IsVariableChange(Change) && Current)
		{
			const auto HandOver = [&Change, &Later, bToRun](const FString& Setting, const FString* Was, const FString* Becomes)
			{
				return !bToRun && HandOverSetting(Change, Setting, Was, Becomes, Later);
			};
			if (SorvanixReviewGraph::MergeVariableSettings(From, To, *Current, OutText, UsersSettings, HandOver))
			{
				return true;
			}
			if (UsersSettings.IsEmpty())
			{
				// Each setting is where the decision takes it, or a later review's.
				return false;
			}
		}
		else if (!bToRun && HandOverMember(Change, Later))
		{
			return false;
		}
		Notes.Kept.Add(UsersSettings.IsEmpty() ? Name : FString::Printf(TEXT("%s (%s)"), *Name, *FString::Join(UsersSettings, TEXT(", "))));
		return false;
	}

	/**
	 * A member a reject takes out did not exist before the run: the nodes that use it once the run's
	 * nodes are gone are the user's (in this Blueprint, a child, a caller), and so are the nodes another
	 * source put into its graph since the run left it. It stays for them, named; otherwise what the user
	 * did to it (a parameter, a value, a default) goes with it, named.
	 */
	bool KeptForItsUsers(const UBlueprint& Blueprint, const FMemberChange& Change, const FString& Name, TUniquePtr<SorvanixReviewGraph::FMemberUsers>& Users, FReviewNotes& Notes)
	{
		if (!Users.IsValid())
		{
			Users = MakeUnique<SorvanixReviewGraph::FMemberUsers>(Blueprint);
		}
		const TArray<FString> Using = Users->Of(Change.Key);
		const TArray<FString> Held = SorvanixReviewGraph::NodesAddedToMemberGraph(Blueprint, Change.Key, Change.After);
		if (Using.Num() > 0 || Held.Num() > 0)
		{
			Notes.NotReverted.Add(FString::Printf(TEXT("%s (kept: %s)"), *Name, *FString::Join(KeptFor(Using, Held), TEXT("; "))));
			return true;
		}
		Notes.WentWith.Append(SorvanixReviewGraph::UsersWorkOnAddedMember(Blueprint, Change));
		return false;
	}

	/**
	 * Takes each member change of one part back (latest first) or makes it again (earliest first)
	 * where the Blueprint holds what the change found; OutMade gets the changes made, as a review of
	 * them. The Blueprint's members are read once and its variable list written once.
	 */
	void SetPartMembers(UBlueprint& Blueprint, const FAdditionalBlueprintDiff& Part, FMemberPass Pass, const TArray<FAdditionalBlueprintDiff*>& Later, FReviewNotes& Notes,
		bool& bOutChanged, TArray<FMemberChange>& OutMade)
	{
		TMap<FString, FString> Now = SorvanixReviewGraph::RestorableMemberTexts(Blueprint);
		SorvanixReviewGraph::FMemberEditor Editor(Blueprint);
		TUniquePtr<SorvanixReviewGraph::FMemberUsers> Users;
		const FString Package = Blueprint.GetPackage()->GetName();
		const int32 Count = Part.MemberChanges.Num();
		for (int32 Step = 0; Step < Count; ++Step)
		{
			const FMemberChange& Change = Part.MemberChanges[Pass.bToRun ? Step : Count - 1 - Step];
			const FString& To = Pass.bToRun ? Change.After : Change.Before;
			if (To.IsEmpty() != Pass.bRemovals)
			{
				continue;
			}
			const FString* Current = Now.Find(Change.Key);
			const FString Name = FString::Printf(TEXT("%s of %s"), *Change.Key, *Package);
			FString Text;
			if (!MemberTextToSet(Change, Pass.bToRun, Current, Name, Later, Notes, Text))
			{
				continue;
			}
			// A reapply takes out what the run took out, as the run did.
			if (Text.IsEmpty() && !Pass.bToRun && KeptForItsUsers(Blueprint, Change, Name, Users, Notes))
			{
				continue;
			}
			const int32 Index = Pass.bToRun ? Change.AfterIndex : Change.BeforeIndex;
			FString Reason;
			if (!Editor.Set(Change.Key, Text, Index, Reason))
			{
				Notes.NotReverted.Add(FString::Printf(TEXT("%s (%s)"), *Name, *Reason));
				continue;
			}
			OutMade.Add({Change.Key, Current ? *Current : FString(), Text, Pass.bToRun ? Change.BeforeIndex : Change.AfterIndex, Index});
			bOutChanged = true;
			if (Text.IsEmpty())
			{
				Now.Remove(Change.Key);
			}
			else
			{
				Now.Add(Change.Key, Text);
			}
		}
		for (const TPair<FString, FString>& Failed : Editor.Apply())
		{
			Notes.NotReverted.Add(FString::Printf(TEXT("%s of %s (%s)"), *Failed.Key, *Package, *Failed.Value));
			const int32 Made = OutMade.FindLastByPredicate([&Failed](const FMemberChange& Each) { return Each.Key.Equals(Failed.Key, ESearchCase::IgnoreCase); });
			if (Made != INDEX_NONE)
			{
				OutMade.RemoveAt(Made);
			}
		}
	}

	/**
	 * Sets the members of each part back (bToRun false) or again (bToRun true), change by change, as
	 * the pass says; what another source changed since stays and is named, and what a later review
	 * changed over a rejected part's (Later) is handed to that review. The Blueprints are compiled, and
	 * their nodes rebuilt for the members they find again. OutMade (when given) gets each part's
	 * changes made, in the parts' order.
	 */
	void SetMembers(const TArray<const FAdditionalBlueprintDiff*>& Parts, FMemberPass Pass, FReviewNotes& Notes, TArray<UBlueprint*>& OutChanged,
		TArray<TArray<FMemberChange>>* OutMade = nullptr, const FLaterParts* Later = nullptr)
	{
		TArray<UBlueprint*> Changed;
		for (int32 Index = 0; Index < Parts.Num(); ++Index)
		{
			const FAdditionalBlueprintDiff* Part = Parts[Index];
			UBlueprint* Blueprint = Part->MemberChanges.IsEmpty() ? nullptr : SorvanixUtils::FindBlueprint(Part->Blueprint);
			TArray<FMemberChange> Made;
			bool bChanged = false;
			if (Blueprint)
			{
				const TArray<FAdditionalBlueprintDiff*>* PartsLater = Later ? Later->Find(Part) : nullptr;
				SetPartMembers(*Blueprint, *Part, Pass, PartsLater ? *PartsLater : TArray<FAdditionalBlueprintDiff*>(), Notes, bChanged, Made);
			}
			if (bChanged)
			{
				Changed.AddUnique(Blueprint);
			}
			if (OutMade)
			{
				OutMade->SetNum(Parts.Num());
				(*OutMade)[Index].Append(Made);
			}
		}
		for (UBlueprint* Each : Changed)
		{
			CompileAfterReview(Each);
			SorvanixReviewGraph::ReclaimPinsAfterSignatures(*Each);
			OutChanged.AddUnique(Each);
		}
	}
}

namespace
{
	/**
	 * The run's events a reject took out with its nodes are functions other nodes may call by name:
	 * each node that still calls one (the user's, in the Blueprint or one that may refer to it) is
	 * named as left broken.
	 */
	void NameUsersOfRemovedEvents(const TMap<UBlueprint*, TArray<FString>>& RemovedEvents, FReviewNotes& Notes)
	{
		for (const TPair<UBlueprint*, TArray<FString>>& Each : RemovedEvents)
		{
			if (Each.Value.IsEmpty())
			{
				continue;
			}
			const SorvanixReviewGraph::FMemberUsers Users(*Each.Key);
			for (const FString& Event : Each.Value)
			{
				for (const FString& User : Users.Of(TEXT("function ") + Event))
				{
					Notes.Broken.Add(FString::Printf(TEXT("%s calls the run's event %s of %s, which went with the run's nodes"), *User, *Event, *Each.Key->GetPackage()->GetName()));
				}
			}
		}
	}
}

namespace
{
	/** What a reject did to the reviewed graphs it reverted. */
	struct FRevertedGraphs
	{
		int32 Removed = 0;
		int32 Restored = 0;
		FReviewNotes Notes;
		TArray<UBlueprint*> Changed;
		TMap<FAdditionalBlueprintDiff*, UEdGraph*> Graphs;
	};

	/** Reverts each reviewed graph that holds changes, as one undoable transaction; one that is gone is named. */
	FRevertedGraphs RevertReviewedGraphs(TArray<TPair<FAdditionalBlueprintDiff*, TArray<FAdditionalBlueprintDiff*>>>& Parts)
	{
		FRevertedGraphs Out;
		bool bSignatures = false;
		FScopedTransaction Transaction(FText::FromString(RejectTitle));
		TArray<const FAdditionalBlueprintDiff*> Rejected;
		FLaterParts Later;
		for (const TPair<FAdditionalBlueprintDiff*, TArray<FAdditionalBlueprintDiff*>>& Entry : Parts)
		{
			Rejected.Add(Entry.Key);
			Later.Add(Entry.Key, Entry.Value);
		}
		// Members first: the nodes of every graph are given back against the members they had.
		SetMembers(Rejected, {false, false}, Out.Notes, Out.Changed, nullptr, &Later);
		TMap<UBlueprint*, TArray<FString>> RemovedEvents;
		for (TPair<FAdditionalBlueprintDiff*, TArray<FAdditionalBlueprintDiff*>>& Entry : Parts)
		{
			FAdditionalBlueprintDiff& Part = *Entry.Key;
			UBlueprint* PartBlueprint = nullptr;
			UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Part.Blueprint, Part.Graph, PartBlueprint);
			if (Graph == nullptr)
			{
				if (HoldsChanges(Part))
				{
					Out.Notes.NotReverted.Add(FString::Printf(TEXT("%s/%s is gone"), *Part.Blueprint, *Part.Graph));
				}
				continue;
			}
			if (!HoldsChanges(Part))
			{
				continue;
			}
			Out.Graphs.Add(&Part, Graph);
			PartBlueprint->Modify();
			Graph->Modify();
			RevertGraphPart(*Graph, Part, Entry.Value, Out.Notes, Out.Removed, Out.Restored, RemovedEvents.FindOrAdd(PartBlueprint));
			Out.Changed.AddUnique(PartBlueprint);
			Out.Notes.Blueprints.AddUnique(Part.Blueprint);
			bSignatures |= Part.PropertyModifications.ContainsByPredicate(&SorvanixReviewGraph::IsSignatureChange);
		}
		for (UBlueprint* Each : bSignatures ? Out.Changed : TArray<UBlueprint*>())
		{
			// The calls follow a signature once the class has it again: compiled first, then rebuilt.
			CompileAfterReview(Each);
			SorvanixReviewGraph::ReclaimPinsAfterSignatures(*Each);
		}
		// The members the run added go once its nodes no longer use them.
		SetMembers(Rejected, {false, true}, Out.Notes, Out.Changed, nullptr, &Later);
		NameUsersOfRemovedEvents(RemovedEvents, Out.Notes);
		return Out;
	}

	/** What each graph holds once the reject is saved, for a start-up that finds the step. */
	void NoteStepStates(const TMap<FAdditionalBlueprintDiff*, UEdGraph*>& Graphs)
	{
		for (const TPair<FAdditionalBlueprintDiff*, UEdGraph*>& Entry : Graphs)
		{
			FAdditionalBlueprintDiff& Part = *Entry.Key;
			Part.StepPresent = Part.DeletedNodeGuids;
			Part.StepAbsent = Part.AddedNodeGuids;
			Part.StepPins = CurrentPinValues(*Entry.Value, Part.PinModifications);
		}
	}
}

namespace
{
	/**
	 * What the baseline of another conversation's review knows of a Blueprint a decision changes: the
	 * digests of its members and of its graphs but the one those reviews lead with (compared node by node).
	 */
	struct FBlueprintDigests
	{
		const UEdGraph* Lead = nullptr;
		TMap<FString, FString> Members;
		TMap<FString, FString> Graphs;
	};

	FBlueprintDigests DigestsOf(const UBlueprint& Blueprint, const UEdGraph* Lead)
	{
		return {Lead, SorvanixReviewGraph::DigestsOfMembers(Blueprint), SorvanixReviewGraph::DigestOtherGraphs(Blueprint, Lead)};
	}

	/** The parts of other conversations' reviews that lead a review of the Blueprint from a baseline (a run under way, a pending review). */
	TArray<TPair<FDiffSession*, FAdditionalBlueprintDiff*>> OtherLeadParts(TMap<FString, FDiffSession>& Records, const FString& DecidingId, const UBlueprint& Blueprint)
	{
		TArray<TPair<FDiffSession*, FAdditionalBlueprintDiff*>> Found;
		for (TPair<FString, FDiffSession>& Entry : Records)
		{
			if (Entry.Key.Equals(DecidingId, ESearchCase::IgnoreCase) || !(Entry.Value.bRunOpen || Entry.Value.bHasPendingDiff))
			{
				continue;
			}
			for (FAdditionalBlueprintDiff* Part : PartsOf(Entry.Value))
			{
				const UEdGraph* Graph = Part->bLeadsBlueprint && Part->bHasBaseline ? Part->WatchedGraph.Get() : nullptr;
				if (Graph && Graph->GetPackage() == Blueprint.GetPackage())
				{
					Found.Add({&Entry.Value, Part});
				}
			}
		}
		return Found;
	}

	/** The digests, before a decision, of each Blueprint of the deciding record that another review's baseline covers. */
	TMap<UBlueprint*, FBlueprintDigests> DigestsBeforeDecision(TMap<FString, FDiffSession>& Records, const FString& DecidingId, const FDiffSession& Session)
	{
		TMap<UBlueprint*, FBlueprintDigests> Before;
		for (const FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(Part->Blueprint);
			const TArray<TPair<FDiffSession*, FAdditionalBlueprintDiff*>> Others = Blueprint && !Before.Contains(Blueprint) ? OtherLeadParts(Records, DecidingId, *Blueprint)
				: TArray<TPair<FDiffSession*, FAdditionalBlueprintDiff*>>();
			if (Others.Num() > 0)
			{
				Before.Add(Blueprint, DigestsOf(*Blueprint, Others[0].Value->WatchedGraph.Get()));
			}
		}
		return Before;
	}

	/** Each digest the decision changed moves from Before to After in Known, where Known holds what the decision found. */
	bool FoldDigests(const TMap<FString, FString>& Before, const TMap<FString, FString>& After, TMap<FString, FString>& Known)
	{
		bool bFolded = false;
		const auto Fold = [&](const FString& Key)
		{
			const FString* Was = Before.Find(Key);
			const FString* Is = After.Find(Key);
			const FString* Had = Known.Find(Key);
			const bool bFoundIt = Had ? Was && Had->Equals(*Was, ESearchCase::CaseSensitive) : Was == nullptr;
			if ((Was ? Is && Was->Equals(*Is, ESearchCase::CaseSensitive) : Is == nullptr) || !bFoundIt)
			{
				return;
			}
			if (Is)
			{
				Known.Add(Key, *Is);
			}
			else
			{
				Known.Remove(Key);
			}
			bFolded = true;
		};
		for (const TPair<FString, FString>& Each : Before)
		{
			Fold(Each.Key);
		}
		for (const TPair<FString, FString>& Each : After)
		{
			if (!Before.Contains(Each.Key))
			{
				Fold(Each.Key);
			}
		}
		return bFolded;
	}

	/**
	 * A decision is the user's, not the run of another conversation that works on the same Blueprint
	 * meanwhile (or that awaits its own decision): what it changed of the Blueprint's members and other
	 * graphs joins that review's baseline, so its banner neither counts it nor names it as the run's.
	 */
	void FoldDecisionIntoOtherReviews(TMap<FString, FDiffSession>& Records, const FString& DecidingId, const TMap<UBlueprint*, FBlueprintDigests>& Before)
	{
		for (const TPair<UBlueprint*, FBlueprintDigests>& Each : Before)
		{
			const FBlueprintDigests After = DigestsOf(*Each.Key, Each.Value.Lead);
			for (const TPair<FDiffSession*, FAdditionalBlueprintDiff*>& Other : OtherLeadParts(Records, DecidingId, *Each.Key))
			{
				bool bFolded = FoldDigests(Each.Value.Members, After.Members, Other.Value->MemberDigests);
				bFolded |= FoldDigests(Each.Value.Graphs, After.Graphs, Other.Value->OtherGraphDigests);
				if (bFolded)
				{
					// Its journal is written afresh with the digests it holds now.
					Other.Key->BaselineFile.Reset();
				}
			}
		}
	}
}

void FSorvanixModule::RejectChanges()
{
	FDiffSession* Session = GetActiveSession();
	if (Session == nullptr || !Session->bHasPendingDiff)
	{
		return;
	}
	UBlueprint* Blueprint = nullptr;
	if (SorvanixReviewGraph::FindGraph(Session->Blueprint, Session->Graph, Blueprint) == nullptr)
	{
		RejectWithGraphGone(*Session);
		return;
	}
	const SorvanixAutoSave::FDirtiedPackages Dirtied;

	// Later reviews of the same graphs, in other conversations: what this reject leaves is carried over into them.
	ReadLaterReviewsBack(*Session);
	TMap<FString, FDiffSession> OthersBefore;
	TArray<TPair<FAdditionalBlueprintDiff*, TArray<FAdditionalBlueprintDiff*>>> Parts = FindLaterReviews(*Session, DiffSessions, OthersBefore);

	// The record before the decision: its step while the decision is saved, then the editor's undo's.
	const TSharedRef<FDiffSession> RecordBefore = MakeShared<FDiffSession>(*Session);
	FReviewUndoStep Step{CurrentSessionId};
	Step.BeforeScript = MakeReadyScript(*Session);
	Step.OthersBefore = OthersBefore;
	const FGuid UndoIdBefore = GEditor && GEditor->Trans ? GEditor->Trans->GetUndoContext(false).TransactionId : FGuid();
	const TSharedPtr<SDockTab> ChatTab = PanelTab.Pin();
	const bool bChatInFront = ChatTab.IsValid() && ChatTab->IsForeground();
	const TMap<UBlueprint*, FBlueprintDigests> DigestsBefore = DigestsBeforeDecision(DiffSessions, CurrentSessionId, *Session);
	TGuardValue<bool> Deciding(bDecidingReview, true);
	const FRevertedGraphs Reverted = RevertReviewedGraphs(Parts);
	for (UBlueprint* Each : Reverted.Changed)
	{
		CompileAfterReview(Each);
	}
	FoldDecisionIntoOtherReviews(DiffSessions, CurrentSessionId, DigestsBefore);
	if (bChatInFront)
	{
		ChatTab->ActivateInParent(ETabActivationCause::SetDirectly);
	}

	NoteStepStates(Reverted.Graphs);
	SettleRejectedRecord(*Session);
	Session->StepBefore = RecordBefore;
	Session->StepDecision = TEXT("reject");
	TArray<FDiffSession*> Records = {Session};
	for (const TPair<FString, FDiffSession>& Before : OthersBefore)
	{
		FDiffSession& Other = DiffSessions.FindChecked(Before.Key);
		CarryStepOver(Other, Before.Value, Reverted.Graphs);
		Records.Add(&Other);
	}
	FString SaveError;
	if (!SaveDecision(*this, Records, Reverted.Changed, Dirtied, TEXT("Reject"), SaveError))
	{
		return;
	}
	SyncDiffHighlights();
	RefreshActiveSessionGraph();
	LogRejectNotes(Reverted.Notes);
	Step.AfterScript = MakeRejectedScript(*Session, Session->bCanReapply, Reverted.Notes);
	Step.Before = TakeRecordBefore(*Session, RecordBefore);
	Step.After = *Session;
	for (const TPair<FString, FDiffSession>& Before : OthersBefore)
	{
		Step.OthersAfter.Add(Before.Key, DiffSessions.FindChecked(Before.Key));
	}
	SendReviewJS(CurrentSessionId, Step.AfterScript);
	TellReviewsTakenOver(OthersBefore);
	if (!SaveError.IsEmpty())
	{
		SendReviewJS(CurrentSessionId, MakeSaveFailedScript(SaveError));
	}
	if (DecisionNoticeSink)
	{
		NameRejectNotes(*Session, Reverted.Notes, SaveError, *DecisionNoticeSink);
	}
	UE_LOG(LogSorvanix, Log, TEXT("Changes rejected: %d nodes removed, %d brought back (reapply=%s)"), Reverted.Removed, Reverted.Restored, Session->bCanReapply ? TEXT("yes") : TEXT("no"));
	RememberReviewUndoStep(RejectTitle, UndoIdBefore, MoveTemp(Step));
}

void FSorvanixModule::TellReviewsTakenOver(const TMap<FString, FDiffSession>& OthersBefore)
{
	for (const TPair<FString, FDiffSession>& Before : OthersBefore)
	{
		const FDiffSession& Now = DiffSessions.FindChecked(Before.Key);
		if (Now.bHasPendingDiff == Before.Value.bHasPendingDiff && CountChangedNodes(Now) == CountChangedNodes(Before.Value))
		{
			continue;
		}
		// A review the reject left nothing of is settled: its pages stop offering a decision.
		const FString Script = MakeDiffStateScriptOf(Before.Key);
		SendReviewJS(Before.Key, Script.IsEmpty() ? MakeResolvedScript(TEXT("unchanged")) : Script);
	}
}

void FSorvanixModule::RejectWithGraphGone(FDiffSession& Session)
{
	const FReviewNotes Notes = NotesOfAGoneGraph(Session, FString::Printf(TEXT("%s/%s is gone"), *Session.Blueprint, *Session.Graph));
	Session.bHasPendingDiff = false;
	// Decided is decided after a restart too.
	SaveDiffStates();
	UE_LOG(LogSorvanix, Warning, TEXT("Reject: %s/%s is gone; %d changes could not be reverted"), *Session.Blueprint, *Session.Graph, Notes.NotReverted.Num());
	SendReviewJS(CurrentSessionId, MakeRejectedScript(Session, false, Notes));
	if (DecisionNoticeSink)
	{
		NameRejectNotes(Session, Notes, FString(), *DecisionNoticeSink);
	}
}

namespace
{
	/**
	 * Sets the run's signatures (the user-defined pins of function entries and results, macro tunnels
	 * and events) again in each graph before anything else, then compiles their Blueprints and rebuilds
	 * the nodes that use them: the values and links a reapply makes next find the pins they go on.
	 */
	void ReapplySignatures(TArray<FDecidedGraph>& Decided, FReviewNotes& Notes, TArray<UBlueprint*>& OutChanged)
	{
		TArray<UBlueprint*> Changed;
		for (FDecidedGraph& Each : Decided)
		{
			const TArray<FPropertyModification> Signatures = Each.Was->PropertyModifications.FilterByPredicate(&SorvanixReviewGraph::IsSignatureChange);
			if (Signatures.Num() > 0)
			{
				Each.Graph->Modify();
				Each.Rebuilt = SetNodeRecords(*Each.Graph, Signatures, false, {}, Notes.Kept, Notes.NotReverted);
				Changed.AddUnique(Each.Blueprint);
			}
		}
		for (UBlueprint* Blueprint : Changed)
		{
			CompileAfterReview(Blueprint);
			SorvanixReviewGraph::ReclaimPinsAfterSignatures(*Blueprint);
			OutChanged.AddUnique(Blueprint);
		}
	}

	/**
	 * Makes the rejected changes of one graph again: brings back the nodes the run added (OutRenamed
	 * names those that took new names), deletes again what it deleted, sets its values (not those the
	 * user set after the reject, named in Notes) and its links. The graph's step says what it holds.
	 */
	void ReapplyGraph(FDecidedGraph& Each, FReviewNotes& Notes, TArray<FString>& OutRenamed)
	{
		const FAdditionalBlueprintDiff& Part = *Each.Was;
		Each.Graph->Modify();
		Each.Blueprint->Modify();
		TArray<FGuid> Brought;
		if (!Each.Text.IsEmpty())
		{
			TSet<UEdGraphNode*> Imported;
			SorvanixReviewGraph::ImportNodesFromText(Each.Graph, Each.Text, Imported);
			if (Imported.Num() > 0)
			{
				LinkNodesBroughtBack(*Each.Graph, Each.Text, Imported, Notes.NotReverted, Notes.Relinked);
				SorvanixT3D::RenewImportedIdentities(Each.Graph, Imported);
			}
			UE_LOG(LogSorvanix, Log, TEXT("Reapplied %d nodes"), Imported.Num());
			OutRenamed.Append(DescribeRenamedNodes(Each.Text, Imported));
			for (const UEdGraphNode* Node : Imported)
			{
				Brought.Add(Node->NodeGuid);
			}
		}
		if (Part.DeletedNodeGuids.Num() > 0)
		{
			UE_LOG(LogSorvanix, Log, TEXT("Reapplied %d deletions"), RemoveAddedNodes(*Each.Graph, Part.DeletedNodeNames, Part.DeletedNodeGuids));
		}
		// A value the user set after the reject is theirs: a reapply leaves it, as a reject does.
		const TArray<FPropertyModification> Lines = Part.PropertyModifications.FilterByPredicate([](const FPropertyModification& Change) { return !SorvanixReviewGraph::IsSignatureChange(Change); });
		TSet<FString> Rebuilt = SetNodeRecords(*Each.Graph, Lines, false, {}, Notes.Kept, Notes.NotReverted);
		Rebuilt.Append(Each.Rebuilt);
		const TArray<FPinModification> ToSet = PinChangesToMake(*Each.Graph, Part.PinModifications, false, {}, Notes.Kept, Notes.NotReverted, Rebuilt);
		SorvanixReviewGraph::SetPinDefaults(*Each.Graph, ToSet, false);
		SetLinks(*Each.Graph, Part.LinkModifications, true, Notes.NotReverted, Notes.Relinked);
		if (ToSet.Num() > 0)
		{
			UE_LOG(LogSorvanix, Log, TEXT("Reapplied %d pin modifications"), ToSet.Num());
		}
		Each.Part->StepPresent = Brought;
		Each.Part->StepAbsent = Part.DeletedNodeGuids;
	}

	/**
	 * The graphs of the record that hold something to reapply, each with its part as the rejected
	 * record holds it and the text of the nodes to bring back; false when a text fails validation.
	 */
	bool FindGraphsToReapply(FDiffSession& Session, const FDiffSession& Rejected, TArray<FDecidedGraph>& OutDecided)
	{
		const TArray<const FAdditionalBlueprintDiff*> RejectedParts = PartsOf(Rejected);
		const TArray<FAdditionalBlueprintDiff*> Parts = PartsOf(Session);
		for (int32 Index = 0; Index < Parts.Num(); ++Index)
		{
			FAdditionalBlueprintDiff* Part = Parts[Index];
			FDecidedGraph Each{Part};
			Each.Was = RejectedParts[Index];
			Each.Graph = HoldsSomethingToReapply(*Part) ? SorvanixReviewGraph::FindGraph(Part->Blueprint, Part->Graph, Each.Blueprint) : nullptr;
			if (Each.Graph == nullptr)
			{
				continue;
			}
			// The text is the engine's own export: no placeholders to resolve, but its records and links still checked.
			Each.Text = SorvanixReviewGraph::WithoutNodeBlocks(Part->AddedNodesT3D, SorvanixReviewGraph::NodeGuidTexts(*Each.Graph));
			SorvanixT3D::CompleteMacroReferences(Each.Text);
			FString ValidationError;
			if (!Each.Text.IsEmpty() && !SorvanixT3D::ValidateT3DRecordsAndLinks(Each.Text, Each.Graph, ValidationError))
			{
				UE_LOG(LogSorvanix, Warning, TEXT("Reapply skipped: T3D failed validation (%s)"), *ValidationError);
				return false;
			}
			OutDecided.Add(MoveTemp(Each));
		}
		return true;
	}

	void LogReapplyNotes(const FReviewNotes& Notes)
	{
		for (const FString& Each : Notes.Kept)
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Reapply left a value the user set after the reject: %s"), *Each);
		}
		for (const FString& Each : Notes.NotReverted)
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Reapply could not set again: %s"), *Each);
		}
		for (const FString& Each : Notes.Relinked)
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Reapply kept the graph's rules: %s"), *Each);
		}
	}
}

namespace
{
	/** Makes the rejected record's member, signature and graph changes again; the session shows the members as made now. */
	void MakeRejectedChangesAgain(const FDiffSession& Rejected, FDiffSession& Session, TArray<FDecidedGraph>& Decided, FReviewNotes& Notes,
		TArray<UBlueprint*>& OutChanged, TArray<FString>& OutRenamed)
	{
		// Members and signatures first: the run's nodes are made again against the members the run left.
		TArray<TArray<FMemberChange>> MembersMade;
		SetMembers(PartsOf(Rejected), {true, false}, Notes, OutChanged, &MembersMade);
		ReapplySignatures(Decided, Notes, OutChanged);
		for (FDecidedGraph& Each : Decided)
		{
			ReapplyGraph(Each, Notes, OutRenamed);
			OutChanged.AddUnique(Each.Blueprint);
		}
		SetMembers(PartsOf(Rejected), {true, true}, Notes, OutChanged, &MembersMade);
		// The member changes made again are what the new review shows of the members.
		const TArray<FAdditionalBlueprintDiff*> Parts = PartsOf(Session);
		for (int32 Index = 0; Index < Parts.Num(); ++Index)
		{
			Parts[Index]->MemberChanges.Reset();
			SorvanixReviewGraph::AddMemberChanges(*Parts[Index], MembersMade.IsValidIndex(Index) ? MembersMade[Index] : TArray<FMemberChange>());
		}
	}
}

void FSorvanixModule::ReapplyChanges()
{
	FDiffSession* Session = GetActiveSession();
	if (Session == nullptr || !Session->bCanReapply)
	{
		return;
	}
	UBlueprint* PrimaryBlueprint = nullptr;
	if (SorvanixReviewGraph::FindGraph(Session->Blueprint, Session->Graph, PrimaryBlueprint) == nullptr)
	{
		return;
	}
	// What is made again is the rejected record's: the record itself is armed afresh below. The
	// rejected record is the decision's step while it is saved, then the editor's undo's.
	const TSharedRef<FDiffSession> Before = MakeShared<FDiffSession>(*Session);
	const FDiffSession& Rejected = *Before;
	TArray<FDecidedGraph> Decided;
	if (!FindGraphsToReapply(*Session, Rejected, Decided))
	{
		return;
	}

	FReviewUndoStep Step{CurrentSessionId};
	Step.BeforeScript = MakeDiffStateScript();
	const TMap<UBlueprint*, FBlueprintDigests> DigestsBefore = DigestsBeforeDecision(DiffSessions, CurrentSessionId, Rejected);
	// The reapplied changes are made now, after those of the reviews made since the reject: rejects
	// of those then hand this review what it brings back over them.
	Session->ArmedAt = NextReviewTime();
	// Fresh baselines: the reapplied changes are what the new review shows.
	TakeSessionBaseline(CurrentSessionId, Session->Blueprint, Session->Graph);
	for (TPair<FString, FAdditionalBlueprintDiff>& Entry : Session->AdditionalBlueprints)
	{
		SorvanixReviewGraph::ArmGraph(Entry.Value, !SorvanixReviewGraph::IsSiblingKey(Entry.Key));
	}
	const FGuid UndoIdBefore = GEditor && GEditor->Trans ? GEditor->Trans->GetUndoContext(false).TransactionId : FGuid();
	TGuardValue<bool> Deciding(bDecidingReview, true);
	const SorvanixAutoSave::FDirtiedPackages Dirtied;
	TArray<FString> Renamed;
	FReviewNotes Notes;
	TArray<UBlueprint*> Changed;
	{
		// The reapplied changes are this review's own again: its fresh baseline records them, and not
		// the compile after them, which rebuilds nodes it did not change.
		TGuardValue<FString> Recording(RecordingDecisionOf, CurrentSessionId);
		FScopedTransaction Transaction(FText::FromString(ReapplyTitle));
		MakeRejectedChangesAgain(Rejected, *Session, Decided, Notes, Changed, Renamed);
	}
	for (UBlueprint* Each : Changed)
	{
		CompileAfterReview(Each);
	}
	FoldDecisionIntoOtherReviews(DiffSessions, CurrentSessionId, DigestsBefore);
	for (FDecidedGraph& Each : Decided)
	{
		Each.Part->StepPins = CurrentPinValues(*Each.Graph, Each.Was->PinModifications);
	}
	LogReapplyNotes(Notes);
	// The reapplied record is computed before the save, so the state file holds it with the step.
	Session->StepBefore = Before;
	Session->StepDecision = TEXT("reapply");
	Session->Uncovered = Rejected.Uncovered;
	ComputeDiffOf(CurrentSessionId, Notes.Kept, Notes.Relinked, Notes.NotReverted);
	FDiffSession* Reapplied = GetActiveSession();
	FString SaveError;
	if (Reapplied == nullptr || !SaveDecision(*this, {Reapplied}, Changed, Dirtied, TEXT("Reapply"), SaveError))
	{
		return;
	}
	if (Renamed.Num() > 0)
	{
		// The names the model was told no longer find these nodes; the user learns the new ones.
		const FString List = FString::Join(Renamed, TEXT(", "));
		UE_LOG(LogSorvanix, Log, TEXT("Reapplied under new names (the old ones were taken): %s"), *List);
		SendReviewJS(CurrentSessionId, SorvanixScriptText::GuardedCallWithString(TEXT("onReviewNodesRenamed"), List));
	}
	if (!SaveError.IsEmpty())
	{
		SendReviewJS(CurrentSessionId, MakeSaveFailedScript(SaveError));
	}
	Step.Before = TakeRecordBefore(*Reapplied, Before);
	if (const FDiffSession* After = GetActiveSession())
	{
		Step.After = *After;
		Step.AfterScript = MakeDiffStateScript();
	}
	RememberReviewUndoStep(ReapplyTitle, UndoIdBefore, MoveTemp(Step));
}

namespace
{
	/** The part of Record that reviews the same graph as Part; null when it has none. */
	const FAdditionalBlueprintDiff* SamePartIn(const FDiffSession& Record, const FAdditionalBlueprintDiff& Part)
	{
		for (const FAdditionalBlueprintDiff* Each : PartsOf(Record))
		{
			if (IsSameGraph(*Each, Part))
			{
				return Each;
			}
		}
		return nullptr;
	}

	/** The reject of one graph made again from the record before it: each step finds done what is done already. */
	void RejectGraphAgain(UEdGraph& Graph, const FAdditionalBlueprintDiff& Part, FReviewNotes& Notes)
	{
		Graph.Modify();
		const TSet<FString> Rebuilt = SetNodeRecords(Graph, Part.PropertyModifications, true, {}, Notes.Kept, Notes.NotReverted);
		const TArray<FPinModification> ToRevert = PinChangesToMake(Graph, Part.PinModifications, true, {}, Notes.Kept, Notes.NotReverted, Rebuilt);
		SorvanixReviewGraph::SetPinDefaults(Graph, ToRevert, true);
		RemoveAddedNodes(Graph, Part.AddedNodeNames, Part.AddedNodeGuids);
		RestoreDeletedNodes(Graph, Part, Notes.NotReverted, Notes.Relinked);
		SetLinks(Graph, Part.LinkModifications, false, Notes.NotReverted, Notes.Relinked);
	}

	/** The record's graphs whose saved state does not show the decision, each with its part as the record before the decision holds it. */
	TArray<FDecidedGraph> GraphsWithoutTheStep(FDiffSession& Session, const FDiffSession& Before)
	{
		TArray<FDecidedGraph> Graphs;
		for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			FDecidedGraph Each{Part};
			Each.Graph = SorvanixReviewGraph::FindGraph(Part->Blueprint, Part->Graph, Each.Blueprint);
			Each.Was = SamePartIn(Before, *Part);
			if (Each.Graph && Each.Was && !SorvanixReviewGraph::GraphAgreesWithStep(*Each.Graph, *Part))
			{
				Graphs.Add(MoveTemp(Each));
			}
		}
		return Graphs;
	}

	/** Makes the decision again in those graphs, signatures before the nodes that use them, as the decision itself does. */
	void MakeDecisionAgain(TArray<FDecidedGraph>& Graphs, bool bReject, FReviewNotes& Notes, TArray<UBlueprint*>& OutChanged)
	{
		TArray<UBlueprint*> Signatures;
		if (!bReject)
		{
			ReapplySignatures(Graphs, Notes, OutChanged);
		}
		for (FDecidedGraph& Each : Graphs)
		{
			if (bReject)
			{
				RejectGraphAgain(*Each.Graph, *Each.Was, Notes);
				if (Each.Was->PropertyModifications.ContainsByPredicate(&SorvanixReviewGraph::IsSignatureChange))
				{
					Signatures.AddUnique(Each.Blueprint);
				}
			}
			else
			{
				Each.Text = SorvanixReviewGraph::WithoutNodeBlocks(Each.Was->AddedNodesT3D, SorvanixReviewGraph::NodeGuidTexts(*Each.Graph));
				SorvanixT3D::CompleteMacroReferences(Each.Text);
				// What the graph must hold is the step saved with the decision, not what this import gives.
				const TArray<FGuid> Present = Each.Part->StepPresent;
				TArray<FString> Renamed;
				ReapplyGraph(Each, Notes, Renamed);
				Each.Part->StepPresent = Present;
			}
			OutChanged.AddUnique(Each.Blueprint);
		}
		for (UBlueprint* Blueprint : Signatures)
		{
			// The calls follow a signature once the class has it again: compiled first, then rebuilt.
			CompileAfterReview(Blueprint);
			SorvanixReviewGraph::ReclaimPinsAfterSignatures(*Blueprint);
		}
	}
}

bool FSorvanixModule::CompleteInterruptedDecision(const FString& SessionId, FDiffSession& Session)
{
	const bool bReject = Session.StepDecision.Equals(TEXT("reject"), ESearchCase::CaseSensitive);
	const FDiffSession Before = *Session.StepBefore;
	TGuardValue<bool> Deciding(bDecidingReview, true);
	FReviewNotes Notes;
	TArray<UBlueprint*> Changed;
	// Members first, as the decision sets them: one it set already is left as it is.
	SetMembers(PartsOf(Before), {!bReject, false}, Notes, Changed);
	TArray<FDecidedGraph> Graphs = GraphsWithoutTheStep(Session, Before);
	MakeDecisionAgain(Graphs, bReject, Notes, Changed);
	SetMembers(PartsOf(Before), {!bReject, true}, Notes, Changed);
	for (UBlueprint* Blueprint : Changed)
	{
		CompileAfterReview(Blueprint);
	}
	TArray<FString> Unsaved;
	for (UObject* Target : SorvanixReviewPackages::SaveTargets(Changed))
	{
		const FString SaveError = SaveAfterReview(Target, bReject ? TEXT("Reject") : TEXT("Reapply"));
		UE_LOG(LogSorvanix, Warning, TEXT("The %s of session %s had not reached the file of %s when the editor stopped; it is made there now%s"),
			*Session.StepDecision, *SessionId, *SorvanixReviewPackages::Describe(*Target), SaveError.IsEmpty() ? TEXT("") : TEXT(", but it could not be saved"));
		if (!SaveError.IsEmpty())
		{
			Unsaved.Add(FString::Printf(TEXT("%s (%s)"), *SorvanixReviewPackages::Describe(*Target), *SaveError));
		}
	}
	if (bReject)
	{
		LogRejectNotes(Notes);
	}
	else
	{
		LogReapplyNotes(Notes);
	}
	if (Unsaved.IsEmpty())
	{
		return true;
	}
	// A file still without the decision keeps its step in the state file: the next start makes it again.
	ReportWriteOutcome(ReviewDecisionProblemKey, FString::Printf(TEXT("The %s of Sorvan's changes that the editor stopped in could not be saved to %s; the next start tries again."),
		*Session.StepDecision, *FString::Join(Unsaved, TEXT(", "))));
	return false;
}

FString FSorvanixModule::MakeDiffStateScript()
{
	return MakeDiffStateScriptOf(CurrentSessionId);
}

FString FSorvanixModule::MakeDiffStateScriptOf(const FString& SessionId)
{
	const FDiffSession* Session = SessionId.IsEmpty() ? nullptr : FindReview(SessionId);
	if (Session && Session->bHasPendingDiff)
	{
		return MakeReadyScript(*Session);
	}
	if (Session && Session->bCanReapply)
	{
		FReviewNotes Notes;
		Notes.Blueprints = ReviewedBlueprints(*Session);
		return MakeRejectedScript(*Session, true, Notes);
	}
	if (Session && !Session->bRunOpen && Session->Uncovered.Num() > 0)
	{
		return MakeUncoveredOnlyScript(*Session);
	}
	if (Session && !Session->bRunOpen && !Session->Unreviewable.IsEmpty())
	{
		return MakeUnreviewableScript(*Session);
	}
	return FString();
}

void FSorvanixModule::PushDiffStateToPanel(SSorvanixPanel* Panel)
{
	if (Panel == nullptr)
	{
		return;
	}
	SyncDiffHighlights();
	const FString Script = MakeDiffStateScript();
	if (!Script.IsEmpty())
	{
		Panel->ExecuteJS(SorvanixScriptText::ForConversation(CurrentSessionId, Script));
	}
}

void FSorvanixModule::SendReviewJS(const FString& SessionId, const FString& Script)
{
	// A review is its conversation's: only the pages showing it show the review and decide on it.
	const TArray<SSorvanixPanel*> Panels = PanelBrowsers;
	for (SSorvanixPanel* Panel : Panels)
	{
		if (Panel != nullptr && !SessionId.IsEmpty() && Panel->ViewedSessionId.Equals(SessionId, ESearchCase::IgnoreCase))
		{
			// The page may have gone to another conversation by the time the script reaches it.
			Panel->ExecuteJS(SorvanixScriptText::ForConversation(SessionId, Script));
		}
	}
}

FString FSorvanixModule::ReviewActionRefusal(const FString& ConversationId, const SSorvanixPanel* Requester) const
{
	if (ConversationId.IsEmpty())
	{
		return TEXT("This conversation has no changes to review.");
	}
	if (Requester == nullptr || !Requester->ShowsConversation(ConversationId))
	{
		return TEXT("This page does not show that conversation: decide on its changes from the page that does.");
	}
	return FString();
}

FString FSorvanixModule::PushDiffStateFor(const FString& ConversationId, SSorvanixPanel* Requester)
{
	const FString Refusal = ReviewActionRefusal(ConversationId, Requester);
	if (!Refusal.IsEmpty())
	{
		return Refusal;
	}
	SyncDiffHighlights();
	const FString Script = MakeDiffStateScriptOf(ConversationId);
	if (!Script.IsEmpty())
	{
		Requester->ExecuteJS(SorvanixScriptText::ForConversation(ConversationId, Script));
	}
	// Read back to tell it, another conversation's review waits on disk again.
	ReleaseIdleReviews();
	return FString();
}

bool FSorvanixModule::IsRunOfConversationActive(const FString& ConversationId) const
{
	return (bAgentRunning && !ConversationId.IsEmpty() && ActiveRunSessionId.Equals(ConversationId, ESearchCase::IgnoreCase)) || IsApiRunIn(ConversationId);
}

FString FSorvanixModule::DecideReviewFor(const FString& ConversationId, ESorvanixReviewDecision Decision, const SSorvanixPanel* Requester)
{
	const FString Refusal = ReviewActionRefusal(ConversationId, Requester);
	if (!Refusal.IsEmpty())
	{
		return Refusal;
	}
	FDiffSession* Record = FindReview(ConversationId);
	if (Decision == ESorvanixReviewDecision::Reapply ? !(Record && Record->bCanReapply) : !(Record && Record->bHasPendingDiff))
	{
		return Decision == ESorvanixReviewDecision::Reapply ? TEXT("This conversation has no rejected changes to reapply.") : TEXT("This conversation has no changes to review.");
	}
	if (Record->bRunOpen || IsRunOfConversationActive(ConversationId))
	{
		// A run of the conversation adds to this review as it works: deciding now would leave its
		// later changes (and those it makes while the decision saves) unreviewed. The decision waits.
		Record->WaitingDecision = Decision;
		SaveWaitingDecision(ConversationId);
		UE_LOG(LogSorvanix, Log, TEXT("The %s of session %s waits for its run to end"), Decision == ESorvanixReviewDecision::Accept ? TEXT("accept") : TEXT("reject"), *ConversationId);
		SendReviewJS(ConversationId, MakeReadyScript(*Record));
		return FString();
	}
	{
		// The decision works on the conversation's record; the current one (a run's, say) is the same again after it.
		TGuardValue<FString> Deciding(CurrentSessionId, ConversationId);
		switch (Decision)
		{
		case ESorvanixReviewDecision::Accept: AcceptChanges(); break;
		case ESorvanixReviewDecision::Reject: RejectChanges(); break;
		case ESorvanixReviewDecision::Reapply: ReapplyChanges(); break;
		}
	}
	SyncDiffHighlights();
	// The reviews the decision read back (later ones of the same graphs) wait on disk again.
	ReleaseIdleReviews();
	return FString();
}

namespace
{
	/** What a review covers, as History and the Delete's note name it: "2 node(s) in BP_DemoActor, BP_DemoDoor". */
	FString DescribeCoverage(const FDiffSession& Session)
	{
		if (Session.IsOnDisk())
		{
			return Session.OnDisk->Coverage;
		}
		TArray<FString> Names;
		for (const FString& Blueprint : ReviewedBlueprints(Session))
		{
			Names.AddUnique(FPackageName::GetShortName(SorvanixReviewGraph::PackageNameOf(Blueprint)));
		}
		return FString::Printf(TEXT("%d node(s) in %s"), CountChangedNodes(Session), *FString::Join(Names, TEXT(", ")));
	}
}

FString FSorvanixModule::DescribeReviewCoverage(const FDiffSession& Session) const
{
	return DescribeCoverage(Session);
}

void FSorvanixModule::ReadLaterReviewsBack(const FDiffSession& Session)
{
	TArray<FString> Later;
	for (const TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		const FDiffSession& Other = Entry.Value;
		const bool bSharesAGraph = Other.IsOnDisk() && Other.OnDisk->Graphs.ContainsByPredicate([&Session](const FWatchedGraphIndex& Graph)
		{
			return PartsOf(Session).ContainsByPredicate([&Graph](const FAdditionalBlueprintDiff* Part)
			{
				return Graph.GraphName.Equals(Part->Graph, ESearchCase::IgnoreCase) && SorvanixReviewGraph::IsSameBlueprint(Graph.Blueprint, Part->Blueprint);
			});
		});
		if (bSharesAGraph && Other.ArmedAt > Session.ArmedAt && Other.bHasPendingDiff)
		{
			Later.Add(Entry.Key);
		}
	}
	for (const FString& Id : Later)
	{
		FindReview(Id);
	}
}

TSharedPtr<FJsonObject> FSorvanixModule::DescribeReviewForDelete(const FString& SessionId) const
{
	const FDiffSession* Record = DiffSessions.Find(SessionId);
	if (Record == nullptr || !(Record->bHasPendingDiff || Record->bCanReapply))
	{
		return nullptr;
	}
	const TSharedPtr<FJsonObject> Review = MakeShared<FJsonObject>();
	Review->SetStringField(TEXT("state"), Record->bHasPendingDiff ? TEXT("pending") : TEXT("rejected"));
	Review->SetStringField(TEXT("blueprint"), FPackageName::GetShortName(SorvanixReviewGraph::PackageNameOf(Record->Blueprint)));
	if (Record->bHasPendingDiff)
	{
		Review->SetStringField(TEXT("changes"), DescribeCoverage(*Record));
	}
	return Review;
}

FString FSorvanixModule::SettleReviewOfDeleted(const FString& SessionId, ESorvanixReviewDecision Choice)
{
	FDiffSession* Record = FindReview(SessionId);
	if (Record == nullptr)
	{
		return FString();
	}
	FString Note;
	if (Record->bHasPendingDiff)
	{
		const FString Coverage = DescribeCoverage(*Record);
		TArray<FString> Left;
		{
			TGuardValue<TArray<FString>*> Sink(DecisionNoticeSink, &Left);
			TGuardValue<FString> Deciding(CurrentSessionId, SessionId);
			if (Choice == ESorvanixReviewDecision::Reject)
			{
				RejectChanges();
			}
			else
			{
				AcceptChanges();
			}
		}
		Note = FString::Printf(TEXT("Sorvan's changes under review were %s (%s)."), Choice == ESorvanixReviewDecision::Reject ? TEXT("undone") : TEXT("kept"), *Coverage);
		for (const FString& Each : Left)
		{
			Note += TEXT(" ") + Each.Left(1).ToUpper() + Each.Mid(1) + TEXT(".");
		}
	}
	else if (Record->bCanReapply)
	{
		Note = FString::Printf(TEXT("Its rejected changes in %s can no longer be reapplied."), *FPackageName::GetShortName(SorvanixReviewGraph::PackageNameOf(Record->Blueprint)));
	}
	// No page reaches the record of a deleted conversation: it goes, and an undo of another review's
	// decision no longer brings it back.
	ForgetReviewUndoStepsOf(SessionId);
	for (TPair<FGuid, FReviewUndoStep>& Step : ReviewUndoSteps)
	{
		Step.Value.OthersBefore.Remove(SessionId);
		Step.Value.OthersAfter.Remove(SessionId);
	}
	DiffSessions.Remove(SessionId);
	SaveDiffStates();
	SyncDiffHighlights();
	// A page that showed the conversation drops what its banner said of the review.
	SendReviewJS(SessionId, MakeResolvedScript(TEXT("unchanged")));
	if (!Note.IsEmpty())
	{
		UE_LOG(LogSorvanix, Log, TEXT("Deleted conversation %s: %s"), *SessionId, *Note);
	}
	return Note;
}

void FSorvanixModule::RememberReviewUndoStep(const TCHAR* Title, const FGuid& UndoIdBefore, FReviewUndoStep&& Step)
{
	UTransBuffer* Buffer = GEditor ? Cast<UTransBuffer>(GEditor->Trans) : nullptr;
	if (Buffer == nullptr)
	{
		return;
	}
	// A full history drops its oldest step as this one joins it: the step to undo is new, its length may not be.
	const FTransactionContext Context = Buffer->GetUndoContext(false);
	if (!Context.IsValid() || Context.TransactionId == UndoIdBefore || !Context.Title.ToString().Equals(Title, ESearchCase::CaseSensitive))
	{
		return;
	}
	if (!ReviewUndoToken.IsValid())
	{
		ReviewUndoToken = MakeShared<bool>(true);
		const TWeakPtr<bool> Alive = ReviewUndoToken;
		Buffer->OnUndoRedo().AddLambda([this, Alive](const FTransactionContext& Undone, bool bUndo)
		{
			if (Alive.IsValid())
			{
				HandleReviewUndoRedo(Undone, bUndo);
			}
		});
	}
	PruneReviewUndoSteps(*Buffer);
	// An undo brings back what the records held to decide on; a run under way keeps its baselines.
	for (FDiffSession* Record : {&Step.Before, &Step.After})
	{
		ReleaseBaselines(*Record);
	}
	for (TMap<FString, FDiffSession>* Others : {&Step.OthersBefore, &Step.OthersAfter})
	{
		for (TPair<FString, FDiffSession>& Other : *Others)
		{
			if (!Other.Value.bRunOpen)
			{
				ReleaseBaselines(Other.Value);
			}
		}
	}
	ReviewUndoSteps.Add(Context.TransactionId, MoveTemp(Step));
}

void FSorvanixModule::PruneReviewUndoSteps(const UTransBuffer& Buffer)
{
	TSet<FGuid> Kept;
	for (int32 Index = 0; Index < Buffer.GetQueueLength(); ++Index)
	{
		if (const FTransaction* Transaction = Buffer.GetTransaction(Index))
		{
			Kept.Add(Transaction->GetContext().TransactionId);
		}
	}
	for (auto It = ReviewUndoSteps.CreateIterator(); It; ++It)
	{
		if (!Kept.Contains(It->Key))
		{
			It.RemoveCurrent();
		}
	}
}

void FSorvanixModule::ForgetReviewUndoStepsOf(const FString& SessionId)
{
	for (auto It = ReviewUndoSteps.CreateIterator(); It; ++It)
	{
		if (It->Value.SessionId.Equals(SessionId, ESearchCase::IgnoreCase))
		{
			It.RemoveCurrent();
		}
	}
}

void FSorvanixModule::HandleReviewUndoRedo(const FTransactionContext& Context, bool bUndo)
{
	const FReviewUndoStep* Step = ReviewUndoSteps.Find(Context.TransactionId);
	if (Step == nullptr)
	{
		return;
	}
	DiffSessions.Add(Step->SessionId, bUndo ? Step->Before : Step->After);
	for (const TPair<FString, FDiffSession>& Other : bUndo ? Step->OthersBefore : Step->OthersAfter)
	{
		DiffSessions.Add(Other.Key, Other.Value);
		ClearStep(DiffSessions.FindChecked(Other.Key));
	}
	ClearStep(DiffSessions.FindChecked(Step->SessionId));
	SaveDiffStates();
	const FString& Script = bUndo ? Step->BeforeScript : Step->AfterScript;
	if (!Script.IsEmpty())
	{
		SendReviewJS(Step->SessionId, Script);
	}
	if (CurrentSessionId.Equals(Step->SessionId, ESearchCase::IgnoreCase))
	{
		SyncDiffHighlights();
		RefreshActiveSessionGraph();
	}
}
