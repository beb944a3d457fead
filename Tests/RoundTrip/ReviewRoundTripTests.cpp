#include "RoundTripTable.h"

#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Review/SorvanixReviewGraph.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanTestGraphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// The change review's reject and reapply change a Blueprint and save it. After a reject the file,
// and the Blueprint loaded again from it, are exactly what they were before the run; after a
// reapply the Blueprint is exactly what the run left (names, defaults, links, positions), before
// and after a reload. Each case rejects and reapplies three times, the package reloaded from its
// file after every reject and the review reloaded from its state file from the second round on,
// as after a restart of the host.
namespace
{
	using namespace RoundTrip;

	const FString SessionId = TEXT("5e55a0b1-46de-4c0d-9a11-7e57f0e0c0de");

	/** One request of a run; {asset} is the Blueprint, {0}, {1}... the nodes the inserts made so far. */
	using FStep = FPreparation;

	/** An agent run on the event graph of a copy of BP_DemoActor, and what it is reviewed against. */
	struct FRunCase
	{
		std::string Label;
		/** Requests made before the baseline (nodes the run then edits). */
		std::vector<FStep> Before;
		std::vector<FStep> Run;
		/**
		 * The run deletes nodes: a reject brings them back as new objects of the graph, which the
		 * package writes after the graph's other objects, so the file holds the lines it held before
		 * the run in another order (the graph's node list keeps its order).
		 */
		bool bDeletes = false;
	};

	/** The file's lines in order of their text: what it holds, whatever the order of its objects. */
	FString SortedLines(const FString& Text)
	{
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, false);
		Lines.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
		return FString::Join(Lines, TEXT("\n"));
	}

	/** The file after a reject is the file before the run (its lines, when the run deleted nodes). */
	void ExpectFileBeforeTheRun(const FRunCase& Case, const FString& File, const FString& Baseline)
	{
		if (Case.bDeletes)
		{
			EXPECT_TEXT_EQ(SortedLines(File), SortedLines(Baseline));
			return;
		}
		EXPECT_TEXT_EQ(File, Baseline);
	}

	FStep Insert(const FString& Fields)
	{
		return {&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT(R"({"blueprint":"{asset}",%s})"), *Fields)};
	}

	FStep Edit(const FString& Operations)
	{
		return {&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT(R"({"blueprint":"{asset}","graph":"EventGraph","operations":[%s]})"), *Operations)};
	}

	FString PinDefault(const FString& Node, const TCHAR* Pin, const FString& Value)
	{
		return FString::Printf(TEXT(R"({"action":"set_pin_default","node":"%s","pin":"%s","value":"%s"})"), *Node, Pin, *JsonText(Value));
	}

	FString Link(const TCHAR* Action, const FString& From, const TCHAR* FromPin, const FString& To, const TCHAR* ToPin)
	{
		return FString::Printf(TEXT(R"({"action":"%s","source_node":"%s","source_pin":"%s","target_node":"%s","target_pin":"%s"})"), Action, *From, FromPin, *To, ToPin);
	}

	FStep Manage(const FString& Operations)
	{
		return {&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT(R"({"blueprint":"{asset}","operations":[%s]})"), *Operations)};
	}

	/** A pasted print node with a text and a number default, at a place of its own. */
	FStep Paste()
	{
		const FString Text = TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"PastedPrint\"\n"
								  "   FunctionReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.KismetSystemLibrary'\",MemberName=\"PrintString\")\n"
								  "   NodePosX=1400\n"
								  "   NodePosY=-333\n"
								  "   NodeGuid=GUID_PASTED\n"
								  "   CustomProperties Pin (PinId=LINK_EXEC,PinName=\"execute\",PinType.PinCategory=\"exec\")\n"
								  "   CustomProperties Pin (PinId=LINK_THEN,PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\")\n"
								  "   CustomProperties Pin (PinId=LINK_STR,PinName=\"InString\",PinType.PinCategory=\"string\",DefaultValue=\"Say \\\"hi\\\" \u540d\")\n"
								  "   CustomProperties Pin (PinId=LINK_DUR,PinName=\"Duration\",PinType.PinCategory=\"real\",PinType.PinSubCategory=\"float\",DefaultValue=\"1e-07\")\n"
								  "End Object\n");
		return {&FSorvanixModule::HandleInjectT3D, FString::Printf(TEXT(R"({"blueprint":"{asset}","t3d":"%s"})"), *JsonText(Text))};
	}

	std::vector<FRunCase> RunCases()
	{
		const TCHAR* const Print = TEXT("K2Node_CallFunction_8");
		return {
			{"a node inserted away from everything", {}, {Insert(TEXT(R"("node":"Print String")"))}},
			{"a node inserted on a linked pin", {}, {Insert(TEXT(R"("node":"Print String","connect_from":{"node":"K2Node_Event_28","pin":"then"})"))}},
			{"a link made between existing nodes", {}, {Edit(Link(TEXT("connect"), TEXT("K2Node_IfThenElse_5"), TEXT("else"), TEXT("K2Node_MacroInstance_2"), TEXT("Exec")))}},
			{"a link broken", {}, {Edit(Link(TEXT("disconnect"), TEXT("K2Node_Event_28"), TEXT("then"), TEXT("K2Node_IfThenElse_5"), TEXT("execute")))}},
			{"defaults of existing pins", {},
				{Edit(PinDefault(Print, TEXT("InString"), TEXT("a \"b\", c\\d\n\u00e9 \u540d")) + TEXT(",") + PinDefault(Print, TEXT("Duration"), TEXT("1e-07")) + TEXT(",")
					+ PinDefault(Print, TEXT("TextColor"), TEXT("(R=0.123456789,G=1e-07,B=0.000000,A=1.000000)")) + TEXT(",") + PinDefault(Print, TEXT("Key"), TEXT("Gr\u00f6\u00dfe"))
					+ TEXT(",") + PinDefault(TEXT("K2Node_CallFunction_9"), TEXT("Amount"), TEXT("1.7976931348623157e308")))}},
			{"new nodes wired to each other with defaults", {},
				{Insert(TEXT(R"("node":"Print String")")), Edit(PinDefault(TEXT("{0}"), TEXT("InString"), TEXT("first \u540d"))),
					Insert(TEXT(R"("node":"Delay","connect_from":{"node":"{0}","pin":"then"})")), Edit(PinDefault(TEXT("{1}"), TEXT("Duration"), TEXT("0.123456789")))}},
			{"a pasted node", {}, {Paste()}},
			{"a linked node deleted", {}, {Edit(FString::Printf(TEXT(R"({"action":"delete_node","node":"%s"})"), Print))}, true},
			{"a node deleted beside a node added and a default changed", {},
				{Edit(TEXT(R"({"action":"delete_node","node":"K2Node_CallFunction_9"})")), Insert(TEXT(R"("node":"Print String")")),
					Edit(PinDefault(Print, TEXT("InString"), TEXT("after a deletion")))}, true},
			{"int, object and class defaults of nodes made before the run",
				{Insert(TEXT(R"("node":"integer + integer")")), Insert(TEXT(R"("node":"Get Display Name")")), Insert(TEXT(R"("node":"Get Actor Of Class")")),
					Edit(PinDefault(TEXT("{1}"), TEXT("Object"), TEXT("/Game/Textures/T_DemoGrid.T_DemoGrid")))},
				{Edit(PinDefault(TEXT("{0}"), TEXT("A"), TEXT("-2147483648")) + TEXT(",") + PinDefault(TEXT("{1}"), TEXT("Object"), TEXT("/Game/Characters/AS_Run.AS_Run")) + TEXT(",")
					+ PinDefault(TEXT("{2}"), TEXT("ActorClass"), TEXT("/Game/Blueprints/BP_DemoCharacter.BP_DemoCharacter_C")))}},
		};
	}

	/** The review of one run: the module the run's tools and the review decisions go through, restarted at will. */
	class FReviewedRun
	{
	public:
		explicit FReviewedRun(const FAssetUnderTest& InAsset) : Asset(InAsset) {}

		/** Runs the steps as the agent's tools would, on the run's asset or On; false (with a failure) when one failed. */
		bool Apply(const std::vector<FStep>& Steps, const FAssetUnderTest* On = nullptr)
		{
			const FAssetUnderTest& Target = On ? *On : Asset;
			for (const FStep& Step : Steps)
			{
				FString Body = Step.Body.Replace(TEXT("{asset}"), *Target.Path, ESearchCase::CaseSensitive);
				for (int32 Index = 0; Index < Made.Num(); ++Index)
				{
					Body.ReplaceInline(*FString::Printf(TEXT("{%d}"), Index), *Made[Index], ESearchCase::CaseSensitive);
				}
				const FReply Reply = SorvanTestHandlers::CallAsRun(*Module, Module->CurrentSessionId, Step.Handler, Body);
				if (MarksFailure(Reply))
				{
					ADD_FAILURE() << TCHAR_TO_UTF8(*Reply.Body);
					return false;
				}
				const FString Node = Reply.DataText(TEXT("node_name"));
				if (!Node.IsEmpty())
				{
					Made.Add(Node);
				}
			}
			SaveIfDirty(Target.Package);
			return true;
		}

		/** A new module that knows the review only from its state file, as after a restart of the host. */
		void Restart()
		{
			Module = std::make_unique<FSorvanixModule>();
			Module->LoadDiffStates();
			Module->SetCurrentSessionId(SessionId);
		}

		FSorvanixModule& Review() { return *Module; }

	private:
		FAssetUnderTest Asset;
		std::unique_ptr<FSorvanixModule> Module = std::make_unique<FSorvanixModule>();
		TArray<FString> Made;
	};

	/** The package loaded again from its file reads back as Expected and saves to the text of its file. */
	void ExpectReloadReadsBack(const FAssetUnderTest& Asset, const FReply& Expected, const char* What)
	{
		SCOPED_TRACE(What);
		const FString File = FileText(Asset.Package);
		FString Error;
		const FString Resaved = ReloadAndResave(Asset.Package, Error);
		EXPECT_TEXT_EQ(Error, TEXT(""));
		EXPECT_TEXT_EQ(Resaved, File);
		EXPECT_TEXT_EQ(ReadBack(EAsset::ActorGraphs, Asset).Body, Expected.Body);
	}

	/** Runs the case, then rejects and reapplies it three times, checking what each leaves. */
	void ReviewRejectAndReapply(const FRunCase& Case)
	{
		const FAssetUnderTest Asset = MakeAsset(EAsset::ActorGraphs);
		FReviewedRun Run(Asset);
		ASSERT_TRUE(Run.Apply(Case.Before));
		Run.Review().ArmDiffSessionForRun(SessionId, Asset.Path);
		const FString Baseline = FileText(Asset.Package);
		const FReply BaselineRead = ReadBack(EAsset::ActorGraphs, Asset);
		ASSERT_TRUE(Run.Apply(Case.Run));
		Run.Review().ComputeSessionDiff();
		ASSERT_TRUE(Run.Review().HasPendingDiff());
		// The run's Blueprint as the review shows it (an added event carries the review's comment).
		const FReply RunRead = ReadBack(EAsset::ActorGraphs, Asset);
		ASSERT_FALSE(RunRead.Body.Equals(BaselineRead.Body, ESearchCase::CaseSensitive));

		for (int32 Round = 1; Round <= 3; ++Round)
		{
			SCOPED_TRACE(Round);
			Run.Review().RejectChanges();
			EXPECT_FALSE(Run.Review().HasPendingDiff());
			ExpectFileBeforeTheRun(Case, FileText(Asset.Package), Baseline);
			EXPECT_TEXT_EQ(ReadBack(EAsset::ActorGraphs, Asset).Body, BaselineRead.Body);
			ExpectReloadReadsBack(Asset, BaselineRead, "after the reject");
			if (Round > 1)
			{
				Run.Restart();
			}
			ASSERT_TRUE(Run.Review().CanReapplyChanges());

			Run.Review().ReapplyChanges();
			EXPECT_TRUE(Run.Review().HasPendingDiff());
			EXPECT_TEXT_EQ(ReadBack(EAsset::ActorGraphs, Asset).Body, RunRead.Body);
			ExpectReloadReadsBack(Asset, RunRead, "after the reapply");
			Run.Restart();
			ASSERT_TRUE(Run.Review().HasPendingDiff()) << "the pending review is in the state file";
		}
	}
}

TEST(ReviewRoundTrip, RejectGivesBackTheFileBeforeTheRunAndReapplyTheRunsBlueprintEveryTime)
{
	EnsureWorld();
	for (const FRunCase& Case : RunCases())
	{
		SCOPED_TRACE(Case.Label);
		ReviewRejectAndReapply(Case);
	}
}

// The editor may stop at any moment of a reject or a reapply (the state file and the Blueprint are two
// files): whatever the moment, after a restart the review and the saved Blueprint agree, and the
// review's next decision gives back the file before the run or the run's.
TEST(ReviewRoundTrip, AReviewStoppedAtAnyStepOfItsDecisionAgreesWithTheSavedBlueprint)
{
	EnsureWorld();
	const std::vector<FRunCase> Cases = RunCases();
	const FRunCase& Case = *std::find_if(Cases.begin(), Cases.end(), [](const FRunCase& Each) { return Each.Label == "a node deleted beside a node added and a default changed"; });
	for (const TCHAR* Decision : {TEXT("reapply"), TEXT("reject")})
	{
		for (const TCHAR* Stop : {TEXT("state before save"), TEXT("blueprint saved")})
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(*FString::Printf(TEXT("%s stopped at '%s'"), Decision, Stop)));
			const FAssetUnderTest Asset = MakeAsset(EAsset::ActorGraphs);
			FReviewedRun Run(Asset);
			Run.Review().ArmDiffSessionForRun(SessionId, Asset.Path);
			const FString Baseline = FileText(Asset.Package);
			ASSERT_TRUE(Run.Apply(Case.Run));
			Run.Review().ComputeSessionDiff();
			// The run's Blueprint as the review shows it, and as the file has it once saved.
			const FString RunRead = ReadBack(EAsset::ActorGraphs, Asset).Body;
			if (FCString::Strcmp(Decision, TEXT("reapply")) == 0)
			{
				Run.Review().RejectChanges();
				ExpectFileBeforeTheRun(Case, FileText(Asset.Package), Baseline);
			}

			FSorvanixModule::ReviewStopHook = [Stop](const TCHAR* Step) { return FCString::Strcmp(Step, Stop) == 0; };
			if (FCString::Strcmp(Decision, TEXT("reapply")) == 0)
			{
				Run.Review().ReapplyChanges();
			}
			else
			{
				Run.Review().RejectChanges();
			}
			FSorvanixModule::ReviewStopHook = nullptr;
			// What the editor held in memory is lost: the package comes back from its file.
			FString Error;
			ReloadAndResave(Asset.Package, Error);
			ASSERT_TEXT_EQ(Error, TEXT(""));
			Run.Restart();

			const bool bPending = Run.Review().HasPendingDiff();
			EXPECT_TRUE(bPending || Run.Review().CanReapplyChanges());
			if (bPending)
			{
				EXPECT_TEXT_EQ(ReadBack(EAsset::ActorGraphs, Asset).Body, RunRead);
				Run.Review().RejectChanges();
			}
			else
			{
				ExpectFileBeforeTheRun(Case, FileText(Asset.Package), Baseline);
				Run.Review().ReapplyChanges();
				EXPECT_TRUE(Run.Review().HasPendingDiff());
				EXPECT_TEXT_EQ(ReadBack(EAsset::ActorGraphs, Asset).Body, RunRead);
				Run.Review().RejectChanges();
			}
			ExpectFileBeforeTheRun(Case, FileText(Asset.Package), Baseline);
		}
	}
}

namespace
{
	/** The names of the Blueprint's variables and function and macro graphs, as a review restores them. */
	TArray<FString> MemberNames(const FAssetUnderTest& Asset)
	{
		TArray<FString> Names;
		if (const UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(Asset.Path))
		{
			SorvanixReviewGraph::RestorableMemberTexts(*Blueprint).GenerateKeyArray(Names);
		}
		Names.Sort();
		return Names;
	}

	/** A run that changes nodes only, and the same run adding a variable and a function first. */
	std::vector<FRunCase> StoppedDecisionCases()
	{
		const std::vector<FRunCase> Cases = RunCases();
		const FRunCase Nodes = *std::find_if(Cases.begin(), Cases.end(), [](const FRunCase& Each) { return Each.Label == "a node deleted beside a node added and a default changed"; });
		FRunCase Members = Nodes;
		Members.Label = "members added beside the nodes changed";
		Members.Run.insert(Members.Run.begin(), Manage(TEXT(R"({"action":"add_variable","name":"RunSpeed","type":"float"},{"action":"add_function","name":"AddedByRun"})")));
		return {Nodes, Members};
	}
}

// A run on two Blueprints, its reject or reapply stopped between the saves of the two (the first file
// has the decision, the second not): the next start makes the decision in the second too, its members
// as well as its nodes, so the review is never offered whole again nor accepted with one Blueprint
// rejected, and its next decision gives back both files from before the run.
TEST(ReviewRoundTrip, ADecisionStoppedBetweenTheSavesOfItsBlueprintsIsMadeInAllOfThemAtTheNextStart)
{
	EnsureWorld();
	for (const FRunCase& Case : StoppedDecisionCases())
	{
		SCOPED_TRACE(Case.Label);
		for (const bool bReject : {true, false})
		{
			SCOPED_TRACE(bReject ? "reject" : "reapply");
			const FAssetUnderTest Assets[] = {MakeAsset(EAsset::ActorGraphs), MakeAsset(EAsset::ActorGraphs)};
			FReviewedRun Run(Assets[0]);
			Run.Review().ArmDiffSessionForRun(SessionId, Assets[0].Path);
			Run.Review().TakeSessionBaseline(SessionId, Assets[1].Path, TEXT("EventGraph"));
			const FString Baselines[] = {FileText(Assets[0].Package), FileText(Assets[1].Package)};
			ASSERT_TRUE(Run.Apply(Case.Run));
			ASSERT_TRUE(Run.Apply(Case.Run, &Assets[1]));
			Run.Review().ComputeSessionDiff();
			ASSERT_TRUE(Run.Review().HasPendingDiff());
			const FString RunReads[] = {ReadBack(EAsset::ActorGraphs, Assets[0]).Body, ReadBack(EAsset::ActorGraphs, Assets[1]).Body};
			const TArray<FString> RunMembers[] = {MemberNames(Assets[0]), MemberNames(Assets[1])};
			if (!bReject)
			{
				Run.Review().RejectChanges();
			}

			FSorvanixModule::ReviewStopHook = [](const TCHAR* Step) { return FCString::Strcmp(Step, TEXT("one blueprint saved")) == 0; };
			if (bReject)
			{
				Run.Review().RejectChanges();
			}
			else
			{
				Run.Review().ReapplyChanges();
			}
			FSorvanixModule::ReviewStopHook = nullptr;
			// What the editor held in memory is lost: each package comes back from its file, the first decided, the second not.
			for (const FAssetUnderTest& Asset : Assets)
			{
				FString Error;
				ReloadAndResave(Asset.Package, Error);
				ASSERT_TEXT_EQ(Error, TEXT(""));
			}
			Run.Restart();

			for (int32 Index = 0; Index < 2; ++Index)
			{
				SCOPED_TRACE(Index);
				if (bReject)
				{
					ExpectFileBeforeTheRun(Case, FileText(Assets[Index].Package), Baselines[Index]);
				}
				else
				{
					EXPECT_TEXT_EQ(ReadBack(EAsset::ActorGraphs, Assets[Index]).Body, RunReads[Index]);
					EXPECT_TEXT_EQ(MemberNames(Assets[Index]), RunMembers[Index]);
				}
			}
			EXPECT_EQ(Run.Review().HasPendingDiff(), !bReject);
			EXPECT_EQ(Run.Review().CanReapplyChanges(), bReject);
			if (bReject)
			{
				Run.Review().ReapplyChanges();
				ASSERT_TRUE(Run.Review().HasPendingDiff());
			}
			Run.Review().RejectChanges();
			for (int32 Index = 0; Index < 2; ++Index)
			{
				ExpectFileBeforeTheRun(Case, FileText(Assets[Index].Package), Baselines[Index]);
			}
		}
	}
}

namespace
{
	FStep PasteMany(int32 Count, int32 TextChars)
	{
		return {&FSorvanixModule::HandleInjectT3D, FString::Printf(TEXT(R"({"blueprint":"{asset}","t3d":"%s"})"), *JsonText(SorvanTestGraphs::PrintStringsPaste(Count, TextChars)))};
	}
}

// A run that added 300 nodes to each of two Blueprints, megabytes of node text (more than the state
// file's own cap, twice that while a decision saves), beside another conversation's small review:
// the review survives a restart whole, a reject stopped between the saves of the two Blueprints is
// made in both at the next start, and the other conversation's review is there to decide throughout.
TEST(ReviewRoundTrip, AReviewOfHundredsOfNodesInTwoBlueprintsSurvivesARestartAndAStoppedReject)
{
	EnsureWorld();
	const FString OtherSession = TEXT("0a7e0a7e-46de-4c0d-9a11-7e57f0e0c0de");
	const FAssetUnderTest Assets[] = {MakeAsset(EAsset::ActorGraphs), MakeAsset(EAsset::ActorGraphs)};
	const FAssetUnderTest Other = MakeAsset(EAsset::ActorGraphs);
	FReviewedRun Run(Assets[0]);
	Run.Review().ArmDiffSessionForRun(OtherSession, Other.Path);
	ASSERT_TRUE(Run.Apply({Insert(TEXT(R"("node":"Print String")"))}, &Other));
	Run.Review().ComputeSessionDiff();
	ASSERT_TRUE(Run.Review().HasPendingDiff());

	Run.Review().ArmDiffSessionForRun(SessionId, Assets[0].Path);
	Run.Review().TakeSessionBaseline(SessionId, Assets[1].Path, TEXT("EventGraph"));
	const FString Baselines[] = {FileText(Assets[0].Package), FileText(Assets[1].Package)};
	ASSERT_TRUE(Run.Apply({PasteMany(300, 8000)}));
	ASSERT_TRUE(Run.Apply({PasteMany(300, 8000)}, &Assets[1]));
	Run.Review().ComputeSessionDiff();
	ASSERT_TRUE(Run.Review().HasPendingDiff());
	const FDiffSession& Big = *Run.Review().FindReview(SessionId);
	ASSERT_EQ(Big.AddedNodeGuids.Num(), 300);
	const FString Folder = FPaths::GetPath(FSorvanixModule::GetDiffStatePath());
	TArray<FString> Files;
	IFileManager::Get().FindFiles(Files, *Folder, nullptr);
	int64 Kept = 0;
	for (const FString& File : Files)
	{
		Kept += File.StartsWith(TEXT("diff_state"), ESearchCase::CaseSensitive) ? IFileManager::Get().FileSize(*(Folder / File)) : 0;
	}
	ASSERT_GT(Kept, FSorvanixModule::MaxDiffStateBytes) << "what the review keeps outgrows the state file's cap";
	EXPECT_LT(IFileManager::Get().FileSize(*FSorvanixModule::GetDiffStatePath()), FSorvanixModule::MaxDiffStateBytes / 8) << "the state file stays small";

	const auto ExpectOtherReviewPending = [&Run, &OtherSession]()
	{
		Run.Review().SetCurrentSessionId(OtherSession);
		EXPECT_TRUE(Run.Review().HasPendingDiff()) << "the other conversation's review";
		Run.Review().SetCurrentSessionId(SessionId);
	};
	Run.Restart();
	ASSERT_TRUE(Run.Review().HasPendingDiff()) << "the big review survives the restart";
	EXPECT_EQ(Run.Review().FindReview(SessionId)->AddedNodeGuids.Num(), 300);
	ExpectOtherReviewPending();

	FSorvanixModule::ReviewStopHook = [](const TCHAR* Step) { return FCString::Strcmp(Step, TEXT("one blueprint saved")) == 0; };
	Run.Review().RejectChanges();
	FSorvanixModule::ReviewStopHook = nullptr;
	// What the editor held in memory is lost: each package comes back from its file, the first rejected, the second not.
	for (const FAssetUnderTest& Asset : Assets)
	{
		FString Error;
		ReloadAndResave(Asset.Package, Error);
		ASSERT_TEXT_EQ(Error, TEXT(""));
	}
	Run.Restart();
	for (int32 Index = 0; Index < 2; ++Index)
	{
		SCOPED_TRACE(Index);
		EXPECT_TEXT_EQ(FileText(Assets[Index].Package), Baselines[Index]) << "the stopped reject is made whole";
	}
	EXPECT_FALSE(Run.Review().HasPendingDiff());
	EXPECT_TRUE(Run.Review().CanReapplyChanges());
	ExpectOtherReviewPending();

	Run.Review().ReapplyChanges();
	EXPECT_TRUE(Run.Review().HasPendingDiff());
	Run.Review().RejectChanges();
	for (int32 Index = 0; Index < 2; ++Index)
	{
		EXPECT_TEXT_EQ(FileText(Assets[Index].Package), Baselines[Index]);
	}
	// The rejected review keeps its nodes' text for a reapply in one file of changes for each Blueprint,
	// its record stays in the state file, the other conversation's, waiting for its decision, is a file
	// of its own, and no earlier file is left.
	const auto FilesStartingWith = [&Folder](const TCHAR* Prefix)
	{
		TArray<FString> Named;
		IFileManager::Get().FindFiles(Named, *Folder, TEXT(".json"));
		Named.RemoveAll([Prefix](const FString& File) { return !File.StartsWith(Prefix, ESearchCase::CaseSensitive); });
		return Named.Num();
	};
	EXPECT_EQ(FilesStartingWith(TEXT("diff_state.changes-")), 2);
	EXPECT_EQ(FilesStartingWith(TEXT("diff_state.record-")), 1);
}
