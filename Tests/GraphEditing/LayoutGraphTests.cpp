#include "EditTestWorld.h"

#include "Animation/AnimBlueprint.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraphNode_Comment.h"
#include "Editor.h"
#include "Editor/Transactor.h"
#include "Engine/Blueprint.h"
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
			LooseA = Spawn(Graph, TEXT("Print String"), 4000, 4000);
			LooseB = Spawn(Graph, TEXT("Print String"), 4000, 4000);
			Comment = SorvanTestGraphs::Place<UEdGraphNode_Comment>(Graph, -2000, -2000);
			check(Link(Event, TEXT("then"), First, TEXT("execute")) && Link(First, TEXT("then"), Second, TEXT("execute")) &&
				Link(LooseA, TEXT("then"), LooseB, TEXT("execute")));
		}

		FReply Layout(const FString& Extra) const
		{
			return Call(&FSorvanixModule::HandleLayoutGraph, FString::Printf(TEXT("{\"blueprint\":\"%s\"%s}"), *Blueprint->GetPathName(), *Extra));
		}

		FString Named(const FString& Text) const
		{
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
		EXPECT_EQ(Data->GetIntegerField(TEXT("nodes_total")), 6);
		EXPECT_EQ(Data->GetIntegerField(TEXT("nodes_moved")) > 0, Case.bChainLaidOut || Case.bLooseMoved);
		EXPECT_EQ(Fixture.Event->NodePosX < Fixture.First->NodePosX && Fixture.First->NodePosX < Fixture.Second->NodePosX, Case.bChainLaidOut);
		EXPECT_EQ(Fixture.LooseB->NodePosX != 4000, Case.bLooseMoved);
		EXPECT_EQ(Fixture.LooseA->NodePosX, 4000);
		// Laid out, marked and saved even when nothing moved.
		EXPECT_FALSE(ReadPackageFile(Fixture.Blueprint).IsEmpty());
		EXPECT_EQ(GetUndoDepth(), 1);
	}
}

TEST(LayoutGraphTool, UndoPutsEveryMovedNodeBackAndALayoutAgainRecordsOnlyWhatMoved)
{
	FLayoutGraph Fixture;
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
	ASSERT_NE(LaidOut, Before);
	ASSERT_TRUE(Undo());
	EXPECT_EQ(Positions(), Before);
	ASSERT_TRUE(Redo());
	EXPECT_EQ(Positions(), LaidOut);

	// A tidy graph laid out again: nothing moves, and the step holds the graph and its comment only.
	const FReply Again = Fixture.Layout(TEXT(""));
	ASSERT_EQ(Again.Status, 200);
	EXPECT_EQ(Again.Data()->GetIntegerField(TEXT("nodes_moved")), 0);
	EXPECT_EQ(Positions(), LaidOut);
	const FTransaction* Step = GEditor->Trans->GetTransaction(GEditor->Trans->GetQueueLength() - 1);
	ASSERT_NE(Step, nullptr);
	TArray<UObject*> Recorded;
	Step->GetTransactionObjects(Recorded);
	EXPECT_EQ(Recorded, (TArray<UObject*>{Fixture.Graph, Fixture.Comment}));
	ASSERT_TRUE(Undo());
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
	const FReply Missing = Call(&FSorvanixModule::HandleLayoutGraph, Cases[4].Body);
	EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Missing.Error(), TEXT("suggestions")),
		TArray<FString>{TEXT("Use read_blueprint(mode=\"describe\") to see available node names")});
	EXPECT_EQ(Fixture.First->NodePosX, 0);
	EXPECT_EQ(Fixture.Second->NodePosX, 0);
	EXPECT_EQ(GetUndoDepth(), 0);
	EXPECT_TRUE(ReadPackageFile(Fixture.Blueprint).IsEmpty());
}

TEST(LayoutGraphTool, OneUndoRestoresEveryPosition)
{
	FLayoutGraph Fixture;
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

TEST(LayoutGraphTool, AnAnimationBlueprintDefaultsToItsAnimationGraph)
{
	UAnimBlueprint* Anim = MakeAnimBlueprint(TEXT("ABP_Layout"));
	const FReply Reply = Call(&FSorvanixModule::HandleLayoutGraph, FString::Printf(TEXT("{\"blueprint\":\"%s\",\"graph\":\"\"}"), *Anim->GetPathName()));
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	EXPECT_TEXT_EQ(Reply.Data()->GetStringField(TEXT("graph")), TEXT("AnimGraph"));
}
