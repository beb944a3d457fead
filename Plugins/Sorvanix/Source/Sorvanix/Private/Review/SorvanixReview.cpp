// The change review's computation and decisions: what a run added and changed against its baseline,
// the highlights, accept, reject and reapply (each saved as the tools save), and following the
// editor's undo of the last two.

#include "Chat/SSorvanixPanel.h"
#include "Chat/SorvanixScriptText.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphUtilities.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/TransBuffer.h"
#include "Engine/Blueprint.h"
#include "K2Node_Composite.h"
#include "K2Node_Event.h"
#include "K2Node_Tunnel.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Review/SorvanixDiffNodeFactory.h"
#include "Review/SorvanixReviewGraph.h"
#include "ScopedTransaction.h"
#include "Shell/SorvanixAutoSave.h"
#include "Shell/SorvanixModule.h"
#include "Reading/SorvanixT3D.h"
#include "UObject/Package.h"
#include "Widgets/Docking/SDockTab.h"

namespace
{
	const TCHAR* const RejectTitle = TEXT("Sorvan Reject");
	const TCHAR* const ReapplyTitle = TEXT("Sorvan Reapply");

	bool HoldsReviewState(const FDiffSession& Session)
	{
		return Session.bHasPendingDiff || Session.bCanReapply || Session.AddedNodeGuids.Num() > 0 || Session.ModifiedNodeGuids.Num() > 0
			|| Session.PinModifications.Num() > 0 || Session.LinkModifications.Num() > 0 || !Session.AddedNodesT3D.IsEmpty() || Session.DeletedNodeNames.Num() > 0;
	}

	/** Nodes the review counts for the page: added, changed and deleted. */
	int32 CountChangedNodes(const FDiffSession& Session)
	{
		return Session.AddedNodeGuids.Num() + Session.ModifiedNodeGuids.Num() + Session.DeletedNodeNames.Num();
	}

	/** The pending review of Session for the pages, naming its Blueprint so every page showing it can. */
	FString MakeReadyScript(const FDiffSession& Session)
	{
		return FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(%d, false, '%s')"), CountChangedNodes(Session),
			*SorvanixScriptText::EscapeJsString(Session.Blueprint));
	}

	FString MakeResolvedScript(const TCHAR* How)
	{
		return FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('%s')"), How);
	}

	FString MakeRejectedScript(const FDiffSession& Session, bool bCanReapply, int32 NotReverted, const TArray<FString>& Conflicts = {})
	{
		// The values the user set after the run, which the reject left as they are, follow as a list.
		TArray<FString> Quoted;
		for (const FString& Conflict : Conflicts)
		{
			Quoted.Add(TEXT("'") + SorvanixScriptText::EscapeJsString(Conflict) + TEXT("'"));
		}
		const FString Kept = Quoted.IsEmpty() ? FString() : FString::Printf(TEXT(", [%s]"), *FString::Join(Quoted, TEXT(", ")));
		return FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', %s, %d, '%s'%s)"), bCanReapply ? TEXT("true") : TEXT("false"),
			NotReverted, *SorvanixScriptText::EscapeJsString(Session.Blueprint), *Kept);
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
		return bChanged;
	}

	/** Links between baseline nodes made or broken since the baseline; both nodes of each count as modified. */
	void CompareLinks(const UEdGraph& Graph, FDiffSession& Session, const TSet<FGuid>& PresentBaselineNodes, TSet<FGuid>& OutTouched)
	{
		TArray<FLinkSnapshot> Current;
		SorvanixReviewGraph::CollectBaselineLinks(Graph, Session.Baseline, Current);
		TSet<FString> BaselineKeys;
		TSet<FString> CurrentKeys;
		for (const FLinkSnapshot& Link : Session.BaselineLinks)
		{
			BaselineKeys.Add(SorvanixReviewGraph::LinkKey(Link));
		}
		for (const FLinkSnapshot& Link : Current)
		{
			CurrentKeys.Add(SorvanixReviewGraph::LinkKey(Link));
		}
		auto Record = [&Session, &OutTouched](const FLinkSnapshot& Link, bool bAdded)
		{
			FLinkModification& Change = Session.LinkModifications.AddDefaulted_GetRef();
			static_cast<FLinkSnapshot&>(Change) = Link;
			Change.bAdded = bAdded;
			OutTouched.Add(Link.FromGuid);
			OutTouched.Add(Link.ToGuid);
		};
		for (const FLinkSnapshot& Link : Current)
		{
			if (!BaselineKeys.Contains(SorvanixReviewGraph::LinkKey(Link)))
			{
				Record(Link, true);
			}
		}
		for (const FLinkSnapshot& Link : Session.BaselineLinks)
		{
			// A link of a deleted node is part of that deletion, which the review reports on its own.
			if (!CurrentKeys.Contains(SorvanixReviewGraph::LinkKey(Link)) && PresentBaselineNodes.Contains(Link.FromGuid) && PresentBaselineNodes.Contains(Link.ToGuid))
			{
				Record(Link, false);
			}
		}
	}

	/** Fills the record's lists from the graph against its baseline; returns the added nodes. */
	TSet<UObject*> CompareWithBaseline(UEdGraph& Graph, FDiffSession& Session)
	{
		TMap<FGuid, const FNodeSnapshot*> BaselineByGuid;
		for (const FNodeSnapshot& Snapshot : Session.Baseline)
		{
			BaselineByGuid.Add(Snapshot.NodeGuid, &Snapshot);
		}
		Session.AddedNodeNames.Reset();
		Session.AddedNodeGuids.Reset();
		Session.ModifiedNodeGuids.Reset();
		Session.PinModifications.Reset();
		Session.LinkModifications.Reset();
		Session.DeletedNodeNames.Reset();
		Session.DeletedNodeGuids.Reset();
		Session.DeletedNodeIndices.Reset();
		Session.DeletedNodesT3D.Reset();

		TSet<UObject*> Added;
		TSet<FGuid> Present;
		TSet<FGuid> Modified;
		for (UEdGraphNode* Node : Graph.Nodes)
		{
			if (Node == nullptr)
			{
				continue;
			}
			if (const FNodeSnapshot* const* Snapshot = BaselineByGuid.Find(Node->NodeGuid))
			{
				Present.Add(Node->NodeGuid);
				if (CompareNodeDefaults(*Node, **Snapshot, Session.PinModifications))
				{
					Modified.Add(Node->NodeGuid);
				}
				continue;
			}
			Session.AddedNodeNames.Add(Node->GetName());
			Session.AddedNodeGuids.Add(Node->NodeGuid);
			Added.Add(Node);
			if (TakesReviewMarker(Node))
			{
				SorvanixReviewGraph::MarkAddedNode(*Node);
			}
		}
		CompareLinks(Graph, Session, Present, Modified);
		// Graph order, so the list reads as the graph does.
		for (const UEdGraphNode* Node : Graph.Nodes)
		{
			if (Node && Modified.Contains(Node->NodeGuid))
			{
				Session.ModifiedNodeGuids.AddUnique(Node->NodeGuid);
			}
		}
		for (int32 Index = 0; Index < Session.Baseline.Num(); ++Index)
		{
			const FNodeSnapshot& Snapshot = Session.Baseline[Index];
			if (!Present.Contains(Snapshot.NodeGuid))
			{
				Session.DeletedNodeNames.Add(Snapshot.NodeName);
				Session.DeletedNodeGuids.Add(Snapshot.NodeGuid);
				Session.DeletedNodeIndices.Add(Index);
				Session.DeletedNodesT3D += Snapshot.ExportText;
			}
		}
		return Added;
	}

	/** Removes the nodes whose object name and GUID both belong to added nodes of the record; returns how many. */
	int32 RemoveAddedNodes(UEdGraph& Graph, const TArray<FString>& Names, const TArray<FGuid>& Guids)
	{
		TArray<UEdGraphNode*> Doomed;
		for (UEdGraphNode* Node : Graph.Nodes)
		{
			const bool bNamed = Node && Names.ContainsByPredicate([Node](const FString& Name) { return Name.Equals(Node->GetName(), ESearchCase::IgnoreCase); });
			if (bNamed && Guids.Contains(Node->NodeGuid))
			{
				Doomed.Add(Node);
			}
		}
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

	/** Whether a node of the graph has the GUID. */
	TSet<FGuid> GuidsOf(const UEdGraph& Graph)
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

	/**
	 * Brings back the nodes the run deleted from their text at the baseline: their names, GUIDs,
	 * places in the node list, defaults and links (to each other and to the nodes still there).
	 * Returns how many did not come back.
	 */
	int32 RestoreDeletedNodes(UEdGraph& Graph, const FDiffSession& Session)
	{
		if (Session.DeletedNodesT3D.IsEmpty())
		{
			return Session.DeletedNodeNames.Num();
		}
		// A deleted node keeps its name until it is collected: moved aside, so the one brought back gets its name again.
		for (const FString& Name : Session.DeletedNodeNames)
		{
			UObject* Namesake = StaticFindObject(nullptr, &Graph, *Name);
			if (Namesake && !Graph.Nodes.Contains(Cast<UEdGraphNode>(Namesake)))
			{
				Namesake->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors);
			}
		}
		TSet<UEdGraphNode*> Imported;
		FEdGraphUtilities::ImportNodesFromText(&Graph, Session.DeletedNodesT3D, Imported);
		if (Imported.Num() > 0)
		{
			SorvanixT3D::PruneDanglingImportedLinks(Imported);
			SorvanixT3D::WireImportedLinks(&Graph, Imported, SorvanixT3D::ReadNodeRecords(Session.DeletedNodesT3D));
		}
		// Each in the place the baseline had it, the earliest first, so the later places stay right.
		TArray<TPair<int32, UEdGraphNode*>> Places;
		for (UEdGraphNode* Node : Imported)
		{
			const int32 Found = Session.DeletedNodeGuids.IndexOfByKey(Node->NodeGuid);
			if (Found != INDEX_NONE && Session.DeletedNodeIndices.IsValidIndex(Found))
			{
				Places.Add({Session.DeletedNodeIndices[Found], Node});
			}
		}
		Places.Sort([](const TPair<int32, UEdGraphNode*>& A, const TPair<int32, UEdGraphNode*>& B) { return A.Key < B.Key; });
		for (const TPair<int32, UEdGraphNode*>& Place : Places)
		{
			Graph.Nodes.Remove(Place.Value);
			Graph.Nodes.Insert(Place.Value, FMath::Min(Place.Key, Graph.Nodes.Num()));
		}
		const TSet<FGuid> Present = GuidsOf(Graph);
		int32 Missing = 0;
		for (const FGuid& Guid : Session.DeletedNodeGuids)
		{
			Missing += Present.Contains(Guid) ? 0 : 1;
		}
		return Missing;
	}

	/**
	 * The pin changes a reject may undo: a pin whose value the user changed after the run keeps it,
	 * and is named in OutConflicts.
	 */
	TArray<FPinModification> PinChangesToRevert(const UEdGraph& Graph, const TArray<FPinModification>& Changes, TArray<FString>& OutConflicts)
	{
		TArray<FPinModification> ToRevert;
		for (const FPinModification& Change : Changes)
		{
			const UEdGraphPin* Pin = SorvanixReviewGraph::FindPin(Graph, Change.Node, Change.Pin);
			const FString Now = Pin ? SorvanixReviewGraph::ReadPinDefault(*Pin, Change.Form) : FString();
			if (Pin && !Now.Equals(Change.New, ESearchCase::CaseSensitive))
			{
				OutConflicts.Add(FString::Printf(TEXT("%s.%s kept '%s', set after the run (the run set '%s'; before it, '%s')"), *Change.Node, *Change.Pin, *Now, *Change.New,
					*Change.Old));
				continue;
			}
			ToRevert.Add(Change);
		}
		return ToRevert;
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

	/** Undoes the link changes; returns how many could not be, for a pin that is gone. */
	int32 RevertLinks(const UEdGraph& Graph, const TArray<FLinkModification>& Changes)
	{
		int32 Missing = 0;
		for (const FLinkModification& Change : Changes)
		{
			Missing += SorvanixReviewGraph::SetLink(Graph, Change, !Change.bAdded) ? 0 : 1;
		}
		return Missing;
	}

	void CompileAfterReview(UBlueprint* Blueprint)
	{
		FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
	}

	/**
	 * Saves the decision through the tools' auto-save, so a restart finds the Blueprint as the user
	 * left it; the reason a save failed, empty when it was written or nothing had to be saved.
	 */
	FString SaveAfterReview(UBlueprint* Blueprint, const TCHAR* Decision)
	{
		FString SaveError;
		SorvanixAutoSave::SaveAsset(Blueprint, SaveError);
		if (!SaveError.IsEmpty())
		{
			UE_LOG(LogSorvanix, Warning, TEXT("%s: %s was not saved (%s)"), Decision, *Blueprint->GetPathName(), *SaveError);
		}
		return SaveError;
	}

	bool StopsAt(const TCHAR* Step)
	{
		return FSorvanixModule::ReviewStopHook && FSorvanixModule::ReviewStopHook(Step);
	}

	/**
	 * Saves the decision's Blueprint between two writes of the state file: the first holds the step
	 * (the record before, and what the graph holds once saved), the second the decision's record
	 * alone. A crash between them leaves a step that start-up settles against the saved Blueprint;
	 * a failed save keeps the step for the same reason. False when the decision was stopped.
	 */
	bool SaveDecision(FSorvanixModule& Module, FDiffSession& Session, UBlueprint* Blueprint, const TCHAR* Decision, FString& OutSaveError)
	{
		Module.SaveDiffStates();
		if (StopsAt(TEXT("state before save")))
		{
			return false;
		}
		OutSaveError = SaveAfterReview(Blueprint, Decision);
		if (StopsAt(TEXT("blueprint saved")))
		{
			return false;
		}
		if (OutSaveError.IsEmpty())
		{
			Session.StepBefore.Reset();
			Session.StepPresent.Reset();
			Session.StepAbsent.Reset();
			Session.StepPins.Reset();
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

	/** The blocks of the text whose node GUID is not in the graph: a node already back is never imported twice. */
	FString WithoutNodesInGraph(const FString& T3D, const UEdGraph& Graph)
	{
		TSet<FString> Present;
		for (const UEdGraphNode* Node : Graph.Nodes)
		{
			if (Node)
			{
				Present.Add(Node->NodeGuid.ToString(EGuidFormats::Digits));
			}
		}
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
				if (!Present.Contains(BlockGuid))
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
	if (Session && Session->bHasPendingDiff)
	{
		DiffNodeFactory->AddedNodeGuids.Append(Session->AddedNodeGuids);
		DiffNodeFactory->ModifiedNodeGuids.Append(Session->ModifiedNodeGuids);
	}
}

void FSorvanixModule::RefreshActiveSessionGraph()
{
	const FDiffSession* Session = GetActiveSession();
	UBlueprint* Blueprint = nullptr;
	if (UEdGraph* Graph = Session ? SorvanixReviewGraph::FindGraph(Session->Blueprint, Session->Graph, Blueprint) : nullptr)
	{
		Graph->NotifyGraphChanged();
	}
}

void FSorvanixModule::ComputeSessionDiff()
{
	FDiffSession* Session = GetActiveSession();
	if (Session == nullptr || Session->Blueprint.IsEmpty() || Session->Baseline.IsEmpty())
	{
		return;
	}
	const bool bHadState = HoldsReviewState(*Session);
	UBlueprint* Blueprint = nullptr;
	UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Session->Blueprint, Session->Graph, Blueprint);
	if (Graph == nullptr)
	{
		return;
	}
	const TSet<UObject*> Added = CompareWithBaseline(*Graph, *Session);
	Session->bCanReapply = false;
	if (CountChangedNodes(*Session) == 0)
	{
		Session->bHasPendingDiff = false;
		Session->AddedNodesT3D.Reset();
		Session->AdditionalBlueprints.Reset();
		SorvanixReviewGraph::ClearMarkers(*Graph);
		SyncDiffHighlights();
		RefreshActiveSessionGraph();
		SaveDiffStates();
		if (bHadState)
		{
			BroadcastJS(MakeResolvedScript(TEXT("unchanged")));
		}
		UE_LOG(LogSorvanix, Log, TEXT("Diff: no graph changes"));
		return;
	}
	Session->bHasPendingDiff = true;
	if (Added.Num() > 0)
	{
		FEdGraphUtilities::ExportNodesToText(Added, Session->AddedNodesT3D);
	}
	SyncDiffHighlights();
	RefreshActiveSessionGraph();
	SaveDiffStates();
	UE_LOG(LogSorvanix, Log, TEXT("Diff: %d added, %d modified"), Session->AddedNodeGuids.Num(), Session->ModifiedNodeGuids.Num());
	if (Session->DeletedNodeNames.Num() > 0)
	{
		UE_LOG(LogSorvanix, Log, TEXT("Diff: %d nodes deleted (%s); a reject brings them back"), Session->DeletedNodeNames.Num(), *FString::Join(Session->DeletedNodeNames, TEXT(", ")));
	}
	BroadcastJS(MakeReadyScript(*Session));
}

void FSorvanixModule::AcceptChanges()
{
	FDiffSession* Session = GetActiveSession();
	if (Session == nullptr || !Session->bHasPendingDiff)
	{
		return;
	}
	UBlueprint* Blueprint = nullptr;
	if (UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Session->Blueprint, Session->Graph, Blueprint))
	{
		SorvanixReviewGraph::ClearMarkers(*Graph);
	}
	Session->bHasPendingDiff = false;
	Session->AddedNodeNames.Reset();
	Session->AddedNodeGuids.Reset();
	Session->ModifiedNodeGuids.Reset();
	Session->PinModifications.Reset();
	Session->LinkModifications.Reset();
	Session->DeletedNodeNames.Reset();
	Session->DeletedNodeGuids.Reset();
	Session->DeletedNodeIndices.Reset();
	Session->DeletedNodesT3D.Reset();
	Session->AddedNodesT3D.Reset();
	Session->Baseline.Reset();
	Session->BaselineLinks.Reset();
	Session->AdditionalBlueprints.Reset();
	SyncDiffHighlights();
	RefreshActiveSessionGraph();
	SaveDiffStates();
	BroadcastJS(MakeResolvedScript(TEXT("accepted")));
	UE_LOG(LogSorvanix, Log, TEXT("Changes accepted"));
}

void FSorvanixModule::AcceptPendingReviewOf(const FString& SessionId)
{
	const FDiffSession* Existing = DiffSessions.Find(SessionId);
	if (Existing == nullptr)
	{
		return;
	}
	if (!Existing->bHasPendingDiff)
	{
		// Rejected changes that could still be reapplied go with the record: the pages drop their Reapply.
		if (Existing->bCanReapply)
		{
			BroadcastJS(MakeResolvedScript(TEXT("unchanged")));
		}
		return;
	}
	const FString Previous = CurrentSessionId;
	CurrentSessionId = SessionId;
	AcceptChanges();
	CurrentSessionId = Previous;
}

void FSorvanixModule::RejectChanges()
{
	FDiffSession* Session = GetActiveSession();
	if (Session == nullptr || !Session->bHasPendingDiff)
	{
		return;
	}
	UBlueprint* Blueprint = nullptr;
	UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Session->Blueprint, Session->Graph, Blueprint);
	if (Graph == nullptr)
	{
		const int32 Left = Session->AddedNodeGuids.Num() + Session->PinModifications.Num() + Session->LinkModifications.Num();
		Session->bHasPendingDiff = false;
		UE_LOG(LogSorvanix, Warning, TEXT("Reject: %s/%s is gone; %d changes could not be reverted"), *Session->Blueprint, *Session->Graph, Left);
		BroadcastJS(MakeRejectedScript(*Session, false, Left));
		return;
	}

	FReviewUndoStep Step{CurrentSessionId, *Session};
	Step.BeforeScript = MakeReadyScript(*Session);
	const FGuid UndoIdBefore = GEditor && GEditor->Trans ? GEditor->Trans->GetUndoContext(false).TransactionId : FGuid();
	const TSharedPtr<SDockTab> ChatTab = PanelTab.Pin();
	const bool bChatInFront = ChatTab.IsValid() && ChatTab->IsForeground();
	int32 Removed = 0;
	int32 NotReverted = 0;
	TArray<FString> Conflicts;
	const TArray<FPinModification> ToRevert = PinChangesToRevert(*Graph, Session->PinModifications, Conflicts);
	{
		FScopedTransaction Transaction(FText::FromString(RejectTitle));
		Blueprint->Modify();
		Graph->Modify();
		NotReverted += SorvanixReviewGraph::SetPinDefaults(*Graph, ToRevert, true);
		Removed = RemoveAddedNodes(*Graph, Session->AddedNodeNames, Session->AddedNodeGuids);
		NotReverted += RestoreDeletedNodes(*Graph, *Session);
		NotReverted += RevertLinks(*Graph, Session->LinkModifications);
	}
	CompileAfterReview(Blueprint);
	if (bChatInFront)
	{
		ChatTab->ActivateInParent(ETabActivationCause::SetDirectly);
	}
	for (const TPair<FString, FAdditionalBlueprintDiff>& Entry : Session->AdditionalBlueprints)
	{
		// Only the primary Blueprint is compared; what the run did elsewhere stays as it is.
		UE_LOG(LogSorvanix, Log, TEXT("Reject leaves %s as it is: only %s was compared"), *Entry.Key, *Session->Blueprint);
	}
	Session->AdditionalBlueprints.Reset();

	Session->bHasPendingDiff = false;
	Session->bCanReapply = !Session->AddedNodesT3D.IsEmpty() || Session->PinModifications.Num() > 0 || Session->LinkModifications.Num() > 0
		|| Session->DeletedNodeNames.Num() > 0;
	Session->AddedNodeNames.Reset();
	Session->AddedNodeGuids.Reset();
	Session->ModifiedNodeGuids.Reset();
	Session->Baseline.Reset();
	Session->BaselineLinks.Reset();
	Session->StepBefore = MakeShared<FDiffSession>(Step.Before);
	Session->StepPresent = Session->DeletedNodeGuids;
	Session->StepAbsent = Step.Before.AddedNodeGuids;
	Session->StepPins = CurrentPinValues(*Graph, Session->PinModifications);
	FString SaveError;
	if (!SaveDecision(*this, *Session, Blueprint, TEXT("Reject"), SaveError))
	{
		return;
	}
	SyncDiffHighlights();
	RefreshActiveSessionGraph();
	if (NotReverted > 0)
	{
		UE_LOG(LogSorvanix, Warning, TEXT("Reject could not revert %d changes (nodes and pins that are gone)"), NotReverted);
	}
	for (const FString& Conflict : Conflicts)
	{
		UE_LOG(LogSorvanix, Warning, TEXT("Reject left a value the user set after the run: %s"), *Conflict);
	}
	Step.AfterScript = MakeRejectedScript(*Session, Session->bCanReapply, NotReverted, Conflicts);
	Step.After = *Session;
	BroadcastJS(Step.AfterScript);
	if (!SaveError.IsEmpty())
	{
		BroadcastJS(MakeSaveFailedScript(SaveError));
	}
	UE_LOG(LogSorvanix, Log, TEXT("Changes rejected: %d nodes removed, %d brought back (reapply=%s)"), Removed, Session->DeletedNodeNames.Num() - FMath::Min(NotReverted, Session->DeletedNodeNames.Num()),
		Session->bCanReapply ? TEXT("yes") : TEXT("no"));
	RememberReviewUndoStep(RejectTitle, UndoIdBefore, MoveTemp(Step));
}

void FSorvanixModule::ReapplyChanges()
{
	FDiffSession* Session = GetActiveSession();
	if (Session == nullptr || !Session->bCanReapply)
	{
		return;
	}
	UBlueprint* Blueprint = nullptr;
	UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Session->Blueprint, Session->Graph, Blueprint);
	if (Graph == nullptr)
	{
		return;
	}
	// The text is the engine's own export: no placeholders to resolve, but its records and links still checked.
	FString Text = WithoutNodesInGraph(Session->AddedNodesT3D, *Graph);
	SorvanixT3D::CompleteMacroReferences(Text);
	FString ValidationError;
	if (!Text.IsEmpty() && !SorvanixT3D::ValidateT3DRecordsAndLinks(Text, Graph, ValidationError))
	{
		UE_LOG(LogSorvanix, Warning, TEXT("Reapply skipped: T3D failed validation (%s)"), *ValidationError);
		return;
	}

	FReviewUndoStep Step{CurrentSessionId, *Session};
	Step.BeforeScript = MakeDiffStateScript();
	const TArray<FPinModification> PinChanges = Session->PinModifications;
	const TArray<FLinkModification> LinkChanges = Session->LinkModifications;
	const TArray<FString> DeletedNames = Session->DeletedNodeNames;
	const TArray<FGuid> DeletedGuids = Session->DeletedNodeGuids;
	TakeSessionBaseline(CurrentSessionId, Session->Blueprint, Session->Graph);
	TArray<FGuid> Brought;
	const FGuid UndoIdBefore = GEditor && GEditor->Trans ? GEditor->Trans->GetUndoContext(false).TransactionId : FGuid();
	TArray<FString> Renamed;
	{
		FScopedTransaction Transaction(FText::FromString(ReapplyTitle));
		Graph->Modify();
		Blueprint->Modify();
		if (!Text.IsEmpty())
		{
			TSet<UEdGraphNode*> Imported;
			FEdGraphUtilities::ImportNodesFromText(Graph, Text, Imported);
			if (Imported.Num() > 0)
			{
				SorvanixT3D::PruneDanglingImportedLinks(Imported);
				SorvanixT3D::WireImportedLinks(Graph, Imported, SorvanixT3D::ReadNodeRecords(Text));
				SorvanixT3D::RenewImportedIdentities(Graph, Imported);
			}
			UE_LOG(LogSorvanix, Log, TEXT("Reapplied %d nodes"), Imported.Num());
			Renamed = DescribeRenamedNodes(Text, Imported);
			for (const UEdGraphNode* Node : Imported)
			{
				Brought.Add(Node->NodeGuid);
			}
		}
		if (DeletedGuids.Num() > 0)
		{
			UE_LOG(LogSorvanix, Log, TEXT("Reapplied %d deletions"), RemoveAddedNodes(*Graph, DeletedNames, DeletedGuids));
		}
		SorvanixReviewGraph::SetPinDefaults(*Graph, PinChanges, false);
		for (const FLinkModification& Change : LinkChanges)
		{
			SorvanixReviewGraph::SetLink(*Graph, Change, Change.bAdded);
		}
		if (PinChanges.Num() > 0)
		{
			UE_LOG(LogSorvanix, Log, TEXT("Reapplied %d pin modifications"), PinChanges.Num());
		}
	}
	CompileAfterReview(Blueprint);
	// The reapplied record is computed before the save, so the state file holds it with the step.
	Session->StepBefore = MakeShared<FDiffSession>(Step.Before);
	Session->StepPresent = Brought;
	Session->StepAbsent = DeletedGuids;
	Session->StepPins = CurrentPinValues(*Graph, PinChanges);
	ComputeSessionDiff();
	FDiffSession* Reapplied = GetActiveSession();
	FString SaveError;
	if (Reapplied == nullptr || !SaveDecision(*this, *Reapplied, Blueprint, TEXT("Reapply"), SaveError))
	{
		return;
	}
	if (Renamed.Num() > 0)
	{
		// The names the model was told no longer find these nodes; the user learns the new ones.
		const FString List = FString::Join(Renamed, TEXT(", "));
		UE_LOG(LogSorvanix, Log, TEXT("Reapplied under new names (the old ones were taken): %s"), *List);
		BroadcastJS(SorvanixScriptText::GuardedCallWithString(TEXT("onReviewNodesRenamed"), List));
	}
	if (!SaveError.IsEmpty())
	{
		BroadcastJS(MakeSaveFailedScript(SaveError));
	}
	if (const FDiffSession* After = GetActiveSession())
	{
		Step.After = *After;
		Step.AfterScript = MakeDiffStateScript();
	}
	RememberReviewUndoStep(ReapplyTitle, UndoIdBefore, MoveTemp(Step));
}

FString FSorvanixModule::MakeDiffStateScript() const
{
	const FDiffSession* Session = GetActiveSession();
	if (Session && Session->bHasPendingDiff)
	{
		return MakeReadyScript(*Session);
	}
	if (Session && Session->bCanReapply)
	{
		return MakeRejectedScript(*Session, true, 0);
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
		Panel->ExecuteJS(Script);
	}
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
	ReviewUndoSteps.Add(Context.TransactionId, MoveTemp(Step));
}

void FSorvanixModule::HandleReviewUndoRedo(const FTransactionContext& Context, bool bUndo)
{
	const FReviewUndoStep* Step = ReviewUndoSteps.Find(Context.TransactionId);
	if (Step == nullptr)
	{
		return;
	}
	DiffSessions.Add(Step->SessionId, bUndo ? Step->Before : Step->After);
	SaveDiffStates();
	if (!CurrentSessionId.Equals(Step->SessionId, ESearchCase::IgnoreCase))
	{
		return;
	}
	SyncDiffHighlights();
	RefreshActiveSessionGraph();
	const FString& Script = bUndo ? Step->BeforeScript : Step->AfterScript;
	if (!Script.IsEmpty())
	{
		BroadcastJS(Script);
	}
}
