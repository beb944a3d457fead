#include "GraphEditing/SorvanixDiffSession.h"

#include "Review/SorvanixReviewGraph.h"
#include "Animation/AnimBlueprint.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphUtilities.h"
#include "Engine/Blueprint.h"
#include "Layout/SorvanixLayout.h"
#include "Shell/SorvanixModule.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Shell/SorvanixUtils.h"

namespace
{
	/** The baseline the record keeps for that Blueprint: the primary's or an additional one's; null when none. */
	const TArray<FNodeSnapshot>* FindBaseline(const FDiffSession& Session, const FString& BlueprintPath)
	{
		if (SorvanixReviewGraph::IsSameBlueprint(Session.Blueprint, BlueprintPath))
		{
			return Session.bHasBaseline ? &Session.Baseline : nullptr;
		}
		for (const TPair<FString, FAdditionalBlueprintDiff>& Entry : Session.AdditionalBlueprints)
		{
			if (SorvanixReviewGraph::IsSameBlueprint(Entry.Key, BlueprintPath))
			{
				return Entry.Value.bHasBaseline ? &Entry.Value.Baseline : nullptr;
			}
		}
		return nullptr;
	}

	/** A record being replaced leaves no review marker behind in its graph. */
	void ClearReviewMarkersOf(const FDiffSession* Record)
	{
		UBlueprint* Blueprint = nullptr;
		if (UEdGraph* Graph = Record ? SorvanixReviewGraph::FindGraph(Record->Blueprint, Record->Graph, Blueprint) : nullptr)
		{
			SorvanixReviewGraph::ClearMarkers(*Graph);
		}
	}

	bool IsInBaseline(const TArray<FNodeSnapshot>& Baseline, const UEdGraphNode* Node)
	{
		return Baseline.ContainsByPredicate([Node](const FNodeSnapshot& Snapshot) { return Snapshot.NodeGuid == Node->NodeGuid; });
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
	return CurrentSessionId.IsEmpty() ? nullptr : DiffSessions.Find(CurrentSessionId);
}

const FDiffSession* FSorvanixModule::GetActiveSession() const
{
	return CurrentSessionId.IsEmpty() ? nullptr : DiffSessions.Find(CurrentSessionId);
}

FDiffSession& FSorvanixModule::GetOrAddDiffSession(const FString& SessionId)
{
	return DiffSessions.FindOrAdd(SessionId);
}

bool FSorvanixModule::HasPendingDiff() const
{
	const FDiffSession* Session = GetActiveSession();
	return Session && Session->bHasPendingDiff;
}

bool FSorvanixModule::CanReapplyChanges() const
{
	const FDiffSession* Session = GetActiveSession();
	// Rejected defaults, links and deletions are brought back as the nodes are: any of them is something to reapply.
	return Session && Session->bCanReapply
		&& (!Session->AddedNodesT3D.IsEmpty() || Session->PinModifications.Num() > 0 || Session->LinkModifications.Num() > 0 || Session->DeletedNodeNames.Num() > 0);
}

void FSorvanixModule::SetCurrentSessionId(const FString& SessionId)
{
	const bool bChanged = !CurrentSessionId.Equals(SessionId, ESearchCase::IgnoreCase);
	CurrentSessionId = SessionId;
	if (bChanged)
	{
		SyncDiffHighlights();
	}
}

/**
 * Snapshots the record's graph: its nodes, the links between them and digests of the Blueprint's
 * other graphs and members. A graph that is found is a baseline, also with no node in it.
 */
void FSorvanixModule::TakeGraphBaseline(FAdditionalBlueprintDiff& Record)
{
	Record.bHasBaseline = FSorvanixModule::CollectBaselineNodes(Record.Blueprint, Record.Graph, Record.Baseline);
	UBlueprint* Blueprint = nullptr;
	const UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Record.Blueprint, Record.Graph, Blueprint);
	Record.BaselineLinks.Reset();
	Record.OtherGraphDigests.Reset();
	Record.MembersDigest.Reset();
	if (Graph)
	{
		SorvanixReviewGraph::CollectBaselineLinks(*Graph, Record.Baseline, Record.BaselineLinks);
		Record.OtherGraphDigests = SorvanixReviewGraph::DigestOtherGraphs(*Blueprint, Graph);
		Record.MembersDigest = SorvanixReviewGraph::DigestOfMembers(*Blueprint);
	}
}

bool FSorvanixModule::CollectBaselineNodes(const FString& BlueprintPath, const FString& GraphName, TArray<FNodeSnapshot>& OutNodes)
{
	OutNodes.Reset();
	UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(BlueprintPath);
	const UEdGraph* Graph = Blueprint ? SorvanixUtils::FindGraph(Blueprint, GraphName) : nullptr;
	if (Graph == nullptr)
	{
		return false;
	}
	TSet<UObject*> One;
	FString Text;
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node)
		{
			FNodeSnapshot& Snapshot = OutNodes.Add_GetRef(SorvanixReviewGraph::SnapshotNode(*Node));
			One.Reset();
			One.Add(const_cast<UEdGraphNode*>(Node));
			FEdGraphUtilities::ExportNodesToText(One, Text);
			Snapshot.SetExportText(Text);
		}
	}
	return true;
}

void FSorvanixModule::TakeSessionBaseline(const FString& SessionId, const FString& BlueprintPath, const FString& GraphName)
{
	FDiffSession& Session = GetOrAddDiffSession(SessionId);
	// A run's baselines changed: the next save writes them again.
	Session.BaselineFile.Reset();
	if (!Session.Blueprint.IsEmpty() && !SorvanixReviewGraph::IsSameBlueprint(Session.Blueprint, BlueprintPath))
	{
		for (const TPair<FString, FAdditionalBlueprintDiff>& Entry : Session.AdditionalBlueprints)
		{
			if (SorvanixReviewGraph::IsSameBlueprint(Entry.Key, BlueprintPath))
			{
				return;
			}
		}
		FAdditionalBlueprintDiff& Additional = Session.AdditionalBlueprints.Add(BlueprintPath);
		Additional.Blueprint = BlueprintPath;
		Additional.Graph = GraphName;
		TakeGraphBaseline(Additional);
		UE_LOG(LogSorvanix, Log, TEXT("Snapshot [%s] (additional): %d nodes in %s/%s"), *SessionId, Additional.Baseline.Num(), *BlueprintPath, *GraphName);
		return;
	}

	Session.Baseline.Reset();
	Session.AddedNodeNames.Reset();
	Session.AddedNodeGuids.Reset();
	Session.bHasPendingDiff = false;
	Session.bCanReapply = false;
	Session.Blueprint = BlueprintPath;
	Session.Graph = GraphName;
	TakeGraphBaseline(Session);
	UE_LOG(LogSorvanix, Log, TEXT("Snapshot [%s]: %d nodes in %s/%s"), *SessionId, Session.Baseline.Num(), *BlueprintPath, *GraphName);
}

FString FSorvanixModule::ArmDiffSessionForRun(const FString& SessionId, const FString& BlueprintPath)
{
	const FString Id = SessionId.IsEmpty() ? SorvanixSessionStorage::NewSessionId() : SessionId;
	CurrentSessionId = Id;
	if (BlueprintPath.IsEmpty())
	{
		return Id;
	}
	AcceptPendingReviewOf(Id);
	ClearReviewMarkersOf(DiffSessions.Find(Id));
	DiffSessions.Add(Id, FDiffSession());
	FString GraphName = TEXT("EventGraph");
	UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(BlueprintPath);
	if (Cast<UAnimBlueprint>(Blueprint))
	{
		if (const UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Blueprint))
		{
			GraphName = AnimGraph->GetName();
		}
	}
	TakeSessionBaseline(Id, BlueprintPath, GraphName);
	BeginRunReview(Id);
	return Id;
}

void FSorvanixModule::BeginRunReview(const FString& SessionId)
{
	FDiffSession* Session = DiffSessions.Find(SessionId);
	if (Session == nullptr || Session->Blueprint.IsEmpty())
	{
		return;
	}
	Session->bRunOpen = true;
	Session->ArmedAt = FDateTime::UtcNow().GetTicks();
	Session->TouchedPackages.Reset();
	Session->Uncovered.Reset();
	Session->BaselineFile.Reset();
	WatchRunChanges();
	// Before the run's first edit: a start-up after a crash finds the baseline and reviews the run then.
	SaveDiffStates();
}

bool FSorvanixModule::IsAddedInActiveSession(const FString& BlueprintPath, const UEdGraphNode* Node) const
{
	const FDiffSession* Session = GetActiveSession();
	if (Node == nullptr || Session == nullptr)
	{
		return false;
	}
	const TArray<FNodeSnapshot>* Baseline = FindBaseline(*Session, BlueprintPath);
	return Baseline && !IsInBaseline(*Baseline, Node);
}

void FSorvanixModule::RecordParkedNodes(const FString& BlueprintPath, const TSet<UEdGraphNode*>& Nodes)
{
	FDiffSession* Session = GetActiveSession();
	if (Nodes.Num() == 0 || Session == nullptr)
	{
		return;
	}
	// The Blueprint text is resolved once for the whole set.
	const TArray<FNodeSnapshot>* Baseline = FindBaseline(*Session, BlueprintPath);
	if (Baseline == nullptr)
	{
		return;
	}
	// One set of the baseline's GUIDs for the whole paste: a scan of the baseline per pasted node
	// would make a paste into a big graph cost its size once per node.
	TSet<FGuid> BaselineGuids;
	BaselineGuids.Reserve(Baseline->Num());
	for (const FNodeSnapshot& Snapshot : *Baseline)
	{
		BaselineGuids.Add(Snapshot.NodeGuid);
	}
	for (const UEdGraphNode* Node : Nodes)
	{
		if (Node && !BaselineGuids.Contains(Node->NodeGuid))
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
	const TSet<UEdGraphNode*> Cluster = GatherParkedCluster(*this, *Session, BlueprintPath, A);
	for (UEdGraphNode* Node : Cluster)
	{
		Session->ParkedNodes.Remove(Node->NodeGuid);
		Node->Modify();
	}
	FSorvanixLayout::PlaceNewNodes(Graph, Cluster, nullptr, true);
}
