#include "SorvanTestFakeMaker.h"

#include "Containers/StringConv.h"
#include "Misc/CString.h"

#include <httplib.h>

bool FSorvanFakeMaker::Start()
{
	void* ReadEnd = nullptr;
	void* WriteEnd = nullptr;
	if (!FPlatformProcess::CreatePipe(ReadEnd, WriteEnd))
	{
		return false;
	}
	const FString Script = FString(UTF8_TO_TCHAR(SORVAN_SOURCE_DIR)) / TEXT("Tests/Account/fake_maker_service.py");
	Process = FPlatformProcess::CreateProcArgv(TEXT("python3"), {TEXT("-B"), Script, TEXT("--port"), TEXT("0")}, false, true, true,
		nullptr, 0, nullptr, WriteEnd);
	FPlatformProcess::ClosePipe(nullptr, WriteEnd);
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

void FSorvanFakeMaker::Stop()
{
	if (Process.IsValid())
	{
		FPlatformProcess::TerminateProc(Process, true);
		FPlatformProcess::WaitForProc(Process);
		FPlatformProcess::CloseProc(Process);
		Process = FProcHandle();
	}
}

FString FSorvanFakeMaker::BaseUrl() const
{
	return FString::Printf(TEXT("http://127.0.0.1:%d"), ServerPort);
}

std::string FSorvanFakeMaker::Post(const std::string& Path, const std::string& Body, const char* ContentType, int* OutStatus)
{
	httplib::Client Client("127.0.0.1", ServerPort);
	auto Result = Client.Post(Path, Body, ContentType);
	*OutStatus = Result ? Result->status : 0;
	return Result ? Result->body : std::string();
}

std::string FSorvanFakeMaker::Get(const std::string& Path, int* OutStatus)
{
	httplib::Client Client("127.0.0.1", ServerPort);
	auto Result = Client.Get(Path);
	*OutStatus = Result ? Result->status : 0;
	return Result ? Result->body : std::string();
}

bool FSorvanFakeMaker::Reset()
{
	int Status = 0;
	Post("/__control/reset", "{}", "application/json", &Status);
	return Status == 200;
}

bool FSorvanFakeMaker::Script(const std::string& RepliesJson)
{
	int Status = 0;
	Post("/__control/script", "{\"replies\":" + RepliesJson + "}", "application/json", &Status);
	return Status == 200;
}

std::string FSorvanFakeMaker::RequestLog()
{
	int Status = 0;
	return Get("/__control/requests", &Status);
}
