#include "EditTestWorld.h"

#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "EdGraph/EdGraph.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "SorvanTestGraphs.h"
#include "UObject/UObjectIterator.h"

#include <gtest/gtest.h>
#include <malloc.h>

using namespace EditTest;

namespace
{
	constexpr int32 MixedNodes = 1000;

	/** Objects and heap bytes in use (small blocks and mapped big ones) once the undo history is let go and a collection ran. */
	struct FSettled
	{
		int32 Objects = 0;
		int64 HeapBytes = 0;
	};

	FSettled Settle()
	{
		GEditor->ResetTransaction(FText::GetEmpty());
		FTSTicker::GetCoreTicker().Tick(0.0f);
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, true);
		FSettled Settled;
		for (TObjectIterator<UObject> It(RF_NoFlags); It; ++It)
		{
			++Settled.Objects;
		}
		const struct mallinfo2 Heap = mallinfo2();
		Settled.HeapBytes = int64(Heap.uordblks + Heap.hblkhd);
		return Settled;
	}

	void ExpectSucceeded(const FReply& Reply, const char* Request)
	{
		EXPECT_EQ(Reply.Status, 200) << Request << ": " << TCHAR_TO_UTF8(*Reply.Body.Left(300));
	}

	/**
	 * One round of a user's requests on the graph, each kind once, that leaves the Blueprint as it
	 * found it: an edit of 50 operations, an inserted node deleted again, a variable added and
	 * removed, a compile, and the reads of the Blueprint and its graph.
	 */
	void RunRound(UBlueprint* Blueprint, int32 Round)
	{
		const FString Path = Blueprint->GetPathName();
		UEdGraph* Graph = GetEventGraph(Blueprint);
		ExpectSucceeded(Call(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[%s]})"), *Path,
			*FString::Join(SorvanTestGraphs::MixedGraphEditOperations(Graph, MixedNodes, Round), TEXT(",")))), "edit_graph");
		const FString After = Graph->Nodes[(Round * 13 % (MixedNodes / 10)) * 10 + 6]->GetName();
		const FReply Inserted = Call(&FSorvanixModule::HandleInsertNode,
			FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","node":"Print String","connect_from":{"node":"%s","pin":"then"}})"), *Path, *After));
		ExpectSucceeded(Inserted, "insert_node");
		const FString NewNode = Inserted.Data() ? Inserted.Data()->GetStringField(TEXT("node_name")) : FString();
		ExpectSucceeded(Call(&FSorvanixModule::HandleEditGraph,
			FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[{"action":"delete_node","node":"%s"}]})"), *Path, *NewNode)), "delete_node");
		ExpectSucceeded(Call(&FSorvanixModule::HandleManageBlueprint,
			FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"add_variable","name":"Scratch","type":"int"}]})"), *Path)), "add_variable");
		ExpectSucceeded(Call(&FSorvanixModule::HandleManageBlueprint,
			FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"remove_variable","name":"Scratch"}]})"), *Path)), "remove_variable");
		ExpectSucceeded(Call(&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Path)), "compile_blueprint");
		ExpectSucceeded(Call(&FSorvanixModule::HandleBlueprintOverview, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Path)), "get_blueprint_overview");
		ExpectSucceeded(Call(&FSorvanixModule::HandleDescribeGraph, FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph"})"), *Path)), "describe_graph");
		FTSTicker::GetCoreTicker().Tick(0.0f);
	}
}

// A long session keeps what its undo history keeps and nothing more: rounds of requests that leave
// the Blueprint as they found it leave, once the history is let go, as many objects and as many
// heap bytes in use as before them.
TEST(LongSessionMemory, RoundsOfRequestsLeaveNothingBehindBeyondTheUndoHistory)
{
	constexpr int32 Rounds = 12;
	constexpr int32 RequestsPerRound = 8;
	UBlueprint* Blueprint = MakeActorBlueprint(TEXT("BP_LongSession"));
	SorvanTestGraphs::FillMixedGraph(Blueprint, GetEventGraph(Blueprint), MixedNodes);
	// The first rounds fill what is made once (menus, caches, the reply buffers' sizes).
	for (int32 Round = 0; Round < 3; ++Round)
	{
		RunRound(Blueprint, Round);
	}
	const FSettled Before = Settle();
	for (int32 Round = 3; Round < 3 + Rounds; ++Round)
	{
		RunRound(Blueprint, Round);
	}
	const FSettled After = Settle();

	EXPECT_LE(After.Objects, Before.Objects) << "objects: " << Before.Objects << " before, " << After.Objects << " after";
	// A few kilobytes a request for what the allocator keeps in its own lists; a request that keeps its
	// records, pins or texts shows as hundreds.
	const double BytesPerRequest = double(After.HeapBytes - Before.HeapBytes) / double(Rounds * RequestsPerRound);
	EXPECT_LT(BytesPerRequest, 8.0 * 1024.0) << "heap: " << Before.HeapBytes << " bytes before, " << After.HeapBytes << " after";
}
