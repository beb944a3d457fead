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
			|| Session.PinModifications.Num() > 0 || Session.LinkModifications.Num() > 0 || !Session.AddedNodesT3D.IsEmpty();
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

	FString MakeRejectedScript(const FDiffSession& Session, bool bCanReapply, int32 NotReverted)
	{
		return FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', %s, %d, '%s')"), bCanReapply ? TEXT("true") : TEXT("false"),
			NotReverted, *SorvanixScriptText::EscapeJsString(Session.Blueprint));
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
		for (const FNodeSnapshot& Snapshot : Session.Baseline)
		{
			if (!Present.Contains(Snapshot.NodeGuid))
			{
				Session.DeletedNodeNames.Add(Snapshot.NodeName);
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
		UE_LOG(LogSorvanix, Log, TEXT("Diff: %d nodes deleted (%s); a reject cannot bring them back"), Session->DeletedNodeNames.Num(), *FString::Join(Session->DeletedNodeNames, TEXT(", ")));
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
	int32 NotReverted = Session->DeletedNodeNames.Num();
	{
		FScopedTransaction Transaction(FText::FromString(RejectTitle));
		Blueprint->Modify();
		Graph->Modify();
		NotReverted += SorvanixReviewGraph::SetPinDefaults(*Graph, Session->PinModifications, true);
		Removed = RemoveAddedNodes(*Graph, Session->AddedNodeNames, Session->AddedNodeGuids);
		NotReverted += RevertLinks(*Graph, Session->LinkModifications);
	}
	CompileAfterReview(Blueprint);
	const FString SaveError = SaveAfterReview(Blueprint, TEXT("Reject"));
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
	Session->bCanReapply = !Session->AddedNodesT3D.IsEmpty() || Session->PinModifications.Num() > 0 || Session->LinkModifications.Num() > 0;
	Session->AddedNodeNames.Reset();
	Session->AddedNodeGuids.Reset();
	Session->ModifiedNodeGuids.Reset();
	Session->DeletedNodeNames.Reset();
	Session->Baseline.Reset();
	Session->BaselineLinks.Reset();
	SyncDiffHighlights();
	RefreshActiveSessionGraph();
	SaveDiffStates();
	if (NotReverted > 0)
	{
		UE_LOG(LogSorvanix, Warning, TEXT("Reject could not revert %d changes (deleted nodes, or nodes and pins that are gone)"), NotReverted);
	}
	Step.AfterScript = MakeRejectedScript(*Session, Session->bCanReapply, NotReverted);
	Step.After = *Session;
	BroadcastJS(Step.AfterScript);
	if (!SaveError.IsEmpty())
	{
		BroadcastJS(MakeSaveFailedScript(SaveError));
	}
	UE_LOG(LogSorvanix, Log, TEXT("Changes rejected: %d nodes removed (reapply=%s)"), Removed, Session->bCanReapply ? TEXT("yes") : TEXT("no"));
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
	TakeSessionBaseline(CurrentSessionId, Session->Blueprint, Session->Graph);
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
	const FString SaveError = SaveAfterReview(Blueprint, TEXT("Reapply"));
	ComputeSessionDiff();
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
