// The local API against a bare listener of the same HTTP library answering the same bytes, measured
// with a client that is not the bottleneck (raw sockets, the request written once, the reply read by
// its length).
//
// In process: GET /api/v1/status over one keep-alive connection, the module's server (token check and
// game-thread hop included) beside the bare listener; on the machine as it is and pinned to one CPU
// that a busy thread shares, with the process CPU time per request.
//
// The editor host on a copy of the sample project: the status route and a read tool (describe_graph
// of a sample Blueprint, the hop to the game thread included) with 1 and 8 clients at once, each on a
// kept-alive connection of its own. Host and bare listener take turns within every iteration, so
// both see the same machine; the counters give both rates, their ratio and latency percentiles, and
// the host's CPU time per request, all threads and its game thread alone (the serial stage, which
// bounds many clients and does not depend on how busy the machine is).
//
// In process, GET /api/v1/status while 16 clients with the token have each asked for a 12 MiB
// conversation and read none of it, with a key configured and without: how long the status answer
// takes (the goal is well under 1 s), and how long the sixteen replies took to be made.
//
// Then the host while 2,000 connections sit idle on its port, each holding half a request line and
// no token: how fast the status route answers new connections meanwhile, and how many of the idle
// ones the host still keeps open.
//
//   build/Benchmarks/HttpServer/HttpServerBenchmarks                                  # all
//   build/Benchmarks/HttpServer/HttpServerBenchmarks --benchmark_filter=HostVsBare    # the ratios
//   SORVAN_BENCH_HOST_PORT=<port> SORVAN_BENCH_HOST_TOKEN_FILE=<home>/.sorvan/server_token build/Benchmarks/HttpServer/HttpServerBenchmarks --benchmark_filter=Host
//                                                                                    # a host already running
#include "CoreMinimal.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformTime.h"
#include "HttpServerConstants.h"
#include "HttpServerResponse.h"
#include "Misc/GameThread.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Async/Async.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixServer.h"
#include "Shell/SorvanixServerAuth.h"
#include "SorvanTestHostLauncher.h"
#include "SorvanTestNet.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>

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
#include <future>
#include <iterator>
#include <latch>
#include <memory>
#include <numeric>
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

/** A client that costs the server's side nothing extra: one request text written at once, the reply read by its length. */
namespace SorvanBenchHttp
{
	/** A loopback connection whose small writes go out at once and whose reads give up after 20 s. */
	int ConnectLoopback(int Port)
	{
		const int Socket = SorvanTestNet::ConnectLoopback(Port);
		const int Yes = 1;
		::setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &Yes, sizeof(Yes));
		// A server that never answers ends the measurement instead of hanging it.
		const timeval ReplyLimit{20, 0};
		::setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, &ReplyLimit, sizeof(ReplyLimit));
		return Socket;
	}

	/** A GET when Body is empty, else a POST of JSON; the token header in both. */
	std::string MakeRequest(const char* Path, const std::string& Body, const std::string& Token)
	{
		std::string Request = std::string(Body.empty() ? "GET " : "POST ") + Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Sorvan-Token: " + Token + "\r\n";
		if (!Body.empty())
		{
			Request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(Body.size()) + "\r\n";
		}
		return Request + "\r\n" + Body;
	}

	class FFastClient
	{
	public:
		~FFastClient()
		{
			if (Socket >= 0)
			{
				::close(Socket);
			}
		}

		bool Connect(int InPort)
		{
			Port = InPort;
			Socket = ConnectLoopback(Port);
			return Socket >= 0;
		}

		/** Sends Request and reads one reply on the kept-alive connection; its status and body. */
		bool Exchange(const std::string& Request, int& OutStatus, std::string* OutBody)
		{
			if (::send(Socket, Request.data(), Request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Request.size()))
			{
				return false;
			}
			size_t HeadEnd;
			while ((HeadEnd = Buffer.find("\r\n\r\n")) == std::string::npos)
			{
				if (!Receive())
				{
					return false;
				}
			}
			OutStatus = Buffer.size() > 12 ? std::atoi(Buffer.c_str() + 9) : 0;
			const size_t Length = static_cast<size_t>(std::strtoull(HeaderValue(HeadEnd, "Content-Length:").c_str(), nullptr, 10));
			const bool bClosing = ::strncasecmp(HeaderValue(HeadEnd, "Connection:").c_str(), "close", 5) == 0;
			const size_t Total = HeadEnd + 4 + Length;
			while (Buffer.size() < Total)
			{
				if (!Receive())
				{
					return false;
				}
			}
			if (OutBody != nullptr)
			{
				OutBody->assign(Buffer, HeadEnd + 4, Length);
			}
			Buffer.erase(0, Total);
			// A server ends a kept-alive connection after so many requests; the next request goes on a new one.
			if (bClosing)
			{
				::close(Socket);
				Buffer.clear();
				return Connect(Port);
			}
			return true;
		}

	private:
		bool Receive()
		{
			char Chunk[64 * 1024];
			const ssize_t Received = ::recv(Socket, Chunk, sizeof(Chunk), 0);
			if (Received <= 0)
			{
				return false;
			}
			Buffer.append(Chunk, static_cast<size_t>(Received));
			return true;
		}

		/** The value of a header of the reply head ending at HeadEnd, Name with its colon; empty when absent. */
		std::string HeaderValue(size_t HeadEnd, const char* Name) const
		{
			const size_t NameLength = std::strlen(Name);
			for (size_t Line = Buffer.find("\r\n"); Line != std::string::npos && Line < HeadEnd; Line = Buffer.find("\r\n", Line + 2))
			{
				if (::strncasecmp(Buffer.c_str() + Line + 2, Name, NameLength) == 0)
				{
					const size_t Start = Buffer.find_first_not_of(' ', Line + 2 + NameLength);
					return Buffer.substr(Start, Buffer.find("\r\n", Start) - Start);
				}
			}
			return std::string();
		}

		int Port = 0;
		int Socket = -1;
		std::string Buffer;
	};
}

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
		SorvanBenchHttp::FFastClient Client;
		const std::string Request = SorvanBenchHttp::MakeRequest("/api/v1/status", "", Token);
		int Status = 0;
		if (!Client.Connect(*Port) || !Client.Exchange(Request, Status, nullptr))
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
			const bool bAnswered = Client.Exchange(Request, Status, nullptr);
			const auto End = std::chrono::steady_clock::now();
			if (!bAnswered || Status != 200)
			{
				State.SkipWithError(("request failed with status " + std::to_string(Status)).c_str());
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

// ---- The editor host beside the bare listener, several clients at once ----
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

	/** The built editor host on a copy of the sample project, with a HOME of its own (or one already running); stopped and removed at exit. */
	class FSampleHost
	{
	public:
		static FSampleHost& Get()
		{
			static FSampleHost Host;
			return Host;
		}

		bool IsServing() const { return !HostToken.empty(); }
		int GetPort() const { return Port; }
		const std::string& GetToken() const { return HostToken; }
		pid_t GetPid() const { return Pid; }

	private:
		FSampleHost()
		{
			// A host already running (for profiling it): its port, and the token file of its HOME.
			if (const char* RunningPort = std::getenv("SORVAN_BENCH_HOST_PORT"))
			{
				Port = std::atoi(RunningPort);
				Pid = -1;
				HostToken = ReadAll(std::getenv("SORVAN_BENCH_HOST_TOKEN_FILE") ? std::getenv("SORVAN_BENCH_HOST_TOKEN_FILE") : "");
				return;
			}
			Started = std::make_unique<SorvanTestHostLauncher::FSampleProjectHost>(SORVAN_EDITOR_EXE, "sorvan-http-bench");
			if (Started->IsServing())
			{
				Port = Started->GetPort();
				Pid = Started->GetPid();
				HostToken = Started->GetToken();
				WarmUp();
			}
		}

		/** A host that has just started answers its first seconds of requests slowly; measurements begin after them. */
		void WarmUp()
		{
			SorvanBenchHttp::FFastClient Client;
			const std::string Request = SorvanBenchHttp::MakeRequest("/api/v1/status", "", HostToken);
			const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
			int Status = 0;
			bool bServing = Client.Connect(Port);
			while (bServing && std::chrono::steady_clock::now() < Until)
			{
				bServing = Client.Exchange(Request, Status, nullptr);
			}
		}

		std::unique_ptr<SorvanTestHostLauncher::FSampleProjectHost> Started;
		int Port = 0;
		pid_t Pid = -1;
		std::string HostToken;
	};

	struct FRoute
	{
		const char* Path;
		/** Empty for a GET. */
		const char* Body;
		/** Requests each client sends per turn. */
		int PerClient;
		/** Text every host answer holds when the request did what it asks. */
		const char* Done;
	};

	const FRoute StatusRoute{"/api/v1/status", "", 400, "\"status\""};
	const FRoute DescribeRoute{"/api/v1/describe_graph", R"({"blueprint":"/Game/Blueprints/BP_DemoCharacter","graph":"EventGraph"})", 40, "\"node_count\""};

	/** The bare listener answers each route with the bytes the host answered it with. */
	std::string BareStatusBody;
	std::string BareDescribeBody;

	bool FetchBareBodies()
	{
		FSampleHost& Host = FSampleHost::Get();
		SorvanBenchHttp::FFastClient Client;
		int Status = 0;
		return Host.IsServing() && Client.Connect(Host.GetPort())
			&& Client.Exchange(SorvanBenchHttp::MakeRequest(StatusRoute.Path, StatusRoute.Body, Host.GetToken()), Status, &BareStatusBody) && Status == 200
			&& Client.Exchange(SorvanBenchHttp::MakeRequest(DescribeRoute.Path, DescribeRoute.Body, Host.GetToken()), Status, &BareDescribeBody) && Status == 200;
	}

	/** One turn: Clients clients, each on its own kept-alive connection, send PerClient requests as fast as answers come. */
	struct FTurnResult
	{
		double Seconds = 0.0;
		std::vector<double> Millis;
		bool bFailed = false;
	};

	void RunTurn(std::vector<std::unique_ptr<SorvanBenchHttp::FFastClient>>& Connections, const std::string& Request, const char* Done, int PerClient, FTurnResult& Out)
	{
		std::vector<std::vector<double>> Millis(Connections.size());
		std::atomic<bool> bFailed{false};
		const auto Start = std::chrono::steady_clock::now();
		std::vector<std::thread> Threads;
		for (size_t Client = 0; Client < Connections.size(); ++Client)
		{
			Threads.emplace_back([&, Client]()
			{
				std::string Body;
				Millis[Client].reserve(static_cast<size_t>(PerClient));
				for (int Nth = 0; Nth < PerClient && !bFailed; ++Nth)
				{
					const auto Sent = std::chrono::steady_clock::now();
					int Status = 0;
					if (!Connections[Client]->Exchange(Request, Status, &Body) || Status != 200 || Body.find(Done) == std::string::npos)
					{
						bFailed = true;
						return;
					}
					Millis[Client].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Sent).count());
				}
			});
		}
		for (std::thread& Thread : Threads)
		{
			Thread.join();
		}
		Out.Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		for (const std::vector<double>& Times : Millis)
		{
			Out.Millis.insert(Out.Millis.end(), Times.begin(), Times.end());
		}
		Out.bFailed = Out.bFailed || bFailed;
	}

	void ReportTurns(benchmark::State& State, const char* Name, FTurnResult& Result)
	{
		std::sort(Result.Millis.begin(), Result.Millis.end());
		const auto Percentile = [&Result](int Percent) { return Result.Millis[std::min(Result.Millis.size() - 1, Result.Millis.size() * static_cast<size_t>(Percent) / 100)]; };
		State.counters[std::string(Name) + "_rps"] = static_cast<double>(Result.Millis.size()) / Result.Seconds;
		State.counters[std::string(Name) + "_p50_ms"] = Percentile(50);
		State.counters[std::string(Name) + "_p99_ms"] = Percentile(99);
	}

	/**
	 * The host and the bare listener take turns within every iteration (their order alternating), with
	 * the same number of clients and requests; reports both rates, host/bare, and the host's CPU use.
	 */
	void RunHostVsBare(benchmark::State& State, const FRoute* Route)
	{
		FSampleHost& Host = FSampleHost::Get();
		if (!Host.IsServing() || ((BareStatusBody.empty() || BareDescribeBody.empty()) && !FetchBareBodies()))
		{
			State.SkipWithError("the editor host does not serve");
			return;
		}
		const int Clients = static_cast<int>(State.range(0));
		const std::string HostRequest = SorvanBenchHttp::MakeRequest(Route->Path, Route->Body, Host.GetToken());
		const std::string BareRequest = SorvanBenchHttp::MakeRequest(Route->Path, Route->Body, Token);
		std::vector<std::unique_ptr<SorvanBenchHttp::FFastClient>> HostConnections;
		std::vector<std::unique_ptr<SorvanBenchHttp::FFastClient>> BareConnections;
		for (int Index = 0; Index < Clients; ++Index)
		{
			HostConnections.push_back(std::make_unique<SorvanBenchHttp::FFastClient>());
			BareConnections.push_back(std::make_unique<SorvanBenchHttp::FFastClient>());
			if (!HostConnections.back()->Connect(Host.GetPort()) || !BareConnections.back()->Connect(BarePort))
			{
				State.SkipWithError("cannot connect");
				return;
			}
		}
		// One turn each first, so that connections and caches are warm on both sides.
		FTurnResult Warm;
		RunTurn(HostConnections, HostRequest, Route->Done, 1, Warm);
		RunTurn(BareConnections, BareRequest, Route->Done, 1, Warm);
		FTurnResult HostResult;
		FTurnResult BareResult;
		const double HostCpuStart = SorvanTestHostLauncher::ProcessCpuSeconds(Host.GetPid());
		const double GameThreadCpuStart = SorvanTestHostLauncher::GameThreadCpuSeconds(Host.GetPid());
		int Turn = 0;
		for (auto _ : State)
		{
			if (Turn++ % 2 == 0)
			{
				RunTurn(BareConnections, BareRequest, Route->Done, Route->PerClient, BareResult);
				RunTurn(HostConnections, HostRequest, Route->Done, Route->PerClient, HostResult);
			}
			else
			{
				RunTurn(HostConnections, HostRequest, Route->Done, Route->PerClient, HostResult);
				RunTurn(BareConnections, BareRequest, Route->Done, Route->PerClient, BareResult);
			}
			if (HostResult.bFailed || BareResult.bFailed)
			{
				State.SkipWithError(HostResult.bFailed ? "a host request failed" : "a bare request failed");
				return;
			}
		}
		State.SetItemsProcessed(static_cast<int64_t>(HostResult.Millis.size() + BareResult.Millis.size()));
		ReportTurns(State, "host", HostResult);
		ReportTurns(State, "bare", BareResult);
		State.counters["host_vs_bare"] = State.counters["host_rps"].value / State.counters["bare_rps"].value;
		const double HostRequests = static_cast<double>(HostResult.Millis.size());
		State.counters["host_cpu_per_req_us"] = (SorvanTestHostLauncher::ProcessCpuSeconds(Host.GetPid()) - HostCpuStart) * 1e6 / HostRequests;
		State.counters["host_game_thread_per_req_us"] = (SorvanTestHostLauncher::GameThreadCpuSeconds(Host.GetPid()) - GameThreadCpuStart) * 1e6 / HostRequests;
	}

	/** A connection that holds half a request line and no token, as a stalled or hostile client would. */
	class FIdleConnection
	{
	public:
		bool Open(int Port)
		{
			Socket = SorvanBenchHttp::ConnectLoopback(Port);
			return Socket >= 0 && ::send(Socket, "GET /api/v1/sta", 15, MSG_NOSIGNAL) == 15;
		}

		/** True while the server keeps the connection open. */
		bool IsHeld() const
		{
			pollfd Poll{Socket, POLLIN, 0};
			char Byte;
			return Socket >= 0 && !(::poll(&Poll, 1, 0) > 0 && ::recv(Socket, &Byte, 1, MSG_DONTWAIT | MSG_PEEK) <= 0);
		}

		~FIdleConnection()
		{
			if (Socket >= 0)
			{
				::close(Socket);
			}
		}

	private:
		int Socket = -1;
	};

	/**
	 * 2,000 idle connections on the host's port, then new connections asking for the status route
	 * for a while: the latency of those answers (the goal is under 1 s), and how many idle
	 * connections the host still holds at the end (it closes each once its head is overdue).
	 */
	void RunStatusBesideIdleConnections(benchmark::State& State)
	{
		FSampleHost& Host = FSampleHost::Get();
		if (!Host.IsServing())
		{
			State.SkipWithError("the editor host does not serve");
			return;
		}
		const int NumIdle = static_cast<int>(State.range(0));
		const std::string Request = SorvanBenchHttp::MakeRequest(StatusRoute.Path, "", Host.GetToken());
		std::vector<double> Millis;
		double OpenedAll = 0.0;
		int64_t StillHeld = 0;
		for (auto _ : State)
		{
			std::vector<std::unique_ptr<FIdleConnection>> Idle;
			const auto OpenStart = std::chrono::steady_clock::now();
			for (int Index = 0; Index < NumIdle; ++Index)
			{
				Idle.push_back(std::make_unique<FIdleConnection>());
				if (!Idle.back()->Open(Host.GetPort()))
				{
					State.SkipWithError("cannot open the idle connections (file limit?)");
					return;
				}
			}
			OpenedAll = std::chrono::duration<double>(std::chrono::steady_clock::now() - OpenStart).count();
			// Well inside the host's head deadline, so that every idle connection is still held.
			const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
			while (std::chrono::steady_clock::now() < Until)
			{
				const auto Sent = std::chrono::steady_clock::now();
				SorvanBenchHttp::FFastClient Client;
				int Status = 0;
				std::string Body;
				if (!Client.Connect(Host.GetPort()) || !Client.Exchange(Request, Status, &Body) || Status != 200)
				{
					State.SkipWithError(("status failed beside the idle connections after " + std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - Sent).count()) + " s").c_str());
					return;
				}
				Millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Sent).count());
			}
			StillHeld = std::count_if(Idle.begin(), Idle.end(), [](const std::unique_ptr<FIdleConnection>& Connection) { return Connection->IsHeld(); });
		}
		std::sort(Millis.begin(), Millis.end());
		State.SetItemsProcessed(static_cast<int64_t>(Millis.size()));
		State.counters["status_p50_ms"] = Millis[Millis.size() / 2];
		State.counters["status_p99_ms"] = Millis[std::min(Millis.size() - 1, Millis.size() * 99 / 100)];
		State.counters["status_max_ms"] = Millis.back();
		State.counters["idle_open_s"] = OpenedAll;
		State.counters["idle_still_held"] = static_cast<double>(StillHeld);
	}
}

namespace
{
	FSorvanixModule* InProcessModule = nullptr;

	/** Sleeps until every task queued on the thread pool before the call has run. */
	void WaitForPoolWork()
	{
		const int32 NumThreads = AsyncExecution::NumThreadPoolWorkers();
		const std::shared_ptr<std::latch> AllThreads = std::make_shared<std::latch>(NumThreads + 1);
		for (int32 Thread = 0; Thread < NumThreads; ++Thread)
		{
			Async(EAsyncExecution::ThreadPool, [AllThreads]() { AllThreads->arrive_and_wait(); });
		}
		AllThreads->arrive_and_wait();
	}

	/** Sleeps until every task queued for the game thread before the call has run. */
	void WaitForGameThread()
	{
		std::promise<void> Ran;
		std::future<void> HasRun = Ran.get_future();
		AsyncTask(ENamedThreads::GameThread, [&Ran]() { Ran.set_value(); });
		HasRun.wait();
	}

	/**
	 * Sixteen clients ask for a 12 MiB conversation each and never read; then status is asked on a
	 * new connection. range(0): a key configured (1) or none (0).
	 */
	void RunStatusBesideUnreadConversations(benchmark::State& State)
	{
		const FString SessionId = TEXT("5b1e8c3a-7d42-4f19-a6e0-2c9d83f4b710");
		const FString Path = SorvanixSessionStorage::GetSessionPath(SessionId);
		FString Conversation;
		for (int32 Entry = 0; Entry < 12; ++Entry)
		{
			Conversation += TEXT("{\"type\":\"assistant_message\",\"content\":[{\"type\":\"text\",\"text\":\"") + FString::ChrN(1024 * 1024, TEXT('a')) + TEXT("\"}]}\n");
		}
		if (!FFileHelper::SaveStringToFile(Conversation, *Path))
		{
			State.SkipWithError("cannot write the conversation");
			return;
		}
		InProcessModule->AgentConfig.OpenAIApiKey = State.range(0) ? TEXT("sk-live-bench-9f3c2a7d81e4b6c0a5d2") : TEXT("");
		const std::string SessionRequest = SorvanBenchHttp::MakeRequest(("/api/v1/agent/session?id=" + std::string(TCHAR_TO_UTF8(*SessionId))).c_str(), "", Token);
		const std::string StatusRequest = SorvanBenchHttp::MakeRequest("/api/v1/status", "", Token);
		std::vector<double> StatusMillis;
		std::vector<double> MadeSeconds;
		for (auto _ : State)
		{
			const auto Start = std::chrono::steady_clock::now();
			std::vector<int> Unread;
			for (int Client = 0; Client < 16; ++Client)
			{
				Unread.push_back(SorvanBenchHttp::ConnectLoopback(SorvanixPort));
				if (Unread.back() < 0 || ::send(Unread.back(), SessionRequest.data(), SessionRequest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(SessionRequest.size()))
				{
					State.SkipWithError("cannot ask for the conversation");
					return;
				}
			}
			const auto Sent = std::chrono::steady_clock::now();
			SorvanBenchHttp::FFastClient Client;
			int Status = 0;
			if (!Client.Connect(SorvanixPort) || !Client.Exchange(StatusRequest, Status, nullptr) || Status != 200)
			{
				State.SkipWithError("status failed beside the unread conversations");
				return;
			}
			StatusMillis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Sent).count());
			// Each reply is read on the pool, handed to the game thread, then scrubbed on the pool.
			WaitForPoolWork();
			WaitForGameThread();
			WaitForPoolWork();
			MadeSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
			for (const int Socket : Unread)
			{
				::close(Socket);
			}
		}
		IFileManager::Get().Delete(*Path);
		State.counters["status_max_ms"] = *std::max_element(StatusMillis.begin(), StatusMillis.end());
		State.counters["status_mean_ms"] = std::accumulate(StatusMillis.begin(), StatusMillis.end(), 0.0) / StatusMillis.size();
		State.counters["replies_made_s"] = std::accumulate(MadeSeconds.begin(), MadeSeconds.end(), 0.0) / MadeSeconds.size();
	}
}

BENCHMARK(RunStatusBesideUnreadConversations)->Arg(0)->Arg(1)->ArgName("key")->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(RunHostVsBare, Status, &StatusRoute)->Arg(1)->Arg(8)->ArgName("clients")->UseRealTime()->Iterations(10);
BENCHMARK_CAPTURE(RunHostVsBare, DescribeGraph, &DescribeRoute)->Arg(1)->Arg(8)->ArgName("clients")->UseRealTime()->Iterations(10);
BENCHMARK(RunStatusBesideIdleConnections)->Arg(2000)->ArgName("idle")->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
	// The idle-connection benchmark holds thousands of sockets.
	rlimit Files{};
	if (::getrlimit(RLIMIT_NOFILE, &Files) == 0 && Files.rlim_cur < Files.rlim_max)
	{
		Files.rlim_cur = Files.rlim_max;
		::setrlimit(RLIMIT_NOFILE, &Files);
	}
	SorvanixPort = FindFreePort();
	BarePort = FindFreePort();
	setenv("SORVANIX_SERVER_TOKEN", Token, 1);
	setenv("SORVANIX_PORT", std::to_string(SorvanixPort).c_str(), 1);

	// Start on this thread, then hand the game-thread role to a pump thread for the run.
	FGameThread::SetCurrentThreadAsGameThread();
	FSorvanixModule Module;
	InProcessModule = &Module;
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
	// The host's own status bytes once the host comparison has read them, the in-process module's before.
	Bare.Get("/api/v1/status", [&StatusBody](const httplib::Request&, httplib::Response& Response)
		{
			Response.set_content(BareStatusBody.empty() ? StatusBody : BareStatusBody, "application/json");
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
