/*
 * Tests FSorvanixModule start-up and shutdown end to end against the fixture's fresh home: the
 * exact order of its log lines, a server port taken by another socket, how eval and key
 * environment variables override settings.json, the sweep of old conversation files by retention
 * days, a refused model name, loading through the module manager, and the removal of temporary
 * files left by interrupted saves. Each test points SORVANIX_PORT at a free port and the project
 * folder at a folder under the home, so start-up never touches the working folder or a busy port.
 */
#include "ModuleShellTestSupport.h"

#include "Modules/ModuleManager.h"
#include "Agent/SorvanixAgent.h"
#include "Shell/SorvanixServerAuth.h"
#include "Agent/SorvanixSessionStorage.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "SorvanTestHostileFiles.h"

#include <algorithm>
#include <functional>
#include <unistd.h>

using namespace ModuleShellTest;

namespace
{
	// Gives each start-up test its own free port and project folder and resets the server-token
	// state before and after.
	class ModuleStartupTest : public FModuleShellTest
	{
	protected:
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			// A free port makes the server start predictably, and setting SORVANIX_PORT also
			// produces the "port overridden" line the expected log includes.
			Port = FindFreePort();
			Env.Set("SORVANIX_PORT", std::to_string(Port));
			// Clears the per-launch token state left by an earlier test, so the token-file line is
			// written again in this one.
			SorvanixServerAuth::ResetForTesting();
			// Start-up sweeps the project's conversation files; keep it away from the working folder.
			OldProjectDir = FPaths::ProjectDir();
			FPaths::SetProjectDir(Home / TEXT("Project/"));
		}

		void TearDown() override
		{
			// Undoes SetUp in reverse order before the base fixture deletes the home that held the
			// project folder.
			FPaths::SetProjectDir(OldProjectDir);
			SorvanixServerAuth::ResetForTesting();
			FModuleShellTest::TearDown();
		}

		/** Every LogSorvanix line, with its verbosity as a prefix ("W " for warnings). */
		std::vector<std::string> ModuleLines() const
		{
			// Warnings get "W " and every other verbosity "L ", so errors appear here as "L "
			// lines; tests needing errors use Lines instead.
			std::vector<std::string> Out;
			for (const FCapturedLogLine& Line : Log.GetLines())
			{
				if (Line.Category == FName(TEXT("LogSorvanix")))
				{
					const bool bWarning = (Line.Verbosity & ELogVerbosity::VerbosityMask) == ELogVerbosity::Warning;
					Out.push_back((bWarning ? "W " : "L ") + ToUtf8(Line.Text));
				}
			}
			return Out;
		}

		int Port = 0;
		FString OldProjectDir;
	};
}

TEST_F(ModuleStartupTest, CleanEnvironmentStartsWithDefaultsInOrder)
{
	// A module built directly rather than loaded by the module manager, so this test controls
	// exactly when StartupModule and ShutdownModule run.
	FSorvanixModule Module;
	Module.StartupModule();
	EXPECT_TRUE(Module.AliveFlag.IsValid());
	EXPECT_TRUE(Module.bServerRunning);
	const std::string P = std::to_string(Port);
	// With every variable unset, start-up logs no API key, the 30-day retention, adaptive
	// thinking, a 10000 budget and medium effort, and reports the server on the overridden port as
	// its last step.
	EXPECT_EQ(ModuleLines(), (std::vector<std::string>{
		"L Sorvan starting up...",
		"L Session sweep: deleted=0, kept=0, rechmodded=0 (retention=30d)",
		"L Removed 0 temporary file(s) left by interrupted saves",
		"W No API key found (checked ANTHROPIC_API_KEY env var and encrypted keystore)",
		"L Sorvan ready: model=claude-sonnet-4-6, thinking=adaptive",
		"L Settings: budget=10000, effort=medium",
		"L HTTP port overridden via SORVANIX_PORT=" + P,
		"L Sorvan HTTP server started on port " + P,
	}));
	// The token exists before the server takes requests.
	const std::vector<std::string> Auth = Lines(TEXT("LogSorvanixServerAuth"), ELogVerbosity::Log);
	// Exactly one token line is expected, and it names the file under the fresh home's .sorvan
	// folder.
	ASSERT_EQ(Auth.size(), 1u);
	EXPECT_EQ(Auth[0], "Wrote per-launch token to " + HomeNative + "/.sorvan/server_token");
	const TArray<FCapturedLogLine> All = Log.GetLines();
	// Compares positions in the full, uncategorized log: the index of the first token line must be
	// lower than the index of the server-start line.
	const int32 TokenAt = All.IndexOfByPredicate([](const FCapturedLogLine& L) { return L.Category == FName(TEXT("LogSorvanixServerAuth")); });
	const int32 ServerAt = All.IndexOfByPredicate([](const FCapturedLogLine& L) { return L.Text.StartsWith(TEXT("Sorvan HTTP server started")); });
	EXPECT_LT(TokenAt, ServerAt);

	// Clearing here leaves only shutdown's own lines to compare.
	Log.Clear();
	Module.ShutdownModule();
	EXPECT_FALSE(Module.AliveFlag.IsValid());
	EXPECT_FALSE(Module.bServerRunning);
	EXPECT_EQ(ModuleLines(), (std::vector<std::string>{"L Sorvan shutting down...", "L Sorvan HTTP server stopped"}));
}

TEST_F(ModuleStartupTest, ShutdownAfterFailedServerStillCompletes)
{
	// Another socket already listens on the port, so the module's server cannot bind it; the
	// blocker stays open until the end of the test.
	const int Blocker = ListenOn(Port);
	ASSERT_GE(Blocker, 0);
	FSorvanixModule Module;
	Module.StartupModule();
	EXPECT_FALSE(Module.bServerRunning);
	// The failure is logged once at Error verbosity and names the port.
	EXPECT_EQ(Lines(TEXT("LogSorvanix"), ELogVerbosity::Error), std::vector<std::string>{"Failed to start HTTP server on port " + std::to_string(Port)});
	Log.Clear();
	Module.ShutdownModule();
	// Shutdown still runs and logs its start, but no "server stopped" line, because the server
	// never ran.
	EXPECT_EQ(ModuleLines(), std::vector<std::string>{"L Sorvan shutting down..."});
	EXPECT_FALSE(Module.AliveFlag.IsValid());
	close(Blocker);
}

TEST_F(ModuleStartupTest, EnvironmentAndEvalOverridesTable)
{
	// Resolved once, so the alias rows compare against the same model the agent would pick.
	const FString Codex = FSorvanixAgent::ResolveModelAlias(TEXT("codex"));
	using FEnv = std::vector<std::pair<const char*, const char*>>;
	// Each row gives the variables to set, an optional settings.json text, a check on the
	// resulting config, and the override, ignore and force messages it must log in order.
	struct FCase
	{
		const char* Name;
		FEnv Environment;
		const char* SettingsJson;
		std::function<void(const FSorvanixAgentConfig&)> Check;
		std::vector<std::string> Messages;
	};
	// The rows show the rules: values are trimmed and matched without regard to case ("Budget"
	// means enabled); an unknown SORVANIX_EVAL_THINKING stops SORVANIX_EVAL_THINKING_MODE from
	// being read, and warnings name the first variable even when the alternative was set; a budget
	// of 0 is refused and keeps 10000, while "12a" gives 12; an unknown model keeps the settings
	// file's model; SORVANIX_FAST_MODE=1 overrides an eval "off", but "0" never turns fast mode
	// off.
	const FCase Cases[] = {
		{"thinking word with blanks", {{"SORVANIX_EVAL_THINKING", " Budget "}}, nullptr,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingMode, EThinkingMode::Enabled); }, {"L Eval thinking override: enabled"}},
		{"alternative thinking name", {{"SORVANIX_EVAL_THINKING_MODE", "off"}}, nullptr,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingMode, EThinkingMode::Disabled); }, {"L Eval thinking override: disabled"}},
		{"unknown thinking hides the alternative", {{"SORVANIX_EVAL_THINKING", "Deep"}, {"SORVANIX_EVAL_THINKING_MODE", "off"}}, nullptr,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingMode, EThinkingMode::Adaptive); },
			{"W Ignoring unknown SORVANIX_EVAL_THINKING='Deep' (expected disabled, enabled, or adaptive)"}},
		{"unknown alternative thinking", {{"SORVANIX_EVAL_THINKING_MODE", " maybe "}}, nullptr, [](const FSorvanixAgentConfig&) {},
			{"W Ignoring unknown SORVANIX_EVAL_THINKING='maybe' (expected disabled, enabled, or adaptive)"}},
		{"budget zero", {{"SORVANIX_EVAL_THINKING_BUDGET_TOKENS", "0"}}, nullptr,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingBudgetTokens, 10000); },
			{"W Ignoring invalid SORVANIX_EVAL_THINKING_BUDGET_TOKENS='0'"}},
		{"budget with trailing letter", {{"SORVANIX_EVAL_THINKING_BUDGET_TOKENS", "12a"}}, nullptr,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingBudgetTokens, 12); }, {"L Eval thinking budget override: 12"}},
		{"alternative budget name", {{"SORVANIX_EVAL_THINKING_BUDGET", "3000"}}, nullptr,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingBudgetTokens, 3000); }, {"L Eval thinking budget override: 3000"}},
		{"effort", {{"SORVANIX_EVAL_EFFORT", "XHIGH"}}, nullptr,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.EffortLevel, EEffortLevel::XHigh); }, {"L Eval effort override: xhigh"}},
		{"unknown alternative effort", {{"SORVANIX_EVAL_EFFORT_LEVEL", "huge"}}, nullptr,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.EffortLevel, EEffortLevel::Medium); },
			{"W Ignoring unknown SORVANIX_EVAL_EFFORT='huge' (expected low, medium, high, xhigh, or max)"}},
		{"model alias", {{"SORVANIX_EVAL_MODEL", " codex "}}, nullptr, [&](const FSorvanixAgentConfig& C) { EXPECT_TEXT_EQ(C.Model, Codex); },
			{"L Eval model override: SORVANIX_EVAL_MODEL=codex resolved to " + ToUtf8(Codex)}},
		{"unknown model", {{"SORVANIX_EVAL_MODEL", "nope"}}, R"({"model": "codex"})",
			[&](const FSorvanixAgentConfig& C) { EXPECT_TEXT_EQ(C.Model, Codex); }, {"W Ignoring unknown SORVANIX_EVAL_MODEL='nope'"}},
		{"eval fast mode off beats settings", {{"SORVANIX_EVAL_FAST_MODE", "off"}}, R"({"fast_mode": true})",
			[](const FSorvanixAgentConfig& C) { EXPECT_FALSE(C.bFastMode); }, {"L Eval fast mode override: false"}},
		{"forced fast mode wins last", {{"SORVANIX_EVAL_FAST_MODE", "off"}, {"SORVANIX_FAST_MODE", "1"}}, R"({"fast_mode": true})",
			[](const FSorvanixAgentConfig& C) { EXPECT_TRUE(C.bFastMode); },
			{"L Eval fast mode override: false", "L Fast mode force-enabled via SORVANIX_FAST_MODE (2x token pricing)"}},
		{"forced fast mode never turns off", {{"SORVANIX_FAST_MODE", "0"}}, R"({"fast_mode": true})",
			[](const FSorvanixAgentConfig& C) { EXPECT_TRUE(C.bFastMode); }, {}},
		{"invalid eval fast mode", {{"SORVANIX_EVAL_FAST_MODE", "maybe"}}, nullptr,
			[](const FSorvanixAgentConfig& C) { EXPECT_FALSE(C.bFastMode); },
			{"W Ignoring invalid SORVANIX_EVAL_FAST_MODE='maybe' (expected true/false)"}},
		{"keys stored untrimmed, empty proxy url keeps default",
			{{"ANTHROPIC_API_KEY", " sk-a "}, {"OPENAI_API_KEY", "sk-o"}, {"MINIMAX_API_KEY", "mm"}, {"SORVANIX_CODEX_PROXY_URL", ""},
				{"SORVANIX_CODEX_PROXY_KEY", "pk"}},
			nullptr,
			[](const FSorvanixAgentConfig& C)
			{
				// Keys are kept untrimmed, blanks included, unlike the eval values above.
				EXPECT_EQ(ToUtf8(C.AnthropicApiKey), " sk-a ");
				EXPECT_EQ(ToUtf8(C.OpenAIApiKey), "sk-o");
				EXPECT_EQ(ToUtf8(C.MinimaxApiKey), "mm");
				// An empty proxy URL counts as unset, so the config keeps its default value.
				EXPECT_TEXT_EQ(C.CodexProxyUrl, FSorvanixAgentConfig().CodexProxyUrl);
				EXPECT_EQ(ToUtf8(C.CodexProxyKey), "pk");
			},
			{}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Per-row variables go into their own object, so each row starts from the fixture's
		// cleared environment.
		FScopedEnvironment RowEnv;
		for (const auto& [Name, Value] : Case.Environment)
		{
			RowEnv.Set(Name, std::string(Value));
		}
		// Removing the whole .sorvan folder leaves no settings file from an earlier row; only rows
		// with SettingsJson write one.
		std::filesystem::remove_all(HomeNative + "/.sorvan");
		if (Case.SettingsJson)
		{
			WriteFileBytes(HomeNative + "/.sorvan/settings.json", Case.SettingsJson);
		}
		Log.Clear();
		FSorvanixModule Module;
		// Start-up reads the configuration and shutdown follows at once; AgentConfig is checked
		// only afterwards.
		Module.StartupModule();
		Module.ShutdownModule();
		Case.Check(Module.AgentConfig);

		std::vector<std::string> Overrides;
		for (const std::string& Line : ModuleLines())
		{
			// Keeps only lines mentioning overrides, ignored values or forced fast mode, so the
			// row's expected list need not repeat the fixed start-up lines.
			if (Line.find("override") != std::string::npos || Line.find("Ignoring") != std::string::npos ||
				Line.find("force-enabled") != std::string::npos)
			{
				Overrides.push_back(Line);
			}
		}
		EXPECT_EQ(Overrides, Case.Messages);
		const std::vector<std::string> All = ModuleLines();
		// The missing-key warning must appear exactly when the Anthropic key ends up empty,
		// whatever other keys a row sets.
		const bool bKeyWarning = std::find(All.begin(), All.end(),
			"W No API key found (checked ANTHROPIC_API_KEY env var and encrypted keystore)") != All.end();
		EXPECT_EQ(bKeyWarning, Module.AgentConfig.AnthropicApiKey.IsEmpty());
	}
}

TEST_F(ModuleStartupTest, StartupSweepsConversationFilesByRetentionDays)
{
	// Survivors holds one flag per file age, in the order of Ages.
	struct FCase
	{
		const char* Name;
		std::optional<std::string> Value;
		std::vector<std::string> Messages;
		std::vector<bool> Survivors;
		/** The review state file names the oldest conversation: its changes await a decision only its pages reach. */
		bool bOldestUnderReview = false;
	};
	// Files last modified 40, 20 and 10 days ago.
	const std::vector<double> Ages = {40.0, 20.0, 10.0};
	// Unset retention gives 30 days and deletes only the 40-day file; "14.9" is cut to 14 and also
	// deletes the 20-day file; "-3" reports 0 days and deletes nothing; a word warns and falls
	// back to 30; a file named in the review state survives at 40 days.
	const FCase Cases[] = {
		{"unset keeps 30 days", std::nullopt, {"L Session sweep: deleted=1, kept=2, rechmodded=0 (retention=30d)"}, {false, true, true}},
		{"whole part of a fraction", "14.9", {"L Session sweep: deleted=2, kept=1, rechmodded=0 (retention=14d)"}, {false, false, true}},
		{"negative deletes nothing", "-3", {"L Session sweep: deleted=0, kept=3, rechmodded=0 (retention=0d)"}, {true, true, true}},
		{"a word falls back to 30", "week",
			{"W SORVANIX_SESSION_RETENTION_DAYS=week not numeric; using default 30",
				"L Session sweep: deleted=1, kept=2, rechmodded=0 (retention=30d)"},
			{false, true, true}},
		{"a conversation under review stays", std::nullopt, {"L Session sweep: deleted=0, kept=3, rechmodded=0 (retention=30d)"}, {true, true, true}, true},
	};
	// The folder is removed at the end of each row, so the next row counts only its own three
	// files.
	const FString Sessions = SorvanixSessionStorage::GetSessionsDir();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Sets the retention variable for this row only, or unsets it when Value is std::nullopt.
		FScopedEnvironment RowEnv("SORVANIX_SESSION_RETENTION_DAYS", Case.Value);
		std::vector<FString> Paths;
		for (size_t Index = 0; Index < Ages.size(); ++Index)
		{
			// Each file gets a new session id and a file in the sessions folder, then its
			// modification time is set back by its age.
			Paths.push_back(SorvanixSessionStorage::GetSessionPath(SorvanixSessionStorage::NewSessionId()));
			WriteFileBytes(ToUtf8(Paths.back()), "{}\n");
			ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Paths.back(), FDateTime::UtcNow() - FTimespan::FromDays(Ages[Index])));
		}
		if (Case.bOldestUnderReview)
		{
			const FString Id = FPaths::GetBaseFilename(Paths.front());
			// The review state file names the oldest file's base name as the session id, and the
			// sweep then keeps that file.
			WriteFileBytes(ToUtf8(FSorvanixModule::GetDiffStatePath()), "{\"sessions\": {\"" + ToUtf8(Id) + "\": {\"blueprint\": \"\", \"graph\": \"\", \"has_pending_diff\": false, \"can_reapply\": true, \"added_nodes_t3d\": \"x\"}}}");
		}
		Log.Clear();
		FSorvanixModule Module;
		Module.StartupModule();
		Module.ShutdownModule();
		// The review state is deleted right after shutdown, so the next row's oldest file is swept
		// again.
		IFileManager::Get().Delete(*FSorvanixModule::GetDiffStatePath());
		std::vector<std::string> Sweep;
		for (const std::string& Line : ModuleLines())
		{
			// "RETENTION" also picks up the not-numeric warning, which names the variable in
			// capitals.
			if (Line.find("Session sweep") != std::string::npos || Line.find("RETENTION") != std::string::npos)
			{
				Sweep.push_back(Line);
			}
		}
		EXPECT_EQ(Sweep, Case.Messages);
		for (size_t Index = 0; Index < Paths.size(); ++Index)
		{
			// Index appears in the failure output, telling which age's file is wrong.
			EXPECT_EQ(IFileManager::Get().FileExists(*Paths[Index]), Case.Survivors[Index]) << Index;
		}
		IFileManager::Get().DeleteDirectory(*Sessions, false, true);
	}
}

TEST_F(ModuleStartupTest, UnknownModelLeavesOnlyItsRefusalInTheLog)
{
	// A refused name is never used, so nothing may claim a context window for it.
	FScopedEnvironment RowEnv;
	// The refused eval name and the unknown settings model differ, so each line can be traced back
	// to its source.
	RowEnv.Set("SORVANIX_EVAL_MODEL", std::string("nope-model"));
	std::filesystem::remove_all(HomeNative + "/.sorvan");
	WriteFileBytes(HomeNative + "/.sorvan/settings.json", R"({"model": "no-such-model"})");
	Log.Clear();
	FSorvanixModule Module;
	Module.StartupModule();
	Module.ShutdownModule();
	std::vector<std::string> Mentions;
	// Looks at every category, not only LogSorvanix, so any other line naming either model would
	// also show up.
	for (const FCapturedLogLine& Line : Log.GetLines())
	{
		const std::string Text = ToUtf8(Line.Text);
		if (Text.find("no-such-model") != std::string::npos || Text.find("nope-model") != std::string::npos)
		{
			Mentions.push_back(Text);
		}
	}
	// Exactly two lines may mention either name: the settings refusal and the eval refusal, in
	// that order.
	EXPECT_EQ(Mentions, (std::vector<std::string>{
		"Unknown model 'no-such-model' in settings.json, using default", "Ignoring unknown SORVANIX_EVAL_MODEL='nope-model'"}));
}

TEST_F(ModuleStartupTest, ModuleManagerLoadsStartsAndUnloadsTheModule)
{
	// The module is reached through the module manager rather than constructed, so here the
	// manager decides when start-up and shutdown run.
	ASSERT_TRUE(FModuleManager::Get().ModuleExists(TEXT("Sorvanix")));
	FSorvanixModule& Module = FSorvanixModule::Get();
	EXPECT_EQ(&Module, FModuleManager::GetModulePtr<FSorvanixModule>(TEXT("Sorvanix")));
	EXPECT_TRUE(Module.bServerRunning);
	// The module picked up the port from SorvanixPort set in SetUp, which shows start-up happened
	// after the fixture changed the environment.
	EXPECT_EQ(Module.HttpPort, Port);
	EXPECT_EQ(&FSorvanixModule::Get(), &Module);
	// The first captured module line is the start-up message, so start-up ran within this test,
	// after capture began.
	EXPECT_EQ(Lines(TEXT("LogSorvanix"), ELogVerbosity::Log).front(), "Sorvan starting up...");

	Log.Clear();
	// Unloading runs shutdown, whose two lines are the only module log lines after the clear.
	EXPECT_TRUE(FModuleManager::Get().UnloadModule(TEXT("Sorvanix")));
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(TEXT("Sorvanix")));
	EXPECT_EQ(Lines(TEXT("LogSorvanix"), ELogVerbosity::Log),
		(std::vector<std::string>{"Sorvan shutting down...", "Sorvan HTTP server stopped"}));
}

// A kill during a save leaves its temporary file; the next start removes exactly those (regular
// files of the save's own name pattern under Content and Saved) and says how many.
TEST_F(ModuleStartupTest, StartupRemovesTheTemporaryFilesOfInterruptedSaves)
{
	namespace Hostile = SorvanTestHostileFiles;
	// The absolute project path, so files are written where the module's cleanup looks.
	const std::string Project = ToUtf8(FPaths::ConvertRelativePathToFull(FPaths::ProjectDir()));
	// A folder outside the project holds a name that matches the pattern and a plain file; both
	// must survive.
	const std::string Outside = HomeNative + "/Outside";
	WriteFileBytes(Outside + "/.save-7-7.tmp", "someone else's");
	WriteFileBytes(Outside + "/victim.txt", "keep");
	// Four files matching the ".save-<digits>-<digits>.tmp" pattern, at any depth under Content
	// and Saved; the logged count must be exactly 4.
	const std::vector<std::string> Removed = {"Content/.save-123-0.tmp", "Content/Maps/Deep/.save-99-12.tmp", "Saved/.save-5-1.tmp",
		"Saved/Sorvanix/.save-5-2.tmp"};
	// These survive: a non-digit part, no leading dot, a trailing suffix, the Config folder, and
	// the project root.
	const std::vector<std::string> Kept = {"Content/BP_Hero.uasset", "Content/.save-1-x.tmp", "Content/save-1-2.tmp", "Content/.save-1-2.tmp.bak",
		"Config/.save-1-2.tmp", ".save-1-2.tmp"};
	for (const std::string& Name : Removed)
	{
		WriteFileBytes(Project + "/" + Name, "half a package");
	}
	for (const std::string& Name : Kept)
	{
		WriteFileBytes(Project + "/" + Name, "keep");
	}
	// A matching name that is a link to a file outside, a link to the outside folder, and a FIFO
	// with a matching name; none of them counts as a regular file to remove.
	ASSERT_TRUE(Hostile::MakeLink(Outside + "/victim.txt", Project + "/Content/.save-3-3.tmp"));
	ASSERT_TRUE(Hostile::MakeLink(Outside, Project + "/Content/Linked"));
	ASSERT_TRUE(Hostile::MakeFifo(Project + "/Saved/.save-4-4.tmp"));

	FSorvanixModule Module;
	Module.StartupModule();
	Module.ShutdownModule();
	const std::vector<std::string> Lines = ModuleLines();
	// The count covers only the four regular files, not the links or the FIFO.
	EXPECT_NE(std::find(Lines.begin(), Lines.end(), "L Removed 4 temporary file(s) left by interrupted saves"), Lines.end());
	for (const std::string& Name : Removed)
	{
		EXPECT_FALSE(std::filesystem::exists(Project + "/" + Name)) << Name;
	}
	for (const std::string& Name : Kept)
	{
		EXPECT_TRUE(std::filesystem::exists(Project + "/" + Name)) << Name;
	}
	// The link itself is left in place, and victim.txt, the file it points to, is checked
	// separately.
	EXPECT_TRUE(std::filesystem::is_symlink(Project + "/Content/.save-3-3.tmp"));
	EXPECT_TRUE(std::filesystem::exists(Outside + "/.save-7-7.tmp"));
	EXPECT_TRUE(std::filesystem::exists(Outside + "/victim.txt"));
	// symlink_status checks the FIFO entry itself, without opening it.
	EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(Project + "/Saved/.save-4-4.tmp")));
}
