#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

/**
 * Starts the built editor host as a child process the way the end-to-end tests and the host
 * benchmarks need it: with a HOME and a port of its own, and none of this process's keys, tokens or
 * plugin settings, so the user's data folder and the editor's port are never touched.
 */
namespace SorvanTestHostLauncher
{
	/**
	 * This process's environment without HOME, the plugin's SORVANIX_* settings and any API key,
	 * then HOME, SORVANIX_PORT and the "NAME=value" lines of Extra.
	 */
	std::vector<std::string> MakeEnvironment(const std::filesystem::path& Home, int Port, const std::vector<std::string>& Extra = {});

	/**
	 * For a child between fork and exec (it calls only what is safe there): the child is killed when
	 * Parent ends, however Parent ends, so a test program killed mid-way leaves none of its hosts or
	 * services running, holding ports another run then claims. A child whose Parent has already gone
	 * ends at once.
	 */
	void EndWithParent(pid_t Parent);

	/**
	 * Runs Exe on Project with exactly Environment, its output and errors into OutputPath, and (when
	 * MaxOpenFiles is above 0) at most that many open files; the child's id, or -1. The child ends with
	 * the thread that called this.
	 */
	pid_t Launch(const std::string& Exe, const std::filesystem::path& Project, const std::vector<std::string>& Environment, const std::filesystem::path& OutputPath,
		int MaxOpenFiles = 0);

	/**
	 * Waits until the host's status route answers anything at all; false once Limit passes or the
	 * child has ended. The child is not reaped, so its owner still waits for it.
	 */
	bool WaitUntilServing(pid_t Pid, int Port, std::chrono::seconds Limit);

	/** The whole file as bytes; empty when it cannot be read (the host's token file, its output, a /proc file). */
	std::string ReadFile(const std::filesystem::path& Path);

	/** A memory field of a process's /proc status ("VmRSS:", "VmHWM:"), in MiB; 0 when it cannot be read. */
	double ProcessMemoryMiB(pid_t Process, const char* Field);
	/** CPU seconds (user and system) a process has used, all its threads; -1 when it cannot be read. */
	double ProcessCpuSeconds(pid_t Process);

	/** CPU seconds (user and system) a process's main thread, the host's game thread, has used; -1 when it cannot be read. */
	double GameThreadCpuSeconds(pid_t Process);

	/**
	 * The built editor host Exe on a fresh copy of the sample project in a scratch folder named after
	 * Prefix, with a HOME and a port of its own; interrupted, waited for and removed with its folder
	 * when this ends. IsServing() says whether it answered within two minutes. Prepare, when given,
	 * adds to the copy's Content folder before the host starts (and scans it).
	 */
	class FSampleProjectHost
	{
	public:
		FSampleProjectHost(const std::string& Exe, const char* Prefix, const std::function<void(const std::filesystem::path&)>& Prepare = nullptr);
		~FSampleProjectHost();
		FSampleProjectHost(const FSampleProjectHost&) = delete;
		FSampleProjectHost& operator=(const FSampleProjectHost&) = delete;

		bool IsServing() const { return !Token.empty(); }
		int GetPort() const { return Port; }
		pid_t GetPid() const { return Pid; }
		/** The request token the host wrote into its HOME. */
		const std::string& GetToken() const { return Token; }
		/** The copy's Content folder, where the host saves packages. */
		std::filesystem::path GetContentDir() const { return std::filesystem::path(Folder) / "DemoProject" / "Content"; }

	private:
		std::string Folder;
		int Port = 0;
		pid_t Pid = -1;
		std::string Token;
	};
}
