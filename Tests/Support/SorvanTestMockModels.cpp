#include "SorvanTestMockModels.h"

#include "SorvanTestLoopbackService.h"

#include <httplib.h>

FSorvanMockModels* FSorvanMockModels::Shared()
{
	static FSorvanMockModels Service;
	static const bool bStarted = Service.Start();
	return bStarted ? &Service : nullptr;
}

bool FSorvanMockModels::Start()
{
	ServerPort = SorvanTestLoopbackService::Start(TEXT("Tests/MockModels/mock_models.py"), Process);
	return ServerPort > 0;
}

void FSorvanMockModels::Stop()
{
	SorvanTestLoopbackService::Stop(Process);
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

bool FSorvanMockModels::Reset(bool bStrict)
{
	int Status = 0;
	Post("/__control/reset", bStrict ? "{\"strict\":true}" : "{}", &Status);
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
