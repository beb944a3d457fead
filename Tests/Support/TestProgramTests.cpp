// Checks what every test program shares: its main (what a suite saves goes to a project of the
// program's own), its port claims, and the launchers of the processes suites start.
#include "SorvanTestDeadline.h"
#include "SorvanTestEnvironment.h"
#include "SorvanTestHostLauncher.h"
#include "SorvanTestLoopbackService.h"
#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST(FTestProgramTest, WhatASuiteSavesStaysOutOfItsWorkingFolder)
{
	const std::filesystem::path WorkingFolder = std::filesystem::current_path();
	const std::filesystem::path Project = TCHAR_TO_UTF8(*FPaths::ProjectDir());
	EXPECT_NE(std::filesystem::weakly_canonical(Project), std::filesystem::weakly_canonical(WorkingFolder));
	EXPECT_EQ(Project.string().rfind(std::filesystem::temp_directory_path().string(), 0), 0u) << Project;

	const bool bHadSaved = std::filesystem::exists(WorkingFolder / "Saved");
	const FString File = FPaths::ProjectSavedDir() + TEXT("Sorvanix/diff_state.json");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{}"), *File));
	EXPECT_TRUE(std::filesystem::exists(Project / "Saved/Sorvanix/diff_state.json"));
	EXPECT_EQ(std::filesystem::exists(WorkingFolder / "Saved"), bHadSaved);
}

TEST(FTestProgramTest, APortOneRunClaimsIsTakenForRunsWithATemporaryFolderOfTheirOwn)
{
	// Stress runs side by side each have a TMPDIR of their own and share the machine's ports.
	const FSorvanScopedTempDir FirstRun("sorvan-run-a");
	const FSorvanScopedTempDir SecondRun("sorvan-run-b");
	FScopedEnvironment Temporary("TMPDIR", FirstRun.Native);
	const int Port = SorvanTestNet::FindFreePort();
	ASSERT_GT(Port, 0);
	Temporary.Set("TMPDIR", SecondRun.Native);
	EXPECT_FALSE(SorvanTestNet::TryClaimPort(Port));
}

TEST(FTestProgramDeathTest, ADeathTestsChildLeavesNoScratchFolderBehind)
{
	// The child runs main again and dies without running destructors: a scratch folder of its own
	// would stay in its temporary folder.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const FSorvanScopedTempDir ChildTemporary("sorvan-child-temp");
	FScopedEnvironment Temporary("TMPDIR", ChildTemporary.Native);
	EXPECT_DEATH(std::abort(), "");
	// The child runs this test from its start too, so its own copy of the folder above is in there.
	for (const auto& Entry : std::filesystem::directory_iterator(ChildTemporary.Native))
	{
		EXPECT_NE(Entry.path().filename().string().rfind("sorvan-test-", 0), 0u) << "a program scratch left behind: " << Entry.path();
	}
}

namespace
{
	/** Whether a process still runs; one that ended but was never reaped (its parent gone) does not. */
	bool IsRunning(pid_t Pid)
	{
		std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
		std::string Text;
		std::getline(Stat, Text);
		const size_t NameEnd = Text.rfind(')');
		return NameEnd != std::string::npos && NameEnd + 2 < Text.size() && Text[NameEnd + 2] != 'Z';
	}

	void WriteLine(int Pipe, const std::string& Line)
	{
		const std::string Text = Line + "\n";
		if (::write(Pipe, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()))
		{
			::_exit(2);
		}
	}

	/** Stands in for a test program: starts a process through each launcher the suites use, names each on Pipe, and waits to be killed. */
	[[noreturn]] void RunStartingEveryKindOfChild(int Pipe)
	{
		FProcHandle Service;
		if (SorvanTestLoopbackService::Start(TEXT("Tests/MockModels/mock_models.py"), Service) == 0)
		{
			::_exit(3);
		}
		WriteLine(Pipe, "service " + std::to_string(Service.GetProcessId()));
		const pid_t Launched = SorvanTestHostLauncher::Launch("/bin/sleep", "600", {}, "/dev/null");
		WriteLine(Pipe, "launched " + std::to_string(Launched));
		SorvanTestDeadline::Run([Pipe]()
			{
				WriteLine(Pipe, "deadline " + std::to_string(::getpid()));
				std::this_thread::sleep_for(std::chrono::minutes(10));
				return std::string();
			},
			std::chrono::seconds(600));
		::_exit(4);
	}

	/** The "kind pid" lines a runner writes, until it has named Count or closed the pipe. */
	std::map<std::string, pid_t> ReadNamedChildren(int Pipe, size_t Count)
	{
		std::map<std::string, pid_t> Children;
		std::string Text;
		char Buffer[256];
		while (Children.size() < Count)
		{
			const ssize_t Read = ::read(Pipe, Buffer, sizeof(Buffer));
			if (Read <= 0)
			{
				break;
			}
			Text.append(Buffer, size_t(Read));
			for (size_t End; (End = Text.find('\n')) != std::string::npos; Text.erase(0, End + 1))
			{
				const std::string Line = Text.substr(0, End);
				const size_t Space = Line.find(' ');
				Children[Line.substr(0, Space)] = static_cast<pid_t>(std::stol(Line.substr(Space + 1)));
			}
		}
		return Children;
	}
}

TEST(FTestProgramTest, AProgramKilledMidWayLeavesNoneOfTheProcessesItStarted)
{
	// A runner killed by hand or by a harness must not leave services holding ports other runs then claim.
	int Pipe[2];
	ASSERT_EQ(::pipe(Pipe), 0);
	const pid_t Runner = ::fork();
	ASSERT_GE(Runner, 0);
	if (Runner == 0)
	{
		::close(Pipe[0]);
		RunStartingEveryKindOfChild(Pipe[1]);
	}
	::close(Pipe[1]);
	const std::map<std::string, pid_t> Children = ReadNamedChildren(Pipe[0], 3);
	::close(Pipe[0]);
	::kill(Runner, SIGKILL);
	::waitpid(Runner, nullptr, 0);
	ASSERT_EQ(Children.size(), 3u) << "the runner did not start all three";

	// Only bounds a hang: a killed parent's children get their signal at once.
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	for (const auto& [Kind, Pid] : Children)
	{
		while (IsRunning(Pid) && std::chrono::steady_clock::now() < Deadline)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		EXPECT_FALSE(IsRunning(Pid)) << "the " << Kind << " child outlived the program that started it";
		if (IsRunning(Pid))
		{
			::kill(Pid, SIGKILL);
		}
	}
}
