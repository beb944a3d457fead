// The host's resident memory over a long session, end to end: the host runs on a copy of the sample
// project holding a mixed graph of 2,000 nodes, collects every half second and keeps a small undo
// history, and a real HTTP client sends it rounds of mixed requests (status, reads, edits that save,
// an insert and a delete, a compile); a second session compiles a graph of 10,000 nodes and moves
// its nodes far past the default undo history's cap; a third does the same with two chat pages'
// event streams open; a fourth settles the reviews of agent runs that edited a big graph. What the
// host holds after a collection must not grow with the number of requests once the undo history is
// full: its resident size, and the heap in use and the objects alive its log gives after each
// collection, read several times over a session and taken at the pace they keep all through it.

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "Misc/GameThread.h"
#include "Misc/Guid.h"
#include "Misc/PackageName.h"
#include "SorvanTestBlueprintRequests.h"
#include "SorvanTestConversations.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestHostLauncher.h"
#include "SorvanTestLog.h"
#include "SorvanTestMixedSession.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"
#include "SorvanTestUtf8.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	constexpr int32 GraphNodes = 2000;
	/** The big graph the compiles and moves of the second session work on. */
	constexpr int32 BigGraphNodes = 10000;
	const char* const BlueprintPackage = "/Game/LongSession/BP_Mixed";
	const char* const BigBlueprintPackage = "/Game/LongSession/BP_Big";
	/** Short, so that the memory read after a run is the memory after a collection. */
	constexpr const char* CollectionSeconds = "0.5";
	/** Small, so that the warm-up fills the undo history and it holds no more afterwards. */
	constexpr const char* UndoMegabytes = "1";
	constexpr int32 WarmUpRounds = 20;
	/** Eight requests a round: 0.1 MB kept per request would add 64 MB, several times the bound. */
	constexpr int32 SessionRounds = 80;
	/** The editor's default undo history: a 10-move edit's record of the big graph (about 0.2 MB) fills it in some 80 rounds. */
	constexpr const char* BigUndoMegabytes = "16";
	constexpr int32 BigWarmUpRounds = 100;
	/** Two requests a round: 0.15 MB kept per request (the reported leak was twice that) would add 30 MB, past the bound. */
	constexpr int32 BigSessionRounds = 100;
	/**
	 * What a collection leaves may differ between two readings without anything being kept: the
	 * allocator places blocks differently and gives free pages back when it sees fit. A fifth of the
	 * memory after the warm-up covers that and is far below what a request's leftovers would add.
	 */
	constexpr double AllowedGrowth = 1.2;

	/** The scratch project: the sample project with the mixed graph saved, the collection interval and undo size set. */
	struct FLongSessionProject
	{
		std::string Folder;
		fs::path Project;
		fs::path Home;
		/** Names of the graph's second Print String of each group of ten, whose Duration the edits set. */
		std::vector<std::string> Prints;
		int32 Nodes = GraphNodes;
		std::string Package = BlueprintPackage;

		const char* UndoSize = UndoMegabytes;

		explicit FLongSessionProject(int32 InNodes = GraphNodes, const char* InPackage = BlueprintPackage, const char* InUndoSize = UndoMegabytes)
			: Nodes(InNodes)
			, Package(InPackage)
			, UndoSize(InUndoSize)
		{
		}

		bool Make()
		{
			Folder = SorvanTestTempDir::MakeUnique("sorvan-long-session");
			if (Folder.empty())
			{
				return false;
			}
			Project = fs::path(Folder) / "DemoProject";
			Home = fs::path(Folder) / "home";
			fs::create_directories(Home);
			fs::copy(fs::path(SORVAN_SOURCE_DIR) / "Samples" / "DemoProject", Project, fs::copy_options::recursive);
			std::ofstream(Project / "Config" / "DefaultEngine.ini", std::ios::app)
				<< "\n[/Script/Engine.GarbageCollectionSettings]\ngc.TimeBetweenPurgingPendingKillObjects=" << CollectionSeconds << "\n";
			std::ofstream(Project / "Config" / "DefaultEditorPerProjectUserSettings.ini") << "[Undo]\nUndoBufferSize=" << UndoSize << "\n";

			FGameThread::SetCurrentThreadAsGameThread();
			InitCoreUObject();
			FPackageName::RegisterMountPoint(TEXT("/Engine/"), FString(SORVAN_SOURCE_DIR) / TEXT("Engine/Content"));
			FPackageName::RegisterMountPoint(TEXT("/Game/"), FString(UTF8_TO_TCHAR((Project / "Content").string().c_str())));
			const UBlueprint* Blueprint = SorvanTestGraphs::MakeSavedMixedBlueprint(FString(UTF8_TO_TCHAR(Package.c_str())), Nodes);
			if (Blueprint == nullptr)
			{
				return false;
			}
			for (const FString& Print : SorvanTestGraphs::MixedGraphSecondPrints(Blueprint->UbergraphPages[0]))
			{
				Prints.push_back(ToUtf8(Print));
			}
			return true;
		}

		~FLongSessionProject() { SorvanTestTempDir::RemoveTree(Folder); }
	};

	/** The host's memory while idle after collections; Objects and HeapMiB are -1 when its log said nothing. */
	struct FMemoryReading
	{
		double ResidentMiB = 0.0;
		double HeapMiB = -1.0;
		double Objects = -1.0;
	};

	/**
	 * How much a measure grew over a session at the pace it keeps all through it: the median of its
	 * growth per request between consecutive readings (X: the requests made when each was read), times
	 * the requests. What each request keeps shows between every two readings; a step made once (a
	 * table that doubles, a history that fills to its cap) or one reading the allocator's placement
	 * threw off shows between one or two, and moves the median little.
	 */
	double SteadyGrowth(const std::vector<double>& X, const std::vector<double>& Y)
	{
		std::vector<double> Rates;
		for (size_t Index = 1; Index < X.size(); ++Index)
		{
			if (X[Index] > X[Index - 1])
			{
				Rates.push_back((Y[Index] - Y[Index - 1]) / (X[Index] - X[Index - 1]));
			}
		}
		if (Rates.empty())
		{
			return 0.0;
		}
		std::sort(Rates.begin(), Rates.end());
		const size_t Middle = Rates.size() / 2;
		const double Median = Rates.size() % 2 == 1 ? Rates[Middle] : (Rates[Middle - 1] + Rates[Middle]) / 2.0;
		return Median * (X.back() - X.front());
	}

	class FLongSessionHost
	{
	public:
		/** Extra: more of the host's environment (a model service's address, say). */
		bool Start(const FLongSessionProject& Scratch, std::vector<std::string> Extra = {})
		{
			Port = SorvanTestNet::FindFreePort();
			PagePort = SorvanTestNet::FindFreePort();
			Output = fs::path(Scratch.Folder) / "output.txt";
			Extra.push_back("SORVANIX_PAGE_PORT=" + std::to_string(PagePort));
			// Each collection then logs the objects alive and the heap in use: readings beside the resident size.
			Extra.push_back("SORVAN_HOST_LOG_HEAP=1");
			Pid = SorvanTestHostLauncher::Launch(SORVAN_EDITOR_EXE, Scratch.Project, SorvanTestHostLauncher::MakeEnvironment(Scratch.Home, Port, Extra), Output);
			if (!SorvanTestHostLauncher::WaitUntilServing(Pid, Port, std::chrono::seconds(120)))
			{
				return false;
			}
			Token = SorvanTestHostLauncher::ReadFile(Scratch.Home / ".sorvan" / "server_token");
			return !Token.empty();
		}

		/** Status and body of a request to the local API; status 0 when nothing came back. */
		std::pair<int, std::string> Send(const char* Method, const std::string& Route, const std::string& Body = std::string())
		{
			// A connection per request, as most clients make them.
			httplib::Client Client("127.0.0.1", Port);
			Client.set_read_timeout(120, 0);
			const httplib::Headers WithToken = {{"X-Sorvan-Token", Token}};
			const httplib::Result Answer = std::string(Method) == "GET" ? Client.Get(Route, WithToken) : Client.Post(Route, WithToken, Body, "application/json");
			return Answer ? std::make_pair(Answer->status, Answer->body) : std::make_pair(0, std::string());
		}

		/**
		 * The least resident memory over a few collection intervals: between two collections it also
		 * holds the garbage of whatever ran last.
		 */
		double ResidentMiBAfterCollections() const { return ReadMemory().ResidentMiB; }

		/**
		 * What the host holds while idle, read over a few collection intervals: the least resident
		 * size, and the objects alive and heap in use its last collection logged (each collection
		 * while idle logs the same; the first ones may still free what a save kept for the next).
		 */
		FMemoryReading ReadMemory() const
		{
			FMemoryReading Reading;
			Reading.ResidentMiB = SorvanTestHostLauncher::ProcessMemoryMiB(Pid, "VmRSS:");
			for (int32 Wait = 0; Wait < 30; ++Wait)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
				Reading.ResidentMiB = std::min(Reading.ResidentMiB, SorvanTestHostLauncher::ProcessMemoryMiB(Pid, "VmRSS:"));
			}
			const std::string Logged = Log();
			const std::string Marker = " objects alive, ";
			const size_t At = Logged.rfind(Marker);
			const size_t LineStart = At == std::string::npos ? std::string::npos : Logged.rfind(": ", At);
			unsigned long long HeapKiB = 0;
			if (LineStart != std::string::npos && std::sscanf(Logged.c_str() + LineStart + 2, "%lf objects alive, %llu KiB", &Reading.Objects, &HeapKiB) == 2)
			{
				Reading.HeapMiB = double(HeapKiB) / 1024.0;
			}
			return Reading;
		}

		/** The chat page listener's port and the path of a new page's event stream; an empty path when no page opened. */
		std::pair<int, std::string> OpenPage() const
		{
			const std::string Marker = "Chat page: http://127.0.0.1:" + std::to_string(PagePort);
			// The host names the page's address once it has started its listener, which may follow its API's.
			std::string Logged = SorvanTestHostLauncher::ReadFile(Output);
			for (int32 Wait = 0; Wait < 300 && Logged.find(Marker) == std::string::npos; ++Wait)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
				Logged = SorvanTestHostLauncher::ReadFile(Output);
			}
			const size_t At = Logged.find(Marker);
			if (At == std::string::npos)
			{
				return {PagePort, std::string()};
			}
			const size_t PathAt = At + Marker.size();
			const std::string Root = Logged.substr(PathAt, Logged.find_first_of("\r\n", PathAt) - PathAt);
			httplib::Client Client("127.0.0.1", PagePort);
			const httplib::Result Opened = Client.Get(Root);
			if (!Opened || Opened->status != 303)
			{
				return {PagePort, std::string()};
			}
			return {PagePort, Opened->get_header_value("Location") + "stream"};
		}

		/**
		 * The status and body of a call of the bridge of the page whose stream is StreamPath, made as the
		 * page's script makes it; status 0 when nothing came back.
		 */
		std::pair<int, std::string> CallPageReply(const std::string& StreamPath, const std::string& Name, const std::string& ArgsJson) const
		{
			const std::string Call = StreamPath.substr(0, StreamPath.size() - std::string("stream").size()) + "call";
			httplib::Client Client("127.0.0.1", PagePort);
			Client.set_read_timeout(120, 0);
			const httplib::Result Answer = Client.Post(Call, {{"Origin", "http://127.0.0.1:" + std::to_string(PagePort)}},
				"{\"name\":\"" + Name + "\",\"args\":" + ArgsJson + "}", "application/json");
			return Answer ? std::make_pair(Answer->status, Answer->body) : std::make_pair(0, std::string());
		}

		int CallPageStatus(const std::string& StreamPath, const std::string& Name, const std::string& ArgsJson) const
		{
			return CallPageReply(StreamPath, Name, ArgsJson).first;
		}

		/** Calls the page's bridge once it is bound (the host binds it when the page's stream opens); true when the call was taken. */
		bool CallPage(const std::string& StreamPath, const std::string& Name, const std::string& ArgsJson) const
		{
			for (int32 Attempt = 0; Attempt < 100; ++Attempt)
			{
				if (CallPageStatus(StreamPath, Name, ArgsJson) == 200)
				{
					return true;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
			}
			return false;
		}

		std::string Log() const { return SorvanTestHostLauncher::ReadFile(Output); }

		~FLongSessionHost()
		{
			if (Pid > 0)
			{
				::kill(Pid, SIGINT);
				::waitpid(Pid, nullptr, 0);
			}
		}

	private:
		int Port = 0;
		int PagePort = 0;
		fs::path Output;
		pid_t Pid = -1;
		std::string Token;
	};

	/** The end of a host's output, for a failure message. */
	std::string LastLines(const std::string& Output)
	{
		return Output.substr(Output.size() > 6000 ? Output.size() - 6000 : 0);
	}

	/** The node a reply names as "node_name", or empty. */
	std::string NodeNameIn(const std::string& Reply)
	{
		const std::string Key = "\"node_name\": \"";
		const size_t At = Reply.find(Key);
		return At == std::string::npos ? std::string() : Reply.substr(At + Key.size(), Reply.find('"', At + Key.size()) - At - Key.size());
	}

	/**
	 * One round of eight requests: the status, three reads (the graph's description, its text, a node
	 * search), a pin default set and a node moved (each saved), a node inserted and deleted again, and
	 * a compile. The failures are added to Failures with the route and reply.
	 */
	void RunRound(FLongSessionHost& Host, const FLongSessionProject& Scratch, int32 Round, std::vector<std::string>& Failures)
	{
		const std::string Blueprint = std::string("\"blueprint\":\"") + BlueprintPackage + "\"";
		const std::string Graph = "{" + Blueprint + ",\"graph\":\"EventGraph\"";
		const std::string& Print = Scratch.Prints[(Round * 7) % Scratch.Prints.size()];
		const auto Expect = [&Failures](const std::string& Route, const std::pair<int, std::string>& Reply)
		{
			if (Reply.first != 200 || Reply.second.find("\"success\": false") != std::string::npos)
			{
				Failures.push_back(Route + " " + std::to_string(Reply.first) + ": " + Reply.second.substr(0, 300));
			}
			return Reply.second;
		};
		Expect("status", Host.Send("GET", "/api/v1/status"));
		Expect("describe_graph", Host.Send("POST", "/api/v1/describe_graph", Graph + "}"));
		Expect("export_t3d", Host.Send("POST", "/api/v1/export_t3d", Graph + "}"));
		Expect("search_nodes", Host.Send("POST", "/api/v1/search_nodes", R"({"query":"print string","limit":5})"));
		Expect("edit_graph", Host.Send("POST", "/api/v1/edit_graph", Graph + R"(,"operations":[{"action":"set_pin_default","node":")" + Print +
			R"(","pin":"Duration","value":")" + std::to_string(Round) + ".5\"}]}"));
		Expect("edit_graph", Host.Send("POST", "/api/v1/edit_graph", Graph + R"(,"operations":[{"action":"set_node_property","node":")" + Print +
			R"(","property":"NodePosX","value":")" + std::to_string(Round * 16) + "\"}]}"));
		const std::string Inserted = NodeNameIn(Expect("insert_node", Host.Send("POST", "/api/v1/insert_node", Graph + R"(,"node":"Print String"})")));
		Expect("edit_graph", Host.Send("POST", "/api/v1/edit_graph", Graph + R"(,"operations":[{"action":"delete_node","node":")" + Inserted + "\"}]}"));
		Expect("compile", Host.Send("POST", "/api/v1/compile", "{" + Blueprint + "}"));
	}
}

namespace
{
	/**
	 * One round on the big graph: ten nodes moved by one edit (saved, and recorded in the undo
	 * history, whose cap it passes again and again), then a compile of the whole Blueprint.
	 */
	void RunBigGraphRound(FLongSessionHost& Host, const FLongSessionProject& Scratch, int32 Round, std::vector<std::string>& Failures)
	{
		const std::string Blueprint = std::string("\"blueprint\":\"") + Scratch.Package + "\"";
		std::string Moves;
		for (int32 Move = 0; Move < 10; ++Move)
		{
			const std::string& Print = Scratch.Prints[(Round * 10 + Move * 97) % Scratch.Prints.size()];
			Moves += std::string(Move > 0 ? "," : "") + R"({"action":"set_node_property","node":")" + Print + R"(","property":"NodePosX","value":")" +
				std::to_string(Round * 16 + Move) + "\"}";
		}
		for (const auto& [Route, Body] : {std::make_pair(std::string("/api/v1/edit_graph"), "{" + Blueprint + R"(,"graph":"EventGraph","operations":[)" + Moves + "]}"),
				 std::make_pair(std::string("/api/v1/compile"), "{" + Blueprint + "}")})
		{
			const std::pair<int, std::string> Reply = Host.Send("POST", Route, Body);
			if (Reply.first != 200 || Reply.second.find("\"success\": false") != std::string::npos)
			{
				Failures.push_back(Route + " " + std::to_string(Reply.first) + ": " + Reply.second.substr(0, 300));
			}
		}
	}

	/**
	 * How a page reads its event stream: at once; a trickle; 16 KB a second, slower than an answer streams
	 * but never so slowly that the host's write of a piece gives up; or not at all while its connection
	 * stays open.
	 */
	enum class EPageReading
	{
		AtOnce,
		Slowly,
		Behind,
		Never
	};

	/**
	 * A chat page's event stream read by a plain HTTP client on its own thread: at once, or a few
	 * bytes at a time (or nothing) through a small receive buffer, so that what the host sends waits
	 * on its side. It counts the times the Watched text came past.
	 */
	class FPageStreamReader
	{
	public:
		FPageStreamReader(int Port, const std::string& Path, bool bSlow)
			: FPageStreamReader(Port, Path, bSlow ? EPageReading::Slowly : EPageReading::AtOnce, std::string())
		{
		}

		FPageStreamReader(int Port, const std::string& Path, EPageReading Reading, std::string InWatched)
			: Socket(SorvanTestNet::ConnectLoopback(Port))
			, Watched(std::move(InWatched))
		{
			if (Socket < 0 || Path.empty())
			{
				return;
			}
			if (Reading == EPageReading::Slowly || Reading == EPageReading::Never)
			{
				const int Small = 2048;
				setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, &Small, sizeof(Small));
			}
			const std::string Request = "GET " + Path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) + "\r\nAccept: text/event-stream\r\n\r\n";
			if (::send(Socket, Request.data(), Request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Request.size()) || Reading == EPageReading::Never)
			{
				return;
			}
			Reader = std::thread([this, Reading]()
			{
				char Buffer[16384];
				const size_t Most = Reading == EPageReading::Slowly ? 32 : sizeof(Buffer);
				while (!bStop.load())
				{
					const ssize_t Got = ::recv(Socket, Buffer, Most, 0);
					if (Got <= 0)
					{
						break;
					}
					Note(Buffer, static_cast<size_t>(Got));
					if (Reading != EPageReading::AtOnce)
					{
						std::this_thread::sleep_for(std::chrono::milliseconds(Reading == EPageReading::Slowly ? 250 : 1000 * Got / sizeof(Buffer)));
					}
				}
			});
		}

		/** Waits until the watched text came past Count times in all; false when it did not within five minutes. */
		bool WaitUntilSeen(int32 Count) const
		{
			for (int32 Wait = 0; Wait < 3000 && Seen.load() < Count; ++Wait)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
			}
			return Seen.load() >= Count;
		}


		/** True once the host answered the stream with a success (the page's event stream, then). */
		bool IsStreaming() const
		{
			for (int32 Wait = 0; Wait < 100 && Bytes.load() < 12; ++Wait)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
			}
			std::lock_guard<std::mutex> Lock(HeadMutex);
			return Head.rfind("HTTP/1.1 200", 0) == 0;
		}

		size_t BytesRead() const { return Bytes.load(); }

		~FPageStreamReader()
		{
			bStop.store(true);
			if (Socket >= 0)
			{
				::shutdown(Socket, SHUT_RDWR);
			}
			if (Reader.joinable())
			{
				Reader.join();
			}
			::close(Socket);
		}

	private:
		void Note(const char* Buffer, size_t Got)
		{
			std::lock_guard<std::mutex> Lock(HeadMutex);
			Head.append(Buffer, std::min(Got, 64 - std::min<size_t>(Head.size(), 64)));
			if (!Watched.empty())
			{
				// A watched text may be cut between two reads: what the last read ended with is looked at
				// again, and a text is counted by the read it ends in.
				const size_t Kept = Tail.size();
				Tail.append(Buffer, Got);
				for (size_t At = Tail.find(Watched); At != std::string::npos; At = Tail.find(Watched, At + 1))
				{
					Seen.fetch_add(At + Watched.size() > Kept ? 1 : 0);
				}
				Tail.erase(0, Tail.size() - std::min(Tail.size(), Watched.size() - 1));
			}
			Bytes.fetch_add(Got);
		}

		int Socket = -1;
		std::thread Reader;
		std::atomic<bool> bStop{false};
		std::atomic<size_t> Bytes{0};
		/** The reply's first bytes, for its status line, and what is noted of the texts watched for. */
		mutable std::mutex HeadMutex;
		std::string Head;
		std::string Tail;
		std::string Watched;
		std::atomic<int32> Seen{0};
	};

	/** Readings spread over a session: six after its warm-up, one at its start, at each sixth and at its end. */
	constexpr int32 ReadingsPerSession = 6;
	/**
	 * What the heap in use may grow by a request, in KiB, at its steady pace: above what a
	 * request's new names keep (the name pool is never freed, as in the engine: some 100 bytes a
	 * name) and what the idle readings differ by (a few dozen KiB), far below what any kept reply,
	 * record or object would add.
	 */
	constexpr double AllowedHeapKiBPerRequest = 1.0;

	/** What a session's readings say: the requests made before each and what the host held then. */
	struct FSessionReadings
	{
		std::vector<double> Requests;
		std::vector<FMemoryReading> Readings;

		/** The steady growth of one measure over the session; 0 when the host logged none of it. */
		double Growth(double FMemoryReading::* Field) const
		{
			std::vector<double> Values;
			for (const FMemoryReading& Reading : Readings)
			{
				if (Reading.*Field < 0.0)
				{
					return 0.0;
				}
				Values.push_back(Reading.*Field);
			}
			return SteadyGrowth(Requests, Values);
		}

		double Span() const { return Requests.empty() ? 0.0 : Requests.back() - Requests.front(); }

		/** Every reading, for a failure's message: "requests: resident MiB, heap MiB, objects". */
		std::string Describe() const
		{
			std::string Text;
			for (size_t Index = 0; Index < Readings.size(); ++Index)
			{
				char Line[160];
				std::snprintf(Line, sizeof(Line), "\n  after %.0f requests: %.2f MiB resident, %.2f MiB of heap, %.0f objects", Requests[Index],
					Readings[Index].ResidentMiB, Readings[Index].HeapMiB, Readings[Index].Objects);
				Text += Line;
			}
			return Text;
		}
		bool HasHeap() const { return !Readings.empty() && Readings.front().HeapMiB >= 0.0; }

		/** Kept with the test's result (--gtest_output), for the figures of a run that passes. */
		void Record() const
		{
			::testing::Test::RecordProperty("after_warm_up_kib", static_cast<int>(Readings.front().ResidentMiB * 1024.0));
			::testing::Test::RecordProperty("after_session_kib", static_cast<int>(Readings.back().ResidentMiB * 1024.0));
			::testing::Test::RecordProperty("resident_growth_kib", static_cast<int>(Growth(&FMemoryReading::ResidentMiB) * 1024.0));
			::testing::Test::RecordProperty("heap_growth_kib", static_cast<int>(Growth(&FMemoryReading::HeapMiB) * 1024.0));
			::testing::Test::RecordProperty("objects_growth", static_cast<int>(Growth(&FMemoryReading::Objects)));
		}
	};

	/** Runs the warm-up rounds, then the session's rounds with ReadingsPerSession readings spread over them. */
	template <typename RoundType>
	FSessionReadings ReadThroughSession(FLongSessionHost& Host, int32 WarmUp, int32 Session, int32 RequestsPerRound, RoundType&& Round)
	{
		FSessionReadings Result;
		int32 Index = 0;
		for (; Index < WarmUp; ++Index)
		{
			Round(Index);
		}
		for (int32 Reading = 0; Reading <= ReadingsPerSession; ++Reading)
		{
			for (; Index < WarmUp + Session * Reading / ReadingsPerSession; ++Index)
			{
				Round(Index);
			}
			Result.Requests.push_back(double((Index - WarmUp) * RequestsPerRound));
			Result.Readings.push_back(Host.ReadMemory());
		}
		return Result;
	}

	/** The resident size and the heap in use of a session's readings hold level: their steady growth stays within the bounds. */
	void ExpectReadingsLevel(const FSessionReadings& Session)
	{
		Session.Record();
		const double FirstMiB = Session.Readings.front().ResidentMiB;
		const double Resident = Session.Growth(&FMemoryReading::ResidentMiB);
		EXPECT_GT(FirstMiB, 0.0);
		EXPECT_LE(Resident, FirstMiB * (AllowedGrowth - 1.0)) << "after the warm-up " << FirstMiB << " MiB, over " << Session.Span() << " more requests "
			<< Resident << " MiB more at its steady pace: " << Resident * 1024.0 / Session.Span() << " KiB a request" << Session.Describe();
		EXPECT_TRUE(Session.HasHeap()) << "the host logged no heap after its collections";
		const double Heap = Session.Growth(&FMemoryReading::HeapMiB);
		EXPECT_LE(Heap * 1024.0, AllowedHeapKiBPerRequest * Session.Span()) << "the heap in use grew by " << Heap * 1024.0 << " KiB over " << Session.Span()
			<< " requests at its steady pace" << Session.Describe();
	}

	/** Runs the warm-up rounds and the session's rounds, and checks the memory kept over them. */
	template <typename RoundType>
	void ExpectSessionKeepsNothing(FLongSessionHost& Host, int32 WarmUp, int32 Session, int32 RequestsPerRound, RoundType&& Round)
	{
		std::vector<std::string> Failures;
		const FSessionReadings Readings =
			ReadThroughSession(Host, WarmUp, Session, RequestsPerRound, [&Round, &Failures](int32 Index) { Round(Index, Failures); });
		EXPECT_TRUE(Failures.empty()) << Failures.size() << " failed, the first: " << Failures.front();
		ExpectReadingsLevel(Readings);
	}
}

#if defined(SORVAN_ADDRESS_SANITIZER) || defined(SORVAN_THREAD_SANITIZER)
namespace
{
	/**
	 * A sanitizer's allocator holds freed memory in its quarantine and keeps shadow memory beside the
	 * heap: the host's resident size measures the sanitizer, not what the host keeps. The host's paths
	 * run under the sanitizer in the end-to-end suites.
	 */
	class FResidentSizesMeanNothingHere : public ::testing::Environment
	{
	public:
		void SetUp() override
		{
			GTEST_SKIP() << "resident sizes under a sanitizer measure its allocator";
		}
	};
	::testing::Environment* const SanitizerSkip = ::testing::AddGlobalTestEnvironment(new FResidentSizesMeanNothingHere);
}
#endif

TEST(HostLongSessionMemory, MixedRequestsKeepNothingAfterACollectionOnceTheUndoHistoryIsFull)
{
	FLongSessionProject Scratch;
	ASSERT_TRUE(Scratch.Make());
	FLongSessionHost Host;
	ASSERT_TRUE(Host.Start(Scratch)) << SorvanTestHostLauncher::ReadFile(fs::path(Scratch.Folder) / "output.txt");

	ExpectSessionKeepsNothing(Host, WarmUpRounds, SessionRounds, 8,
		[&](int32 Round, std::vector<std::string>& Failures) { RunRound(Host, Scratch, Round, Failures); });
}

// Compiles of a graph of 10,000 nodes and edits far past the undo history's cap keep nothing either:
// neither the classes a compile replaces nor what an edit's record leaves once the history drops it.
TEST(HostLongSessionMemory, CompilesOfABigGraphAndEditsPastTheUndoCapKeepNothing)
{
	FLongSessionProject Scratch(BigGraphNodes, BigBlueprintPackage, BigUndoMegabytes);
	ASSERT_TRUE(Scratch.Make());
	FLongSessionHost Host;
	ASSERT_TRUE(Host.Start(Scratch)) << SorvanTestHostLauncher::ReadFile(fs::path(Scratch.Folder) / "output.txt");
	ExpectSessionKeepsNothing(Host, BigWarmUpRounds, BigSessionRounds, 2,
		[&](int32 Round, std::vector<std::string>& Failures) { RunBigGraphRound(Host, Scratch, Round, Failures); });
}

// The same with two chat pages' event streams open, one read at once and one so slowly that what
// the host sends it waits: whatever the host tells open pages while the user edits and compiles (their
// queued scripts, the beat, the windows' forms) leaves nothing behind. The small undo history keeps
// the warm-up short; the big one's cap is the row above's.
TEST(HostLongSessionMemory, CompilesAndEditsOfABigGraphWithChatPagesOpenKeepNothing)
{
	FLongSessionProject Scratch(BigGraphNodes, BigBlueprintPackage);
	ASSERT_TRUE(Scratch.Make());
	FLongSessionHost Host;
	ASSERT_TRUE(Host.Start(Scratch)) << SorvanTestHostLauncher::ReadFile(fs::path(Scratch.Folder) / "output.txt");
	std::vector<std::unique_ptr<FPageStreamReader>> Pages;
	for (const bool bSlowReader : {false, true})
	{
		const auto [PagePort, StreamPath] = Host.OpenPage();
		ASSERT_FALSE(StreamPath.empty()) << SorvanTestHostLauncher::ReadFile(fs::path(Scratch.Folder) / "output.txt");
		Pages.push_back(std::make_unique<FPageStreamReader>(PagePort, StreamPath, bSlowReader));
		ASSERT_TRUE(Pages.back()->IsStreaming()) << (bSlowReader ? "the slow page" : "the page reading at once");
	}
	ExpectSessionKeepsNothing(Host, WarmUpRounds, BigSessionRounds, 2,
		[&](int32 Round, std::vector<std::string>& Failures) { RunBigGraphRound(Host, Scratch, Round, Failures); });
	::testing::Test::RecordProperty("page_bytes", static_cast<int>(Pages[0]->BytesRead()));
	::testing::Test::RecordProperty("slow_page_bytes", static_cast<int>(Pages[1]->BytesRead()));
}

namespace
{
	/** Pastes into the big graph: 1,500 knots each, every one deleted again by one edit. */
	constexpr int32 PastedKnots = 1500;
	constexpr int32 PasteWarmUp = 6;
	constexpr int32 PasteCycles = 24;
	/**
	 * What a paste and its deletion may leave resident, in KiB, at the session's steady pace: far below a paste's own nodes (some 400 KiB and more), above what the allocator
	 * places differently between readings. The heap in use and the objects alive are read as well:
	 * neither may grow by a paste at all, but for a few KiB of the heap's own bookkeeping.
	 */
	constexpr double AllowedKiBPerPaste = 64.0;
	constexpr double AllowedHeapKiBPerPaste = 4.0;
}

// Pastes of 1,500 nodes into a graph of 10,000 and their deletion keep nothing once the small undo
// history drops them and a collection ran: not the nodes, not their places in the object list, whose
// walks (the collector's, a compile's) would grow with every paste.
TEST(HostLongSessionMemory, PastesAndDeletesOfManyNodesInABigGraphKeepNothing)
{
	FLongSessionProject Scratch(BigGraphNodes, BigBlueprintPackage);
	ASSERT_TRUE(Scratch.Make());
	FLongSessionHost Host;
	ASSERT_TRUE(Host.Start(Scratch)) << SorvanTestHostLauncher::ReadFile(fs::path(Scratch.Folder) / "output.txt");
	const SorvanTestBlueprintRequests::FPost Post = [&Host](const std::string& Route, const std::string& Body) { return Host.Send("POST", Route, Body); };
	std::vector<std::string> Failures;
	const FSessionReadings Session = ReadThroughSession(Host, PasteWarmUp, PasteCycles, 1,
		[&](int32) { SorvanTestBlueprintRequests::PasteAndDelete(Post, BigBlueprintPackage, PastedKnots, Failures); });
	Session.Record();

	EXPECT_TRUE(Failures.empty()) << Failures.size() << " failed, the first: " << Failures.front() << "\n" << LastLines(Host.Log());
	EXPECT_GT(Session.Readings.front().ResidentMiB, 0.0);
	EXPECT_TRUE(Session.HasHeap()) << "the host logged no heap after its collections";
	EXPECT_LE(Session.Growth(&FMemoryReading::ResidentMiB) * 1024.0, AllowedKiBPerPaste * PasteCycles) << Session.Describe();
	EXPECT_LE(Session.Growth(&FMemoryReading::HeapMiB) * 1024.0, AllowedHeapKiBPerPaste * PasteCycles) << Session.Describe();
	EXPECT_EQ(Session.Readings.back().Objects, Session.Readings.front().Objects) << "every pasted node goes with its deletion" << Session.Describe();
}

namespace
{
	/** The mixed session: rounds of every request kind, the first ones until what it holds levels off. */
	constexpr int32 MixedWarmUpRounds = 6;
	/**
	 * Knots each round pastes and deletes before its other requests: their deletion alone passes the
	 * 1 MB undo cap (about 2.8 KB a knot), so the history is full in every round before the round's
	 * asset delete clears it, as a delete of an asset clears the editor's undo history.
	 */
	constexpr int32 HistoryFillingKnots = 400;
	constexpr int32 MixedSessionRounds = 30;
	/** A round's requests: the knots' paste and deletion, the Blueprint round's 14, the other kinds' 9, 7 reads, a fifth of a run. */
	constexpr int32 MixedRequestsPerRound = 32;
	/** Ten rounds' renames, moves and deletes at the start and at the end: their medians compare. */
	constexpr int32 TimedRounds = 10;
	/**
	 * What part of the objects in memory a rename, a move or a delete of a small copy may visit:
	 * the packages that may refer to it and their objects, never every object loaded.
	 */
	constexpr double AllowedShareOfObjectsVisited = 0.25;
	/**
	 * How many more objects a rename, move or delete may visit at the session's end than at its
	 * start: a fifth more, and a few dozen for what the last collection has not yet released (a
	 * collection's clean-up that falls within one, a walk over the graph's nodes, is noise the
	 * medians take out); objects that accumulate round after round are not.
	 */
	constexpr double AllowedVisitedGrowth = 1.2;
	constexpr double AllowedVisitedSlack = 50.0;

	double MedianOf(const std::vector<SorvanTestBlueprintRequests::FAssetTimings>& Timings, size_t First, double SorvanTestBlueprintRequests::FAssetTimings::* Field)
	{
		std::vector<double> Values;
		for (size_t Round = First; Round < First + TimedRounds; ++Round)
		{
			Values.push_back(Timings[Round].*Field);
		}
		return SorvanTestBlueprintRequests::Median(Values);
	}
}

// A session of every request kind: Blueprint requests on a graph of 2,000 nodes (descriptions, moves and
// values set, pastes and deletes, compiles), material, widget and animation edits, reads and searches,
// small assets copied, renamed, moved and deleted, its undo history filled in every round, and every
// fifth round an agent run in a conversation of its own, left unreviewed as a user who never presses
// Accept leaves it. It keeps within a fifth of what it held after its first rounds, its heap does not
// grow with the requests, and a rename, a move or a delete visits only what may refer to the asset, as
// many objects at the session's end as at its start.
TEST(HostLongSessionMemory, AMixedSessionWithRunsLeftUnreviewedStaysLevelAndItsAssetChangesStayFast)
{
	FSorvanMockModels Mock;
	ASSERT_TRUE(Mock.Start());
	FLongSessionProject Scratch;
	ASSERT_TRUE(Scratch.Make());
	FLongSessionHost Host;
	ASSERT_TRUE(Host.Start(Scratch, {"SORVAN_HOST_LOG_OBJECT_WALKS=1", "ANTHROPIC_API_KEY=sk-long-session", "SORVAN_HOST_ANTHROPIC_BASE_URL=" + ToUtf8(Mock.BaseUrl()),
		"SORVANIX_EVAL_MODEL=sonnet"}))
		<< SorvanTestHostLauncher::ReadFile(fs::path(Scratch.Folder) / "output.txt");
	const SorvanTestBlueprintRequests::FPost Post = [&Host](const std::string& Route, const std::string& Body) { return Host.Send("POST", Route, Body); };
	const SorvanTestMixedSession::FScriptModel ScriptModel = [&Mock](const std::string& Replies) { return Mock.Script(Replies); };
	double MostSlots = 0.0;
	const SorvanTestBlueprintRequests::FLastRequestVisits LastVisits = [&Host, &MostSlots]()
	{
		const std::vector<SorvanTestLog::FRequestVisits> Visits = SorvanTestLog::RequestVisits(Host.Log(), "/api/v1/manage_asset");
		const SorvanTestLog::FRequestVisits Last = Visits.empty() ? SorvanTestLog::FRequestVisits() : Visits.back();
		MostSlots = std::max(MostSlots, Last.Slots);
		return Last.Visited;
	};
	std::vector<std::string> Failures;
	SorvanTestMixedSession::MakeSessionAssets(Post, Failures);
	std::vector<SorvanTestBlueprintRequests::FAssetTimings> Timings;
	ExpectSessionKeepsNothing(Host, MixedWarmUpRounds, MixedSessionRounds, MixedRequestsPerRound, [&](int32 Round, std::vector<std::string>& RoundFailures)
		{
			SorvanTestBlueprintRequests::PasteAndDelete(Post, BlueprintPackage, HistoryFillingKnots, RoundFailures);
			Timings.push_back(SorvanTestMixedSession::MixedSessionRound(Post, ScriptModel, BlueprintPackage, Scratch.Prints, Round, RoundFailures, LastVisits));
		});
	EXPECT_TRUE(Failures.empty()) << Failures.size() << " failed, the first: " << Failures.front();

	using FTimings = SorvanTestBlueprintRequests::FAssetTimings;
	const std::tuple<const char*, double FTimings::*, double FTimings::*> Kinds[] = {
		{"rename", &FTimings::RenameMs, &FTimings::RenameVisited}, {"move", &FTimings::MoveMs, &FTimings::MoveVisited}, {"delete", &FTimings::DeleteMs, &FTimings::DeleteVisited}};
	for (const auto& [Name, Ms, Visited] : Kinds)
	{
		const size_t Last = Timings.size() - TimedRounds;
		// Times are kept with the result for the record: the machine's load decides them as much as the code.
		::testing::Test::RecordProperty(std::string(Name) + "_first_ms", static_cast<int>(MedianOf(Timings, MixedWarmUpRounds, Ms)));
		::testing::Test::RecordProperty(std::string(Name) + "_last_ms", static_cast<int>(MedianOf(Timings, Last, Ms)));
		const double FirstVisited = MedianOf(Timings, MixedWarmUpRounds, Visited);
		const double LastVisited = MedianOf(Timings, Last, Visited);
		::testing::Test::RecordProperty(std::string(Name) + "_first_visited", static_cast<int>(FirstVisited));
		::testing::Test::RecordProperty(std::string(Name) + "_last_visited", static_cast<int>(LastVisited));
		EXPECT_GE(FirstVisited, 0.0) << Name << ": the host logged no objects visited";
		EXPECT_LE(LastVisited, MostSlots * AllowedShareOfObjectsVisited) << Name << " visited " << LastVisited << " of some " << MostSlots << " objects";
		EXPECT_LE(LastVisited, FirstVisited * AllowedVisitedGrowth + AllowedVisitedSlack) << Name << ": " << FirstVisited << " objects visited at the start, " << LastVisited << " at the end";
	}
}

namespace
{
	const char* const ConversationId = "5e8a1f3c-2b7d-4c9e-a6f0-1d2e3c4b5a69";
	/** A conversation already on disk, of 20,000 entries (about 4 MB): its read parses them all. */
	const char* const BigConversationId = "9c3d7e1a-4f2b-4a8c-b5e6-0f1a2b3c4d5e";

	/**
	 * One round of agent work through the local API: a run in the test's conversation (the model reads
	 * the mixed Blueprint's overview, then answers), a read of that conversation and one of the big one.
	 */
	void RunAgentRound(FLongSessionHost& Host, FSorvanMockModels& Mock, int32 Round, std::vector<std::string>& Failures)
	{
		Mock.Script(std::string(R"([{"kind":"anthropic_stream","blocks":[{"type":"tool_use","id":"toolu_round)") + std::to_string(Round) +
			R"(","name":"get_blueprint_overview","input":{"blueprint":")" + BlueprintPackage + R"("}}]},{"kind":"anthropic_stream","blocks":[{"type":"text","text":"Read it."}]}])");
		for (const auto& [Method, Route, Body] : {std::make_tuple("POST", std::string("/api/v1/agent/run"), std::string(R"({"input":"Read the mixed Blueprint.","session_id":")") + ConversationId + "\"}"),
				 std::make_tuple("GET", std::string("/api/v1/agent/session?id=") + ConversationId, std::string()),
				 std::make_tuple("GET", std::string("/api/v1/agent/session?id=") + BigConversationId, std::string())})
		{
			const std::pair<int, std::string> Reply = Host.Send(Method, Route, Body);
			if (Reply.first != 200 || Reply.second.find("event: error") != std::string::npos)
			{
				Failures.push_back(Route + " " + std::to_string(Reply.first) + ": " + Reply.second.substr(0, 300));
			}
		}
	}
}

// Agent runs and conversation reads through the local API keep nothing once a collection ran: neither
// the runs' conversation entries and replies, nor what reading a big conversation parsed and sent, which
// goes back to the system rather than staying resident.
TEST(HostLongSessionMemory, AgentRunsAndConversationReadsKeepNothingAfterACollection)
{
	FSorvanMockModels Mock;
	ASSERT_TRUE(Mock.Start());
	FLongSessionProject Scratch;
	ASSERT_TRUE(Scratch.Make());
	SorvanTestConversations::WriteConversation(Scratch.Project, BigConversationId, 20000);
	FLongSessionHost Host;
	ASSERT_TRUE(Host.Start(Scratch, {"ANTHROPIC_API_KEY=sk-long-session", "SORVAN_HOST_ANTHROPIC_BASE_URL=" + ToUtf8(Mock.BaseUrl()), "SORVANIX_EVAL_MODEL=sonnet"}))
		<< Host.Log();
	ExpectSessionKeepsNothing(Host, 8, 8, 3, [&](int32 Round, std::vector<std::string>& Failures) { RunAgentRound(Host, Mock, Round, Failures); });
}

namespace
{
	/** One local-API run in the conversation ConversationId: the model reads the mixed Blueprint's overview, then answers. */
	bool RunAgentOnce(FLongSessionHost& Host, FSorvanMockModels& Mock, int32 Round)
	{
		Mock.Script(std::string(R"([{"kind":"anthropic_stream","blocks":[{"type":"tool_use","id":"toolu_kept)") + std::to_string(Round) +
			R"(","name":"get_blueprint_overview","input":{"blueprint":")" + BlueprintPackage + R"("}}]},{"kind":"anthropic_stream","blocks":[{"type":"text","text":"Read it."}]}])");
		const std::pair<int, std::string> Reply = Host.Send("POST", "/api/v1/agent/run", std::string(R"({"input":"Read the mixed Blueprint.","session_id":")") + ConversationId + "\"}");
		return Reply.first == 200 && Reply.second.find("event: error") == std::string::npos;
	}

	/** The size of a file in MiB; 0 when it is missing. */
	double FileMiB(const fs::path& File)
	{
		std::error_code Failed;
		const uintmax_t Bytes = fs::file_size(File, Failed);
		return Failed ? 0.0 : double(Bytes) / (1024.0 * 1024.0);
	}
}

// Runs in one conversation keep no more than the conversation grows: each run reads the whole
// conversation and frees it again, and whatever thread ran it, the memory goes back to the system
// after a collection instead of staying with the allocator for that thread. 100 runs that kept what
// each freed would keep megabytes; the conversation's file grows by less than one.
TEST(HostLongSessionMemory, AgentRunsInOneConversationKeepNoMoreThanItGrows)
{
	FSorvanMockModels Mock;
	ASSERT_TRUE(Mock.Start());
	FLongSessionProject Scratch;
	ASSERT_TRUE(Scratch.Make());
	FLongSessionHost Host;
	ASSERT_TRUE(Host.Start(Scratch, {"ANTHROPIC_API_KEY=sk-long-session", "SORVAN_HOST_ANTHROPIC_BASE_URL=" + ToUtf8(Mock.BaseUrl()), "SORVANIX_EVAL_MODEL=sonnet"}))
		<< Host.Log();
	const fs::path Conversation = Scratch.Project / "Saved" / "Sorvanix" / "sessions" / (std::string(ConversationId) + ".jsonl");
	int32 Failed = 0;
	int32 Round = 0;
	for (; Round < 20; ++Round)
	{
		Failed += RunAgentOnce(Host, Mock, Round) ? 0 : 1;
	}
	const double Before = Host.ResidentMiBAfterCollections();
	const double FileBefore = FileMiB(Conversation);
	for (; Round < 120; ++Round)
	{
		Failed += RunAgentOnce(Host, Mock, Round) ? 0 : 1;
	}
	const double After = Host.ResidentMiBAfterCollections();
	const double Grown = FileMiB(Conversation) - FileBefore;

	::testing::Test::RecordProperty("kept_kib", static_cast<int>((After - Before) * 1024.0));
	::testing::Test::RecordProperty("conversation_grown_kib", static_cast<int>(Grown * 1024.0));
	EXPECT_EQ(Failed, 0) << LastLines(Host.Log());
	// Its entries are held while a run reads them, as text twice the size of the file's; some of that
	// may stay where what stays shares its pages. A heap per worker thread kept 3.4 MiB here.
	EXPECT_LE(After - Before, 2.0 * Grown + 1.5) << "100 runs grew the conversation by " << Grown << " MiB and kept " << After - Before << " MiB";
}

// An answer of 24 MB streams to three chat pages showing its conversation: one reads at once, one
// steadily at 16 KB/s, and one is connected but reads nothing. The two that fall behind are closed once they leave
// too much unread (each reopens as a live page from what the editor keeps), the one reading gets the
// whole answer, and nothing of what the editor had for them is kept.
TEST(HostLongSessionMemory, PagesThatFallBehindAStreamedAnswerAreClosedAndKeepNothing)
{
	FSorvanMockModels Mock;
	ASSERT_TRUE(Mock.Start());
	FLongSessionProject Scratch(200);
	ASSERT_TRUE(Scratch.Make());
	FLongSessionHost Host;
	ASSERT_TRUE(Host.Start(Scratch, {"ANTHROPIC_API_KEY=sk-long-session", "SORVAN_HOST_ANTHROPIC_BASE_URL=" + ToUtf8(Mock.BaseUrl()), "SORVANIX_EVAL_MODEL=sonnet"}))
		<< Host.Log();
	std::vector<std::string> Streams;
	std::vector<std::unique_ptr<FPageStreamReader>> Pages;
	for (const EPageReading Reading : {EPageReading::AtOnce, EPageReading::Behind, EPageReading::Never})
	{
		const auto [PagePort, StreamPath] = Host.OpenPage();
		ASSERT_FALSE(StreamPath.empty()) << Host.Log();
		Streams.push_back(StreamPath);
		// The run's last event: the page has all of the answer once it came past.
		Pages.push_back(std::make_unique<FPageStreamReader>(PagePort, StreamPath, Reading, "onAgentEvent('done'"));
	}
	ASSERT_TRUE(Pages[0]->IsStreaming() && Pages[1]->IsStreaming());
	// Every page shows the conversation the run answers in, as tabs of one conversation do.
	for (const std::string& Stream : Streams)
	{
		ASSERT_TRUE(Host.CallPage(Stream, "setsessionid", R"(["6f1c2b3a-4d5e-4f60-8172-93a4b5c6d7e8"])")) << Host.Log();
	}
	const auto Answer = [&](const std::string& Text)
	{
		// Pieces of 320 KB: each one's script is a block of its own, which the editor gives back once it is freed.
		return Mock.Script(R"([{"kind":"anthropic_stream","chunk":327680,"blocks":[{"type":"text","text":")" + Text + R"("}]}])")
			&& Host.CallPage(Streams[0], "sendmessagewithrefs", R"(["Tell me everything","[]","[]"])");
	};
	ASSERT_TRUE(Answer("A short one.") && Pages[0]->WaitUntilSeen(1)) << LastLines(Host.Log());
	const double Before = Host.ResidentMiBAfterCollections();

	std::string Long;
	for (int32 Line = 0; Long.size() < 24u * 1024u * 1024u; ++Line)
	{
		Long += "Line " + std::to_string(Line) + " of a long answer, with enough words to fill it. ";
	}
	ASSERT_TRUE(Answer(Long) && Pages[0]->WaitUntilSeen(2)) << "the page reading at once gets the whole answer\n" << LastLines(Host.Log());
	EXPECT_GT(Pages[0]->BytesRead(), Long.size());
	const double After = Host.ResidentMiBAfterCollections();

	::testing::Test::RecordProperty("before_kib", static_cast<int>(Before * 1024.0));
	::testing::Test::RecordProperty("after_kib", static_cast<int>(After * 1024.0));
	EXPECT_LE(After, Before * AllowedGrowth) << "before the answer " << Before << " MiB, after it " << After << " MiB";
	const std::string Log = Host.Log();
	// Which way a page that falls behind is closed, by the bound on what it leaves unread or by its
	// stream's write limit and then the grace period, depends on how fast a busy machine streams the
	// answer; either way it is closed and the editor keeps nothing of it.
	::testing::Test::RecordProperty("closed_for_unread", static_cast<int>(SorvanTestLog::CountOccurrences(Log, "closed: it read too little of what the editor sent")));
	// A closed page's address answers so, which is how the page learns to reopen.
	EXPECT_EQ(Host.CallPageStatus(Streams[0], "getqueuejson", "[]"), 200) << "the page reading at once stays open";
	EXPECT_EQ(Host.CallPageStatus(Streams[1], "getqueuejson", "[]"), 404) << "the page reading behind is closed";
	EXPECT_EQ(Host.CallPageStatus(Streams[2], "getqueuejson", "[]"), 404) << "the page reading nothing is closed";
}

namespace
{
	/** The reviewed runs' Blueprint, whose second Print Strings (500 of them) the runs set values on. */
	constexpr int32 ReviewedGraphNodes = 5000;
	const char* const ReviewedBlueprintPackage = "/Game/LongSession/BP_Reviewed";
	constexpr int32 ReviewedRuns = 8;
	constexpr int32 ValuesPerRun = 300;
	/**
	 * What may stay resident once the reviews are settled: pages the allocator cannot give back because
	 * something that stays shares them, and the runs' own small leftovers (some 10 MiB together). The
	 * pending reviews take some 50 MiB; records that kept it, or freed memory left with the allocator,
	 * would keep all of that.
	 */
	constexpr double AllowedSettledMiB = 20.0;

	/** The model's replies for one reviewed run: one call setting the Duration of 300 Print Strings to the run's own value, then its answer. */
	std::string ReviewedRunScript(const FLongSessionProject& Scratch, int32 Run)
	{
		std::string Sets;
		for (int32 Value = 0; Value < ValuesPerRun; ++Value)
		{
			Sets += std::string(Value > 0 ? "," : "") + R"({"action":"set_pin_default","node":")" + Scratch.Prints[Value] + R"(","pin":"Duration","value":")" +
				std::to_string(Run + 3) + ".5\"}";
		}
		return R"([{"kind":"anthropic_stream","blocks":[{"type":"tool_use","id":"toolu_review)" + std::to_string(Run) + R"(","name":"edit_blueprint","input":{"blueprint":")" +
			Scratch.Package + R"(","graph":"EventGraph","operations":[)" + Sets + R"(]}}]},{"kind":"anthropic_stream","blocks":[{"type":"text","text":"Set them."}]}])";
	}
}

// Reviews settled give back what they took: runs of the agent through the local API, each in a
// conversation of its own, set 300 values on a Blueprint of 5,000 nodes, and the user accepts each
// run's review on the chat page. After a collection the host holds what it held before the runs,
// its undo history not cleared, however much the pending reviews took.
TEST(HostLongSessionMemory, SettledReviewsGiveBackWhatTheyTook)
{
	FSorvanMockModels Mock;
	ASSERT_TRUE(Mock.Start());
	FLongSessionProject Scratch(ReviewedGraphNodes, ReviewedBlueprintPackage);
	ASSERT_TRUE(Scratch.Make());
	ASSERT_GE(Scratch.Prints.size(), size_t(ValuesPerRun));
	FLongSessionHost Host;
	ASSERT_TRUE(Host.Start(Scratch, {"ANTHROPIC_API_KEY=sk-long-session", "SORVAN_HOST_ANTHROPIC_BASE_URL=" + ToUtf8(Mock.BaseUrl()), "SORVANIX_EVAL_MODEL=sonnet"}))
		<< Host.Log();
	// Named, not bound: a lambda below captures the path, which clang 14 refuses for a structured binding.
	const auto Opened = Host.OpenPage();
	const std::string StreamPath = Opened.second;
	ASSERT_FALSE(StreamPath.empty()) << Host.Log();
	const FPageStreamReader Page(Opened.first, StreamPath, false);
	ASSERT_TRUE(Page.IsStreaming());

	std::vector<std::string> Failures;
	const auto RunReviewed = [&](int32 Run)
	{
		const std::string Conversation = ToUtf8(FGuid::NewGuid().ToString(EGuidFormats::DigitsWithHyphensLower));
		if (!Mock.Script(ReviewedRunScript(Scratch, Run)))
		{
			Failures.push_back("the model's replies for run " + std::to_string(Run) + " were not taken");
		}
		const std::pair<int, std::string> Reply = Host.Send("POST", "/api/v1/agent/run", R"({"input":"Set the durations.","session_id":")" + Conversation + "\"}");
		if (Reply.first != 200 || Reply.second.find("\"status\":\"completed\"") == std::string::npos)
		{
			Failures.push_back("run " + std::to_string(Run) + " " + std::to_string(Reply.first) + ": " + Reply.second.substr(0, 300));
		}
		return Conversation;
	};
	// As the user does: the page shows the conversation, and its Accept decides the review.
	const auto Accept = [&](const std::string& Conversation)
	{
		const std::string Args = "[\"" + Conversation + "\"]";
		const std::pair<int, std::string> Shown = Host.CallPageReply(StreamPath, "setsessionid", Args);
		const std::pair<int, std::string> Accepted = Host.CallPageReply(StreamPath, "acceptchanges", Args);
		if (Shown.first != 200 || Accepted.first != 200 || Accepted.second != R"({"result":""})")
		{
			Failures.push_back("accept " + Conversation + ": shown " + std::to_string(Shown.first) + ", accepted " + std::to_string(Accepted.first) + ": " +
				Accepted.second.substr(0, 300));
		}
	};

	// One review settled first: what any review makes once is made, and the small undo history holds runs' edits.
	Accept(RunReviewed(0));
	const double Before = Host.ResidentMiBAfterCollections();
	std::vector<std::string> Conversations;
	for (int32 Run = 1; Run <= ReviewedRuns; ++Run)
	{
		Conversations.push_back(RunReviewed(Run));
	}
	const double Pending = Host.ResidentMiBAfterCollections();
	for (const std::string& Conversation : Conversations)
	{
		Accept(Conversation);
	}
	const double Settled = Host.ResidentMiBAfterCollections();

	::testing::Test::RecordProperty("before_kib", static_cast<int>(Before * 1024.0));
	::testing::Test::RecordProperty("pending_kib", static_cast<int>(Pending * 1024.0));
	::testing::Test::RecordProperty("settled_kib", static_cast<int>(Settled * 1024.0));
	EXPECT_TRUE(Failures.empty()) << Failures.size() << " failed, the first: " << Failures.front() << "\n" << LastLines(Host.Log());
	EXPECT_LE(Settled - Before, AllowedSettledMiB) << "before the runs " << Before << " MiB, with " << ReviewedRuns << " reviews pending " << Pending
		<< " MiB, all settled " << Settled << " MiB";
}

namespace
{
	/** Runs of the agent left unreviewed, as a user who never presses Accept leaves them: each in a conversation of its own. */
	constexpr int32 UnreviewedWarmUpRuns = 6;
	constexpr int32 UnreviewedRuns = 60;
	/**
	 * What a review left pending may keep, in KiB: its index (its conversation, the graphs it watches,
	 * where its record is, some 3 KiB) and the heap's steps (it grows by some 64 KiB at a time: one
	 * between two readings ten runs apart is 6.4 KiB a run), far below its record of five nodes moved
	 * in a graph of 2,000 (the graph's node list and the nodes' text: some 230 KiB); the resident size
	 * above what the allocator places differently between readings.
	 */
	constexpr double AllowedHeapKiBPerPendingReview = 16.0;
	constexpr double AllowedResidentKiBPerPendingReview = 32.0;
	/** Knots whose paste and deletion fill the small undo history before the readings (about 2.8 KB a knot). */
	constexpr int32 UndoFillingKnots = 400;
	/** Asset cycles before the readings of each phase and between them. */
	constexpr int32 AssetWarmUpCycles = 5;
	constexpr int32 AssetCycles = 60;
	/**
	 * How much more an asset cycle may keep with sixty reviews pending than with none, in KiB: a step of
	 * the heap between two readings ten cycles apart (6.4 KiB a cycle), and the allocator's placement for
	 * the resident size. Each pending review recording the cycle's packages kept some 300 KiB a cycle.
	 */
	constexpr double AllowedExtraHeapKiBPerAssetCycle = 8.0;
	constexpr double AllowedExtraResidentKiBPerAssetCycle = 48.0;

	/** The conversations of the rounds the review state file does not name: every pending review is in it. */
	std::vector<std::string> NotInReviewState(const FLongSessionProject& Scratch, int32 Rounds)
	{
		const std::string State = SorvanTestHostLauncher::ReadFile(Scratch.Project / "Saved" / "Sorvanix" / "diff_state.json");
		std::vector<std::string> Missing;
		for (int32 Round = 0; Round < Rounds; ++Round)
		{
			if (State.find("\"" + SorvanTestMixedSession::ConversationOfRound(Round) + "\"") == std::string::npos)
			{
				Missing.push_back(SorvanTestMixedSession::ConversationOfRound(Round));
			}
		}
		return Missing;
	}

	/** A host with the mock model service behind it, on the scratch project of the mixed 2,000-node Blueprint. */
	struct FReviewedHost
	{
		FSorvanMockModels Mock;
		FLongSessionProject Scratch;
		FLongSessionHost Host;
		std::vector<std::string> Failures;

		bool Start()
		{
			return Mock.Start() && Scratch.Make()
				&& Host.Start(Scratch, {"ANTHROPIC_API_KEY=sk-long-session", "SORVAN_HOST_ANTHROPIC_BASE_URL=" + ToUtf8(Mock.BaseUrl()), "SORVANIX_EVAL_MODEL=sonnet"});
		}

		SorvanTestBlueprintRequests::FPost Post()
		{
			return [this](const std::string& Route, const std::string& Body) { return Host.Send("POST", Route, Body); };
		}

		/** The run of Round in a conversation of its own, moving five nodes of the graph, left unreviewed. */
		void LeaveRunUnreviewed(int32 Round)
		{
			SorvanTestMixedSession::AgentRun(Post(), [this](const std::string& Replies) { return Mock.Script(Replies); }, Scratch.Package, Scratch.Prints, Round, Failures);
		}

		/** Asset cycles (copies of a small Blueprint no review covers, renamed, moved and deleted) read through as a session, from cycle First on. */
		FSessionReadings ReadAssetCycles(int32 First)
		{
			return ReadThroughSession(Host, AssetWarmUpCycles, AssetCycles, 1,
				[this, First](int32 Cycle) { SorvanTestBlueprintRequests::AssetCycle(Post(), SorvanTestMixedSession::CopiedAsset, First + Cycle, Failures); });
		}
	};

	/** A session's steady growth of one measure per request, in KiB. */
	double KiBPerRequest(const FSessionReadings& Readings, double FMemoryReading::* Field)
	{
		return Readings.Span() > 0.0 ? Readings.Growth(Field) * 1024.0 / Readings.Span() : 0.0;
	}
}

// Runs of the agent left unreviewed, each in a conversation of its own and each moving five nodes of
// a graph of 2,000: what each pending review keeps in memory is its index, its record staying on disk
// (the review state names every one of them).
TEST(HostLongSessionMemory, ARunLeftUnreviewedKeepsOnlyItsReviewsIndex)
{
	FReviewedHost Reviewed;
	ASSERT_TRUE(Reviewed.Start()) << Reviewed.Host.Log();
	SorvanTestBlueprintRequests::PasteAndDelete(Reviewed.Post(), BlueprintPackage, UndoFillingKnots, Reviewed.Failures);
	const FSessionReadings Readings = ReadThroughSession(Reviewed.Host, UnreviewedWarmUpRuns, UnreviewedRuns, 1, [&Reviewed](int32 Round) { Reviewed.LeaveRunUnreviewed(Round); });

	Readings.Record();
	EXPECT_TRUE(Reviewed.Failures.empty()) << Reviewed.Failures.size() << " failed, the first: " << Reviewed.Failures.front() << "\n" << LastLines(Reviewed.Host.Log());
	EXPECT_TRUE(NotInReviewState(Reviewed.Scratch, UnreviewedWarmUpRuns + UnreviewedRuns).empty()) << "every run's review is pending";
	EXPECT_TRUE(Readings.HasHeap()) << "the host logged no heap after its collections";
	EXPECT_LE(KiBPerRequest(Readings, &FMemoryReading::HeapMiB), AllowedHeapKiBPerPendingReview) << "heap in use a pending review" << Readings.Describe();
	EXPECT_LE(KiBPerRequest(Readings, &FMemoryReading::ResidentMiB), AllowedResidentKiBPerPendingReview) << "resident a pending review" << Readings.Describe();
}

// Small assets copied, renamed, moved and deleted keep no more with sixty reviews pending on another
// Blueprint than with none: no pending review records the packages the user touches that it does not
// review, and an asset made and deleted leaves nothing in any record.
TEST(HostLongSessionMemory, AssetCyclesKeepNoMoreWithSixtyReviewsPending)
{
	FReviewedHost Reviewed;
	ASSERT_TRUE(Reviewed.Start()) << Reviewed.Host.Log();
	const FSessionReadings None = Reviewed.ReadAssetCycles(0);
	for (int32 Round = 0; Round < UnreviewedRuns; ++Round)
	{
		Reviewed.LeaveRunUnreviewed(Round);
	}
	const FSessionReadings Sixty = Reviewed.ReadAssetCycles(AssetWarmUpCycles + AssetCycles);

	for (const auto& [Name, Readings] : {std::make_pair("none_pending", &None), std::make_pair("sixty_pending", &Sixty)})
	{
		::testing::Test::RecordProperty(std::string("heap_kib_per_cycle_") + Name, static_cast<int>(KiBPerRequest(*Readings, &FMemoryReading::HeapMiB)));
		::testing::Test::RecordProperty(std::string("resident_kib_per_cycle_") + Name, static_cast<int>(KiBPerRequest(*Readings, &FMemoryReading::ResidentMiB)));
	}
	EXPECT_TRUE(Reviewed.Failures.empty()) << Reviewed.Failures.size() << " failed, the first: " << Reviewed.Failures.front() << "\n" << LastLines(Reviewed.Host.Log());
	EXPECT_TRUE(NotInReviewState(Reviewed.Scratch, UnreviewedRuns).empty()) << "the runs' reviews are pending";
	EXPECT_TRUE(None.HasHeap()) << "the host logged no heap after its collections";
	for (const auto& [Name, Field, Allowed] : {std::make_tuple("heap in use", &FMemoryReading::HeapMiB, AllowedExtraHeapKiBPerAssetCycle),
			 std::make_tuple("resident", &FMemoryReading::ResidentMiB, AllowedExtraResidentKiBPerAssetCycle)})
	{
		EXPECT_LE(KiBPerRequest(Sixty, Field), KiBPerRequest(None, Field) + Allowed) << Name << " an asset cycle with no review pending" << None.Describe()
			<< "\nwith " << UnreviewedRuns << " pending" << Sixty.Describe();
	}
}
