/*
 * Tests of the T3D export handler, called in process against the demo actor Blueprint's 11-node
 * event graph and against a Blueprint built in memory. Each test sends a JSON body, reads the
 * reply's data object, and checks the "t3d" text, the "nodes" list, "node_count" and the paging
 * fields. Blocks are counted with the same splitter the paginator uses, so counts agree with how
 * paging sees blocks. The last test pages through the handler and through PaginateT3DNodes on the
 * whole export, and requires the two to match exactly.
 */
#include "ReadingTestWorld.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphNode_Comment.h"
#include "Engine/Blueprint.h"
#include "K2Node_CallFunction.h"
#include "Reading/SorvanixT3D.h"
#include "Shell/SorvanixUtils.h"
#include "Reading/SorvanixTruncation.h"
#include "SorvanTestGraphs.h"

#include <gtest/gtest.h>

using namespace ReadingTest;

namespace
{
	const TCHAR* const Actor = TEXT("/Game/Blueprints/BP_DemoActor");

	FReply Export(FSorvanixModule& Module, const FString& Extra)
	{
		// Extra is spliced in raw after the blueprint field, so it must be empty or start with a
		// comma and hold valid JSON members.
		return Call(Module, &FSorvanixModule::HandleExportT3D, FString::Printf(TEXT(R"({"blueprint":"%s"%s})"), Actor, *Extra));
	}

	/** Node blocks only: a page's closing marker is not one. */
	int32 CountBlocks(const FString& T3D)
	{
		int32 Count = 0;
		for (const FString& Block : FSorvanixTruncation::SplitT3DIntoNodeBlocks(T3D))
		{
			// Pieces are counted only when their trimmed text starts with "Begin Object",
			// case-sensitively, so empty text counts 0 and a trailing page marker adds nothing.
			Count += Block.TrimStart().StartsWith(TEXT("Begin Object"), ESearchCase::CaseSensitive) ? 1 : 0;
		}
		return Count;
	}

	bool HasBlock(const FString& T3D, const TCHAR* Name)
	{
		// This is only a substring test for a Name="..." attribute anywhere in the text; it does
		// not check that the block is whole.
		return T3D.Contains(FString::Printf(TEXT("Name=\"%s\""), Name), ESearchCase::CaseSensitive);
	}
}

TEST(BlueprintReadingExport, WholeGraphListsEveryNodeAndStripsByDefault)
{
	FSorvanixModule Module;
	// With no options the export is stripped, covers the whole graph, and carries no paging
	// fields.
	const FReply Stripped = Export(Module, TEXT(""));
	ASSERT_EQ(Stripped.Status, 200) << ToUtf8(Stripped.Body);
	const TSharedPtr<FJsonObject> Data = Stripped.Data();
	EXPECT_TEXT_EQ(Data->GetStringField(TEXT("graph")), TEXT("EventGraph"));
	EXPECT_EQ(Data->GetIntegerField(TEXT("node_count")), 11);
	const TArray<TSharedPtr<FJsonValue>> Nodes = Data->GetArrayField(TEXT("nodes"));
	ASSERT_EQ(Nodes.Num(), 11);
	EXPECT_EQ(CountBlocks(Data->GetStringField(TEXT("t3d"))), 11);
	// The list follows the graph's node order, so index 2 is the branch.
	const TSharedPtr<FJsonObject> Branch = Nodes[2]->AsObject();
	EXPECT_TEXT_EQ(Branch->GetStringField(TEXT("name")), TEXT("K2Node_IfThenElse_5"));
	EXPECT_TEXT_EQ(Branch->GetStringField(TEXT("class")), TEXT("K2Node_IfThenElse"));
	EXPECT_TEXT_EQ(Branch->GetStringField(TEXT("title")), TEXT("Branch"));
	EXPECT_TRUE(Branch->HasTypedField<EJson::Number>(TEXT("x")) && Branch->HasTypedField<EJson::Number>(TEXT("y")));
	for (const TCHAR* Key : {TEXT("total_nodes"), TEXT("offset"), TEXT("limit"), TEXT("returned_nodes")})
	{
		EXPECT_FALSE(Data->HasField(Key)) << ToUtf8(Key);
	}

	// Raw keeps a default-valued pin property line, and the stripped text is strictly shorter.
	const FString Raw = Export(Module, TEXT(R"(,"strip":false)")).Data()->GetStringField(TEXT("t3d"));
	EXPECT_LT(Data->GetStringField(TEXT("t3d")).Len(), Raw.Len());
	EXPECT_TRUE(Raw.Contains(TEXT("PinType.bIsWeakPointer=False"), ESearchCase::CaseSensitive));
}

TEST(BlueprintReadingExport, ChosenNodesAndTheirNeighbours)
{
	struct FSelectCase
	{
		const TCHAR* Extra;
		TArray<const TCHAR*> Expected;
	};
	// The lowercase name shows that names match without regard to case. Unknown names give an
	// empty export. A string in place of an array falls back to the whole graph.
	const FSelectCase Cases[] = {
		{TEXT(R"(,"nodes":["k2node_ifthenelse_5"])"), {TEXT("K2Node_IfThenElse_5")}},
		// Event, getter and loop are wired to the branch; the getter feeds one pin only, the loop comes once.
		{TEXT(R"(,"nodes":["K2Node_IfThenElse_5"],"include_linked":true)"),
			{TEXT("K2Node_IfThenElse_5"), TEXT("K2Node_Event_28"), TEXT("K2Node_VariableGet_7"), TEXT("K2Node_MacroInstance_1")}},
		{TEXT(R"(,"nodes":["Nope","AlsoNope"],"include_linked":true)"), {}},
		{TEXT(R"(,"nodes":"K2Node_IfThenElse_5")"), {}},
	};
	FSorvanixModule Module;
	for (const FSelectCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Extra));
		const TSharedPtr<FJsonObject> Data = Export(Module, Case.Extra).Data();
		ASSERT_TRUE(Data.IsValid());
		const FString T3D = Data->GetStringField(TEXT("t3d"));
		// The node list names what was exported, not the whole graph: a reply costs what it returns.
		TArray<FString> Listed;
		for (const TSharedPtr<FJsonValue>& Entry : Data->GetArrayField(TEXT("nodes")))
		{
			Listed.Add(Entry->AsObject()->GetStringField(TEXT("name")));
		}
		// node_count is the graph's total whatever was selected.
		EXPECT_EQ(Data->GetIntegerField(TEXT("node_count")), 11);
		// The non-array case is recognised from the request text itself.
		if (FString(Case.Extra).Contains(TEXT("\"nodes\":\"")))
		{
			// Not an array: the whole graph.
			EXPECT_EQ(CountBlocks(T3D), 11);
			EXPECT_EQ(Listed.Num(), 11);
			continue;
		}
		EXPECT_EQ(CountBlocks(T3D), Case.Expected.Num());
		EXPECT_EQ(Listed.Num(), Case.Expected.Num());
		for (const TCHAR* Name : Case.Expected)
		{
			EXPECT_TRUE(HasBlock(T3D, Name)) << ToUtf8(Name);
			EXPECT_TRUE(Listed.Contains(FString(Name))) << ToUtf8(Name);
		}
		// When nothing matches, the reply succeeds and its t3d is the empty string.
		if (Case.Expected.IsEmpty())
		{
			EXPECT_TRUE(T3D.IsEmpty());
		}
	}
}

// A part of a graph keeps only the links among its own nodes, as the paste it is meant for keeps
// them; the whole graph keeps every link.
TEST(BlueprintReadingExport, APartKeepsOnlyItsOwnLinks)
{
	FSorvanixModule Module;
	// Alone, the branch keeps its pins, shown by the Condition pin, but has no LinkedTo entries,
	// because none of its partners were exported.
	const FString Alone = Export(Module, TEXT(R"(,"nodes":["K2Node_IfThenElse_5"],"strip":false)")).Data()->GetStringField(TEXT("t3d"));
	EXPECT_FALSE(Alone.Contains(TEXT("LinkedTo="), ESearchCase::CaseSensitive)) << ToUtf8(Alone);
	EXPECT_TRUE(Alone.Contains(TEXT("PinName=\"Condition\""), ESearchCase::CaseSensitive)) << ToUtf8(Alone);

	// With the getter included, only the link between the two chosen nodes survives. The event and
	// the loop macro vanish even from link text.
	const FString Pair = Export(Module, TEXT(R"(,"nodes":["K2Node_IfThenElse_5","K2Node_VariableGet_7"],"strip":false)")).Data()->GetStringField(TEXT("t3d"));
	EXPECT_TRUE(Pair.Contains(TEXT("LinkedTo=(K2Node_VariableGet_7 "), ESearchCase::CaseSensitive)) << ToUtf8(Pair);
	EXPECT_FALSE(Pair.Contains(TEXT("K2Node_Event_28"), ESearchCase::CaseSensitive)) << ToUtf8(Pair);
	EXPECT_FALSE(Pair.Contains(TEXT("K2Node_MacroInstance_1"), ESearchCase::CaseSensitive)) << ToUtf8(Pair);

	// The whole graph keeps the event's link to the branch.
	const FString Whole = Export(Module, TEXT(R"(,"strip":false)")).Data()->GetStringField(TEXT("t3d"));
	EXPECT_TRUE(Whole.Contains(TEXT("LinkedTo=(K2Node_Event_28 "), ESearchCase::CaseSensitive)) << ToUtf8(Whole);
}

TEST(BlueprintReadingExport, PagingIsClampedAndOnlyWhenAsked)
{
	struct FPageCase
	{
		const TCHAR* Extra;
		bool bPaged;
		int32 Offset;
		int32 Limit;
		int32 Returned;
	};
	// Rows are worked examples of the clamping. An offset of -3 alone leaves paging off, while an
	// offset of 0 turns it on with a limit of 50. A zero or hugely negative limit becomes 50.
	// Fractions truncate, so 4.9 and 3.7 give 4 and 3. 1e300 clamps to MAX_int32 and returns 0
	// nodes. Offset 10 returns the one node left of 11, and offset 9 returns 2.
	const FPageCase Cases[] = {
		{TEXT(R"(,"offset":-3)"), false, 0, 0, 11},
		{TEXT(R"(,"offset":0)"), true, 0, 50, 11},
		{TEXT(R"(,"offset":10,"limit":0)"), true, 10, 50, 1},
		{TEXT(R"(,"offset":-3,"limit":5)"), true, 0, 5, 5},
		{TEXT(R"(,"offset":4.9,"limit":3.7)"), true, 4, 3, 3},
		{TEXT(R"(,"offset":1e300,"limit":1e300)"), true, MAX_int32, MAX_int32, 0},
		{TEXT(R"(,"offset":9,"limit":-1e300)"), true, 9, 50, 2},
		{TEXT(R"(,"offset":"x","limit":null)"), false, 0, 0, 11},
	};
	FSorvanixModule Module;
	for (const FPageCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Extra));
		const TSharedPtr<FJsonObject> Data = Export(Module, Case.Extra).Data();
		ASSERT_TRUE(Data.IsValid());
		const FString T3D = Data->GetStringField(TEXT("t3d"));
		EXPECT_EQ(CountBlocks(T3D), Case.Returned);
		// This is an ASSERT because reading absent paging fields below would fail.
		ASSERT_EQ(Data->HasField(TEXT("total_nodes")), Case.bPaged);
		if (!Case.bPaged)
		{
			continue;
		}
		EXPECT_EQ(Data->GetIntegerField(TEXT("total_nodes")), 11);
		EXPECT_EQ(Data->GetIntegerField(TEXT("offset")), Case.Offset);
		EXPECT_EQ(Data->GetIntegerField(TEXT("limit")), Case.Limit);
		EXPECT_EQ(Data->GetIntegerField(TEXT("returned_nodes")), Case.Returned);
	}
	// A page that ends early says where the next one starts.
	const FString FirstPage = Export(Module, TEXT(R"(,"offset":0,"limit":4)")).Data()->GetStringField(TEXT("t3d"));
	// With offset 0 and limit 4, nodes 0 to 3 are shown and the marker points at offset 4.
	EXPECT_TRUE(FirstPage.EndsWith(TEXT("\n[showing nodes 0-3 of 11, use offset=4 to see more]\n"), ESearchCase::CaseSensitive));
}

namespace
{
	/**
	 * An in-memory Blueprint whose nodes carry texts that look like block boundaries: a comment and a
	 * string default whose lines read "Begin Object" and "End Object".
	 */
	UBlueprint* GetPagingBlueprint()
	{
		// The static caches the Blueprint for the whole process, so later calls return the same
		// object and graph.
		static UBlueprint* Blueprint = nullptr;
		if (Blueprint)
		{
			return Blueprint;
		}
		UClass* Library = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.KismetSystemLibrary"));
		// check aborts the run if the library class cannot be found.
		check(Library);
		Blueprint = MakeActorBlueprint(TEXT("/Game/ReadingTests/BP_Paging"));
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		// Each pass adds a comment node and a PrintString call node, fourteen nodes in all on top
		// of what the new graph already holds.
		for (int32 Index = 0; Index < 7; ++Index)
		{
			UEdGraphNode_Comment* Comment = SorvanTestGraphs::Place<UEdGraphNode_Comment>(Graph, 0, 200 * Index);
			// The comment mixes \n and \r\n line endings, so marker-like lines inside a node must
			// not be taken as block boundaries under either ending.
			Comment->NodeComment = FString::Printf(TEXT("Note %d\nEnd Object\r\nBegin Object Name=\"Fake\""), Index);
			FGraphNodeCreator<UK2Node_CallFunction> Creator(*Graph);
			UK2Node_CallFunction* Print = Creator.CreateNode(false);
			Print->SetFromFunction(Library->FindFunctionByName(TEXT("PrintString")));
			// Finalize comes before FindPin because the creator allocates the node's pins when it
			// finalizes.
			Creator.Finalize();
			// If the pin is missing, the default is simply left unset.
			if (UEdGraphPin* Text = Print->FindPin(TEXT("InString")))
			{
				Text->DefaultValue = TEXT("first\nEnd Object\nBegin Object");
			}
		}
		return Blueprint;
	}

	/** A page as paging the whole export gives it: the whole graph exported, stripped when asked, then paged. */
	FTruncationResult PageOfWholeExport(const UEdGraph* Graph, bool bStrip, int32 Offset, int32 Limit)
	{
		const FString Whole = SorvanTestGraphs::ExportWholeGraph(Graph);
		// Stripping happens before paging, so page boundaries fall on the stripped blocks, as they
		// do in the handler.
		return FSorvanixTruncation::PaginateT3DNodes(bStrip ? SorvanixT3D::StripT3D(Whole) : Whole, Offset, Limit);
	}
}

// A page exports only its own nodes; its text, counts and marker are those of paging the whole export.
TEST(BlueprintReadingExport, PageTextEqualsThePageOfTheWholeExport)
{
	struct FGraphCase
	{
		const TCHAR* Blueprint;
		const UEdGraph* Graph;
	};
	// One graph holds marker-like text, and the other is the demo event graph.
	const FGraphCase Graphs[] = {
		{TEXT("/Game/ReadingTests/BP_Paging"), GetPagingBlueprint()->UbergraphPages[0]},
		{Actor, SorvanixUtils::FindGraph(SorvanixUtils::FindBlueprint(Actor), TEXT("EventGraph"))},
	};
	FSorvanixModule Module;
	for (const FGraphCase& GraphCase : Graphs)
	{
		ASSERT_NE(GraphCase.Graph, nullptr);
		const int32 Total = GraphCase.Graph->Nodes.Num();
		// The pages cover the first node, a page straddling the end, pages exactly at and past the
		// end, a limit larger than what remains, and the whole graph. For example, with Total 11,
		// {8, 3} covers nodes 8 to 10 and {15, 2} covers none.
		const TPair<int32, int32> Pages[] = {{0, 1}, {0, 3}, {1, 3}, {Total - 1, 3}, {Total - 3, 3}, {Total, 3}, {Total + 4, 2}, {2, 50}, {0, Total}};
		for (const bool bStrip : {true, false})
		{
			for (const TPair<int32, int32>& Page : Pages)
			{
				SCOPED_TRACE(testing::Message() << ToUtf8(GraphCase.Blueprint) << " strip " << bStrip << " offset " << Page.Key << " limit " << Page.Value);
				// The body always sends strip, offset and limit, so every case is paged.
				const FReply Reply = Call(Module, &FSorvanixModule::HandleExportT3D,
					FString::Printf(TEXT(R"({"blueprint":"%s","strip":%s,"offset":%d,"limit":%d})"), GraphCase.Blueprint,
						bStrip ? TEXT("true") : TEXT("false"), Page.Key, Page.Value));
				const TSharedPtr<FJsonObject> Data = Reply.Data();
				ASSERT_TRUE(Data.IsValid()) << ToUtf8(Reply.Body);
				const FTruncationResult Expected = PageOfWholeExport(GraphCase.Graph, bStrip, Page.Key, Page.Value);
				EXPECT_TEXT_EQ(Data->GetStringField(TEXT("t3d")), Expected.Text);
				EXPECT_EQ(Data->GetIntegerField(TEXT("total_nodes")), Expected.TotalItems);
				EXPECT_EQ(Data->GetIntegerField(TEXT("returned_nodes")), Expected.IncludedItems);
				// The page lists its own nodes, in order, and counts the graph's.
				EXPECT_EQ(Data->GetIntegerField(TEXT("node_count")), Total);
				TArray<FString> Listed;
				for (const TSharedPtr<FJsonValue>& Entry : Data->GetArrayField(TEXT("nodes")))
				{
					Listed.Add(Entry->AsObject()->GetStringField(TEXT("name")));
				}
				TArray<FString> OnPage;
				// The start clamps into [0, Total] and the end is min(offset + limit, Total). With
				// Total 11, {10, 3} expects node 10 only and {11, 3} expects none.
				for (int32 Index = FMath::Clamp(Page.Key, 0, Total); Index < FMath::Min(Page.Key + Page.Value, Total); ++Index)
				{
					OnPage.Add(GraphCase.Graph->Nodes[Index]->GetName());
				}
				EXPECT_TEXT_EQ(Listed, OnPage);
			}
		}
	}
}
