#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"
#include "Math/Color.h"

class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;
class UEdGraphSchema;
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

	/** X distance between layers (a node's X is its layer times this). */
	static constexpr int32 HorizontalSpacing = 300;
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

	/**
	 * Lays out the connected components that Nodes touches (all non-comment nodes when empty),
	 * puts each back at its old top-left corner, pushes it clear of foreign nodes, optionally
	 * threads long wires through reroute knots, refits comments and adds event comments.
	 */
	static void FormatNodes(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes, bool bReroute, bool bGroup);

	/**
	 * Positions nodes just added to the graph beside the existing nodes they are wired to without
	 * moving any existing node. Nodes of clusters wired to nothing existing go to OutUnanchored.
	 */
	static void PlaceNewNodes(UEdGraph* Graph, const TSet<UEdGraphNode*>& NewNodes, TSet<UEdGraphNode*>* OutUnanchored, bool bForceRelayout);

	/** Draws a tinted comment around each event's downstream subtree that no comment covers yet. */
	static void GroupEventSubtrees(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes);

	static FNodeSize EstimateNodeSize(const UEdGraphNode* Node);
	static EGraphLayoutProfile SelectProfile(const UEdGraph* Graph);
	static bool ProfileHasSpine(EGraphLayoutProfile Profile);
	static bool IsSpinePin(const UEdGraphPin* Pin, EGraphLayoutProfile Profile);
	static bool IsSpineNode(const UEdGraphNode* Node, EGraphLayoutProfile Profile);
	/** Nearest multiple of GridSize, halves away from zero. */
	static int32 SnapToGrid(int32 Value);

private:
	friend struct FSorvanixLayoutTestAccess;

	struct FRect
	{
		int32 MinX = 0;
		int32 MinY = 0;
		int32 MaxX = 0;
		int32 MaxY = 0;
	};
	struct FLayoutGraph;
	struct FSolverInputs;

	static int32 CountVisiblePins(const UEdGraphNode* Node, EEdGraphPinDirection Direction);
	static float PinOffsetY(const UEdGraphNode* Node, const UEdGraphPin* Pin);
	static FRect NodeRect(const UEdGraphNode* Node);
	static bool IsCommentNode(const UEdGraphNode* Node);
	static bool HasExecPins(const UEdGraphNode* Node);
	static TArray<UEdGraphNode*> SortNodesByName(const TSet<UEdGraphNode*>& Nodes);
	static EGraphLayoutProfile SelectProfile(const FLayoutGraph& Graph);

	static TSet<UEdGraphNode*> ExpandToSubgraph(const TSet<UEdGraphNode*>& Seed);
	static FLayoutGraph BuildLayoutGraph(const TSet<UEdGraphNode*>& Set);
	static void AssignLayers(FLayoutGraph& Graph);
	static void OrderWithinLayers(FLayoutGraph& Graph);
	static void AssignCoordinates(FLayoutGraph& Graph);
	static void BuildSolverInputs(const FLayoutGraph& Graph, FSolverInputs& Inputs);
	static void ResolveOverlaps(FLayoutGraph& Graph, const TArray<UEdGraphNode*>& AllGraphNodes);
	static void InsertReroutes(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes);
	/** Replaces each knot of the set by direct wires when every one of them can be made; returns the knots removed. */
	static TSet<UEdGraphNode*> DissolveKnots(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes, const UEdGraphSchema* Schema);
	static FLinearColor KeywordColorForTitle(const FString& Title);
};
