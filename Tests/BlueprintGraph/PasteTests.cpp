/*
 * Tests for pasting text-form nodes into Blueprint graphs. Paste wraps
 * FEdGraphUtilities::ImportNodesFromText, and ExportOne wraps ExportNodesToText for a single node,
 * so a node can be exported, edited as text and pasted back. The tests cover the class path a
 * comment block must name, skipping blocks of unknown classes with one warning, taking only closed
 * top-level blocks, the checks each pasted node goes through, and the delete and duplicate answers
 * of each node class. Every test works on the fixture's EventGraph(), so node counts are read
 * before each paste rather than assumed.
 */
#include "BlueprintGraphTestFixture.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestStrings.h"

#include "EdGraphNode_Comment.h"
#include "EdGraphUtilities.h"
#include "K2Node_Composite.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_FunctionResult.h"
#include "K2Node_Knot.h"
#include "K2Node_MacroInstance.h"
#include "K2Node_Tunnel.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"

namespace
{
	/** Captures the log lines written while it lives. */
	struct FScopedLogCapture
	{
		// The device is added to GLog on construction and removed on destruction, so only lines
		// logged while the capture is alive are recorded. Device is a member, so it is built
		// before the constructor body hands out its address.
		FScopedLogCapture() { GLog->AddOutputDevice(&Device); }
		~FScopedLogCapture() { GLog->RemoveOutputDevice(&Device); }
		FCaptureOutputDevice Device{false};
	};

	// Returns only the nodes the paste created. A TSet has no useful order, so callers dereference
	// begin() only after checking that the count is 1.
	TSet<UEdGraphNode*> Paste(UEdGraph* Graph, const FString& Text)
	{
		TSet<UEdGraphNode*> Imported;
		FEdGraphUtilities::ImportNodesFromText(Graph, Text, Imported);
		return Imported;
	}

	// The export holds one node's full record, which lets a test edit fields in the text before
	// pasting it back.
	FString ExportOne(UEdGraphNode* Node)
	{
		TSet<UObject*> Nodes;
		Nodes.Add(Node);
		FString Text;
		FEdGraphUtilities::ExportNodesToText(Nodes, Text);
		return Text;
	}

	// A comment block as the engine writes it: CRLF line ends and an export path from another
	// Blueprint. The tests check NodeComment "Start up" and NodeWidth 400 from it, and build
	// variants by renaming EdGraphNode_Comment_3.
	const TCHAR* const EngineComment = TEXT(
		"Begin Object Class=/Script/UnrealEd.EdGraphNode_Comment Name=\"EdGraphNode_Comment_3\" ExportPath=\"/Script/UnrealEd.EdGraphNode_Comment'/Game/BP_Other.BP_Other:EventGraph.EdGraphNode_Comment_3'\"\r\n"
		"   NodePosX=-64\r\n"
		"   NodePosY=-32\r\n"
		"   NodeWidth=400\r\n"
		"   NodeHeight=240\r\n"
		"   NodeComment=\"Start up\"\r\n"
		"   NodeGuid=6C1F0E2A4B7D4E1C9A3B5D7F1E2C4A6B\r\n"
		"End Object\r\n");

	// The class path names a module that does not exist, so import cannot resolve this block's
	// class.
	const TCHAR* const UnknownNode = TEXT(
		"Begin Object Class=/Script/NoSuchModule.K2Node_NoSuchThing Name=\"K2Node_NoSuchThing_0\"\r\n"
		"   NodePosX=100\r\n"
		"   NodeGuid=0A0B0C0D0E0F10111213141516171819\r\n"
		"End Object\r\n");
}

TEST_F(FBlueprintGraphTest, CommentsFromTheEngineAreRegisteredUnderItsEditorModule)
{
	// Ties the path written in EngineComment to the class actually registered. If the two
	// differed, the comment block would take the unknown-class path and the paste below would
	// import nothing.
	EXPECT_TEXT_EQ(UEdGraphNode_Comment::StaticClass()->GetPathName(), FString(TEXT("/Script/UnrealEd.EdGraphNode_Comment")));
	const TSet<UEdGraphNode*> Imported = Paste(EventGraph(), EngineComment);
	ASSERT_EQ(Imported.Num(), 1);
	const UEdGraphNode* Comment = *Imported.begin();
	EXPECT_TRUE(Comment->IsA(UEdGraphNode_Comment::StaticClass()));
	EXPECT_TEXT_EQ(Comment->NodeComment, FString(TEXT("Start up")));
}

TEST_F(FBlueprintGraphTest, BlocksOfUnknownClassesAreSkippedWithOneWarning)
{
	// Created before the paste so that the warning the skipped block produces lands in Device.
	FScopedLogCapture Capture;
	const int32 Before = EventGraph()->Nodes.Num();
	const TSet<UEdGraphNode*> Imported = Paste(EventGraph(), FString(UnknownNode) + EngineComment);
	ASSERT_EQ(Imported.Num(), 1);
	// The graph must grow by exactly one, so the skipped block leaves no node behind, not even one
	// outside the returned set.
	EXPECT_EQ(EventGraph()->Nodes.Num(), Before + 1);
	EXPECT_TRUE((*Imported.begin())->IsA(UEdGraphNode_Comment::StaticClass()));
	// The class name appears in exactly one captured line, and the loop below counts exactly one
	// warning overall.
	EXPECT_EQ(Capture.Device.CountContaining(TEXT("K2Node_NoSuchThing")), 1);
	int32 Warnings = 0;
	for (const FCapturedLogLine& Line : Capture.Device.GetLines())
	{
		Warnings += Line.Verbosity == ELogVerbosity::Warning ? 1 : 0;
	}
	EXPECT_EQ(Warnings, 1);
}

// Only whole top-level blocks of known classes arrive: what sits inside a skipped block goes with
// it, and a block the text never closes is left out.
TEST_F(FBlueprintGraphTest, PasteTakesOnlyClosedTopLevelBlocksOfKnownClasses)
{
	// A second comment renamed to _9, nested inside an unknown block in the first case. It must be
	// dropped together with its parent.
	const FString Inner = FString(EngineComment).Replace(TEXT("EdGraphNode_Comment_3"), TEXT("EdGraphNode_Comment_9"));
	// A third copy renamed to _7 with its End Object removed, so the block is never closed.
	const FString Open = FString(EngineComment).Replace(TEXT("EdGraphNode_Comment_3"), TEXT("EdGraphNode_Comment_7")).Replace(TEXT("End Object\r\n"), TEXT(""));
	const struct
	{
		const char* Name;
		FString Text;
	} Cases[] = {
		{"a known block inside an unknown one", FString(TEXT("Begin Object Class=/Script/NoSuchModule.K2Node_NoSuchThing Name=\"K2Node_NoSuchThing_1\"\r\n")) + Inner + TEXT("End Object\r\n") + EngineComment},
		{"a known block left open after a whole one", FString(EngineComment) + Open},
		{"lines outside any block, with bare line feeds", FString(TEXT("stray line\n")) + FString(EngineComment).Replace(TEXT("\r\n"), TEXT("\n")) + TEXT("trailing\n")},
	};
	for (const auto& Case : Cases)
	{
		// Each case is labelled with its name, so a failure shows which text it came from.
		SCOPED_TRACE(Case.Name);
		// Read again for every case, because the nodes pasted by earlier cases stay in the graph.
		const int32 Before = EventGraph()->Nodes.Num();
		const TSet<UEdGraphNode*> Imported = Paste(EventGraph(), Case.Text);
		ASSERT_EQ(Imported.Num(), 1);
		EXPECT_EQ(EventGraph()->Nodes.Num(), Before + 1);
		const UEdGraphNode* Comment = *Imported.begin();
		ASSERT_TRUE(Comment->IsA(UEdGraphNode_Comment::StaticClass()));
		EXPECT_TEXT_EQ(Comment->NodeComment, TEXT("Start up"));
		// The width, not only the class, shows that the block's properties came through the paste.
		EXPECT_EQ(Comment->NodeWidth, 400);
	}
}

TEST_F(FBlueprintGraphTest, PasteChecksEachNodeRunsItsPasteStepAndRebuildsIt)
{
	UK2Node_Event* BeginPlay = SpawnEvent(EventGraph(), TEXT("ReceiveBeginPlay"));
	UK2Node_CustomEvent* Hit = Spawn<UK2Node_CustomEvent>(EventGraph(), 0, 200, [](UK2Node_CustomEvent* N) { N->CustomFunctionName = FName(TEXT("OnHit")); });
	UK2Node_CallFunction* Print = SpawnCall(EventGraph(), TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 300, 0);

	// The Blueprint already implements BeginPlay: a second one is not pasted.
	EXPECT_EQ(Paste(EventGraph(), ExportOne(BeginPlay)).Num(), 0);

	// A pasted custom event whose name is taken is renamed.
	const TSet<UEdGraphNode*> Events = Paste(EventGraph(), ExportOne(Hit));
	ASSERT_EQ(Events.Num(), 1);
	// Hit already holds "OnHit", so the pasted copy is renamed to "OnHit_0".
	EXPECT_TEXT_EQ(CastChecked<UK2Node_CustomEvent>(*Events.begin())->CustomFunctionName.ToString(), FString(TEXT("OnHit_0")));

	// A record that no longer fits the function is rebuilt from its signature.
	FString Stale = ExportOne(Print);
	// Guards the Find below: without a Key record the search would return INDEX_NONE.
	ASSERT_TRUE(Stale.Contains(TEXT("PinName=\"Key\""), ESearchCase::CaseSensitive));
	const int32 KeyRecord = Stale.Find(TEXT("PinName=\"Key\""), ESearchCase::CaseSensitive);
	// The search starts at the Key record, so it picks the first reference flag at or after that
	// record, not one that belongs to an earlier pin.
	const int32 Reference = Stale.Find(TEXT("PinType.bIsReference=False"), ESearchCase::CaseSensitive, ESearchDir::FromStart, KeyRecord);
	// Splices the text: everything before the flag, the new flag, then the rest after the old
	// flag's length (26 characters for "PinType.bIsReference=False").
	Stale = Stale.Left(Reference) + TEXT("PinType.bIsReference=True") + Stale.Mid(Reference + FString(TEXT("PinType.bIsReference=False")).Len());
	const TSet<UEdGraphNode*> Prints = Paste(EventGraph(), Stale);
	ASSERT_EQ(Prints.Num(), 1);
	// The edited flag is not kept. The pasted node's Key pin matches the function again.
	EXPECT_FALSE(Pin(*Prints.begin(), TEXT("Key"))->PinType.bIsReference);

	// Events belong to event graphs: pasting into a function graph drops them.
	UEdGraph* Function = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("DoThings")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph<UClass>(Blueprint, Function, true, nullptr);
	EXPECT_EQ(Paste(Function, ExportOne(Hit)).Num(), 0);
}

TEST_F(FBlueprintGraphTest, NodesAnswerDeleteAndDuplicateAsTheEngineDoes)
{
	UEdGraph* Graph = EventGraph();
	// Builds the node with NewObject and AddNode directly, so only what the class itself answers
	// is under test.
	auto Place = [Graph](UClass* Class) -> UEdGraphNode*
	{
		UEdGraphNode* Node = NewObject<UEdGraphNode>(Graph, Class, NAME_None, RF_Transactional);
		Graph->AddNode(Node, false, false);
		return Node;
	};
	struct FNodeRule
	{
		UClass* Class;
		bool bCanUserDelete;
		bool bCanDuplicate;
	};
	// Function entries and tunnels refuse both delete and duplicate. Every other class listed
	// allows both.
	const FNodeRule Cases[] = {
		{ UK2Node_FunctionEntry::StaticClass(), false, false },
		{ UK2Node_FunctionResult::StaticClass(), true, true },
		{ UK2Node_Tunnel::StaticClass(), false, false },
		{ UK2Node_MacroInstance::StaticClass(), true, true },
		{ UK2Node_Composite::StaticClass(), true, true },
		{ UK2Node_Knot::StaticClass(), true, true },
		{ UEdGraphNode_Comment::StaticClass(), true, true },
		{ UK2Node_CustomEvent::StaticClass(), true, true },
	};
	for (const FNodeRule& Case : Cases)
	{
		// The class name labels any failure with the node class it came from.
		SCOPED_TRACE(TCHAR_TO_UTF8(*Case.Class->GetName()));
		const UEdGraphNode* Node = Place(Case.Class);
		EXPECT_EQ(Node->CanUserDeleteNode(), Case.bCanUserDelete);
		EXPECT_EQ(Node->CanDuplicateNode(), Case.bCanDuplicate);
	}
}
