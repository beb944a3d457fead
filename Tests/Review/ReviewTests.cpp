// The change review on copies of the sample door Blueprint, edited through the real tools: the
// difference and its page call, reject and its undo and redo, reapply and its undo, accept, the
// review marker, the node widgets of an open Blueprint editor, and the state file across a restart.

#include "AssetToolsModule.h"
#include "BlueprintEditor.h"
#include "BlueprintEditorModule.h"
#include "Chat/SSorvanixPanel.h"
#include "Dom/JsonObject.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphNode_Comment.h"
#include "EdGraphUtilities.h"
#include "Editor.h"
#include "Editor/TransBuffer.h"
#include "HAL/FileManager.h"
#include "Engine/Blueprint.h"
#include "K2Node_CallFunction.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_EditablePinBase.h"
#include "EdGraphSchema_K2.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Internationalization/Regex.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Review/SorvanixDiffNodeFactory.h"
#include "Review/SorvanixReviewGraph.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "SGraphPanel.h"
#include "Blueprint/WidgetTree.h"
#include "Components/Widget.h"
#include "WidgetBlueprint.h"
#include "ScopedTransaction.h"
#include "Serialization/JsonSerializer.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "SorvanTestContent.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestLog.h"
#include "SorvanTestGameThread.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestUtf8.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "Styling/AppStyle.h"
#include "UObject/Package.h"

#include <functional>
#include <sys/stat.h>

namespace
{
	using SorvanTestHandlers::FReply;

	const FString SessionId = TEXT("0badc0de-1234-4abc-8def-000000000001");
	/** A conversation the page shows instead, with no review of its own. */
	const FString OtherSessionId = TEXT("0badc0de-1234-4abc-8def-0000000000ff");

	/**
	 * A review script a page was sent, without the wrapper that runs it only while the page shows its
	 * conversation; a script sent without that wrapper is returned marked, so that no text check passes.
	 */
	FString ReviewScriptOf(const FString& Sent)
	{
		const FString Head = TEXT("window.forConversation && window.forConversation('");
		const FString Body = TEXT("', function () { ");
		const int32 BodyAt = Sent.Find(Body, ESearchCase::CaseSensitive);
		if (!Sent.StartsWith(Head, ESearchCase::CaseSensitive) || BodyAt == INDEX_NONE || !Sent.EndsWith(TEXT("; })"), ESearchCase::CaseSensitive))
		{
			return TEXT("not for one conversation: ") + Sent;
		}
		return Sent.Mid(BodyAt + Body.Len()).LeftChop(4);
	}

	TArray<FString> ReviewScriptsOf(const SSorvanixPanel& Page)
	{
		TArray<FString> Scripts;
		for (const FString& Sent : Page.PendingScripts)
		{
			Scripts.Add(ReviewScriptOf(Sent));
		}
		return Scripts;
	}

	FString LastReviewScript(const SSorvanixPanel& Page)
	{
		return Page.PendingScripts.Num() > 0 ? ReviewScriptOf(Page.PendingScripts.Last()) : FString();
	}

	/** The graph as clipboard text without what layout and drawing change: positions and sizes. */
	FString ExportWithoutPlacement(const UEdGraph* Graph)
	{
		TArray<FString> Lines;
		SorvanTestGraphs::ExportWholeGraph(Graph).ParseIntoArrayLines(Lines);
		Lines.RemoveAll([](const FString& Line)
		{
			const FString Trimmed = Line.TrimStart();
			return Trimmed.StartsWith(TEXT("NodePos")) || Trimmed.StartsWith(TEXT("NodeWidth")) || Trimmed.StartsWith(TEXT("NodeHeight"));
		});
		return FString::Join(Lines, TEXT("\n"));
	}

	/** Pin-to-pin links of the graph, each counted from both of its ends. */
	int32 CountLinks(const UEdGraph* Graph)
	{
		int32 Links = 0;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				Links += Pin->LinkedTo.Num();
			}
		}
		return Links;
	}

	class FReviewTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			SorvanTestEditorWorld::StartOnce([]()
				{
					SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-review");
				});
			FPaths::SetProjectDir(Project.Path / TEXT(""));
			Blueprint = CopyDoor();
			ASSERT_NE(Blueprint, nullptr);
			Path = Blueprint->GetPathName();
			Graph = Blueprint->UbergraphPages[0];
			Panel = MakeShared<SSorvanixPanel>();
			// The page shows the conversation under review: its review reaches the pages showing it.
			Panel->ViewedSessionId = SessionId;
			Module.PanelBrowsers.Add(Panel.Get());
			Module.DiffNodeFactory = MakeShared<FSorvanixDiffNodeFactory>();
			FEdGraphUtilities::RegisterVisualNodeFactory(Module.DiffNodeFactory);
		}

		void TearDown() override
		{
			FEdGraphUtilities::UnregisterVisualNodeFactory(Module.DiffNodeFactory);
		}

		/** A fresh copy of the sample door's package under its own name, loaded. */
		static UBlueprint* CopyDoor()
		{
			static int32 Counter = 0;
			const FString Name = FString::Printf(TEXT("BP_ReviewDoor%d"), ++Counter);
			FString Text;
			check(FFileHelper::LoadFileToString(Text, *(FString(SORVAN_SOURCE_DIR) / TEXT("Samples/DemoProject/Content/Blueprints/BP_DemoDoor.uasset"))));
			Text.ReplaceInline(TEXT("/Game/Blueprints/BP_DemoDoor"), *(TEXT("/Game/Review/") + Name), ESearchCase::CaseSensitive);
			Text.ReplaceInline(TEXT("BP_DemoDoor"), *Name, ESearchCase::CaseSensitive);
			const FString File = FPackageName::LongPackageNameToFilename(TEXT("/Game/Review/") + Name, FPackageName::GetAssetPackageExtension());
			check(FFileHelper::SaveStringToFile(Text, *File));
			return SorvanixUtils::FindBlueprint(FString::Printf(TEXT("/Game/Review/%s.%s"), *Name, *Name));
		}

		/** A tool call of the current conversation's run: while that run is open, what it changes is the run's. */
		FReply RunCall(FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
		{
			return SorvanTestHandlers::CallAsRun(Module, Module.CurrentSessionId, Handler, BodyJson);
		}

		/** The same call from another source (the local API, another page): the user's edit. */
		FReply UserCall(FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
		{
			return SorvanTestHandlers::Call(Module, Handler, BodyJson);
		}

		FReply Insert(const TCHAR* MenuName)
		{
			return RunCall(&FSorvanixModule::HandleInsertNode,
				FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"%s\"}"), *Path, MenuName));
		}

		/** A Print String in the named graph, by the run or by the user; its name. */
		FString InsertPrintInto(const TCHAR* GraphName, bool bAsRun)
		{
			const FString Body = FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"%s\", \"node\": \"Print String\"}"), *Path, GraphName);
			const FReply Reply = bAsRun ? RunCall(&FSorvanixModule::HandleInsertNode, Body) : UserCall(&FSorvanixModule::HandleInsertNode, Body);
			EXPECT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
			return Reply.DataText(TEXT("node_name"));
		}

		FReply Edit(const FString& Operation)
		{
			return RunCall(&FSorvanixModule::HandleEditGraph,
				FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"operations\": [%s]}"), *Path, *Operation));
		}

		static FString Connect(const FString& From, const TCHAR* FromPin, const FString& To, const TCHAR* ToPin)
		{
			return FString::Printf(TEXT("{\"action\":\"connect\",\"source_node\":\"%s\",\"source_pin\":\"%s\",\"target_node\":\"%s\",\"target_pin\":\"%s\"}"),
				*From, FromPin, *To, ToPin);
		}

		FString LastScript() const
		{
			return LastReviewScript(*Panel);
		}

		/** The conversation's record, read back from disk when it waits there. */
		const FDiffSession& Record()
		{
			return *Module.FindReview(SessionId);
		}

		UEdGraphNode* Node(const FString& Name) const
		{
			return Graph->FindNodeByName(Name);
		}

		FSorvanScopedTempDir Project{"sorvan-review-project"};
		FSorvanixModule Module;
		TSharedPtr<SSorvanixPanel> Panel;
		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
		FString Path;
	};

	/** One run's edits through the tools and what the review makes of them. */
	struct FScenario
	{
		const char* Name;
		std::function<void(class FReviewScenarioTest&)> Run;
		int32 Added;
		int32 Modified;
		int32 Deleted;
		/** Reject leaves the graph as it was at arming (positions and sizes aside), and something to reapply. */
		bool bRestoresGraph;
	};

	class FReviewScenarioTest : public FReviewTest, public ::testing::WithParamInterface<FScenario>
	{
	public:
		using FReviewTest::Connect;
		using FReviewTest::Edit;
		using FReviewTest::Insert;
		using FReviewTest::Node;
		UEdGraph* GetGraph() const { return Graph; }
	};

	const FScenario Scenarios[] = {
		{"InsertUnwired", [](FReviewScenarioTest& T) { ASSERT_EQ(T.Insert(TEXT("Print String")).Status, 200); }, 1, 0, 0, true},
		{"InsertThenWireReplacesTheParkedNode", [](FReviewScenarioTest& T)
			{
				const FString New = T.Insert(TEXT("Print String")).DataText(TEXT("node_name"));
				const UEdGraphNode* Added = T.Node(New);
				ASSERT_NE(Added, nullptr);
				const FIntPoint Parked(Added->NodePosX, Added->NodePosY);
				ASSERT_EQ(T.Edit(T.Connect(TEXT("K2Node_CallFunction_0"), TEXT("then"), New, TEXT("execute"))).Status, 200);
				EXPECT_NE(FIntPoint(Added->NodePosX, Added->NodePosY), Parked) << "a parked node moves beside the node of its first wire";
			}, 1, 0, 0, true},
		{"RewireBetweenExistingNodes", [](FReviewScenarioTest& T)
			{
				ASSERT_EQ(T.Edit(T.Connect(TEXT("K2Node_Event_5"), TEXT("then"), TEXT("K2Node_CallFunction_0"), TEXT("execute"))).Status, 200);
			}, 0, 3, 0, true},
		{"SetDefault", [](FReviewScenarioTest& T)
			{
				ASSERT_EQ(T.Edit(TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"The door moved\"}")).Status, 200);
			}, 0, 1, 0, true},
		{"DefaultChangedOnlyInLetterCase", [](FReviewScenarioTest& T)
			{
				ASSERT_EQ(T.Edit(TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"The Door Opened Again\"}")).Status, 200);
			}, 0, 1, 0, true},
		{"DeleteExistingNode", [](FReviewScenarioTest& T)
			{
				ASSERT_EQ(T.Edit(TEXT("{\"action\":\"delete_node\",\"node\":\"K2Node_CallDelegate_0\"}")).Status, 200);
			}, 0, 0, 1, true},
		{"MoveExistingNode", [](FReviewScenarioTest& T)
			{
				ASSERT_EQ(T.Edit(TEXT("{\"action\":\"set_node_property\",\"node\":\"K2Node_CallFunction_0\",\"property\":\"NodePosX\",\"value\":\"4096\"}")).Status, 200);
			}, 0, 1, 0, true},
	};
}

TEST_P(FReviewScenarioTest, DiffRejectUndoRedoAndReapply)
{
	const FScenario& Scenario = GetParam();
	const int32 Count = Scenario.Added + Scenario.Modified + Scenario.Deleted;
	const FString Ready = FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(%d, false, '%s')"), Count, *Path);
	ASSERT_TEXT_EQ(Module.ArmDiffSessionForRun(SessionId, Path), SessionId);
	const FString AtArming = ExportWithoutPlacement(Graph);
	Scenario.Run(*this);
	if (HasFatalFailure())
	{
		return;
	}

	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	EXPECT_EQ(Record().AddedNodeGuids.Num(), Scenario.Added);
	EXPECT_EQ(Record().ModifiedNodeGuids.Num(), Scenario.Modified);
	EXPECT_EQ(Record().DeletedNodeNames.Num(), Scenario.Deleted);
	EXPECT_TEXT_EQ(LastScript(), Ready);
	EXPECT_EQ(Module.DiffNodeFactory->AddedNodeGuids.Num() + Module.DiffNodeFactory->ModifiedNodeGuids.Num(), Scenario.Added + Scenario.Modified);
	const FString Edited = ExportWithoutPlacement(Graph);
	const int32 EditedLinks = CountLinks(Graph);

	Module.RejectChanges();
	EXPECT_FALSE(Module.HasPendingDiff());
	// A deleted node comes back with its links; its deletion is there to reapply.
	const FString Rejected = FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', %s, 0, '%s')"),
		Scenario.bRestoresGraph ? TEXT("true") : TEXT("false"), *Path);
	EXPECT_TEXT_EQ(LastScript(), Rejected);
	EXPECT_TRUE(Module.DiffNodeFactory->AddedNodeGuids.IsEmpty());
	if (Scenario.bRestoresGraph)
	{
		EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
	}

	ASSERT_TRUE(SorvanTestEditorWorld::Undo());
	EXPECT_TRUE(Module.HasPendingDiff()) << "undoing the reject makes the review pending again";
	EXPECT_FALSE(Module.CanReapplyChanges());
	EXPECT_TEXT_EQ(LastScript(), Ready);
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), Edited);

	ASSERT_TRUE(SorvanTestEditorWorld::Redo());
	EXPECT_FALSE(Module.HasPendingDiff());
	EXPECT_TEXT_EQ(LastScript(), Rejected);
	if (Scenario.bRestoresGraph)
	{
		EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
	}

	if (!Scenario.bRestoresGraph)
	{
		EXPECT_FALSE(Record().bCanReapply);
		return;
	}
	const int32 NodesBefore = Graph->Nodes.Num();
	Module.ReapplyChanges();
	EXPECT_TRUE(Module.HasPendingDiff());
	EXPECT_EQ(Graph->Nodes.Num(), NodesBefore + Scenario.Added - Scenario.Deleted);
	EXPECT_EQ(CountLinks(Graph), EditedLinks) << "the reapplied nodes are wired as the run left them";
	EXPECT_EQ(Record().AddedNodeGuids.Num() + Record().ModifiedNodeGuids.Num(), Scenario.Added + Scenario.Modified);
	ASSERT_TRUE(SorvanTestEditorWorld::Undo());
	EXPECT_FALSE(Module.HasPendingDiff());
	EXPECT_TRUE(Record().bCanReapply);
	EXPECT_EQ(Graph->Nodes.Num(), NodesBefore);
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true, 0, '%s')"), *Path));
}

// A review left waiting while the page shows another conversation keeps its record on disk and only
// its index in memory; read back, it is the same review: its counts and banner, across a restart too,
// its reject, and the reapply of the rejected changes after they waited on disk in turn.
TEST_P(FReviewScenarioTest, AReviewWaitingOnDiskIsReadBackWhole)
{
	const FScenario& Scenario = GetParam();
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString AtArming = ExportWithoutPlacement(Graph);
	Scenario.Run(*this);
	if (HasFatalFailure())
	{
		return;
	}
	Module.ComputeSessionDiff();
	const FString Ready = LastScript();
	const FString Edited = ExportWithoutPlacement(Graph);
	const auto WaitOnDisk = [this]()
	{
		Module.SetCurrentSessionId(OtherSessionId);
		const FDiffSession& Kept = Module.DiffSessions.FindChecked(SessionId);
		ASSERT_TRUE(Kept.IsOnDisk());
		EXPECT_TRUE(Kept.Baseline.IsEmpty() && Kept.GraphNodeGuids.IsEmpty() && Kept.AddedNodeGuids.IsEmpty() && Kept.PinModifications.IsEmpty()
			&& Kept.PropertyModifications.IsEmpty() && Kept.AddedNodesT3D.IsEmpty() && Kept.DeletedNodesT3D.IsEmpty() && Kept.AdditionalBlueprints.IsEmpty())
			<< "memory keeps the index alone";
		Module.SetCurrentSessionId(SessionId);
	};
	WaitOnDisk();
	ASSERT_TRUE(Module.HasPendingDiff());
	EXPECT_EQ(Record().AddedNodeGuids.Num(), Scenario.Added);
	EXPECT_EQ(Record().ModifiedNodeGuids.Num(), Scenario.Modified);
	EXPECT_EQ(Record().DeletedNodeNames.Num(), Scenario.Deleted);
	Module.PushDiffStateToPanel(Panel.Get());
	EXPECT_TEXT_EQ(LastScript(), Ready);
	{
		FSorvanixModule Restarted;
		Restarted.LoadDiffStates();
		Restarted.SetCurrentSessionId(SessionId);
		EXPECT_TRUE(Restarted.HasPendingDiff()) << "pending across a restart";
		EXPECT_EQ(Restarted.FindReview(SessionId)->AddedNodeGuids.Num() + Restarted.FindReview(SessionId)->ModifiedNodeGuids.Num(), Scenario.Added + Scenario.Modified);
	}

	Module.RejectChanges();
	if (Scenario.bRestoresGraph)
	{
		EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
	}
	if (!Record().bCanReapply)
	{
		return;
	}
	WaitOnDisk();
	Module.ReapplyChanges();
	EXPECT_TRUE(Module.HasPendingDiff());
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), Edited);
}

INSTANTIATE_TEST_SUITE_P(Edits, FReviewScenarioTest, ::testing::ValuesIn(Scenarios),
	[](const ::testing::TestParamInfo<FScenario>& Info) { return std::string(Info.param.Name); });

// Each reject and reapply brings back the one node the run added, with its GUID, and the record
// (and its state file) stays the size of that one node.
TEST_F(FReviewTest, RejectAndReapplyCyclesBringBackTheSameNodesOnce)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	const int32 NodesAtArming = Graph->Nodes.Num();
	const FString Added = Insert(TEXT("Delay")).DataText(TEXT("node_name"));
	ASSERT_NE(Node(Added), nullptr);
	const FGuid AddedGuid = Node(Added)->NodeGuid;
	Module.ComputeSessionDiff();
	const FString Text = Record().AddedNodesT3D;
	FString State;
	ASSERT_TRUE(FFileHelper::LoadFileToString(State, *FSorvanixModule::GetDiffStatePath()));
	const int32 StateSize = State.Len();

	for (int32 Cycle = 1; Cycle <= 3; ++Cycle)
	{
		SCOPED_TRACE(Cycle);
		Module.RejectChanges();
		ASSERT_EQ(Graph->Nodes.Num(), NodesAtArming);
		Module.ReapplyChanges();
		EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(1, false, '%s')"), *Path));
		ASSERT_EQ(Graph->Nodes.Num(), NodesAtArming + 1);
		const int32 WithGuid = Graph->Nodes.FilterByPredicate([&AddedGuid](const UEdGraphNode* Each) { return Each->NodeGuid == AddedGuid; }).Num();
		EXPECT_EQ(WithGuid, 1) << "the node comes back once, with its own GUID";
		EXPECT_NE(Node(Added), nullptr) << "the node comes back under the name the model was told";
		EXPECT_TEXT_EQ(Record().AddedNodesT3D, Text);
		ASSERT_TRUE(FFileHelper::LoadFileToString(State, *FSorvanixModule::GetDiffStatePath()));
		EXPECT_EQ(State.Len(), StateSize);
	}
}

// The tool's own export written back, GUID and all, is a node the run added: reviewed and rejected.
TEST_F(FReviewTest, ANodeWrittenBackFromItsExportIsReviewedAndRejected)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString AtArming = ExportWithoutPlacement(Graph);
	const int32 NodesAtArming = Graph->Nodes.Num();
	UEdGraphNode* Original = Node(TEXT("K2Node_CallFunction_0"));
	ASSERT_NE(Original, nullptr);
	TSet<UObject*> One;
	One.Add(Original);
	FString Text;
	FEdGraphUtilities::ExportNodesToText(One, Text);
	const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("blueprint"), Path);
	Body->SetStringField(TEXT("t3d"), Text);
	const FString Result = [&]() { const FSorvanixModule::FRunToolCallScope Scope(Module, SessionId); return Module.ExecuteHandlerDirect(&FSorvanixModule::HandleInjectT3D, Body); }();
	ASSERT_FALSE(FSorvanixModule::IsToolResultError(Result)) << TCHAR_TO_UTF8(*Result);
	ASSERT_EQ(Graph->Nodes.Num(), NodesAtArming + 1);

	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	ASSERT_EQ(Record().AddedNodeGuids.Num(), 1);
	EXPECT_NE(Record().AddedNodeGuids[0], Original->NodeGuid);

	Module.RejectChanges();
	EXPECT_EQ(Graph->Nodes.Num(), NodesAtArming);
	EXPECT_EQ(Node(TEXT("K2Node_CallFunction_0")), Original);
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
}

// A text pin's and an object pin's defaults are changes like a value's: shown, rejected exactly, and
// brought back by a reapply, also after a restart.
TEST_F(FReviewTest, TextAndObjectDefaultsAreReviewedRejectedAndReapplied)
{
	const FString PrintText = Insert(TEXT("Print Text")).DataText(TEXT("node_name"));
	const FString DisplayName = Insert(TEXT("Get Display Name")).DataText(TEXT("node_name"));
	ASSERT_NE(Node(PrintText), nullptr);
	ASSERT_NE(Node(DisplayName), nullptr);
	const FString SetObject = TEXT("{\"action\":\"set_pin_default\",\"node\":\"%s\",\"pin\":\"Object\",\"value\":\"%s\"}");
	ASSERT_EQ(Edit(FString::Printf(*SetObject, *DisplayName, TEXT("/Script/Engine.Actor"))).Status, 200);
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString AtArming = ExportWithoutPlacement(Graph);
	const FString TextBefore = Node(PrintText)->FindPin(TEXT("InText"))->DefaultTextValue.ToString();

	ASSERT_EQ(Edit(FString::Printf(TEXT("{\"action\":\"set_pin_default\",\"node\":\"%s\",\"pin\":\"InText\",\"value\":\"Agent text\"}"), *PrintText)).Status, 200);
	ASSERT_EQ(Edit(FString::Printf(*SetObject, *DisplayName, TEXT("/Script/Engine.Pawn"))).Status, 200);
	const FString Edited = ExportWithoutPlacement(Graph);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	EXPECT_EQ(Record().ModifiedNodeGuids.Num(), 2);
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(2, false, '%s')"), *Path));

	Module.RejectChanges();
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
	EXPECT_TEXT_EQ(Node(PrintText)->FindPin(TEXT("InText"))->DefaultTextValue.ToString(), TextBefore);
	EXPECT_TEXT_EQ(Node(DisplayName)->FindPin(TEXT("Object"))->DefaultObject->GetPathName(), TEXT("/Script/Engine.Actor"));
	ASSERT_TRUE(Module.CanReapplyChanges() || Record().bCanReapply);

	FSorvanixModule Restarted;
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	Restarted.ReapplyChanges();
	EXPECT_TRUE(Restarted.HasPendingDiff());
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), Edited);
	EXPECT_TEXT_EQ(Node(PrintText)->FindPin(TEXT("InText"))->DefaultTextValue.ToString(), TEXT("Agent text"));
	EXPECT_TEXT_EQ(Node(DisplayName)->FindPin(TEXT("Object"))->DefaultObject->GetPathName(), TEXT("/Script/Engine.Pawn"));
}

// Reject and reapply are saved as the tools save, so a restart finds the Blueprint as the user left
// it; a save that fails is told to the page.
TEST_F(FReviewTest, RejectAndReapplySaveTheBlueprintAndTellTheNotSaved)
{
	const FString File = FPackageName::LongPackageNameToFilename(Blueprint->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	auto OnDisk = [&File]()
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *File);
		return Text;
	};
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString Added = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
	ASSERT_NE(Node(Added), nullptr);
	const FString AddedGuid = FString::Printf(TEXT("NodeGuid=%s"), *Node(Added)->NodeGuid.ToString(EGuidFormats::Digits));
	ASSERT_TRUE(OnDisk().Contains(AddedGuid, ESearchCase::CaseSensitive)) << "the tool saved the run's node";
	Module.ComputeSessionDiff();

	Module.RejectChanges();
	EXPECT_FALSE(OnDisk().Contains(AddedGuid, ESearchCase::CaseSensitive)) << "the reject is on disk";
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
	Module.ReapplyChanges();
	EXPECT_TRUE(OnDisk().Contains(AddedGuid, ESearchCase::CaseSensitive)) << "the reapply is on disk";
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());

	ASSERT_EQ(::chmod(TCHAR_TO_UTF8(*File), 0444), 0);
	Module.RejectChanges();
	::chmod(TCHAR_TO_UTF8(*File), 0644);
	EXPECT_TRUE(OnDisk().Contains(AddedGuid, ESearchCase::CaseSensitive));
	EXPECT_TRUE(Blueprint->GetOutermost()->IsDirty()) << "the unsaved reject stays marked as changed";
	EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onReviewSaveFailed && window.onReviewSaveFailed('"));
	EXPECT_TEXT_CONTAINS(LastScript(), TEXT("read-only"));
}

// A decision saves every package it changed, not only the reviewed Blueprint: here a Blueprint that
// refreshes whenever the reviewed one compiles (as one that calls it does) is saved with the reject,
// and named in the notice when its file cannot be written.
TEST_F(FReviewTest, DecisionsSaveEveryPackageTheyChangedAndNameTheUnsaved)
{
	UBlueprint* Dependent = CopyDoor();
	ASSERT_NE(Dependent, nullptr);
	const FString DependentFile = FPackageName::LongPackageNameToFilename(Dependent->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	auto OnDisk = [&DependentFile]()
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *DependentFile);
		return Text;
	};
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
	Module.ComputeSessionDiff();
	int32 Refreshes = 0;
	const FDelegateHandle Refresh = Blueprint->OnCompiled().AddLambda([Dependent, &Refreshes](UBlueprint*)
		{
			Dependent->Modify();
			Dependent->BlueprintDescription = FString::Printf(TEXT("refreshed %d times"), ++Refreshes);
		});

	Module.RejectChanges();
	ASSERT_GT(Refreshes, 0) << "the reject compiled the reviewed Blueprint";
	EXPECT_FALSE(Dependent->GetOutermost()->IsDirty());
	EXPECT_TEXT_CONTAINS(OnDisk(), FString::Printf(TEXT("refreshed %d times"), Refreshes)) << "the reject's change to the other Blueprint is on disk";

	ASSERT_EQ(::chmod(TCHAR_TO_UTF8(*DependentFile), 0444), 0);
	Module.ReapplyChanges();
	::chmod(TCHAR_TO_UTF8(*DependentFile), 0644);
	Blueprint->OnCompiled().Remove(Refresh);
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty()) << "the reviewed Blueprint is saved";
	EXPECT_TRUE(Dependent->GetOutermost()->IsDirty()) << "the unsaved Blueprint stays marked as changed";
	EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onReviewSaveFailed && window.onReviewSaveFailed('"));
	EXPECT_TEXT_CONTAINS(LastScript(), Dependent->GetOutermost()->GetName());
}

// A reapplied node whose name was taken meanwhile comes back under a new one, and the page is told.
TEST_F(FReviewTest, ReapplyReportsTheNamesItCouldNotKeep)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString Added = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
	const FGuid AddedGuid = Node(Added)->NodeGuid;
	Module.ComputeSessionDiff();
	Module.RejectChanges();
	UK2Node_CustomEvent* Users = NewObject<UK2Node_CustomEvent>(Graph, FName(*Added), RF_Transactional);
	Graph->AddNode(Users);
	Users->CreateNewGuid();
	Users->AllocateDefaultPins();

	Module.ReapplyChanges();
	const UEdGraphNode* Back = nullptr;
	for (const UEdGraphNode* Each : Graph->Nodes)
	{
		Back = Each->NodeGuid == AddedGuid ? Each : Back;
	}
	ASSERT_NE(Back, nullptr);
	EXPECT_EQ(Node(Added), Users);
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onReviewNodesRenamed && window.onReviewNodesRenamed('%s -> %s')"), *Added, *Back->GetName()));
}

// An atomic batch that wired a parked node and then failed is rolled back whole: the node is parked
// again, so its real first wire still places it.
TEST_F(FReviewTest, ARolledBackBatchLeavesItsParkedNodeParked)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString New = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
	const UEdGraphNode* Added = Node(New);
	ASSERT_NE(Added, nullptr);
	const FIntPoint Parked(Added->NodePosX, Added->NodePosY);
	ASSERT_TRUE(Module.GetActiveSession()->ParkedNodes.Contains(Added->NodeGuid));

	const SorvanTestHandlers::FReply RolledBack = RunCall(&FSorvanixModule::HandleEditGraph,
		FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"atomic\": true, \"operations\": [%s, %s]}"), *Path,
			*Connect(TEXT("K2Node_CallFunction_0"), TEXT("then"), New, TEXT("execute")), *Connect(TEXT("K2Node_Missing"), TEXT("then"), New, TEXT("execute"))));
	ASSERT_EQ(RolledBack.Status, 200) << TCHAR_TO_UTF8(*RolledBack.Body);
	ASSERT_TRUE(Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("then"))->LinkedTo.IsEmpty()) << "the batch was rolled back";
	EXPECT_EQ(FIntPoint(Added->NodePosX, Added->NodePosY), Parked);
	EXPECT_TRUE(Module.GetActiveSession()->ParkedNodes.Contains(Added->NodeGuid));

	ASSERT_EQ(Edit(Connect(TEXT("K2Node_CallFunction_0"), TEXT("then"), New, TEXT("execute"))).Status, 200);
	EXPECT_NE(FIntPoint(Added->NodePosX, Added->NodePosY), Parked) << "the real first wire places the node";
}

TEST_F(FReviewTest, RejectIsAnUndoStepAlsoWhenTheFullHistoryDropsItsOldestStep)
{
	// A history that holds one step: every new step drops the one before, so its length stays the same.
	UTransBuffer* Buffer = Cast<UTransBuffer>(GEditor->Trans);
	ASSERT_NE(Buffer, nullptr);
	struct FRestoreSize
	{
		UTransBuffer* Buffer;
		~FRestoreSize() { Buffer->MaxMemory = UTransBuffer::DefaultMaxMemory; }
	} Restore{Buffer};
	Buffer->MaxMemory = 1;
	ASSERT_TEXT_EQ(Module.ArmDiffSessionForRun(SessionId, Path), SessionId);
	ASSERT_EQ(Edit(TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"The door moved\"}")).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	const int32 QueueBefore = Buffer->GetQueueLength();

	Module.RejectChanges();
	EXPECT_FALSE(Module.HasPendingDiff());
	EXPECT_EQ(Buffer->GetQueueLength(), QueueBefore);
	ASSERT_TRUE(SorvanTestEditorWorld::Undo());
	EXPECT_TRUE(Module.HasPendingDiff()) << "undoing the reject makes the review pending again";
}

TEST_F(FReviewTest, AcceptClearsTheRecordAndOnlyTheReviewMarker)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FSorvanixModule::FRunToolCallScope OwnCall(Module, SessionId);
	UK2Node_CustomEvent* Plain = NewObject<UK2Node_CustomEvent>(Graph, NAME_None, RF_Transactional);
	UK2Node_CustomEvent* Commented = NewObject<UK2Node_CustomEvent>(Graph, NAME_None, RF_Transactional);
	for (UK2Node_CustomEvent* Event : {Plain, Commented})
	{
		Graph->AddNode(Event);
		Event->CreateNewGuid();
		Event->AllocateDefaultPins();
	}
	Commented->NodeComment = TEXT("Mine");
	Module.ComputeSessionDiff();
	EXPECT_TEXT_EQ(Plain->NodeComment, TEXT("Added by Sorvan"));
	EXPECT_TRUE(Plain->bCommentBubblePinned);
	EXPECT_TEXT_EQ(Commented->NodeComment, TEXT("Mine"));

	Module.AcceptChanges();
	EXPECT_TEXT_EQ(LastScript(), TEXT("window.onDiffResolved && window.onDiffResolved('accepted')"));
	EXPECT_TRUE(Plain->NodeComment.IsEmpty());
	EXPECT_FALSE(Plain->bCommentBubbleVisible);
	EXPECT_TEXT_EQ(Commented->NodeComment, TEXT("Mine"));
	EXPECT_FALSE(Module.HasPendingDiff());
	EXPECT_TRUE(Record().AddedNodeGuids.IsEmpty());
	EXPECT_TRUE(Record().AddedNodesT3D.IsEmpty());
	const int32 Scripts = Panel->PendingScripts.Num();
	Module.AcceptChanges();
	EXPECT_EQ(Panel->PendingScripts.Num(), Scripts) << "nothing is pending any more";
}

// A new run on the same conversation replaces its record: the pending review is accepted first, never dropped.
// Rejected changes that could be reapplied go with a replaced record, and the pages stop offering Reapply.
TEST_F(FReviewTest, ANewRunTellsThePagesThatARejectedReviewCanNoLongerBeReapplied)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
	Module.ComputeSessionDiff();
	Module.RejectChanges();
	ASSERT_TRUE(Module.CanReapplyChanges());
	Panel->PendingScripts.Reset();

	Module.ArmDiffSessionForRun(SessionId, Path);
	EXPECT_TEXT_EQ(ReviewScriptsOf(*Panel), TArray<FString>({TEXT("window.onDiffResolved && window.onDiffResolved('unchanged')")}));
	EXPECT_FALSE(Module.CanReapplyChanges());
}

TEST_F(FReviewTest, NodeWidgetsOfAnOpenEditorShowTheReview)
{
	const TSharedRef<FBlueprintEditor> Editor = FModuleManager::LoadModuleChecked<FBlueprintEditorModule>(TEXT("Kismet"))
		.CreateBlueprintEditor(Blueprint, {FName(TEXT("GraphName"))});
	const TSharedPtr<SGraphPanel> GraphPanel = Editor->GetGraphPanel();
	ASSERT_TRUE(GraphPanel.IsValid());
	ASSERT_EQ(GraphPanel->GetGraphObj(), Graph);
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString New = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
	ASSERT_EQ(Edit(TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"x\"}")).Status, 200);
	Module.ComputeSessionDiff();

	struct FWidgetCase
	{
		FString Node;
		const TCHAR* Type;
		FLinearColor Tint;
	};
	const FWidgetCase Cases[] = {
		{New, TEXT("SGraphNodeK2Diff"), FSorvanixDiffNodeFactory::AddedTint},
		{TEXT("K2Node_CallFunction_0"), TEXT("SGraphNodeK2Diff"), FSorvanixDiffNodeFactory::ModifiedTint},
		{TEXT("K2Node_SwitchInteger_0"), TEXT("SGraphNodeK2Default"), FLinearColor::White},
		{TEXT("K2Node_Event_5"), TEXT("SGraphNodeK2Default"), FLinearColor::White},
	};
	for (const FWidgetCase& Case : Cases)
	{
		const UEdGraphNode* GraphNode = Node(Case.Node);
		ASSERT_NE(GraphNode, nullptr) << TCHAR_TO_UTF8(*Case.Node);
		const TSharedPtr<SGraphNode> Widget = GraphPanel->GetNodeWidgetFromGuid(GraphNode->NodeGuid);
		ASSERT_TRUE(Widget.IsValid()) << TCHAR_TO_UTF8(*Case.Node);
		EXPECT_TEXT_EQ(Widget->GetTypeAsString(), Case.Type);
		FSlateWindowElementList Elements;
		FGeometry Geometry;
		Geometry.Size = FVector2D(200.0, 80.0);
		const int32 Layer = Widget->Paint(FPaintArgs(), Geometry, FSlateRect(), Elements, 3, FWidgetStyle(), true);
		const bool bHighlighted = FString(Case.Type) == TEXT("SGraphNodeK2Diff");
		ASSERT_EQ(Elements.GetElements().Num(), bHighlighted ? 1 : 0) << TCHAR_TO_UTF8(*Case.Node);
		if (bHighlighted)
		{
			const FSlateDrawElementRecord& Halo = Elements.GetElements()[0];
			EXPECT_EQ(Halo.Brush, FAppStyle::GetBrush(TEXT("Graph.Node.DiffHighlight")));
			EXPECT_EQ(Halo.Tint, Case.Tint);
			EXPECT_EQ(Halo.Layer, 3);
			EXPECT_EQ(Layer, 4);
			EXPECT_NEAR(Halo.Offset.X, -6.4, 1e-4);
			EXPECT_NEAR(Halo.Size.Y, 80.0 + 12.8, 1e-4);
		}
	}

	Module.AcceptChanges();
	EXPECT_TEXT_EQ(GraphPanel->GetNodeWidgetFromGuid(Node(New)->NodeGuid)->GetTypeAsString(), TEXT("SGraphNodeK2Default"))
		<< "accepting rebuilds the widgets without highlights";
}

TEST(ReviewHighlightMargin, FollowsTheNodeSize)
{
	const struct
	{
		FVector2D Size;
		float Margin;
	} Cases[] = {{FVector2D(200, 80), 6.4f}, {FVector2D(400, 400), 14.0f}, {FVector2D(40, 40), 6.0f}};
	for (const auto& Case : Cases)
	{
		EXPECT_NEAR(SGraphNodeK2Diff::GetHighlightMargin(Case.Size), Case.Margin, 1e-4) << Case.Size.X;
	}
}

TEST_F(FReviewTest, StateFileCarriesPendingAndReapplyableReviewsAcrossARestart)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString First = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
	const FString Second = Insert(TEXT("Branch")).DataText(TEXT("node_name"));
	ASSERT_EQ(Edit(TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"x\"}")).Status, 200);
	Module.ComputeSessionDiff();
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *FSorvanixModule::GetDiffStatePath()));
	EXPECT_TRUE(Saved.Contains(TEXT("\"pin_modifications\""))) << TCHAR_TO_UTF8(*Saved);

	// While the editor was closed the user deleted the second added node and a node of theirs took its name.
	UEdGraphNode* Gone = Node(Second);
	const FGuid GoneGuid = Gone->NodeGuid;
	Graph->RemoveNode(Gone);
	Gone->Rename(nullptr, GetTransientPackage());
	UEdGraphNode* Users = NewObject<UK2Node_CustomEvent>(Graph, FName(*Second), RF_Transactional);
	Graph->AddNode(Users);
	Users->CreateNewGuid();
	Users->AllocateDefaultPins();

	FSorvanixModule Restarted;
	Restarted.PanelBrowsers.Add(Panel.Get());
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	ASSERT_TRUE(Restarted.HasPendingDiff());
	const FDiffSession& Loaded = (*Restarted.FindReview(SessionId));
	ASSERT_EQ(Loaded.AddedNodeGuids.Num(), 1) << "GUIDs of nodes no longer in the graph are dropped";
	EXPECT_NE(Loaded.AddedNodeGuids[0], GoneGuid);
	EXPECT_EQ(Loaded.PinModifications.Num(), 1);

	Restarted.RejectChanges();
	EXPECT_EQ(Node(First), nullptr);
	EXPECT_EQ(Node(Second), Users) << "a node whose name was reused is the user's and stays";
	EXPECT_TEXT_EQ(Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("InString"))->DefaultValue, TEXT("The door opened again"));
	EXPECT_TRUE((*Restarted.FindReview(SessionId)).bCanReapply);

	FSorvanixModule RestartedAgain;
	RestartedAgain.LoadDiffStates();
	RestartedAgain.SetCurrentSessionId(SessionId);
	EXPECT_FALSE(RestartedAgain.HasPendingDiff());
	EXPECT_TRUE(RestartedAgain.CanReapplyChanges());
	RestartedAgain.ReapplyChanges();
	EXPECT_TRUE(RestartedAgain.HasPendingDiff()) << "reapply brings the rejected nodes back as a pending review";
}

TEST_F(FReviewTest, StateFileLoadSkipsWhatItCannotUse)
{
	const struct
	{
		const char* Name;
		const TCHAR* Text;
		int32 Sessions;
		int32 Guids;
	} Cases[] = {
		{"sessions is an array", TEXT("{\"sessions\": []}"), 0, 0},
		{"not JSON", TEXT("sessions"), 0, 0},
		{"GUID forms and a malformed one", TEXT("{\"sessions\": {\"s1\": {\"blueprint\": \"/Game/Nowhere/BP_X\", \"graph\": \"EventGraph\", \"has_pending_diff\": true,")
			TEXT(" \"added_node_guids\": [\"0123456789ABCDEF0123456789ABCDEF\", \"01234567-89AB-CDEF-0123-456789ABCDEF\", \"nope\"], \"added_node_names\": []}, \"s2\": 3}}"), 1, 2},
	};
	for (const auto& Case : Cases)
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Case.Text, *FSorvanixModule::GetDiffStatePath()));
		FSorvanixModule Loading;
		Loading.LoadDiffStates();
		EXPECT_EQ(Loading.DiffSessions.Num(), Case.Sessions) << Case.Name;
		if (Case.Sessions > 0)
		{
			EXPECT_EQ(Loading.FindReview(TEXT("s1"))->AddedNodeGuids.Num(), Case.Guids) << Case.Name;
		}
	}
}

// A review state file larger than any the module writes would hold the start-up: it is not loaded,
// the log names the cap, and the file is kept aside so that the next save does not replace it.
TEST_F(FReviewTest, AStateFileOverItsCapIsKeptAsideUnloaded)
{
	const FString Path = FSorvanixModule::GetDiffStatePath();
	const std::string Native = TCHAR_TO_UTF8(*Path);
	std::string Text = "{\"sessions\": {\"s1\": {\"blueprint\": \"/Game/Nowhere/BP_X\", \"graph\": \"EventGraph\", \"can_reapply\": true, \"added_nodes_t3d\": \"";
	Text += std::string(FSorvanixModule::MaxDiffStateBytes, 'x') + "\"}}}";
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size())), *Path));

	FCaptureOutputDevice Log;
	GLog->AddOutputDevice(&Log);
	FSorvanixModule Loading;
	Loading.LoadDiffStates();
	GLog->Flush();
	GLog->RemoveOutputDevice(&Log);
	EXPECT_EQ(Loading.DiffSessions.Num(), 0);
	ASSERT_EQ(SorvanTestLog::CountLines(Log, TEXT("LogSorvanix"), ELogVerbosity::Warning), 1);
	const FString Warning = Log.GetLines().Last().Text;
	EXPECT_TEXT_CONTAINS(Warning, FString::Printf(TEXT("%lld bytes, over the cap of %lld bytes"), static_cast<long long>(Text.size()), static_cast<long long>(FSorvanixModule::MaxDiffStateBytes)));

	EXPECT_FALSE(FPaths::FileExists(Path));
	TArray<FString> Aside;
	IFileManager::Get().FindFiles(Aside, *FPaths::GetPath(Path), nullptr);
	Aside.RemoveAll([](const FString& Name) { return !Name.StartsWith(TEXT("diff_state.json.too-large-"), ESearchCase::CaseSensitive); });
	ASSERT_EQ(Aside.Num(), 1);
	EXPECT_TEXT_CONTAINS(Warning, TEXT("It is kept as ") + FPaths::GetPath(Path) / Aside[0]);
	EXPECT_EQ(IFileManager::Get().FileSize(*(FPaths::GetPath(Path) / Aside[0])), static_cast<int64>(Text.size()));
}

// A state file cut short or not a review state at all holds reviews the module cannot read: it is
// moved aside (the next save would write over it), and the log and every page name the loss.
TEST_F(FReviewTest, ADamagedStateFileIsKeptAsideAndNamed)
{
	const FString StatePath = FSorvanixModule::GetDiffStatePath();
	const FString Folder = FPaths::GetPath(StatePath);
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
	Module.ComputeSessionDiff();
	FString Written;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Written, *StatePath));
	const struct
	{
		const char* Name;
		FString Text;
	} Cases[] = {
		{"cut in half", Written.Left(Written.Len() / 2)},
		{"not JSON", TEXT("sessions")},
		{"sessions is not an object", TEXT("{\"sessions\": []}")},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Case.Text, *StatePath, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		Panel->PendingScripts.Reset();
		FCaptureOutputDevice Log;
		GLog->AddOutputDevice(&Log);
		FSorvanixModule Loading;
		Loading.PanelBrowsers.Add(Panel.Get());
		Loading.LoadDiffStates();
		GLog->Flush();
		GLog->RemoveOutputDevice(&Log);
		EXPECT_EQ(Loading.DiffSessions.Num(), 0);

		TArray<FString> Aside;
		IFileManager::Get().FindFiles(Aside, *Folder, nullptr);
		Aside.RemoveAll([](const FString& Name) { return !Name.StartsWith(TEXT("diff_state.json.unreadable-"), ESearchCase::CaseSensitive); });
		ASSERT_EQ(Aside.Num(), 1);
		const FString AsidePath = FPaths::ConvertRelativePathToFull(Folder / Aside[0]);
		FString Kept;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Kept, *AsidePath));
		EXPECT_TEXT_EQ(Kept, Case.Text);
		ASSERT_EQ(SorvanTestLog::CountLines(Log, TEXT("LogSorvanix"), ELogVerbosity::Warning), 1);
		EXPECT_TEXT_CONTAINS(Log.GetLines().Last().Text, TEXT("It is kept as ") + AsidePath);
		EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onWriteProblem && window.onWriteProblem('review_state_unreadable', 'The changes of Sorvan\\'s earlier runs"));
		EXPECT_TEXT_CONTAINS(Loading.GetWriteProblemsJson(), TEXT("It is kept as ") + AsidePath) << "a page opened later is told too";

		// The next review's save writes a new state file and leaves the one kept aside as it was.
		EXPECT_TRUE(Loading.SaveDiffStates());
		ASSERT_TRUE(FFileHelper::LoadFileToString(Kept, *AsidePath));
		EXPECT_TEXT_EQ(Kept, Case.Text);
		IFileManager::Get().Delete(*AsidePath);
	}
}

namespace
{
	/**
	 * How an earlier version kept the baseline of an open run: every node of the graph at arming with
	 * its text, the links between them, and the digests of the Blueprint's other graphs and members.
	 */
	TSharedRef<FJsonObject> EarlierVersionBaseline(const UBlueprint& Blueprint, const UEdGraph& Graph)
	{
		TArray<TSharedPtr<FJsonValue>> Nodes;
		TArray<TSharedPtr<FJsonValue>> Links;
		for (const UEdGraphNode* Node : Graph.Nodes)
		{
			const FNodeSnapshot Record = SorvanixReviewGraph::RecordNode(*Node);
			const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("name"), Record.NodeName);
			Object->SetStringField(TEXT("guid"), Record.NodeGuid.ToString(EGuidFormats::Digits));
			TArray<TSharedPtr<FJsonValue>> Pins;
			for (const FPinSnapshot& Pin : Record.Pins)
			{
				const TSharedRef<FJsonObject> PinObject = MakeShared<FJsonObject>();
				PinObject->SetStringField(TEXT("pin"), Pin.PinName);
				PinObject->SetStringField(TEXT("value"), Pin.DefaultValue);
				PinObject->SetStringField(TEXT("object"), Pin.DefaultObject);
				PinObject->SetStringField(TEXT("text"), Pin.DefaultText);
				Pins.Add(MakeShared<FJsonValueObject>(PinObject));
			}
			Object->SetArrayField(TEXT("pins"), Pins);
			Object->SetStringField(TEXT("t3d"), Record.GetExportText());
			Nodes.Add(MakeShared<FJsonValueObject>(Object));
			TArray<FLinkSnapshot> Own;
			SorvanixReviewGraph::CollectLinksOf(*Node, Own);
			for (const FLinkSnapshot& Link : Own)
			{
				if (Link.FromGuid != Node->NodeGuid)
				{
					continue;
				}
				const TSharedRef<FJsonObject> LinkObject = MakeShared<FJsonObject>();
				LinkObject->SetStringField(TEXT("from_node"), Link.FromNode);
				LinkObject->SetStringField(TEXT("from_pin"), Link.FromPin);
				LinkObject->SetStringField(TEXT("to_node"), Link.ToNode);
				LinkObject->SetStringField(TEXT("to_pin"), Link.ToPin);
				LinkObject->SetStringField(TEXT("from_guid"), Link.FromGuid.ToString(EGuidFormats::Digits));
				LinkObject->SetStringField(TEXT("to_guid"), Link.ToGuid.ToString(EGuidFormats::Digits));
				Links.Add(MakeShared<FJsonValueObject>(LinkObject));
			}
		}
		const TSharedRef<FJsonObject> Part = MakeShared<FJsonObject>();
		Part->SetArrayField(TEXT("baseline"), Nodes);
		Part->SetArrayField(TEXT("baseline_links"), Links);
		const TSharedRef<FJsonObject> Digests = MakeShared<FJsonObject>();
		for (const TPair<FString, FString>& Digest : SorvanixReviewGraph::DigestOtherGraphs(Blueprint, &Graph))
		{
			Digests->SetStringField(Digest.Key, Digest.Value);
		}
		Part->SetObjectField(TEXT("other_graph_digests"), Digests);
		const TSharedRef<FJsonObject> Members = MakeShared<FJsonObject>();
		for (const TPair<FString, FString>& Digest : SorvanixReviewGraph::DigestsOfMembers(Blueprint))
		{
			Members->SetStringField(Digest.Key, Digest.Value);
		}
		Part->SetObjectField(TEXT("member_digests"), Members);
		return Part;
	}

	FString Condensed(const TSharedRef<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	/** The baseline journals and files of whole baselines in the state's folder. */
	TArray<FString> BaselineFilesIn(const FString& Folder)
	{
		TArray<FString> Names;
		IFileManager::Get().FindFiles(Names, *Folder, nullptr);
		Names.RemoveAll([](const FString& Name) { return !Name.StartsWith(TEXT("diff_state.baseline-"), ESearchCase::CaseSensitive) || !Name.EndsWith(TEXT(".json"), ESearchCase::CaseSensitive); });
		return Names;
	}

	/** The conversation's record as the state file holds it; an empty object when the file does not parse. */
	/** The session's record as the state file holds it, or as the file of its own that the state file names holds it. */
	TSharedPtr<FJsonObject> RecordInStateFile(const FString& StatePath)
	{
		FString Text;
		TSharedPtr<FJsonObject> Root;
		FFileHelper::LoadFileToString(Text, *StatePath);
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root);
		if (!Root.IsValid())
		{
			return MakeShared<FJsonObject>();
		}
		const TSharedPtr<FJsonObject> Entry = Root->GetObjectField(TEXT("sessions"))->GetObjectField(SessionId);
		FString File;
		if (!Entry.IsValid() || !Entry->TryGetStringField(TEXT("record"), File))
		{
			return Entry;
		}
		TSharedPtr<FJsonObject> Record;
		FFileHelper::LoadFileToString(Text, *(FPaths::GetPath(StatePath) / File));
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Record);
		return Record.IsValid() ? Record : MakeShared<FJsonObject>();
	}

	/** An earlier version's file of whole baselines: the graph's under its path. */
	FString EarlierBaselineFile(const FString& Path, const TSharedRef<FJsonObject>& EarlierBaseline)
	{
		const TSharedRef<FJsonObject> Parts = MakeShared<FJsonObject>();
		Parts->SetObjectField(Path, EarlierBaseline);
		const TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetObjectField(TEXT("parts"), Parts);
		return Condensed(Root);
	}

	/**
	 * The state as an earlier version wrote it: the record holds the baseline itself (bInline, one under
	 * that file's cap: the long default cut short), or names a file of whole baselines and its size.
	 */
	FString EarlierVersionState(const FString& State, const TSharedRef<FJsonObject>& EarlierBaseline, const FString& EarlierName, const FString& EarlierFile, bool bInline)
	{
		TSharedPtr<FJsonObject> Root;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(State), Root);
		const TSharedPtr<FJsonObject> Record = Root->GetObjectField(TEXT("sessions"))->GetObjectField(SessionId);
		Record->RemoveField(TEXT("baseline_journal"));
		if (bInline)
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : EarlierBaseline->Values)
			{
				Record->SetField(Field.Key, Field.Value);
			}
			return Condensed(Root.ToSharedRef()).Replace(*FString::ChrN(6 * 1024 * 1024, TEXT('x')), TEXT("short"), ESearchCase::CaseSensitive);
		}
		Record->SetStringField(TEXT("baseline_file"), EarlierName);
		Record->SetStringField(TEXT("baseline_bytes"), FString::Printf(TEXT("%lld"), (long long)FTCHARToUTF8(*EarlierFile).Length()));
		return Condensed(Root.ToSharedRef());
	}

	/** How many warnings the module logged while loading the review states. */
	int32 WarningsWhileLoading(FSorvanixModule& Module)
	{
		FCaptureOutputDevice Log;
		GLog->AddOutputDevice(&Log);
		Module.LoadDiffStates();
		GLog->Flush();
		GLog->RemoveOutputDevice(&Log);
		return SorvanTestLog::CountLines(Log, TEXT("LogSorvanix"), ELogVerbosity::Warning);
	}

	/** Restarted loads the review states with Panel registered (its earlier scripts cleared); the warnings it logged. */
	int32 WarningsWhileRestarting(FSorvanixModule& Restarted, SSorvanixPanel& Panel)
	{
		Panel.PendingScripts.Reset();
		Restarted.PanelBrowsers.Add(&Panel);
		return WarningsWhileLoading(Restarted);
	}

	/** The files kept aside as unusable are KeptAside's alone (none when null); they are removed after. */
	void ExpectKeptAsideAndClear(const FString& Folder, const TCHAR* KeptAside)
	{
		TArray<FString> Aside;
		IFileManager::Get().FindFiles(Aside, *Folder, nullptr);
		Aside.RemoveAll([](const FString& Name) { return !Name.Contains(TEXT(".unusable-"), ESearchCase::CaseSensitive); });
		ASSERT_EQ(Aside.Num(), KeptAside ? 1 : 0);
		if (KeptAside)
		{
			EXPECT_TRUE(Aside[0].StartsWith(FString(KeptAside) + TEXT(".unusable-"), ESearchCase::CaseSensitive));
		}
		for (const FString& Name : Aside)
		{
			IFileManager::Get().Delete(*(Folder / Name));
		}
	}

	/** The conversation's page says the run cannot be reviewed, at the start and when it asks after a further restart. */
	void ExpectTheRunUnreviewable(SSorvanixPanel& Panel, const FString& Path)
	{
		const FString Unreviewable = TEXT("window.onDiffResolved && window.onDiffResolved('unreviewable', false, 0, '") + Path + TEXT("', [], {\"unreviewable\":\"");
		const auto LastScript = [&Panel]() { return LastReviewScript(Panel); };
		EXPECT_TEXT_CONTAINS(LastScript(), Unreviewable);
		FSorvanixModule Again;
		Again.LoadDiffStates();
		Panel.PendingScripts.Reset();
		EXPECT_TEXT_EQ(Again.PushDiffStateFor(SessionId, &Panel), TEXT(""));
		EXPECT_TEXT_CONTAINS(LastScript(), Unreviewable);
	}

	/**
	 * The journal of the review that waits, cut after it was written: the review is still decided from
	 * the state, and its pages are told the record could not be read whole, also after a further restart.
	 */
	void ExpectACutJournalOfAWaitingReviewNamed(SSorvanixPanel& Panel, const FString& Folder, const FString& Kept)
	{
		TArray<uint8> PendingJournal;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(PendingJournal, *(Folder / Kept)));
		// The test's rows put the journal back without the count of its bytes written whole that the module keeps beside it.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(FString::Printf(TEXT("%d"), PendingJournal.Num()), *(Folder / Kept + TEXT(".written"))));
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>(PendingJournal.GetData(), PendingJournal.Num() / 2), *(Folder / Kept)));
		const FString ProblemNamed = TEXT("\"record_problem\":\"") + (Folder / Kept).Replace(TEXT("\\"), TEXT("\\\\")) + TEXT(" holds ");
		for (const bool bAgain : {false, true})
		{
			SCOPED_TRACE(bAgain ? "a further restart" : "the restart");
			FSorvanixModule Waiting;
			EXPECT_EQ(WarningsWhileRestarting(Waiting, Panel), bAgain ? 0 : 1);
			Waiting.SetCurrentSessionId(SessionId);
			EXPECT_TRUE(Waiting.HasPendingDiff());
			if (bAgain)
			{
				Waiting.PushDiffStateFor(SessionId, &Panel);
			}
			ASSERT_GT(Panel.PendingScripts.Num(), 0);
			EXPECT_TRUE(LastReviewScript(Panel).StartsWith(TEXT("window.onDiffReady && window.onDiffReady(")));
			EXPECT_TEXT_CONTAINS(LastReviewScript(Panel), ProblemNamed);
			EXPECT_TEXT_CONTAINS(LastReviewScript(Panel), TEXT(".unusable-"));
		}
	}

	/** The restarted module reviews the run's added node and set value, and does again after a further restart. */
	void ExpectTheRunReviewed(FSorvanixModule& Restarted, const FString& Added)
	{
		const FDiffSession& Reviewed = (*Restarted.FindReview(SessionId));
		ASSERT_EQ(Reviewed.AddedNodeNames.Num(), 1);
		EXPECT_TEXT_EQ(Reviewed.AddedNodeNames[0], Added);
		EXPECT_EQ(Reviewed.ModifiedNodeGuids.Num(), 1) << "the node whose value the run set";
		FSorvanixModule Again;
		Again.LoadDiffStates();
		Again.SetCurrentSessionId(SessionId);
		EXPECT_TRUE(Again.HasPendingDiff()) << "the review stays pending over a further restart";
	}
}

// An open run's baseline is a journal of its own beside the state file, which names it: arming writes
// nothing that grows with the graph, each record is added before the change it precedes (a node of
// megabytes too: the state stays small), and a start-up reads only the journal the state names, a
// last record cut short by the crash skipped; a journal cut below what was written is named. State
// files of earlier versions (the baseline in the record, or in a file of whole baselines named with
// its size) still load.
TEST_F(FReviewTest, AnOpenRunsBaselineIsAJournalBesideTheStateFileAndReadAsItWasWritten)
{
	// A record over the state file's cap: one default of six million characters, kept as a value and in the node's text.
	Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("InString"))->DefaultValue = FString::ChrN(6 * 1024 * 1024, TEXT('x'));
	const FString AtArming = ExportWithoutPlacement(Graph);
	const TSharedRef<FJsonObject> EarlierBaseline = EarlierVersionBaseline(*Blueprint, *Graph);
	const FString StatePath = FSorvanixModule::GetDiffStatePath();
	const FString Folder = FPaths::GetPath(StatePath);

	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString ArmedName = RecordInStateFile(StatePath)->GetStringField(TEXT("baseline_journal"));
	const FString JournalPath = Folder / ArmedName;
	int64 MemberBytes = 0;
	for (const TPair<FString, FString>& Member : SorvanixReviewGraph::RestorableMemberTexts(*Blueprint))
	{
		MemberBytes += Member.Key.Len() + Member.Value.Len();
	}
	EXPECT_LT(IFileManager::Get().FileSize(*JournalPath), 2048 + 2 * MemberBytes)
		<< "arming records nothing of the graph, only digests of the other graphs and members, and the members the review restores";
	ASSERT_EQ(Edit(TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"run\"}")).Status, 200);
	const FString Added = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
	ASSERT_FALSE(Added.IsEmpty());
	const TSharedPtr<FJsonObject> Named = RecordInStateFile(StatePath);
	EXPECT_TEXT_EQ(Named->GetStringField(TEXT("baseline_journal")), ArmedName) << "an edit adds to the journal the state names";
	ASSERT_EQ(BaselineFilesIn(Folder).Num(), 1);
	EXPECT_TEXT_EQ(BaselineFilesIn(Folder)[0], ArmedName);
	EXPECT_FALSE(Named->HasField(TEXT("baseline")));
	EXPECT_LT(IFileManager::Get().FileSize(*StatePath), 64 * 1024);
	EXPECT_GT(IFileManager::Get().FileSize(*JournalPath), FSorvanixModule::MaxDiffStateBytes);
	FString State;
	TArray<uint8> Journal;
	ASSERT_TRUE(FFileHelper::LoadFileToString(State, *StatePath));
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Journal, *JournalPath));

	const FString EarlierName = TEXT("diff_state.baseline-0badc0de-1.json");
	const FString EarlierFile = EarlierBaselineFile(Path, EarlierBaseline);
	const auto Append = [&JournalPath](const TCHAR* Text)
	{
		FFileHelper::SaveStringToFile(Text, *JournalPath, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM, &IFileManager::Get(), FILEWRITE_Append);
	};
	const auto WriteEarlier = [&](bool bInline)
	{
		FFileHelper::SaveStringToFile(EarlierVersionState(State, EarlierBaseline, EarlierName, EarlierFile, bInline), *StatePath);
		FFileHelper::SaveStringToFile(EarlierFile, *(Folder / EarlierName), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
	};
	const struct
	{
		const char* Name;
		TFunction<void()> Change;
		bool bReviewed;
		/** The file named is not what was written: it is kept aside, not read. */
		const TCHAR* KeptAside;
	} Cases[] = {
		{"the journal cut after the crash", [&]() { FFileHelper::SaveArrayToFile(TArray<uint8>(Journal.GetData(), Journal.Num() / 2), *JournalPath); }, false, *ArmedName},
		{"the last record cut short by the crash", [&]() { Append(TEXT("{\"part\":\"/Game/")); }, true, nullptr},
		{"a whole record that is not one", [&]() { Append(TEXT("{}\n")); }, false, *ArmedName},
		{"the state names a file elsewhere", [&]() { FFileHelper::SaveStringToFile(State.Replace(*ArmedName, TEXT("../Content/diff_state.baseline-1.json")), *StatePath); }, false, nullptr},
		{"the journal is gone", [&]() { IFileManager::Get().Delete(*JournalPath); }, false, nullptr},
		{"an earlier version's state, the baseline in the record", [&]() { WriteEarlier(true); }, true, nullptr},
		{"an earlier version's state, the baseline in a file named with its size", [&]() { WriteEarlier(false); }, true, nullptr},
		{"an earlier version's baseline file that grew", [&]() { WriteEarlier(false); FFileHelper::SaveStringToFile(TEXT("{}"), *(Folder / EarlierName), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM, &IFileManager::Get(), FILEWRITE_Append); }, false, *EarlierName},
		{"as written", []() {}, true, nullptr},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(State, *StatePath));
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Journal, *JournalPath));
		Case.Change();
		FSorvanixModule Restarted;
		const int32 Warnings = WarningsWhileRestarting(Restarted, *Panel);
		Restarted.SetCurrentSessionId(SessionId);
		EXPECT_EQ(Restarted.HasPendingDiff(), Case.bReviewed);
		EXPECT_EQ(Warnings, Case.bReviewed ? 0 : 1);
		ExpectKeptAsideAndClear(Folder, Case.KeptAside);
		ASSERT_FALSE(HasFatalFailure());
		if (!Case.bReviewed)
		{
			ExpectTheRunUnreviewable(*Panel, Path);
		}
		if (Case.bReviewed)
		{
			ExpectTheRunReviewed(Restarted, Added);
			ASSERT_FALSE(HasFatalFailure());
		}
	}

	IFileManager::Get().Delete(*(Folder / EarlierName));
	// The run as written was reviewed last: its journal stays while the review awaits a decision, and goes once it is decided.
	const FString Kept = RecordInStateFile(StatePath)->GetStringField(TEXT("baseline_journal"));
	EXPECT_TRUE(BaselineFilesIn(Folder).Contains(Kept));
	ExpectACutJournalOfAWaitingReviewNamed(*Panel, Folder, Kept);
	ASSERT_FALSE(HasFatalFailure());
	ExpectKeptAsideAndClear(Folder, *Kept);
	FSorvanixModule Restarted;
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	Restarted.RejectChanges();
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
	EXPECT_FALSE(BaselineFilesIn(Folder).Contains(Kept));
}

namespace
{
	/** The files of long change lists in the state's folder. */
	TArray<FString> ChangesFilesIn(const FString& Folder)
	{
		TArray<FString> Names;
		IFileManager::Get().FindFiles(Names, *Folder, nullptr);
		Names.RemoveAll([](const FString& Name) { return !Name.StartsWith(TEXT("diff_state.changes-"), ESearchCase::CaseSensitive) || !Name.EndsWith(TEXT(".json"), ESearchCase::CaseSensitive); });
		return Names;
	}
}

// A review's long change lists (here one default of 64,000 characters) are a file of their own named
// by what they hold: the state names it, and a reject's step names it twice (the record before the
// decision holds the same lists) without writing it again. A restart reads it, and a reapply makes
// the change again.
TEST_F(FReviewTest, ALongReviewsChangesAreAFileTheRecordAndADecisionsStepName)
{
	const FString StatePath = FSorvanixModule::GetDiffStatePath();
	const FString Folder = FPaths::GetPath(StatePath);
	const FString Long = FString::ChrN(64 * 1000, TEXT('w'));
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Edit(FString::Printf(TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"%s\"}"), *Long)).Status, 200);
	Module.ComputeSessionDiff();
	const TArray<FString> Pending = ChangesFilesIn(Folder);
	ASSERT_EQ(Pending.Num(), 1);
	EXPECT_TEXT_EQ(RecordInStateFile(StatePath)->GetStringField(TEXT("changes_file")), Pending[0]);
	EXPECT_LT(IFileManager::Get().FileSize(*StatePath), 16 * 1024) << "the state names the long lists, it does not hold them";
	const FDateTime Written = IFileManager::Get().GetTimeStamp(*(Folder / Pending[0]));

	FString StepState;
	FSorvanixModule::ReviewStopHook = [&StepState, &StatePath](const TCHAR* Step)
	{
		if (FCString::Strcmp(Step, TEXT("state before save")) == 0)
		{
			FFileHelper::LoadFileToString(StepState, *StatePath);
		}
		return false;
	};
	Module.RejectChanges();
	FSorvanixModule::ReviewStopHook = nullptr;
	EXPECT_TEXT_EQ(Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("InString"))->DefaultValue, TEXT("The door opened again"));
	TArray<FString> Named;
	StepState.ParseIntoArray(Named, *Pending[0], false);
	EXPECT_EQ(Named.Num() - 1, 2) << "the rejected record and the record before it name the same file";
	EXPECT_TRUE(StepState.Contains(TEXT("\"before\"")));
	EXPECT_TEXT_EQ(FString::Join(ChangesFilesIn(Folder), TEXT(", ")), Pending[0]);
	EXPECT_EQ(IFileManager::Get().GetTimeStamp(*(Folder / Pending[0])), Written) << "written once";

	FSorvanixModule Restarted;
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	ASSERT_TRUE(Restarted.CanReapplyChanges());
	Restarted.ReapplyChanges();
	EXPECT_TEXT_EQ(Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("InString"))->DefaultValue, Long);
	Restarted.AcceptChanges();
	EXPECT_EQ(ChangesFilesIn(Folder).Num(), 0) << "a settled review leaves no file of its changes";
}

// Every change list a decision keeps comes back from a long record's file as it was last saved: a
// change to any of them is a file of its own, never the file of the lists before it.
TEST_F(FReviewTest, EachChangeListOfALongRecordComesBackAsLastSaved)
{
	FDiffSession& Record = Module.DiffSessions.Add(SessionId);
	Record.Blueprint = TEXT("/Game/Nowhere/BP_Gone.BP_Gone");
	Record.Graph = TEXT("EventGraph");
	Record.bCanReapply = true;
	Record.AddedNodesT3D = FString::ChrN(20 * 1000, TEXT('a'));
	Record.PinModifications = {{TEXT("Node"), TEXT("Pin"), TEXT("old"), TEXT("new")}};
	Record.PropertyModifications = {{TEXT("Node"), TEXT("Title"), TEXT("Key"), TEXT("old"), TEXT("new")}};
	FLinkModification& Link = Record.LinkModifications.AddDefaulted_GetRef();
	Link.FromNode = TEXT("From");
	Link.FromPin = TEXT("then");
	Link.ToNode = TEXT("To");
	Link.ToPin = TEXT("execute");
	Link.bAdded = true;
	Record.DeletedNodeNames = {TEXT("Gone")};
	Record.DeletedNodeGuids = {FGuid::NewGuid()};
	Record.DeletedNodeIndices = {3};
	Record.DeletedNodesT3D = TEXT("Begin Object Name=\"Gone\"\nEnd Object\n");
	Record.CarriedValues = {{TEXT("Gone"), TEXT("Pin"), TEXT("old"), TEXT("new")}};
	FNodeSnapshot& Snapshot = Record.AddedNodeSnapshots.AddDefaulted_GetRef();
	Snapshot.NodeName = TEXT("Added");
	Snapshot.NodeGuid = FGuid::NewGuid();
	Snapshot.Pins = {{TEXT("Pin"), TEXT("value"), TEXT(""), TEXT("")}};
	Record.AddedNodeLinks = {{TEXT("Added"), TEXT("then"), TEXT("To"), TEXT("execute"), Snapshot.NodeGuid, FGuid::NewGuid()}};
	Record.MemberChanges = {{TEXT("variable Health"), TEXT("before"), TEXT("after"), 1, 2}};
	ASSERT_TRUE(Module.SaveDiffStates());
	ASSERT_TRUE(RecordInStateFile(FSorvanixModule::GetDiffStatePath())->HasField(TEXT("changes_file")));

	const struct
	{
		const char* Name;
		TFunction<void(FDiffSession&)> Change;
		TFunction<FString(const FDiffSession&)> Read;
	} Cases[] = {
		{"the added nodes' text", [](FDiffSession& R) { R.AddedNodesT3D += TEXT("b"); }, [](const FDiffSession& R) { return R.AddedNodesT3D; }},
		{"a pin change's value", [](FDiffSession& R) { R.PinModifications[0].New = TEXT("newer"); }, [](const FDiffSession& R) { return R.PinModifications[0].New; }},
		{"a pin change's form", [](FDiffSession& R) { R.PinModifications[0].Form = EPinDefaultForm::Text; }, [](const FDiffSession& R) { return FString::FromInt(int32(R.PinModifications[0].Form)); }},
		{"a property change", [](FDiffSession& R) { R.PropertyModifications[0].Old = TEXT("older"); }, [](const FDiffSession& R) { return R.PropertyModifications[0].Old; }},
		{"a link change", [](FDiffSession& R) { R.LinkModifications[0].bAdded = false; }, [](const FDiffSession& R) { return FString::FromInt(R.LinkModifications[0].bAdded); }},
		{"the deleted nodes' text", [](FDiffSession& R) { R.DeletedNodesT3D += TEXT("\n"); }, [](const FDiffSession& R) { return R.DeletedNodesT3D; }},
		{"a carried value", [](FDiffSession& R) { R.CarriedValues[0].Old = TEXT("older"); }, [](const FDiffSession& R) { return R.CarriedValues[0].Old; }},
		{"an added node's default", [](FDiffSession& R) { R.AddedNodeSnapshots[0].Pins[0].DefaultText = TEXT("text"); }, [](const FDiffSession& R) { return R.AddedNodeSnapshots[0].Pins[0].DefaultText; }},
		{"an added node's link", [](FDiffSession& R) { R.AddedNodeLinks[0].ToPin = TEXT("other"); }, [](const FDiffSession& R) { return R.AddedNodeLinks[0].ToPin; }},
		{"a member change's place", [](FDiffSession& R) { R.MemberChanges[0].AfterIndex = 5; }, [](const FDiffSession& R) { return FString::FromInt(R.MemberChanges[0].AfterIndex); }},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Case.Change((*Module.FindReview(SessionId)));
		ASSERT_TRUE(Module.SaveDiffStates());
		FSorvanixModule Restarted;
		Restarted.LoadDiffStates();
		const FDiffSession* Loaded = Restarted.FindReview(SessionId);
		ASSERT_NE(Loaded, nullptr);
		EXPECT_TEXT_EQ(Case.Read(*Loaded), Case.Read((*Module.FindReview(SessionId))));
		EXPECT_EQ(ChangesFilesIn(FPaths::GetPath(FSorvanixModule::GetDiffStatePath())).Num(), 1) << "the file of the lists before goes";
	}
}

// A long review whose file of changes cannot be read whole is named in the log and to every page, a
// damaged file kept aside; the other conversations' reviews load.
TEST_F(FReviewTest, AReviewWhoseChangesCannotBeReadIsNamedAndTheOthersLoad)
{
	const FString OtherSession = TEXT("0badc0de-1234-4abc-8def-0000000000f2");
	const FString StatePath = FSorvanixModule::GetDiffStatePath();
	const FString Folder = FPaths::GetPath(StatePath);
	UBlueprint* Other = CopyDoor();
	Module.ArmDiffSessionForRun(OtherSession, Other->GetPathName());
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Print String\"}"), *Other->GetPathName())).Status, 200);
	Module.ComputeSessionDiff();
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Edit(FString::Printf(TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"%s\"}"), *FString::ChrN(64 * 1000, TEXT('w')))).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_EQ(ChangesFilesIn(Folder).Num(), 1);
	const FString ChangesName = ChangesFilesIn(Folder)[0];
	const FString ChangesPath = Folder / ChangesName;
	FString State;
	FString Changes;
	ASSERT_TRUE(FFileHelper::LoadFileToString(State, *StatePath));
	ASSERT_TRUE(FFileHelper::LoadFileToString(Changes, *ChangesPath));
	const struct
	{
		const char* Name;
		TFunction<void()> Change;
		const TCHAR* KeptAside;
	} Cases[] = {
		{"cut in half", [&]() { FFileHelper::SaveStringToFile(Changes.Left(Changes.Len() / 2), *ChangesPath); }, *ChangesName},
		{"holding other changes than its name says", [&]() { FFileHelper::SaveStringToFile(Changes.Replace(TEXT("wwww"), TEXT("wxww")), *ChangesPath); }, *ChangesName},
		{"gone", [&]() { IFileManager::Get().Delete(*ChangesPath); }, nullptr},
		{"the state names a file elsewhere", [&]() { FFileHelper::SaveStringToFile(State.Replace(*ChangesName, TEXT("../Content/x.json")), *StatePath); }, nullptr},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(State, *StatePath));
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Changes, *ChangesPath));
		Case.Change();
		FSorvanixModule Restarted;
		EXPECT_EQ(WarningsWhileRestarting(Restarted, *Panel), 1);
		EXPECT_FALSE(Restarted.DiffSessions.Contains(SessionId));
		Restarted.SetCurrentSessionId(OtherSession);
		EXPECT_TRUE(Restarted.HasPendingDiff()) << "the other conversation's review";
		EXPECT_TEXT_CONTAINS(Restarted.GetWriteProblemsJson(), TEXT("the review of conversation ") + SessionId);
		EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onWriteProblem && window.onWriteProblem('review_state_unreadable'"));
		ExpectKeptAsideAndClear(Folder, Case.KeptAside);
	}
}

// What the review keeps to undo its rejects and reapplies goes with the record: a run that replaces
// the record, or an accept, leaves none of the earlier steps, however many runs came before.
TEST_F(FReviewTest, TheReviewsUndoStepsGoWhenTheirRecordIsSettled)
{
	for (int32 Run = 0; Run < 3; ++Run)
	{
		SCOPED_TRACE(Run);
		Module.ArmDiffSessionForRun(SessionId, Path);
		ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
		Module.ComputeSessionDiff();
		Module.RejectChanges();
		Module.ReapplyChanges();
		ASSERT_TRUE(Module.HasPendingDiff());
		EXPECT_EQ(Module.NumReviewUndoSteps(), 2) << "this run's reject and reapply";
	}
	Module.AcceptChanges();
	EXPECT_EQ(Module.NumReviewUndoSteps(), 0);
}

TEST_F(FReviewTest, ReapplyThatFailsValidationLeavesRecordAndFileAsTheyWere)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	Insert(TEXT("Print String"));
	Module.ComputeSessionDiff();
	Module.RejectChanges();
	FDiffSession& Session = (*Module.FindReview(SessionId));
	Session.AddedNodesT3D.ReplaceInline(TEXT("PinId="), TEXT("PinId=XYZ"), ESearchCase::CaseSensitive);
	Module.SaveDiffStates();
	FString Before;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Before, *FSorvanixModule::GetDiffStatePath()));
	const int32 Nodes = Graph->Nodes.Num();

	Module.ReapplyChanges();
	EXPECT_TRUE(Module.CanReapplyChanges()) << "the record keeps its rejected changes";
	EXPECT_EQ(Graph->Nodes.Num(), Nodes);
	FString After;
	ASSERT_TRUE(FFileHelper::LoadFileToString(After, *FSorvanixModule::GetDiffStatePath()));
	EXPECT_TEXT_EQ(After, Before);
}

TEST_F(FReviewTest, ReapplyNeverImportsANodeThatIsBackAlready)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString Added = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
	const FGuid AddedGuid = Node(Added)->NodeGuid;
	Module.ComputeSessionDiff();
	Module.RejectChanges();
	TSet<UEdGraphNode*> Back;
	FEdGraphUtilities::ImportNodesFromText(Graph, Record().AddedNodesT3D, Back);
	ASSERT_EQ(Back.Num(), 1);
	ASSERT_EQ((*Back.CreateConstIterator())->NodeGuid, AddedGuid) << "the node came back with its own GUID";
	const int32 Nodes = Graph->Nodes.Num();

	Module.ReapplyChanges();
	EXPECT_EQ(Graph->Nodes.Num(), Nodes);
}

TEST_F(FReviewTest, WhatCannotBeDoneIsReportedAsAWarning)
{
	FCaptureOutputDevice Log;
	GLog->AddOutputDevice(&Log);
	Module.ArmDiffSessionForRun(SessionId, Path);
	Insert(TEXT("Print String"));
	Module.ComputeSessionDiff();
	// A Blueprint path reaches the page as script text only through the escaper.
	(*Module.FindReview(SessionId)).Blueprint = TEXT("/Game/Nowhere/BP_'Gone</script>");
	Module.RejectChanges();
	const FString Added = (*Module.FindReview(SessionId)).AddedNodeNames[0];
	// The change that could not be reverted is named, and why.
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', false, 1, '/Game/Nowhere/BP_\\'Gone\\x3C/script>', [], ")
		TEXT("{\"not_reverted\":[\"the node %s the run added (/Game/Nowhere/BP_'Gone</script>/EventGraph is gone)\"]})"), *Added));
	EXPECT_FALSE(Module.HasPendingDiff());

	// A file where the data folder should be: the state file cannot be written.
	const FString Blocked = Project.Path / TEXT("Blocked");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("x"), *(Blocked / TEXT("Saved"))));
	FPaths::SetProjectDir(Blocked / TEXT(""));
	Module.SaveDiffStates();
	GLog->Flush();
	GLog->RemoveOutputDevice(&Log);
	EXPECT_EQ(SorvanTestLog::CountLines(Log, TEXT("LogSorvanix"), ELogVerbosity::Warning), 2);
}

// A pin the user set after the run keeps the user's value through a reject; the reject puts back
// everything else and tells the page which value it left and why.
TEST_F(FReviewTest, RejectLeavesAValueTheUserSetAfterTheRunAndSaysSo)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString Before = Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("InString"))->DefaultValue;
	const FString SetString = TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"%s\"}");
	ASSERT_EQ(Edit(FString::Printf(*SetString, TEXT("RunValue"))).Status, 200);
	ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	const int32 NodesAfterRun = Graph->Nodes.Num();
	// The user, after the run.
	ASSERT_EQ(Edit(FString::Printf(*SetString, TEXT("UserValue"))).Status, 200);

	Module.RejectChanges();
	EXPECT_TEXT_EQ(Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("InString"))->DefaultValue, TEXT("UserValue"));
	EXPECT_EQ(Graph->Nodes.Num(), NodesAfterRun - 1) << "the rest of the run is rejected";
	const FString Conflict = FString::Printf(TEXT("K2Node_CallFunction_0.InString kept 'UserValue', set after the run (the run set 'RunValue'; before it, '%s')"), *Before);
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true, 0, '%s', ['%s'])"), *Path,
		*Conflict.Replace(TEXT("'"), TEXT("\\'"))));

	// After a restart the record still knows the run's value, and the state file agrees with the saved Blueprint.
	FSorvanixModule Restarted;
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	EXPECT_TRUE(Restarted.CanReapplyChanges());
	EXPECT_FALSE((*Restarted.FindReview(SessionId)).StepBefore.IsValid());
}

namespace
{
	FString SetDefault(const FString& Node, const TCHAR* Pin, const FString& Value)
	{
		return FString::Printf(TEXT("{\"action\":\"set_pin_default\",\"node\":\"%s\",\"pin\":\"%s\",\"value\":\"%s\"}"), *Node, Pin, *Value);
	}

	/** A second conversation's id, for reviews of one graph by two runs. */
	const FString LaterSessionId = TEXT("0badc0de-1234-4abc-8def-000000000002");
}

// A graph with no node (a new Actor Blueprint's event graph) is a baseline like any other: the run's
// nodes are reviewed and rejected.
TEST_F(FReviewTest, ARunOnAnEmptyGraphIsReviewed)
{
	while (Graph->Nodes.Num() > 0)
	{
		Graph->RemoveNode(Graph->Nodes.Last());
	}
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
	ASSERT_EQ(Insert(TEXT("Delay")).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(2, false, '%s')"), *Path));

	Module.RejectChanges();
	EXPECT_EQ(Graph->Nodes.Num(), 0);
	Module.ReapplyChanges();
	EXPECT_EQ(Graph->Nodes.Num(), 2);
}

// Reapply mirrors reject: a value the user set after the reject stays as set, also across a restart,
// and the page is told which.
TEST_F(FReviewTest, ReapplyLeavesAValueTheUserSetAfterTheRejectAndSaysSo)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString Before = Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("InString"))->DefaultValue;
	ASSERT_EQ(Edit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("RunValue"))).Status, 200);
	const FString Added = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
	Module.ComputeSessionDiff();
	Module.RejectChanges();
	// The user, after the reject.
	ASSERT_EQ(Edit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("UserValue"))).Status, 200);

	FSorvanixModule Restarted;
	Restarted.PanelBrowsers.Add(Panel.Get());
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	Restarted.ReapplyChanges();
	EXPECT_TEXT_EQ(Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("InString"))->DefaultValue, TEXT("UserValue"));
	EXPECT_NE(Node(Added), nullptr) << "the rest of the run comes back";
	const FString Kept = FString::Printf(TEXT("K2Node_CallFunction_0.InString kept \\'UserValue\\', set after the run (the run set \\'RunValue\\'; before it, \\'%s\\')"), *Before);
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(1, false, '%s', ['%s'])"), *Path, *Kept));
	Restarted.RejectChanges();
	EXPECT_TEXT_EQ(Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("InString"))->DefaultValue, TEXT("UserValue")) << "the value was never the run's again";
	EXPECT_EQ(Node(Added), nullptr);
}

// The baseline is in the state file before the run's first edit: after a crash at any point of the
// run the next start reviews what the run saved, and reject gives back the graph from before the run.
TEST_F(FReviewTest, ARunTheEditorDidNotSeeEndIsReviewedAtTheNextStart)
{
	const FString AtArming = ExportWithoutPlacement(Graph);
	Module.ArmDiffSessionForRun(SessionId, Path);
	{
		FCaptureOutputDevice Log;
		GLog->AddOutputDevice(&Log);
		FSorvanixModule AtStart;
		AtStart.LoadDiffStates();
		GLog->Flush();
		GLog->RemoveOutputDevice(&Log);
		// A crash before the first edit finds the run's journal (a start without it says the run cannot
		// be reviewed) and nothing to review: the record is settled and holds nothing of the graph.
		EXPECT_EQ(SorvanTestLog::CountLines(Log, TEXT("LogSorvanix"), ELogVerbosity::Warning), 0);
		const FDiffSession& Found = (*AtStart.FindReview(SessionId));
		EXPECT_FALSE(Found.bHasPendingDiff);
		EXPECT_FALSE(Found.bRunOpen);
		EXPECT_FALSE(Found.bHasBaseline);
	}

	ASSERT_EQ(Edit(TEXT("{\"action\":\"delete_node\",\"node\":\"K2Node_CallDelegate_0\"}")).Status, 200);
	const FString First = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
	const FString Second = Insert(TEXT("Delay")).DataText(TEXT("node_name"));
	ASSERT_EQ(Edit(Connect(TEXT("K2Node_Event_5"), TEXT("then"), TEXT("K2Node_CallFunction_0"), TEXT("execute")) + TEXT(",")
		+ Connect(TEXT("K2Node_CallFunction_0"), TEXT("then"), First, TEXT("execute")) + TEXT(",") + Connect(First, TEXT("then"), Second, TEXT("execute")) + TEXT(",")
		+ SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("Crashed"))).Status, 200);

	// The editor stops here: the next start knows the run only from the state file.
	FSorvanixModule Restarted;
	Restarted.PanelBrowsers.Add(Panel.Get());
	Restarted.LoadDiffStates();
	const FDiffSession& Loaded = (*Restarted.FindReview(SessionId));
	EXPECT_TRUE(Loaded.bHasPendingDiff);
	EXPECT_FALSE(Loaded.bRunOpen);
	EXPECT_EQ(Loaded.AddedNodeGuids.Num(), 2);
	EXPECT_EQ(Loaded.DeletedNodeNames.Num(), 1);
	Restarted.SetCurrentSessionId(SessionId);
	Restarted.PushDiffStateToPanel(Panel.Get());
	EXPECT_TRUE(LastScript().StartsWith(TEXT("window.onDiffReady && window.onDiffReady("), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*LastScript());
	Restarted.RejectChanges();
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
}

// Two conversations' runs on one graph: rejecting them in either order ends where the first began,
// and the user's own later value stays and is named.
TEST_F(FReviewTest, RejectingTwoRunsOfOneGraphInAnyOrderEndsWhereTheFirstBegan)
{
	const FString AtArming = ExportWithoutPlacement(Graph);
	const FString Print = TEXT("K2Node_CallFunction_0");
	const FString Hello = Node(Print)->FindPin(TEXT("InString"))->DefaultValue;
	for (const bool bRunOrder : {true, false})
	{
		SCOPED_TRACE(bRunOrder ? "first run rejected first" : "second run rejected first");
		Module.ArmDiffSessionForRun(SessionId, Path);
		ASSERT_EQ(Edit(SetDefault(Print, TEXT("InString"), TEXT("R1"))).Status, 200);
		ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
		Module.ComputeSessionDiff();
		Module.ArmDiffSessionForRun(LaterSessionId, Path);
		ASSERT_EQ(Edit(SetDefault(Print, TEXT("InString"), TEXT("R2")) + TEXT(",") + SetDefault(Print, TEXT("Duration"), TEXT("7.5"))).Status, 200);
		ASSERT_EQ(Insert(TEXT("Delay")).Status, 200);
		Module.ComputeSessionDiff();
		// The user, after both runs.
		ASSERT_EQ(Edit(SetDefault(Print, TEXT("Duration"), TEXT("9.0"))).Status, 200);
		Panel->PendingScripts.Reset();

		for (const FString& Id : bRunOrder ? TArray<FString>{SessionId, LaterSessionId} : TArray<FString>{LaterSessionId, SessionId})
		{
			// The page shows the conversation whose review it rejects.
			Panel->ViewedSessionId = Id;
			Module.SetCurrentSessionId(Id);
			ASSERT_TRUE(Module.HasPendingDiff());
			Module.RejectChanges();
		}
		Panel->ViewedSessionId = SessionId;
		EXPECT_TEXT_EQ(Node(Print)->FindPin(TEXT("InString"))->DefaultValue, Hello);
		EXPECT_TEXT_EQ(Node(Print)->FindPin(TEXT("Duration"))->DefaultValue, TEXT("9.0"));
		// The reject that finds the user's value names it, whichever comes first.
		const FString Told = FString::Join(ReviewScriptsOf(*Panel), TEXT("\n"));
		EXPECT_TEXT_CONTAINS(Told, TEXT("K2Node_CallFunction_0.Duration kept \\'9.0\\', set after the run"));
		Panel->PendingScripts.Reset();
		ASSERT_EQ(Edit(SetDefault(Print, TEXT("Duration"), Module.FindReview(LaterSessionId)->PinModifications.Last().Old)).Status, 200);
		EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
		Module.DiffSessions.Reset();
	}
}

// A chat run's further @-referenced Blueprints, and one it touches that its message does not name,
// are compared and rejected as the primary is, and what the run changed that the review does not
// cover is named before and after the decision.
TEST_F(FReviewTest, EveryReviewedBlueprintIsRejectedAndWhatTheReviewLeavesIsNamed)
{
	UBlueprint* Other = CopyDoor();
	ASSERT_NE(Other, nullptr);
	const FString OtherPath = Other->GetPathName();
	UBlueprint* Unnamed = CopyDoor();
	const FString UnnamedAtArming = ExportWithoutPlacement(Unnamed->UbergraphPages[0]);
	UEdGraph* OtherGraph = Other->UbergraphPages[0];
	const FString OtherAtArming = ExportWithoutPlacement(OtherGraph);
	const FString AtArming = ExportWithoutPlacement(Graph);
	UEdGraph* Construction = Blueprint->FunctionGraphs[0];
	const FString ConstructionAtArming = ExportWithoutPlacement(Construction);
	Module.DiffSessions.Add(SessionId, FDiffSession());
	Module.TakeSessionBaseline(SessionId, Path, TEXT("EventGraph"));
	Module.TakeSessionBaseline(SessionId, OtherPath, TEXT("EventGraph"));
	Module.BeginRunReview(SessionId);
	Module.SetCurrentSessionId(SessionId);

	ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Delay\"}"), *OtherPath)).Status, 200);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleInsertNode,
		FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Print String\", \"graph\": \"UserConstructionScript\"}"), *Path)).Status, 200);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"operations\": [%s]}"),
		*Unnamed->GetPathName(), *SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("elsewhere")))).Status, 200);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleCreateAsset, TEXT("{\"asset_type\": \"Material\", \"name\": \"M_ReviewRun\", \"path\": \"/Game/Review\"}")).Status, 200);
	Module.ComputeSessionDiff();

	// Every graph of a reviewed Blueprint is reviewed, and so is the Blueprint the run touched unnamed: only the material is named.
	const FString Details = FString::Printf(TEXT("{\"blueprints\":[\"%s\",\"%s\",\"%s\"],\"uncovered\":[\"material /Game/Review/M_ReviewRun\"]}"),
		*Path, *OtherPath, *Unnamed->GetPathName());
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(4, false, '%s', [], %s)"), *Path, *Details));

	Module.RejectChanges();
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Construction), ConstructionAtArming);
	EXPECT_TEXT_EQ(ExportWithoutPlacement(OtherGraph), OtherAtArming) << "the further Blueprint is restored too";
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Unnamed->UbergraphPages[0]), UnnamedAtArming) << "and the one the run touched unnamed";
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true, 0, '%s', [], %s)"), *Path, *Details));

	// After a restart the rejected review still covers both, and a reapply brings both back.
	FSorvanixModule Restarted;
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	Restarted.ReapplyChanges();
	EXPECT_EQ((*Restarted.FindReview(SessionId)).AdditionalBlueprints.FindChecked(OtherPath).AddedNodeGuids.Num(), 1);
	EXPECT_TRUE(Restarted.HasPendingDiff());
}

// The user's later work on the run's nodes goes with them on a reject, and is named: a value they
// set on a run's node and a link from it to a node of their own.
TEST_F(FReviewTest, RejectNamesTheUsersWorkThatWentWithTheRunsNodes)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString RunNode = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
	ASSERT_EQ(Edit(Connect(TEXT("K2Node_CallFunction_0"), TEXT("then"), RunNode, TEXT("execute"))).Status, 200);
	Module.ComputeSessionDiff();
	// The user, after the run.
	const FString UsersNode = Insert(TEXT("Delay")).DataText(TEXT("node_name"));
	ASSERT_EQ(Edit(SetDefault(RunNode, TEXT("InString"), TEXT("Mine")) + TEXT(",") + Connect(RunNode, TEXT("then"), UsersNode, TEXT("execute"))).Status, 200);

	Module.RejectChanges();
	EXPECT_EQ(Node(RunNode), nullptr);
	EXPECT_NE(Node(UsersNode), nullptr) << "the user's node stays";
	EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("\"went_with\":[\"the value 'Mine' of %s.InString (the run left 'Hello')\",\"the link %s.then -> %s.execute\"]"),
		*RunNode, *RunNode, *UsersNode));
}

// A run still under way on a graph whose earlier review the user rejects meanwhile: what the reject
// put back (a value, a deleted node, a link) is not taken for that run's change, and rejecting it
// too ends where the first run began.
TEST_F(FReviewTest, ARejectDuringALaterRunOfTheGraphIsNotTakenForThatRunsChange)
{
	const FString AtArming = ExportWithoutPlacement(Graph);
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Edit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("R1")) + TEXT(",{\"action\":\"delete_node\",\"node\":\"K2Node_CallDelegate_0\"},")
		+ Connect(TEXT("K2Node_Event_5"), TEXT("then"), TEXT("K2Node_CallFunction_0"), TEXT("execute"))).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());

	Module.ArmDiffSessionForRun(LaterSessionId, Path);
	Module.SetCurrentSessionId(SessionId);
	Module.RejectChanges();
	Module.SetCurrentSessionId(LaterSessionId);
	ASSERT_EQ(Insert(TEXT("Delay")).Status, 200);
	Module.ComputeSessionDiff();
	const FDiffSession& Later = *Module.FindReview(LaterSessionId);
	EXPECT_EQ(Later.AddedNodeGuids.Num(), 1);
	EXPECT_EQ(Later.ModifiedNodeGuids.Num(), 0);
	EXPECT_EQ(Later.DeletedNodeNames.Num(), 0);
	Module.RejectChanges();
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
}

// Two pages, each showing its own conversation with a review pending on its own Blueprint: each is
// told its own review only, decides only its own (whatever conversation is current), and is told why
// when it asks for another's; a page whose neighbour opened a new chat still decides its own.
TEST_F(FReviewTest, EachPageDecidesOnlyItsOwnConversationsReview)
{
	UBlueprint* Door = CopyDoor();
	const FString DoorPath = Door->GetPathName();
	const TSharedPtr<SSorvanixPanel> OtherPanel = MakeShared<SSorvanixPanel>();
	OtherPanel->ViewedSessionId = LaterSessionId;
	Module.PanelBrowsers.Add(OtherPanel.Get());
	const FString AtArming = ExportWithoutPlacement(Graph);
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
	Module.ComputeSessionDiff();
	Module.ArmDiffSessionForRun(LaterSessionId, DoorPath);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Delay\"}"), *DoorPath)).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_EQ(Panel->PendingScripts.Num(), 1);
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(1, false, '%s')"), *Path));
	ASSERT_EQ(OtherPanel->PendingScripts.Num(), 1);
	EXPECT_TEXT_EQ(LastReviewScript(*OtherPanel), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(1, false, '%s')"), *DoorPath));

	const FString NotShown = TEXT("This page does not show that conversation: decide on its changes from the page that does.");
	EXPECT_TEXT_EQ(Module.DecideReviewFor(LaterSessionId, ESorvanixReviewDecision::Reject, Panel.Get()), NotShown);
	EXPECT_TEXT_EQ(Module.PushDiffStateFor(LaterSessionId, Panel.Get()), NotShown);
	EXPECT_EQ(Panel->PendingScripts.Num(), 1);
	EXPECT_TRUE((*Module.FindReview(LaterSessionId)).bHasPendingDiff);

	// The other page's conversation is the current one; this page's reject is its own.
	EXPECT_TEXT_EQ(Module.DecideReviewFor(SessionId, ESorvanixReviewDecision::Reject, Panel.Get()), TEXT(""));
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
	EXPECT_TRUE(Record().bCanReapply);
	EXPECT_TRUE((*Module.FindReview(LaterSessionId)).bHasPendingDiff);
	EXPECT_TEXT_EQ(Module.CurrentSessionId, LaterSessionId);
	EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true"));
	EXPECT_EQ(OtherPanel->PendingScripts.Num(), 1) << "the other page is not told of this page's review";

	// The other page opens a new chat: this page's decisions still act on its own review.
	OtherPanel->ViewedSessionId.Reset();
	Module.SetCurrentSessionId(FString());
	EXPECT_TEXT_EQ(Module.DecideReviewFor(SessionId, ESorvanixReviewDecision::Reject, Panel.Get()), TEXT("This conversation has no changes to review."));
	EXPECT_TEXT_EQ(Module.DecideReviewFor(SessionId, ESorvanixReviewDecision::Reapply, Panel.Get()), TEXT(""));
	EXPECT_TRUE(Record().bHasPendingDiff);
	EXPECT_TEXT_EQ(Module.PushDiffStateFor(SessionId, Panel.Get()), TEXT(""));
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(1, false, '%s')"), *Path));
	EXPECT_TEXT_EQ(Module.DecideReviewFor(SessionId, ESorvanixReviewDecision::Accept, Panel.Get()), TEXT(""));
	EXPECT_TEXT_EQ(LastScript(), TEXT("window.onDiffResolved && window.onDiffResolved('accepted')"));
	EXPECT_TRUE((*Module.FindReview(LaterSessionId)).bHasPendingDiff);
	EXPECT_EQ(OtherPanel->PendingScripts.Num(), 1);
	EXPECT_TEXT_EQ(Module.CurrentSessionId, TEXT(""));
}

// The user replaced a link the run made with one of their own: the reject puts back the link from
// before the run as the graph's rules allow (an exec output drives one node), and names the user's
// link it took down instead of leaving the output driving two nodes.
TEST_F(FReviewTest, RejectMakesItsLinksThroughTheSchemaAndNamesTheUsersLinkItReplaced)
{
	const UEdGraphPin* Then = Node(TEXT("K2Node_Event_5"))->FindPin(TEXT("then"));
	ASSERT_EQ(Then->LinkedTo.Num(), 1);
	const FString Before = Then->LinkedTo[0]->GetOwningNode()->GetName();
	const FString BeforePin = Then->LinkedTo[0]->PinName.ToString();
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Edit(Connect(TEXT("K2Node_Event_5"), TEXT("then"), TEXT("K2Node_CallFunction_0"), TEXT("execute"))).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());

	// The user, after the run.
	const FString UsersNode = Insert(TEXT("Delay")).DataText(TEXT("node_name"));
	ASSERT_EQ(Edit(Connect(TEXT("K2Node_Event_5"), TEXT("then"), UsersNode, TEXT("execute"))).Status, 200);
	ASSERT_EQ(Then->LinkedTo.Num(), 1);

	Module.RejectChanges();
	ASSERT_EQ(Then->LinkedTo.Num(), 1) << "an exec output drives one node";
	EXPECT_TEXT_EQ(Then->LinkedTo[0]->GetOwningNode()->GetName(), Before);
	EXPECT_TRUE(Node(UsersNode)->FindPin(TEXT("execute"))->LinkedTo.IsEmpty());
	EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("\"relinked\":[\"the link K2Node_Event_5.then -> %s.execute, replaced by K2Node_Event_5.then -> %s.%s (a pin that takes one link only)\"]"),
		*UsersNode, *Before, *BeforePin));

	// What was saved is what the graph holds: one link from the output, after a restart too.
	FSorvanixModule Restarted;
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	ASSERT_TRUE(Restarted.CanReapplyChanges());
	Restarted.ReapplyChanges();
	ASSERT_EQ(Then->LinkedTo.Num(), 1) << "reapply keeps the rule too";
	EXPECT_TEXT_EQ(Then->LinkedTo[0]->GetOwningNode()->GetName(), TEXT("K2Node_CallFunction_0"));
}

// A run that renamed or deleted its reviewed Blueprint: the notice names the asset (not its graphs,
// which the run never touched), and nothing is there to decide or restore.
TEST_F(FReviewTest, ANoticeNamesTheBlueprintARunRenamedOrDeletedAndNotItsGraphs)
{
	const struct
	{
		const char* Name;
		const TCHAR* Operation;
		/** What the notice names, {0} standing for the Blueprint's package. */
		const TCHAR* Named;
	} Cases[] = {
		{"renamed", TEXT("\"action\":\"rename\",\"new_name\":\"{1}_Renamed\""), TEXT("Blueprint {0}, renamed or moved to {0}_Renamed")},
		{"deleted", TEXT("\"action\":\"delete\""), TEXT("Blueprint {0} (deleted)")},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Blueprint = CopyDoor();
		Path = Blueprint->GetPathName();
		const FString Package = Blueprint->GetPackage()->GetName();
		const FString Named = FString(Case.Named).Replace(TEXT("{0}"), *Package, ESearchCase::CaseSensitive);
		Module.ArmDiffSessionForRun(SessionId, Path);
		const FString Body = FString::Printf(TEXT("{\"asset_path\":\"%s\",%s}"), *Package, *FString(Case.Operation).Replace(TEXT("{1}"), *Blueprint->GetName(), ESearchCase::CaseSensitive));
		ASSERT_EQ(RunCall(&FSorvanixModule::HandleManageAsset, Body).Status, 200) << TCHAR_TO_UTF8(*Body);
		Panel->PendingScripts.Reset();
		Module.ComputeSessionDiff();
		EXPECT_FALSE(Module.HasPendingDiff());
		EXPECT_TEXT_EQ(Record().Uncovered, TArray<FString>({Named}));
		EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('unchanged', false, 0, '%s', [], {\"uncovered\":[\"%s\"]})"), *Path, *Named));
	}
}

// A run that edited its Blueprint (the tools saved it at its path) and then renamed or moved it left
// the old path unsaved: its file still holds the run's node and value, and other assets load that
// file after a restart. Every decision saves the old path too, so it leads to the Blueprint as
// decided; an old path it cannot save is named.
TEST_F(FReviewTest, EveryDecisionSavesTheOldPathOfABlueprintTheRunRenamedOrMoved)
{
	const TCHAR* const Rename = TEXT("\"action\":\"rename\",\"new_name\":\"{1}_Renamed\"");
	const TCHAR* const Move = TEXT("\"action\":\"move\",\"new_path\":\"/Game/Review/Moved\"");
	const struct
	{
		const char* Name;
		const TCHAR* Operation;
		TArray<FString> Decisions;
		/** The run's node and value are what the Blueprint keeps. */
		bool bRunKept;
		/** The old path's file cannot be written: the decision names it as not saved. */
		bool bOldPathReadOnly;
	} Cases[] = {
		{"rename, reject", Rename, {TEXT("reject")}, false, false},
		{"move, reject", Move, {TEXT("reject")}, false, false},
		{"rename, accept", Rename, {TEXT("accept")}, true, false},
		{"move, reject, reapply", Move, {TEXT("reject"), TEXT("reapply")}, true, false},
		{"rename, reject, old path read-only", Rename, {TEXT("reject")}, false, true},
		{"move, accept, old path read-only", Move, {TEXT("accept")}, true, true},
	};
	const TCHAR* const RunsValue = TEXT("Set by the renaming run");
	const auto FileOf = [](const FString& Package)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *FPackageName::LongPackageNameToFilename(Package, FPackageName::GetAssetPackageExtension()));
		return Text;
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Blueprint = CopyDoor();
		Path = Blueprint->GetPathName();
		Graph = Blueprint->UbergraphPages[0];
		const FString OldPackage = Blueprint->GetPackage()->GetName();
		Module.ArmDiffSessionForRun(SessionId, Path);
		const FString Added = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
		ASSERT_NE(Node(Added), nullptr);
		const FString AddedGuid = TEXT("NodeGuid=") + Node(Added)->NodeGuid.ToString(EGuidFormats::Digits);
		ASSERT_EQ(Edit(FString::Printf(TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"%s\"}"), RunsValue)).Status, 200);
		const FString Body = FString::Printf(TEXT("{\"asset_path\":\"%s\",%s}"), *OldPackage, *FString(Case.Operation).Replace(TEXT("{1}"), *Blueprint->GetName(), ESearchCase::CaseSensitive));
		ASSERT_EQ(SorvanTestHandlers::Call(Module, &FSorvanixModule::HandleManageAsset, Body).Status, 200) << TCHAR_TO_UTF8(*Body);
		const FString NewPackage = Blueprint->GetPackage()->GetName();
		ASSERT_TEXT_NE(NewPackage, OldPackage);
		ASSERT_TEXT_CONTAINS(FileOf(OldPackage), AddedGuid) << "the old path's file holds the run's Blueprint until it is saved";
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());
		const FString OldFile = FPackageName::LongPackageNameToFilename(OldPackage, FPackageName::GetAssetPackageExtension());
		if (Case.bOldPathReadOnly)
		{
			ASSERT_EQ(::chmod(TCHAR_TO_UTF8(*OldFile), 0444), 0);
		}
		Panel->PendingScripts.Reset();

		for (const FString& Decision : Case.Decisions)
		{
			if (Decision == TEXT("accept")) { Module.AcceptChanges(); }
			else if (Decision == TEXT("reject")) { Module.RejectChanges(); }
			else { Module.ReapplyChanges(); }
		}
		::chmod(TCHAR_TO_UTF8(*OldFile), 0644);
		const FString OldText = FileOf(OldPackage);
		const FString NewText = FileOf(NewPackage);
		EXPECT_EQ(NewText.Contains(RunsValue, ESearchCase::CaseSensitive), Case.bRunKept);
		if (!Case.bRunKept)
		{
			EXPECT_FALSE(NewText.Contains(AddedGuid, ESearchCase::CaseSensitive));
		}
		if (Case.bOldPathReadOnly)
		{
			EXPECT_TRUE(FindPackage(nullptr, *OldPackage)->IsDirty()) << "the unsaved old path stays marked as changed";
			EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onReviewSaveFailed && window.onReviewSaveFailed('") + OldPackage + TEXT(" (the old path of ") + NewPackage
				+ TEXT(", which other assets still load): "));
			continue;
		}
		EXPECT_TEXT_CONTAINS(OldText, TEXT("ObjectRedirector")) << "the old path leads to the Blueprint";
		EXPECT_FALSE(OldText.Contains(AddedGuid, ESearchCase::CaseSensitive)) << "no copy of the run's Blueprint stays at the old path";
		EXPECT_FALSE(OldText.Contains(RunsValue, ESearchCase::CaseSensitive));
		EXPECT_FALSE(FindPackage(nullptr, *OldPackage)->IsDirty());
		EXPECT_FALSE(Blueprint->GetPackage()->IsDirty());
		EXPECT_FALSE(LastScript().Contains(TEXT("onReviewSaveFailed")));
	}
}

// History's Delete of a conversation whose review awaits a decision keeps it until the user says
// whether the changes stay; the delete then settles the review that way, says so, and the record goes
// with the conversation (no page could reach it). Rejected changes it could reapply are named as lost.
TEST_F(FReviewTest, DeletingAConversationSettlesItsReviewAsTheUserChoosesAndDropsTheRecord)
{
	const struct
	{
		const char* Name;
		TOptional<ESorvanixReviewDecision> Choice;
		/** Rejected before the delete: only something to reapply is left. */
		bool bRejectedFirst;
		bool bDeleted;
		/** The note, {0} standing for the Blueprint's name. */
		const TCHAR* Note;
		bool bNodeStays;
	} Cases[] = {
		{"no choice", {}, false, false, TEXT("Sorvan's changes in this conversation await your review: keep or undo them to delete it."), true},
		{"reapply is no choice", ESorvanixReviewDecision::Reapply, false, false, TEXT("Sorvan's changes in this conversation await your review: keep or undo them to delete it."), true},
		{"accept", ESorvanixReviewDecision::Accept, false, true, TEXT("Sorvan's changes under review were kept (1 node(s) in {0})."), true},
		{"reject", ESorvanixReviewDecision::Reject, false, true, TEXT("Sorvan's changes under review were undone (1 node(s) in {0})."), false},
		{"rejected before", {}, true, true, TEXT("Its rejected changes in {0} can no longer be reapplied."), false},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Blueprint = CopyDoor();
		Path = Blueprint->GetPathName();
		Graph = Blueprint->UbergraphPages[0];
		const FString Conversation = SorvanixSessionStorage::GetSessionPath(SessionId);
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Conversation), true);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"type\":\"user_message\",\"content\":\"add a node\"}\n"), *Conversation));
		Module.ArmDiffSessionForRun(SessionId, Path);
		const FString Added = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());
		if (Case.bRejectedFirst)
		{
			Module.RejectChanges();
			ASSERT_TRUE(Module.CanReapplyChanges());
		}
		Panel->PendingScripts.Reset();

		const FSorvanixModule::FConversationDeletion Deletion = Module.DeleteConversationFor(SessionId, Panel.Get(), Case.Choice);
		EXPECT_EQ(Deletion.bDeleted, Case.bDeleted);
		EXPECT_TEXT_EQ(Deletion.Note, FString(Case.Note).Replace(TEXT("{0}"), *Blueprint->GetName(), ESearchCase::CaseSensitive));
		EXPECT_EQ(FPaths::FileExists(Conversation), !Case.bDeleted);
		EXPECT_EQ(Node(Added) != nullptr, Case.bNodeStays);
		FString State;
		ASSERT_TRUE(FFileHelper::LoadFileToString(State, *FSorvanixModule::GetDiffStatePath()));
		EXPECT_EQ(Module.DiffSessions.Contains(SessionId), !Case.bDeleted);
		EXPECT_EQ(State.Contains(SessionId), !Case.bDeleted) << "the state file keeps a record only while its conversation exists";
		if (Case.bDeleted)
		{
			// The page that showed it puts its banner away.
			EXPECT_TEXT_EQ(LastScript(), TEXT("window.onDiffResolved && window.onDiffResolved('unchanged')"));
			const TSharedPtr<FJsonObject> Review = Module.DescribeReviewForDelete(SessionId);
			EXPECT_FALSE(Review.IsValid());
		}
		else
		{
			EXPECT_TRUE(Module.HasPendingDiff());
			const TSharedPtr<FJsonObject> Review = Module.DescribeReviewForDelete(SessionId);
			ASSERT_TRUE(Review.IsValid());
			EXPECT_TEXT_EQ(Review->GetStringField(TEXT("state")), TEXT("pending"));
			EXPECT_TEXT_EQ(Review->GetStringField(TEXT("changes")), FString::Printf(TEXT("1 node(s) in %s"), *Blueprint->GetName()));
			Module.AcceptChanges();
		}
	}
}

// A node the run deleted comes back under another name when its own was taken meanwhile: the
// reject's notice says which, as a reapply's does for the nodes it brings back.
TEST_F(FReviewTest, RejectNamesTheNodesItBringsBackUnderAnotherName)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Edit(TEXT("{\"action\":\"delete_node\",\"node\":\"K2Node_CallDelegate_0\"}")).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	// Meanwhile the deleted node was collected and a node of the user's took its name.
	if (UObject* Deleted = StaticFindObject(nullptr, Graph, TEXT("K2Node_CallDelegate_0")))
	{
		Deleted->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors);
	}
	const FString UsersNode = Insert(TEXT("Delay")).DataText(TEXT("node_name"));
	ASSERT_TRUE(Node(UsersNode)->Rename(TEXT("K2Node_CallDelegate_0"), Graph, REN_DontCreateRedirectors));

	Module.RejectChanges();
	const UEdGraphNode* Back = nullptr;
	for (const UEdGraphNode* Each : Graph->Nodes)
	{
		Back = Each->GetName().StartsWith(TEXT("K2Node_CallDelegate_"), ESearchCase::CaseSensitive) && Each->GetName() != TEXT("K2Node_CallDelegate_0") ? Each : Back;
	}
	ASSERT_NE(Back, nullptr) << "the deleted node is back";
	EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("\"renamed\":[\"K2Node_CallDelegate_0 -> %s\"]"), *Back->GetName()));
}

// Rejecting two conversations' runs of one graph ends where the earlier run began, in either order,
// whether the later run is still under way or pending when the earlier one is rejected, and whether
// it set the value or node setting (comment, enabled state) the earlier run set or deleted its node:
// the later run's value is that run's, never named as the user's, and a node it deleted comes back
// holding the values before both.
TEST_F(FReviewTest, RejectsAcrossConversationsEndBeforeTheEarliestRejectedRun)
{
	const FString Print = TEXT("K2Node_CallFunction_0");
	const FString AtArming = ExportWithoutPlacement(Graph);
	const FString Hello = Node(Print)->FindPin(TEXT("InString"))->DefaultValue;
	const auto SetLine = [&Print](const TCHAR* Key, const TCHAR* Value)
	{
		return FString::Printf(TEXT("{\"action\":\"set_node_property\",\"node\":\"%s\",\"property\":\"%s\",\"value\":\"%s\"}"), *Print, Key, Value);
	};
	const FString DeletesTheNode = FString::Printf(TEXT("{\"action\":\"delete_node\",\"node\":\"%s\"}"), *Print);
	// What both runs change on one node: a pin's value, and node settings, handed over alike.
	const struct
	{
		const char* Name;
		FString EarlierEdit;
		FString LaterEdit;
		/** The later run sets what the earlier found. */
		bool bLaterSetsBack = false;
	} Changes[] = {
		{"a pin value", SetDefault(Print, TEXT("InString"), TEXT("set by the earlier run")), SetDefault(Print, TEXT("InString"), TEXT("set by the later run"))},
		{"a pin value set back", SetDefault(Print, TEXT("InString"), TEXT("set by the earlier run")), SetDefault(Print, TEXT("InString"), Hello), true},
		{"the node comment", SetLine(TEXT("NodeComment"), TEXT("set by the earlier run")), SetLine(TEXT("NodeComment"), TEXT("set by the later run"))},
		{"the enabled state", SetLine(TEXT("EnabledState"), TEXT("Disabled")), SetLine(TEXT("EnabledState"), TEXT("DevelopmentOnly"))},
		{"the advanced display set back", SetLine(TEXT("AdvancedPinDisplay"), TEXT("Shown")), SetLine(TEXT("AdvancedPinDisplay"), TEXT("Hidden")), true},
	};
	const struct
	{
		const char* Name;
		bool bLaterDeletes;
		/** The later run has not ended when the earlier one is rejected. */
		bool bLaterStillRunning;
		bool bEarlierRejectedFirst;
	} Rows[] = {
		{"sets it, still running, earlier rejected first", false, true, true},
		{"sets it, pending, earlier rejected first", false, false, true},
		{"sets it, later rejected first", false, false, false},
		{"deletes the node, still running, earlier rejected first", true, true, true},
		{"deletes the node, pending, earlier rejected first", true, false, true},
		{"deletes the node, later rejected first", true, false, false},
	};
	for (const auto& Change : Changes)
	{
		for (const auto& Row : Rows)
		{
			SCOPED_TRACE(std::string(Change.Name) + ": " + Row.Name);
			Module.ArmDiffSessionForRun(SessionId, Path);
			ASSERT_EQ(Edit(Change.EarlierEdit).Status, 200);
			Module.ComputeSessionDiff();
			Module.ArmDiffSessionForRun(LaterSessionId, Path);
			ASSERT_EQ(Edit(Row.bLaterDeletes ? DeletesTheNode : Change.LaterEdit).Status, 200);
			if (!Row.bLaterStillRunning)
			{
				Module.ComputeSessionDiff();
			}
			Panel->PendingScripts.Reset();
			for (const FString& Id : Row.bEarlierRejectedFirst ? TArray<FString>{SessionId, LaterSessionId} : TArray<FString>{LaterSessionId, SessionId})
			{
				Module.SetCurrentSessionId(Id);
				// The page deciding shows that conversation: it is the one told of the outcome.
				Panel->ViewedSessionId = Id;
				if (Id == LaterSessionId && Row.bLaterStillRunning)
				{
					Module.ComputeSessionDiff();
					if (Change.bLaterSetsBack && !Row.bLaterDeletes && Row.bEarlierRejectedFirst)
					{
						// The earlier reject left the later run nothing of its own: the value is where both runs found it.
						EXPECT_FALSE(Module.HasPendingDiff());
						continue;
					}
				}
				ASSERT_TRUE(Module.HasPendingDiff());
				Panel->PendingScripts.Reset();
				Module.RejectChanges();
				// Nothing kept as the user's, nothing that could not be reverted.
				EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true, 0, '%s')"), *Path));
			}
			Panel->ViewedSessionId = SessionId;
			ASSERT_NE(Node(Print), nullptr);
			EXPECT_TEXT_EQ(Node(Print)->FindPin(TEXT("InString"))->DefaultValue, Hello);
			EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
			Module.DiffSessions.Reset();
		}
	}
}

namespace
{
	using SorvanTestGraphs::ExportWholeGraph;

	/** An edit the user makes while the run waits on its model, from a source other than the run's tool calls. */
	struct FOutsideEdit
	{
		const char* Name;
		std::function<void(class FReviewSourceTest&)> Make;
		/** The user's edit reached a node the run changed: a reject keeps it and names it. */
		bool bOnTheRunsNode;
	};

	class FReviewSourceTest : public FReviewTest, public ::testing::WithParamInterface<FOutsideEdit>
	{
	public:
		using FReviewTest::Connect;
		using FReviewTest::Node;
		using FReviewTest::UserCall;
		FString EditBody(const FString& Operations) const
		{
			return FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"operations\": [%s]}"), *Path, *Operations);
		}
		FString InsertBody(const TCHAR* MenuName) const
		{
			return FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"%s\"}"), *Path, MenuName);
		}
		FSorvanixModule& GetModule() { return Module; }
	};

	const FOutsideEdit OutsideEdits[] = {
		{"LocalApiValue", [](FReviewSourceTest& T)
			{
				ASSERT_EQ(T.UserCall(&FSorvanixModule::HandleEditGraph, T.EditBody(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("Duration"), TEXT("9.0")))).Status, 200);
			}, false},
		{"LocalApiPastedNode", [](FReviewSourceTest& T)
			{
				ASSERT_EQ(T.UserCall(&FSorvanixModule::HandleInsertNode, T.InsertBody(TEXT("Delay"))).Status, 200);
			}, false},
		{"LocalApiLink", [](FReviewSourceTest& T)
			{
				ASSERT_EQ(T.UserCall(&FSorvanixModule::HandleEditGraph, T.EditBody(T.Connect(TEXT("K2Node_Event_5"), TEXT("then"), TEXT("K2Node_CallFunction_0"), TEXT("execute")))).Status, 200);
			}, false},
		{"AnotherPagesRun", [](FReviewSourceTest& T)
			{
				ASSERT_EQ(SorvanTestHandlers::CallAsRun(T.GetModule(), LaterSessionId, &FSorvanixModule::HandleEditGraph,
					T.EditBody(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("Duration"), TEXT("9.0")))).Status, 200);
			}, false},
		{"EditorUiOnTheRunsNode", [](FReviewSourceTest& T)
			{
				// The details panel: a transaction, Modify, the new value.
				FScopedTransaction Transaction(FText::FromString(TEXT("Change Pin Value")));
				UEdGraphNode* Print = T.Node(TEXT("K2Node_CallFunction_0"));
				Print->Modify();
				Print->FindPin(TEXT("InString"))->DefaultValue = TEXT("Mine");
			}, true},
		{"EditorUndoOfTheUsersOwnEditOnTheRunsNode", [](FReviewSourceTest& T)
			{
				ASSERT_EQ(T.UserCall(&FSorvanixModule::HandleEditGraph, T.EditBody(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("Duration"), TEXT("9.0")))).Status, 200);
				ASSERT_EQ(T.UserCall(&FSorvanixModule::HandleEditGraph, T.EditBody(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("Duration"), TEXT("4.0")))).Status, 200);
				// The user takes their second value back: 9.0 is theirs, and stays.
				ASSERT_TRUE(SorvanTestEditorWorld::Undo());
			}, false},
	};
}

// An edit from any other source than the run's own tool calls, made while the run works (the local
// API, another page's run, the editor's own UI and undo), is the user's: the review does not count
// it, a reject keeps it, and where it reached a node the run changed the notice names it.
TEST_P(FReviewSourceTest, AnEditFromAnotherSourceDuringTheRunIsTheUsers)
{
	const FOutsideEdit& Outside = GetParam();
	const FString Print = TEXT("K2Node_CallFunction_0");
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Edit(SetDefault(Print, TEXT("InString"), TEXT("RunValue"))).Status, 200);
	Outside.Make(*this);
	if (HasFatalFailure())
	{
		return;
	}
	const FString WithUsersEdit = ExportWithoutPlacement(Graph);
	const FString UsersValue = Node(Print)->FindPin(TEXT("InString"))->DefaultValue;
	ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
	Module.ComputeSessionDiff();
	EXPECT_TEXT_EQ(LastScript().Left(52), TEXT("window.onDiffReady && window.onDiffReady(2, false, '")) << "the run's two nodes, nothing of the user's";

	Module.RejectChanges();
	if (Outside.bOnTheRunsNode)
	{
		EXPECT_TEXT_EQ(Node(Print)->FindPin(TEXT("InString"))->DefaultValue, UsersValue);
		EXPECT_TEXT_CONTAINS(LastScript(), TEXT("K2Node_CallFunction_0.InString kept \\'Mine\\'"));
		return;
	}
	// Every user edit stays; the run's value is gone.
	UEdGraphNode* PrintNode = Node(Print);
	EXPECT_TEXT_EQ(PrintNode->FindPin(TEXT("InString"))->DefaultValue, TEXT("The door opened again"));
	ASSERT_EQ(UserCall(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"operations\": [%s]}"), *Path,
		*SetDefault(Print, TEXT("InString"), TEXT("RunValue")))).Status, 200);
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), WithUsersEdit) << "the graph before the reject, but for the run's own changes";
}

INSTANTIATE_TEST_SUITE_P(Sources, FReviewSourceTest, ::testing::ValuesIn(OutsideEdits),
	[](const ::testing::TestParamInfo<FOutsideEdit>& Info) { return std::string(Info.param.Name); });

namespace
{
	/** One kind of line of a node's record the run changes, and what the notice of its reject must not say. */
	struct FRecordLine
	{
		const char* Name;
		/** The run's operations on the graph (edit_graph), or a layout of it when empty. */
		const TCHAR* Operations;
	};

	const FRecordLine RecordLines[] = {
		{"FunctionReference", TEXT("{\"action\":\"set_node_property\",\"node\":\"K2Node_CallFunction_0\",\"property\":\"FunctionReference\",")
			TEXT("\"value\":\"(MemberParent=\\\"/Script/CoreUObject.Class'/Script/Engine.KismetSystemLibrary'\\\",MemberName=\\\"PrintText\\\")\"}")},
		{"EnabledState", TEXT("{\"action\":\"set_node_property\",\"node\":\"K2Node_CallFunction_0\",\"property\":\"EnabledState\",\"value\":\"Disabled\"}")},
		{"NodeComment", TEXT("{\"action\":\"set_node_property\",\"node\":\"K2Node_CallFunction_0\",\"property\":\"NodeComment\",\"value\":\"Says hello\"}")},
		{"EventName", TEXT("{\"action\":\"set_node_property\",\"node\":\"{event}\",\"property\":\"CustomFunctionName\",\"value\":\"OnRenamedByTheRun\"}")},
		{"PositionByLayout", TEXT("")},
		{"PinValue", TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"Changed\"}")},
		{"Link", TEXT("{\"action\":\"connect\",\"source_node\":\"K2Node_Event_5\",\"source_pin\":\"then\",\"target_node\":\"K2Node_CallFunction_0\",\"target_pin\":\"execute\"}")},
		{"DeletedNode", TEXT("{\"action\":\"delete_node\",\"node\":\"K2Node_CallDelegate_0\"}")},
	};

	class FReviewRecordLineTest : public FReviewTest, public ::testing::WithParamInterface<FRecordLine>
	{
	};
}

// Every line of a node's record the run changes (its function reference, enabled state, comment,
// event name, position by a layout, a pin's value, a link, the node itself) is reviewed and given
// back by a reject, to the byte of the graph's export before the run; a run that only lays the graph
// out is reviewed like any other.
TEST_P(FReviewRecordLineTest, RejectGivesBackTheNodesWholeRecord)
{
	const FRecordLine& Line = GetParam();
	const FString Event = UserCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Add Custom Event...\"}"), *Path)).DataText(TEXT("node_name"));
	ASSERT_FALSE(Event.IsEmpty());
	const FString AtArming = ExportWholeGraph(Graph);
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString Operations = FString(Line.Operations).Replace(TEXT("{event}"), *Event, ESearchCase::CaseSensitive);
	const SorvanTestHandlers::FReply Reply = Operations.IsEmpty()
		? RunCall(&FSorvanixModule::HandleLayoutGraph, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\"}"), *Path))
		: Edit(Operations);
	ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TEXT_NE(ExportWholeGraph(Graph), AtArming) << "the run changed the graph";
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff()) << "every change is reviewed, a layout's too";

	Module.RejectChanges();
	EXPECT_TEXT_EQ(ExportWholeGraph(Graph), AtArming);
	EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true, 0, '"));
}

INSTANTIATE_TEST_SUITE_P(Lines, FReviewRecordLineTest, ::testing::ValuesIn(RecordLines),
	[](const ::testing::TestParamInfo<FRecordLine>& Info) { return std::string(Info.param.Name); });

// A pending review holds what its own run touched: a later run of another conversation is recorded
// in its own record only, and a settled review holds nothing of the graph.
TEST_F(FReviewTest, APendingReviewHoldsWhatItsRunTouchedAndGivesItBackWhenSettled)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Edit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("R1"))).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Record().bHasPendingDiff);
	const int32 Recorded = Record().Baseline.Num();

	Module.ArmDiffSessionForRun(LaterSessionId, Path);
	ASSERT_EQ(Edit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("Duration"), TEXT("3.0")) + TEXT(",{\"action\":\"delete_node\",\"node\":\"K2Node_CallDelegate_0\"},")
		+ Connect(TEXT("K2Node_Event_5"), TEXT("then"), TEXT("K2Node_CallFunction_0"), TEXT("execute"))).Status, 200);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleLayoutGraph, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\"}"), *Path)).Status, 200);
	Module.ComputeSessionDiff();
	EXPECT_EQ(Record().Baseline.Num(), Recorded) << "the later run is not recorded in the pending review";
	// The later run is another source: only the node both runs changed is kept, as the first run left it.
	EXPECT_EQ(Record().EditedOutside.Num(), 1);

	Module.SetCurrentSessionId(SessionId);
	Module.AcceptChanges();
	EXPECT_EQ(Record().Baseline.Num(), 0);
	EXPECT_EQ(Record().GraphNodeGuids.Num(), 0);
	EXPECT_EQ(Record().GraphNodeSet.Num(), 0);
	EXPECT_TRUE(Record().EditedOutside.IsEmpty());
}

// A reapply makes its changes after the reviews made since its reject: rejecting both, in either
// order, ends before both runs. Here the later run set a value on a node the reapplied run deletes again.
TEST_F(FReviewTest, AReapplyJoinsTheReviewsAfterThoseMadeSinceItsReject)
{
	const FString Print = TEXT("K2Node_CallFunction_0");
	const FString AtArming = ExportWithoutPlacement(Graph);
	for (const bool bReapplied : {true, false})
	{
		SCOPED_TRACE(bReapplied ? "reapplied run rejected first" : "later run rejected first");
		Module.ArmDiffSessionForRun(SessionId, Path);
		ASSERT_EQ(Edit(TEXT("{\"action\":\"delete_node\",\"node\":\"K2Node_CallFunction_0\"}")).Status, 200);
		Module.ComputeSessionDiff();
		Module.RejectChanges();
		ASSERT_NE(Node(Print), nullptr);

		Module.ArmDiffSessionForRun(LaterSessionId, Path);
		ASSERT_EQ(Edit(SetDefault(Print, TEXT("InString"), TEXT("Later"))).Status, 200);
		Module.ComputeSessionDiff();

		Module.SetCurrentSessionId(SessionId);
		Module.ReapplyChanges();
		ASSERT_TRUE(Module.HasPendingDiff());
		ASSERT_EQ(Node(Print), nullptr);

		for (const FString& Id : bReapplied ? TArray<FString>{SessionId, LaterSessionId} : TArray<FString>{LaterSessionId, SessionId})
		{
			Panel->ViewedSessionId = Id;
			Module.SetCurrentSessionId(Id);
			Module.RejectChanges();
		}
		Panel->ViewedSessionId = SessionId;
		EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming) << "the deleted node is back with the value it had before both runs";
		Module.DiffSessions.Reset();
	}
}

// What the review does not restore is named member by member (a widget the run added to a widget
// tree, by its name); a variable the run added is reviewed and restored, not named.
TEST_F(FReviewTest, TheMembersARunChangedAreNamedByTheirNames)
{
	const FString Package = Blueprint->GetPackage()->GetName();
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [{\"action\":\"add_variable\",\"name\":\"Speed\",\"type\":\"float\"},")
		TEXT("{\"action\":\"add_custom_event\",\"name\":\"OnKnock\"}]}"), *Path)).Status, 200);
	// A custom event's function in the compiled class is its graph's, never a member of its own; one
	// inserted as a node after the compile is a node of the graph alike.
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleCompile, FString::Printf(TEXT("{\"blueprint\": \"%s\"}"), *Path)).Status, 200);
	ASSERT_EQ(Insert(TEXT("Add Custom Event...")).Status, 200);
	Module.ComputeSessionDiff();
	// The variable is a member the review restores: reviewed, not named.
	EXPECT_TRUE(Record().Uncovered.IsEmpty()) << TCHAR_TO_UTF8(*FString::Join(Record().Uncovered, TEXT("; ")));
	EXPECT_NE(SorvanixReviewGraph::FindMemberChange(Record().MemberChanges, TEXT("variable Speed")), nullptr);

	const FString Widget = TEXT("WBP_ReviewNames");
	ASSERT_EQ(UserCall(&FSorvanixModule::HandleCreateAsset, FString::Printf(TEXT("{\"asset_type\":\"WidgetBlueprint\",\"name\":\"%s\",\"path\":\"/Game/Review\"}"), *Widget)).Status, 200);
	const FString WidgetPath = FString::Printf(TEXT("/Game/Review/%s.%s"), *Widget, *Widget);
	const UWidgetBlueprint* Made = SorvanixUtils::FindWidgetBlueprint(WidgetPath);
	ASSERT_TRUE(Made && Made->WidgetTree && Made->WidgetTree->RootWidget);
	Module.ArmDiffSessionForRun(SessionId, WidgetPath);
	const SorvanTestHandlers::FReply Added = RunCall(&FSorvanixModule::HandleEditWidget, FString::Printf(TEXT("{\"widget\": \"%s\", \"operations\": [{\"action\":\"add_widget\",\"class\":\"TextBlock\",\"name\":\"Title\",\"parent\":\"%s\"}]}"),
		*WidgetPath, *Made->WidgetTree->RootWidget->GetName()));
	ASSERT_EQ(Added.Status, 200);
	ASSERT_FALSE(Added.Body.Contains(TEXT("\"success\":false"))) << TCHAR_TO_UTF8(*Added.Body);
	Module.ComputeSessionDiff();
	EXPECT_TEXT_CONTAINS(Record().Uncovered, FString::Printf(TEXT("widget Title of /Game/Review/%s (added)"), *Widget));
}

namespace
{
	/** Every pin-to-pin link of the graph as "Node.Pin -> Node.Pin", output end first, each once. */
	TArray<FString> LinksOf(const UEdGraph* Graph)
	{
		TArray<FString> Links;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				for (const UEdGraphPin* Other : Pin->Direction == EGPD_Output ? Pin->LinkedTo : TArray<UEdGraphPin*>())
				{
					Links.Add(FString::Printf(TEXT("%s.%s -> %s.%s"), *Node->GetName(), *Pin->PinName.ToString(), *Other->GetOwningNode()->GetName(), *Other->PinName.ToString()));
				}
			}
		}
		Links.Sort();
		return Links;
	}
}

// A run that removes a variable takes its get and set nodes, and their links, with it. A reject
// brings the variable back first, then the nodes, and every link they had is there again.
TEST_F(FReviewTest, RejectOfARemovedVariableBringsBackEveryLinkOfItsNodes)
{
	// This copy's own variable: every copy of the door has one of that name.
	UBlueprintNodeSpawner* SetSpawner = SorvanTestGraphs::FindSpawner(TEXT("Set OpenCount"), Blueprint);
	ASSERT_NE(SetSpawner, nullptr);
	const UEdGraphNode* SetNode = SetSpawner->Invoke(Graph, FBindingSet(), FVector2D(1400.0, 0.0));
	ASSERT_NE(SetNode, nullptr);
	const FString Set = SetNode->GetName();
	ASSERT_EQ(UserCall(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"operations\": [%s]}"), *Path,
		*Connect(TEXT("K2Node_CallFunction_0"), TEXT("then"), Set, TEXT("execute")))).Status, 200);
	const FString Get = TEXT("K2Node_VariableGet_140");
	const TArray<FString> LinksAtArming = LinksOf(Graph);
	ASSERT_EQ(LinksAtArming.FilterByPredicate([&](const FString& Link) { return Link.Contains(Get + TEXT(".")) || Link.Contains(Set + TEXT(".")); }).Num(), 3);

	Module.ArmDiffSessionForRun(SessionId, Path);
	const SorvanTestHandlers::FReply Removed = RunCall(&FSorvanixModule::HandleManageBlueprint,
		FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [{\"action\":\"remove_variable\",\"name\":\"OpenCount\"}]}"), *Path));
	ASSERT_EQ(Removed.Status, 200) << TCHAR_TO_UTF8(*Removed.Body);
	ASSERT_EQ(Node(Get), nullptr);
	ASSERT_EQ(Node(Set), nullptr);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());

	Module.RejectChanges();
	ASSERT_NE(Node(Get), nullptr);
	ASSERT_NE(Node(Set), nullptr);
	const FString Notice = LastScript();
	const TArray<FString> LinksAfter = LinksOf(Graph);
	for (const FString& Link : LinksAtArming)
	{
		// Named only when really lost, and lost only when named.
		EXPECT_NE(LinksAfter.Contains(Link), Notice.Contains(FString::Printf(TEXT("the link %s of a node brought back could not be made again"), *Link)))
			<< TCHAR_TO_UTF8(*Link);
	}
	EXPECT_TEXT_EQ(LinksAfter, LinksAtArming);
	EXPECT_FALSE(Notice.Contains(TEXT("variable OpenCount"))) << "the variable is back, not named";
}

// A reapply brings the run's nodes back the same way: a link the run made from the get node of a
// variable the user made again with another type since the reject (the user's, which the reapply
// keeps and names) cannot be made again, and is named.
TEST_F(FReviewTest, ReapplyNamesEachLinkItsNodesCannotHold)
{
	const FString Manage = TEXT("{\"blueprint\": \"%s\", \"operations\": [{\"action\":\"add_variable\",\"name\":\"ReapplySpeed\",\"type\":\"%s\"}]}");
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(*Manage, *Path, TEXT("float"))).Status, 200);
	const FString Get = Insert(TEXT("Get ReapplySpeed")).DataText(TEXT("node_name"));
	ASSERT_FALSE(Get.IsEmpty());
	ASSERT_EQ(Edit(Connect(Get, TEXT("ReapplySpeed"), TEXT("K2Node_CallFunction_0"), TEXT("Duration"))).Status, 200);
	const FString Link = FString::Printf(TEXT("%s.ReapplySpeed -> K2Node_CallFunction_0.Duration"), *Get);
	ASSERT_TRUE(LinksOf(Graph).Contains(Link));
	Module.ComputeSessionDiff();
	Module.RejectChanges();
	ASSERT_EQ(Node(Get), nullptr);
	// The user, after the reject: a variable of that name, of a type the run's link cannot take.
	ASSERT_EQ(UserCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(*Manage, *Path, TEXT("string"))).Status, 200);

	Panel->PendingScripts.Reset();
	Module.ReapplyChanges();
	ASSERT_NE(Node(Get), nullptr);
	EXPECT_FALSE(LinksOf(Graph).Contains(Link));
	EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("the link %s of a node brought back could not be made again"), *Link));
	EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("variable ReapplySpeed of %s"), *Blueprint->GetPackage()->GetName()));
}

// The review's marker is for the pages alone: a save during the pending review, the user's or a run
// of another conversation's, writes the Blueprint without it while the graph still shows it, and after
// Accept nothing of it is in memory or on disk.
TEST_F(FReviewTest, TheReviewMarkerNeverReachesASavedFile)
{
	const FString File = FPackageName::LongPackageNameToFilename(Blueprint->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	auto OnDisk = [&File]()
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *File);
		return Text;
	};
	const FString OtherRunEdit = FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"operations\": [%s]}"), *Path,
		*SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("Duration"), TEXT("7.0")));
	const struct
	{
		const char* Name;
		std::function<void()> Save;
	} Saves[] = {
		{"the user's save", [this]() { ASSERT_TRUE(SorvanTestContent::SaveAssetPackage(Blueprint)); }},
		{"another conversation's run", [this, &OtherRunEdit]()
			{
				ASSERT_EQ(SorvanTestHandlers::CallAsRun(Module, LaterSessionId, &FSorvanixModule::HandleEditGraph, OtherRunEdit).Status, 200);
			}},
	};
	for (const auto& Save : Saves)
	{
		SCOPED_TRACE(Save.Name);
		Module.ArmDiffSessionForRun(SessionId, Path);
		const FString Event = Insert(TEXT("Add Custom Event...")).DataText(TEXT("node_name"));
		ASSERT_NE(Node(Event), nullptr);
		Module.ComputeSessionDiff();
		ASSERT_TEXT_EQ(Node(Event)->NodeComment, TEXT("Added by Sorvan"));
		Save.Save();
		if (HasFatalFailure())
		{
			return;
		}
		EXPECT_TEXT_CONTAINS(OnDisk(), Node(Event)->NodeGuid.ToString(EGuidFormats::Digits)) << "the run's event is saved";
		EXPECT_FALSE(OnDisk().Contains(TEXT("Added by Sorvan"))) << "the marker is not";
		EXPECT_FALSE(OnDisk().Contains(TEXT("bCommentBubblePinned"))) << "nor its bubble";
		EXPECT_TEXT_EQ(Node(Event)->NodeComment, TEXT("Added by Sorvan")) << "the graph still shows it";
		EXPECT_TRUE(Node(Event)->bCommentBubblePinned && Node(Event)->bCommentBubbleVisible);
		EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());

		Module.AcceptChanges();
		ASSERT_TRUE(SorvanTestContent::SaveAssetPackage(Blueprint));
		EXPECT_FALSE(OnDisk().Contains(TEXT("Added by Sorvan")));
		EXPECT_TRUE(Node(Event)->NodeComment.IsEmpty());
		Module.DiffSessions.Reset();
	}
}

// Nor does any copy: the export tool's text of a node the run added, the review's own record of it
// (the source of a reapply) and the state file hold no marker while the graph shows it, and a copy
// that holds one (as earlier versions made them) pasted into another Blueprint carries none.
TEST_F(FReviewTest, NoCopyOfANodeHoldsTheReviewMarkerAndAPastedNodeCarriesNone)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FString Event = Insert(TEXT("Add Custom Event...")).DataText(TEXT("node_name"));
	ASSERT_NE(Node(Event), nullptr);
	Module.ComputeSessionDiff();
	ASSERT_TEXT_EQ(Node(Event)->NodeComment, TEXT("Added by Sorvan"));

	const SorvanTestHandlers::FReply Export = SorvanTestHandlers::Call(Module, &FSorvanixModule::HandleExportT3D,
		FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"strip\": false}"), *Path));
	ASSERT_EQ(Export.Status, 200);
	const FString Copy = Export.DataText(TEXT("t3d"));
	EXPECT_TEXT_CONTAINS(Copy, Event);
	EXPECT_FALSE(Copy.Contains(TEXT("Added by Sorvan"))) << "the export tool's copy";
	EXPECT_FALSE(Record().AddedNodesT3D.Contains(TEXT("Added by Sorvan"))) << "the review's record";
	FString State;
	ASSERT_TRUE(FFileHelper::LoadFileToString(State, *FSorvanixModule::GetDiffStatePath()));
	EXPECT_FALSE(State.Contains(TEXT("Added by Sorvan"))) << "the state file";
	EXPECT_TEXT_EQ(Node(Event)->NodeComment, TEXT("Added by Sorvan")) << "the graph still shows it";

	FString Marked;
	const TSet<UObject*> One = {Node(Event)};
	FEdGraphUtilities::ExportNodesToText(One, Marked);
	ASSERT_TEXT_CONTAINS(Marked, TEXT("Added by Sorvan"));
	UBlueprint* Other = CopyDoor();
	ASSERT_NE(Other, nullptr);
	const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("blueprint"), Other->GetPathName());
	Body->SetStringField(TEXT("t3d"), Marked);
	const FString Pasted = Module.ExecuteHandlerDirect(&FSorvanixModule::HandleInjectT3D, Body);
	ASSERT_FALSE(FSorvanixModule::IsToolResultError(Pasted)) << TCHAR_TO_UTF8(*Pasted);
	const UEdGraphNode* Copied = Other->UbergraphPages[0]->Nodes.Last();
	ASSERT_NE(Copied, nullptr);
	EXPECT_TRUE(Copied->NodeComment.IsEmpty()) << TCHAR_TO_UTF8(*Copied->NodeComment);
	EXPECT_FALSE(Copied->bCommentBubblePinned || Copied->bCommentBubbleVisible);
	const FString OtherFile = FPackageName::LongPackageNameToFilename(Other->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	FString OtherText;
	ASSERT_TRUE(FFileHelper::LoadFileToString(OtherText, *OtherFile));
	EXPECT_FALSE(OtherText.Contains(TEXT("Added by Sorvan")));
}

// What a reject gives back of a node's settings is exact: a colour channel set to more digits than
// the clipboard's six decimals comes back with the same bits.
TEST_F(FReviewTest, RejectGivesBackANodesSettingsWithTheirFullPrecision)
{
	UEdGraphNode_Comment* Comment = NewObject<UEdGraphNode_Comment>(Graph, NAME_None, RF_Transactional);
	Graph->AddNode(Comment);
	Comment->CreateNewGuid();
	Comment->CommentColor = FLinearColor(0.123456789f, 0.987654321f, 0.3333333f, 1.0f);
	const FLinearColor Before = Comment->CommentColor;
	Module.ArmDiffSessionForRun(SessionId, Path);
	const SorvanTestHandlers::FReply Reply = Edit(FString::Printf(TEXT("{\"action\":\"set_node_property\",\"node\":\"%s\",\"property\":\"CommentColor\",\"value\":\"(R=0.5,G=0.5,B=0.5,A=1.0)\"}"), *Comment->GetName()));
	ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
	ASSERT_EQ(Comment->CommentColor.R, 0.5f);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());

	Module.RejectChanges();
	EXPECT_EQ(Comment->CommentColor.R, Before.R);
	EXPECT_EQ(Comment->CommentColor.G, Before.G);
	EXPECT_EQ(Comment->CommentColor.B, Before.B);
}

// A follow-up run joins the review the user has not decided: nothing is accepted behind the page's
// back, the banner counts both runs' changes and a reject ends before the first run.
TEST_F(FReviewTest, AFollowUpRunJoinsThePendingReview)
{
	const FString AtArming = ExportWithoutPlacement(Graph);
	Module.ArmDiffSessionForRun(SessionId, Path);
	UK2Node_CustomEvent* Added = NewObject<UK2Node_CustomEvent>(Graph, NAME_None, RF_Transactional);
	{
		const FSorvanixModule::FRunToolCallScope OwnCall(Module, SessionId);
		Graph->AddNode(Added);
		Added->CreateNewGuid();
		Added->AllocateDefaultPins();
	}
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	ASSERT_TEXT_EQ(Added->NodeComment, TEXT("Added by Sorvan"));
	Panel->PendingScripts.Reset();

	Module.ArmDiffSessionForRun(SessionId, Path);
	EXPECT_TEXT_EQ(Panel->PendingScripts, TArray<FString>()) << "nothing is accepted or dropped";
	EXPECT_TRUE(Module.HasPendingDiff());
	ASSERT_EQ(Edit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("Second run"))).Status, 200);
	Module.ComputeSessionDiff();
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(2, false, '%s')"), *Path)) << "both runs' changes";

	Module.RejectChanges();
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
}

// Accept or Reject pressed while a follow-up run works waits for the run's end: the record and the
// open run stay, the page says the decision waits, and the changes the run makes after the click are
// decided with the rest. A Reject ends before the first run; an Accept keeps both runs' changes.
TEST_F(FReviewTest, ADecisionPressedDuringAFollowUpRunWaitsForItsEnd)
{
	for (const ESorvanixReviewDecision Decision : {ESorvanixReviewDecision::Reject, ESorvanixReviewDecision::Accept})
	{
		const bool bReject = Decision == ESorvanixReviewDecision::Reject;
		SCOPED_TRACE(bReject ? "reject" : "accept");
		const FString AtArming = ExportWithoutPlacement(Graph);
		Module.ArmDiffSessionForRun(SessionId, Path);
		ASSERT_EQ(Edit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("First run"))).Status, 200);
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());

		Module.ArmDiffSessionForRun(SessionId, Path);
		ASSERT_TRUE(Record().bRunOpen);
		const FString Before = Insert(TEXT("Delay")).DataText(TEXT("node_name"));
		ASSERT_NE(Node(Before), nullptr);
		Panel->PendingScripts.Reset();
		EXPECT_TEXT_EQ(Module.DecideReviewFor(SessionId, Decision, Panel.Get()), TEXT(""));
		EXPECT_TRUE(Module.HasPendingDiff()) << "nothing is decided yet";
		EXPECT_TRUE(Record().bRunOpen) << "the run's later changes are still recorded";
		EXPECT_NE(Node(Before), nullptr);
		ASSERT_EQ(Panel->PendingScripts.Num(), 1);
		EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("\"waiting\":\"%s\""), bReject ? TEXT("reject") : TEXT("accept")));
		EXPECT_FALSE(LastScript().Contains(TEXT("onDiffResolved"))) << "the page never says rejected while the changes stay";

		const FString After = Insert(TEXT("Print String")).DataText(TEXT("node_name"));
		ASSERT_NE(Node(After), nullptr);
		const FString RunLeft = ExportWithoutPlacement(Graph);
		Module.ComputeSessionDiff();
		EXPECT_FALSE(Module.HasPendingDiff()) << "made at the run's end";
		EXPECT_FALSE(Record().WaitingDecision.IsSet());
		if (bReject)
		{
			EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming) << "both runs' changes, before and after the click, are rejected";
			EXPECT_TEXT_CONTAINS(LastScript(), TEXT("onDiffResolved('rejected'"));
		}
		else
		{
			EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), RunLeft);
			EXPECT_TEXT_EQ(LastScript(), TEXT("window.onDiffResolved && window.onDiffResolved('accepted')"));
		}
		Module.DiffSessions.Reset();
	}
}

// A decision that waits for a run is kept with the review, beside its record (a large record's own
// file is not written for it): when the editor is killed during the run, the next start compares the
// run's changes and makes the decision on them too, telling the pages as the decision does.
TEST_F(FReviewTest, ADecisionThatWaitsForARunIsMadeAtTheNextStartAfterAKill)
{
	const FString StatePath = FSorvanixModule::GetDiffStatePath();
	const auto StateText = [&StatePath]()
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *StatePath);
		return Text;
	};
	// The file of the record's long change lists, with its text.
	const auto RecordFileText = [&StatePath]()
	{
		TArray<FString> Files;
		IFileManager::Get().FindFiles(Files, *FPaths::GetPath(StatePath), TEXT(".json"));
		Files.RemoveAll([](const FString& File) { return !File.StartsWith(TEXT("diff_state.changes-"), ESearchCase::CaseSensitive); });
		FString Text;
		if (Files.Num() == 1)
		{
			FFileHelper::LoadFileToString(Text, *(FPaths::GetPath(StatePath) / Files[0]));
		}
		return FString::Join(Files, TEXT(", ")) + TEXT("\n") + Text;
	};
	for (const ESorvanixReviewDecision Decision : {ESorvanixReviewDecision::Reject, ESorvanixReviewDecision::Accept})
	{
		const bool bReject = Decision == ESorvanixReviewDecision::Reject;
		SCOPED_TRACE(bReject ? "reject" : "accept");
		const FString AtArming = ExportWithoutPlacement(Graph);
		FString RunLeft;
		{
			FSorvanixModule Killed;
			Killed.PanelBrowsers.Add(Panel.Get());
			Killed.ArmDiffSessionForRun(SessionId, Path);
			// Enough node text that the record's change lists are a file of their own.
			const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
			Body->SetStringField(TEXT("blueprint"), Path);
			Body->SetStringField(TEXT("t3d"), SorvanTestGraphs::PrintStringsPaste(40, 2000));
			const FString Pasted = [&]() { const FSorvanixModule::FRunToolCallScope Scope(Killed, SessionId); return Killed.ExecuteHandlerDirect(&FSorvanixModule::HandleInjectT3D, Body); }();
			ASSERT_FALSE(FSorvanixModule::IsToolResultError(Pasted)) << TCHAR_TO_UTF8(*Pasted);
			Killed.ComputeDiffOf(SessionId);
			Killed.ArmDiffSessionForRun(SessionId, Path);
			const auto RunInsert = [&](const TCHAR* MenuName)
			{
				return SorvanTestHandlers::CallAsRun(Killed, SessionId, &FSorvanixModule::HandleInsertNode,
					FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"%s\"}"), *Path, MenuName)).Status;
			};
			ASSERT_EQ(RunInsert(TEXT("Delay")), 200);
			const FString RecordBefore = RecordFileText();
			ASSERT_TRUE(RecordBefore.StartsWith(TEXT("diff_state.changes-")));
			EXPECT_TEXT_EQ(Killed.DecideReviewFor(SessionId, Decision, Panel.Get()), TEXT(""));
			EXPECT_TEXT_CONTAINS(StateText(), FString::Printf(TEXT("\"waiting_decision\": \"%s\""), bReject ? TEXT("reject") : TEXT("accept")));
			EXPECT_TEXT_EQ(RecordFileText(), RecordBefore) << "the record's file of changes is not written for the decision";
			ASSERT_EQ(RunInsert(TEXT("Print String")), 200);
			RunLeft = ExportWithoutPlacement(Graph);
			// The editor is killed (kill -9) before the run ends: nothing more is written.
		}
		Panel->PendingScripts.Reset();
		FSorvanixModule Restarted;
		Restarted.PanelBrowsers.Add(Panel.Get());
		Restarted.LoadDiffStates();
		Restarted.SetCurrentSessionId(SessionId);
		EXPECT_FALSE(Restarted.HasPendingDiff()) << "the decision is made at the start";
		EXPECT_FALSE(StateText().Contains(TEXT("waiting_decision")));
		EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), bReject ? AtArming : RunLeft) << "on both runs' changes, those after the click too";
		ASSERT_GT(Panel->PendingScripts.Num(), 0);
		if (bReject)
		{
			EXPECT_TRUE(LastScript().StartsWith(FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true, 0, '%s'"), *Path), ESearchCase::CaseSensitive))
				<< TCHAR_TO_UTF8(*LastScript());
		}
		else
		{
			EXPECT_TEXT_EQ(LastScript(), TEXT("window.onDiffResolved && window.onDiffResolved('accepted')"));
		}
		FSorvanixModule Again;
		Again.LoadDiffStates();
		Again.SetCurrentSessionId(SessionId);
		EXPECT_FALSE(Again.HasPendingDiff());
		EXPECT_EQ(Again.CanReapplyChanges(), bReject) << "the decision was saved";
		EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), bReject ? AtArming : RunLeft);
	}
}

// A run that names no Blueprint (a plain message, a retry, a plan's build, the local API without one)
// is reviewed too: each Blueprint it changes is armed at the run's first touch of it.
TEST_F(FReviewTest, ARunThatNamesNoBlueprintIsReviewedFromItsFirstTouch)
{
	const FString AtArming = ExportWithoutPlacement(Graph);
	Module.ArmDiffSessionForRun(SessionId, FString());
	ASSERT_EQ(Edit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("Unnamed"))).Status, 200);
	ASSERT_EQ(Insert(TEXT("Delay")).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	EXPECT_TRUE(LastScript().StartsWith(TEXT("window.onDiffReady && window.onDiffReady(2, false, '"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*LastScript());

	Module.RejectChanges();
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
}

namespace
{
	/** A fresh copy of a sample Blueprint under its own name in /Game/Review, saved. */
	UBlueprint* CopySample(const TCHAR* Folder, const TCHAR* SampleName)
	{
		static int32 Counter = 0;
		UBlueprint* Original = SorvanixUtils::FindBlueprint(FString::Printf(TEXT("/Game/%s/%s"), Folder, SampleName));
		check(Original);
		UBlueprint* Copy = Cast<UBlueprint>(FAssetToolsModule::GetModule().Get().DuplicateAsset(FString::Printf(TEXT("%s_Review%d"), SampleName, ++Counter), TEXT("/Game/Review"), Original));
		check(Copy);
		// The copy's nodes name its own class, as the sample's name the sample's.
		FBlueprintEditorUtils::RefreshAllNodes(Copy);
		FKismetEditorUtilities::CompileBlueprint(Copy);
		check(SorvanTestContent::SaveAssetPackage(Copy));
		return Copy;
	}

	/** Every graph of the Blueprint as clipboard text, by its path inside the Blueprint, positions and sizes aside. */
	TMap<FString, FString> ExportAllGraphs(UBlueprint* Blueprint)
	{
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		TMap<FString, FString> Texts;
		for (const UEdGraph* Each : Graphs)
		{
			Texts.Add(Each->GetPathName(Blueprint), ExportWithoutPlacement(Each));
		}
		return Texts;
	}

	void ExpectSameGraphs(const TMap<FString, FString>& Actual, const TMap<FString, FString>& Expected)
	{
		TArray<FString> ActualNames;
		TArray<FString> ExpectedNames;
		Actual.GenerateKeyArray(ActualNames);
		Expected.GenerateKeyArray(ExpectedNames);
		EXPECT_TEXT_EQ(ActualNames, ExpectedNames);
		for (const TPair<FString, FString>& Each : Expected)
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(*Each.Key));
			EXPECT_TEXT_EQ(Actual.FindRef(Each.Key), Each.Value);
		}
	}

	/** How the chat page arms a message's review: every referenced Blueprint, the first one leading, by the graph name it gives. */
	void ArmAsThePageDoes(FSorvanixModule& Module, const FString& Id, const TArray<FString>& Blueprints)
	{
		Module.SetCurrentSessionId(Id);
		Module.DiffSessions.Add(Id, FDiffSession());
		for (const FString& Each : Blueprints)
		{
			Module.TakeSessionBaseline(Id, Each, TEXT("EventGraph"));
		}
		Module.BeginRunReview(Id);
	}
}

// The review covers every graph of the Blueprint, whatever graph the run changes and however the run
// was armed: a function's, a macro's, the construction script's graph are reviewed, rejected to the
// byte, and reapplied, like the event graph.
TEST_F(FReviewTest, EveryKindOfGraphIsReviewedRejectedAndReapplied)
{
	const auto Manage = [this](const FString& Operations)
	{
		const SorvanTestHandlers::FReply Reply = UserCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}"), *Path, *Operations));
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
	};
	Manage(TEXT("{\"action\":\"add_function\",\"name\":\"OpenWide\"},{\"action\":\"add_macro\",\"name\":\"Twice\"}"));
	const struct
	{
		const char* Name;
		const TCHAR* Graph;
		bool bArmedByThePage;
	} Rows[] = {
		{"function, agent route", TEXT("OpenWide"), false},
		{"function, chat page", TEXT("OpenWide"), true},
		{"macro", TEXT("Twice"), true},
		{"construction script", TEXT("UserConstructionScript"), false},
	};
	for (const auto& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		const TMap<FString, FString> AtArming = ExportAllGraphs(Blueprint);
		if (Row.bArmedByThePage)
		{
			ArmAsThePageDoes(Module, SessionId, {Path});
		}
		else
		{
			Module.ArmDiffSessionForRun(SessionId, Path);
		}
		const SorvanTestHandlers::FReply Inserted = RunCall(&FSorvanixModule::HandleInsertNode,
			FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"%s\", \"node\": \"Print String\"}"), *Path, Row.Graph));
		ASSERT_EQ(Inserted.Status, 200) << TCHAR_TO_UTF8(*Inserted.Body);
		const TMap<FString, FString> Edited = ExportAllGraphs(Blueprint);
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff()) << "the run's node is reviewed";
		EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onDiffReady && window.onDiffReady(1, false, '"));
		EXPECT_EQ(Module.DiffNodeFactory->AddedNodeGuids.Num(), 1) << "the graph's editor shows the run's node";
		EXPECT_TRUE(Record().Uncovered.IsEmpty()) << TCHAR_TO_UTF8(*FString::Join(Record().Uncovered, TEXT("; ")));

		Module.RejectChanges();
		EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true, 0, '"));
		ExpectSameGraphs(ExportAllGraphs(Blueprint), AtArming);
		Module.ReapplyChanges();
		EXPECT_TRUE(Module.HasPendingDiff());
		ExpectSameGraphs(ExportAllGraphs(Blueprint), Edited);
		Module.RejectChanges();
		Module.DiffSessions.Reset();
	}
}

// A message whose first Blueprint has no event graph (a function library) is reviewed, and so is
// every other Blueprint it names: a reject gives both back.
TEST_F(FReviewTest, AFirstBlueprintWithoutAnEventGraphLeadsTheReviewOfEveryBlueprint)
{
	UBlueprint* Library = CopySample(TEXT("Blueprints"), TEXT("BPFL_DemoLibrary"));
	ASSERT_NE(Library, nullptr);
	const FString LibraryPath = Library->GetPathName();
	const TMap<FString, FString> LibraryBefore = ExportAllGraphs(Library);
	const TMap<FString, FString> DoorBefore = ExportAllGraphs(Blueprint);
	ArmAsThePageDoes(Module, SessionId, {LibraryPath, Path});
	for (const TCHAR* Graph : {TEXT("DoubleValue"), TEXT("FormatHealth")})
	{
		ASSERT_EQ(RunCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"%s\", \"node\": \"Print String\"}"), *LibraryPath, Graph)).Status, 200);
	}
	ASSERT_EQ(Edit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("From the run"))).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(3, false, '%s'"), *LibraryPath));

	Module.RejectChanges();
	ExpectSameGraphs(ExportAllGraphs(Library), LibraryBefore);
	ExpectSameGraphs(ExportAllGraphs(Blueprint), DoorBefore);
}

// An Animation Blueprint armed as the page arms it (by its event graph): a run that deletes the
// state machine of its animation graph is reviewed, and a reject brings the state machine back
// with its states, and the Blueprint compiles as before.
TEST_F(FReviewTest, ARunThatDeletesTheStateMachineOfAnAnimationGraphCanBeRejected)
{
	UBlueprint* Anim = CopySample(TEXT("Characters"), TEXT("ABP_Character"));
	ASSERT_NE(Anim, nullptr);
	const FString AnimPath = Anim->GetPathName();
	FKismetEditorUtilities::CompileBlueprint(Anim);
	const EBlueprintStatus StatusBefore = Anim->Status;
	const TMap<FString, FString> Before = ExportAllGraphs(Anim);
	ArmAsThePageDoes(Module, SessionId, {AnimPath});
	const SorvanTestHandlers::FReply Deleted = RunCall(&FSorvanixModule::HandleEditGraph,
		FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"AnimGraph\", \"operations\": [{\"action\":\"delete_node\",\"node\":\"AnimGraphNode_StateMachine_1\"}]}"), *AnimPath));
	ASSERT_EQ(Deleted.Status, 200) << TCHAR_TO_UTF8(*Deleted.Body);
	ASSERT_LT(ExportAllGraphs(Anim).Num(), Before.Num()) << "the state machine's graphs went with it";
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());

	Module.RejectChanges();
	EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true, 0, '"));
	ExpectSameGraphs(ExportAllGraphs(Anim), Before);
	EXPECT_EQ(Anim->Status, StatusBefore);
}

// A member change whose effect reaches another graph: removing a function's parameter that a call in
// the event graph uses, value and link. It is reviewed, and a reject gives the parameter back, with
// the call's value and link, and the Blueprint compiles as before.
TEST_F(FReviewTest, RemovingAParameterACallUsesIsReviewedAndRejected)
{
	const auto Manage = [this](const FString& Operations, bool bAsRun)
	{
		const FString Body = FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}"), *Path, *Operations);
		return bAsRun ? RunCall(&FSorvanixModule::HandleManageBlueprint, Body) : UserCall(&FSorvanixModule::HandleManageBlueprint, Body);
	};
	ASSERT_EQ(Manage(TEXT("{\"action\":\"add_function\",\"name\":\"OpenBy\"},{\"action\":\"add_function_param\",\"function\":\"OpenBy\",\"param_name\":\"Amount\",\"type\":\"string\"},")
		TEXT("{\"action\":\"add_function_param\",\"function\":\"OpenBy\",\"param_name\":\"Label\",\"type\":\"string\"}"), false).Status, 200);
	const FString Call = UserCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"OpenBy\"}"), *Path)).DataText(TEXT("node_name"));
	ASSERT_NE(Node(Call), nullptr);
	const FString Sum = UserCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Get Platform User Name\"}"), *Path)).DataText(TEXT("node_name"));
	ASSERT_NE(Node(Sum), nullptr);
	const auto UserEdit = [this](const FString& Operations)
	{
		return UserCall(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"operations\": [%s]}"), *Path, *Operations));
	};
	ASSERT_EQ(UserEdit(SetDefault(Call, TEXT("Label"), TEXT("wide"))).Status, 200);
	ASSERT_EQ(UserEdit(Connect(Sum, TEXT("ReturnValue"), Call, TEXT("Amount"))).Status, 200);
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	const EBlueprintStatus StatusBefore = Blueprint->Status;
	const TMap<FString, FString> Before = ExportAllGraphs(Blueprint);
	Module.ArmDiffSessionForRun(SessionId, Path);

	for (const TCHAR* Param : {TEXT("Amount"), TEXT("Label")})
	{
		const SorvanTestHandlers::FReply Removed = Manage(FString::Printf(TEXT("{\"action\":\"remove_function_param\",\"function\":\"OpenBy\",\"param_name\":\"%s\"}"), Param), true);
		ASSERT_EQ(Removed.Status, 200) << TCHAR_TO_UTF8(*Removed.Body);
	}
	// The run compiles, as the agent does after a structural change: the call's pins follow the signature.
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleCompile, FString::Printf(TEXT("{\"blueprint\": \"%s\"}"), *Path)).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff()) << "a change to the function's signature is a change to review";

	Module.RejectChanges();
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	EXPECT_EQ(Blueprint->Status, StatusBefore);
	ExpectSameGraphs(ExportAllGraphs(Blueprint), Before);
	const UEdGraphPin* Amount = Node(Call)->FindPin(TEXT("Amount"), EGPD_Input);
	ASSERT_NE(Amount, nullptr);
	EXPECT_FALSE(Amount->bOrphanedPin);
	EXPECT_EQ(Amount->LinkedTo.Num(), 1);
	EXPECT_TEXT_EQ(Node(Call)->FindPin(TEXT("Label"))->DefaultValue, TEXT("wide"));
}

namespace
{
	/**
	 * The graphs' texts with each pin id given as its place among the pin ids of the texts: a pin a
	 * signature brings back is made afresh by the node's rebuild, under an id of its own.
	 */
	TMap<FString, FString> WithPinIdsInOrder(TMap<FString, FString> Graphs)
	{
		TMap<FString, int32> Places;
		for (TPair<FString, FString>& Each : Graphs)
		{
			const FRegexPattern Id(TEXT("(PinId=| )([0-9A-F]{32})([,)])"));
			FRegexMatcher Matcher(Id, Each.Value);
			FString Text;
			int32 From = 0;
			while (Matcher.FindNext())
			{
				const int32 Place = Places.FindOrAdd(Matcher.GetCaptureGroup(2), Places.Num());
				Text += Each.Value.Mid(From, Matcher.GetCaptureGroupBeginning(2) - From) + FString::Printf(TEXT("pin%d"), Place);
				From = Matcher.GetCaptureGroupEnding(2);
			}
			Each.Value = Text + Each.Value.Mid(From);
		}
		return Graphs;
	}
}

// A run that changes a function's parameters where a call in the event graph uses them (adds one and
// gives the call a value and a link on it; removes one the call links), rejected, reapplied and
// rejected again: each decision leaves every graph as the run left it or as it was before, the call's
// pins live with their values and links.
TEST_F(FReviewTest, AParameterChangeACallUsesIsRejectedReappliedAndRejectedAgain)
{
	const auto Manage = [this](const FString& Operations, bool bAsRun)
	{
		const FString Body = FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}"), *Path, *Operations);
		return bAsRun ? RunCall(&FSorvanixModule::HandleManageBlueprint, Body) : UserCall(&FSorvanixModule::HandleManageBlueprint, Body);
	};
	const auto InsertAsUser = [this](const TCHAR* Menu)
	{
		return UserCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"%s\"}"), *Path, Menu)).DataText(TEXT("node_name"));
	};
	const auto EditAsUser = [this](const FString& Operations)
	{
		return UserCall(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"operations\": [%s]}"), *Path, *Operations));
	};
	const TCHAR* const AddAmount = TEXT("{\"action\":\"add_function_param\",\"function\":\"OpenBy\",\"param_name\":\"Amount\",\"type\":\"string\"}");
	const struct
	{
		const char* Name;
		/** The call links its Amount pin before the run. */
		bool bAmountBefore;
		const TCHAR* RunsMemberChange;
		/** The run then links the call's Amount pin and sets its Label. */
		bool bRunWiresAmount;
	} Rows[] = {
		{"parameter removed", true, TEXT("{\"action\":\"remove_function_param\",\"function\":\"OpenBy\",\"param_name\":\"Amount\"}"), false},
		{"parameter added", false, AddAmount, true},
	};
	for (const auto& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		ASSERT_EQ(Manage(TEXT("{\"action\":\"add_function\",\"name\":\"OpenBy\"},{\"action\":\"add_function_param\",\"function\":\"OpenBy\",\"param_name\":\"Label\",\"type\":\"string\"}")
			+ (Row.bAmountBefore ? FString(TEXT(",")) + AddAmount : FString()), false).Status, 200);
		const FString Call = InsertAsUser(TEXT("OpenBy"));
		const FString Name = InsertAsUser(TEXT("Get Platform User Name"));
		ASSERT_NE(Node(Call), nullptr);
		ASSERT_NE(Node(Name), nullptr);
		const FString WiresAmount = Connect(Name, TEXT("ReturnValue"), Call, TEXT("Amount"));
		if (Row.bAmountBefore)
		{
			ASSERT_EQ(EditAsUser(WiresAmount + TEXT(",") + SetDefault(Call, TEXT("Label"), TEXT("by the user"))).Status, 200);
		}
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		const EBlueprintStatus StatusBefore = Blueprint->Status;
		const TMap<FString, FString> Before = ExportAllGraphs(Blueprint);

		Module.ArmDiffSessionForRun(SessionId, Path);
		const SorvanTestHandlers::FReply Changed = Manage(Row.RunsMemberChange, true);
		ASSERT_EQ(Changed.Status, 200) << TCHAR_TO_UTF8(*Changed.Body);
		// The agent compiles after a structural change: the call's pins follow the signature.
		ASSERT_EQ(RunCall(&FSorvanixModule::HandleCompile, FString::Printf(TEXT("{\"blueprint\": \"%s\"}"), *Path)).Status, 200);
		if (Row.bRunWiresAmount)
		{
			ASSERT_EQ(Edit(WiresAmount + TEXT(",") + SetDefault(Call, TEXT("Label"), TEXT("by the run"))).Status, 200);
		}
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		const EBlueprintStatus StatusAfterRun = Blueprint->Status;
		const TMap<FString, FString> AfterRun = ExportAllGraphs(Blueprint);
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());

		for (const char* const Decision : {"rejected", "reapplied", "rejected again"})
		{
			SCOPED_TRACE(Decision);
			const bool bReject = FCStringAnsi::Strcmp(Decision, "reapplied") != 0;
			if (bReject)
			{
				Module.RejectChanges();
			}
			else
			{
				ASSERT_TRUE(Module.CanReapplyChanges());
				Module.ReapplyChanges();
				ASSERT_TRUE(Module.HasPendingDiff());
			}
			const FString Notice = bReject ? TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true, 0, '") : TEXT("window.onDiffReady && window.onDiffReady(");
			EXPECT_TRUE(LastScript().StartsWith(Notice, ESearchCase::CaseSensitive) && !LastScript().Contains(TEXT("not_reverted"))) << TCHAR_TO_UTF8(*LastScript());
			FKismetEditorUtilities::CompileBlueprint(Blueprint);
			EXPECT_EQ(Blueprint->Status, bReject ? StatusBefore : StatusAfterRun);
			ExpectSameGraphs(WithPinIdsInOrder(ExportAllGraphs(Blueprint)), WithPinIdsInOrder(bReject ? Before : AfterRun));
			const UEdGraphPin* Amount = Node(Call)->FindPin(TEXT("Amount"), EGPD_Input);
			if (bReject == Row.bAmountBefore)
			{
				ASSERT_NE(Amount, nullptr);
				EXPECT_FALSE(Amount->bOrphanedPin);
				EXPECT_EQ(Amount->LinkedTo.Num(), 1);
			}
		}
		Module.DiffSessions.Reset();
		Blueprint = CopyDoor();
		ASSERT_NE(Blueprint, nullptr);
		Path = Blueprint->GetPathName();
		Graph = Blueprint->UbergraphPages[0];
	}
}

// A node is the baseline's node by its GUID and its name: a run that deletes a node and writes another
// carrying its GUID (its own export pasted back) has added a node and deleted one. A reject removes
// the one and brings the other back under its own name, once.
TEST_F(FReviewTest, ANodeGivenAnotherNodesGuidIsANodeOfItsOwn)
{
	const FString Print = TEXT("K2Node_CallFunction_0");
	const FGuid Guid = Node(Print)->NodeGuid;
	// Another node's text, carrying the deleted node's GUID.
	FString Text;
	FEdGraphUtilities::ExportNodesToText({Node(TEXT("K2Node_CallDelegate_0"))}, Text);
	Text.ReplaceInline(*(TEXT("NodeGuid=") + Node(TEXT("K2Node_CallDelegate_0"))->NodeGuid.ToString(EGuidFormats::Digits)), *(TEXT("NodeGuid=") + Guid.ToString(EGuidFormats::Digits)),
		ESearchCase::CaseSensitive);
	const FString AtArming = ExportWithoutPlacement(Graph);
	const int32 NodesAtArming = Graph->Nodes.Num();
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Edit(FString::Printf(TEXT("{\"action\":\"delete_node\",\"node\":\"%s\"}"), *Print)).Status, 200);
	const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("blueprint"), Path);
	Body->SetStringField(TEXT("t3d"), Text);
	const FString Result = [&]() { const FSorvanixModule::FRunToolCallScope Scope(Module, SessionId); return Module.ExecuteHandlerDirect(&FSorvanixModule::HandleInjectT3D, Body); }();
	ASSERT_FALSE(FSorvanixModule::IsToolResultError(Result)) << TCHAR_TO_UTF8(*Result);
	const auto* Pasted = Graph->Nodes.FindByPredicate([&Guid](const UEdGraphNode* Each) { return Each->NodeGuid == Guid; });
	ASSERT_NE(Pasted, nullptr);
	ASSERT_TEXT_NE((*Pasted)->GetName(), Print) << "the pasted node is another";
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	EXPECT_EQ(Record().AddedNodeGuids.Num(), 1);
	EXPECT_EQ(Record().DeletedNodeNames.Num(), 1);

	Module.RejectChanges();
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true, 0, '%s')"), *Path));
	EXPECT_EQ(Graph->Nodes.Num(), NodesAtArming);
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
}

namespace
{
	/** An edit of the user's while a review of the conversation is open or awaits the user's decision. */
	struct FUsersEdit
	{
		const char* Name;
		std::function<void(FSorvanixModule&, const FString& Path)> Make;
		/** What the graph shows of it once the review is rejected. */
		std::function<void(const UEdGraph&)> Kept;
		/** The reject's notice names it (it reached a node the run changed). */
		const TCHAR* Named;
	};

	/** When the user makes it, and what the editor goes through before the review is decided. */
	enum class EUsersMoment : uint8
	{
		BetweenRuns,
		BetweenRunsThenRestart,
		WhileTheRunWaitsThenKill,
		/** While the page shows another conversation: the review waits on disk. */
		WhileTheReviewWaitsOnDisk,
		/** After a restart, before the follow-up run: the restarted editor watches the review's graphs. */
		AfterARestart,
	};

	FString EditBodyOf(const FString& Path, const FString& Operations)
	{
		return FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"operations\": [%s]}"), *Path, *Operations);
	}

	const FUsersEdit UsersEdits[] = {
		{"ValueOnTheRunsNode", [](FSorvanixModule& Module, const FString& Path)
			{
				ASSERT_EQ(SorvanTestHandlers::Call(Module, &FSorvanixModule::HandleEditGraph, EditBodyOf(Path, SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("Mine")))).Status, 200);
			},
			[](const UEdGraph& Graph) { EXPECT_TEXT_EQ(Graph.FindNodeByName(FString(TEXT("K2Node_CallFunction_0")))->FindPin(TEXT("InString"))->DefaultValue, TEXT("Mine")); },
			TEXT("K2Node_CallFunction_0.InString kept \\'Mine\\'")},
		{"PastedNode", [](FSorvanixModule& Module, const FString& Path)
			{
				ASSERT_EQ(SorvanTestHandlers::Call(Module, &FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Do Once\"}"), *Path)).Status, 200);
			},
			[](const UEdGraph& Graph)
			{
				EXPECT_TRUE(Graph.Nodes.ContainsByPredicate([](const UEdGraphNode* Node) { return Node && Node->GetName().Contains(TEXT("MacroInstance")); })) << "the user's node stays";
			},
			nullptr},
		{"DeletedNodeTheRunDidNotTouch", [](FSorvanixModule& Module, const FString& Path)
			{
				ASSERT_EQ(SorvanTestHandlers::Call(Module, &FSorvanixModule::HandleEditGraph, EditBodyOf(Path, TEXT("{\"action\":\"delete_node\",\"node\":\"K2Node_CallDelegate_0\"}"))).Status, 200);
			},
			[](const UEdGraph& Graph) { EXPECT_EQ(Graph.FindNodeByName(FString(TEXT("K2Node_CallDelegate_0"))), nullptr) << "the user's deletion stands"; },
			nullptr},
	};

	class FUsersEditTest : public FReviewTest, public ::testing::WithParamInterface<std::tuple<FUsersEdit, EUsersMoment>>
	{
	};
}

// The user's edits while a review is open or undecided are the user's: a follow-up run joins the
// review without taking them for a run's, a crash or restart does not either, and a reject keeps them,
// naming those that reached what a run changed.
TEST_P(FUsersEditTest, AreKeptByRejectAndNamedWhereTheyMeetARunsChange)
{
	const FUsersEdit& UsersEdit = std::get<0>(GetParam());
	const EUsersMoment Moment = std::get<1>(GetParam());
	TUniquePtr<FSorvanixModule> Restarted;
	FSorvanixModule* Active = &Module;
	const auto Restart = [&]()
	{
		// The editor stops without a word (kill -9): the next start knows the review from the state file only.
		Restarted = MakeUnique<FSorvanixModule>();
		Restarted->PanelBrowsers.Add(Panel.Get());
		Restarted->LoadDiffStates();
		Restarted->SetCurrentSessionId(SessionId);
		Active = Restarted.Get();
	};
	const auto RunEdit = [&](const FString& Operations)
	{
		return SorvanTestHandlers::CallAsRun(*Active, SessionId, &FSorvanixModule::HandleEditGraph, EditBodyOf(Path, Operations)).Status;
	};

	const FString Duration = Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("Duration"))->DefaultValue;
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(RunEdit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("Run one"))), 200);
	const FString RunsNode = Insert(TEXT("Delay")).DataText(TEXT("node_name"));
	if (Moment == EUsersMoment::WhileTheRunWaitsThenKill)
	{
		UsersEdit.Make(Module, Path);
		Restart();
	}
	else
	{
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());
		if (Moment == EUsersMoment::AfterARestart)
		{
			Restart();
		}
		if (Moment == EUsersMoment::WhileTheReviewWaitsOnDisk)
		{
			Module.SetCurrentSessionId(OtherSessionId);
			ASSERT_TRUE(Module.DiffSessions.FindChecked(SessionId).IsOnDisk());
		}
		UsersEdit.Make(*Active, Path);
		if (Moment == EUsersMoment::BetweenRunsThenRestart)
		{
			Restart();
		}
		Active->SetCurrentSessionId(SessionId);
		// The follow-up: another pin of the run's node.
		Active->ArmDiffSessionForRun(SessionId, Path);
		ASSERT_EQ(RunEdit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("Duration"), TEXT("7.0"))), 200);
		Active->ComputeSessionDiff();
	}
	ASSERT_TRUE(Active->HasPendingDiff());
	EXPECT_TRUE(LastScript().StartsWith(TEXT("window.onDiffReady && window.onDiffReady(2, false, '"), ESearchCase::CaseSensitive))
		<< "the runs' node and value, nothing of the user's: " << TCHAR_TO_UTF8(*LastScript());

	Active->RejectChanges();
	UsersEdit.Kept(*Graph);
	EXPECT_EQ(Node(RunsNode), nullptr) << "the run's node goes";
	EXPECT_TEXT_EQ(Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("Duration"))->DefaultValue, Duration);
	if (UsersEdit.Named)
	{
		EXPECT_TEXT_CONTAINS(LastScript(), UsersEdit.Named);
	}
	else
	{
		EXPECT_TRUE(LastScript().StartsWith(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true, 0, '"), ESearchCase::CaseSensitive)
			&& LastScript().EndsWith(TEXT("')"), ESearchCase::CaseSensitive)) << "nothing to name: " << TCHAR_TO_UTF8(*LastScript());
	}
}

namespace
{
	std::string UsersEditCaseName(const ::testing::TestParamInfo<std::tuple<FUsersEdit, EUsersMoment>>& Info)
	{
		static const char* const Moments[] = {"BetweenRuns", "BetweenRunsThenRestart", "WhileTheRunWaitsThenKill", "WhileTheReviewWaitsOnDisk", "AfterARestart"};
		return std::string(std::get<0>(Info.param).Name) + "_" + Moments[int32(std::get<1>(Info.param))];
	}
}

INSTANTIATE_TEST_SUITE_P(Moments, FUsersEditTest, ::testing::Combine(::testing::ValuesIn(UsersEdits),
	::testing::Values(EUsersMoment::BetweenRuns, EUsersMoment::BetweenRunsThenRestart, EUsersMoment::WhileTheRunWaitsThenKill, EUsersMoment::WhileTheReviewWaitsOnDisk,
		EUsersMoment::AfterARestart)), UsersEditCaseName);

// Every graph of a reviewed Blueprint is the review's, and what the user does in one of them is the
// user's: the banner counts only the runs' changes, and a reject takes the runs' nodes out of the
// construction script and keeps the node the user put there while the review was open.
TEST_F(FReviewTest, TheUsersEditOfAnotherGraphIsTheUsersAndAFollowUpsIsTheRuns)
{
	UEdGraph* Construction = Blueprint->FunctionGraphs[0];
	const auto Holds = [Construction](const FString& NodeName)
	{
		return Construction->Nodes.ContainsByPredicate([&NodeName](const UEdGraphNode* Each) { return Each && Each->GetName().Equals(NodeName, ESearchCase::CaseSensitive); });
	};
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Edit(SetDefault(TEXT("K2Node_CallFunction_0"), TEXT("InString"), TEXT("Run"))).Status, 200);
	const auto Users = UserCall(&FSorvanixModule::HandleInsertNode,
		FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Print String\", \"graph\": \"UserConstructionScript\"}"), *Path));
	ASSERT_EQ(Users.Status, 200);
	const FString UsersNode = Users.DataText(TEXT("node_name"));
	Module.ComputeSessionDiff();
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(1, false, '%s')"), *Path)) << "the user's node is not the run's";

	// A follow-up run that edits that graph too: its node is the runs'.
	Module.ArmDiffSessionForRun(SessionId, Path);
	const auto Runs = RunCall(&FSorvanixModule::HandleInsertNode,
		FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Delay\", \"graph\": \"UserConstructionScript\"}"), *Path));
	ASSERT_EQ(Runs.Status, 200);
	const FString RunsNode = Runs.DataText(TEXT("node_name"));
	Module.ComputeSessionDiff();
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(2, false, '%s')"), *Path));

	Module.RejectChanges();
	EXPECT_TRUE(Holds(UsersNode)) << "the user's node stays";
	EXPECT_FALSE(Holds(RunsNode)) << "the follow-up's node goes";
}

namespace
{
	/** A way a run starts, and the edit its scripted model makes through the real tools. */
	struct FRunStart
	{
		const char* Name;
		/** The model's replies, in order: the edit is in the last run started. */
		std::function<std::string(const std::string& EditTurn)> Replies;
		std::function<void(class FRunStartTest&)> Start;
		/** An earlier run of the conversation set the node's Duration, and the review still holds it. */
		bool bEarlierRun = false;
	};

	class FRunStartTest : public FReviewTest, public ::testing::WithParamInterface<FRunStart>
	{
	public:
		static void SetUpTestSuite()
		{
			Mock = new FSorvanMockModels();
			ASSERT_TRUE(Mock->Start());
		}

		static void TearDownTestSuite()
		{
			delete Mock;
			Mock = nullptr;
		}

		void SetUp() override
		{
			FReviewTest::SetUp();
			ASSERT_TRUE(Mock->Reset(true));
			Module.AgentConfig.AnthropicApiKey = TEXT("sk-ant-review");
			Module.AgentConfig.ApiBaseUrl = Mock->BaseUrl();
			Module.AgentConfig.Model = TEXT("claude-sonnet-4-6");
		}

		void TearDown() override
		{
			Module.MessageQueue = FSorvanixMessageQueue();
			Module.AbortAgent();
			SorvanTestGameThread::PumpUntil([this]() { return !Module.IsAnyAgentRunActive(); }, 60.0);
			FReviewTest::TearDown();
		}

		/** The model's edit: a value of the door's print node, through the graph edit tool. */
		std::string EditTurn() const
		{
			return "{\"kind\":\"anthropic_stream\",\"blocks\":[{\"type\":\"tool_use\",\"id\":\"toolu_edit\",\"name\":\"edit_blueprint\",\"input\":{\"blueprint\":\""
				+ ToUtf8(Path) + "\",\"graph\":\"EventGraph\",\"operations\":[{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_0\",\"pin\":\"InString\",\"value\":\"By the run\"}]}}],\"stop_reason\":\"tool_use\"}";
		}

		bool PumpUntilIdle()
		{
			return SorvanTestGameThread::PumpUntil([this]() { return !Module.IsAnyAgentRunActive() && !Module.MessageQueue.HasNext() && FGameThread::NumPending() == 0; }, 60.0);
		}

		FString RefsOfTheDoor() const
		{
			return FString::Printf(TEXT("[{\"path\":\"%s\",\"name\":\"Door\",\"class\":\"Blueprint\"}]"), *Path);
		}

		void StartApiRun()
		{
			const std::string Body = "{\"input\":\"Change the print\",\"session_id\":\"" + ToUtf8(SessionId) + "\"}";
			FHttpServerRequest Request;
			Request.Body.Append(reinterpret_cast<const uint8*>(Body.data()), static_cast<int32>(Body.size()));
			Module.HandleAgentRun(Request, [](TUniquePtr<FHttpServerResponse>&&) {});
		}

		FSorvanixModule& GetModule() { return Module; }
		const FString& GetSessionId() const { return SessionId; }
		static FSorvanMockModels* Mock;
	};

	FSorvanMockModels* FRunStartTest::Mock = nullptr;

	const std::string DoneTurn = R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"Done."}]})";
	const std::string SlowDoneTurn = R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"Working."}],"delay_ms":1500})";

	const FRunStart RunStarts[] = {
		{"TypedNamingTheBlueprint", [](const std::string& Edit) { return "[" + Edit + "," + DoneTurn + "]"; },
			[](FRunStartTest& T) { T.GetModule().LaunchAgent(TEXT("Change the print"), FString(), T.GetSessionId(), T.RefsOfTheDoor()); }},
		{"TypedNamingNoBlueprint", [](const std::string& Edit) { return "[" + Edit + "," + DoneTurn + "]"; },
			[](FRunStartTest& T) { T.GetModule().LaunchAgent(TEXT("Change the print"), FString(), T.GetSessionId(), TEXT("[]")); }},
		{"QueuedFollowUpJoinsTheFirstRunsReview", [](const std::string& Edit)
			{
				// The first run sets another value of the node; the follow-up, queued meanwhile, names the Blueprint as the page does.
				std::string First = Edit;
				First.replace(First.find("\"InString\""), 10, "\"Duration\"");
				First.replace(First.find("By the run"), 10, "9.5");
				return "[" + First + "," + SlowDoneTurn + "," + Edit + "," + DoneTurn + "]";
			},
			[](FRunStartTest& T)
			{
				T.GetModule().LaunchAgent(TEXT("Slow the door"), FString(), T.GetSessionId(), T.RefsOfTheDoor());
				T.GetModule().EnqueueMessage(TEXT("Change the print"), T.RefsOfTheDoor(), FString(), T.GetSessionId());
			}, true},
		{"RetryOfAFailedRun", [](const std::string& Edit) { return R"([{"kind":"http_error","status":400,"message":"refused"},)" + Edit + "," + DoneTurn + "]"; },
			[](FRunStartTest& T)
			{
				T.GetModule().LaunchAgent(TEXT("Change the print"), FString(), T.GetSessionId(), TEXT("[]"));
				ASSERT_TRUE(T.PumpUntilIdle());
				ASSERT_TEXT_EQ(T.GetModule().RetryRunOf(T.GetSessionId()), FString());
			}},
		{"PlanBuild", [](const std::string& Edit) { return "[" + Edit + "," + DoneTurn + "]"; },
			[](FRunStartTest& T)
			{
				// What "Approve and build" sends: the plan's text, naming no asset.
				T.GetModule().LaunchAgent(TEXT("Implement this approved plan. The plan file is at plans/door.md.\n\nChange the print."), FString(), T.GetSessionId(), TEXT("[]"));
			}},
		{"AgentRouteNamingNoBlueprint", [](const std::string& Edit) { return "[" + Edit + "," + DoneTurn + "]"; },
			[](FRunStartTest& T) { T.StartApiRun(); }},
	};
}

// Whatever starts a run, its changes await the user's decision, and a reject gives the graph back.
TEST_P(FRunStartTest, TheRunsChangesAreReviewed)
{
	const FString AtArming = ExportWithoutPlacement(Graph);
	ASSERT_TRUE(Mock->Script(GetParam().Replies(EditTurn())));
	GetParam().Start(*this);
	if (HasFatalFailure())
	{
		return;
	}
	ASSERT_TRUE(PumpUntilIdle());
	ASSERT_TEXT_EQ(Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("InString"))->DefaultValue, TEXT("By the run"));
	if (GetParam().bEarlierRun)
	{
		ASSERT_TRUE(Node(TEXT("K2Node_CallFunction_0"))->FindPin(TEXT("Duration"))->DefaultValue.StartsWith(TEXT("9.5")));
	}
	Module.SetCurrentSessionId(SessionId);
	ASSERT_TRUE(Module.HasPendingDiff());
	EXPECT_TEXT_EQ(LastScript(), FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(1, false, '%s')"), *Path));

	Module.RejectChanges();
	EXPECT_TEXT_EQ(ExportWithoutPlacement(Graph), AtArming);
}

INSTANTIATE_TEST_SUITE_P(Starts, FRunStartTest, ::testing::ValuesIn(RunStarts),
	[](const ::testing::TestParamInfo<FRunStart>& Info) { return std::string(Info.param.Name); });

namespace
{
	/** The Blueprint's variables as their entries' texts, by name. */
	TMap<FString, FString> VariablesOf(const UBlueprint& Blueprint)
	{
		TMap<FString, FString> Variables = SorvanixReviewGraph::RestorableMemberTexts(Blueprint);
		for (auto It = Variables.CreateIterator(); It; ++It)
		{
			if (!It.Key().StartsWith(TEXT("variable ")))
			{
				It.RemoveCurrent();
			}
		}
		return Variables;
	}
}

// The record is the whole Blueprint: a run's change to a member that other graphs use (a variable's
// container type, a variable or a called function removed, a function added) is reviewed, a reject
// gives the member back with the links its users had and the Blueprint compiles as before, and a
// reapply makes the change again.
TEST_F(FReviewTest, AMemberChangeOtherGraphsFeelIsRejectedAndReapplied)
{
	const auto Manage = [this](const FString& Operations, bool bAsRun)
	{
		const FString Body = FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}"), *Path, *Operations);
		return bAsRun ? RunCall(&FSorvanixModule::HandleManageBlueprint, Body) : UserCall(&FSorvanixModule::HandleManageBlueprint, Body);
	};
	ASSERT_EQ(Manage(TEXT("{\"action\":\"add_function\",\"name\":\"OpenBy\"}"), false).Status, 200);
	const FString Call = UserCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"OpenBy\"}"), *Path)).DataText(TEXT("node_name"));
	ASSERT_NE(Node(Call), nullptr);
	ASSERT_EQ(UserCall(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"EventGraph\", \"operations\": [%s]}"), *Path,
		*Connect(TEXT("K2Node_CallFunction_0"), TEXT("then"), Call, TEXT("execute")))).Status, 200);
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	const EBlueprintStatus StatusBefore = Blueprint->Status;

	const struct
	{
		const char* Name;
		const TCHAR* Operation;
		/** The graph that tells the reapplied and rejected-again states, where those are compared by it alone. */
		const TCHAR* OnlyGraph;
	} Rows[] = {
		{"container type", TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"container_type\",\"value\":\"array\"}"), nullptr},
		{"variable removed", TEXT("{\"action\":\"remove_variable\",\"name\":\"OpenCount\"}"), nullptr},
		// The decision's compile rebuilds the call without the function's target pin, which the run's left stale.
		{"called function removed", TEXT("{\"action\":\"remove_function\",\"name\":\"OpenBy\"}"), TEXT("OpenBy")},
		{"function added", TEXT("{\"action\":\"add_function\",\"name\":\"AddedByRun\"}"), nullptr},
	};
	for (const auto& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		const TMap<FString, FString> Before = ExportAllGraphs(Blueprint);
		const TMap<FString, FString> VariablesBefore = VariablesOf(*Blueprint);
		Module.ArmDiffSessionForRun(SessionId, Path);
		const SorvanTestHandlers::FReply Changed = Manage(Row.Operation, true);
		ASSERT_EQ(Changed.Status, 200) << TCHAR_TO_UTF8(*Changed.Body);
		ASSERT_FALSE(Changed.Body.Contains(TEXT("\"success\":false"))) << TCHAR_TO_UTF8(*Changed.Body);
		// The agent compiles after a structural change: the users of the member follow it.
		ASSERT_EQ(RunCall(&FSorvanixModule::HandleCompile, FString::Printf(TEXT("{\"blueprint\": \"%s\"}"), *Path)).Status, 200);
		const TMap<FString, FString> AfterRun = ExportAllGraphs(Blueprint);
		const TMap<FString, FString> VariablesAfterRun = VariablesOf(*Blueprint);
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff()) << "a member change is a change to review";
		EXPECT_TRUE(Record().Uncovered.IsEmpty()) << TCHAR_TO_UTF8(*FString::Join(Record().Uncovered, TEXT("; ")));

		Module.RejectChanges();
		EXPECT_FALSE(LastScript().Contains(TEXT("not restored"))) << TCHAR_TO_UTF8(*LastScript());
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		EXPECT_EQ(Blueprint->Status, StatusBefore);
		ExpectSameGraphs(ExportAllGraphs(Blueprint), Before);
		ExpectSameGraphs(VariablesOf(*Blueprint), VariablesBefore);

		Module.ReapplyChanges();
		EXPECT_TRUE(Module.HasPendingDiff());
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		const auto Only = [&Row](TMap<FString, FString> Graphs)
		{
			return Row.OnlyGraph ? TMap<FString, FString>{{Row.OnlyGraph, Graphs.FindRef(Row.OnlyGraph)}} : Graphs;
		};
		{
			SCOPED_TRACE("reapplied");
			ExpectSameGraphs(Only(ExportAllGraphs(Blueprint)), Only(AfterRun));
			ExpectSameGraphs(VariablesOf(*Blueprint), VariablesAfterRun);
		}
		Module.RejectChanges();
		SCOPED_TRACE("rejected again");
		ExpectSameGraphs(Only(ExportAllGraphs(Blueprint)), Only(Before));
		Module.DiffSessions.Reset();
	}
}

// A member the user changed after the run is the user's: a reject leaves it and names it, and a
// member the run did not change is not touched.
TEST_F(FReviewTest, RejectKeepsAMemberTheUserChangedAfterTheRunAndNamesIt)
{
	const auto Manage = [this](const FString& Operations, bool bAsRun)
	{
		const FString Body = FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}"), *Path, *Operations);
		return bAsRun ? RunCall(&FSorvanixModule::HandleManageBlueprint, Body) : UserCall(&FSorvanixModule::HandleManageBlueprint, Body);
	};
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Manage(TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"container_type\",\"value\":\"array\"},")
		TEXT("{\"action\":\"add_variable\",\"name\":\"RunSpeed\",\"type\":\"float\"}"), true).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	ASSERT_EQ(Manage(TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"container_type\",\"value\":\"set\"},")
		TEXT("{\"action\":\"add_variable\",\"name\":\"UserSpeed\",\"type\":\"float\"}"), false).Status, 200);
	const TMap<FString, FString> Variables = VariablesOf(*Blueprint);
	Module.RejectChanges();
	const TMap<FString, FString> After = VariablesOf(*Blueprint);
	EXPECT_TEXT_EQ(After.FindRef(TEXT("variable OpenCount")), Variables.FindRef(TEXT("variable OpenCount"))) << "the user's change is kept";
	EXPECT_TRUE(After.Contains(TEXT("variable UserSpeed")));
	EXPECT_FALSE(After.Contains(TEXT("variable RunSpeed")));
	EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("variable OpenCount of %s"), *Blueprint->GetPackage()->GetName()));
}

// The member changes are kept in the state file: a restart between the run and the reject, and
// between the reject and the reapply, loses none of them.
TEST_F(FReviewTest, MemberChangesAreRejectedAndReappliedAcrossRestarts)
{
	const TMap<FString, FString> Before = VariablesOf(*Blueprint);
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [")
		TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"container_type\",\"value\":\"array\"}]}"), *Path)).Status, 200);
	Module.ComputeSessionDiff();
	const TMap<FString, FString> AfterRun = VariablesOf(*Blueprint);

	FSorvanixModule Restarted;
	Restarted.PanelBrowsers.Add(Panel.Get());
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	ASSERT_TRUE(Restarted.HasPendingDiff());
	Restarted.RejectChanges();
	ExpectSameGraphs(VariablesOf(*Blueprint), Before);

	FSorvanixModule RestartedAgain;
	RestartedAgain.LoadDiffStates();
	RestartedAgain.SetCurrentSessionId(SessionId);
	ASSERT_TRUE(RestartedAgain.CanReapplyChanges());
	RestartedAgain.ReapplyChanges();
	ExpectSameGraphs(VariablesOf(*Blueprint), AfterRun);
}

// What the review names and does not restore is told as whose change it is, member by member: a
// component the user changed while the run changed a class default is the user's, the class default
// the run's.
TEST_F(FReviewTest, TheNoticeSaysWhichMembersTheUserChanged)
{
	UBlueprint* Actor = CopySample(TEXT("Blueprints"), TEXT("BP_DemoActor"));
	const FString ActorPath = Actor->GetPathName();
	const FString Package = Actor->GetPackage()->GetName();
	Module.ArmDiffSessionForRun(SessionId, ActorPath);
	const SorvanTestHandlers::FReply Runs = RunCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [")
		TEXT("{\"action\":\"set_class_default\",\"property\":\"InitialLifeSpan\",\"value\":\"4.5\"}]}"), *ActorPath));
	ASSERT_EQ(Runs.Status, 200) << TCHAR_TO_UTF8(*Runs.Body);
	const SorvanTestHandlers::FReply Users = UserCall(&FSorvanixModule::HandleManageComponents, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [")
		TEXT("{\"action\": \"set_component_property\", \"name\": \"Light\", \"property\": \"RelativeLocation\", \"value\": \"(X=1.0,Y=2.0,Z=3.0)\"}]}"), *ActorPath));
	ASSERT_EQ(Users.Status, 200) << TCHAR_TO_UTF8(*Users.Body);
	Module.ComputeSessionDiff();
	EXPECT_TEXT_EQ(Record().Uncovered, TArray<FString>({FString::Printf(TEXT("component Light of %s (changed by you)"), *Package),
		FString::Printf(TEXT("class default InitialLifeSpan of %s (added)"), *Package)}));

	// A follow-up run that changes the component too makes its change the runs'.
	Module.ArmDiffSessionForRun(SessionId, ActorPath);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleManageComponents, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [")
		TEXT("{\"action\": \"set_component_property\", \"name\": \"Light\", \"property\": \"RelativeLocation\", \"value\": \"(X=4.0,Y=5.0,Z=6.0)\"}]}"), *ActorPath)).Status, 200);
	Module.ComputeSessionDiff();
	EXPECT_TEXT_CONTAINS(Record().Uncovered, FString::Printf(TEXT("component Light of %s"), *Package));
}

// A waiting review whose file was damaged while it waited on disk cannot be read back: the log and the
// pages name it, its file is kept aside, nothing is left to decide, and another conversation's review
// on disk reads back whole.
TEST_F(FReviewTest, AWaitingReviewThatCannotBeReadBackIsNamedAndTheOthersRead)
{
	for (const FString& Id : {SessionId, LaterSessionId})
	{
		Module.ArmDiffSessionForRun(Id, Path);
		ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
		Module.ComputeSessionDiff();
	}
	Module.SetCurrentSessionId(OtherSessionId);
	const FString Folder = FPaths::GetPath(FSorvanixModule::GetDiffStatePath());
	TArray<FString> Records;
	IFileManager::Get().FindFiles(Records, *Folder, TEXT(".json"));
	Records.RemoveAll([](const FString& Name) { return !Name.StartsWith(TEXT("diff_state.record-"), ESearchCase::CaseSensitive); });
	ASSERT_EQ(Records.Num(), 2) << "each waiting review is a file of its own";
	const FString Damaged = Records[0].Contains(FString::Printf(TEXT("%08x"), FCrc::StrCrc32(*SessionId.ToLower()))) ? Records[0] : Records[1];
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"blueprint\": "), *(Folder / Damaged)));

	FCaptureOutputDevice Log;
	GLog->AddOutputDevice(&Log);
	Module.SetCurrentSessionId(SessionId);
	GLog->Flush();
	GLog->RemoveOutputDevice(&Log);
	EXPECT_FALSE(Module.HasPendingDiff());
	ASSERT_EQ(SorvanTestLog::CountLines(Log, TEXT("LogSorvanix"), ELogVerbosity::Warning), 1);
	EXPECT_TEXT_CONTAINS(Log.GetLines().Last().Text, FString::Printf(TEXT("the review of conversation %s"), *SessionId));
	EXPECT_TEXT_CONTAINS(Module.GetWriteProblemsJson(), TEXT(".unusable-")) << "the pages are told where the file is kept";
	EXPECT_FALSE(FPaths::FileExists(Folder / Damaged)) << "kept aside, under another name";

	Module.SetCurrentSessionId(LaterSessionId);
	EXPECT_TRUE(Module.HasPendingDiff());
	EXPECT_EQ(Record().AddedNodeGuids.Num(), 0);
	EXPECT_EQ(Module.FindReview(LaterSessionId)->AddedNodeGuids.Num(), 1);
}

namespace
{
	/** The text of each of the review's files beside the state file (records, journals, change lists), by name. */
	TMap<FString, FString> ReviewFilesBesideTheState()
	{
		const FString Folder = FPaths::GetPath(FSorvanixModule::GetDiffStatePath());
		TArray<FString> Names;
		IFileManager::Get().FindFiles(Names, *Folder, nullptr);
		TMap<FString, FString> Texts;
		for (const FString& Name : Names)
		{
			FString Text;
			const bool bBeside = Name.StartsWith(TEXT("diff_state."), ESearchCase::CaseSensitive) && Name != FPaths::GetCleanFilename(FSorvanixModule::GetDiffStatePath());
			if (bBeside && FFileHelper::LoadFileToString(Text, *(Folder / Name)))
			{
				Texts.Add(Name, Text);
			}
		}
		return Texts;
	}
}

// Three conversations' reviews of one Blueprint wait on disk. What the user does elsewhere (an asset
// copied, renamed and deleted) leaves nothing in any of the review's files, and what the user changes
// in the reviewed Blueprint is noted once for all three, in the state file alone: the follow-up run of
// any of them names it as the user's.
TEST_F(FReviewTest, WhatTheUserTouchesIsNotedOnceForAllWaitingReviews)
{
	UBlueprint* Actor = CopySample(TEXT("Blueprints"), TEXT("BP_DemoActor"));
	const FString ActorPath = Actor->GetPathName();
	const FString Package = Actor->GetPackage()->GetName();
	const auto SetLifeSpan = [this, &ActorPath](const FString& Id, int32 Seconds)
	{
		return SorvanTestHandlers::CallAsRun(Module, Id, &FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [")
			TEXT("{\"action\":\"set_class_default\",\"property\":\"InitialLifeSpan\",\"value\":\"%d.5\"}]}"), *ActorPath, Seconds)).Status;
	};
	const FString Conversations[] = {SessionId, LaterSessionId, TEXT("0badc0de-1234-4abc-8def-000000000003")};
	for (int32 Index = 0; Index < UE_ARRAY_COUNT(Conversations); ++Index)
	{
		Module.ArmDiffSessionForRun(Conversations[Index], ActorPath);
		ASSERT_EQ(SetLifeSpan(Conversations[Index], Index + 1), 200);
		ASSERT_EQ(SorvanTestHandlers::CallAsRun(Module, Conversations[Index], &FSorvanixModule::HandleInsertNode,
			FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Print String\"}"), *ActorPath)).Status, 200);
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());
	}
	Module.SetCurrentSessionId(OtherSessionId);

	const auto Asset = [this](const FString& Body) { EXPECT_EQ(UserCall(&FSorvanixModule::HandleManageAsset, Body).Status, 200) << TCHAR_TO_UTF8(*Body); };
	Asset(FString::Printf(TEXT("{\"action\":\"duplicate\",\"asset_path\":\"%s\",\"new_name\":\"BP_UsersCopy\"}"), *Blueprint->GetPackage()->GetName()));
	Asset(TEXT("{\"action\":\"rename\",\"asset_path\":\"/Game/Review/BP_UsersCopy\",\"new_name\":\"BP_UsersCopyRenamed\"}"));
	Asset(TEXT("{\"action\":\"delete\",\"asset_path\":\"/Game/Review/BP_UsersCopyRenamed\"}"));
	ASSERT_EQ(UserCall(&FSorvanixModule::HandleManageComponents, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [")
		TEXT("{\"action\": \"set_component_property\", \"name\": \"Light\", \"property\": \"RelativeLocation\", \"value\": \"(X=1.0,Y=2.0,Z=3.0)\"}]}"), *ActorPath)).Status, 200);

	for (const TPair<FString, FString>& File : ReviewFilesBesideTheState())
	{
		// A compile reconstructs the runs' nodes: each review keeps them as its run left them, nothing else.
		EXPECT_FALSE(File.Value.Contains(TEXT("BP_UsersCopy")) || File.Value.Contains(TEXT("touched_outside"))) << "the user's touches are not in " << TCHAR_TO_UTF8(*File.Key);
	}
	FString State;
	ASSERT_TRUE(FFileHelper::LoadFileToString(State, *FSorvanixModule::GetDiffStatePath()));
	EXPECT_FALSE(State.Contains(TEXT("BP_UsersCopy"))) << TCHAR_TO_UTF8(*State);
	EXPECT_EQ(SorvanTestLog::CountOccurrences(TCHAR_TO_UTF8(*State), TCHAR_TO_UTF8(*(TEXT("\"") + Package + TEXT("\": \"")))), 1) << "noted once: " << TCHAR_TO_UTF8(*State);

	Module.ArmDiffSessionForRun(LaterSessionId, ActorPath);
	ASSERT_EQ(SetLifeSpan(LaterSessionId, 9), 200);
	Module.ComputeSessionDiff();
	EXPECT_TEXT_CONTAINS(Module.FindReview(LaterSessionId)->Uncovered, FString::Printf(TEXT("component Light of %s (changed by you)"), *Package));
}

namespace
{
	/** The Blueprint's package file as it is on disk. */
	FString PackageFileOf(const UBlueprint& Blueprint)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *FPackageName::LongPackageNameToFilename(Blueprint.GetPackage()->GetName(), FPackageName::GetAssetPackageExtension()));
		return Text;
	}

	bool HasMemberGraph(const UBlueprint& Blueprint, const TCHAR* Name)
	{
		const auto Named = [Name](const UEdGraph* Graph) { return Graph && Graph->GetName().Equals(Name, ESearchCase::CaseSensitive); };
		return Blueprint.FunctionGraphs.ContainsByPredicate(Named) || Blueprint.MacroGraphs.ContainsByPredicate(Named);
	}

	/** An edit of the user's to the Blueprint's members while a review of the conversation is open or awaits the user's decision. */
	struct FUsersMemberEdit
	{
		const char* Name;
		/** The user's operations through the Blueprint tool. */
		const TCHAR* Operations;
		/** What the Blueprint and its file show of it once the review is rejected. */
		std::function<void(const UBlueprint&, const FString& File)> Kept;
		/** The entry of the variable the run changed, OpenCount, holds this once the review is rejected. */
		const TCHAR* OpenCountHolds;
		/** The reject's notice names the user's edit (it met a run's change). */
		const TCHAR* Named;
		/** The Blueprint compiles as the user's edit leaves it (a set of the user's does not fit the variable's node). */
		bool bCompiles = true;
	};

	const FUsersMemberEdit UsersMemberEdits[] = {
		{"VariableAdded", TEXT("{\"action\":\"add_variable\",\"name\":\"UserSpeed\",\"type\":\"float\"}"),
			[](const UBlueprint& Blueprint, const FString& File)
			{
				EXPECT_TRUE(SorvanixReviewGraph::RestorableMemberTexts(Blueprint).Contains(TEXT("variable UserSpeed")));
				EXPECT_TEXT_CONTAINS(File, TEXT("VarName=\"UserSpeed\""));
			},
			TEXT("ContainerType=None"), nullptr},
		{"VariableRemoved", TEXT("{\"action\":\"remove_variable\",\"name\":\"Spare\"}"),
			[](const UBlueprint& Blueprint, const FString& File)
			{
				EXPECT_FALSE(SorvanixReviewGraph::RestorableMemberTexts(Blueprint).Contains(TEXT("variable Spare"))) << "the user's removal stands";
				EXPECT_FALSE(File.Contains(TEXT("VarName=\"Spare\"")));
			},
			TEXT("ContainerType=None"), nullptr},
		{"SettingOfTheRunsVariable", TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"category\",\"value\":\"Mine\"}"),
			[](const UBlueprint&, const FString& File) { EXPECT_TEXT_CONTAINS(File, TEXT("\"Mine\"")); },
			TEXT("\"Mine\""), nullptr},
		{"TheSettingTheRunChanged", TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"container_type\",\"value\":\"set\"}"),
			[](const UBlueprint&, const FString& File) { EXPECT_TEXT_CONTAINS(File, TEXT("ContainerType=Set")); },
			TEXT("ContainerType=Set"), TEXT("variable OpenCount of"), false},
		{"FunctionAdded", TEXT("{\"action\":\"add_function\",\"name\":\"UserFunction\"}"),
			[](const UBlueprint& Blueprint, const FString& File)
			{
				EXPECT_TRUE(HasMemberGraph(Blueprint, TEXT("UserFunction")));
				EXPECT_TEXT_CONTAINS(File, TEXT("UserFunction"));
			},
			TEXT("ContainerType=None"), nullptr},
		{"MacroAdded", TEXT("{\"action\":\"add_macro\",\"name\":\"UserMacro\"}"),
			[](const UBlueprint& Blueprint, const FString& File)
			{
				EXPECT_TRUE(HasMemberGraph(Blueprint, TEXT("UserMacro")));
				EXPECT_TEXT_CONTAINS(File, TEXT("UserMacro"));
			},
			TEXT("ContainerType=None"), nullptr},
	};

	/** When the user makes the member edit, and what the editor goes through before the review is decided. */
	enum class EMemberMoment : uint8
	{
		DuringTheRun,
		BetweenRuns,
		DuringTheRunThenKill,
	};

	class FUsersMemberEditTest : public FReviewTest, public ::testing::WithParamInterface<std::tuple<FUsersMemberEdit, EMemberMoment>>
	{
	protected:
		SorvanTestHandlers::FReply Manage(FSorvanixModule& On, const FString& Operations, bool bAsRun)
		{
			const FString Body = FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}"), *Path, *Operations);
			return bAsRun ? SorvanTestHandlers::CallAsRun(On, SessionId, &FSorvanixModule::HandleManageBlueprint, Body)
				: SorvanTestHandlers::Call(On, &FSorvanixModule::HandleManageBlueprint, Body);
		}
	};
}

// The runs' member changes are taken back change by change, and the user's member edits during a
// run, between a run and its follow-up, and before a crash stay: the banner counts only the runs'
// changes, a reject leaves the user's variables, settings, functions and macros in the Blueprint and
// its file (naming the one that met a run's change), the Blueprint compiles, and a restart finds the
// rejected review as the file shows it.
TEST_P(FUsersMemberEditTest, AreKeptByRejectAndTheRunsAreTakenBack)
{
	const FUsersMemberEdit& UsersEdit = std::get<0>(GetParam());
	const EMemberMoment Moment = std::get<1>(GetParam());
	ASSERT_EQ(Manage(Module, TEXT("{\"action\":\"add_variable\",\"name\":\"Spare\",\"type\":\"int\"}"), false).Status, 200);
	TUniquePtr<FSorvanixModule> Restarted;
	FSorvanixModule* Active = &Module;

	Module.ArmDiffSessionForRun(SessionId, Path);
	const SorvanTestHandlers::FReply First = Manage(Module, TEXT("{\"action\":\"add_variable\",\"name\":\"RunSpeed\",\"type\":\"float\"},")
		TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"container_type\",\"value\":\"array\"}"), true);
	ASSERT_EQ(First.Status, 200) << TCHAR_TO_UTF8(*First.Body);
	int32 RunsChanges = 2;
	if (Moment == EMemberMoment::BetweenRuns)
	{
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());
		ASSERT_EQ(Manage(Module, UsersEdit.Operations, false).Status, 200);
		Module.ArmDiffSessionForRun(SessionId, Path);
	}
	else
	{
		ASSERT_EQ(Manage(Module, UsersEdit.Operations, false).Status, 200);
	}
	if (Moment == EMemberMoment::DuringTheRunThenKill)
	{
		// The editor stops without a word: the next start reviews the run from what it left on disk.
		Restarted = MakeUnique<FSorvanixModule>();
		Restarted->PanelBrowsers.Add(Panel.Get());
		Restarted->LoadDiffStates();
		Restarted->SetCurrentSessionId(SessionId);
		Active = Restarted.Get();
	}
	else
	{
		ASSERT_EQ(Manage(Module, TEXT("{\"action\":\"add_function\",\"name\":\"RunFunction\"}"), true).Status, 200);
		Module.ComputeSessionDiff();
		++RunsChanges;
	}
	ASSERT_TRUE(Active->HasPendingDiff());
	EXPECT_TRUE(LastScript().StartsWith(FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(%d, false, '"), RunsChanges), ESearchCase::CaseSensitive))
		<< "the runs' member changes, none of the user's: " << TCHAR_TO_UTF8(*LastScript());

	Active->RejectChanges();
	const TMap<FString, FString> Members = SorvanixReviewGraph::RestorableMemberTexts(*Blueprint);
	const FString File = PackageFileOf(*Blueprint);
	EXPECT_FALSE(Members.Contains(TEXT("variable RunSpeed")));
	EXPECT_FALSE(File.Contains(TEXT("RunSpeed")));
	EXPECT_FALSE(HasMemberGraph(*Blueprint, TEXT("RunFunction")));
	EXPECT_FALSE(File.Contains(TEXT("RunFunction")));
	EXPECT_TEXT_CONTAINS(Members.FindRef(TEXT("variable OpenCount")), UsersEdit.OpenCountHolds);
	UsersEdit.Kept(*Blueprint, File);
	if (UsersEdit.Named)
	{
		EXPECT_TEXT_CONTAINS(LastScript(), UsersEdit.Named);
	}
	else
	{
		EXPECT_FALSE(LastScript().Contains(TEXT("OpenCount"))) << "nothing of the run's variable to name: " << TCHAR_TO_UTF8(*LastScript());
	}
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	EXPECT_EQ(Blueprint->Status != BS_Error, UsersEdit.bCompiles);

	FSorvanixModule Again;
	Again.LoadDiffStates();
	Again.SetCurrentSessionId(SessionId);
	EXPECT_TRUE(Again.CanReapplyChanges());
	EXPECT_FALSE(Again.HasPendingDiff());
	EXPECT_TEXT_EQ(PackageFileOf(*Blueprint), File) << "the restart changes nothing the reject saved";

	// A reapply makes the runs' member changes again the same way, and the user's edit stays.
	Again.ReapplyChanges();
	EXPECT_TRUE(Again.HasPendingDiff());
	EXPECT_TRUE(SorvanixReviewGraph::RestorableMemberTexts(*Blueprint).Contains(TEXT("variable RunSpeed")));
	EXPECT_TEXT_CONTAINS(PackageFileOf(*Blueprint), TEXT("RunSpeed"));
	SCOPED_TRACE("reapplied");
	UsersEdit.Kept(*Blueprint, PackageFileOf(*Blueprint));
}

namespace
{
	std::string UsersMemberEditCaseName(const ::testing::TestParamInfo<std::tuple<FUsersMemberEdit, EMemberMoment>>& Info)
	{
		static const char* const Moments[] = {"DuringTheRun", "BetweenRuns", "DuringTheRunThenKill"};
		return std::string(std::get<0>(Info.param).Name) + "_" + Moments[int32(std::get<1>(Info.param))];
	}
}

INSTANTIATE_TEST_SUITE_P(Moments, FUsersMemberEditTest, ::testing::Combine(::testing::ValuesIn(UsersMemberEdits),
	::testing::Values(EMemberMoment::DuringTheRun, EMemberMoment::BetweenRuns, EMemberMoment::DuringTheRunThenKill)), UsersMemberEditCaseName);

// A node of the user's that uses a member the run added keeps the member: a reject leaves the
// variable the user's Get reads, names it, and the Blueprint compiles.
TEST_F(FReviewTest, RejectKeepsTheRunsVariableTheUsersNodeReadsAndNamesIt)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [")
		TEXT("{\"action\":\"add_variable\",\"name\":\"RunSpeed\",\"type\":\"float\"}]}"), *Path)).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	const SorvanTestHandlers::FReply Users = UserCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Get RunSpeed\"}"), *Path));
	ASSERT_EQ(Users.Status, 200) << TCHAR_TO_UTF8(*Users.Body);
	const FString UsersNode = Users.DataText(TEXT("node_name"));

	Module.RejectChanges();
	EXPECT_NE(Node(UsersNode), nullptr) << "the user's node stays";
	EXPECT_TRUE(SorvanixReviewGraph::RestorableMemberTexts(*Blueprint).Contains(TEXT("variable RunSpeed"))) << "the variable it reads stays";
	EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("variable RunSpeed of %s (kept: Get RunSpeed (%s) in EventGraph uses it)"), *Blueprint->GetPackage()->GetName(), *UsersNode));
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	EXPECT_NE(Blueprint->Status, BS_Error);
}

// A node of another Blueprint's that calls a function the run added keeps the function through a
// reject after a restart, which names it; both Blueprints compile.
TEST_F(FReviewTest, RejectKeepsTheRunsFunctionAnotherBlueprintsNodeCallsAndNamesIt)
{
	UBlueprint* Other = CopyDoor();
	ASSERT_NE(Other, nullptr);
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [")
		TEXT("{\"action\":\"add_function\",\"name\":\"RunFunction\"}]}"), *Path)).Status, 200);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleCompile, FString::Printf(TEXT("{\"blueprint\": \"%s\"}"), *Path)).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	// The user calls it from the other Blueprint, through the class it is part of now, on a variable of that class.
	const UFunction* Function = Blueprint->GeneratedClass->FindFunctionByName(TEXT("RunFunction"));
	ASSERT_NE(Function, nullptr);
	UEdGraph* OtherGraph = Other->UbergraphPages[0];
	UK2Node_CallFunction* Call = NewObject<UK2Node_CallFunction>(OtherGraph, NAME_None, RF_Transactional);
	Call->SetFromFunction(Function);
	OtherGraph->AddNode(Call);
	Call->CreateNewGuid();
	Call->AllocateDefaultPins();
	const FString OtherPath = Other->GetPathName();
	ASSERT_EQ(UserCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [")
		TEXT("{\"action\":\"add_variable\",\"name\":\"Door\",\"type\":\"object:%s\"}]}"), *OtherPath, *Blueprint->GeneratedClass->GetPathName())).Status, 200);
	const SorvanTestHandlers::FReply Get = UserCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Get Door\"}"), *OtherPath));
	ASSERT_EQ(Get.Status, 200) << TCHAR_TO_UTF8(*Get.Body);
	UEdGraphNode* Door = OtherGraph->FindNodeByName(Get.DataText(TEXT("node_name")));
	ASSERT_NE(Door, nullptr);
	ASSERT_TRUE(OtherGraph->GetSchema()->TryCreateConnection(Door->FindPin(TEXT("Door")), Call->FindPin(UEdGraphSchema_K2::PN_Self)));
	FKismetEditorUtilities::CompileBlueprint(Other);
	ASSERT_NE(Other->Status, BS_Error) << "the user's call compiles before the reject";

	FSorvanixModule Restarted;
	Restarted.PanelBrowsers.Add(Panel.Get());
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	ASSERT_TRUE(Restarted.HasPendingDiff());
	Restarted.RejectChanges();
	EXPECT_TRUE(SorvanixReviewGraph::RestorableMemberTexts(*Blueprint).Contains(TEXT("function RunFunction"))) << "the function the user's node calls stays";
	EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("function RunFunction of %s (kept: %s's Run Function (%s) in %s uses it)"), *Blueprint->GetPackage()->GetName(),
		*Other->GetName(), *Call->GetName(), *OtherGraph->GetName()));
	for (UBlueprint* Each : {Blueprint, Other})
	{
		FKismetEditorUtilities::CompileBlueprint(Each);
		EXPECT_NE(Each->Status, BS_Error) << TCHAR_TO_UTF8(*Each->GetName());
	}
}

// An event graph page the run made is the review's like the Blueprint's other graphs: a reject takes
// the run's nodes out of it and keeps the node the user placed there (during the run or after it),
// and with it the page, which the notice names as what no decision restores.
TEST_F(FReviewTest, RejectKeepsAPageTheRunMadeThatHoldsTheUsersNode)
{
	const struct
	{
		const char* Name;
		const TCHAR* Page;
		bool bDuringTheRun;
	} Rows[] = {
		{"the user's node after the run", TEXT("RunPage"), false},
		{"the user's node during the run", TEXT("RunPageTwo"), true},
	};
	for (const auto& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		Module.ArmDiffSessionForRun(SessionId, Path);
		{
			const FSorvanixModule::FRunToolCallScope OwnCall(Module, SessionId);
			UEdGraph* Made = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(Row.Page), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
			FBlueprintEditorUtils::AddUbergraphPage(Blueprint, Made);
		}
		const FString RunsNode = InsertPrintInto(Row.Page, true);
		const FString UsersNode = Row.bDuringTheRun ? InsertPrintInto(Row.Page, false) : FString();
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());
		const FString UsersLater = Row.bDuringTheRun ? UsersNode : InsertPrintInto(Row.Page, false);
		ASSERT_FALSE(RunsNode.IsEmpty() || UsersLater.IsEmpty());

		Module.RejectChanges();
		const TObjectPtr<UEdGraph>* Page = Blueprint->UbergraphPages.FindByPredicate([&Row](const UEdGraph* Each) { return Each && Each->GetName().Equals(Row.Page); });
		ASSERT_NE(Page, nullptr) << "the page stays with the user's node";
		EXPECT_EQ((*Page)->FindNodeByName(RunsNode), nullptr) << "the run's node goes";
		EXPECT_NE((*Page)->FindNodeByName(UsersLater), nullptr) << "the user's node stays";
		EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("\"graph %s of %s (added)\""), Row.Page, *Blueprint->GetPackage()->GetName()));
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		EXPECT_NE(Blueprint->Status, BS_Error);
		ASSERT_FALSE(HasFatalFailure());
		Module.DiffSessions.Reset();
	}
}

// A function or macro the run added that the user put nodes into stays through a reject, with the
// user's nodes and without the nodes the run put into it, and the notice names it; the Blueprint
// compiles. So whether the user's node came during the run or after it.
TEST_F(FReviewTest, RejectKeepsTheRunsGraphMemberTheUsersNodesAreIn)
{
	const struct
	{
		const char* Name;
		const TCHAR* Kind;
		const TCHAR* Member;
		bool bDuringTheRun;
	} Rows[] = {
		{"function, the user's node after the run", TEXT("function"), TEXT("RunFunction"), false},
		{"function, the user's node during the run", TEXT("function"), TEXT("RunFunctionTwo"), true},
		{"macro, the user's node after the run", TEXT("macro"), TEXT("RunMacro"), false},
	};
	const auto GraphNodes = [this](const TCHAR* Member)
	{
		TArray<FString> Names;
		for (const TArray<TObjectPtr<UEdGraph>>* List : {&Blueprint->FunctionGraphs, &Blueprint->MacroGraphs})
		{
			for (const UEdGraph* Each : *List)
			{
				for (const UEdGraphNode* Node : Each && Each->GetName().Equals(Member) ? Each->Nodes : TArray<TObjectPtr<UEdGraphNode>>())
				{
					Names.Add(Node->GetName());
				}
			}
		}
		return Names;
	};
	for (const auto& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		Module.ArmDiffSessionForRun(SessionId, Path);
		ASSERT_EQ(RunCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [{\"action\":\"add_%s\",\"name\":\"%s\"}]}"),
			*Path, Row.Kind, Row.Member)).Status, 200);
		const TArray<FString> Made = GraphNodes(Row.Member);
		const FString RunsNode = InsertPrintInto(Row.Member, true);
		const FString UsersNode = Row.bDuringTheRun ? InsertPrintInto(Row.Member, false) : FString();
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());
		const FString UsersLater = Row.bDuringTheRun ? UsersNode : InsertPrintInto(Row.Member, false);
		ASSERT_FALSE(RunsNode.IsEmpty() || UsersLater.IsEmpty());

		Module.RejectChanges();
		TArray<FString> Expected = Made;
		Expected.Add(UsersLater);
		EXPECT_TEXT_EQ(GraphNodes(Row.Member), Expected) << "the graph stays with what the run made it with and the user's node, not the run's";
		EXPECT_TEXT_CONTAINS(LastScript(), FString::Printf(TEXT("%s %s of %s (kept: it holds your Print String (%s))"), Row.Kind, Row.Member, *Blueprint->GetPackage()->GetName(), *UsersLater));
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		EXPECT_NE(Blueprint->Status, BS_Error);
		ASSERT_FALSE(HasFatalFailure());
		Module.DiffSessions.Reset();
	}
}

// A run that names no Blueprint and whose first change to one is to a member is reviewed from before
// that change: a variable it added first goes, a variable nodes use that it removed first comes back
// with them, and the Blueprint compiles as before.
TEST_F(FReviewTest, ARunsFirstChangeToAnUnnamedBlueprintMayBeAMember)
{
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	const EBlueprintStatus StatusBefore = Blueprint->Status;
	const struct
	{
		const char* Name;
		const TCHAR* Operation;
	} Rows[] = {
		{"variable added first", TEXT("{\"action\":\"add_variable\",\"name\":\"RunSpeed\",\"type\":\"float\"}")},
		{"used variable removed first", TEXT("{\"action\":\"remove_variable\",\"name\":\"OpenCount\"}")},
	};
	for (const auto& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		const TMap<FString, FString> Before = ExportAllGraphs(Blueprint);
		const TMap<FString, FString> VariablesBefore = VariablesOf(*Blueprint);
		Module.ArmDiffSessionForRun(SessionId, FString());
		const SorvanTestHandlers::FReply Changed = RunCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}"), *Path, Row.Operation));
		ASSERT_EQ(Changed.Status, 200) << TCHAR_TO_UTF8(*Changed.Body);
		ASSERT_EQ(RunCall(&FSorvanixModule::HandleCompile, FString::Printf(TEXT("{\"blueprint\": \"%s\"}"), *Path)).Status, 200);
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());

		Module.RejectChanges();
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		EXPECT_EQ(Blueprint->Status, StatusBefore);
		ExpectSameGraphs(VariablesOf(*Blueprint), VariablesBefore);
		ExpectSameGraphs(ExportAllGraphs(Blueprint), Before);
		Module.DiffSessions.Reset();
	}
}

// A member two calls of the run changed, the user changing another of its settings in between, is one
// change to the banner, and a reject takes both calls' changes back, latest first, keeping the user's
// setting: the variable ends as it was before the run with the user's category.
TEST_F(FReviewTest, RejectTakesBackEachCallsChangeToAMemberAroundTheUsers)
{
	const auto Manage = [this](const FString& Operations, bool bAsRun)
	{
		const FString Body = FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}"), *Path, *Operations);
		return bAsRun ? RunCall(&FSorvanixModule::HandleManageBlueprint, Body) : UserCall(&FSorvanixModule::HandleManageBlueprint, Body);
	};
	const FString Before = VariablesOf(*Blueprint).FindRef(TEXT("variable OpenCount"));
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Manage(TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"container_type\",\"value\":\"array\"}"), true).Status, 200);
	ASSERT_EQ(Manage(TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"category\",\"value\":\"Mine\"}"), false).Status, 200);
	const FString WithUsers = VariablesOf(*Blueprint).FindRef(TEXT("variable OpenCount"));
	ASSERT_EQ(Manage(TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"container_type\",\"value\":\"set\"}"), true).Status, 200);
	Module.ComputeSessionDiff();
	EXPECT_TRUE(LastScript().StartsWith(TEXT("window.onDiffReady && window.onDiffReady(1, false, '"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*LastScript());

	Module.RejectChanges();
	FString Expected = Before;
	Expected.ReplaceInline(TEXT("\"Door\""), TEXT("\"Mine\""), ESearchCase::CaseSensitive);
	ASSERT_TRUE(WithUsers.Contains(TEXT("\"Mine\"")));
	EXPECT_TEXT_EQ(VariablesOf(*Blueprint).FindRef(TEXT("variable OpenCount")), Expected);
	EXPECT_FALSE(LastScript().Contains(TEXT("OpenCount"))) << "nothing of the user's met a run's change: " << TCHAR_TO_UTF8(*LastScript());
}

// A variable's settings are read as the engine writes strings: a category or tooltip holding quotes,
// backslashes, commas or parentheses, set by the run or by the user, is one setting of one entry, so a
// restart and a reject take back the run's settings and keep the user's, and the other variables stay.
TEST_F(FReviewTest, RejectReadsVariableSettingsHoldingQuotesAndEscapes)
{
	const TCHAR* const Values[] = {
		TEXT("say \"hi\""),
		TEXT("a, b (c)"),
		TEXT("back\\slash\\"),
		TEXT("x\"),(VarName=\"Evil\",Category=\"y"),
		TEXT("\\\"),\\"),
	};
	const auto Variable = [this]() -> FBPVariableDescription*
	{
		return Blueprint->NewVariables.FindByPredicate([](const FBPVariableDescription& Each) { return Each.VarName == FName(TEXT("OpenCount")); });
	};
	const auto Manage = [this](const FString& Operation, bool bAsRun)
	{
		const FString Body = FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}"), *Path, *Operation);
		return bAsRun ? RunCall(&FSorvanixModule::HandleManageBlueprint, Body) : UserCall(&FSorvanixModule::HandleManageBlueprint, Body);
	};
	const FString CategoryBefore = Variable()->Category.ToString();
	const TArray<FString> NamesBefore = [this]() { TArray<FString> Keys; VariablesOf(*Blueprint).GenerateKeyArray(Keys); return Keys; }();
	for (const bool bRunsSide : {true, false})
	{
		for (const TCHAR* Value : Values)
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(*FString::Printf(TEXT("%s: %s"), bRunsSide ? TEXT("the run's") : TEXT("the user's"), Value)));
			const FString Category = FString::Printf(TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"category\",\"value\":\"%s\"}"),
				*FString(Value).ReplaceCharWithEscapedChar());
			Module.ArmDiffSessionForRun(SessionId, Path);
			ASSERT_EQ(Manage(TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"container_type\",\"value\":\"array\"}"), true).Status, 200);
			ASSERT_EQ(Manage(Category, bRunsSide).Status, 200);
			// The user's tooltip, set as the details panel does.
			Blueprint->Modify();
			Variable()->SetMetaData(FName(TEXT("tooltip")), Value);
			Module.ComputeSessionDiff();
			ASSERT_TRUE(Module.HasPendingDiff());

			FSorvanixModule Restarted;
			Restarted.LoadDiffStates();
			Restarted.SetCurrentSessionId(SessionId);
			Restarted.RejectChanges();
			ASSERT_NE(Variable(), nullptr);
			EXPECT_EQ(Variable()->VarType.ContainerType, EPinContainerType::None) << "the run's setting is taken back";
			EXPECT_TEXT_EQ(Variable()->Category.ToString(), bRunsSide ? CategoryBefore : FString(Value));
			const FString* Tooltip = Variable()->FindMetaData(FName(TEXT("tooltip")));
			EXPECT_TEXT_EQ(Tooltip ? *Tooltip : FString(), Value) << "the user's tooltip stays";
			TArray<FString> Names;
			VariablesOf(*Blueprint).GenerateKeyArray(Names);
			EXPECT_TEXT_EQ(Names, NamesBefore);
			Module.DiffSessions.Reset();
			// The next row starts from the variable as it was.
			Blueprint->Modify();
			FBlueprintEditorUtils::SetBlueprintVariableCategory(Blueprint, FName(TEXT("OpenCount")), nullptr, FText::FromString(CategoryBefore), false);
			Variable()->RemoveMetaData(FName(TEXT("tooltip")));
		}
	}
}

// The editor stopped inside a run's call that changed members: the next start finds in the journal
// the members as they were before the call, and the call's change is reviewed and rejected.
TEST_F(FReviewTest, AMemberChangeOfACallTheEditorStoppedInIsReviewedAtTheNextStart)
{
	const TMap<FString, FString> Before = VariablesOf(*Blueprint);
	Module.ArmDiffSessionForRun(SessionId, Path);
	const FSorvanixModule::FRunToolCallScope StoppedCall(Module, SessionId);
	ASSERT_EQ(UserCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [")
		TEXT("{\"action\":\"add_variable\",\"name\":\"RunSpeed\",\"type\":\"float\"}]}"), *Path)).Status, 200);

	FSorvanixModule Restarted;
	Restarted.PanelBrowsers.Add(Panel.Get());
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	ASSERT_TRUE(Restarted.HasPendingDiff());
	EXPECT_TRUE(LastScript().StartsWith(TEXT("window.onDiffReady && window.onDiffReady(1, false, '"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*LastScript());
	Restarted.RejectChanges();
	ExpectSameGraphs(VariablesOf(*Blueprint), Before);
}


namespace
{
	/** The review's decisions on members, through the tools as a run and as the user. */
	class FMemberDecisionTest : public FReviewTest
	{
	protected:
		SorvanTestHandlers::FReply Manage(const FString& Operations, bool bAsRun, const FString& On = FString())
		{
			const FString Body = FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}"), On.IsEmpty() ? *Path : *On, *Operations);
			return bAsRun ? RunCall(&FSorvanixModule::HandleManageBlueprint, Body) : UserCall(&FSorvanixModule::HandleManageBlueprint, Body);
		}

		void Compile(const FString& On, bool bAsRun)
		{
			const FString Body = FString::Printf(TEXT("{\"blueprint\": \"%s\"}"), *On);
			ASSERT_EQ((bAsRun ? RunCall(&FSorvanixModule::HandleCompile, Body) : UserCall(&FSorvanixModule::HandleCompile, Body)).Status, 200);
		}

		/** A Blueprint the user makes whose class derives from the door's; its object path. */
		FString MakeChild()
		{
			static int32 Counter = 0;
			const SorvanTestHandlers::FReply Made = UserCall(&FSorvanixModule::HandleCreateAsset, FString::Printf(
				TEXT("{\"asset_type\":\"Blueprint\",\"name\":\"BP_ReviewChild%d\",\"path\":\"/Game/Review\",\"parent_class\":\"%s\"}"), ++Counter, *Blueprint->GeneratedClass->GetPathName()));
			EXPECT_EQ(Made.Status, 200) << TCHAR_TO_UTF8(*Made.Body);
			return Made.DataText(TEXT("asset_path"));
		}

		/** The reject's notice in the page's words: what went with the run's members, and what stays and why. */
		FString Notice() const
		{
			return LastScript().Replace(TEXT("\\'"), TEXT("'"));
		}
	};
}

// The user's work on a member the run added goes with it, and the notice says so in a user's words: a
// parameter given to the run's function or macro, a value set on its node, a default given to the run's
// variable. A member the user left alone goes without a word.
TEST_F(FMemberDecisionTest, RejectNamesTheUsersWorkOnTheMembersTheRunAdded)
{
	const struct
	{
		const char* Name;
		const TCHAR* RunsOperations;
		const TCHAR* Member;
		/** The user's edit, through the Blueprint tool (an edit of the graph when Graph is set). */
		const TCHAR* UsersOperations;
		const TCHAR* Graph;
		const TCHAR* Named;
	} Rows[] = {
		{"an input on the run's function", TEXT("{\"action\":\"add_function\",\"name\":\"RunFn\"}"), TEXT("function RunFn"),
			TEXT("{\"action\":\"add_function_param\",\"function\":\"RunFn\",\"param_name\":\"Amount\",\"type\":\"int\"}"), nullptr,
			TEXT("your input Amount on RunFn went with it")},
		{"an output on the run's macro", TEXT("{\"action\":\"add_macro\",\"name\":\"RunMacro\"}"), TEXT("macro RunMacro"),
			TEXT("{\"action\":\"add_function_param\",\"function\":\"RunMacro\",\"param_name\":\"Done\",\"type\":\"bool\",\"direction\":\"output\"}"), nullptr,
			TEXT("your output Done on RunMacro went with it")},
		{"a value on the run's node", TEXT("{\"action\":\"add_function\",\"name\":\"RunOut\"},{\"action\":\"add_function_param\",\"function\":\"RunOut\",\"param_name\":\"Ok\",\"type\":\"bool\",\"direction\":\"output\"}"),
			TEXT("function RunOut"), TEXT("{\"action\":\"set_pin_default\",\"node\":\"K2Node_FunctionResult_0\",\"pin\":\"Ok\",\"value\":\"true\"}"), TEXT("RunOut"),
			TEXT("your value 'true' of ")},
		{"a default of the run's variable", TEXT("{\"action\":\"add_variable\",\"name\":\"RunVar\",\"type\":\"float\",\"default_value\":\"1.5\"}"), TEXT("variable RunVar"),
			TEXT("{\"action\":\"set_class_default\",\"property\":\"RunVar\",\"value\":\"5.25\"}"), nullptr,
			TEXT("your default 5.25")},
		{"the run's function left alone", TEXT("{\"action\":\"add_function\",\"name\":\"RunQuiet\"}"), TEXT("function RunQuiet"), nullptr, nullptr, nullptr},
		{"the run's variable left alone", TEXT("{\"action\":\"add_variable\",\"name\":\"RunStill\",\"type\":\"float\",\"default_value\":\"2.5\"}"), TEXT("variable RunStill"), nullptr, nullptr, nullptr},
	};
	for (const auto& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		Module.ArmDiffSessionForRun(SessionId, Path);
		ASSERT_EQ(Manage(Row.RunsOperations, true).Status, 200);
		Compile(Path, true);
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());
		if (Row.UsersOperations && Row.Graph)
		{
			const SorvanTestHandlers::FReply Users = UserCall(&FSorvanixModule::HandleEditGraph,
				FString::Printf(TEXT("{\"blueprint\": \"%s\", \"graph\": \"%s\", \"operations\": [%s]}"), *Path, Row.Graph, Row.UsersOperations));
			ASSERT_EQ(Users.Status, 200) << TCHAR_TO_UTF8(*Users.Body);
		}
		else if (Row.UsersOperations)
		{
			const SorvanTestHandlers::FReply Users = Manage(Row.UsersOperations, false);
			ASSERT_EQ(Users.Status, 200) << TCHAR_TO_UTF8(*Users.Body);
		}

		Module.RejectChanges();
		EXPECT_FALSE(SorvanixReviewGraph::RestorableMemberTexts(*Blueprint).Contains(Row.Member)) << "the run's member goes";
		if (Row.Named)
		{
			EXPECT_TEXT_CONTAINS(Notice(), Row.Named);
			EXPECT_TEXT_CONTAINS(Notice(), TEXT("\"went_with\":["));
		}
		else
		{
			EXPECT_FALSE(Notice().Contains(TEXT("went_with"))) << TCHAR_TO_UTF8(*Notice());
		}
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		EXPECT_NE(Blueprint->Status, BS_Error);
		Module.DiffSessions.Reset();
	}
}

// A node of another Blueprint that uses what the run added is followed by a reject, and the notice names
// it as a user reads it: a child Blueprint's Get of the run's variable, call of the run's function and
// of the run's event dispatcher keep them, whether the child is open in the editor or only on disk (the
// asset registry names it as the Blueprint's referencer), and a grandchild's too; a call of the run's
// custom event, which goes with the run's nodes, is named as left broken. Every Blueprint but the one
// left broken compiles after the reject as before.
TEST_F(FMemberDecisionTest, RejectFollowsWhatTheRunAddedToTheNodesOfChildBlueprints)
{
	const struct
	{
		const char* Name;
		/** What the run adds, the user's node by its menu name and its title, and what the notice says of it ({0} the Blueprint's package, {1} the child's name, {2} the user's node). */
		const TCHAR* RunsOperation;
		const TCHAR* UsersNode;
		const TCHAR* Named;
		/** The user's node is in a child of a child. */
		bool bGrandchild;
		/** The child is saved and unloaded before the reject: only the registry knows it. */
		bool bOnlyOnDisk;
		/** The member stays, and the child compiles after the reject. */
		bool bKept;
	} Rows[] = {
		{"a child's Get of the run's variable", TEXT("{\"action\":\"add_variable\",\"name\":\"RunVar\",\"type\":\"float\"}"), TEXT("Get RunVar"),
			TEXT("variable RunVar of {0} (kept: {1}'s Get RunVar ({2}) in EventGraph uses it)"), false, false, true},
		{"a child's call of the run's function", TEXT("{\"action\":\"add_function\",\"name\":\"RunFn\"}"), TEXT("RunFn"),
			TEXT("function RunFn of {0} (kept: {1}'s Run Fn ({2}) in EventGraph uses it)"), false, false, true},
		{"a grandchild's Get of the run's variable", TEXT("{\"action\":\"add_variable\",\"name\":\"RunNext\",\"type\":\"float\"}"), TEXT("Get RunNext"),
			TEXT("variable RunNext of {0} (kept: {1}'s Get RunNext ({2}) in EventGraph uses it)"), true, false, true},
		{"a child on disk that calls the run's function", TEXT("{\"action\":\"add_function\",\"name\":\"RunOnDisk\"}"), TEXT("RunOnDisk"),
			TEXT("function RunOnDisk of {0} (kept: {1}'s Run On Disk ({2}) in EventGraph uses it)"), false, true, true},
		{"a child's call of the run's event dispatcher", TEXT("{\"action\":\"add_event_dispatcher\",\"name\":\"RunDispatch\"}"), TEXT("Call RunDispatch"),
			TEXT("variable RunDispatch of {0} (kept: {1}'s Call RunDispatch ({2}) in EventGraph uses it)"), false, false, true},
		{"a child's call of the run's custom event", TEXT("{\"action\":\"add_custom_event\",\"name\":\"RunEvent\"}"), TEXT("RunEvent"),
			TEXT("{1}'s Run Event ({2}) in EventGraph calls the run's event RunEvent of {0}, which went with the run's nodes"), false, false, false},
	};
	for (const auto& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		Module.ArmDiffSessionForRun(SessionId, Path);
		ASSERT_EQ(Manage(Row.RunsOperation, true).Status, 200);
		Compile(Path, true);
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());
		// The user's child Blueprint, made and used after the run.
		FString User = MakeChild();
		if (Row.bGrandchild)
		{
			const SorvanTestHandlers::FReply Made = UserCall(&FSorvanixModule::HandleCreateAsset, FString::Printf(
				TEXT("{\"asset_type\":\"Blueprint\",\"name\":\"%s_Child\",\"path\":\"/Game/Review\",\"parent_class\":\"%s\"}"),
				*FPackageName::ObjectPathToObjectName(User), *SorvanixUtils::FindBlueprint(User)->GeneratedClass->GetPathName()));
			ASSERT_EQ(Made.Status, 200) << TCHAR_TO_UTF8(*Made.Body);
			User = Made.DataText(TEXT("asset_path"));
		}
		UBlueprint* UserBlueprint = SorvanixUtils::FindBlueprint(User);
		FString UsersNode;
		if (const UFunction* Event = Row.bKept ? nullptr : Blueprint->GeneratedClass->FindFunctionByName(FName(Row.UsersNode)))
		{
			// The node menu offers no call of an event: the user's call is placed as the editor's context menu places it.
			UEdGraph* ChildGraph = UserBlueprint->UbergraphPages[0];
			UK2Node_CallFunction* Call = NewObject<UK2Node_CallFunction>(ChildGraph, NAME_None, RF_Transactional);
			Call->SetFromFunction(Event);
			ChildGraph->AddNode(Call);
			Call->CreateNewGuid();
			Call->AllocateDefaultPins();
			UsersNode = Call->GetName();
		}
		else
		{
			const SorvanTestHandlers::FReply Users = UserCall(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"%s\"}"), *User, Row.UsersNode));
			ASSERT_EQ(Users.Status, 200) << TCHAR_TO_UTF8(*Users.Body);
			UsersNode = Users.DataText(TEXT("node_name"));
		}
		FKismetEditorUtilities::CompileBlueprint(UserBlueprint);
		ASSERT_NE(UserBlueprint->Status, BS_Error) << "the user's node compiles before the reject";
		const FString UserPackage = UserBlueprint->GetPackage()->GetName();
		const FString Named = FString(Row.Named).Replace(TEXT("{0}"), *Blueprint->GetPackage()->GetName()).Replace(TEXT("{1}"), *UserBlueprint->GetName())
			.Replace(TEXT("{2}"), *UsersNode);
		if (Row.bOnlyOnDisk)
		{
			ASSERT_TRUE(SorvanTestContent::SaveAssetPackage(UserBlueprint));
			UnloadPackage(UserBlueprint->GetPackage());
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
			ASSERT_EQ(FindPackage(nullptr, *UserPackage), nullptr);
		}

		Module.RejectChanges();
		EXPECT_TEXT_CONTAINS(Notice(), Named);
		UserBlueprint = SorvanixUtils::FindBlueprint(User);
		ASSERT_NE(UserBlueprint, nullptr);
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		EXPECT_NE(Blueprint->Status, BS_Error);
		FKismetEditorUtilities::CompileBlueprint(UserBlueprint);
		EXPECT_EQ(UserBlueprint->Status != BS_Error, Row.bKept) << TCHAR_TO_UTF8(*UserBlueprint->GetName());
		ASSERT_FALSE(HasFatalFailure());
		Module.DiffSessions.Reset();
	}
}

// Two conversations' runs change one variable (the later armed after the earlier's run), and both are
// rejected, in either order: the Blueprint ends where the earlier run began, and neither notice takes
// the other run's change for the user's.
TEST_F(FMemberDecisionTest, RejectsOfTwoConversationsOnOneMemberEndWhereTheRunsBeganInAnyOrder)
{
	const auto Category = [](const TCHAR* Value)
	{
		return FString::Printf(TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"category\",\"value\":\"%s\"}"), Value);
	};
	const FString Container = TEXT("{\"action\":\"set_variable_property\",\"name\":\"OpenCount\",\"property\":\"container_type\",\"value\":\"array\"}");
	const struct
	{
		const char* Name;
		FString Earlier;
		FString Later;
	} Rows[] = {
		{"both set the category", Category(TEXT("RunA")), Category(TEXT("RunB"))},
		{"the later sets back the earlier's category", Category(TEXT("RunA")), Category(TEXT("Door"))},
		{"each sets another setting", Container, Category(TEXT("RunB"))},
		{"the later changes the variable the earlier added", TEXT("{\"action\":\"add_variable\",\"name\":\"RunAdded\",\"type\":\"float\"}"),
			TEXT("{\"action\":\"set_variable_property\",\"name\":\"RunAdded\",\"property\":\"category\",\"value\":\"RunB\"}")},
		{"the later removes the function the earlier added", TEXT("{\"action\":\"add_function\",\"name\":\"RunFunction\"}"), TEXT("{\"action\":\"remove_function\",\"name\":\"RunFunction\"}")},
	};
	const TMap<FString, FString> Before = SorvanixReviewGraph::RestorableMemberTexts(*Blueprint);
	// Each conversation is shown, and decided, on a page of its own.
	const TSharedPtr<SSorvanixPanel> LaterPage = MakeShared<SSorvanixPanel>();
	LaterPage->ViewedSessionId = LaterSessionId;
	Module.PanelBrowsers.Add(LaterPage.Get());
	for (const auto& Row : Rows)
	{
		for (const bool bEarlierFirst : {true, false})
		{
			SCOPED_TRACE(::testing::Message() << Row.Name << (bEarlierFirst ? ", the earlier rejected first" : ", the later rejected first"));
			Module.ArmDiffSessionForRun(SessionId, Path);
			ASSERT_EQ(Manage(Row.Earlier, true).Status, 200);
			Module.ComputeSessionDiff();
			Module.ArmDiffSessionForRun(LaterSessionId, Path);
			ASSERT_EQ(Manage(Row.Later, true).Status, 200);
			Module.ComputeSessionDiff();
			for (const FString& Id : bEarlierFirst ? TArray<FString>{SessionId, LaterSessionId} : TArray<FString>{LaterSessionId, SessionId})
			{
				SSorvanixPanel* Page = Id == SessionId ? Panel.Get() : LaterPage.Get();
				if (!Module.DiffSessions.FindChecked(Id).bHasPendingDiff)
				{
					// The earlier's reject left the later's run nothing of its own (it had set back what the earlier set): its page was told.
					EXPECT_TEXT_EQ(LastReviewScript(*Page), TEXT("window.onDiffResolved && window.onDiffResolved('unchanged')"));
					continue;
				}
				ASSERT_TEXT_EQ(Module.DecideReviewFor(Id, ESorvanixReviewDecision::Reject, Page), TEXT(""));
				const FString Notice = LastReviewScript(*Page).Replace(TEXT("\\'"), TEXT("'"));
				EXPECT_FALSE(Notice.Contains(TEXT("as you set them"))) << "no run's change is the user's: " << TCHAR_TO_UTF8(*Notice);
				EXPECT_FALSE(Notice.Contains(TEXT("not_reverted"))) << TCHAR_TO_UTF8(*Notice);
			}
			ExpectSameGraphs(SorvanixReviewGraph::RestorableMemberTexts(*Blueprint), Before);
			ASSERT_FALSE(HasFatalFailure());
			Module.DiffSessions.Reset();
		}
	}
	Module.PanelBrowsers.Remove(LaterPage.Get());
}

// A signature the run and the user both changed is given back parameter by parameter: a reject takes
// out the run's input and keeps the user's, saying nothing of the user's, and a reapply brings the
// run's back beside it. A parameter of the run's the user changed stays, named.
TEST_F(FMemberDecisionTest, ASignatureIsRejectedAndReappliedParameterByParameter)
{
	const auto Param = [](const TCHAR* Name, const TCHAR* Type)
	{
		return FString::Printf(TEXT("{\"action\":\"add_function_param\",\"function\":\"Signed\",\"param_name\":\"%s\",\"type\":\"%s\"}"), Name, Type);
	};
	const auto Inputs = [this]()
	{
		TArray<FString> Names;
		const TObjectPtr<UEdGraph>* Function = Blueprint->FunctionGraphs.FindByPredicate([](const UEdGraph* Each) { return Each && Each->GetName() == TEXT("Signed"); });
		for (const UEdGraphNode* Node : Function ? (*Function)->Nodes : TArray<TObjectPtr<UEdGraphNode>>())
		{
			for (const TSharedPtr<FUserPinInfo>& Pin : Cast<UK2Node_EditablePinBase>(Node) ? Cast<UK2Node_EditablePinBase>(Node)->UserDefinedPins : TArray<TSharedPtr<FUserPinInfo>>())
			{
				Names.Add(Pin->PinName.ToString() + TEXT(":") + Pin->PinType.PinCategory.ToString());
			}
		}
		return Names;
	};
	ASSERT_EQ(Manage(TEXT("{\"action\":\"add_function\",\"name\":\"Signed\"},") + Param(TEXT("Kept"), TEXT("int")), false).Status, 200);
	const struct
	{
		const char* Name;
		/** The user's edit after the run: a parameter of their own, or the run's input made again with another type. */
		FString Users;
		TArray<FString> Rejected;
		TArray<FString> Reapplied;
		const TCHAR* Named;
	} Rows[] = {
		{"the user adds an input of their own", Param(TEXT("Mine"), TEXT("bool")), {TEXT("Kept:int"), TEXT("Mine:bool")}, {TEXT("Kept:int"), TEXT("Runs:real"), TEXT("Mine:bool")}, nullptr},
		{"the user changes the run's input", TEXT("{\"action\":\"remove_function_param\",\"function\":\"Signed\",\"param_name\":\"Runs\"},") + Param(TEXT("Runs"), TEXT("bool")),
			{TEXT("Kept:int"), TEXT("Runs:bool")}, {TEXT("Kept:int"), TEXT("Runs:bool")}, TEXT("the parameter Runs of ")},
	};
	for (const auto& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		const TArray<FString> AtArming = Inputs();
		Module.ArmDiffSessionForRun(SessionId, Path);
		ASSERT_EQ(Manage(Param(TEXT("Runs"), TEXT("float")), true).Status, 200);
		Module.ComputeSessionDiff();
		ASSERT_TRUE(Module.HasPendingDiff());
		ASSERT_EQ(Manage(Row.Users, false).Status, 200);

		Module.RejectChanges();
		EXPECT_TEXT_EQ(Inputs(), Row.Rejected);
		EXPECT_FALSE(Notice().Contains(TEXT("UserDefinedPin"))) << "a parameter is named, not its record: " << TCHAR_TO_UTF8(*Notice());
		if (Row.Named)
		{
			EXPECT_TEXT_CONTAINS(Notice(), Row.Named);
		}
		else
		{
			EXPECT_FALSE(Notice().Contains(TEXT("Mine"))) << TCHAR_TO_UTF8(*Notice());
		}
		Module.ReapplyChanges();
		EXPECT_TEXT_EQ(Inputs(), Row.Reapplied);
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		EXPECT_NE(Blueprint->Status, BS_Error);
		ASSERT_FALSE(HasFatalFailure());
		// The next row starts from the signature as it was.
		Module.AcceptChanges();
		Module.DiffSessions.Reset();
		for (const FString& Input : Inputs())
		{
			if (!AtArming.Contains(Input))
			{
				ASSERT_EQ(Manage(FString::Printf(TEXT("{\"action\":\"remove_function_param\",\"function\":\"Signed\",\"param_name\":\"%s\"}"), *Input.Left(Input.Find(TEXT(":")))), false).Status, 200);
			}
		}
	}
}

// A conversation's reject or reapply while another conversation's run works on the same Blueprint is
// not that run's change: the member it takes out or puts back is neither counted on that run's banner
// nor named there as something the run changed.
TEST_F(FMemberDecisionTest, AnotherConversationsDecisionDuringARunIsNotThatRunsChange)
{
	for (const ESorvanixReviewDecision Decision : {ESorvanixReviewDecision::Reject, ESorvanixReviewDecision::Reapply})
	{
		SCOPED_TRACE(Decision == ESorvanixReviewDecision::Reject ? "reject" : "reapply");
		Panel->ViewedSessionId = SessionId;
		Module.ArmDiffSessionForRun(SessionId, Path);
		ASSERT_EQ(Manage(TEXT("{\"action\":\"add_variable\",\"name\":\"RunVar\",\"type\":\"float\"},{\"action\":\"add_function\",\"name\":\"RunFn\"}"), true).Status, 200);
		Compile(Path, true);
		Module.ComputeSessionDiff();
		if (Decision == ESorvanixReviewDecision::Reapply)
		{
			Module.RejectChanges();
		}
		// The other conversation's run starts on the Blueprint; meanwhile the first conversation's page decides.
		const TSharedPtr<SSorvanixPanel> OtherPage = MakeShared<SSorvanixPanel>();
		OtherPage->ViewedSessionId = LaterSessionId;
		Module.PanelBrowsers.Add(OtherPage.Get());
		Module.ArmDiffSessionForRun(LaterSessionId, Path);
		ASSERT_TEXT_EQ(Module.DecideReviewFor(SessionId, Decision, Panel.Get()), TEXT(""));
		Module.SetCurrentSessionId(LaterSessionId);
		ASSERT_EQ(Insert(TEXT("Delay")).Status, 200);
		Module.ComputeSessionDiff();
		const FString Banner = LastReviewScript(*OtherPage);
		EXPECT_TRUE(Banner.StartsWith(TEXT("window.onDiffReady && window.onDiffReady(1, false, '"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Banner);
		EXPECT_FALSE(Banner.Contains(TEXT("RunVar")) || Banner.Contains(TEXT("RunFn"))) << "banner: " << TCHAR_TO_UTF8(*Banner);
		Module.PanelBrowsers.Remove(OtherPage.Get());
		Module.RejectChanges();
		Module.SetCurrentSessionId(SessionId);
		if (Decision == ESorvanixReviewDecision::Reapply)
		{
			Module.RejectChanges();
		}
		ASSERT_FALSE(HasFatalFailure());
		Module.DiffSessions.Reset();
	}
}

// A member of the state's "sessions" of any shape the module does not write is not loaded, never
// dropped: a copy of the state file keeps it, a file it names is kept aside (a later save would take
// it for nobody's), the log and every page name it, and the other conversations' reviews load.
TEST_F(FReviewTest, AStateEntryOfAWrongShapeIsKeptAsideAndNamedAndTheOthersLoad)
{
	const FString StatePath = FSorvanixModule::GetDiffStatePath();
	const FString Folder = FPaths::GetPath(StatePath);
	const FString Other = TEXT("0badc0de-1234-4abc-8def-0000000000f3");
	// A record's file of another conversation, which only the damaged entry names.
	const FString RecordName = TEXT("diff_state.record-0badc0de-1.json");
	const FString RecordText = TEXT("{\"blueprint\": \"/Game/Nowhere/BP_X\", \"graph\": \"EventGraph\", \"can_reapply\": true, \"added_nodes_t3d\": \"x\"}");
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
	Module.ComputeSessionDiff();
	FString Written;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Written, *StatePath));
	const struct
	{
		const char* Name;
		FString Entry;
		/** The entry names the record's file. */
		bool bNamesFile;
	} Rows[] = {
		{"the name of its record's file", FString::Printf(TEXT("\"%s\""), *RecordName), true},
		{"a number", TEXT("3"), false},
		{"a reference whose record is a list", FString::Printf(TEXT("{\"record\": [\"%s\"]}"), *RecordName), true},
		{"a reference whose waiting decision is none", FString::Printf(TEXT("{\"record\": \"%s\", \"waiting_decision\": \"maybe\"}"), *RecordName), true},
		{"a record whose flag is a text", TEXT("{\"blueprint\": \"/Game/Nowhere/BP_X\", \"graph\": \"EventGraph\", \"has_pending_diff\": \"yes\"}"), false},
		{"a record whose value change is a number", TEXT("{\"blueprint\": \"/Game/Nowhere/BP_X\", \"graph\": \"EventGraph\", \"can_reapply\": true, \"pin_modifications\": [7]}"), false},
		{"a record whose member change has a text for a place", TEXT("{\"blueprint\": \"/Game/Nowhere/BP_X\", \"graph\": \"EventGraph\", \"can_reapply\": true, ")
			TEXT("\"member_changes\": [{\"key\": \"variable V\", \"before\": \"\", \"after\": \"(VarName=\\\"V\\\")\", \"before_index\": \"first\"}]}"), false},
	};
	for (const auto& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		const int32 Sessions = Written.Find(TEXT("{"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Written.Find(TEXT("\"sessions\"")));
		const FString State = Written.Left(Sessions + 1) + FString::Printf(TEXT("\"%s\": %s,"), *Other, *Row.Entry) + Written.Mid(Sessions + 1);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(State, *StatePath, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		ASSERT_TRUE(FFileHelper::SaveStringToFile(RecordText, *(Folder / RecordName)));
		FSorvanixModule Restarted;
		EXPECT_EQ(WarningsWhileRestarting(Restarted, *Panel), 1);
		EXPECT_FALSE(Restarted.DiffSessions.Contains(Other));
		Restarted.SetCurrentSessionId(SessionId);
		EXPECT_TRUE(Restarted.HasPendingDiff()) << "the other conversation's review loads";
		EXPECT_TEXT_CONTAINS(Restarted.GetWriteProblemsJson(), TEXT("the review of conversation ") + Other);
		EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onWriteProblem && window.onWriteProblem('review_state_unreadable'"));

		// The next save writes the state without it: what was there stays in the copy, and the named file aside.
		EXPECT_TRUE(Restarted.SaveDiffStates());
		TArray<FString> Copies;
		IFileManager::Get().FindFiles(Copies, *Folder, nullptr);
		Copies.RemoveAll([](const FString& Name) { return !Name.StartsWith(TEXT("diff_state.json.unusable-"), ESearchCase::CaseSensitive); });
		ASSERT_EQ(Copies.Num(), 1);
		FString Kept;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Kept, *(Folder / Copies[0])));
		EXPECT_TEXT_EQ(Kept, State);
		EXPECT_TEXT_CONTAINS(Restarted.GetWriteProblemsJson(), FPaths::ConvertRelativePathToFull(Folder / Copies[0]));
		IFileManager::Get().Delete(*(Folder / Copies[0]));
		if (Row.bNamesFile)
		{
			ExpectKeptAsideAndClear(Folder, *RecordName);
			EXPECT_FALSE(FPaths::FileExists(Folder / RecordName));
		}
		else
		{
			ExpectKeptAsideAndClear(Folder, nullptr);
			IFileManager::Get().Delete(*(Folder / RecordName));
		}
		ASSERT_FALSE(HasFatalFailure());
	}
}

// A review decided on a Blueprint that no longer exists stays decided: a reject names what it could
// not give back, and a restart does not offer the review again.
TEST_F(FReviewTest, AReviewDecidedOnABlueprintThatIsGoneStaysDecidedAfterARestart)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Insert(TEXT("Print String")).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());
	ASSERT_EQ(UserCall(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT("{\"asset_path\":\"%s\",\"action\":\"delete\"}"), *Blueprint->GetPackage()->GetName())).Status, 200);

	Module.RejectChanges();
	EXPECT_TEXT_CONTAINS(LastScript(), TEXT("window.onDiffResolved && window.onDiffResolved('rejected', false"));
	FSorvanixModule Restarted;
	Restarted.PanelBrowsers.Add(Panel.Get());
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	EXPECT_FALSE(Restarted.HasPendingDiff());
	EXPECT_FALSE(Restarted.CanReapplyChanges());
	EXPECT_TEXT_EQ(Restarted.PushDiffStateFor(SessionId, Panel.Get()), TEXT(""));
	EXPECT_FALSE(LastScript().Contains(TEXT("onDiffReady"))) << TCHAR_TO_UTF8(*LastScript());
}

// The variables a decision sets are written to the Blueprint at once; one whose entry the Blueprint does
// not take is named with why, and every other one is set as if it were alone.
TEST_F(FMemberDecisionTest, AVariableADecisionCannotSetIsNamedAndTheOthersAreSet)
{
	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(Manage(TEXT("{\"action\":\"add_variable\",\"name\":\"RunGood\",\"type\":\"float\"},{\"action\":\"add_variable\",\"name\":\"RunBad\",\"type\":\"float\"}"), true).Status, 200);
	Module.ComputeSessionDiff();
	Module.RejectChanges();
	ASSERT_TRUE(Module.CanReapplyChanges());
	// The entry to set again is one the Blueprint cannot read.
	FMemberChange* Bad = Module.DiffSessions.FindChecked(SessionId).MemberChanges.FindByPredicate([](const FMemberChange& Each) { return Each.Key == TEXT("variable RunBad"); });
	ASSERT_NE(Bad, nullptr);
	Bad->After = TEXT("(VarName=\"RunBad\",VarType=(PinCategory=");

	Module.ReapplyChanges();
	const TMap<FString, FString> Members = SorvanixReviewGraph::RestorableMemberTexts(*Blueprint);
	EXPECT_TRUE(Members.Contains(TEXT("variable RunGood")));
	EXPECT_FALSE(Members.Contains(TEXT("variable RunBad")));
	EXPECT_TEXT_CONTAINS(Notice(), FString::Printf(TEXT("\"not_reverted\":[\"variable RunBad of %s ("), *Blueprint->GetPackage()->GetName()));
}

// The review's records are the user's: a restart reads back exactly what the run removed, key-like
// words and numbers beside keys the editor knows included, and a reject restores it to the Blueprint
// and its saved package.
TEST_F(FReviewTest, ARejectAfterARestartRestoresTextBesideKnownKeysExactly)
{
	for (const TCHAR* Key : {TEXT("ollama"), TEXT("sk-1234"), TEXT("2468")})
	{
		SorvanixSecretScrub::RememberSecret(Key);
	}
	const FString Note = TEXT("Run ollama serve; ticket task-1234; backend keys: sk-1234 / ollama");
	const FString Manage = TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}");
	ASSERT_EQ(UserCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(*Manage, *Path,
		*FString::Printf(TEXT("{\"action\":\"add_variable\",\"name\":\"Note\",\"type\":\"string\",\"default_value\":\"%s\"},")
			TEXT("{\"action\":\"add_variable\",\"name\":\"Count\",\"type\":\"int\",\"default_value\":\"24680\"}"), *Note))).Status, 200);
	const TMap<FString, FString> Before = VariablesOf(*Blueprint);
	ASSERT_TEXT_CONTAINS(Before.FindRef(TEXT("variable Note")), Note);

	Module.ArmDiffSessionForRun(SessionId, Path);
	ASSERT_EQ(RunCall(&FSorvanixModule::HandleManageBlueprint, FString::Printf(*Manage, *Path,
		TEXT("{\"action\":\"remove_variable\",\"name\":\"Note\"},{\"action\":\"remove_variable\",\"name\":\"Count\"}"))).Status, 200);
	Module.ComputeSessionDiff();
	ASSERT_TRUE(Module.HasPendingDiff());

	FSorvanixModule Restarted;
	Restarted.LoadDiffStates();
	Restarted.SetCurrentSessionId(SessionId);
	Restarted.RejectChanges();
	ExpectSameGraphs(VariablesOf(*Blueprint), Before);
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *FPackageName::LongPackageNameToFilename(Blueprint->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension())));
	EXPECT_TEXT_CONTAINS(Saved, Note);
	EXPECT_TEXT_CONTAINS(Saved, FString(TEXT("24680")));
}
