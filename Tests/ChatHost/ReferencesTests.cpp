// @-references on the sample project's content (a temporary copy): the references block text, the
// summaries taken from registry tags, duplicates, missing assets and the Blueprint path list.

#include "Review/SorvanixReviewGraph.h"
#include "Chat/SorvanixReferences.h"
#include "Shell/SorvanixModule.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Editor/EditorEngine.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/GameThread.h"
#include "Misc/Paths.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "UObject/UObjectGlobals.h"

#include "SorvanTestGameThread.h"
#include "SorvanTestLog.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
	class ReferencesTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			InitCoreUObject();
			ProjectDir = SorvanTestTempDir::MakeUnique("chat-references");
			ASSERT_FALSE(ProjectDir.empty());
			std::filesystem::copy(std::filesystem::path(SORVAN_SOURCE_DIR) / "Samples/DemoProject/Content", ProjectDir / "Content",
				std::filesystem::copy_options::recursive);
			FPackageName::RegisterMountPoint(TEXT("/Engine/"), FString(SORVAN_SOURCE_DIR) / TEXT("Engine/Content"));
			FPackageName::RegisterMountPoint(TEXT("/Game/"), FString((ProjectDir / "Content").string().c_str()));
			UEditorEngine::InitializeEditor();
			FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));
			IAssetRegistry::Get()->SearchAllAssets(true);
		}

		static void TearDownTestSuite() { SorvanTestTempDir::RemoveTree(ProjectDir); }

		static FString Block(const FString& RefsJson)
		{
			TArray<FString> Paths;
			return FSorvanixModule::BuildReferencesBlock(RefsJson, Paths);
		}

		static std::filesystem::path ProjectDir;
	};

	std::filesystem::path ReferencesTest::ProjectDir;
}

TEST_F(ReferencesTest, BlockLinesForEachKindOfReference)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* RefsJson;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{"a focused Blueprint with its parent",
			TEXT(R"([{"path":"/Game/Blueprints/BP_DemoCharacter.BP_DemoCharacter","name":"BP_DemoCharacter","class":"Blueprint","focused":true}])"),
			TEXT("<references>\n- blueprint /Game/Blueprints/BP_DemoCharacter.BP_DemoCharacter (focused) (parent: Character)\n</references>\n\n")},
		{"a data table with its row structure",
			TEXT(R"([{"path":"/Game/Data/DT_DemoLoadouts.DT_DemoLoadouts","class":"DataTable"}])"),
			TEXT("<references>\n- datatable /Game/Data/DT_DemoLoadouts.DT_DemoLoadouts (row: S_DemoLoadout)\n</references>\n\n")},
		{"a texture with its dimensions",
			TEXT(R"([{"path":"/Game/Textures/T_DemoGrid.T_DemoGrid","class":"Texture2D"}])"),
			TEXT("<references>\n- texture2d /Game/Textures/T_DemoGrid.T_DemoGrid (256x256)\n</references>\n\n")},
		{"a package path is found through its package and kept as sent",
			TEXT(R"([{"path":"/Game/Textures/T_DemoGrid","class":"Material"}])"),
			TEXT("<references>\n- material /Game/Textures/T_DemoGrid\n</references>\n\n")},
		{"an empty class leaves two blanks",
			TEXT(R"([{"path":"/Game/Textures/T_DemoGrid.T_DemoGrid"}])"),
			TEXT("<references>\n-  /Game/Textures/T_DemoGrid.T_DemoGrid\n</references>\n\n")},
		{"a missing focused Blueprint has no focus mark",
			TEXT(R"([{"path":"/Game/Blueprints/BP_Deleted.BP_Deleted","class":"Blueprint","focused":true}])"),
			TEXT("<references>\n- (missing) /Game/Blueprints/BP_Deleted.BP_Deleted\n</references>\n\n")},
		{"duplicates in any case keep the first, data table between",
			TEXT(R"([{"path":"/Game/Blueprints/BP_DemoDoor.BP_DemoDoor","class":"Blueprint"},)")
			TEXT(R"({"path":"/Game/Data/DT_DemoLoadouts.DT_DemoLoadouts","class":"DataTable"},)")
			TEXT(R"({"path":"/game/blueprints/BP_DemoDoor.BP_DemoDoor","class":"Blueprint","focused":true}])"),
			TEXT("<references>\n- blueprint /Game/Blueprints/BP_DemoDoor.BP_DemoDoor (parent: Actor)\n- datatable /Game/Data/DT_DemoLoadouts.DT_DemoLoadouts (row: S_DemoLoadout)\n</references>\n\n")},
		{"elements without a path and non-objects give nothing",
			TEXT(R"([{"name":"x"},{"path":""},7,"s"])"), TEXT("")},
		{"an empty array", TEXT("[]"), TEXT("")},
		{"no references", TEXT(""), TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_TEXT_EQ(Block(Case.RefsJson), Case.Expected);
	}
}

TEST_F(ReferencesTest, BlueprintPathListHoldsFoundBlueprintKindsOnce)
{
	TArray<FString> Paths;
	FSorvanixModule::BuildReferencesBlock(TEXT(R"([)")
		TEXT(R"({"path":"/Game/Blueprints/BP_DemoDoor.BP_DemoDoor","class":"Blueprint"},)")
		TEXT(R"({"path":"/Game/Characters/ABP_Character.ABP_Character","class":"animblueprint"},)")
		TEXT(R"({"path":"/Game/Data/DT_DemoLoadouts.DT_DemoLoadouts","class":"DataTable"},)")
		TEXT(R"({"path":"/Game/Blueprints/BP_Gone.BP_Gone","class":"Blueprint"},)")
		TEXT(R"({"path":"/GAME/Blueprints/BP_DemoDoor.BP_DemoDoor","class":"WidgetBlueprint"}])"), Paths);
	EXPECT_TEXT_EQ(Paths, TArray<FString>({TEXT("/Game/Blueprints/BP_DemoDoor.BP_DemoDoor"), TEXT("/Game/Characters/ABP_Character.ABP_Character")}));
}

TEST_F(ReferencesTest, TextThatIsNotAnArrayWarnsOnceAndGivesNoBlock)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* RefsJson;
		int32 Warnings;
	};
	const FCase Cases[] = {
		{"not JSON", TEXT("@BP_DemoDoor"), 1},
		{"an object", TEXT(R"({"path":"/Game/Blueprints/BP_DemoDoor.BP_DemoDoor"})"), 1},
		{"empty text", TEXT(""), 0},
		{"an empty array", TEXT("[]"), 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FCaptureOutputDevice Log;
		GLog->AddOutputDevice(&Log);
		TArray<FAssetRef> Refs;
		FSorvanixModule::ResolveRefs(Case.RefsJson, Refs);
		GLog->Flush();
		GLog->RemoveOutputDevice(&Log);
		EXPECT_EQ(Refs.Num(), 0);
		EXPECT_EQ(SorvanTestLog::CountLines(Log, TEXT("LogSorvanix"), ELogVerbosity::Warning), Case.Warnings);
	}
}

TEST_F(ReferencesTest, ARunTakesBaselinesOfTheReferencedBlueprintsAndSendsTheBlockFirst)
{
	FSorvanMockModels* Mock = FSorvanMockModels::Shared();
	ASSERT_NE(Mock, nullptr);
	const FSorvanScopedProjectDir Project("chat-references-run");
	FGameThread::SetCurrentThreadAsGameThread();
	FSorvanixModule Module;
	Module.AgentConfig.AnthropicApiKey = TEXT("sk-ant-refs");
	Module.AgentConfig.ApiBaseUrl = Mock->BaseUrl();
	Module.AgentConfig.Model = TEXT("claude-sonnet-4-6");

	struct FCase
	{
		const char* Name;
		const TCHAR* RefsJson;
		const TCHAR* Blueprint;
		TArray<FString> Additional;
	};
	const FCase Cases[] = {
		{"no Blueprint: the run's record starts afresh and arms each Blueprint the run touches", TEXT(R"([{"path":"/Game/Data/DT_DemoLoadouts.DT_DemoLoadouts","class":"DataTable"}])"), TEXT(""), {}},
		{"two Blueprints: the first is the record's, the second additional",
			TEXT(R"([{"path":"/Game/Blueprints/BP_DemoDoor.BP_DemoDoor","class":"Blueprint"},{"path":"/Game/Blueprints/BP_DemoActor.BP_DemoActor","class":"Blueprint"}])"),
			TEXT("/Game/Blueprints/BP_DemoDoor.BP_DemoDoor"), {TEXT("/Game/Blueprints/BP_DemoActor.BP_DemoActor")}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(Mock->Reset());
		ASSERT_TRUE(Mock->Script(R"([{"kind":"anthropic_stream","blocks":[{"type":"text","text":"Done."}]}])"));
		Module.CurrentSessionId = TEXT("0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5d");
		Module.DiffSessions.Reset();
		Module.DiffSessions.Add(Module.CurrentSessionId).Blueprint = TEXT("/Game/Old.Old");
		Module.LaunchAgent(TEXT("Line 'one'\nstays"), FString(), Module.CurrentSessionId, Case.RefsJson);
		const FDiffSession& Record = Module.DiffSessions.FindChecked(Module.CurrentSessionId);
		EXPECT_TEXT_EQ(Record.Blueprint, Case.Blueprint);
		TArray<FString> Additional;
		Record.AdditionalBlueprints.GenerateKeyArray(Additional);
		// Each Blueprint's other graphs are parts of their own beside it: the Blueprints are what the page named.
		Additional.RemoveAll(&SorvanixReviewGraph::IsSiblingKey);
		EXPECT_TEXT_EQ(Additional, Case.Additional);
		if (Case.Additional.Num() > 0)
		{
			EXPECT_TEXT_EQ(Record.Graph, TEXT("EventGraph"));
		}
		ASSERT_TRUE(Mock->WaitForRequests(1));
		ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&Module]() { return !Module.bAgentRunning; }, 60.0));
		// The block opens the user's message, and the text follows it as typed.
		const std::string Log = Mock->RequestLog();
		EXPECT_NE(Log.find("<references>\\n- "), std::string::npos) << Log;
		EXPECT_NE(Log.find("</references>\\n\\nLine 'one'\\nstays"), std::string::npos) << Log;
	}
}

TEST(ReferencesFormat, SummaryAndFocusRendering)
{
	struct FCase
	{
		const char* Name;
		FAssetRef Ref;
		const TCHAR* Line;
	};
	const FCase Cases[] = {
		{"summary after a blank", {TEXT("/Game/A.A"), TEXT("A"), TEXT("Blueprint"), TEXT("parent: ACharacter"), false, false}, TEXT("- blueprint /Game/A.A (parent: ACharacter)\n")},
		{"no empty parentheses", {TEXT("/Game/A.A"), TEXT("A"), TEXT("Blueprint"), TEXT(""), true, false}, TEXT("- blueprint /Game/A.A (focused)\n")},
		{"class always in lower case", {TEXT("/Game/W.W"), TEXT("W"), TEXT("WidgetBlueprint"), TEXT(""), false, false}, TEXT("- widgetblueprint /Game/W.W\n")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_TEXT_EQ(FSorvanixModule::FormatReferencesBlock({Case.Ref}), FString(TEXT("<references>\n")) + Case.Line + TEXT("</references>\n\n"));
	}
	EXPECT_TEXT_EQ(FSorvanixModule::FormatReferencesBlock({}), TEXT(""));
}
