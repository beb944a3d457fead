/*
 * Checks that event chains are grouped under comment boxes, either through FormatNodes with its
 * last flag set or through GroupEventSubtrees directly. Each chain gets one comment that frames
 * its members with fixed margins, is titled after the event and is tinted by the title's keywords.
 * The comment holds exactly the nodes the chain reaches. The two helpers read back the graph's
 * comments and its whole node list for the assertions and calls.
 */
#include "LayoutTestFixture.h"

#include "EdGraphNode_Comment.h"
#include "K2Node_CallFunction.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_Event.h"

namespace
{
	// Collects every comment node now in the graph, so a count shows how many comments the layout
	// has added.
	TArray<UEdGraphNode_Comment*> Comments(const UEdGraph* Graph)
	{
		TArray<UEdGraphNode_Comment*> Result;
		Graph->GetNodesOfClass(Result);
		return Result;
	}

	// Turns the graph's whole node list into the set handed to GroupEventSubtrees.
	TSet<UEdGraphNode*> AllNodes(const UEdGraph* Graph)
	{
		TSet<UEdGraphNode*> Result;
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			Result.Add(Node);
		}
		return Result;
	}
}

TEST_F(FLayoutTest, EachEventSubtreeGetsOneCommentAndOnlyOnce)
{
	UEdGraph* Graph = MakeEventGraph();
	UK2Node_Event* Event = SpawnEvent(Graph, TEXT("ReceiveBeginPlay"));
	UK2Node_CallFunction* First = SpawnPrint(Graph);
	UK2Node_CallFunction* Second = SpawnPrint(Graph);
	Connect(Pin(Event, TEXT("then")), Pin(First, TEXT("execute")));
	Connect(Pin(First, TEXT("then")), Pin(Second, TEXT("execute")));
	// A custom event with nothing wired to it, placed 1000 below, must neither get a comment of
	// its own nor be framed by the chain's.
	UK2Node_CustomEvent* Lone = SpawnCustomEvent(Graph, TEXT("Lonely"), 0, 1000);

	// With the last flag off, no comment is made even though an event chain exists, and the empty
	// node set does not stop the graph from being processed.
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);
	EXPECT_EQ(Comments(Graph).Num(), 0);

	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, true);
	TArray<UEdGraphNode_Comment*> Made = Comments(Graph);
	ASSERT_EQ(Made.Num(), 1);
	UEdGraphNode_Comment* Comment = Made[0];
	for (const UEdGraphNode* Member : {(UEdGraphNode*)Event, (UEdGraphNode*)First, (UEdGraphNode*)Second})
	{
		EXPECT_TRUE(CentreInside(Member, Comment)) << TCHAR_TO_UTF8(*Member->GetName());
	}
	EXPECT_FALSE(CentreInside(Lone, Comment));
	// The comment's text is the event's menu title, and its bubble stays hidden.
	EXPECT_TEXT_EQ(Comment->NodeComment, Event->GetNodeTitle(ENodeTitleType::MenuTitle).ToString());
	EXPECT_FALSE(Comment->bCommentBubbleVisible);
	// Box = members' bounds plus 40 on three sides and 60 on top.
	const int32 Left = FMath::Min3(Event->NodePosX, First->NodePosX, Second->NodePosX);
	const int32 Top = FMath::Min3(Event->NodePosY, First->NodePosY, Second->NodePosY);
	EXPECT_EQ(Comment->NodePosX, Left - 40);
	EXPECT_EQ(Comment->NodePosY, Top - 60);
	// The right edge is measured from Second, which lies rightmost after the layout, plus the same
	// 40 margin as the sides.
	EXPECT_EQ(Comment->NodePosX + Comment->NodeWidth, Second->NodePosX + FSorvanixLayout::EstimateNodeSize(Second).Width + 40);

	// A second run over the already grouped chain must not add a duplicate comment.
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, true);
	EXPECT_EQ(Comments(Graph).Num(), 1);
}

TEST_F(FLayoutTest, EventCommentsAreTintedByTheirTitles)
{
	struct FCase
	{
		const TCHAR* EventName;
		bool bCustom;
		float R, G, B;
	};
	const FCase Cases[] = {
		{TEXT("SpawnActor"), true, 0.22f, 0.46f, 0.30f},
		{TEXT("ApplyDamage"), true, 0.55f, 0.20f, 0.22f},
		{TEXT("ReceiveBeginPlay"), false, 0.18f, 0.32f, 0.55f},
		{TEXT("Whatever"), true, 0.30f, 0.34f, 0.40f},
	};
	for (const FCase& Case : Cases)
	{
		// A fresh graph per case keeps exactly one comment in each, so Made[0] is always this
		// case's comment.
		UEdGraph* Graph = MakeEventGraph();
		UEdGraphNode* Root = Case.bCustom ? (UEdGraphNode*)SpawnCustomEvent(Graph, Case.EventName) : (UEdGraphNode*)SpawnEvent(Graph, Case.EventName);
		Connect(Pin(Root, TEXT("then")), Pin(SpawnPrint(Graph), TEXT("execute")));
		FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, true);
		const TArray<UEdGraphNode_Comment*> Made = Comments(Graph);
		ASSERT_EQ(Made.Num(), 1) << TCHAR_TO_UTF8(Case.EventName);
		EXPECT_EQ(Made[0]->CommentColor.R, Case.R) << TCHAR_TO_UTF8(Case.EventName);
		EXPECT_EQ(Made[0]->CommentColor.G, Case.G) << TCHAR_TO_UTF8(Case.EventName);
		EXPECT_EQ(Made[0]->CommentColor.B, Case.B) << TCHAR_TO_UTF8(Case.EventName);
		EXPECT_EQ(Made[0]->CommentColor.A, 1.0f) << TCHAR_TO_UTF8(Case.EventName);
	}
}

TEST_F(FLayoutTest, SubtreeTakesDataNodesItFeedsButNotThoseFeedingIt)
{
	UEdGraph* Graph = MakeGraph(nullptr);
	// Root has one exec and one data output and no inputs. Next takes both an exec input from Root
	// and a data input from Feeder. Fed takes only Root's data, and Feeder sits 2000 below.
	ULayoutTestNode* Root = AddTestNode(Graph, 0, 1, 0, 1, 0, 0);
	ULayoutTestNode* Next = AddTestNode(Graph, 1, 0, 1, 0, 400, 0);
	ULayoutTestNode* Fed = AddTestNode(Graph, 0, 0, 1, 0, 800, 0);
	ULayoutTestNode* Feeder = AddTestNode(Graph, 0, 0, 0, 1, 400, 2000);
	Link(Root->FindPin(TEXT("then")), Next->FindPin(TEXT("execute")));
	Link(Root->FindPin(TEXT("Out0")), Fed->FindPin(TEXT("In0")));
	Link(Feeder->FindPin(TEXT("Out0")), Next->FindPin(TEXT("In0")));
	FSorvanixLayout::GroupEventSubtrees(Graph, AllNodes(Graph));

	const TArray<UEdGraphNode_Comment*> Made = Comments(Graph);
	ASSERT_EQ(Made.Num(), 1);
	// Left is 0 - 40 and top is 0 - 60. The right edge is Fed's 800 + 220 + 40, so the width is
	// 1100.
	EXPECT_EQ(Made[0]->NodePosX, -40);
	EXPECT_EQ(Made[0]->NodePosY, -60);
	EXPECT_EQ(Made[0]->NodeWidth, 800 + 220 + 80);
	// Root's two output rows give 60 + 24 = 84, plus 60 above and 40 below. Taking Feeder at 2000
	// in would have stretched the box far lower.
	EXPECT_EQ(Made[0]->NodeHeight, 84 + 100); // the root has two output rows
	EXPECT_FALSE(CentreInside(Feeder, Made[0]));
	const TSet<UObject*>& Held = Made[0]->GetNodesUnderComment();
	EXPECT_EQ(Held.Num(), 3);
	// The comment holds the three nodes reached from Root, and Feeder is left out.
	EXPECT_TRUE(Held.Contains(Root) && Held.Contains(Next) && Held.Contains(Fed));
}
