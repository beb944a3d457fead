#include "PlatformTestFolder.h"
#include "SorvanTestDescriptors.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace
{
	TArray<FString> Args(std::initializer_list<const char*> Items)
	{
		TArray<FString> Result;
		for (const char* Item : Items)
		{
			Result.Add(FString(UTF8_TO_TCHAR(Item)));
		}
		return Result;
	}

	// Polls like the model call does: drain, sleep, test again; then one last drain. A generous
	// deadline only keeps a broken build from hanging the suite.
	FString DrainUntilEnded(FProcHandle& Handle, void* ReadPipe)
	{
		FString Output;
		const double Deadline = FPlatformTime::Seconds() + 20.0;
		while (FPlatformProcess::IsProcRunning(Handle) && FPlatformTime::Seconds() < Deadline)
		{
			Output += FPlatformProcess::ReadPipe(ReadPipe);
			FPlatformProcess::Sleep(0.01f);
		}
		Output += FPlatformProcess::ReadPipe(ReadPipe);
		return Output;
	}

	// A process is gone when /proc no longer lists it or it is a zombie waiting for its parent.
	bool IsGone(pid_t Pid)
	{
		std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
		if (!Stat)
		{
			return true;
		}
		std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
		const size_t Close = Text.rfind(')');
		return Close != std::string::npos && Close + 2 < Text.size() && (Text[Close + 2] == 'Z' || Text[Close + 2] == 'X');
	}

	bool WaitUntilGone(pid_t Pid)
	{
		const double Deadline = FPlatformTime::Seconds() + 10.0;
		while (!IsGone(Pid))
		{
			if (FPlatformTime::Seconds() > Deadline)
			{
				return false;
			}
			FPlatformProcess::Sleep(0.01f);
		}
		return true;
	}

	struct FPipe
	{
		FPipe(bool bWriteLocal = false)
		{
			EXPECT_TRUE(FPlatformProcess::CreatePipe(Read, Write, bWriteLocal));
		}
		~FPipe()
		{
			FPlatformProcess::ClosePipe(Read, Write);
		}
		void* Read = nullptr;
		void* Write = nullptr;
	};
}

TEST(FPlatformProcessTest, ChildOutputArrivesThroughThePipe)
{
	FPipe Pipe;
	uint32 Pid = 0;
	// "printf" has no '/', so it is found on PATH; its arguments reach it untouched by any shell.
	FProcHandle Handle = FPlatformProcess::CreateProcArgv(TEXT("printf"), Args({"%s|%s|%s", "héllo wörld", "$HOME", "'q'"}),
		false, true, true, &Pid, 0, nullptr, Pipe.Write);
	ASSERT_TRUE(Handle.IsValid());
	EXPECT_NE(Pid, 0u);
	EXPECT_EQ(ToUtf8(DrainUntilEnded(Handle, Pipe.Read)), "héllo wörld|$HOME|'q'");
	int32 Code = -1;
	ASSERT_TRUE(FPlatformProcess::GetProcReturnCode(Handle, &Code));
	EXPECT_EQ(Code, 0);
	FPlatformProcess::CloseProc(Handle);
	EXPECT_FALSE(Handle.IsValid());
}

TEST(FPlatformProcessTest, ParameterTextIsSplitByQuotesNotByAShell)
{
	FPipe Pipe;
	FProcHandle Handle = FPlatformProcess::CreateProc(TEXT("printf"), TEXT("\"[%s][%s][%s][%s]\" \"a  b\" c\\\"d \"\" $(id)"),
		false, true, true, nullptr, 0, nullptr, Pipe.Write);
	ASSERT_TRUE(Handle.IsValid());
	EXPECT_EQ(ToUtf8(DrainUntilEnded(Handle, Pipe.Read)), "[a  b][c\"d][][$(id)]");
	FPlatformProcess::CloseProc(Handle);
}

TEST(FPlatformProcessTest, ReportsReturnCodesAndMissingPrograms)
{
	const std::pair<const char*, int32> Cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -9 $$", 128 + 9}};
	for (const auto& [Script, Expected] : Cases)
	{
		SCOPED_TRACE(Script);
		FProcHandle Handle = FPlatformProcess::CreateProcArgv(TEXT("sh"), Args({"-c", Script}), false, true, true, nullptr, 0, nullptr, nullptr);
		ASSERT_TRUE(Handle.IsValid());
		FPlatformProcess::WaitForProc(Handle);
		EXPECT_FALSE(FPlatformProcess::IsProcRunning(Handle));
		int32 Code = -1;
		ASSERT_TRUE(FPlatformProcess::GetProcReturnCode(Handle, &Code));
		EXPECT_EQ(Code, Expected);
		FPlatformProcess::CloseProc(Handle);
	}

	uint32 Pid = 7;
	EXPECT_FALSE(FPlatformProcess::CreateProcArgv(TEXT("no-such-program-xyz"), TArray<FString>(), false, true, true, &Pid, 0, nullptr, nullptr).IsValid());
	EXPECT_EQ(Pid, 0u);
	EXPECT_FALSE(FPlatformProcess::CreateProc(TEXT("/nonexistent/bin/tool"), TEXT(""), false, true, true, nullptr, 0, nullptr, nullptr).IsValid());
	// A Windows program name falls back to the program of the same name here.
	FProcHandle Handle = FPlatformProcess::CreateProc(TEXT("true.exe"), TEXT(""), false, true, true, nullptr, 0, nullptr, nullptr);
	ASSERT_TRUE(Handle.IsValid());
	FPlatformProcess::WaitForProc(Handle);
	FPlatformProcess::CloseProc(Handle);

	const FString Sh = FPlatformProcess::FindExecutable(TEXT("sh"));
	EXPECT_TRUE(Sh.StartsWith(TEXT("/")));
	EXPECT_TRUE(Sh.EndsWith(TEXT("/sh"), ESearchCase::CaseSensitive));
}

TEST(FPlatformProcessTest, Utf8CharacterSplitBetweenReadsIsKeptWhole)
{
	FPipe Pipe;
	const uint8 Euro[] = {0xE2, 0x82, 0xAC};
	const uint8 Face[] = {0xF0, 0x9F, 0x98, 0x80};
	ASSERT_TRUE(FPlatformProcess::WritePipe(Pipe.Write, Euro, 1));
	EXPECT_EQ(ToUtf8(FPlatformProcess::ReadPipe(Pipe.Read)), "");
	ASSERT_TRUE(FPlatformProcess::WritePipe(Pipe.Write, Euro + 1, 2));
	ASSERT_TRUE(FPlatformProcess::WritePipe(Pipe.Write, Face, 3));
	EXPECT_EQ(ToUtf8(FPlatformProcess::ReadPipe(Pipe.Read)), "€");
	ASSERT_TRUE(FPlatformProcess::WritePipe(Pipe.Write, Face + 3, 1));
	const uint8 Tail[] = {'a'};
	ASSERT_TRUE(FPlatformProcess::WritePipe(Pipe.Write, Tail, 1));
	EXPECT_EQ(ToUtf8(FPlatformProcess::ReadPipe(Pipe.Read)), "😀a");
	// Nothing waiting: an empty read that does not block.
	EXPECT_EQ(ToUtf8(FPlatformProcess::ReadPipe(Pipe.Read)), "");
	TArray<uint8> Raw;
	EXPECT_FALSE(FPlatformProcess::ReadPipeToArray(Pipe.Read, Raw));
}

TEST(FPlatformProcessTest, StandardInputIsEmptyUnlessAPipeIsGiven)
{
	// Without an input pipe, cat sees the end of its input at once, even while this process's own
	// standard input is a pipe that stays open.
	int OwnInput[2];
	ASSERT_EQ(pipe(OwnInput), 0);
	const int SavedStdIn = dup(STDIN_FILENO);
	dup2(OwnInput[0], STDIN_FILENO);
	FPipe Out;
	FProcHandle Cat = FPlatformProcess::CreateProcArgv(TEXT("cat"), TArray<FString>(), false, true, true, nullptr, 0, nullptr, Out.Write);
	dup2(SavedStdIn, STDIN_FILENO);
	close(SavedStdIn);
	close(OwnInput[0]);
	ASSERT_TRUE(Cat.IsValid());
	EXPECT_EQ(ToUtf8(DrainUntilEnded(Cat, Out.Read)), "");
	EXPECT_FALSE(FPlatformProcess::IsProcRunning(Cat));
	if (FPlatformProcess::IsProcRunning(Cat))
	{
		FPlatformProcess::TerminateProc(Cat, true);
	}
	FPlatformProcess::CloseProc(Cat);
	close(OwnInput[1]);

	// With one, it reads what this process writes.
	FPipe In(true);
	FPipe Echo;
	FProcHandle Copy = FPlatformProcess::CreateProcArgv(TEXT("cat"), TArray<FString>(), false, true, true, nullptr, 0, nullptr, Echo.Write, In.Read);
	ASSERT_TRUE(Copy.IsValid());
	FString Written;
	ASSERT_TRUE(FPlatformProcess::WritePipe(In.Write, UTF8_TO_TCHAR("привет"), &Written));
	EXPECT_EQ(ToUtf8(Written), "привет");
	FPlatformProcess::ClosePipe(nullptr, In.Write);
	In.Write = nullptr;
	EXPECT_EQ(ToUtf8(DrainUntilEnded(Copy, Echo.Read)), "привет\n");
	FPlatformProcess::CloseProc(Copy);
}

TEST(FPlatformProcessTest, KillTreeEndsTheChildAndEveryDescendant)
{
	// The grandchild either stays in the child's process group or leaves it with setsid.
	for (const char* Script : {"sleep 60 & echo $!; wait", "setsid sleep 60 & echo $!; wait"})
	{
		SCOPED_TRACE(Script);
		FPipe Pipe;
		uint32 ChildPid = 0;
		FProcHandle Handle = FPlatformProcess::CreateProcArgv(TEXT("/bin/sh"), Args({"-c", Script}), false, true, true, &ChildPid, 0, nullptr, Pipe.Write);
		ASSERT_TRUE(Handle.IsValid());

		FString Output;
		const double Deadline = FPlatformTime::Seconds() + 10.0;
		while (!Output.Contains(TEXT("\n")) && FPlatformTime::Seconds() < Deadline)
		{
			Output += FPlatformProcess::ReadPipe(Pipe.Read);
			FPlatformProcess::Sleep(0.01f);
		}
		const pid_t GrandchildPid = static_cast<pid_t>(std::atoi(ToUtf8(Output).c_str()));
		ASSERT_GT(GrandchildPid, 0);
		ASSERT_FALSE(IsGone(GrandchildPid));

		// The abort path holds its own copy of the handle.
		FProcHandle AbortCopy = Handle;
		FPlatformProcess::TerminateProc(AbortCopy, true);
		FPlatformProcess::WaitForProc(Handle);
		int32 Code = 0;
		ASSERT_TRUE(FPlatformProcess::GetProcReturnCode(Handle, &Code));
		EXPECT_EQ(Code, 128 + SIGKILL);
		EXPECT_TRUE(WaitUntilGone(GrandchildPid));
		FPlatformProcess::CloseProc(Handle);
		EXPECT_TRUE(IsGone(static_cast<pid_t>(ChildPid)));
		// A handle whose child is already collected is left alone.
		FPlatformProcess::TerminateProc(AbortCopy, true);
	}
}

TEST(FPlatformProcessTest, WaitForProcOrPipesWakesOnOutputEndOrTermination)
{
	const int32 DescriptorsBefore = SorvanTestDescriptors::NumOpen();

	// A silent child: the wait runs out, and ending the child from another thread wakes a wait
	// without limit.
	FProcHandle Silent = FPlatformProcess::CreateProcArgv(TEXT("sleep"), Args({"30"}), false, true, true, nullptr, 0, nullptr, nullptr);
	ASSERT_TRUE(Silent.IsValid());
	EXPECT_FALSE(FPlatformProcess::WaitForProcOrPipes(Silent, {}, 0.05f));
	FProcHandle AbortCopy = Silent;
	std::thread Aborter([&AbortCopy]() { FPlatformProcess::Sleep(0.05f); FPlatformProcess::TerminateProc(AbortCopy, true); });
	EXPECT_TRUE(FPlatformProcess::WaitForProcOrPipes(Silent, {}, -1.0f));
	Aborter.join();
	EXPECT_FALSE(FPlatformProcess::IsProcRunning(Silent));
	FPlatformProcess::CloseProc(Silent);
	AbortCopy.Reset();

	// Output wakes it; a pipe closed by the child and drained does not, while the child lives on.
	FPipe Pipe;
	FProcHandle Writer = FPlatformProcess::CreateProcArgv(TEXT("/bin/sh"), Args({"-c", "printf hi; exec 1>&-; sleep 30"}), false, true,
		true, nullptr, 0, nullptr, Pipe.Write);
	ASSERT_TRUE(Writer.IsValid());
	FString Output;
	for (int32 Wakes = 0; Wakes < 100 && Output.IsEmpty(); ++Wakes)
	{
		EXPECT_TRUE(FPlatformProcess::WaitForProcOrPipes(Writer, {Pipe.Read}, 10.0f));
		Output += FPlatformProcess::ReadPipe(Pipe.Read);
	}
	EXPECT_EQ(ToUtf8(Output), "hi");
	EXPECT_FALSE(FPlatformProcess::WaitForProcOrPipes(Writer, {Pipe.Read}, 0.1f)) << "a closed, empty pipe made the wait return";
	FPlatformProcess::TerminateProc(Writer, true);
	FPlatformProcess::WaitForProc(Writer);
	FPlatformProcess::CloseProc(Writer);

	// A child that ends on its own ends the wait.
	FProcHandle Quick = FPlatformProcess::CreateProcArgv(TEXT("true"), TArray<FString>(), false, true, true, nullptr, 0, nullptr, nullptr);
	ASSERT_TRUE(Quick.IsValid());
	EXPECT_TRUE(FPlatformProcess::WaitForProcOrPipes(Quick, {}, -1.0f));
	EXPECT_FALSE(FPlatformProcess::IsProcRunning(Quick));
	FPlatformProcess::CloseProc(Quick);

	// The process descriptors went with their handles (the one pipe is still open until the end).
	EXPECT_EQ(SorvanTestDescriptors::NumOpen(), DescriptorsBefore + 2);
}

TEST(FPlatformProcessTest, CloseProcLeavesNoZombie)
{
	uint32 Pid = 0;
	FProcHandle Ended = FPlatformProcess::CreateProcArgv(TEXT("true"), TArray<FString>(), false, true, true, &Pid, 0, nullptr, nullptr);
	ASSERT_TRUE(Ended.IsValid());
	// Not yet collected: the ended child lingers as a zombie until the handle is closed.
	ASSERT_TRUE(WaitUntilGone(static_cast<pid_t>(Pid)));
	FPlatformProcess::CloseProc(Ended);
	std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
	EXPECT_FALSE(Stat.good());

	// A child still running when closed is collected when it ends.
	FProcHandle Running = FPlatformProcess::CreateProcArgv(TEXT("sleep"), Args({"0.2"}), false, true, true, &Pid, 0, nullptr, nullptr);
	ASSERT_TRUE(Running.IsValid());
	FPlatformProcess::CloseProc(Running);
	const double Deadline = FPlatformTime::Seconds() + 10.0;
	while (std::ifstream("/proc/" + std::to_string(Pid) + "/stat").good() && FPlatformTime::Seconds() < Deadline)
	{
		FPlatformProcess::Sleep(0.02f);
	}
	EXPECT_FALSE(std::ifstream("/proc/" + std::to_string(Pid) + "/stat").good());
}

using FPlatformProcessDiskTest = FPlatformTestFolder;

TEST_F(FPlatformProcessDiskTest, ExecProcessCollectsBothStreamsInTheWorkingFolder)
{
	std::filesystem::create_directories(NativePath("рабочая"));
	int32 Code = -1;
	FString StdOut, StdErr;
	// Enough output on both streams to fill the pipes if they were read one after the other.
	ASSERT_TRUE(FPlatformProcess::ExecProcess(TEXT("/bin/sh"),
		TEXT("-c \"pwd; head -c 300000 /dev/zero | tr '\\0' e >&2; printf done; exit 4\""), &Code, &StdOut, &StdErr,
		*Path("рабочая")));
	EXPECT_EQ(Code, 4);
	EXPECT_EQ(ToUtf8(StdOut), NativePath("рабочая") + "\ndone");
	EXPECT_EQ(StdErr.Len(), 300000);
	EXPECT_FALSE(FPlatformProcess::ExecProcess(TEXT("no-such-program-xyz"), TEXT(""), &Code, &StdOut, &StdErr));
}

TEST_F(FPlatformProcessDiskTest, EnvironmentAndUserFolders)
{
	FPlatformMisc::SetEnvironmentVar(TEXT("SORVAN_PLATFORM_TEST"), UTF8_TO_TCHAR(" значение "));
	EXPECT_EQ(ToUtf8(FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_PLATFORM_TEST"))), " значение ");
	int32 Code = -1;
	FString StdOut;
	ASSERT_TRUE(FPlatformProcess::ExecProcess(TEXT("printenv"), TEXT("SORVAN_PLATFORM_TEST"), &Code, &StdOut, nullptr));
	EXPECT_EQ(ToUtf8(StdOut), " значение \n");
	FPlatformMisc::SetEnvironmentVar(TEXT("SORVAN_PLATFORM_TEST"), TEXT(""));
	EXPECT_TRUE(FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_PLATFORM_TEST")).IsEmpty());

	const FString SavedHome = FPlatformMisc::GetEnvironmentVariable(TEXT("HOME"));
	FPlatformMisc::SetEnvironmentVar(TEXT("HOME"), *Root);
	EXPECT_EQ(ToUtf8(FPlatformProcess::UserHomeDir()), RootNative);
	EXPECT_EQ(ToUtf8(FPlatformProcess::UserDir()), RootNative + "/Documents/");
	FPlatformMisc::SetEnvironmentVar(TEXT("HOME"), TEXT(""));
	EXPECT_FALSE(FString(FPlatformProcess::UserHomeDir()).IsEmpty());
	FPlatformMisc::SetEnvironmentVar(TEXT("HOME"), *SavedHome);
}

TEST(FPlatformMiscTest, MachineFactsAndClock)
{
	EXPECT_FALSE(FString(FPlatformMisc::ComputerName()).IsEmpty());
	EXPECT_EQ(ToUtf8(FPlatformProcess::ComputerName()), ToUtf8(FPlatformMisc::ComputerName()));
	const FString LoginId = FPlatformMisc::GetLoginId();
	EXPECT_GE(LoginId.Len(), 16);
	EXPECT_EQ(ToUtf8(LoginId), ToUtf8(LoginId.ToLower()));
	// The login id names the user, not only the machine.
	EXPECT_TRUE(LoginId.EndsWith(*(FString(TEXT("-")) + FString::FromInt(static_cast<int32>(getuid()))), ESearchCase::CaseSensitive));
	FPlatformMisc::SetLoginIdForTesting(TEXT("another-login"));
	EXPECT_EQ(ToUtf8(FPlatformMisc::GetLoginId()), "another-login");
	FPlatformMisc::SetLoginIdForTesting(FString());
	EXPECT_EQ(ToUtf8(FPlatformMisc::GetLoginId()), ToUtf8(LoginId));
	EXPECT_GE(FPlatformMisc::NumberOfCores(), 1);
	EXPECT_EQ(ToUtf8(FPlatformMisc::GetDefaultPathSeparator()), "/");

	EXPECT_EQ(ToUtf8(FPlatformProcess::ExecutableName()), "CorePlatformTests");
	EXPECT_TRUE(FString(FPlatformProcess::BaseDir()).EndsWith(TEXT("/")));
	EXPECT_EQ(FPlatformProcess::GetCurrentProcessId(), static_cast<uint32>(getpid()));

	const double Start = FPlatformTime::Seconds();
	const uint64 StartCycles = FPlatformTime::Cycles64();
	FPlatformProcess::Sleep(0.02f);
	EXPECT_GE(FPlatformTime::Seconds() - Start, 0.02);
	EXPECT_GE(FPlatformTime::ToMilliseconds64(FPlatformTime::Cycles64() - StartCycles), 20.0);
}
