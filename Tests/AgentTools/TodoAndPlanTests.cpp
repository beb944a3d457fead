// update_todos and plan mode: the to-do list and its event, entering and leaving plan mode, the plan
// file, and the gate that keeps plan mode read-only.

#include "AgentToolsTestWorld.h"
#include "Agent/SorvanixPlanFile.h"
#include "Misc/Guid.h"
#include "Scrub/SorvanixSecretScrub.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "SorvanTestTempDir.h"

#include <filesystem>

using namespace AgentToolsTest;

namespace
{
	class AgentToolTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Agent = MakeAgent();
			RecordEvents(*Agent, Events);
		}

		FString Run(const FString& Name, const FString& ArgsJson) { return Execute(*Agent, Name, ArgsJson); }

		TUniquePtr<FSorvanixAgent> Agent;
		TSharedRef<FEventLog> Events = MakeShared<FEventLog>();
	};

	const FString EnterResult = TEXT("{\"success\":true,\"mode\":\"plan\",\"message\":\"Plan mode is active. Explore using read-only "
		"tools only, then call exit_plan_mode with the final plan.\",\"allowed_tools\":[\"read_blueprint\",\"search_assets\","
		"\"get_references\",\"inspect_class\",\"search_nodes\",\"read_source\",\"read_logs\",\"discover_tools\",\"exit_plan_mode\","
		"\"update_todos\"]}");

	const FString NotInPlanMode = TEXT("<tool_use_error>{\"success\":false,\"error\":{\"error_code\":\"NOT_IN_PLAN_MODE\",\"message\":"
		"\"exit_plan_mode can only be used after enter_plan_mode.\"}}</tool_use_error>");

	FString ReadFile(const FString& Path)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *Path);
		return Text;
	}
}

TEST_F(AgentToolTest, TodoCountsAndTheInProgressWarning)
{
	struct FCase
	{
		const TCHAR* Todos;
		const TCHAR* Result;
	};
	const FCase Cases[] = {
		{TEXT(R"([{"content":"a","status":"completed"},{"content":"b","status":"in_progress"},{"content":"c","status":"pending"}])"),
			TEXT(R"({"success":true,"count":3,"completed":1,"message":"Todo list updated."})")},
		{TEXT(R"([{"content":"a","status":"IN_PROGRESS"},{"content":"b","status":"in_progress"}])"),
			TEXT(R"({"success":true,"count":2,"completed":0,"warning":"Keep exactly one todo 'in_progress' at a time.","message":"Todo list updated."})")},
		{TEXT(R"(["just text",{"content":"b","status":"Completed"},{"content":"c"}])"),
			TEXT(R"({"success":true,"count":3,"completed":1,"message":"Todo list updated."})")},
		{TEXT("[]"), TEXT(R"({"success":true,"count":0,"completed":0,"message":"Todo list updated."})")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Todos));
		EXPECT_TEXT_EQ(Run(TEXT("update_todos"), FString::Printf(TEXT(R"({"todos":%s})"), Case.Todos)), FString(Case.Result));
		// The list is stored and sent exactly as the model wrote it.
		EXPECT_TEXT_EQ(Events->Jsons().Last(), FString::Printf(TEXT(R"({"type":"todos","todos":%s})"), Case.Todos));
		EXPECT_EQ(FSorvanixAgentTestAccess::Todos(*Agent).Num(), ParseObject(FString::Printf(TEXT(R"({"t":%s})"), Case.Todos))->GetArrayField(TEXT("t")).Num());
	}
	EXPECT_EQ(Events->Types().Num(), int32(std::size(Cases)));
}

TEST_F(AgentToolTest, TodosMustBeAnArrayAndAFailureKeepsTheList)
{
	Run(TEXT("update_todos"), TEXT(R"({"todos":[{"content":"keep me","status":"pending"}]})"));
	const FString Expected = TEXT("<tool_use_error>{\"success\":false,\"error\":{\"error_code\":\"TODOS_REQUIRED\",\"message\":"
		"\"update_todos requires a 'todos' array of {content, activeForm, status} items.\"}}</tool_use_error>");
	for (const TCHAR* Args : {TEXT("null"), TEXT("{}"), TEXT(R"({"todos":{"content":"a"}})"), TEXT(R"({"todos":"[]"})")})
	{
		EXPECT_TEXT_EQ(Run(TEXT("update_todos"), Args), Expected) << TCHAR_TO_UTF8(Args);
	}
	ASSERT_EQ(FSorvanixAgentTestAccess::Todos(*Agent).Num(), 1);
	EXPECT_EQ(Events->Types().Num(), 1);
}

TEST_F(AgentToolTest, EnteringPlanModeTwiceAnswersTheSame)
{
	EXPECT_TEXT_EQ(Run(TEXT("enter_plan_mode"), TEXT("null")), EnterResult);
	EXPECT_TEXT_EQ(Run(TEXT("Enter_Plan_Mode"), TEXT("{}")), EnterResult);
	EXPECT_TRUE(FSorvanixAgentTestAccess::IsPlanMode(*Agent));
}

TEST_F(AgentToolTest, PlanGateLetsOnlyReadOnlyToolsThrough)
{
	Run(TEXT("enter_plan_mode"), TEXT("{}"));
	struct FCase
	{
		const TCHAR* Tool;
		bool bRefused;
	};
	const FCase Cases[] = {
		{TEXT("write_blueprint"), true}, {TEXT("edit_blueprint"), true}, {TEXT("compile_blueprint"), true},
		{TEXT("insert_node"), true}, {TEXT("layout_graph"), true}, {TEXT("manage_blueprint"), true},
		{TEXT("manage_components"), true}, {TEXT("create_asset"), true}, {TEXT("manage_asset"), true},
		{TEXT("edit_material"), true}, {TEXT("no_such_tool"), true},
		{TEXT("read_blueprint"), false}, {TEXT("READ_MATERIAL"), false}, {TEXT("read_widget"), false},
		{TEXT("search_assets"), false}, {TEXT("discover_tools"), false}, {TEXT("ask_user"), false}, {TEXT("update_todos"), false},
	};
	for (const FCase& Case : Cases)
	{
		const FString Result = Run(Case.Tool, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor","tool_name":"blueprint_tools","todos":[]})"));
		if (Case.bRefused)
		{
			EXPECT_TEXT_EQ(Result, FString::Printf(TEXT("<tool_use_error>{\"success\":false,\"error\":{\"error_code\":\"PLAN_MODE_READ_ONLY\","
				"\"message\":\"Tool '%s' is not allowed in plan mode. Use read-only tools to inspect state, then call exit_plan_mode with "
				"the final plan.\",\"suggestions\":[\"Use read_blueprint, search_assets, read_source, inspect_class, get_references, "
				"search_nodes, or discover_tools while planning.\",\"Call exit_plan_mode with a concise plan when planning is complete.\"]}}"
				"</tool_use_error>"), Case.Tool));
		}
		else
		{
			EXPECT_TEXT_NE(ErrorCode(Result), TEXT("PLAN_MODE_READ_ONLY")) << TCHAR_TO_UTF8(Case.Tool);
		}
	}
	EXPECT_TRUE(FSorvanixAgentTestAccess::IsPlanMode(*Agent));
}

TEST_F(AgentToolTest, ReadOnlyListIsExactlyThirteenNames)
{
	const TCHAR* const Allowed[] = {TEXT("read_blueprint"), TEXT("read_material"), TEXT("read_widget"), TEXT("search_assets"),
		TEXT("get_references"), TEXT("inspect_class"), TEXT("search_nodes"), TEXT("read_source"), TEXT("read_logs"),
		TEXT("discover_tools"), TEXT("enter_plan_mode"), TEXT("EXIT_PLAN_MODE"), TEXT("update_todos")};
	for (const TCHAR* Name : Allowed)
	{
		EXPECT_TRUE(FSorvanixAgent::IsToolAllowedInPlanMode(Name)) << TCHAR_TO_UTF8(Name);
	}
	for (const TCHAR* Name : {TEXT("ask_user"), TEXT("write_blueprint"), TEXT("manage_material"), TEXT(""), TEXT("read_blueprint ")})
	{
		EXPECT_FALSE(FSorvanixAgent::IsToolAllowedInPlanMode(Name)) << TCHAR_TO_UTF8(Name);
	}
}

TEST_F(AgentToolTest, ExitOutsidePlanModeOrWithoutABodyChangesNothing)
{
	EXPECT_TEXT_EQ(Run(TEXT("exit_plan_mode"), TEXT(R"({"body":"Do it"})")), NotInPlanMode);
	Run(TEXT("enter_plan_mode"), TEXT("{}"));
	const FString PlanRequired = TEXT("<tool_use_error>{\"success\":false,\"error\":{\"error_code\":\"PLAN_REQUIRED\",\"message\":"
		"\"exit_plan_mode requires a non-empty 'body' (or legacy 'plan').\"}}</tool_use_error>");
	for (const TCHAR* Args : {TEXT("null"), TEXT("{}"), TEXT(R"({"body":"  \n\t"})"), TEXT(R"({"body":" ","plan":"\n"})"),
			TEXT(R"({"title":"Only a title"})")})
	{
		EXPECT_TEXT_EQ(Run(TEXT("exit_plan_mode"), Args), PlanRequired) << TCHAR_TO_UTF8(Args);
	}
	EXPECT_TRUE(FSorvanixAgentTestAccess::IsPlanMode(*Agent));
	EXPECT_FALSE(FSorvanixAgentTestAccess::IsPlanReady(*Agent));
}

TEST_F(AgentToolTest, ExitWritesThePlanFileAndEndsPlanMode)
{
	Run(TEXT("update_todos"), TEXT(R"({"todos":[{"content":"Add bar","status":"completed"},{"content":"Wire it","status":"pending"}]})"));
	Run(TEXT("enter_plan_mode"), TEXT("{}"));
	// To-dos stored while planning replace the earlier list in the file.
	Run(TEXT("update_todos"), TEXT(R"({"todos":[{"content":"Read BP","status":"completed"},{"content":"Add health bar","status":"in_progress"}]})"));
	const FString Result = Run(TEXT("exit_plan_mode"), TEXT(R"({"body":"\n# Add health bar\n\nStep one.","description":"For the HUD"})"));

	const TSharedPtr<FJsonObject> Answer = ParseObject(Result);
	ASSERT_TRUE(Answer.IsValid()) << TCHAR_TO_UTF8(*Result);
	const FString Path = Answer->GetStringField(TEXT("file_path"));
	EXPECT_TEXT_EQ(Result, FString::Printf(TEXT("{\"success\":true,\"status\":\"ready_for_approval\",\"file_path\":\"%s\",\"slug\":\"add_health_bar\","
		"\"message\":\"Plan saved. Present it to the user for approval (Build to execute).\"}"), *Path));

	// "<plans folder>/add_health_bar_<8 lower-case hex>.plan.md" under the project's Saved folder.
	const FString PlansDir = FPaths::ConvertRelativePathToFull(GetProjectDir() / TEXT("Saved/Sorvanix/plans"));
	EXPECT_TEXT_EQ(FPaths::GetPath(Path), PlansDir);
	const FString FileName = FPaths::GetCleanFilename(Path);
	ASSERT_EQ(FileName.Len(), int32(strlen("add_health_bar_12345678.plan.md"))) << TCHAR_TO_UTF8(*FileName);
	EXPECT_TRUE(FileName.StartsWith(TEXT("add_health_bar_"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(FileName.EndsWith(TEXT(".plan.md"), ESearchCase::CaseSensitive));
	for (const TCHAR C : FileName.Mid(15, 8))
	{
		EXPECT_TRUE((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f')) << TCHAR_TO_UTF8(*FileName);
	}

	const FString Text = ReadFile(Path);
	TArray<FString> Lines;
	Text.ParseIntoArray(Lines, TEXT("\n"), false);
	ASSERT_GE(Lines.Num(), 5);
	const FString Created = Lines[3].RightChop(int32(strlen("created: ")));
	EXPECT_TEXT_EQ(Text, FSorvanixPlanFile::BuildMarkdown(TEXT("Add health bar"), TEXT("For the HUD"), TEXT("\n# Add health bar\n\nStep one."),
		FSorvanixAgentTestAccess::Todos(*Agent), TEXT("add_health_bar"), Created));
	EXPECT_TEXT_CONTAINS(Text, TEXT("## To-dos\n- [x] Read BP\n- [ ] Add health bar\n"));

	EXPECT_FALSE(FSorvanixAgentTestAccess::IsPlanMode(*Agent));
	EXPECT_TRUE(FSorvanixAgentTestAccess::IsPlanReady(*Agent));
	EXPECT_TEXT_EQ(FSorvanixAgentTestAccess::PlanBody(*Agent), TEXT("\n# Add health bar\n\nStep one."));
	// A second exit in the same turn finds plan mode over; after a plan, editing tools pass again.
	EXPECT_TEXT_EQ(Run(TEXT("exit_plan_mode"), TEXT(R"({"body":"again"})")), NotInPlanMode);
	EXPECT_TEXT_NE(ErrorCode(Run(TEXT("compile_blueprint"), TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor"})"))),
		TEXT("PLAN_MODE_READ_ONLY"));

	EXPECT_TEXT_EQ(FSorvanixAgentTestAccess::PlanTitle(*Agent), TEXT("Add health bar"));
	EXPECT_TEXT_EQ(FSorvanixAgentTestAccess::PlanFilePath(*Agent), Path);

	// The event the run ends with carries the plan as written, its file and the to-dos.
	const TSharedPtr<FJsonObject> Event = ParseObject(FSorvanixAgentTestAccess::PlanReadyEvent(*Agent));
	ASSERT_TRUE(Event.IsValid());
	EXPECT_TEXT_EQ(Event->GetStringField(TEXT("plan")), TEXT("\n# Add health bar\n\nStep one."));
	EXPECT_TEXT_EQ(Event->GetStringField(TEXT("description")), TEXT("For the HUD"));
	EXPECT_TEXT_EQ(Event->GetStringField(TEXT("file_path")), Path);
	EXPECT_TEXT_EQ(Event->GetStringField(TEXT("slug")), TEXT("add_health_bar"));
	EXPECT_EQ(Event->GetArrayField(TEXT("todos")).Num(), 2);
}

TEST_F(AgentToolTest, PlanTitleAndSlugFromArgumentsOrBody)
{
	struct FCase
	{
		const TCHAR* Args;
		const TCHAR* Title;
		const TCHAR* Slug;
	};
	const FCase Cases[] = {
		{TEXT(R"({"body":"# Add health bar\nmore"})"), TEXT("Add health bar"), TEXT("add_health_bar")},
		{TEXT(R"({"body":"## Steps\n1. x"})"), TEXT("## Steps"), TEXT("steps")},
		{TEXT(R"({"body":"\n\n   ---  \nrest"})"), TEXT("---"), TEXT("plan")},
		{TEXT(R"({"plan":"#   Legacy key"})"), TEXT("Legacy key"), TEXT("legacy_key")},
		{TEXT(R"({"body":"   ","plan":"From plan"})"), TEXT("From plan"), TEXT("from_plan")},
		{TEXT(R"({"body":"x","title":"  Boss AI  "})"), TEXT("  Boss AI  "), TEXT("boss_ai")},
		{TEXT(R"({"body":"# Real title","title":"   "})"), TEXT("Real title"), TEXT("real_title")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Args));
		Run(TEXT("enter_plan_mode"), TEXT("{}"));
		const TSharedPtr<FJsonObject> Answer = ParseObject(Run(TEXT("exit_plan_mode"), Case.Args));
		ASSERT_TRUE(Answer.IsValid());
		EXPECT_TEXT_EQ(Answer->GetStringField(TEXT("slug")), FString(Case.Slug));
		EXPECT_TEXT_EQ(FSorvanixAgentTestAccess::PlanTitle(*Agent), FString(Case.Title));
		EXPECT_TEXT_CONTAINS(ReadFile(Answer->GetStringField(TEXT("file_path"))), FString(TEXT("title: ")) + Case.Title + TEXT("\n"));
	}
}

TEST_F(AgentToolTest, UnwritablePlanFolderIsAnErrorInValidJson)
{
	// A project folder whose name needs escaping in JSON, where a file stands in the plans folder's way.
	const std::string Folder = SorvanTestTempDir::MakeUnique("sorvan-plan-\"quote\"");
	ASSERT_FALSE(Folder.empty());
	const std::filesystem::path Saved = std::filesystem::path(Folder) / "Saved";
	std::filesystem::create_directories(Saved);
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not a folder"), UTF8_TO_TCHAR((Saved / "Sorvanix").string().c_str())));
	FPaths::SetProjectDir(FString(UTF8_TO_TCHAR(Folder.c_str())) + TEXT("/"));

	Run(TEXT("enter_plan_mode"), TEXT("{}"));
	const FString Result = Run(TEXT("exit_plan_mode"), TEXT(R"({"body":"Plan","title":"T"})"));
	RestoreProjectDir();
	SorvanTestTempDir::RemoveTree(Folder);

	EXPECT_TEXT_EQ(ErrorCode(Result), TEXT("PLAN_WRITE_FAILED"));
	const TSharedPtr<FJsonObject> Envelope = ParseResult(Result);
	ASSERT_TRUE(Envelope.IsValid()) << TCHAR_TO_UTF8(*Result);
	const FString Message = Envelope->GetObjectField(TEXT("error"))->GetStringField(TEXT("message"));
	EXPECT_TRUE(Message.StartsWith(TEXT("Failed to write plan file to '"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Message);
	EXPECT_TEXT_CONTAINS(Message, TEXT("sorvan-plan-\"quote\""));
	EXPECT_TEXT_CONTAINS(Message, TEXT("/Saved/Sorvanix/plans/t_"));
	EXPECT_TRUE(FSorvanixAgentTestAccess::IsPlanMode(*Agent));
	EXPECT_FALSE(FSorvanixAgentTestAccess::IsPlanReady(*Agent));
}

// A key the model quotes in a plan's title stays out of the plan's file and of its name, which is
// made from the title.
TEST_F(AgentToolTest, AKeyInThePlanTitleIsInNeitherTheFileNorItsName)
{
	const FString Key = TEXT("sk-ant-api03-") + FGuid::NewGuid().ToString(EGuidFormats::Digits) + TEXT("PlanTitle");
	SorvanixSecretScrub::RememberSecret(Key);
	Run(TEXT("enter_plan_mode"), TEXT("{}"));
	const TSharedPtr<FJsonObject> Answer = ParseObject(Run(TEXT("exit_plan_mode"), FString::Printf(TEXT(R"({"body":"x","title":"Use %s"})"), *Key)));
	ASSERT_TRUE(Answer.IsValid());
	const FString Path = Answer->GetStringField(TEXT("file_path"));
	EXPECT_TEXT_EQ(Answer->GetStringField(TEXT("slug")), TEXT("use_redacted"));
	EXPECT_TRUE(FPaths::GetCleanFilename(Path).StartsWith(TEXT("use_redacted_"), ESearchCase::CaseSensitive)) << ToUtf8(Path);
	EXPECT_TEXT_CONTAINS(ReadFile(Path), TEXT("title: Use [redacted]\n"));
}
