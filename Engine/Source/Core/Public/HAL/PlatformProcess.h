#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Containers/Array.h"

#include <memory>

class FEvent;

namespace UE::Core::Private
{
	struct FProcState;
}

// A started child process. Copies share one state, so a copy held by another thread (to abort the
// child) sees the child's end and its exit code. The handle is released by FPlatformProcess::CloseProc.
struct FProcHandle
{
	FProcHandle() = default;

	bool IsValid() const
	{
		return State != nullptr;
	}

	void Reset()
	{
		State.reset();
	}

	// The child's process id, or 0 for an invalid handle.
	uint32 GetProcessId() const;

	std::shared_ptr<UE::Core::Private::FProcState> State;
};

// Child processes, pipes, sleeping and the well-known folders of the running process.
//
// Children are started from an argument vector and never through a shell. Each child leads a new
// process group, so TerminateProc with bKillTree ends it together with every process it started.
struct FPlatformProcess
{
	// --- pipes ---

	// Creates an anonymous pipe. The end used by this process is non-blocking: with bWritePipeLocal
	// false this process reads (the write end goes to a child's standard output); with it true this
	// process writes (the read end goes to a child's standard input).
	static bool CreatePipe(void*& ReadPipe, void*& WritePipe, bool bWritePipeLocal = false);

	// Closes both ends (either may be null).
	static void ClosePipe(void* ReadPipe, void* WritePipe);

	// Everything the pipe holds right now, decoded from UTF-8, without waiting. A multi-byte character
	// cut between two reads is kept back and completed by the next read.
	static FString ReadPipe(void* ReadPipe);

	// Everything the pipe holds right now as bytes, without waiting; false when nothing was read.
	static bool ReadPipeToArray(void* ReadPipe, TArray<uint8>& Output);

	// Writes the message as UTF-8 followed by a line feed. OutWritten receives the message written.
	static bool WritePipe(void* WritePipe, const FString& Message, FString* OutWritten = nullptr);

	// Writes the bytes as they are.
	static bool WritePipe(void* WritePipe, const uint8* Data, int32 DataLength, int32* OutDataLength = nullptr);

	// --- processes ---

	// Starts URL with the parameter text split into arguments: white space separates them, double
	// quotes group text (and are removed), a backslash before a double quote keeps the quote. No shell
	// ever sees the text.
	//
	// An executable without a '/' is searched on PATH (a Windows-style "name.exe" that is not found
	// falls back to "name"). Standard input is /dev/null unless PipeReadChild is given; standard output
	// goes to PipeWriteChild, standard error to PipeStdErrChild or else to PipeWriteChild. The
	// windowing and priority options are accepted and have no effect here. Returns an invalid handle
	// when the child could not be started.
	static FProcHandle CreateProc(const TCHAR* URL, const TCHAR* Parms, bool bLaunchDetached, bool bLaunchHidden,
		bool bLaunchReallyHidden, uint32* OutProcessID, int32 PriorityModifier, const TCHAR* OptionalWorkingDirectory,
		void* PipeWriteChild, void* PipeReadChild = nullptr, void* PipeStdErrChild = nullptr);

	// As CreateProc, with the arguments given one by one; they reach the child unchanged.
	static FProcHandle CreateProcArgv(const FString& Executable, const TArray<FString>& Args, bool bLaunchDetached,
		bool bLaunchHidden, bool bLaunchReallyHidden, uint32* OutProcessID, int32 PriorityModifier,
		const TCHAR* OptionalWorkingDirectory, void* PipeWriteChild, void* PipeReadChild = nullptr,
		void* PipeStdErrChild = nullptr);

	// True while the child has not ended. Collects the exit code as soon as it has.
	static bool IsProcRunning(FProcHandle& ProcessHandle);

	// The exit code once the child has ended (false while it runs). A child ended by a signal reports
	// 128 plus the signal number.
	static bool GetProcReturnCode(FProcHandle& ProcHandle, int32* ReturnCode);

	// Blocks until the child has ended.
	static void WaitForProc(FProcHandle& ProcessHandle);

	// Blocks until the child has ended, one of the pipes (ends this process reads) has bytes to read,
	// or TimeoutSeconds have passed (a negative timeout waits without limit). A pipe whose writer has
	// closed and that holds nothing more no longer ends the wait. Returns false when the time passed.
	// Lets a caller that streams a child's output sleep until the child writes or ends instead of
	// polling with sleeps; ending the child from another thread (TerminateProc) wakes it at once.
	static bool WaitForProcOrPipes(FProcHandle& ProcessHandle, const TArray<void*>& ReadPipes, float TimeoutSeconds);

	// Ends the child at once with SIGKILL: with bKillTree, every process of its process group and every
	// descendant that left the group go with it (they are stopped first so none can start new ones).
	// No grace period: the callers end children on abort and want them gone within a poll. A child
	// whose end was already collected is left alone.
	static void TerminateProc(FProcHandle& ProcessHandle, bool bKillTree = false);

	// Releases the handle. A child that has ended is reaped now; one still running is reaped in the
	// background when it ends, so no zombie stays behind.
	static void CloseProc(FProcHandle& ProcessHandle);

	// Runs URL with Params (split as in CreateProc) to its end, collecting its standard output and
	// standard error. Returns false when it could not be started.
	static bool ExecProcess(const TCHAR* URL, const TCHAR* Params, int32* OutReturnCode, FString* OutStdOut,
		FString* OutStdErr, const TCHAR* OptionalWorkingDirectory = nullptr);

	// Opens the address with the desktop's handler (xdg-open) without waiting for it.
	static void LaunchURL(const TCHAR* URL, const TCHAR* Parms, FString* Error);

	// The absolute path of the program for Name: Name itself when it holds a '/', else the first
	// executable file of that name on PATH; empty when there is none.
	static FString FindExecutable(const FString& Name);

	// --- sleeping ---

	static void Sleep(float Seconds);
	static void SleepNoStats(float Seconds);

	// --- synchronisation events (defined with the threading primitives) ---

	static class FEvent* GetSynchEventFromPool(bool bIsManualReset = false);
	static void ReturnSynchEventToPool(FEvent* Event);

	// --- the running process ---

	static uint32 GetCurrentProcessId();

	// The folder of the running executable, absolute, ending with '/'.
	static const TCHAR* BaseDir();

	// The file name of the running executable.
	static const TCHAR* ExecutableName(bool bRemoveExtension = true);

	// The host name as the operating system reports it.
	static const TCHAR* ComputerName();

	// The user's home folder: HOME as it is set (untrimmed), else the account's home from the user
	// database. Read afresh at every call; the pointer stays valid until the next call of one of the
	// three user-folder functions on the same thread.
	static const TCHAR* UserHomeDir();

	// The user's documents folder (home + "/Documents/"), ending with '/'. Same lifetime as UserHomeDir.
	static const TCHAR* UserDir();

	// The user's settings folder (XDG_CONFIG_HOME, else home + "/.config/"), ending with '/'.
	static const TCHAR* UserSettingsDir();
};

// The generic layer's name: engine code spells some calls through it (FGenericPlatformProcess::Sleep).
using FGenericPlatformProcess = FPlatformProcess;
