#include "SorvanTestMockModels.h"

#include "SorvanTestLoopbackService.h"

#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

FSorvanMockModels* FSorvanMockModels::Shared()
{
	static FSorvanMockModels Service;
	// The static bool makes Start run only on the first call; if it failed, every later call
	// returns null without trying again.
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
	// A refused connection or a timeout leaves Result empty, so the status reads 0 and the callers
	// report failure.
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

std::string FSorvanMockModels::RecordedStreamReply(const char* FixtureName)
{
	std::ifstream File(std::string(SORVAN_SOURCE_DIR) + "/Tests/Providers/Fixtures/" + FixtureName, std::ios::binary);
	if (!File)
	{
		// A status 500 reply naming the file, so a missing fixture cannot pass as an empty stream.
		return std::string(R"({"kind":"raw","status":500,"body":"the fixture )") + FixtureName + R"( cannot be read"})";
	}
	std::stringstream Bytes;
	Bytes << File.rdbuf();
	std::string Body;
	for (const char Char : Bytes.str())
	{
		if (Char == '"' || Char == '\\')
		{
			Body += '\\';
			Body += Char;
		}
		else if (static_cast<unsigned char>(Char) < 0x20)
		{
			char Escape[8];
			std::snprintf(Escape, sizeof(Escape), "\\u%04x", static_cast<unsigned>(Char));
			Body += Escape;
		}
		else
		{
			Body += Char;
		}
	}
	return R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/event-stream; charset=utf-8"},"body":")" + Body + "\"}";
}
