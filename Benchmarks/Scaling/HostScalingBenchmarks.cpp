// How long a fixed-size request holds the editor, measured from outside as a user's editor feels
// it: the host runs on a copy of the sample project holding mixed graphs of 200, 2,000 and 10,000
// nodes (events, branches, variable gets and sets, math, calls), and while each request runs another
// connection asks /api/v1/status every 50 ms. A status request waits while the game thread is busy,
// so the longest wait of one is the longest the editor froze during the request.
// - BM_HostStatusGap/<request>/<auto-save on|off>: for an edit of 50 operations, one inserted node,
//   a paste of 100 knots, a layout of those 100 new nodes, a batch of 50 add_variable and a compile,
//   "gap_ms_<size>" is the longest status wait over three rounds and "request_ms_<size>" the median
//   request time; with the auto-save off (SORVANIX_EVAL_ALLOW=1) the figures leave the save out.
// - BM_HostTransitions5000: 5,000 transitions of a state machine in one batch.
// - BM_HostLongEditingMemory: twelve rounds of those requests on the 10,000-node graph, the host's
//   resident memory after the first round and after the last, each after a collection of the host's
//   own (every 5 s here), and the longest status wait of all.
// - BM_HostCollectionPause: rounds on the 10,000-node graph that leave it at its size (the edit of 50
//   operations, a node inserted and deleted, a read, the status, a compile) for three of the host's
//   collection intervals at the engine's default (61.1 s), then the longest collection the host itself
//   timed (wall and game-thread CPU) and how many it ran.
// SORVAN_HOST_SCALING_EXE names another host program to measure (an older build, say).

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "SorvanTestBlueprintRequests.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestHostLauncher.h"
#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"
#include "SorvanTestUtf8.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	const int32 Sizes[] = {200, 2000, 10000};
	constexpr int32 Rounds = 3;
	constexpr int32 MemoryRounds = 12;
	constexpr int32 CollectionSeconds = 5;

	std::string BlueprintPath(int32 Size)
	{
		return "/Game/HostScaling/BP_Mixed" + std::to_string(Size);
	}

	/** The scratch project with a mixed-graph Blueprint per size, saved; its edit rounds are made from the graphs. */
	struct FScratchProject
	{
		std::string Folder;
		fs::path Project;
		fs::path Home;
		/** Per size, the operations of each round of edits, and the Print Strings each round's insert follows. */
		std::map<int32, std::vector<std::string>> EditRounds;
		std::map<int32, std::vector<std::string>> InsertAfter;
		int32 Copies = 0;

		bool Make()
		{
			Folder = SorvanTestTempDir::MakeUnique("sorvan-host-scaling");
			if (Folder.empty())
			{
				return false;
			}
			Project = fs::path(Folder) / "DemoProject";
			Home = fs::path(Folder) / "home";
			fs::copy(fs::path(SORVAN_SOURCE_DIR) / "Samples" / "DemoProject", Project, fs::copy_options::recursive);
			std::ofstream(Project / "Config" / "DefaultEngine.ini", std::ios::app)
				<< "\n[/Script/Engine.GarbageCollectionSettings]\ngc.TimeBetweenPurgingPendingKillObjects=" << CollectionSeconds << "\n";

			FGameThread::SetCurrentThreadAsGameThread();
			InitCoreUObject();
			FPackageName::RegisterMountPoint(TEXT("/Engine/"), FString(SORVAN_SOURCE_DIR) / TEXT("Engine/Content"));
			FPackageName::RegisterMountPoint(TEXT("/Game/"), FString(UTF8_TO_TCHAR((Project / "Content").string().c_str())));
			for (const int32 Size : Sizes)
			{
				const UBlueprint* Blueprint = MakeMixed(BlueprintPath(Size), Size);
				if (Blueprint == nullptr)
				{
					return false;
				}
				const UEdGraph* Graph = Blueprint->UbergraphPages[0];
				for (int32 Round = 0; Round < MemoryRounds; ++Round)
				{
					EditRounds[Size].push_back(ToUtf8(FString::Join(SorvanTestGraphs::MixedGraphEditOperations(Graph, Size, Round), TEXT(","))));
					InsertAfter[Size].push_back(ToUtf8(Graph->Nodes[(Round * 131 % (Size / 10)) * 10 + 6]->GetName()));
				}
			}
			return true;
		}

		/** A copy of the project for a host of its own (the auto-save of one host must not change what another loads). */
		fs::path Copy(const char* Name)
		{
			const fs::path Target = fs::path(Folder) / (std::string(Name) + "-" + std::to_string(++Copies));
			fs::copy(Project, Target, fs::copy_options::recursive);
			return Target;
		}

		~FScratchProject() { SorvanTestTempDir::RemoveTree(Folder); }

	private:
		static UBlueprint* MakeMixed(const std::string& PackageName, int32 Nodes)
		{
			return SorvanTestGraphs::MakeSavedBlueprint(FString(UTF8_TO_TCHAR(PackageName.c_str())), Nodes, [Nodes](UBlueprint* Blueprint, UEdGraph* Graph)
				{
					SorvanTestGraphs::FillMixedGraph(Blueprint, Graph, Nodes);
					FKismetEditorUtilities::CompileBlueprint(Blueprint);
				});
		}
	};

	FScratchProject& Scratch()
	{
		static FScratchProject Project;
		static bool bMade = false;
		if (!bMade)
		{
			bMade = true;
			if (!Project.Make())
			{
				std::fprintf(stderr, "HostScalingBenchmarks: the scratch project cannot be made\n");
				std::exit(1);
			}
		}
		return Project;
	}

	/** What one request did: its status and reply, its time and the longest status wait while it ran. */
	struct FMeasured
	{
		int Status = -1;
		std::string Body;
		double RequestMs = 0.0;
		double LongestWaitMs = 0.0;
	};

	/**
	 * The host on a copy of the scratch project, with the auto-save on or off, collecting every
	 * CollectionEvery seconds (the scratch project's interval when 0).
	 */
	class FRunningHost
	{
	public:
		bool Start(bool bAutoSave, double CollectionEvery = 0.0)
		{
			const char* Name = bAutoSave ? "save-on" : "save-off";
			const fs::path Project = Scratch().Copy(Name);
			if (CollectionEvery > 0.0)
			{
				// The host reads the last value of the key.
				std::ofstream(Project / "Config" / "DefaultEngine.ini", std::ios::app)
					<< "\n[/Script/Engine.GarbageCollectionSettings]\ngc.TimeBetweenPurgingPendingKillObjects=" << CollectionEvery << "\n";
			}
			const fs::path Home = Project.parent_path() / (Project.filename().string() + "-home");
			fs::create_directories(Home);
			Port = SorvanTestNet::FindFreePort();
			std::vector<std::string> Extra;
			if (!bAutoSave)
			{
				Extra.push_back("SORVANIX_EVAL_ALLOW=1");
			}
			const char* Override = std::getenv("SORVAN_HOST_SCALING_EXE");
			const std::string Exe = Override && *Override ? Override : SORVAN_EDITOR_EXE;
			OutputPath = Project.parent_path() / (Project.filename().string() + "-output.txt");
			Pid = SorvanTestHostLauncher::Launch(Exe, Project, SorvanTestHostLauncher::MakeEnvironment(Home, Port, Extra), OutputPath);
			if (!SorvanTestHostLauncher::WaitUntilServing(Pid, Port, std::chrono::seconds(120)))
			{
				return false;
			}
			Token = SorvanTestHostLauncher::ReadFile(Home / ".sorvan" / "server_token");
			return !Token.empty();
		}

		/** Posts Body to the tool route while another connection asks for the status every 50 ms. */
		FMeasured Post(const std::string& Tool, const std::string& Body)
		{
			std::atomic<bool> bDone{false};
			double LongestWait = 0.0;
			std::thread Poller([this, &bDone, &LongestWait]()
				{
					httplib::Client Status("127.0.0.1", Port);
					Status.set_keep_alive(true);
					Status.set_read_timeout(600, 0);
					while (!bDone.load())
					{
						const auto Asked = std::chrono::steady_clock::now();
						Status.Get("/api/v1/status", {{"X-Sorvan-Token", Token}});
						LongestWait = std::max(LongestWait, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Asked).count());
						std::this_thread::sleep_until(Asked + std::chrono::milliseconds(50));
					}
				});
			// The first status request is answered before the tool request starts.
			std::this_thread::sleep_for(std::chrono::milliseconds(60));
			httplib::Client Client("127.0.0.1", Port);
			Client.set_read_timeout(600, 0);
			FMeasured Measured;
			const auto Started = std::chrono::steady_clock::now();
			const httplib::Result Reply = Client.Post("/api/v1/" + Tool, {{"X-Sorvan-Token", Token}}, Body, "application/json");
			Measured.RequestMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Started).count();
			bDone.store(true);
			Poller.join();
			Measured.Status = Reply ? Reply->status : -1;
			Measured.Body = Reply ? Reply->body : std::string();
			Measured.LongestWaitMs = LongestWait;
			return Measured;
		}

		double ResidentMiB() const { return SorvanTestHostLauncher::ProcessMemoryMiB(Pid, "VmRSS:"); }

		/** Interrupts the host and waits for it to end; what it printed. */
		std::string Stop()
		{
			if (Pid > 0)
			{
				::kill(Pid, SIGINT);
				::waitpid(Pid, nullptr, 0);
				Pid = -1;
			}
			return SorvanTestHostLauncher::ReadFile(OutputPath);
		}

		~FRunningHost() { Stop(); }

	private:
		int Port = 0;
		pid_t Pid = -1;
		std::string Token;
		fs::path OutputPath;
	};

	std::string Quoted(const std::string& Text)
	{
		return "\"" + Text + "\"";
	}

	/** The names of the knots an inject_t3d reply lists as imported, as a JSON array. */
	std::string ImportedNames(const std::string& Reply)
	{
		std::string Array;
		for (const std::string& Name : SorvanTestBlueprintRequests::PastedKnotNames(Reply))
		{
			Array += (Array.empty() ? "" : ",") + Quoted(Name);
		}
		return "[" + Array + "]";
	}

	const char* const Requests[] = {"edit50", "insert_node", "paste100", "layout100", "add_variable50", "compile"};

	/**
	 * One round of the fixed-size requests on the Blueprint of Size nodes, in order, each measured;
	 * Round picks the edit's operations (one of MemoryRounds) and the new members' names.
	 */
	std::map<std::string, FMeasured> RunRound(FRunningHost& Host, int32 Size, int32 Round)
	{
		const std::string Blueprint = "\"blueprint\":" + Quoted(BlueprintPath(Size) + "." + "BP_Mixed" + std::to_string(Size));
		const std::string Graph = Blueprint + ",\"graph\":\"EventGraph\"";
		std::map<std::string, FMeasured> Measured;
		Measured["edit50"] = Host.Post("edit_graph", "{" + Graph + ",\"operations\":[" + Scratch().EditRounds[Size][Round % MemoryRounds] + "]}");
		Measured["insert_node"] = Host.Post("insert_node",
			"{" + Graph + ",\"node\":\"Print String\",\"connect_from\":{\"node\":" + Quoted(Scratch().InsertAfter[Size][Round % MemoryRounds]) + ",\"pin\":\"then\"}}");
		Measured["paste100"] = Host.Post("inject_t3d", "{" + Graph + ",\"t3d\":" + SorvanTestBlueprintRequests::KnotChainJson(100) + "}");
		Measured["layout100"] = Host.Post("layout_graph", "{" + Graph + ",\"nodes\":" + ImportedNames(Measured["paste100"].Body) + "}");
		std::string Variables;
		for (int32 Index = 0; Index < 50; ++Index)
		{
			Variables += (Index ? "," : "") + std::string("{\"action\":\"add_variable\",\"name\":\"Round") + std::to_string(Round) + "_" + std::to_string(Index) + "\",\"type\":\"int\"}";
		}
		Measured["add_variable50"] = Host.Post("manage_blueprint", "{" + Blueprint + ",\"operations\":[" + Variables + "]}");
		Measured["compile"] = Host.Post("compile", "{" + Blueprint + "}");
		return Measured;
	}

	/** Per request kind and size: the longest status wait over the rounds, and the median request time. */
	struct FGapTable
	{
		std::map<std::string, std::map<int32, double>> LongestWaitMs;
		std::map<std::string, std::map<int32, double>> MedianRequestMs;
		int32 Failures = 0;
	};

	const FGapTable& GapTable(bool bAutoSave)
	{
		static std::map<bool, FGapTable> Tables;
		if (const auto Found = Tables.find(bAutoSave); Found != Tables.end())
		{
			return Found->second;
		}
		FGapTable& Table = Tables[bAutoSave];
		FRunningHost Host;
		if (!Host.Start(bAutoSave))
		{
			std::fprintf(stderr, "HostScalingBenchmarks: the host did not start\n");
			std::exit(1);
		}
		for (const int32 Size : Sizes)
		{
			// The first touch loads the package; that is measured elsewhere.
			Host.Post("describe_graph", "{\"blueprint\":" + Quoted(BlueprintPath(Size)) + ",\"graph\":\"EventGraph\"}");
			std::map<std::string, std::vector<double>> Times;
			for (int32 Round = 0; Round < Rounds; ++Round)
			{
				for (const auto& [Kind, Measured] : RunRound(Host, Size, Round))
				{
					Table.Failures += Measured.Status == 200 && Measured.Body.find("\"success\": false") == std::string::npos ? 0 : 1;
					Table.LongestWaitMs[Kind][Size] = std::max(Table.LongestWaitMs[Kind][Size], Measured.LongestWaitMs);
					Times[Kind].push_back(Measured.RequestMs);
				}
			}
			for (auto& [Kind, Values] : Times)
			{
				std::sort(Values.begin(), Values.end());
				Table.MedianRequestMs[Kind][Size] = Values[Values.size() / 2];
			}
		}
		return Table;
	}

	void ReportGaps(benchmark::State& State, const std::string& Kind, bool bAutoSave)
	{
		for (auto _ : State)
		{
			const FGapTable& Table = GapTable(bAutoSave);
			for (const int32 Size : Sizes)
			{
				State.counters["gap_ms_" + std::to_string(Size)] = Table.LongestWaitMs.at(Kind).at(Size);
				State.counters["request_ms_" + std::to_string(Size)] = Table.MedianRequestMs.at(Kind).at(Size);
			}
			State.counters["failures"] = Table.Failures;
		}
	}

	/**
	 * 5,000 transitions between the 100 states of a new Animation Blueprint's state machine in one
	 * manage_state_machine batch (auto-save on): the longest status wait and the request time.
	 */
	void BM_HostTransitions5000(benchmark::State& State)
	{
		FRunningHost Host;
		if (!Host.Start(true))
		{
			State.SkipWithError("the host did not start");
			return;
		}
		for (auto _ : State)
		{
			const FMeasured Created = Host.Post("create_asset", R"({"asset_type":"AnimBlueprint","name":"ABP_Transitions","path":"/Game/HostScaling","skeleton":"/Game/Characters/SK_Mannequin"})");
			std::string States;
			for (int32 Index = 0; Index < 100; ++Index)
			{
				States += ",{\"action\":\"add_state\",\"name\":\"State_" + std::to_string(Index) + "\"}";
			}
			const FMeasured Machine = Host.Post("manage_state_machine",
				R"({"blueprint":"/Game/HostScaling/ABP_Transitions","state_machine":"","operations":[{"action":"add_state_machine","name":"Machine"})" + States + "]}");
			std::string Transitions;
			for (int32 Index = 0; Index < 5000; ++Index)
			{
				const int32 From = Index % 100;
				const int32 To = (From + 1 + Index / 100) % 100;
				Transitions += std::string(Index ? "," : "") + "{\"action\":\"add_transition\",\"from\":\"State_" + std::to_string(From) + "\",\"to\":\"State_" + std::to_string(To) + "\"}";
			}
			const FMeasured Added = Host.Post("manage_state_machine",
				R"({"blueprint":"/Game/HostScaling/ABP_Transitions","state_machine":"AnimGraph/Machine","operations":[)" + Transitions + "]}");
			State.counters["failures"] = (Created.Status == 200 ? 0 : 1) + (Machine.Status == 200 ? 0 : 1) + (Added.Status == 200 && Added.Body.find("\"success\": false") == std::string::npos ? 0 : 1);
			State.counters["gap_ms"] = Added.LongestWaitMs;
			State.counters["request_ms"] = Added.RequestMs;
		}
	}

	void BM_HostLongEditingMemory(benchmark::State& State)
	{
		FRunningHost Host;
		if (!Host.Start(true))
		{
			State.SkipWithError("the host did not start");
			return;
		}
		const auto AfterCollection = [&Host]()
		{
			std::this_thread::sleep_for(std::chrono::seconds(CollectionSeconds + 2));
			return Host.ResidentMiB();
		};
		// The first touch loads the package; that is measured elsewhere.
		Host.Post("describe_graph", "{\"blueprint\":" + Quoted(BlueprintPath(10000)) + ",\"graph\":\"EventGraph\"}");
		for (auto _ : State)
		{
			double Longest = 0.0;
			int32 Failures = 0;
			double FirstMiB = 0.0;
			for (int32 Round = 0; Round < MemoryRounds; ++Round)
			{
				for (const auto& [Kind, Measured] : RunRound(Host, 10000, Round))
				{
					Longest = std::max(Longest, Measured.LongestWaitMs);
					Failures += Measured.Status == 200 ? 0 : 1;
				}
				if (Round == 0)
				{
					FirstMiB = AfterCollection();
				}
			}
			const double LastMiB = AfterCollection();
			State.counters["first_round_mib"] = FirstMiB;
			State.counters["last_round_mib"] = LastMiB;
			State.counters["growth"] = LastMiB / FirstMiB;
			State.counters["longest_gap_ms"] = Longest;
			State.counters["failures"] = Failures;
		}
	}

	/** The node a reply names as "node_name", or empty. */
	std::string NodeNameIn(const std::string& Reply)
	{
		const std::string Key = "\"node_name\": \"";
		const size_t At = Reply.find(Key);
		return At == std::string::npos ? std::string() : Reply.substr(At + Key.size(), Reply.find('"', At + Key.size()) - At - Key.size());
	}

	/**
	 * One round on the 10,000-node graph that leaves it at its size: the 50-operation edit, a Print
	 * String inserted and deleted again (each saved), a description of the graph, the status and a
	 * compile. The requests that failed.
	 */
	int32 RunSteadyRound(FRunningHost& Host, int32 Round)
	{
		const std::string Blueprint = "\"blueprint\":" + Quoted(BlueprintPath(10000));
		const std::string Graph = Blueprint + ",\"graph\":\"EventGraph\"";
		const FMeasured Edited = Host.Post("edit_graph", "{" + Graph + ",\"operations\":[" + Scratch().EditRounds[10000][Round % MemoryRounds] + "]}");
		const FMeasured Inserted = Host.Post("insert_node", "{" + Graph + ",\"node\":\"Print String\"}");
		const FMeasured Deleted = Host.Post("edit_graph", "{" + Graph + ",\"operations\":[{\"action\":\"delete_node\",\"node\":" + Quoted(NodeNameIn(Inserted.Body)) + "}]}");
		const FMeasured Described = Host.Post("describe_graph", "{" + Graph + "}");
		const FMeasured Compiled = Host.Post("compile", "{" + Blueprint + "}");
		int32 Failures = 0;
		for (const FMeasured* Measured : {&Edited, &Inserted, &Deleted, &Described, &Compiled})
		{
			Failures += Measured->Status == 200 && Measured->Body.find("\"success\": false") == std::string::npos ? 0 : 1;
		}
		return Failures;
	}

	/** The host's own account of its collections: the line it logs at shut-down. */
	struct FCollectionAccount
	{
		int Collections = -1;
		double LongestMs = -1.0;
		double LongestCpuMs = -1.0;

		static FCollectionAccount Read(const std::string& Output)
		{
			FCollectionAccount Account;
			const size_t At = Output.find("Garbage collections between ticks: ");
			if (At != std::string::npos)
			{
				std::sscanf(Output.c_str() + At, "Garbage collections between ticks: %d, the longest took %lf ms (%lf ms", &Account.Collections, &Account.LongestMs,
					&Account.LongestCpuMs);
			}
			return Account;
		}
	};

	void BM_HostCollectionPause(benchmark::State& State)
	{
		constexpr double DefaultCollectionSeconds = 61.1;
		FRunningHost Host;
		if (!Host.Start(true, DefaultCollectionSeconds))
		{
			State.SkipWithError("the host did not start");
			return;
		}
		Host.Post("describe_graph", "{\"blueprint\":" + Quoted(BlueprintPath(10000)) + ",\"graph\":\"EventGraph\"}");
		for (auto _ : State)
		{
			int32 Failures = 0;
			int32 Rounds = 0;
			const auto Started = std::chrono::steady_clock::now();
			// Three intervals of editing: each collection finds an interval's garbage, as in a session at the default.
			while (std::chrono::steady_clock::now() - Started < std::chrono::duration<double>(3.0 * DefaultCollectionSeconds))
			{
				Failures += RunSteadyRound(Host, Rounds);
				++Rounds;
			}
			const FCollectionAccount Account = FCollectionAccount::Read(Host.Stop());
			State.counters["collections"] = Account.Collections;
			State.counters["longest_ms"] = Account.LongestMs;
			State.counters["longest_cpu_ms"] = Account.LongestCpuMs;
			State.counters["rounds"] = Rounds;
			State.counters["failures"] = Failures;
		}
	}
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	for (const bool bAutoSave : {true, false})
	{
		for (const char* Kind : Requests)
		{
			const std::string Name = std::string("BM_HostStatusGap/") + Kind + (bAutoSave ? "/save_on" : "/save_off");
			benchmark::RegisterBenchmark(Name.c_str(), [Kind, bAutoSave](benchmark::State& State) { ReportGaps(State, Kind, bAutoSave); })
				->Iterations(1)->Unit(benchmark::kMillisecond);
		}
	}
	benchmark::RegisterBenchmark("BM_HostTransitions5000", BM_HostTransitions5000)->Iterations(1)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("BM_HostLongEditingMemory", BM_HostLongEditingMemory)->Iterations(1)->Unit(benchmark::kSecond);
	benchmark::RegisterBenchmark("BM_HostCollectionPause", BM_HostCollectionPause)->Iterations(1)->Unit(benchmark::kSecond);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
