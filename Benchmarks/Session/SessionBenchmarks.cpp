// The path a user's requests take, against the running editor host on a copy of the sample project
// with 2,000-node Blueprints made by the project's own graph generator:
// - a long session: tool calls over HTTP that edit (50-operation batches), lay out, compile and
//   read the big Blueprints, with agent runs against the mock model service in between; it reports
//   the host's resident memory at the start, at the end and at its peak, and the longest pause of
//   the garbage collections the host ran between ticks (every 10 s here, so a session of a few
//   minutes sees several), in wall time and in the game thread's CPU time;
// - single requests on 2,000-node Blueprints: an edit batch, a layout, a 200-node import, the first
//   touch of a package that is not loaded yet, and export_t3d of the print chain.
// SORVAN_SESSION_TOOL_CALLS and SORVAN_SESSION_AGENT_RUNS change the session's length (2,000 and
// 50); SORVAN_SESSION_HOST names another host program to measure (an older build, say).

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Containers/StringConv.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Blueprint.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestHostLauncher.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	constexpr int32 GraphNodes = 2000;
	constexpr int32 ImportNodes = 200;
	constexpr int32 SessionBlueprints = 4;
	constexpr int32 FreshBlueprints = 10;
	const char* const ProviderKey = "sk-session-bench";

	int32 EnvironmentCount(const char* Name, int32 Default)
	{
		const char* Value = std::getenv(Name);
		return Value && std::atoi(Value) > 0 ? std::atoi(Value) : Default;
	}

	using SorvanTestHostLauncher::ReadFile;
	using SorvanTestHostLauncher::ProcessMemoryMiB;

	std::string ToUtf8(const FString& Text)
	{
		const FTCHARToUTF8 Utf8(*Text);
		return std::string(Utf8.Get(), Utf8.Length());
	}

	std::string JsonString(const std::string& Text)
	{
		std::string Out = "\"";
		for (const char Char : Text)
		{
			switch (Char)
			{
			case '"': Out += "\\\""; break;
			case '\\': Out += "\\\\"; break;
			case '\n': Out += "\\n"; break;
			case '\r': Out += "\\r"; break;
			case '\t': Out += "\\t"; break;
			default: Out += Char; break;
			}
		}
		return Out + "\"";
	}

	struct FLatencies
	{
		std::vector<double> Milliseconds;
		void Add(double Value) { Milliseconds.push_back(Value); }
		double Mean() const
		{
			double Sum = 0.0;
			for (const double Value : Milliseconds)
			{
				Sum += Value;
			}
			return Milliseconds.empty() ? 0.0 : Sum / double(Milliseconds.size());
		}
		double Percentile(double Fraction) const
		{
			if (Milliseconds.empty())
			{
				return 0.0;
			}
			std::vector<double> Sorted = Milliseconds;
			std::sort(Sorted.begin(), Sorted.end());
			return Sorted[std::min(Sorted.size() - 1, size_t(Fraction * double(Sorted.size())))];
		}
	};

	/**
	 * 50 operations on the print chain: ten exec links cut and made again, twenty print durations set
	 * to Value, ten node comments; the graph's shape stays, its values change with Value.
	 */
	std::string MakeEditBatch(const UEdGraph* Graph, const std::string& BlueprintPath, const char* Value)
	{
		const TArray<FString> Operations = SorvanTestGraphs::PrintChainEditOperations(Graph, UTF8_TO_TCHAR(Value), UTF8_TO_TCHAR(Value));
		return "{\"blueprint\":\"" + BlueprintPath + "\",\"graph\":\"EventGraph\",\"operations\":[" + ToUtf8(FString::Join(Operations, TEXT(","))) + "]}";
	}

	/** The scratch project, its big Blueprints and the requests made from them; built once per program. */
	struct FBenchProject
	{
		std::string Folder;
		fs::path Project;
		fs::path Home;
		/** Two edit batches per session Blueprint (durations 2.0 and 3.0), so each call changes something. */
		std::vector<std::pair<std::string, std::string>> EditBatches[SessionBlueprints];

		static std::string SessionPath(int32 Index) { return "/Game/Session/BP_Session" + std::to_string(Index); }
		static std::string FreshPath(const char* Kind, int32 Index) { return std::string("/Game/Session/BP_") + Kind + std::to_string(Index); }

		bool Make()
		{
			Folder = SorvanTestTempDir::MakeUnique("sorvan-session-bench");
			if (Folder.empty())
			{
				return false;
			}
			Project = fs::path(Folder) / "DemoProject";
			Home = fs::path(Folder) / "home";
			fs::create_directories(Home);
			fs::copy(fs::path(SORVAN_SOURCE_DIR) / "Samples" / "DemoProject", Project, fs::copy_options::recursive);
			// Collections every 10 s instead of every 61 s: a session of minutes sees several.
			std::ofstream(Project / "Config" / "DefaultEngine.ini", std::ios::app)
				<< "\n[/Script/Engine.GarbageCollectionSettings]\ngc.TimeBetweenPurgingPendingKillObjects=10\n";

			FGameThread::SetCurrentThreadAsGameThread();
			InitCoreUObject();
			FPackageName::RegisterMountPoint(TEXT("/Engine/"), FString(SORVAN_SOURCE_DIR) / TEXT("Engine/Content"));
			FPackageName::RegisterMountPoint(TEXT("/Game/"), FString(UTF8_TO_TCHAR((Project / "Content").string().c_str())));
			for (int32 Index = 0; Index < SessionBlueprints; ++Index)
			{
				const UBlueprint* Blueprint = MakeChain(SessionPath(Index), GraphNodes);
				if (!Blueprint)
				{
					return false;
				}
				EditBatches[Index] = {
					{SessionPath(Index), MakeEditBatch(Blueprint->UbergraphPages[0], SessionPath(Index), "2.0")},
					{SessionPath(Index), MakeEditBatch(Blueprint->UbergraphPages[0], SessionPath(Index), "3.0")}};
			}
			for (int32 Index = 0; Index < FreshBlueprints; ++Index)
			{
				if (!MakeChain(FreshPath("Load", Index), GraphNodes) || !MakeChain(FreshPath("Import", Index), GraphNodes))
				{
					return false;
				}
			}
			return MakeChain("/Game/Session/BP_ImportSource", ImportNodes) != nullptr;
		}

		~FBenchProject() { SorvanTestTempDir::RemoveTree(Folder); }

	private:
		static UBlueprint* MakeChain(const std::string& PackageName, int32 Nodes)
		{
			return SorvanTestGraphs::MakeSavedBlueprint(FString(UTF8_TO_TCHAR(PackageName.c_str())), Nodes,
				[Nodes](UBlueprint*, UEdGraph* Graph) { SorvanTestGraphs::FillPrintChain(Graph, Nodes); });
		}
	};

	/** The host on the scratch project, with the mock model service as its Anthropic address. */
	class FRunningHost
	{
	public:
		bool Start(FBenchProject& Bench, FSorvanMockModels& Mock)
		{
			Output = fs::path(Bench.Folder) / "host-output.txt";
			Port = SorvanTestNet::FindFreePort();
			const std::vector<std::string> Extra = {
				"SORVAN_HOST_ANTHROPIC_BASE_URL=" + ToUtf8(Mock.BaseUrl()),
				std::string("ANTHROPIC_API_KEY=") + ProviderKey,
				"SORVANIX_EVAL_MODEL=sonnet",
			};
			const char* Override = std::getenv("SORVAN_SESSION_HOST");
			const std::string Exe = Override && *Override ? Override : SORVAN_EDITOR_EXE;
			Pid = SorvanTestHostLauncher::Launch(Exe, Bench.Project, SorvanTestHostLauncher::MakeEnvironment(Bench.Home, Port, Extra), Output);
			if (!SorvanTestHostLauncher::WaitUntilServing(Pid, Port, std::chrono::seconds(120)))
			{
				return false;
			}
			Token = ReadFile(Bench.Home / ".sorvan" / "server_token");
			return true;
		}

		/** Posts Body to Path on a keep-alive connection; returns the status and the time in milliseconds. */
		std::pair<int, double> Post(const std::string& Path, const std::string& Body, std::string* OutBody = nullptr)
		{
			if (!Client)
			{
				Client = std::make_unique<httplib::Client>("127.0.0.1", Port);
				Client->set_keep_alive(true);
				Client->set_read_timeout(600, 0);
			}
			const auto Started = std::chrono::steady_clock::now();
			const httplib::Result Reply = Client->Post(Path, {{"X-Sorvan-Token", Token}}, Body, "application/json");
			const double Milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Started).count();
			if (OutBody && Reply)
			{
				*OutBody = Reply->body;
			}
			return {Reply ? Reply->status : -1, Milliseconds};
		}

		/** CPU time the host's threads have used so far, in milliseconds (what a request costs whatever the machine's load). */
		double CpuMilliseconds() const
		{
			double Nanoseconds = 0.0;
			std::error_code Ignored;
			for (const fs::directory_entry& Task : fs::directory_iterator(fs::path("/proc") / std::to_string(Pid) / "task", Ignored))
			{
				std::istringstream Fields(ReadFile(Task.path() / "schedstat"));
				double OnCpu = 0.0;
				Fields >> OnCpu;
				Nanoseconds += OnCpu;
			}
			return Nanoseconds / 1.0e6;
		}

		double ResidentMiB() const { return ProcessMemoryMiB(Pid, "VmRSS:"); }
		double PeakResidentMiB() const { return ProcessMemoryMiB(Pid, "VmHWM:"); }

		/**
		 * Stops the host as Ctrl-C does and reads the longest collection pause it logged, in wall time
		 * and in the game thread's CPU time (which a busy machine does not inflate); -1 when it logged none.
		 */
		std::pair<double, double> StopAndReadLongestCollectionMs()
		{
			Client.reset();
			if (Pid <= 0)
			{
				return {-1.0, -1.0};
			}
			::kill(Pid, SIGINT);
			::waitpid(Pid, nullptr, 0);
			Pid = -1;
			const std::string Text = ReadFile(Output);
			const std::string Marker = ", the longest took ";
			const std::string CpuMarker = " ms (";
			const size_t At = Text.find(Marker);
			if (At == std::string::npos)
			{
				return {-1.0, -1.0};
			}
			const size_t CpuAt = Text.find(CpuMarker, At);
			return {std::atof(Text.c_str() + At + Marker.size()), CpuAt == std::string::npos ? -1.0 : std::atof(Text.c_str() + CpuAt + CpuMarker.size())};
		}

		~FRunningHost()
		{
			if (Pid > 0)
			{
				::kill(Pid, SIGKILL);
				::waitpid(Pid, nullptr, 0);
			}
		}

	private:
		fs::path Output;
		int Port = 0;
		pid_t Pid = -1;
		std::string Token;
		std::unique_ptr<httplib::Client> Client;
	};

	FBenchProject& Bench()
	{
		static FBenchProject Project;
		static bool bMade = false;
		if (!bMade)
		{
			bMade = true;
			if (!Project.Make())
			{
				fprintf(stderr, "SessionBenchmarks: the scratch project cannot be made\n");
				std::exit(1);
			}
		}
		return Project;
	}

	/** One agent run: the model reads a big Blueprint, compiles it and answers. */
	std::string AgentScript(int32 Run)
	{
		const std::string Blueprint = "{\"blueprint\":\"" + FBenchProject::SessionPath(Run % SessionBlueprints) + "\"}";
		auto ToolUse = [](const std::string& Id, const char* Name, const std::string& Input)
		{
			return R"({"kind":"anthropic_stream","blocks":[{"type":"tool_use","id":")" + Id + R"(","name":")" + Name + R"(","input":)" + Input + "}]}";
		};
		return "[" + ToolUse("toolu_r" + std::to_string(Run), "read_blueprint", Blueprint) + "," +
			ToolUse("toolu_c" + std::to_string(Run), "compile_blueprint", Blueprint) + "," +
			R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"Read and compiled."}]}])";
	}
}

// The long session: tool calls in a fixed rotation (edit batch, read, layout, edit batch, compile)
// over the four 2,000-node Blueprints, and an agent run after every (calls / runs) tool calls.
static void BM_HostSession(benchmark::State& State)
{
	FBenchProject& Project = Bench();
	FSorvanMockModels Mock;
	FRunningHost Host;
	if (!Mock.Start() || !Host.Start(Project, Mock))
	{
		State.SkipWithError("the host or the mock model service did not start");
		return;
	}
	const int32 ToolCalls = EnvironmentCount("SORVAN_SESSION_TOOL_CALLS", 2000);
	const int32 AgentRuns = EnvironmentCount("SORVAN_SESSION_AGENT_RUNS", 50);
	const int32 CallsPerRun = std::max(1, ToolCalls / std::max(1, AgentRuns));
	std::map<std::string, FLatencies> Latencies;
	double ResidentAtStart = 0.0;
	int32 Failures = 0;
	int32 RunsDone = 0;
	for (auto _ : State)
	{
		ResidentAtStart = Host.ResidentMiB();
		for (int32 Call = 0; Call < ToolCalls; ++Call)
		{
			const int32 Target = Call % SessionBlueprints;
			const std::string Path = FBenchProject::SessionPath(Target);
			std::string Route;
			std::string Body;
			switch (Call % 5)
			{
			case 0:
			case 3:
				Route = "/api/v1/edit_graph";
				Body = (Call / 5) % 2 == 0 ? Project.EditBatches[Target][0].second : Project.EditBatches[Target][1].second;
				break;
			case 1:
				Route = "/api/v1/describe_graph";
				Body = "{\"blueprint\":\"" + Path + "\",\"graph\":\"EventGraph\"}";
				break;
			case 2:
				Route = "/api/v1/layout_graph";
				Body = "{\"blueprint\":\"" + Path + "\",\"graph\":\"EventGraph\"}";
				break;
			default:
				Route = "/api/v1/compile";
				Body = "{\"blueprint\":\"" + Path + "\"}";
				break;
			}
			const auto [Status, Milliseconds] = Host.Post(Route, Body);
			Failures += Status == 200 ? 0 : 1;
			Latencies[Route].Add(Milliseconds);
			if ((Call + 1) % CallsPerRun == 0 && RunsDone < AgentRuns)
			{
				Mock.Script(AgentScript(RunsDone));
				std::string Events;
				const auto [RunStatus, RunMilliseconds] = Host.Post("/api/v1/agent/run", "{\"input\":\"Read the Blueprint and compile it.\"}", &Events);
				Failures += RunStatus == 200 && Events.find("\"status\":\"completed\"") != std::string::npos ? 0 : 1;
				Latencies["/api/v1/agent/run"].Add(RunMilliseconds);
				++RunsDone;
			}
		}
	}
	State.counters["rss_start_mib"] = ResidentAtStart;
	State.counters["rss_end_mib"] = Host.ResidentMiB();
	State.counters["rss_peak_mib"] = Host.PeakResidentMiB();
	State.counters["tool_calls"] = ToolCalls;
	State.counters["agent_runs"] = RunsDone;
	State.counters["failures"] = Failures;
	for (const auto& [Route, Values] : Latencies)
	{
		const std::string Name = Route.substr(Route.rfind('/') + 1);
		State.counters[Name + "_mean_ms"] = Values.Mean();
		State.counters[Name + "_p95_ms"] = Values.Percentile(0.95);
	}
	const auto [LongestMs, LongestCpuMs] = Host.StopAndReadLongestCollectionMs();
	State.counters["gc_longest_ms"] = LongestMs;
	State.counters["gc_longest_cpu_ms"] = LongestCpuMs;
}
BENCHMARK(BM_HostSession)->Iterations(1)->Unit(benchmark::kSecond);

// Single requests on 2,000-node Blueprints through HTTP, each on a host of its own that has loaded
// the Blueprint once already (a package loads on first touch: BM_HostFirstTouch measures that).
namespace
{
	FRunningHost& LatencyHost()
	{
		static FSorvanMockModels Mock;
		static FRunningHost Host;
		static bool bStarted = false;
		if (!bStarted)
		{
			bStarted = true;
			if (!Mock.Start() || !Host.Start(Bench(), Mock))
			{
				fprintf(stderr, "SessionBenchmarks: the host did not start\n");
				std::exit(1);
			}
		}
		return Host;
	}

	void TimeRequests(benchmark::State& State, const std::function<std::pair<std::string, std::string>(int64)>& Request, const std::string& Warm = std::string())
	{
		FRunningHost& Host = LatencyHost();
		if (!Warm.empty())
		{
			Host.Post("/api/v1/describe_graph", Warm);
		}
		int64 Iteration = 0;
		double HostCpuMs = 0.0;
		for (auto _ : State)
		{
			const auto [Route, Body] = Request(Iteration++);
			std::string Reply;
			const double CpuBefore = Host.CpuMilliseconds();
			const auto [Status, Milliseconds] = Host.Post(Route, Body, &Reply);
			HostCpuMs += Host.CpuMilliseconds() - CpuBefore;
			if (Status != 200)
			{
				State.SkipWithError((Route + " answered " + std::to_string(Status) + ": " + Reply.substr(0, 300)).c_str());
				return;
			}
			State.SetIterationTime(Milliseconds / 1000.0);
		}
		State.counters["rss_mib"] = Host.ResidentMiB();
		State.counters["host_cpu_ms"] = Iteration > 0 ? HostCpuMs / double(Iteration) : 0.0;
	}

	std::string DescribeBody(const std::string& Path)
	{
		return "{\"blueprint\":\"" + Path + "\",\"graph\":\"EventGraph\"}";
	}
}

static void BM_HostEditBatch50(benchmark::State& State)
{
	FBenchProject& Project = Bench();
	TimeRequests(State, [&Project](int64 Iteration) { return std::make_pair(std::string("/api/v1/edit_graph"), Project.EditBatches[0][Iteration % 2].second); },
		DescribeBody(FBenchProject::SessionPath(0)));
}

static void BM_HostLayout(benchmark::State& State)
{
	TimeRequests(State, [](int64) { return std::make_pair(std::string("/api/v1/layout_graph"), DescribeBody(FBenchProject::SessionPath(1))); },
		DescribeBody(FBenchProject::SessionPath(1)));
}

static void BM_HostImport200Nodes(benchmark::State& State)
{
	FRunningHost& Host = LatencyHost();
	for (int32 Index = 0; Index < FreshBlueprints; ++Index)
	{
		Host.Post("/api/v1/describe_graph", DescribeBody(FBenchProject::FreshPath("Import", Index)));
	}
	// What an agent imports: the stripped text export_t3d gives of a 200-node chain.
	std::string Exported;
	Host.Post("/api/v1/export_t3d", "{\"blueprint\":\"/Game/Session/BP_ImportSource\"}", &Exported);
	TSharedPtr<FJsonObject> Reply;
	FString Text;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Exported.c_str()))), Reply) || !Reply.IsValid() ||
		!Reply->GetObjectField(TEXT("data"))->TryGetStringField(TEXT("t3d"), Text))
	{
		State.SkipWithError("export_t3d gave no text to import");
		return;
	}
	const std::string ImportText = ToUtf8(Text);
	// Each import goes into a Blueprint of its own, so every one lands in 2,000 nodes.
	TimeRequests(State, [&ImportText](int64 Iteration)
		{
			return std::make_pair(std::string("/api/v1/inject_t3d"),
				"{\"blueprint\":\"" + FBenchProject::FreshPath("Import", int32(Iteration % FreshBlueprints)) + "\",\"t3d\":" + JsonString(ImportText) + "}");
		});
	State.counters["import_bytes"] = double(ImportText.size());
}

static void BM_HostFirstTouch(benchmark::State& State)
{
	// The first request on each Blueprint loads its package: a compile of a Blueprint not touched before.
	TimeRequests(State, [](int64 Iteration)
		{
			return std::make_pair(std::string("/api/v1/compile"), "{\"blueprint\":\"" + FBenchProject::FreshPath("Load", int32(Iteration % FreshBlueprints)) + "\"}");
		});
}

static void BM_HostExportT3D(benchmark::State& State)
{
	TimeRequests(State, [](int64) { return std::make_pair(std::string("/api/v1/export_t3d"), "{\"blueprint\":\"" + FBenchProject::SessionPath(2) + "\"}"); },
		DescribeBody(FBenchProject::SessionPath(2)));
}

BENCHMARK(BM_HostEditBatch50)->UseManualTime()->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostLayout)->UseManualTime()->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostImport200Nodes)->UseManualTime()->Iterations(FreshBlueprints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostFirstTouch)->UseManualTime()->Iterations(FreshBlueprints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostExportT3D)->UseManualTime()->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
