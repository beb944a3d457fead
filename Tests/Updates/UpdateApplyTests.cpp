#include "UpdateTestSupport.h"

#include <cerrno>
#include <csignal>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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

	const std::string FolderMark = "<folder>";

	/** Every file and folder of the plugin folder outside the updater's own folder, by relative path: a file with its bytes, a folder as FolderMark. */
	std::map<std::string, std::string> PluginFiles(const std::string& PluginNative)
	{
		std::map<std::string, std::string> Files;
		for (const auto& Entry : std::filesystem::recursive_directory_iterator(PluginNative))
		{
			const std::string Rel = std::filesystem::relative(Entry.path(), PluginNative).string();
			if (Rel == "Intermediate" || Rel.rfind("Intermediate/", 0) == 0)
			{
				continue;
			}
			if (Entry.is_regular_file())
			{
				Files[Rel] = ReadFileBytes(Entry.path().string());
			}
			else if (Entry.is_directory())
			{
				Files[Rel] = FolderMark;
			}
		}
		return Files;
	}

	/** Files by relative path, with every folder above them added as PluginFiles lists it. */
	std::map<std::string, std::string> WithFolders(std::map<std::string, std::string> Files)
	{
		std::vector<std::string> Folders;
		for (const auto& [Rel, Bytes] : Files)
		{
			for (std::filesystem::path Folder = std::filesystem::path(Rel).parent_path(); !Folder.empty(); Folder = Folder.parent_path())
			{
				Folders.push_back(Folder.string());
			}
		}
		for (const std::string& Folder : Folders)
		{
			Files[Folder] = FolderMark;
		}
		return Files;
	}

	/** Runs the crash child on the fixture's folders; it kills itself before the given step. Returns the signal that ended it (0 if none). */
	int RunApplyKilledAtStep(const std::string& StagedNative, const std::string& PluginNative, int Step)
	{
		const std::string StepText = std::to_string(Step);
		char* const Argv[] = {const_cast<char*>(SORVAN_UPDATE_CRASH_CHILD), const_cast<char*>(StagedNative.c_str()), const_cast<char*>(PluginNative.c_str()),
			const_cast<char*>(StepText.c_str()), nullptr};
		pid_t Child = 0;
		if (posix_spawn(&Child, Argv[0], nullptr, nullptr, Argv, environ) != 0)
		{
			return -1;
		}
		int Status = 0;
		while (waitpid(Child, &Status, 0) < 0 && errno == EINTR)
		{
		}
		return WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
	}

	// A crash part way through an apply of thousands of files: the next start-up puts back the old
	// plugin whole, or keeps the new one when every new file had been moved into place; never a mix.
	TEST_F(UpdateApplyTest, StartUpAfterAKilledApplyLeavesTheOldPluginOrTheNewOneWhole)
	{
		constexpr int Replaced = 2000;
		constexpr int Added = 1000;
		std::map<std::string, std::string> OldFiles;
		std::map<std::string, std::string> NewFiles;
		const auto Prepare = [&]()
		{
			std::filesystem::remove_all(PluginNative);
			OldFiles.clear();
			NewFiles.clear();
			const auto AddLive = [&](const std::string& Rel, const std::string& Data) { WriteFileBytes(PluginNative + "/" + Rel, Data); OldFiles[Rel] = Data; };
			const auto AddStaged = [&](const std::string& Rel, const std::string& Data) { Stage("Sorvanix/" + Rel, Data); NewFiles[Rel] = Data; };
			AddLive("Sorvanix.uplugin", "old descriptor");
			AddStaged("Sorvanix.uplugin", "new descriptor");
			AddLive("Binaries/Linux/libSorvanix.so", "old library");
			AddStaged("Binaries/Linux/libSorvanix.so", "new library");
			for (int Index = 0; Index < Replaced; ++Index)
			{
				const std::string Rel = "Config/Part" + std::to_string(Index % 7) + "/file" + std::to_string(Index) + ".json";
				AddLive(Rel, "old " + std::to_string(Index));
				AddStaged(Rel, "new " + std::to_string(Index));
			}
			for (int Index = 0; Index < Added; ++Index)
			{
				AddStaged("Content/Added/new" + std::to_string(Index) + ".txt", "added " + std::to_string(Index));
			}
		};
		// Two moves for each replaced file (aside, into place), one for each added file, then the end record.
		constexpr int Steps = 2 * (Replaced + 2) + Added + 1;
		const std::string StagedNative = PluginNative + "/Intermediate/Update/staged";
		for (const int KillAt : {1, 2, 1501, 2 * Steps / 5, 2 * Steps / 5 + 1, Steps - 1, Steps})
		{
			SCOPED_TRACE(KillAt);
			Prepare();
			ASSERT_EQ(RunApplyKilledAtStep(StagedNative, PluginNative, KillAt), SIGKILL);
			CleanupPendingUpdate();
			// The new files' folders too: an apply rolled back leaves none of the folders it made.
			const std::map<std::string, std::string> Expected = WithFolders(KillAt == Steps ? NewFiles : OldFiles);
			const std::map<std::string, std::string> Found = PluginFiles(PluginNative);
			EXPECT_EQ(Found.size(), Expected.size());
			EXPECT_TRUE(Found == Expected);
			EXPECT_FALSE(Exists("Intermediate/Update/apply-journal.txt"));
			EXPECT_FALSE(Exists("Intermediate/Update/staged"));
		}
	}

	// The journal names its paths in an encoded form: a plugin folder whose name holds a line break, a tab
	// or a percent sign is still rolled back whole after a crash, its new folders included.
	TEST_F(UpdateApplyTest, AKilledApplyInAFolderWithAnOddNameRollsBackWhole)
	{
		PluginNative = HomeNative + "/Odd\tPlug\nin %41 %";
		SetPluginBaseDirForTesting(FromUtf8(PluginNative));
		WriteFileBytes(PluginNative + "/Sorvanix.uplugin", "old descriptor");
		Stage("Sorvanix/Sorvanix.uplugin", "new descriptor");
		Stage("Sorvanix/Content/Deep/Er/new.txt", "added");
		const std::map<std::string, std::string> Before = PluginFiles(PluginNative);
		// Kill before the last move: the descriptor is swapped, the new file and its three folders are not all in place.
		ASSERT_EQ(RunApplyKilledAtStep(PluginNative + "/Intermediate/Update/staged", PluginNative, 3), SIGKILL);
		CleanupPendingUpdate();
		EXPECT_TRUE(PluginFiles(PluginNative) == Before);
		EXPECT_EQ(Live("Sorvanix.uplugin"), "old descriptor");
		EXPECT_FALSE(Exists("Content"));
	}

	TEST_F(UpdateApplyTest, AFailedApplyRemovesTheFoldersItCreated)
	{
		Stage("Sorvanix/Sorvanix.uplugin", "new descriptor");
		Stage("Sorvanix/Content/Deep/Er/new.txt", "added");
		Stage("Sorvanix/Binaries/Linux/libSorvanix.so", "new library");
		FailMoveAfterForTesting(4);
		FString Error;
		EXPECT_FALSE(Apply(Error));
		FailMoveAfterForTesting(-1);
		EXPECT_FALSE(Exists("Content"));
		EXPECT_TRUE(Exists("Binaries/Linux"));
		EXPECT_EQ(Live("Sorvanix.uplugin"), "old descriptor");
	}

	// A folder of the plugin that is a link leads out of it: nothing is written, moved or removed through one.
	TEST_F(UpdateApplyTest, LinksInThePluginFolderAreNeverFollowed)
	{
		const std::string Outside = HomeNative + "/Outside";
		std::filesystem::create_directories(Outside + "/Update/staged");
		WriteFileBytes(Outside + "/Update/pending.zip", "someone's archive");
		WriteFileBytes(Outside + "/Update/staged/keep.txt", "someone's file");
		std::filesystem::create_directory_symlink(Outside, PluginNative + "/Content");
		Stage("Sorvanix/Sorvanix.uplugin", "new descriptor");
		Stage("Sorvanix/Content/new.txt", "added");
		FString Error;
		EXPECT_FALSE(Apply(Error));
		EXPECT_NE(ToUtf8(Error).find("Refusing to write through a link"), std::string::npos) << ToUtf8(Error);
		EXPECT_FALSE(std::filesystem::exists(Outside + "/new.txt"));
		EXPECT_EQ(Live("Sorvanix.uplugin"), "old descriptor");

		std::filesystem::remove_all(PluginNative + "/Intermediate");
		std::filesystem::create_directories(PluginNative + "/Intermediate");
		std::filesystem::create_directory_symlink(Outside + "/Update", PluginNative + "/Intermediate/Update");
		CleanupPendingUpdate();
		EXPECT_EQ(ReadFileBytes(Outside + "/Update/pending.zip"), "someone's archive");
		EXPECT_EQ(ReadFileBytes(Outside + "/Update/staged/keep.txt"), "someone's file");
	}

	// The start-up clean-up by what the journal says: only a finished apply loses its backups.
	TEST_F(UpdateApplyTest, CleanupRemovesBackupsOnlyAfterAFinishedApply)
	{
		const std::string Descriptor = PluginNative + "/Sorvanix.uplugin";
		const std::string Added = PluginNative + "/Config/added.json";
		struct FCase
		{
			const char* Name;
			std::string Journal;
			bool bStagedLeft;
			const char* ExpectedDescriptor;
			bool bExpectBackup;
			bool bExpectAdded;
		};
		const std::string Swaps = "1\t" + Descriptor + "\t" + Descriptor + ".old\n0\t" + Added + "\t\n";
		const FCase Cases[] = {
			{"finished", "begin\t2\n" + Swaps + "end\n", false, "new descriptor", false, true},
			{"cut short with a file still staged", "begin\t3\n" + Swaps, true, "old descriptor", false, false},
			{"cut short with a swap not journaled", "begin\t3\n" + Swaps, false, "old descriptor", false, false},
			{"cut short before its end record", "begin\t2\n" + Swaps, false, "new descriptor", false, true},
			{"cut short in a journal line", "begin\t2\n" + Swaps + "en", false, "new descriptor", false, true},
			{"rolled back", "begin\t2\n" + Swaps + "rolledback\n", false, "new descriptor", true, true},
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			std::filesystem::remove_all(PluginNative + "/Intermediate");
			WriteFileBytes(Descriptor, "new descriptor");
			WriteFileBytes(Descriptor + ".old", "old descriptor");
			WriteFileBytes(Added, "added");
			WriteFileBytes(PluginNative + "/Intermediate/Update/apply-journal.txt", Case.Journal);
			if (Case.bStagedLeft)
			{
				Stage("Sorvanix/Binaries/Linux/libSorvanix.so", "new library");
			}
			CleanupPendingUpdate();
			EXPECT_EQ(Live("Sorvanix.uplugin"), Case.ExpectedDescriptor);
			EXPECT_EQ(Exists("Sorvanix.uplugin.old"), Case.bExpectBackup);
			EXPECT_EQ(Exists("Config/added.json"), Case.bExpectAdded);
			EXPECT_FALSE(Exists("Intermediate/Update/apply-journal.txt"));
		}
	}

	TEST_F(UpdateApplyTest, SafePathRule)
	{
		const std::pair<const TCHAR*, bool> Cases[] = {
			{TEXT("Sorvanix/x.txt"), true}, {TEXT(""), false}, {TEXT("../outside.txt"), false}, {TEXT("a..b"), false},
			{TEXT("/abs.txt"), false}, {TEXT("C:/x.dll"), false}, {TEXT("."), false}, {TEXT("a/."), false}, {TEXT("a//b"), false},
			{TEXT("a\\b"), false}, {TEXT("a\nb"), false}, {TEXT("a\tb"), false}, {TEXT("a\x7f"), false}, {TEXT("a/b c.txt"), true},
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
