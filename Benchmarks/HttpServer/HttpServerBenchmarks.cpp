// GET /api/v1/status over one keep-alive loopback connection: the module's server (token check and
// game-thread hop included) side by side with a bare listener of the same HTTP library that answers
// the same bytes.
#include "CoreMinimal.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformTime.h"
#include "HttpServerResponse.h"
#include "Misc/GameThread.h"
#include "SorvanixModule.h"
#include "SorvanixServerAuth.h"
#include "SorvanTestNet.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
	const char* const Token = "benchmark-token-0123456789abcdef";
	int SorvanixPort = 0;
	int BarePort = 0;

	using SorvanTestNet::FindFreePort;

	void RunStatusRequests(benchmark::State& State, int Port)
	{
		httplib::Client Client("127.0.0.1", Port);
		Client.set_keep_alive(true);
		Client.set_tcp_nodelay(true);
		const httplib::Headers Headers = {{"X-Sorvan-Token", Token}};
		std::vector<double> Micros;
		Micros.reserve(1 << 16);
		for (auto _ : State)
		{
			const auto Start = std::chrono::steady_clock::now();
			const httplib::Result Result = Client.Get("/api/v1/status", Headers);
			const auto End = std::chrono::steady_clock::now();
			if (!Result || Result->status != 200)
			{
				State.SkipWithError("request failed");
				break;
			}
			Micros.push_back(std::chrono::duration<double, std::micro>(End - Start).count());
		}
		State.SetItemsProcessed(State.iterations());
		if (!Micros.empty())
		{
			std::sort(Micros.begin(), Micros.end());
			State.counters["p50_us"] = Micros[Micros.size() / 2];
			State.counters["p99_us"] = Micros[std::min(Micros.size() - 1, Micros.size() * 99 / 100)];
		}
	}

	void BM_SorvanixStatus(benchmark::State& State)
	{
		RunStatusRequests(State, SorvanixPort);
	}

	void BM_BareListenerStatus(benchmark::State& State)
	{
		RunStatusRequests(State, BarePort);
	}
}

BENCHMARK(BM_BareListenerStatus)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SorvanixStatus)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
	SorvanixPort = FindFreePort();
	BarePort = FindFreePort();
	setenv("SORVANIX_SERVER_TOKEN", Token, 1);
	setenv("SORVANIX_PORT", std::to_string(SorvanixPort).c_str(), 1);

	// Start on this thread, then hand the game-thread role to a pump thread for the run.
	FGameThread::SetCurrentThreadAsGameThread();
	FSorvanixModule Module;
	SorvanixServerAuth::Initialize();
	Module.StartHttpServer();
	if (!Module.bServerRunning)
	{
		return 1;
	}

	// The bare listener answers exactly the bytes the status route answers.
	std::string StatusBody;
	FHttpServerRequest Probe;
	Module.HandleStatus(Probe, [&StatusBody](TUniquePtr<FHttpServerResponse>&& Response)
		{
			StatusBody.assign(reinterpret_cast<const char*>(Response->Body.GetData()), Response->Body.Num());
		});
	httplib::Server Bare;
	Bare.set_tcp_nodelay(true);
	Bare.Get("/api/v1/status", [&StatusBody](const httplib::Request&, httplib::Response& Response)
		{
			Response.set_content(StatusBody, "application/json");
		});
	std::thread BareThread([&Bare]() { Bare.listen("127.0.0.1", BarePort); });
	while (!Bare.is_running())
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}

	// The pump waits as the editor host's loop does between its 60 Hz frames, so a request has to
	// wake it rather than find it polling.
	std::atomic<bool> bStop{false};
	std::thread Pump(
		[&bStop]()
		{
			FGameThread::SetCurrentThreadAsGameThread();
			constexpr double FrameSeconds = 1.0 / 60.0;
			double NextFrame = FPlatformTime::Seconds() + FrameSeconds;
			while (!bStop)
			{
				FGameThread::ProcessPending();
				const double Now = FPlatformTime::Seconds();
				if (Now >= NextFrame)
				{
					NextFrame = Now + FrameSeconds;
				}
				FGameThread::WaitForWork(NextFrame - FPlatformTime::Seconds());
			}
		});

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	bStop = true;
	FGameThread::Wake();
	Pump.join();
	FGameThread::SetCurrentThreadAsGameThread();
	Module.StopHttpServer();
	Bare.stop();
	BareThread.join();
	return 0;
}
