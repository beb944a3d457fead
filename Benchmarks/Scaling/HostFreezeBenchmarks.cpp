// How long a request holds the editor, measured from outside: the built editor host runs on a copy
// of the sample project, a thread asks its status route every 50 ms, and the longest a status
// answer waited while a request ran is the freeze that request caused (the status route is
// answered on the game thread between requests, as every tool is). The graphs are the ones
// GraphSizeBenchmarks works on (knots, Print String chains, a mixed graph) at 200, 2,000 and
// 10,000 nodes, built by pastes through the local API (a body holds at most 1 MiB, so a big graph
// takes several). Each row is a request kind at one kind and size (arguments as there); counters:
// - "freeze_ms": the longest status wait during the request (the bar: at most 1,000 for a
//   fixed-size request at 10,000 nodes); "wall_ms": the request's own time; "game_cpu_ms": the
//   host's game thread CPU time meanwhile;
// - "reply_kb": the reply's size; "bytes_per_node" (save rows): the package file over the nodes.
// SORVAN_BENCH_HOST_SIZES="200,2000" runs fewer sizes.
// The rename rows work on skeletons that 200, 2,000 and 5,000 animation packages refer to (written
// into the copy before the host starts): the rename through manage_asset, then the save of its new
// path, which writes every referrer; "game_cpu_us_per_package" is the game thread's CPU per referrer.

#include "CoreMinimal.h"
#include "ScalingGraphText.h"
#include "SorvanTestHostLauncher.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>


namespace
{
	namespace fs = std::filesystem;
	using Clock = std::chrono::steady_clock;
	using ScalingGraphText::EKind;

	std::string Utf8(const FString& Text)
	{
		const FTCHARToUTF8 Converted(*Text, Text.Len());
		return std::string(Converted.Get(), size_t(Converted.Length()));
	}

	const int64_t ReferrerCounts[] = {200, 2000, 5000};

	std::string SkeletonPackage(int64_t Referrers) { return "/Game/Referenced" + std::to_string(Referrers) + "/SK_Target"; }

	/** A skeleton in Content/Referenced<N> and N animations naming it, as package files. */
	void WriteReferencedSkeleton(const fs::path& Content, int64_t Referrers)
	{
		const std::string Folder = "Referenced" + std::to_string(Referrers);
		const std::string Skeleton = SkeletonPackage(Referrers);
		fs::create_directories(Content / Folder / "Anims");
		std::ofstream(Content / Folder / "SK_Target.uasset") << "Begin Package Name=\"" << Skeleton << "\"\n"
			<< "Begin Object Class=/Script/Engine.Skeleton Name=\"SK_Target\" Flags=\"Public|Standalone|Transactional\"\n   BoneNames=(\"root\")\nEnd Object\nEnd Package\n";
		const std::string Reference = "/Script/Engine.Skeleton'" + Skeleton + ".SK_Target'";
		for (int64_t Index = 0; Index < Referrers; ++Index)
		{
			const std::string Name = "AS_Ref_" + std::to_string(Index);
			std::ofstream(Content / Folder / "Anims" / (Name + ".uasset")) << "Begin Package Name=\"/Game/" << Folder << "/Anims/" << Name << "\"\n"
				<< "Begin AssetRegistryTags Name=\"" << Name << "\"\n   Skeleton=\"" << Reference << "\"\nEnd AssetRegistryTags\n"
				<< "Begin Object Class=/Script/Engine.AnimSequence Name=\"" << Name << "\" Flags=\"Public|Standalone|Transactional\"\n   Skeleton=\"" << Reference
				<< "\"\nEnd Object\nEnd Package\n";
		}
	}

	SorvanTestHostLauncher::FSampleProjectHost& Host()
	{
		static SorvanTestHostLauncher::FSampleProjectHost Instance(SORVAN_EDITOR_EXE, "sorvan-host-freeze", [](const fs::path& Content)
			{
				for (const int64_t Referrers : ReferrerCounts)
				{
					WriteReferencedSkeleton(Content, Referrers);
				}
			});
		return Instance;
	}

	httplib::Headers TokenHeaders()
	{
		return {{"X-Sorvan-Token", Host().GetToken()}};
	}

	/** Asks the status route every 50 ms on a connection of its own and keeps when each ask was sent and answered. */
	class FStatusPoller
	{
	public:
		FStatusPoller()
			: Thread([this]() { Run(); })
		{
		}
		~FStatusPoller()
		{
			bStop = true;
			Thread.join();
		}

		/** The longest any ask waited that was waiting at some time in [Start, End] (an ask still unanswered counts until End). */
		double LongestWaitMs(Clock::time_point Start, Clock::time_point End)
		{
			// The ask that was sent before End is answered after the request ended, so wait for it.
			while (Clock::now() < End + std::chrono::milliseconds(120))
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
			std::lock_guard<std::mutex> Lock(Mutex);
			double Longest = 0.0;
			for (const auto& [Sent, Answered] : Asks)
			{
				if (Answered >= Start && Sent <= End)
				{
					Longest = std::max(Longest, std::chrono::duration<double, std::milli>(Answered - Sent).count());
				}
			}
			return Longest;
		}

	private:
		void Run()
		{
			httplib::Client Client("127.0.0.1", Host().GetPort());
			Client.set_read_timeout(600, 0);
			while (!bStop)
			{
				const Clock::time_point Sent = Clock::now();
				Client.Get("/api/v1/status", TokenHeaders());
				const Clock::time_point Answered = Clock::now();
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					Asks.emplace_back(Sent, Answered);
				}
				std::this_thread::sleep_until(Sent + std::chrono::milliseconds(50));
			}
		}

		std::mutex Mutex;
		std::vector<std::pair<Clock::time_point, Clock::time_point>> Asks;
		std::atomic<bool> bStop{false};
		std::thread Thread;
	};

	struct FMeasured
	{
		int Status = 0;
		std::string Body;
		double WallMs = 0.0;
		double FreezeMs = 0.0;
		double GameCpuMs = 0.0;
	};

	httplib::Client& ToolClient()
	{
		static httplib::Client Client("127.0.0.1", Host().GetPort());
		Client.set_read_timeout(600, 0);
		Client.set_write_timeout(600, 0);
		return Client;
	}

	FMeasured Post(const std::string& Route, const std::string& Body)
	{
		static FStatusPoller Poller;
		FMeasured Measured;
		const double CpuStart = SorvanTestHostLauncher::GameThreadCpuSeconds(Host().GetPid());
		const Clock::time_point Start = Clock::now();
		const httplib::Result Result = ToolClient().Post(("/api/v1/" + Route).c_str(), TokenHeaders(), Body, "application/json");
		const Clock::time_point End = Clock::now();
		Measured.GameCpuMs = (SorvanTestHostLauncher::GameThreadCpuSeconds(Host().GetPid()) - CpuStart) * 1e3;
		Measured.WallMs = std::chrono::duration<double, std::milli>(End - Start).count();
		Measured.FreezeMs = Poller.LongestWaitMs(Start, End);
		Measured.Status = Result ? Result->status : 0;
		Measured.Body = Result ? Result->body : std::string();
		return Measured;
	}

	/** A 200 whose batch, if it is one, failed no operation. */
	bool Succeeded(const FMeasured& Measured)
	{
		return Measured.Status == 200 && (Measured.Body.find("\"operations_failed\"") == std::string::npos || Measured.Body.find("\"operations_failed\": 0") != std::string::npos);
	}

	std::string Quoted(const FString& Text)
	{
		return "\"" + Utf8(ScalingGraphText::JsonEscape(Text)) + "\"";
	}

	/** Nodes per paste while building: a request body holds at most 1 MiB. */
	constexpr int32 BuildChunk = 1000;

	struct FGraph
	{
		std::string Blueprint;
		std::string AssetName;
		int32 Nodes = 0;
		/** The paste of the build that held the editor longest (BuildChunk nodes at most, into a graph growing to the full size). */
		FMeasured LongestPaste;
	};

	std::string GraphBody(const FGraph& Graph, const std::string& Rest = std::string())
	{
		return "{\"blueprint\":\"" + Graph.Blueprint + "\",\"graph\":\"EventGraph\"" + Rest + "}";
	}

	FGraph* GraphOf(EKind Kind, int32 Nodes)
	{
		static std::map<std::pair<int32, int32>, FGraph> Graphs;
		FGraph& Graph = Graphs[{int32(Kind), Nodes}];
		if (!Graph.Blueprint.empty())
		{
			return &Graph;
		}
		Graph.AssetName = std::string("BP_Host_") + Utf8(ScalingGraphText::KindName(Kind)) + "_" + std::to_string(Nodes);
		Graph.Blueprint = "/Game/HostFreeze/" + Graph.AssetName;
		Graph.Nodes = Nodes;
		if (Post("create_asset", "{\"asset_type\":\"Blueprint\",\"name\":\"" + Graph.AssetName + "\",\"path\":\"/Game/HostFreeze\",\"parent_class\":\"Actor\"}").Status != 200)
		{
			return nullptr;
		}
		if (Kind == EKind::Mixed && Post("manage_blueprint", "{\"blueprint\":\"" + Graph.Blueprint + "\",\"operations\":" + Utf8(ScalingGraphText::MixedVariableOperations()) + "}").Status != 200)
		{
			return nullptr;
		}
		for (int32 First = 0; First < Nodes; First += BuildChunk)
		{
			const int32 Count = std::min(BuildChunk, Nodes - First);
			const FString Text = ScalingGraphText::MakeGraphText(Kind, Count, First, 0, (First / BuildChunk) * 20 * 240);
			const FMeasured Pasted = Post("inject_t3d", GraphBody(Graph, ",\"t3d\":" + Quoted(Text)));
			if (Pasted.Status != 200)
			{
				return nullptr;
			}
			if (Pasted.FreezeMs >= Graph.LongestPaste.FreezeMs)
			{
				Graph.LongestPaste = Pasted;
			}
		}
		return &Graph;
	}

	/** Runs a request once and reports what the host did meanwhile. */
	void Report(benchmark::State& State, const FMeasured& Measured)
	{
		if (!Succeeded(Measured))
		{
			State.SkipWithError(("status " + std::to_string(Measured.Status) + ": " + Measured.Body.substr(0, 300)).c_str());
			return;
		}
		State.SetIterationTime(Measured.WallMs / 1e3);
		State.counters["freeze_ms"] = Measured.FreezeMs;
		State.counters["wall_ms"] = Measured.WallMs;
		State.counters["game_cpu_ms"] = Measured.GameCpuMs;
		State.counters["reply_kb"] = double(Measured.Body.size()) / 1024.0;
	}

	/** Runs Make's request for the row's kind and size. */
	void Run(benchmark::State& State, const std::function<FMeasured(FGraph&)>& Make)
	{
		if (!Host().IsServing())
		{
			State.SkipWithError("the editor host did not start");
			return;
		}
		FGraph* Graph = GraphOf(EKind(State.range(0)), int32(State.range(1)));
		if (Graph == nullptr)
		{
			State.SkipWithError("the graph could not be built");
			return;
		}
		for (auto _ : State)
		{
			Report(State, Make(*Graph));
		}
	}

	/**
	 * The pastes that built the graph, 1,000 nodes each (the whole graph below that), the one that
	 * held the editor longest. A paste of 10,000 at once is GraphSizeBenchmarks' (a body holds 1 MiB).
	 */
	void BM_HostPasteBuild(benchmark::State& State)
	{
		Run(State, [](FGraph& Graph) { return Graph.LongestPaste; });
	}

	void BM_HostSave(benchmark::State& State)
	{
		Run(State, [&State](FGraph& Graph)
			{
				const FMeasured Saved = Post("manage_asset", "{\"action\":\"save\",\"asset_path\":\"" + Graph.Blueprint + "\"}");
				const std::uintmax_t Bytes = fs::file_size(Host().GetContentDir() / "HostFreeze" / (Graph.AssetName + ".uasset"));
				State.counters["bytes_per_node"] = double(Bytes) / double(Graph.Nodes);
				return Saved;
			});
	}

	/** The text between Open and Close after From in Text, or empty. */
	std::string Between(const std::string& Text, size_t From, const std::string& Open, const std::string& Close, size_t Limit = std::string::npos)
	{
		const size_t Begin = Text.find(Open, From);
		if (Begin == std::string::npos || Begin >= Limit)
		{
			return std::string();
		}
		const size_t End = Text.find(Close, Begin + Open.size());
		return End == std::string::npos ? std::string() : Text.substr(Begin + Open.size(), End - Begin - Open.size());
	}

	/** The nodes of a page of the graph's T3D (as the JSON reply holds it), and a rewire of each exec link they start. */
	void ReadPage(const std::string& Page, std::vector<std::string>& OutNodes, std::vector<std::string>& OutRewires)
	{
		const std::string BlockStart = "Begin Object ";
		for (size_t At = Page.find(BlockStart); At != std::string::npos;)
		{
			const size_t Next = Page.find(BlockStart, At + 1);
			const std::string Node = Between(Page, At, "Name=\\\"", "\\\"");
			OutNodes.push_back(Node);
			for (const char* Pin : {"then", "else", "OutputPin"})
			{
				const size_t Record = Page.find(std::string("PinName=\\\"") + Pin + "\\\"", At);
				const std::string Target = Record < Next ? Between(Page, Record, "LinkedTo=(", " ", Page.find(")", Record)) : std::string();
				if (!Target.empty() && OutRewires.size() < 20)
				{
					const std::string Link = "\"source_node\":\"" + Node + "\",\"source_pin\":\"" + Pin + "\",\"target_node\":\"" + Target + "\",\"target_pin\":\""
						+ (Target.rfind("K2Node_Knot", 0) == 0 ? "InputPin" : "execute") + "\"";
					OutRewires.push_back("{\"action\":\"disconnect\"," + Link + "}");
					OutRewires.push_back("{\"action\":\"connect\"," + Link + "}");
				}
			}
			At = Next;
		}
	}

	/** 50 operations: exec links cut and made again, then node comments, on nodes in the middle of the graph. */
	void BM_HostEdit50(benchmark::State& State)
	{
		Run(State, [](FGraph& Graph)
			{
				const FMeasured Page = Post("export_t3d", GraphBody(Graph, ",\"offset\":" + std::to_string(Graph.Nodes / 2) + ",\"limit\":50"));
				std::vector<std::string> Nodes;
				std::vector<std::string> Operations;
				ReadPage(Page.Body, Nodes, Operations);
				for (size_t Index = 0; Index < Nodes.size() && Operations.size() < 50; ++Index)
				{
					Operations.push_back("{\"action\":\"set_node_property\",\"node\":\"" + Nodes[Index] + "\",\"property\":\"NodeComment\",\"value\":\"\\\"Checked\\\"\"}");
				}
				std::string Joined;
				for (const std::string& Operation : Operations)
				{
					Joined += (Joined.empty() ? "" : ",") + Operation;
				}
				return Post("edit_graph", GraphBody(Graph, ",\"operations\":[" + Joined + "]"));
			});
	}

	void BM_HostExportPage(benchmark::State& State)
	{
		Run(State, [](FGraph& Graph) { return Post("export_t3d", GraphBody(Graph, ",\"offset\":" + std::to_string(Graph.Nodes / 2) + ",\"limit\":50")); });
	}

	void BM_HostPaste100(benchmark::State& State)
	{
		Run(State, [&State](FGraph& Graph)
			{ return Post("inject_t3d", GraphBody(Graph, ",\"t3d\":" + Quoted(ScalingGraphText::MakeGraphText(EKind(State.range(0)), 100, 0, 0, -4000)))); });
	}

	/** A paste of 100 nodes (not timed), then the layout of those 100. */
	void BM_HostLayoutNew100(benchmark::State& State)
	{
		Run(State, [&State](FGraph& Graph)
			{
				const FMeasured Pasted = Post("inject_t3d", GraphBody(Graph, ",\"t3d\":" + Quoted(ScalingGraphText::MakeGraphText(EKind(State.range(0)), 100, 0, 0, -8000))));
				const size_t List = Pasted.Body.find("\"imported_nodes\"");
				static const std::regex Name(R"re("name": "(K2Node_\w+)")re");
				std::string Names;
				std::set<std::string> Seen;
				const std::string Listed = List == std::string::npos ? std::string() : Pasted.Body.substr(List);
				for (std::sregex_iterator It(Listed.begin(), Listed.end(), Name), End; It != End; ++It)
				{
					if (Seen.insert((*It)[1]).second)
					{
						Names += (Names.empty() ? "\"" : ",\"") + std::string((*It)[1]) + "\"";
					}
				}
				return Post("layout_graph", GraphBody(Graph, ",\"nodes\":[" + Names + "]"));
			});
	}

	void BM_HostExportWholeGraph(benchmark::State& State)
	{
		Run(State, [](FGraph& Graph) { return Post("export_t3d", GraphBody(Graph)); });
	}

	void BM_HostDescribe(benchmark::State& State)
	{
		Run(State, [](FGraph& Graph) { return Post("describe_graph", GraphBody(Graph)); });
	}

	void BM_HostLayoutWholeGraph(benchmark::State& State)
	{
		Run(State, [](FGraph& Graph) { return Post("layout_graph", GraphBody(Graph)); });
	}

	void Sizes(benchmark::internal::Benchmark* Bench)
	{
		Bench->ArgNames({"kind", "nodes"});
		std::vector<int64_t> Nodes = {200, 2000, 10000};
		if (const char* Chosen = std::getenv("SORVAN_BENCH_HOST_SIZES"))
		{
			Nodes.clear();
			std::stringstream List(Chosen);
			for (std::string Size; std::getline(List, Size, ',');)
			{
				Nodes.push_back(std::atoll(Size.c_str()));
			}
		}
		for (const int64_t Kind : {0, 1, 2})
		{
			for (const int64_t Size : Nodes)
			{
				Bench->Args({Kind, Size});
			}
		}
		Bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
	}
	/** The rename of the skeleton that the row's number of animations refer to (which loads them all). */
	void BM_HostRenameWidelyReferenced(benchmark::State& State)
	{
		if (!Host().IsServing())
		{
			State.SkipWithError("the editor host did not start");
			return;
		}
		for (auto _ : State)
		{
			const FMeasured Renamed = Post("manage_asset", "{\"action\":\"rename\",\"asset_path\":\"" + SkeletonPackage(State.range(0)) + "\",\"new_name\":\"SK_Renamed\"}");
			Report(State, Renamed);
			State.counters["game_cpu_us_per_package"] = Renamed.GameCpuMs * 1e3 / double(State.range(0));
		}
	}

	/** The save of the renamed skeleton's new path, which writes its old path and every referrer. */
	void BM_HostSaveWidelyReferenced(benchmark::State& State)
	{
		if (!Host().IsServing())
		{
			State.SkipWithError("the editor host did not start");
			return;
		}
		for (auto _ : State)
		{
			const std::string NewPath = SkeletonPackage(State.range(0)).substr(0, SkeletonPackage(State.range(0)).rfind('/')) + "/SK_Renamed";
			const FMeasured Saved = Post("manage_asset", "{\"action\":\"save\",\"asset_path\":\"" + NewPath + "\"}");
			Report(State, Saved);
			State.counters["game_cpu_us_per_package"] = Saved.GameCpuMs * 1e3 / double(State.range(0) + 2);
		}
	}

	void ReferrerSizes(benchmark::internal::Benchmark* Bench)
	{
		Bench->ArgName("referrers");
		for (const int64_t Referrers : ReferrerCounts)
		{
			Bench->Arg(Referrers);
		}
		Bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
	}
	BENCHMARK(BM_HostRenameWidelyReferenced)->Apply(ReferrerSizes);
	BENCHMARK(BM_HostSaveWidelyReferenced)->Apply(ReferrerSizes);
	BENCHMARK(BM_HostPasteBuild)->Apply(Sizes);
	BENCHMARK(BM_HostSave)->Apply(Sizes);
	BENCHMARK(BM_HostEdit50)->Apply(Sizes);
	BENCHMARK(BM_HostExportPage)->Apply(Sizes);
	BENCHMARK(BM_HostPaste100)->Apply(Sizes);
	BENCHMARK(BM_HostLayoutNew100)->Apply(Sizes);
	BENCHMARK(BM_HostExportWholeGraph)->Apply(Sizes);
	BENCHMARK(BM_HostDescribe)->Apply(Sizes);
	BENCHMARK(BM_HostLayoutWholeGraph)->Apply(Sizes);
}

BENCHMARK_MAIN();
