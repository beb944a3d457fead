#include "GraphEditing/SorvanixDiffSession.h"

#include "Review/SorvanixReviewGraph.h"
#include "Animation/AnimBlueprint.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Misc/GameThread.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "UObject/Package.h"
#include "Layout/SorvanixLayout.h"
#include "Shell/SorvanixModule.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Shell/SorvanixUtils.h"

namespace
{
	/** The part of the record that reviews that graph of that Blueprint; null when none has a baseline. */
	const FAdditionalBlueprintDiff* FindBaselinePart(const FDiffSession& Session, const FString& BlueprintPath, const UEdGraph* Graph)
	{
		for (const FAdditionalBlueprintDiff* Part : SorvanixReviewGraph::PartsOf(Session))
		{
			if (Part->bHasBaseline && Part->WatchedGraph.Get() == Graph && SorvanixReviewGraph::IsSameBlueprint(Part->Blueprint, BlueprintPath))
			{
				return Part;
			}
		}
		return nullptr;
	}

	/** Whether a part of the record reviews a graph of that Blueprint from a baseline. */
	bool HasBaselineOf(const FDiffSession& Session, const FString& BlueprintPath)
	{
		for (const FAdditionalBlueprintDiff* Part : SorvanixReviewGraph::PartsOf(Session))
		{
			if (Part->bHasBaseline && SorvanixReviewGraph::IsSameBlueprint(Part->Blueprint, BlueprintPath))
			{
				return true;
			}
		}
		return false;
	}

	const UEdGraph* GraphOf(const UEdGraphNode* Node)
	{
		return Node ? Cast<UEdGraph>(Node->GetOuter()) : nullptr;
	}

	/**
	 * Arms a part for every graph of the Blueprint but its lead graph (function, macro,
	 * animation, state machine and nested graphs alike): a run's change to any of them is reviewed.
	 */
	void ArmSiblingGraphs(FDiffSession& Session, const FString BlueprintPath, const FString LeadGraph)
	{
		for (const FString& GraphPath : SorvanixReviewGraph::OtherGraphPaths(BlueprintPath, LeadGraph))
		{
			FAdditionalBlueprintDiff& Part = Session.AdditionalBlueprints.FindOrAdd(SorvanixReviewGraph::SiblingKey(BlueprintPath, GraphPath));
			Part.Blueprint = BlueprintPath;
			Part.Graph = GraphPath;
			Part.AddedNodeNames.Reset();
			Part.AddedNodeGuids.Reset();
			SorvanixReviewGraph::ArmGraph(Part, false);
		}
	}

	/** A record being replaced leaves no review marker behind in its graphs. */
	void ClearReviewMarkersOf(const FDiffSession* Record)
	{
		for (const FAdditionalBlueprintDiff* Part : Record ? SorvanixReviewGraph::PartsOf(*Record) : TArray<const FAdditionalBlueprintDiff*>())
		{
			UBlueprint* Blueprint = nullptr;
			if (UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Part->Blueprint, Part->Graph, Blueprint))
			{
				SorvanixReviewGraph::ClearMarkers(*Graph);
			}
		}
	}

	/** A node is still parked while it sits where it was parked and counts as added in the session. */
	bool IsStillParked(const FSorvanixModule& Module, const FDiffSession& Session, const FString& BlueprintPath, const UEdGraphNode* Node)
	{
		if (Node == nullptr)
		{
			return false;
		}
		const FIntPoint* Parked = Session.ParkedNodes.Find(Node->NodeGuid);
		return Parked && *Parked == FIntPoint(Node->NodePosX, Node->NodePosY) && Module.IsAddedInActiveSession(BlueprintPath, Node);
	}

	/** A and the still-parked nodes chained to it through other still-parked nodes. */
	TSet<UEdGraphNode*> GatherParkedCluster(const FSorvanixModule& Module, const FDiffSession& Session, const FString& BlueprintPath, UEdGraphNode* A)
	{
		TSet<UEdGraphNode*> Cluster = {A};
		TArray<UEdGraphNode*> Work = {A};
		while (Work.Num() > 0)
		{
			UEdGraphNode* Current = Work.Pop();
			for (const UEdGraphPin* Pin : Current->Pins)
			{
				for (const UEdGraphPin* Linked : Pin ? Pin->LinkedTo : TArray<UEdGraphPin*>())
				{
					UEdGraphNode* Owner = Linked ? Linked->GetOwningNodeUnchecked() : nullptr;
					if (Owner && !Cluster.Contains(Owner) && IsStillParked(Module, Session, BlueprintPath, Owner))
					{
						Cluster.Add(Owner);
						Work.Add(Owner);
					}
				}
			}
		}
		return Cluster;
	}
}

FDiffSession* FSorvanixModule::GetActiveSession()
{
	return CurrentSessionId.IsEmpty() ? nullptr : FindReview(CurrentSessionId);
}

const FDiffSession* FSorvanixModule::GetActiveSession() const
{
	return CurrentSessionId.IsEmpty() ? nullptr : DiffSessions.Find(CurrentSessionId);
}

FDiffSession& FSorvanixModule::GetOrAddDiffSession(const FString& SessionId)
{
	DiffSessions.FindOrAdd(SessionId);
	return *FindReview(SessionId);
}

bool FSorvanixModule::HasPendingDiff() const
{
	const FDiffSession* Session = GetActiveSession();
	return Session && Session->bHasPendingDiff;
}

bool FSorvanixModule::CanReapplyChanges()
{
	const FDiffSession* Session = GetActiveSession();
	// What the run changed in any graph of the review, a function's as well as the lead graph, is something to reapply.
	return Session && Session->bCanReapply && SorvanixReviewGraph::PartsOf(*Session).ContainsByPredicate([](const FAdditionalBlueprintDiff* Part) { return SorvanixReviewGraph::HoldsSomethingToReapply(*Part); });
}

void FSorvanixModule::SetCurrentSessionId(const FString& SessionId)
{
	const bool bChanged = !CurrentSessionId.Equals(SessionId, ESearchCase::IgnoreCase);
	CurrentSessionId = SessionId;
	if (bChanged)
	{
		// The current conversation's record is in memory; the one shown before waits for its decision on disk.
		GetActiveSession();
		SyncDiffHighlights();
		ReleaseIdleReviews();
	}
}

void FSorvanixModule::TakeGraphBaseline(FAdditionalBlueprintDiff& Record)
{
	SorvanixReviewGraph::ArmGraph(Record, true);
}

void FSorvanixModule::NoteObjectModified(UObject* Object)
{
	// The records are the game thread's; editor and asset work happens there.
	if (Object == nullptr || !IsInGameThread())
	{
		return;
	}
	UEdGraphNode* Node = Cast<UEdGraphNode>(Object);
	const UEdGraph* Graph = Node ? Cast<UEdGraph>(Node->GetOuter()) : Cast<UEdGraph>(Object);
	// A decision's own changes are recorded only by the review it makes anew (a reapply's); a record
	// otherwise records only its own run's tool calls, and only while that run is open.
	const FString& OwnId = bDecidingReview ? RecordingDecisionOf : RunToolCallOf;
	FDiffSession* Own = OwnId.IsEmpty() ? nullptr : DiffSessions.Find(OwnId);
	if (Own && (Own->IsOnDisk() || !(bDecidingReview || Own->bRunOpen)))
	{
		Own = nullptr;
	}
	if (!bDecidingReview)
	{
		// Once for every review, however many wait: the graphs and members of reviewed Blueprints that anyone changes.
		NoteReviewTouch(*Object, Own ? &OwnId : nullptr, Own);
	}
	if (Own)
	{
		NoteOwnChange(OwnId, *Own, *Object, Graph, Node);
	}
	// Every other change to a graph under review (open, or awaiting the user's decision) is the user's.
	if (Graph == nullptr || bDecidingReview || !IsWatchedGraph(*Graph))
	{
		return;
	}
	for (TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		FDiffSession& Session = Entry.Value;
		if (&Session == Own)
		{
			continue;
		}
		if (Session.IsOnDisk())
		{
			NoteOutsideChangeOnDisk(Entry.Key, Session, *Graph, Node);
		}
		else if (Session.bRunOpen || Session.bHasPendingDiff)
		{
			NoteOutsideChange(Session, *Graph, Node);
		}
	}
}

void FSorvanixModule::NoteOwnChange(const FString& SessionId, FDiffSession& Session, UObject& Object, const UEdGraph* Graph, const UEdGraphNode* Node)
{
	if (!bDecidingReview && Graph == nullptr)
	{
		NoteRunMemberCall(SessionId, Session, Object);
	}
	if (Graph == nullptr)
	{
		return;
	}
	if (!bDecidingReview)
	{
		ArmTouchedBlueprint(SessionId, Session, *Graph);
	}
	// Every Modify of every graph passes here: the parts are looked at in place, nothing is allocated.
	const auto Note = [this, &Session, Graph, Node](FAdditionalBlueprintDiff& Part)
	{
		if (Part.bHasBaseline && Part.WatchedGraph.Get() == Graph)
		{
			RecordFirstChange(Session, Part, *Graph, Node);
			Part.bChangedInCall = true;
		}
	};
	Note(Session);
	for (TPair<FString, FAdditionalBlueprintDiff>& Additional : Session.AdditionalBlueprints)
	{
		Note(Additional.Value);
	}
}

void FSorvanixModule::NoteOutsideChange(FDiffSession& Session, const UEdGraph& Graph, const UEdGraphNode* Node)
{
	const auto Note = [this, &Session, &Graph, Node](FAdditionalBlueprintDiff& Part)
	{
		if (!Part.bHasBaseline || Part.WatchedGraph.Get() != &Graph)
		{
			return;
		}
		const bool bWasChanged = Part.bChangedOutside;
		const int32 NodesBefore = Part.EditedOutside.Num();
		SorvanixReviewGraph::NoteOutsideChange(Part, Node);
		if (!bWasChanged || Part.EditedOutside.Num() > NodesBefore)
		{
			// Kept at once, as the run's own records are: a crash before the run's next call leaves the user's edit the user's.
			AppendOutsideRecord(Session, Part, Part.EditedOutside.Num() > NodesBefore ? Node : nullptr);
		}
	};
	Note(Session);
	for (TPair<FString, FAdditionalBlueprintDiff>& Additional : Session.AdditionalBlueprints)
	{
		Note(Additional.Value);
	}
}

void FSorvanixModule::NoteOutsideChangeOnDisk(const FString& SessionId, FDiffSession& Session, const UEdGraph& Graph, const UEdGraphNode* Node)
{
	// Held here: reading the record back replaces the index.
	const TSharedPtr<FReviewIndex> Index = Session.OnDisk;
	for (FWatchedGraphIndex& Watched : Index->Graphs)
	{
		const bool bNode = Node && Watched.RecordedNotEdited.Contains(Node->NodeGuid);
		if (Watched.Graph.Get() != &Graph || (Watched.bChangedOutside && !bNode))
		{
			continue;
		}
		if (!AppendOutsideRecordOnDisk(Session, Watched, bNode ? Node : nullptr))
		{
			// No journal to add to: the record is read back and notes the change as every record does.
			if (FDiffSession* Loaded = FindReview(SessionId))
			{
				NoteOutsideChange(*Loaded, Graph, Node);
			}
			return;
		}
		Watched.bChangedOutside = true;
		if (bNode)
		{
			Watched.RecordedNotEdited.Remove(Node->NodeGuid);
		}
	}
}

void FSorvanixModule::RefreshWatchedByReviews()
{
	if (!WatchedByReviews.bStale)
	{
		return;
	}
	WatchedByReviews = FWatchedByReviews();
	for (const TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		TSet<FObjectKey> Packages;
		for (const UEdGraph* Graph : WatchedGraphsOf(Entry.Value))
		{
			WatchedByReviews.Graphs.Add(FObjectKey(Graph));
			Packages.Add(FObjectKey(Graph->GetPackage()));
		}
		for (const FObjectKey& Package : Packages)
		{
			++WatchedByReviews.Packages.FindOrAdd(Package);
		}
	}
}

TArray<const UEdGraph*> FSorvanixModule::WatchedGraphsOf(const FDiffSession& Session)
{
	TArray<const UEdGraph*> Graphs;
	if (Session.IsOnDisk())
	{
		for (const FWatchedGraphIndex& Watched : Session.OnDisk->Graphs)
		{
			Graphs.Add(Watched.Graph.Get());
		}
	}
	for (const FAdditionalBlueprintDiff* Part : !Session.IsOnDisk() && (Session.bRunOpen || Session.bHasPendingDiff) ? SorvanixReviewGraph::PartsOf(Session) : TArray<const FAdditionalBlueprintDiff*>())
	{
		Graphs.Add(Part->bHasBaseline ? Part->WatchedGraph.Get() : nullptr);
	}
	Graphs.Remove(nullptr);
	return Graphs;
}

bool FSorvanixModule::IsWatchedGraph(const UEdGraph& Graph)
{
	RefreshWatchedByReviews();
	return WatchedByReviews.Graphs.Contains(FObjectKey(&Graph));
}

int32 FSorvanixModule::CountReviewsOfPackage(const UPackage& Package)
{
	RefreshWatchedByReviews();
	return WatchedByReviews.Packages.FindRef(FObjectKey(&Package));
}

bool FSorvanixModule::IsIdleReview(const FString& SessionId, const FDiffSession& Session) const
{
	return (Session.bHasPendingDiff || Session.bCanReapply) && !Session.bRunOpen && !Session.StepBefore.IsValid() && !Session.WaitingDecision.IsSet() && !bDecidingReview
		&& !SessionId.Equals(CurrentSessionId, ESearchCase::IgnoreCase) && !IsRunOfConversationActive(SessionId);
}

void FSorvanixModule::ReleaseIdleReviews()
{
	bool bAny = false;
	for (const TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		bAny |= !Entry.Value.IsOnDisk() && IsIdleReview(Entry.Key, Entry.Value);
	}
	// Only what the state names on disk is let go: a state that could not be saved keeps every record.
	if (!bAny || !SaveDiffStates())
	{
		return;
	}
	for (TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		if (!Entry.Value.IsOnDisk() && IsIdleReview(Entry.Key, Entry.Value))
		{
			KeepReviewOnDisk(Entry.Key, Entry.Value);
		}
	}
}

void FSorvanixModule::BeginRunToolCall(const FString& SessionId)
{
	FDiffSession* Session = SessionId.IsEmpty() ? nullptr : DiffSessions.Find(SessionId);
	if (Session == nullptr || !Session->bRunOpen)
	{
		return;
	}
	SettleMemberTouches(FString(), nullptr);
	bool bFolded = false;
	for (FAdditionalBlueprintDiff* Part : SorvanixReviewGraph::PartsOf(*Session))
	{
		const UEdGraph* Graph = Part->WatchedGraph.Get();
		bFolded |= Graph && SorvanixReviewGraph::FoldOutsideChanges(*Part, *Graph);
	}
	if (bFolded)
	{
		// The baseline changed otherwise than by appending: the journal is written afresh before the
		// call changes anything, so a crash in the call never takes its changes for the user's.
		Session->BaselineFile.Reset();
		SaveDiffStates();
	}
}

void FSorvanixModule::EndRunToolCall(const FString& SessionId)
{
	FDiffSession* Session = SessionId.IsEmpty() ? nullptr : DiffSessions.Find(SessionId);
	if (Session == nullptr || !Session->bRunOpen)
	{
		return;
	}
	SettleMemberTouches(SessionId, Session);
	for (FAdditionalBlueprintDiff* Part : SorvanixReviewGraph::PartsOf(*Session))
	{
		const UEdGraph* Graph = Part->WatchedGraph.Get();
		if (Graph == nullptr)
		{
			continue;
		}
		const TSet<FGuid> AddedBefore = Part->RunAddedGuids;
		const TSet<FGuid> DeletedBefore = Part->RunDeletedGuids;
		SorvanixReviewGraph::NoteCallsNodes(*Part, *Graph);
		const TSet<FGuid> Added = Part->RunAddedGuids.Difference(AddedBefore);
		const TSet<FGuid> Deleted = Part->RunDeletedGuids.Difference(DeletedBefore);
		if (Added.Num() > 0 || Deleted.Num() > 0)
		{
			// Which nodes are the run's is kept with the baseline: after a crash, the rest are the user's.
			AppendRunNodesRecord(*Session, *Part, Added, Deleted);
		}
	}
}

void FSorvanixModule::RecordFirstChange(FDiffSession& Session, FAdditionalBlueprintDiff& Part, const UEdGraph& Graph, const UEdGraphNode* Node)
{
	const bool bNewList = !Part.bGraphRecorded;
	if (bNewList)
	{
		SorvanixReviewGraph::RecordGraphNodes(Part, Graph);
	}
	const bool bNewNode = Node && Part.GraphNodeSet.Contains(Node->NodeGuid) && !Part.RecordedGuids.Contains(Node->NodeGuid);
	TArray<FLinkSnapshot> Links;
	if (bNewNode)
	{
		SorvanixReviewGraph::AddNodeRecord(Part, SorvanixReviewGraph::RecordNode(*Node), Node, Links);
	}
	if ((bNewList || bNewNode) && Session.bRunOpen)
	{
		// Kept before the change lands: a crash in the middle of the run leaves it reviewable.
		AppendBaselineRecord(Session, Part, bNewList, bNewNode ? &Part.Baseline.Last() : nullptr, Links);
	}
}

void FSorvanixModule::TakeSessionBaseline(const FString& SessionId, const FString& BlueprintPath, const FString& GraphName)
{
	FDiffSession& Session = GetOrAddDiffSession(SessionId);
	WatchedByReviews.bStale = true;
	// A run's baselines changed: the next save writes its journal afresh.
	Session.BaselineFile.Reset();
	if (!Session.Blueprint.IsEmpty() && !SorvanixReviewGraph::IsSameBlueprint(Session.Blueprint, BlueprintPath))
	{
		for (const TPair<FString, FAdditionalBlueprintDiff>& Entry : Session.AdditionalBlueprints)
		{
			if (SorvanixReviewGraph::IsSameBlueprint(Entry.Value.Blueprint, BlueprintPath))
			{
				return;
			}
		}
		FAdditionalBlueprintDiff& Additional = Session.AdditionalBlueprints.Add(BlueprintPath);
		Additional.Blueprint = BlueprintPath;
		Additional.Graph = SorvanixReviewGraph::LeadGraphName(BlueprintPath, GraphName);
		TakeGraphBaseline(Additional);
		const FString LeadGraph = Additional.Graph;
		const bool bFound = Additional.bHasBaseline;
		// The map may move its entries as the siblings are added: nothing of it is held across.
		ArmSiblingGraphs(Session, BlueprintPath, LeadGraph);
		WatchRunChanges();
		UE_LOG(LogSorvanix, Log, TEXT("Armed [%s] (additional): %s/%s%s"), *SessionId, *BlueprintPath, *LeadGraph, bFound ? TEXT("") : TEXT(" (not found)"));
		return;
	}

	Session.AddedNodeNames.Reset();
	Session.AddedNodeGuids.Reset();
	Session.bHasPendingDiff = false;
	Session.bCanReapply = false;
	Session.Blueprint = BlueprintPath;
	Session.Graph = SorvanixReviewGraph::LeadGraphName(BlueprintPath, GraphName);
	TakeGraphBaseline(Session);
	ArmSiblingGraphs(Session, BlueprintPath, Session.Graph);
	WatchRunChanges();
	UE_LOG(LogSorvanix, Log, TEXT("Armed [%s]: %s/%s%s"), *SessionId, *BlueprintPath, *Session.Graph, Session.bHasBaseline ? TEXT("") : TEXT(" (not found)"));
}

FString FSorvanixModule::ArmDiffSessionForRun(const FString& SessionId, const FString& BlueprintPath)
{
	const FString Id = SessionId.IsEmpty() ? SorvanixSessionStorage::NewSessionId() : SessionId;
	CurrentSessionId = Id;
	ArmRunReview(Id, BlueprintPath.IsEmpty() ? TArray<FString>() : TArray<FString>({BlueprintPath}));
	return Id;
}

void FSorvanixModule::ArmRunReview(const FString& SessionId, const TArray<FString>& BlueprintPaths)
{
	// The reviews left waiting (the conversation before, a user who did not decide) wait on disk.
	ReleaseIdleReviews();
	FDiffSession* Pending = FindReview(SessionId);
	if (Pending && Pending->bHasPendingDiff && Pending->bHasBaseline)
	{
		// A follow-up joins the review the user has not decided: the baseline stays the state before
		// the first undecided run, and the review counts every run's changes. An undo of an earlier
		// decision would bring back a record without this run's changes: the record no longer follows it.
		ForgetReviewUndoStepsOf(SessionId);
		for (const FString& Path : BlueprintPaths)
		{
			if (!HasBaselineOf(*Pending, Path))
			{
				TakeSessionBaseline(SessionId, Path, GraphToReview(Path));
			}
		}
		ResumeRunReview(SessionId);
		return;
	}
	// Nothing undecided to join (a review restored without its baseline is accepted, and the pages told so).
	AcceptPendingReviewOf(SessionId);
	ClearReviewMarkersOf(DiffSessions.Find(SessionId));
	DiffSessions.Add(SessionId, FDiffSession());
	for (const FString& Path : BlueprintPaths)
	{
		TakeSessionBaseline(SessionId, Path, GraphToReview(Path));
	}
	BeginRunReview(SessionId);
}

FString FSorvanixModule::GraphToReview(const FString& BlueprintPath)
{
	UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(BlueprintPath);
	const UEdGraph* AnimGraph = Cast<UAnimBlueprint>(Blueprint) ? SorvanixUtils::FindAnimGraph(Blueprint) : nullptr;
	return AnimGraph ? AnimGraph->GetName() : FString(TEXT("EventGraph"));
}

void FSorvanixModule::ArmTouchedBlueprint(const FString& SessionId, FDiffSession& Session, const UEdGraph& Graph)
{
	const TArray<FAdditionalBlueprintDiff*> Parts = SorvanixReviewGraph::PartsOf(Session);
	if (Parts.ContainsByPredicate([&Graph](const FAdditionalBlueprintDiff* Part) { return Part->WatchedGraph.Get() == &Graph; }))
	{
		return;
	}
	UBlueprint* Blueprint = FBlueprintEditorUtils::FindBlueprintForGraph(&Graph);
	if (Blueprint == nullptr || !Blueprint->GetPackage()->GetName().StartsWith(TEXT("/Game/"), ESearchCase::CaseSensitive))
	{
		return;
	}
	// Another graph of a Blueprint under review is named with that Blueprint's other changes.
	const bool bReviewed = SorvanixReviewGraph::ReviewsBlueprint(Session, *Blueprint);
	const FString GraphName = Graph.GetName();
	if (SorvanixUtils::FindGraph(Blueprint, GraphName) != &Graph)
	{
		return;
	}
	if (!bReviewed)
	{
		TakeSessionBaseline(SessionId, Blueprint->GetPathName(), GraphName);
		return;
	}
	// A graph made since the Blueprint was armed (a function or macro, a page): reviewed node by node
	// from the run's first change to it, so a reject takes back the run's nodes there and keeps the
	// user's. One the open call is making is the call's whole member change.
	const FAdditionalBlueprintDiff* const* Lead = Parts.FindByPredicate([Blueprint](const FAdditionalBlueprintDiff* Part)
	{
		return Part->bLeadsBlueprint && Part->WatchedGraph.IsValid() && Part->WatchedGraph->GetPackage() == Blueprint->GetPackage();
	});
	const bool bMadeByOpenCall = Lead && (*Lead)->bMembersCallOpen && !(*Lead)->MembersBeforeCall.Contains(TEXT("function ") + GraphName)
		&& !(*Lead)->MembersBeforeCall.Contains(TEXT("macro ") + GraphName) && SorvanixReviewGraph::IsMemberGraph(*Blueprint, Graph);
	if (Lead == nullptr || bMadeByOpenCall)
	{
		return;
	}
	// The map may move its entries as the part is added: nothing of it is held across.
	const FString BlueprintPath = (*Lead)->Blueprint;
	const FString GraphPath = SorvanixReviewGraph::GraphPathIn(*Blueprint, Graph);
	FAdditionalBlueprintDiff& Part = Session.AdditionalBlueprints.FindOrAdd(SorvanixReviewGraph::SiblingKey(BlueprintPath, GraphPath));
	Part.Blueprint = BlueprintPath;
	Part.Graph = GraphPath;
	SorvanixReviewGraph::ArmGraph(Part, false);
	WatchedByReviews.bStale = true;
	// The journal is written afresh with the new graph's part.
	Session.BaselineFile.Reset();
}

int64 FSorvanixModule::NextReviewTime() const
{
	// After every review there is, and every change noted for them, also within one clock tick: the
	// order of reviews is the order of their changes, and a review counts only what was changed after it began.
	int64 Latest = LatestReviewTouch;
	for (const TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		Latest = FMath::Max(Latest, Entry.Value.ArmedAt);
	}
	return FMath::Max(FDateTime::UtcNow().GetTicks(), Latest + 1);
}

void FSorvanixModule::BeginRunReview(const FString& SessionId)
{
	// Also a record that names no Blueprint yet: each Blueprint the run touches is armed at its first touch.
	FDiffSession* Session = DiffSessions.Find(SessionId);
	if (Session == nullptr)
	{
		return;
	}
	// What the user changed before is in the baseline: the member changes noted so far are placed before the review.
	SettleMemberTouches(FString(), nullptr);
	Session->bRunOpen = true;
	Session->ArmedAt = NextReviewTime();
	LatestArmedAt = FMath::Max(LatestArmedAt, Session->ArmedAt);
	WatchedByReviews.bStale = true;
	Session->TouchedPackages.Reset();
	Session->Uncovered.Reset();
	Session->RecordProblem.Reset();
	Session->TouchedByRun.Reset();
	Session->TouchedOutside.Reset();
	Session->BaselineFile.Reset();
	WatchRunChanges();
	// Before the run's first edit: a start-up after a crash finds the baseline and reviews the run then.
	SaveDiffStates();
}

void FSorvanixModule::ResumeRunReview(const FString& SessionId)
{
	FDiffSession* Session = DiffSessions.Find(SessionId);
	if (Session == nullptr || !Session->bHasPendingDiff || !Session->bHasBaseline || Session->bRunOpen)
	{
		return;
	}
	// What the review names as not restored stays named; the new run's touched packages add to it.
	Session->bRunOpen = true;
	WatchedByReviews.bStale = true;
	Session->TouchedPackages.Reset();
	Session->BaselineFile.Reset();
	WatchRunChanges();
	SaveDiffStates();
}

bool FSorvanixModule::IsAddedInActiveSession(const FString& BlueprintPath, const UEdGraphNode* Node) const
{
	const FDiffSession* Session = GetActiveSession();
	if (Node == nullptr || Session == nullptr)
	{
		return false;
	}
	const FAdditionalBlueprintDiff* Part = FindBaselinePart(*Session, BlueprintPath, GraphOf(Node));
	return Part && !SorvanixReviewGraph::IsBaselineNode(*Part, Node->NodeGuid);
}

void FSorvanixModule::RecordParkedNodes(const FString& BlueprintPath, const TSet<UEdGraphNode*>& Nodes)
{
	FDiffSession* Session = GetActiveSession();
	// While a run is open only its own calls' nodes are its to place again; another source's are the user's.
	if (Nodes.Num() == 0 || Session == nullptr || (Session->bRunOpen && !RunToolCallOf.Equals(CurrentSessionId, ESearchCase::IgnoreCase)))
	{
		return;
	}
	// The part is resolved once for the whole set: its nodes are placed in one graph.
	const UEdGraphNode* Any = Nodes.Num() > 0 ? *Nodes.begin() : nullptr;
	const FAdditionalBlueprintDiff* Part = FindBaselinePart(*Session, BlueprintPath, GraphOf(Any));
	if (Part == nullptr)
	{
		return;
	}
	for (const UEdGraphNode* Node : Nodes)
	{
		if (Node && GraphOf(Node) == Part->WatchedGraph.Get() && !SorvanixReviewGraph::IsBaselineNode(*Part, Node->NodeGuid))
		{
			Session->ParkedNodes.Add(Node->NodeGuid, FIntPoint(Node->NodePosX, Node->NodePosY));
		}
	}
}

void FSorvanixModule::MaybeRepositionOnFirstWire(UEdGraph* Graph, const FString& BlueprintPath, UEdGraphNode* A, UEdGraphNode* B)
{
	FDiffSession* Session = GetActiveSession();
	if (Graph == nullptr || A == nullptr || Session == nullptr || !Session->ParkedNodes.Contains(A->NodeGuid))
	{
		return;
	}
	if (B && Session->ParkedNodes.Contains(B->NodeGuid))
	{
		return;
	}
	if (!IsStillParked(*this, *Session, BlueprintPath, A))
	{
		Session->ParkedNodes.Remove(A->NodeGuid);
		return;
	}
	TSet<UEdGraphNode*> Cluster = GatherParkedCluster(*this, *Session, BlueprintPath, A);
	for (UEdGraphNode* Node : Cluster)
	{
		Session->ParkedNodes.Remove(Node->NodeGuid);
		Node->Modify();
	}
	// A comment box around the parked nodes alone (one pasted with them) goes with them.
	for (UEdGraphNode* Comment : FSorvanixLayout::CommentsFramingOnly(Graph, Cluster))
	{
		Comment->Modify();
		Cluster.Add(Comment);
	}
	FSorvanixLayout::PlaceNewNodes(Graph, Cluster, nullptr, true);
}
