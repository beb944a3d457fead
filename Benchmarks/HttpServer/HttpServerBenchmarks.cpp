// GET /api/v1/status over one keep-alive loopback connection: the module's server (token check and
// game-thread hop included) side by side with a bare listener of the same HTTP library, with the
// same connection settings, that answers the same bytes. Each runs on the machine as it is and
// pinned to one CPU that a busy thread shares, and reports the process CPU time per request beside
// the request rate.
#include "CoreMinimal.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformTime.h"
#include "HttpServerConstants.h"
#include "HttpServerResponse.h"
#include "Misc/GameThread.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixServerAuth.h"
#include "SorvanTestNet.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
	const char* const Token = "benchmark-token-0123456789abcdef";
	int SorvanixPort = 0;
	int BarePort = 0;

	using SorvanTestNet::FindFreePort;

	enum class ECpuPlacement
	{
		/** Threads go wherever the scheduler puts them. */
		Free,
		/** Every thread of the process, and a busy thread, on one CPU. */
		OneSharedCpu
	};

	double ProcessCpuSeconds()
	{
		timespec Now{};
		::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
		return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
	}

	/** Sets the CPU mask of every thread the process has now; threads made later inherit their maker's. */
	void SetProcessAffinity(const cpu_set_t& Mask)
	{
		DIR* Tasks = ::opendir("/proc/self/task");
		if (Tasks == nullptr)
		{
			return;
		}
		while (const dirent* Entry = ::readdir(Tasks))
		{
			const pid_t ThreadId = static_cast<pid_t>(std::atoi(Entry->d_name));
			if (ThreadId > 0)
			{
				::sched_setaffinity(ThreadId, sizeof(Mask), &Mask);
			}
		}
		::closedir(Tasks);
	}

	/**
	 * Pins the whole process to the CPU it runs on and keeps that CPU busy with one more thread of
	 * ordinary priority, as a build or a game sharing the machine would; undone at the end of the
	 * scope. The busy thread also stops by itself after a while, should the scope never end.
	 */
	class FOneSharedCpu
	{
	public:
		FOneSharedCpu()
		{
			::sched_getaffinity(0, sizeof(Previous), &Previous);
			const int Cpu = std::max(0, ::sched_getcpu());
			cpu_set_t One;
			CPU_ZERO(&One);
			CPU_SET(Cpu, &One);
			SetProcessAffinity(One);
			Busy = std::thread([this]()
			{
				const auto GiveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(MaxBusySeconds);
				uint64 Sum = 0;
				for (uint64 Round = 0; !bStop.load(std::memory_order_relaxed); ++Round)
				{
					for (uint64 Step = 0; Step < 1000; ++Step)
					{
						Sum += Step * Step;
						benchmark::DoNotOptimize(Sum);
					}
					if (Round % 1024 == 0 && std::chrono::steady_clock::now() >= GiveUpAt)
					{
						break;
					}
				}
			});
		}

		~FOneSharedCpu()
		{
			bStop = true;
			Busy.join();
			SetProcessAffinity(Previous);
		}

		/** CPU seconds the busy thread has used so far. */
		double BusyCpuSeconds()
		{
			clockid_t Clock;
			timespec Used{};
			if (::pthread_getcpuclockid(Busy.native_handle(), &Clock) != 0 || ::clock_gettime(Clock, &Used) != 0)
			{
				return 0.0;
			}
			return static_cast<double>(Used.tv_sec) + static_cast<double>(Used.tv_nsec) * 1e-9;
		}

	private:
		static constexpr int MaxBusySeconds = 120;
		cpu_set_t Previous;
		std::atomic<bool> bStop{false};
		std::thread Busy;
	};

	void RunStatusRequests(benchmark::State& State, const int* Port, ECpuPlacement Placement)
	{
		httplib::Client Client("127.0.0.1", *Port);
		Client.set_keep_alive(true);
		Client.set_tcp_nodelay(true);
		const httplib::Headers Headers = {{"X-Sorvan-Token", Token}};
		if (!Client.Get("/api/v1/status", Headers))
		{
			State.SkipWithError("server not reachable");
			return;
		}
		std::vector<double> Micros;
		Micros.reserve(1 << 16);
		std::optional<FOneSharedCpu> SharedCpu;
		if (Placement == ECpuPlacement::OneSharedCpu)
		{
			SharedCpu.emplace();
		}
		const auto ServingCpuSeconds = [&SharedCpu]()
		{
			return ProcessCpuSeconds() - (SharedCpu ? SharedCpu->BusyCpuSeconds() : 0.0);
		};
		const double CpuStart = ServingCpuSeconds();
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
		const double CpuSeconds = ServingCpuSeconds() - CpuStart;
		SharedCpu.reset();
		State.SetItemsProcessed(State.iterations());
		if (!Micros.empty())
		{
			// The client's time is in it, the busy thread's is not.
			State.counters["cpu_us_per_req"] = CpuSeconds * 1e6 / static_cast<double>(Micros.size());
			std::sort(Micros.begin(), Micros.end());
			State.counters["p50_us"] = Micros[Micros.size() / 2];
			State.counters["p99_us"] = Micros[std::min(Micros.size() - 1, Micros.size() * 99 / 100)];
		}
	}
}

BENCHMARK_CAPTURE(RunStatusRequests, BareListener, &BarePort, ECpuPlacement::Free)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(RunStatusRequests, Sorvanix, &SorvanixPort, ECpuPlacement::Free)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(RunStatusRequests, BareListenerOneBusyCpu, &BarePort, ECpuPlacement::OneSharedCpu)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(RunStatusRequests, SorvanixOneBusyCpu, &SorvanixPort, ECpuPlacement::OneSharedCpu)->UseRealTime()->MinTime(2.0);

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

	// The bare listener answers exactly the bytes the status route answers, and serves its
	// connections as the module's listener does.
	std::string StatusBody;
	FHttpServerRequest Probe;
	Module.HandleStatus(Probe, [&StatusBody](TUniquePtr<FHttpServerResponse>&& Response)
		{
			StatusBody.assign(reinterpret_cast<const char*>(Response->Body.GetData()), Response->Body.Num());
		});
	httplib::Server Bare;
	Bare.new_task_queue = []()
	{
		return new httplib::ThreadPool(HttpServerConnectionSettings::NumWorkers);
	};
	Bare.set_keep_alive_max_count(HttpServerConnectionSettings::KeepAliveMaxRequests);
	Bare.set_keep_alive_timeout(HttpServerConnectionSettings::KeepAliveTimeoutSeconds);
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
