#include "UpdateTestSupport.h"

using namespace UpdateTest;
using namespace SorvanixUpdater;

namespace
{
	class UpdateApplyTest : public FPluginCopyTest
	{
	protected:
		bool Apply(FString& Error) { return ApplyStagedFiles(StagedDir(), FromUtf8(PluginNative), Error); }
	};

	TEST_F(UpdateApplyTest, ReplacesLiveFilesWithBackupsAndAddsNewOnes)
	{
		Stage("Sorvanix/Binaries/Linux/libSorvanix.so", "new library");
		Stage("Sorvanix/Sorvanix.uplugin", "new descriptor");
		Stage("Sorvanix/Content/Deep/Er/new.txt", "added");
		FString Error;
		ASSERT_TRUE(Apply(Error)) << ToUtf8(Error);
		EXPECT_EQ(Live("Sorvanix.uplugin"), "new descriptor");
		EXPECT_EQ(Live("Sorvanix.uplugin.old"), "old descriptor");
		EXPECT_EQ(Live("Binaries/Linux/libSorvanix.so"), "new library");
		EXPECT_EQ(Live("Binaries/Linux/libSorvanix.so.old"), "old library");
		EXPECT_EQ(Live("Content/Deep/Er/new.txt"), "added");
		EXPECT_FALSE(Exists("Content/Deep/Er/new.txt.old"));
	}

	// Binaries go last: with the move into place of the n-th file failing, every file swapped before is restored.
	TEST_F(UpdateApplyTest, AFailureAnywhereRestoresEveryLiveFile)
	{
		for (const int32 Moves : {0, 1, 2, 3, 4})
		{
			SCOPED_TRACE(Moves);
			std::filesystem::remove_all(PluginNative + "/Intermediate");
			Stage("Sorvanix/Binaries/Linux/libSorvanix.so", "new library");
			Stage("Sorvanix/Sorvanix.uplugin", "new descriptor");
			Stage("Sorvanix/Resources/added.txt", "added");
			FailMoveAfterForTesting(Moves);
			FString Error;
			EXPECT_FALSE(Apply(Error));
			FailMoveAfterForTesting(-1);
			EXPECT_FALSE(Error.IsEmpty());
			EXPECT_EQ(Live("Sorvanix.uplugin"), "old descriptor");
			EXPECT_EQ(Live("Binaries/Linux/libSorvanix.so"), "old library");
			EXPECT_FALSE(Exists("Resources/added.txt"));
			EXPECT_FALSE(Exists("Sorvanix.uplugin.old"));
			EXPECT_FALSE(Exists("Binaries/Linux/libSorvanix.so.old"));
		}
	}

	TEST_F(UpdateApplyTest, UnsafeStagedNameUnderBinariesRollsTheDescriptorBack)
	{
		Stage("Sorvanix/Sorvanix.uplugin", "new descriptor");
		Stage("Sorvanix/Binaries/a..b.so", "x");
		FString Error;
		EXPECT_FALSE(Apply(Error));
		EXPECT_EQ(Live("Sorvanix.uplugin"), "old descriptor");
		EXPECT_FALSE(Exists("Sorvanix.uplugin.old"));
	}

	TEST_F(UpdateApplyTest, CleanupRemovesOnlyTheJournalsBackups)
	{
		Stage("Sorvanix/Sorvanix.uplugin", "new descriptor");
		FString Error;
		ASSERT_TRUE(Apply(Error));
		WriteFileBytes(PluginNative + "/Config/mine.ini", "live");
		WriteFileBytes(PluginNative + "/Config/mine.ini.old", "someone's backup");
		WriteFileBytes(PluginNative + "/Intermediate/Update/pending.zip", "zip");
		CleanupPendingUpdate();
		EXPECT_FALSE(Exists("Sorvanix.uplugin.old"));
		EXPECT_EQ(Live("Config/mine.ini.old"), "someone's backup");
		EXPECT_FALSE(Exists("Intermediate/Update/pending.zip"));
	}

	// The journal is a file on disk; a line naming something outside the plugin folder is never acted on.
	TEST_F(UpdateApplyTest, CleanupTouchesNothingOutsideThePluginFolder)
	{
		const std::string Outside = HomeNative + "/Unrelated";
		WriteFileBytes(Outside + "/important.txt", "live");
		WriteFileBytes(Outside + "/important.txt.old", "the only copy of last year's notes");
		WriteFileBytes(PluginNative + "/Intermediate/Update/apply-journal.txt",
			"1\t" + Outside + "/important.txt\n1\t" + PluginNative + "/../Unrelated/important.txt\n1\t" + PluginNative + "/Sorvanix.uplugin\t" + Outside
				+ "/important.txt.old\n");
		CleanupPendingUpdate();
		EXPECT_EQ(ReadFileBytes(Outside + "/important.txt.old"), "the only copy of last year's notes");
		EXPECT_FALSE(Exists("Intermediate/Update/apply-journal.txt"));
	}

	TEST_F(UpdateApplyTest, SafePathRule)
	{
		const std::pair<const TCHAR*, bool> Cases[] = {
			{TEXT("Sorvanix/x.txt"), true}, {TEXT(""), false}, {TEXT("../outside.txt"), false}, {TEXT("a..b"), false},
			{TEXT("/abs.txt"), false}, {TEXT("C:/x.dll"), false},
		};
		for (const auto& [Path, bSafe] : Cases)
		{
			EXPECT_EQ(IsSafeRelativePath(Path), bSafe) << TCHAR_TO_UTF8(Path);
		}
		const std::pair<const TCHAR*, bool> UpdaterFolder[] = {
			{TEXT("Sorvanix/Intermediate/Update/apply-journal.txt"), true}, {TEXT("Intermediate/Update"), true},
			{TEXT("Intermediate/./Update/x"), true}, {TEXT("SORVANIX/INTERMEDIATE//UPDATE/x"), true},
			{TEXT("Sorvanix/Intermediate/Updates/x"), false}, {TEXT("Sorvanix/Content/Intermediate/Update/x"), false},
		};
		for (const auto& [Path, bInside] : UpdaterFolder)
		{
			EXPECT_EQ(IsInUpdaterFolder(Path), bInside) << TCHAR_TO_UTF8(Path);
		}
		EXPECT_TRUE(IsSourceCheckout(FromUtf8(SORVAN_SOURCE_DIR "/Plugins/Sorvanix")));
		EXPECT_FALSE(IsSourceCheckout(FromUtf8(PluginNative)));
	}
}

#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UnrealEdMisc.h"

namespace
{
	// The restart asks the whole process to exit, so it runs in a child of the test.
	TEST(RestartEditorDeathTest, RefusedWithUnsavedWorkElseTheEditorExitsForARestart)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		EXPECT_EXIT(
			{
				UPackage* Package = CreatePackage(TEXT("/Game/RestartProbe"));
				Package->SetDirtyFlag(true);
				const bool bRefused = !SorvanixUpdater::RestartEditor() && !IsEngineExitRequested();
				Package->SetDirtyFlag(false);
				const bool bRestarts = SorvanixUpdater::RestartEditor() && IsEngineExitRequested() && FUnrealEdMisc::Get().IsRestartRequested();
				std::exit(bRefused && bRestarts ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
	}
}
