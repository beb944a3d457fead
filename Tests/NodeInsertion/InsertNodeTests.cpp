// The node-insertion tool: request checks, the wiring outcomes, placement and parking, the
// transaction (undo, redo, a failed spawn leaving nothing), the scope of what it may change and
// the report of a failed save.

#include "InsertTestWorld.h"

#include "Animation/AnimBlueprint.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "SorvanTestGraphs.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Shell/SorvanixAutoSave.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/Package.h"

#include <filesystem>

using namespace InsertTest;

namespace
{
	// Fixture for the insert tool: each test gets a new actor Blueprint, its event graph and its
	// own module, and starts with no nodes until BuildGraph runs.
	class FInsertNodeTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The static counter outlives each fixture object, so the first test gets BP_Insert0,
			// the next BP_Insert1, and so on, and no two tests share an asset name in one process.
			static int32 Counter = 0;
			Blueprint = MakeActorBlueprint(FString::Printf(TEXT("BP_Insert%d"), Counter++));
			Graph = EventGraph(Blueprint);
			// Saved here so the package file is on disk before the test body runs;
			// ReadOnlyPackageReportsTheFailedSave asserts that the file exists before changing its
			// permissions.
			AutoSave(Blueprint);
		}

		/** Event BeginPlay feeding a print node, and a branch whose condition a NOT node feeds. */
		void BuildGraph()
		{
			// Branch ends up as the right-most node (x 800). The parking tests rely on this, since
			// an unwired insert must land past Branch's X.
			Event = Spawn(Graph, TEXT("Event BeginPlay"), 0, 0);
			Print = Spawn(Graph, TEXT("Print String"), 400, 0);
			Not = Spawn(Graph, TEXT("NOT Boolean"), 400, 300);
			Branch = Spawn(Graph, TEXT("Branch"), 800, 300);
			// These two links give the wiring cases an existing exec link to cut or splice
			// (Event.then to Print.execute) and an existing data link to replace (Not.ReturnValue
			// to Branch.Condition).
			Connect(Pin(Event, TEXT("then")), Pin(Print, TEXT("execute")));
			Connect(Pin(Not, TEXT("ReturnValue")), Pin(Branch, TEXT("Condition")));
		}

		/** Fills {E}, {P1}, {N1} and {B} with the node names, {p1} with {P1}'s in lower case. */
		FString Fill(FString Text) const
		{
			// Each replacement is case sensitive, so {P1} and {p1} stay distinct: a print node
			// named PrintNode_3 fills {P1} as PrintNode_3 and {p1} as printnode_3. A node left
			// null because BuildGraph was not called fills its placeholder with an empty string.
			Text.ReplaceInline(TEXT("{E}"), Event ? *Event->GetName() : TEXT(""), ESearchCase::CaseSensitive);
			Text.ReplaceInline(TEXT("{P1}"), Print ? *Print->GetName() : TEXT(""), ESearchCase::CaseSensitive);
			Text.ReplaceInline(TEXT("{p1}"), Print ? *Print->GetName().ToLower() : TEXT(""), ESearchCase::CaseSensitive);
			Text.ReplaceInline(TEXT("{N1}"), Not ? *Not->GetName() : TEXT(""), ESearchCase::CaseSensitive);
			Text.ReplaceInline(TEXT("{B}"), Branch ? *Branch->GetName() : TEXT(""), ESearchCase::CaseSensitive);
			return Text;
		}

		// Only Extra passes through Fill, and it is pasted straight after the "node" field. It
		// must therefore begin with a comma, e.g. `, "connect_from": {"node": "{P1}"}`, or be
		// empty for a plain insert.
		FReply Insert(const FString& Node, const FString& Extra = FString())
		{
			return Call(Module, &FSorvanixModule::HandleInsertNode,
				FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"%s\"%s}"), *Blueprint->GetPathName(), *Node, *Fill(Extra)));
		}

		FString PackageFile() const
		{
			// Converts the Blueprint's long package name to the path of its asset file on disk.
			// The save tests read this file and change its permissions.
			return FPackageName::LongPackageNameToFilename(Blueprint->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
		}

		// A new module per fixture, so each test starts with its own session state and parked-node
		// record.
		FSorvanixModule Module;
		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
		// Event, Print, Not and Branch are set only by BuildGraph and stay null otherwise.
		UEdGraphNode* Event = nullptr;
		UEdGraphNode* Print = nullptr;
		UEdGraphNode* Not = nullptr;
		UEdGraphNode* Branch = nullptr;
	};

	struct FWiringCase
	{
		// Used as the gtest parameter name, so every entry needs a distinct name that is a valid
		// identifier.
		const char* Name;
		const TCHAR* Node;
		// A JSON fragment that Insert appends to the request after filling its placeholders.
		const TCHAR* Extra;
		// The reply data field that holds the wiring outcome: connect_from_result or
		// connect_to_result.
		const TCHAR* Key;
		// The expected outcome text. It goes through Fill, and {new} is then replaced by the
		// node_name that the reply reports.
		const TCHAR* Expected;
	};

	// Each case still expects a 200 reply and a new node. The test does not assert anything else
	// when a wire is skipped, only that the outcome text matches. In FromCutsPreviousLink,
	// {E}.then was linked to {P1}.execute by BuildGraph, so wiring it without splice drops that
	// link. In ToNodeNothingFits, the inserted Branch has only exec outputs, while the NOT node's
	// only input is a boolean. In ToReplacesInputLink, the Condition pin is already fed by {N1}.
	const FWiringCase WiringCases[] = {
		{"FromNamedPin", TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"{P1}\", \"pin\": \"then\"}"), TEXT("connect_from_result"), TEXT("wired {P1}.then -> {new}.execute")},
		{"FromDefaultPinIsThen", TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"{P1}\"}"), TEXT("connect_from_result"), TEXT("wired {P1}.then -> {new}.execute")},
		{"FromNodeNamedInOtherLetterCase", TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"{p1}\"}"), TEXT("connect_from_result"), TEXT("wired {p1}.then -> {new}.execute")},
		{"ToNodeNamedInOtherLetterCase", TEXT("Print String"), TEXT(", \"connect_to\": {\"node\": \"{p1}\"}"), TEXT("connect_to_result"), TEXT("wired {new}.then -> {p1}.execute")},
		{"FromMissingNode", TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"Nope\"}"), TEXT("connect_from_result"), TEXT("connect_from skipped: node 'Nope' not found in graph")},
		{"FromMissingPin", TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"{P1}\", \"pin\": \"nope\"}"), TEXT("connect_from_result"), TEXT("connect_from skipped: output pin 'nope' not found on '{P1}'")},
		{"FromIntoPureNode", TEXT("NOT Boolean"), TEXT(", \"connect_from\": {\"node\": \"{P1}\"}"), TEXT("connect_from_result"), TEXT("connect_from skipped: inserted node has no exec input (it may be a pure node)")},
		{"FromCutsPreviousLink", TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"{E}\", \"pin\": \"then\"}"), TEXT("connect_from_result"),
			TEXT("wired {E}.then -> {new}.execute; note: {E}.then previously linked to {P1}.execute and is now disconnected (pass splice=true to re-route it through the new node)")},
		{"FromSplices", TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"{E}\", \"pin\": \"then\", \"splice\": true}"), TEXT("connect_from_result"),
			TEXT("wired {E}.then -> {new}.execute; spliced: {new}.then -> {P1}.execute (previous link re-routed through the new node)")},
		{"FromSpliceWithoutLink", TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"{P1}\", \"splice\": true}"), TEXT("connect_from_result"),
			TEXT("wired {P1}.then -> {new}.execute; splice: source pin had no existing link (plain append)")},
		{"ToWithoutNode", TEXT("Print String"), TEXT(", \"connect_to\": {}"), TEXT("connect_to_result"), TEXT("connect_to skipped: 'node' (target) is required")},
		{"ToMissingNode", TEXT("Print String"), TEXT(", \"connect_to\": {\"node\": \"Nope\"}"), TEXT("connect_to_result"),
			TEXT("connect_to skipped: node 'Nope' not found in graph \u2014 node still inserted, wire it with edit_blueprint")},
		{"ToFirstFittingInput", TEXT("Print String"), TEXT(", \"connect_to\": {\"node\": \"{P1}\"}"), TEXT("connect_to_result"), TEXT("wired {new}.then -> {P1}.execute")},
		{"ToMissingPin", TEXT("Print String"), TEXT(", \"connect_to\": {\"node\": \"{P1}\", \"pin\": \"nope\"}"), TEXT("connect_to_result"),
			TEXT("connect_to skipped: input pin 'nope' not found on '{P1}' \u2014 node still inserted, wire it with edit_blueprint")},
		{"ToNodeWithoutInputs", TEXT("Print String"), TEXT(", \"connect_to\": {\"node\": \"{E}\"}"), TEXT("connect_to_result"),
			TEXT("connect_to skipped: '{E}' has no input pins \u2014 node still inserted, wire it with edit_blueprint")},
		{"ToPinNothingFits", TEXT("Print String"), TEXT(", \"connect_to\": {\"node\": \"{P1}\", \"pin\": \"Duration\"}"), TEXT("connect_to_result"),
			TEXT("connect_to skipped: no compatible output on the inserted node fits '{P1}.Duration' \u2014 node still inserted, wire it with edit_blueprint")},
		{"ToNodeNothingFits", TEXT("Branch"), TEXT(", \"connect_to\": {\"node\": \"{N1}\"}"), TEXT("connect_to_result"),
			TEXT("connect_to skipped: no compatible output on the inserted node fits any input of '{N1}' \u2014 node still inserted, wire it with edit_blueprint")},
		{"ToReplacesInputLink", TEXT("NOT Boolean"), TEXT(", \"connect_to\": {\"node\": \"{B}\", \"pin\": \"Condition\"}"), TEXT("connect_to_result"),
			TEXT("wired {new}.ReturnValue -> {B}.Condition; note: {B}.Condition previously linked to {N1}.ReturnValue and is now disconnected")},
	};

	// Adds the wiring-case parameter to the insert fixture, with no further members.
	class FInsertWiringTest : public FInsertNodeTest, public ::testing::WithParamInterface<FWiringCase>
	{
	};
}

TEST_P(FInsertWiringTest, ReportsTheWiringOutcome)
{
	const FWiringCase& Case = GetParam();
	BuildGraph();
	const int32 NodesBefore = Graph->Nodes.Num();
	const FReply Reply = Insert(Case.Node, Case.Extra);
	// Every wiring outcome, including a skipped one, must still answer 200, so a non-200 status
	// stops the case here and prints the body.
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	// One node per call, whether or not the wire was made.
	EXPECT_EQ(Graph->Nodes.Num(), NodesBefore + 1);
	FString Expected = Fill(Case.Expected);
	// {new} is filled separately because the inserted node's name is only known from the reply.
	Expected.ReplaceInline(TEXT("{new}"), *Reply.DataText(TEXT("node_name")), ESearchCase::CaseSensitive);
	EXPECT_TEXT_EQ(Reply.DataText(Case.Key), Expected);
	// Checked after every case, including the ones that cut, splice or replace an existing link.
	EXPECT_TRUE(LinksAreWhole(Graph));
}

INSTANTIATE_TEST_SUITE_P(Cases, FInsertWiringTest, ::testing::ValuesIn(WiringCases),
	[](const ::testing::TestParamInfo<FWiringCase>& Info) { return std::string(Info.param.Name); });

TEST_F(FInsertNodeTest, SplicedAndCutLinksAreReallyRewired)
{
	BuildGraph();
	// connect_from gives no pin, so the default "then" pin of Event is used. Splicing routes Event
	// to New to Print, which leaves Print.execute fed only by New.then.
	const FReply Spliced = Insert(TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"{E}\", \"splice\": true}"));
	const UEdGraphNode* New = FindNode(Graph, Spliced.DataText(TEXT("node_name")));
	ASSERT_NE(New, nullptr);
	EXPECT_TRUE(Pin(Print, TEXT("execute"))->LinkedTo == TArray<UEdGraphPin*>{Pin(New, TEXT("then"))});

	// Without splice, wiring Event.then to a second node drops Event's link to New. Event.then
	// then feeds only Second, and New.execute is left with no links at all.
	const FReply Cut = Insert(TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"{E}\"}"));
	const UEdGraphNode* Second = FindNode(Graph, Cut.DataText(TEXT("node_name")));
	EXPECT_TRUE(Pin(Event, TEXT("then"))->LinkedTo == TArray<UEdGraphPin*>{Pin(Second, TEXT("execute"))});
	EXPECT_TRUE(Pin(New, TEXT("execute"))->LinkedTo.IsEmpty());
}

TEST_F(FInsertNodeTest, PlacesBesideTheAnchorWithoutMovingExistingNodes)
{
	BuildGraph();
	// Positions are keyed by node pointer so each existing node can be compared after the insert.
	TMap<UEdGraphNode*, FIntPoint> Before;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		Before.Add(Node, FIntPoint(Node->NodePosX, Node->NodePosY));
	}
	// connect_from names Print as the anchor, so the new node is expected right of Print and
	// within 600 units of its Y.
	const FReply Reply = Insert(TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"{P1}\"}"));
	const UEdGraphNode* New = FindNode(Graph, Reply.DataText(TEXT("node_name")));
	ASSERT_NE(New, nullptr);
	EXPECT_GT(New->NodePosX, Print->NodePosX);
	EXPECT_LT(FMath::Abs(New->NodePosY - Print->NodePosY), 600);
	for (const TPair<UEdGraphNode*, FIntPoint>& Entry : Before)
	{
		EXPECT_EQ(FIntPoint(Entry.Key->NodePosX, Entry.Key->NodePosY), Entry.Value) << ToStd(Entry.Key->GetName());
	}
}

// No BuildGraph and no connect fields, so the graph holds only what the Blueprint starts with, and
// the reply has no connect_from_result.
TEST_F(FInsertNodeTest, AnswersWithRealPinsCompilesAndSaves)
{
	const FReply Reply = Insert(TEXT("Print String"));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	const TSharedPtr<FJsonObject> Data = Reply.Data();
	EXPECT_TEXT_EQ(Data->GetStringField(TEXT("node_class")), TEXT("K2Node_CallFunction"));
	EXPECT_TEXT_EQ(Data->GetStringField(TEXT("matched_menu_name")), TEXT("Print String"));
	EXPECT_TRUE(Data->GetBoolField(TEXT("compile_success")));
	EXPECT_FALSE(Data->HasField(TEXT("errors")));
	// "saved" is missing on a successful save. ReadOnlyPackageReportsTheFailedSave shows that it
	// appears, set to false, when the save fails.
	EXPECT_FALSE(Data->HasField(TEXT("saved")));
	EXPECT_FALSE(Data->HasField(TEXT("connect_from_result")));
	EXPECT_TEXT_EQ(Data->GetStringField(TEXT("note")),
		TEXT("Node spawned with real pins. Wire it to other nodes with edit_blueprint using the pin NAMES above. Do not re-create it with write_blueprint."));
	TArray<FString> PinNames;
	for (const TSharedPtr<FJsonValue>& Value : Data->GetArrayField(TEXT("pins")))
	{
		PinNames.Add(Value->AsObject()->GetStringField(TEXT("name")));
	}
	// The list must contain both exec pins and Print String's InString and Duration inputs. Other
	// pins may also be present.
	EXPECT_TRUE(PinNames.Contains(TEXT("execute")) && PinNames.Contains(TEXT("then")) && PinNames.Contains(TEXT("InString")) && PinNames.Contains(TEXT("Duration")));

	// A clean package plus a file on disk that contains the new node's name shows that the insert
	// saved the package after adding the node.
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *PackageFile()));
	EXPECT_TRUE(Saved.Contains(Data->GetStringField(TEXT("node_name"))));
}

TEST_F(FInsertNodeTest, RequestFailuresInOrder)
{
	struct FCase
	{
		const char* Name;
		FString Body;
		int32 Status;
		const TCHAR* Code;
		const TCHAR* Message;
	};
	const FString Path = Blueprint->GetPathName();
	// The cases follow the order of the request checks. Each body fails only the check that its
	// case names, and so passes the checks listed before it. "[1]" is valid JSON but not an object
	// and still counts as INVALID_JSON. "{}" lacks both fields, yet the error names 'blueprint',
	// so that field is checked before 'node'. An empty "node" string counts as missing.
	const FCase Cases[] = {
		{"NotJson", TEXT("[1]"), 400, TEXT("INVALID_JSON"), TEXT("Could not parse request body")},
		{"BlueprintBeforeNode", TEXT("{}"), 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required")},
		{"Node", FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"\"}"), *Path), 400, TEXT("MISSING_FIELD"),
			TEXT("'node' field is required (the node's menu name, e.g. \"ForEachLoop\", \"Branch\", \"Print String\")")},
		{"Blueprint", TEXT("{\"blueprint\": \"BP_NoSuchThing\", \"node\": \"Branch\"}"), 404, TEXT("BLUEPRINT_NOT_FOUND"), TEXT("Blueprint not found: BP_NoSuchThing")},
		{"Graph", FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Branch\", \"graph\": \"Nowhere\"}"), *Path), 404, TEXT("GRAPH_NOT_FOUND"), TEXT("Graph not found: Nowhere")},
		{"NothingMatches", FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Qwxzz\", \"class\": \"Actor\"}"), *Path), 404, TEXT("NODE_NOT_FOUND"),
			TEXT("No spawnable node matches 'Qwxzz' (class filter 'Actor').")},
	};
	for (const FCase& Case : Cases)
	{
		// Tags each failed expectation with the case name, since all cases share one test.
		SCOPED_TRACE(Case.Name);
		const FReply Reply = Call(Module, &FSorvanixModule::HandleInsertNode, Case.Body);
		EXPECT_EQ(Reply.Status, Case.Status);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Message);
	}
	// None of the rejected requests may leave the package modified.
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
}

TEST_F(FInsertNodeTest, FailedSpawnLeavesNoTrace)
{
	BuildGraph();
	// Saved again after BuildGraph so the package starts clean, and the final dirty check reflects
	// only the failed insert.
	AutoSave(Blueprint);
	const int32 Depth = UndoDepth();
	const int32 Nodes = Graph->Nodes.Num();
	// The expected message shows that this name is matched but the spawner yields no node. The
	// reply is a 500, and the node count, the undo queue depth and the package's dirty state must
	// all be unchanged.
	const FReply Reply = Insert(TEXT("Zorbly Void"));
	EXPECT_EQ(Reply.Status, 500);
	EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("SPAWN_FAILED"));
	EXPECT_TEXT_EQ(Reply.ErrorMessage(), TEXT("Matched 'Zorbly Void' but the node spawner produced no node."));
	EXPECT_EQ(Graph->Nodes.Num(), Nodes);
	// An unchanged depth means the failed insert leaves no step, not even an empty one, on the
	// undo queue.
	EXPECT_EQ(UndoDepth(), Depth);
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
}

TEST_F(FInsertNodeTest, UndoAndRedoTheInsertion)
{
	BuildGraph();
	const int32 Nodes = Graph->Nodes.Num();
	const FReply Reply = Insert(TEXT("Print String"), TEXT(", \"connect_from\": {\"node\": \"{E}\", \"splice\": true}"));
	ASSERT_EQ(Reply.Status, 200);
	const FString Name = Reply.DataText(TEXT("node_name"));

	// One undo removes the node and also restores the spliced link, so node, wire and splice
	// belong to a single transaction.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Graph->Nodes.Num(), Nodes);
	EXPECT_EQ(FindNode(Graph, Name), nullptr);
	EXPECT_TRUE(Pin(Event, TEXT("then"))->LinkedTo == TArray<UEdGraphPin*>{Pin(Print, TEXT("execute"))});
	EXPECT_TRUE(LinksAreWhole(Graph));

	// Redo brings the node back under the same name and re-routes Print.execute through its then
	// pin again.
	ASSERT_TRUE(GEditor->RedoTransaction());
	const UEdGraphNode* New = FindNode(Graph, Name);
	ASSERT_NE(New, nullptr);
	EXPECT_TRUE(Pin(Print, TEXT("execute"))->LinkedTo == TArray<UEdGraphPin*>{Pin(New, TEXT("then"))});
	EXPECT_TRUE(LinksAreWhole(Graph));
}

// A node that adds nothing to the class leaves the other nodes as they are (a big graph's refresh
// would cost every node); an event adds a member, so they refresh. The branch keeps an orphaned pin,
// which a refresh always rebuilds (and records for undo); the NOT node's pins would come back as
// they are, so even a refresh leaves it unrecorded.
TEST_F(FInsertNodeTest, OnlyANodeThatAddsAClassMemberRefreshesTheOtherNodes)
{
	BuildGraph();
	// A refresh rebuilds this orphaned int pin with default "3". Branch is therefore recorded in
	// the insert's transaction exactly when the other nodes are refreshed.
	UEdGraphPin* Orphan = Branch->CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Int, TEXT("Gone"));
	Orphan->bOrphanedPin = true;
	Orphan->DefaultValue = TEXT("3");
	// Print String expects no refresh (false); "Add Custom Event..." adds a class member and
	// expects one (true).
	for (const TPair<const TCHAR*, bool>& Case : {TPair<const TCHAR*, bool>(TEXT("Print String"), false), TPair<const TCHAR*, bool>(TEXT("Add Custom Event..."), true)})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Key));
		ASSERT_EQ(Insert(Case.Key).Status, 200);
		// The last entry in the queue is the transaction of the insert just made.
		const FTransaction* Step = GEditor->Trans->GetTransaction(GEditor->Trans->GetQueueLength() - 1);
		ASSERT_NE(Step, nullptr);
		TArray<UObject*> Recorded;
		Step->GetTransactionObjects(Recorded);
		EXPECT_EQ(Recorded.Contains(Branch), Case.Value);
		EXPECT_FALSE(Recorded.Contains(Not));
	}
	// After both inserts, the Gone pin must still exist and still be marked orphaned.
	EXPECT_TRUE(Branch->FindPin(TEXT("Gone"), EGPD_Input) && Branch->FindPin(TEXT("Gone"), EGPD_Input)->bOrphanedPin) << "the refresh kept the orphan";
}

TEST_F(FInsertNodeTest, EngineContentIsOutOfScope)
{
	// Created under /Engine/InsertTests/ rather than /Game/, so the tool must refuse it.
	UBlueprint* Engine = MakeActorBlueprint(TEXT("BP_EngineSide"), TEXT("/Engine/InsertTests/"));
	const int32 Nodes = EventGraph(Engine)->Nodes.Num();
	const FReply Reply = Call(Module, &FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Branch\"}"), *Engine->GetPathName()));
	EXPECT_EQ(Reply.Status, 403);
	EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("OUT_OF_SCOPE"));
	EXPECT_TEXT_EQ(Reply.ErrorMessage(), TEXT("Only /Game/ assets can be edited (got '/Engine/InsertTests/BP_EngineSide')"));
	// The body carries a second hint line besides the error message.
	EXPECT_TRUE(Reply.Body.Contains(TEXT("Engine, plugin, and script content is read-only via this tool")));
	// The refusal must come before any node is spawned.
	EXPECT_EQ(EventGraph(Engine)->Nodes.Num(), Nodes);
}

TEST_F(FInsertNodeTest, ReadOnlyPackageReportsTheFailedSave)
{
	ASSERT_TRUE(std::filesystem::exists(ToStd(PackageFile())));
	// The package file is set to read bits only, for owner, group and others, so the save after
	// the insert fails.
	std::filesystem::permissions(ToStd(PackageFile()), std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
	const FReply Reply = Insert(TEXT("Branch"));
	// Write permission is restored before any ASSERT, because a failed ASSERT returns at once and
	// would otherwise leave the file read-only for later tests.
	std::filesystem::permissions(ToStd(PackageFile()), std::filesystem::perms::owner_all);
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	// The insert still answers 200. The failure shows up as saved false, plus a save_error that
	// names the file.
	EXPECT_FALSE(Reply.Data()->GetBoolField(TEXT("saved")));
	EXPECT_TRUE(Reply.DataText(TEXT("save_error")).Contains(PackageFile()));
	// The node was added but never written, so the package stays dirty.
	EXPECT_TRUE(Blueprint->GetOutermost()->IsDirty());
}

TEST_F(FInsertNodeTest, UnwiredNodeIsParkedAndReplacedOnItsFirstWire)
{
	BuildGraph();
	// Arms a diff session for this Blueprint, using its bare name, and returns the session id that
	// the following scope must match.
	const FString Session = Module.ArmDiffSessionForRun(FString(), Blueprint->GetName());
	// What follows is the run's own tool calls.
	const FSorvanixModule::FRunToolCallScope RunCall(Module, Module.CurrentSessionId);
	EXPECT_TEXT_EQ(Module.CurrentSessionId, Session);
	// The record was armed with the bare name; the tool is called with the full path.
	const FReply Reply = Insert(TEXT("Print String"));
	UEdGraphNode* New = FindNode(Graph, Reply.DataText(TEXT("node_name")));
	ASSERT_NE(New, nullptr);
	// No connect field was given, so the node is parked right of Branch, the right-most node, and
	// its GUID is recorded in the session's ParkedNodes.
	EXPECT_GT(New->NodePosX, Branch->NodePosX);
	ASSERT_TRUE(Module.GetActiveSession()->ParkedNodes.Contains(New->NodeGuid));

	const FIntPoint Downstream(Print->NodePosX, Print->NodePosY);
	Connect(Pin(New, TEXT("then")), Pin(Print, TEXT("execute")));
	// Called once in each order of the same pair. The first call moves the parked node beside
	// Print, and neither call may move Print, as the Downstream check shows.
	Module.MaybeRepositionOnFirstWire(Graph, Blueprint->GetPathName(), New, Print);
	Module.MaybeRepositionOnFirstWire(Graph, Blueprint->GetPathName(), Print, New);
	EXPECT_LT(New->NodePosX, Print->NodePosX);
	// After its first wire, the parked node sits left of its target and less than 700 units from
	// it, and it leaves ParkedNodes.
	EXPECT_LT(Print->NodePosX - New->NodePosX, 700);
	EXPECT_EQ(FIntPoint(Print->NodePosX, Print->NodePosY), Downstream);
	EXPECT_FALSE(Module.GetActiveSession()->ParkedNodes.Contains(New->NodeGuid));
}

namespace
{
	struct FMenuCase
	{
		// Used as the gtest parameter name.
		const char* Name;
		// When true, the test targets a new Animation Blueprint instead of the fixture's actor
		// Blueprint.
		bool bAnimGraph;
		const TCHAR* Node;
		// Sent as the "class" filter; an empty string sends an empty filter.
		const TCHAR* Class;
		// The expected node_class in the reply.
		const TCHAR* NodeClass;
		/** Pin names the engine's node has, separated by "|". */
		const TCHAR* Pins;
		/** "Pin=value" of the defaults the engine declares for a new node, separated by "|". */
		const TCHAR* Defaults = TEXT("");
	};

	// Two menu spellings can lead to the same node class: "Two Way Blend" and "Blend", and "Make
	// SlateColor" and "Make Slate Color". In the macro rows, " " and "  " are pin names made of
	// one and two spaces. ParseIntoArray keeps them because they are not empty strings.
	const FMenuCase MenuCases[] = {
		{"Branch", false, TEXT("Branch"), TEXT(""), TEXT("K2Node_IfThenElse"), TEXT("execute|Condition|then|else")},
		{"PrintString", false, TEXT("Print String"), TEXT(""), TEXT("K2Node_CallFunction"), TEXT("execute|then|InString|bPrintToScreen|bPrintToLog|TextColor|Duration")},
		{"ForEachLoop", false, TEXT("ForEachLoop"), TEXT(""), TEXT("K2Node_MacroInstance"), TEXT("Exec|Array|LoopBody|Array Element|Array Index|Completed")},
		{"GetActorLocation", false, TEXT("GetActorLocation"), TEXT("Actor"), TEXT("K2Node_CallFunction"), TEXT("ReturnValue")},
		{"GetHealth", false, TEXT("Get Health"), TEXT(""), TEXT("K2Node_VariableGet"), TEXT("Health")},
		{"GetRootComponent", false, TEXT("Get RootComponent"), TEXT(""), TEXT("K2Node_VariableGet"), TEXT("RootComponent")},
		{"ClampFloat", false, TEXT("Clamp (Float)"), TEXT("KismetMathLibrary"), TEXT("K2Node_CallFunction"), TEXT("Value|Min|Max|ReturnValue"), TEXT("Min=0.000000|Max=1.000000")},
		{"AttachComponentToComponent", false, TEXT("AttachComponentToComponent"), TEXT("SceneComponent"), TEXT("K2Node_CallFunction"), TEXT("execute|then|self|Parent|SocketName|bWeldSimulatedBodies"), TEXT("bWeldSimulatedBodies=true")},
		{"PlayMontage", false, TEXT("Play Montage"), TEXT(""), TEXT("K2Node_PlayMontage"),
			TEXT("execute|then|OnCompleted|OnBlendOut|OnInterrupted|OnNotifyBegin|OnNotifyEnd|NotifyName|InSkeletalMeshComponent|MontageToPlay|PlayRate|StartingPosition|StartingSection|bShouldStopAllMontages"),
			TEXT("PlayRate=1.000000|bShouldStopAllMontages=true")},
		{"EqualName", false, TEXT("Equal (Name)"), TEXT("KismetMathLibrary"), TEXT("K2Node_CallFunction"), TEXT("A|B|ReturnValue")},
		{"ProgressBarSetPercent", false, TEXT("Set Percent"), TEXT("ProgressBar"), TEXT("K2Node_CallFunction"), TEXT("execute|then|self|InPercent")},
		{"IsLocalPlayerController", false, TEXT("Is Local Player Controller"), TEXT("Controller"), TEXT("K2Node_CallFunction"), TEXT("self|ReturnValue")},
		{"TwoWayBlend", true, TEXT("Two Way Blend"), TEXT(""), TEXT("AnimGraphNode_TwoWayBlend"), TEXT("A|B|Alpha|Pose")},
		{"Blend", true, TEXT("Blend"), TEXT(""), TEXT("AnimGraphNode_TwoWayBlend"), TEXT("A|B|Alpha|Pose")},
		{"LayeredBlendPerBone", true, TEXT("Layered blend per bone"), TEXT(""), TEXT("AnimGraphNode_LayeredBoneBlend"), TEXT("BasePose|BlendPoses_0|BlendWeights_0|Pose")},
		{"StateMachine", true, TEXT("State Machine"), TEXT(""), TEXT("AnimGraphNode_StateMachine"), TEXT("Pose")},
		{"Slot", true, TEXT("Slot 'DefaultSlot'"), TEXT(""), TEXT("AnimGraphNode_Slot"), TEXT("Source|Pose")},
		{"PureFunctionInAnimGraph", true, TEXT("NOT Boolean"), TEXT(""), TEXT("K2Node_CallFunction"), TEXT("A|ReturnValue")},
		{"ArrayAdd", false, TEXT("Add"), TEXT("KismetArrayLibrary"), TEXT("K2Node_CallArrayFunction"), TEXT("execute|then|TargetArray|NewItem|ReturnValue")},
		{"MapFind", false, TEXT("Find"), TEXT("BlueprintMapLibrary"), TEXT("K2Node_CallFunction"), TEXT("TargetMap|Key|Value|ReturnValue")},
		{"SetContains", false, TEXT("Contains Item"), TEXT("BlueprintSetLibrary"), TEXT("K2Node_CallFunction"), TEXT("TargetSet|ItemToFind|ReturnValue")},
		{"IncrementInt", false, TEXT("IncrementInt"), TEXT(""), TEXT("K2Node_MacroInstance"), TEXT(" |Value|  |Result")},
		{"DecrementFloat", false, TEXT("DecrementFloat"), TEXT(""), TEXT("K2Node_MacroInstance"), TEXT(" |Value|  |Result")},
		{"MakeSlateColor", false, TEXT("Make SlateColor"), TEXT(""), TEXT("K2Node_MakeStruct"), TEXT("SlateColor|SpecifiedColor"),
			TEXT("SpecifiedColor=(R=1.000000,G=0.000000,B=1.000000,A=1.000000)")},
		{"MakeSlateColorInWords", false, TEXT("Make Slate Color"), TEXT(""), TEXT("K2Node_MakeStruct"), TEXT("SlateColor|SpecifiedColor"),
			TEXT("SpecifiedColor=(R=1.000000,G=0.000000,B=1.000000,A=1.000000)")},
		{"AddStaticMeshComponent", false, TEXT("Add Static Mesh Component"), TEXT(""), TEXT("K2Node_AddComponent"), TEXT("execute|then|RelativeTransform|bManualAttachment|ReturnValue")},
		{"TextBlockSetText", false, TEXT("SetText (Text)"), TEXT("TextBlock"), TEXT("K2Node_CallFunction"), TEXT("execute|then|self|InText")},
		{"GetCurrentLevelName", false, TEXT("Get Current Level Name"), TEXT("GameplayStatics"), TEXT("K2Node_CallFunction"), TEXT("execute|then|bRemovePrefixString|ReturnValue")},
	};

	// Adds the menu-case parameter to the insert fixture, with no further members.
	class FMenuNameTest : public FInsertNodeTest, public ::testing::WithParamInterface<FMenuCase>
	{
	};
}

TEST_P(FMenuNameTest, SpawnsTheEngineNodeWithItsPins)
{
	const FMenuCase& Case = GetParam();
	FString Target = Blueprint->GetPathName();
	if (Case.bAnimGraph)
	{
		// The static counter gives each animation case its own Blueprint: ABP_Menu0, ABP_Menu1 and
		// so on.
		static int32 Counter = 0;
		Target = MakeAnimBlueprint(FString::Printf(TEXT("ABP_Menu%d"), Counter++), nullptr)->GetPathName();
	}
	else
	{
		// Gives the actor Blueprint a real-number Health variable, so the "Get Health" case has a
		// member of the target to match.
		FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Health"), SorvanTestGraphs::MakePinType(UEdGraphSchema_K2::PC_Real));
	}
	const FReply Reply = Call(Module, &FSorvanixModule::HandleInsertNode,
		FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"%s\", \"class\": \"%s\"}"), *Target, Case.Node, Case.Class));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_TEXT_EQ(Reply.DataText(TEXT("node_class")), Case.NodeClass);
	TArray<FString> PinNames;
	for (const TSharedPtr<FJsonValue>& Value : Reply.Data()->GetArrayField(TEXT("pins")))
	{
		PinNames.Add(Value->AsObject()->GetStringField(TEXT("name")));
	}
	TArray<FString> Expected;
	FString(Case.Pins).ParseIntoArray(Expected, TEXT("|"));
	// Only requires that the expected pins are present. The reply may list more pins.
	for (const FString& Name : Expected)
	{
		EXPECT_TRUE(PinNames.Contains(Name)) << ToStd(Name) << " missing from " << ToStd(FString::Join(PinNames, TEXT(", ")));
	}
	TArray<FString> Defaults;
	FString(Case.Defaults).ParseIntoArray(Defaults, TEXT("|"));
	for (const FString& Default : Defaults)
	{
		FString Pin, Value;
		// Splits at the first "=", so
		// "SpecifiedColor=(R=1.000000,G=0.000000,B=1.000000,A=1.000000)" keeps every inner "=" in
		// Value.
		Default.Split(TEXT("="), &Pin, &Value);
		const TSharedPtr<FJsonValue>* Found = Reply.Data()->GetArrayField(TEXT("pins")).FindByPredicate(
			[&Pin](const TSharedPtr<FJsonValue>& Each) { return Each->AsObject()->GetStringField(TEXT("name")) == Pin; });
		ASSERT_NE(Found, nullptr) << ToStd(Pin);
		EXPECT_TEXT_EQ((*Found)->AsObject()->GetStringField(TEXT("default")), Value) << ToStd(Pin);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, FMenuNameTest, ::testing::ValuesIn(MenuCases),
	[](const ::testing::TestParamInfo<FMenuCase>& Info) { return std::string(Info.param.Name); });

// Pose wiring in an animation graph: each insert links from the named node's pose output into the
// new node's pose input, or skips with a reason and still inserts the node.
TEST(InsertNodeAnim, PoseWiringOutcomes)
{
	FSorvanixModule Module;
	UAnimBlueprint* Blueprint = MakeAnimBlueprint(TEXT("ABP_PoseWiring"), nullptr);
	UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Blueprint);
	// Blend provides a pose output, and Not provides only a value output. Together they supply the
	// pose and the non-pose anchors for the cases below.
	UEdGraphNode* Blend = Spawn(AnimGraph, TEXT("Two Way Blend"), 1400, 150);
	UEdGraphNode* Not = Spawn(AnimGraph, TEXT("NOT Boolean"), 1000, 400);
	struct FCase
	{
		const TCHAR* Node;
		FString From;
		FString Expected;
	};
	const FString B = Blend->GetName();
	const FString N = Not->GetName();
	// Expected texts are formatted with the anchor names now, and {new} is replaced after each
	// reply. In the first case, the blend's Pose output goes to the new blend's A input.
	const FCase Cases[] = {
		{TEXT("Two Way Blend"), FString::Printf(TEXT("{\"node\": \"%s\"}"), *B), FString::Printf(TEXT("wired pose %s.Pose -> {new}.A"), *B)},
		{TEXT("NOT Boolean"), FString::Printf(TEXT("{\"node\": \"%s\"}"), *B),
			TEXT("connect_from skipped: inserted node '{new}' has no pose input (it is a pure data node) \u2014 wire its value output with edit_blueprint")},
		{TEXT("Two Way Blend"), FString::Printf(TEXT("{\"node\": \"%s\", \"pin\": \"ReturnValue\"}"), *N), FString::Printf(TEXT("connect_from skipped: pin 'ReturnValue' on '%s' is not a pose pin"), *N)},
		{TEXT("Two Way Blend"), FString::Printf(TEXT("{\"node\": \"%s\"}"), *N), FString::Printf(TEXT("connect_from skipped: no pose output found on '%s'"), *N)},
		{TEXT("Two Way Blend"), FString::Printf(TEXT("{\"node\": \"%s\", \"pin\": \"Nope\"}"), *B), FString::Printf(TEXT("connect_from skipped: no pose output 'Nope' found on '%s'"), *B)},
		{TEXT("Two Way Blend"), TEXT("{\"node\": \"Nope\"}"), TEXT("connect_from skipped: node 'Nope' not found in graph")},
	};
	// All cases run in one graph, so the inserted nodes accumulate, and LinksAreWhole is checked
	// once at the end.
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToStd(Case.Expected));
		// No "graph": an Animation Blueprint's animation graph is the default.
		const FReply Reply = Call(Module, &FSorvanixModule::HandleInsertNode,
			FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"%s\", \"connect_from\": %s}"), *Blueprint->GetPathName(), Case.Node, *Case.From));
		ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
		ASSERT_NE(FindNode(AnimGraph, Reply.DataText(TEXT("node_name"))), nullptr);
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("connect_from_result")), Case.Expected.Replace(TEXT("{new}"), *Reply.DataText(TEXT("node_name")), ESearchCase::CaseSensitive));
	}
	EXPECT_TRUE(LinksAreWhole(AnimGraph));
}

TEST(InsertNodeAnim, LookupFailuresInAnAnimationGraph)
{
	FSorvanixModule Module;
	UAnimBlueprint* Blueprint = MakeAnimBlueprint(TEXT("ABP_Failures"), nullptr);
	const FString Path = Blueprint->GetPathName();
	// Print String is an impure exec node, and the animation graph rejects it with a 400 before
	// any spawn.
	const FReply Impure = Call(Module, &FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Print String\"}"), *Path));
	EXPECT_EQ(Impure.Status, 400);
	EXPECT_TEXT_EQ(Impure.ErrorCode(), TEXT("SCHEMA_MISMATCH"));
	EXPECT_TEXT_EQ(Impure.ErrorMessage(), TEXT("'Print String' is an impure (exec) node, which is not legal in an animation graph \u2014 pure getters/functions are."));

	const FReply Missing = Call(Module, &FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Qwxzz\"}"), *Path));
	EXPECT_EQ(Missing.Status, 404);
	EXPECT_TEXT_EQ(Missing.ErrorMessage(), TEXT("No spawnable node matches 'Qwxzz' in this animation graph."));
	// The 404 body adds a hint to look the node up with search_nodes.
	EXPECT_TRUE(Missing.Body.Contains(TEXT("Run search_nodes with this blueprint+graph to list the nodes available here.")));
}

TEST_F(FInsertNodeTest, UndoOfARelaidInsertionPutsExistingNodesBack)
{
	BuildGraph();
	// Off the grid and crowded on purpose, so the re-layout of the new node's part moves its
	// existing neighbours, also the event that no wiring step touches.
	Event->NodePosX = 5;
	// Event at (5, 517) and Print at (16, 16) are off the grid and crowded, as the comment above
	// explains.
	Event->NodePosY = 517;
	Print->NodePosX = 16;
	Print->NodePosY = 16;
	TMap<UEdGraphNode*, FIntPoint> Before;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		Before.Add(Node, FIntPoint(Node->NodePosX, Node->NodePosY));
	}
	// auto_layout re-lays out the new node's part of the graph, and connect_to wires the new node
	// into Print.
	const FReply Reply = Insert(TEXT("Print String"), TEXT(", \"auto_layout\": true, \"connect_to\": {\"node\": \"{P1}\"}"));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	bool bMoved = false;
	for (const TPair<UEdGraphNode*, FIntPoint> Entry : Before)
	{
		bMoved |= FIntPoint(Entry.Key->NodePosX, Entry.Key->NodePosY) != Entry.Value;
	}
	// If nothing had moved, the undo check below would prove nothing, so the test stops here in
	// that case.
	ASSERT_TRUE(bMoved);

	// One undo must put every existing node back at its recorded position, so the re-layout moves
	// are part of the insert's transaction.
	ASSERT_TRUE(GEditor->UndoTransaction());
	for (const TPair<UEdGraphNode*, FIntPoint> Entry : Before)
	{
		EXPECT_EQ(FIntPoint(Entry.Key->NodePosX, Entry.Key->NodePosY), Entry.Value) << ToStd(Entry.Key->GetName());
	}
}

TEST_F(FInsertNodeTest, EditGraphConnectReplacesAParkedInsertion)
{
	BuildGraph();
	// This time the session is armed with the full path, while edit_graph below is called with the
	// bare name.
	Module.ArmDiffSessionForRun(FString(), Blueprint->GetPathName());
	// What follows is the run's own tool calls.
	const FSorvanixModule::FRunToolCallScope RunCall(Module, Module.CurrentSessionId);
	const FReply Inserted = Insert(TEXT("Print String"));
	UEdGraphNode* New = FindNode(Graph, Inserted.DataText(TEXT("node_name")));
	ASSERT_NE(New, nullptr);
	// No wire was requested, so the insert is parked right of Branch, as in
	// UnwiredNodeIsParkedAndReplacedOnItsFirstWire.
	ASSERT_GT(New->NodePosX, Branch->NodePosX);
	const FIntPoint Downstream(Print->NodePosX, Print->NodePosY);
	const FIntPoint ParkedAt(New->NodePosX, New->NodePosY);

	const FReply Edited = Call(Module, &FSorvanixModule::HandleEditGraph, FString::Printf(
		TEXT("{\"blueprint\": \"%s\", \"operations\": [{\"action\": \"connect\", \"source_node\": \"%s\", \"source_pin\": \"then\", \"target_node\": \"%s\", \"target_pin\": \"execute\"}]}"),
		*Blueprint->GetName(), *New->GetName(), *Print->GetName()));
	// A connect from the parked node's then pin to Print.execute through edit_graph must move the
	// node beside Print and leave Print where it was.
	ASSERT_EQ(Edited.Status, 200) << ToStd(Edited.Body);
	EXPECT_LT(New->NodePosX, Print->NodePosX);
	EXPECT_LT(Print->NodePosX - New->NodePosX, 700);
	EXPECT_EQ(FIntPoint(Print->NodePosX, Print->NodePosY), Downstream);

	// One undo takes the wire and the move back together.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(FIntPoint(New->NodePosX, New->NodePosY), ParkedAt);
	EXPECT_TRUE(Pin(New, TEXT("then"))->LinkedTo.IsEmpty());
}

// FlipFlop's execution input has no name in the engine; the reply lists it by the empty name that
// edit_graph's connect takes, not as "None".
TEST_F(FInsertNodeTest, FlipFlopListsItsUnnamedInputByTheEmptyName)
{
	const FReply Reply = Call(Module, &FSorvanixModule::HandleInsertNode,
		FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"FlipFlop\"}"), *Blueprint->GetPathName()));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	TArray<FString> Pins;
	for (const TSharedPtr<FJsonValue>& Value : Reply.Data()->GetArrayField(TEXT("pins")))
	{
		const TSharedPtr<FJsonObject> Pin = Value->AsObject();
		Pins.Add(Pin->GetStringField(TEXT("direction")) + TEXT(":") + Pin->GetStringField(TEXT("name")));
	}
	// The order is the order of the reply's pins: the unnamed exec input, then outputs A, B and
	// IsA.
	EXPECT_TEXT_EQ(FString::Join(Pins, TEXT(",")), TEXT("input:,output:A,output:B,output:IsA"));
}

namespace
{
	/** An actor Blueprint with a variable OpenCount of the given type and a function Swing, compiled so the menu lists both. */
	UBlueprint* MakeDoor(const TCHAR* Name, const FName Category, bool bWithMembers = true)
	{
		UBlueprint* Door = MakeActorBlueprint(Name);
		if (bWithMembers)
		{
			FBlueprintEditorUtils::AddMemberVariable(Door, TEXT("OpenCount"), SorvanTestGraphs::MakePinType(Category));
			UEdGraph* Swing = FBlueprintEditorUtils::CreateNewGraph(Door, FName(TEXT("Swing")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
			FBlueprintEditorUtils::AddFunctionGraph<UClass>(Door, Swing, true, nullptr);
		}
		// Compiled after the members are added, so both are part of the compiled class.
		FKismetEditorUtilities::CompileBlueprint(Door);
		return Door;
	}

	UEdGraphNode* Inserted(FSorvanixModule& Module, UBlueprint* Blueprint, const TCHAR* Node, FReply& OutReply)
	{
		// OutReply is always set, so callers can check the status or print the body even when no
		// node is returned.
		OutReply = Call(Module, &FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"%s\"}"), *Blueprint->GetPathName(), Node));
		// Returns a node only on a 200 reply, looked up by the reply's node_name in the event
		// graph. Any other status gives nullptr.
		return OutReply.Status == 200 ? FindNode(EventGraph(Blueprint), OutReply.DataText(TEXT("node_name"))) : nullptr;
	}
}

// Two loaded Blueprints have a variable and a function of the same name (the variables of different
// types): a member inserted by its menu name binds to the target's own member, whichever Blueprint the
// menu lists first; a Blueprint without the member gets no other Blueprint's variable, and no event of
// a class it does not derive from.
TEST(InsertNodeScope, MembersByNameBindToTheTargetsOwn)
{
	FSorvanixModule Module;
	// Both doors declare OpenCount and Swing, with OpenCount an int in one and a boolean in the
	// other. Lamp declares neither.
	UBlueprint* IntDoor = MakeDoor(TEXT("BP_IntDoor"), UEdGraphSchema_K2::PC_Int);
	UBlueprint* BoolDoor = MakeDoor(TEXT("BP_BoolDoor"), UEdGraphSchema_K2::PC_Boolean);
	UBlueprint* Lamp = MakeDoor(TEXT("BP_Lamp"), NAME_None, false);
	struct FCase
	{
		UBlueprint* Blueprint;
		const TCHAR* Node;
		FName Category;
	};
	const FCase Cases[] = {
		{IntDoor, TEXT("Set OpenCount"), UEdGraphSchema_K2::PC_Int},
		{BoolDoor, TEXT("Set OpenCount"), UEdGraphSchema_K2::PC_Boolean},
		{IntDoor, TEXT("Get OpenCount"), UEdGraphSchema_K2::PC_Int},
		{BoolDoor, TEXT("Get OpenCount"), UEdGraphSchema_K2::PC_Boolean},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToStd(Case.Blueprint->GetName() + TEXT(" ") + Case.Node));
		FReply Reply;
		// A variable node that is self-context and has no member parent class refers to the target
		// Blueprint's own variable. Its pin category then tells the int door from the bool door.
		const UK2Node_Variable* Node = Cast<UK2Node_Variable>(Inserted(Module, Case.Blueprint, Case.Node, Reply));
		ASSERT_NE(Node, nullptr) << ToStd(Reply.Body);
		EXPECT_TRUE(Node->VariableReference.IsSelfContext());
		EXPECT_EQ(Node->VariableReference.GetMemberParentClass(), nullptr);
		const UEdGraphPin* Value = Node->FindPin(FName(TEXT("OpenCount")));
		ASSERT_NE(Value, nullptr);
		EXPECT_EQ(Value->PinType.PinCategory, Case.Category);
	}
	for (UBlueprint* Door : {IntDoor, BoolDoor})
	{
		FReply Reply;
		const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Inserted(Module, Door, TEXT("Swing"), Reply));
		ASSERT_NE(Call, nullptr) << ToStd(Reply.Body);
		const UFunction* Function = Call->GetTargetFunction();
		ASSERT_NE(Function, nullptr);
		// Swing must belong to a class that the door's skeleton class derives from, not to the
		// other door.
		EXPECT_TRUE(Door->SkeletonGeneratedClass->IsChildOf(Function->GetOwnerClass())) << ToStd(Function->GetPathName());
	}
	// Lamp has no OpenCount and does not derive from the class that declares Possessed. Each of
	// the three lookups must answer 404, so no node is inserted.
	for (const TCHAR* Foreign : {TEXT("Set OpenCount"), TEXT("Get OpenCount"), TEXT("Event Possessed")})
	{
		FReply Reply;
		EXPECT_EQ(Inserted(Module, Lamp, Foreign, Reply), nullptr) << ToStd(Foreign);
		EXPECT_EQ(Reply.Status, 404) << ToStd(Reply.Body);
	}
}
