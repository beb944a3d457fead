/*
 * Starts the built editor host as a child process for tests and benchmarks, and reads its resource
 * use from /proc. MakeEnvironment builds the child's variables, Launch forks and execs with output
 * redirected to a file, and WaitUntilServing polls the status route without reaping the child.
 * FSampleProjectHost chains these steps: it copies the sample project into a scratch folder, picks
 * a free port, runs Prepare, launches the host, waits and reads the token. Its destructor
 * interrupts the host, waits for it and removes the folder.
 */
#include "SorvanTestHostLauncher.h"

#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"

#include <httplib.h>

#include <fstream>
#include <signal.h>
#include <sstream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace SorvanTestHostLauncher
{
	std::vector<std::string> MakeEnvironment(const std::filesystem::path& Home, int Port, const std::vector<std::string>& Extra)
	{
		std::vector<std::string> Environment;
		for (char** Entry = environ; *Entry != nullptr; ++Entry)
		{
			const std::string Variable = *Entry;
			const std::string Name = Variable.substr(0, Variable.find('='));
			// rfind with position 0 is a prefix test, so SORVANIX_PORT is dropped. Any name
			// containing API_KEY anywhere is dropped too, as in OPENAI_API_KEY.
			if (Name != "HOME" && Name.rfind("SORVANIX_", 0) != 0 && Name.find("API_KEY") == std::string::npos)
			{
				Environment.push_back(Variable);
			}
		}
		Environment.push_back("HOME=" + Home.string());
		Environment.push_back("SORVANIX_PORT=" + std::to_string(Port));
		// Extra comes after HOME and SORVANIX_PORT, not in place of them.
		Environment.insert(Environment.end(), Extra.begin(), Extra.end());
		return Environment;
	}

	void EndWithParent(pid_t Parent)
	{
		::prctl(PR_SET_PDEATHSIG, SIGKILL);
		// The parent may have ended between fork and prctl, before the death signal was armed. The
		// child would then have a new parent, so it leaves at once.
		if (::getppid() != Parent)
		{
			::_exit(127);
		}
	}

	pid_t Launch(const std::string& Exe, const std::filesystem::path& Project, const std::vector<std::string>& Environment, const std::filesystem::path& OutputPath,
		int MaxOpenFiles)
	{
		// Everything the child needs is made before the fork: it only redirects and replaces itself.
		std::vector<std::string> Variables = Environment;
		// Envp points into Variables, a non-const copy that must stay alive in this frame until
		// execve. The child only redirects and replaces itself, so nothing is built there.
		std::vector<char*> Envp;
		for (std::string& Variable : Variables)
		{
			Envp.push_back(Variable.data());
		}
		Envp.push_back(nullptr);
		std::string Program = Exe;
		std::string ProjectArg = Project.string();
		char* Argv[] = {Program.data(), ProjectArg.data(), nullptr};
		const std::string Output = OutputPath.string();

		const pid_t Parent = ::getpid();
		const pid_t Pid = ::fork();
		if (Pid == 0)
		{
			EndWithParent(Parent);
			const int Out = ::open(Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			::dup2(Out, STDOUT_FILENO);
			::dup2(Out, STDERR_FILENO);
			if (MaxOpenFiles > 0)
			{
				const rlimit Limit{static_cast<rlim_t>(MaxOpenFiles), static_cast<rlim_t>(MaxOpenFiles)};
				::setrlimit(RLIMIT_NOFILE, &Limit);
			}
			::execve(Argv[0], Argv, Envp.data());
			::_exit(127);
		}
		// -1 when fork failed.
		return Pid;
	}

	namespace
	{
		bool HasEnded(pid_t Pid)
		{
			siginfo_t Info{};
			// WNOHANG returns 0 with si_pid left 0 while the child still runs, hence the pid
			// check. WNOWAIT leaves the child unreaped for the destructor's waitpid.
			return ::waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == Pid;
		}
	}

	bool WaitUntilServing(pid_t Pid, int Port, std::chrono::seconds Limit)
	{
		const auto Deadline = std::chrono::steady_clock::now() + Limit;
		while (Pid > 0 && std::chrono::steady_clock::now() < Deadline && !HasEnded(Pid))
		{
			httplib::Client Client("127.0.0.1", Port);
			// Any HTTP response counts, even an error status; only a failed connection retries.
			if (Client.Get("/api/v1/status"))
			{
				return true;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return false;
	}

	std::string ReadFile(const std::filesystem::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		std::stringstream Buffer;
		Buffer << Stream.rdbuf();
		return Buffer.str();
	}

	double ProcessMemoryMiB(pid_t Process, const char* Field)
	{
		std::istringstream Lines(ReadFile(std::filesystem::path("/proc") / std::to_string(Process) / "status"));
		std::string Line;
		while (std::getline(Lines, Line))
		{
			if (Line.rfind(Field, 0) == 0)
			{
				// Values are in kB. For "VmRSS:   20480 kB", atof skips the spaces and yields
				// 20480, so the result is 20 MiB.
				return std::atof(Line.c_str() + std::strlen(Field)) / 1024.0;
			}
		}
		return 0.0;
	}

	namespace
	{
		/** CPU seconds (user and system) that a /proc stat file reports. */
		double CpuSecondsInStat(const std::string& StatPath)
		{
			std::ifstream Stat(StatPath);
			const std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
			// Searches from the end because the command name in parentheses may itself contain ')'
			// or spaces. +2 skips ") ".
			const size_t AfterName = Text.rfind(')');
			if (AfterName == std::string::npos)
			{
				return -1.0;
			}
			// After the name: state, then fields 4..13, then utime and stime.
			std::istringstream Fields(Text.substr(AfterName + 2));
			std::string Field;
			double Ticks = 0.0;
			for (int Index = 3; Index <= 15 && Fields >> Field; ++Index)
			{
				// Only fields 14 and 15, utime and stime, are added. 250 + 50 ticks at 100 ticks
				// per second gives 3.0 seconds.
				Ticks += Index >= 14 ? std::atof(Field.c_str()) : 0.0;
			}
			return Ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
		}
	}

	double ProcessCpuSeconds(pid_t Process)
	{
		return CpuSecondsInStat("/proc/" + std::to_string(Process) + "/stat");
	}

	double GameThreadCpuSeconds(pid_t Process)
	{
		const std::string Id = std::to_string(Process);
		// The task whose id equals the process id is the main thread.
		return CpuSecondsInStat("/proc/" + Id + "/task/" + Id + "/stat");
	}

	FSampleProjectHost::FSampleProjectHost(const std::string& Exe, const char* Prefix, const std::function<void(const std::filesystem::path&)>& Prepare)
		: Folder(SorvanTestTempDir::MakeUnique(Prefix))
	{
		namespace fs = std::filesystem;
		if (Folder.empty())
		{
			return;
		}
		const fs::path Home = fs::path(Folder) / "home";
		std::error_code Error;
		fs::create_directories(Home, Error);
		fs::copy(fs::path(SORVAN_SOURCE_DIR) / "Samples" / "DemoProject", fs::path(Folder) / "DemoProject", fs::copy_options::recursive, Error);
		Port = SorvanTestNet::FindFreePort();
		// A copy error or no free port returns before launching, leaving Pid at -1 and Token
		// empty, so IsServing is false.
		if (Error || Port == 0)
		{
			return;
		}
		if (Prepare)
		{
			Prepare(GetContentDir());
		}
		Pid = Launch(Exe, fs::path(Folder) / "DemoProject", MakeEnvironment(Home, Port), fs::path(Folder) / "host-output.txt");
		// The limit only guards against a host that never serves.
		if (WaitUntilServing(Pid, Port, std::chrono::seconds(120)))
		{
			std::ifstream TokenFile(Home / ".sorvan" / "server_token", std::ios::binary);
			// The token is read only once the host serves; an empty token means not serving.
			Token.assign((std::istreambuf_iterator<char>(TokenFile)), std::istreambuf_iterator<char>());
		}
	}

	FSampleProjectHost::~FSampleProjectHost()
	{
		// Skips the kill when fork failed or nothing was launched, since kill with -1 would signal
		// every process it may.
		if (Pid > 0)
		{
			::kill(Pid, SIGINT);
			::waitpid(Pid, nullptr, 0);
		}
		SorvanTestTempDir::RemoveTree(Folder);
	}
}
