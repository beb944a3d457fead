/*
 * Starts child programs with posix_spawn, tracks each one through a shared FProcState, and moves
 * bytes to and from children through anonymous pipes. A launch splits the parameter text into
 * arguments, looks the program up on PATH, and spawns it in a process group of its own, with its
 * standard streams wired to pipe ends or /dev/null. The state's mutex serialises reaping, so
 * status queries, waits and termination from several threads see one exit status, and a pid is
 * never signalled after it was collected. Pipe ends are heap objects passed around as void*, made
 * by CreatePipe and freed by ClosePipe. ExecProcess chains these steps: spawn, drain both outputs,
 * wait, read the code, close.
 */
#include "HAL/PlatformProcess.h"

#include "HAL/PlatformMisc.h"
#include "Platform/PlatformInternal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// The current environment, handed to posix_spawn under the environment mutex so the child gets the
// variables as they stand at that moment.
extern char** environ;

using namespace UE::Core::Private;

namespace UE::Core::Private
{
	// Bookkeeping for one spawned child, reached through a shared pointer so every handle holding
	// it sees the same reaped flag and exit code.
	struct FProcState
	{
		pid_t Pid = 0;
		// Guards the fields below; held while signalling so the pid cannot be reaped (and reused) meanwhile.
		std::mutex Mutex;
		// Set once the exit status was collected, or once the pid can no longer be waited on here;
		// from then on Pid is never signalled, since it may already name another process.
		bool bReaped = false;
		// Stays -1 until a status is decoded, and also when the child was collected somewhere else
		// or left to CloseProc's background waiter.
		int32 ReturnCode = -1;
		// A process descriptor, opened by the first wait that needs one; readable once the child has ended.
		int PidFd = -1;

		~FProcState()
		{
			if (PidFd >= 0)
			{
				close(PidFd);
			}
		}
	};
}

namespace
{
	// One end of an anonymous pipe, with the bytes of a UTF-8 character not yet complete.
	struct FPipeEnd
	{
		int Fd = -1;
		std::string PendingUtf8;
	};

	FPipeEnd* AsPipe(void* Pipe)
	{
		return static_cast<FPipeEnd*>(Pipe);
	}

	// Follows the shell convention: a normal exit gives its own code (0 to 255), a death by signal
	// gives 128 plus the signal number (SIGKILL, 9, gives 137), and anything else gives -1.
	int32 DecodeWaitStatus(int Status)
	{
		if (WIFEXITED(Status))
		{
			return WEXITSTATUS(Status);
		}
		if (WIFSIGNALED(Status))
		{
			return 128 + WTERMSIG(Status);
		}
		return -1;
	}

	// Collects the exit status without blocking. Caller holds the state's lock.
	void TryReapLocked(FProcState& State)
	{
		if (State.bReaped)
		{
			return;
		}
		int Status = 0;
		pid_t Result;
		do
		{
			// WNOHANG returns 0 while the child still runs, which leaves the state untouched;
			// EINTR is retried.
			Result = waitpid(State.Pid, &Status, WNOHANG);
		}
		while (Result < 0 && errno == EINTR);
		if (Result == State.Pid)
		{
			State.bReaped = true;
			State.ReturnCode = DecodeWaitStatus(Status);
		}
		else if (Result < 0)
		{
			// Not our child any more (reaped elsewhere): nothing left to wait for.
			State.bReaped = true;
		}
	}

	// The pids of every live descendant of Root, found through the parent links in /proc.
	std::vector<pid_t> FindDescendants(pid_t Root)
	{
		// Maps each parent pid to its children, for every process whose stat file could be read
		// during this one pass over /proc.
		std::unordered_multimap<pid_t, pid_t> Children;
		if (DIR* Proc = opendir("/proc"))
		{
			while (dirent* Entry = readdir(Proc))
			{
				char* End = nullptr;
				// Entries that are not wholly digits, such as "self", are skipped.
				const long Pid = std::strtol(Entry->d_name, &End, 10);
				if (End == Entry->d_name || *End != 0 || Pid <= 0)
				{
					continue;
				}
				char Path[64];
				std::snprintf(Path, sizeof(Path), "/proc/%ld/stat", Pid);
				const int Fd = open(Path, O_RDONLY | O_CLOEXEC);
				if (Fd < 0)
				{
					continue;
				}
				char Buffer[512];
				// Only the first 511 bytes are read; the fields up to the parent pid come early in
				// the line.
				const ssize_t Read = read(Fd, Buffer, sizeof(Buffer) - 1);
				close(Fd);
				if (Read <= 0)
				{
					continue;
				}
				Buffer[Read] = 0;
				// "pid (comm) state ppid ...": comm may hold blanks and parentheses, so start after the last ')'.
				const char* Close = std::strrchr(Buffer, ')');
				if (Close == nullptr)
				{
					continue;
				}
				char StateChar = 0;
				long ParentPid = 0;
				// For "1234 (a (b)) S 1000 ..." the last ')' lies just before " S 1000", so the
				// scan yields state 'S' and parent 1000.
				if (std::sscanf(Close + 1, " %c %ld", &StateChar, &ParentPid) == 2)
				{
					Children.emplace(static_cast<pid_t>(ParentPid), static_cast<pid_t>(Pid));
				}
			}
			closedir(Proc);
		}

		std::vector<pid_t> Result;
		// Depth-first walk outward from Root over the map; Root itself is never added to the
		// result.
		std::vector<pid_t> Pending{Root};
		while (!Pending.empty())
		{
			const pid_t Parent = Pending.back();
			Pending.pop_back();
			const auto Range = Children.equal_range(Parent);
			for (auto It = Range.first; It != Range.second; ++It)
			{
				Result.push_back(It->second);
				Pending.push_back(It->second);
			}
		}
		return Result;
	}

	// Splits a parameter text into arguments: blanks separate, double quotes group and are dropped,
	// \" is a literal quote.
	TArray<FString> SplitParameters(const FString& Parms)
	{
		// Example: -a "b c" d\"e gives three arguments: -a, b c and d"e. A lone "" gives one empty
		// argument, and a backslash that is not followed by a quote is kept as is.
		TArray<FString> Args;
		const int32 Length = Parms.Len();
		int32 Index = 0;
		while (Index < Length)
		{
			while (Index < Length && (Parms[Index] == TEXT(' ') || Parms[Index] == TEXT('\t') || Parms[Index] == TEXT('\r') || Parms[Index] == TEXT('\n')))
			{
				++Index;
			}
			if (Index >= Length)
			{
				break;
			}
			FString Arg;
			bool bInQuotes = false;
			while (Index < Length)
			{
				const TCHAR Char = Parms[Index];
				if (Char == TEXT('\\') && Index + 1 < Length && Parms[Index + 1] == TEXT('"'))
				{
					Arg.AppendChar(TEXT('"'));
					Index += 2;
					continue;
				}
				if (Char == TEXT('"'))
				{
					bInQuotes = !bInQuotes;
					++Index;
					continue;
				}
				if (!bInQuotes && (Char == TEXT(' ') || Char == TEXT('\t') || Char == TEXT('\r') || Char == TEXT('\n')))
				{
					break;
				}
				Arg.AppendChar(Char);
				++Index;
			}
			Args.Add(Arg);
		}
		return Args;
	}

	bool IsExecutableFile(const std::string& Path)
	{
		struct stat Info;
		// access() checks execute permission for the real user and group of this process.
		return stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) && access(Path.c_str(), X_OK) == 0;
	}

	// A name that holds a '/' is checked as written, relative to the working folder. Otherwise the
	// PATH entries are tried in order and the first executable match wins. An empty entry means
	// the current folder, so "/a::/b" tries /a, ., /b, and a trailing ':' adds a final "." because
	// the loop runs while Start <= size.
	std::string ResolveExecutable(const std::string& Name)
	{
		if (Name.empty())
		{
			return std::string();
		}
		if (Name.find('/') != std::string::npos)
		{
			return IsExecutableFile(Name) ? Name : std::string();
		}
		std::string SearchPath;
		{
			// getenv is read under the same mutex that guards changes to the environment.
			std::lock_guard<std::mutex> Lock(GetEnvironmentMutex());
			const char* Value = std::getenv("PATH");
			// Fallback search list used when PATH is unset.
			SearchPath = Value != nullptr ? Value : "/usr/local/bin:/usr/bin:/bin";
		}
		size_t Start = 0;
		while (Start <= SearchPath.size())
		{
			size_t End = SearchPath.find(':', Start);
			if (End == std::string::npos)
			{
				End = SearchPath.size();
			}
			std::string Folder = SearchPath.substr(Start, End - Start);
			if (Folder.empty())
			{
				Folder = ".";
			}
			const std::string Candidate = Folder + "/" + Name;
			if (IsExecutableFile(Candidate))
			{
				return Candidate;
			}
			Start = End + 1;
		}
		return std::string();
	}

	// Starts the program from an argument vector. Fds of -1 mean: standard input from /dev/null,
	// standard output and error inherited.
	FProcHandle Spawn(const FString& Executable, const TArray<FString>& Args, const TCHAR* WorkingDirectory,
		int StdInFd, int StdOutFd, int StdErrFd, uint32* OutProcessId)
	{
		if (OutProcessId != nullptr)
		{
			*OutProcessId = 0;
		}
		// Surrounding blanks and quotes are dropped, so a quoted program path still resolves.
		FString Program = Executable.TrimStartAndEnd().TrimQuotes();
		std::string Resolved = ResolveExecutable(ToUtf8(Program));
		if (Resolved.empty() && !Program.Contains(TEXT("/")) && Program.EndsWith(TEXT(".exe")))
		{
			// Windows program names used by shared code ("curl.exe") name the same program here.
			Program = Program.LeftChop(4);
			Resolved = ResolveExecutable(ToUtf8(Program));
		}
		if (Resolved.empty())
		{
			return FProcHandle();
		}

		std::vector<std::string> ArgStorage;
		ArgStorage.reserve(static_cast<size_t>(Args.Num()) + 1);
		// argv[0] is the program name as given, not the resolved path.
		ArgStorage.push_back(ToUtf8(Program));
		for (const FString& Arg : Args)
		{
			ArgStorage.push_back(ToUtf8(Arg));
		}
		// Argv points into the strings of ArgStorage, which must stay unchanged until posix_spawn
		// returns.
		std::vector<char*> Argv;
		for (std::string& Arg : ArgStorage)
		{
			Argv.push_back(Arg.data());
		}
		Argv.push_back(nullptr);

		posix_spawn_file_actions_t Actions;
		posix_spawn_file_actions_init(&Actions);
		if (StdInFd >= 0)
		{
			// The pipe ends are close-on-exec, so only these duplicates on 0, 1 and 2 survive into
			// the child's program.
			posix_spawn_file_actions_adddup2(&Actions, StdInFd, STDIN_FILENO);
		}
		else
		{
			// Without a pipe, standard input is /dev/null, so the child never reads this process's
			// terminal.
			posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		}
		if (StdOutFd >= 0)
		{
			posix_spawn_file_actions_adddup2(&Actions, StdOutFd, STDOUT_FILENO);
		}
		if (StdErrFd >= 0)
		{
			posix_spawn_file_actions_adddup2(&Actions, StdErrFd, STDERR_FILENO);
		}
		std::string Folder;
		if (WorkingDirectory != nullptr && *WorkingDirectory != 0)
		{
			Folder = ToNativePath(WorkingDirectory);
			posix_spawn_file_actions_addchdir_np(&Actions, Folder.c_str());
		}

		posix_spawnattr_t Attributes;
		posix_spawnattr_init(&Attributes);
		// A group of its own, so the whole tree can be signalled at once; default signal handling and
		// an empty signal mask, whatever this process uses.
		posix_spawnattr_setpgroup(&Attributes, 0);
		sigset_t NoSignals;
		sigemptyset(&NoSignals);
		posix_spawnattr_setsigmask(&Attributes, &NoSignals);
		sigset_t DefaultSignals;
		sigemptyset(&DefaultSignals);
		// These signals start out with default handling in the child, whatever handlers or ignores
		// this process has set.
		for (int Signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2})
		{
			sigaddset(&DefaultSignals, Signal);
		}
		posix_spawnattr_setsigdefault(&Attributes, &DefaultSignals);
		posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

		pid_t Pid = 0;
		int Error;
		{
			// Held so that no other thread changes environ while posix_spawn copies it.
			std::lock_guard<std::mutex> Lock(GetEnvironmentMutex());
			Error = posix_spawn(&Pid, Resolved.c_str(), &Actions, &Attributes, Argv.data(), environ);
		}
		posix_spawnattr_destroy(&Attributes);
		posix_spawn_file_actions_destroy(&Actions);
		// Any spawn failure yields an empty handle and leaves OutProcessId at 0.
		if (Error != 0)
		{
			return FProcHandle();
		}

		FProcHandle Handle;
		// A fresh state for each child; its process descriptor is opened only when a wait needs
		// one.
		Handle.State = std::make_shared<FProcState>();
		Handle.State->Pid = Pid;
		if (OutProcessId != nullptr)
		{
			*OutProcessId = static_cast<uint32>(Pid);
		}
		return Handle;
	}

	int PipeFd(void* Pipe)
	{
		// A null pipe gives -1, which Spawn reads as "no redirection".
		return Pipe != nullptr ? AsPipe(Pipe)->Fd : -1;
	}

	// Keeps back the last bytes when they begin a UTF-8 character that is not complete yet.
	size_t CompleteUtf8Length(const std::string& Bytes)
	{
		const size_t Size = Bytes.size();
		for (size_t Back = 1; Back <= 3 && Back <= Size; ++Back)
		{
			const unsigned char Byte = static_cast<unsigned char>(Bytes[Size - Back]);
			if ((Byte & 0xC0) == 0x80)
			{
				continue;
			}
			size_t Needed = 1;
			if (Byte >= 0xF0 && Byte <= 0xF7)
			{
				Needed = 4;
			}
			else if (Byte >= 0xE0)
			{
				// Lead bytes 0xF8 to 0xFF count as complete single bytes and are passed on as they
				// are.
				Needed = Byte <= 0xEF ? 3 : 1;
			}
			else if (Byte >= 0xC0)
			{
				Needed = 2;
			}
			return Back < Needed ? Size - Back : Size;
		}
		return Size;
	}

	// Per-thread text behind the pointers returned by UserHomeDir, UserDir and UserSettingsDir.
	// Each call overwrites it, so a returned pointer holds only until the next of these calls on
	// the same thread.
	thread_local FString GUserFolderText;
}

uint32 FProcHandle::GetProcessId() const
{
	// An empty handle reports 0.
	return State ? static_cast<uint32>(State->Pid) : 0;
}

bool FPlatformProcess::CreatePipe(void*& ReadPipe, void*& WritePipe, bool bWritePipeLocal)
{
	ReadPipe = nullptr;
	WritePipe = nullptr;
	int Fds[2];
	// Both ends are close-on-exec, so a child gets an end only through Spawn's dup2.
	if (pipe2(Fds, O_CLOEXEC) != 0)
	{
		return false;
	}
	// Only the end this process uses is non-blocking: the flag belongs to the open file, which the
	// child would share through its standard input or output.
	const int LocalFd = bWritePipeLocal ? Fds[1] : Fds[0];
	fcntl(LocalFd, F_SETFL, fcntl(LocalFd, F_GETFL) | O_NONBLOCK);
	// The caller owns both objects and must release them with ClosePipe.
	ReadPipe = new FPipeEnd{Fds[0], std::string()};
	WritePipe = new FPipeEnd{Fds[1], std::string()};
	return true;
}

void FPlatformProcess::ClosePipe(void* ReadPipe, void* WritePipe)
{
	// Either pointer may be null. Each one must come from CreatePipe and be closed once only.
	for (void* Pipe : {ReadPipe, WritePipe})
	{
		if (Pipe != nullptr)
		{
			close(AsPipe(Pipe)->Fd);
			delete AsPipe(Pipe);
		}
	}
}

bool FPlatformProcess::ReadPipeToArray(void* ReadPipe, TArray<uint8>& Output)
{
	Output.Reset();
	const int Fd = PipeFd(ReadPipe);
	if (Fd < 0)
	{
		return false;
	}
	uint8 Buffer[65536];
	for (;;)
	{
		pollfd Poll{Fd, POLLIN, 0};
		// A zero-timeout poll before every read keeps this from blocking, even on an end that is
		// blocking. It stops when nothing is waiting, at end of file, or on an error.
		if (poll(&Poll, 1, 0) <= 0 || (Poll.revents & (POLLIN | POLLHUP)) == 0)
		{
			break;
		}
		const ssize_t Read = read(Fd, Buffer, sizeof(Buffer));
		if (Read > 0)
		{
			const int32 Start = Output.Num();
			Output.AddUninitialized(static_cast<int32>(Read));
			std::memcpy(Output.GetData() + Start, Buffer, static_cast<size_t>(Read));
			continue;
		}
		if (Read < 0 && errno == EINTR)
		{
			continue;
		}
		break;
	}
	// True only when bytes were read in this call.
	return Output.Num() > 0;
}

FString FPlatformProcess::ReadPipe(void* ReadPipe)
{
	if (ReadPipe == nullptr)
	{
		return FString();
	}
	TArray<uint8> Bytes;
	ReadPipeToArray(ReadPipe, Bytes);
	FPipeEnd& Pipe = *AsPipe(ReadPipe);
	// Bytes held back by the previous call come first, so a character split between reads is
	// decoded whole.
	Pipe.PendingUtf8.append(reinterpret_cast<const char*>(Bytes.GetData()), static_cast<size_t>(Bytes.Num()));
	const size_t Complete = CompleteUtf8Length(Pipe.PendingUtf8);
	const FString Text = FromUtf8(Pipe.PendingUtf8.data(), static_cast<int64>(Complete));
	Pipe.PendingUtf8.erase(0, Complete);
	return Text;
}

bool FPlatformProcess::WritePipe(void* WritePipe, const uint8* Data, int32 DataLength, int32* OutDataLength)
{
	if (OutDataLength != nullptr)
	{
		*OutDataLength = 0;
	}
	const int Fd = PipeFd(WritePipe);
	// An empty write with null data is allowed and succeeds with nothing written.
	if (Fd < 0 || (Data == nullptr && DataLength > 0) || DataLength < 0)
	{
		return false;
	}

	// A reader that has gone away must fail the write, not end this process with SIGPIPE.
	sigset_t PipeSignal;
	sigemptyset(&PipeSignal);
	sigaddset(&PipeSignal, SIGPIPE);
	sigset_t OldMask;
	// Blocked for this thread only; a write to a pipe with no reader then fails with EPIPE, and
	// the signal stays pending instead of ending the process.
	pthread_sigmask(SIG_BLOCK, &PipeSignal, &OldMask);

	int32 Written = 0;
	bool bBrokenPipe = false;
	while (Written < DataLength)
	{
		const ssize_t Result = write(Fd, Data + Written, static_cast<size_t>(DataLength - Written));
		if (Result > 0)
		{
			Written += static_cast<int32>(Result);
			continue;
		}
		if (Result < 0 && errno == EINTR)
		{
			continue;
		}
		if (Result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
		{
			pollfd Poll{Fd, POLLOUT, 0};
			// While the pipe is full, the loop waits up to 100 ms for room and tries again, so it
			// lasts as long as the reader keeps not reading; the poll result is not needed, since
			// the write itself is retried.
			poll(&Poll, 1, 100);
			continue;
		}
		bBrokenPipe = Result < 0 && errno == EPIPE;
		break;
	}

	// When SIGPIPE was not blocked before, the signal this write raised is taken away with a
	// zero-timeout wait; otherwise restoring the mask would deliver it. When it was already
	// blocked, it is left pending as the caller had it.
	if (bBrokenPipe && !sigismember(&OldMask, SIGPIPE))
	{
		sigset_t Pending;
		sigpending(&Pending);
		if (sigismember(&Pending, SIGPIPE))
		{
			const timespec NoWait{0, 0};
			sigtimedwait(&PipeSignal, nullptr, &NoWait);
		}
	}
	pthread_sigmask(SIG_SETMASK, &OldMask, nullptr);

	if (OutDataLength != nullptr)
	{
		*OutDataLength = Written;
	}
	// OutDataLength gets the byte count even on failure.
	return Written == DataLength;
}

bool FPlatformProcess::WritePipe(void* WritePipe, const FString& Message, FString* OutWritten)
{
	std::string Bytes = ToUtf8(Message);
	// Each message goes out as one UTF-8 line; OutWritten gets the message only when the whole
	// line went through.
	Bytes.push_back('\n');
	const bool bWritten = FPlatformProcess::WritePipe(WritePipe, reinterpret_cast<const uint8*>(Bytes.data()),
		static_cast<int32>(Bytes.size()));
	if (OutWritten != nullptr)
	{
		*OutWritten = bWritten ? Message : FString();
	}
	return bWritten;
}

FProcHandle FPlatformProcess::CreateProc(const TCHAR* URL, const TCHAR* Parms, bool bLaunchDetached, bool bLaunchHidden,
	bool bLaunchReallyHidden, uint32* OutProcessID, int32 PriorityModifier, const TCHAR* OptionalWorkingDirectory,
	void* PipeWriteChild, void* PipeReadChild, void* PipeStdErrChild)
{
	// The parameter text is split here and no shell is involved, so shell syntax such as pipes or
	// globs is passed on literally.
	const TArray<FString> Args = SplitParameters(Parms != nullptr ? FString(Parms) : FString());
	return CreateProcArgv(URL != nullptr ? FString(URL) : FString(), Args, bLaunchDetached, bLaunchHidden,
		bLaunchReallyHidden, OutProcessID, PriorityModifier, OptionalWorkingDirectory, PipeWriteChild, PipeReadChild,
		PipeStdErrChild);
}

// The detached, hidden and priority arguments have no effect here.
FProcHandle FPlatformProcess::CreateProcArgv(const FString& Executable, const TArray<FString>& Args, bool, bool, bool,
	uint32* OutProcessID, int32, const TCHAR* OptionalWorkingDirectory, void* PipeWriteChild, void* PipeReadChild,
	void* PipeStdErrChild)
{
	const int OutFd = PipeFd(PipeWriteChild);
	// Standard error shares the output pipe unless a separate one is given; with neither, both are
	// inherited.
	const int ErrFd = PipeStdErrChild != nullptr ? PipeFd(PipeStdErrChild) : OutFd;
	return Spawn(Executable, Args, OptionalWorkingDirectory, PipeFd(PipeReadChild), OutFd, ErrFd, OutProcessID);
}

// Uses a non-blocking reap; once the child is collected, this stays false for good.
bool FPlatformProcess::IsProcRunning(FProcHandle& ProcessHandle)
{
	if (!ProcessHandle.State)
	{
		return false;
	}
	FProcState& State = *ProcessHandle.State;
	std::lock_guard<std::mutex> Lock(State.Mutex);
	TryReapLocked(State);
	return !State.bReaped;
}

// False for an empty handle or a running child; true with -1 when the status was collected
// elsewhere.
bool FPlatformProcess::GetProcReturnCode(FProcHandle& ProcHandle, int32* ReturnCode)
{
	if (!ProcHandle.State)
	{
		return false;
	}
	FProcState& State = *ProcHandle.State;
	std::lock_guard<std::mutex> Lock(State.Mutex);
	TryReapLocked(State);
	if (!State.bReaped)
	{
		return false;
	}
	if (ReturnCode != nullptr)
	{
		*ReturnCode = State.ReturnCode;
	}
	return true;
}

void FPlatformProcess::WaitForProc(FProcHandle& ProcessHandle)
{
	if (!ProcessHandle.State)
	{
		return;
	}
	FProcState& State = *ProcessHandle.State;
	{
		std::lock_guard<std::mutex> Lock(State.Mutex);
		TryReapLocked(State);
		if (State.bReaped)
		{
			return;
		}
	}
	// Wait without the lock (so another thread can still terminate the child) and without reaping;
	// the exit status is then collected under the lock.
	siginfo_t Info;
	// WNOWAIT leaves the ended child uncollected, so its pid cannot be reused while another thread
	// may still signal it under the lock. Any failure other than EINTR ends the loop, and the reap
	// below then marks the state reaped.
	while (waitid(P_PID, static_cast<id_t>(State.Pid), &Info, WEXITED | WNOWAIT) != 0 && errno == EINTR)
	{
	}
	std::lock_guard<std::mutex> Lock(State.Mutex);
	TryReapLocked(State);
}

namespace
{
	// The child's process descriptor, opened while the child cannot have been collected (so its pid
	// cannot name another process yet); -1 once it has ended or where the kernel offers none.
	int OpenProcessDescriptor(FProcState& State, bool& bOutEnded)
	{
		std::lock_guard<std::mutex> Lock(State.Mutex);
		TryReapLocked(State);
		bOutEnded = State.bReaped;
		if (!bOutEnded && State.PidFd < 0)
		{
			// Opened once and kept in the state, which closes it; where the call fails it stays
			// -1, is tried again on the next call, and the wait falls back to 50 ms polling.
			State.PidFd = static_cast<int>(syscall(SYS_pidfd_open, State.Pid, 0));
		}
		return bOutEnded ? -1 : State.PidFd;
	}

	// Adds the pipe to the poll set unless its writer has closed and nothing is left in it (such a pipe
	// reports a hang-up at every poll and would make the wait spin). True when it has bytes right now.
	bool AddPipeToPoll(int Fd, std::vector<pollfd>& Polls)
	{
		pollfd Check{Fd, POLLIN, 0};
		if (poll(&Check, 1, 0) == 1)
		{
			if ((Check.revents & POLLIN) != 0)
			{
				return true;
			}
			if ((Check.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
			{
				return false;
			}
		}
		Polls.push_back(pollfd{Fd, POLLIN, 0});
		return false;
	}
}

// True when the child has ended or a pipe has bytes or hangs up while waiting; false on timeout or
// a poll error. A negative timeout waits without limit, and zero only checks.
bool FPlatformProcess::WaitForProcOrPipes(FProcHandle& ProcessHandle, const TArray<void*>& ReadPipes, float TimeoutSeconds)
{
	std::vector<pollfd> Polls;
	bool bHasProcessDescriptor = false;
	if (ProcessHandle.State)
	{
		bool bEnded = false;
		const int ProcFd = OpenProcessDescriptor(*ProcessHandle.State, bEnded);
		if (bEnded)
		{
			return true;
		}
		if (ProcFd >= 0)
		{
			Polls.push_back(pollfd{ProcFd, POLLIN, 0});
			bHasProcessDescriptor = true;
		}
	}
	for (void* Pipe : ReadPipes)
	{
		const int Fd = PipeFd(Pipe);
		if (Fd >= 0 && AddPipeToPoll(Fd, Polls))
		{
			return true;
		}
	}

	using FClock = std::chrono::steady_clock;
	const bool bUnlimited = TimeoutSeconds < 0.0f;
	// Example: 0.25 s gives a deadline 250000 µs from now.
	const FClock::time_point Deadline = FClock::now() + std::chrono::microseconds(bUnlimited ? 0 : static_cast<int64>(TimeoutSeconds * 1e6));
	for (;;)
	{
		int WaitMs = -1;
		if (!bUnlimited)
		{
			const int64 LeftUs = std::chrono::duration_cast<std::chrono::microseconds>(Deadline - FClock::now()).count();
			// The rest is rounded up to whole milliseconds (1500 µs gives 2 ms), so poll does not
			// wake just short of the deadline and spin.
			WaitMs = LeftUs <= 0 ? 0 : static_cast<int>((LeftUs + 999) / 1000);
		}
		// Without a process descriptor the child's end is only seen by looking again: do so every 50 ms.
		if (ProcessHandle.State && !bHasProcessDescriptor)
		{
			WaitMs = WaitMs < 0 ? 50 : std::min(WaitMs, 50);
		}
		const int Ready = poll(Polls.data(), static_cast<nfds_t>(Polls.size()), WaitMs);
		if (Ready > 0)
		{
			return true;
		}
		if (Ready < 0 && errno != EINTR)
		{
			return false;
		}
		// A timeout without a descriptor is the moment to look at the child directly.
		if (Ready == 0 && !bHasProcessDescriptor && ProcessHandle.State && !IsProcRunning(ProcessHandle))
		{
			return true;
		}
		if (Ready == 0 && !bUnlimited && FClock::now() >= Deadline)
		{
			return false;
		}
	}
}

void FPlatformProcess::TerminateProc(FProcHandle& ProcessHandle, bool bKillTree)
{
	if (!ProcessHandle.State)
	{
		return;
	}
	FProcState& State = *ProcessHandle.State;
	// Held throughout, so the pid cannot be collected and reused while it is being signalled.
	std::lock_guard<std::mutex> Lock(State.Mutex);
	if (State.bReaped)
	{
		return;
	}
	const pid_t Pid = State.Pid;
	if (!bKillTree)
	{
		kill(Pid, SIGKILL);
		return;
	}
	// Freeze the tree first so nothing in it can start new processes, then look again for
	// descendants started meanwhile, then kill everything found.
	kill(-Pid, SIGSTOP);
	std::vector<pid_t> Descendants = FindDescendants(Pid);
	for (pid_t Descendant : Descendants)
	{
		kill(Descendant, SIGSTOP);
	}
	// A second scan catches processes forked between the first scan and their stop.
	for (pid_t Late : FindDescendants(Pid))
	{
		kill(Late, SIGSTOP);
		Descendants.push_back(Late);
	}
	kill(-Pid, SIGKILL);
	// Sent on its own as well, in case the child has left its group. Nothing here waits for the
	// deaths; later waits collect the child.
	kill(Pid, SIGKILL);
	for (pid_t Descendant : Descendants)
	{
		kill(Descendant, SIGKILL);
	}
}

void FPlatformProcess::CloseProc(FProcHandle& ProcessHandle)
{
	if (!ProcessHandle.State)
	{
		return;
	}
	FProcState& State = *ProcessHandle.State;
	{
		std::lock_guard<std::mutex> Lock(State.Mutex);
		TryReapLocked(State);
		// A still-running child gets a detached thread blocked in waitpid, so no zombie is left
		// behind. Marking the state reaped keeps other holders of it from signalling or waiting on
		// the pid, and their return code stays -1.
		if (!State.bReaped)
		{
			// Still running: a background waiter reaps it when it ends. The handle no longer owns it.
			const pid_t Pid = State.Pid;
			State.bReaped = true;
			std::thread([Pid]()
			{
				int Status = 0;
				while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR)
				{
				}
			}).detach();
		}
	}
	ProcessHandle.Reset();
}

// True once the program has started, whatever its exit code; OutReturnCode gets -1 when it could
// not start, and otherwise the decoded status.
bool FPlatformProcess::ExecProcess(const TCHAR* URL, const TCHAR* Params, int32* OutReturnCode, FString* OutStdOut,
	FString* OutStdErr, const TCHAR* OptionalWorkingDirectory)
{
	if (OutReturnCode != nullptr)
	{
		*OutReturnCode = -1;
	}
	int OutPipe[2];
	int ErrPipe[2];
	if (pipe2(OutPipe, O_CLOEXEC) != 0)
	{
		return false;
	}
	if (pipe2(ErrPipe, O_CLOEXEC) != 0)
	{
		close(OutPipe[0]);
		close(OutPipe[1]);
		return false;
	}
	const TArray<FString> Args = SplitParameters(Params != nullptr ? FString(Params) : FString());
	FProcHandle Handle = Spawn(URL != nullptr ? FString(URL) : FString(), Args, OptionalWorkingDirectory, -1, OutPipe[1],
		ErrPipe[1], nullptr);
	// This process's copies of the write ends must go, or the reads below would never see end of
	// file.
	close(OutPipe[1]);
	close(ErrPipe[1]);
	if (!Handle.IsValid())
	{
		close(OutPipe[0]);
		close(ErrPipe[0]);
		return false;
	}

	// Drain both streams together so a child filling one of them never blocks.
	std::string Collected[2];
	// Index 0 collects standard output and index 1 standard error.
	pollfd Polls[2] = {{OutPipe[0], POLLIN, 0}, {ErrPipe[0], POLLIN, 0}};
	int Open = 2;
	char Buffer[65536];
	while (Open > 0)
	{
		// A poll error other than EINTR stops the draining; the ends still open are closed below.
		if (poll(Polls, 2, -1) < 0)
		{
			if (errno == EINTR)
			{
				continue;
			}
			break;
		}
		for (int Index = 0; Index < 2; ++Index)
		{
			// A slot set to -1 is done, and poll ignores it as well.
			if (Polls[Index].fd < 0 || Polls[Index].revents == 0)
			{
				continue;
			}
			const ssize_t Read = read(Polls[Index].fd, Buffer, sizeof(Buffer));
			if (Read > 0)
			{
				Collected[Index].append(Buffer, static_cast<size_t>(Read));
			}
			else if (Read == 0 || errno != EINTR)
			{
				close(Polls[Index].fd);
				Polls[Index].fd = -1;
				--Open;
			}
		}
	}
	for (pollfd& Poll : Polls)
	{
		if (Poll.fd >= 0)
		{
			close(Poll.fd);
		}
	}

	// Waits only after both streams are drained, so the child is never stuck on a full pipe.
	WaitForProc(Handle);
	int32 ReturnCode = -1;
	GetProcReturnCode(Handle, &ReturnCode);
	CloseProc(Handle);
	if (OutReturnCode != nullptr)
	{
		*OutReturnCode = ReturnCode;
	}
	if (OutStdOut != nullptr)
	{
		*OutStdOut = FromUtf8(Collected[0]);
	}
	if (OutStdErr != nullptr)
	{
		*OutStdErr = FromUtf8(Collected[1]);
	}
	return true;
}

void FPlatformProcess::LaunchURL(const TCHAR* URL, const TCHAR* Parms, FString* Error)
{
	if (Error != nullptr)
	{
		Error->Empty();
	}
	FString Address = URL != nullptr ? FString(URL) : FString();
	if (Parms != nullptr && *Parms != 0)
	{
		Address += TEXT(" ");
		Address += Parms;
	}
	TArray<FString> Args;
	// URL and parameters go together as one argument: "page.html" and "-x" become the single
	// argument "page.html -x".
	Args.Add(Address);
	FProcHandle Handle = Spawn(TEXT("xdg-open"), Args, nullptr, -1, -1, -1, nullptr);
	if (!Handle.IsValid())
	{
		if (Error != nullptr)
		{
			*Error = TEXT("xdg-open could not be started");
		}
		return;
	}
	// Not waited for; CloseProc leaves the collecting to a background thread, and Error reports
	// only a failure to start.
	CloseProc(Handle);
}

FString FPlatformProcess::FindExecutable(const FString& Name)
{
	// Gives an empty string when the name is not found.
	return FromUtf8(ResolveExecutable(ToUtf8(Name)));
}

void FPlatformProcess::Sleep(float Seconds)
{
	SleepNoStats(Seconds);
}

void FPlatformProcess::SleepNoStats(float Seconds)
{
	// Zero or a negative time yields the thread instead of sleeping.
	if (Seconds <= 0.0f)
	{
		std::this_thread::yield();
		return;
	}
	std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
}

uint32 FPlatformProcess::GetCurrentProcessId()
{
	return static_cast<uint32>(getpid());
}

namespace
{
	std::string ReadExecutablePath()
	{
		char Buffer[4096];
		const ssize_t Length = readlink("/proc/self/exe", Buffer, sizeof(Buffer) - 1);
		// readlink adds no terminator, so the returned length builds the string. Failure gives
		// empty, and a path over 4095 bytes is cut short.
		return Length > 0 ? std::string(Buffer, static_cast<size_t>(Length)) : std::string();
	}
}

// Computed once and kept with a trailing slash: "/opt/game/bin/Game" gives "/opt/game/bin/", and
// no slash at all gives "./".
const TCHAR* FPlatformProcess::BaseDir()
{
	static const FString Folder = []()
	{
		const std::string Path = ReadExecutablePath();
		const size_t Slash = Path.rfind('/');
		return Slash == std::string::npos ? FString(TEXT("./")) : FromUtf8(Path.substr(0, Slash + 1));
	}();
	return *Folder;
}

const TCHAR* FPlatformProcess::ExecutableName(bool bRemoveExtension)
{
	static const FString FullName = []()
	{
		const std::string Path = ReadExecutablePath();
		const size_t Slash = Path.rfind('/');
		return FromUtf8(Slash == std::string::npos ? Path : Path.substr(Slash + 1));
	}();
	static const FString BaseName = []()
	{
		// Dot > 0 keeps names such as ".hidden" whole; "a.b.c" gives "a.b".
		const int32 Dot = FullName.Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		return Dot > 0 ? FullName.Left(Dot) : FullName;
	}();
	return bRemoveExtension ? *BaseName : *FullName;
}

const TCHAR* FPlatformProcess::ComputerName()
{
	return FPlatformMisc::ComputerName();
}

const TCHAR* FPlatformProcess::UserHomeDir()
{
	// HOME wins; the password entry is the fallback, and an empty result is possible when both
	// fail.
	FString Home = FPlatformMisc::GetEnvironmentVariable(TEXT("HOME"));
	if (Home.IsEmpty())
	{
		passwd Entry;
		passwd* Result = nullptr;
		char Buffer[4096];
		if (getpwuid_r(getuid(), &Entry, Buffer, sizeof(Buffer), &Result) == 0 && Result != nullptr && Result->pw_dir != nullptr)
		{
			Home = FromUtf8(std::string(Result->pw_dir));
		}
	}
	GUserFolderText = Home;
	return *GUserFolderText;
}

const TCHAR* FPlatformProcess::UserDir()
{
	// Copied out before GUserFolderText is overwritten below. An empty home gives "/Documents/".
	FString Home = UserHomeDir();
	if (!Home.EndsWith(TEXT("/")))
	{
		Home += TEXT("/");
	}
	GUserFolderText = Home + TEXT("Documents/");
	return *GUserFolderText;
}

const TCHAR* FPlatformProcess::UserSettingsDir()
{
	// XDG_CONFIG_HOME first, else the home folder's .config, always with a trailing slash, e.g.
	// "/home/u/.config/".
	FString Folder = FPlatformMisc::GetEnvironmentVariable(TEXT("XDG_CONFIG_HOME"));
	if (Folder.IsEmpty())
	{
		Folder = UserHomeDir();
		if (!Folder.EndsWith(TEXT("/")))
		{
			Folder += TEXT("/");
		}
		Folder += TEXT(".config");
	}
	if (!Folder.EndsWith(TEXT("/")))
	{
		Folder += TEXT("/");
	}
	GUserFolderText = Folder;
	return *GUserFolderText;
}
