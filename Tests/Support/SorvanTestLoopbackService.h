#pragma once

#include "Containers/UnrealString.h"
#include "HAL/PlatformProcess.h"

/** The repository's Python loopback services (mock models, fake maker's service) as child processes. */
namespace SorvanTestLoopbackService
{
	/**
	 * Starts the script (a path below the repository root) with "--port 0" and reads the port it
	 * announces on its first line ("LISTENING <port>"); 0 when it cannot be started. The pipe is
	 * closed once that line is read: a service writes everything it prints in that one write.
	 */
	int32 Start(const TCHAR* ScriptPath, FProcHandle& OutProcess);

	/** Ends the service; safe to call more than once. */
	void Stop(FProcHandle& Process);
}
