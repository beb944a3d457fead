/*
 * Checks PlaceNewNodes, which moves a set of freshly added nodes and comments into place. A node
 * wired to an existing anchor goes beside it: right when the anchor feeds it, left when it feeds
 * the anchor. It searches rows and then columns for a spot clear of other nodes and of foreign
 * comments. Unwired clusters line up right of the graph's rightmost edge, and a cluster keeps its
 * drawn shape unless forced or overlapping. Comments in the set move with their nodes or refit
 * around them. FLayoutPlacementTest supplies a print anchor at the origin, and
 * FPackedSelectionTest supplies two tightly drawn chains.
 */
#include "LayoutTestFixture.h"

#include "EdGraphNode_Comment.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_Knot.h"

namespace
{
	// Builds the node set that PlaceNewNodes takes from a brace list.
	TSet<UEdGraphNode*> SetOf(std::initializer_list<UEdGraphNode*> Nodes)
	{
		TSet<UEdGraphNode*> Result;
		for (UEdGraphNode* Node : Nodes)
		{
			Result.Add(Node);
		}
		return Result;
	}

	// Uses strict comparisons, so boxes that only share an edge do not overlap. A node at X 0, 220
	// wide, against a box starting at X 220 gives 220 < 220, which is false.
	bool OverlapsBox(const UEdGraphNode* Node, int32 X, int32 Y, int32 Width, int32 Height)
	{
		const FNodeSize Size = FSorvanixLayout::EstimateNodeSize(Node);
		return Node->NodePosX < X + Width && X < Node->NodePosX + Size.Width && Node->NodePosY < Y + Height && Y < Node->NodePosY + Size.Height;
	}
}

class FLayoutPlacementTest : public FLayoutTest
{
protected:
	void SetUp() override
	{
		// Rebuilt on every call, so loops over cases call SetUp again to start each case from a
		// fresh graph and anchor.
		Graph = MakeEventGraph();
		Anchor = SpawnPrint(Graph, 0, 0);
		// Cached so that expectations can be written relative to the anchor's estimated width.
		AnchorSize = FSorvanixLayout::EstimateNodeSize(Anchor);
	}

	/** A new print node far away, wired from the anchor's exec output. */
	UK2Node_CallFunction* NewFedByAnchor()
	{
		// 5008 is on the grid and far from the anchor, so any result near the anchor shows the
		// node was moved.
		UK2Node_CallFunction* Node = SpawnPrint(Graph, 5008, 5008);
		Connect(Pin(Anchor, TEXT("then")), Pin(Node, TEXT("execute")));
		return Node;
	}

	UEdGraph* Graph = nullptr;
	UK2Node_CallFunction* Anchor = nullptr;
	FNodeSize AnchorSize;
};

TEST_F(FLayoutPlacementTest, EmptySetChangesNothing)
{
	// Off-grid values show that with an empty set the anchor is not even snapped.
	Anchor->NodePosX = 42;
	Anchor->NodePosY = 99;
	FSorvanixLayout::PlaceNewNodes(Graph, TSet<UEdGraphNode*>(), nullptr, false);
	EXPECT_EQ(Anchor->NodePosX, 42);
	EXPECT_EQ(Anchor->NodePosY, 99);
}

TEST_F(FLayoutPlacementTest, NodeFedByTheAnchorGoesRightAndOneFeedingItGoesLeft)
{
	UK2Node_CallFunction* Fed = NewFedByAnchor();
	UK2Node_CallFunction* Delay = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("Delay"), 1600, 800);
	// Getter starts far left and feeds Delay, which is not in the set. It is expected to end 100
	// left of Delay's left edge, on Delay's row.
	UK2Node_CallFunction* Getter = SpawnCall(Graph, TEXT("/Script/Engine.KismetMathLibrary"), TEXT("Add_DoubleDouble"), -3008, 48);
	Connect(Pin(Getter, TEXT("ReturnValue")), Pin(Delay, TEXT("Duration")));
	TSet<UEdGraphNode*> Unanchored;
	FSorvanixLayout::PlaceNewNodes(Graph, SetOf({Fed, Getter}), &Unanchored, false);

	EXPECT_EQ(Fed->NodePosX, AnchorSize.Width + 100);
	EXPECT_EQ(Fed->NodePosY, 0);
	EXPECT_EQ(Getter->NodePosX + FSorvanixLayout::EstimateNodeSize(Getter).Width + 100, 1600);
	EXPECT_EQ(Getter->NodePosY, 800);
	// Both placed nodes found a wired neighbour, so none is reported unanchored; the neighbours
	// outside the set keep their places.
	EXPECT_EQ(Unanchored.Num(), 0);
	EXPECT_EQ(Anchor->NodePosX, 0);
	EXPECT_EQ(Delay->NodePosX, 1600);
}

TEST_F(FLayoutPlacementTest, BlockersAndForeignCommentsAreAvoidedWithoutMoving)
{
	struct FCase
	{
		const char* Label;
		bool bComment;
	};
	for (const FCase& Case : {FCase{"node blocker", false}, FCase{"foreign comment", true}})
	{
		SetUp();
		const int32 SpotX = AnchorSize.Width + 100;
		// The comment starts 20 left of the spot and spans 400 x 400 from Y -100. It covers the
		// spot but does not enclose the anchor, whose box ends 100 left of the spot.
		UEdGraphNode* Blocker = Case.bComment ? AddComment(Graph, SpotX - 20, -100, 400, 400) : (UEdGraphNode*)SpawnPrint(Graph, SpotX, 0);
		const FIntPoint BlockerAt(Blocker->NodePosX, Blocker->NodePosY);
		const FNodeSize BlockerSize = FSorvanixLayout::EstimateNodeSize(Blocker);
		UK2Node_CallFunction* Fed = NewFedByAnchor();
		FSorvanixLayout::PlaceNewNodes(Graph, SetOf({Fed}), nullptr, false);

		EXPECT_EQ(Blocker->NodePosX, BlockerAt.X) << Case.Label;
		EXPECT_EQ(Blocker->NodePosY, BlockerAt.Y) << Case.Label;
		EXPECT_FALSE(OverlapsBox(Fed, BlockerAt.X, BlockerAt.Y, BlockerSize.Width, BlockerSize.Height)) << Case.Label;
		EXPECT_FALSE(BoxesOverlap(Fed, Anchor)) << Case.Label;
		// The node must have left its start at 5008 rather than being skipped.
		EXPECT_NE(Fed->NodePosY, 5008) << Case.Label;
	}
}

TEST_F(FLayoutPlacementTest, AnchorsCommentGrowsToTakeTheNewNodeIn)
{
	// This comment encloses the anchor, so it counts as the anchor's own and does not push the new
	// node away from its spot.
	UEdGraphNode* Comment = AddComment(Graph, -100, -100, 400, 300);
	UK2Node_CallFunction* Fed = NewFedByAnchor();
	FSorvanixLayout::PlaceNewNodes(Graph, SetOf({Fed}), nullptr, false);

	const FNodeSize Size = FSorvanixLayout::EstimateNodeSize(Fed);
	EXPECT_EQ(Fed->NodePosX, AnchorSize.Width + 100);
	EXPECT_EQ(Comment->NodePosX, -100);
	EXPECT_EQ(Comment->NodePosY, -100);
	EXPECT_EQ(Comment->NodePosX + Comment->NodeWidth, Fed->NodePosX + Size.Width + 40);
	// The comment keeps its left and top and only grows. Its bottom is the larger of its old
	// bottom (-100 + 300 = 200) and the new node's bottom plus 40.
	EXPECT_EQ(Comment->NodePosY + Comment->NodeHeight, FMath::Max(200, Fed->NodePosY + Size.Height + 40));
	EXPECT_TRUE(((UEdGraphNode_Comment*)Comment)->GetNodesUnderComment().Contains(Fed));
}

TEST_F(FLayoutPlacementTest, UnwiredClustersLineUpRightOfEverything)
{
	// Titles of 19 characters make 232-wide boxes, so 200-unit gaps land on the grid.
	Anchor->NodePosX = 5000;
	Graph->RemoveNode(Anchor);
	ULayoutTestNode* Existing = AddTestNode(Graph, 0, 0, 0, 0, 0, 0);
	ULayoutTestNode* First = AddTestNode(Graph, 0, 0, 0, 0, 16, 512);
	ULayoutTestNode* Second = AddTestNode(Graph, 0, 0, 0, 0, 16, 512);
	for (ULayoutTestNode* Node : {Existing, First, Second})
	{
		Node->Title = FString::ChrN(19, TEXT('n'));
	}
	// The unwired nodes are expected to line up in case-insensitive name order. The engine
	// generates the names, so which node comes first is worked out here.
	const bool bFirstSortsFirst = First->GetName().Compare(Second->GetName(), ESearchCase::IgnoreCase) < 0;
	ULayoutTestNode* Earlier = bFirstSortsFirst ? First : Second;
	ULayoutTestNode* Later = bFirstSortsFirst ? Second : First;
	TSet<UEdGraphNode*> Unanchored;
	FSorvanixLayout::PlaceNewNodes(Graph, SetOf({First, Second}), &Unanchored, false);

	// Existing ends at 232, so Earlier starts 200 to its right at 432. Later starts 200 past
	// Earlier's end: 432 + 232 + 200 = 864. Both top-align with Existing at 0.
	EXPECT_EQ(Earlier->NodePosX, 232 + 200);
	EXPECT_EQ(Later->NodePosX, 432 + 232 + 200);
	EXPECT_EQ(Earlier->NodePosY, 0);
	EXPECT_EQ(Later->NodePosY, 0);
	EXPECT_EQ(Unanchored.Num(), 2);
	EXPECT_EQ(Existing->NodePosX, 0);
}

TEST_F(FLayoutPlacementTest, UnwiredClusterGoesRightOfTheRightmostEdgeNotTheRightmostNode)
{
	// A 400-wide node (the widest there is) at 8 ends at 408, right of a 220-wide one at 100 and of
	// knots and comments further left; the new node goes 200 right of 408, top-aligned with the topmost.
	Graph->RemoveNode(Anchor);
	ULayoutTestNode* Wide = AddTestNode(Graph, 0, 0, 0, 0, 8, 64);
	Wide->Title = FString::ChrN(60, TEXT('w'));
	AddTestNode(Graph, 0, 0, 0, 0, 100, 32);
	AddTestNode(Graph, 0, 0, 0, 0, -2000, 48);
	AddComment(Graph, -900, 16, 400, 100);
	ULayoutTestNode* New = AddTestNode(Graph, 0, 0, 0, 0, 16, 512);
	// The node tops are 64, 32 and 48, and the comment's is 16. The expected Y of 32 shows the
	// comment does not count toward the topmost edge.
	FSorvanixLayout::PlaceNewNodes(Graph, SetOf({New}), nullptr, false);

	// A 60-character title would pass the cap, so the estimate stays at 400 and 8 + 400 + 200 =
	// 608.
	EXPECT_EQ(FSorvanixLayout::EstimateNodeSize(Wide).Width, 400);
	EXPECT_EQ(FIntPoint(New->NodePosX, New->NodePosY), FIntPoint(608, 32));
}

TEST_F(FLayoutPlacementTest, ClusterKeepsItsShapeUnlessForcedOrOverlapping)
{
	struct FCase
	{
		const char* Label;
		bool bForce;
		FIntPoint SecondStart;
		int32 ExpectedDX;
	};
	const FCase Cases[] = {
		{"kept as drawn", false, FIntPoint(500, 37), 500},
		{"forced relayout", true, FIntPoint(500, 37), 300},
		{"overlapping members are laid out", false, FIntPoint(10, 10), 300},
	};
	for (const FCase& Case : Cases)
	{
		SetUp();
		UK2Node_CallFunction* Head = NewFedByAnchor();
		// Head is put at the origin, so each case's Tail start is its offset from Head.
		Head->NodePosX = 0;
		Head->NodePosY = 0;
		UK2Node_CallFunction* Tail = SpawnPrint(Graph, Case.SecondStart.X, Case.SecondStart.Y);
		Connect(Pin(Head, TEXT("then")), Pin(Tail, TEXT("execute")));
		FSorvanixLayout::PlaceNewNodes(Graph, SetOf({Head, Tail}), nullptr, Case.bForce);
		// When the shape is kept, the drawn 500 gap survives; a forced layout, or one caused by
		// overlapping members, gives the laid-out 300 step instead.
		EXPECT_EQ(Tail->NodePosX - Head->NodePosX, Case.ExpectedDX) << Case.Label;
		EXPECT_EQ(Head->NodePosX, AnchorSize.Width + 100) << Case.Label;
		EXPECT_FALSE(BoxesOverlap(Head, Tail)) << Case.Label;
	}
}

TEST_F(FLayoutPlacementTest, NewCommentMovesWithItsNodes)
{
	UK2Node_CallFunction* Fed = NewFedByAnchor();
	// The comment starts 48 left of and 68 above Fed's start at 5008, and those offsets must
	// survive the move.
	UEdGraphNode* Comment = AddComment(Graph, 4960, 4940, 400, 300);
	FSorvanixLayout::PlaceNewNodes(Graph, SetOf({Fed, Comment}), nullptr, false);
	EXPECT_EQ(Comment->NodePosX - Fed->NodePosX, 4960 - 5008);
	EXPECT_EQ(Comment->NodePosY - Fed->NodePosY, 4940 - 5008);
	EXPECT_EQ(Comment->NodeWidth, 400);
}

TEST_F(FLayoutTest, SearchTakesTheFirstFreeSpotAroundTheAnchor)
{
	// Anchor and new node are 220 x 60 test nodes; the anchor stands at (0, 0), the new node starts
	// far away. Its spot beside the anchor is (320, 0) on the right, (-320, 0) on the left; the
	// search keeps 16 clear around it, tries rows 0, +96, -96, +192, ... up to 960 either way, then
	// the next column 300 to the right, and after four columns goes 200 below every obstacle.
	struct FBlocker
	{
		bool bComment;
		int32 X, Y, Width, Height; // a node blocker is 220 x 60 whatever the size says,
		int32 DataPins = 0;        // and 24 taller for each data pin from the second on
	};
	struct FCase
	{
		const char* Label;
		bool bNewNodeFeedsAnchor;
		TArray<FBlocker> Blockers;
		FIntPoint Expected;
	};
	// Worked rows: a blocker at Y 75 reaches up to 75, while the clearance below row 0 reaches 60
	// + 16 = 76, so they overlap; at 76 they only touch. A foreign comment from Y -100 to 100
	// blocks rows 0, +96 and -96, whose clearance ends at -20. It leaves +192 free, whose
	// clearance starts at 176. A comment ending at X 600 frees column 620, whose clearance starts
	// at 604.
	const FCase Cases[] = {
		{"free spot beside the anchor", false, {}, {320, 0}},
		{"node on the spot: one row down", false, {{false, 320, 0, 0, 0}}, {320, 96}},
		{"rows 0 and +96 taken: one row up", false, {{false, 320, 0, 0, 0}, {false, 320, 96, 0, 0}}, {320, -96}},
		{"node 15 below the spot is inside the clearance", false, {{false, 320, 75, 0, 0}}, {320, -96}},
		{"node 16 below the spot only touches it", false, {{false, 320, 76, 0, 0}}, {320, 0}},
		{"foreign comment over the spot", false, {{true, 300, -100, 400, 200}}, {320, 192}},
		{"the anchor's own comment is no obstacle", false, {{true, -100, -100, 800, 400}}, {320, 0}},
		{"only the last row (-960) of the first column free", false, {{true, 300, -880, 300, 2100}}, {320, -960}},
		{"whole first column taken: next column", false, {{true, 300, -1100, 300, 2300}}, {620, 0}},
		{"three columns taken: the fourth", false, {{true, 300, -1100, 900, 2300}}, {1220, 0}},
		{"all four columns taken: below every obstacle", false, {{true, 300, -1100, 1300, 2300}}, {320, 1392}},
		{"all four columns taken by tall nodes: below the lowest", false,
			{{false, 300, -1100, 0, 0, 100}, {false, 600, -1100, 0, 0, 100}, {false, 900, -1100, 0, 0, 100}, {false, 1200, -1100, 0, 0, 120}}, {320, 2016}},
		{"node ending where the clearance starts, well within the widest node's reach", false, {{false, 84, 0, 0, 0}}, {320, 0}},
		{"tall node ending where the clearance starts", false, {{false, 320, -2452, 0, 0, 100}}, {320, 0}},
		{"new node feeding the anchor goes left", true, {}, {-320, 0}},
		{"left spot taken: one row down", true, {{false, -320, 0, 0, 0}}, {-320, 96}},
	};
	for (const FCase& Case : Cases)
	{
		UEdGraph* Graph = MakeGraph(nullptr);
		ULayoutTestNode* Anchor = AddTestNode(Graph, 1, 1, 0, 0, 0, 0);
		for (const FBlocker& Blocker : Case.Blockers)
		{
			if (Blocker.bComment)
			{
				AddComment(Graph, Blocker.X, Blocker.Y, Blocker.Width, Blocker.Height);
			}
			else
			{
				// A blocker node has no exec pins and DataPins data inputs. 100 pins give 60 + 99
				// × 24 = 2436, so one at -2452 ends at -16, where the clearance of row 0 begins.
				// 120 pins give 2916, ending at 1816, and 1816 + 200 = 2016. At X 84, a 220-wide
				// node ends at 304, exactly 16 left of the spot.
				AddTestNode(Graph, 0, 0, Blocker.DataPins, 0, Blocker.X, Blocker.Y);
			}
		}
		ULayoutTestNode* New = AddTestNode(Graph, 1, 1, 0, 0, 5008, 5008);
		if (Case.bNewNodeFeedsAnchor)
		{
			Link(Pin(New, TEXT("then")), Pin(Anchor, TEXT("execute")));
		}
		else
		{
			Link(Pin(Anchor, TEXT("then")), Pin(New, TEXT("execute")));
		}
		FSorvanixLayout::PlaceNewNodes(Graph, SetOf({New}), nullptr, false);
		EXPECT_EQ(FIntPoint(New->NodePosX, New->NodePosY), Case.Expected) << Case.Label;
		// The anchor never moves, whatever blocks the spot.
		EXPECT_EQ(FIntPoint(Anchor->NodePosX, Anchor->NodePosY), FIntPoint(0, 0)) << Case.Label;
	}
}

namespace
{
	/** Whether the node's estimated box lies wholly inside the comment's box. */
	bool Frames(const UEdGraphNode* Comment, const UEdGraphNode* Node)
	{
		const FNodeSize Size = FSorvanixLayout::EstimateNodeSize(Node);
		// Edges may coincide, so a node flush with the comment's border still counts as framed.
		return Comment->NodePosX <= Node->NodePosX && Node->NodePosX + Size.Width <= Comment->NodePosX + Comment->NodeWidth
			&& Comment->NodePosY <= Node->NodePosY && Node->NodePosY + Size.Height <= Comment->NodePosY + Comment->NodeHeight;
	}

	/** Where each node and comment stands and how large each comment is. */
	struct FArrangement
	{
		// Nodes first, then comments, in the order given, so equality also depends on order.
		TArray<FIntPoint> Places;
		// Kept apart from the places so that a comment that was resized, not only moved, breaks
		// equality.
		TArray<FIntPoint> CommentSizes;

		static FArrangement Of(const TArray<UEdGraphNode*>& Nodes, const TArray<UEdGraphNode*>& Comments)
		{
			FArrangement Result;
			for (const UEdGraphNode* Node : Nodes)
			{
				Result.Places.Emplace(Node->NodePosX, Node->NodePosY);
			}
			for (const UEdGraphNode* Comment : Comments)
			{
				Result.Places.Emplace(Comment->NodePosX, Comment->NodePosY);
				Result.CommentSizes.Emplace(Comment->NodeWidth, Comment->NodeHeight);
			}
			return Result;
		}

		/** The same arrangement moved by Offset. */
		FArrangement Moved(const FIntPoint& Offset) const
		{
			// Only positions shift; comment sizes are copied unchanged.
			FArrangement Result = *this;
			for (FIntPoint& Place : Result.Places)
			{
				Place = Place + Offset;
			}
			return Result;
		}

		bool operator==(const FArrangement& Other) const { return Places == Other.Places && CommentSizes == Other.CommentSizes; }
	};

	// Lets gtest print an arrangement when an equality check fails; only the places are printed,
	// not the comment sizes.
	std::ostream& operator<<(std::ostream& Out, const FArrangement& Arrangement)
	{
		for (const FIntPoint& Place : Arrangement.Places)
		{
			Out << "(" << Place.X << "," << Place.Y << ") ";
		}
		return Out;
	}
}

/**
 * Two event chains packed as the editor draws them: 50 to 80 apart, with a reroute knot just past
 * an event's title and a compact operator under it, each chain in a comment box. Their estimated
 * boxes overlap; the nodes do not.
 */
class FPackedSelectionTest : public FLayoutTest
{
protected:
	void SetUp() override
	{
		Graph = MakeEventGraph();
		// Chain one runs along Y 0 at X 0, 208 and 400. Chain two starts at Y 320, with the knot
		// just right of Tick's title and the multiply and conversion nodes 96 below Tick.
		UEdGraphNode* BeginPlay = Add(SpawnEvent(Graph, TEXT("ReceiveBeginPlay"), 0, 0));
		UEdGraphNode* Delay = Add(SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("Delay"), 208, 0));
		UEdGraphNode* FirstPrint = Add(SpawnPrint(Graph, 400, 0));
		Connect(Pin(BeginPlay, TEXT("then")), Pin(Delay, TEXT("execute")));
		Connect(Pin(Delay, TEXT("then")), Pin(FirstPrint, TEXT("execute")));
		UEdGraphNode* Tick = Add(SpawnEvent(Graph, TEXT("ReceiveTick"), 0, 320));
		UEdGraphNode* Knot = Add(SpawnKnot(192, 336));
		UEdGraphNode* Multiply = Add(SpawnCall(Graph, TEXT("/Script/Engine.KismetMathLibrary"), TEXT("Multiply_DoubleDouble"), 160, 416));
		UEdGraphNode* ToText = Add(SpawnCall(Graph, TEXT("/Script/Engine.KismetStringLibrary"), TEXT("Conv_DoubleToString"), 288, 416));
		UEdGraphNode* SecondPrint = Add(SpawnPrint(Graph, 400, 320));
		Connect(Pin(Tick, TEXT("DeltaSeconds")), Pin(Multiply, TEXT("A")));
		Connect(Pin(Multiply, TEXT("ReturnValue")), Pin(ToText, TEXT("InDouble")));
		Connect(Pin(ToText, TEXT("ReturnValue")), Pin(SecondPrint, TEXT("InString")));
		Connect(Pin(Tick, TEXT("then")), Pin(Knot, TEXT("InputPin")));
		Connect(Pin(Knot, TEXT("OutputPin")), Pin(SecondPrint, TEXT("execute")));
		for (UEdGraphNode* Print : {FirstPrint, SecondPrint})
		{
			// Both print nodes show their advanced pins collapsed.
			Print->AdvancedPinDisplay = ENodeAdvancedPins::Hidden;
		}
		// The first comment spans X -32 to 640 and Y -64 to 128 around chain one; the second spans
		// Y 256 to 496 around chain two.
		Comments.Add(AddComment(Graph, -32, -64, 672, 192));
		Comments.Add(AddComment(Graph, -32, 256, 704, 240));
		// A banner that holds no node.
		Comments.Add(AddComment(Graph, -32, -160, 400, 64));
		for (UEdGraphNode* Comment : Comments)
		{
			// The comments join the set, so they take part in the placement alongside their nodes.
			New.Add(Comment);
		}
		// Snapshot of every place and size before any placement, for the tests to compare against.
		Before = FArrangement::Of(Nodes, Comments);
	}

	UEdGraphNode* SpawnKnot(int32 X, int32 Y)
	{
		// CreateNode(false) leaves the knot unselected. Finalize completes its creation and gives
		// it the pins that the Connect calls in SetUp need.
		FGraphNodeCreator<UK2Node_Knot> Creator(*Graph);
		UK2Node_Knot* Node = Creator.CreateNode(false);
		Node->NodePosX = X;
		Node->NodePosY = Y;
		Creator.Finalize();
		return Node;
	}

	UEdGraphNode* Add(UEdGraphNode* Node)
	{
		// Records each node both in creation order, for arrangements and indexing, and in the set
		// handed to PlaceNewNodes.
		Nodes.Add(Node);
		New.Add(Node);
		return Node;
	}

	UEdGraph* Graph = nullptr;
	TArray<UEdGraphNode*> Nodes;
	TArray<UEdGraphNode*> Comments;
	TSet<UEdGraphNode*> New;
	FArrangement Before;
};

TEST_F(FPackedSelectionTest, NodesTheEditorDrewApartKeepTheirPlacesAndCommentsTheirFrames)
{
	// Placed into a graph of their own: nothing moves, to the unit.
	TSet<UEdGraphNode*> Unanchored;
	// The graph holds only the selection, so there is no anchor and every node is reported
	// unanchored, yet not one position or comment size changes.
	FSorvanixLayout::PlaceNewNodes(Graph, New, &Unanchored, false);
	EXPECT_EQ(FArrangement::Of(Nodes, Comments), Before);
	EXPECT_EQ(Unanchored.Num(), Nodes.Num());
}

TEST_F(FPackedSelectionTest, BesideExistingNodesTheSelectionMovesAsOneBlock)
{
	UEdGraphNode* Existing = SpawnPrint(Graph, -1000, -500);
	FSorvanixLayout::PlaceNewNodes(Graph, New, nullptr, false);

	// BeginPlay started at the origin, so its new position is the offset of the whole block.
	const FIntPoint Offset(Nodes[0]->NodePosX, Nodes[0]->NodePosY);
	EXPECT_EQ(FArrangement::Of(Nodes, Comments), Before.Moved(Offset));
	// Existing is unwired to the selection, so the block goes 200 right of Existing's estimated
	// right edge and top-aligns with it at -500, both snapped to the grid.
	EXPECT_EQ(Offset, FIntPoint(FSorvanixLayout::SnapToGrid(-1000 + FSorvanixLayout::EstimateNodeSize(Existing).Width + 200), FSorvanixLayout::SnapToGrid(-500)));
	EXPECT_EQ(FIntPoint(Existing->NodePosX, Existing->NodePosY), FIntPoint(-1000, -500));
}

TEST_F(FPackedSelectionTest, ReallyOverlappingNodesAreLaidOutAndTheirCommentsFrameThemAfterwards)
{
	// The second chain written on top of itself: it is laid out, its comment refitted around it;
	// the first chain and its comment keep their places.
	for (int32 Index = 3; Index < Nodes.Num(); ++Index)
	{
		// Index 3 onward is chain two. Each of its nodes now sits only 16 right of and 8 below the
		// one before, so their boxes truly overlap.
		Nodes[Index]->NodePosX = 16 * Index;
		Nodes[Index]->NodePosY = 320 + 8 * Index;
	}
	const FArrangement FirstChain = FArrangement::Of({Nodes[0], Nodes[1], Nodes[2]}, {Comments[0]});
	FSorvanixLayout::PlaceNewNodes(Graph, New, nullptr, false);

	EXPECT_EQ(FArrangement::Of({Nodes[0], Nodes[1], Nodes[2]}, {Comments[0]}), FirstChain);
	for (int32 Index = 3; Index < Nodes.Num(); ++Index)
	{
		EXPECT_TRUE(Frames(Comments[1], Nodes[Index])) << TCHAR_TO_UTF8(*Nodes[Index]->GetName());
		for (int32 Other = Index + 1; Other < Nodes.Num(); ++Other)
		{
			EXPECT_FALSE(BoxesOverlap(Nodes[Index], Nodes[Other])) << TCHAR_TO_UTF8(*Nodes[Index]->GetName());
		}
		EXPECT_FALSE(BoxesOverlap(Nodes[Index], Comments[0])) << TCHAR_TO_UTF8(*Nodes[Index]->GetName());
	}
	const TSet<UObject*>& Under = ((UEdGraphNode_Comment*)Comments[1])->GetNodesUnderComment();
	// The second comment ends up holding exactly the five chain-two nodes.
	EXPECT_EQ(Under.Num(), Nodes.Num() - 3);
}

TEST_F(FPackedSelectionTest, ACommentOverTwoClustersFramesThemWhereverTheyGo)
{
	// One comment over both chains; the second chain is anchored to an existing node far away, so
	// the chains part and the comment is refitted around both.
	UEdGraphNode* Whole = AddComment(Graph, -64, -128, 800, 640);
	New.Add(Whole);
	UEdGraphNode* Existing = SpawnPrint(Graph, 3000, 3000);
	// Chain two's print now feeds Existing at 3000. That anchors chain two beside Existing, while
	// chain one stays where it was drawn.
	Connect(Pin(Nodes.Last(), TEXT("then")), Pin(Existing, TEXT("execute")));
	FSorvanixLayout::PlaceNewNodes(Graph, New, nullptr, false);

	const int32 AnchoredRight = Nodes.Last()->NodePosX + FSorvanixLayout::EstimateNodeSize(Nodes.Last()).Width;
	// The print's right edge must lie from 92 to just under 300 units left of Existing at X 3000.
	EXPECT_TRUE(AnchoredRight <= 3000 - 100 + 8 && AnchoredRight > 3000 - 300) << AnchoredRight;
	for (UEdGraphNode* Node : Nodes)
	{
		// The comment over both chains is refitted so that every node of both chains lies wholly
		// inside it after they part.
		EXPECT_TRUE(Frames(Whole, Node)) << TCHAR_TO_UTF8(*Node->GetName());
	}
}
