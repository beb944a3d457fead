// The memory the running editor host keeps per request, measured as a user measures it: the host on a
// copy of the sample project with a mixed Blueprint of 200 and one of 10,000 nodes, a 1 MB undo
// history, a collection every half second (or every SORVAN_KEPT_COLLECTION_SECONDS), every request through the local API, and the host's
// resident size (VmRSS) read after collections. Each benchmark warms up, reads the resident size,
// repeats its request (SORVAN_KEPT_CYCLES times, for a long run) reading it at each quarter;
// "kept_kb_per_request" is the growth over the number of requests (0 or below: nothing kept),
// "rss_mb_0" to "rss_mb_4" the readings. The host's process id is printed for a look at its mappings.
// - compiles of the 200- and the 10,000-node Blueprint;
// - edits moving ten nodes of the 10,000-node Blueprint, past the undo history's cap;
// - pastes of 1,500 knots into the 10,000-node Blueprint, each deleted again by one edit;
// - a mixed session of ten minutes (SORVAN_KEPT_SESSION_MINUTES) of every request kind on a third
//   Blueprint, of 2,000 nodes, a material, a widget and animation assets, with an agent run left
//   unreviewed every fifth round (none with SORVAN_KEPT_SESSION_RUNS=0): its resident size at the end of each minute, and how long renames,
//   moves and deletes of small assets took at its start and at its end;
// - agent runs through POST /api/v1/agent/run in one conversation (the mock model answers a tool call
//   reading the big Blueprint, then a text), and GET /api/v1/agent/session reads of that conversation.
// - one read of a conversation of 60,000 entries, and what of it stays resident after collections.
// SORVAN_KEPT_HOST names another host program to measure (an older build, say).

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "SorvanTestConversations.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestHostLauncher.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestNet.h"
#include "SorvanTestBlueprintRequests.h"
#include "SorvanTestMixedSession.h"
#include "SorvanTestTempDir.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	const char* const SmallPackage = "/Game/Kept/BP_Kept200";
	const char* const BigPackage = "/Game/Kept/BP_Kept10000";
	/** The mixed session's Blueprint. */
	const char* const SessionPackage = "/Game/Kept/BP_Kept2000";
	constexpr int32 SessionNodes = 2000;
	const char* const SessionId = "3b2f6c1e-9a4d-4e8b-a7c5-0d1e2f3a4b5c";
	/** A conversation of 60,000 entries (about 12 MB) on disk before the host starts. */
	const char* const BigSessionId = "7d4e2a91-5c3b-4f6e-8a1d-2b9c0e7f3a64";
	constexpr int32 BigSessionEntries = 60000;
	constexpr int32 BigNodes = 10000;
	constexpr int32 PastedKnots = 1500;

	/** The host's collection interval: half a second, or SORVAN_KEPT_COLLECTION_SECONDS (the editor's default is 61). */
	double CollectionSeconds()
	{
		const char* Set = std::getenv("SORVAN_KEPT_COLLECTION_SECONDS");
		return Set && std::atof(Set) > 0.0 ? std::atof(Set) : 0.5;
	}

	std::string ToUtf8(const FString& Text)
	{
		return std::string(reinterpret_cast<const char*>(FTCHARToUTF8(*Text).Get()));
	}

	/** The scratch project: the sample project, the two Blueprints saved, collections every half second and a 1 MB undo history. */
	struct FKeptProject
	{
		std::string Folder;
		fs::path Project;
		fs::path Home;
		/** The big Blueprint's second Print String of each group of ten, which the edits move. */
		std::vector<std::string> Prints;
		/** The same of the mixed session's Blueprint. */
		std::vector<std::string> SessionPrints;

		bool Make()
		{
			Folder = SorvanTestTempDir::MakeUnique("sorvan-host-kept");
			if (Folder.empty())
			{
				return false;
			}
			Project = fs::path(Folder) / "DemoProject";
			Home = fs::path(Folder) / "home";
			fs::create_directories(Home);
			fs::copy(fs::path(SORVAN_SOURCE_DIR) / "Samples" / "DemoProject", Project, fs::copy_options::recursive);
			SorvanTestConversations::WriteConversation(Project, BigSessionId, BigSessionEntries);
			std::ofstream(Project / "Config" / "DefaultEngine.ini", std::ios::app)
				<< "\n[/Script/Engine.GarbageCollectionSettings]\ngc.TimeBetweenPurgingPendingKillObjects=" << CollectionSeconds() << "\n";
			std::ofstream(Project / "Config" / "DefaultEditorPerProjectUserSettings.ini") << "[Undo]\nUndoBufferSize=1\n";

			FGameThread::SetCurrentThreadAsGameThread();
			InitCoreUObject();
			FPackageName::RegisterMountPoint(TEXT("/Engine/"), FString(SORVAN_SOURCE_DIR) / TEXT("Engine/Content"));
			FPackageName::RegisterMountPoint(TEXT("/Game/"), FString(UTF8_TO_TCHAR((Project / "Content").string().c_str())));
			const UBlueprint* Big = SorvanTestGraphs::MakeSavedMixedBlueprint(FString(UTF8_TO_TCHAR(BigPackage)), BigNodes);
			if (Big == nullptr || SorvanTestGraphs::MakeSavedMixedBlueprint(FString(UTF8_TO_TCHAR(SmallPackage)), 200) == nullptr)
			{
				return false;
			}
			const UBlueprint* Mixed = SorvanTestGraphs::MakeSavedMixedBlueprint(FString(UTF8_TO_TCHAR(SessionPackage)), SessionNodes);
			if (Mixed == nullptr)
			{
				return false;
			}
			for (const auto& [Graph, Names] : {std::make_pair(Big->UbergraphPages[0], &Prints), std::make_pair(Mixed->UbergraphPages[0], &SessionPrints)})
			{
				for (const FString& Print : SorvanTestGraphs::MixedGraphSecondPrints(Graph))
				{
					Names->push_back(ToUtf8(Print));
				}
			}
			return true;
		}

		~FKeptProject() { SorvanTestTempDir::RemoveTree(Folder); }
	};

	class FKeptHost
	{
	public:
		bool Start(const FKeptProject& Scratch, FSorvanMockModels& Mock)
		{
			Port = SorvanTestNet::FindFreePort();
			const std::vector<std::string> Extra = {"SORVAN_HOST_ANTHROPIC_BASE_URL=" + ToUtf8(Mock.BaseUrl()), "ANTHROPIC_API_KEY=sk-kept-memory", "SORVANIX_EVAL_MODEL=sonnet"};
			const char* Override = std::getenv("SORVAN_KEPT_HOST");
			const std::string Exe = Override && *Override ? Override : SORVAN_EDITOR_EXE;
			Pid = SorvanTestHostLauncher::Launch(Exe, Scratch.Project, SorvanTestHostLauncher::MakeEnvironment(Scratch.Home, Port, Extra), fs::path(Scratch.Folder) / "output.txt");
			if (!SorvanTestHostLauncher::WaitUntilServing(Pid, Port, std::chrono::seconds(180)))
			{
				return false;
			}
			std::fprintf(stderr, "host process %d\n", int(Pid));
			Token = SorvanTestHostLauncher::ReadFile(Scratch.Home / ".sorvan" / "server_token");
			return !Token.empty();
		}

		/** The status of a request; 0 when nothing came back. */
		int Send(const char* Method, const std::string& Route, const std::string& Body = std::string())
		{
			return Request(Method, Route, Body).first;
		}

		std::pair<int, std::string> Post(const std::string& Route, const std::string& Body) { return Request("POST", Route, Body); }

		/** The least resident size over two collection intervals and a second, in MiB. */
		double ResidentMiBAfterCollections() const
		{
			double Least = SorvanTestHostLauncher::ProcessMemoryMiB(Pid, "VmRSS:");
			for (int32 Reading = 0; Reading < int32(CollectionSeconds() * 20.0) + 10; ++Reading)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
				Least = std::min(Least, SorvanTestHostLauncher::ProcessMemoryMiB(Pid, "VmRSS:"));
			}
			return Least;
		}

		/** The status and body of a request; status 0 when nothing came back. */
		std::pair<int, std::string> Request(const char* Method, const std::string& Route, const std::string& Body)
		{
			httplib::Client Client("127.0.0.1", Port);
			Client.set_read_timeout(600, 0);
			const httplib::Headers WithToken = {{"X-Sorvan-Token", Token}};
			const httplib::Result Answer = std::string(Method) == "GET" ? Client.Get(Route, WithToken) : Client.Post(Route, WithToken, Body, "application/json");
			return Answer ? std::make_pair(Answer->status, Answer->body) : std::make_pair(0, std::string());
		}

		~FKeptHost()
		{
			if (Pid > 0)
			{
				::kill(Pid, SIGINT);
				::waitpid(Pid, nullptr, 0);
			}
		}

	private:
		int Port = 0;
		pid_t Pid = -1;
		std::string Token;
	};

	struct FKeptSession
	{
		FKeptProject Project;
		FSorvanMockModels Mock;
		FKeptHost Host;
		bool bReady = false;
	};

	/** One host for every benchmark of the program, started on first use. */
	FKeptSession& Session()
	{
		static FKeptSession Shared;
		static bool bStarted = false;
		if (!bStarted)
		{
			bStarted = true;
			Shared.bReady = Shared.Project.Make() && Shared.Mock.Start() && Shared.Host.Start(Shared.Project, Shared.Mock);
		}
		return Shared;
	}

	/** The measured requests of each benchmark: its own count, or SORVAN_KEPT_CYCLES for a long run. */
	int32 MeasuredCycles(int32 Default)
	{
		const char* Set = std::getenv("SORVAN_KEPT_CYCLES");
		return Set && std::atoi(Set) > 0 ? std::atoi(Set) : Default;
	}

	/** Readings of the resident size over the measured requests: their start and end, and three between. */
	constexpr int32 ResidentReadings = 4;

	/**
	 * Runs Request WarmUp times, then Measured times with readings of the resident size at their start,
	 * end and each quarter: "kept_kb_per_request" over all of them, "kept_kb_per_request_last_half"
	 * over the second half (growth that levels off shows there as none), "rss_mb_<n>" each reading.
	 */
	void MeasureKept(benchmark::State& State, int32 WarmUp, int32 DefaultMeasured, const std::function<bool(int32)>& Request)
	{
		FKeptSession& Kept = Session();
		if (!Kept.bReady)
		{
			State.SkipWithError("the host did not start");
			return;
		}
		const int32 Measured = MeasuredCycles(DefaultMeasured);
		for (auto _ : State)
		{
			int32 Failed = 0;
			for (int32 Index = 0; Index < WarmUp; ++Index)
			{
				Failed += Request(Index) ? 0 : 1;
			}
			std::vector<double> Readings = {Kept.Host.ResidentMiBAfterCollections()};
			int32 Index = WarmUp;
			for (int32 Reading = 1; Reading <= ResidentReadings; ++Reading)
			{
				for (; Index < WarmUp + Measured * Reading / ResidentReadings; ++Index)
				{
					Failed += Request(Index) ? 0 : 1;
				}
				Readings.push_back(Kept.Host.ResidentMiBAfterCollections());
				std::fprintf(stderr, "%d requests measured, %.1f MiB resident after collections\n", Index - WarmUp, Readings.back());
			}
			State.counters["kept_kb_per_request"] = (Readings.back() - Readings.front()) * 1024.0 / Measured;
			State.counters["kept_kb_per_request_last_half"] = (Readings.back() - Readings[ResidentReadings / 2]) * 1024.0 / (Measured - Measured / 2);
			for (size_t Reading = 0; Reading < Readings.size(); ++Reading)
			{
				State.counters["rss_mb_" + std::to_string(Reading)] = Readings[Reading];
			}
			State.counters["failed"] = Failed;
		}
	}

	void BM_HostKeptPerCompile(benchmark::State& State)
	{
		const std::string Body = std::string("{\"blueprint\":\"") + (State.range(0) == BigNodes ? BigPackage : SmallPackage) + "\"}";
		const int32 Measured = State.range(0) == BigNodes ? 60 : 600;
		MeasureKept(State, Measured / 6, Measured, [&Body](int32) { return Session().Host.Send("POST", "/api/v1/compile", Body) == 200; });
	}

	/** Ten nodes of the big graph moved by one edit, saved and recorded in the undo history, whose cap it passes again and again. */
	bool MoveTenNodes(int32 Round)
	{
		const std::vector<std::string>& Prints = Session().Project.Prints;
		std::string Moves;
		for (int32 Move = 0; Move < 10; ++Move)
		{
			Moves += std::string(Move > 0 ? "," : "") + R"({"action":"set_node_property","node":")" + Prints[(Round * 10 + Move * 97) % Prints.size()] +
				R"(","property":"NodePosX","value":")" + std::to_string(Round * 16 + Move) + "\"}";
		}
		return Session().Host.Send("POST", "/api/v1/edit_graph", std::string("{\"blueprint\":\"") + BigPackage + R"(","graph":"EventGraph","operations":[)" + Moves + "]}") == 200;
	}

	void BM_HostKeptPerEditPastTheUndoCap(benchmark::State& State)
	{
		MeasureKept(State, 60, 200, &MoveTenNodes);
	}

	/** 1,500 knots pasted into the big graph and deleted again by one edit. */
	bool PasteAndDelete(int32)
	{
		std::vector<std::string> Failures;
		SorvanTestBlueprintRequests::PasteAndDelete([](const std::string& Route, const std::string& Body) { return Session().Host.Post(Route, Body); }, BigPackage,
			PastedKnots, Failures);
		return Failures.empty();
	}

	void BM_HostKeptPerPasteAndDelete(benchmark::State& State)
	{
		MeasureKept(State, 10, 40, &PasteAndDelete);
	}

	/** One run in the benchmark's conversation: the model reads the big Blueprint's overview, then answers. */
	bool RunAgent(int32 Round)
	{
		FKeptSession& Kept = Session();
		const std::string Id = "toolu_kept" + std::to_string(Round);
		Kept.Mock.Script(std::string(R"([{"kind":"anthropic_stream","blocks":[{"type":"tool_use","id":")") + Id +
			R"(","name":"get_blueprint_overview","input":{"blueprint":")" + BigPackage + R"("}}]},{"kind":"anthropic_stream","blocks":[{"type":"text","text":"Read it."}]}])");
		return Kept.Host.Send("POST", "/api/v1/agent/run", std::string(R"({"input":"Read the big Blueprint, please.","session_id":")") + SessionId + "\"}") == 200;
	}

	void BM_HostKeptPerAgentRun(benchmark::State& State)
	{
		MeasureKept(State, 10, 40, &RunAgent);
	}

	void BM_HostKeptPerConversationRead(benchmark::State& State)
	{
		MeasureKept(State, 5, 30, [](int32) { return Session().Host.Send("GET", std::string("/api/v1/agent/session?id=") + SessionId) == 200; });
	}

	/** One read of a big conversation: what its parsed entries and reply took goes back to the system ("kept_mb"). */
	void BM_HostKeptAfterABigConversationRead(benchmark::State& State)
	{
		FKeptSession& Kept = Session();
		if (!Kept.bReady)
		{
			State.SkipWithError("the host did not start");
			return;
		}
		for (auto _ : State)
		{
			const double Before = Kept.Host.ResidentMiBAfterCollections();
			const bool bRead = Kept.Host.Send("GET", std::string("/api/v1/agent/session?id=") + BigSessionId) == 200;
			State.counters["kept_mb"] = Kept.Host.ResidentMiBAfterCollections() - Before;
			State.counters["rss_mb"] = Before;
			State.counters["failed"] = bRead ? 0 : 1;
		}
	}

	/** The mixed session's length in minutes: ten, or SORVAN_KEPT_SESSION_MINUTES. */
	double SessionMinutes()
	{
		const char* Set = std::getenv("SORVAN_KEPT_SESSION_MINUTES");
		return Set && std::atof(Set) > 0.0 ? std::atof(Set) : 10.0;
	}

	/** The median of the first or the last ten of some timings. */
	double MedianOfTen(const std::vector<SorvanTestBlueprintRequests::FAssetTimings>& Timings, bool bLast, double SorvanTestBlueprintRequests::FAssetTimings::* Field)
	{
		std::vector<double> Values;
		const size_t Count = std::min<size_t>(10, Timings.size());
		for (size_t Index = 0; Index < Count; ++Index)
		{
			Values.push_back(Timings[bLast ? Timings.size() - Count + Index : Index].*Field);
		}
		return SorvanTestBlueprintRequests::Median(Values);
	}

	/**
	 * A mixed session of every request kind on the 2,000-node Blueprint, the session's material,
	 * widget and animation assets, with a copy of a small Blueprint renamed, moved and deleted each
	 * round and every fifth round an agent run in a new conversation left unreviewed: the resident
	 * size after collections at the end of every minute ("rss_mb_min<n>"; the first is the level the
	 * rest compare with), how much the end holds over the first minute ("growth", flat is 1), and the
	 * medians of the first and last ten renames, moves and deletes.
	 */
	void BM_HostMixedSession(benchmark::State& State)
	{
		FKeptSession& Kept = Session();
		if (!Kept.bReady)
		{
			State.SkipWithError("the host did not start");
			return;
		}
		using FTimings = SorvanTestBlueprintRequests::FAssetTimings;
		const auto Post = [](const std::string& Route, const std::string& Body) { return Session().Host.Post(Route, Body); };
		const char* Runs = std::getenv("SORVAN_KEPT_SESSION_RUNS");
		const SorvanTestMixedSession::FScriptModel ScriptModel = Runs && std::string(Runs) == "0"
			? SorvanTestMixedSession::FScriptModel()
			: [](const std::string& Replies) { return Session().Mock.Script(Replies); };
		for (auto _ : State)
		{
			std::vector<std::string> Failures;
			std::vector<FTimings> Timings;
			SorvanTestMixedSession::MakeSessionAssets(Post, Failures);
			const auto Started = std::chrono::steady_clock::now();
			const auto Minutes = [&Started]() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count() / 60.0; };
			std::vector<double> PerMinute;
			for (int32 Round = 0; Minutes() < SessionMinutes(); ++Round)
			{
				Timings.push_back(SorvanTestMixedSession::MixedSessionRound(Post, ScriptModel, SessionPackage, Kept.Project.SessionPrints, Round, Failures));
				if (Minutes() >= double(PerMinute.size() + 1))
				{
					PerMinute.push_back(Kept.Host.ResidentMiBAfterCollections());
					std::fprintf(stderr, "minute %d: %d rounds, %.1f MiB resident after collections\n", int(PerMinute.size()), Round + 1, PerMinute.back());
				}
			}
			const double End = Kept.Host.ResidentMiBAfterCollections();
			for (size_t Minute = 0; Minute < PerMinute.size(); ++Minute)
			{
				State.counters["rss_mb_min" + std::to_string(Minute + 1)] = PerMinute[Minute];
			}
			State.counters["end_mb"] = End;
			State.counters["growth"] = PerMinute.empty() ? 0.0 : End / PerMinute.front();
			State.counters["rounds"] = double(Timings.size());
			State.counters["failed"] = double(Failures.size());
			for (const auto& [Name, Field] : {std::make_pair("rename", &FTimings::RenameMs), std::make_pair("move", &FTimings::MoveMs), std::make_pair("delete", &FTimings::DeleteMs)})
			{
				const double FirstMs = MedianOfTen(Timings, false, Field);
				const double LastMs = MedianOfTen(Timings, true, Field);
				State.counters[std::string(Name) + "_first_ms"] = FirstMs;
				State.counters[std::string(Name) + "_last_ms"] = LastMs;
				// Flat is 1: a ratio within one run is what a busy machine leaves comparable.
				State.counters[std::string(Name) + "_slowdown"] = FirstMs > 0.0 ? LastMs / FirstMs : 0.0;
			}
			if (!Failures.empty())
			{
				State.SkipWithError(("a request failed: " + Failures.front()).c_str());
			}
		}
	}

	BENCHMARK(BM_HostKeptAfterABigConversationRead)->Iterations(1)->Unit(benchmark::kSecond);
	BENCHMARK(BM_HostKeptPerCompile)->Arg(200)->Arg(BigNodes)->ArgName("nodes")->Iterations(1)->Unit(benchmark::kSecond);
	BENCHMARK(BM_HostKeptPerEditPastTheUndoCap)->Iterations(1)->Unit(benchmark::kSecond);
	BENCHMARK(BM_HostKeptPerPasteAndDelete)->Iterations(1)->Unit(benchmark::kSecond);
	BENCHMARK(BM_HostMixedSession)->Iterations(1)->Unit(benchmark::kSecond);
	BENCHMARK(BM_HostKeptPerAgentRun)->Iterations(1)->Unit(benchmark::kSecond);
	BENCHMARK(BM_HostKeptPerConversationRead)->Iterations(1)->Unit(benchmark::kSecond);
}

BENCHMARK_MAIN();
