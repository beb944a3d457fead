#include "SorvanTestLoopbackService.h"

#include "Containers/StringConv.h"
#include "HAL/PlatformTime.h"
#include "Misc/CString.h"

int32 SorvanTestLoopbackService::Start(const TCHAR* ScriptPath, FProcHandle& OutProcess)
{
	void* ReadEnd = nullptr;
	void* WriteEnd = nullptr;
	if (!FPlatformProcess::CreatePipe(ReadEnd, WriteEnd))
	{
		return 0;
	}
	const FString Script = FString(UTF8_TO_TCHAR(SORVAN_SOURCE_DIR)) / ScriptPath;
	// Through setpriv, so the service ends with this test program however the program ends.
	OutProcess = FPlatformProcess::CreateProcArgv(TEXT("setpriv"),
		{TEXT("--pdeathsig"), TEXT("KILL"), TEXT("--"), TEXT("python3"), TEXT("-B"), Script, TEXT("--port"), TEXT("0")}, false, true, true, nullptr, 0,
		nullptr, WriteEnd);
	FPlatformProcess::ClosePipe(nullptr, WriteEnd);
	// A busy machine can take many seconds to start Python: wait for the service's first line for as
	// long as it keeps running; the ceiling only guards against a service that hangs.
	FString Output;
	const double Deadline = FPlatformTime::Seconds() + 180.0;
	while (OutProcess.IsValid() && !Output.Contains(TEXT("\n")) && FPlatformTime::Seconds() < Deadline)
	{
		const FString Read = FPlatformProcess::ReadPipe(ReadEnd);
		Output += Read;
		if (Read.IsEmpty())
		{
			if (!FPlatformProcess::IsProcRunning(OutProcess))
			{
				Output += FPlatformProcess::ReadPipe(ReadEnd);
				break;
			}
			FPlatformProcess::Sleep(0.01f);
		}
	}
	FPlatformProcess::ClosePipe(ReadEnd, nullptr);
	FString Rest;
	return Output.Split(TEXT("LISTENING "), nullptr, &Rest) ? FCString::Atoi(*Rest.TrimStartAndEnd()) : 0;
}

void SorvanTestLoopbackService::Stop(FProcHandle& Process)
{
	if (Process.IsValid())
	{
		FPlatformProcess::TerminateProc(Process, true);
		FPlatformProcess::WaitForProc(Process);
		FPlatformProcess::CloseProc(Process);
		Process = FProcHandle();
	}
}
