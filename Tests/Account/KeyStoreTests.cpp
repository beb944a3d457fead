#include "ModuleShellTestSupport.h"

#include "Account/SorvanixKeyStore.h"

#include <functional>
#include <sys/stat.h>

using namespace ModuleShellTest;

namespace
{
	struct FProviderCase
	{
		const char* Name;
		bool (*Save)(const FString&, FString*);
		bool (*Load)(FString&);
		bool (*Has)();
		bool (*Clear)();
		FString (*Path)();
		const char* FileName;
	};

	const FProviderCase Providers[] = {
		{"Anthropic", &SorvanixKeyStore::SaveAnthropicKey, &SorvanixKeyStore::LoadAnthropicKey, &SorvanixKeyStore::HasAnthropicKey,
			&SorvanixKeyStore::ClearAnthropicKey, &SorvanixKeyStore::GetAnthropicKeyPath, "anthropic_key.enc"},
		{"OpenAI", &SorvanixKeyStore::SaveOpenAIKey, &SorvanixKeyStore::LoadOpenAIKey, &SorvanixKeyStore::HasOpenAIKey,
			&SorvanixKeyStore::ClearOpenAIKey, &SorvanixKeyStore::GetOpenAIKeyPath, "openai_key.enc"},
		{"MiniMax", &SorvanixKeyStore::SaveMinimaxKey, &SorvanixKeyStore::LoadMinimaxKey, &SorvanixKeyStore::HasMinimaxKey,
			&SorvanixKeyStore::ClearMinimaxKey, &SorvanixKeyStore::GetMinimaxKeyPath, "minimax_key.enc"},
	};

	class KeyStoreTest : public FModuleShellTest
	{
	protected:
		void TearDown() override
		{
			SorvanixKeyStore::SetFixedSaltForTesting(nullptr);
			FPlatformMisc::SetLoginIdForTesting(FString());
			FModuleShellTest::TearDown();
		}

		std::string KeyFile(const char* Name) const { return HomeNative + "/.sorvan/" + Name; }

		static std::string Repeat(const std::string& Unit, int Count)
		{
			std::string Out;
			for (int Index = 0; Index < Count; ++Index)
			{
				Out += Unit;
			}
			return Out;
		}
	};
}

TEST_F(KeyStoreTest, EachProviderRoundTripsIntoItsOwnFileOnly)
{
	for (const FProviderCase& Case : Providers)
	{
		SCOPED_TRACE(Case.Name);
		const FString Key = FString(TEXT("  sk-")) + FromUtf8(Case.Name) + TEXT("-ключ-0123456789 ");
		ASSERT_TRUE(Case.Save(Key, nullptr));
		EXPECT_TEXT_EQ(Case.Path(), Home + TEXT("/.sorvan/") + FromUtf8(Case.FileName));
		FString Loaded = TEXT("stale");
		EXPECT_TRUE(Case.Load(Loaded));
		EXPECT_TEXT_EQ(Loaded, Key);
		for (const FProviderCase& Other : Providers)
		{
			EXPECT_EQ(Other.Has(), &Other == &Case) << Other.Name;
		}
		const std::string Bytes = ReadFileBytes(KeyFile(Case.FileName));
		EXPECT_EQ(Bytes.find(ToUtf8(Key.TrimStartAndEnd())), std::string::npos);
		EXPECT_EQ(Bytes.find("sk-"), std::string::npos);
		EXPECT_EQ(Bytes.substr(0, 4), "ZQF1");
		EXPECT_TRUE(Case.Clear());
		EXPECT_FALSE(Case.Has());
		EXPECT_TRUE(Case.Clear());
		Loaded = TEXT("stale");
		EXPECT_FALSE(Case.Load(Loaded));
		EXPECT_TEXT_EQ(Loaded, TEXT(""));
	}
}

TEST_F(KeyStoreTest, FileSizeFollowsTheKeysUtf8Length)
{
	struct FCase
	{
		std::string Key;
		long Size; // 0: refused, no file
	};
	const FCase Cases[] = {
		{"a", 36},
		{Repeat("a", 11), 36},
		{Repeat("a", 12), 52},
		{Repeat("a", 4096), 4132},
		{Repeat("a", 4097), 0},
		{Repeat("é", 2048), 4132},
		{Repeat("é", 2049), 0},
		{"", 0},
		{"abc\x01", 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Key.size());
		SorvanixKeyStore::ClearAnthropicKey();
		const FString Key = FromUtf8(Case.Key);
		EXPECT_EQ(SorvanixKeyStore::SaveAnthropicKey(Key), Case.Size != 0);
		const std::string Bytes = ReadFileBytes(KeyFile("anthropic_key.enc"));
		EXPECT_EQ(static_cast<long>(Bytes.size()), Case.Size);
		FString Loaded;
		EXPECT_EQ(SorvanixKeyStore::LoadAnthropicKey(Loaded), Case.Size != 0);
		EXPECT_TEXT_EQ(Loaded, Case.Size != 0 ? Key : FString());
	}
}

TEST_F(KeyStoreTest, TamperedFilesAreRefusedNeverUsedGarbled)
{
	const uint8 Salt[16] = {7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2};
	SorvanixKeyStore::SetFixedSaltForTesting(Salt);
	// 40 key bytes: tag, key and padding fill three cipher blocks at offsets 20, 36 and 52.
	const FString Key = TEXT("sk-ant-0123456789abcdefghijklmnopqrstuv");
	ASSERT_EQ(Key.Len(), 39);
	ASSERT_TRUE(SorvanixKeyStore::SaveAnthropicKey(Key + TEXT("w")));
	const std::string Good = ReadFileBytes(KeyFile("anthropic_key.enc"));
	ASSERT_EQ(Good.size(), 68u);

	struct FCase
	{
		const char* Where;
		size_t Offset;
	};
	const FCase Cases[] = {{"magic", 0}, {"salt first", 4}, {"salt last", 19}, {"first block", 20}, {"middle block", 40},
		{"last block", 52}, {"last byte", 67}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Where);
		std::string Bad = Good;
		Bad[Case.Offset] = static_cast<char>(Bad[Case.Offset] ^ 0x5A);
		WriteFileBytes(KeyFile("anthropic_key.enc"), Bad);
		FString Loaded = TEXT("stale");
		EXPECT_FALSE(SorvanixKeyStore::LoadAnthropicKey(Loaded));
		EXPECT_TEXT_EQ(Loaded, TEXT(""));
		EXPECT_FALSE(SorvanixKeyStore::HasAnthropicKey());
	}
	const std::vector<std::string> Warnings = Lines(TEXT("LogSorvanixKeyStore"), ELogVerbosity::Warning);
	EXPECT_FALSE(Warnings.empty());
	for (const std::string& Line : Warnings)
	{
		EXPECT_EQ(Line.find("sk-"), std::string::npos) << Line;
	}

	WriteFileBytes(KeyFile("anthropic_key.enc"), Good);
	FString Loaded;
	EXPECT_TRUE(SorvanixKeyStore::LoadAnthropicKey(Loaded));
	EXPECT_TEXT_EQ(Loaded, Key + TEXT("w"));
}

TEST_F(KeyStoreTest, FileOfAnotherLoginOrProviderDoesNotOpen)
{
	ASSERT_TRUE(SorvanixKeyStore::SaveOpenAIKey(TEXT("sk-openai-key")));
	FPlatformMisc::SetLoginIdForTesting(TEXT("0123456789abcdef0123456789abcdef-4242"));
	FString Loaded;
	EXPECT_FALSE(SorvanixKeyStore::LoadOpenAIKey(Loaded));
	EXPECT_FALSE(SorvanixKeyStore::HasOpenAIKey());
	FPlatformMisc::SetLoginIdForTesting(FString());
	EXPECT_TRUE(SorvanixKeyStore::LoadOpenAIKey(Loaded));
	EXPECT_TEXT_EQ(Loaded, TEXT("sk-openai-key"));

	// The OpenAI file put in the MiniMax file's place.
	WriteFileBytes(KeyFile("minimax_key.enc"), ReadFileBytes(KeyFile("openai_key.enc")));
	EXPECT_FALSE(SorvanixKeyStore::LoadMinimaxKey(Loaded));
	EXPECT_TEXT_EQ(Loaded, TEXT(""));
}

TEST_F(KeyStoreTest, SavingTwiceDrawsAFreshSalt)
{
	ASSERT_TRUE(SorvanixKeyStore::SaveMinimaxKey(TEXT("mm-key")));
	const std::string First = ReadFileBytes(KeyFile("minimax_key.enc"));
	ASSERT_TRUE(SorvanixKeyStore::SaveMinimaxKey(TEXT("mm-key")));
	const std::string Second = ReadFileBytes(KeyFile("minimax_key.enc"));
	EXPECT_EQ(First.size(), Second.size());
	EXPECT_NE(First.substr(4, 16), Second.substr(4, 16));
}

TEST_F(KeyStoreTest, FilesEndOwnerOnlyWhateverTheUmaskAndTheOldFile)
{
	const mode_t OldMask = umask(0);
	const std::string Folder = HomeNative + "/.sorvan";
	WriteFileBytes(KeyFile("anthropic_key.enc"), "old plain text");
	chmod(Folder.c_str(), 0777);
	chmod(KeyFile("anthropic_key.enc").c_str(), 0644);
	for (const FProviderCase& Case : Providers)
	{
		EXPECT_TRUE(Case.Save(TEXT("k-") + FromUtf8(Case.Name), nullptr));
		EXPECT_EQ(ModeOf(KeyFile(Case.FileName)), 0600u) << Case.Name;
	}
	EXPECT_EQ(ModeOf(Folder), 0700u);
	umask(OldMask);
}

// A save that cannot be kept says why, and what stood at the file's name stays as it was.
TEST_F(KeyStoreTest, ASaveThatIsNotKeptNamesTheCause)
{
	struct FCase
	{
		const char* Name;
		FString Key;
		bool bFolderInTheWay;
		const TCHAR* Reason;
	};
	const FCase Cases[] = {
		{"folder in the way", TEXT("sk-ant-fine"), true, TEXT("/.sorvan/anthropic_key.enc: ")},
		{"over-long", FString::ChrN(4097, TEXT('k')), false, TEXT("The key is longer than 4096 bytes")},
		{"control character", TEXT("sk-ant\u0007bell"), false, TEXT("The key holds control characters or is no valid text")},
		{"empty", TEXT(""), false, TEXT("The key is empty")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		std::filesystem::remove_all(KeyFile("anthropic_key.enc"));
		if (Case.bFolderInTheWay)
		{
			std::filesystem::create_directories(KeyFile("anthropic_key.enc") + "/inside");
		}
		FString Reason;
		EXPECT_FALSE(SorvanixKeyStore::SaveAnthropicKey(Case.Key, &Reason));
		EXPECT_TEXT_CONTAINS(Reason, Case.Reason);
		EXPECT_EQ(std::filesystem::is_directory(KeyFile("anthropic_key.enc") + "/inside"), Case.bFolderInTheWay);
		FString Stored;
		EXPECT_FALSE(SorvanixKeyStore::LoadAnthropicKey(Stored));
	}
}
