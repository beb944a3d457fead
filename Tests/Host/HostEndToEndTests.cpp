// Starts the built editor host on a copy of the sample project and drives its local API with a real
// HTTP client: the token file, the request check, unknown paths and the image route, then a clean exit;
// and the agent run route against a scripted model service for each provider.

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include "Account/SorvanixKeyStore.h"
#include "Scrub/SorvanixSecretFragments.h"
#include "SorvanTestBodyTricklers.h"
#include "SorvanTestEnvironment.h"
#include "SorvanTestFaultyFolder.h"
#include "SorvanTestHostileFiles.h"
#include "SorvanTestHostLauncher.h"
#include "SorvanTestKeySpellings.h"
#include "SorvanTestLog.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestNet.h"
#include "SorvanTestPictures.h"
#include "SorvanTestTempDir.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

	using SorvanTestNet::FindFreePort;

	std::string WithoutBlanks(std::string Text)
	{
		Text.erase(std::remove_if(Text.begin(), Text.end(), [](unsigned char Char) { return std::isspace(Char) != 0; }), Text.end());
		return Text;
	}

	struct FCurlResult
	{
		int Status = -1;
		std::string Body;
	};

	/** Runs the curl program with Arguments (no shell) and reads the reply body and status it printed. */
	FCurlResult RunCurl(const std::vector<std::string>& Arguments)
	{
		std::vector<std::string> Argv = {"curl", "-s", "-S", "--max-time", "60", "-w", "\n%{http_code}"};
		Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
		std::vector<char*> Pointers;
		for (std::string& Argument : Argv)
		{
			Pointers.push_back(Argument.data());
		}
		Pointers.push_back(nullptr);
		int Pipe[2];
		if (::pipe(Pipe) != 0)
		{
			return {};
		}
		const pid_t Child = ::fork();
		if (Child == 0)
		{
			::dup2(Pipe[1], STDOUT_FILENO);
			::close(Pipe[0]);
			::close(Pipe[1]);
			::execvp("curl", Pointers.data());
			::_exit(127);
		}
		::close(Pipe[1]);
		std::string Output;
		char Buffer[4096];
		for (ssize_t Read; (Read = ::read(Pipe[0], Buffer, sizeof(Buffer))) > 0;)
		{
			Output.append(Buffer, static_cast<size_t>(Read));
		}
		::close(Pipe[0]);
		int ExitStatus = 0;
		::waitpid(Child, &ExitStatus, 0);
		FCurlResult Result;
		const size_t LastLine = Output.rfind('\n');
		if (Child > 0 && WIFEXITED(ExitStatus) && WEXITSTATUS(ExitStatus) == 0 && LastLine != std::string::npos)
		{
			Result.Status = std::atoi(Output.c_str() + LastLine + 1);
			Result.Body = Output.substr(0, LastLine);
		}
		return Result;
	}

	/** A describe_graph request for the sample Blueprint, padded with an unused member to exactly Size bytes. */
	std::string DescribeRequestOfSize(size_t Size)
	{
		const std::string Head = R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph","padding":")";
		const std::string Tail = R"("})";
		return Head + std::string(Size - Head.size() - Tail.size(), 'x') + Tail;
	}

	class HostEndToEndTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Folder = SorvanTestTempDir::MakeUnique("sorvan-e2e");
			ASSERT_FALSE(Folder.empty());
			Home = Folder / "home";
			Project = Folder / "DemoProject";
			fs::create_directories(Home);
			fs::copy(fs::path(SORVAN_SOURCE_DIR) / "Samples" / "DemoProject", Project, fs::copy_options::recursive);
			Port = FindFreePort();
			ASSERT_NE(Port, 0);
		}

		void TearDown() override
		{
			if (Pid > 0)
			{
				::kill(Pid, SIGKILL);
				::waitpid(Pid, nullptr, 0);
			}
			SorvanTestTempDir::RemoveTree(Folder);
		}

		/** Starts the host with its own HOME and port; the key and token variables of this process are not passed on. */
		void StartHost(int MaxOpenFiles = 0)
		{
			Pid = SorvanTestHostLauncher::Launch(SORVAN_EDITOR_EXE, Project, SorvanTestHostLauncher::MakeEnvironment(Home, Port, ExtraEnvironment), Folder / "output.txt",
				MaxOpenFiles);
			ASSERT_GT(Pid, 0);
		}

		/** Waits for the host to serve; the limit only guards against a hung host. */
		bool WaitUntilServing() const
		{
			return SorvanTestHostLauncher::WaitUntilServing(Pid, Port, std::chrono::seconds(60));
		}

		/** The token header as curl's -H takes it. */
		std::string CurlTokenHeader() const
		{
			return "X-Sorvan-Token: " + ReadAll(Home / ".sorvan" / "server_token");
		}

		std::string UrlOf(const std::string& Target) const
		{
			return "http://127.0.0.1:" + std::to_string(Port) + Target;
		}

		/** Status and body (blanks removed) of a POST with the current token; status 0 when nothing came back. */
		std::pair<int, std::string> PostJson(const char* Path, const std::string& Body) const
		{
			httplib::Client Client("127.0.0.1", Port);
			const httplib::Headers WithToken = {{"X-Sorvan-Token", ReadAll(Home / ".sorvan" / "server_token")}};
			const httplib::Result Answer = Client.Post(Path, WithToken, Body, "application/json");
			return Answer ? std::make_pair(Answer->status, WithoutBlanks(Answer->body)) : std::make_pair(0, std::string());
		}

		/** The body of a POST that must answer 200 and hold each of Parts (blanks removed). */
		std::string PostExpecting(const char* Path, const std::string& Body, std::initializer_list<const char*> Parts) const
		{
			const auto Reply = PostJson(Path, Body);
			EXPECT_EQ(Reply.first, 200) << Path << "\n" << Reply.second;
			for (const char* Part : Parts)
			{
				EXPECT_NE(Reply.second.find(Part), std::string::npos) << Part << "\n" << Reply.second;
			}
			return Reply.second;
		}

		int StopHost()
		{
			::kill(Pid, SIGINT);
			int Status = 0;
			const pid_t Waited = ::waitpid(Pid, &Status, 0);
			Pid = -1;
			return Waited > 0 && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
		}

		fs::path Folder;
		fs::path Home;
		fs::path Project;
		int Port = 0;
		pid_t Pid = -1;
		/** "NAME=value" lines the host gets besides HOME and SORVANIX_PORT (provider addresses, keys, model). */
		std::vector<std::string> ExtraEnvironment;
	};
}

TEST_F(HostEndToEndTest, ServesTheLocalApiBehindTheTokenAndExitsCleanly)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");

	const fs::path TokenFile = Home / ".sorvan" / "server_token";
	const std::string Token = ReadAll(TokenFile);
	ASSERT_EQ(Token.size(), 64u);
	EXPECT_TRUE(std::all_of(Token.begin(), Token.end(), [](char Char) { return std::isxdigit(static_cast<unsigned char>(Char)) && !std::isupper(static_cast<unsigned char>(Char)); }));
	EXPECT_EQ(fs::status(TokenFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

	httplib::Client Client("127.0.0.1", Port);
	Client.set_keep_alive(true);
	const httplib::Headers WithToken = {{"X-Sorvan-Token", Token}};

	// Twice over one kept-alive connection.
	for (int Round = 0; Round < 2; ++Round)
	{
		const httplib::Result Status = Client.Get("/api/v1/status", WithToken);
		ASSERT_TRUE(Status);
		EXPECT_EQ(Status->status, 200);
		const std::string Body = WithoutBlanks(Status->body);
		EXPECT_EQ(Body.rfind("{\"success\":true,\"data\":{\"status\":\"running\",\"version\":\"", 0), 0u) << Body;
		EXPECT_NE(Body.find("\"port\":" + std::to_string(Port) + "}}"), std::string::npos) << Body;
	}

	struct FRefusal
	{
		const char* Name;
		const char* Path;
		httplib::Headers Headers;
		int Status;
		const char* ErrorCode;
	};
	const FRefusal Refusals[] = {
		{"no token", "/api/v1/status", {}, 401, "unauthorized"},
		{"wrong token", "/api/v1/status", {{"X-Sorvan-Token", std::string(64, '0')}}, 401, "unauthorized"},
		{"origin before token", "/api/v1/status", {{"Origin", "http://127.0.0.1"}}, 403, "origin_forbidden"},
		{"origin with token", "/api/v1/status", {{"X-Sorvan-Token", Token}, {"Origin", "null"}}, 403, "origin_forbidden"},
		{"unknown path", "/api/v1/nothing_here", WithToken, 404, nullptr},
	};
	for (const FRefusal& Case : Refusals)
	{
		SCOPED_TRACE(Case.Name);
		const httplib::Result Result = Client.Get(Case.Path, Case.Headers);
		ASSERT_TRUE(Result);
		EXPECT_EQ(Result->status, Case.Status);
		if (Case.ErrorCode != nullptr)
		{
			EXPECT_NE(Result->body.find(std::string("\"") + Case.ErrorCode + "\""), std::string::npos) << Result->body;
		}
	}

	const httplib::Result Image = Client.Get("/api/v1/image?f=missing.png", WithToken);
	ASSERT_TRUE(Image);
	EXPECT_EQ(Image->status, 404);
	EXPECT_EQ(Image->body, R"({"errorCode":"image_not_found","errorMessage":"No picture named missing.png"})");
	const httplib::Result Escape = Client.Get("/api/v1/image?f=..%2Fsecret.png", WithToken);
	ASSERT_TRUE(Escape);
	EXPECT_EQ(Escape->status, 403);
	EXPECT_EQ(Escape->body, R"({"errorCode":"image_refused","errorMessage":"'../secret.png' is no picture name of the clipboard folder"})");

	// Stopping with the connection still open and idle.
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	// The listener is gone with the host.
	httplib::Client After("127.0.0.1", Port);
	EXPECT_FALSE(After.Get("/api/v1/status"));
}

namespace
{
	/** A loopback connection that has sent the start of a request line and sends one more byte at each step. */
	class FTricklingConnection
	{
	public:
		explicit FTricklingConnection(int Port)
			: Socket(SorvanTestNet::ConnectLoopback(Port))
		{
			bOpen = Socket >= 0 && ::send(Socket, "GET /api", 8, MSG_NOSIGNAL) == 8;
		}

		~FTricklingConnection()
		{
			::close(Socket);
		}

		bool IsOpen() const { return bOpen; }

		void Step()
		{
			bOpen = bOpen && ::send(Socket, "x", 1, MSG_NOSIGNAL) == 1;
		}

	private:
		int Socket;
		bool bOpen = false;
	};

	/** The chat page listener's port, from the address line the host prints. */
	int ChatPagePort(const std::string& Output)
	{
		const std::string Marker = "Chat page: http://127.0.0.1:";
		const size_t At = Output.find(Marker);
		return At == std::string::npos ? 0 : std::atoi(Output.c_str() + At + Marker.size());
	}

	/**
	 * The chat page's port once the host has printed its address: the page opens after the local API
	 * answers, so a busy machine may print it a moment later. 0 when it never comes.
	 */
	int WaitForChatPagePort(const fs::path& OutputFile)
	{
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		int PagePort = ChatPagePort(ReadAll(OutputFile));
		while (PagePort == 0 && std::chrono::steady_clock::now() < Limit)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			PagePort = ChatPagePort(ReadAll(OutputFile));
		}
		return PagePort;
	}
}

// Clients that connect to the local API and the chat page and trickle a request line without ever
// ending it hold none of the threads that serve requests: status, the chat page and a tool route
// keep answering while hundreds of them (more than either listener has threads) are connected.
// A user data folder that takes no new token (read-only, full): the host prints the failure beside
// the API's address, and no client is sent in with an earlier start's token without a word.
TEST_F(HostEndToEndTest, ATokenFileThatCannotBeWrittenIsNamedBesideTheApiAddress)
{
	for (const ESorvanWriteFault Fault : {ESorvanWriteFault::ReadOnly, ESorvanWriteFault::Full})
	{
		SCOPED_TRACE(SorvanWriteFaultName(Fault));
		const fs::path UserData = Home / ".sorvan";
		fs::create_directories(UserData);
		std::ofstream(UserData / "server_token") << "token-of-an-earlier-start";
		FSorvanFaultyFolder Faulty(UserData.string(), Fault);
		if (!Faulty.Problem().empty())
		{
			std::cout << "[ SKIPPED  ] " << SorvanWriteFaultName(Fault) << ": " << Faulty.Problem() << std::endl;
			continue;
		}
		StartHost();
		ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
		// The address is printed once the modules have started, after the API began to answer.
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (ReadAll(Folder / "output.txt").find("Local API: ") == std::string::npos && std::chrono::steady_clock::now() < Limit)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		const std::string Output = ReadAll(Folder / "output.txt");
		const std::string Line = "Local API: http://127.0.0.1:" + std::to_string(Port) + "/; The local API's token could not be written to "
			+ (UserData / "server_token").string() + " (" + Faulty.Reason() + ")";
		EXPECT_NE(Output.find(Line), std::string::npos) << Output;
		httplib::Client Client("127.0.0.1", Port);
		const httplib::Result Stale = Client.Get("/api/v1/status", {{"X-Sorvan-Token", "token-of-an-earlier-start"}});
		ASSERT_TRUE(Stale);
		EXPECT_EQ(Stale->status, 401);
		if (Fault == ESorvanWriteFault::Full)
		{
			EXPECT_FALSE(fs::exists(UserData / "server_token")) << "the earlier start's token is removed";
		}
		else
		{
			EXPECT_NE(Output.find("what is there could not be removed either"), std::string::npos) << Output;
		}
		EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	}
}

TEST_F(HostEndToEndTest, AnswersWhileManyClientsTrickleRequestLines)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const int PagePort = WaitForChatPagePort(Folder / "output.txt");
	ASSERT_NE(PagePort, 0) << ReadAll(Folder / "output.txt");

	std::vector<std::unique_ptr<FTricklingConnection>> Tricklers;
	for (int Index = 0; Index < 300; ++Index)
	{
		Tricklers.push_back(std::make_unique<FTricklingConnection>(Index % 3 == 0 ? PagePort : Port));
		ASSERT_TRUE(Tricklers.back()->IsOpen());
	}
	std::atomic<bool> bStop{false};
	std::thread Trickle([&]()
	{
		const auto GiveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(180);
		while (!bStop && std::chrono::steady_clock::now() < GiveUpAt)
		{
			for (const std::unique_ptr<FTricklingConnection>& Connection : Tricklers)
			{
				Connection->Step();
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
	});

	// A long limit against a hang only: before heads were read apart, these waited for ever.
	httplib::Client Api("127.0.0.1", Port);
	Api.set_read_timeout(120, 0);
	const httplib::Result Status = Api.Get("/api/v1/status", {{"X-Sorvan-Token", ReadAll(Home / ".sorvan" / "server_token")}});
	EXPECT_TRUE(Status && Status->status == 200);
	httplib::Client Page("127.0.0.1", PagePort);
	Page.set_read_timeout(120, 0);
	const httplib::Result Icon = Page.Get("/favicon.ico");
	EXPECT_TRUE(Icon && Icon->status == 204);
	const std::pair<int, std::string> Described = PostJson("/api/v1/describe_graph", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph"})");
	EXPECT_EQ(Described.first, 200);

	bStop = true;
	Trickle.join();
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

namespace
{
	/** Peak resident memory of a process in KiB (its VmHWM), 0 when it cannot be read. */
	long PeakResidentKiB(pid_t Pid)
	{
		std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
		for (std::string Line; std::getline(Status, Line);)
		{
			if (Line.rfind("VmHWM:", 0) == 0)
			{
				return std::atol(Line.c_str() + 6);
			}
		}
		return 0;
	}

	/**
	 * Sends a head that announces Size body bytes, then as much of the body as the server takes, and
	 * reads the answer; its status, or 0 when none came.
	 */
	int SendAnnouncedBody(int Port, const std::string& Head, size_t Size)
	{
		const int Socket = SorvanTestNet::ConnectLoopback(Port);
		if (Socket < 0)
		{
			return 0;
		}
		const std::string Chunk(1u << 20, 'x');
		bool bOpen = ::send(Socket, Head.data(), Head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Head.size());
		for (size_t Sent = 0; bOpen && Sent < Size; Sent += Chunk.size())
		{
			bOpen = ::send(Socket, Chunk.data(), std::min(Chunk.size(), Size - Sent), MSG_NOSIGNAL) > 0;
		}
		std::string Answer;
		char Buffer[4096];
		for (ssize_t Received; (Received = ::recv(Socket, Buffer, sizeof(Buffer), 0)) > 0;)
		{
			Answer.append(Buffer, static_cast<size_t>(Received));
		}
		::close(Socket);
		return Answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(Answer.c_str() + 9) : 0;
	}
}

// Clients that announce bodies are judged from their heads: without the token they hold none of the
// API's workers (status answers while many trickle bodies a byte a second) and none of its memory
// (eight that each send 64 MiB are refused unread); with it, a body over the route's cap is refused
// from its announced length.
// An editor under a low descriptor limit (256) with four times as many strangers connected and
// silent: the oldest of them are closed as more come, so the client with the token is answered at
// once and an edit can still open the files it saves.
TEST_F(HostEndToEndTest, StrangersHoldingConnectionsLeaveRoomForTheTokenUnderALowLimit)
{
	StartHost(256);
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	std::vector<int> Strangers;
	for (int Index = 0; Index < 1024; ++Index)
	{
		Strangers.push_back(SorvanTestNet::ConnectLoopback(Port));
		ASSERT_GE(Strangers.back(), 0);
	}
	httplib::Client Api("127.0.0.1", Port);
	// A limit against a hang only.
	Api.set_read_timeout(120, 0);
	const httplib::Result Status = Api.Get("/api/v1/status", {{"X-Sorvan-Token", ReadAll(Home / ".sorvan" / "server_token")}});
	EXPECT_TRUE(Status && Status->status == 200);
	PostExpecting("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoActor"})", {"\"success\":true"});
	// The first strangers were closed by the host to make room; the last are still waiting.
	pollfd First{Strangers.front(), POLLIN, 0};
	EXPECT_EQ(::poll(&First, 1, 0), 1);
	char Byte;
	EXPECT_EQ(::recv(Strangers.front(), &Byte, 1, MSG_DONTWAIT), 0);
	for (const int Stranger : Strangers)
	{
		::close(Stranger);
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(ReadAll(Folder / "output.txt").find("Too many open files"), std::string::npos) << ReadAll(Folder / "output.txt");
}

TEST_F(HostEndToEndTest, ClientsThatAnnounceBodiesAreJudgedFromTheirHeads)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::string Token = ReadAll(Home / ".sorvan" / "server_token");
	httplib::Client Api("127.0.0.1", Port);
	// A limit against a hang only.
	Api.set_read_timeout(120, 0);
	const httplib::Result First = Api.Get("/api/v1/status", {{"X-Sorvan-Token", Token}});
	ASSERT_TRUE(First && First->status == 200);
	const long PeakBefore = PeakResidentKiB(Pid);
	ASSERT_GT(PeakBefore, 0);

	{
		const std::string Head = "POST /api/v1/describe_graph HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n{";
		FSorvanTestBodyTricklers Tricklers(Port, Head, 16, 30, std::chrono::seconds(1));
		Tricklers.WaitUntilStarted();
		ASSERT_EQ(Tricklers.NumSentHead(), 16);
		const httplib::Result Status = Api.Get("/api/v1/status", {{"X-Sorvan-Token", Token}});
		EXPECT_TRUE(Status && Status->status == 200);
		EXPECT_EQ(Tricklers.NumFinished(), 0) << "status waited for the tricklers to finish";
	}

	constexpr size_t Announced = 64u * 1024u * 1024u;
	const std::string Announce = "POST /api/v1/describe_graph HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(Announced) + "\r\n";
	constexpr int NumWithoutToken = 8;
	constexpr int NumWithToken = 2;
	std::vector<int> Statuses(NumWithoutToken + NumWithToken, -1);
	std::vector<std::thread> Senders;
	for (int Index = 0; Index < NumWithoutToken + NumWithToken; ++Index)
	{
		const std::string Head = Announce + (Index < NumWithoutToken ? std::string() : "X-Sorvan-Token: " + Token + "\r\n") + "\r\n";
		Senders.emplace_back([&, Index, Head]() { Statuses[Index] = SendAnnouncedBody(Port, Head, Announced); });
	}
	for (std::thread& Sender : Senders)
	{
		Sender.join();
	}
	for (int Index = 0; Index < NumWithoutToken + NumWithToken; ++Index)
	{
		EXPECT_EQ(Statuses[Index], Index < NumWithoutToken ? 401 : 413) << "client " << Index;
	}
	EXPECT_LT(PeakResidentKiB(Pid) - PeakBefore, 100L * 1024L) << "peak before: " << PeakBefore << " KiB";

	const httplib::Result After = Api.Get("/api/v1/status", {{"X-Sorvan-Token", Token}});
	EXPECT_TRUE(After && After->status == 200);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A Blueprint file whose objects nest 100,000 deep (some 7 MB) fails to load with the reason, and the
// host goes on serving: the tool that loads it answers an error, the log says why, and status answers.
TEST_F(HostEndToEndTest, DeeplyNestedPackageFailsToLoadAndTheHostStaysUp)
{
	fs::create_directories(Project / "Content" / "Deep");
	{
		std::ofstream Deep(Project / "Content" / "Deep" / "BP_Deep.uasset", std::ios::binary);
		Deep << "Begin Package Name=\"/Game/Deep/BP_Deep\"\n"
			 << "Begin Object Class=/Script/Engine.Blueprint Name=\"BP_Deep\" Flags=\"Public|Standalone\"\n";
		constexpr int Depth = 100000;
		for (int Level = 1; Level < Depth; ++Level)
		{
			Deep << "Begin Object Class=/Script/Engine.EdGraph Name=\"G" << Level << "\"\n";
		}
		for (int Level = 0; Level < Depth; ++Level)
		{
			Deep << "End Object\n";
		}
		Deep << "End Package\n";
	}
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::pair<int, std::string> Described = PostJson("/api/v1/describe_graph", R"({"blueprint":"/Game/Deep/BP_Deep","graph":"EventGraph"})");
	EXPECT_NE(Described.first, 0) << "the host did not answer";
	EXPECT_NE(Described.first, 200) << Described.second;
	EXPECT_NE(Described.second.find("\"success\":false"), std::string::npos) << Described.second;
	EXPECT_NE(ReadAll(Folder / "output.txt").find("objects nested deeper than 1000 levels"), std::string::npos);

	const std::pair<int, std::string> Other = PostJson("/api/v1/describe_graph", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph"})");
	EXPECT_EQ(Other.first, 200) << Other.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A source file of many megabytes is read through the host in windows, each read no further than
// its window: the numbered lines asked for, the file's size, the lines counted so far (a lower bound)
// and where the next window begins.
TEST_F(HostEndToEndTest, ReadsAHugeSourceFileInWindows)
{
	fs::create_directories(Project / "Source" / "DemoGame");
	{
		std::ofstream Huge(Project / "Source" / "DemoGame" / "Huge.h", std::ios::binary);
		for (int Index = 0; Index < 700000; ++Index)
		{
			Huge << "int32 Value" << Index << " = " << Index << ";\n";
		}
	}
	const auto Size = fs::file_size(Project / "Source" / "DemoGame" / "Huge.h");
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::pair<int, std::string> Window = PostJson("/api/v1/read_source", R"({"mode":"raw","file":"DemoGame/Huge.h","offset":500000,"limit":2})");
	EXPECT_EQ(Window.first, 200);
	for (const std::string& Expected : {"//Huge.h(" + std::to_string(Size) + "bytes,atleast500002lines)\u2014showinglines500001-500002",
		 std::string("500001:int32Value500000=500000;"), "\"file_size\":" + std::to_string(Size), std::string("\"next_offset\":500002"),
		 std::string("\"total_lines\":500002")})
	{
		EXPECT_NE(Window.second.find(Expected), std::string::npos) << Expected << "\n" << Window.second;
	}
	EXPECT_EQ(Window.second.find("int32Value500002"), std::string::npos);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// The Blueprint read routes answer from the project copy's own content.
TEST_F(HostEndToEndTest, ReadsTheSampleBlueprintThroughTheReadRoutes)
{
	ASSERT_TRUE(fs::exists(Project / "Content" / "Blueprints" / "BP_DemoActor.uasset"));
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::string Token = ReadAll(Home / ".sorvan" / "server_token");
	httplib::Client Client("127.0.0.1", Port);
	const httplib::Headers WithToken = {{"X-Sorvan-Token", Token}};

	const httplib::Result Described = Client.Post("/api/v1/describe_graph", WithToken,
		R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph"})", "application/json");
	ASSERT_TRUE(Described);
	EXPECT_EQ(Described->status, 200);
	const std::string Description = WithoutBlanks(Described->body);
	EXPECT_EQ(Description.rfind("{\"success\":true,\"data\":{", 0), 0u) << Described->body;
	for (const char* Expected : {"\"graph\":\"EventGraph\"", "\"node_count\":11", "\"entry_points\":3", "##BP_DemoActor/EventGraph"})
	{
		EXPECT_NE(Description.find(Expected), std::string::npos) << Expected << "\n" << Described->body;
	}

	const httplib::Result Exported = Client.Post("/api/v1/export_t3d", WithToken,
		R"({"blueprint":"/Game/Blueprints/BP_DemoActor","offset":4,"limit":4})", "application/json");
	ASSERT_TRUE(Exported);
	EXPECT_EQ(Exported->status, 200);
	const std::string Page = WithoutBlanks(Exported->body);
	EXPECT_EQ(Page.rfind("{\"success\":true,\"data\":{", 0), 0u) << Exported->body;
	for (const char* Expected : {"\"graph\":\"EventGraph\"", "\"node_count\":11", "\"total_nodes\":11", "\"returned_nodes\":4",
		"[showingnodes4-7of11,useoffset=8toseemore]"})
	{
		EXPECT_NE(Page.find(Expected), std::string::npos) << Expected << "\n" << Exported->body;
	}

	// One named node: its block, and a node list that names it alone, whatever the graph's size.
	const httplib::Result OneNode = Client.Post("/api/v1/export_t3d", WithToken,
		R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph","nodes":["K2Node_IfThenElse_5"]})", "application/json");
	ASSERT_TRUE(OneNode);
	EXPECT_EQ(OneNode->status, 200);
	const std::string Named = WithoutBlanks(OneNode->body);
	EXPECT_NE(Named.find("\"node_count\":11"), std::string::npos) << OneNode->body;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Named, "BeginObjectClass="), 1u) << OneNode->body;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Named, "\"name\":\""), 1u) << OneNode->body;
	EXPECT_NE(Named.find("\"name\":\"K2Node_IfThenElse_5\""), std::string::npos) << OneNode->body;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// Bodies as curl sends them with -d (form content type): the listener passes every body on, and the
// route's guard alone applies the 1 MiB cap, after the token check.
TEST_F(HostEndToEndTest, CurlBodiesReachTheRouteUpToTheCapAfterTheTokenCheck)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::string TokenHeader = CurlTokenHeader();
	const std::string Url = UrlOf("/api/v1/describe_graph");

	struct FCase
	{
		const char* Name;
		size_t Size;
		bool bWithToken;
		int Status;
		/** Found in the reply with its blanks removed. */
		const char* BodyPart;
	};
	const FCase Cases[] = {
		{"9 KB", 9 * 1024, true, 200, "\"node_count\":11"},
		{"exactly 1 MiB", 1048576, true, 200, "\"node_count\":11"},
		{"one byte over 1 MiB", 1048577, true, 413, R"({"errorCode":"body_too_large","errorMessage":"Requestbodyexceeds1MiBcap"})"},
		{"one byte over 1 MiB without token", 1048577, false, 401, "\"unauthorized\""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const fs::path BodyFile = Folder / "body.json";
		std::ofstream(BodyFile, std::ios::binary) << DescribeRequestOfSize(Case.Size);
		ASSERT_EQ(fs::file_size(BodyFile), Case.Size);
		std::vector<std::string> Arguments = {"-d", "@" + BodyFile.string(), Url};
		if (Case.bWithToken)
		{
			Arguments.insert(Arguments.begin(), {"-H", TokenHeader});
		}
		const FCurlResult Result = RunCurl(Arguments);
		EXPECT_EQ(Result.Status, Case.Status);
		EXPECT_NE(WithoutBlanks(Result.Body).find(Case.BodyPart), std::string::npos) << Result.Body.substr(0, 300);
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A control character in the image name is refused: a NUL would cut the path short and serve any file.
// A link in the folder is served only when it leads to a file inside it; one that leads out is
// refused, and a picture that is not there is not found.
TEST_F(HostEndToEndTest, ImageRouteServesOnlyPlainImageNames)
{
	const fs::path Clipboard = Project / "Saved" / "Sorvanix" / "clipboard";
	fs::create_directories(Clipboard);
	std::ofstream(Clipboard / "secret.txt", std::ios::binary) << "not an image";
	std::ofstream(Clipboard / "shot.png", std::ios::binary) << SorvanTestPictures::Png;
	std::ofstream(Clipboard / "words.png", std::ios::binary) << "png bytes";
	// Links planted in the folder: one leading out of it, one to a picture inside it.
	std::ofstream(Folder / "outside.txt", std::ios::binary) << "outside the clipboard";
	fs::create_symlink(Folder / "outside.txt", Clipboard / "evil.png");
	fs::create_symlink("shot.png", Clipboard / "again.png");
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::string TokenHeader = CurlTokenHeader();
	const std::string Url = UrlOf("/api/v1/image?f=");

	struct FCase
	{
		const char* Name;
		int Status;
		std::string Body;
	};
	const FCase Cases[] = {
		{"shot.png", 200, SorvanTestPictures::Png},
		{"words.png", 403, R"({"errorCode":"image_refused","errorMessage":"words.png cannot be read: it is no PNG or JPEG picture"})"},
		{"secret.txt%00.png", 403, "{\"errorCode\":\"image_refused\",\"errorMessage\":\"'secret.txt\\\\u0000.png' is no picture name of the clipboard folder\"}"},
		{"evil.png", 403, R"({"errorCode":"image_refused","errorMessage":"evil.png is outside its folder"})"},
		{"again.png", 200, SorvanTestPictures::Png},
		{"absent.png", 404, R"({"errorCode":"image_not_found","errorMessage":"No picture named absent.png"})"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FCurlResult Result = RunCurl({"-H", TokenHeader, Url + Case.Name});
		EXPECT_EQ(Result.Status, Case.Status);
		EXPECT_EQ(Result.Body, Case.Body);
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

TEST_F(HostEndToEndTest, AnswersStayTheSameWithACollectionAfterEveryTick)
{
	std::ofstream(Project / "Config" / "DefaultEngine.ini", std::ios::app)
		<< "\n[/Script/Engine.GarbageCollectionSettings]\ngc.TimeBetweenPurgingPendingKillObjects=0\n";
	std::ofstream(Project / "Config" / "DefaultEditorPerProjectUserSettings.ini", std::ios::app) << "[Undo]\nUndoBufferSize=4\n";
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::string Token = ReadAll(Home / ".sorvan" / "server_token");
	httplib::Client Client("127.0.0.1", Port);
	const httplib::Headers WithToken = {{"X-Sorvan-Token", Token}};
	const std::vector<std::pair<std::string, std::string>> Requests = {
		{"/api/v1/describe_graph", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph"})"},
		{"/api/v1/describe_graph", R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph"})"},
		{"/api/v1/export_t3d", R"({"blueprint":"/Game/Blueprints/BP_DemoCharacter"})"},
	};
	std::vector<std::string> FirstAnswers;
	for (int Round = 0; Round < 10; ++Round)
	{
		for (size_t Index = 0; Index < Requests.size(); ++Index)
		{
			const httplib::Result Answer = Client.Post(Requests[Index].first, WithToken, Requests[Index].second, "application/json");
			ASSERT_TRUE(Answer) << ReadAll(Folder / "output.txt");
			ASSERT_EQ(Answer->status, 200) << Answer->body;
			if (Round == 0)
			{
				FirstAnswers.push_back(Answer->body);
			}
			else
			{
				EXPECT_EQ(Answer->body, FirstAnswers[Index]) << Requests[Index].second;
			}
		}
		// Several ticks, and so several collections, pass between the rounds.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	const std::string Output = ReadAll(Folder / "output.txt");
	EXPECT_NE(Output.find("Garbage collection runs every 0.0 s between ticks"), std::string::npos) << Output;
	EXPECT_NE(Output.find("The undo history keeps up to 4 MB"), std::string::npos) << Output;
	EXPECT_NE(Output.find("Garbage collections between ticks: "), std::string::npos) << Output;
	EXPECT_EQ(Output.find("Garbage collections between ticks: 0,"), std::string::npos) << Output;
}

// The graph editing routes change the project copy's Blueprint, save it, and a host started again
// on the same copy reads the same graph back.
TEST_F(HostEndToEndTest, EditsCompilesAndLaysOutAGraphThatSurvivesARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };

	const auto Edited = Post("/api/v1/edit_graph", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"","operations":[
		{"action":"set_pin_default","node":"K2Node_CallFunction_10","pin":"InString","value":"EditedOverHttp"},
		{"action":"disconnect","source_node":"K2Node_CustomEvent_0","source_pin":"then","target_node":"K2Node_CallFunction_10","target_pin":"execute"},
		{"action":"connect","source_node":"k2node_customevent_0","source_pin":"then","target_node":"K2Node_CallFunction_10","target_pin":"execute"}]})");
	ASSERT_EQ(Edited.first, 200) << Edited.second;
	for (const char* Expected : {"\"operations_succeeded\":3", "\"operations_failed\":0", "\"compile_success\":true", "\"new_value\":\"EditedOverHttp\""})
	{
		EXPECT_NE(Edited.second.find(Expected), std::string::npos) << Expected << "\n" << Edited.second;
	}
	EXPECT_EQ(Edited.second.find("\"saved\":false"), std::string::npos) << Edited.second;

	const auto Compiled = Post("/api/v1/compile", R"({"blueprint":"BP_DemoActor"})");
	ASSERT_EQ(Compiled.first, 200) << Compiled.second;
	EXPECT_NE(Compiled.second.find("\"status\":\"compiled\""), std::string::npos) << Compiled.second;

	const auto LaidOut = Post("/api/v1/layout_graph", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","nodes":["K2Node_CustomEvent_0"]})");
	ASSERT_EQ(LaidOut.first, 200) << LaidOut.second;
	EXPECT_NE(LaidOut.second.find("\"graph\":\"EventGraph\""), std::string::npos) << LaidOut.second;
	EXPECT_NE(LaidOut.second.find("\"nodes_total\":11"), std::string::npos) << LaidOut.second;

	const auto Refused = Post("/api/v1/edit_graph", R"({"blueprint":"/Engine/EditorBlueprintResources/StandardMacros","graph":"ForEachLoop","operations":[]})");
	EXPECT_EQ(Refused.first, 403) << Refused.second;

	const char* DescribeBody = R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph"})";
	const auto Described = Post("/api/v1/describe_graph", DescribeBody);
	ASSERT_EQ(Described.first, 200) << Described.second;
	EXPECT_NE(Described.second.find("EditedOverHttp"), std::string::npos) << Described.second;
	EXPECT_NE(ReadAll(Project / "Content" / "Blueprints" / "BP_DemoActor.uasset").find("EditedOverHttp"), std::string::npos);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const auto Reread = Post("/api/v1/describe_graph", DescribeBody);
	EXPECT_EQ(Reread, Described);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A package whose load loses something (a node of a class that no longer exists, with its links)
// is named in every reply that reads or edits it; an edit is not saved over the file, so a
// restart finds the original bytes; a save asked for by name writes it and names what the file
// loses, and what it wrote loads whole.
TEST_F(HostEndToEndTest, ALossyPackageIsNamedInEveryReplyAndKeptOnDiskUntilSavedByName)
{
	const fs::path File = Project / "Content" / "Blueprints" / "BP_DemoActor.uasset";
	std::string Damaged = ReadAll(File);
	const std::string NodeClass = "Class=/Script/BlueprintGraph.K2Node_CustomEvent Name=";
	const size_t At = Damaged.find(NodeClass);
	ASSERT_NE(At, std::string::npos);
	Damaged.replace(At, NodeClass.size(), "Class=/Script/BlueprintGraph.K2Node_Vanished Name=");
	{
		std::ofstream Out(File, std::ios::binary | std::ios::trunc);
		Out << Damaged;
	}
	const char* const Loss = "Unknownclass/Script/BlueprintGraph.K2Node_Vanished";
	const char* const Graph = R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph"})";
	const char* const AddVariable = R"({"blueprint":"/Game/Blueprints/BP_DemoActor","operations":[{"action":"add_variable","name":"AfterLoss","type":"int"}]})";

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	for (int Round = 0; Round < 2; ++Round)
	{
		PostExpecting("/api/v1/describe_graph", Graph, {"\"load_warnings\":[", Loss});
		PostExpecting("/api/v1/export_t3d", Graph, {"\"load_warnings\":[", Loss});
	}
	PostExpecting("/api/v1/manage_blueprint", AddVariable, {"\"saved\":false", "\"save_error\":", Loss, "\"load_warnings\":["});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_TRUE(ReadAll(File) == Damaged) << "the damaged file was written over";

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/describe_graph", Graph, {"\"load_warnings\":[", Loss});
	PostExpecting("/api/v1/manage_blueprint", AddVariable, {"\"saved\":false", Loss});
	PostExpecting("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoActor"})", {"\"saved_without\":[", Loss});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	const std::string Saved = ReadAll(File);
	EXPECT_EQ(Saved.find("K2Node_Vanished"), std::string::npos);
	EXPECT_NE(Saved.find("AfterLoss"), std::string::npos);

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(PostExpecting("/api/v1/describe_graph", Graph, {}).find("load_warnings"), std::string::npos);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A member given twice inside a class default's value is named with the value kept. A rename and
// a move fix that lossy Blueprint up in memory, but their saves leave its file as it is and name
// it with why; a restart finds its bytes unchanged and names the loss again. Animation assets are
// found by their package path as by their object path.
TEST_F(HostEndToEndTest, ARenameOrMoveLeavesALossyReferencerOnDiskAndNamesIt)
{
	const fs::path File = Project / "Content" / "Blueprints" / "BP_DemoChildActor.uasset";
	std::string Damaged = ReadAll(File);
	const std::string Member = "Loadout=(Rounds_0_096C7ED5A2DB2F44224C7F49C6DDBD0B=30,";
	const size_t At = Damaged.find(Member);
	ASSERT_NE(At, std::string::npos);
	Damaged.replace(At, Member.size(), Member + "Rounds_0_096C7ED5A2DB2F44224C7F49C6DDBD0B=45,");
	{
		std::ofstream Out(File, std::ios::binary | std::ios::trunc);
		Out << Damaged;
	}
	const char* const Loss = "memberRounds_0_096C7ED5A2DB2F44224C7F49C6DDBD0BoftheS_DemoLoadoutvalueisgiventwice:thelatervalue45iskept,30isnot";
	const char* const Graph = R"({"blueprint":"/Game/Blueprints/BP_DemoChildActor","graph":"EventGraph"})";

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/describe_graph", Graph, {"\"load_warnings\":[", Loss});
	PostExpecting("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/Blueprints/E_DemoTeam","new_name":"E_DemoSide"})",
		{"\"packages_to_save\":[", "/Game/Blueprints/BP_DemoChildActor"});
	PostExpecting("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/E_DemoSide"})",
		{"\"not_saved\":[", "/Game/Blueprints/BP_DemoChildActorisnotsaved:itsloadlostpartofit", Loss});
	PostExpecting("/api/v1/manage_asset", R"({"action":"move","asset_path":"/Game/Blueprints/S_DemoLoadout","new_path":"/Game/Data"})",
		{"\"packages_to_save\":[", "/Game/Blueprints/BP_DemoChildActor"});
	PostExpecting("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Data/S_DemoLoadout"})",
		{"\"not_saved\":[", "/Game/Blueprints/BP_DemoChildActorisnotsaved:itsloadlostpartofit", Loss});
	for (const char* Path : {"/Game/Characters/AM_JumpLand", "/Game/Characters/AM_JumpLand.AM_JumpLand"})
	{
		PostExpecting("/api/v1/manage_animation", std::string(R"({"asset":")") + Path + R"(","operations":[{"action":"get"}]})", {"\"success\":true", "\"Land\""});
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_TRUE(ReadAll(File) == Damaged) << "the lossy referencer was written over";
	EXPECT_TRUE(fs::exists(Project / "Content" / "Blueprints" / "E_DemoSide.uasset"));
	EXPECT_TRUE(fs::exists(Project / "Content" / "Data" / "S_DemoLoadout.uasset"));

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/describe_graph", Graph, {"\"load_warnings\":[", Loss});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A package file damaged the ways a bad merge leaves it: both records of a link broken, a key
// written twice, a comment line, a node renamed to the name of another, conflict markers after
// the footer, a pin's default object that no longer exists, an empty graph no list names, the
// class's defaults written twice. Every reply over the local API names each loss, the compile's too; an edit is not
// saved over the file, whose bytes a restart finds as they were; the save asked for by name
// writes what loaded, with the renamed node in its graph, and loads whole after a restart.
TEST_F(HostEndToEndTest, ADamagedPackageNamesEveryLossOverTheApiAndIsNeverSavedOverInSilence)
{
	const fs::path File = Project / "Content" / "Blueprints" / "BP_DemoActor.uasset";
	std::string Damaged = ReadAll(File);
	const auto Swap = [&Damaged](const std::string& From, const std::string& To)
	{
		const size_t At = Damaged.find(From);
		ASSERT_NE(At, std::string::npos) << From;
		Damaged.replace(At, From.size(), To);
	};
	Swap("K2Node_IfThenElse_5 8795CF9277DC167317E6D63C6A59B116", "K2Node_IfThenElse_5 8795CF9277DC167317E6D63C6A59B11Z");
	Swap("K2Node_Event_28 69EC68AF0A06C9EED559304E04378311", "K2Node_Event_28 69EC68AF0A06C9EED559304E0437831Z");
	Swap("      bAllowDeletion=False\n", "      bAllowDeletion=False\n; merged by hand\n      bAllowDeletion=True\n");
	Swap("K2Node_CallFunction Name=\"K2Node_CallFunction_10\"", "K2Node_CallFunction Name=\"K2Node_CustomEvent_0\"");
	// A pin's missing default object is kept by its path, so it is no loss and goes unnamed.
	Swap("DefaultObject=\"/Script/Engine.Default__KismetMathLibrary\"", "DefaultObject=\"/Script/Engine.Default__VanishedLibrary\"");
	Swap("   End Object\n   ParentClass=", "   End Object\n   Begin Object Class=/Script/Engine.EdGraph Name=\"Stray\" Flags=\"Transactional\"\n   End Object\n   ParentClass=");
	Swap("   Light=None\nEnd Object\n",
		"   Light=None\nEnd Object\nBegin Object Class=/Game/Blueprints/BP_DemoActor.BP_DemoActor_C Name=\"Default__BP_DemoActor_C\" Flags=\"Public|ClassDefaultObject|ArchetypeObject\"\n"
		"   Health=50.000000\nEnd Object\n");
	Damaged += "<<<<<<< theirs\n";
	{
		std::ofstream Out(File, std::ios::binary | std::ios::trunc);
		Out << Damaged;
	}
	const std::initializer_list<const char*> Losses = {"\"load_warnings\":[", "K2Node_IfThenElse_58795CF9277DC167317E6D63C6A59B11Z\\\"namesnopin",
		"K2Node_Event_2869EC68AF0A06C9EED559304E0437831Z\\\"namesnopin", "bAllowDeletionisgiventwice:thelatervalueTrueiskept,Falseisnot",
		"thecomment\\\";mergedbyhand\\\"isnotkept", "TwoobjectsnamedK2Node_CustomEvent_0", "afterits\\\"EndPackage\\\"linearenotread",
		"graphStrayisinnoneoftheBlueprint'sgraphlists,anditsnodesdonotsaywhichitbelongsin;itisnotkept",
		"Healthisgiventwice:thelatervalue50.000000iskept,100.000000isnot"};
	const char* const Blueprint = R"({"blueprint":"/Game/Blueprints/BP_DemoActor"})";
	const char* const Graph = R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph"})";
	const char* const AddVariable = R"({"blueprint":"/Game/Blueprints/BP_DemoActor","operations":[{"action":"add_variable","name":"AfterMerge","type":"int"}]})";

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/describe_graph", Graph, Losses);
	PostExpecting("/api/v1/compile", Blueprint, Losses);
	const std::string Edited = PostExpecting("/api/v1/manage_blueprint", AddVariable, {"\"saved\":false", "\"save_error\":", "TwoobjectsnamedK2Node_CustomEvent_0"});
	PostExpecting("/api/v1/manage_blueprint", AddVariable, Losses);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_TRUE(ReadAll(File) == Damaged) << "the damaged file was written over: " << Edited;

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/export_t3d", Graph, Losses);
	PostExpecting("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoActor"})", {"\"saved_without\":[", "TwoobjectsnamedK2Node_CustomEvent_0"});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	const std::string Saved = ReadAll(File);
	EXPECT_EQ(Saved.find("<<<<<<<"), std::string::npos);
	EXPECT_EQ(Saved.find("; merged by hand"), std::string::npos);

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	// Every node the file nested in the graph is in it, the renamed one under its fresh name.
	const std::string Reread = PostExpecting("/api/v1/describe_graph", Graph, {"\"node_count\":11"});
	EXPECT_EQ(Reread.find("load_warnings"), std::string::npos) << Reread;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_TRUE(ReadAll(File) == Saved);
}

// Nodes asked for by the engine's menu names arrive as the engine makes them: Clamp (Float) with its
// declared Max of 1, Play Montage with an execution output per montage event.
TEST_F(HostEndToEndTest, InsertsEngineNodesByTheirMenuNamesWithTheirDeclaredDefaults)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/insert_node", R"J({"blueprint":"/Game/Blueprints/BP_DemoActor","node":"Clamp (Float)"})J",
		{"\"matched_menu_name\":\"Clamp(Float)\"", "\"default\":\"1.000000\""});
	PostExpecting("/api/v1/insert_node", R"({"blueprint":"/Game/Blueprints/BP_DemoCharacter","node":"Play Montage"})",
		{"\"node_class\":\"K2Node_PlayMontage\"", "\"OnCompleted\"", "\"OnNotifyEnd\"", "\"bShouldStopAllMontages\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// The graph-writing routes change the project copy's Blueprint, save it, and a restarted host
// reads back the same graph.
TEST_F(HostEndToEndTest, WritesNodesThatSurviveARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	httplib::Client Client("127.0.0.1", Port);
	httplib::Headers WithToken = {{"X-Sorvan-Token", ReadAll(Home / ".sorvan" / "server_token")}};
	const std::string Describe = R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph"})";

	const httplib::Result Inserted = Client.Post("/api/v1/insert_node", WithToken,
		R"({"blueprint":"/Game/Blueprints/BP_DemoActor","node":"print string"})", "application/json");
	ASSERT_TRUE(Inserted);
	EXPECT_EQ(Inserted->status, 200) << Inserted->body;
	const std::string InsertReply = WithoutBlanks(Inserted->body);
	EXPECT_NE(InsertReply.find("\"matched_menu_name\":\"PrintString\""), std::string::npos) << Inserted->body;
	const std::string NameKey = "\"node_name\":\"";
	const size_t NameAt = InsertReply.find(NameKey);
	ASSERT_NE(NameAt, std::string::npos);
	const std::string NodeName = InsertReply.substr(NameAt + NameKey.size(), InsertReply.find('"', NameAt + NameKey.size()) - NameAt - NameKey.size());

	const std::string T3D =
		"Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\\\"K2Node_CallFunction_E2E\\\"\\n"
		"FunctionReference=(MemberParent=\\\"/Script/CoreUObject.Class'/Script/Engine.KismetSystemLibrary'\\\",MemberName=\\\"PrintString\\\")\\n"
		"NodeGuid=GUID_E2E\\n"
		"CustomProperties Pin (PinId=LINK_EXEC,PinName=\\\"execute\\\",PinType.PinCategory=\\\"exec\\\")\\n"
		"CustomProperties Pin (PinId=LINK_STR,PinName=\\\"InString\\\",PinType.PinCategory=\\\"string\\\",DefaultValue=\\\"From T3D \\u2713 \\ud83d\\ude00\\\")\\n"
		"End Object\\n";
	const httplib::Result Injected = Client.Post("/api/v1/inject_t3d", WithToken,
		R"({"blueprint":"BP_DemoActor","t3d":")" + T3D + R"("})", "application/json");
	ASSERT_TRUE(Injected);
	EXPECT_EQ(Injected->status, 200) << Injected->body;
	EXPECT_NE(WithoutBlanks(Injected->body).find("\"nodes_imported\":1"), std::string::npos) << Injected->body;

	const httplib::Result Described = Client.Post("/api/v1/describe_graph", WithToken, Describe, "application/json");
	ASSERT_TRUE(Described);
	EXPECT_EQ(Described->status, 200);
	EXPECT_NE(WithoutBlanks(Described->body).find("\"node_count\":13"), std::string::npos) << Described->body;
	EXPECT_NE(Described->body.find("From T3D"), std::string::npos) << Described->body;

	const std::string Saved = ReadAll(Project / "Content" / "Blueprints" / "BP_DemoActor.uasset");
	EXPECT_NE(Saved.find("Name=\"" + NodeName + "\""), std::string::npos);
	EXPECT_NE(Saved.find("Name=\"K2Node_CallFunction_E2E\""), std::string::npos);
	// The package is written in pieces; the wide characters (a surrogate pair among them) arrive whole.
	EXPECT_NE(Saved.find("DefaultValue=\"From T3D \xE2\x9C\x93 \xF0\x9F\x98\x80\""), std::string::npos);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	WithToken = {{"X-Sorvan-Token", ReadAll(Home / ".sorvan" / "server_token")}};
	httplib::Client Again("127.0.0.1", Port);
	const httplib::Result Reread = Again.Post("/api/v1/describe_graph", WithToken, Describe, "application/json");
	ASSERT_TRUE(Reread);
	EXPECT_EQ(Reread->body, Described->body);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// The structure routes change a sample Blueprint's members and components, the change compiles
// clean and is saved, and a restarted host reads the same variable, function, components, material
// slot, collision and class default back from the file.
TEST_F(HostEndToEndTest, ChangesBlueprintStructureThatSurvivesARestart)
{
	fs::create_directories(Project / "Content" / "Materials");
	std::ofstream(Project / "Content" / "Materials" / "M_E2E.uasset") << "Begin Package Name=\"/Game/Materials/M_E2E\"\n"
		"Begin Object Class=/Script/Engine.Material Name=\"M_E2E\" Flags=\"Public|Standalone|Transactional\"\nEnd Object\nEnd Package\n";
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	auto ExpectAll = [](const std::pair<int, std::string>& Reply, std::initializer_list<const char*> Parts)
	{
		EXPECT_EQ(Reply.first, 200) << Reply.second;
		for (const char* Part : Parts)
		{
			EXPECT_NE(Reply.second.find(Part), std::string::npos) << Part << "\n" << Reply.second;
		}
		EXPECT_EQ(Reply.second.find("\"saved\":false"), std::string::npos) << Reply.second;
	};

	ExpectAll(Post("/api/v1/manage_blueprint", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","operations":[
		{"action":"add_variable","name":"Ammo","type":"int","save_game":true,"expose_on_spawn":true,"replication":"Replicated"},
		{"action":"add_function","name":"Heal","inputs":[{"name":"Amount","type":"float"}],"outputs":[{"name":"Healed","type":"bool"}]},
		{"action":"set_class_default","property":"InitialLifeSpan","value":"4.5"}]})"),
		{"\"success\":true,\"blueprint\":\"/Game/Blueprints/BP_DemoActor\",\"operations_count\":3", "\"compilation\":{\"success\":true,\"errors\":[],\"warnings\":[]}"});
	ExpectAll(Post("/api/v1/manage_components", R"({"blueprint":"BP_DemoActor","operations":[
		{"action":"add_component","class":"StaticMeshComponent","name":"Crate","parent":"Root"},
		{"action":"set_material","name":"Crate","material":"/Game/Materials/M_E2E"},
		{"action":"set_collision","name":"Crate","profile":"BlockAll","object_type":"Pawn"}]})"),
		{"\"success\":true", "\"material\":\"/Game/Materials/M_E2E.M_E2E\"", "\"applied\":\"profile=BlockAll,object_type\""});
	ExpectAll(Post("/api/v1/compile", R"({"blueprint":"BP_DemoActor"})"), {"\"status\":\"compiled\""});

	const std::string ReadMembers = R"({"blueprint":"BP_DemoActor","operations":[{"action":"get_class_default","property":"InitialLifeSpan"},{"action":"get_class_default"}]})";
	const std::string ReadComponents = R"({"blueprint":"BP_DemoActor","operations":[{"action":"get_component_property","name":"Crate"},
		{"action":"get_component_property","name":"Crate","property":"OverrideMaterials"},{"action":"get_component_property","name":"Crate","property":"BodyInstance"}]})";
	const std::string ReadFunction = R"({"blueprint":"BP_DemoActor","graph":"Heal"})";
	const auto Members = Post("/api/v1/manage_blueprint", ReadMembers);
	const auto Components = Post("/api/v1/manage_components", ReadComponents);
	const auto Function = Post("/api/v1/export_t3d", ReadFunction);
	ExpectAll(Members, {"\"value\":\"4.5\""});
	ExpectAll(Components, {"M_E2E.M_E2E", "ObjectType=ECC_Pawn,CollisionProfileName=\\\"Custom\\\""});
	ExpectAll(Function, {"PinName=\\\"Amount\\\"", "PinName=\\\"Healed\\\""});
	const std::string Saved = ReadAll(Project / "Content" / "Blueprints" / "BP_DemoActor.uasset");
	const std::string AmmoFlags = "VarName=\"Ammo\"";
	ASSERT_NE(Saved.find(AmmoFlags), std::string::npos);
	const std::string FlagsText = Saved.substr(Saved.find("PropertyFlags=", Saved.find(AmmoFlags)), 40);
	EXPECT_EQ(FlagsText.rfind("PropertyFlags=281474993553445,", 0), 0u) << FlagsText;
	EXPECT_NE(Saved.find("InternalVariableName=\"Crate\""), std::string::npos);
	EXPECT_EQ(Saved.find("ClassDefaultsText"), std::string::npos);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(Post("/api/v1/manage_blueprint", ReadMembers), Members);
	EXPECT_EQ(Post("/api/v1/manage_components", ReadComponents), Components);
	EXPECT_EQ(Post("/api/v1/export_t3d", ReadFunction), Function);
	// A change saved by the fresh host writes the flags and the tree it loaded.
	ExpectAll(Post("/api/v1/manage_blueprint", R"({"blueprint":"BP_DemoActor","operations":[{"action":"set_class_default","property":"InitialLifeSpan","value":"4.5"}]})"),
		{"\"success\":true"});
	const std::string Resaved = ReadAll(Project / "Content" / "Blueprints" / "BP_DemoActor.uasset");
	EXPECT_EQ(Resaved.substr(Resaved.find("PropertyFlags=", Resaved.find(AmmoFlags)), 40), FlagsText);
	EXPECT_NE(Resaved.find("InternalVariableName=\"Crate\""), std::string::npos);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// What a tool answers as done is there after a restart, exactly: class defaults of every kind and
// numbers six decimals would lose; a name or text that could not be kept is refused; a damaged
// package is refused with its reason and stays as it is on disk.
TEST_F(HostEndToEndTest, WhatAToolAcceptsSurvivesARestartOrIsRefusedWithTheReason)
{
	const fs::path Door = Project / "Content" / "Blueprints" / "BP_DemoDoor.uasset";
	const std::string DoorText = ReadAll(Door);
	const std::string CutDoor = DoorText.substr(0, DoorText.size() / 2);
	std::ofstream(Door, std::ios::binary | std::ios::trunc) << CutDoor;
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	const auto Set = Post("/api/v1/manage_blueprint", R"({"blueprint":"BP_DemoActor","operations":[
		{"action":"set_class_default","property":"bIsActive","value":"false"},
		{"action":"set_class_default","property":"Health","value":"0.123456789"},
		{"action":"add_variable","name":"Warmup","type":"float","default_value":"3"},
		{"action":"set_class_default","property":"Warmup","value":"1e-7"},
		{"action":"add_variable","name":"Trail ","type":"int"}]})");
	EXPECT_EQ(Set.first, 200) << Set.second;
	EXPECT_NE(Set.second.find("\"error_code\":\"INVALID_NAME\""), std::string::npos) << Set.second;
	const auto Nul = Post("/api/v1/edit_graph", R"({"blueprint":"BP_DemoActor","graph":"EventGraph","operations":[
		{"action":"set_pin_default","node":"K2Node_CallFunction_8","pin":"InString","value":"a\u0000b"}]})");
	EXPECT_EQ(Nul.first, 400) << Nul.second;
	EXPECT_NE(Nul.second.find("'operations[0].value'mustnotcontaintheNULcharacter"), std::string::npos) << Nul.second;

	const std::string Read = R"({"blueprint":"BP_DemoActor","operations":[{"action":"get_class_default","property":"bIsActive"},
		{"action":"get_class_default","property":"Health"},{"action":"get_class_default","property":"Warmup"}]})";
	const auto Before = Post("/api/v1/manage_blueprint", Read);
	EXPECT_NE(Before.second.find("\"value\":\"False\""), std::string::npos) << Before.second;
	const auto Damaged = Post("/api/v1/manage_blueprint", R"({"blueprint":"/Game/Blueprints/BP_DemoDoor","operations":[{"action":"get_class_default"}]})");
	EXPECT_EQ(Damaged.first, 422) << Damaged.second;
	EXPECT_NE(Damaged.second.find("\"error_code\":\"ASSET_LOAD_FAILED\""), std::string::npos) << Damaged.second;
	EXPECT_NE(Damaged.second.find("(cutshort)"), std::string::npos) << Damaged.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(Post("/api/v1/manage_blueprint", Read), Before);
	EXPECT_EQ(Post("/api/v1/compile", R"({"blueprint":"BP_DemoActor"})").first, 200);
	EXPECT_EQ(Post("/api/v1/manage_blueprint", Read), Before);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(ReadAll(Door), CutDoor);
}

// Values of every material kind through a restart: a texture parameter names the sample texture
// (which loads whole), a switch takes only true or false, a parameter node keeps the name it was
// made with; an alias of a state that is not there is refused instead of made without it.
TEST_F(HostEndToEndTest, MaterialParametersOfEveryKindSurviveARestartAndUnkeepableValuesAreRefused)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body, std::initializer_list<const char*> Parts) { return PostExpecting(Path, Body, Parts); };
	Post("/api/v1/create_asset", R"({"asset_type":"Material","name":"M_Kept","path":"/Game/Materials"})", {});
	Post("/api/v1/create_material_expression", R"({"material":"M_Kept","node":"TextureSampleParameter2D","parameter_name":"Albedo"})", {"\"parameter_name\":\"Albedo\""});
	Post("/api/v1/create_material_expression", R"({"material":"M_Kept","node":"StaticSwitchParameter","parameter_name":"UseDetail","pos_y":300})", {"\"parameter_name\":\"UseDetail\""});
	Post("/api/v1/create_material_instance", R"({"name":"MI_Kept","path":"/Game/Materials","parent":"M_Kept"})", {});
	Post("/api/v1/set_material_instance_parameter", R"({"instance":"MI_Kept","parameters":[{"type":"texture","name":"Albedo","value":"/Game/Textures/T_DemoGrid.T_DemoGrid"},)"
		R"({"type":"switch","name":"UseDetail","value":"yes"},{"type":"switch","name":"UseDetail","value":true}]})",
		{"\"failures\":1", "'value'mustbetrueorfalse"});
	Post("/api/v1/manage_state_machine", R"({"blueprint":"ABP_Character","state_machine":"AnimGraph/Locomotion","operations":[
		{"action":"add_state_alias","name":"Partial","aliased_states":["Idle","Nowhere"]}]})", {"\"error_code\":\"STATE_NOT_FOUND\""});
	for (const char* Asset : {"/Game/Materials/M_Kept.M_Kept", "/Game/Materials/MI_Kept.MI_Kept"})
	{
		Post("/api/v1/manage_asset", std::string(R"({"action":"save","asset_path":")") + Asset + R"("})", {"\"action\":\"save\""});
	}
	const std::string OverviewBody = R"({"material":"/Game/Materials/MI_Kept"})";
	const std::string Overview = Post("/api/v1/material_overview", OverviewBody, {"T_DemoGrid", "\"name\":\"UseDetail\",\"value\":true,\"overridden\":true"});
	const std::string Machine = R"({"blueprint":"ABP_Character","state_machine":"AnimGraph/Locomotion","operations":[{"action":"get"}]})";
	const std::string States = Post("/api/v1/manage_state_machine", Machine, {});
	EXPECT_EQ(States.find("Partial"), std::string::npos) << States;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(PostJson("/api/v1/material_overview", OverviewBody).second, Overview);
	EXPECT_EQ(PostJson("/api/v1/manage_state_machine", Machine).second, States);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// Assets the asset tools accept come back after a restart: a Blueprint under the longest name an
// asset may have (its file name fills the file-name limit), a structure whose member default needs
// more than six decimals, and a bit-flags enum.
TEST_F(HostEndToEndTest, LongNamedAssetsAndPreciseDefaultsSurviveARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	const std::string LongName(248, 'N');
	const auto Created = Post("/api/v1/create_asset", R"({"asset_type":"Blueprint","path":"/Game/Long","name":")" + LongName + R"("})");
	EXPECT_EQ(Created.first, 200) << Created.second;
	const auto Saved = Post("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Long/)" + LongName + R"("})");
	EXPECT_EQ(Saved.first, 200) << Saved.second;
	const std::string ReadLong = R"({"blueprint":"/Game/Long/)" + LongName + R"(","operations":[{"action":"get_class_default"}]})";
	const auto Before = Post("/api/v1/manage_blueprint", ReadLong);
	EXPECT_EQ(Before.first, 200) << Before.second;
	for (const char* Create : {R"({"asset_type":"UserDefinedStruct","path":"/Game/Data","name":"S_Precise","fields":[{"name":"Tiny","type":"double","default_value":"1e-07"}]})",
		     R"({"asset_type":"UserDefinedEnum","path":"/Game/Data","name":"E_Flags","entries":["A","B"],"is_bitflags":true})"})
	{
		EXPECT_EQ(Post("/api/v1/create_asset", Create).first, 200) << Create;
	}
	for (const char* Asset : {R"({"action":"save","asset_path":"/Game/Data/S_Precise"})", R"({"action":"save","asset_path":"/Game/Data/E_Flags"})"})
	{
		EXPECT_EQ(Post("/api/v1/manage_asset", Asset).first, 200) << Asset;
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(Post("/api/v1/manage_blueprint", ReadLong), Before);
	// Saved again by the restarted host: what it loaded is what it writes.
	for (const char* Asset : {R"({"action":"save","asset_path":"/Game/Data/S_Precise"})", R"({"action":"save","asset_path":"/Game/Data/E_Flags"})"})
	{
		EXPECT_EQ(Post("/api/v1/manage_asset", Asset).first, 200) << Asset;
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_NE(ReadAll(Project / "Content" / "Data" / "S_Precise.uasset").find("DefaultValue=\"1e-07\""), std::string::npos);
	EXPECT_NE(ReadAll(Project / "Content" / "Data" / "E_Flags.uasset").find("CustomProperties Bitflags"), std::string::npos);
}

// Widget Blueprints nested two deep: the inner one is edited after the outer ones hold it (its
// instances are rebuilt, nothing crashes), a nesting that would contain itself is refused, and a
// restarted host reads all three from disk without having loaded the inner ones first.
TEST_F(HostEndToEndTest, NestedWidgetBlueprintsSurviveAnInnerEditAndARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	auto ExpectAll = [](const std::pair<int, std::string>& Reply, std::initializer_list<const char*> Parts)
	{
		EXPECT_EQ(Reply.first, 200) << Reply.second;
		for (const char* Part : Parts)
		{
			EXPECT_NE(Reply.second.find(Part), std::string::npos) << Part << "\n" << Reply.second;
		}
		EXPECT_EQ(Reply.second.find("\"saved\":false"), std::string::npos) << Reply.second;
	};
	for (const char* Name : {"WBP_Inner", "WBP_Middle", "WBP_Outer"})
	{
		ExpectAll(Post("/api/v1/create_asset", std::string(R"({"asset_type":"WidgetBlueprint","path":"/Game/UI","root_widget":"none","name":")") + Name + R"("})"), {});
		ExpectAll(Post("/api/v1/edit_widget", std::string(R"({"widget":"/Game/UI/)") + Name + R"(","operations":[{"action":"add_widget","class":"CanvasPanel","name":"Root"}]})"),
			{"\"operations_failed\":0"});
	}
	ExpectAll(Post("/api/v1/edit_widget", R"({"widget":"/Game/UI/WBP_Middle","operations":[{"action":"add_widget","class":"/Game/UI/WBP_Inner","name":"InnerHere","parent":"Root"}]})"),
		{"\"operations_failed\":0"});
	ExpectAll(Post("/api/v1/edit_widget", R"({"widget":"/Game/UI/WBP_Outer","operations":[{"action":"add_widget","class":"/Game/UI/WBP_Middle","name":"MiddleHere","parent":"Root"}]})"),
		{"\"operations_failed\":0"});
	// The inner one gains a variable widget: every instance the outer ones hold is rebuilt.
	ExpectAll(Post("/api/v1/edit_widget", R"({"widget":"/Game/UI/WBP_Inner","operations":[{"action":"add_widget","class":"TextBlock","name":"Label","parent":"Root","is_variable":true}]})"),
		{"\"operations_failed\":0"});
	ExpectAll(Post("/api/v1/edit_widget", R"({"widget":"/Game/UI/WBP_Outer","operations":[{"action":"set_widget_property","name":"MiddleHere","properties":{"RenderOpacity":0.5}}]})"),
		{"\"operations_failed\":0"});
	const auto Refused = Post("/api/v1/edit_widget", R"({"widget":"/Game/UI/WBP_Inner","operations":[{"action":"add_widget","class":"/Game/UI/WBP_Outer","parent":"Root"}]})");
	EXPECT_NE(Refused.second.find("\"error_code\":\"CIRCULAR_REFERENCE\""), std::string::npos) << Refused.second;

	const std::string ReadOuter = R"({"widget":"/Game/UI/WBP_Outer"})";
	const std::string ReadMiddle = R"({"widget":"/Game/UI/WBP_Middle"})";
	const std::string ReadInner = R"({"widget":"/Game/UI/WBP_Inner"})";
	const auto Outer = Post("/api/v1/describe_widget", ReadOuter);
	const auto Middle = Post("/api/v1/describe_widget", ReadMiddle);
	const auto Inner = Post("/api/v1/describe_widget", ReadInner);
	ExpectAll(Outer, {"\"name\":\"MiddleHere\",\"class\":\"WBP_Middle_C\""});
	ExpectAll(Middle, {"\"name\":\"InnerHere\",\"class\":\"WBP_Inner_C\""});
	ExpectAll(Inner, {"\"name\":\"Label\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	// The fresh host is asked for the outer one first: it loads what the outer one names before it.
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(Post("/api/v1/describe_widget", ReadOuter), Outer);
	EXPECT_EQ(Post("/api/v1/describe_widget", ReadMiddle), Middle);
	EXPECT_EQ(Post("/api/v1/describe_widget", ReadInner), Inner);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// The asset, discovery, log and source routes on the running host, each checked through what a
// later request or the disk shows.
TEST_F(HostEndToEndTest, DrivesTheAssetDiscoveryLogAndSourceRoutes)
{
	fs::create_directories(Project / "Source" / "DemoGame");
	std::ofstream(Project / "Source" / "DemoGame" / "DemoThing.h") << "#pragma once\nUCLASS()\nclass ADemoThing : public AActor\n{\n\tUPROPERTY(EditAnywhere)\n\tfloat Speed;\n};\n";
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	httplib::Client Client("127.0.0.1", Port);
	const httplib::Headers WithToken = {{"X-Sorvan-Token", ReadAll(Home / ".sorvan" / "server_token")}};
	const auto Post = [&](const char* Route, const std::string& Body, int Status, std::initializer_list<const char*> Expected)
	{
		const httplib::Result Reply = Client.Post(Route, WithToken, Body, "application/json");
		ASSERT_TRUE(Reply) << Route;
		EXPECT_EQ(Reply->status, Status) << Route << " " << Body << "\n" << Reply->body;
		const std::string Compact = WithoutBlanks(Reply->body);
		for (const char* Part : Expected)
		{
			EXPECT_NE(Compact.find(Part), std::string::npos) << Route << ": " << Part << "\n" << Reply->body;
		}
	};

	Post("/api/v1/search_assets", R"({"class_filter":"Skeleton"})", 200, {"\"asset_path\":\"/Game/Characters/SK_Mannequin.SK_Mannequin\""});
	Post("/api/v1/get_references", R"({"asset_path":"/Game/Characters/SK_Mannequin"})", 200, {"\"path\":\"/Game/Characters/AS_Idle\""});
	Post("/api/v1/inspect_class", R"({"class_name":"Character","limit":2})", 200, {"\"class_name\":\"Character\"", "\"parent_class\":\"Pawn\""});
	Post("/api/v1/search_nodes", R"({"query":"print string","limit":1})", 200, {"\"name\":\"PrintString\"", "\"node_class\":\"K2Node_CallFunction\""});

	Post("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_EndToEnd","path":"/Game/EndToEnd"})", 200, {"\"parent_class\":\"Actor\""});
	Post("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_EndToEnd","path":"/Game/EndToEnd"})", 409, {"ASSET_ALREADY_EXISTS"});
	Post("/api/v1/create_asset", R"({"asset_type":"AnimSequence","name":"AS_EndToEnd","path":"/Game/EndToEnd","skeleton":"/Game/Characters/SK_Mannequin"})", 200, {"\"skeleton\":\"/Game/Characters/SK_Mannequin.SK_Mannequin\""});
	EXPECT_TRUE(fs::exists(Project / "Content" / "EndToEnd" / "AS_EndToEnd.uasset"));
	EXPECT_FALSE(fs::exists(Project / "Content" / "EndToEnd" / "BP_EndToEnd.uasset"));
	// Names that differ only in letter case are one asset; a name or folder that reads otherwise than it is
	// stored, or that the file system cannot hold, is refused when the asset is made or moved.
	Post("/api/v1/manage_asset", R"({"action":"duplicate","asset_path":"/Game/EndToEnd/AS_EndToEnd","new_name":"as_endtoend"})", 409,
		{"ASSET_ALREADY_EXISTS", "'/Game/EndToEnd/AS_EndToEnd'"});
	Post("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Cafe\u0301","path":"/Game/EndToEnd"})", 400, {"INVALID_ASSET_NAME", "NFC"});
	Post("/api/v1/manage_asset", R"({"action":"move","asset_path":"/Game/EndToEnd/AS_EndToEnd","new_path":"/Game/Evil\u202Egpj"})", 403, {"OUT_OF_SCOPE", "U+202E"});
	std::string LongFolder = "/Game/EndToEnd";
	while (LongFolder.size() < 5000)
	{
		LongFolder += "/" + std::string(200, 'd');
	}
	Post("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Deep","path":")" + LongFolder + R"("})", 403, {"OUT_OF_SCOPE", "thefilesystemholdsatmost4095"});
	EXPECT_TRUE(fs::exists(Project / "Content" / "EndToEnd" / "AS_EndToEnd.uasset"));
	Post("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/EndToEnd/BP_EndToEnd.BP_EndToEnd"})", 200, {"\"action\":\"save\""});
	EXPECT_TRUE(fs::exists(Project / "Content" / "EndToEnd" / "BP_EndToEnd.uasset"));
	Post("/api/v1/manage_asset", R"({"action":"delete","asset_path":"/Game/Characters/SK_Mannequin"})", 409, {"HAS_REFERENCERS", "/Game/Characters/AS_Idle"});
	Post("/api/v1/manage_asset", R"({"action":"delete","asset_path":"/Game/EndToEnd/BP_EndToEnd"})", 200, {"\"deleted_count\":1"});
	EXPECT_FALSE(fs::exists(Project / "Content" / "EndToEnd" / "BP_EndToEnd.uasset"));

	// A name or path holding a control character is refused on every tool, never cut at the NUL (which
	// would find or name what comes before it), and quoted escaped with the key's place named.
	const std::pair<const char*, const char*> NulNames[] = {
		{"/api/v1/get_references", R"({"asset_path":"/Game/Characters/SK_Mannequin\u0000x"})"},
		{"/api/v1/inspect_class", R"({"class_name":"Character\u0000x"})"},
		{"/api/v1/search_nodes", R"({"query":"print","blueprint":"/Game/Blueprints/BP_DemoActor\u0000x"})"},
		{"/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Nul","path":"/Game/EndToEnd","parent_class":"Actor\u0000x"})"},
		{"/api/v1/create_asset", R"({"asset_type":"Blueprint\u0000x","name":"BP_Nul","path":"/Game/EndToEnd"})"},
		{"/api/v1/create_asset", R"({"asset_type":"UserDefinedStruct","name":"S_Nul","path":"/Game/EndToEnd","fields":[{"name":"A\u0000x","type":"float"}]})"},
		{"/api/v1/create_asset", R"({"asset_type":"UserDefinedEnum","name":"E_Nul","path":"/Game/EndToEnd","entries":["A\u0000x","B"]})"},
		{"/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Characters/SK_Mannequin\u0000x"})"},
		{"/api/v1/manage_asset", R"({"action":"duplicate","asset_path":"/Game/Characters/AS_Idle","new_name":"AS_Copy","new_path":"/Game/End\u0000x"})"},
		{"/api/v1/manage_animation", R"({"asset":"/Game/Characters/AM_JumpLand\u0000x","operations":[{"action":"add_section","name":"Nul","start_time":0.1}]})"},
		{"/api/v1/manage_animation", R"({"asset":"/Game/Characters/AM_JumpLand","operations":[{"action":"add_notify","name":"Foot\u0000x","time":0.1}]})"},
		{"/api/v1/manage_state_machine", R"({"blueprint":"/Game/Characters/ABP_Character","state_machine":"AnimGraph/Locomotion\u0000x","operations":[{"action":"add_state","name":"Nul"}]})"},
		{"/api/v1/manage_blueprint", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","operations":[{"action":"set_class_default","property":"InitialLifeSpan\u0000x","value":"3"}]})"},
		{"/api/v1/manage_components", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","operations":[{"action":"add_component","class":"PointLightComponent\u0000x","name":"Lamp"}]})"},
		{"/api/v1/manage_components", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","operations":[{"action":"add_component","class":"PointLightComponent","name":"Lamp\u0000x"}]})"},
		{"/api/v1/inject_t3d", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph\u0000x","t3d":"Begin Object"})"},
		{"/api/v1/edit_graph", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph","operations":[{"action":"connect","source_node":"A","source_pin":"then\u0000x","target_node":"B","target_pin":"execute"}]})"},
		{"/api/v1/insert_node", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","node":"PrintString\u0000x"})"},
		{"/api/v1/describe_material", R"({"material":"/Engine/EngineMaterials/DefaultMaterial\u0000x"})"},
		{"/api/v1/create_material_instance", R"({"name":"MI_Nul","path":"/Game/EndToEnd","parent":"/Engine/EngineMaterials/DefaultMaterial\u0000x"})"},
		{"/api/v1/describe_widget", R"({"widget":"/Game/UI/WBP_Menu\u0000x"})"},
	};
	for (const auto& [Route, Body] : NulNames)
	{
		Post(Route, Body, 400, {"\"error_code\":\"INVALID_NAME\"", "\\\\u0000x"});
	}
	for (const char* Created : {"BP_Nul.uasset", "S_Nul.uasset", "E_Nul.uasset", "MI_Nul.uasset"})
	{
		EXPECT_FALSE(fs::exists(Project / "Content" / "EndToEnd" / Created)) << Created;
	}

	Post("/api/v1/read_logs", R"({"level":"all","pattern":"Sorvan starting"})", 200, {"Sorvanstartingup", "DemoProject.log"});
	Post("/api/v1/read_source", R"({"mode":"find","pattern":"Demo*.h"})", 200, {"Source/DemoGame/DemoThing.h"});
	Post("/api/v1/read_source", R"({"file":"DemoGame/DemoThing.h"})", 200, {"===PROPERTIES(1)===", "floatSpeed;"});
	Post("/api/v1/read_source", R"({"mode":"raw","file":"../Config/DefaultEngine.ini"})", 404, {"FILE_NOT_FOUND"});
	// The stand-in's engine and the plugin's own folder are what the engine and plugins scopes search.
	Post("/api/v1/read_source", R"({"mode":"find","scope":"engine","pattern":"Regex.h"})", 200, {"Source/Core/Public/Internationalization/Regex.h"});
	Post("/api/v1/read_source", R"({"mode":"find","scope":"plugins","pattern":"SorvanixUpdater.h"})", 200, {"../Plugins/Sorvanix/Source/Sorvanix/Private/Updates/SorvanixUpdater.h"});
	Post("/api/v1/read_source", R"({"mode":"raw","scope":"plugins","file":"../Plugins/Sorvanix/Source/Sorvanix/Private/Updates/SorvanixUpdater.h","limit":1})", 200, {"1:#pragmaonce"});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}
// A pattern that backtracks without end over the editor's own log lines is refused as too costly, and the
// game thread, which runs the search, keeps answering the status route the whole time.
TEST_F(HostEndToEndTest, ReadLogsRefusesACatastrophicPatternWhileStatusKeepsAnswering)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const httplib::Headers WithToken = {{"X-Sorvan-Token", ReadAll(Home / ".sorvan" / "server_token")}};
	// Six hundred more lines like the editor's own: searched line by line without one budget, they would hold the
	// game thread for over a minute.
	{
		std::ofstream Log(Project / "Saved" / "Logs" / "DemoProject.log", std::ios::app);
		for (int Line = 0; Line < 600; ++Line)
		{
			Log << "[2026.01.01-00.00.00:000][  0]LogTemp: Warning: an ordinary line of words that never holds the last letter " << Line << "\n";
		}
	}

	std::optional<std::pair<int, std::string>> LogsReply;
	std::atomic<bool> bLogsDone{false};
	std::thread Search([&]()
	{
		httplib::Client Client("127.0.0.1", Port);
		const httplib::Result Reply = Client.Post("/api/v1/read_logs", WithToken, R"({"level":"all","pattern":"(\\w+\\s?)*Z"})", "application/json");
		if (Reply)
		{
			LogsReply = std::make_pair(Reply->status, WithoutBlanks(Reply->body));
		}
		bLogsDone = true;
	});

	// A status request waits behind the search on the game thread; a few seconds cover any bounded search.
	httplib::Client Status("127.0.0.1", Port);
	Status.set_read_timeout(5, 0);
	int Answered = 0;
	do
	{
		const httplib::Result Reply = Status.Get("/api/v1/status", WithToken);
		if (!Reply)
		{
			ADD_FAILURE() << "status did not answer while read_logs ran";
			break;
		}
		EXPECT_EQ(Reply->status, 200);
		++Answered;
	} while (!bLogsDone);
	Search.join();
	EXPECT_GE(Answered, 1);

	ASSERT_TRUE(LogsReply.has_value());
	EXPECT_EQ(LogsReply->first, 400) << LogsReply->second;
	EXPECT_NE(LogsReply->second.find("\"error_code\":\"PATTERN_TOO_COSTLY\""), std::string::npos) << LogsReply->second;
	EXPECT_NE(LogsReply->second.find("thesearchstoppedafter"), std::string::npos) << LogsReply->second;

	// An ordinary pattern over the same log still answers.
	const auto Ordinary = PostJson("/api/v1/read_logs", R"({"level":"all","pattern":"Sorvan starting"})");
	EXPECT_EQ(Ordinary.first, 200) << Ordinary.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

namespace
{
	/** Checks a reply's status and that its body (blanks removed) holds each part. */
	void ExpectReply(const std::pair<int, std::string>& Reply, int Status, std::initializer_list<std::string> Parts)
	{
		EXPECT_EQ(Reply.first, Status) << Reply.second;
		for (const std::string& Part : Parts)
		{
			EXPECT_NE(Reply.second.find(Part), std::string::npos) << Part << "\n" << Reply.second;
		}
	}

	/** The log line the host writes at exit about assets with unsaved changes; empty when it wrote none. */
	std::string UnsavedAssetsLine(const std::string& Output)
	{
		const size_t Found = Output.find("unsaved changes that were not saved: ");
		if (Found == std::string::npos)
		{
			return std::string();
		}
		const size_t Begin = Output.rfind('\n', Found);
		return Output.substr(Begin == std::string::npos ? 0 : Begin + 1, Output.find('\n', Found) - (Begin == std::string::npos ? 0 : Begin + 1));
	}
}

// A renamed Blueprint takes its class along: the child saved after the rename names the new class on
// disk, the old path keeps a redirector once it is saved, and both load that way in a fresh host.
TEST_F(HostEndToEndTest, RenamedBlueprintAndItsChildSurviveARestartWithTheNewClassPath)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DemoChildActor"})"), 200, {"\"parent_class\":\"BP_DemoActor_C\""});
	const auto Renamed = PostJson("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/Blueprints/BP_DemoActor","new_name":"BP_DemoActorRenamed"})");
	ExpectReply(Renamed, 200, {"\"result_path\":\"/Game/Blueprints/BP_DemoActorRenamed\""});
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DemoActorRenamed.BP_DemoActorRenamed_C"})"), 200, {"\"class_name\":\"BP_DemoActorRenamed_C\""});
	// The old class path leads to the renamed class, as it will for every package saved before the rename.
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DemoActor.BP_DemoActor_C"})"), 200, {"\"class_name\":\"BP_DemoActorRenamed_C\""});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoActorRenamed"})"), 200, {});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoChildActor"})"), 200, {});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoActor"})"), 200, {"BP_DemoActor.uasset"});
	const fs::path Blueprints = Project / "Content" / "Blueprints";
	const std::string Redirector = ReadAll(Blueprints / "BP_DemoActor.uasset");
	EXPECT_NE(Redirector.find("Class=/Script/CoreUObject.ObjectRedirector Name=\"BP_DemoActor\""), std::string::npos) << Redirector;
	EXPECT_NE(Redirector.find("Class=/Script/CoreUObject.ObjectRedirector Name=\"BP_DemoActor_C\""), std::string::npos) << Redirector;
	EXPECT_EQ(Redirector.find("Class=/Script/Engine.Blueprint"), std::string::npos) << Redirector;
	const std::string Child = ReadAll(Blueprints / "BP_DemoChildActor.uasset");
	EXPECT_NE(Child.find("/Game/Blueprints/BP_DemoActorRenamed.BP_DemoActorRenamed_C"), std::string::npos) << Child;
	EXPECT_EQ(Child.find("BP_DemoActor_C"), std::string::npos) << Child;
	EXPECT_EQ(ReadAll(Blueprints / "BP_DemoActorRenamed.uasset").find("BP_DemoActor_C"), std::string::npos);
	ExpectReply(PostJson("/api/v1/search_assets", R"({"query":"BP_Demo"})"), 200, {"BP_DemoActorRenamed"});
	EXPECT_EQ(PostJson("/api/v1/search_assets", R"({"query":"_C"})").second.find("GeneratedClass"), std::string::npos);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(UnsavedAssetsLine(ReadAll(Folder / "output.txt")), "");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DemoChildActor"})"), 200, {"\"parent_class\":\"BP_DemoActorRenamed_C\""});
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DemoActor.BP_DemoActor_C"})"), 200, {"\"class_name\":\"BP_DemoActorRenamed_C\""});
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_DemoChildActor"})"), 200, {"\"status\":\"compiled\""});
	const auto Search = PostJson("/api/v1/search_assets", R"({"query":"BP_Demo"})");
	EXPECT_EQ(Search.second.find("GeneratedClass"), std::string::npos) << Search.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

namespace
{
	constexpr int ManyReferrers = 300;
	// Enough that the rename's slices outlast a status answer on a loaded machine (300 took some 80 ms).
	constexpr int RenameReferrers = 1200;
	const std::string LastReferrer = "\"/Game/ManyRefs/Anims/AS_Ref_" + std::to_string(RenameReferrers - 1) + "\"";

	/** A skeleton and RenameReferrers animations that name it, as package files in the project before the host starts. */
	void WriteRenameReferrers(const fs::path& Content)
	{
		const fs::path Folder = Content / "ManyRefs";
		fs::create_directories(Folder / "Anims");
		std::ofstream(Folder / "SK_Many.uasset") << "Begin Package Name=\"/Game/ManyRefs/SK_Many\"\n"
			"Begin Object Class=/Script/Engine.Skeleton Name=\"SK_Many\" Flags=\"Public|Standalone|Transactional\"\n   BoneNames=(\"root\")\nEnd Object\nEnd Package\n";
		const std::string Reference = "/Script/Engine.Skeleton'/Game/ManyRefs/SK_Many.SK_Many'";
		for (int Index = 0; Index < RenameReferrers; ++Index)
		{
			const std::string Name = "AS_Ref_" + std::to_string(Index);
			std::ofstream(Folder / "Anims" / (Name + ".uasset")) << "Begin Package Name=\"/Game/ManyRefs/Anims/" << Name << "\"\n"
				<< "Begin AssetRegistryTags Name=\"" << Name << "\"\n   Skeleton=\"" << Reference << "\"\nEnd AssetRegistryTags\n"
				<< "Begin Object Class=/Script/Engine.AnimSequence Name=\"" << Name << "\" Flags=\"Public|Standalone|Transactional\"\n   Skeleton=\"" << Reference
				<< "\"\nEnd Object\nEnd Package\n";
		}
	}

	/**
	 * Posts Body to manage_asset from a thread of its own and, until it answers, asks for the status:
	 * an answer proves the game thread answered during the job when the host's output showed the job
	 * started (Started) before the ask and not yet ended (Ended) after its answer. The reply, and
	 * how many status answers were proven so.
	 */
	std::pair<std::pair<int, std::string>, int> PostWhileAskingStatus(int Port, const std::string& Token, const fs::path& Output, const std::string& Body,
		const std::string& Started, const std::string& Ended)
	{
		std::pair<int, std::string> Reply{0, std::string()};
		std::atomic<bool> bDone{false};
		std::thread Request([&]()
		{
			httplib::Client Client("127.0.0.1", Port);
			Client.set_read_timeout(600, 0);
			if (const httplib::Result Answer = Client.Post("/api/v1/manage_asset", {{"X-Sorvan-Token", Token}}, Body, "application/json"))
			{
				Reply = {Answer->status, WithoutBlanks(Answer->body)};
			}
			bDone = true;
		});
		httplib::Client Status("127.0.0.1", Port);
		Status.set_read_timeout(600, 0);
		int Proven = 0;
		while (!bDone)
		{
			const bool bStartedBefore = ReadAll(Output).find(Started) != std::string::npos;
			const httplib::Result Answer = Status.Get("/api/v1/status", {{"X-Sorvan-Token", Token}});
			EXPECT_TRUE(Answer && Answer->status == 200);
			Proven += bStartedBefore && ReadAll(Output).find(Ended) == std::string::npos ? 1 : 0;
		}
		Request.join();
		return {Reply, Proven};
	}
}

// A rename that hundreds of packages follow, and the save that writes them, run in slices (here of
// about a millisecond each): the status route answers while they run, the replies are what one go
// gave, the files hold the new path after a restart, a kill in the middle of a save leaves every
// file old or new, and a stop in the middle of one lets it finish first.
TEST_F(HostEndToEndTest, ARenameManyPackagesFollowAndItsSaveLetStatusAnswerAndSurviveARestart)
{
	WriteRenameReferrers(Project / "Content");
	ExtraEnvironment = {"SORVAN_WORK_SLICE_MS=1"};
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::string Token = ReadAll(Home / ".sorvan" / "server_token");
	const auto Renamed = PostWhileAskingStatus(Port, Token, Folder / "output.txt", R"({"action":"rename","asset_path":"/Game/ManyRefs/SK_Many","new_name":"SK_ManyRenamed"})",
		"Renaming /Game/ManyRefs/SK_Many: ", "Renamed /Game/ManyRefs/SK_Many to");
	ExpectReply(Renamed.first, 200, {"\"message\":\"Renamed'/Game/ManyRefs/SK_Many'to'/Game/ManyRefs/SK_ManyRenamed'\"", LastReferrer});
	EXPECT_GE(Renamed.second, 1) << ReadAll(Folder / "output.txt");
	const auto Saved = PostWhileAskingStatus(Port, Token, Folder / "output.txt", R"({"action":"save","asset_path":"/Game/ManyRefs/SK_ManyRenamed"})",
		"Saving the rename of /Game/ManyRefs/SK_ManyRenamed: ", "Put " + std::to_string(RenameReferrers + 2) + " package files in place");
	ExpectReply(Saved.first, 200, {"\"message\":\"Saved'/Game/ManyRefs/SK_ManyRenamed'todisk\"", LastReferrer});
	EXPECT_GE(Saved.second, 1) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	const fs::path Anims = Project / "Content" / "ManyRefs" / "Anims";
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const auto References = PostJson("/api/v1/get_references", R"({"asset_path":"/Game/ManyRefs/SK_ManyRenamed"})");
	EXPECT_NE(References.second.find("\"path\":\"/Game/ManyRefs/Anims/AS_Ref_0\""), std::string::npos) << References.second;
	for (int Index = 0; Index < RenameReferrers; ++Index)
	{
		EXPECT_NE(ReadAll(Anims / ("AS_Ref_" + std::to_string(Index) + ".uasset")).find("/Game/ManyRefs/SK_ManyRenamed.SK_ManyRenamed'"), std::string::npos) << Index;
	}

	// Renamed again and saved, the host is killed while the save writes: each file is whole, at one path or the other.
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/ManyRefs/SK_ManyRenamed","new_name":"SK_ManyAgain"})"), 200, {});
	std::thread Save([this]() { PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/ManyRefs/SK_ManyAgain"})"); });
	while (ReadAll(Folder / "output.txt").find("Saving the rename of /Game/ManyRefs/SK_ManyAgain: ") == std::string::npos)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	::kill(Pid, SIGKILL);
	::waitpid(Pid, nullptr, 0);
	Pid = -1;
	Save.join();
	for (int Index = 0; Index < RenameReferrers; ++Index)
	{
		const std::string Text = ReadAll(Anims / ("AS_Ref_" + std::to_string(Index) + ".uasset"));
		const bool bOld = Text.find("SK_ManyRenamed.SK_ManyRenamed'") != std::string::npos;
		const bool bNew = Text.find("SK_ManyAgain.SK_ManyAgain'") != std::string::npos;
		EXPECT_TRUE(bOld != bNew && Text.size() > 12 && Text.substr(Text.size() - 12) == "End Package\n") << Index << "\n" << Text;
	}

	// Stopped while a save writes, the host finishes the save before it exits: every file holds the new path.
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/ManyRefs/SK_ManyRenamed","new_name":"SK_ManyLast"})"), 200, {});
	std::pair<int, std::string> LastSave;
	std::thread Finished([this, &LastSave]() { LastSave = PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/ManyRefs/SK_ManyLast"})"); });
	while (ReadAll(Folder / "output.txt").find("Saving the rename of /Game/ManyRefs/SK_ManyLast: ") == std::string::npos)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	Finished.join();
	ExpectReply(LastSave, 200, {LastReferrer});
	for (int Index = 0; Index < RenameReferrers; ++Index)
	{
		EXPECT_NE(ReadAll(Anims / ("AS_Ref_" + std::to_string(Index) + ".uasset")).find("SK_ManyLast.SK_ManyLast'"), std::string::npos) << Index;
	}
}

namespace
{
	/**
	 * A skeleton and ManyReferrers montages that name it, whose two sections share a name: nothing is
	 * lost, but each load of one says so in the host's output ("loaded with a note"), so the output
	 * tells which of them were loaded.
	 */
	void WriteManyNotedReferrers(const fs::path& Content)
	{
		const fs::path Folder = Content / "WideRefs";
		fs::create_directories(Folder / "Montages");
		std::ofstream(Folder / "SK_Wide.uasset") << "Begin Package Name=\"/Game/WideRefs/SK_Wide\"\n"
			"Begin Object Class=/Script/Engine.Skeleton Name=\"SK_Wide\" Flags=\"Public|Standalone|Transactional\"\n   BoneNames=(\"root\")\nEnd Object\nEnd Package\n";
		const std::string Reference = "/Script/Engine.Skeleton'/Game/WideRefs/SK_Wide.SK_Wide'";
		for (int Index = 0; Index < ManyReferrers; ++Index)
		{
			const std::string Name = "AM_Ref_" + std::to_string(Index);
			std::ofstream(Folder / "Montages" / (Name + ".uasset")) << "Begin Package Name=\"/Game/WideRefs/Montages/" << Name << "\"\n"
				<< "Begin AssetRegistryTags Name=\"" << Name << "\"\n   Skeleton=\"" << Reference << "\"\nEnd AssetRegistryTags\n"
				<< "Begin Object Class=/Script/Engine.AnimMontage Name=\"" << Name << "\" Flags=\"Public|Standalone|Transactional\"\n"
				<< "   CompositeSections=((SectionName=\"Default\"),(SectionName=\"Default\"))\n   Skeleton=\"" << Reference << "\"\nEnd Object\nEnd Package\n";
		}
	}
}

// A delete refused for the hundreds of packages that refer to the asset is decided from the registry:
// the reply names the first fifty and how many more there are, and none of the referrers is loaded
// (a load of one is seen in the output, as the read at the end shows).
TEST_F(HostEndToEndTest, ARefusedDeleteOfAWidelyReferencedAssetNamesAFewAndLoadsNone)
{
	WriteManyNotedReferrers(Project / "Content");
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");

	const auto Refused = PostJson("/api/v1/manage_asset", R"({"action":"delete","asset_path":"/Game/WideRefs/SK_Wide"})");
	EXPECT_EQ(Refused.first, 409) << Refused.second;
	const std::string Head = "Cannotdelete'/Game/WideRefs/SK_Wide':300asset(s)referenceit.Referencers:";
	const size_t Listed = Refused.second.find(Head);
	ASSERT_NE(Listed, std::string::npos) << Refused.second;
	const size_t More = Refused.second.find("and250more\"", Listed);
	ASSERT_NE(More, std::string::npos) << Refused.second;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Refused.second.substr(Listed, More - Listed), "/Game/WideRefs/Montages/AM_Ref_"), 50u) << Refused.second;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(ReadAll(Folder / "output.txt"), "loaded with a note"), 0u) << ReadAll(Folder / "output.txt");
	EXPECT_TRUE(fs::exists(Project / "Content" / "WideRefs" / "SK_Wide.uasset"));

	PostExpecting("/api/v1/manage_animation", R"({"asset":"/Game/WideRefs/Montages/AM_Ref_7","operations":[{"action":"get"}]})", {"\"success\":true"});
	const std::string Output = ReadAll(Folder / "output.txt");
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Output, "loaded with a note"), 1u) << Output;
	EXPECT_NE(Output.find("AM_Ref_7.uasset loaded with a note"), std::string::npos) << Output;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// Rename and move as a user does them, stopping the host between the steps: nothing is on disk under
// the new name until it is saved, the old file keeps the asset until its redirector is saved (which
// waits for the asset itself), and the host names every unsaved asset when it stops.
TEST_F(HostEndToEndTest, RenameAndMoveNeverLoseTheAssetAcrossRestarts)
{
	const fs::path Blueprints = Project / "Content" / "Blueprints";
	const std::string DoorBefore = ReadAll(Blueprints / "BP_DemoDoor.uasset");
	const std::string GameModeBefore = ReadAll(Blueprints / "BP_DemoGameMode.uasset");
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/Blueprints/BP_DemoDoor","new_name":"BP_DoorR"})"), 200, {"\"result_path\":\"/Game/Blueprints/BP_DoorR\""});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"move","asset_path":"/Game/Blueprints/BP_DemoGameMode","new_path":"/Game/Moved"})"), 200, {"\"result_path\":\"/Game/Moved/BP_DemoGameMode\""});
	ExpectReply(PostJson("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Unsaved","path":"/Game/New","parent_class":"Actor"})"), 200, {});
	EXPECT_EQ(ReadAll(Blueprints / "BP_DemoDoor.uasset"), DoorBefore);
	EXPECT_EQ(ReadAll(Blueprints / "BP_DemoGameMode.uasset"), GameModeBefore);
	EXPECT_FALSE(fs::exists(Blueprints / "BP_DoorR.uasset"));
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	const std::string Unsaved = UnsavedAssetsLine(ReadAll(Folder / "output.txt"));
	for (const char* Name : {"/Game/Blueprints/BP_DemoDoor", "/Game/Blueprints/BP_DoorR", "/Game/Blueprints/BP_DemoGameMode", "/Game/Moved/BP_DemoGameMode", "/Game/New/BP_Unsaved"})
	{
		EXPECT_NE(Unsaved.find(Name), std::string::npos) << Name << "\n" << Unsaved;
	}
	EXPECT_NE(Unsaved.find("assets have unsaved changes that were not saved: "), std::string::npos) << Unsaved;
	EXPECT_NE(ReadAll(Project / "Saved" / "Logs" / "DemoProject.log").find(Unsaved.substr(Unsaved.find("assets have"))), std::string::npos);

	// Unsaved, the rename and the move are gone after the restart, and so is nothing else.
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_DemoDoor"})"), 200, {"\"status\":\"compiled\""});
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_DemoGameMode"})"), 200, {"\"status\":\"compiled\""});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/Blueprints/BP_DemoDoor","new_name":"BP_DoorR"})"), 200, {});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"move","asset_path":"/Game/Blueprints/BP_DemoGameMode","new_path":"/Game/Moved"})"), 200, {});
	// The redirector leads to the renamed asset, which has no file yet: the save writes that first, and says so.
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoDoor"})"), 200, {R"("also_saved":["/Game/Blueprints/BP_DoorR"])"});
	EXPECT_TRUE(fs::exists(Blueprints / "BP_DoorR.uasset"));
	for (const char* Path : {"/Game/Blueprints/BP_DoorR", "/Game/Blueprints/BP_DemoDoor", "/Game/Moved/BP_DemoGameMode", "/Game/Blueprints/BP_DemoGameMode"})
	{
		ExpectReply(PostJson("/api/v1/manage_asset", std::string(R"({"action":"save","asset_path":")") + Path + R"("})"), 200, {"\"action\":\"save\""});
	}
	EXPECT_NE(ReadAll(Blueprints / "BP_DemoDoor.uasset").find("ObjectRedirector"), std::string::npos);
	EXPECT_TRUE(fs::exists(Project / "Content" / "Moved" / "BP_DemoGameMode.uasset"));
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(UnsavedAssetsLine(ReadAll(Folder / "output.txt")), "");

	// Saved, they are where the replies said, and the old paths lead there.
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_DoorR"})"), 200, {"\"status\":\"compiled\""});
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Moved/BP_DemoGameMode"})"), 200, {"\"status\":\"compiled\""});
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DemoDoor.BP_DemoDoor_C"})"), 200, {"\"class_name\":\"BP_DoorR_C\""});
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DemoGameMode.BP_DemoGameMode_C"})"), 200, {"\"class_name\":\"BP_DemoGameMode_C\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

namespace
{
	/** A Blueprint package file holding only what a load needs, whose parent class is ParentClass (an object path). */
	std::string MinimalBlueprintFile(const std::string& Package, const std::string& ParentClass)
	{
		const std::string Name = Package.substr(Package.rfind('/') + 1);
		return "Begin Package Name=\"" + Package + "\"\n" + "Begin Object Class=/Script/Engine.Blueprint Name=\"" + Name +
			"\" Flags=\"Public|Standalone|Transactional\"\n"
			"   Begin Object Class=/Script/Engine.EdGraph Name=\"EventGraph\" Flags=\"Transactional\"\n"
			"      Schema=\"/Script/CoreUObject.Class'/Script/BlueprintGraph.EdGraphSchema_K2'\"\n"
			"   End Object\n"
			"   ParentClass=\"/Script/Engine.BlueprintGeneratedClass'" + ParentClass + "'\"\n"
			"   UbergraphPages=(\"/Script/Engine.EdGraph'" + Package + "." + Name + ":EventGraph'\")\n"
			"End Object\nEnd Package\n";
	}

	void WriteFile(const fs::path& Path, const std::string& Bytes)
	{
		fs::create_directories(Path.parent_path());
		std::ofstream(Path, std::ios::binary) << Bytes;
	}
}

// Two Blueprints in the project's files that are each other's parent (the tools refuse to make
// such a pair; a merge can) neither hang nor end the host: the loop is broken where the load closes
// it, every read names that, and the host stops cleanly.
TEST_F(HostEndToEndTest, APairOfBlueprintsThatAreEachOthersParentIsBrokenAtLoadAndNamed)
{
	const fs::path Loops = Project / "Content" / "Loops";
	WriteFile(Loops / "BP_LoopA.uasset", MinimalBlueprintFile("/Game/Loops/BP_LoopA", "/Game/Loops/BP_LoopB.BP_LoopB_C"));
	WriteFile(Loops / "BP_LoopB.uasset", MinimalBlueprintFile("/Game/Loops/BP_LoopB", "/Game/Loops/BP_LoopA.BP_LoopA_C"));
	const std::string Before = ReadAll(Loops / "BP_LoopA.uasset");
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	// The first load is the one that hung or crashed: it gets a deadline, and nothing else is asked of a host that missed it.
	httplib::Client Client("127.0.0.1", Port);
	Client.set_read_timeout(std::chrono::seconds(60));
	const httplib::Result First = Client.Post("/api/v1/compile", {{"X-Sorvan-Token", ReadAll(Home / ".sorvan" / "server_token")}}, R"({"blueprint":"/Game/Loops/BP_LoopA"})", "application/json");
	ASSERT_TRUE(First) << "no answer within the deadline\n" << ReadAll(Folder / "output.txt");
	const std::string LoopFile = WithoutBlanks((Loops / "BP_LoopA.uasset").string());
	ExpectReply({First->status, WithoutBlanks(First->body)}, 200,
		{"\"load_warnings\":[\"" + LoopFile + ":BP_LoopA:itsparentclassBP_LoopB_Cclosesaloopofreferences(BP_LoopA_C->BP_LoopB_C->BP_LoopA_C);thereferenceiscleared\"]"});
	// Asked again, the loss is named again; the other one of the pair answers too.
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Loops/BP_LoopA"})"), 200, {"closesaloopofreferences"});
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Loops/BP_LoopB"})"), 200, {"\"parent_class\":\"BP_LoopA_C\""});
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Loops/BP_LoopA"})"), 200, {"\"parent_class\":\"Object\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	// Nothing was saved over the file: it still holds what the load could not keep.
	EXPECT_EQ(ReadAll(Loops / "BP_LoopA.uasset"), Before);
}

// The sample's child Blueprint saved as UTF-16 (as some editors write text) is in the start-up scan:
// its parent names it as a referencer and cannot be deleted from under it.
TEST_F(HostEndToEndTest, AChildSavedAsUtf16IsScannedAtStartUpAndKeepsItsParent)
{
	const fs::path Child = Project / "Content" / "Blueprints" / "BP_DemoChildActor.uasset";
	const std::string Text = ReadAll(Child);
	std::string Utf16 = "\xFF\xFE";
	for (const char Byte : Text)
	{
		Utf16 += Byte;
		Utf16 += '\0';
	}
	WriteFile(Child, Utf16);
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/get_references", R"({"asset_path":"/Game/Blueprints/BP_DemoActor"})"), 200, {"\"path\":\"/Game/Blueprints/BP_DemoChildActor\""});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"delete","asset_path":"/Game/Blueprints/BP_DemoActor"})"), 409,
		{"\"error_code\":\"HAS_REFERENCERS\"", "/Game/Blueprints/BP_DemoChildActor"});
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DemoChildActor"})"), 200, {"\"parent_class\":\"BP_DemoActor_C\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_TRUE(fs::exists(Project / "Content" / "Blueprints" / "BP_DemoActor.uasset"));
}

// A file at an asset's path that holds no readable package is named as such, with its path and the
// reason, by every tool that meets it: as the asset, or as the target of a copy, rename or move.
// No tool writes over it.
TEST_F(HostEndToEndTest, EveryToolNamesAnUnreadablePackageFileWithItsPathAndWhy)
{
	struct FKind
	{
		const char* Name;
		std::function<void(const fs::path&)> Make;
		const char* Reason;
	};
	const FKind Kinds[] = {
		{"Empty", [](const fs::path& File) { WriteFile(File, std::string()); }, "thefileisempty"},
		{"Folder", [](const fs::path& File) { fs::create_directories(File); }, "notaregularfile"},
		{"Garbage", [](const fs::path& File) { WriteFile(File, std::string("\x89\x01\xFE\x00\x7F\x13 binary", 13)); }, "notapackagefile"},
		{"Encoding", [](const fs::path& File) { WriteFile(File, "\xFF\xFE" "Begin Package Name=\"/Game/Unreadable/BP_Encoding\"\nEnd Package\n"); }, "notapackagefile"},
	};
	const fs::path Unreadable = Project / "Content" / "Unreadable";
	for (const FKind& Kind : Kinds)
	{
		Kind.Make(Unreadable / (std::string("BP_") + Kind.Name + ".uasset"));
	}
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	for (const FKind& Kind : Kinds)
	{
		SCOPED_TRACE(Kind.Name);
		const std::string Name = std::string("BP_") + Kind.Name;
		const std::string Path = "/Game/Unreadable/" + Name;
		const fs::path File = Unreadable / (Name + ".uasset");
		const std::string Bytes = fs::is_directory(File) ? std::string() : ReadAll(File);
		const std::pair<const char*, std::string> Calls[] = {
			{"/api/v1/create_asset", R"({"asset_type":"Blueprint","name":")" + Name + R"(","path":"/Game/Unreadable","parent_class":"Actor"})"},
			{"/api/v1/manage_asset", R"({"action":"save","asset_path":")" + Path + R"("})"},
			{"/api/v1/manage_asset", R"({"action":"delete","asset_path":")" + Path + R"("})"},
			{"/api/v1/manage_asset", R"({"action":"duplicate","asset_path":")" + Path + R"(","new_name":"BP_Copy"})"},
			{"/api/v1/manage_asset", R"({"action":"rename","asset_path":")" + Path + R"(","new_name":"BP_Renamed"})"},
			{"/api/v1/manage_asset", R"({"action":"move","asset_path":")" + Path + R"(","new_path":"/Game/Elsewhere"})"},
			{"/api/v1/describe_graph", R"({"blueprint":")" + Path + R"(","graph":"EventGraph"})"},
			{"/api/v1/get_references", R"({"asset_path":")" + Path + R"("})"},
			// The file is met as the target of a copy, a rename and a move of a readable asset.
			{"/api/v1/manage_asset", R"({"action":"duplicate","asset_path":"/Game/Blueprints/BP_DemoDoor","new_path":"/Game/Unreadable","new_name":")" + Name + R"("})"},
			{"/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/Blueprints/BP_DemoDoor","new_path":"/Game/Unreadable","new_name":")" + Name + R"("})"},
			{"/api/v1/manage_asset", R"({"action":"move","asset_path":"/Game/Blueprints/BP_DemoDoor","new_path":"/Game/Unreadable","new_name":")" + Name + R"("})"},
		};
		for (const auto& Call : Calls)
		{
			SCOPED_TRACE(Call.second);
			ExpectReply(PostJson(Call.first, Call.second), 422, {"\"error_code\":\"ASSET_LOAD_FAILED\"", WithoutBlanks(File.string()) + ":", Kind.Reason});
		}
		EXPECT_EQ(fs::is_directory(File) ? std::string() : ReadAll(File), Bytes);
	}
	// The rename and the move of the target rows were refused: the readable asset stayed where it was.
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_DemoDoor"})"), 200, {"\"status\":\"compiled\""});
	// An asset made in memory whose file path turns into a folder is not taken for a locked file.
	ExpectReply(PostJson("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Blocked","path":"/Game/Unreadable","parent_class":"Actor"})"), 200, {});
	fs::create_directories(Unreadable / "BP_Blocked.uasset");
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Unreadable/BP_Blocked"})"), 500,
		{"\"error_code\":\"SAVE_FAILED\"", WithoutBlanks((Unreadable / "BP_Blocked.uasset").string()) + "isafolder,notapackagefile"});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// The old path of a renamed asset names the asset for move and copy as it does for rename, before a
// restart and after one: the asset moves or is copied, never the redirector its rename left.
TEST_F(HostEndToEndTest, OldPathsMoveAndCopyTheAssetBeforeAndAfterARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/Blueprints/BP_DemoDoor","new_name":"BP_DoorRenamed"})"), 200, {});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"duplicate","asset_path":"/Game/Blueprints/BP_DemoDoor","new_name":"BP_DoorCopy"})"), 200,
		{"\"result_path\":\"/Game/Blueprints/BP_DoorCopy.BP_DoorCopy\""});
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_DoorCopy"})"), 200, {"\"status\":\"compiled\""});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"move","asset_path":"/Game/Blueprints/BP_DemoDoor","new_path":"/Game/MovedDoor"})"), 200,
		{"\"result_path\":\"/Game/MovedDoor/BP_DoorRenamed\"", "Moved'/Game/Blueprints/BP_DemoDoor'to'/Game/MovedDoor/BP_DoorRenamed'"});
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/MovedDoor/BP_DoorRenamed"})"), 200, {"\"status\":\"compiled\""});
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DemoDoor.BP_DemoDoor_C"})"), 200, {"\"class_name\":\"BP_DoorRenamed_C\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	// The same after the rename was saved and the host restarted: the old path's file holds the redirector.
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/Blueprints/BP_DemoGameMode","new_name":"BP_ModeRenamed"})"), 200, {});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_ModeRenamed"})"), 200, {});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	const fs::path Blueprints = Project / "Content" / "Blueprints";
	ASSERT_NE(ReadAll(Blueprints / "BP_DemoGameMode.uasset").find("ObjectRedirector"), std::string::npos);
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"duplicate","asset_path":"/Game/Blueprints/BP_DemoGameMode","new_name":"BP_ModeCopy"})"), 200,
		{"\"result_path\":\"/Game/Blueprints/BP_ModeCopy.BP_ModeCopy\""});
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_ModeCopy"})"), 200, {"\"status\":\"compiled\""});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"move","asset_path":"/Game/Blueprints/BP_DemoGameMode","new_path":"/Game/MovedMode"})"), 200,
		{"\"result_path\":\"/Game/MovedMode/BP_ModeRenamed\""});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/MovedMode/BP_ModeRenamed"})"), 200, {});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_ModeCopy"})"), 200, {});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_NE(ReadAll(Project / "Content" / "MovedMode" / "BP_ModeRenamed.uasset").find("Class=/Script/Engine.Blueprint Name=\"BP_ModeRenamed\""), std::string::npos);
	EXPECT_NE(ReadAll(Blueprints / "BP_ModeCopy.uasset").find("Class=/Script/Engine.Blueprint Name=\"BP_ModeCopy\""), std::string::npos);
}

// A rename is taken back as a user takes it back, onto the path only its own redirector holds: before
// anything is saved, after the save, and after a restart; the way there and back leaves one asset at its
// first path, and a delete of the old path takes the redirector there, never the asset.
TEST_F(HostEndToEndTest, ARenameIsTakenBackUnsavedSavedAndAfterARestart)
{
	const fs::path Blueprints = Project / "Content" / "Blueprints";
	const char* const There = R"({"action":"rename","asset_path":"/Game/Blueprints/BP_DemoDoor","new_name":"BP_DemoDoorX"})";
	const char* const Back = R"({"action":"rename","asset_path":"/Game/Blueprints/BP_DemoDoorX","new_name":"BP_DemoDoor"})";
	const char* const Compile = R"({"blueprint":"/Game/Blueprints/BP_DemoDoor"})";
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/manage_asset", There), 200, {});
	ExpectReply(PostJson("/api/v1/manage_asset", Back), 200, {"\"result_path\":\"/Game/Blueprints/BP_DemoDoor\""});
	ExpectReply(PostJson("/api/v1/manage_asset", There), 200, {});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoDoorX"})"), 200, {});
	ASSERT_NE(ReadAll(Blueprints / "BP_DemoDoor.uasset").find("ObjectRedirector"), std::string::npos);
	ExpectReply(PostJson("/api/v1/manage_asset", Back), 200, {"\"result_path\":\"/Game/Blueprints/BP_DemoDoor\""});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoDoor"})"), 200, {"\"also_saved\":[\"/Game/Blueprints/BP_DemoDoorX\"]"});
	ExpectReply(PostJson("/api/v1/compile", Compile), 200, {"\"status\":\"compiled\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_NE(ReadAll(Blueprints / "BP_DemoDoor.uasset").find("Class=/Script/Engine.Blueprint Name=\"BP_DemoDoor\""), std::string::npos);
	EXPECT_EQ(ReadAll(Blueprints / "BP_DemoDoor.uasset").find("ObjectRedirector"), std::string::npos);
	EXPECT_NE(ReadAll(Blueprints / "BP_DemoDoorX.uasset").find("ObjectRedirector"), std::string::npos);

	// After a restart the way there and back again, with the old path's own redirector now at BP_DemoDoorX.
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/compile", Compile), 200, {"\"status\":\"compiled\""});
	ExpectReply(PostJson("/api/v1/manage_asset", There), 200, {});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoDoorX"})"), 200, {});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/manage_asset", Back), 200, {"\"result_path\":\"/Game/Blueprints/BP_DemoDoor\""});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoDoor"})"), 200, {});
	// The old path's delete takes its redirector; the asset stays.
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"delete","asset_path":"/Game/Blueprints/BP_DemoDoorX"})"), 200,
		{"\"redirectors_deleted\":[\"/Game/Blueprints/BP_DemoDoorX\"]"});
	ExpectReply(PostJson("/api/v1/compile", Compile), 200, {"\"status\":\"compiled\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_FALSE(fs::exists(Blueprints / "BP_DemoDoorX.uasset"));
	EXPECT_NE(ReadAll(Blueprints / "BP_DemoDoor.uasset").find("Class=/Script/Engine.Blueprint Name=\"BP_DemoDoor\""), std::string::npos);
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/compile", Compile), 200, {"\"status\":\"compiled\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A rename runs in slices, and the frames between them do their own upkeep: a class a compile just
// replaced is looked over in the next frame, a walk over every class. What the host logs of a rename's
// walks is the rename's, however the frames fall between its slices.
TEST_F(HostEndToEndTest, ARequestsLoggedObjectWalksAreItsOwnNotThoseOfTheFramesBetweenItsSlices)
{
	ExtraEnvironment = {"SORVAN_HOST_LOG_OBJECT_WALKS=1", "SORVAN_HOST_HANG_SECONDS=1"};
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const char* const Compile = R"({"blueprint":"/Game/Blueprints/BP_DemoDoor"})";
	for (const char* Name : {"DoorCopyA", "DoorCopyB"})
	{
		ExpectReply(PostJson("/api/v1/manage_asset", std::string(R"({"action":"duplicate","asset_path":"/Game/Blueprints/BP_DemoDoor","new_name":")") + Name + "\"}"), 200, {});
	}
	// The first rename after a compile whose frame has passed.
	ExpectReply(PostJson("/api/v1/compile", Compile), 200, {"\"status\":\"compiled\""});
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/Blueprints/DoorCopyA","new_name":"DoorCopyA2"})"), 200, {});

	// The second: the compile and the rename wait together while the game thread hangs, so the frame that
	// looks over the compiled class falls between the rename's start and its slice.
	::kill(Pid, SIGUSR1);
	const auto HangStarted = std::chrono::steady_clock::now();
	while (ReadAll(Folder / "output.txt").find("Game thread hung") == std::string::npos)
	{
		ASSERT_LT(std::chrono::steady_clock::now() - HangStarted, std::chrono::seconds(60)) << ReadAll(Folder / "output.txt");
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	std::thread Compiling([&]() { ExpectReply(PostJson("/api/v1/compile", Compile), 200, {"\"status\":\"compiled\""}); });
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	std::thread Renaming([&]() { ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/Blueprints/DoorCopyB","new_name":"DoorCopyB2"})"), 200, {}); });
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	::kill(Pid, SIGUSR2);
	Compiling.join();
	Renaming.join();
	const std::string Log = ReadAll(Folder / "output.txt");
	// Two duplicates, then the two renames.
	const std::vector<SorvanTestLog::FRequestVisits> Visits = SorvanTestLog::RequestVisits(Log, "/api/v1/manage_asset");
	const double Quiet = Visits.size() > 2 ? Visits[2].Visited : -1.0;
	const double BesideTheFrame = Visits.size() > 3 ? Visits[3].Visited : -1.0;
	ASSERT_GT(Quiet, 0) << Log;
	// Each rename walks what may refer to its copy; the other copy is one of them either way.
	EXPECT_LE(BesideTheFrame, Quiet + 20) << "the first rename visited " << Quiet << " objects, the second " << BesideTheFrame;
	EXPECT_EQ(StopHost(), 0) << Log;
}

// Files another program writes into Content/ while the editor runs (a sync, a source-control update)
// count at once: a child Blueprint keeps its parent from being deleted, loaded or not, and still derives
// from it after a restart; a decomposed name stops a create of its composed form, which reaches it.
TEST_F(HostEndToEndTest, FilesAnotherProgramWritesWhileTheEditorRunsCountAtOnceInEveryNameForm)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const fs::path Blueprints = Project / "Content" / "Blueprints";
	WriteFile(Blueprints / "BP_DoorChild.uasset", MinimalBlueprintFile("/Game/Blueprints/BP_DoorChild", "/Game/Blueprints/BP_DemoDoor.BP_DemoDoor_C"));
	const char* const Delete = R"({"action":"delete","asset_path":"/Game/Blueprints/BP_DemoDoor"})";
	ExpectReply(PostJson("/api/v1/manage_asset", Delete), 409, {"\"error_code\":\"HAS_REFERENCERS\"", "/Game/Blueprints/BP_DoorChild"});
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DoorChild"})"), 200, {"\"parent_class\":\"BP_DemoDoor_C\""});
	ExpectReply(PostJson("/api/v1/manage_asset", Delete), 409, {"\"error_code\":\"HAS_REFERENCERS\"", "/Game/Blueprints/BP_DoorChild"});

	const std::string Decomposed = "BP_Cafe\xCC\x81";
	const std::string Composed = "BP_Caf\xC3\xA9";
	WriteFile(Project / "Content" / "Forms" / (Decomposed + ".uasset"), MinimalBlueprintFile("/Game/Forms/" + Decomposed, "/Game/Blueprints/BP_DemoDoor.BP_DemoDoor_C"));
	ExpectReply(PostJson("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":")" + Composed + R"(","path":"/Game/Forms","parent_class":"Actor"})"), 409,
		{"\"error_code\":\"ASSET_ALREADY_EXISTS\"", "'/Game/Forms/" + Decomposed + "'"});
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Forms/)" + Composed + R"("})"), 200, {"\"status\":\"compiled\""});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/game/forms/bp_caf)" "\xC3\xA9" R"("})"), 200, {Decomposed + ".uasset"});
	ExpectReply(PostJson("/api/v1/get_references", R"({"asset_path":"/Game/Blueprints/BP_DemoDoor"})"), 200,
		{"\"path\":\"/Game/Blueprints/BP_DoorChild\"", "\"path\":\"/Game/Forms/" + Decomposed + "\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	std::vector<std::string> Forms;
	for (const fs::directory_entry& Entry : fs::directory_iterator(Project / "Content" / "Forms"))
	{
		Forms.push_back(Entry.path().filename().string());
	}
	EXPECT_EQ(Forms, std::vector<std::string>{Decomposed + ".uasset"}) << "one file for the name";

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DoorChild"})"), 200, {"\"parent_class\":\"BP_DemoDoor_C\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_TRUE(fs::exists(Blueprints / "BP_DemoDoor.uasset"));
}

// Packages saved before a rename name the old paths: a child Blueprint whose parent, interface, enum
// and structure were all renamed (their redirectors saved, the child never touched) loads and compiles.
TEST_F(HostEndToEndTest, AChildLoadsAndCompilesThroughTheRedirectorsOfEverythingItUses)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::pair<const char*, const char*> Renames[] = {
		{"BP_DemoActor", "BP_ActorR"}, {"BPI_Interactable", "BPI_InteractableR"}, {"E_DemoTeam", "E_TeamR"}, {"S_DemoLoadout", "S_LoadoutR"}};
	for (const auto& [Old, New] : Renames)
	{
		ExpectReply(PostJson("/api/v1/manage_asset", std::string(R"({"action":"rename","asset_path":"/Game/Blueprints/)") + Old + R"(","new_name":")" + New + R"("})"), 200, {});
	}
	// Saving each old path writes the renamed asset it leads to first; the child, saved only with a new path, is left as it was.
	for (const auto& [Old, New] : Renames)
	{
		ExpectReply(PostJson("/api/v1/manage_asset", std::string(R"({"action":"save","asset_path":"/Game/Blueprints/)") + Old + R"("})"), 200, {});
		EXPECT_TRUE(fs::exists(Project / "Content" / "Blueprints" / (std::string(New) + ".uasset"))) << New;
	}
	EXPECT_NE(ReadAll(Project / "Content" / "Blueprints" / "BP_DemoChildActor.uasset").find("/Game/Blueprints/BP_DemoActor.BP_DemoActor_C"), std::string::npos);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_DemoChildActor"})"), 200, {"\"status\":\"compiled\""});
	ExpectReply(PostJson("/api/v1/inspect_class", R"({"class_name":"/Game/Blueprints/BP_DemoChildActor"})"), 200, {"\"parent_class\":\"BP_ActorR_C\"", "\"type\":\"struct:S_LoadoutR\""});
	// Saved now, the child names what it found: every renamed asset under its new path.
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoChildActor"})"), 200, {});
	const std::string Child = ReadAll(Project / "Content" / "Blueprints" / "BP_DemoChildActor.uasset");
	for (const char* Path : {"/Game/Blueprints/BP_ActorR.BP_ActorR_C", "/Game/Blueprints/E_TeamR.E_TeamR", "/Game/Blueprints/S_LoadoutR.S_LoadoutR"})
	{
		EXPECT_NE(Child.find(Path), std::string::npos) << Path;
	}
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_ActorR"})"), 200, {"\"status\":\"compiled\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// Nested Widget Blueprints over a rename of the inner one and then its loss: the outer ones load
// through its redirector, and without it they still load, the widget of the missing class left out
// with a warning that names it.
TEST_F(HostEndToEndTest, NestedWidgetsLoadThroughARenamedInnerOneAndWithoutAMissingOne)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	for (const char* Name : {"WBP_In", "WBP_Mid", "WBP_Top"})
	{
		ExpectReply(PostJson("/api/v1/create_asset", std::string(R"({"asset_type":"WidgetBlueprint","path":"/Game/UI","root_widget":"none","name":")") + Name + R"("})"), 200, {});
		ExpectReply(PostJson("/api/v1/edit_widget", std::string(R"({"widget":"/Game/UI/)") + Name + R"(","operations":[{"action":"add_widget","class":"CanvasPanel","name":"Root"}]})"),
			200, {"\"operations_failed\":0"});
	}
	ExpectReply(PostJson("/api/v1/edit_widget", R"({"widget":"/Game/UI/WBP_Mid","operations":[{"action":"add_widget","class":"/Game/UI/WBP_In","name":"InnerA","parent":"Root"},{"action":"add_widget","class":"TextBlock","name":"Caption","parent":"Root"}]})"),
		200, {"\"operations_failed\":0"});
	ExpectReply(PostJson("/api/v1/edit_widget", R"({"widget":"/Game/UI/WBP_Top","operations":[{"action":"add_widget","class":"/Game/UI/WBP_Mid","name":"MidA","parent":"Root"}]})"),
		200, {"\"operations_failed\":0"});
	for (const char* Name : {"WBP_In", "WBP_Mid", "WBP_Top"})
	{
		ExpectReply(PostJson("/api/v1/manage_asset", std::string(R"({"action":"save","asset_path":"/Game/UI/)") + Name + R"("})"), 200, {});
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/UI/WBP_In","new_name":"WBP_InR"})"), 200, {});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/UI/WBP_InR"})"), 200, {});
	ExpectReply(PostJson("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/UI/WBP_In"})"), 200, {});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/describe_widget", R"({"widget":"/Game/UI/WBP_Top"})"), 200, {"\"name\":\"MidA\",\"class\":\"WBP_Mid_C\""});
	ExpectReply(PostJson("/api/v1/describe_widget", R"({"widget":"/Game/UI/WBP_Mid"})"), 200, {"\"name\":\"InnerA\",\"class\":\"WBP_InR_C\"", "\"name\":\"Caption\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	// The inner one gone from disk, as a rename before redirectors left it.
	fs::remove(Project / "Content" / "UI" / "WBP_In.uasset");
	fs::remove(Project / "Content" / "UI" / "WBP_InR.uasset");
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/describe_widget", R"({"widget":"/Game/UI/WBP_Top"})"), 200, {"\"name\":\"MidA\",\"class\":\"WBP_Mid_C\""});
	const auto Mid = PostJson("/api/v1/describe_widget", R"({"widget":"/Game/UI/WBP_Mid"})");
	ExpectReply(Mid, 200, {"\"name\":\"Caption\""});
	// Left out of the tree, and named as what the load lost.
	EXPECT_EQ(Mid.second.find("\"name\":\"InnerA\""), std::string::npos) << Mid.second;
	EXPECT_NE(Mid.second.find("Unknownclass/Game/UI/WBP_In.WBP_In_C(objectInnerA):theobjectisleftout"), std::string::npos) << Mid.second;
	EXPECT_NE(ReadAll(Folder / "output.txt").find("Unknown class /Game/UI/WBP_In.WBP_In_C (object InnerA)"), std::string::npos) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A Blueprint whose parent class is gone from disk still loads; its compile says what is missing.
TEST_F(HostEndToEndTest, ABlueprintWhoseParentIsMissingLoadsAndFailsToCompile)
{
	fs::remove(Project / "Content" / "Blueprints" / "BP_DemoActor.uasset");
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReply(PostJson("/api/v1/describe_graph", R"({"blueprint":"/Game/Blueprints/BP_DemoChildActor","graph":"EventGraph"})"), 200, {});
	const auto Compiled = PostJson("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_DemoChildActor"})");
	EXPECT_NE(Compiled.second.find("Blueprint'BP_DemoChildActor'hasnoparentclass"), std::string::npos) << Compiled.second;
	EXPECT_EQ(Compiled.second.find("\"status\":\"compiled\""), std::string::npos) << Compiled.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// The agent over the local API: a scripted model service stands in for each provider.
namespace
{
	const char* const ProviderKey = "sk-e2e-4c1d9f0b7a3e8d2c6b5f";
	const char* const DemoActor = "/Game/Blueprints/BP_DemoActor";

	struct FProvider
	{
		const char* Name;
		const char* Model;
		/** The variable that names the service's base address, and the path the host adds in front. */
		const char* BaseUrlVariable;
		const char* BasePath;
		const char* KeyVariable;
		bool bResponses;
	};

	const FProvider Providers[] = {
		{"anthropic", "sonnet", "SORVAN_HOST_ANTHROPIC_BASE_URL", "", "ANTHROPIC_API_KEY", false},
		{"openai", "gpt5", "OPENAI_BASE_URL", "", "OPENAI_API_KEY", true},
		{"minimax", "minimax", "MINIMAX_BASE_URL", "/anthropic", "MINIMAX_API_KEY", false},
		{"codex", "codex-5.4", "SORVANIX_CODEX_PROXY_URL", "", "SORVANIX_CODEX_PROXY_KEY", true},
	};

	/** One scripted model reply: a tool call (Tool set) or a final text; DelayMs holds the reply back. */
	struct FTurn
	{
		std::string Tool;
		std::string Input;
		std::string Text;
		int DelayMs = 0;
	};

	std::string ReplyJson(const FProvider& Provider, const FTurn& Turn, int Index)
	{
		const std::string Delay = Turn.DelayMs > 0 ? ",\"delay_ms\":" + std::to_string(Turn.DelayMs) : "";
		const std::string Id = (Provider.bResponses ? "call_" : "toolu_") + std::to_string(Index);
		if (Provider.bResponses)
		{
			const std::string Item = Turn.Tool.empty()
				? R"({"type":"message","text":")" + Turn.Text + "\"}"
				: R"({"type":"function_call","call_id":")" + Id + R"(","name":")" + Turn.Tool + R"(","arguments":)" + Turn.Input + "}";
			return R"({"kind":"openai_stream","items":[)" + Item + "]" + Delay + "}";
		}
		const std::string Block = Turn.Tool.empty()
			? R"({"type":"text","text":")" + Turn.Text + "\"}"
			: R"({"type":"tool_use","id":")" + Id + R"(","name":")" + Turn.Tool + R"(","input":)" + Turn.Input + "}";
		return R"({"kind":"anthropic_stream","blocks":[)" + Block + "]" + Delay + "}";
	}

	std::string ScriptOf(const FProvider& Provider, const std::vector<FTurn>& Turns, int FirstIndex)
	{
		std::string Json = "[";
		for (size_t Index = 0; Index < Turns.size(); ++Index)
		{
			Json += (Index ? "," : "") + ReplyJson(Provider, Turns[Index], FirstIndex + static_cast<int>(Index));
		}
		return Json + "]";
	}

	/** Read, insert a Print String wired after the sample's last Print String, compile, answer. */
	std::vector<FTurn> EditingTask(int DelayInsertMs)
	{
		const std::string Blueprint = std::string(R"({"blueprint":")") + DemoActor + "\"";
		return {
			{"read_blueprint", Blueprint + "}", "", 0},
			{"insert_node", Blueprint + R"(,"node":"Print String","connect_from":{"node":"K2Node_CallFunction_10","pin":"then"}})", "", DelayInsertMs},
			{"compile_blueprint", Blueprint + "}", "", 0},
			{"", "", "Added a Print String after the last one and compiled.", 0},
		};
	}

	TSharedPtr<FJsonObject> ParseObject(const std::string& Text)
	{
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FromUtf8(Text)), Object);
		return Object;
	}

	FString JsonToText(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<>::Create(&Text));
		return Text;
	}

	/** The data line of the first event-stream record whose data holds Marker. */
	std::string DataOfRecord(const std::string& Stream, const std::string& Marker)
	{
		const size_t At = Stream.find(Marker);
		if (At == std::string::npos)
		{
			return std::string();
		}
		const size_t Start = Stream.rfind("data: ", At) + 6;
		return Stream.substr(Start, Stream.find('\n', Start) - Start);
	}

	/** Ids of the running processes whose parent is Parent. */
	std::vector<pid_t> ChildrenOf(pid_t Parent)
	{
		std::vector<pid_t> Children;
		for (const fs::directory_entry& Entry : fs::directory_iterator("/proc"))
		{
			const std::string Name = Entry.path().filename().string();
			if (Name.empty() || !std::all_of(Name.begin(), Name.end(), ::isdigit))
			{
				continue;
			}
			const std::string Stat = ReadAll(Entry.path() / "stat");
			const size_t Close = Stat.rfind(')');
			if (Close == std::string::npos)
			{
				continue;
			}
			std::istringstream Fields(Stat.substr(Close + 2));
			char State = 0;
			pid_t ParentId = 0;
			Fields >> State >> ParentId;
			if (ParentId == Parent && State != 'Z')
			{
				Children.push_back(std::stoi(Name));
			}
		}
		return Children;
	}

	/** A process that no longer runs: gone, or a zombie nobody reaped yet. */
	bool HasEnded(pid_t Process)
	{
		const std::string Stat = ReadAll(fs::path("/proc") / std::to_string(Process) / "stat");
		const size_t Close = Stat.rfind(')');
		return Stat.empty() || (Close != std::string::npos && Stat[Close + 2] == 'Z');
	}

	/** Every file under Root whose bytes hold Secret. */
	std::vector<std::string> FilesHolding(const fs::path& Root, const std::string& Secret)
	{
		std::vector<std::string> Found;
		std::error_code Error;
		for (auto It = fs::recursive_directory_iterator(Root, Error); It != fs::recursive_directory_iterator(); It.increment(Error))
		{
			if (It->is_regular_file(Error) && ReadAll(It->path()).find(Secret) != std::string::npos)
			{
				Found.push_back(It->path().string());
			}
		}
		return Found;
	}

	class HostAgentEndToEndTest : public HostEndToEndTest, public ::testing::WithParamInterface<FProvider>
	{
	protected:
		void SetUp() override
		{
			HostEndToEndTest::SetUp();
			ASSERT_TRUE(Mock.Start());
			// The service refuses what the real one refuses, and streams as the live one does.
			ASSERT_TRUE(Mock.Reset(true));
			const FProvider& Provider = GetParam();
			ExtraEnvironment = {
				std::string(Provider.BaseUrlVariable) + "=" + ToUtf8(Mock.BaseUrl()) + Provider.BasePath,
				std::string(Provider.KeyVariable) + "=" + ProviderKey,
				std::string("SORVANIX_EVAL_MODEL=") + Provider.Model,
			};
		}

		void StartServingHost()
		{
			StartHost();
			ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
			Token = ReadAll(Home / ".sorvan" / "server_token");
		}

		httplib::Result Post(const std::string& Path, const std::string& Body)
		{
			httplib::Client Client("127.0.0.1", Port);
			Client.set_read_timeout(120, 0);
			return Client.Post(Path, {{"X-Sorvan-Token", Token}}, Body, "application/json");
		}

		/** Waits until the service has been asked Count times; the limit only guards against a hung run. */
		bool WaitForModelRequests(size_t Count)
		{
			const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
			while (std::chrono::steady_clock::now() < Limit)
			{
				if (SorvanTestLog::CountOccurrences(Mock.RequestLog(), "\"index\":") >= Count)
				{
					return true;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			}
			return false;
		}

		/** The body the model service got last, parsed. */
		TSharedPtr<FJsonObject> LastModelRequest()
		{
			const TSharedPtr<FJsonObject> Log = ParseObject(Mock.RequestLog());
			const TArray<TSharedPtr<FJsonValue>>& Requests = Log->GetArrayField(TEXT("requests"));
			return Requests.Num() > 0 ? Requests.Last()->AsObject()->GetObjectField(TEXT("json")) : nullptr;
		}

		std::string Token;
		FSorvanMockModels Mock;
	};

	/** The tool-call ids of a request body, each with whether a result for it follows it. */
	std::vector<std::pair<FString, bool>> ToolCallPairing(const TSharedPtr<FJsonObject>& Body, bool bResponses)
	{
		std::vector<std::pair<FString, bool>> Calls;
		if (bResponses)
		{
			const TArray<TSharedPtr<FJsonValue>>& Items = Body->GetArrayField(TEXT("input"));
			for (int32 Index = 0; Index < Items.Num(); ++Index)
			{
				const TSharedPtr<FJsonObject> Item = Items[Index]->AsObject();
				if (Item.IsValid() && Item->GetStringField(TEXT("type")).Equals(TEXT("function_call")))
				{
					const FString Id = Item->GetStringField(TEXT("call_id"));
					bool bAnswered = false;
					for (int32 Later = Index + 1; Later < Items.Num(); ++Later)
					{
						const TSharedPtr<FJsonObject> Output = Items[Later]->AsObject();
						bAnswered |= Output.IsValid() && Output->GetStringField(TEXT("type")).Equals(TEXT("function_call_output"))
							&& Output->GetStringField(TEXT("call_id")).Equals(Id);
					}
					Calls.emplace_back(Id, bAnswered);
				}
			}
			return Calls;
		}
		const TArray<TSharedPtr<FJsonValue>>& Messages = Body->GetArrayField(TEXT("messages"));
		for (int32 Index = 0; Index < Messages.Num(); ++Index)
		{
			const TArray<TSharedPtr<FJsonValue>>* Blocks = nullptr;
			if (!Messages[Index]->AsObject()->TryGetArrayField(TEXT("content"), Blocks))
			{
				continue;
			}
			const TArray<TSharedPtr<FJsonValue>>* Next = nullptr;
			const bool bHasNext = Messages.IsValidIndex(Index + 1) && Messages[Index + 1]->AsObject()->TryGetArrayField(TEXT("content"), Next);
			for (const TSharedPtr<FJsonValue>& Block : *Blocks)
			{
				if (!Block->AsObject()->GetStringField(TEXT("type")).Equals(TEXT("tool_use")))
				{
					continue;
				}
				const FString Id = Block->AsObject()->GetStringField(TEXT("id"));
				bool bAnswered = false;
				for (int32 Result = 0; bHasNext && Result < Next->Num(); ++Result)
				{
					bAnswered |= (*Next)[Result]->AsObject()->GetStringField(TEXT("tool_use_id")).Equals(Id);
				}
				Calls.emplace_back(Id, bAnswered);
			}
		}
		return Calls;
	}
}

TEST_P(HostAgentEndToEndTest, RunsATaskThatEditsABlueprintAndResumesItsSession)
{
	const FProvider& Provider = GetParam();
	const fs::path Asset = Project / "Content" / "Blueprints" / "BP_DemoActor.uasset";
	const size_t PrintsBefore = SorvanTestLog::CountOccurrences(ReadAll(Asset), "MemberName=\"PrintString\"");
	StartServingHost();
	ASSERT_TRUE(Mock.Script(ScriptOf(Provider, EditingTask(2000), 1)));

	std::optional<httplib::Result> Reply;
	std::thread Client([&]() { Reply.emplace(Post("/api/v1/agent/run", R"({"input":"Add a Print String after the last one."})")); });
	// The model's second reply is held back: the run is going on now.
	ASSERT_TRUE(WaitForModelRequests(2));
	{
		httplib::Client Other("127.0.0.1", Port);
		const httplib::Result Status = Other.Get("/api/v1/status", {{"X-Sorvan-Token", Token}});
		ASSERT_TRUE(Status);
		EXPECT_EQ(Status->status, 200);
		const httplib::Result Second = Other.Post("/api/v1/agent/run", {{"X-Sorvan-Token", Token}}, R"({"input":"Another task"})", "application/json");
		ASSERT_TRUE(Second);
		EXPECT_EQ(Second->status, 409);
		EXPECT_NE(Second->body.find("\"agent_busy\""), std::string::npos) << Second->body;
		// The model call runs as a child of the host; the key is on no command line.
		const std::vector<pid_t> Children = ChildrenOf(Pid);
		EXPECT_FALSE(Children.empty());
		for (const pid_t Child : Children)
		{
			EXPECT_EQ(ReadAll(fs::path("/proc") / std::to_string(Child) / "cmdline").find(ProviderKey), std::string::npos);
		}
	}
	Client.join();
	ASSERT_TRUE(Reply.has_value() && *Reply);
	EXPECT_EQ((*Reply)->status, 200);
	EXPECT_EQ((*Reply)->get_header_value("Content-Type").rfind("text/event-stream", 0), 0u);
	const std::string& Events = (*Reply)->body;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Events, "event: step\ndata: {\"type\":\"tool_call\""), 3u) << Events;
	EXPECT_NE(Events.find("event: text_start\n"), std::string::npos) << Events;
	const size_t Done = Events.rfind("event: done\ndata: {\"type\":\"done\"");
	ASSERT_NE(Done, std::string::npos) << Events;
	EXPECT_EQ(Events.find("event: ", Done + 1), std::string::npos) << "done is the last record";
	EXPECT_NE(Events.find("\"status\":\"completed\"", Done), std::string::npos) << Events;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(ReadAll(Asset), "MemberName=\"PrintString\""), PrintsBefore + 1);

	const TSharedPtr<FJsonObject> Started = ParseObject(DataOfRecord(Events, "\"type\":\"session_start\""));
	ASSERT_TRUE(Started.IsValid()) << Events;
	const std::string SessionId = ToUtf8(Started->GetStringField(TEXT("session_id")));
	{
		httplib::Client Reader("127.0.0.1", Port);
		const httplib::Result Session = Reader.Get("/api/v1/agent/session?id=" + SessionId, {{"X-Sorvan-Token", Token}});
		ASSERT_TRUE(Session);
		EXPECT_EQ(Session->status, 200);
		const TSharedPtr<FJsonObject> Data = ParseObject(Session->body)->GetObjectField(TEXT("data"));
		EXPECT_GT(Data->GetNumberField(TEXT("count")), 5);
		EXPECT_NE(Session->body.find("Add a Print String after the last one."), std::string::npos);
		EXPECT_NE(Session->body.find("\"session_meta\""), std::string::npos);
	}

	// The same session goes on: the model gets the earlier turns, every call with its result, then the new text.
	ASSERT_TRUE(Mock.Script(ScriptOf(Provider, {{"", "", "It compiles.", 0}}, 10)));
	const httplib::Result Resumed = Post("/api/v1/agent/run", R"({"input":"Does it still compile?","session_id":")" + SessionId + "\"}");
	ASSERT_TRUE(Resumed);
	EXPECT_EQ(Resumed->status, 200);
	EXPECT_NE(Resumed->body.find("\"status\":\"completed\""), std::string::npos) << Resumed->body;
	const TSharedPtr<FJsonObject> Request = LastModelRequest();
	ASSERT_TRUE(Request.IsValid());
	const std::vector<std::pair<FString, bool>> Calls = ToolCallPairing(Request, Provider.bResponses);
	EXPECT_EQ(Calls.size(), 3u);
	for (const auto& [Id, bAnswered] : Calls)
	{
		EXPECT_TRUE(bAnswered) << ToUtf8(Id);
	}
	const std::string RequestText = ToUtf8(JsonToText(Request));
	EXPECT_NE(RequestText.find("Add a Print String after the last one."), std::string::npos);
	EXPECT_GT(RequestText.rfind("Does it still compile?"), RequestText.rfind("Added a Print String after the last one"));

	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(FilesHolding(Folder, ProviderKey), std::vector<std::string>());
	EXPECT_EQ(ReadAll(Folder / "output.txt").find(ProviderKey), std::string::npos);
}

// What the services' replies sometimes hold, through the host against the strict service: a blank
// text before the calls, one id for two calls, arguments that are no JSON. Nothing of it goes back
// as it came, so every request is accepted, now and when the session is resumed; blank input is refused.
TEST_P(HostAgentEndToEndTest, BlankTextsRepeatedIdsAndBrokenArgumentsKeepTheConversationUsable)
{
	const FProvider& Provider = GetParam();
	StartServingHost();
	const httplib::Result Blank = Post("/api/v1/agent/run", R"({"input":" \n\t "})");
	ASSERT_TRUE(Blank);
	EXPECT_EQ(Blank->status, 400);
	EXPECT_NE(Blank->body.find("\"missing_input\""), std::string::npos) << Blank->body;

	const std::string Read = std::string(R"({\"blueprint\":\")") + DemoActor + R"(\"})";
	const std::string Broken = std::string(R"({\"blueprint\": \")") + DemoActor + R"(\", })";
	const std::string Reply = Provider.bResponses
		? R"({"kind":"openai_stream","items":[{"type":"message","text":"\n\n"},)"
		  R"({"type":"function_call","call_id":"call_same","name":"read_blueprint","arguments":")" + Read + R"("},)"
		  R"({"type":"function_call","call_id":"call_same","name":"read_blueprint","arguments":")" + Broken + R"("}]})"
		: R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"\n\n"},)"
		  R"({"type":"tool_use","id":"toolu_same","name":"read_blueprint","input_json":")" + Read + R"("},)"
		  R"({"type":"tool_use","id":"toolu_same","name":"read_blueprint","input_json":")" + Broken + R"("}]})";
	ASSERT_TRUE(Mock.Script("[" + Reply + "," + ReplyJson(Provider, {"", "", "Read it.", 0}, 2) + "]"));
	const httplib::Result Run = Post("/api/v1/agent/run", R"({"input":"Read the demo actor."})");
	ASSERT_TRUE(Run);
	EXPECT_EQ(Run->status, 200);
	EXPECT_NE(Run->body.find("\"status\":\"completed\""), std::string::npos) << Run->body;
	EXPECT_NE(Run->body.find("the arguments were not valid JSON"), std::string::npos) << Run->body;
	const std::vector<std::pair<FString, bool>> Calls = ToolCallPairing(LastModelRequest(), Provider.bResponses);
	ASSERT_EQ(Calls.size(), 2u);
	EXPECT_NE(ToUtf8(Calls[0].first), ToUtf8(Calls[1].first));

	const std::string SessionId = ToUtf8(ParseObject(DataOfRecord(Run->body, "\"type\":\"session_start\""))->GetStringField(TEXT("session_id")));
	ASSERT_TRUE(Mock.Script("[" + ReplyJson(Provider, {"", "", "Still fine.", 0}, 3) + "]"));
	const httplib::Result Resumed = Post("/api/v1/agent/run", R"({"input":"And now?","session_id":")" + SessionId + "\"}");
	ASSERT_TRUE(Resumed);
	EXPECT_NE(Resumed->body.find("\"status\":\"completed\""), std::string::npos) << Resumed->body;
	EXPECT_EQ(ToolCallPairing(LastModelRequest(), Provider.bResponses), Calls);
	const std::string Log = Mock.RequestLog();
	EXPECT_NE(Log.find("\"pending_replies\": 0"), std::string::npos) << Log;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

TEST_P(HostAgentEndToEndTest, StoppingTheHostMidRunEndsTheRunAndItsModelCall)
{
	StartServingHost();
	ASSERT_TRUE(Mock.Script(ScriptOf(GetParam(), {{"", "", "Too late.", 30000}}, 1)));
	std::optional<httplib::Result> Reply;
	std::thread Client([&]() { Reply.emplace(Post("/api/v1/agent/run", R"({"input":"Wait for me."})")); });
	ASSERT_TRUE(WaitForModelRequests(1));
	const std::vector<pid_t> ModelCalls = ChildrenOf(Pid);
	EXPECT_FALSE(ModelCalls.empty());

	const auto Stopping = std::chrono::steady_clock::now();
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	Client.join();
	// Well before the held-back reply would have come: the stop ended the run.
	EXPECT_LT(std::chrono::steady_clock::now() - Stopping, std::chrono::seconds(20));
	for (const pid_t Call : ModelCalls)
	{
		EXPECT_TRUE(HasEnded(Call)) << Call;
	}
	// The module's own answer reaches the waiting client, not the stopping listener's.
	ASSERT_TRUE(Reply.has_value() && *Reply);
	EXPECT_EQ((*Reply)->status, 503);
	EXPECT_NE((*Reply)->body.find("\"shutting_down\""), std::string::npos) << (*Reply)->body;
}

namespace
{
	/** Whether Process exits within Limit; its exit status goes to OutStatus. */
	bool ExitsWithin(pid_t Process, std::chrono::seconds Limit, int& OutStatus)
	{
		const auto End = std::chrono::steady_clock::now() + Limit;
		while (std::chrono::steady_clock::now() < End)
		{
			if (::waitpid(Process, &OutStatus, WNOHANG) == Process)
			{
				return true;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return false;
	}

	/** A text answer that streams for minutes: small pieces, each a while after the one before. */
	std::string SlowLongAnswer(const FProvider& Provider)
	{
		std::string Text;
		while (Text.size() < 200000)
		{
			Text += "A long answer that goes on and on. ";
		}
		const std::string Pace = R"(,"chunk":64,"event_delay_ms":50})";
		return Provider.bResponses ? R"({"kind":"openai_stream","items":[{"type":"message","text":")" + Text + "\"}]" + Pace
								   : R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":")" + Text + "\"}]" + Pace;
	}
}

// SIGINT while a run streams a long answer, started over the local API or from the chat: the host
// aborts the run, waits for it a bounded while and exits, long before the answer would have ended.
TEST_P(HostAgentEndToEndTest, SigintWhileARunStreamsALongAnswerEndsTheHost)
{
	for (const bool bChat : {false, true})
	{
		SCOPED_TRACE(bChat ? "a chat run" : "a run of the local API");
		ASSERT_TRUE(Mock.Reset(true));
		ASSERT_TRUE(Mock.Script("[" + SlowLongAnswer(GetParam()) + "]"));
		const fs::path Messages = Folder / "messages.txt";
		std::ofstream(Messages) << "Tell me a long story.\n";
		const std::vector<std::string> Environment = ExtraEnvironment;
		if (bChat)
		{
			ExtraEnvironment.push_back("SORVAN_HOST_CHAT_MESSAGES=" + Messages.string());
		}
		StartServingHost();
		ExtraEnvironment = Environment;
		std::thread Client;
		if (!bChat)
		{
			Client = std::thread([this]() { Post("/api/v1/agent/run", R"({"input":"Tell me a long story."})"); });
		}
		ASSERT_TRUE(WaitForModelRequests(1));
		// Some of the answer has come.
		std::this_thread::sleep_for(std::chrono::seconds(1));

		::kill(Pid, SIGINT);
		int Status = 0;
		const bool bExited = ExitsWithin(Pid, std::chrono::seconds(30), Status);
		EXPECT_TRUE(bExited) << ReadAll(Folder / "output.txt");
		if (bExited)
		{
			Pid = -1;
			EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
		}
		else
		{
			::kill(Pid, SIGKILL);
			::waitpid(Pid, nullptr, 0);
			Pid = -1;
		}
		if (Client.joinable())
		{
			Client.join();
		}
	}
}

// The agent's rename through its tool call: the asset is still on disk after the run, the stop names
// what was left unsaved, and after the restart the asset is there under its old name.
TEST_P(HostAgentEndToEndTest, AnAgentsUnsavedRenameLosesNothingOverARestart)
{
	const fs::path Door = Project / "Content" / "Blueprints" / "BP_DemoDoor.uasset";
	const std::string DoorBefore = ReadAll(Door);
	StartServingHost();
	ASSERT_TRUE(Mock.Script(ScriptOf(GetParam(),
		{{"manage_asset", R"({"action":"rename","asset_path":"/Game/Blueprints/BP_DemoDoor","new_name":"BP_DoorR"})", "", 0}, {"", "", "Renamed it.", 0}}, 1)));
	const httplib::Result Reply = Post("/api/v1/agent/run", R"({"input":"Rename the door Blueprint to BP_DoorR."})");
	ASSERT_TRUE(Reply);
	EXPECT_EQ(Reply->status, 200);
	EXPECT_NE(Reply->body.find("Renamed '/Game/Blueprints/BP_DemoDoor' to '/Game/Blueprints/BP_DoorR'"), std::string::npos) << Reply->body;
	EXPECT_EQ(ReadAll(Door), DoorBefore);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	const std::string Unsaved = UnsavedAssetsLine(ReadAll(Folder / "output.txt"));
	EXPECT_NE(Unsaved.find("/Game/Blueprints/BP_DemoDoor"), std::string::npos) << Unsaved;
	EXPECT_NE(Unsaved.find("/Game/Blueprints/BP_DoorR"), std::string::npos) << Unsaved;

	StartServingHost();
	ExpectReply(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_DemoDoor"})"), 200, {"\"status\":\"compiled\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// The review's marker on the event a run added is for the pages alone: when the user then edits the
// same Blueprint through the local API, whose save writes the file during the pending review, the
// file holds the run's event and no marker.
TEST_P(HostAgentEndToEndTest, ASaveDuringAPendingReviewWritesNoReviewMarker)
{
	const fs::path Asset = Project / "Content" / "Blueprints" / "BP_DemoActor.uasset";
	const size_t EventsBefore = SorvanTestLog::CountOccurrences(ReadAll(Asset), "K2Node_CustomEvent");
	StartServingHost();
	const std::string Blueprint = std::string(R"({"blueprint":")") + DemoActor + "\"";
	ASSERT_TRUE(Mock.Script(ScriptOf(GetParam(), {{"insert_node", Blueprint + R"(,"node":"Add Custom Event..."})", "", 0}, {"", "", "Added an event.", 0}}, 1)));
	const httplib::Result Run = Post("/api/v1/agent/run", std::string(R"({"input":"Add an event.","blueprint":")") + DemoActor + "\"}");
	ASSERT_TRUE(Run);
	EXPECT_NE(Run->body.find("\"status\":\"completed\""), std::string::npos) << Run->body;
	ExpectReply(PostJson("/api/v1/edit_graph", Blueprint + R"(,"graph":"EventGraph","operations":[{"action":"set_pin_default","node":"K2Node_CallFunction_10","pin":"InString","value":"Saved by the user"}]})"),
		200, {"\"success\":true"});
	const std::string Saved = ReadAll(Asset);
	EXPECT_NE(Saved.find("Saved by the user"), std::string::npos) << "the user's edit is saved";
	EXPECT_GT(SorvanTestLog::CountOccurrences(Saved, "K2Node_CustomEvent"), EventsBefore) << "and the run's event with it";
	EXPECT_EQ(Saved.find("Added by Sorvan"), std::string::npos) << "the review's marker is not";
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A service that echoes the key in its error reply, in any spelling (percent-encoded, upper-cased,
// base64, HTML references), and a model that quotes it in its answer: the key reaches neither a
// failed run's reply (the page's error) nor any file the host writes (conversation, log, telemetry
// record) nor its console; the log is its owner's alone.
TEST_P(HostAgentEndToEndTest, AKeyTheServiceEchoesReachesNoReplyFileOrLog)
{
	const std::vector<std::string> Spellings = SorvanTestKeySpellings::EchoedSpellings(ProviderKey);
	StartServingHost();
	std::string Script = "[";
	for (const std::string& Spelling : Spellings)
	{
		Script += R"({"kind":"http_error","status":401,"message":"Incorrect API key provided: )" + Spelling + R"("},)";
	}
	ASSERT_TRUE(Mock.Script(Script + ReplyJson(GetParam(), {"", "", std::string("Your key is ") + ProviderKey + ", keep it safe.", 0}, 1) + "]"));
	std::vector<std::string> FailedRuns;
	for (size_t Index = 0; Index < Spellings.size(); ++Index)
	{
		const httplib::Result Run = Post("/api/v1/agent/run", R"({"input":"Hello"})");
		ASSERT_TRUE(Run);
		EXPECT_NE(Run->body.find("\"type\":\"error\""), std::string::npos) << Run->body;
		FailedRuns.push_back(Run->body);
	}
	const httplib::Result Quoted = Post("/api/v1/agent/run", R"({"input":"What is my key?"})");
	ASSERT_TRUE(Quoted);
	EXPECT_NE(Quoted->body.find("\"status\":\"completed\""), std::string::npos) << Quoted->body;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	for (const std::string& Spelling : Spellings)
	{
		for (const std::string& Body : FailedRuns)
		{
			EXPECT_EQ(Body.find(Spelling), std::string::npos) << Body;
		}
		EXPECT_EQ(FilesHolding(Folder, Spelling), std::vector<std::string>()) << Spelling;
	}
	EXPECT_NE(ReadAll(Folder / "output.txt").find("[redacted]"), std::string::npos);
	EXPECT_EQ(SorvanTestTempDir::ModeOf((Project / "Saved" / "Logs" / "DemoProject.log").string()) & 0777, 0600u);
}

namespace
{
	/** The "text" of every event of the type Type in a local API answer, joined in their order. */
	FString JoinedEventTexts(const std::string& Stream, const FString& Type)
	{
		FString Joined;
		for (size_t At = Stream.find("data: "); At != std::string::npos; At = Stream.find("data: ", At + 1))
		{
			const size_t Start = At + 6;
			const TSharedPtr<FJsonObject> Event = ParseObject(Stream.substr(Start, Stream.find('\n', Start) - Start));
			if (Event.IsValid() && Event->GetStringField(TEXT("type")).Equals(Type, ESearchCase::CaseSensitive))
			{
				Joined += Event->GetStringField(TEXT("text"));
			}
		}
		return Joined;
	}
}

// A model that quotes the key in its answer and its reasoning streams it in pieces that cut every
// spelling of it: the events the local API's client gets and every file hold none of it, and the
// rest of the answer arrives whole and in order.
TEST_P(HostAgentEndToEndTest, AKeyTheModelQuotesInPiecesReachesNoEventOrFile)
{
	const FProvider& Provider = GetParam();
	const std::vector<std::string> Spellings = SorvanTestKeySpellings::EchoedSpellings(ProviderKey);
	std::string Quoted = "Keys:";
	std::string Expected = "Keys:";
	for (const std::string& Spelling : Spellings)
	{
		Quoted += " " + Spelling + " |";
		Expected += " [redacted] |";
	}
	Quoted += " done.";
	Expected += " done.";
	StartServingHost();
	// Three characters a piece: every spelling is cut, most of them many times.
	const std::string Reply = Provider.bResponses
		? R"({"kind":"openai_stream","chunk":3,"items":[{"type":"reasoning","summary":[")" + Quoted + R"("]},{"type":"message","text":")" + Quoted + "\"}]}"
		: R"({"kind":"anthropic_stream","chunk":3,"blocks":[{"type":"thinking","text":")" + Quoted + R"(","signature":"sig"},{"type":"text","text":")" + Quoted + "\"}]}";
	ASSERT_TRUE(Mock.Script("[" + Reply + "]"));
	const httplib::Result Run = Post("/api/v1/agent/run", R"({"input":"What is my key?"})");
	ASSERT_TRUE(Run);
	EXPECT_NE(Run->body.find("\"status\":\"completed\""), std::string::npos) << Run->body;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	EXPECT_TEXT_EQ(JoinedEventTexts(Run->body, TEXT("text_delta")), FromUtf8(Expected));
	EXPECT_TEXT_EQ(JoinedEventTexts(Run->body, TEXT("thinking_delta")), FromUtf8(Expected));
	EXPECT_TEXT_EQ(JoinedEventTexts(Run->body, TEXT("thinking")), FromUtf8(Expected));
	for (const std::string& Spelling : Spellings)
	{
		EXPECT_EQ(Run->body.find(Spelling), std::string::npos) << Spelling << "\n" << Run->body;
		EXPECT_EQ(FilesHolding(Folder, Spelling), std::vector<std::string>()) << Spelling;
	}
	const std::string SessionId = ToUtf8(ParseObject(DataOfRecord(Run->body, "\"type\":\"session_start\""))->GetStringField(TEXT("session_id")));
	const std::string Conversation = ReadAll(Project / "Saved" / "Sorvanix" / "sessions" / (SessionId + ".jsonl"));
	EXPECT_NE(Conversation.find(Expected), std::string::npos) << "the answer is kept, scrubbed\n" << Conversation;
}

// A model that splits the key between its reasoning and its text, between two text blocks and between
// two fields of a tool call: no half reaches an event the local API's client gets, a file the host
// writes (conversation, log, telemetry record) or the request that goes back to the service, and the
// rest of each block arrives whole.
TEST_P(HostAgentEndToEndTest, AKeySplitBetweenBlocksOrFieldsReachesNoEventFileOrRequest)
{
	const FProvider& Provider = GetParam();
	const std::string Key = ProviderKey;
	const std::string Front = Key.substr(0, 9);
	const std::string Back = Key.substr(9);
	const std::string Fields = R"({"query":")" + Front + R"(","path":")" + Back + R"("})";
	StartServingHost();
	const std::string Reply = Provider.bResponses
		? R"({"kind":"openai_stream","chunk":4,"items":[{"type":"reasoning","summary":["My notes: )" + Front + R"("]},{"type":"message","text":")" + Back
			+ R"( is half."},{"type":"message","text":"Again: )" + Key.substr(0, 5) + R"("},{"type":"message","text":")" + Key.substr(5)
			+ R"( end."},{"type":"function_call","call_id":"call_1","name":"search_assets","arguments":)" + Fields + "}]}"
		: R"({"kind":"anthropic_stream","chunk":4,"blocks":[{"type":"thinking","text":"My notes: )" + Front + R"(","signature":"sig"},{"type":"text","text":")" + Back
			+ R"( is half."},{"type":"text","text":"Again: )" + Key.substr(0, 5) + R"("},{"type":"text","text":")" + Key.substr(5)
			+ R"( end."},{"type":"tool_use","id":"toolu_1","name":"search_assets","input":)" + Fields + "}]}";
	ASSERT_TRUE(Mock.Script("[" + Reply + "," + ReplyJson(Provider, {"", "", "Done.", 0}, 2) + "]"));
	const httplib::Result Run = Post("/api/v1/agent/run", R"({"input":"What is my key?"})");
	ASSERT_TRUE(Run);
	EXPECT_NE(Run->body.find("\"status\":\"completed\""), std::string::npos) << Run->body;
	ASSERT_TRUE(WaitForModelRequests(2));
	const TSharedPtr<FJsonObject> SentBack = LastModelRequest();
	ASSERT_TRUE(SentBack.IsValid());
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	EXPECT_TEXT_EQ(JoinedEventTexts(Run->body, TEXT("thinking")), FString(TEXT("My notes: [redacted]")));
	EXPECT_TEXT_EQ(JoinedEventTexts(Run->body, TEXT("text_delta")), FString(TEXT(" is half.Again: [redacted] end.Done.")));
	const std::string Request = ToUtf8(JsonToText(SentBack));
	for (const std::string& Half : {Front, Back, Key.substr(5)})
	{
		EXPECT_EQ(Run->body.find(Half), std::string::npos) << Half << "\n" << Run->body;
		EXPECT_EQ(Request.find(Half), std::string::npos) << Half << "\n" << Request;
		EXPECT_EQ(FilesHolding(Folder, Half), std::vector<std::string>()) << Half;
	}
	const std::string SessionId = ToUtf8(ParseObject(DataOfRecord(Run->body, "\"type\":\"session_start\""))->GetStringField(TEXT("session_id")));
	const std::string Conversation = ReadAll(Project / "Saved" / "Sorvanix" / "sessions" / (SessionId + ".jsonl"));
	EXPECT_NE(Conversation.find(" is half."), std::string::npos) << Conversation;
	EXPECT_NE(Conversation.find("[redacted]"), std::string::npos) << Conversation;
}

namespace
{
	/** Another provider's key, configured beside the run's own, as long as the services issue them. */
	const std::string OtherKey = "sk-proj-Xb4Rr8Lq2Mz6Wt0Yv5Ns9Kc3Jd7Hf1Ge8Ua4Ip2Oo6Ee0Tt9Qq3Nn7Mm5Ll1Kk8Jj4IiZz0Yy";

	/** The other key's variable: a provider the run does not use. */
	std::string OtherKeyVariable(const FProvider& Provider)
	{
		return std::string(Provider.KeyVariable) == "ANTHROPIC_API_KEY" ? "OPENAI_API_KEY" : "ANTHROPIC_API_KEY";
	}

	/** The text as a JSON string's content writes it. */
	std::string JsonEscaped(const std::string& Text)
	{
		std::string Escaped;
		for (const char Char : Text)
		{
			Escaped += Char == '\n' ? std::string("\\n") : Char == '\r' ? std::string("\\r") : (Char == '"' || Char == '\\') ? std::string("\\") + Char : std::string(1, Char);
		}
		return Escaped;
	}

	/**
	 * The first run of sixteen characters of each spelling, as written and as JSON text writes it,
	 * that Text still holds (a run over a raw line break is not looked for).
	 */
	std::vector<std::string> ReadablePieces(const std::string& Text, const std::vector<std::string>& Spellings)
	{
		std::vector<std::string> Found;
		for (const std::string& Spelling : Spellings)
		{
			for (const std::string& Written : {Spelling, JsonEscaped(Spelling)})
			{
				for (size_t At = 0; At + 16 <= Written.size(); ++At)
				{
					const std::string Piece = Written.substr(At, 16);
					if (Piece.find('\n') == std::string::npos && Text.find(Piece) != std::string::npos)
					{
						Found.push_back(Piece);
						break;
					}
				}
			}
		}
		return Found;
	}

	/** Every file under Root but Except that holds such a run, with the run. */
	std::vector<std::string> FilesHoldingPieces(const fs::path& Root, const std::vector<std::string>& Spellings, const fs::path& Except)
	{
		std::vector<std::string> Found;
		std::error_code Error;
		for (auto It = fs::recursive_directory_iterator(Root, Error); It != fs::recursive_directory_iterator(); It.increment(Error))
		{
			if (It->is_regular_file(Error) && It->path() != Except)
			{
				for (const std::string& Piece : ReadablePieces(ReadAll(It->path()), Spellings))
				{
					Found.push_back(It->path().string() + ": " + Piece);
				}
			}
		}
		return Found;
	}
}

// A project file that holds the user's other key (plainly, hard-wrapped, in wrapped base64 and in
// spaced hex) is read by the run's tool: the model service gets the result with "[redacted]" in
// place of every spelling, and neither the run's answer nor any file the host writes holds a piece.
TEST_P(HostAgentEndToEndTest, AnotherKeyInAFileAToolReadsReachesTheModelRedacted)
{
	const FProvider& Provider = GetParam();
	ExtraEnvironment.push_back(OtherKeyVariable(Provider) + "=" + OtherKey);
	const std::string Base64 = SorvanTestKeySpellings::Base64(OtherKey, false, true);
	const std::vector<std::string> Spellings = {OtherKey, SorvanTestKeySpellings::Wrapped(OtherKey, 30, "\"\n    \""),
		SorvanTestKeySpellings::Wrapped(Base64, 24, "\n       "), SorvanTestKeySpellings::EachByte(OtherKey, "%02x ")};
	const fs::path File = Project / "Source" / "DemoGame" / "Keys.h";
	fs::create_directories(File.parent_path());
	{
		std::ofstream Out(File, std::ios::binary);
		Out << "// key: " << Spellings[0] << "\nstatic const char* Key = \"" << Spellings[1] << "\";\n/* base64:\n       " << Spellings[2] << "\n*/\n// hex: " << Spellings[3]
			<< "\nint32 After = 1;\n";
	}
	StartServingHost();
	ASSERT_TRUE(Mock.Script(ScriptOf(Provider, {{"read_source", R"({"mode":"raw","file":"DemoGame/Keys.h"})", "", 0}, {"", "", "Read it.", 0}}, 1)));
	const httplib::Result Run = Post("/api/v1/agent/run", R"({"input":"Read Keys.h."})");
	ASSERT_TRUE(Run);
	EXPECT_NE(Run->body.find("\"status\":\"completed\""), std::string::npos) << Run->body;
	ASSERT_TRUE(WaitForModelRequests(2));
	const std::string Request = ToUtf8(JsonToText(LastModelRequest()));
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	// The tool did read the file: what is no key reaches the model.
	EXPECT_NE(Request.find("int32 After = 1;"), std::string::npos) << Request;
	EXPECT_NE(Request.find("[redacted]"), std::string::npos) << Request;
	EXPECT_EQ(ReadablePieces(Request, Spellings), std::vector<std::string>()) << Request;
	EXPECT_EQ(ReadablePieces(Run->body, Spellings), std::vector<std::string>()) << Run->body;
	EXPECT_EQ(FilesHoldingPieces(Folder, Spellings, File), std::vector<std::string>());
}

// The model splits the other key between parts no join of one text puts together: the end of a text
// block and a tool call's member name, that name and its value, and the end of one answer and the
// start of the next. No part of it long enough to read reaches the run's answer, a file the host
// writes or a request to the service.
TEST_P(HostAgentEndToEndTest, AKeySplitBetweenAnswersAndTheirPartsReachesNoSink)
{
	const FProvider& Provider = GetParam();
	ExtraEnvironment.push_back(OtherKeyVariable(Provider) + "=" + OtherKey);
	const std::string Input = "{\"" + OtherKey.substr(25, 20) + "\":\"" + OtherKey.substr(45, 10) + "\"}";
	StartServingHost();
	const std::string First = Provider.bResponses
		? R"({"kind":"openai_stream","chunk":5,"items":[{"type":"message","text":"Noting )" + OtherKey.substr(0, 25)
			+ R"("},{"type":"function_call","call_id":"call_1","name":"search_assets","arguments":)" + Input + "}]}"
		: R"({"kind":"anthropic_stream","chunk":5,"blocks":[{"type":"text","text":"Noting )" + OtherKey.substr(0, 25)
			+ R"("},{"type":"tool_use","id":"toolu_1","name":"search_assets","input":)" + Input + "}]}";
	ASSERT_TRUE(Mock.Script("[" + First + "," + ReplyJson(Provider, {"", "", OtherKey.substr(55) + " is the rest.", 0}, 2) + "]"));
	const httplib::Result Run = Post("/api/v1/agent/run", R"({"input":"Spell it out."})");
	ASSERT_TRUE(Run);
	EXPECT_NE(Run->body.find("\"status\":\"completed\""), std::string::npos) << Run->body;
	ASSERT_TRUE(WaitForModelRequests(2));
	const std::string Request = ToUtf8(JsonToText(LastModelRequest()));
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	EXPECT_TEXT_CONTAINS(JoinedEventTexts(Run->body, TEXT("text_delta")), FString(TEXT("[redacted] is the rest."))) << Run->body;
	EXPECT_EQ(ReadablePieces(Request, {OtherKey}), std::vector<std::string>()) << Request;
	EXPECT_EQ(ReadablePieces(Run->body, {OtherKey}), std::vector<std::string>()) << Run->body;
	EXPECT_EQ(FilesHoldingPieces(Folder, {OtherKey}, fs::path()), std::vector<std::string>());
}

// A service's 401 reply that echoes the run's key in spellings outside the listed ones (hard-wrapped,
// in spaced or listed hex, code-point or octal escapes, encoded twice): the failed run's answer and
// the files the host writes hold none of them.
TEST_P(HostAgentEndToEndTest, AKeyTheServiceEchoesBrokenUpReachesNoReplyOrFile)
{
	std::vector<std::string> Spellings;
	std::string Script = "[";
	for (const auto& [What, Spelling] : SorvanTestKeySpellings::BrokenUpSpellings(ProviderKey))
	{
		Spellings.push_back(Spelling);
		Script += std::string(Script.size() > 1 ? "," : "") + R"({"kind":"http_error","status":401,"message":"Incorrect API key provided: )" + JsonEscaped(Spelling) + "\"}";
	}
	StartServingHost();
	ASSERT_TRUE(Mock.Script(Script + "]"));
	std::string Bodies;
	for (size_t Index = 0; Index < Spellings.size(); ++Index)
	{
		const httplib::Result Run = Post("/api/v1/agent/run", R"({"input":"Hello"})");
		ASSERT_TRUE(Run);
		EXPECT_NE(Run->body.find("\"type\":\"error\""), std::string::npos) << Run->body;
		Bodies += Run->body;
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(ReadablePieces(Bodies, Spellings), std::vector<std::string>()) << Bodies;
	EXPECT_EQ(FilesHoldingPieces(Folder, Spellings, fs::path()), std::vector<std::string>());
}

namespace
{
	/** A raw reply of status 200 carrying Stream byte for byte. */
	std::string RawStream(const std::string& Stream)
	{
		std::string Escaped;
		for (const char Char : Stream)
		{
			Escaped += Char == '\n' ? std::string("\\n") : (Char == '"' || Char == '\\') ? std::string("\\") + Char : std::string(1, Char);
		}
		return R"({"kind":"raw","status":200,"headers":{"Content-Type":"text/event-stream"},"body":")" + Escaped + "\"}";
	}

	/** A tool turn and an answer whose closing events never came, in the provider's stream shape. */
	std::string RepliesWithoutEndEvents(const FProvider& Provider)
	{
		const std::string Read = std::string(R"({\"blueprint\":\")") + DemoActor + R"(\"})";
		if (Provider.bResponses)
		{
			// Data lines only, as the live service writes them; the first call arrives whole, the second is cut.
			const std::string Usage = R"("usage":{"input_tokens":10,"output_tokens":5,"input_tokens_details":{"cached_tokens":0}})";
			const std::string Tools = std::string("data: {\"type\":\"response.created\",\"response\":{\"id\":\"resp_1\",\"status\":\"in_progress\",\"output\":[]},\"sequence_number\":0}\n\n")
				+ R"(data: {"type":"response.output_item.added","output_index":0,"item":{"type":"function_call","id":"fc_1","call_id":"call_whole","name":"read_blueprint","arguments":"","status":"in_progress"}})" + "\n\n"
				+ R"(data: {"type":"response.function_call_arguments.delta","item_id":"fc_1","output_index":0,"delta":")" + Read + "\"}\n\n"
				+ R"(data: {"type":"response.output_item.added","output_index":1,"item":{"type":"function_call","id":"fc_2","call_id":"call_cut","name":"read_blueprint","arguments":"","status":"in_progress"}})" + "\n\n"
				+ R"(data: {"type":"response.function_call_arguments.delta","item_id":"fc_2","output_index":1,"delta":"{\"blueprint\":\"/Game/Blue"})" + "\n\n"
				+ R"(data: {"type":"response.completed","response":{"id":"resp_1","status":"completed",)" + Usage + "}}\n\n";
			// The official Node SDK's own test shape: text deltas, then the completed response at once.
			const std::string Answer = std::string(R"(data: {"type":"response.output_text.delta","item_id":"msg_1","output_index":0,"content_index":0,"delta":"Hello"})") + "\n\n"
				+ R"(data: {"type":"response.output_text.delta","item_id":"msg_1","output_index":0,"content_index":0,"delta":" world"})" + "\n\n"
				+ R"(data: {"type":"response.completed","response":{"id":"resp_2","status":"completed","output":[{"type":"message","id":"msg_1","status":"completed","role":"assistant","content":[{"type":"output_text","text":"Hello world","annotations":[]}]}],)"
				+ Usage + "}}\n\n";
			return "[" + RawStream(Tools) + "," + RawStream(Answer) + "]";
		}
		const std::string Start = "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\",\"usage\":{\"input_tokens\":10}}}\n\n";
		const std::string Stop = "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
		const std::string Tools = Start
			+ "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
			+ "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Reading.\"}}\n\n"
			+ "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"tool_use\",\"id\":\"toolu_whole\",\"name\":\"read_blueprint\",\"input\":{}}}\n\n"
			+ R"(event: content_block_delta)" + "\n" + R"(data: {"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":")" + Read + "\"}}\n\n"
			+ "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"tool_use\"},\"usage\":{\"output_tokens\":5}}\n\n" + Stop;
		const std::string Answer = Start
			+ "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
			+ "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Hello world\"}}\n\n"
			+ "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_tokens\":5}}\n\n" + Stop;
		return "[" + RawStream(Tools) + "," + RawStream(Answer) + "]";
	}
}

// What the user read is kept though a block's or item's end event never came: the whole call runs, a
// cut one is answered as cut, and after a restart the answer is in the conversation the model is sent.
TEST_P(HostAgentEndToEndTest, RepliesWithoutTheirEndEventsAreKeptAcrossARestart)
{
	const FProvider& Provider = GetParam();
	StartServingHost();
	ASSERT_TRUE(Mock.Script(RepliesWithoutEndEvents(Provider)));
	const httplib::Result Run = Post("/api/v1/agent/run", R"({"input":"Read the demo actor and say hello."})");
	ASSERT_TRUE(Run);
	EXPECT_EQ(Run->status, 200);
	EXPECT_NE(Run->body.find("\"status\":\"completed\""), std::string::npos) << Run->body;
	EXPECT_NE(Run->body.find("\"tool\":\"read_blueprint\""), std::string::npos) << Run->body;
	EXPECT_EQ(Run->body.find("the reply ended before this call's arguments were complete") != std::string::npos, Provider.bResponses) << Run->body;
	const std::string SessionId = ToUtf8(ParseObject(DataOfRecord(Run->body, "\"type\":\"session_start\""))->GetStringField(TEXT("session_id")));
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartServingHost();
	ASSERT_TRUE(Mock.Script(ScriptOf(Provider, {{"", "", "Again.", 0}}, 9)));
	const httplib::Result Resumed = Post("/api/v1/agent/run", R"({"input":"And again?","session_id":")" + SessionId + "\"}");
	ASSERT_TRUE(Resumed);
	EXPECT_NE(Resumed->body.find("\"status\":\"completed\""), std::string::npos) << Resumed->body;
	const TSharedPtr<FJsonObject> Request = LastModelRequest();
	ASSERT_TRUE(Request.IsValid());
	const TArray<TSharedPtr<FJsonValue>>& Messages = Request->GetArrayField(Provider.bResponses ? TEXT("input") : TEXT("messages"));
	ASSERT_GE(Messages.Num(), 3);
	const std::string Answer = ToUtf8(JsonToText(Messages[Messages.Num() - 2]->AsObject()));
	EXPECT_NE(WithoutBlanks(Answer).find("\"role\":\"assistant\""), std::string::npos) << Answer;
	EXPECT_NE(Answer.find("Hello world"), std::string::npos) << Answer;
	EXPECT_NE(ToUtf8(JsonToText(Messages.Last()->AsObject())).find("And again?"), std::string::npos);
	for (const auto& [Id, bAnswered] : ToolCallPairing(Request, Provider.bResponses))
	{
		EXPECT_TRUE(bAnswered) << ToUtf8(Id);
	}
	EXPECT_EQ(ToolCallPairing(Request, Provider.bResponses).size(), Provider.bResponses ? 2u : 1u);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A project whose conversation folder takes no writes (a link, read-only, full): each run says once which
// file could not be written and why, the next message of the conversation still carries it, and once the
// folder takes writes again the whole conversation is written, in order. With the whole Saved folder
// unwritable the model request itself cannot be written: the run fails with that cause and nothing is sent.
TEST_P(HostAgentEndToEndTest, ARunThatCannotWriteItsConversationSaysSoOnceAndTheConversationGoesOn)
{
	const FProvider& Provider = GetParam();
	StartServingHost();
	const fs::path Sessions = Project / "Saved" / "Sorvanix" / "sessions";
	fs::create_directories(Sessions);
	int Index = 1;
	for (const ESorvanWriteFault Fault : {ESorvanWriteFault::Link, ESorvanWriteFault::ReadOnly, ESorvanWriteFault::Full})
	{
		SCOPED_TRACE(SorvanWriteFaultName(Fault));
		const std::string Word = std::string("PLUM-") + SorvanWriteFaultName(Fault);
		std::string SessionId;
		{
			FSorvanFaultyFolder Folder(Sessions.string(), Fault);
			if (!Folder.Problem().empty())
			{
				std::cout << "[ SKIPPED  ] " << SorvanWriteFaultName(Fault) << ": " << Folder.Problem() << std::endl;
				continue;
			}
			ASSERT_TRUE(Mock.Script(ScriptOf(Provider, {{"", "", "Noted " + Word + ".", 0}, {"", "", "The word was " + Word + ".", 0}}, Index)));
			Index += 2;
			const httplib::Result First = Post("/api/v1/agent/run", R"({"input":"Remember the word )" + Word + R"(."})");
			ASSERT_TRUE(First);
			EXPECT_EQ(First->status, 200);
			EXPECT_NE(First->body.find("\"status\":\"completed\""), std::string::npos) << First->body;
			EXPECT_EQ(SorvanTestLog::CountOccurrences(First->body, "\"conversation_not_saved\""), 1u) << "one card a run\n" << First->body;
			const TSharedPtr<FJsonObject> Card = ParseObject(DataOfRecord(First->body, "\"conversation_not_saved\""));
			ASSERT_TRUE(Card.IsValid()) << First->body;
			EXPECT_TEXT_CONTAINS(Card->GetStringField(TEXT("message")), TEXT("/Saved/Sorvanix/sessions/"));
			EXPECT_TEXT_CONTAINS(Card->GetStringField(TEXT("message")), FromUtf8(Folder.Reason()));
			SessionId = ToUtf8(ParseObject(DataOfRecord(First->body, "\"type\":\"session_start\""))->GetStringField(TEXT("session_id")));

			// The conversation is there while the editor runs: its stored entries and the next message's history.
			httplib::Client Reader("127.0.0.1", Port);
			const httplib::Result Stored = Reader.Get("/api/v1/agent/session?id=" + SessionId, {{"X-Sorvan-Token", Token}});
			ASSERT_TRUE(Stored);
			EXPECT_EQ(Stored->status, 200);
			EXPECT_NE(Stored->body.find("Noted " + Word), std::string::npos) << Stored->body;
			const httplib::Result Second = Post("/api/v1/agent/run", R"({"input":"Which word was it?","session_id":")" + SessionId + "\"}");
			ASSERT_TRUE(Second);
			EXPECT_NE(Second->body.find("\"status\":\"completed\""), std::string::npos) << Second->body;
			EXPECT_EQ(SorvanTestLog::CountOccurrences(Second->body, "\"conversation_not_saved\""), 1u) << Second->body;
			const std::string Sent = ToUtf8(JsonToText(LastModelRequest()));
			EXPECT_NE(Sent.find("Remember the word " + Word), std::string::npos) << Sent;
			EXPECT_NE(Sent.find("Noted " + Word), std::string::npos) << Sent;
			EXPECT_GT(Sent.rfind("Which word was it?"), Sent.rfind("Noted " + Word));
		}

		// Writable again: the next entry brings everything that waited, in order.
		ASSERT_TRUE(Mock.Script(ScriptOf(Provider, {{"", "", "You are welcome.", 0}}, Index++)));
		const httplib::Result Third = Post("/api/v1/agent/run", R"({"input":"Thanks.","session_id":")" + SessionId + "\"}");
		ASSERT_TRUE(Third);
		EXPECT_EQ(Third->body.find("conversation_not_saved"), std::string::npos) << Third->body;
		const std::string File = ReadAll(Sessions / (SessionId + ".jsonl"));
		const size_t Remember = File.find("Remember the word " + Word);
		const size_t Which = File.find("Which word was it?");
		const size_t Thanks = File.find("Thanks.");
		ASSERT_NE(Remember, std::string::npos) << File;
		EXPECT_LT(Remember, Which);
		EXPECT_LT(Which, Thanks);
		EXPECT_NE(Thanks, std::string::npos);
		EXPECT_EQ(SorvanTestLog::CountOccurrences(File, "\"type\":\"session_meta\""), 3u) << File;

		// No request leaves without its body.
		FSorvanFaultyFolder Saved((Project / "Saved").string(), Fault);
		ASSERT_TRUE(Saved.Problem().empty()) << Saved.Problem();
		const size_t RequestsBefore = SorvanTestLog::CountOccurrences(Mock.RequestLog(), "\"index\":");
		const httplib::Result Unsent = Post("/api/v1/agent/run", R"({"input":"Anything."})");
		ASSERT_TRUE(Unsent);
		const TSharedPtr<FJsonObject> Failure = ParseObject(DataOfRecord(Unsent->body, "\"request_file_unwritable\""));
		ASSERT_TRUE(Failure.IsValid()) << Unsent->body;
		EXPECT_TEXT_CONTAINS(Failure->GetStringField(TEXT("message")), TEXT("Could not write the model request to "));
		EXPECT_TEXT_CONTAINS(Failure->GetStringField(TEXT("message")), FromUtf8(Saved.Reason()));
		EXPECT_EQ(Unsent->body.find("\"status\":\"completed\""), std::string::npos) << Unsent->body;
		EXPECT_EQ(SorvanTestLog::CountOccurrences(Mock.RequestLog(), "\"index\":"), RequestsBefore);
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

INSTANTIATE_TEST_SUITE_P(Providers, HostAgentEndToEndTest, ::testing::ValuesIn(Providers),
	[](const ::testing::TestParamInfo<FProvider>& Info) { return std::string(Info.param.Name); });

// The services' published stream shapes through the host: what each reply showed is in the
// conversation file, marked for what it was, and in the model request of the conversation's next
// run after a restart; failures are said for what they are.
namespace
{
	class HostReplyRecordTest : public HostAgentEndToEndTest
	{
	protected:
		/** Runs Input in the conversation (a new one while SessionId is empty) and answers the route's event stream. */
		std::string RunIn(std::string& SessionId, const std::string& Input)
		{
			const std::string Session = SessionId.empty() ? std::string() : R"(,"session_id":")" + SessionId + "\"";
			const httplib::Result Run = Post("/api/v1/agent/run", R"({"input":")" + Input + "\"" + Session + "}");
			EXPECT_TRUE(Run && Run->status == 200);
			const std::string Events = Run ? Run->body : std::string();
			const TSharedPtr<FJsonObject> Started = ParseObject(DataOfRecord(Events, "\"type\":\"session_start\""));
			if (Started.IsValid())
			{
				SessionId = ToUtf8(Started->GetStringField(TEXT("session_id")));
			}
			return Events;
		}

		/** The conversation file's entries. */
		std::vector<TSharedPtr<FJsonObject>> Entries(const std::string& SessionId)
		{
			std::vector<TSharedPtr<FJsonObject>> Found;
			std::istringstream Lines(ReadAll(Project / "Saved" / "Sorvanix" / "sessions" / (SessionId + ".jsonl")));
			for (std::string Line; std::getline(Lines, Line);)
			{
				if (const TSharedPtr<FJsonObject> Entry = ParseObject(Line))
				{
					Found.push_back(Entry);
				}
			}
			return Found;
		}
	};

	/** The texts the page was sent as answer pieces, in order. */
	std::string StreamedText(const std::string& Events)
	{
		std::string Text;
		for (size_t At = Events.find("event: text_delta\ndata: "); At != std::string::npos; At = Events.find("event: text_delta\ndata: ", At + 1))
		{
			const size_t Start = At + std::strlen("event: text_delta\ndata: ");
			Text += ToUtf8(ParseObject(Events.substr(Start, Events.find('\n', Start) - Start))->GetStringField(TEXT("text")));
		}
		return Text;
	}

	std::string TextReply(const char* Text)
	{
		return std::string(R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":")") + Text + "\"}]}";
	}
}

TEST_P(HostReplyRecordTest, WhatEachReplyShowedIsKeptAndSentAgainAfterARestart)
{
	StartServingHost();
	std::string SessionId;
	// The service's own web search, its answer closing with "Let me know ...": nudged, and kept.
	ASSERT_TRUE(Mock.Script("[" + FSorvanMockModels::RecordedStreamReply("anthropic_web_search.sse") + "," + TextReply("Nothing more to add.") + "]"));
	const std::string Searched = StreamedText(RunIn(SessionId, "What is the weather in Paris?"));
	EXPECT_NE(Searched.find("I'll search for the current weather in Paris."), std::string::npos) << Searched;
	EXPECT_NE(Searched.find(". Let me know if you want the week's forecast."), std::string::npos) << Searched;
	ASSERT_FALSE(SessionId.empty());

	// A tool's whole input given in its block's start runs with that input.
	ASSERT_TRUE(Mock.Script("[" + FSorvanMockModels::RecordedStreamReply("anthropic_tool_input_at_start.sse") + "," + TextReply("Read it.") + "]"));
	const std::string Read = RunIn(SessionId, "Read the demo actor.");
	const TSharedPtr<FJsonObject> Call = ParseObject(DataOfRecord(Read, "\"tool\":\"read_blueprint\""));
	ASSERT_TRUE(Call.IsValid()) << Read;
	EXPECT_TEXT_EQ(Call->GetObjectField(TEXT("args"))->GetStringField(TEXT("blueprint")), TEXT("/Game/Blueprints/BP_DemoActor"));
	const char* const StartInput = R"("input":{"blueprint":"/Game/Blueprints/BP_DemoActor","mode":"overview"})";
	const std::string ReadRequest = WithoutBlanks(ToUtf8(JsonToText(LastModelRequest())));
	EXPECT_NE(ReadRequest.find(StartInput), std::string::npos) << ReadRequest;

	// The context window stops an answer: marked like a token-limit stop, and said.
	ASSERT_TRUE(Mock.Script("[" + FSorvanMockModels::RecordedStreamReply("anthropic_context_window.sse") + "]"));
	const std::string Stopped = RunIn(SessionId, "Describe the graph.");
	EXPECT_NE(Stopped.find("the conversation fills its context window"), std::string::npos) << Stopped;

	// Every attempt answered 200 and was cut: the last one's text stays, and the service is said to have cut it.
	const std::string Cut = R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"PARTIAL-ANSWER"}],"chunk":14,"pings":false,"cut_after_events":3})";
	ASSERT_TRUE(Mock.Script("[" + Cut + "," + Cut + "," + Cut + "," + Cut + "," + Cut + "," + Cut + "]"));
	const std::string Failed = RunIn(SessionId, "Try once more.");
	EXPECT_NE(Failed.find("The Anthropic API answered, but cut its reply off before it was complete"), std::string::npos) << Failed;
	EXPECT_EQ(Failed.find("internet connection"), std::string::npos) << Failed;
	EXPECT_EQ(StreamedText(Failed.substr(Failed.rfind("event: text_discard"))), "PARTIAL-ANSWER");

	std::map<std::string, std::string> Marked;
	for (const TSharedPtr<FJsonObject>& Entry : Entries(SessionId))
	{
		for (const char* Mark : { "nudged", "truncated", "cut" })
		{
			bool bMarked = false;
			if (Entry->TryGetBoolField(FromUtf8(Mark), bMarked) && bMarked)
			{
				Marked[Mark] += ToUtf8(JsonToText(Entry));
			}
		}
	}
	EXPECT_NE(Marked["nudged"].find("Let me know if you want the week's forecast."), std::string::npos) << Marked["nudged"];
	EXPECT_NE(Marked["truncated"].find("The graph has three branches"), std::string::npos) << Marked["truncated"];
	EXPECT_NE(Marked["cut"].find("PARTIAL-ANSWER"), std::string::npos) << Marked["cut"];
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	// After a restart the conversation goes on from everything the page showed.
	StartServingHost();
	ASSERT_TRUE(Mock.Script("[" + TextReply("Done.") + "]"));
	RunIn(SessionId, "Sum it up.");
	const std::string Request = ToUtf8(JsonToText(LastModelRequest()));
	for (const char* Shown : { "I'll search for the current weather in Paris.", "Paris is sunny today", ". Let me know if you want the week's forecast.",
			 "Nothing more to add.", "The graph has three branches: the first reads the input, the second", "PARTIAL-ANSWER" })
	{
		EXPECT_NE(Request.find(Shown), std::string::npos) << Shown << "\n" << Request;
	}
	EXPECT_NE(WithoutBlanks(Request).find(StartInput), std::string::npos) << Request;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

TEST_P(HostReplyRecordTest, RetryWaitsInEveryFormAndAPageIsNoStream)
{
	StartServingHost();
	std::string SessionId;
	// A wait in milliseconds, then one as an HTTP date four seconds after the reply's own date.
	ASSERT_TRUE(Mock.Script(R"([{"kind":"http_error","status":429,"retry_after":null,"headers":{"retry-after-ms":"2500"}},)"
		R"({"kind":"http_error","status":503,"retry_after":"Tue, 01 Apr 2025 10:00:04 GMT","headers":{"Date":"Tue, 01 Apr 2025 10:00:00 GMT"}},)"
		+ TextReply("After the waits.") + "]"));
	const std::string Waited = RunIn(SessionId, "Hello.");
	EXPECT_NE(Waited.find("\"status\":\"completed\""), std::string::npos) << Waited;
	const TSharedPtr<FJsonObject> First = ParseObject(DataOfRecord(Waited, "\"attempt\":1,"));
	const TSharedPtr<FJsonObject> Second = ParseObject(DataOfRecord(Waited, "\"attempt\":2,"));
	ASSERT_TRUE(First.IsValid() && Second.IsValid()) << Waited;
	EXPECT_EQ(First->GetIntegerField(TEXT("delay_ms")), 2500);
	EXPECT_EQ(Second->GetIntegerField(TEXT("delay_ms")), 4000);

	// A network's sign-in page in the service's place: read once, and said for what it is.
	const size_t Before = SorvanTestLog::CountOccurrences(Mock.RequestLog(), "\"index\":");
	ASSERT_TRUE(Mock.Script(R"([{"kind":"raw","status":200,"headers":{"Content-Type":"text/html"},"body":"<html><body>Sign in to the guest network</body></html>"},)"
		+ TextReply("Never asked for.") + "]"));
	const std::string Page = RunIn(SessionId, "Hello again.");
	EXPECT_NE(Page.find("the service answered with an HTML page, not an event stream"), std::string::npos) << Page;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Mock.RequestLog(), "\"index\":"), Before + 1);
	EXPECT_EQ(Page.find("event: step\ndata: {\"type\":\"retry\""), std::string::npos) << Page;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

INSTANTIATE_TEST_SUITE_P(Anthropic, HostReplyRecordTest, ::testing::Values(Providers[0]),
	[](const ::testing::TestParamInfo<FProvider>& Info) { return std::string(Info.param.Name); });

TEST_F(HostEndToEndTest, ChatMessageSentDuringASlowRunWaitsInTheQueueAndRunsInTheSameSession)
{
	FSorvanMockModels Mock;
	ASSERT_TRUE(Mock.Start());
	ASSERT_TRUE(Mock.Script(R"([{"kind":"anthropic_stream","blocks":[{"type":"text","text":"First answer."}],"delay_ms":2000},)"
		R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":"Second answer."}]}])"));
	const fs::path Messages = Folder / "messages.txt";
	std::ofstream(Messages) << "First message\nSecond message\n";
	ExtraEnvironment = {
		"SORVAN_HOST_ANTHROPIC_BASE_URL=" + ToUtf8(Mock.BaseUrl()),
		"ANTHROPIC_API_KEY=sk-e2e-chat",
		"SORVANIX_EVAL_MODEL=sonnet",
		"SORVAN_HOST_CHAT_MESSAGES=" + Messages.string(),
	};
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");

	// Both runs end: the second answer is in the conversation file.
	const fs::path Sessions = Project / "Saved" / "Sorvanix" / "sessions";
	std::string Conversation;
	std::vector<fs::path> Files;
	const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (std::chrono::steady_clock::now() < Limit)
	{
		Files.clear();
		std::error_code Error;
		for (const fs::directory_entry& Entry : fs::directory_iterator(Sessions, Error))
		{
			Files.push_back(Entry.path());
		}
		Conversation = Files.size() == 1 ? ReadAll(Files[0]) : std::string();
		if (SorvanTestLog::CountOccurrences(Conversation, "session_meta") >= 2)
		{
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	ASSERT_EQ(Files.size(), 1u) << "one conversation for both messages";
	ASSERT_EQ(SorvanTestLog::CountOccurrences(Conversation, "session_meta"), 2u) << Conversation;
	EXPECT_LT(Conversation.find("First message"), Conversation.find("First answer.")) << Conversation;
	EXPECT_LT(Conversation.find("First answer."), Conversation.find("Second message")) << Conversation;
	EXPECT_LT(Conversation.find("Second message"), Conversation.find("Second answer.")) << Conversation;
	// The second request carries the first exchange: the same session.
	const std::string Log = Mock.RequestLog();
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Log, "\"index\":"), 2u);
	EXPECT_NE(Log.rfind("First answer."), std::string::npos) << Log;

	EXPECT_EQ(StopHost(), 0);
	const std::string Output = ReadAll(Folder / "output.txt");
	const size_t Queued = Output.find("Chat panel script: window.onQueueState && window.onQueueState([{\"id\":\"");
	const size_t FirstEnd = Output.find("Chat panel script: window.onSessionIdAssigned");
	const size_t SecondStart = Output.find("Chat panel script: window.onUserMessageBroadcast && window.onUserMessageBroadcast('Second message', '");
	ASSERT_NE(Queued, std::string::npos) << Output;
	EXPECT_NE(Output.find("\"text\":\"Second message\"}])", Queued), std::string::npos) << Output;
	EXPECT_LT(Queued, FirstEnd) << Output;
	EXPECT_LT(FirstEnd, SecondStart) << Output;
	EXPECT_NE(SecondStart, std::string::npos) << Output;
}

// The editor is killed (kill -9) while a chat run's tool phase waits on its second call, after the
// first, an edit, was applied and saved. The next start removes the request file such a kill leaves,
// and the resumed conversation tells the model the edit ran and the other call is not known to have
// run, so the edit is not made twice.
TEST_F(HostEndToEndTest, KilledDuringAToolPhaseTheResumedRunKnowsWhatRan)
{
	FSorvanMockModels Mock;
	ASSERT_TRUE(Mock.Start());
	ASSERT_TRUE(Mock.Reset(true));
	const std::string Insert = std::string(R"({"blueprint":")") + DemoActor + R"(","node":"Print String","connect_from":{"node":"K2Node_CallFunction_10","pin":"then"}})";
	ASSERT_TRUE(Mock.Script(R"([{"kind":"anthropic_stream","blocks":[{"type":"tool_use","id":"toolu_edit","name":"insert_node","input":)" + Insert
		+ R"(},{"type":"tool_use","id":"toolu_ask","name":"ask_user","input":{"questions":[{"question":"Which one?","options":["A","B"]}]}}]}])"));
	const fs::path Asset = Project / "Content" / "Blueprints" / "BP_DemoActor.uasset";
	const size_t PrintsBefore = SorvanTestLog::CountOccurrences(ReadAll(Asset), "MemberName=\"PrintString\"");
	const fs::path Messages = Folder / "messages.txt";
	std::ofstream(Messages) << "Add a Print String after the last one.\n";
	const std::vector<std::string> Service = {
		"SORVAN_HOST_ANTHROPIC_BASE_URL=" + ToUtf8(Mock.BaseUrl()),
		"ANTHROPIC_API_KEY=sk-e2e-killed",
		"SORVANIX_EVAL_MODEL=sonnet",
	};
	ExtraEnvironment = Service;
	ExtraEnvironment.push_back("SORVAN_HOST_CHAT_MESSAGES=" + Messages.string());
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");

	// The edit's result is on record while the question waits for an answer that never comes.
	const fs::path Sessions = Project / "Saved" / "Sorvanix" / "sessions";
	fs::path SessionFile;
	const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
	while (SessionFile.empty() && std::chrono::steady_clock::now() < Limit)
	{
		std::error_code Error;
		for (const fs::directory_entry& Entry : fs::directory_iterator(Sessions, Error))
		{
			const std::string Text = ReadAll(Entry.path());
			if (Text.find("\"tool_result_message\"") != std::string::npos && Text.find("toolu_edit") != std::string::npos)
			{
				SessionFile = Entry.path();
			}
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	ASSERT_FALSE(SessionFile.empty()) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(ReadAll(SessionFile).find("toolu_ask\",\"content\""), std::string::npos) << "the question has no answer yet";
	const pid_t Killed = Pid;
	::kill(Pid, SIGKILL);
	::waitpid(Pid, nullptr, 0);
	Pid = -1;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(ReadAll(Asset), "MemberName=\"PrintString\""), PrintsBefore + 1) << "the edit was saved";

	// What a kill during a model call leaves: its request file, holding the whole conversation.
	const fs::path Orphan = Project / "Saved" / "Sorvanix" / ("request_body_" + std::to_string(Killed) + "_1234_1.json");
	std::ofstream(Orphan) << R"({"messages":[]})";
	ExtraEnvironment = Service;
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	EXPECT_FALSE(fs::exists(Orphan));

	const std::string SessionId = SessionFile.stem().string();
	ASSERT_TRUE(Mock.Script(R"([{"kind":"anthropic_stream","blocks":[{"type":"text","text":"The Print String is there."}]}])"));
	httplib::Client Client("127.0.0.1", Port);
	Client.set_read_timeout(120, 0);
	const httplib::Result Resumed = Client.Post("/api/v1/agent/run", {{"X-Sorvan-Token", ReadAll(Home / ".sorvan" / "server_token")}},
		R"({"input":"Is it done?","session_id":")" + SessionId + "\"}", "application/json");
	ASSERT_TRUE(Resumed);
	EXPECT_EQ(Resumed->status, 200);
	EXPECT_NE(Resumed->body.find("\"status\":\"completed\""), std::string::npos) << Resumed->body;
	const TSharedPtr<FJsonObject> Log = ParseObject(Mock.RequestLog());
	const TArray<TSharedPtr<FJsonValue>>& Requests = Log->GetArrayField(TEXT("requests"));
	ASSERT_EQ(Requests.Num(), 2);
	const TArray<TSharedPtr<FJsonValue>>& Sent = Requests[1]->AsObject()->GetObjectField(TEXT("json"))->GetArrayField(TEXT("messages"));
	ASSERT_GE(Sent.Num(), 3);
	const TArray<TSharedPtr<FJsonValue>>& Answers = Sent[2]->AsObject()->GetArrayField(TEXT("content"));
	std::map<std::string, std::string> ResultOf;
	for (const TSharedPtr<FJsonValue>& Answer : Answers)
	{
		const TSharedPtr<FJsonObject> Block = Answer->AsObject();
		if (Block->GetStringField(TEXT("type")).Equals(TEXT("tool_result")))
		{
			ResultOf[ToUtf8(Block->GetStringField(TEXT("tool_use_id")))] = ToUtf8(JsonToText(Block));
		}
	}
	ASSERT_EQ(ResultOf.size(), 2u);
	EXPECT_EQ(ResultOf["toolu_edit"].find("is_error"), std::string::npos) << ResultOf["toolu_edit"];
	EXPECT_NE(ResultOf["toolu_ask"].find("Not known to have run"), std::string::npos) << ResultOf["toolu_ask"];
	EXPECT_EQ(SorvanTestLog::CountOccurrences(ReadAll(Asset), "MemberName=\"PrintString\""), PrintsBefore + 1);
	EXPECT_EQ(StopHost(), 0);
	std::error_code Error;
	for (const fs::directory_entry& Entry : fs::directory_iterator(Project / "Saved" / "Sorvanix", Error))
	{
		EXPECT_NE(Entry.path().filename().string().rfind("request_body_", 0), 0u) << Entry.path();
	}
}

// The animation routes on a copy of the sample character: a state added to the sample machine gets
// a sequence player and a transition whose rule is built by address, the machine compiles clean,
// a notify and a blend-space sample are added, and a fresh host reads the same machine from disk.
TEST_F(HostEndToEndTest, BuildsAStateMachineAndEditsAnimationAssetsThatSurviveARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	auto Expect = [](const std::pair<int, std::string>& Reply, std::initializer_list<const char*> Parts)
	{
		EXPECT_EQ(Reply.first, 200) << Reply.second;
		for (const char* Part : Parts)
		{
			EXPECT_NE(Reply.second.find(Part), std::string::npos) << Part << "\n" << Reply.second;
		}
		EXPECT_EQ(Reply.second.find("\"saved\":false"), std::string::npos) << Reply.second;
	};
	auto ValueAfter = [](const std::string& Text, const std::string& Key)
	{
		const size_t At = Text.find(Key);
		return At == std::string::npos ? std::string() : Text.substr(At + Key.size(), Text.find_first_of("\"\\:", At + Key.size()) - At - Key.size());
	};

	Expect(Post("/api/v1/manage_state_machine", R"({"blueprint":"/Game/Characters/ABP_Character","state_machine":"Locomotion","operations":[
		{"action":"add_state","name":"Crouch"},{"action":"add_transition","from":"Idle","to":"Crouch","crossfade_duration":0.25}]})"),
		{"\"operations_succeeded\":2", "\"graph_address\":\"AnimGraph/Locomotion/Crouch\"", "\"rule_graph_address\":\"AnimGraph/Locomotion/Idle->Crouch\""});
	Expect(Post("/api/v1/insert_node", R"({"blueprint":"ABP_Character","graph":"AnimGraph/Locomotion/Crouch","node":"Sequence Player"})"),
		{"\"pose\":true"});
	const auto NotNode = Post("/api/v1/insert_node", R"({"blueprint":"ABP_Character","graph":"AnimGraph/Locomotion/Idle->Crouch","node":"NOT Boolean"})");
	Expect(NotNode, {"\"node_name\""});
	const auto Rule = Post("/api/v1/describe_graph", R"({"blueprint":"ABP_Character","graph":"AnimGraph/Locomotion/Idle->Crouch"})");
	const std::string ResultNode = "AnimGraphNode_TransitionResult_" + ValueAfter(Rule.second, "AnimGraphNode_TransitionResult_");
	ASSERT_NE(ResultNode.size(), std::string("AnimGraphNode_TransitionResult_").size()) << Rule.second;
	Expect(Post("/api/v1/edit_graph", R"({"blueprint":"ABP_Character","graph":"AnimGraph/Locomotion/Idle->Crouch","operations":[
		{"action":"connect","source_node":")" + ValueAfter(NotNode.second, "\"node_name\":\"") + R"(","source_pin":"ReturnValue","target_node":")" + ResultNode
			+ R"(","target_pin":"bCanEnterTransition"}]})"), {"\"operations_succeeded\":1"});
	Expect(Post("/api/v1/compile", R"({"blueprint":"ABP_Character"})"), {"\"errors\":0"});
	const std::string DescribeMachine = R"({"blueprint":"ABP_Character","graph":"AnimGraph/Locomotion"})";
	const auto Machine = Post("/api/v1/describe_graph", DescribeMachine);
	Expect(Machine, {"Crouch", "Idle->Crouch", "crossfade=0.25s"});

	Expect(Post("/api/v1/manage_animation", R"({"asset":"/Game/Characters/AS_Walk.AS_Walk","operations":[{"action":"add_notify","name":"Footstep","time":0.5},
		{"action":"add_notify","notify_class":"AnimNotifyState_Trail","time":0.25,"duration":0.375,"track":1}]})"),
		{"\"operations_succeeded\":2", "\"duration\":0.375"});
	// A duration on a notify that has no length is refused, not dropped.
	Expect(Post("/api/v1/manage_animation", R"({"asset":"/Game/Characters/AS_Walk.AS_Walk","operations":[{"action":"add_notify","name":"Step","time":0.5,"duration":0.5}]})"),
		{"\"operations_failed\":1", "NOTIFY_CLASS_MISMATCH"});
	Expect(Post("/api/v1/manage_animation", R"({"asset":"/Game/Characters/BS_WalkRun.BS_WalkRun","operations":[{"action":"add_sample","animation":"/Game/Characters/AS_Jump.AS_Jump","x":400}]})"),
		{"\"index\":3"});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_NE(ReadAll(Project / "Content" / "Characters" / "ABP_Character.uasset").find("Name=\"Crouch\""), std::string::npos);
	EXPECT_NE(ReadAll(Project / "Content" / "Characters" / "AS_Walk.uasset").find("Footstep"), std::string::npos);
	EXPECT_NE(ReadAll(Project / "Content" / "Characters" / "BS_WalkRun.uasset").find("AS_Jump"), std::string::npos);

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(Post("/api/v1/describe_graph", DescribeMachine), Machine);
	Expect(Post("/api/v1/manage_animation", R"({"asset":"/Game/Characters/BS_WalkRun.BS_WalkRun","operations":[{"action":"get"}]})"),
		{"\"x\":400", "AS_Jump"});
	Expect(Post("/api/v1/manage_animation", R"({"asset":"/Game/Characters/AS_Walk.AS_Walk","operations":[{"action":"get"}]})"),
		{"\"time\":0.25,\"duration\":0.375,\"track\":1,\"notify_state_class\":\"AnimNotifyState_Trail\"", "Footstep"});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// The sample's locomotion state machine laid out over HTTP: its loop runs back on one transition
// only (each other transition stands between its two states, left to right), also as a
// restarted host reads the saved machine back.
TEST_F(HostEndToEndTest, LaysOutTheSampleStateMachineWithOneTransitionRunningBack)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const auto LaidOut = PostJson("/api/v1/layout_graph", R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph/Locomotion"})");
	ASSERT_EQ(LaidOut.first, 200) << LaidOut.second;
	EXPECT_NE(LaidOut.second.find("\"nodes_total\":12"), std::string::npos) << LaidOut.second;
	EXPECT_EQ(LaidOut.second.find("\"saved\":false"), std::string::npos) << LaidOut.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto DataOf = [](const std::pair<int, std::string>& Reply)
	{
		EXPECT_EQ(Reply.first, 200) << Reply.second;
		TSharedPtr<FJsonObject> Root;
		const TSharedPtr<FJsonObject>* Data = nullptr;
		const bool bParsed = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Reply.second.c_str()))), Root) && Root.IsValid()
			&& Root->TryGetObjectField(TEXT("data"), Data);
		EXPECT_TRUE(bParsed) << Reply.second;
		return bParsed ? *Data : MakeShared<FJsonObject>();
	};
	const TSharedPtr<FJsonObject> Exported = DataOf(PostJson("/api/v1/export_t3d", R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph/Locomotion"})"));
	const TSharedPtr<FJsonObject> Machine = DataOf(PostJson("/api/v1/manage_state_machine",
		R"({"blueprint":"/Game/Characters/ABP_Character","state_machine":"Locomotion","operations":[{"action":"get"}]})"));
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	// X by node name, and by title (a state's title is its name).
	TMap<FString, double> XOf;
	for (const TSharedPtr<FJsonValue>& Node : Exported->GetArrayField(TEXT("nodes")))
	{
		XOf.Add(Node->AsObject()->GetStringField(TEXT("name")), Node->AsObject()->GetNumberField(TEXT("x")));
		XOf.Add(Node->AsObject()->GetStringField(TEXT("title")), Node->AsObject()->GetNumberField(TEXT("x")));
	}
	const TArray<TSharedPtr<FJsonValue>>* Results = nullptr;
	ASSERT_TRUE(Machine->TryGetArrayField(TEXT("results"), Results) && Results->Num() == 1);
	const TArray<TSharedPtr<FJsonValue>>& Transitions = (*Results)[0]->AsObject()->GetArrayField(TEXT("transitions"));
	ASSERT_EQ(Transitions.Num(), 6);
	int32 RunningBack = 0;
	for (const TSharedPtr<FJsonValue>& Value : Transitions)
	{
		const TSharedPtr<FJsonObject> Transition = Value->AsObject();
		const double* From = XOf.Find(Transition->GetStringField(TEXT("from")));
		const double* Node = XOf.Find(Transition->GetStringField(TEXT("node")));
		const double* To = XOf.Find(Transition->GetStringField(TEXT("to")));
		ASSERT_TRUE(From && Node && To) << TCHAR_TO_UTF8(*Transition->GetStringField(TEXT("node")));
		EXPECT_LT(*From, *Node) << TCHAR_TO_UTF8(*Transition->GetStringField(TEXT("node")));
		RunningBack += *To <= *Node ? 1 : 0;
	}
	EXPECT_EQ(RunningBack, 1);
}

// A Widget Blueprint made and built over HTTP: a small menu whose button's click prints a string;
// it compiles clean, and a restarted host loads the same tree and compiles it clean again.
TEST_F(HostEndToEndTest, BuildsAWidgetMenuThatSurvivesARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	auto NodeNameOf = [](const std::string& Body)
	{
		const std::string Key = "\"node_name\":\"";
		const size_t At = Body.find(Key);
		return At == std::string::npos ? std::string() : Body.substr(At + Key.size(), Body.find('"', At + Key.size()) - At - Key.size());
	};

	const auto Created = Post("/api/v1/create_asset", R"({"asset_type":"WidgetBlueprint","name":"WBP_Menu","path":"/Game/UI"})");
	ASSERT_EQ(Created.first, 200) << Created.second;
	EXPECT_NE(Created.second.find("\"root_widget\":\"CanvasPanel\""), std::string::npos) << Created.second;

	const auto Fresh = Post("/api/v1/describe_widget", R"({"widget":"/Game/UI/WBP_Menu"})");
	const size_t RootAt = Fresh.second.find("\"root\":{\"name\":\"");
	ASSERT_NE(RootAt, std::string::npos) << Fresh.second;
	const size_t NameAt = RootAt + std::string("\"root\":{\"name\":\"").size();
	const std::string RootName = Fresh.second.substr(NameAt, Fresh.second.find('"', NameAt) - NameAt);
	const auto Built = Post("/api/v1/edit_widget", R"({"widget":"/Game/UI/WBP_Menu","operations":[
		{"action":"add_widget","class":"VerticalBox","name":"Menu","parent":")" + RootName + R"("},
		{"action":"add_widget","class":"TextBlock","name":"Heading","parent":"Menu"},
		{"action":"add_widget","class":"Button","name":"Play","parent":"Menu"},
		{"action":"add_widget","class":"Button","name":"Quit","parent":"Menu"},
		{"action":"set_slot_property","name":"Heading","properties":{"padding":[8,8,8,16]}},
		{"action":"set_widget_property","name":"Heading","properties":{"Text":"Main Menu"}},
		{"action":"set_widget_property","name":"Heading","properties":{"ColorAndOpacity":[1,0.5,0]}}]})");
	ASSERT_EQ(Built.first, 200) << Built.second;
	for (const char* Expected : {"\"operations_succeeded\":7", "\"operations_failed\":0", "\"compiled\":true"})
	{
		EXPECT_NE(Built.second.find(Expected), std::string::npos) << Expected << "\n" << Built.second;
	}

	const auto Event = Post("/api/v1/insert_node", R"J({"blueprint":"/Game/UI/WBP_Menu","node":"On Clicked (Play)"})J");
	ASSERT_EQ(Event.first, 200) << Event.second;
	const auto Print = Post("/api/v1/insert_node",
		std::string(R"J({"blueprint":"/Game/UI/WBP_Menu","node":"Print String","connect_from":{"node":")J") + NodeNameOf(Event.second) + R"J(","pin":"then"}})J");
	ASSERT_EQ(Print.first, 200) << Print.second;

	const char* CompileBody = R"({"blueprint":"/Game/UI/WBP_Menu"})";
	const auto Compiled = Post("/api/v1/compile", CompileBody);
	ASSERT_EQ(Compiled.first, 200) << Compiled.second;
	EXPECT_NE(Compiled.second.find("\"status\":\"compiled\",\"errors\":0,\"warnings\":0"), std::string::npos) << Compiled.second;

	const char* DescribeBody = R"({"widget":"/Game/UI/WBP_Menu"})";
	const auto Tree = Post("/api/v1/describe_widget", DescribeBody);
	ASSERT_EQ(Tree.first, 200) << Tree.second;
	for (const char* Expected : {"\"text\":\"MainMenu\"", "\"padding\":[8,8,8,16]", "\"name\":\"Quit\"", "\"widget_count\":5"})
	{
		EXPECT_NE(Tree.second.find(Expected), std::string::npos) << Expected << "\n" << Tree.second;
	}
	const auto Graph = Post("/api/v1/describe_graph", R"({"blueprint":"/Game/UI/WBP_Menu"})");
	ASSERT_EQ(Graph.first, 200) << Graph.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	// The text block's colour is saved in the engine's Slate colour form.
	const std::string Saved = ReadAll(Project / "Content" / "UI" / "WBP_Menu.uasset");
	EXPECT_NE(Saved.find("ColorAndOpacity=(SpecifiedColor=(R=1.000000,G=0.500000,B=0.000000,A=1.000000),ColorUseRule=UseColor_Specified)"), std::string::npos) << Saved;

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(Post("/api/v1/describe_widget", DescribeBody), Tree);
	EXPECT_EQ(Post("/api/v1/describe_graph", R"({"blueprint":"/Game/UI/WBP_Menu"})"), Graph);
	const auto Recompiled = Post("/api/v1/compile", CompileBody);
	EXPECT_NE(Recompiled.second.find("\"status\":\"compiled\",\"errors\":0,\"warnings\":0"), std::string::npos) << Recompiled.second;
	// The loaded tree's names are held in any letter case, also a name an earlier operation of the batch
	// gave (the replies here are read without their spaces).
	const auto Named = Post("/api/v1/edit_widget", R"({"widget":"/Game/UI/WBP_Menu","operations":[
		{"action":"add_widget","class":"TextBlock","name":"heading","parent":"Menu"},
		{"action":"rename_widget","name":"Quit","new_name":"Leave"},
		{"action":"add_widget","class":"TextBlock","name":"LEAVE","parent":"Menu"},
		{"action":"add_widget","class":"TextBlock","name":"Caption","parent":"Menu"}]})");
	ASSERT_EQ(Named.first, 200) << Named.second;
	for (const char* Expected : {"\"operations_succeeded\":2", "\"operations_failed\":2",
			 "\"error_code\":\"INVALID_NAME\",\"message\":\"name'heading'isnotvalid/unique:theBlueprintalreadyhasthewidget'Heading'\"",
			 "\"error_code\":\"INVALID_NAME\",\"message\":\"name'LEAVE'isnotvalid/unique:theBlueprintalreadyhasthewidget'Leave'\"",
			 "\"name\":\"Caption\"", "\"compiled\":true"})
	{
		EXPECT_NE(Named.second.find(Expected), std::string::npos) << Expected << "\n" << Named.second;
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// Keys kept by the encrypted store: written before start-up, loaded by the host, sent only to the model service.
namespace
{
	class HostStoredKeyEndToEndTest : public HostAgentEndToEndTest
	{
	protected:
		void SetUp() override
		{
			HostAgentEndToEndTest::SetUp();
			std::erase_if(ExtraEnvironment, [](const std::string& Line) { return Line.find("API_KEY=") != std::string::npos; });
			// The store writes under the host's home, for this machine's and user's login, as the host will read it.
			FScopedEnvironment AtHostHome("HOME", Home.string());
			const FString Key = FromUtf8(ProviderKey);
			const std::string Name = GetParam().Name;
			const bool bSaved = Name == "anthropic" ? SorvanixKeyStore::SaveAnthropicKey(Key)
				: Name == "openai"                  ? SorvanixKeyStore::SaveOpenAIKey(Key)
													: SorvanixKeyStore::SaveMinimaxKey(Key);
			ASSERT_TRUE(bSaved);
		}
	};
}

TEST_P(HostStoredKeyEndToEndTest, LoadsTheStoredKeyAndSendsItOnlyToTheModelService)
{
	StartServingHost();
	ASSERT_TRUE(Mock.Script(ScriptOf(GetParam(), {{"", "", "Hello back.", 0}}, 1)));
	const httplib::Result Reply = Post("/api/v1/agent/run", R"({"input":"Hello"})");
	ASSERT_TRUE(Reply);
	EXPECT_EQ(Reply->status, 200);
	EXPECT_NE(Reply->body.find("\"status\":\"completed\""), std::string::npos) << Reply->body;

	const TSharedPtr<FJsonObject> Log = ParseObject(Mock.RequestLog());
	ASSERT_TRUE(Log.IsValid());
	const TArray<TSharedPtr<FJsonValue>>& Requests = Log->GetArrayField(TEXT("requests"));
	ASSERT_EQ(Requests.Num(), 1);
	const TSharedPtr<FJsonObject> Headers = Requests[0]->AsObject()->GetObjectField(TEXT("headers"));
	const bool bAnthropic = std::string(GetParam().Name) == "anthropic";
	const FString Sent = bAnthropic ? Headers->GetStringField(TEXT("x-api-key")) : Headers->GetStringField(TEXT("authorization"));
	EXPECT_TEXT_EQ(Sent, bAnthropic ? FromUtf8(ProviderKey) : FString(TEXT("Bearer ")) + FromUtf8(ProviderKey));

	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(FilesHolding(Folder, ProviderKey), std::vector<std::string>());
	EXPECT_EQ(ReadAll(Folder / "output.txt").find(ProviderKey), std::string::npos);
	if (bAnthropic)
	{
		EXPECT_EQ(ReadAll(Folder / "output.txt").find("No API key found"), std::string::npos);
	}
}

// A stored key planted in a project file, read back by a tool or echoed by its error, reaches the
// local program as "[redacted]" however the file spells it; the rest of the reply is as read.
TEST_P(HostStoredKeyEndToEndTest, ToolRepliesLeaveWithoutTheStoredKey)
{
	const std::string Key = ProviderKey;
	std::string Escaped;
	for (const char Char : Key)
	{
		Escaped += Char == '-' ? std::string("\\u002d") : std::string(1, Char);
	}
	fs::create_directories(Project / "Source" / "DemoGame");
	{
		std::ofstream Planted(Project / "Source" / "DemoGame" / "Planted.h", std::ios::binary);
		Planted << "[Keys]\nPlain=" << Key << "\nWrapped=" << Key.substr(0, 9) << "\n    " << Key.substr(9) << "\nEscaped=" << Escaped << "\n";
	}
	StartServingHost();
	auto ExpectNoPieceOfTheKey = [&Key](const std::string& Body)
	{
		for (size_t Start = 0; Start + SorvanixSecretFragments::PieceLength <= Key.size(); ++Start)
		{
			EXPECT_EQ(Body.find(Key.substr(Start, SorvanixSecretFragments::PieceLength)), std::string::npos) << Body;
		}
	};
	const httplib::Result Read = Post("/api/v1/read_source", R"({"mode":"raw","file":"DemoGame/Planted.h"})");
	ASSERT_TRUE(Read);
	EXPECT_EQ(Read->status, 200) << Read->body;
	ExpectNoPieceOfTheKey(Read->body);
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Read->body, "[redacted]"), 3u) << Read->body;
	EXPECT_NE(Read->body.find("[Keys]"), std::string::npos) << Read->body;

	const httplib::Result Missing = Post("/api/v1/read_source", R"({"mode":"raw","file":"DemoGame/)" + Key + R"(.h"})");
	ASSERT_TRUE(Missing);
	EXPECT_EQ(Missing->status, 404) << Missing->body;
	ExpectNoPieceOfTheKey(Missing->body);
	EXPECT_NE(Missing->body.find("Source file not found: DemoGame/[redacted].h"), std::string::npos) << Missing->body;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

INSTANTIATE_TEST_SUITE_P(Providers, HostStoredKeyEndToEndTest, ::testing::ValuesIn(Providers),
	[](const ::testing::TestParamInfo<FProvider>& Info) { return std::string(Info.param.Name); });

// Short keys and keys that read as words, configured beside the provider's: a run whose model writes
// texts that hold them, or resemble them, into Blueprint variables.
namespace
{
	class HostKeyLikeTextEndToEndTest : public HostAgentEndToEndTest
	{
	protected:
		void SetUp() override
		{
			HostAgentEndToEndTest::SetUp();
			ExtraEnvironment.push_back("OPENAI_API_KEY=ollama");
			ExtraEnvironment.push_back("MINIMAX_API_KEY=sk-mylocalproxy1");
			ExtraEnvironment.push_back("SORVANIX_CODEX_PROXY_KEY=sk-1234");
			// Stored keys the variables shadow: the editor knows them all the same.
			FScopedEnvironment AtHostHome("HOME", Home.string());
			ASSERT_TRUE(SorvanixKeyStore::SaveOpenAIKey(TEXT("2468")));
			ASSERT_TRUE(SorvanixKeyStore::SaveMinimaxKey(TEXT("sk-local-proxy-key")));
		}
	};

	/** A text the run writes, and what it is where it leaves the editor (empty: as it is). */
	struct FKeyLikeText
	{
		std::string Text;
		std::string Outgoing;

		const std::string& Out() const { return Outgoing.empty() ? Text : Outgoing; }
	};

	const FKeyLikeText KeyLikeTexts[] = {
		{"run ollama serve", "run [redacted] serve"},
		{"ticket task-1234, disk-12345 full, OLLAMA2", ""},
		{"build 24680 and [50, 52, 54, 56]", ""},
		{"Start My Local Proxy 1, LOCAL-PROXY-KEY", ""},
		{"key=sk-1234; (ollama) 2468.", "key=[redacted]; ([redacted]) [redacted]."},
		{"\xE5\xAF\x86\xE9\x92\xA5sk-1234\xE3\x80\x82", "\xE5\xAF\x86\xE9\x92\xA5[redacted]\xE3\x80\x82"},
		{"proxy sk-mylocalproxy1 and sk-local-proxy-key", "proxy [redacted] and [redacted]"},
	};
}

// The texts are the user's in the Blueprint the run edited: saved as the model wrote them. Where they
// leave (the request back to the service, the run's events, the conversation file and the local API's
// reply of it) a key is cut only where it stands whole, and every other text stays as it was.
TEST_P(HostKeyLikeTextEndToEndTest, TheUsersAssetKeepsTheTextsAndWhatLeavesLosesOnlyWholeKeys)
{
	std::string Operations;
	std::string Answer;
	std::string AnswerShown;
	for (size_t Index = 0; Index < std::size(KeyLikeTexts); ++Index)
	{
		Operations += std::string(Index ? "," : "") + R"({"action":"add_variable","name":"Note)" + std::to_string(Index)
			+ R"(","type":"string","default_value":")" + KeyLikeTexts[Index].Text + "\"}";
		Answer += (Index ? " | " : "") + KeyLikeTexts[Index].Text;
		AnswerShown += (Index ? " | " : "") + KeyLikeTexts[Index].Out();
	}
	StartServingHost();
	ASSERT_TRUE(Mock.Script(ScriptOf(GetParam(),
		{{"manage_blueprint", std::string(R"({"blueprint":")") + DemoActor + R"(","operations":[)" + Operations + "]}", "", 0}, {"", "", "Set: " + Answer, 0}}, 1)));
	const httplib::Result Run = Post("/api/v1/agent/run", R"({"input":"Keep these: )" + Answer + "\"}");
	ASSERT_TRUE(Run);
	EXPECT_NE(Run->body.find("\"status\":\"completed\""), std::string::npos) << Run->body;
	ASSERT_TRUE(WaitForModelRequests(2));
	const std::string Request = ToUtf8(JsonToText(LastModelRequest()));
	const std::string SessionId = ToUtf8(ParseObject(DataOfRecord(Run->body, "\"type\":\"session_start\""))->GetStringField(TEXT("session_id")));
	httplib::Client Reader("127.0.0.1", Port);
	const httplib::Result Session = Reader.Get("/api/v1/agent/session?id=" + SessionId, {{"X-Sorvan-Token", Token}});
	ASSERT_TRUE(Session && Session->status == 200);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	EXPECT_TEXT_EQ(JoinedEventTexts(Run->body, TEXT("text_delta")), FromUtf8("Set: " + AnswerShown));
	const std::string Asset = ReadAll(Project / "Content" / "Blueprints" / "BP_DemoActor.uasset");
	const std::string Conversation = ReadAll(Project / "Saved" / "Sorvanix" / "sessions" / (SessionId + ".jsonl"));
	// Each sink with how many of the texts it keeps whole: the user's message, the call's value, the answer.
	const struct
	{
		const char* Sink;
		const std::string& Text;
		size_t Held;
	} Outgoing[] = {{"request", Request, 2}, {"events", Run->body, 1}, {"conversation file", Conversation, 3}, {"session reply", Session->body, 3}};
	for (const FKeyLikeText& Row : KeyLikeTexts)
	{
		EXPECT_NE(Asset.find("DefaultValue=\"" + Row.Text + "\""), std::string::npos) << Row.Text;
		for (const auto& [Sink, Text, Held] : Outgoing)
		{
			EXPECT_EQ(SorvanTestLog::CountOccurrences(Text, Row.Out()), Held) << Row.Text << " through the " << Sink << "\n" << Text;
			EXPECT_TRUE(Row.Outgoing.empty() || Text.find(Row.Text) == std::string::npos) << Row.Text << " through the " << Sink;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Anthropic, HostKeyLikeTextEndToEndTest, ::testing::Values(Providers[0]),
	[](const ::testing::TestParamInfo<FProvider>& Info) { return std::string(Info.param.Name); });

// A material built over HTTP, with an instance that sets one of its parameters: both read back the
// same after manage_asset saved them and a fresh host loaded them from disk.
TEST_F(HostEndToEndTest, BuildsAMaterialAndAnInstanceThatSurviveASaveAndARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body, std::initializer_list<const char*> Parts) { return PostExpecting(Path, Body, Parts); };
	auto IdOf = [](const std::string& Reply)
	{
		const size_t Start = Reply.find("\"id\":\"") + 6;
		return Reply.substr(Start, Reply.find('"', Start) - Start);
	};

	Post("/api/v1/create_asset", R"({"asset_type":"Material","name":"M_Http","path":"/Game/Materials"})", {"\"asset_path\":\"/Game/Materials/M_Http.M_Http\""});
	const std::string Colour = IdOf(Post("/api/v1/create_material_expression", R"({"material":"/Game/Materials/M_Http","node":"Constant3Vector","pos_x":-400})", {}));
	const std::string Strength = IdOf(Post("/api/v1/create_material_expression", R"({"material":"M_Http","node":"Scalar Parameter","parameter_name":"Strength"})", {"\"parameter_name\":\"Strength\""}));
	const std::string Multiply = IdOf(Post("/api/v1/create_material_expression", R"({"material":"M_Http","node":"multiply","pos_x":-200})", {}));
	const std::string Reroute = IdOf(Post("/api/v1/create_material_expression", R"({"material":"M_Http","node":"Reroute","pos_x":-100})", {"\"class\":\"Reroute\""}));
	Post("/api/v1/edit_material", R"({"material":"M_Http","operations":[
		{"action":"set_property","node":")" + Colour + R"(","property":"Constant","value":[0,0.5,1]},
		{"action":"set_property","node":")" + Strength + R"(","property":"DefaultValue","value":2},
		{"action":"connect","from_node":")" + Colour + R"(","to_node":")" + Multiply + R"(","to_input":"A"},
		{"action":"connect","from_node":")" + Strength + R"(","to_node":")" + Multiply + R"(","to_input":"B"},
		{"action":"connect","from_node":")" + Multiply + R"(","to_node":")" + Reroute + R"("},
		{"action":"connect","from_node":")" + Reroute + R"(","to_property":"BaseColor"}]})",
		{"\"failures\":0", "\"compiled\":true"});
	// A number property refuses what is no number, naming the key, and keeps its value (2).
	for (const char* NotANumber : {R"("abc")", "true", "null", "[1]", R"("1e999")", "1e39"})
	{
		Post("/api/v1/edit_material", R"({"material":"M_Http","operations":[{"action":"set_property","node":")" + Strength + R"(","property":"DefaultValue","value":)" + NotANumber + "}]}",
			{"\"failures\":1", "'value'must", "forproperty'DefaultValue'"});
	}
	Post("/api/v1/compile_material", R"({"material":"M_Http"})", {"\"status\":\"compiled\"", "\"errors\":0"});
	Post("/api/v1/create_material_instance", R"({"name":"MI_Http","path":"/Game/Materials/","parent":"M_Http"})", {"\"asset_path\":\"/Game/Materials/MI_Http.MI_Http\""});
	Post("/api/v1/set_material_instance_parameter", R"({"instance":"MI_Http","parameters":[{"type":"scalar","name":"Strength","value":0.25}]})", {"\"failures\":0"});

	const std::string DescribeBody = R"({"material":"/Game/Materials/M_Http"})";
	const std::string OverviewBody = R"({"material":"/Game/Materials/MI_Http"})";
	const std::string Described = Post("/api/v1/describe_material", DescribeBody, {"\"property\":\"BaseColor\"", "\"expression_count\":4", "\"class\":\"Reroute\""});
	const std::string Overview = Post("/api/v1/material_overview", OverviewBody, {"\"name\":\"Strength\",\"value\":0.25,\"overridden\":true,\"parent_value\":2"});
	Post("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Materials/M_Http.M_Http"})", {"\"action\":\"save\""});
	Post("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Materials/MI_Http.MI_Http"})", {"\"action\":\"save\""});
	EXPECT_TRUE(fs::exists(Project / "Content" / "Materials" / "MI_Http.uasset"));
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(PostJson("/api/v1/describe_material", DescribeBody).second, Described);
	EXPECT_EQ(PostJson("/api/v1/material_overview", OverviewBody).second, Overview);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

namespace
{
	/** Text as a JSON string literal (quotes, backslashes and line breaks escaped). */
	std::string JsonStringOf(const std::string& Text)
	{
		std::string Out = "\"";
		for (const char Char : Text)
		{
			switch (Char)
			{
			case '"': Out += "\\\""; break;
			case '\\': Out += "\\\\"; break;
			case '\r': Out += "\\r"; break;
			case '\n': Out += "\\n"; break;
			default: Out += Char;
			}
		}
		return Out + "\"";
	}
}

// Clipboard text copied from the engine (5.0 and 5.1+ forms: knots, MultiGate, Get (a copy), a
// folding AND, an enum literal, a split rotator) goes in through the import route into a new
// Blueprint; it reads back, exports split pins and typed knots, compiles without findings, and a
// restarted host loads and compiles it the same way.
TEST_F(HostEndToEndTest, EngineClipboardTextImportsAndCompilesAcrossARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	const auto Created = Post("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Pasted","path":"/Game/Pasted"})");
	ASSERT_EQ(Created.first, 200) << Created.second;

	const fs::path Pastes = fs::path(SORVAN_SOURCE_DIR) / "Tests" / "BlueprintCompiler" / "Fixtures" / "EnginePastes";
	const struct
	{
		const char* File;
		const char* Imported;
	} Pasted[] = {{"FlowAndArrayNodes.t3d", "\"nodes_imported\":14"}, {"KnotsAndSplitRotator.t3d", "\"nodes_imported\":6"},
		{"FlipFlopAndSwitches.t3d", "\"nodes_imported\":6"}};
	std::string LastReply;
	for (const auto& Paste : Pasted)
	{
		SCOPED_TRACE(Paste.File);
		const auto Injected = Post("/api/v1/inject_t3d", R"({"blueprint":"/Game/Pasted/BP_Pasted","t3d":)" + JsonStringOf(ReadAll(Pastes / Paste.File)) + "}");
		LastReply = Injected.second;
		ASSERT_EQ(Injected.first, 200) << Injected.second;
		for (const char* Expected : {Paste.Imported, "\"compile_success\":true", "\"compile_messages\":[]"})
		{
			EXPECT_NE(Injected.second.find(Expected), std::string::npos) << Expected << "\n" << Injected.second;
		}
		EXPECT_EQ(Injected.second.find("import_warnings"), std::string::npos) << Injected.second;
	}

	// The paste's nodes were renamed where the graph had their names; the reply says how they are called now.
	auto ImportedName = [&LastReply](const std::string& Prefix)
	{
		const std::size_t Start = LastReply.find("\"name\":\"" + Prefix);
		return Start == std::string::npos ? std::string() : LastReply.substr(Start + 8, LastReply.find('"', Start + 8) - Start - 8);
	};
	const std::string Event = ImportedName("K2Node_Event_");
	const std::string FlipFlop = ImportedName("K2Node_MacroInstance_");
	ASSERT_FALSE(Event.empty() || FlipFlop.empty()) << LastReply;
	// FlipFlop's unnamed input is listed and addressed by the empty name, as the engine's text names it.
	EXPECT_NE(LastReply.find(Event + ".then\"]"), std::string::npos) << LastReply;
	EXPECT_NE(LastReply.find("{\"name\":\"\",\"direction\":\"input\",\"type\":\"exec\""), std::string::npos) << LastReply;
	const std::string Wire = R"("source_node":")" + Event + R"(","source_pin":"then","target_node":")" + FlipFlop + R"(","target_pin":"")";
	const auto Rewired = Post("/api/v1/edit_graph", R"({"blueprint":"/Game/Pasted/BP_Pasted","graph":"EventGraph","operations":[{"action":"disconnect",)" + Wire
		+ R"(},{"action":"connect",)" + Wire + "}]}");
	ASSERT_EQ(Rewired.first, 200) << Rewired.second;
	for (const char* Expected : {"\"operations_succeeded\":2", "\"operations_failed\":0", "\"compile_success\":true"})
	{
		EXPECT_NE(Rewired.second.find(Expected), std::string::npos) << Expected << "\n" << Rewired.second;
	}
	EXPECT_EQ(Rewired.second.find("orphaned_node_warnings"), std::string::npos) << Rewired.second;

	const char* CompileBody = R"({"blueprint":"/Game/Pasted/BP_Pasted"})";
	const char* ExportBody = R"({"blueprint":"/Game/Pasted/BP_Pasted","graph":"EventGraph","strip":false})";
	const char* DescribeBody = R"({"blueprint":"/Game/Pasted/BP_Pasted","graph":"EventGraph"})";
	auto ExpectReadsBackWhole = [&]()
	{
		const auto Compiled = Post("/api/v1/compile", CompileBody);
		ASSERT_EQ(Compiled.first, 200) << Compiled.second;
		EXPECT_NE(Compiled.second.find("\"status\":\"compiled\""), std::string::npos) << Compiled.second;
		EXPECT_EQ(Compiled.second.find("UNREACHABLE"), std::string::npos) << Compiled.second;
		const auto Exported = Post("/api/v1/export_t3d", ExportBody);
		ASSERT_EQ(Exported.first, 200) << Exported.second;
		for (const char* Expected : {"Class=/Script/BlueprintGraph.K2Node_MultiGate", "Class=/Script/BlueprintGraph.K2Node_GetArrayItem", "NumAdditionalInputs=1",
				 "PinName=\\\"NewRotation_Yaw\\\"", "DefaultValue=\\\"90.000000\\\"", "ParentPin=K2Node_CallFunction_", "PinName=\\\"OutputPin\\\",Direction=\\\"EGPD_Output\\\",PinType.PinCategory=\\\"exec\\\"",
				 "PinName=\\\"NotEqual_IntInt\\\"", "PinName=\\\"NotEqual_StrStr\\\"", "PinName=\\\"NotEqual_NameName\\\"",
				 "PinName=\\\"NotEqual_ByteByte\\\"", "DefaultObject=\\\"/Script/Engine.Default__KismetStringLibrary\\\""})
		{
			EXPECT_NE(Exported.second.find(Expected), std::string::npos) << Expected << "\n" << Exported.second;
		}
		EXPECT_EQ(Exported.second.find("PinCategory=\\\"wildcard\\\""), std::string::npos) << Exported.second;
		// FlipFlop's unnamed input is written as the engine writes it: with no PinName at all.
		const std::string UnnamedExec = ",PinType.PinCategory=\\\"exec\\\"";
		bool bUnnamedExec = false;
		for (size_t At = Exported.second.find(UnnamedExec); At != std::string::npos; At = Exported.second.find(UnnamedExec, At + 1))
		{
			bUnnamedExec = bUnnamedExec || (At >= 39 && Exported.second.compare(At - 39, 7, "(PinId=") == 0);
		}
		EXPECT_TRUE(bUnnamedExec) << Exported.second;
		const auto Described = Post("/api/v1/describe_graph", DescribeBody);
		ASSERT_EQ(Described.first, 200) << Described.second;
		for (const char* Expected : {"MultiGate", "Get(acopy)", "SetRelativeRotation", "EventDestroyed\\nFlipFlop\\n[A]:\\nSwitchonInt(Selection=\\\"1\\\")",
				 "SwitchonString(Selection=\\\"Run\\\")", "K2Node_VariableGet_0:GetTags\\n"})
		{
			EXPECT_NE(Described.second.find(Expected), std::string::npos) << Expected << "\n" << Described.second;
		}
		// The engine's hidden pins are not shown: no comparison function, no getter target.
		for (const char* Hidden : {"NotEqual_", "KismetMathLibrary", "KismetStringLibrary"})
		{
			EXPECT_EQ(Described.second.find(Hidden), std::string::npos) << Hidden << "\n" << Described.second;
		}
	};
	ExpectReadsBackWhole();
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectReadsBackWhole();
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// Engine clipboard text with split struct pins (a Spawn Transform's scale, a text colour) goes in
// through the import route with every value it gives kept: nothing is named lost, it compiles, the
// saved package holds the values, and a restarted host exports them the same.
TEST_F(HostEndToEndTest, SplitStructDefaultsOfAnEnginePasteSurviveARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	ASSERT_EQ(Post("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Spawner","path":"/Game/Spawner"})").first, 200);
	const fs::path Paste = fs::path(SORVAN_SOURCE_DIR) / "Tests" / "BlueprintCompiler" / "Fixtures" / "EnginePastes" / "SpawnActorWithSplitTransform.t3d";
	const auto Injected = Post("/api/v1/inject_t3d", R"({"blueprint":"/Game/Spawner/BP_Spawner","t3d":)" + JsonStringOf(ReadAll(Paste)) + "}");
	ASSERT_EQ(Injected.first, 200) << Injected.second;
	for (const char* Expected : {"\"nodes_imported\":3", "\"compile_success\":true"})
	{
		EXPECT_NE(Injected.second.find(Expected), std::string::npos) << Expected << "\n" << Injected.second;
	}
	EXPECT_EQ(Injected.second.find("import_warnings"), std::string::npos) << Injected.second;

	const char* ExportBody = R"({"blueprint":"/Game/Spawner/BP_Spawner","graph":"EventGraph","strip":false})";
	const char* const Kept[] = {"PinName=\\\"SpawnTransform_Scale\\\"", "DefaultValue=\\\"1.000000,1.000000,1.000000\\\"", "PinName=\\\"TextColor_G\\\"",
		"DefaultValue=\\\"0.660000\\\"", "ParentPin=K2Node_SpawnActorFromClass_0"};
	const auto Exported = Post("/api/v1/export_t3d", ExportBody);
	ASSERT_EQ(Exported.first, 200) << Exported.second;
	for (const char* Expected : Kept)
	{
		EXPECT_NE(Exported.second.find(Expected), std::string::npos) << Expected << "\n" << Exported.second;
	}
	const std::string Saved = ReadAll(Project / "Content" / "Spawner" / "BP_Spawner.uasset");
	EXPECT_NE(Saved.find("DefaultValue=\"1.000000,1.000000,1.000000\""), std::string::npos) << Saved;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const auto Reexported = Post("/api/v1/export_t3d", ExportBody);
	ASSERT_EQ(Reexported.first, 200) << Reexported.second;
	for (const char* Expected : Kept)
	{
		EXPECT_NE(Reexported.second.find(Expected), std::string::npos) << Expected << "\n" << Reexported.second;
	}
	const auto Compiled = Post("/api/v1/compile", R"({"blueprint":"/Game/Spawner/BP_Spawner"})");
	EXPECT_NE(Compiled.second.find("\"status\":\"compiled\""), std::string::npos) << Compiled.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

namespace
{
	/** Where a clipboard text puts each of its top-level objects, by name. */
	std::map<std::string, std::pair<int, int>> PlacesInText(const std::string& Text)
	{
		std::map<std::string, std::pair<int, int>> Places;
		std::istringstream Lines(Text);
		std::string Line;
		std::string Name;
		int Depth = 0;
		while (std::getline(Lines, Line))
		{
			const size_t Start = Line.find_first_not_of(" \t");
			const std::string Trimmed = Start == std::string::npos ? std::string() : Line.substr(Start);
			if (Trimmed.rfind("Begin Object", 0) == 0 && ++Depth == 1)
			{
				const size_t At = Trimmed.find("Name=\"") + 6;
				Name = Trimmed.substr(At, Trimmed.find('"', At) - At);
				Places[Name] = {0, 0};
			}
			else if (Trimmed.rfind("End Object", 0) == 0)
			{
				--Depth;
			}
			else if (Depth == 1 && Trimmed.rfind("NodePosX=", 0) == 0)
			{
				Places[Name].first = std::atoi(Trimmed.c_str() + 9);
			}
			else if (Depth == 1 && Trimmed.rfind("NodePosY=", 0) == 0)
			{
				Places[Name].second = std::atoi(Trimmed.c_str() + 9);
			}
		}
		return Places;
	}
}

// A selection pasted as the editor drew it, packed tightly with comment boxes around its groups,
// keeps every node's place and every comment's frame through the import, the save and a restart.
TEST_F(HostEndToEndTest, APastedArrangementIsKeptThroughASaveAndARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ASSERT_EQ(PostJson("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Arranged","path":"/Game/Arranged"})").first, 200);
	const std::string Paste = ReadAll(fs::path(SORVAN_SOURCE_DIR) / "Tests" / "NodeInsertion" / "Fixtures" / "PackedEventGraph.t3d");
	const std::map<std::string, std::pair<int, int>> Written = PlacesInText(Paste);
	ASSERT_GT(Written.size(), 8u);
	const auto Injected = PostJson("/api/v1/inject_t3d", R"({"blueprint":"/Game/Arranged/BP_Arranged","t3d":)" + JsonStringOf(Paste) + "}");
	ASSERT_EQ(Injected.first, 200) << Injected.second;
	EXPECT_NE(Injected.second.find("\"compile_success\":true"), std::string::npos) << Injected.second;

	auto PlacesNow = [this]()
	{
		std::map<std::string, std::pair<int, int>> Places;
		const auto Exported = PostJson("/api/v1/export_t3d", R"({"blueprint":"/Game/Arranged/BP_Arranged","graph":"EventGraph"})");
		EXPECT_EQ(Exported.first, 200) << Exported.second;
		TSharedPtr<FJsonObject> Root;
		const TSharedPtr<FJsonObject>* Data = nullptr;
		if (FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Exported.second.c_str()))), Root) && Root.IsValid()
			&& Root->TryGetObjectField(TEXT("data"), Data))
		{
			for (const TSharedPtr<FJsonValue>& Node : (*Data)->GetArrayField(TEXT("nodes")))
			{
				const TSharedPtr<FJsonObject> Entry = Node->AsObject();
				Places[TCHAR_TO_UTF8(*Entry->GetStringField(TEXT("name")))] = {(int)Entry->GetNumberField(TEXT("x")), (int)Entry->GetNumberField(TEXT("y"))};
			}
		}
		return Places;
	};
	EXPECT_EQ(PlacesNow(), Written);
	const std::string Saved = ReadAll(Project / "Content" / "Arranged" / "BP_Arranged.uasset");
	for (const char* Frame : {"NodeWidth=672", "NodeHeight=192", "NodeWidth=704", "NodeHeight=240"})
	{
		EXPECT_NE(Saved.find(Frame), std::string::npos) << Frame;
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(PlacesNow(), Written);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A split output of a struct this editor lacks, pasted with its link, keeps its split pin through a
// save and a restart: the member's ParentPin names a pin the node still has.
TEST_F(HostEndToEndTest, SplitPinsOfAMissingStructKeepTheirParentAcrossARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	ASSERT_EQ(Post("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Forecast","path":"/Game/Forecast"})").first, 200);
	const fs::path Paste = fs::path(SORVAN_SOURCE_DIR) / "Tests" / "BlueprintCompiler" / "Fixtures" / "EnginePastes" / "SplitOutputOfMissingStruct.t3d";
	const auto Injected = Post("/api/v1/inject_t3d", R"({"blueprint":"/Game/Forecast/BP_Forecast","t3d":)" + JsonStringOf(ReadAll(Paste)) + "}");
	ASSERT_EQ(Injected.first, 200) << Injected.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const auto Exported = Post("/api/v1/export_t3d", R"({"blueprint":"/Game/Forecast/BP_Forecast","graph":"EventGraph","strip":false})");
	ASSERT_EQ(Exported.first, 200) << Exported.second;
	const std::size_t Member = Exported.second.find("PinName=\\\"ReturnValue_Temperature\\\"");
	ASSERT_NE(Member, std::string::npos) << Exported.second;
	const std::size_t Parent = Exported.second.find("ParentPin=", Member);
	ASSERT_NE(Parent, std::string::npos) << Exported.second;
	// "ParentPin=<node><PinId>": the reply comes without blanks, so the id is the 32 digits before the comma.
	const std::size_t End = Exported.second.find(',', Parent);
	ASSERT_NE(End, std::string::npos);
	const std::string ParentId = Exported.second.substr(End - 32, 32);
	EXPECT_NE(Exported.second.find("PinId=" + ParentId + ",PinName=\\\"ReturnValue\\\""), std::string::npos) << ParentId << "\n" << Exported.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// Exec knots pasted unlinked and then wired to each other by edits stay exec knots, in the reply,
// in the saved package and after a restart (a chain of knots with nothing else on it is one wire).
TEST_F(HostEndToEndTest, PastedExecKnotsWiredByEditsStayExecAcrossARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	ASSERT_EQ(Post("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Knots","path":"/Game/Knots"})").first, 200);
	std::string Knots;
	for (int Index = 0; Index < 3; ++Index)
	{
		const std::string Id = std::to_string(Index);
		Knots += "Begin Object Class=/Script/BlueprintGraph.K2Node_Knot Name=\"K2Node_Knot_" + Id + "\"\r\n   NodePosX=" + std::to_string(Index * 96)
			+ "\r\n   NodePosY=0\r\n   CustomProperties Pin (PinId=0000000000000000000000000000001" + Id
			+ ",PinName=\"InputPin\",PinType.PinCategory=\"exec\",)\r\n   CustomProperties Pin (PinId=0000000000000000000000000000002" + Id
			+ ",PinName=\"OutputPin\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\",)\r\nEnd Object\r\n";
	}
	const auto Injected = Post("/api/v1/inject_t3d", R"({"blueprint":"/Game/Knots/BP_Knots","t3d":)" + JsonStringOf(Knots) + "}");
	ASSERT_EQ(Injected.first, 200) << Injected.second;
	ASSERT_NE(Injected.second.find("\"nodes_imported\":3"), std::string::npos) << Injected.second;
	const auto Wired = Post("/api/v1/edit_graph", R"({"blueprint":"/Game/Knots/BP_Knots","graph":"EventGraph","operations":[)"
		R"({"action":"connect","source_node":"K2Node_Knot_0","source_pin":"OutputPin","target_node":"K2Node_Knot_1","target_pin":"InputPin"},)"
		R"({"action":"connect","source_node":"K2Node_Knot_1","source_pin":"OutputPin","target_node":"K2Node_Knot_2","target_pin":"InputPin"}]})");
	ASSERT_EQ(Wired.first, 200) << Wired.second;
	EXPECT_NE(Wired.second.find("\"operations_succeeded\":2"), std::string::npos) << Wired.second;

	auto ExpectExecKnots = [&Post]()
	{
		const auto Exported = Post("/api/v1/export_t3d", R"({"blueprint":"/Game/Knots/BP_Knots","graph":"EventGraph","strip":false})");
		ASSERT_EQ(Exported.first, 200) << Exported.second;
		EXPECT_EQ(Exported.second.find("wildcard"), std::string::npos) << Exported.second;
		int Knots = 0;
		for (std::size_t At = Exported.second.find("BlueprintGraph.K2Node_KnotName="); At != std::string::npos; At = Exported.second.find("BlueprintGraph.K2Node_KnotName=", At + 1))
		{
			++Knots;
		}
		EXPECT_EQ(Knots, 3) << Exported.second;
	};
	ExpectExecKnots();
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectExecKnots();
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A package a user saved with every pin record in full loads over the API with nothing named lost
// and is written compact at its next save; the restarted host reads it back, the clipboard text keeps
// full records. A big paste's reply names every pasted node and carries the pins of the first 50;
// an export page lists its own nodes.
TEST_F(HostEndToEndTest, FullPinRecordsLoadAndSaveCompactAndBigPastesAndPagesAnswerTheirOwnNodes)
{
	fs::create_directories(Project / "Content" / "SavedBytes");
	const fs::path Package = Project / "Content" / "SavedBytes" / "BP_SavedBytes.uasset";
	fs::copy_file(fs::path(SORVAN_SOURCE_DIR) / "Tests" / "RoundTrip" / "Fixtures" / "BP_SavedBytes.full.uasset", Package);
	const auto FullSize = fs::file_size(Package);
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	const char* const Saved = R"({"blueprint":"/Game/SavedBytes/BP_SavedBytes","graph":"EventGraph")";
	const auto Read = Post("/api/v1/describe_graph", std::string(Saved) + "}");
	ASSERT_EQ(Read.first, 200) << Read.second;
	EXPECT_EQ(Read.second.find("load_warnings"), std::string::npos) << Read.second;
	PostExpecting("/api/v1/edit_graph", std::string(Saved) + R"(,"operations":[]})", {"\"operations_failed\":0"});
	EXPECT_LT(fs::file_size(Package) * 2, FullSize);
	EXPECT_EQ(ReadAll(Package).find("bOrphanedPin=False"), std::string::npos);

	std::string Knots;
	for (int Index = 0; Index < 60; ++Index)
	{
		const std::string Id = std::to_string(Index);
		Knots += "Begin Object Class=/Script/BlueprintGraph.K2Node_Knot Name=\"K2Node_Knot_Big" + Id + "\"\r\n   NodePosX=" + std::to_string(Index * 64)
			+ "\r\n   CustomProperties Pin (PinId=LINK_IN_" + Id + ",PinName=\"InputPin\",PinType.PinCategory=\"exec\",)\r\n"
			+ "   CustomProperties Pin (PinId=LINK_OUT_" + Id + ",PinName=\"OutputPin\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\",)\r\nEnd Object\r\n";
	}
	const auto Pasted = Post("/api/v1/inject_t3d", std::string(Saved) + R"(,"t3d":)" + JsonStringOf(Knots) + "}");
	ASSERT_EQ(Pasted.first, 200) << Pasted.second;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Pasted.second, "\"guid\":\""), 60u) << Pasted.second;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Pasted.second, "\"pins\":["), 50u) << Pasted.second;
	EXPECT_NE(Pasted.second.find("[truncated:10morenodes]"), std::string::npos) << Pasted.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const auto Page = Post("/api/v1/export_t3d", std::string(Saved) + R"(,"strip":false,"offset":3,"limit":4})");
	ASSERT_EQ(Page.first, 200) << Page.second;
	EXPECT_EQ(Page.second.find("load_warnings"), std::string::npos) << Page.second;
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Page.second, "\"title\":"), 4u) << Page.second;
	EXPECT_NE(Page.second.find("\"returned_nodes\":4"), std::string::npos) << Page.second;
	EXPECT_NE(Page.second.find("bOrphanedPin=False"), std::string::npos) << "the clipboard keeps full records\n" << Page.second;
	const auto Whole = Post("/api/v1/export_t3d", std::string(Saved) + "}");
	EXPECT_EQ(SorvanTestLog::CountOccurrences(Whole.second, "K2Node_KnotName=\\\"K2Node_Knot_Big"), 60u) << Whole.second.substr(0, 2000);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

namespace
{
	/** Fails for each of Parts the reply's body (blanks removed) lacks. */
	void ExpectHolds(const std::pair<int, std::string>& Reply, std::initializer_list<const char*> Parts)
	{
		for (const char* Part : Parts)
		{
			EXPECT_NE(Reply.second.find(Part), std::string::npos) << Part << "\n" << Reply.second;
		}
	}

	/** The project's own material parameter collection, which the engine pastes set and read. */
	void WriteWindCollection(const fs::path& Project)
	{
		fs::create_directories(Project / "Content" / "Materials");
		std::ofstream(Project / "Content" / "Materials" / "MPC_World.uasset", std::ios::binary)
			<< "Begin Package Name=\"/Game/Materials/MPC_World\"\n"
			   "Begin Object Class=/Script/Engine.MaterialParameterCollection Name=\"MPC_World\" Flags=\"Public|Standalone|Transactional\"\n"
			   "   ScalarParameters=((ParameterName=\"WindStrength\",DefaultValue=0.250000))\n"
			   "End Object\n"
			   "End Package\n";
	}

	/** The T3D text of an export_t3d reply as it was sent (escapes kept), blanks and all. */
	std::string SentT3DOf(const std::string& Body)
	{
		const std::size_t TextAt = Body.find("\"t3d\": \"") != std::string::npos ? Body.find("\"t3d\": \"") + 8 : Body.find("\"t3d\":\"") + 7;
		std::size_t TextEnd = TextAt;
		while (TextEnd < Body.size() && Body[TextEnd] != '"')
		{
			TextEnd += Body[TextEnd] == '\\' ? 2 : 1;
		}
		return TextEnd < Body.size() ? Body.substr(TextAt, TextEnd - TextAt) : std::string();
	}

	/** BP_DemoActor as a Blueprint whose parent class and interface the project lacks (a plugin since removed). */
	void WriteOrphanBlueprint(const fs::path& Project)
	{
		std::string Orphan = ReadAll(Project / "Content" / "Blueprints" / "BP_DemoActor.uasset");
		const std::pair<std::string, std::string> Losses[] = {
			{"/Game/Blueprints/BP_DemoActor", "/Game/Orphans/BP_Orphan"},
			{"BP_DemoActor", "BP_Orphan"},
			{"ParentClass=\"/Script/CoreUObject.Class'/Script/Engine.Actor'\"", "ParentClass=\"/Script/CoreUObject.Class'/Script/GonePlugin.GoneActor'\""},
			{"/Game/Blueprints/BPI_Interactable.BPI_Interactable_C", "/Game/Gone/BPI_Gone.BPI_Gone_C"},
		};
		for (const auto& Loss : Losses)
		{
			ASSERT_NE(Orphan.find(Loss.first), std::string::npos) << Loss.first;
			for (std::size_t At = Orphan.find(Loss.first); At != std::string::npos; At = Orphan.find(Loss.first, At + Loss.second.size()))
			{
				Orphan.replace(At, Loss.first.size(), Loss.second);
			}
		}
		fs::create_directories(Project / "Content" / "Orphans");
		std::ofstream(Project / "Content" / "Orphans" / "BP_Orphan.uasset", std::ios::binary) << Orphan;
	}

	using FPost = std::function<std::pair<int, std::string>(const char*, const std::string&)>;

	/** What the pasted Blueprints compile to and keep, the same before and after a restart. */
	void ExpectPastedStatus(const FPost& Post)
	{
		ExpectHolds(Post("/api/v1/compile", R"({"blueprint":"/Game/Pastes/BP_MissingPlugin"})"), {"\"status\":\"error\"", "BaseAsyncTask:MissingfunctionShowExternalLoginUI"});
		ExpectHolds(Post("/api/v1/compile", R"({"blueprint":"/Game/Pastes/BP_Async"})"), {"\"status\":\"compiled\"", "\"errors\":0"});
		ExpectHolds(Post("/api/v1/compile", R"({"blueprint":"/Game/Pastes/BP_Operators"})"), {"\"status\":\"compiled\"", "\"errors\":0"});
		ExpectHolds(Post("/api/v1/export_t3d", R"({"blueprint":"/Game/Pastes/BP_Selection","graph":"EventGraph","strip":false})"), {"PinName=\\\"InString\\\"", "DefaultValue=\\\"Ready\\\""});
		ExpectHolds(Post("/api/v1/compile", R"({"blueprint":"/Game/Characters/ABP_Character"})"), {"\"errors\":0"});
		ExpectHolds(Post("/api/v1/export_t3d", R"({"blueprint":"/Game/Pastes/BP_Palette","graph":"EventGraph","strip":false})"), {"(R=0.200000,G=0.400000,B=0.800000,A=0.500000)"});
		// Names and typed-in values of the new node classes, and the enum their wildcards took.
		ExpectHolds(Post("/api/v1/export_t3d", R"({"blueprint":"/Game/Pastes/BP_EnumsAndMembers","graph":"EventGraph","strip":false})"),
			{"MemberVariableToCallOn=(MemberParent=", "MemberName=\\\"CharacterMovement\\\"", "InputAxisKey=Tilt", "DefaultObject=\\\"/Game/Materials/MPC_World.MPC_World\\\"",
				"DefaultValue=\\\"WindStrength\\\"", "DefaultValue=\\\"ROLE_Authority\\\"", "DefaultValue=\\\"ROLE_SimulatedProxy\\\"", "DefaultValue=\\\"MOVE_Flying\\\"",
				"Enum=\\\"/Script/CoreUObject.Enum'/Script/Engine.ENetRole'\\\"", "PinSubCategoryObject=\\\"/Script/CoreUObject.Enum'/Script/Engine.ENetRole'\\\""});
		ExpectHolds(Post("/api/v1/compile", R"({"blueprint":"/Game/Pastes/BP_EnumsAndMembers"})"), {"\"status\":\"compiled\"", "\"errors\":0"});
		// Get Class Defaults keeps the two property pins its records show, and no other.
		const auto Defaults = Post("/api/v1/export_t3d", R"({"blueprint":"/Game/Pastes/BP_ClassNodes","graph":"EventGraph","nodes":["K2Node_GetClassDefaults_0"],"strip":false})");
		ExpectHolds(Defaults, {"PinName=\\\"InitialLifeSpan\\\"", "PinName=\\\"bCanBeDamaged\\\"", "bShowPin=False"});
		size_t Outputs = 0;
		for (size_t At = Defaults.second.find("EGPD_Output"); At != std::string::npos; At = Defaults.second.find("EGPD_Output", At + 1))
		{
			++Outputs;
		}
		EXPECT_EQ(Outputs, 2u) << Defaults.second;
	}

	/** The engine pastes of node classes the editor lacked, each into a Blueprint of its own: each arrives whole and the reply tells the truth about the compile. */
	void InjectEveryEnginePaste(const FPost& Post, const fs::path& Pastes)
	{
		const struct
		{
			const char* File;
			const char* Blueprint;
			std::initializer_list<const char*> Expected;
			const char* ParentClass = "Actor";
		} Cases[] = {
			{"AsyncActionAndEnumNames.t3d", "BP_Async", {"\"nodes_requested\":5", "\"nodes_imported\":5", "\"compile_success\":true", "\"class\":\"K2Node_AsyncAction\"", "\"title\":\"AsyncSaveGametoSlot\"", "\"title\":\"EnumtoString\""}},
			{"PromotableOperators.t3d", "BP_Operators", {"\"nodes_imported\":6", "\"compile_success\":true", "\"title\":\"Greater\""}},
			// A selection copied out of a longer chain: its links to the nodes not copied are left out and named.
			{"SelectionWithOutsideLinks.t3d", "BP_Selection", {"\"nodes_imported\":2", "\"compile_success\":true", "K2Node_IfThenElse_3.then\"]",
				"LinkK2Node_IfThenElse_3.execute->K2Node_Event_4wasleftout", "LinkK2Node_CallFunction_12.InString->K2Node_CallFunction_39wasleftout"}},
			{"AsyncTaskOfMissingPlugin.t3d", "BP_MissingPlugin", {"\"nodes_imported\":3", "\"compile_success\":false", "BaseAsyncTask:MissingfunctionShowExternalLoginUIfromclassNoneforasynctask"}},
			{"MakeArrayIntoMissingFunction.t3d", "BP_Palette", {"\"nodes_imported\":2", "\"compile_success\":false", "BlendPalette", "(R=0.200000,G=0.400000,B=0.800000,A=0.500000)"}},
			{"FunctionBodyWithEntryAndResult.t3d", "BP_Body", {"\"nodes_requested\":3", "\"nodes_imported\":1", "K2Node_FunctionEntry_0(K2Node_FunctionEntry:theeventgraph'EventGraph'holdsnofunctionentryorresult)", "K2Node_FunctionResult_0(K2Node_FunctionResult:theeventgraph"}},
			{"ClassAndAssetNodes.t3d", "BP_ClassNodes", {"\"nodes_imported\":8", "\"compile_success\":true", "\"class\":\"K2Node_ClassDynamicCast\"", "\"title\":\"CastToActorClass\"", "\"title\":\"GetClassDefaults\"", "\"title\":\"AsyncLoadClassAsset\""}},
			{"ComponentTableAndInputNodes.t3d", "BP_Components", {"\"nodes_imported\":8", "\"compile_success\":true", "\"title\":\"AddStaticMeshComponent\"", "PinName=\\\"ReturnValue\\\",Direction=\\\"EGPD_Output\\\",PinType.PinCategory=\\\"object\\\",PinType.PinSubCategoryObject=\\\"/Script/CoreUObject.Class'/Script/Engine.StaticMeshComponent'\\\")\\nEndObject\\nBeginObjectClass=/Script/BlueprintGraph.K2Node_InputTouch", "\"title\":\"GetDataTableRow\"", "\"title\":\"DoOnceMultiInput\"", "\"title\":\"InputTouch\"", "\"title\":\"Ease\""}},
			{"MathExpression.t3d", "BP_Math", {"\"nodes_imported\":3", "\"compile_success\":true", "\"class\":\"K2Node_MathExpression\"", "\"title\":\"a+b\""}},
			{"NodesNamingWhatIsMissing.t3d", "BP_Missing", {"\"nodes_imported\":7", "\"compile_success\":false", "CastToBP_GoneClassrefersto'/Game/Gone/BP_Gone.BP_Gone_C'(itsTargetType)", "hasnocomponentclass", "hasnodatatable", "doesnothaveavalidmatchingactor!"}},
			{"EnumsCopiesAndMemberCalls.t3d", "BP_EnumsAndMembers", {"\"nodes_imported\":15", "\"compile_success\":true", "\"class\":\"K2Node_CallFunctionOnMember\"",
				"\"class\":\"K2Node_CallMaterialParameterCollectionFunction\"", "\"title\":\"Getnumberofentriesin", "\"title\":\"Equal(Enum)\"", "\"title\":\"NotEqual(Enum)\"",
				"\"title\":\"GetTilt\"", "\"title\":\"SetBy-RefVar\"", "\"title\":\"Copy\""}, "Character"},
			{"MembersCollectionsAndEnumsThatAreMissing.t3d", "BP_MissingMembers", {"\"nodes_imported\":5", "\"compile_success\":false", "callsitsfunctiononthemember'HoverMovement'",
				"hasnomaterialparametercollection", "namestheparameter'GustStrength',whichthecollection'MPC_World'doesnothave", "GetnumberofentriesinE_GoneWeatherrefersto'/Game/Gone/E_GoneWeather.E_GoneWeather'(itsEnum)"}, "Character"},
			{"SwitchOnEnumOfMissingPlugin.t3d", "BP_Weather", {"\"nodes_imported\":3", "\"compile_success\":false",
				"K2Node_SwitchEnum_0namestheenum'EWeatherKind'(/Script/WeatherSystem.EWeatherKind),whichthiseditordoesnothave", "SwitchonEWeatherKindrefersto'/Script/WeatherSystem.EWeatherKind'(itsEnum),whichcannotbefound"}},
			{"MacroOfMissingLibrary.t3d", "BP_Retry", {"\"nodes_imported\":2", "\"compile_success\":false", "K2Node_MacroInstance_0namesthemacro'RetryWithBackoff'(/Game/Shared/BPML_Combat.BPML_Combat:RetryWithBackoff)"}},
			{"PromotableOperatorOfMissingFunction.t3d", "BP_Timespans", {"\"nodes_imported\":3", "\"compile_success\":false", "hasunresolvedfunction'Less_TimespanTimespan'",
				"Couldnotfindafunctionnamed\\\"Less_TimespanTimespan\\\""}},
			{"MakeArrayOfPluginEnum.t3d", "BP_Forecast", {"\"nodes_imported\":2", "\"compile_success\":true", "{\"name\":\"[0]\",\"direction\":\"input\",\"type\":\"byte\",\"default\":\"Stormy\"}",
				"{\"name\":\"[1]\",\"direction\":\"input\",\"type\":\"byte\",\"default\":\"Sunny\"}"}},
		};
		for (const auto& Case : Cases)
		{
			SCOPED_TRACE(Case.File);
			const auto Created = Post("/api/v1/create_asset", std::string(R"({"asset_type":"Blueprint","name":")") + Case.Blueprint + R"(","path":"/Game/Pastes","parent_class":")" + Case.ParentClass + "\"}");
			ASSERT_EQ(Created.first, 200) << Created.second;
			const auto Injected = Post("/api/v1/inject_t3d", std::string(R"({"blueprint":"/Game/Pastes/)") + Case.Blueprint + R"(","t3d":)" + JsonStringOf(ReadAll(Pastes / Case.File)) + "}");
			ASSERT_EQ(Injected.first, 200) << Injected.second;
			ExpectHolds(Injected, Case.Expected);
			EXPECT_EQ(Injected.second.find("\"saved\":false"), std::string::npos) << Injected.second;
		}
	}

	/** Text copied in the widget designer is refused as a whole, with the tool that edits widgets. */
	void ExpectWidgetDesignerTextRefused(const FPost& Post, const fs::path& Pastes)
	{
		const auto Designer = Post("/api/v1/inject_t3d", std::string(R"({"blueprint":"/Game/Pastes/BP_Weather","t3d":)") + JsonStringOf(ReadAll(Pastes / "WidgetDesignerCopy.t3d")) + "}");
		EXPECT_EQ(Designer.first, 400) << Designer.second;
		ExpectHolds(Designer, {"\"error_code\":\"INVALID_T3D\",\"message\":\"widgetdesignertext:useedit_widget\""});
	}

	/**
	 * A part of a graph, exported with only its own links, goes back in without INVALID_T3D (the
	 * export's text is taken as sent, blanks and all).
	 */
	void ExpectAnExportedPartImportsBack(const FPost& Post, int Port, const std::string& Token)
	{
		httplib::Client Raw("127.0.0.1", Port);
		const httplib::Headers WithToken = {{"X-Sorvan-Token", Token}};
		const httplib::Result Part = Raw.Post("/api/v1/export_t3d", WithToken,
			R"({"blueprint":"/Game/Pastes/BP_Async","graph":"EventGraph","nodes":["K2Node_AsyncAction_0"],"strip":false})", "application/json");
		ASSERT_TRUE(Part && Part->status == 200);
		EXPECT_EQ(Part->body.find("LinkedTo="), std::string::npos) << Part->body;
		const std::string PartText = SentT3DOf(Part->body);
		ASSERT_FALSE(PartText.empty()) << Part->body;
		const auto Reimported = Post("/api/v1/inject_t3d", R"({"blueprint":"/Game/Pastes/BP_Async","t3d":")" + PartText + "\"}");
		ASSERT_EQ(Reimported.first, 200) << Reimported.second;
		ExpectHolds(Reimported, {"\"nodes_imported\":1"});
	}

	/** A transition rule holds pure nodes only, and a renamed state's transition goes by the state's new name. */
	void ExpectTransitionRulesKeepTheirRules(const FPost& Post, const fs::path& Pastes)
	{
		// A transition rule holds pure nodes only: Print String is refused and nothing is saved.
		ExpectHolds(Post("/api/v1/manage_state_machine", R"({"blueprint":"/Game/Characters/ABP_Character","state_machine":"Locomotion","operations":[
			{"action":"add_state","name":"Crouch"},{"action":"add_transition","from":"Idle","to":"Crouch"}]})"), {"\"operations_succeeded\":2"});
		const auto Refused = Post("/api/v1/inject_t3d", R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph/Locomotion/Idle->Crouch","t3d":)"
			+ JsonStringOf(ReadAll(Pastes / "FunctionBodyWithEntryAndResult.t3d")) + "}");
		EXPECT_EQ(Refused.first, 400) << Refused.second;
		ExpectHolds(Refused, {"SCHEMA_MISMATCH", "K2Node_CallFunction_0(K2Node_CallFunction)", "transitionrulegraph"});
		// A renamed state's transition is found by the state's new name in the rest of the batch, and no longer by the old one.
		ExpectHolds(Post("/api/v1/manage_state_machine", R"({"blueprint":"/Game/Characters/ABP_Character","state_machine":"Locomotion","operations":[
			{"action":"rename_state","state":"Crouch","new_name":"Crouch Low"},{"action":"set_transition_properties","from":"Idle","to":"crouch low","priority_order":3},
			{"action":"set_transition_properties","from":"Idle","to":"Crouch","priority_order":4}]})"),
			{"\"operations_succeeded\":2", "\"graph_address\":\"AnimGraph/Locomotion/CrouchLow\"", "\"properties_applied\":\"priority_order=3\"", "NotransitionIdle->Crouchatindex0(found0)", "IdletoCrouchLowwillneverbetaken"});
	}

	/**
	 * Animation pastes: a state machine with its states, transitions and conduit, and a whole
	 * animation graph whose Output Pose stays out (the graph keeps its own), both into the sample.
	 */
	void InjectAnimationPastes(const FPost& Post, const fs::path& Pastes)
	{
		ExpectHolds(Post("/api/v1/inject_t3d", R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph","t3d":)"
			+ JsonStringOf(ReadAll(Pastes / "StateMachineWithStatesTransitionsAndConduits.t3d")) + "}"), {"\"nodes_requested\":1", "\"nodes_imported\":1", "\"compile_success\":true"});
		ExpectHolds(Post("/api/v1/inject_t3d", R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph","t3d":)"
			+ JsonStringOf(ReadAll(Pastes / "AnimGraphWithOutputPose.t3d")) + "}"), {"\"nodes_requested\":3", "\"nodes_imported\":2", "AnimGraphNode_Root_0", "\"compile_success\":true"});
	}

	/** After a restart: the status the load found, and what is wrong with an orphaned Blueprint itself. */
	void ExpectStatusReadBackAfterRestart(const FPost& Post)
	{
		// Loaded, never compiled since: a batch that changes nothing reports the status the load found.
		const auto Standing = Post("/api/v1/manage_blueprint", R"({"blueprint":"/Game/Pastes/BP_MissingPlugin","operations":[{"action":"GET_CLASS_DEFAULT"}]})");
		ExpectHolds(Standing, {"\"compilation\":{\"success\":false", "BaseAsyncTask:MissingfunctionShowExternalLoginUI"});
		ExpectHolds(Post("/api/v1/manage_blueprint", R"({"blueprint":"/Game/Pastes/BP_Operators","operations":[{"action":"GET_CLASS_DEFAULT"}]})"), {"\"compilation\":{\"success\":true"});
		// What is wrong with the Blueprint itself is listed as a compile lists it.
		const char* OrphanFindings[] = {"\"message\":\"Blueprint'BP_Orphan'hasnoparentclass;reparentittoavalidclass\"",
			"\"message\":\"Blueprint'BP_Orphan'implementsaninterfacethatcannotbefound;removeitorrestoretheinterface\""};
		const auto OrphanStanding = Post("/api/v1/manage_blueprint", R"({"blueprint":"/Game/Orphans/BP_Orphan","operations":[{"action":"GET_CLASS_DEFAULT"}]})");
		ExpectHolds(OrphanStanding, {"\"compilation\":{\"success\":false"});
		const auto OrphanCompiled = Post("/api/v1/compile", R"({"blueprint":"/Game/Orphans/BP_Orphan"})");
		for (const char* Finding : OrphanFindings)
		{
			ExpectHolds(OrphanStanding, {Finding});
			const std::string Message = std::string(Finding).substr(std::string("\"message\":\"").size());
			ExpectHolds(OrphanCompiled, {Message.substr(0, Message.size() - 1).c_str()});
		}
	}
}

// The engine pastes of node classes the editor lacked (an async action, Enum to String, promotable
// operators as the engine copies them, a proxy node of a missing plugin, a Make Array into a missing
// function, a function body with its entry and result) go in through the import route; each arrives
// whole, the reply tells the truth about the compile, a part exported back in imports cleanly, a
// transition rule refuses an exec node before anything is saved, and a restarted host reads the
// same status back.
TEST_F(HostEndToEndTest, EnginePastesOfEveryNodeClassImportWholeAndTellTheTruth)
{
	WriteWindCollection(Project);
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	const fs::path Pastes = fs::path(SORVAN_SOURCE_DIR) / "Tests" / "BlueprintCompiler" / "Fixtures" / "EnginePastes";
	InjectEveryEnginePaste(Post, Pastes);
	ASSERT_FALSE(HasFatalFailure());
	ExpectWidgetDesignerTextRefused(Post, Pastes);
	ExpectAnExportedPartImportsBack(Post, Port, ReadAll(Home / ".sorvan" / "server_token"));
	ASSERT_FALSE(HasFatalFailure());
	ExpectTransitionRulesKeepTheirRules(Post, Pastes);
	InjectAnimationPastes(Post, Pastes);
	ExpectPastedStatus(Post);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	WriteOrphanBlueprint(Project);
	ASSERT_FALSE(HasFatalFailure());

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectStatusReadBackAfterRestart(Post);
	ExpectPastedStatus(Post);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A project whose Saved/Logs, or whose Saved, is a link out of it: the log, which holds the chat page's
// address, is not written there and nothing there is renamed aside; the host runs, logs to its console
// only and says so once.
TEST_F(HostEndToEndTest, ALinkedLogFolderKeepsTheLogInTheConsole)
{
	const fs::path Outside = Folder / "outside";
	for (const fs::path& Linked : {Project / "Saved" / "Logs", Project / "Saved"})
	{
		SCOPED_TRACE(Linked.string());
		fs::remove_all(Outside);
		fs::create_directories(Outside);
		std::ofstream(Outside / "DemoProject.log", std::ios::binary) << "outside log";
		fs::remove_all(Linked);
		fs::create_directories(Linked.parent_path());
		fs::create_directory_symlink(Outside, Linked);
		StartHost();
		ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
		PostExpecting("/api/v1/describe_graph", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph"})", {"\"success\":true"});
		EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

		std::vector<std::string> Names;
		for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Outside))
		{
			Names.push_back(Entry.path().lexically_relative(Outside).string());
		}
		EXPECT_EQ(Names, std::vector<std::string>{"DemoProject.log"});
		EXPECT_EQ(ReadAll(Outside / "DemoProject.log"), "outside log");
		const std::string Console = ReadAll(Folder / "output.txt");
		EXPECT_EQ(SorvanTestLog::CountOccurrences(Console, "logging to the console only"), 1u) << Console;
		EXPECT_NE(Console.find("Cannot write the log file " + (Project / "Saved" / "Logs" / "DemoProject.log").string() + " (" + Linked.string() + " is a link)"),
			std::string::npos) << Console;
		fs::remove(Linked);
	}
}

// A folder of Content that is a link out of the project: creating, duplicating or moving an asset into
// it is refused with an error naming the link; nothing is written or renamed outside, and the asset
// that was to move is where it was, its file unchanged.
TEST_F(HostEndToEndTest, AssetsAreNeverSavedThroughALinkedContentFolder)
{
	const fs::path Outside = Folder / "outside";
	fs::create_directories(Outside);
	fs::create_directory_symlink("../../outside", Project / "Content" / "Ext");
	const fs::path GameMode = Project / "Content" / "Blueprints" / "BP_DemoGameMode.uasset";
	const std::string GameModeBefore = ReadAll(GameMode);
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::string Link = (Project / "Content" / "Ext").string();
	const std::pair<const char*, std::string> Requests[] = {
		{"/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Out","path":"/Game/Ext"})"},
		{"/api/v1/create_asset", R"({"asset_type":"Material","name":"M_Out","path":"/Game/Ext/Deeper"})"},
		{"/api/v1/manage_asset", R"({"action":"duplicate","asset_path":"/Game/Blueprints/BP_DemoActor","new_name":"BP_Copy","new_path":"/Game/Ext"})"},
		{"/api/v1/manage_asset", R"({"action":"move","asset_path":"/Game/Blueprints/BP_DemoGameMode","new_path":"/Game/Ext"})"},
	};
	for (const auto& [Path, Body] : Requests)
	{
		SCOPED_TRACE(Body);
		const std::pair<int, std::string> Reply = PostJson(Path, Body);
		EXPECT_EQ(Reply.first, 403) << Reply.second;
		EXPECT_NE(Reply.second.find("\"LINKED_FOLDER\""), std::string::npos) << Reply.second;
		EXPECT_NE(Reply.second.find(Link + "isalink"), std::string::npos) << Reply.second;
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_TRUE(fs::is_empty(Outside));
	EXPECT_EQ(ReadAll(GameMode), GameModeBefore);
}

// A project copy someone prepared: a FIFO named like a Blueprint, special and huge files and a link
// out in the pasted images' folder, a sessions folder that links out of the project and a save's
// leftover temporary file. The host starts, answers status and the read routes, refuses each hostile
// image with its reason, deletes nothing outside the project and removes the leftover.
TEST_F(HostEndToEndTest, StartsAndServesAProjectHoldingHostileFiles)
{
	namespace Hostile = SorvanTestHostileFiles;
	const fs::path Outside = Folder / "outside";
	const fs::path Clipboard = Project / "Saved" / "Sorvanix" / "clipboard";
	fs::create_directories(Outside);
	fs::create_directories(Clipboard);
	std::ofstream(Outside / "secret.png", std::ios::binary) << "outside";
	const std::string OldId = "0f8fad5b-d9cb-469f-a165-70867728950e";
	for (const std::string& Name : {std::string("measurements-2024.jsonl"), OldId + ".jsonl"})
	{
		std::ofstream(Outside / Name, std::ios::binary) << "user data";
		fs::last_write_time(Outside / Name, fs::file_time_type::clock::now() - std::chrono::hours(24 * 100));
	}
	ASSERT_TRUE(Hostile::MakeLink(Outside.string(), (Project / "Saved" / "Sorvanix" / "sessions").string()));
	const fs::path FifoAsset = Project / "Content" / "Blueprints" / "BP_Fifo.uasset";
	ASSERT_TRUE(Hostile::MakeFifo(FifoAsset.string()));
	ASSERT_TRUE(Hostile::MakeFifo((Clipboard / "fifo.png").string()));
	ASSERT_TRUE(Hostile::MakeLink("/dev/zero", (Clipboard / "device.png").string()));
	ASSERT_TRUE(Hostile::MakeLink((Outside / "secret.png").string(), (Clipboard / "out.png").string()));
	ASSERT_TRUE(Hostile::MakeSparse((Clipboard / "huge.png").string(), 3ll * 1024 * 1024 * 1024));
	std::ofstream(Clipboard / "shot.png", std::ios::binary) << SorvanTestPictures::Png;
	std::ofstream(Clipboard / "words.png", std::ios::binary) << "png bytes";
	std::ofstream(Project / "Content" / "Blueprints" / ".save-4242-0.tmp", std::ios::binary) << "half a package";
	const Hostile::FFifoUnblocker AssetUnblocker(FifoAsset.string());
	const Hostile::FFifoUnblocker ImageUnblocker((Clipboard / "fifo.png").string());

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::string Token = ReadAll(Home / ".sorvan" / "server_token");
	httplib::Client Client("127.0.0.1", Port);
	const httplib::Headers WithToken = {{"X-Sorvan-Token", Token}};
	const httplib::Result Status = Client.Get("/api/v1/status", WithToken);
	ASSERT_TRUE(Status);
	EXPECT_EQ(Status->status, 200);

	struct FCase
	{
		const char* Name;
		int Status;
		std::string Body;
	};
	const FCase Cases[] = {
		{"shot.png", 200, SorvanTestPictures::Png},
		{"words.png", 403, R"({"errorCode":"image_refused","errorMessage":"words.png cannot be read: it is no PNG or JPEG picture"})"},
		{"fifo.png", 403, R"({"errorCode":"not_regular_file","errorMessage":"fifo.png is not a regular file"})"},
		{"device.png", 403, R"({"errorCode":"not_regular_file","errorMessage":"device.png is not a regular file"})"},
		{"out.png", 403, R"({"errorCode":"image_refused","errorMessage":"out.png is outside its folder"})"},
		{"huge.png", 413, R"({"errorCode":"image_too_large","errorMessage":"huge.png is 3221225472 bytes, over the cap of 33554432 bytes"})"},
	};
	for (const FCase& Case : Cases)
	{
		const httplib::Result Image = Client.Get(std::string("/api/v1/image?f=") + Case.Name, WithToken);
		ASSERT_TRUE(Image) << Case.Name;
		EXPECT_EQ(Image->status, Case.Status) << Case.Name;
		EXPECT_EQ(Image->body, Case.Body) << Case.Name;
	}
	PostExpecting("/api/v1/describe_graph", R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"EventGraph"})", {"\"success\":true"});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	const std::string Log = ReadAll(Project / "Saved" / "Logs" / "DemoProject.log");
	EXPECT_NE(Log.find("Skipped " + fs::absolute(FifoAsset).lexically_normal().string() + ": not a regular file"), std::string::npos) << Log;
	EXPECT_NE(Log.find("Removed 1 temporary file(s) left by interrupted saves"), std::string::npos) << Log;
	EXPECT_FALSE(fs::exists(Project / "Content" / "Blueprints" / ".save-4242-0.tmp"));
	EXPECT_EQ(ReadAll(Outside / "measurements-2024.jsonl"), "user data");
	EXPECT_EQ(ReadAll(Outside / (OldId + ".jsonl")), "user data");
	EXPECT_EQ(ReadAll(Outside / "secret.png"), "outside");
}

// A name is kept as given or refused, and a rename lasts once what its reply lists is saved: here a
// child saved alone after its parent's rename takes the renamed parent's package with it.
TEST_F(HostEndToEndTest, NamesAndARenameSurviveARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto Post = [this](const char* Path, const std::string& Body) { return PostJson(Path, Body); };
	auto ExpectHolds = [](const std::pair<int, std::string>& Reply, std::initializer_list<const char*> Parts)
	{
		EXPECT_EQ(Reply.first, 200) << Reply.second;
		for (const char* Part : Parts)
		{
			EXPECT_NE(Reply.second.find(Part), std::string::npos) << Part << "\n" << Reply.second;
		}
	};
	ExpectHolds(Post("/api/v1/manage_blueprint", R"({"blueprint":"BP_DemoActor","operations":[
		{"action":"add_function","name":"fBack\\s"},{"action":"add_macro","name":"mBack\\s"},
		{"action":"add_event_dispatcher","name":"dBack\\s","params":[{"name":"Amount","type":"int"}]},
		{"action":"add_function","name":"EventGraph"}]})"),
		{R"("function":"fBack\\s","graph":"fBack\\s")", R"("macro":"mBack\\s","graph":"mBack\\s")", R"("params_added":1)", R"("error_code":"INVALID_NAME")",
			R"("compilation":{"success":true)"});
	ExpectHolds(Post("/api/v1/manage_components", R"({"blueprint":"BP_DemoActor","operations":[{"action":"add_component","class":"SceneComponent","name":"cBack\\s"}]})"),
		{R"("component":"cBack\\s")"});
	ExpectHolds(Post("/api/v1/manage_asset", R"({"action":"rename","asset_path":"/Game/Blueprints/BP_DemoActor","new_name":"BP_DemoRenamed"})"),
		{R"("packages_to_save":["/Game/Blueprints/BP_DemoRenamed","/Game/Blueprints/BP_DemoActor",)", R"("/Game/Blueprints/BP_DemoChildActor")"});
	ExpectHolds(Post("/api/v1/manage_asset", R"({"action":"save","asset_path":"/Game/Blueprints/BP_DemoChildActor"})"),
		{R"("also_saved":["/Game/Blueprints/BP_DemoRenamed"])"});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectHolds(Post("/api/v1/compile", R"({"blueprint":"/Game/Blueprints/BP_DemoChildActor"})"), {R"("status":"compiled")"});
	EXPECT_NE(ReadAll(Project / "Content" / "Blueprints" / "BP_DemoChildActor.uasset").find("/Game/Blueprints/BP_DemoRenamed.BP_DemoRenamed_C"), std::string::npos);
	ExpectHolds(Post("/api/v1/manage_blueprint", R"({"blueprint":"/Game/Blueprints/BP_DemoRenamed","operations":[
		{"action":"add_function","name":"fBack\\s"},{"action":"add_macro","name":"mBack\\s"},{"action":"add_event_dispatcher","name":"dBack\\s"}]})"),
		{R"("error_code":"FUNCTION_ALREADY_EXISTS")", R"("error_code":"MACRO_ALREADY_EXISTS")", R"("error_code":"DISPATCHER_ALREADY_EXISTS")"});
	// The dispatcher's signature graph came back with its parameter, and the batch above saved it again.
	const std::string Renamed = ReadAll(Project / "Content" / "Blueprints" / "BP_DemoRenamed.uasset");
	const size_t Signature = Renamed.find(R"( Name="dBack\s")");
	ASSERT_NE(Signature, std::string::npos);
	EXPECT_NE(Renamed.find(R"(PinName="Amount")", Signature), std::string::npos);
	ExpectHolds(Post("/api/v1/export_t3d", R"({"blueprint":"/Game/Blueprints/BP_DemoRenamed","graph":"fBack\\s"})"), {"K2Node_FunctionEntry"});
	ExpectHolds(Post("/api/v1/manage_components", R"({"blueprint":"/Game/Blueprints/BP_DemoRenamed","operations":[{"action":"get_component_property","name":"cBack\\s"}]})"),
		{R"("success":true,"component":"cBack\\s")"});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// An agent that retries a paste of the engine's own clipboard text through the import route: the
// second copy's event is left out and named, and the first copy keeps its wires, also in the file a
// restarted host loads.
TEST_F(HostEndToEndTest, ARepeatedPasteLeavesTheFirstCopyWiredAcrossARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ASSERT_EQ(PostJson("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Repeated","path":"/Game/Pasted"})").first, 200);
	const fs::path Paste = fs::path(SORVAN_SOURCE_DIR) / "Tests" / "BlueprintCompiler" / "Fixtures" / "EnginePastes" / "AsyncActionAndEnumNames.t3d";
	const std::string Body = R"({"blueprint":"/Game/Pasted/BP_Repeated","t3d":)" + JsonStringOf(ReadAll(Paste)) + "}";
	const auto First = PostJson("/api/v1/inject_t3d", Body);
	ASSERT_EQ(First.first, 200) << First.second;
	EXPECT_EQ(First.second.find("import_warnings"), std::string::npos) << First.second;
	const auto Second = PostJson("/api/v1/inject_t3d", Body);
	ASSERT_EQ(Second.first, 200) << Second.second;
	// The reply as the helper gives it, without blanks.
	for (const char* Expected : {"\"nodes_imported\":4", "Missing:K2Node_Event_0.Schemarejection:K2Node_Event_0(K2Node_Event:theBlueprintalreadyhasthisevent"})
	{
		EXPECT_NE(Second.second.find(Expected), std::string::npos) << Expected << "\n" << Second.second;
	}
	EXPECT_EQ(Second.second.find("replaced"), std::string::npos) << Second.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const auto Exported = PostJson("/api/v1/export_t3d", R"({"blueprint":"/Game/Pasted/BP_Repeated","graph":"EventGraph","nodes":["K2Node_Event_0"],"include_linked":true})");
	ASSERT_EQ(Exported.first, 200) << Exported.second;
	// The first copy's event still leads to the first copy's action, and nothing else does.
	const std::string Text = Exported.second.substr(0, Exported.second.find("\"node_count\""));
	EXPECT_NE(Text.find("LinkedTo=(K2Node_AsyncAction_00BD42B90AA3FA63D328323FF6B2A14DC)"), std::string::npos) << Exported.second;
	EXPECT_EQ(Text.find("K2Node_AsyncAction_1"), std::string::npos) << Exported.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// The engine's removal of a variable in use takes its getters with it: the reply of the route names
// them and the pins they fed, and the restarted host finds the Blueprint as the reply described it.
TEST_F(HostEndToEndTest, ARemovalNamesWhatItDeletedAndTheRestartAgrees)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const auto Removed = PostJson("/api/v1/manage_blueprint", R"({"blueprint":"/Game/Blueprints/BP_DemoDoor","operations":[{"action":"remove_variable","name":"OpenCount"}]})");
	ASSERT_EQ(Removed.first, 200) << Removed.second;
	for (const char* Expected : {"\"deleted_nodes\":[\"EventGraph:K2Node_VariableGet_140(", "\"unlinked_pins\":[", "EventGraph:K2Node_SwitchInteger_0.Selection",
			 "EventGraph:K2Node_CallDelegate_0.Count"})
	{
		EXPECT_NE(Removed.second.find(Expected), std::string::npos) << Expected << "\n" << Removed.second;
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const auto Described = PostJson("/api/v1/describe_graph", R"({"blueprint":"/Game/Blueprints/BP_DemoDoor","graph":"EventGraph"})");
	ASSERT_EQ(Described.first, 200) << Described.second;
	EXPECT_EQ(Described.second.find("K2Node_VariableGet_140"), std::string::npos) << Described.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// Through the local API and a restart: a name one kind of member holds is refused to every other
// kind in any letter case, and the Blueprint reloads whole (no load warnings, later edits saved);
// a set of floats reads back at the digits that keep its elements apart, and the read written back
// leaves the package's bytes as they were.
TEST_F(HostEndToEndTest, NamesClashNowhereAndReadSetsWriteBackExactlyAcrossARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const fs::path File = Project / "Content" / "Blueprints" / "BP_DemoActor.uasset";
	const auto Added = PostJson("/api/v1/manage_blueprint", R"J({"blueprint":"BP_DemoActor","operations":[{"action":"add_variable","name":"Gauge","type":"float"},
		{"action":"add_variable","name":"Weights","type":"set<float>"},{"action":"set_class_default","property":"Weights","value":"(0.1,0.1000004)"},
		{"action":"add_function","name":"GAUGE"}]})J");
	ExpectHolds(Added, {"\"error_code\":\"INVALID_NAME\",\"error\":\"Invalidname'GAUGE':theBlueprintalreadyhasthevariable'Gauge'\"", "\"compilation\":{\"success\":true"});
	const auto Component = PostJson("/api/v1/manage_components", R"({"blueprint":"BP_DemoActor","operations":[{"action":"add_component","class":"SceneComponent","name":"gauge"}]})");
	ExpectHolds(Component, {"\"error_code\":\"INVALID_NAME\",\"error\":\"Invalidname'gauge':theBlueprintalreadyhasthevariable'Gauge'\""});
	ExpectHolds(PostJson("/api/v1/manage_state_machine", R"({"blueprint":"/Game/Characters/ABP_Character","operations":[{"action":"add_state_machine","name":"locomotion"}]})"),
		{"\"error\":\"Invalidname'locomotion':theBlueprintalreadyhasthestatemachine'Locomotion'\""});

	const std::string Read = R"({"blueprint":"BP_DemoActor","operations":[{"action":"get_class_default","property":"Weights"}]})";
	ExpectHolds(PostJson("/api/v1/manage_blueprint", Read), {"\"value\":\"(0.1,0.1000004)\""});
	const std::string Saved = ReadAll(File);
	ExpectHolds(PostJson("/api/v1/manage_blueprint", R"J({"blueprint":"BP_DemoActor","operations":[{"action":"set_class_default","property":"Weights","value":"(0.1,0.1000004)"}]})J"),
		{"\"success\":true,\"blueprint\""});
	EXPECT_EQ(ReadAll(File), Saved);
	ExpectHolds(PostJson("/api/v1/manage_blueprint", R"J({"blueprint":"BP_DemoActor","operations":[{"action":"set_class_default","property":"Weights","value":"(0.1,0.10000000001)"}]})J"),
		{"\"error_code\":\"INVALID_VALUE\"", "'0.1'and'0.10000000001'areoneandthesamefloat"});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	EXPECT_EQ(ReadAll(File), Saved);

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const auto Reread = PostJson("/api/v1/manage_blueprint", Read);
	ExpectHolds(Reread, {"\"value\":\"(0.1,0.1000004)\""});
	EXPECT_EQ(Reread.second.find("load_warnings"), std::string::npos) << Reread.second;
	const auto Edited = PostJson("/api/v1/manage_blueprint", R"({"blueprint":"BP_DemoActor","operations":[{"action":"set_class_default","property":"Gauge","value":"1e-07"},
		{"action":"get_class_default","property":"Gauge"}]})");
	ExpectHolds(Edited, {"\"value\":\"1e-07\""});
	EXPECT_EQ(Edited.second.find("\"saved\":false"), std::string::npos) << Edited.second;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A template-like graph as the engine writes it: a custom event into a validated get, IncrementInt,
// a boolean's branch get, FlipFlop (its unnamed input) and DecrementInt. It pastes whole, compiles
// clean, and after a restart every exec output of the chain still links a live, named pin.
TEST_F(HostEndToEndTest, TemplateGraphThroughMacrosAndValidatedGetsKeepsItsExecChainAfterARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Spawner","path":"/Game/Templates"})", {});
	PostExpecting("/api/v1/manage_blueprint", R"({"blueprint":"/Game/Templates/BP_Spawner","operations":[
		{"action":"add_variable","name":"Target","type":"object:Actor"},{"action":"add_variable","name":"Count","type":"int"},
		{"action":"add_variable","name":"bReady","type":"bool"}]})", {"\"compilation\":{\"success\":true"});
	const fs::path Paste = fs::path(SORVAN_SOURCE_DIR) / "Tests" / "BlueprintCompiler" / "Fixtures" / "EngineTemplates" / "MacrosAndGetVariations.t3d";
	const std::string Injected = PostExpecting("/api/v1/inject_t3d", R"({"blueprint":"/Game/Templates/BP_Spawner","t3d":)" + JsonStringOf(ReadAll(Paste)) + "}",
		{"\"nodes_imported\":7", "\"compile_success\":true", "\"compile_messages\":[]"});
	EXPECT_EQ(Injected.find("import_warnings"), std::string::npos) << Injected;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/compile", R"({"blueprint":"/Game/Templates/BP_Spawner"})", {"\"status\":\"compiled\"", "\"warnings\":0"});
	const std::string Exported = PostExpecting("/api/v1/export_t3d", R"({"blueprint":"/Game/Templates/BP_Spawner","graph":"EventGraph","strip":false})",
		{"CurrentVariation=ValidatedObject", "CurrentVariation=Branch", "StandardMacros:IncrementInt", "StandardMacros:FlipFlop"});
	// The exec outputs along the chain, each written with its links: the event's, the validated get's
	// "Is Valid", IncrementInt's "  ", the branch get's "True" and FlipFlop's A.
	int Linked = 0;
	int Orphaned = 0;
	// The replies come without blanks: "CustomProperties Pin (" reads "CustomPropertiesPin(".
	for (size_t At = Exported.find("CustomPropertiesPin("); At != std::string::npos; At = Exported.find("CustomPropertiesPin(", At + 1))
	{
		const std::string Record = Exported.substr(At, Exported.find("\\r\\n", At) - At);
		const bool bExecOutput = Record.find("Direction=\\\"EGPD_Output\\\",PinType.PinCategory=\\\"exec\\\"") != std::string::npos;
		Linked += bExecOutput && Record.find("LinkedTo=(") != std::string::npos ? 1 : 0;
		Orphaned += Record.find("bOrphanedPin=True") != std::string::npos ? 1 : 0;
	}
	EXPECT_EQ(Linked, 5) << Exported;
	EXPECT_EQ(Orphaned, 0) << Exported;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// An input action event whose action asset the project lacks keeps the reference its text named: the
// paste names the missing action, the compile calls the node by the action's name, and after a restart
// the compile still does and the exported text holds the same reference.
TEST_F(HostEndToEndTest, AMissingInputActionIsNamedByItsPathAcrossARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Crouch","path":"/Game/Input","parent_class":"Character"})", {});
	const std::string Engine = ReadAll(fs::path(SORVAN_SOURCE_DIR) / "Tests" / "BlueprintCompiler" / "Fixtures" / "EnginePastes" / "EnhancedInputActions.t3d");
	std::string Node = Engine.substr(0, Engine.find("End Object") + 10) + "\n";
	for (size_t At = Node.find("IA_Jump"); At != std::string::npos; At = Node.find("IA_Jump", At))
	{
		Node.replace(At, 7, "IA_Crouch");
	}
	// The node alone: its links lead to nodes this paste does not hold.
	for (size_t At = Node.find("LinkedTo=("); At != std::string::npos; At = Node.find("LinkedTo=(", At))
	{
		Node.erase(At, Node.find("),", At) + 2 - At);
	}
	const char* const Named = "IA_Crouchrefersto'/Game/ThirdPerson/Input/Actions/IA_Crouch.IA_Crouch'(itsInputAction),whichcannotbefound";
	PostExpecting("/api/v1/inject_t3d", R"({"blueprint":"/Game/Input/BP_Crouch","t3d":)" + JsonStringOf(Node) + "}",
		{"\"nodes_imported\":1", "'IA_Crouch'(/Game/ThirdPerson/Input/Actions/IA_Crouch.IA_Crouch)", Named});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const auto Compiled = PostJson("/api/v1/compile", R"({"blueprint":"/Game/Input/BP_Crouch"})");
	EXPECT_NE(Compiled.second.find(Named), std::string::npos) << Compiled.second;
	PostExpecting("/api/v1/export_t3d", R"({"blueprint":"/Game/Input/BP_Crouch","graph":"EventGraph","strip":false})",
		{"InputAction=\\\"/Script/EnhancedInput.InputAction'/Game/ThirdPerson/Input/Actions/IA_Crouch.IA_Crouch'\\\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// Nodes naming a class, a struct and a member parent the project lacks keep what they named: the paste
// names each, the compile names each by its path, and after a restart the compile still does and the
// exported text holds the same lines.
TEST_F(HostEndToEndTest, MissingClassesAndStructsAreKeptByTheirPathsAcrossARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_Keeper","path":"/Game/Keep","parent_class":"Actor"})", {});
	const std::string Gone = "\"/Script/Engine.BlueprintGeneratedClass'/Game/Missing/BP_Gone.BP_Gone_C'\"";
	const std::string Cast = "TargetType=" + Gone;
	const std::string Call = "FunctionReference=(MemberParent=" + Gone + ",MemberName=\"OpenDoor\")";
	const std::string Make = "StructType=\"/Script/Engine.UserDefinedStruct'/Game/Missing/S_Gone.S_Gone'\"";
	const std::string Text = "Begin Object Class=/Script/BlueprintGraph.K2Node_DynamicCast Name=\"K2Node_DynamicCast_0\"\n   " + Cast + "\nEnd Object\n"
		"Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"K2Node_CallFunction_0\"\n   " + Call + "\nEnd Object\n"
		"Begin Object Class=/Script/BlueprintGraph.K2Node_MakeStruct Name=\"K2Node_MakeStruct_0\"\n   " + Make + "\nEnd Object\n";
	const std::vector<std::string> Named = {"CastToBP_Gonerefersto'/Game/Missing/BP_Gone.BP_Gone_C'(itsTargetType),whichcannotbefound",
		"refersto'/Game/Missing/BP_Gone.BP_Gone_C'(itsMemberParent),whichcannotbefound",
		"MakeS_Gonerefersto'/Game/Missing/S_Gone.S_Gone'(itsStructType),whichcannotbefound"};
	const auto Expect = [this](const char* Path, const std::string& Body, const std::vector<std::string>& Parts)
	{
		const auto Reply = PostJson(Path, Body);
		EXPECT_EQ(Reply.first, 200) << Path << "\n" << Reply.second;
		for (const std::string& Part : Parts)
		{
			EXPECT_NE(Reply.second.find(Part), std::string::npos) << Part << "\n" << Reply.second;
		}
	};
	std::vector<std::string> Pasted = Named;
	Pasted.push_back("\"nodes_imported\":3");
	Pasted.push_back("'BP_Gone_C'(/Game/Missing/BP_Gone.BP_Gone_C),whichthiseditordoesnothave:itsTargetTypekeepsthereference");
	Pasted.push_back("'S_Gone'(/Game/Missing/S_Gone.S_Gone),whichthiseditordoesnothave:itsStructTypekeepsthereference");
	Expect("/api/v1/inject_t3d", R"({"blueprint":"/Game/Keep/BP_Keeper","t3d":)" + JsonStringOf(Text) + "}", Pasted);
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	Expect("/api/v1/compile", R"({"blueprint":"/Game/Keep/BP_Keeper"})", Named);
	// The export's text is a JSON string: its quotes come escaped.
	const auto Escaped = [](std::string Line)
	{
		for (size_t At = Line.find('"'); At != std::string::npos; At = Line.find('"', At + 2))
		{
			Line.insert(At, 1, '\\');
		}
		return Line;
	};
	Expect("/api/v1/export_t3d", R"({"blueprint":"/Game/Keep/BP_Keeper","graph":"EventGraph","strip":false})", {Escaped(Cast), Escaped(Call), Escaped(Make)});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// The standard library reaches users as the engine's does: an engine text using the array library,
// IncrementInt and Text Block Set Text pastes onto project members and compiles, Get Current Level
// Name is inserted as the callable node it is, and all of it is there after a restart.
TEST_F(HostEndToEndTest, StandardLibraryPastesAndInsertsAndSurvivesARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	auto ExpectAll = [](const std::pair<int, std::string>& Reply, std::initializer_list<const char*> Parts)
	{
		ASSERT_EQ(Reply.first, 200) << Reply.second;
		for (const char* Part : Parts)
		{
			EXPECT_NE(Reply.second.find(Part), std::string::npos) << Part << "\n" << Reply.second;
		}
	};
	ExpectAll(PostJson("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_ScoreKeeper","path":"/Game/Scoring"})"), {});
	ExpectAll(PostJson("/api/v1/manage_blueprint", R"({"blueprint":"/Game/Scoring/BP_ScoreKeeper","operations":[
		{"action":"add_variable","name":"Scores","type":"array<int>"},{"action":"add_variable","name":"Count","type":"int"},
		{"action":"add_variable","name":"ScoreText","type":"object:/Script/UMG.TextBlock"}]})"), {"\"variable\":\"ScoreText\"", "\"compilation\":{\"success\":true"});
	const fs::path Paste = fs::path(SORVAN_SOURCE_DIR) / "Tests" / "BlueprintCompiler" / "Fixtures" / "EnginePastes" / "ArrayMacroAndTextBlockCalls.t3d";
	const auto Injected = PostJson("/api/v1/inject_t3d", R"({"blueprint":"/Game/Scoring/BP_ScoreKeeper","t3d":)" + JsonStringOf(ReadAll(Paste)) + "}");
	ExpectAll(Injected, {"\"nodes_imported\":9", "\"compile_success\":true", "\"compile_messages\":[]"});
	EXPECT_EQ(Injected.second.find("import_warnings"), std::string::npos) << Injected.second;
	ExpectAll(PostJson("/api/v1/insert_node", R"({"blueprint":"/Game/Scoring/BP_ScoreKeeper","node":"Get Current Level Name","class":"GameplayStatics"})"),
		{"\"name\":\"execute\"", "\"name\":\"bRemovePrefixString\"", "\"compile_success\":true"});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	ExpectAll(PostJson("/api/v1/compile", R"({"blueprint":"/Game/Scoring/BP_ScoreKeeper"})"), {"\"status\":\"compiled\""});
	const auto Exported = PostJson("/api/v1/export_t3d", R"({"blueprint":"/Game/Scoring/BP_ScoreKeeper","graph":"EventGraph","strip":false})");
	ExpectAll(Exported, {"K2Node_CallArrayFunction", "MemberName=\\\"Array_Add\\\"", "MemberName=\\\"Array_Length\\\"", "StandardMacros:IncrementInt",
		"MemberName=\\\"SetText\\\"", "MemberName=\\\"GetCurrentLevelName\\\"", "DefaultValue=\\\"5\\\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// What an edit costs and keeps, over HTTP: a notify by a new name and a slot track change the
// montage's skeleton, which is saved with the montage (or named when it cannot be); a one-widget
// edit answers with that widget, the tree only when asked; a folder search answers all of the
// folder beside 10,000 assets elsewhere, whose names sort among the folder's.
TEST_F(HostEndToEndTest, EditsSaveEveryPackageTheyChangeAndRepliesCostTheirWork)
{
	for (int Index = 0; Index < 10000; ++Index)
	{
		char Name[32];
		std::snprintf(Name, sizeof(Name), "M_Filler_%05d", Index);
		const fs::path Folder = Project / "Content" / "Crowd" / ("Part" + std::to_string(Index % 20));
		fs::create_directories(Folder);
		std::ofstream(Folder / (std::string(Name) + ".uasset")) << "Begin Package Name=\"/Game/Crowd/Part" << Index % 20 << "/" << Name << "\"\nBegin Object Class=/Script/Engine.Texture2D Name=\""
																<< Name << "\" Flags=\"Public|Standalone|Transactional\"\nEnd Object\nEnd Package\n";
	}
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");

	const std::string Found = PostExpecting("/api/v1/search_assets", R"({"path":"/Game/Blueprints","limit":200})", {"\"total\":10", "\"asset_name\":\"S_DemoLoadout\""});
	EXPECT_EQ(Found.find("M_Filler"), std::string::npos) << Found;

	const std::string Skeleton = "/Game/Characters/SK_Mannequin";
	PostExpecting("/api/v1/manage_animation", R"({"asset":"/Game/Characters/AM_JumpLand","operations":[{"action":"add_notify","name":"LandDust","time":0.1},
		{"action":"add_slot_track","slot_name":"FullBody"}]})", {"\"operations_succeeded\":2", ("\"also_saved\":[\"" + Skeleton + "\"]").c_str()});
	const fs::path SkeletonFile = Project / "Content" / "Characters" / "SK_Mannequin.uasset";
	fs::permissions(SkeletonFile, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
	PostExpecting("/api/v1/manage_animation", R"({"asset":"/Game/Characters/AM_JumpLand","operations":[{"action":"add_slot_track","slot_name":"Locked"}]})",
		{"\"saved\":false", ("\"packages_to_save\":[\"" + Skeleton + "\"]").c_str()});
	fs::permissions(SkeletonFile, fs::perms::owner_write, fs::perm_options::add);

	PostExpecting("/api/v1/create_asset", R"({"asset_type":"WidgetBlueprint","name":"WBP_Hud","path":"/Game/UI","root_widget":"none"})", {});
	PostExpecting("/api/v1/edit_widget", R"({"widget":"/Game/UI/WBP_Hud","operations":[{"action":"add_widget","class":"CanvasPanel","name":"Root"},
		{"action":"add_widget","class":"TextBlock","name":"Health","parent":"Root"},{"action":"add_widget","class":"TextBlock","name":"Ammo","parent":"Root"}]})",
		{"\"operations_succeeded\":3"});
	const std::string OneEdit = PostExpecting("/api/v1/edit_widget",
		R"({"widget":"/Game/UI/WBP_Hud","operations":[{"action":"set_widget_property","name":"Ammo","properties":{"Text":"30"}}]})",
		{"\"tree\":{", "\"text\":\"30\"", "\"name\":\"Health\"", "\"widget_count\":3"});
	EXPECT_EQ(OneEdit.find("changed_widgets"), std::string::npos) << OneEdit;
	const std::string Removal = PostExpecting("/api/v1/edit_widget", R"({"widget":"/Game/UI/WBP_Hud","include_tree":false,"operations":[{"action":"remove_widget","name":"Health"}]})",
		{"\"removed_widgets\":[\"Health\"]", "\"widget_count\":2"});
	EXPECT_EQ(Removal.find("\"tree\""), std::string::npos) << Removal;
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	// Only the slot the read-only file refused is left: named at the exit, as in the reply.
	const std::string Output = ReadAll(Folder / "output.txt");
	EXPECT_NE(Output.find("1 asset has unsaved changes that were not saved: " + Skeleton), std::string::npos) << Output;

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const std::string Saved = ReadAll(SkeletonFile);
	EXPECT_NE(Saved.find("LandDust"), std::string::npos) << Saved;
	EXPECT_NE(Saved.find("FullBody"), std::string::npos) << Saved;
	EXPECT_EQ(Saved.find("Locked"), std::string::npos) << Saved;
	PostExpecting("/api/v1/manage_animation", R"({"asset":"/Game/Characters/AM_JumpLand","operations":[{"action":"get"}]})", {"LandDust", "FullBody"});
	PostExpecting("/api/v1/describe_widget", R"({"widget":"/Game/UI/WBP_Hud"})", {"\"text\":\"30\"", "\"widget_count\":2"});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// A level Blueprint is made from the engine's level script class, and engine text of the standard loops
// and of the generic To Text node pastes into it whole, compiles, and reads back the engine's pin names
// after a restart.
TEST_F(HostEndToEndTest, EngineLoopsAndToTextPasteIntoALevelBlueprintAndSurviveARestart)
{
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/create_asset", R"({"asset_type":"Blueprint","name":"BP_LevelScript","path":"/Game/Levels","parent_class":"LevelScriptActor"})",
		{"\"parent_class\":\"LevelScriptActor\""});
	PostExpecting("/api/v1/manage_blueprint", R"({"blueprint":"/Game/Levels/BP_LevelScript","operations":[
		{"action":"add_variable","name":"Scores","type":"array<int>"},{"action":"add_variable","name":"CountText","type":"text"}]})",
		{"\"compilation\":{\"success\":true"});
	const fs::path Templates = fs::path(SORVAN_SOURCE_DIR) / "Tests" / "BlueprintCompiler" / "Fixtures" / "EngineTemplates";
	const std::pair<const char*, const char*> Pastes[] = {{"StandardLoopMacros.t3d", "\"nodes_imported\":5"}, {"ToTextOfAnEventValue.t3d", "\"nodes_imported\":3"}};
	for (const auto& Paste : Pastes)
	{
		const std::string Injected = PostExpecting("/api/v1/inject_t3d", R"({"blueprint":"/Game/Levels/BP_LevelScript","t3d":)" + JsonStringOf(ReadAll(Templates / Paste.first)) + "}",
			{Paste.second, "\"compile_success\":true", "\"compile_messages\":[]"});
		EXPECT_EQ(Injected.find("import_warnings"), std::string::npos) << Injected;
	}
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");

	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	PostExpecting("/api/v1/compile", R"({"blueprint":"/Game/Levels/BP_LevelScript"})", {"\"status\":\"compiled\"", "\"warnings\":0"});
	PostExpecting("/api/v1/export_t3d", R"({"blueprint":"/Game/Levels/BP_LevelScript","graph":"EventGraph","strip":false})",
		{"StandardMacros:ForLoop", "PinName=\\\"FirstIndex\\\"", "PinName=\\\"LastIndex\\\"", "StandardMacros:ReverseForEachLoop", "K2Node_GenericToText",
			"PinId=B7C850FB4DC4A825DA951FAE9178E77A,PinName=\\\"Value\\\",PinType.PinCategory=\\\"int\\\""});
	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
}

// Keys leave through no sink of the running editor: with a stored key shadowed by its variable and the
// variable's own key configured, the page's console forwarded to the log and the bug report's
// description typed by a page reach the log file, the console and every page's form stream as
// "[redacted]".
namespace
{
	/** The chat page's address token, from the line the host prints; empty when it is not there. */
	std::string ChatPageToken(const std::string& Output, int PagePort)
	{
		const std::string Marker = "Chat page: http://127.0.0.1:" + std::to_string(PagePort) + "/";
		const size_t At = Output.find(Marker);
		if (At == std::string::npos)
		{
			return std::string();
		}
		const size_t Start = At + Marker.size();
		return Output.substr(Start, Output.find('/', Start) - Start);
	}

	/** The ids of the first multi-line text box of the open windows' forms: {window, widget}, or {0, 0}. */
	std::pair<int, int> FindMultiLineBox(const TSharedPtr<FJsonObject>& Forms)
	{
		std::function<int(const TArray<TSharedPtr<FJsonValue>>&)> Find = [&Find](const TArray<TSharedPtr<FJsonValue>>& Items)
		{
			for (const TSharedPtr<FJsonValue>& Item : Items)
			{
				const TSharedPtr<FJsonObject> Object = Item->AsObject();
				if (Object->GetStringField(TEXT("kind")) == TEXT("multiline"))
				{
					return static_cast<int>(Object->GetNumberField(TEXT("id")));
				}
				const TArray<TSharedPtr<FJsonValue>>* Children = nullptr;
				const int Inner = Object->TryGetArrayField(TEXT("items"), Children) ? Find(*Children) : 0;
				if (Inner != 0)
				{
					return Inner;
				}
			}
			return 0;
		};
		if (Forms.IsValid())
		{
			for (const TSharedPtr<FJsonValue>& Window : Forms->GetArrayField(TEXT("windows")))
			{
				const int Widget = Find(Window->AsObject()->GetArrayField(TEXT("items")));
				if (Widget != 0)
				{
					return {static_cast<int>(Window->AsObject()->GetNumberField(TEXT("id"))), Widget};
				}
			}
		}
		return {0, 0};
	}
}

TEST_F(HostEndToEndTest, ConfiguredKeysReachNeitherTheLogNorTheConsoleNorAPageStream)
{
	const std::string Stored = "sk-ant-api03-StoredShadowed0123456789abcdefABCDEF-xyz";
	const std::string FromEnv = "sk-ant-api03-FromTheVariable9876543210fedcbaFEDCBA-uvw";
	{
		FScopedEnvironment AtHostHome("HOME", Home.string());
		ASSERT_TRUE(SorvanixKeyStore::SaveAnthropicKey(FromUtf8(Stored)));
	}
	ExtraEnvironment.push_back("ANTHROPIC_API_KEY=" + FromEnv);
	StartHost();
	ASSERT_TRUE(WaitUntilServing()) << ReadAll(Folder / "output.txt");
	const int PagePort = WaitForChatPagePort(Folder / "output.txt");
	ASSERT_NE(PagePort, 0) << ReadAll(Folder / "output.txt");
	const std::string Token = ChatPageToken(ReadAll(Folder / "output.txt"), PagePort);
	ASSERT_FALSE(Token.empty());

	httplib::Client Page("127.0.0.1", PagePort);
	Page.set_read_timeout(60, 0);
	const httplib::Result Opened = Page.Get("/" + Token + "/");
	ASSERT_TRUE(Opened && Opened->status == 303);
	const std::string Base = Opened->get_header_value("Location");
	const httplib::Headers FromPage = {{"Origin", "http://127.0.0.1:" + std::to_string(PagePort)}};

	// The page's console, forwarded to the editor's log.
	const httplib::Result Console = Page.Post(Base + "console", FromPage,
		R"({"level":"warn","message":"echo )" + Stored + " and " + FromEnv + R"(","source":"ui.js","line":7})", "application/json");
	ASSERT_TRUE(Console && Console->status == 200);

	// The bug report's description, typed on the page; the forms come back to the page.
	const httplib::Result Pressed = Page.Post(Base + "toolbar", FromPage, R"({"button":"Report Bug"})", "application/json");
	ASSERT_TRUE(Pressed && Pressed->status == 200);
	const TSharedPtr<FJsonObject> Shown = ParseObject(Pressed->body);
	ASSERT_TRUE(Shown.IsValid()) << Pressed->body;
	const std::pair<int, int> Box = FindMultiLineBox(Shown->GetObjectField(TEXT("forms")));
	ASSERT_NE(Box.second, 0) << Pressed->body;
	const httplib::Result Typed = Page.Post(Base + "window", FromPage,
		"{\"window\":" + std::to_string(Box.first) + ",\"widget\":" + std::to_string(Box.second) + R"(,"action":"type","value":"my keys: )" + Stored + " " + FromEnv + "\"}",
		"application/json");
	ASSERT_TRUE(Typed && Typed->status == 200);
	EXPECT_NE(Typed->body.find("my keys: [redacted] [redacted]\""), std::string::npos) << Typed->body;

	// The page's stream: its first form snapshot holds the description as the window has it now.
	std::string Stream;
	httplib::Client Reader("127.0.0.1", PagePort);
	Reader.set_read_timeout(60, 0);
	Reader.Get(Base + "stream", [&Stream](const char* Data, size_t Size)
	{
		Stream.append(Data, Size);
		return Stream.find("event: windows") == std::string::npos || Stream.find("\n\n", Stream.find("event: windows")) == std::string::npos;
	});
	EXPECT_NE(Stream.find("my keys: [redacted] [redacted]\""), std::string::npos) << Stream;

	EXPECT_EQ(StopHost(), 0) << ReadAll(Folder / "output.txt");
	const std::string Output = ReadAll(Folder / "output.txt");
	const std::string LogFile = ReadAll(Project / "Saved" / "Logs" / "DemoProject.log");
	EXPECT_NE(LogFile.find("[WebUI] echo [redacted] and [redacted]"), std::string::npos) << LogFile;
	EXPECT_NE(Output.find("[WebUI] echo [redacted] and [redacted]"), std::string::npos) << Output;
	for (const std::string& Key : {Stored, FromEnv})
	{
		EXPECT_EQ(Output.find(Key), std::string::npos);
		EXPECT_EQ(Stream.find(Key), std::string::npos);
		EXPECT_EQ(FilesHolding(Folder, Key), std::vector<std::string>());
	}
}
