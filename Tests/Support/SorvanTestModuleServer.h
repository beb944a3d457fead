#pragma once

// The module's local API on a free port with a known token, for one test (header-only; a program
// that includes it links Sorvanix, SorvanixPrivateHeaders and cpp-httplib, and has started its
// object world before making one).
#include "CoreMinimal.h"
#include "SorvanTestEnvironment.h"
#include "SorvanTestGameThread.h"
#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixServerAuth.h"

#include <httplib.h>

#include <string>
#include <utility>

class FSorvanTestModuleServer
{
public:
	static constexpr const char* Token = "module-server-test-token";

	explicit FSorvanTestModuleServer(const char* HomePrefix)
		: Home(HomePrefix)
	{
		if (Home.IsValid())
		{
			Env.Set("HOME", Home.Native);
		}
		Env.Set("SORVANIX_SERVER_TOKEN", Token);
		Port = SorvanTestNet::FindFreePort();
		Env.Set("SORVANIX_PORT", std::to_string(Port));
		SorvanixServerAuth::ResetForTesting();
		SorvanixServerAuth::Initialize();
		Module.StartHttpServer();
	}

	~FSorvanTestModuleServer()
	{
		Module.StopHttpServer();
		SorvanixServerAuth::ResetForTesting();
	}

	/** Status and body of a POST to Path, with the token unless told otherwise; status 0 when nothing came back. */
	std::pair<int, std::string> Post(const char* Path, const std::string& Body, bool bWithToken = true)
	{
		std::pair<int, std::string> Result(0, std::string());
		SorvanTestGameThread::RunWhilePumping([&]()
			{
				httplib::Client Http("127.0.0.1", Port);
				httplib::Headers Headers;
				if (bWithToken)
				{
					Headers.emplace("X-Sorvan-Token", Token);
				}
				if (const httplib::Result Reply = Http.Post(Path, Headers, Body, "application/json"))
				{
					Result = {Reply->status, Reply->body};
				}
			});
		return Result;
	}

	// Declared first so that they outlive the server.
	const FSorvanScopedTempDir Home;
	FScopedEnvironment Env;
	FSorvanixModule Module;
	int Port = 0;
};
