#include "SorvanTestMockModels.h"

#include "Containers/StringConv.h"
#include "Misc/CString.h"

#include <httplib.h>

FSorvanMockModels* FSorvanMockModels::Shared()
{
	static FSorvanMockModels Service;
	static const bool bStarted = Service.Start();
	return bStarted ? &Service : nullptr;
}

bool FSorvanMockModels::Start()
{
	void* ReadEnd = nullptr;
	void* WriteEnd = nullptr;
	if (!FPlatformProcess::CreatePipe(ReadEnd, WriteEnd))
	{
		return false;
	}
	const FString Script = FString(UTF8_TO_TCHAR(SORVAN_SOURCE_DIR)) / TEXT("Tests/MockModels/mock_models.py");
	Process = FPlatformProcess::CreateProcArgv(TEXT("python3"), { TEXT("-B"), Script, TEXT("--port"), TEXT("0") }, false, true, true,
		nullptr, 0, nullptr, WriteEnd);
	FPlatformProcess::ClosePipe(nullptr, WriteEnd);
	// The service prints "LISTENING <port>" once it accepts connections.
	FString Output;
	for (int32 Tries = 0; Process.IsValid() && Tries < 1000 && !Output.Contains(TEXT("\n")); ++Tries)
	{
		Output += FPlatformProcess::ReadPipe(ReadEnd);
		FPlatformProcess::Sleep(0.01f);
	}
	FPlatformProcess::ClosePipe(ReadEnd, nullptr);
	FString Rest;
	if (Output.Split(TEXT("LISTENING "), nullptr, &Rest))
	{
		ServerPort = FCString::Atoi(*Rest.TrimStartAndEnd());
	}
	return ServerPort > 0;
}

void FSorvanMockModels::Stop()
{
	if (Process.IsValid())
	{
		FPlatformProcess::TerminateProc(Process, true);
		FPlatformProcess::WaitForProc(Process);
		FPlatformProcess::CloseProc(Process);
		Process = FProcHandle();
	}
}

FString FSorvanMockModels::BaseUrl() const
{
	return FString::Printf(TEXT("http://127.0.0.1:%d"), ServerPort);
}

std::string FSorvanMockModels::Post(const char* Path, const std::string& Body, int* OutStatus)
{
	httplib::Client Client("127.0.0.1", ServerPort);
	// A wait on the service may take up to its own limit of a minute.
	Client.set_read_timeout(70, 0);
	auto Result = Client.Post(Path, Body, "application/json");
	*OutStatus = Result ? Result->status : 0;
	return Result ? Result->body : std::string();
}

bool FSorvanMockModels::Reset()
{
	int Status = 0;
	Post("/__control/reset", "{}", &Status);
	return Status == 200;
}

bool FSorvanMockModels::Script(const std::string& RepliesJson)
{
	int Status = 0;
	Post("/__control/script", "{\"replies\":" + RepliesJson + "}", &Status);
	return Status == 200;
}

bool FSorvanMockModels::WaitForRequests(int32 Count, int32 TimeoutMs)
{
	int Status = 0;
	Post("/__control/wait", "{\"requests\":" + std::to_string(Count) + ",\"timeout_ms\":" + std::to_string(TimeoutMs) + "}", &Status);
	return Status == 200;
}

std::string FSorvanMockModels::RequestLog()
{
	httplib::Client Client("127.0.0.1", ServerPort);
	auto Result = Client.Get("/__control/requests");
	return Result ? Result->body : std::string();
}
