// Starts the built editor host as a child process and checks its start-up, shut-down and errors.

#include "SorvanTestHostLauncher.h"
#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	// Returns the whole file as bytes; a file that can't be opened gives an empty string, which
	// lets WaitForText poll a log the host hasn't created yet.
	std::string ReadAll(const fs::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		std::stringstream Buffer;
		Buffer << Stream.rdbuf();
		return Buffer.str();
	}

	using SorvanTestNet::FindFreePort;

	/**
	 * A running host whose standard output and error go to files. It gets a HOME and a port of its
	 * own, so the user's data folder and the editor's port are never touched.
	 */
	struct FHostProcess
	{
		// Stays -1 while there is no child to reap: a failed fork leaves it there and Wait resets
		// it, so the destructor never signals an already reaped process id.
		pid_t Pid = -1;
		fs::path StdErrPath;

		// Everything the child uses (argv, output paths, HOME and port) is built before fork, so
		// after fork the child only redirects its output, adjusts the environment and execs.
		void Start(const std::vector<std::string>& Args, const fs::path& OutputFolder)
		{
			StdErrPath = OutputFolder / "stderr.txt";
			const std::string StdOutPath = (OutputFolder / "stdout.txt").string();
			const std::string StdErr = StdErrPath.string();
			std::vector<std::string> Argv = {SORVAN_EDITOR_EXE};
			Argv.insert(Argv.end(), Args.begin(), Args.end());
			// RawArgv points into the strings of Argv, so Argv must not grow or be destroyed
			// before execv runs.
			std::vector<char*> RawArgv;
			for (std::string& Arg : Argv)
			{
				RawArgv.push_back(Arg.data());
			}
			RawArgv.push_back(nullptr);
			const std::string Home = (OutputFolder / "home").string();
			fs::create_directories(Home);
			// A free port is picked in the parent and handed to the host through SORVANIX_PORT.
			const std::string Port = std::to_string(FindFreePort());

			// Taken before fork because inside the child getpid would return the child's own id.
			const pid_t Parent = ::getpid();
			Pid = ::fork();
			ASSERT_GE(Pid, 0);
			if (Pid == 0)
			{
				SorvanTestHostLauncher::EndWithParent(Parent);
				// O_TRUNC empties both files on each start, so a failure message shows only this
				// host's output.
				const int Out = ::open(StdOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
				const int Err = ::open(StdErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
				::dup2(Out, STDOUT_FILENO);
				::dup2(Err, STDERR_FILENO);
				::setenv("HOME", Home.c_str(), 1);
				::setenv("SORVANIX_PORT", Port.c_str(), 1);
				::unsetenv("SORVANIX_SERVER_TOKEN");
				::execv(RawArgv[0], RawArgv.data());
				::_exit(127);
			}
		}

		/** Exit code, or -1 when the child did not exit normally. */
		int Wait()
		{
			int Status = 0;
			// On a failed wait Pid is kept, so the destructor still kills and reaps the child.
			if (::waitpid(Pid, &Status, 0) != Pid)
			{
				return -1;
			}
			Pid = -1;
			// A death by signal gives -1, so a test expecting 0 after SIGINT shows the host caught
			// the signal and exited by itself.
			return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
		}

		// Kills and reaps a child still running when a test stops early, for example after a
		// failed ASSERT, so no host outlives its test.
		~FHostProcess()
		{
			if (Pid > 0)
			{
				::kill(Pid, SIGKILL);
				::waitpid(Pid, nullptr, 0);
			}
		}
	};

	class FHostTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Folder = SorvanTestTempDir::MakeUnique("sorvan-host");
			ASSERT_FALSE(Folder.empty());
		}

		void TearDown() override
		{
			SorvanTestTempDir::RemoveTree(Folder);
		}

		/** A copy of the sample project's descriptor, configuration and content. */
		fs::path CopySampleProject()
		{
			// Only the descriptor, DefaultEngine.ini and the Content tree are copied into the
			// per-test folder.
			const fs::path Sample = fs::path(SORVAN_SOURCE_DIR) / "Samples" / "DemoProject";
			const fs::path Project = Folder / "DemoProject";
			fs::create_directories(Project / "Config");
			fs::copy_file(Sample / "DemoProject.uproject", Project / "DemoProject.uproject");
			fs::copy_file(Sample / "Config" / "DefaultEngine.ini", Project / "Config" / "DefaultEngine.ini");
			fs::copy(Sample / "Content", Project / "Content", fs::copy_options::recursive);
			return Project;
		}

		/** Waits until the file holds Text; the generous limit only guards against a hung host. */
		static bool WaitForText(const fs::path& Path, const std::string& Text)
		{
			// Polls every 20 ms, re-reading the whole file each time, for at most 60 seconds.
			const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
			while (std::chrono::steady_clock::now() < Limit)
			{
				if (ReadAll(Path).find(Text) != std::string::npos)
				{
					return true;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			}
			return false;
		}

		fs::path Folder;
	};

	TEST_F(FHostTest, RunsUntilInterruptedThenShutsDownCleanly)
	{
		const fs::path Project = CopySampleProject();
		const fs::path LogPath = Project / "Saved" / "Logs" / "DemoProject.log";
		// A log left by an earlier run is kept aside.
		fs::create_directories(LogPath.parent_path());
		// The temporary stream closes at the end of this statement, so the line is on disk before
		// the host starts.
		std::ofstream(LogPath) << "earlier run\n";

		FHostProcess Host;
		Host.Start({Project.string()}, Folder);
		ASSERT_TRUE(WaitForText(LogPath, "SorvanixEditor is running")) << ReadAll(LogPath);

		ASSERT_EQ(::kill(Host.Pid, SIGINT), 0);
		EXPECT_EQ(Host.Wait(), 0);

		const std::string Log = ReadAll(LogPath);
		// rfind at position 0 is a starts-with test: the new log must open with this line rather
		// than follow the earlier content.
		EXPECT_EQ(Log.rfind("Log file open, ", 0), 0u) << Log;
		EXPECT_NE(Log.find("]LogInit: Display: SorvanixEditor is running on project DemoProject"), std::string::npos) << Log;
		EXPECT_NE(Log.find("Engine exit requested (reason: SIGINT)"), std::string::npos) << Log;
		EXPECT_NE(Log.find("]LogExit: Display: Shutting down"), std::string::npos) << Log;
		EXPECT_NE(Log.find("Log file closed, "), std::string::npos) << Log;
		EXPECT_EQ(Log.find("earlier run"), std::string::npos);

		// Exactly one file whose name starts with DemoProject-backup- must exist, and it must hold
		// the earlier log unchanged.
		int32_t Backups = 0;
		for (const auto& Entry : fs::directory_iterator(LogPath.parent_path()))
		{
			if (Entry.path().filename().string().rfind("DemoProject-backup-", 0) == 0)
			{
				++Backups;
				EXPECT_EQ(ReadAll(Entry.path()), "earlier run\n");
			}
		}
		EXPECT_EQ(Backups, 1);
	}

	TEST_F(FHostTest, TerminationSignalAlsoEndsCleanly)
	{
		const fs::path Project = CopySampleProject();
		const fs::path LogPath = Project / "Saved" / "Logs" / "DemoProject.log";
		FHostProcess Host;
		Host.Start({Project.string()}, Folder);
		ASSERT_TRUE(WaitForText(LogPath, "SorvanixEditor is running"));
		ASSERT_EQ(::kill(Host.Pid, SIGTERM), 0);
		EXPECT_EQ(Host.Wait(), 0);
		EXPECT_NE(ReadAll(LogPath).find("Shutting down"), std::string::npos);
	}

	TEST_F(FHostTest, StartUpScansTheContentAndMountsContentPluginsBeforeTheModulesStart)
	{
		const fs::path Project = CopySampleProject();
		// Counts every .uasset under the copied Content, at any depth, to compare with the
		// registry's /Game/ count.
		int32_t GameAssets = 0;
		for (const auto& Entry : fs::recursive_directory_iterator(Project / "Content"))
		{
			GameAssets += Entry.path().extension() == ".uasset" ? 1 : 0;
		}
		ASSERT_GT(GameAssets, 0);
		// Two plugins, one declaring CanContainContent true with a Content folder and one false,
		// so only the first should be mounted.
		const fs::path Pack = Project / "Plugins" / "DemoContentPack";
		fs::create_directories(Pack / "Content");
		std::ofstream(Pack / "DemoContentPack.uplugin") << R"({ "FileVersion": 3, "FriendlyName": "Demo Content Pack", "CanContainContent": true })";
		const fs::path Tools = Project / "Plugins" / "CodeOnly";
		fs::create_directories(Tools);
		std::ofstream(Tools / "CodeOnly.uplugin") << R"({ "FileVersion": 3, "FriendlyName": "Code Only", "CanContainContent": false })";
		const fs::path LogPath = Project / "Saved" / "Logs" / "DemoProject.log";

		FHostProcess Host;
		Host.Start({Project.string()}, Folder);
		ASSERT_TRUE(WaitForText(LogPath, "SorvanixEditor is running")) << ReadAll(LogPath);
		ASSERT_EQ(::kill(Host.Pid, SIGINT), 0);
		EXPECT_EQ(Host.Wait(), 0);

		const std::string Log = ReadAll(LogPath);
		const size_t Scan = Log.find("Asset registry: ");
		ASSERT_NE(Scan, std::string::npos) << Log;
		// The scan line runs up to the next newline; with 12 assets, for example, it must contain
		// "(12 in /Game/, ".
		const std::string ScanLine = Log.substr(Scan, Log.find('\n', Scan) - Scan);
		EXPECT_NE(ScanLine.find("(" + std::to_string(GameAssets) + " in /Game/, "), std::string::npos) << ScanLine;
		EXPECT_LT(Scan, Log.find("Starting modules"));
		const std::string Mount = "Mounting plugin content /DemoContentPack/ at " + (Pack / "Content").string();
		EXPECT_NE(Log.find(Mount), std::string::npos) << Log;
		EXPECT_EQ(Log.find("Mounting plugin content /CodeOnly/"), std::string::npos) << Log;
	}

	TEST_F(FHostTest, RefusesABadProjectFolderWithExitCodeOne)
	{
		struct FCase
		{
			const char* Name;
			std::vector<std::pair<std::string, std::string>> Files;
			const char* Message;
		};
		// Each case names a folder, the files put in it and the start of the expected error
		// message.
		const std::vector<FCase> Cases = {
			{"missing", {}, "Project folder not found: "},
			{"empty", {{"readme.txt", "x"}}, "No .uproject file in the project folder: "},
			{"invalid", {{"Broken.uproject", "{ \"FileVersion\": 3, "}}, "The project file is not a valid JSON object: "},
			{"not-an-object", {{"List.uproject", "[1, 2]"}}, "The project file is not a valid JSON object: "},
			{"two", {{"A.uproject", "{}"}, {"B.uproject", "{}"}}, "More than one .uproject file in the project folder "},
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			const fs::path Project = Folder / Case.Name;
			if (std::string(Case.Name) != "missing")
			{
				fs::create_directories(Project);
				for (const auto& [Name, Content] : Case.Files)
				{
					std::ofstream(Project / Name) << Content;
				}
			}
			FHostProcess Host;
			Host.Start({Project.string()}, Folder);
			EXPECT_EQ(Host.Wait(), 1);
			const std::string Error = ReadAll(Host.StdErrPath);
			// The error must begin stderr and name the project path; exit code 1 and the absent
			// Saved folder show the host stopped before opening a log.
			EXPECT_EQ(Error.rfind(std::string("SorvanixEditor: ") + Case.Message, 0), 0u) << Error;
			EXPECT_NE(Error.find(Project.string()), std::string::npos) << Error;
			EXPECT_FALSE(fs::exists(Project / "Saved")) << "a refused project gets no log";
		}
	}
}
