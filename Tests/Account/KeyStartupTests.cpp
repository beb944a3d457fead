#include "AccountTestSupport.h"

#include "Account/SorvanixKeyStore.h"
#include "Misc/Guid.h"
#include "Scrub/SorvanixSecretScrub.h"

#include <algorithm>

using namespace ModuleShellTest;

namespace
{
	/** Starts a module on a scratch home and project and keeps its provider keys and warnings. */
	class KeyStartupTest : public AccountTest::FModuleOnScratchProjectTest
	{
	protected:
		FSorvanixAgentConfig StartAndStop()
		{
			FSorvanixModule Module;
			Module.StartupModule();
			const FSorvanixAgentConfig Config = Module.AgentConfig;
			Module.ShutdownModule();
			return Config;
		}

		bool Warned(const std::string& Text) const
		{
			const std::vector<std::string> All = Warnings();
			return std::find(All.begin(), All.end(), Text) != All.end();
		}
	};

	const std::string NoKeyWarning = "No API key found (checked ANTHROPIC_API_KEY env var and encrypted keystore)";
}

TEST_F(KeyStartupTest, EnvironmentWinsOverStoredKeysWhichAreOtherwiseLoaded)
{
	struct FCase
	{
		const char* EnvVar;
		bool (*Save)(const FString&, FString*);
		FString FSorvanixAgentConfig::*Field;
		const char* IgnoredWarning;
	};
	const FCase Cases[] = {
		{"ANTHROPIC_API_KEY", &SorvanixKeyStore::SaveAnthropicKey, &FSorvanixAgentConfig::AnthropicApiKey,
			"ANTHROPIC_API_KEY env var is set; ignoring stored Anthropic key. Unset the env var to use the key from /login."},
		{"OPENAI_API_KEY", &SorvanixKeyStore::SaveOpenAIKey, &FSorvanixAgentConfig::OpenAIApiKey,
			"OPENAI_API_KEY env var is set; ignoring stored OpenAI key. Unset the env var to use the key from /login."},
		{"MINIMAX_API_KEY", &SorvanixKeyStore::SaveMinimaxKey, &FSorvanixAgentConfig::MinimaxApiKey,
			"MINIMAX_API_KEY env var is set; ignoring stored MiniMax key. Unset the env var to use the key from /login."},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.EnvVar);
		ASSERT_TRUE(Case.Save(TEXT("stored-key"), nullptr));
		Log.Clear();
		FSorvanixAgentConfig Config = StartAndStop();
		EXPECT_TEXT_EQ(Config.*Case.Field, TEXT("stored-key"));
		EXPECT_FALSE(Warned(Case.IgnoredWarning));

		Env.Set(Case.EnvVar, " env-key ");
		Log.Clear();
		Config = StartAndStop();
		EXPECT_TEXT_EQ(Config.*Case.Field, TEXT(" env-key "));
		EXPECT_TRUE(Warned(Case.IgnoredWarning));
		Env.Set(Case.EnvVar, std::nullopt);
	}
	EXPECT_TRUE(SorvanixKeyStore::HasAnthropicKey());
}

// A stored key its variable shadows is not used, but a file the user keeps may still hold it: it is
// remembered, so no text that leaves (a log line, a page, a request) carries it, for every provider.
TEST_F(KeyStartupTest, AStoredKeyShadowedByItsVariableNeverLeavesInATextOrALogLine)
{
	struct FCase
	{
		const char* EnvVar;
		bool (*Save)(const FString&, FString*);
	};
	const FCase Cases[] = {{"ANTHROPIC_API_KEY", &SorvanixKeyStore::SaveAnthropicKey}, {"OPENAI_API_KEY", &SorvanixKeyStore::SaveOpenAIKey},
		{"MINIMAX_API_KEY", &SorvanixKeyStore::SaveMinimaxKey}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.EnvVar);
		// Remembered keys last as long as the process: each case needs keys no earlier test saw.
		const FString Stored = TEXT("sk-stored-") + FGuid::NewGuid().ToString(EGuidFormats::Digits).ToLower();
		const FString FromEnv = TEXT("sk-env-") + FGuid::NewGuid().ToString(EGuidFormats::Digits).ToLower();
		ASSERT_TRUE(Case.Save(Stored, nullptr));
		Env.Set(Case.EnvVar, ToUtf8(FromEnv));
		Log.Clear();
		FSorvanixModule Module;
		Module.StartupModule();
		const FString InFile = TEXT("[Keys]\nOld=") + Stored + TEXT("\nNew=") + FromEnv;
		const FString Scrubbed = SorvanixSecretScrub::Scrub(InFile);
		EXPECT_EQ(Scrubbed.Find(Stored), INDEX_NONE) << ToUtf8(Scrubbed);
		EXPECT_EQ(Scrubbed.Find(FromEnv), INDEX_NONE) << ToUtf8(Scrubbed);
		UE_LOG(LogSorvanix, Warning, TEXT("a project file holds %s"), *Stored);
		Module.ShutdownModule();
		Env.Set(Case.EnvVar, std::nullopt);
		EXPECT_TRUE(Warned("a project file holds [redacted]"));
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			EXPECT_EQ(Line.Text.Find(Stored, ESearchCase::CaseSensitive), INDEX_NONE) << ToUtf8(Line.Text);
		}
	}
}

TEST_F(KeyStartupTest, DamagedStoredKeyReadsAsNotSet)
{
	WriteFileBytes(HomeNative + "/.sorvan/anthropic_key.enc", std::string("ZQF1") + std::string(32, 'x'));
	const FSorvanixAgentConfig Config = StartAndStop();
	EXPECT_TEXT_EQ(Config.AnthropicApiKey, TEXT(""));
	EXPECT_TRUE(Warned(NoKeyWarning));
	EXPECT_FALSE(Lines(TEXT("LogSorvanixKeyStore"), ELogVerbosity::Warning).empty());
}

TEST_F(KeyStartupTest, LegacyPlainKeyMovesIntoTheStoreAndItsFilesGo)
{
	struct FCase
	{
		const char* Where;
		const char* File;
	};
	const FCase Cases[] = {{"user data folder", "/.sorvan/credentials"}, {"older folder", "/.sorvanix/credentials"}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Where);
		SorvanixKeyStore::ClearAnthropicKey();
		WriteFileBytes(HomeNative + Case.File, "  sk-legacy-key \n");
		Log.Clear();
		const FSorvanixAgentConfig Config = StartAndStop();
		EXPECT_TEXT_EQ(Config.AnthropicApiKey, TEXT("sk-legacy-key"));
		EXPECT_FALSE(Warned(NoKeyWarning));
		EXPECT_FALSE(std::filesystem::exists(HomeNative + Case.File));
		FString Stored;
		EXPECT_TRUE(SorvanixKeyStore::LoadAnthropicKey(Stored));
		EXPECT_TEXT_EQ(Stored, TEXT("sk-legacy-key"));
		const std::vector<std::string> Logged = Lines(TEXT("LogSorvanix"), ELogVerbosity::Log);
		EXPECT_NE(std::find(Logged.begin(), Logged.end(), "Migrated plaintext API key to encrypted keystore"), Logged.end());
	}
}

TEST_F(KeyStartupTest, LegacyFileStaysWhenTheStoreCannotTakeTheKey)
{
	// An over-long key cannot be stored: the plain file must not be lost.
	const std::string Long(5000, 'k');
	WriteFileBytes(HomeNative + "/.sorvan/credentials", Long);
	const FSorvanixAgentConfig Config = StartAndStop();
	EXPECT_TEXT_EQ(Config.AnthropicApiKey, TEXT(""));
	EXPECT_TRUE(std::filesystem::exists(HomeNative + "/.sorvan/credentials"));
	EXPECT_TRUE(Warned(NoKeyWarning));
}
