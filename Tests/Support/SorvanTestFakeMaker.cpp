/*
 * Runs the fake maker's service as a child process and talks to it over HTTP on 127.0.0.1. Shared
 * starts one instance lazily. Post and Get open a fresh client for each call. Reset, Script and
 * RequestLog reach its __control paths, and the first two succeed only on status 200.
 */
#include "SorvanTestFakeMaker.h"

#include "SorvanTestLoopbackService.h"

#include <httplib.h>

FSorvanFakeMaker* FSorvanFakeMaker::Shared()
{
	static FSorvanFakeMaker Service;
	// A static const, so Start runs once: after a failed start every later call returns null
	// without retrying.
	static const bool bStarted = Service.Start();
	return bStarted ? &Service : nullptr;
}

bool FSorvanFakeMaker::Start()
{
	ServerPort = SorvanTestLoopbackService::Start(TEXT("Tests/Account/fake_maker_service.py"), Process);
	return ServerPort > 0;
}

void FSorvanFakeMaker::Stop()
{
	SorvanTestLoopbackService::Stop(Process);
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
	// RepliesJson is pasted in unchecked: "[]" becomes {"replies":[]}.
	Post("/__control/script", "{\"replies\":" + RepliesJson + "}", "application/json", &Status);
	return Status == 200;
}

std::string FSorvanFakeMaker::RequestLog()
{
	int Status = 0;
	return Get("/__control/requests", &Status);
}
