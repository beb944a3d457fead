/*
 * Tests USorvanixSettings as a project-level config class: its class flags, category, config file
 * path and two editable Backend properties, and how LoadConfig and TryUpdateDefaultConfigFile read
 * and write DefaultSorvanix.ini. Each test runs with a temporary project folder under the
 * fixture's home, so writes land in its Config folder. The tests check that saving keeps other
 * sections and unknown keys in place, writes values as they are even when a value contains a
 * remembered secret, and that missing files, other sections or unknown enum names leave the
 * defaults.
 */
#include "ModuleShellTestSupport.h"

#include "Misc/Paths.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "SorvanixSettings.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

using namespace ModuleShellTest;

namespace
{
	/** A temporary project folder as the current project. */
	class ProjectSettingsTest : public FModuleShellTest
	{
	protected:
		// The project folder is created before it becomes the current project, so
		// GetDefaultConfigFilename points inside the temporary home.
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			OldProjectDir = FPaths::ProjectDir();
			ProjectNative = HomeNative + "/Project";
			std::filesystem::create_directories(ProjectNative);
			// The trailing slash is kept because project folder paths are used as folder prefixes.
			FPaths::SetProjectDir(FromUtf8(ProjectNative + "/"));
			IniPath = ProjectNative + "/Config/DefaultSorvanix.ini";
		}

		void TearDown() override
		{
			FPaths::SetProjectDir(OldProjectDir);
			FModuleShellTest::TearDown();
		}

		// A new object each time, so values loaded or set in one step do not carry over into the
		// next.
		static USorvanixSettings* NewSettings()
		{
			return NewObject<USorvanixSettings>();
		}

		FString OldProjectDir;
		std::string ProjectNative;
		std::string IniPath;
	};
}

TEST_F(ProjectSettingsTest, ClassIsAProjectDefaultsConfigInThePluginsCategory)
{
	const UClass* Class = USorvanixSettings::StaticClass();
	EXPECT_TEXT_EQ(Class->ClassConfigName, FName(TEXT("Sorvanix")));
	EXPECT_TRUE(Class->HasAllClassFlags(CLASS_Config | CLASS_DefaultConfig));
	EXPECT_EQ(ToUtf8(Class->GetPathName()), "/Script/Sorvanix.SorvanixSettings");
	EXPECT_TEXT_EQ(USorvanixSettings::StaticClass()->GetDefaultObject<USorvanixSettings>()->GetCategoryName(), FName(TEXT("Plugins")));
	// The default config file lives in the current project's Config folder and is named after the
	// class config name.
	EXPECT_EQ(ToUtf8(USorvanixSettings::GetDefaultConfigFilename()), ProjectNative + "/Config/DefaultSorvanix.ini");

	std::vector<std::string> ConfigProperties;
	// Each config property must also be editable and belong to the Backend category; exactly
	// Backend and CustomUrl are expected, in the iterator's order.
	for (TFieldIterator<FProperty> It(Class); It; ++It)
	{
		if (It->HasAnyPropertyFlags(CPF_Config))
		{
			EXPECT_TRUE(It->HasAnyPropertyFlags(CPF_Edit));
			EXPECT_EQ(ToUtf8(It->GetMetaData(TEXT("Category"))), "Backend");
			ConfigProperties.push_back(ToUtf8(It->GetName()));
		}
	}
	EXPECT_EQ(ConfigProperties, (std::vector<std::string>{"Backend", "CustomUrl"}));

	// Without any loaded config, a fresh object uses the production backend and an empty custom
	// URL.
	const USorvanixSettings* Fresh = NewSettings();
	EXPECT_EQ(Fresh->Backend, ESorvanixBackend::Production);
	EXPECT_TRUE(Fresh->CustomUrl.IsEmpty());
}

TEST_F(ProjectSettingsTest, SavedValuesComeBackAndForeignLinesStay)
{
	// The file holds a section of another class before ours, an unknown key inside ours, and a
	// section after it, all of which must survive a save.
	WriteFileBytes(IniPath,
		"[/Script/Other.Thing]\n"
		"Keep=1\n"
		"\n"
		"[/Script/Sorvanix.SorvanixSettings]\n"
		"Backend=Development\n"
		"FutureKey=stays\n"
		"\n"
		"[Last]\n"
		"Tail=yes\n");

	USorvanixSettings* Settings = NewSettings();
	Settings->LoadConfig();
	EXPECT_EQ(Settings->Backend, ESorvanixBackend::Development);

	Settings->Backend = ESorvanixBackend::Custom;
	Settings->CustomUrl = TEXT("https://backend.example/api v1");
	// Saving writes the changed Backend in place, adds CustomUrl right after it, and keeps
	// FutureKey; the space in the URL is written without quotes.
	ASSERT_TRUE(Settings->TryUpdateDefaultConfigFile());
	EXPECT_EQ(ReadFileBytes(IniPath),
		"[/Script/Other.Thing]\n"
		"Keep=1\n"
		"\n"
		"[/Script/Sorvanix.SorvanixSettings]\n"
		"Backend=Custom\n"
		"CustomUrl=https://backend.example/api v1\n"
		"FutureKey=stays\n"
		"\n"
		"[Last]\n"
		"Tail=yes\n");

	// A second object loads from disk, which shows the saved text reads back to the same values.
	USorvanixSettings* Reloaded = NewSettings();
	Reloaded->LoadConfig();
	EXPECT_EQ(Reloaded->Backend, ESorvanixBackend::Custom);
	EXPECT_TEXT_EQ(Reloaded->CustomUrl, FString(TEXT("https://backend.example/api v1")));
}

// The project's config is the user's: written as the settings and the file's other lines hold it, a
// proxy's address with a word that is a key of the editor's and a long key in a line of another's
// section included.
TEST_F(ProjectSettingsTest, TheConfigIsWrittenAsItIsBesideKeysTheEditorKnows)
{
	// Both the word "ollama" and this long key are remembered as secrets, yet the file must hold
	// them unchanged, whether in another section's line or inside our URL.
	const std::string LongKey = "sk-proj-Hq3Vt8Lm1Rx6Wc4Nz9Kb2Jd7Fs5Gp0Ya3Ue8Io1T3BlbkFJQz6Xv9Mn4Lc2";
	SorvanixSecretScrub::RememberSecret(TEXT("ollama"));
	SorvanixSecretScrub::RememberSecret(FromUtf8(LongKey));
	const std::string Foreign = "[/Script/Other.Thing]\nToken=" + LongKey + "\n";
	WriteFileBytes(IniPath, Foreign);
	USorvanixSettings* Settings = NewSettings();
	Settings->Backend = ESorvanixBackend::Custom;
	Settings->CustomUrl = TEXT("http://127.0.0.1:11434/ollama/v1");
	ASSERT_TRUE(Settings->TryUpdateDefaultConfigFile());
	// With no section of ours in the file, it is added after a blank line, after the other
	// section's lines.
	EXPECT_EQ(ReadFileBytes(IniPath), Foreign + "\n[/Script/Sorvanix.SorvanixSettings]\nBackend=Custom\nCustomUrl=http://127.0.0.1:11434/ollama/v1\n");
}

TEST_F(ProjectSettingsTest, MissingFileSectionOrBadValueKeepsDefaults)
{
	struct FCase
	{
		const char* Name;
		std::optional<std::string> File;
		ESorvanixBackend Expected;
	};
	// Only our section and a known enum name change the backend; a section and key spelled in
	// other case still count as a match.
	const FCase Cases[] = {
		{"no file", std::nullopt, ESorvanixBackend::Production},
		{"other section only", "[/Script/Other.Thing]\nBackend=Custom\n", ESorvanixBackend::Production},
		{"unknown backend", "[/Script/Sorvanix.SorvanixSettings]\nBackend=Staging\n", ESorvanixBackend::Production},
		{"section name in other case", "[/script/sorvanix.sorvanixsettings]\nbackend=Custom\n", ESorvanixBackend::Custom},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Each row starts without a file, so the "no file" row tests a truly missing one.
		std::filesystem::remove(IniPath);
		if (Case.File.has_value())
		{
			WriteFileBytes(IniPath, *Case.File);
		}
		USorvanixSettings* Settings = NewSettings();
		Settings->LoadConfig();
		EXPECT_EQ(Settings->Backend, Case.Expected);
	}

	// Saving into a project without a Config folder makes it, with only our section.
	std::filesystem::remove_all(ProjectNative + "/Config");
	ASSERT_TRUE(NewSettings()->TryUpdateDefaultConfigFile());
	EXPECT_EQ(ReadFileBytes(IniPath), "[/Script/Sorvanix.SorvanixSettings]\nBackend=Production\nCustomUrl=\n");
}
