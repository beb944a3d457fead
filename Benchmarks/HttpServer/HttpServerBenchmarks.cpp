// GET /api/v1/status over one keep-alive loopback connection: the module's server (token check and
// game-thread hop included) side by side with a bare listener of the same HTTP library, with the
// same connection settings, that answers the same bytes. Each runs on the machine as it is and
// pinned to one CPU that a busy thread shares, and reports the process CPU time per request beside
// the request rate.
//
// Then the path a user's requests take: the built editor host on a copy of the sample project,
// with 1 and 8 clients sending at once (each on a kept-alive connection of its own) to the status
// route, a read tool (describe_graph of a sample Blueprint) and a small edit (edit_graph changing
// one pin default, compiled and saved as every edit is), beside the bare listener answering the
// read's bytes. Counters: the request rate, latency percentiles, and on the host how much of the
// time its game thread ran and waited for a CPU, its whole CPU use and its resident memory.
//
//   build/Benchmarks/HttpServer/HttpServerBenchmarks                                  # all
//   build/Benchmarks/HttpServer/HttpServerBenchmarks --benchmark_filter=Concurrent    # the host's routes
#include "CoreMinimal.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformTime.h"
#include "HttpServerConstants.h"
#include "HttpServerResponse.h"
#include "Misc/GameThread.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixServerAuth.h"
#include "SorvanTestHostLauncher.h"
#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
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

// ---- Tool routes of the editor host, several clients at once ----
namespace
{
	namespace fs = std::filesystem;

	std::string ReadAll(const fs::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		std::stringstream Buffer;
		Buffer << Stream.rdbuf();
		return Buffer.str();
	}

	/** The built editor host on a copy of the sample project, with a HOME of its own; stopped and removed at exit. */
	class FSampleHost
	{
	public:
		static FSampleHost& Get()
		{
			static FSampleHost Host;
			return Host;
		}

		bool IsServing() const { return !Token.empty(); }
		int GetPort() const { return Port; }
		const std::string& GetToken() const { return Token; }
		pid_t GetPid() const { return Pid; }

		~FSampleHost()
		{
			if (Pid > 0)
			{
				::kill(Pid, SIGINT);
				::waitpid(Pid, nullptr, 0);
			}
			SorvanTestTempDir::RemoveTree(Folder);
		}

	private:
		FSampleHost()
		{
			Folder = SorvanTestTempDir::MakeUnique("sorvan-http-bench");
			if (Folder.empty())
			{
				return;
			}
			const fs::path Home = fs::path(Folder) / "home";
			const fs::path Project = fs::path(Folder) / "DemoProject";
			std::error_code Error;
			fs::create_directories(Home, Error);
			fs::copy(fs::path(SORVAN_SOURCE_DIR) / "Samples" / "DemoProject", Project, fs::copy_options::recursive, Error);
			Port = FindFreePort();
			if (Error || Port == 0)
			{
				return;
			}
			Pid = SorvanTestHostLauncher::Launch(SORVAN_EDITOR_EXE, Project, SorvanTestHostLauncher::MakeEnvironment(Home, Port), fs::path(Folder) / "host-output.txt");
			// The limit only guards against a host that never serves.
			if (SorvanTestHostLauncher::WaitUntilServing(Pid, Port, std::chrono::seconds(120)))
			{
				Token = ReadAll(Home / ".sorvan" / "server_token");
			}
		}

		std::string Folder;
		int Port = 0;
		pid_t Pid = -1;
		std::string Token;
	};

	/** A thread's scheduler record: nanoseconds it has run on a CPU, and waited runnable for one; negative when unknown. */
	struct FSchedTimes
	{
		double RunNanoseconds = -1.0;
		double QueuedNanoseconds = -1.0;
	};

	FSchedTimes ThreadSchedTimes(pid_t Process, pid_t Thread)
	{
		std::ifstream Stat("/proc/" + std::to_string(Process) + "/task/" + std::to_string(Thread) + "/schedstat");
		FSchedTimes Times;
		Stat >> Times.RunNanoseconds >> Times.QueuedNanoseconds;
		return Stat ? Times : FSchedTimes();
	}

	/** CPU seconds the whole process has used (user and system, all its threads). */
	double ProcessCpuSecondsOf(pid_t Process)
	{
		std::ifstream Stat("/proc/" + std::to_string(Process) + "/stat");
		std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
		const size_t AfterName = Text.rfind(')');
		if (AfterName == std::string::npos)
		{
			return -1.0;
		}
		// After the name: state, then fields 4..13, then utime and stime.
		std::istringstream Fields(Text.substr(AfterName + 2));
		std::string Field;
		double Ticks = 0.0;
		for (int Index = 3; Index <= 15 && Fields >> Field; ++Index)
		{
			if (Index >= 14)
			{
				Ticks += std::atof(Field.c_str());
			}
		}
		return Ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
	}

	double ProcessResidentMiB(pid_t Process)
	{
		std::ifstream Status("/proc/" + std::to_string(Process) + "/status");
		for (std::string Line; std::getline(Status, Line);)
		{
			if (Line.rfind("VmRSS:", 0) == 0)
			{
				return std::atof(Line.c_str() + 6) / 1024.0;
			}
		}
		return -1.0;
	}

	struct FToolRequest
	{
		const char* Path;
		/** The body of the Nth request of client Client. */
		std::function<std::string(int Client, int Nth)> Body;
		/** Requests each client sends per benchmark iteration. */
		int PerClient;
		/** Text every answer holds when the request did what it asks (answers can be 200 and report a failed operation). */
		const char* Done;
	};

	std::string DescribeSampleBody(int, int)
	{
		return R"({"blueprint":"/Game/Blueprints/BP_DemoCharacter","graph":"EventGraph"})";
	}

	/** One change of one pin default on a sample Blueprint, a value no earlier request set: compiled and saved as every edit is. */
	std::string SmallEditBody(int Client, int Nth)
	{
		static std::atomic<int> Serial{0};
		return R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"","operations":[{"action":"set_pin_default","node":"K2Node_CallFunction_10","pin":"InString","value":"Bench)"
			+ std::to_string(Client) + "_" + std::to_string(Nth) + "_" + std::to_string(Serial.fetch_add(1)) + R"("}]})";
	}

	const FToolRequest StatusRoute{"/api/v1/status", nullptr, 50, "\"status\""};
	const FToolRequest DescribeRoute{"/api/v1/describe_graph", &DescribeSampleBody, 25, "\"node_count\""};
	const FToolRequest EditRoute{"/api/v1/edit_graph", &SmallEditBody, 5, "\"operations_failed\": 0"};

	/** Where the clients send: the host, or the bare listener answering the host's bytes. */
	enum class ETarget
	{
		Host,
		BareListener
	};

	std::string BareDescribeBody;

	/** The bare listener answers the describe route with the bytes the host answered it with. */
	bool FetchBareDescribeBody()
	{
		FSampleHost& Host = FSampleHost::Get();
		if (!Host.IsServing())
		{
			return false;
		}
		httplib::Client Client("127.0.0.1", Host.GetPort());
		const httplib::Result Reply = Client.Post(DescribeRoute.Path, {{"X-Sorvan-Token", Host.GetToken()}}, DescribeRoute.Body(0, 0), "application/json");
		if (!Reply || Reply->status != 200)
		{
			return false;
		}
		BareDescribeBody = Reply->body;
		return true;
	}

	/**
	 * Clients clients, each on a kept-alive connection of its own, send the route's requests at
	 * once and as fast as the answers come. Reports the request rate, the latency percentiles
	 * and, on the host, how busy its game thread (the main thread) was and its resident memory.
	 */
	void RunConcurrentRequests(benchmark::State& State, const FToolRequest* Route, ETarget Target)
	{
		FSampleHost& Host = FSampleHost::Get();
		if (!Host.IsServing())
		{
			State.SkipWithError("the editor host does not serve");
			return;
		}
		if (Target == ETarget::BareListener && BareDescribeBody.empty() && !FetchBareDescribeBody())
		{
			State.SkipWithError("the host's describe reply cannot be read");
			return;
		}
		const int Clients = static_cast<int>(State.range(0));
		const int Port = Target == ETarget::Host ? Host.GetPort() : BarePort;
		const httplib::Headers Headers = {{"X-Sorvan-Token", Target == ETarget::Host ? Host.GetToken() : std::string(Token)}};
		std::vector<std::unique_ptr<httplib::Client>> Connections;
		for (int Index = 0; Index < Clients; ++Index)
		{
			Connections.push_back(std::make_unique<httplib::Client>("127.0.0.1", Port));
			Connections.back()->set_keep_alive(true);
			Connections.back()->set_tcp_nodelay(true);
			Connections.back()->set_read_timeout(120, 0);
		}
		std::vector<std::vector<double>> Millis(static_cast<size_t>(Clients));
		std::atomic<bool> bFailed{false};
		std::atomic<int64_t> ReplyBytes{0};
		const auto Send = [&](int Client, int Nth)
		{
			httplib::Client& Connection = *Connections[static_cast<size_t>(Client)];
			const auto Start = std::chrono::steady_clock::now();
			const httplib::Result Reply = Route->Body ? Connection.Post(Route->Path, Headers, Route->Body(Client, Nth), "application/json")
													  : Connection.Get(Route->Path, Headers);
			const auto End = std::chrono::steady_clock::now();
			if (!Reply || Reply->status != 200 || Reply->body.find(Route->Done) == std::string::npos)
			{
				bFailed = true;
				return;
			}
			ReplyBytes = static_cast<int64_t>(Reply->body.size());
			Millis[static_cast<size_t>(Client)].push_back(std::chrono::duration<double, std::milli>(End - Start).count());
		};
		for (int Client = 0; Client < Clients && !bFailed; ++Client)
		{
			Send(Client, -1);
		}
		for (std::vector<double>& Times : Millis)
		{
			Times.clear();
		}
		const FSchedTimes GameThreadStart = ThreadSchedTimes(Host.GetPid(), Host.GetPid());
		const double HostCpuStart = ProcessCpuSecondsOf(Host.GetPid());
		const auto WallStart = std::chrono::steady_clock::now();
		int Round = 0;
		for (auto _ : State)
		{
			std::vector<std::thread> Threads;
			for (int Client = 0; Client < Clients; ++Client)
			{
				Threads.emplace_back([&, Client]()
					{
						for (int Nth = 0; Nth < Route->PerClient && !bFailed; ++Nth)
						{
							Send(Client, Round * Route->PerClient + Nth);
						}
					});
			}
			for (std::thread& Thread : Threads)
			{
				Thread.join();
			}
			++Round;
			if (bFailed)
			{
				State.SkipWithError("a request failed");
				return;
			}
		}
		const double WallNanoseconds = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - WallStart).count();
		std::vector<double> All;
		for (const std::vector<double>& Times : Millis)
		{
			All.insert(All.end(), Times.begin(), Times.end());
		}
		std::sort(All.begin(), All.end());
		State.SetItemsProcessed(static_cast<int64_t>(All.size()));
		if (All.empty())
		{
			return;
		}
		const auto Percentile = [&All](int Percent) { return All[std::min(All.size() - 1, All.size() * static_cast<size_t>(Percent) / 100)]; };
		State.counters["p50_ms"] = Percentile(50);
		State.counters["p90_ms"] = Percentile(90);
		State.counters["p99_ms"] = Percentile(99);
		State.counters["max_ms"] = All.back();
		State.counters["reply_bytes"] = static_cast<double>(ReplyBytes.load());
		if (Target == ETarget::Host)
		{
			const FSchedTimes GameThreadEnd = ThreadSchedTimes(Host.GetPid(), Host.GetPid());
			if (GameThreadStart.RunNanoseconds >= 0.0 && GameThreadEnd.RunNanoseconds >= 0.0)
			{
				// Busy near 1: the one game thread is what limits the rate. Well below 1 with many
				// clients waiting, and little time queued for a CPU, something else serialises them.
				State.counters["game_thread_busy"] = (GameThreadEnd.RunNanoseconds - GameThreadStart.RunNanoseconds) / WallNanoseconds;
				State.counters["game_thread_queued"] = (GameThreadEnd.QueuedNanoseconds - GameThreadStart.QueuedNanoseconds) / WallNanoseconds;
			}
			State.counters["host_cpu"] = (ProcessCpuSecondsOf(Host.GetPid()) - HostCpuStart) * 1e9 / WallNanoseconds;
			State.counters["host_rss_mib"] = ProcessResidentMiB(Host.GetPid());
		}
	}
}

BENCHMARK_CAPTURE(RunConcurrentRequests, BareListenerDescribe, &DescribeRoute, ETarget::BareListener)->Arg(1)->Arg(8)->ArgName("clients")->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(RunConcurrentRequests, HostStatus, &StatusRoute, ETarget::Host)->Arg(1)->Arg(8)->ArgName("clients")->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(RunConcurrentRequests, HostDescribeGraph, &DescribeRoute, ETarget::Host)->Arg(1)->Arg(8)->ArgName("clients")->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(RunConcurrentRequests, HostSmallEdit, &EditRoute, ETarget::Host)->Arg(1)->Arg(8)->ArgName("clients")->UseRealTime()->MinTime(2.0);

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
	Bare.Post(DescribeRoute.Path, [](const httplib::Request&, httplib::Response& Response)
		{
			Response.set_content(BareDescribeBody, "application/json");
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
