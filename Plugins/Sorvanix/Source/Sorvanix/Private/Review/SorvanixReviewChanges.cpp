// What a run changed besides the graphs its review compares: the packages it touched while its
// review was open, and, at its end, the other graphs, members and assets the review does not restore.

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Review/SorvanixReviewGraph.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	/** Only the project's own content is the run's to change. */
	bool IsProjectPackage(const UPackage* Package)
	{
		return Package && Package->GetName().StartsWith(TEXT("/Game/"), ESearchCase::CaseSensitive);
	}

	/** The package a Blueprint text names as a path ("/Game/A/BP_A.BP_A" or "/Game/A/BP_A"); empty for a bare name. */
	FString PackageNamed(const FString& BlueprintText)
	{
		return BlueprintText.StartsWith(TEXT("/"), ESearchCase::CaseSensitive) ? FPackageName::ObjectPathToPackageName(BlueprintText) : FString();
	}

	/**
	 * The package the run moved a reviewed Blueprint to: a package it touched whose Blueprint holds, in
	 * the reviewed graph's place, nodes of that graph's baseline. Empty when there is none.
	 */
	FString FindMovedBlueprint(const TMap<FString, FString>& Touched, const FAdditionalBlueprintDiff& Part)
	{
		TSet<FGuid> Known;
		for (const FNodeSnapshot& Snapshot : Part.Baseline)
		{
			Known.Add(Snapshot.NodeGuid);
		}
		for (const TPair<FString, FString>& Package : Touched)
		{
			UBlueprint* Blueprint = nullptr;
			const UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Package.Key, Part.Graph, Blueprint);
			const bool bSame = Graph && Graph->Nodes.ContainsByPredicate([&Known](const UEdGraphNode* Node) { return Node && Known.Contains(Node->NodeGuid); });
			if (bSame)
			{
				return Blueprint->GetPackage()->GetName();
			}
		}
		return FString();
	}

	/** The graph's path inside its Blueprint as the page shows it ("ApplyDamage", "EventGraph.Collapsed"). */
	FString GraphLabel(const FString& PathInBlueprint)
	{
		return PathInBlueprint.Replace(TEXT(":"), TEXT("."), ESearchCase::CaseSensitive);
	}

	/** The graphs and members of reviewed Blueprints the record's runs touched, and those another source touched while the review was open or undecided. */
	struct FWhoseTouches
	{
		const TSet<FString>& ByRun;
		TSet<FString> Outside;
	};

	/**
	 * How the notice names a change of another graph or member: as the run's, unless only another
	 * source (the user) modified it while the review was open.
	 */
	FString NameChange(const FWhoseTouches& Touches, const FString& Key, const FString& What, const TCHAR* RunsSuffix, const TCHAR* UsersSuffix)
	{
		const bool bUsers = !Touches.ByRun.Contains(Key) && Touches.Outside.Contains(Key);
		return What + (bUsers ? UsersSuffix : RunsSuffix);
	}

	/** The key that tells whose change a member is: its own where its change was told apart, else its Blueprint's members'. */
	FString MemberKeyOf(const FWhoseTouches& Touches, const FString& PackageName, const FString& Member)
	{
		const FString Own = SorvanixReviewGraph::MemberTouchKey(PackageName, Member);
		return Touches.ByRun.Contains(Own) || Touches.Outside.Contains(Own) ? Own : SorvanixReviewGraph::TouchKey(PackageName, FString());
	}

	/**
	 * A graph that lives in a node (a state machine's, a collapsed graph) comes and goes with its node,
	 * which the review of the graph holding the node records, restores and removes whole.
	 */
	bool IsNested(const FString& PathInBlueprint)
	{
		return PathInBlueprint.Contains(TEXT("."), ESearchCase::CaseSensitive) || PathInBlueprint.Contains(TEXT(":"), ESearchCase::CaseSensitive);
	}

	/** The paths of the Blueprint's graphs that a part of the record reviews and that are still there. */
	TSet<FString> ReviewedGraphPaths(const FDiffSession& Session, UBlueprint& Blueprint)
	{
		TSet<FString> Paths;
		for (const FAdditionalBlueprintDiff* Part : SorvanixReviewGraph::PartsOf(Session))
		{
			const UEdGraph* Graph = Part->bHasBaseline && SorvanixReviewGraph::IsSameBlueprint(Part->Blueprint, Blueprint.GetPathName())
				? SorvanixReviewGraph::FindGraphIn(Blueprint, Part->Graph)
				: nullptr;
			if (Graph)
			{
				Paths.Add(SorvanixReviewGraph::GraphPathIn(Blueprint, *Graph));
			}
		}
		return Paths;
	}

	/** A function or macro graph the run added or removed: the review restores it as a member. */
	bool IsRestoredGraph(const FAdditionalBlueprintDiff& Part, const FString& PathInBlueprint)
	{
		return SorvanixReviewGraph::FindMemberChange(Part.MemberChanges, TEXT("function ") + PathInBlueprint)
			|| SorvanixReviewGraph::FindMemberChange(Part.MemberChanges, TEXT("macro ") + PathInBlueprint);
	}

	/**
	 * The graphs of a reviewed Blueprint that no part reviews whose text differs from the baseline's,
	 * and those added or removed that the review does not restore as members.
	 */
	void DescribeOtherGraphs(const FWhoseTouches& Touches, const UBlueprint& Blueprint, const UEdGraph* Lead, const TSet<FString>& Reviewed, const FAdditionalBlueprintDiff& Part,
		const FString& Name, TArray<FString>& Out)
	{
		const TMap<FString, FString> Now = SorvanixReviewGraph::DigestOtherGraphs(Blueprint, Lead);
		const auto Graph = [&Touches, &Name](const FString& Path, const TCHAR* RunsSuffix, const TCHAR* UsersSuffix)
		{
			return NameChange(Touches, SorvanixReviewGraph::TouchKey(Name, Path), FString::Printf(TEXT("graph %s of %s"), *GraphLabel(Path), *Name), RunsSuffix, UsersSuffix);
		};
		for (const TPair<FString, FString>& Before : Part.OtherGraphDigests)
		{
			const FString* Current = Now.Find(Before.Key);
			if (IsNested(Before.Key) || (Current == nullptr && IsRestoredGraph(Part, Before.Key)))
			{
				continue;
			}
			if (Current == nullptr)
			{
				Out.Add(Graph(Before.Key, TEXT(" (removed)"), TEXT(" (removed by you)")));
			}
			else if (!Reviewed.Contains(Before.Key) && !Current->Equals(Before.Value, ESearchCase::CaseSensitive))
			{
				Out.Add(Graph(Before.Key, TEXT(""), TEXT(" (changed by you)")));
			}
		}
		for (const TPair<FString, FString>& Current : Now)
		{
			if (!IsNested(Current.Key) && !Part.OtherGraphDigests.Contains(Current.Key) && !IsRestoredGraph(Part, Current.Key))
			{
				Out.Add(Graph(Current.Key, TEXT(" (added)"), TEXT(" (added by you)")));
			}
		}
	}
}

namespace
{
	/** The members of a reviewed Blueprint the run changed, added or removed that the review does not restore, each by its name. */
	void DescribeMembers(const FWhoseTouches& Touches, const UBlueprint& Blueprint, const FAdditionalBlueprintDiff& Part, const FString& Name, TArray<FString>& Out)
	{
		const TMap<FString, FString> Now = SorvanixReviewGraph::DigestsOfMembers(Blueprint);
		const auto Member = [&Touches, &Name](const FString& What, const TCHAR* RunsSuffix, const TCHAR* UsersSuffix)
		{
			return NameChange(Touches, MemberKeyOf(Touches, Name, What), FString::Printf(TEXT("%s of %s"), *What, *Name), RunsSuffix, UsersSuffix);
		};
		for (const TPair<FString, FString>& Before : Part.MemberDigests)
		{
			const FString* Current = Now.Find(Before.Key);
			if (SorvanixReviewGraph::FindMemberChange(Part.MemberChanges, Before.Key))
			{
				continue;
			}
			if (Current == nullptr)
			{
				Out.Add(Member(Before.Key, TEXT(" (removed)"), TEXT(" (removed by you)")));
			}
			else if (!Current->Equals(Before.Value, ESearchCase::CaseSensitive))
			{
				Out.Add(Member(Before.Key, TEXT(""), TEXT(" (changed by you)")));
			}
		}
		for (const TPair<FString, FString>& Current : Now)
		{
			if (!Part.MemberDigests.Contains(Current.Key) && !SorvanixReviewGraph::FindMemberChange(Part.MemberChanges, Current.Key))
			{
				Out.Add(Member(Current.Key, TEXT(" (added)"), TEXT(" (added by you)")));
			}
		}
	}
}

FSorvanixModule::FRunChangeWatch::~FRunChangeWatch()
{
	UPackage::PackageMarkedDirtyEvent.Remove(Dirtied);
	UPackage::PackageSavedEvent.Remove(Saved);
	FCoreUObjectDelegates::OnObjectModified.Remove(Modified);
}

void FSorvanixModule::WatchRunChanges()
{
	if (RunChangeWatch.Dirtied.IsValid())
	{
		return;
	}
	// A package is marked dirty as its first object is modified, before the change: its digest then is the one before the run's change.
	RunChangeWatch.Dirtied = UPackage::PackageMarkedDirtyEvent.AddLambda([this](UPackage* Package, bool) { NoteRunChange(Package, true); });
	// A package saved without a change noted first is a new one (or one changed without a mark): it has no digest from before.
	RunChangeWatch.Saved = UPackage::PackageSavedEvent.AddLambda([this](const FString&, UPackage* Package) { NoteRunChange(Package, false); });
	// Modify runs before the change it announces: the first one of a node or graph is where its baseline is taken.
	RunChangeWatch.Modified = FCoreUObjectDelegates::OnObjectModified.AddLambda([this](UObject* Object) { NoteObjectModified(Object); });
}

void FSorvanixModule::NoteReviewTouch(UObject& Object, const FString* OwnId, FDiffSession* Own)
{
	// Graphs (and their nodes) by their paths in the Blueprint; anything else of a project Blueprint's package is one of its members.
	const UPackage* Package = Object.GetPackage();
	if (!IsProjectPackage(Package))
	{
		return;
	}
	// A package no review watches is nobody's concern: an asset made and deleted leaves nothing anywhere.
	// The run's own change concerns the other reviews of the package alone.
	const int32 Reviews = CountReviewsOfPackage(*Package);
	const UEdGraphNode* Node = Cast<UEdGraphNode>(&Object);
	const UEdGraph* Graph = Node ? Cast<UEdGraph>(Node->GetOuter()) : Cast<UEdGraph>(&Object);
	const bool bReviewed = Reviews > (Own && WatchedGraphsOf(*Own).ContainsByPredicate([Package](const UEdGraph* Each) { return Each->GetPackage() == Package; }) ? 1 : 0);
	if (Own == nullptr && !bReviewed)
	{
		return;
	}
	const UBlueprint* Blueprint = Graph ? FBlueprintEditorUtils::FindBlueprintForGraph(Graph) : nullptr;
	const FString Key = SorvanixReviewGraph::TouchKey(Package->GetName(), Blueprint ? Graph->GetPathName(Blueprint) : FString());
	if (Own && !Own->TouchedByRun.Contains(Key))
	{
		Own->TouchedByRun.Add(Key);
		// Kept with the review at once, as a record of its own: a crash later still names each change as whose it is.
		AppendTouchRecord(*Own, {Key}, true);
	}
	if (bReviewed)
	{
		NoteTouchedKeys({Key});
	}
	if (Graph == nullptr)
	{
		NoteMemberTouch(Own ? *OwnId : FString(), Own, *Package);
	}
}

void FSorvanixModule::NoteTouchedKeys(const TArray<FString>& Keys)
{
	// A review counts what was touched since it was armed: a key is noted again only for the reviews armed since its last note.
	const int64 Now = FMath::Max(FDateTime::UtcNow().GetTicks(), LatestArmedAt);
	bool bNoted = false;
	for (const FString& Key : Keys)
	{
		int64& Time = ReviewTouches.FindOrAdd(Key);
		if (Time < LatestArmedAt || Time == 0)
		{
			Time = Now;
			bNoted = true;
		}
	}
	if (bNoted)
	{
		LatestReviewTouch = FMath::Max(LatestReviewTouch, Now);
		// Kept at once: a crash later still names each change as whose it is.
		SaveDiffStates();
	}
}

namespace
{
	/** The key of a source's turn of member changes: the run's session (empty for any other source) and the package. */
	FString MemberTurnKey(const FString& SourceId, const FString& PackageName)
	{
		return SourceId.ToLower() + TEXT("\n") + PackageName;
	}

	/** The Blueprint a package holds; null for a package of another kind. */
	const UBlueprint* BlueprintOfPackage(const UPackage& Package)
	{
		const UBlueprint* Found = nullptr;
		ForEachObjectWithOuter(&Package, [&Found](UObject* Object)
		{
			Found = Found ? Found : Cast<UBlueprint>(Object);
		}, false);
		return Found;
	}

	/** The members whose digests differ between Before and Now, those added or removed included. */
	TArray<FString> ChangedMembers(const TMap<FString, FString>& Before, const TMap<FString, FString>& Now)
	{
		TArray<FString> Changed;
		for (const TPair<FString, FString>& Each : Before)
		{
			const FString* Current = Now.Find(Each.Key);
			if (Current == nullptr || !Current->Equals(Each.Value, ESearchCase::CaseSensitive))
			{
				Changed.Add(Each.Key);
			}
		}
		for (const TPair<FString, FString>& Each : Now)
		{
			if (!Before.Contains(Each.Key))
			{
				Changed.Add(Each.Key);
			}
		}
		return Changed;
	}
}

void FSorvanixModule::NoteMemberTouch(const FString& SourceId, FDiffSession* Own, const UPackage& Package)
{
	const FString Key = MemberTurnKey(SourceId, Package.GetName());
	if (MembersBeforeTouch.Contains(Key))
	{
		return;
	}
	// The other sources' turns on this package end where this one's begins.
	TArray<FString> OtherSources;
	for (const TPair<FString, FMembersBeforeTouch>& Open : MembersBeforeTouch)
	{
		if (Open.Value.bOwn != (Own != nullptr) && Open.Key.EndsWith(MemberTurnKey(FString(), Package.GetName()), ESearchCase::CaseSensitive))
		{
			OtherSources.Add(Open.Key.LeftChop(Package.GetName().Len() + 1));
		}
	}
	for (const FString& Other : OtherSources)
	{
		// A run's own turn is its open record's: that record is in memory.
		FDiffSession* OtherRun = Other.IsEmpty() ? nullptr : DiffSessions.Find(Other);
		if (Other.IsEmpty() || OtherRun)
		{
			SettleMemberTouches(Other, OtherRun);
		}
	}
	// A package of another kind keeps an empty turn: its next changes look no further.
	const UBlueprint* Blueprint = BlueprintOfPackage(Package);
	MembersBeforeTouch.Add(Key, {Own != nullptr, Blueprint ? SorvanixReviewGraph::DigestsOfMembers(*Blueprint) : TMap<FString, FString>()});
}

namespace
{
	/** The part that leads the review of the package's Blueprint; null when the record reviews none there. */
	FAdditionalBlueprintDiff* FindLeadPart(FDiffSession& Session, const UPackage& Package)
	{
		for (FAdditionalBlueprintDiff* Part : SorvanixReviewGraph::PartsOf(Session))
		{
			const UEdGraph* Graph = Part->bLeadsBlueprint ? Part->WatchedGraph.Get() : nullptr;
			if (Graph && Graph->GetPackage() == &Package)
			{
				return Part;
			}
		}
		return nullptr;
	}
}

void FSorvanixModule::NoteRunMemberCall(const FString& SessionId, FDiffSession& Session, const UObject& Object)
{
	// Every Modify of the run's calls passes here: a call already open costs a look at the parts.
	const UPackage* Package = Object.GetPackage();
	FAdditionalBlueprintDiff* Lead = IsProjectPackage(Package) ? FindLeadPart(Session, *Package) : nullptr;
	const UBlueprint* Blueprint = IsProjectPackage(Package) && !(Lead && Lead->bMembersCallOpen) ? BlueprintOfPackage(*Package) : nullptr;
	if (Blueprint == nullptr)
	{
		return;
	}
	// A Blueprint the run makes (not on disk yet, or first touched without a digest from before) is
	// the run's whole: named as an asset, not reviewed member by member.
	const FString* TouchedBefore = Session.TouchedPackages.Find(Package->GetName());
	const bool bMadeByRun = !FPackageName::DoesPackageExist(Package->GetName()) || (TouchedBefore && TouchedBefore->IsEmpty());
	if (Lead == nullptr && !bMadeByRun && !SorvanixReviewGraph::ReviewsBlueprint(Session, *Blueprint))
	{
		// The run's first change to this Blueprint is to a member: it is armed now, before the change.
		const FString BlueprintPath = Blueprint->GetPathName();
		TakeSessionBaseline(SessionId, BlueprintPath, GraphToReview(BlueprintPath));
		Lead = FindLeadPart(Session, *Package);
	}
	if (Lead == nullptr)
	{
		return;
	}
	Lead->MembersBeforeCall = SorvanixReviewGraph::RestorableMemberTexts(*Blueprint);
	Lead->bMembersCallOpen = true;
	// Kept before the change lands: a crash in the call still finds what the call changed.
	if (Session.bRunOpen)
	{
		AppendMemberCallRecord(Session, *Lead);
	}
}

void FSorvanixModule::SettleRunMemberCalls(FDiffSession& Session)
{
	TArray<FAdditionalBlueprintDiff*> Ended;
	bool bChanged = false;
	for (FAdditionalBlueprintDiff* Part : SorvanixReviewGraph::PartsOf(Session))
	{
		if (!Part->bMembersCallOpen)
		{
			continue;
		}
		const UEdGraph* Graph = Part->WatchedGraph.Get();
		const UBlueprint* Blueprint = Graph ? FBlueprintEditorUtils::FindBlueprintForGraph(Graph) : SorvanixUtils::FindBlueprint(Part->Blueprint);
		if (Blueprint)
		{
			const TArray<FMemberChange> Changes = SorvanixReviewGraph::CompareMembers(Part->MembersBeforeCall, SorvanixReviewGraph::RestorableMemberTexts(*Blueprint));
			SorvanixReviewGraph::AddMemberChanges(*Part, Changes);
			bChanged |= Changes.Num() > 0;
		}
		Part->MembersBeforeCall.Empty();
		Part->bMembersCallOpen = false;
		Ended.Add(Part);
	}
	if (bChanged)
	{
		// The state holds the runs' member changes before the journal says the call ended.
		SaveDiffStates();
	}
	for (const FAdditionalBlueprintDiff* Part : Session.bRunOpen ? Ended : TArray<FAdditionalBlueprintDiff*>())
	{
		AppendMemberCallRecord(Session, *Part);
	}
}

void FSorvanixModule::SettleMemberTouches(const FString& SourceId, FDiffSession* Own)
{
	if (Own)
	{
		SettleRunMemberCalls(*Own);
	}
	const FString Prefix = MemberTurnKey(Own ? SourceId : FString(), FString());
	TArray<FString> Noted;
	for (auto It = MembersBeforeTouch.CreateIterator(); It; ++It)
	{
		if (!It.Key().StartsWith(Prefix, ESearchCase::CaseSensitive))
		{
			continue;
		}
		const FString PackageName = It.Key().Mid(Prefix.Len());
		const UPackage* Package = It.Value().Digests.IsEmpty() ? nullptr : FindPackage(nullptr, *PackageName);
		const UBlueprint* Blueprint = Package ? BlueprintOfPackage(*Package) : nullptr;
		const TMap<FString, FString> Now = Blueprint ? SorvanixReviewGraph::DigestsOfMembers(*Blueprint) : It.Value().Digests;
		for (const FString& Member : ChangedMembers(It.Value().Digests, Now))
		{
			Noted.Add(SorvanixReviewGraph::MemberTouchKey(PackageName, Member));
		}
		It.RemoveCurrent();
	}
	TArray<FString> NewToRun;
	for (const FString& Key : Own ? Noted : TArray<FString>())
	{
		bool bKnown = false;
		Own->TouchedByRun.Add(Key, &bKnown);
		if (!bKnown)
		{
			NewToRun.Add(Key);
		}
	}
	if (NewToRun.Num() > 0)
	{
		AppendTouchRecord(*Own, NewToRun, true);
	}
	// Whoever changed them, every other review counts them as changed outside its runs.
	if (Noted.Num() > 0)
	{
		NoteTouchedKeys(Noted);
	}
}

void FSorvanixModule::NoteRunChange(UPackage* Package, bool bBeforeChange)
{
	// A package made, renamed into or saved may hold a reviewed graph now: the packages reviews watch are found again.
	WatchedByReviews.bStale = true;
	// The records are the game thread's; editor and asset work happens there.
	if (bDecidingReview || !IsInGameThread() || !IsProjectPackage(Package))
	{
		return;
	}
	const FString Name = Package->GetName();
	FString Digest;
	for (TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		// Only the run's own tool calls are its changes; another source's are the user's.
		FDiffSession& Session = Entry.Value;
		if (!Session.bRunOpen || !Entry.Key.Equals(RunToolCallOf, ESearchCase::IgnoreCase) || Session.TouchedPackages.Contains(Name))
		{
			continue;
		}
		// A Blueprint the record reviews is told apart by its graph's records and its digests: its
		// whole text (the reviewed graph's too) is not taken at the run's first edit.
		const bool bReviewed = SorvanixReviewGraph::PartsOf(Session).ContainsByPredicate([Package](const FAdditionalBlueprintDiff* Part)
		{
			return Part->WatchedGraph.IsValid() && Part->WatchedGraph->GetPackage() == Package;
		});
		if (!bReviewed && Digest.IsEmpty() && bBeforeChange && FPackageName::DoesPackageExist(Name))
		{
			Digest = SorvanixReviewGraph::DigestOfPackage(*Package);
		}
		Session.TouchedPackages.Add(Name, bReviewed ? FString() : Digest);
		// Kept at once: a crash later in the run still names this change.
		AppendTouchedPackageRecord(Session, Name, bReviewed ? FString() : Digest);
	}
}

TSet<FString> FSorvanixModule::TouchedOutsideOf(const FDiffSession& Session) const
{
	TSet<FString> Outside = Session.TouchedOutside;
	for (const TPair<FString, int64>& Touch : ReviewTouches)
	{
		if (Touch.Value >= Session.ArmedAt)
		{
			Outside.Add(Touch.Key);
		}
	}
	return Outside;
}

TArray<FString> FSorvanixModule::DescribeUncovered(const FDiffSession& Session) const
{
	// What the runs touched is theirs; what anyone touched since the review began and the runs did not is another source's.
	const FWhoseTouches Touches{Session.TouchedByRun, TouchedOutsideOf(Session)};
	TArray<FString> Uncovered;
	TSet<FString> Reviewed;
	TArray<const FAdditionalBlueprintDiff*> Parts = {&Session};
	for (const TPair<FString, FAdditionalBlueprintDiff>& Entry : Session.AdditionalBlueprints)
	{
		Parts.Add(&Entry.Value);
	}
	for (const FAdditionalBlueprintDiff* Part : Parts)
	{
		UBlueprint* Blueprint = nullptr;
		const UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Part->Blueprint, Part->Graph, Blueprint);
		if (Graph == nullptr && !Part->Blueprint.IsEmpty())
		{
			// A graph the run removed from a Blueprint that is still there: its lead names it.
			Blueprint = SorvanixUtils::FindBlueprint(Part->Blueprint);
		}
		const FString Given = PackageNamed(Part->Blueprint);
		if (Blueprint == nullptr && Part->bHasBaseline)
		{
			// The run renamed or moved (its old name leads nowhere) or deleted a Blueprint it was reviewed on:
			// nothing brings it back, and the page names the asset.
			const FString Gone = Given.IsEmpty() ? Part->Blueprint : Given;
			const FString MovedTo = FindMovedBlueprint(Session.TouchedPackages, *Part);
			Uncovered.AddUnique(MovedTo.IsEmpty() ? FString::Printf(TEXT("Blueprint %s (deleted)"), *Gone) : FString::Printf(TEXT("Blueprint %s, renamed or moved to %s"), *Gone, *MovedTo));
			Reviewed.Add(Gone);
			if (!MovedTo.IsEmpty())
			{
				Reviewed.Add(MovedTo);
			}
		}
		if (Blueprint == nullptr || Part->MemberDigests.IsEmpty())
		{
			continue;
		}
		const FString Name = Blueprint->GetPackage()->GetName();
		Reviewed.Add(Name);
		if (!Given.IsEmpty() && !Given.Equals(Name, ESearchCase::CaseSensitive))
		{
			// Found where the run renamed or moved it (its old name leads there): the asset is named, not its graphs.
			Uncovered.Add(FString::Printf(TEXT("Blueprint %s, renamed or moved to %s"), *Given, *Name));
			Reviewed.Add(Given);
		}
		DescribeOtherGraphs(Touches, *Blueprint, Graph, ReviewedGraphPaths(Session, *Blueprint), *Part, Name, Uncovered);
		DescribeMembers(Touches, *Blueprint, *Part, Name, Uncovered);
	}
	for (const TPair<FString, FString>& Touched : Session.TouchedPackages)
	{
		if (Reviewed.Contains(Touched.Key))
		{
			continue;
		}
		UPackage* Package = FindPackage(nullptr, *Touched.Key);
		if (Package == nullptr && FPackageName::DoesPackageExist(Touched.Key))
		{
			Package = LoadPackage(nullptr, *Touched.Key, LOAD_None);
		}
		if (Package == nullptr)
		{
			Uncovered.Add(FString::Printf(TEXT("%s (deleted)"), *Touched.Key));
		}
		else if (Touched.Value.IsEmpty() || !SorvanixReviewGraph::DigestOfPackage(*Package).Equals(Touched.Value, ESearchCase::CaseSensitive))
		{
			Uncovered.Add(FString::Printf(TEXT("%s %s"), *SorvanixReviewGraph::DescribeAssetKind(*Package), *Touched.Key));
		}
	}
	return Uncovered;
}
