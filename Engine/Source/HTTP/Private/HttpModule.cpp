/*
 * Implements the request registry and the module around it. Enter and Leave bracket a request
 * under the registry mutex, counting it and holding its cancel flag. Shut-down stops new entries,
 * advances the generation, raises every held flag and blocks until the count drains, while
 * StartupModule only reopens entry.
 */
#include "HttpModule.h"

#include "Async/Async.h"
#include "Containers/StringConv.h"
#include "CurlHttpRequest.h"

#include <curl/curl.h>

namespace UE::Http::Private
{
	FHttpRegistry& GetRegistry()
	{
		// A function-local static: built once, on the first call, even when several threads call
		// at once.
		static FHttpRegistry Registry;
		return Registry;
	}

	bool FHttpRegistry::Enter(const std::shared_ptr<std::atomic<bool>>& Cancel, uint64& OutGeneration)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		if (!bRunning)
		{
			return false;
		}
		Active.insert(Cancel);
		++InFlight;
		OutGeneration = Generation;
		return true;
	}

	void FHttpRegistry::Leave(const std::shared_ptr<std::atomic<bool>>& Cancel)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Active.erase(Cancel);
		--InFlight;
		Drained.notify_all();
	}

	bool FHttpRegistry::IsCurrent(uint64 RequestGeneration)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return bRunning && Generation == RequestGeneration;
	}
}

using namespace UE::Http::Private;

FHttpModule& FHttpModule::Get()
{
	static FHttpModule Module;
	// curl's global set-up runs once, on the first Get; its result is kept but not checked.
	static const bool bCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
	(void)bCurlReady;
	return Module;
}

TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FHttpModule::CreateRequest()
{
	return MakeShared<FCurlHttpRequest>();
}

float FHttpModule::GetHttpTimeout() const
{
	std::lock_guard<std::mutex> Lock(GetRegistry().Mutex);
	return GetRegistry().DefaultTimeout;
}

void FHttpModule::SetHttpTimeout(float TimeoutInSeconds)
{
	std::lock_guard<std::mutex> Lock(GetRegistry().Mutex);
	// Zero or negative falls back to 180: SetHttpTimeout(-5) stores 180.
	GetRegistry().DefaultTimeout = TimeoutInSeconds > 0.f ? TimeoutInSeconds : 180.f;
}

void FHttpModule::StartupModule()
{
	std::lock_guard<std::mutex> Lock(GetRegistry().Mutex);
	GetRegistry().bRunning = true;
}

void FHttpModule::ShutdownModule()
{
	FHttpRegistry& Registry = GetRegistry();
	std::unique_lock<std::mutex> Lock(Registry.Mutex);
	Registry.bRunning = false;
	// Completions already queued for the game thread see another generation and do nothing.
	++Registry.Generation;
	for (const std::shared_ptr<std::atomic<bool>>& Cancel : Registry.Active)
	{
		Cancel->store(true);
	}
	// The wait releases the mutex so Leave can take it, and returns once InFlight is zero.
	Registry.Drained.wait(Lock, [&Registry]() { return Registry.InFlight == 0; });
}

int32 FHttpModule::GetNumRequestsInFlight() const
{
	std::lock_guard<std::mutex> Lock(GetRegistry().Mutex);
	return GetRegistry().InFlight;
}
