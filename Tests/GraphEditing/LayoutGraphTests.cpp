/*
 * Tests for the layout-graph tool handler, which send JSON bodies through Call and check the reply
 * fields, node positions, undo history and the saved package. FLayoutGraph builds a Blueprint with
 * a linked chain, a separate linked pair and a comment, and swaps placeholders in request text for
 * real node names. The tests cover which nodes a "nodes" list selects, undo and redo of a layout,
 * refusals that leave the graph, history and file untouched, placement of newly added nodes among
 * existing nodes and a comment, and the default graph of an Animation Blueprint.
 */
#include "EditTestWorld.h"

#include "Animation/AnimBlueprint.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraphNode_Comment.h"
#include "Editor.h"
#include "Editor/Transactor.h"
#include "Engine/Blueprint.h"
#include "Layout/SorvanixLayout.h"
#include "SorvanTestGraphs.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

using namespace EditTest;

namespace
{
	/** Event -> print -> print, all at (0,0), a second pair of linked prints both at (4000,4000), and a comment. */
	struct FLayoutGraph
	{
		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
		UEdGraphNode* Event = nullptr;
		UEdGraphNode* First = nullptr;
		UEdGraphNode* Second = nullptr;
		UEdGraphNode* LooseA = nullptr;
		UEdGraphNode* LooseB = nullptr;
		UEdGraphNode* Comment = nullptr;

		FLayoutGraph()
		{
			Blueprint = MakeActorBlueprint(TEXT("BP_Layout"));
			Graph = GetEventGraph(Blueprint);
			Event = Spawn(Graph, TEXT("Event BeginPlay"));
			First = Spawn(Graph, TEXT("Print String"));
			Second = Spawn(Graph, TEXT("Print String"));
			// The pair starts far from the chain and is linked only to each other, so a test can
			// tell whether a layout reached it.
			LooseA = Spawn(Graph, TEXT("Print String"), 4000, 4000);
			LooseB = Spawn(Graph, TEXT("Print String"), 4000, 4000);
			// The comment sits away from every node, so it surrounds none of them.
			Comment = SorvanTestGraphs::Place<UEdGraphNode_Comment>(Graph, -2000, -2000);
			// check aborts the run if any link is refused, because every test assumes the chain
			// Event -> First -> Second and the pair LooseA -> LooseB.
			check(Link(Event, TEXT("then"), First, TEXT("execute")) && Link(First, TEXT("then"), Second, TEXT("execute")) &&
				Link(LooseA, TEXT("then"), LooseB, TEXT("execute")));
		}

		FReply Layout(const FString& Extra) const
		{
			// Extra is pasted after the blueprint field and must start with a comma or be empty,
			// e.g. ",\"nodes\":[]" gives {"blueprint":"<path>","nodes":[]}.
			return Call(&FSorvanixModule::HandleLayoutGraph, FString::Printf(TEXT("{\"blueprint\":\"%s\"%s}"), *Blueprint->GetPathName(), *Extra));
		}

		FString Named(const FString& Text) const
		{
			// {f} is First's name lower-cased, used to check what a name in another letter case
			// selects.
			return Text.Replace(TEXT("{E}"), *Event->GetName(), ESearchCase::CaseSensitive)
				.Replace(TEXT("{F}"), *First->GetName(), ESearchCase::CaseSensitive)
				.Replace(TEXT("{f}"), *First->GetName().ToLower(), ESearchCase::CaseSensitive)
				.Replace(TEXT("{C}"), *Comment->GetName(), ESearchCase::CaseSensitive);
		}
	};
}

TEST(LayoutGraphTool, NodeNamesSelectWhatIsLaidOut)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Extra;
		/** The chain is laid out left to right. */
		bool bChainLaidOut;
		/** The second pair was laid out too. */
		bool bLooseMoved;
	};
	// An absent, empty or non-array "nodes" value is expected to lay out the whole graph; a
	// lower-cased or duplicated name still selects the chain but not the loose pair, and a comment
	// alone moves nothing.
	const FCase Cases[] = {
		{TEXT("no nodes"), TEXT(""), true, true},
		{TEXT("empty list"), TEXT(",\"nodes\":[]"), true, true},
		{TEXT("not an array"), TEXT(",\"nodes\":\"{F}\""), true, true},
		{TEXT("other letter case"), TEXT(",\"nodes\":[\"{f}\"]"), true, false},
		{TEXT("listed twice"), TEXT(",\"nodes\":[\"{F}\",\"{F}\",\"{E}\"]"), true, false},
		{TEXT("comments only"), TEXT(",\"nodes\":[\"{C}\"]"), false, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Name));
		FLayoutGraph Fixture;
		const FReply Reply = Fixture.Layout(Fixture.Named(Case.Extra));
		ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
		const TSharedPtr<FJsonObject> Data = Reply.Data();
		EXPECT_TEXT_EQ(Data->GetStringField(TEXT("graph")), TEXT("EventGraph"));
		// Six nodes in all: the event, four Print Strings and the comment.
		EXPECT_EQ(Data->GetIntegerField(TEXT("nodes_total")), 6);
		EXPECT_EQ(Data->GetIntegerField(TEXT("nodes_moved")) > 0, Case.bChainLaidOut || Case.bLooseMoved);
		EXPECT_EQ(Fixture.Event->NodePosX < Fixture.First->NodePosX && Fixture.First->NodePosX < Fixture.Second->NodePosX, Case.bChainLaidOut);
		// LooseA keeps x 4000 in every case while LooseB moves only when the pair is laid out.
		EXPECT_EQ(Fixture.LooseB->NodePosX != 4000, Case.bLooseMoved);
		EXPECT_EQ(Fixture.LooseA->NodePosX, 4000);
		// Laid out, marked and saved even when nothing moved.
		EXPECT_FALSE(ReadPackageFile(Fixture.Blueprint).IsEmpty());
		// Exactly one step per layout call; this holds only because MakeActorBlueprint emptied the
		// history and each case builds a fresh fixture.
		EXPECT_EQ(GetUndoDepth(), 1);
	}
}

TEST(LayoutGraphTool, UndoPutsEveryMovedNodeBackAndALayoutAgainRecordsOnlyWhatMoved)
{
	FLayoutGraph Fixture;
	// Positions are gathered in graph order, so arrays compare node by node.
	auto Positions = [&Fixture]()
	{
		TArray<FIntPoint> Out;
		for (const UEdGraphNode* Node : Fixture.Graph->Nodes)
		{
			Out.Add(FIntPoint(Node->NodePosX, Node->NodePosY));
		}
		return Out;
	};
	const TArray<FIntPoint> Before = Positions();
	ASSERT_EQ(Fixture.Layout(TEXT("")).Status, 200);
	const TArray<FIntPoint> LaidOut = Positions();
	// Checked so that the undo and redo checks below cannot pass with nothing moved.
	ASSERT_NE(LaidOut, Before);
	ASSERT_TRUE(Undo());
	EXPECT_EQ(Positions(), Before);
	ASSERT_TRUE(Redo());
	EXPECT_EQ(Positions(), LaidOut);

	// A tidy graph laid out again: nothing moves, and the step holds the graph only (its comment,
	// around no node, is not refitted).
	const FReply Again = Fixture.Layout(TEXT(""));
	ASSERT_EQ(Again.Status, 200);
	EXPECT_EQ(Again.Data()->GetIntegerField(TEXT("nodes_moved")), 0);
	EXPECT_EQ(Positions(), LaidOut);
	// The last transaction in the queue is the one the second layout just recorded.
	const FTransaction* Step = GEditor->Trans->GetTransaction(GEditor->Trans->GetQueueLength() - 1);
	ASSERT_NE(Step, nullptr);
	TArray<UObject*> Recorded;
	Step->GetTransactionObjects(Recorded);
	EXPECT_EQ(Recorded, (TArray<UObject*>{Fixture.Graph}));
	ASSERT_TRUE(Undo());
	// Undoing a step that moved nothing leaves the laid-out positions in place.
	EXPECT_EQ(Positions(), LaidOut);
}

TEST(LayoutGraphTool, RefusalsChangeNothing)
{
	FLayoutGraph Fixture;
	struct FCase
	{
		FString Body;
		int32 Status;
		const TCHAR* Code;
		FString Message;
	};
	const FString Path = Fixture.Blueprint->GetPathName();
	// "[1]" is well-formed JSON but not an object, and is still expected to get INVALID_JSON; in
	// the node case First exists, and only the first missing name, Missing1, is reported.
	const FCase Cases[] = {
		{TEXT("[1]"), 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON")},
		{TEXT("{\"blueprint\":\"\"}"), 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string")},
		{TEXT("{\"blueprint\":\"BP_NotHere\"}"), 404, TEXT("BLUEPRINT_NOT_FOUND"), TEXT("Blueprint not found: BP_NotHere")},
		{TEXT("{\"blueprint\":\"/Game/Blueprints/BPFL_DemoLibrary\"}"), 404, TEXT("GRAPH_NOT_FOUND"), TEXT("Graph not found: ")},
		{FString::Printf(TEXT("{\"blueprint\":\"%s\",\"nodes\":[\"%s\",\"Missing1\",\"Missing2\"]}"), *Path, *Fixture.First->GetName()), 404, TEXT("NODE_NOT_FOUND"),
			TEXT("Node not found: Missing1")},
		{TEXT("{\"blueprint\":\"/Engine/EditorBlueprintResources/StandardMacros\",\"graph\":\"ForEachLoop\"}"), 403, TEXT("OUT_OF_SCOPE"),
			TEXT("Only /Game/ assets can be edited (got '/Engine/EditorBlueprintResources/StandardMacros')")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Body));
		const FReply Reply = Call(&FSorvanixModule::HandleLayoutGraph, Case.Body);
		EXPECT_EQ(Reply.Status, Case.Status);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Message);
	}
	// The node-not-found body is sent again to read the suggestions list from its error object.
	const FReply Missing = Call(&FSorvanixModule::HandleLayoutGraph, Cases[4].Body);
	EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Missing.Error(), TEXT("suggestions")),
		TArray<FString>{TEXT("Use read_blueprint(mode=\"describe\") to see available node names")});
	// None of the refused calls may move a node, record an undo step or save the package.
	EXPECT_EQ(Fixture.First->NodePosX, 0);
	EXPECT_EQ(Fixture.Second->NodePosX, 0);
	EXPECT_EQ(GetUndoDepth(), 0);
	EXPECT_TRUE(ReadPackageFile(Fixture.Blueprint).IsEmpty());
}

TEST(LayoutGraphTool, OneUndoRestoresEveryPosition)
{
	FLayoutGraph Fixture;
	// The exported text covers every node in full, so the check below catches changes beyond
	// positions.
	const FString Before = ExportGraph(Fixture.Graph);
	const FReply Reply = Fixture.Layout(TEXT(""));
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	const FString After = ExportGraph(Fixture.Graph);
	ASSERT_FALSE(After.Equals(Before, ESearchCase::CaseSensitive));
	ASSERT_TRUE(Undo());
	EXPECT_TEXT_EQ(ExportGraph(Fixture.Graph), Before);
	EXPECT_EQ(Fixture.Second->NodePosX, 0);
	ASSERT_TRUE(Redo());
	EXPECT_TEXT_EQ(ExportGraph(Fixture.Graph), After);
}

namespace
{
	/** A box by its edges (max edges excluded), or a comment's place and size. */
	struct FEdges
	{
		// A and B are the min x and y; C and D are the max x and y for a node box, but width and
		// height for a comment box.
		int32 A = 0;
		int32 B = 0;
		int32 C = 0;
		int32 D = 0;

		bool operator==(const FEdges& Other) const { return A == Other.A && B == Other.B && C == Other.C && D == Other.D; }
		// Strict comparisons mean boxes that only touch at an edge do not overlap.
		bool Overlaps(const FEdges& Other) const { return A < Other.C && Other.A < C && B < Other.D && Other.B < D; }
	};

	// GoogleTest calls PrintTo to show an FEdges value in a failure message.
	void PrintTo(const FEdges& Box, std::ostream* Out)
	{
		*Out << "{" << Box.A << ", " << Box.B << ", " << Box.C << ", " << Box.D << "}";
	}

	/** A node's box as the layout estimates it. */
	FEdges EstimatedBox(const UEdGraphNode* Node)
	{
		const FNodeSize Size = FSorvanixLayout::EstimateNodeSize(Node);
		return FEdges{Node->NodePosX, Node->NodePosY, Node->NodePosX + Size.Width, Node->NodePosY + Size.Height};
	}

	FEdges CommentBox(const UEdGraphNode* Comment)
	{
		// C and D hold width and height here, not far edges, so this result is only compared with
		// other comment boxes.
		return FEdges{Comment->NodePosX, Comment->NodePosY, Comment->NodeWidth, Comment->NodeHeight};
	}

	/** Every node's place, in graph order. */
	TArray<FIntPoint> Places(const UEdGraph* Graph)
	{
		TArray<FIntPoint> Out;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			Out.Add(FIntPoint(Node->NodePosX, Node->NodePosY));
		}
		return Out;
	}

	/** Places as "x,y x,y", readable in a failure. */
	std::string PlacesText(const TArray<UEdGraphNode*>& Nodes)
	{
		std::string Text;
		for (const UEdGraphNode* Node : Nodes)
		{
			Text += (Text.empty() ? "" : " ") + std::to_string(Node->NodePosX) + "," + std::to_string(Node->NodePosY);
		}
		return Text;
	}
}

TEST(LayoutGraphTool, ALayoutOfNewNodesMovesThemAloneToTheSamePlaces)
{
	// Four groups of ten mixed nodes at x 0, 1600, 3200 and 4800 (y -250 to 600), a comment around
	// the third group as a refit leaves it, then a chain of three Print Strings spawned on one spot
	// and laid out by name.
	struct FCase
	{
		const TCHAR* Name;
		FIntPoint Spot;
		const char* Placed;
		/** The comment's box after: it grows when its box held the new nodes. */
		FEdges Comment;
	};
	// The comment's place and size as built below: a group box from (3200, -250) to (4420, 560)
	// gives x 3200-40, y -250-60, width 1220+80 and height 810+100.
	const FEdges Tight{3160, -310, 1300, 910};
	const FCase Cases[] = {
		{TEXT("far from every node"), FIntPoint(0, 5000), "0,5008 300,5008 600,5008", Tight},
		{TEXT("on existing nodes, pushed below them"), FIntPoint(0, 0), "0,640 300,640 600,640", Tight},
		{TEXT("inside the comment box, which holds them after"), FIntPoint(3500, 100), "3504,640 3804,640 4104,640", FEdges{3160, -310, 1300, 1194}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Name));
		UBlueprint* Blueprint = MakeActorBlueprint(TEXT("BP_LayoutNew"));
		UEdGraph* Graph = GetEventGraph(Blueprint);
		SorvanTestGraphs::FillMixedGraph(Blueprint, Graph, 40);
		ASSERT_EQ(Graph->Nodes.Num(), 40);
		// Nodes 20 to 29 are the third group; their joint estimated box sets the comment's bounds.
		FEdges Group = EstimatedBox(Graph->Nodes[20]);
		for (int32 Index = 21; Index < 30; ++Index)
		{
			const FEdges Box = EstimatedBox(Graph->Nodes[Index]);
			Group = FEdges{FMath::Min(Group.A, Box.A), FMath::Min(Group.B, Box.B), FMath::Max(Group.C, Box.C), FMath::Max(Group.D, Box.D)};
		}
		UEdGraphNode* Comment = SorvanTestGraphs::Place<UEdGraphNode_Comment>(Graph, Group.A - 40, Group.B - 60);
		Comment->NodeWidth = Group.C - Group.A + 80;
		Comment->NodeHeight = Group.D - Group.B + 100;
		EXPECT_EQ(CommentBox(Comment), Tight);
		TArray<UEdGraphNode*> Added;
		for (int32 Index = 0; Index < 3; ++Index)
		{
			Added.Add(Spawn(Graph, TEXT("Print String"), Case.Spot.X, Case.Spot.Y));
		}
		ASSERT_TRUE(Link(Added[0], TEXT("then"), Added[1], TEXT("execute")) && Link(Added[1], TEXT("then"), Added[2], TEXT("execute")));
		const TArray<FIntPoint> Before = Places(Graph);

		const FReply Reply = Call(&FSorvanixModule::HandleLayoutGraph, FString::Printf(TEXT("{\"blueprint\":\"%s\",\"nodes\":[\"%s\",\"%s\",\"%s\"]}"),
			*Blueprint->GetPathName(), *Added[0]->GetName(), *Added[1]->GetName(), *Added[2]->GetName()));
		ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
		EXPECT_EQ(PlacesText(Added), Case.Placed);
		const TArray<FIntPoint> After = Places(Graph);
		int32 Moved = 0;
		for (int32 Index = 0; Index < Graph->Nodes.Num(); ++Index)
		{
			Moved += After[Index] != Before[Index] ? 1 : 0;
			// Indices below 40 are the filled nodes, asserted as the whole graph before the
			// comment and new nodes were added; none may move or overlap an added node.
			if (Index < 40)
			{
				EXPECT_EQ(After[Index], Before[Index]) << Index;
				for (const UEdGraphNode* Node : Added)
				{
					EXPECT_FALSE(EstimatedBox(Node).Overlaps(EstimatedBox(Graph->Nodes[Index]))) << Index;
				}
			}
		}
		EXPECT_EQ(CommentBox(Comment), Case.Comment);
		// The comment keeps its place in every case, so a size change alone does not count as a
		// moved node.
		EXPECT_EQ(Reply.Data()->GetIntegerField(TEXT("nodes_moved")), Moved);
		// 44 = 40 filled nodes + the comment + 3 Print Strings.
		EXPECT_EQ(Reply.Data()->GetIntegerField(TEXT("nodes_total")), 44);

		ASSERT_TRUE(Undo());
		EXPECT_EQ(Places(Graph), Before);
		// The same undo step also restores the comment's size.
		EXPECT_EQ(CommentBox(Comment), Tight);
	}
}

TEST(LayoutGraphTool, AnAnimationBlueprintDefaultsToItsAnimationGraph)
{
	UAnimBlueprint* Anim = MakeAnimBlueprint(TEXT("ABP_Layout"));
	// An empty "graph" field is expected to select the Animation Blueprint's "AnimGraph".
	const FReply Reply = Call(&FSorvanixModule::HandleLayoutGraph, FString::Printf(TEXT("{\"blueprint\":\"%s\",\"graph\":\"\"}"), *Anim->GetPathName()));
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	EXPECT_TEXT_EQ(Reply.Data()->GetStringField(TEXT("graph")), TEXT("AnimGraph"));
}
