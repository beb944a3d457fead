#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"
#include "Math/Color.h"
#include "UObject/ObjectPtr.h"

class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;
class UEdGraphSchema;
class UEdGraphNode_Comment;
class UK2Node_Knot;
enum EEdGraphPinDirection : uint8;

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixLayout, Log, All);

/** Which pins carry a graph's main flow (its spine). */
enum class EGraphLayoutProfile : uint8
{
	/** Exec pins: Blueprint event and function graphs, and graphs without a schema. */
	K2Exec = 0,
	/** Pose pins: animation graphs. */
	AnimPose = 1,
	/** No spine: material-like data graphs (no pulling, no reroute knots). */
	MaterialData = 2,
};

/** The box the layout assumes for a node, in graph units. */
struct FNodeSize
{
	int32 Width = 0;
	int32 Height = 0;
};

/**
 * Left-to-right auto-layout of graphs: full re-layout of the components a node set touches,
 * placement of new nodes beside the nodes they are wired to, reroute knots on long wires and
 * comments around event subtrees. Every step works on node boxes estimated from class, pins and
 * title, never on measured widgets, so the same graph always gives the same result. Static only;
 * runs on the game thread inside the caller's call and transaction.
 */
class FSorvanixLayout
{
public:
	FSorvanixLayout() = delete;

	/** X distance between layers whose nodes fit in it (the least column pitch). */
	static constexpr int32 HorizontalSpacing = 300;
	/** Free space right of a node wider than HorizontalSpacing: its column is that node's width plus this. */
	static constexpr int32 WideColumnGap = 80;
	/** Node spacing inside a layer; clearance below a foreign node when a component is pushed down. */
	static constexpr int32 VerticalSpacing = 80;
	/** Gap right of everything for a cluster without anchor; gap below all obstacles as a last resort. */
	static constexpr int32 SubgraphMargin = 200;
	/** X gap between an anchor and the cluster placed beside it. */
	static constexpr int32 PlacementGapX = 100;
	/** Comment margin left, right and below its members. */
	static constexpr int32 CommentPad = 40;
	/** Comment margin above its members (the title band). */
	static constexpr int32 CommentTitlePad = 60;
	/** The snap grid, also the clearance of the placement search. */
	static constexpr int32 GridSize = 16;
	/** Option flags kept for callers that read them; the layout itself does not. */
	static constexpr bool bUseFourDirBalance = false;
	static constexpr bool bUsePureNodeCorridor = false;

	/** Nodes with where each stood before a layout changed it. */
	using FStartPositions = TArray<TPair<UEdGraphNode*, FIntPoint>>;

	/**
	 * Lays out the connected components that Nodes touches (all non-comment nodes when empty),
	 * puts each back at its old top-left corner, pushes it clear of foreign nodes, optionally
	 * threads long wires through reroute knots, takes each comment box where its nodes went and
	 * adds event comments. OutStarts, when given, receives once each node whose place the layout
	 * may change (the laid-out nodes and the comments that may follow them) with its place before,
	 * so that a caller records what changed without a snapshot of the whole graph; the knots and
	 * comments that reroute and grouping add or remove are not in it.
	 */
	static void FormatNodes(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes, bool bReroute, bool bGroup, FStartPositions* OutStarts = nullptr);

	/**
	 * Positions nodes just added to the graph beside the existing nodes they are wired to without
	 * moving any existing node. A cluster is laid out only when forced or when its nodes really
	 * overlap; the clusters wired to nothing existing keep their places relative to each other
	 * where they do not overlap, and go to OutUnanchored. New comment boxes go where their nodes went.
	 */
	static void PlaceNewNodes(UEdGraph* Graph, const TSet<UEdGraphNode*>& NewNodes, TSet<UEdGraphNode*>* OutUnanchored, bool bForceRelayout);

	/** Draws a tinted comment around each event's downstream subtree that no comment covers yet. */
	static void GroupEventSubtrees(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes);

	static FNodeSize EstimateNodeSize(const UEdGraphNode* Node);
	/**
	 * The least box the editor draws for a node: its title band when it has one, a row per pin it
	 * shows (collapsed advanced pins take none), each at a size the editor never goes below. Nodes
	 * the editor drew apart never overlap at these sizes, so these boxes decide whether new nodes
	 * really overlap and which comment box holds a node; EstimateNodeSize, which errs large, keeps
	 * placed nodes clear of others.
	 */
	static FNodeSize EstimateDrawnSize(const UEdGraphNode* Node);
	/**
	 * The comment boxes of the graph that hold at least one of Nodes and no other node: the
	 * comments that go where those nodes go.
	 */
	static TArray<UEdGraphNode*> CommentsFramingOnly(const UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes);
	static EGraphLayoutProfile SelectProfile(const UEdGraph* Graph);
	static bool ProfileHasSpine(EGraphLayoutProfile Profile);
	static bool IsSpinePin(const UEdGraphPin* Pin, EGraphLayoutProfile Profile);
	static bool IsSpineNode(const UEdGraphNode* Node, EGraphLayoutProfile Profile);
	/** Nearest multiple of GridSize, halves away from zero. */
	static int32 SnapToGrid(int32 Value);
	/**
	 * The Y of a pin's row below its node's top: one row per visible pin of the pin's direction
	 * before it. Hidden pins take no row, so a hidden pin shares the row of the next visible one.
	 */
	static float PinOffsetY(const UEdGraphNode* Node, const UEdGraphPin* Pin);

private:
	friend struct FSorvanixLayoutTestAccess;

	/** A box in graph units; the max edges are exclusive (MaxX = MinX + Width). */
	struct FRect
	{
		int32 MinX = 0;
		int32 MinY = 0;
		int32 MaxX = 0;
		int32 MaxY = 0;

		/** Strict on all four sides: boxes that only touch do not overlap. */
		bool Overlaps(const FRect& Other) const
		{
			return MinX < Other.MaxX && Other.MinX < MaxX && MinY < Other.MaxY && Other.MinY < MaxY;
		}
		FRect Grown(int32 Margin) const { return FRect{MinX - Margin, MinY - Margin, MaxX + Margin, MaxY + Margin}; }
		FRect Shifted(int32 DX, int32 DY) const { return FRect{MinX + DX, MinY + DY, MaxX + DX, MaxY + DY}; }
		/** The smallest box holding both. */
		FRect Union(const FRect& Other) const
		{
			return FRect{FMath::Min(MinX, Other.MinX), FMath::Min(MinY, Other.MinY), FMath::Max(MaxX, Other.MaxX), FMath::Max(MaxY, Other.MaxY)};
		}
	};
	struct FLayoutGraph;
	struct FSolverInputs;
	/**
	 * The boxes of a graph's nodes (comments aside) in a grid of square cells, so that finding the
	 * nodes a box overlaps costs what lies near it, not the whole graph. A node that moved is put
	 * back in its cells with Update. The graph's nodes wait in a flat list with their reach
	 * (NodeReach, which costs no size estimate) and join the cells when a query's box meets that
	 * reach; a node's box is estimated, where it stood when listed, only then. So a layout of a few
	 * nodes sizes and indexes the few nodes around them; once the queries have scanned the list a
	 * few times over (a layout of much of the graph), the rest join at once.
	 */
	struct FOverlapIndex
	{
		FOverlapIndex() = default;
		/** Lists the graph's nodes; OutCommentBoxes, when given, receives its comment boxes in graph order from the same walk. */
		explicit FOverlapIndex(const TArray<TObjectPtr<UEdGraphNode>>& Nodes, TArray<UEdGraphNode_Comment*>* OutCommentBoxes = nullptr);
		/** Indexes a box, which a visit reports with Node (null for a box that stands for no node); Update leaves it where it is. */
		void Add(UEdGraphNode* Node, const FRect& Box);
		/** Puts a node of the graph that moved where its box now is (a node not indexed yet too). */
		void Update(UEdGraphNode* Node);
		/** Calls Visit with each indexed node whose box overlaps Box (strictly), once each. */
		void ForEachOverlapping(const FRect& Box, TFunctionRef<void(UEdGraphNode*, const FRect&)> Visit);

	private:
		static constexpr int32 CellSize = 512;
		/** Visits the cells Box covers; false, visiting none, when they outnumber the nodes. */
		bool ForEachCell(const FRect& Box, TFunctionRef<void(const FIntPoint&)> Visit) const;
		void Insert(int32 Entry);
		void Remove(int32 Entry);

		/** The entry's box, estimated at the corner of its reach the first time it is asked for. */
		const FRect& BoxOf(int32 Entry);
		/** Indexes the waiting nodes whose reach meets Box (all of them once the scans are spent). */
		void AdmitNear(const FRect& Box);
		void Admit(UEdGraphNode* Node, const FRect& Reach);

		struct FWaiting
		{
			UEdGraphNode* Node;
			FRect Reach;
		};
		TArray<FWaiting> Waiting;
		/** How many waiting nodes the queries may still test before the rest are indexed at once. */
		int64 ScanBudget = 0;

		TArray<UEdGraphNode*> Entries;
		/** What each entry's cells were found by: its box, or its reach until it moves. */
		TArray<FRect> Rects;
		/** Each entry's box, once bSized. */
		TArray<FRect> Boxes;
		TArray<bool> bSized;
		TMap<UEdGraphNode*, int32> EntryOf;
		TMap<FIntPoint, TArray<int32>> Cells;
		/** Entries too large for the cells, tested by every query. */
		TArray<int32> Large;
		/** The query that last visited each entry. */
		TArray<uint32> Seen;
		uint32 Stamp = 0;
	};
	struct FKnotObstacles;
	struct FFixedBoxIndex;
	struct FPlacement;
	struct FAnchor;
	/** A comment box with the nodes whose centres it held before anything moved, and where each stood. */
	struct FCommentFrame
	{
		UEdGraphNode_Comment* Comment = nullptr;
		TArray<UEdGraphNode*> Members;
		TArray<FIntPoint> Starts;
	};
	using FCommentMembers = TArray<FCommentFrame>;

	static int32 CountVisiblePins(const UEdGraphNode* Node, EEdGraphPinDirection Direction);
	static FRect NodeRect(const UEdGraphNode* Node);
	/** EstimateDrawnSize of a node that is neither a comment nor a knot, uncached. */
	static FNodeSize DrawnSizeOf(const UEdGraphNode* Node);
	/** The node's box at its drawn size (EstimateDrawnSize). */
	static FRect DrawnRect(const UEdGraphNode* Node);
	/** Whether the drawn boxes of two of the nodes overlap; knots, which sit on wires, never count. */
	static bool AnyDrawnOverlap(const TArray<UEdGraphNode*>& Nodes);
	/** A box NodeRect never leaves, read from the node's place and pin count without estimating its size. */
	static FRect NodeReach(const UEdGraphNode* Node);
	/** NodeReach of a node known not to be a comment. */
	static FRect NonCommentReach(const UEdGraphNode* Node);
	/** A comment's box for membership tests and as an obstacle: stored size with a 100 x 40 floor. */
	static FRect CommentRect(const UEdGraphNode* Comment);
	/** Whether the node's centre (drawn size, integer halves) lies in the comment's box, edges included. */
	static bool IsCentreInComment(const UEdGraphNode* Node, const UEdGraphNode* Comment);
	/** The union of the nodes' estimated boxes at their current positions; false when there is no node. */
	static bool NodesBounds(const TArray<UEdGraphNode*>& Nodes, FRect& OutBounds);
	static bool IsCommentNode(const UEdGraphNode* Node);
	static bool HasExecPins(const UEdGraphNode* Node);
	static TArray<UEdGraphNode*> SortNodesByName(const TSet<UEdGraphNode*>& Nodes);
	static EGraphLayoutProfile SelectProfile(const FLayoutGraph& Graph);

	// Full re-layout, in the order FormatNodes runs its phases.
	static TSet<UEdGraphNode*> LayoutSeed(const UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes);
	static void DissolveEarlierKnots(UEdGraph* Graph, TSet<UEdGraphNode*>& Expanded);
	/** Each of the comment boxes with the non-comment nodes of the graph whose centres it holds. */
	static FCommentMembers CollectCommentMembers(const UEdGraph* Graph, const TArray<UEdGraphNode_Comment*>& CommentBoxes);
	static TArray<TSet<UEdGraphNode*>> SplitIntoComponents(const TSet<UEdGraphNode*>& Expanded);
	/** The nodes a layout without reroute or grouping may move, each with its place before. */
	static void NoteStarts(const TSet<UEdGraphNode*>& Expanded, const FCommentMembers& Comments, FStartPositions& OutStarts);
	/** Lays one component out, puts its top-left corner back where it was and pushes it clear of foreign nodes. */
	static void LayOutComponent(const TSet<UEdGraphNode*>& Component, FOverlapIndex& Others);
	/** A comment frame of the comment with the members given, each at its place now. */
	static FCommentFrame MakeCommentFrame(UEdGraphNode_Comment* Comment, TArray<UEdGraphNode*>&& Members);
	/**
	 * Each comment goes where its members went: it stays as it is when none moved, moves with them
	 * keeping its size when all moved alike, and is refitted around them otherwise.
	 */
	static void FollowMembers(const FCommentMembers& Comments);
	static TSet<UEdGraphNode*> ExpandToSubgraph(const TSet<UEdGraphNode*>& Seed);
	static FLayoutGraph BuildLayoutGraph(const TSet<UEdGraphNode*>& Set);
	/** Lays the nodes out in layers, then moves them so that their top-left corner is where it was (snapped). */
	static FLayoutGraph LayOutInPlace(const TSet<UEdGraphNode*>& Set);
	/** Finds the links that close cycles, so that the layers can follow the others. */
	static void BreakCycles(FLayoutGraph& Graph);
	static void AssignLayers(FLayoutGraph& Graph);
	static void OrderWithinLayers(FLayoutGraph& Graph);
	/** Sorts a layer by where each node's neighbours stand (ties by feeding pin, then name) and renumbers its order. */
	static void SortLayerByNeighbours(FLayoutGraph& Graph, TArray<UEdGraphNode*>& Layer, const TMap<UEdGraphNode*, TArray<UEdGraphNode*>>& Neighbours,
		const TMap<UEdGraphNode*, int32>& FeedingPin);
	static void AssignCoordinates(FLayoutGraph& Graph);
	static void BuildSolverInputs(const FLayoutGraph& Graph, FSolverInputs& Inputs);
	static void ResolveOverlaps(FLayoutGraph& Graph, FOverlapIndex& Others);

	// Reroute knots.
	static void InsertReroutes(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes);
	/** Replaces each knot of the set by direct wires when every one of them can be made; returns the knots removed. */
	static TSet<UEdGraphNode*> DissolveKnots(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes, const UEdGraphSchema* Schema);
	/** Threads one solver edge that spans several layers through a knot per crossed layer. */
	static void RerouteEdge(UEdGraph* Graph, const UEdGraphSchema* Schema, const FSolverInputs& Inputs, int32 Edge, FKnotObstacles& Obstacles);
	/** Where the knots of a long wire go: on the straight pin-to-pin line, or in the solver's lane when a node blocks that line. */
	static TArray<FIntPoint> KnotSpots(const FSolverInputs& Inputs, int32 Edge, const FKnotObstacles& Obstacles);
	static TArray<UK2Node_Knot*> SpawnKnots(UEdGraph* Graph, const TArray<FIntPoint>& Spots);
	/** Wires source, knots and target in a chain and drops the direct wire; false (and a warning) when a link is refused. */
	static bool WireThroughKnots(const UEdGraphSchema* Schema, UEdGraphPin* Source, UEdGraphPin* Target, const TArray<UK2Node_Knot*>& Knots, int32 Edge);

	// Placement of new nodes, in the order PlaceNewNodes runs its phases.
	static TArray<TSet<UEdGraphNode*>> FindClusters(const TSet<UEdGraphNode*>& NewSet);
	/** Lays out the crowded clusters, then places them in order, the unanchored block as one; returns the block's offset. */
	static TOptional<FIntPoint> PlaceClusters(FPlacement& Placement, const TArray<TSet<UEdGraphNode*>>& ClusterSets);
	/**
	 * The clusters without anchor that keep their places relative to each other, as one block: in
	 * order, each that overlaps none of the block so far. A selection pasted whole keeps its arrangement.
	 */
	static TSet<int32> FindUnanchoredBlock(const TArray<TArray<UEdGraphNode*>>& Clusters, const TArray<FAnchor>& Anchors);
	/** Moves nodes (one cluster, or the block) beside their anchor or right of everything, to the first free spot; returns the offset. */
	static FIntPoint PlaceCluster(FPlacement& Placement, const TArray<UEdGraphNode*>& Cluster, const FAnchor& Anchor);
	/**
	 * Lays the cluster out when forced or when any two of its nodes really overlap (drawn boxes),
	 * its top-left corner staying where it was.
	 */
	static void LayOutClusterIfCrowded(const TSet<UEdGraphNode*>& ClusterSet, const TArray<UEdGraphNode*>& Cluster, bool bForce);
	/** The best link from a cluster node to an existing node, ranked by the kind of the cluster's pin. */
	static FAnchor FindAnchor(const TArray<UEdGraphNode*>& Cluster, const TSet<UEdGraphNode*>& NewSet);
	/** The snapped offset that puts the cluster beside its anchor, or right of everything without one. */
	static FIntPoint BaseOffset(const FPlacement& Placement, const FAnchor& Anchor, const TArray<UEdGraphNode*>& Cluster);
	/** Every existing comment but the ones holding the anchor: the obstacles besides the nodes and the clusters placed so far. */
	static TArray<FRect> CommentObstacles(const FPlacement& Placement, const UEdGraphNode* Anchor, UEdGraphNode*& OutAnchorComment);
	/** The first free candidate spot around Base for a cluster with the given box, or below every obstacle. */
	static FIntPoint SearchFreeOffset(const FRect& ClusterBox, const FIntPoint& Base, FPlacement& Placement, const TArray<FRect>& Comments);
	static void GrowAnchorComment(UEdGraphNode* Comment, const FRect& ClusterBox, const TArray<UEdGraphNode*>& Cluster);

	static FLinearColor KeywordColorForTitle(const FString& Title);
};
