#pragma once

#include "CoreMinimal.h"
#include "GraphEditing/SorvanixDiffSession.h"
#include "Templates/Function.h"

class UBlueprint;
class UEdGraph;
class UPackage;
class UEdGraphNode;
class UEdGraphPin;

/** Graph work shared by the change review: look-ups by name, links between baseline nodes, the review marker. */
namespace SorvanixReviewGraph
{
	/** The record's reviewed graphs: the primary Blueprint's first, then each additional Blueprint's. */
	TArray<FAdditionalBlueprintDiff*> PartsOf(FDiffSession& Session);
	TArray<const FAdditionalBlueprintDiff*> PartsOf(const FDiffSession& Session);

	/**
	 * Where the quoted string that opens at Open ends: the index of its closing quote (the text's
	 * length when it has none). Property text escapes a quote or a backslash in a string with a
	 * backslash, so an escaped character never ends it.
	 */
	int32 QuotedEnd(const FString& Text, int32 Open);

	/** The comment the review writes into added event, tunnel and composite nodes. */
	extern const TCHAR* const ReviewMarker;

	/**
	 * Two Blueprint texts name the same Blueprint when they are equal ignoring letter case, or when
	 * both resolve to the same object: "BP_Hero" and its full path reach one record.
	 */
	bool IsSameBlueprint(const FString& A, const FString& B);

	/** Whether a part of the record reviews a graph of that Blueprint (by the Blueprint its text finds). */
	bool ReviewsBlueprint(const FDiffSession& Session, const UBlueprint& Blueprint);

	/** The package name of the Blueprint a text names, as the page shows it; the text itself when it names none. */
	FString PackageNameOf(const FString& BlueprintPath);

	/** The node's name, GUID and input pins that hold a default of any form (no clipboard text). */
	FNodeSnapshot SnapshotNode(const UEdGraphNode& Node);

	/** The node as a baseline records it: SnapshotNode with its clipboard text, links included. */
	FNodeSnapshot RecordNode(const UEdGraphNode& Node);

	/** Takes the graph's node list into the part's baseline, before the first change to the graph. */
	void RecordGraphNodes(FAdditionalBlueprintDiff& Part, const UEdGraph& Graph);

	/**
	 * Adds a node's record to the part's baseline with its links to other nodes of the node list;
	 * OutLinks gets those links. A node recorded already is left as it was.
	 */
	void AddNodeRecord(FAdditionalBlueprintDiff& Part, FNodeSnapshot&& Record, const UEdGraphNode* Node, TArray<FLinkSnapshot>& OutLinks);

	/** Rejected nodes, defaults, links, deletions, node settings and members are brought back alike: any of them is something to reapply. */
	bool HoldsSomethingToReapply(const FAdditionalBlueprintDiff& Part);

	/** Rebuilds the part's look-ups (node list, recorded nodes) from its lists. */
	void ReindexBaseline(FAdditionalBlueprintDiff& Part);

	/** A node of the graph before the run: in the node list, or any node while the graph is untouched. */
	bool IsBaselineNode(const FAdditionalBlueprintDiff& Part, const FGuid& Guid);

	/**
	 * Another source than the run changed the graph or Node during the run: noted, and a node the run
	 * had changed is kept as the run left it, to tell the other source's edits from the run's.
	 */
	void NoteOutsideChange(FAdditionalBlueprintDiff& Part, const UEdGraphNode* Node);

	/**
	 * Folds what other sources changed since the run's last call into the baseline, as the user's:
	 * nodes added join the node list, nodes deleted leave it, values and links set on the run's nodes
	 * join their records, and a value set over the run's own is kept in RunValues. True when the
	 * baseline changed.
	 */
	bool FoldOutsideChanges(FAdditionalBlueprintDiff& Part, const UEdGraph& Graph);

	/** After a run's call that changed the graph: the nodes it added and deleted are the run's. */
	void NoteCallsNodes(FAdditionalBlueprintDiff& Part, const UEdGraph& Graph);

	/**
	 * The lines of a node's record besides its pins, its GUID and its Begin and End lines, by their
	 * keys ("FunctionReference", "EnabledState", "NodePosX"...), from the node's clipboard text.
	 */
	TMap<FString, FString> ReadNodeProperties(const FString& NodeText);

	/** The node's clipboard text, links included, with every number exact. */
	FString ExportNode(const UEdGraphNode& Node);

	/** The nodes' clipboard text as ExportNode writes it. */
	void ExportNodes(const TSet<UObject*>& Nodes, FString& OutText);

	/** The node's clipboard text with the line Key set to Value (taken out when Value is empty). */
	FString WithNodeProperty(const FString& NodeText, const FString& Key, const FString& Value);

	/** The changes between two sets of lines of the node's record: Old from Before, New from After. */
	void CompareNodeProperties(const UEdGraphNode& Node, const TMap<FString, FString>& Before, const TMap<FString, FString>& After, TArray<FPropertyModification>& OutChanges);

	/**
	 * Sets one line of the node's record (Value empty: the class's default) and rebuilds the node's
	 * pins when the line decides them (bOutRebuilt); false with the reason when the value does not take.
	 */
	bool SetNodeProperty(UEdGraphNode& Node, const FString& Key, const FString& Value, FString& OutReason, bool& bOutRebuilt);

	/** A change of the user-defined pins of a function's, macro's or event's signature node. */
	bool IsSignatureChange(const FPropertyModification& Change);

	/**
	 * After signatures were given back: each node of the Blueprint holding orphaned pins is rebuilt,
	 * and each orphan gives its id, value and links to the live pin of its name again.
	 */
	void ReclaimPinsAfterSignatures(UBlueprint& Blueprint);

	/** The node as the page names it: its title, and its object name when the title is not its own. */
	FString NodeTitle(const UEdGraphNode& Node);

	/** The recorded default of that form of the record's pin, the pin added to the record when it kept none. */
	FString& RecordedPinValue(FNodeSnapshot& Record, const FString& PinName, EPinDefaultForm Form);

	/** Drops the part's baseline: nothing of the graph is held or watched any more. */
	void ReleaseBaseline(FAdditionalBlueprintDiff& Part);

	/** Every link of the node, each from its output end to its input end. */
	void CollectLinksOf(const UEdGraphNode& Node, TArray<FLinkSnapshot>& OutLinks);

	/** The node blocks of a clipboard text whose node GUID (32 upper-case digits) is not in Guids; empty when none is left. */
	FString WithoutNodeBlocks(const FString& T3D, const TSet<FString>& Guids);

	/** The clipboard text with the line Key of the node block of that GUID set to Value (taken out when Value is empty). */
	FString WithNodeBlockProperty(const FString& T3D, const FGuid& NodeGuid, const FString& Key, const FString& Value);

	/** The GUIDs of the graph's nodes, as WithoutNodeBlocks takes them. */
	TSet<FString> NodeGuidTexts(const UEdGraph& Graph);

	/** The review's graph of a Blueprint text and graph name; null (and OutBlueprint null) when either is missing. */
	UEdGraph* FindGraph(const FString& BlueprintPath, const FString& GraphName, UBlueprint*& OutBlueprint);

	/** The Blueprint's graph by its path inside the Blueprint (GraphPathIn), else as the tools address graphs. */
	UEdGraph* FindGraphIn(UBlueprint& Blueprint, const FString& GraphName);

	/** The graph's path inside its Blueprint: "EventGraph", or a nested graph's path through its outers. */
	FString GraphPathIn(const UBlueprint& Blueprint, const UEdGraph& Graph);

	/**
	 * The graph a Blueprint's review is led by: GraphName when the Blueprint has it (or is not found),
	 * else its animation graph or first event graph, else its first graph of any kind.
	 */
	FString LeadGraphName(const FString& BlueprintPath, const FString& GraphName);

	/**
	 * A review covers every graph of each Blueprint it covers: the lead graph's part is keyed by the
	 * Blueprint, each other graph's part by the Blueprint and its path joined by this separator.
	 */
	extern const TCHAR* const SiblingSeparator;
	FString SiblingKey(const FString& BlueprintPath, const FString& GraphPath);
	bool IsSiblingKey(const FString& Key);

	/** The paths of every graph of the Blueprint but its lead graph (none when either is not found). */
	TArray<FString> OtherGraphPaths(const FString& BlueprintPath, const FString& LeadGraph);

	/**
	 * Arms the record's graph: found by name and watched from now on, nothing of it copied (the run's
	 * first change to each node records it); with the digests of the Blueprint's other graphs and
	 * members when it leads the Blueprint's review. A graph that is found is a baseline, also empty.
	 */
	void ArmGraph(FAdditionalBlueprintDiff& Record, bool bWithDigests);


	/** A link's identity: both node and pin names, letter case ignored as object and pin names are. */
	FString LinkKey(const FLinkSnapshot& Link);

	/** The first pin named Pin (letter case ignored) of the first node named Node; null when either is missing. */
	UEdGraphPin* FindPin(const UEdGraph& Graph, const FString& Node, const FString& Pin);

	/**
	 * Makes or breaks the link, a new one through the graph's schema, as the user would draw it: the
	 * links a pin that takes one link gives up for it go to OutReplaced. False (OutRefusal says why)
	 * when a pin is missing or the schema refuses the link. The nodes are recorded for undo.
	 */
	bool SetLink(const UEdGraph& Graph, const FLinkSnapshot& Link, bool bLinked, TArray<FLinkSnapshot>& OutReplaced, FString& OutRefusal);

	/** The pin's default of that form as text: the value, the object's path text or the text's clipboard form; empty when unset. */
	FString ReadPinDefault(const UEdGraphPin& Pin, EPinDefaultForm Form);

	/** Sets the pin's default of that form from the text ReadPinDefault gives; empty clears it. */
	void WritePinDefault(UEdGraphPin& Pin, EPinDefaultForm Form, const FString& Text);

	/** Sets each change's old (bToOld) or new default; returns how many named a node or pin that is gone. */
	int32 SetPinDefaults(const UEdGraph& Graph, const TArray<FPinModification>& Changes, bool bToOld);

	/** Whether the graph is as a decision's step says it leaves it: the nodes it brought in there, those it took out gone, the changed pins at their values. */
	bool GraphAgreesWithStep(const UEdGraph& Graph, const FAdditionalBlueprintDiff& Part);

	/** From now on no package save writes the marker (armed at start-up, for the process). */
	void KeepMarkersOutOfSavedFiles();

	/** The engine's clipboard text of the nodes without the marker: every export or copy the module makes. */
	void ExportNodesToText(const TSet<UObject*>& Nodes, FString& OutText);

	/** The engine's paste of the text into the graph; a pasted node carries no marker. */
	void ImportNodesFromText(UEdGraph* Graph, const FString& Text, TSet<UEdGraphNode*>& OutImported);

	/** Writes the marker into an added node that has no comment of its own, and shows its bubble. */
	void MarkAddedNode(UEdGraphNode& Node);

	/** Clears the comment of every node of the graph whose comment is the marker; other comments stay. */
	void ClearMarkers(UEdGraph& Graph);

	/** Digests of the text of every graph of the Blueprint but Reviewed (the Blueprint's own name and place left out), by their paths inside the Blueprint. */
	TMap<FString, FString> DigestOtherGraphs(const UBlueprint& Blueprint, const UEdGraph* Reviewed);

	/**
	 * Digests of each member of the Blueprint besides its graphs (its own name and place left out), by
	 * the names the page gives them: "variable Health", "component Root", "widget Button_1",
	 * "timeline Timeline_Template", "setting ParentClass", "class default MaxSpeed".
	 */
	TMap<FString, FString> DigestsOfMembers(const UBlueprint& Blueprint);

	/** What a session notes of a graph (its path in the Blueprint) or of the members (empty path) of the Blueprint of a package, when something modifies it. */
	FString TouchKey(const FString& PackageName, const FString& GraphPath);

	/** What a session notes of one member of the Blueprint of a package (by the name DigestsOfMembers gives it), when a change to it is known to be whose. */
	FString MemberTouchKey(const FString& PackageName, const FString& Member);

	/**
	 * The members a review restores, each by the name the page gives it: every variable ("variable
	 * Health", its whole entry: type with its container, default, flags, category, metadata) and every
	 * function and macro graph ("function ApplyDamage", "macro Clamp", the graph's whole text).
	 */
	TMap<FString, FString> RestorableMemberTexts(const UBlueprint& Blueprint);

	/**
	 * What the run changed of those members: a variable whose entry differs, a graph added or removed
	 * (a graph's nodes are its own part's to compare).
	 */
	TArray<FMemberChange> CompareMembers(const TMap<FString, FString>& Before, const TMap<FString, FString>& After);

	/**
	 * Adds one call's member changes to the part's list: a change that goes on from where the same
	 * member's last one left it joins that one (dropped when the two end where they began), one the
	 * list holds already is not added twice.
	 */
	void AddMemberChanges(FAdditionalBlueprintDiff& Part, const TArray<FMemberChange>& Changes);

	/**
	 * A variable's entry (Current) with each setting that From and To differ in set to To; OutKept
	 * gets those Current holds otherwise than From (another source's), unless HandOver takes the
	 * setting (its name, its value in From and in To; null: absent) for another review. False when one
	 * is kept, or when none is to set.
	 */
	bool MergeVariableSettings(const FString& From, const FString& To, const FString& Current, FString& OutMerged, TArray<FString>& OutKept,
		TFunctionRef<bool(const FString& Setting, const FString* Was, const FString* Becomes)> HandOver);

	/** The settings From and To differ in, each with its value in both (null: absent). */
	void ForEachChangedSetting(const FString& From, const FString& To, TFunctionRef<void(const FString& Setting, const FString* Was, const FString* Becomes)> Visit);

	/** Whether the variable entry holds the setting at that value (null: does not hold it). */
	bool HoldsSetting(const FString& Entry, const FString& Setting, const FString* Value);

	/** The variable entry with the setting at that value (null: taken out). */
	FString WithSetting(const FString& Entry, const FString& Setting, const FString* Value);

	/**
	 * A signature's user pins (From, To and Current as ReadNodeProperties gives them) made as From to
	 * To made them, pin by pin: a pin From added goes, one it removed comes back in its place, one it
	 * changed takes To's record; a pin Current holds otherwise than From (another source's) stays, and
	 * its name goes to OutKept. Pins only Current has stay. False when nothing is to set.
	 */
	bool MergeUserPins(const FString& From, const FString& To, const FString& Current, FString& OutMerged, TArray<FString>& OutKept);

	/**
	 * The nodes that use a Blueprint's members, by member: in its own graphs, and in the Blueprints
	 * that may refer to it (its children and callers the editor holds, and those the asset registry
	 * names as its referencers, loaded for the look). Read once for a decision's members: a thousand
	 * members cost a read of the graphs, not a thousand.
	 */
	class FMemberUsers
	{
	public:
		explicit FMemberUsers(const UBlueprint& Blueprint);
		/**
		 * The nodes that use the member (by its key, "variable Health"), as the notice names them: a
		 * function's or macro's own graph aside, and graphs taken out since the read.
		 */
		TArray<FString> Of(const FString& Key) const;

	private:
		struct FUse
		{
			const UEdGraph* Graph = nullptr;
			bool bInside = false;
			FString Described;
		};
		void Read(const UBlueprint& In, const UBlueprint& Owner);
		TMap<FString, TArray<FUse>> Uses;
	};

	/** The graph is one of the Blueprint's functions or macros (a member a review restores). */
	bool IsMemberGraph(const UBlueprint& Blueprint, const UEdGraph& Graph);

	/** The nodes of a function or macro graph that its text (the graph as a run left it) does not hold: another source's, by name. */
	TArray<FString> NodesAddedToMemberGraph(const UBlueprint& Blueprint, const FString& Key, const FString& Text);

	/** The member is as Text says (empty: not there); a graph by being there, its nodes being its part's. */
	bool IsSameMember(const FString& Key, const FString* Current, const FString& Text);

	/** The change of that member (by its key) in the list; null when there is none. */
	const FMemberChange* FindMemberChange(const TArray<FMemberChange>& Changes, const FString& Key);

	/**
	 * Sets members of one Blueprint as a decision does, many in a row: its variable list is read once
	 * and written back once (Apply), so a decision costs its members, not its members times the list.
	 */
	class FMemberEditor
	{
	public:
		explicit FMemberEditor(UBlueprint& InBlueprint) : Blueprint(InBlueprint) {}

		/**
		 * Sets member Key to Text as RestorableMemberTexts gives it (empty: takes it out; a variable
		 * that is not there goes to Index of the list): a graph at once, a variable at Apply. False with
		 * the reason when it does not take.
		 */
		bool Set(const FString& Key, const FString& Text, int32 Index, FString& OutReason);

		/** Writes the variable list back; the keys of the variables it could not take, each with why. */
		TArray<TPair<FString, FString>> Apply();

	private:
		UBlueprint& Blueprint;
		bool bRead = false;
		TArray<FString> Entries;
		/** The entries' names in lower case, one for one. */
		TArray<FString> Names;
		/** The variables set since the last Apply: each change as Set was given it. */
		struct FSet
		{
			FString Key;
			FString Text;
			int32 Index = INDEX_NONE;
		};
		TArray<FSet> Changed;
	};

	/** A variable's class default as its text; empty when the class does not hold the variable. */
	FString VariableDefaultText(const UBlueprint& Blueprint, const FString& Name);

	/**
	 * The user's work on a member the run added (Change adds it) that goes with it, in the notice's
	 * words: a parameter given to its function or macro, a value set on one of its nodes, a default
	 * given to its variable (against the one the run left, Change.AfterDefault, or else the entry's).
	 */
	TArray<FString> UsersWorkOnAddedMember(const UBlueprint& Blueprint, const FMemberChange& Change);

	/** A digest of everything the package holds (its assets with their inner objects). */
	FString DigestOfPackage(const UPackage& Package);

	/** The kind of the package's asset as the page names it: "Blueprint", "material", "Widget Blueprint"... */
	FString DescribeAssetKind(const UPackage& Package);
}
