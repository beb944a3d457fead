#include "ModuleShellTestSupport.h"

#include "Misc/FileHelper.h"
#include "Agent/SorvanixAgent.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUserSettings.h"
#include "SorvanTestFaultyFolder.h"

#include <algorithm>

#include <functional>
#include <pwd.h>
#include <unistd.h>

using namespace ModuleShellTest;

TEST(UserSettingsParse, ParseBoolValueForms)
{
	struct FCase
	{
		const TCHAR* Text;
		std::optional<bool> Expected;
	};
	const FCase Cases[] = {
		{TEXT(" Yes "), true}, {TEXT("off"), false}, {TEXT("2"), std::nullopt}, {TEXT(""), std::nullopt},
		{TEXT("TRUE"), true}, {TEXT("1"), true}, {TEXT("On"), true}, {TEXT("0"), false}, {TEXT("No"), false},
		{TEXT("\tfalse\n"), false}, {TEXT("nope"), std::nullopt}, {TEXT("yes please"), std::nullopt},
	};
	for (const FCase& Case : Cases)
	{
		const TOptional<bool> Result = ParseBoolValue(Case.Text);
		ASSERT_EQ(Result.IsSet(), Case.Expected.has_value()) << ToUtf8(Case.Text);
		if (Case.Expected.has_value())
		{
			EXPECT_EQ(Result.GetValue(), *Case.Expected) << ToUtf8(Case.Text);
		}
	}
}

class UserSettingsTest : public FModuleShellTest
{
protected:
	std::string Current() const { return HomeNative + "/.sorvan"; }
	std::string Legacy() const { return HomeNative + "/.sorvanix"; }
};

TEST_F(UserSettingsTest, EnvTrimmedRemovesBlanksAndUnsetIsEmpty)
{
	Env.Set("SORVANIX_TEST_VALUE", std::string(" \t value with inner blank \n"));
	EXPECT_EQ(ToUtf8(GetEnvTrimmed(TEXT("SORVANIX_TEST_VALUE"))), "value with inner blank");
	Env.Set("SORVANIX_TEST_VALUE", std::nullopt);
	EXPECT_TRUE(GetEnvTrimmed(TEXT("SORVANIX_TEST_VALUE")).IsEmpty());
}

TEST_F(UserSettingsTest, ConfigDirPrefersCurrentThenLegacyAndNeverCreates)
{
	struct FCase
	{
		bool bCurrent;
		bool bLegacy;
		const char* Expected;
	};
	const FCase Cases[] = {{false, false, "/.sorvan"}, {false, true, "/.sorvanix"}, {true, true, "/.sorvan"}, {true, false, "/.sorvan"}};
	for (const FCase& Case : Cases)
	{
		std::filesystem::remove_all(Current());
		std::filesystem::remove_all(Legacy());
		if (Case.bCurrent)
		{
			std::filesystem::create_directory(Current());
		}
		if (Case.bLegacy)
		{
			std::filesystem::create_directory(Legacy());
		}
		EXPECT_EQ(ToUtf8(FSorvanixModule::GetConfigDir()), HomeNative + Case.Expected) << Case.bCurrent << Case.bLegacy;
		EXPECT_EQ(std::filesystem::exists(Current()), Case.bCurrent);
	}
}

TEST_F(UserSettingsTest, UnsetHomeFallsBackToAccountHome)
{
	Env.Set("HOME", std::nullopt);
	passwd* Entry = getpwuid(getuid());
	ASSERT_NE(Entry, nullptr);
	const std::string Config = ToUtf8(FSorvanixModule::GetConfigDir());
	EXPECT_EQ(Config.rfind(Entry->pw_dir, 0), 0u) << Config;
	EXPECT_NE(Config.front(), '.');
}

TEST_F(UserSettingsTest, LoadSettingsTable)
{
	const FString Codex = FSorvanixAgent::ResolveModelAlias(TEXT("codex"));
	ASSERT_FALSE(Codex.IsEmpty());
	struct FCase
	{
		const char* Name;
		const char* Json;
		std::function<void(FSorvanixAgentConfig&)> Before;
		std::function<void(const FSorvanixAgentConfig&)> Check;
		const char* Warning;
	};
	const auto Nothing = [](FSorvanixAgentConfig&) {};
	const FCase Cases[] = {
		{"alias", R"({"model": "codex"})", Nothing, [&](const FSorvanixAgentConfig& C) { EXPECT_TEXT_EQ(C.Model, Codex); }, nullptr},
		{"unknown model", R"({"model": "no-such-model"})", Nothing,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(ToUtf8(C.Model), "claude-sonnet-4-6"); },
			"Unknown model 'no-such-model' in settings.json, using default"},
		{"thinking off in capitals", R"({"thinking_mode": "OFF"})", Nothing,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingMode, EThinkingMode::Disabled); }, nullptr},
		{"thinking unknown word", R"({"thinking_mode": "pondering"})", [](FSorvanixAgentConfig& C) { C.ThinkingMode = EThinkingMode::Enabled; },
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingMode, EThinkingMode::Adaptive); }, nullptr},
		{"thinking empty", R"({"thinking_mode": ""})", [](FSorvanixAgentConfig& C) { C.ThinkingMode = EThinkingMode::Enabled; },
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingMode, EThinkingMode::Enabled); }, nullptr},
		{"budget zero", R"({"thinking_budget_tokens": 0})", Nothing,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingBudgetTokens, 10000); }, nullptr},
		{"budget negative", R"({"thinking_budget_tokens": -5})", Nothing,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingBudgetTokens, 10000); }, nullptr},
		{"budget set", R"({"thinking_budget_tokens": 2048})", Nothing,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.ThinkingBudgetTokens, 2048); }, nullptr},
		{"effort", R"({"effort_level": " HIGH "})", Nothing,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.EffortLevel, EEffortLevel::High); }, nullptr},
		{"effort unknown", R"({"effort_level": "extreme"})", Nothing,
			[](const FSorvanixAgentConfig& C) { EXPECT_EQ(C.EffortLevel, EEffortLevel::Medium); }, nullptr},
		{"flags", R"({"fast_mode": true, "onboarding_dismissed": true, "codex_notice_seen": true})", Nothing,
			[](const FSorvanixAgentConfig& C) { EXPECT_TRUE(C.bFastMode && C.bOnboardingDismissed && C.bCodexNoticeSeen); }, nullptr},
		{"empty plan editor clears", R"({"plan_editor": ""})", [](FSorvanixAgentConfig& C) { C.PlanEditor = TEXT("code"); },
			[](const FSorvanixAgentConfig& C) { EXPECT_TRUE(C.PlanEditor.IsEmpty()); }, nullptr},
		{"wrong types ignored", R"({"fast_mode": [true], "thinking_budget_tokens": {"n": 5}, "plan_editor": null, "model": [1]})",
			[](FSorvanixAgentConfig& C) { C.PlanEditor = TEXT("code"); },
			[](const FSorvanixAgentConfig& C)
			{
				EXPECT_FALSE(C.bFastMode);
				EXPECT_EQ(C.ThinkingBudgetTokens, 10000);
				EXPECT_EQ(ToUtf8(C.PlanEditor), "code");
				EXPECT_EQ(ToUtf8(C.Model), "claude-sonnet-4-6");
			},
			nullptr},
		{"not json", "{model:", Nothing, [](const FSorvanixAgentConfig& C) { EXPECT_EQ(ToUtf8(C.Model), "claude-sonnet-4-6"); },
			"Failed to parse settings.json"},
		{"array", "[1, 2]", Nothing, [](const FSorvanixAgentConfig&) {}, "Failed to parse settings.json"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Log.Clear();
		WriteFileBytes(Current() + "/settings.json", Case.Json);
		FSorvanixModule Module;
		Case.Before(Module.AgentConfig);
		Module.LoadSettings();
		Case.Check(Module.AgentConfig);
		std::vector<std::string> Found = Warnings();
		// A file that is no JSON object is moved aside, never written over; the user is told where it went.
		const std::string Aside = "Moved the unreadable settings file to " + Current() + "/settings.json.unreadable-";
		const bool bMovedAside = !Found.empty() && Found.back().rfind(Aside, 0) == 0;
		EXPECT_EQ(bMovedAside, std::string(Case.Warning ? Case.Warning : "") == "Failed to parse settings.json");
		if (bMovedAside)
		{
			EXPECT_FALSE(std::filesystem::exists(Current() + "/settings.json"));
			EXPECT_EQ(ReadFileBytes(Found.back().substr(Found.back().find(Current()))), Case.Json);
			Found.pop_back();
		}
		const std::vector<std::string> Expected = Case.Warning ? std::vector<std::string>{Case.Warning} : std::vector<std::string>{};
		EXPECT_EQ(Found, Expected);
	}
}

TEST_F(UserSettingsTest, MissingSettingsFileIsSilent)
{
	FSorvanixModule Module;
	Module.LoadSettings();
	EXPECT_EQ(ToUtf8(Module.AgentConfig.Model), "claude-sonnet-4-6");
	EXPECT_TRUE(Log.GetLines().IsEmpty());
}

TEST_F(UserSettingsTest, SaveWritesPrettyOwnerOnlyFileInNewFolder)
{
	FSorvanixModule Module;
	Module.AgentConfig.PlanEditor = TEXT("vim");
	Module.SaveSettings();

	const std::string Path = Current() + "/settings.json";
	EXPECT_EQ(ReadFileBytes(Path),
		"{\r\n"
		"\t\"model\": \"claude-sonnet-4-6\",\r\n"
		"\t\"thinking_mode\": \"adaptive\",\r\n"
		"\t\"thinking_budget_tokens\": 10000,\r\n"
		"\t\"effort_level\": \"medium\",\r\n"
		"\t\"fast_mode\": false,\r\n"
		"\t\"onboarding_dismissed\": false,\r\n"
		"\t\"codex_notice_seen\": false,\r\n"
		"\t\"plan_editor\": \"vim\"\r\n"
		"}");
	EXPECT_EQ(ModeOf(Path), 0600u);
	EXPECT_EQ(ModeOf(Current()), 0700u);
	EXPECT_EQ(Lines(TEXT("LogSorvanix"), ELogVerbosity::Log), std::vector<std::string>{"Saved settings to " + Path});

	// No temporary file stays behind.
	int32 Entries = 0;
	for (const auto& Entry : std::filesystem::directory_iterator(Current()))
	{
		(void)Entry;
		++Entries;
	}
	EXPECT_EQ(Entries, 1);
}

TEST_F(UserSettingsTest, SaveKeepsForeignKeysAndRoundTrips)
{
	WriteFileBytes(Current() + "/settings.json", R"({"theme": {"dark": true}, "model": "old-model", "extra": [1, 2]})");
	FSorvanixModule Writer;
	Writer.AgentConfig.Model = TEXT("claude-opus-4-6");
	Writer.AgentConfig.ThinkingMode = EThinkingMode::Disabled;
	Writer.AgentConfig.ThinkingBudgetTokens = 4096;
	Writer.AgentConfig.EffortLevel = EEffortLevel::Max;
	Writer.AgentConfig.bFastMode = true;
	Writer.AgentConfig.bCodexNoticeSeen = true;
	Writer.AgentConfig.PlanEditor = TEXT("код 编辑器");
	Writer.SaveSettings();

	const std::string Text = ReadFileBytes(Current() + "/settings.json");
	// Non-ASCII text makes the engine's automatic choice UTF-16 with a byte-order mark.
	ASSERT_GE(Text.size(), 2u);
	EXPECT_EQ(static_cast<unsigned char>(Text[0]), 0xFF);
	EXPECT_EQ(static_cast<unsigned char>(Text[1]), 0xFE);

	FSorvanixModule Reader;
	Reader.LoadSettings();
	if (!FSorvanixAgent::ResolveModelAlias(TEXT("claude-opus-4-6")).IsEmpty())
	{
		EXPECT_TEXT_EQ(Reader.AgentConfig.Model, Writer.AgentConfig.Model);
	}
	EXPECT_EQ(Reader.AgentConfig.ThinkingMode, EThinkingMode::Disabled);
	EXPECT_EQ(Reader.AgentConfig.ThinkingBudgetTokens, 4096);
	EXPECT_EQ(Reader.AgentConfig.EffortLevel, EEffortLevel::Max);
	EXPECT_TRUE(Reader.AgentConfig.bFastMode);
	EXPECT_FALSE(Reader.AgentConfig.bOnboardingDismissed);
	EXPECT_TRUE(Reader.AgentConfig.bCodexNoticeSeen);
	EXPECT_EQ(ToUtf8(Reader.AgentConfig.PlanEditor), "код 编辑器");

	FString Decoded;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Decoded, *(Home / TEXT(".sorvan/settings.json"))));
	EXPECT_TRUE(Decoded.StartsWith(TEXT("{\r\n\t\"theme\":\r\n\t{\r\n\t\t\"dark\": true"), ESearchCase::CaseSensitive)) << ToUtf8(Decoded);
	EXPECT_TRUE(Decoded.Contains(TEXT("\"extra\": ["), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Decoded.Contains(TEXT("\"model\": \"claude-opus-4-6\""), ESearchCase::CaseSensitive));
	EXPECT_EQ(ModeOf(Current() + "/settings.json"), 0600u);
}

TEST_F(UserSettingsTest, LegacyFolderIsReadAndWrittenUntilCurrentExists)
{
	WriteFileBytes(Legacy() + "/settings.json", R"({"effort_level": "low"})");
	FSorvanixModule Module;
	Module.LoadSettings();
	EXPECT_EQ(Module.AgentConfig.EffortLevel, EEffortLevel::Low);
	Module.AgentConfig.PlanEditor = TEXT("nano");
	Module.SaveSettings();
	EXPECT_NE(ReadFileBytes(Legacy() + "/settings.json").find("nano"), std::string::npos);
	EXPECT_FALSE(std::filesystem::exists(Current()));

	std::filesystem::create_directory(Current());
	FSorvanixModule Fresh;
	Fresh.LoadSettings();
	EXPECT_EQ(Fresh.AgentConfig.EffortLevel, EEffortLevel::Medium);
}

TEST_F(UserSettingsTest, UnwritableFolderWarnsAndKeepsLiveValues)
{
	// A plain file where the folder should be: no rights (not even root's) make that writable.
	WriteFileBytes(Current(), "not a folder");
	FSorvanixModule Module;
	Module.AgentConfig.PlanEditor = TEXT("emacs");
	Module.SaveSettings();
	EXPECT_EQ(Warnings(), std::vector<std::string>{"Failed to save settings to " + Current() + "/settings.json"});
	EXPECT_EQ(ReadFileBytes(Current()), "not a folder");
	EXPECT_EQ(ToUtf8(Module.AgentConfig.PlanEditor), "emacs");
}

// Another program's write that is no JSON object (one trailing comma) is never written over: it is
// moved aside, the user is told where, and every later save keeps the file it finds or refuses.
TEST_F(UserSettingsTest, AFileThatIsNoJsonObjectIsMovedAsideAndNeverWrittenOver)
{
	const std::string Path = Current() + "/settings.json";
	const std::string Broken = "{\n  \"effort_level\": \"high\",\n  \"theme\": \"dark\",\n}\n";
	WriteFileBytes(Path, Broken);
	const auto Asides = [this]()
	{
		std::vector<std::string> Found;
		for (const auto& Entry : std::filesystem::directory_iterator(Current()))
		{
			if (Entry.path().filename().string().rfind("settings.json.unreadable-", 0) == 0)
			{
				Found.push_back(Entry.path().string());
			}
		}
		std::sort(Found.begin(), Found.end());
		return Found;
	};

	FSorvanixModule Module;
	Module.LoadSettings();
	ASSERT_EQ(Asides().size(), 1u);
	EXPECT_EQ(ReadFileBytes(Asides()[0]), Broken);
	EXPECT_FALSE(std::filesystem::exists(Path));
	EXPECT_EQ(Module.AgentConfig.EffortLevel, EEffortLevel::Medium);
	const FString* Told = Module.WriteProblems.Find(FSorvanixModule::SettingsFileProblemKey);
	ASSERT_NE(Told, nullptr);
	EXPECT_TEXT_EQ(*Told, FromUtf8(Path) + TEXT(" is not a JSON object; it was moved to ") + FromUtf8(Asides()[0])
		+ TEXT(". The settings start from their defaults."));

	// A save writes a fresh file, and another program's later broken write is moved aside too.
	Module.AgentConfig.PlanEditor = TEXT("vim");
	EXPECT_TRUE(Module.SaveSettings());
	EXPECT_NE(ReadFileBytes(Path).find("\"plan_editor\": \"vim\""), std::string::npos);
	WriteFileBytes(Path, Broken);
	EXPECT_TRUE(Module.SaveSettings());
	ASSERT_EQ(Asides().size(), 2u);
	EXPECT_EQ(ReadFileBytes(Asides()[1]), Broken);
	EXPECT_TEXT_EQ(*Module.WriteProblems.Find(FSorvanixModule::SettingsFileProblemKey),
		FromUtf8(Path) + TEXT(" is not a JSON object; it was moved to ") + FromUtf8(Asides()[1]) + TEXT("."));
	EXPECT_NE(ReadFileBytes(Path).find("\"plan_editor\": \"vim\""), std::string::npos);

	// Where it cannot be moved aside, it stays as it is and the save says why it did not happen.
	WriteFileBytes(Path, Broken);
	FSorvanFaultyFolder Locked(Current(), ESorvanWriteFault::ReadOnly);
	ASSERT_TRUE(Locked.Problem().empty()) << Locked.Problem();
	FString Problem;
	EXPECT_FALSE(Module.SaveSettings(&Problem));
	EXPECT_TEXT_EQ(Problem, TEXT("Settings were not saved: ") + FromUtf8(Path)
		+ TEXT(" is not a JSON object and could not be moved aside; it is left as it is, and settings are not saved until it is fixed or removed."));
	EXPECT_EQ(ReadFileBytes(Path), Broken);
}
