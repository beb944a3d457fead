#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "Containers/Map.h"
#include "Math/IntPoint.h"
#include "Misc/Guid.h"
#include "Misc/Optional.h"
#include "UObject/WeakObjectPtr.h"

class UEdGraph;
enum class ESorvanixReviewDecision : uint8;

/** The three defaults a pin carries; a change to any of them is a change the review shows. */
enum class EPinDefaultForm : uint8
{
	Value,
	Object,
	Text,
};

/**
 * One kept input pin of a baseline node: a pin with a default of any form. The object and text
 * defaults are kept in their clipboard text forms (empty when unset), so they compare exactly.
 */
struct FPinSnapshot
{
	FString PinName;
	FString DefaultValue;
	FString DefaultObject;
	FString DefaultText;
};

/** One node of a baseline: as it was before the run's first change to it. */
struct FNodeSnapshot
{
	FString NodeName;
	FGuid NodeGuid;
	TArray<FPinSnapshot> Pins;
	/**
	 * The node's clipboard text before the run changed it, links included: what brings it back if
	 * the run deletes it. Kept as UTF-8, half the editor's form.
	 */
	void SetExportText(const FString& Text)
	{
		ExportTextUtf8.Reset();
		StringConv::Utf16ToUtf8(*Text, Text.Len(), ExportTextUtf8);
		ExportTextUtf8.Shrink();
	}
	FString GetExportText() const { return FString(ExportTextUtf8.Num(), ExportTextUtf8.GetData()); }
	bool HasExportText() const { return ExportTextUtf8.Num() > 0; }
	TArray<ANSICHAR> ExportTextUtf8;
};

/** One input-pin default that changed since the baseline; Old and New are texts of the changed form. */
struct FPinModification
{
	FString Node;
	FString Pin;
	FString Old;
	FString New;
	EPinDefaultForm Form = EPinDefaultForm::Value;
};

/**
 * One line of a node's record besides its pins that changed since the baseline: its function or
 * member reference, enabled state, comment, event name, position... Old and New are the line's values
 * (empty where the line is absent: the class's default). Title names the node as the page shows it.
 */
struct FPropertyModification
{
	FString Node;
	FString Title;
	FString Key;
	FString Old;
	FString New;
};

/** One link of a baseline between two of its nodes, from an output pin to an input pin. */
struct FLinkSnapshot
{
	FString FromNode;
	FString FromPin;
	FString ToNode;
	FString ToPin;
	/** The GUIDs of both nodes; not saved, known only while the baseline is. */
	FGuid FromGuid;
	FGuid ToGuid;
};

/** A node the run had changed as it stood before another source's edit reached it during the run. */
struct FRunStateOfNode
{
	FNodeSnapshot Node;
	TArray<FLinkSnapshot> Links;
};

/** A link between two baseline nodes that the run made (bAdded) or broke. */
struct FLinkModification : public FLinkSnapshot
{
	bool bAdded = false;
};

/**
 * A member of a reviewed Blueprint the run added, removed or changed, by the name the page gives it
 * ("variable Health", "function ApplyDamage", "macro Clamp"), as its text before and after the run
 * (empty where it was not there), with a variable's place in the list before and after: what a
 * reject sets back and a reapply sets again.
 */
struct FMemberChange
{
	FString Key;
	FString Before;
	FString After;
	int32 BeforeIndex = INDEX_NONE;
	int32 AfterIndex = INDEX_NONE;
	/**
	 * A variable's class default as the run left it (its text), where the class held the variable
	 * when the run's review was computed; empty where it did not: the entry's default is the run's then.
	 */
	FString AfterDefault;
};

/**
 * One reviewed graph of a record: its baseline and what the run changed there. A record reviews
 * every graph of each Blueprint it covers (event, function, macro, animation, state machine and
 * nested graphs): the primary Blueprint's lead graph, each further Blueprint's (an @-reference), and
 * each of their other graphs are compared, rejected and reapplied alike.
 */
struct FAdditionalBlueprintDiff
{
	FString Blueprint;
	FString Graph;
	/**
	 * The baseline is what the run touches, taken when it touches it (as an undo transaction records
	 * an object at its first Modify): the graph's node list before the first change to anything in
	 * it, and each node of that list as it was before the run's first change to that node. Arming
	 * records nothing; an untouched node is as it was at arming.
	 */
	TArray<FNodeSnapshot> Baseline;
	TArray<FString> AddedNodeNames;
	TArray<FGuid> AddedNodeGuids;
	TArray<FGuid> ModifiedNodeGuids;
	TArray<FPinModification> PinModifications;
	/** Every other line of the changed nodes' records that changed: what a reject gives back and a reapply sets again. */
	TArray<FPropertyModification> PropertyModifications;
	FString AddedNodesT3D;
	/** The links of each recorded node to other nodes of the node list, as they were when it was recorded (a link seen from both ends twice). */
	TArray<FLinkSnapshot> BaselineLinks;
	/** A baseline was taken: the graph was found, also when it had no node (a new Blueprint's). */
	bool bHasBaseline = false;
	/** The graph's node list was recorded: something in the graph was changed since arming. */
	bool bGraphRecorded = false;
	/** The GUIDs of the graph's nodes, in list order, before the first change to the graph. */
	TArray<FGuid> GraphNodeGuids;
	/** Look-ups of the two lists above; not saved, rebuilt with them. */
	TSet<FGuid> GraphNodeSet;
	TSet<FGuid> RecordedGuids;
	/** The graph being watched for the run's first changes; not saved, found again by name. */
	TWeakObjectPtr<UEdGraph> WatchedGraph;
	/**
	 * While the run is open (not saved): the nodes its own tool calls added and deleted, whether its
	 * current call changed the graph, whether another source did since its last call, and the nodes
	 * the run had changed that another source then edited, as the run had left them.
	 */
	TSet<FGuid> RunAddedGuids;
	TSet<FGuid> RunDeletedGuids;
	bool bChangedInCall = false;
	bool bChangedOutside = false;
	TMap<FGuid, FRunStateOfNode> EditedOutside;
	/**
	 * Values of the run's nodes that another source set over the run's own during the run: the run's
	 * value is what the review compares (New), so a reject finds the other value, keeps and names it.
	 */
	TArray<FPinModification> RunValues;
	TArray<FPropertyModification> RunProperties;
	/**
	 * Values an earlier review's reject set on nodes this run deleted: a reject of this run brings the
	 * nodes back with them, so rejecting both ends before the earlier run.
	 */
	TArray<FPinModification> CarriedValues;
	/** Links between baseline nodes that the run made or broke; kept, like the pin changes, for reapply. */
	TArray<FLinkModification> LinkModifications;
	/**
	 * Baseline nodes the run deleted: their object names, GUIDs, places in the graph's node list and
	 * their clipboard text at the baseline with their links. A reject puts them back, a reapply
	 * deletes them again; kept after a reject, as the pin changes are.
	 */
	TArray<FString> DeletedNodeNames;
	TArray<FGuid> DeletedNodeGuids;
	TArray<int32> DeletedNodeIndices;
	FString DeletedNodesT3D;
	/**
	 * The added nodes' defaults, and every link of an added node, as the run left them: what a reject
	 * tells apart from the user's later work on those nodes, which goes with them and is named.
	 */
	TArray<FNodeSnapshot> AddedNodeSnapshots;
	TArray<FLinkSnapshot> AddedNodeLinks;
	/**
	 * Digests of the Blueprint's other graphs (by name) and of each of its other members (variables,
	 * components, widgets, class settings and defaults, by the names the page gives them) at the
	 * baseline: what tells which of them the run changed, which the review does not restore and names.
	 */
	TMap<FString, FString> OtherGraphDigests;
	TMap<FString, FString> MemberDigests;
	/**
	 * The changes the runs' own calls made to the members a review restores (see
	 * SorvanixReviewGraph::RestorableMemberTexts), in the order they made them, each call's as its
	 * members stood before and after it: a reject takes them back latest first, each only where the
	 * Blueprint still holds what the run left, so the user's member edits stay. Kept, like the node
	 * changes, after a reject for a reapply.
	 */
	TArray<FMemberChange> MemberChanges;
	/** This part leads its Blueprint's review: the runs' member changes are its own. */
	bool bLeadsBlueprint = false;
	/**
	 * While a run's call changes the Blueprint's members (not saved; in the run's journal): their texts
	 * before the call's first change to them, compared when the call ends.
	 */
	TMap<FString, FString> MembersBeforeCall;
	bool bMembersCallOpen = false;
	/**
	 * Journals of earlier versions: the restorable members' whole texts at arming (bMembersRecorded),
	 * compared whole with the Blueprint when the run is reviewed.
	 */
	TMap<FString, FString> MemberTexts;
	bool bMembersRecorded = false;
	/** While a reject or reapply saves this Blueprint: what its graph holds once the decision is saved. */
	TArray<FGuid> StepPresent;
	TArray<FGuid> StepAbsent;
	TArray<FPinModification> StepPins;
};

/**
 * A graph of a review kept on disk, and when the review watches it (Graph), what tells without reading
 * the record back whether another source's change to it is one its journal does not hold yet (the
 * graph's first, or the first to a node the runs changed).
 */
struct FWatchedGraphIndex
{
	TWeakObjectPtr<UEdGraph> Graph;
	/** The part's Blueprint and graph, as its journal's records name them. */
	FString Blueprint;
	FString GraphName;
	bool bChangedOutside = false;
	/** The nodes the runs changed (recorded in the baseline) that no other source has edited yet. */
	TSet<FGuid> RecordedNotEdited;
};

/**
 * What memory keeps of a review that waits for the user's decision while its record is on disk (its
 * file beside the state file, which names it, and its journal): the graphs it watches. The record's
 * flags, Blueprint, time and files stay in the record itself; everything else is read back when needed.
 */
struct FReviewIndex
{
	TArray<FWatchedGraphIndex> Graphs;
	/** The files of long change lists the record names: kept while the record is. */
	TArray<FString> ChangeFiles;
	/** What the review covers as History names it ("2 node(s) in BP_DemoDoor"). */
	FString Coverage;
	/** A rejected review holds something a reapply brings back. */
	bool bHoldsSomethingToReapply = false;
};

/**
 * The review record of one chat session: the primary Blueprint's graph before the run and what the
 * run added or changed there (the fields it shares with an additional Blueprint), the review's
 * state, the further Blueprints, what else the run changed, and the nodes it placed away from
 * everything (parked) until their first wire.
 */
struct FDiffSession : public FAdditionalBlueprintDiff
{
	bool bHasPendingDiff = false;
	bool bCanReapply = false;
	/**
	 * The run is under way: its baseline is in the state file, and a start-up that finds it so (the
	 * editor stopped or crashed during the run) computes the run's difference then.
	 */
	bool bRunOpen = false;
	/** When the baseline was taken (UTC ticks): reviews of one graph are undone latest first. */
	int64 ArmedAt = 0;
	/**
	 * The further graphs: each further Blueprint's lead graph under the Blueprint's path, and every
	 * other graph of a reviewed Blueprint under the path and the graph's (SorvanixReviewGraph::SiblingKey).
	 */
	TMap<FString, FAdditionalBlueprintDiff> AdditionalBlueprints;
	TMap<FGuid, FIntPoint> ParkedNodes;
	/**
	 * Packages the run changed while it was open, each with the digest of its content before its
	 * first change (empty when that is not known), and what of it all the review does not restore,
	 * as the page names it.
	 */
	TMap<FString, FString> TouchedPackages;
	TArray<FString> Uncovered;
	/**
	 * The graphs and members of project Blueprints (SorvanixReviewGraph::TouchKey) that the runs' own
	 * calls modified, and those another source modified while the review was open or undecided: what
	 * tells the notice which changes it names are the user's.
	 */
	TSet<FString> TouchedByRun;
	TSet<FString> TouchedOutside;
	/**
	 * While the run is open: the journal beside the state file to which each record of its baselines
	 * is appended before the change it precedes lands (empty until made, and again once a baseline
	 * changed otherwise, so that it is written afresh). State files of earlier versions name instead
	 * a file of whole baselines with its size in bytes (bBaselineJournal false), still read.
	 */
	FString BaselineFile;
	int64 BaselineBytes = 0;
	bool bBaselineJournal = true;
	/**
	 * Set while a reject or reapply saves its Blueprints, and written to the state file before those
	 * saves: the record before the decision (each graph's Step lists say what its graph holds once the
	 * decision is saved). Start-up keeps this record when every saved graph agrees with that, else the
	 * one before; a decision is made so that repeating it on a graph it already reached changes nothing.
	 */
	TSharedPtr<FDiffSession> StepBefore;
	/**
	 * The decision whose step this is ("reject", "reapply"); empty on a record that only takes over
	 * another's reject. A start-up that finds it saved in some of its Blueprints and not in others makes it in those too.
	 */
	FString StepDecision;
	/** Why the run's changes cannot be reviewed (its baseline was lost), told on its conversation's pages until its next run. */
	FString Unreviewable;
	/**
	 * Why the pending review's run record could not be read whole (and where it is kept): the review
	 * can be decided, a later run is reviewed on its own. Told on its pages until its next run.
	 */
	FString RecordProblem;
	/**
	 * Accept or Reject pressed while a run of the conversation worked: made once that run's changes
	 * joined the review, so no change of the run escapes it. Saved beside the record: a start that
	 * finds the run unfinished makes it once the run's changes have joined the review.
	 */
	TOptional<ESorvanixReviewDecision> WaitingDecision;
	/**
	 * Set while the record is on disk and memory holds its index alone (with the fields above that
	 * say its state, Blueprint, time and journal); FSorvanixModule::FindReview reads it back.
	 */
	TSharedPtr<FReviewIndex> OnDisk;
	bool IsOnDisk() const { return OnDisk.IsValid(); }
};
