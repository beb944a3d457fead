#include "ChatPageServer.h"
#include "HttpHeadGatedServer.h"
#include "SorvanTestBodyTricklers.h"
#include "SorvanTestNet.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
	/** Ends the program when the guarded step has not returned in time: a hang fails at once instead of at the suite's limit. */
	class FHangWatchdog
	{
	public:
		explicit FHangWatchdog(const char* What)
			: Thread([this, What]()
			{
				const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
				while (!bDone.load())
				{
					if (std::chrono::steady_clock::now() > Deadline)
					{
						std::fprintf(stderr, "Hung: %s\n", What);
						std::_Exit(1);
					}
					std::this_thread::sleep_for(std::chrono::milliseconds(120));
				}
			})
		{
		}

		~FHangWatchdog()
		{
			bDone.store(true);
			Thread.join();
		}

	private:
		std::atomic<bool> bDone{false};
		std::thread Thread;
	};
}

// A host told to quit right after it starts stops its page listener before that listener's thread
// may have begun to listen; the stop must still end it.
TEST(ChatPageServerTest, StoppedRightAfterStartingItAlwaysEnds)
{
	for (int32 Round = 0; Round < 50; ++Round)
	{
		FChatPageServer Server;
		ASSERT_TRUE(Server.Start()) << "round " << Round;
		FHangWatchdog Watchdog("stopping the chat page listener right after it started");
		Server.Stop();
	}
}

namespace
{
	/** A loopback connection that sends a request line one byte at a time and never ends it. */
	class FTrickler
	{
	public:
		explicit FTrickler(int Port)
			: Socket(SorvanTestNet::ConnectLoopback(Port))
		{
			bOpen = Socket >= 0 && SendByte('G');
		}

		~FTrickler()
		{
			::close(Socket);
		}

		/** Sends one more byte unless the listener has closed the connection; false once it has. */
		bool Step()
		{
			pollfd Poll{Socket, POLLIN, 0};
			char Byte;
			if (bOpen && ::poll(&Poll, 1, 0) > 0 && ::recv(Socket, &Byte, 1, MSG_DONTWAIT) <= 0)
			{
				bOpen = false;
			}
			bOpen = bOpen && SendByte('E');
			return bOpen;
		}

	private:
		bool SendByte(char Byte)
		{
			return ::send(Socket, &Byte, 1, MSG_NOSIGNAL) == 1;
		}

		int Socket;
		bool bOpen = false;
	};

	int PortOf(const FString& Address)
	{
		const FString AfterHost = Address.Mid(Address.Find(TEXT("127.0.0.1:")) + 10);
		return FCString::Atoi(*AfterHost);
	}
}

// More clients than the listener has threads open connections and trickle a request line: the page
// listener still answers, and closes each of them once its head is overdue.
TEST(ChatPageServerTest, TricklingClientsNeitherStopAnswersNorStayOpen)
{
	const double DefaultDeadline = HttpHeadDeadline::GetSeconds();
	// Short, yet long enough for a real client on a busy machine to send its whole head.
	HttpHeadDeadline::SetSeconds(2.0);
	FChatPageServer Server;
	ASSERT_TRUE(Server.Start());
	HttpHeadDeadline::SetSeconds(DefaultDeadline);
	const int Port = PortOf(Server.GetAddress());

	std::vector<std::unique_ptr<FTrickler>> Tricklers;
	for (int32 Index = 0; Index < 64; ++Index)
	{
		Tricklers.push_back(std::make_unique<FTrickler>(Port));
	}
	std::atomic<bool> bStop{false};
	std::atomic<bool> bAllClosed{false};
	std::thread Trickle([&]()
	{
		const auto GiveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(120);
		while (!bStop && !bAllClosed && std::chrono::steady_clock::now() < GiveUpAt)
		{
			bool bAnyOpen = false;
			for (const std::unique_ptr<FTrickler>& Trickler : Tricklers)
			{
				bAnyOpen = Trickler->Step() || bAnyOpen;
			}
			bAllClosed = !bAnyOpen;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
	});

	{
		FHangWatchdog Watchdog("asking the chat page listener while clients trickle");
		httplib::Client Client("127.0.0.1", Port);
		const httplib::Result Result = Client.Get("/favicon.ico");
		EXPECT_TRUE(Result && Result->status == 204);
	}
	{
		FHangWatchdog Watchdog("waiting for the trickling connections to be closed");
		while (!bAllClosed)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	}
	bStop = true;
	Trickle.join();
	Server.Stop();
}

// Clients that show the token and then send their bodies slowly (more of them than the listener has
// threads) hold none of its threads: the listener waits for a body outside them, and a call is
// answered while every one of them is still connected and sending. The body deadline is far beyond
// the test, so a thread held by a body would keep the call waiting until the clients are done.
TEST(ChatPageServerTest, ClientsWithTheTokenSendingBodiesSlowlyHoldNoThread)
{
	const double DefaultDeadline = HttpBodyDeadline::GetSeconds();
	HttpBodyDeadline::SetSeconds(600.0);
	FChatPageServer Server;
	ASSERT_TRUE(Server.Start());
	HttpBodyDeadline::SetSeconds(DefaultDeadline);
	const int Port = PortOf(Server.GetAddress());
	const FString Address = Server.GetAddress();
	const std::string Token = TCHAR_TO_UTF8(*Address.Mid(Address.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromStart, 7) + 1).LeftChop(1));
	const std::string Authority = "127.0.0.1:" + std::to_string(Port);
	const std::string Call = "/" + Token + "/page/00ff/call";
	const std::string Head = "POST " + Call + " HTTP/1.1\r\nHost: " + Authority + "\r\nOrigin: http://" + Authority + "\r\nContent-Length: 100000\r\n\r\n";
	{
		FSorvanTestBodyTricklers Tricklers(Port, Head, 64, 30, std::chrono::seconds(1));
		Tricklers.WaitUntilStarted();
		ASSERT_EQ(Tricklers.NumSentHead(), 64);
		FHangWatchdog Watchdog("calling the chat page listener while clients with the token send bodies slowly");
		httplib::Client Client("127.0.0.1", Port);
		Client.set_read_timeout(60, 0);
		const httplib::Result Result = Client.Post(Call, {{"Origin", "http://" + Authority}}, R"({"name":"x","args":[]})", "application/json");
		EXPECT_TRUE(Result && Result->status == 404 && Result->body == R"({"error":"no such page"})");
		EXPECT_EQ(Tricklers.NumFinished(), 0) << "the call waited for the slow clients to finish";
		EXPECT_EQ(Tricklers.NumClosedOn(), 0) << "the call waited until slow clients were given up";
	}
	Server.Stop();
}

namespace
{
	/** Sends Bytes on a new connection and reads until the listener closes it (a guard of 60 s against hangs only). */
	std::string SendAndReadUntilClosed(int Port, const std::string& Bytes, bool& bOutClosed)
	{
		const int Socket = SorvanTestNet::ConnectLoopback(Port);
		std::string Received;
		bOutClosed = false;
		if (Socket < 0 || ::send(Socket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Bytes.size()))
		{
			return Received;
		}
		const auto GiveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (!bOutClosed && std::chrono::steady_clock::now() < GiveUpAt)
		{
			pollfd Poll{Socket, POLLIN, 0};
			if (::poll(&Poll, 1, 100) <= 0)
			{
				continue;
			}
			char Chunk[4096];
			const ssize_t Count = ::recv(Socket, Chunk, sizeof(Chunk), 0);
			bOutClosed = Count <= 0;
			Received.append(Chunk, Count > 0 ? static_cast<size_t>(Count) : 0);
		}
		::close(Socket);
		return Received;
	}
}

// The page listener refuses a request from its head, and what the client sent after it (as its body,
// or after a head that cannot be framed) is never served as a request of its own.
TEST(ChatPageServerTest, NothingAfterARefusedRequestIsServed)
{
	FChatPageServer Server;
	ASSERT_TRUE(Server.Start());
	const int Port = PortOf(Server.GetAddress());
	const std::string Hidden = "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
	struct FCase
	{
		const char* Name;
		std::string Bytes;
		const char* Status;
	};
	const FCase Cases[] = {
		{"a call without the token, a request as its body",
			"POST /00/page/00/call HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(Hidden.size()) + "\r\n\r\n" + Hidden + Hidden, "HTTP/1.1 403"},
		{"two different lengths", "POST /00/page/00/call HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy" + Hidden, "HTTP/1.1 400"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FHangWatchdog Watchdog(Case.Name);
		bool bClosed = false;
		const std::string Received = SendAndReadUntilClosed(Port, Case.Bytes, bClosed);
		EXPECT_TRUE(bClosed);
		EXPECT_EQ(Received.rfind(Case.Status, 0), 0u) << Received;
		EXPECT_EQ(Received.find("204"), std::string::npos) << Received;
	}
	Server.Stop();
}
