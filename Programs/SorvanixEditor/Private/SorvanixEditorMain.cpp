#include "Containers/StringConv.h"
#include "EditorHost.h"
#include "UnrealEdMisc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
	/**
	 * Starts the host again, as the same process, with the allocator's per-thread caches of freed
	 * blocks switched off, unless GLIBC_TUNABLES already says how many such a cache holds. Each thread
	 * that frees memory (the worker pools' threads, some three per core, and the listeners') keeps up
	 * to a few hundred KiB in its cache for itself alone, where neither a trim nor another thread
	 * reaches it: a session's resident size climbed by tens of MiB as its work reached one thread after
	 * another, more the more cores the machine has. The setting is read only when a program starts.
	 */
	void RestartWithoutThreadCaches(char** ArgV)
	{
		const char* const Name = "GLIBC_TUNABLES";
		const char* const Current = std::getenv(Name);
		if (Current != nullptr && std::strstr(Current, "glibc.malloc.tcache_count=") != nullptr)
		{
			return;
		}
		const std::string Tunables = std::string(Current != nullptr && *Current != 0 ? std::string(Current) + ":" : "") + "glibc.malloc.tcache_count=0";
		if (::setenv(Name, Tunables.c_str(), 1) == 0)
		{
			::execv("/proc/self/exe", ArgV);
		}
		// Otherwise the host runs with the caches: its memory climbs further with the threads it uses, nothing else changes.
		std::fprintf(stderr, "SorvanixEditor: runs with the allocator's per-thread caches (%s)\n", std::strerror(errno));
	}

	/**
	 * Every connection to the local API or the chat page is a file; the usual soft limit of 1024
	 * would refuse new ones (status included) once a thousand sit open. The hard limit is what the
	 * system allows this user, so the soft one is raised to it.
	 */
	void RaiseOpenFileLimit()
	{
		rlimit Files{};
		if (::getrlimit(RLIMIT_NOFILE, &Files) == 0 && Files.rlim_cur < Files.rlim_max)
		{
			Files.rlim_cur = Files.rlim_max;
			::setrlimit(RLIMIT_NOFILE, &Files);
		}
	}
}

int main(int ArgC, char** ArgV)
{
	if (ArgC > 2)
	{
		std::fprintf(stderr, "Usage: SorvanixEditor [ProjectDir]\n");
		return EEditorHostExit::BadProject;
	}
	RestartWithoutThreadCaches(ArgV);
	// Big temporary blocks (a package's text, a request's body) go back to the system when freed.
	// Left alone, the allocator raises its mapping threshold at the first such free and keeps every
	// later big block in a heap that never shrinks: a long session's resident memory only grows.
	mallopt(M_MMAP_THRESHOLD, 256 * 1024);
	mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
	// One heap for every thread. A trim gives back the free top of the main heap only: each further
	// heap (one per thread that allocates beside another) keeps its free top up to the threshold above,
	// so what the workers of agent runs and reads freed stayed resident.
	mallopt(M_ARENA_MAX, 1);
	RaiseOpenFileLimit();
	// Installed first: a signal during start-up still ends the host cleanly.
	FEditorHost::InstallSignalHandlers();

	const FString ProjectDir = ArgC == 2 ? FString(ArgV[1]) : FEditorHost::DefaultProjectDir();
	FEditorHost Host(ProjectDir);
	FString Error;
	if (!Host.ValidateProject(Error))
	{
		std::fprintf(stderr, "SorvanixEditor: %s\n", reinterpret_cast<const char*>(FTCHARToUTF8(*Error).Get()));
		return EEditorHostExit::BadProject;
	}
	const int32 Exit = Host.Run();
	if (Exit != 0 || !FUnrealEdMisc::Get().IsRestartRequested())
	{
		return Exit;
	}
	// A restart: the host has shut down cleanly; it starts again as itself, with the same project and
	// the same environment (and so the same port), or with the project the restart named.
	const FString Override = FUnrealEdMisc::Get().GetRestartProjectOverride();
	const std::string Project = Override.IsEmpty() ? std::string(reinterpret_cast<const char*>(FTCHARToUTF8(*ProjectDir).Get()))
												   : std::string(reinterpret_cast<const char*>(FTCHARToUTF8(*Override).Get()));
	char* Args[] = {ArgV[0], const_cast<char*>(Project.c_str()), nullptr};
	execv("/proc/self/exe", Args);
	std::perror("SorvanixEditor: restart failed");
	return Exit;
}
