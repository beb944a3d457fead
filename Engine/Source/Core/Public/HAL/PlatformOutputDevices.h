#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

class FOutputDevice;

/** The platform's standard output devices. */
struct FGenericPlatformOutputDevices
{
	/** The project log file's absolute name: the open log file's name once GetLog has opened it,
	 *  otherwise FPaths::ProjectLogDir()/<Project>.log. */
	static FString GetAbsoluteLogFilename();

	/** The project log file device (created on first call; not registered with GLog). */
	static FOutputDevice* GetLog();
};

using FPlatformOutputDevices = FGenericPlatformOutputDevices;
