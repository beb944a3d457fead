#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "HttpHeadGatedServer.h"
#include "HttpServerModule.h"
#include "HttpServerResponse.h"
#include "Misc/GameThread.h"
#include "SorvanTestBodyTricklers.h"
#include "SorvanTestDescriptors.h"
#include "SorvanTestHostLauncher.h"
#include "SorvanTestNet.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
	/** A loopback socket of its own; Listen keeps the port busy like another program would. */
	class FRawSocket
	{
	public:
		FRawSocket()
			: Socket(::socket(AF_INET, SOCK_STREAM, 0))
		{
		}
		~FRawSocket()
		{
			if (Socket >= 0)
			{
				::close(Socket);
			}
		}

		bool Bind(const char* Address, uint16 Port)
		{
			sockaddr_in Addr = MakeAddress(Address, Port);
			return ::bind(Socket, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) == 0;
		}

		bool Listen()
		{
			return ::listen(Socket, 4) == 0;
		}

		bool Connect(const char* Address, uint16 Port)
		{
			sockaddr_in Addr = MakeAddress(Address, Port);
			return ::connect(Socket, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) == 0;
		}

		bool SendText(const std::string& Text)
		{
			return ::send(Socket, Text.data(), Text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Text.size());
		}

		/** Ends this side's sending, as a client does that has nothing more to ask. */
		void StopSending()
		{
			::shutdown(Socket, SHUT_WR);
		}

		/** Reads until the peer closes or MaxSeconds pass (a guard only); true when it closed. */
		bool ReadUntilClosed(std::string& OutReceived, double MaxSeconds = 60.0)
		{
			const double GiveUpAt = FPlatformTime::Seconds() + MaxSeconds;
			EReceived Outcome = EReceived::Bytes;
			while (Outcome == EReceived::Bytes)
			{
				Outcome = ReceiveBefore(GiveUpAt, OutReceived);
			}
			return Outcome == EReceived::Closed;
		}

		/** Waits up to MaxSeconds (a guard only) for bytes and appends them; false when the peer closed or nothing came. */
		bool ReceiveSome(std::string& OutReceived, double MaxSeconds = 60.0)
		{
			return ReceiveBefore(FPlatformTime::Seconds() + MaxSeconds, OutReceived) == EReceived::Bytes;
		}

		/** True once the peer has closed the connection (without waiting). */
		bool IsClosedByPeer()
		{
			pollfd Poll{Socket, POLLIN, 0};
			if (::poll(&Poll, 1, 0) <= 0)
			{
				return false;
			}
			char Chunk[256];
			return ::recv(Socket, Chunk, sizeof(Chunk), MSG_DONTWAIT) <= 0;
		}

		uint16 GetPort() const
		{
			sockaddr_in Addr{};
			socklen_t Len = sizeof(Addr);
			::getsockname(Socket, reinterpret_cast<sockaddr*>(&Addr), &Len);
			return ntohs(Addr.sin_port);
		}

	private:
		enum class EReceived
		{
			Bytes,
			Closed,
			TimedOut
		};

		/** Appends what the next read brings, waiting until GiveUpAt at the most. */
		EReceived ReceiveBefore(double GiveUpAt, std::string& OutReceived)
		{
			pollfd Poll{Socket, POLLIN, 0};
			while (FPlatformTime::Seconds() < GiveUpAt)
			{
				if (::poll(&Poll, 1, 100) <= 0)
				{
					continue;
				}
				char Chunk[4096];
				const ssize_t Received = ::recv(Socket, Chunk, sizeof(Chunk), 0);
				if (Received <= 0)
				{
					return EReceived::Closed;
				}
				OutReceived.append(Chunk, static_cast<size_t>(Received));
				return EReceived::Bytes;
			}
			return EReceived::TimedOut;
		}

		static sockaddr_in MakeAddress(const char* Address, uint16 Port)
		{
			sockaddr_in Addr{};
			Addr.sin_family = AF_INET;
			Addr.sin_port = htons(Port);
			::inet_pton(AF_INET, Address, &Addr.sin_addr);
			return Addr;
		}

		int Socket;
	};

	uint16 PickFreePort()
	{
		const int Port = SorvanTestNet::FindFreePort();
		EXPECT_NE(Port, 0);
		return static_cast<uint16>(Port);
	}

	FHttpRequestHandler MakeHandler(TFunction<bool(const FHttpServerRequest&, const FHttpResultCallback&)> Function)
	{
		FHttpRequestHandler Handler;
		Handler.BindLambda(MoveTemp(Function));
		return Handler;
	}

	FHttpRequestHandler MakeTextHandler(const FString& Text, std::atomic<int32>* Calls = nullptr)
	{
		return MakeHandler([Text, Calls](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
		{
			if (Calls)
			{
				++*Calls;
			}
			OnComplete(FHttpServerResponse::Create(Text, TEXT("text/plain")));
			return true;
		});
	}

	std::string BodyString(const FHttpServerResponse& Response)
	{
		return std::string(reinterpret_cast<const char*>(Response.Body.GetData()), Response.Body.Num());
	}

	/** The test's main thread is the game thread; requests are sent from a client thread. */
	class FHttpServerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			FGameThread::SetCurrentThreadAsGameThread();
			Port = PickFreePort();
			Router = FHttpServerModule::Get().GetHttpRouter(Port, true);
			ASSERT_TRUE(Router.IsValid());
			FHttpServerModule::Get().StartAllListeners();
		}

		void TearDown() override
		{
			FHttpServerModule::Get().StopListener(Port);
		}

		/** Starts the listener again with bodies given Seconds to come (the limit is read when a listener starts); false when it did not start. */
		bool ListenWithBodyDeadline(double Seconds)
		{
			FHttpServerModule::Get().StopListener(Port);
			const double DefaultDeadline = HttpBodyDeadline::GetSeconds();
			HttpBodyDeadline::SetSeconds(Seconds);
			Router = FHttpServerModule::Get().GetHttpRouter(Port, true);
			FHttpServerModule::Get().StartAllListeners();
			HttpBodyDeadline::SetSeconds(DefaultDeadline);
			return Router.IsValid();
		}

		/**
		 * Starts the listener again with strangers capped at Max, where only the cap closes idle
		 * connections (never the head deadline nor the kept-alive idle limit, however slowly the
		 * machine runs the test); false when it did not start.
		 */
		bool ListenWithStrangersCappedAt(int32 Max)
		{
			FHttpServerModule::Get().StopListener(Port);
			const double DefaultDeadline = HttpHeadDeadline::GetSeconds();
			HttpHeadDeadline::SetSeconds(600.0);
			HttpKeepAliveDeadline::SetSeconds(600.0);
			HttpUnadmittedConnections::SetMax(Max);
			Router = FHttpServerModule::Get().GetHttpRouter(Port, true);
			FHttpServerModule::Get().StartAllListeners();
			HttpHeadDeadline::SetSeconds(DefaultDeadline);
			HttpKeepAliveDeadline::SetSeconds(0.0);
			HttpUnadmittedConnections::SetMax(0);
			return Router.IsValid();
		}

		/** Pumps the game thread (queue and ticker) until Done holds; a guard against hangs only, as long as the clients' own. */
		void PumpUntil(const std::function<bool()>& Done)
		{
			const double GiveUpAt = FPlatformTime::Seconds() + 180.0;
			while (!Done())
			{
				FGameThread::ProcessPending();
				FTSTicker::GetCoreTicker().Tick(0.001f);
				if (FPlatformTime::Seconds() > GiveUpAt)
				{
					ADD_FAILURE() << "the game thread waited too long";
					return;
				}
				FPlatformProcess::SleepNoStats(0.0005f);
			}
		}

		/** Runs Work on a client thread and pumps the game thread until it has finished. */
		void RunClient(const std::function<void(httplib::Client&)>& Work)
		{
			std::atomic<bool> bFinished{false};
			std::thread Client([&]()
			{
				httplib::Client Connection("127.0.0.1", Port);
				// Limits against a hang only: a busy machine can take many seconds to move a large body.
				Connection.set_read_timeout(180, 0);
				Connection.set_write_timeout(180, 0);
				// Targets are sent exactly as the tests write them.
				Connection.set_url_encode(false);
				Work(Connection);
				bFinished = true;
			});
			PumpUntil([&]() { return bFinished.load(); });
			Client.join();
		}

		/** One request whose result the test checks after the game thread has served it. */
		httplib::Result Send(const char* Method, const std::string& Path, const std::string& Body = std::string(), const httplib::Headers& Headers = {})
		{
			httplib::Result Result(nullptr, httplib::Error::Unknown);
			RunClient([&](httplib::Client& Connection)
			{
				const std::string Verb = Method;
				if (Verb == "GET")
				{
					Result = Connection.Get(Path.c_str(), Headers);
				}
				else if (Verb == "POST")
				{
					Result = Connection.Post(Path.c_str(), Headers, Body, "application/octet-stream");
				}
				else if (Verb == "PUT")
				{
					Result = Connection.Put(Path.c_str(), Headers, Body, "application/octet-stream");
				}
				else if (Verb == "DELETE")
				{
					Result = Connection.Delete(Path.c_str(), Headers);
				}
			});
			return Result;
		}

		uint16 Port = 0;
		TSharedPtr<IHttpRouter> Router;
	};
}

TEST(HttpServerResponseTest, ErrorAndTextRepliesHaveTheirExactForm)
{
	struct FCase
	{
		const TCHAR* Code;
		const TCHAR* Message;
		const char* Expected;
	};
	const FCase Cases[] = {
		{TEXT("body_too_large"), TEXT("Request body exceeds 1 MiB cap"), R"({"errorCode":"body_too_large","errorMessage":"Request body exceeds 1 MiB cap"})"},
		{TEXT(""), TEXT(""), R"({"errorCode":"","errorMessage":""})"},
		{TEXT("q\"b\\"), TEXT("line\nnext\x01"), R"({"errorCode":"q\"b\\","errorMessage":"line\nnext\u0001"})"},
	};
	for (const FCase& Case : Cases)
	{
		const TUniquePtr<FHttpServerResponse> Response = FHttpServerResponse::Error(EHttpServerResponseCodes::RequestTooLarge, Case.Code, Case.Message);
		EXPECT_EQ(Response->Code, EHttpServerResponseCodes::RequestTooLarge);
		EXPECT_EQ(BodyString(*Response), Case.Expected);
		const TArray<FString>* ContentType = Response->Headers.Find(TEXT("Content-Type"));
		ASSERT_NE(ContentType, nullptr);
		EXPECT_TEXT_EQ(*ContentType, TArray<FString>{TEXT("application/json")});
	}

	const TUniquePtr<FHttpServerResponse> Text = FHttpServerResponse::Create(FString(TEXT("Gr\u00FC\u00DFe \U0001F600")), TEXT("text/plain"));
	EXPECT_EQ(Text->Code, EHttpServerResponseCodes::Ok);
	EXPECT_EQ(BodyString(*Text), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");
}

TEST_F(FHttpServerTest, HandlerRunsOnGameThreadWithTheWholeRequest)
{
	FHttpServerRequest Seen;
	bool bWasGameThread = false;
	Router->BindRoute(TEXT("/echo"), EHttpServerRequestVerbs::VERB_POST, MakeHandler([&](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		bWasGameThread = IsInGameThread();
		Seen = Request;
		OnComplete(FHttpServerResponse::Create(TArray<uint8>(Request.Body), TEXT("application/x-echo")));
		return true;
	}));

	// Binary, with zero bytes, and larger than 1 MiB: nothing is capped at this level.
	std::string Body(1024 * 1024 + 17, '\0');
	for (size_t Index = 0; Index < Body.size(); ++Index)
	{
		Body[Index] = static_cast<char>((Index * 7) & 0xFF);
	}
	const httplib::Headers Headers = {{"X-Multi", "one"}, {"x-multi", "two"}, {"X-Token", "Abc"}};
	const httplib::Result Result = Send("POST", "/echo?name=a%20b+c&NAME=second&empty=&flag", Body, Headers);

	ASSERT_TRUE(Result);
	EXPECT_EQ(Result->status, 200);
	EXPECT_EQ(Result->get_header_value("Content-Type"), "application/x-echo");
	EXPECT_TRUE(Result->body == Body);

	EXPECT_TRUE(bWasGameThread);
	EXPECT_EQ(Seen.Verb, EHttpServerRequestVerbs::VERB_POST);
	EXPECT_TEXT_EQ(Seen.RelativePath.GetPath(), TEXT("/echo"));
	ASSERT_EQ(Seen.Body.Num(), static_cast<int32>(Body.size()));
	EXPECT_EQ(std::memcmp(Seen.Body.GetData(), Body.data(), Body.size()), 0);

	const TArray<FString>* Multi = Seen.Headers.Find(TEXT("X-MULTI"));
	ASSERT_NE(Multi, nullptr);
	EXPECT_TEXT_EQ(*Multi, (TArray<FString>{TEXT("one"), TEXT("two")}));
	const TArray<FString>* Token = Seen.Headers.Find(TEXT("x-token"));
	ASSERT_NE(Token, nullptr);
	EXPECT_TRUE((*Token)[0].Equals(TEXT("Abc"), ESearchCase::CaseSensitive));
	EXPECT_FALSE(Seen.Headers.Contains(TEXT("REMOTE_ADDR")));

	EXPECT_EQ(Seen.QueryParams.Num(), 3);
	EXPECT_TRUE(Seen.QueryParams.FindRef(TEXT("Name")).Equals(TEXT("a b c"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Seen.QueryParams.Contains(TEXT("empty")));
	EXPECT_TRUE(Seen.QueryParams.Contains(TEXT("flag")));
	EXPECT_TRUE(Seen.PeerAddress.StartsWith(TEXT("127.0.0.1:")));
}

TEST_F(FHttpServerTest, ServerAnswersUnknownPathsAndWrongVerbsItself)
{
	std::atomic<int32> Calls{0};
	ASSERT_TRUE(Router->BindRoute(TEXT("/api/v1/status"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("up"), &Calls)).IsValid());
	ASSERT_TRUE(Router->BindRoute(TEXT("/both"), EHttpServerRequestVerbs::VERB_GET | EHttpServerRequestVerbs::VERB_PUT, MakeTextHandler(TEXT("both"), &Calls)).IsValid());

	struct FCase
	{
		const char* Method;
		const char* Path;
		int Status;
		bool bReachesHandler;
	};
	const FCase Cases[] = {
		{"GET", "/api/v1/status", 200, true},
		{"GET", "/api/v1/status?x=1", 200, true},
		{"GET", "/api/v1/status/", 200, true},
		{"PUT", "/both", 200, true},
		{"POST", "/api/v1/status", 405, false},
		{"DELETE", "/both", 405, false},
		{"GET", "/api/v1/other", 404, false},
		{"GET", "/API/V1/STATUS", 404, false},
		{"GET", "/api/v1", 404, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Method) + " " + Case.Path);
		const int32 CallsBefore = Calls.load();
		const httplib::Result Result = Send(Case.Method, Case.Path);
		ASSERT_TRUE(Result);
		EXPECT_EQ(Result->status, Case.Status);
		EXPECT_EQ(Calls.load() - CallsBefore, Case.bReachesHandler ? 1 : 0);
		if (Case.Status == 404)
		{
			EXPECT_EQ(Result->body, R"({"errorCode":"route_not_found","errorMessage":"No route for this path"})");
			EXPECT_EQ(Result->get_header_value("Content-Type"), "application/json");
		}
	}
}

TEST_F(FHttpServerTest, HandlerOutcomesBecomeReplies)
{
	struct FCase
	{
		const TCHAR* Path;
		TFunction<bool(const FHttpServerRequest&, const FHttpResultCallback&)> Handler;
		int Status;
		const char* Body;
	};
	const FCase Cases[] = {
		{TEXT("/declined"), [](const FHttpServerRequest&, const FHttpResultCallback&) { return false; }, 404, R"({"errorCode":"route_not_handled","errorMessage":"The route did not handle the request"})"},
		{TEXT("/null"), [](const FHttpServerRequest&, const FHttpResultCallback& OnComplete) { OnComplete(nullptr); return true; }, 500, nullptr},
		{TEXT("/twice"), [](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
			{
				TUniquePtr<FHttpServerResponse> First = FHttpServerResponse::Create(FString(TEXT("first")), TEXT("text/plain"));
				First->Code = EHttpServerResponseCodes::Created;
				OnComplete(MoveTemp(First));
				OnComplete(FHttpServerResponse::Create(FString(TEXT("second")), TEXT("text/plain")));
				return true;
			}, 201, "first"},
		{TEXT("/answered-then-false"), [](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
			{
				OnComplete(FHttpServerResponse::Ok());
				return false;
			}, 200, ""},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(Router->BindRoute(Case.Path, EHttpServerRequestVerbs::VERB_GET, MakeHandler(Case.Handler)).IsValid());
		const httplib::Result Result = Send("GET", std::string(TCHAR_TO_UTF8(Case.Path)));
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Path));
		ASSERT_TRUE(Result);
		EXPECT_EQ(Result->status, Case.Status);
		if (Case.Body)
		{
			EXPECT_EQ(Result->body, Case.Body);
		}
	}
}

TEST_F(FHttpServerTest, KeepAliveServesTwoRequestsOnOneConnection)
{
	TArray<FString> Peers;
	Router->BindRoute(TEXT("/peer"), EHttpServerRequestVerbs::VERB_GET, MakeHandler([&](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		Peers.Add(Request.PeerAddress);
		OnComplete(FHttpServerResponse::Create(Request.PeerAddress, TEXT("text/plain")));
		return true;
	}));

	int FirstStatus = 0;
	int SecondStatus = 0;
	RunClient([&](httplib::Client& Connection)
	{
		Connection.set_keep_alive(true);
		const httplib::Result First = Connection.Get("/peer");
		const httplib::Result Second = Connection.Get("/peer");
		FirstStatus = First ? First->status : -1;
		SecondStatus = Second ? Second->status : -1;
	});
	EXPECT_EQ(FirstStatus, 200);
	EXPECT_EQ(SecondStatus, 200);
	ASSERT_EQ(Peers.Num(), 2);
	// The same client port means the same TCP connection.
	EXPECT_TEXT_EQ(Peers[0], Peers[1]);
}

TEST_F(FHttpServerTest, BindingAndUnbindingRoutes)
{
	const FHttpRouteHandle Get = Router->BindRoute(TEXT("/r"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("get")));
	ASSERT_TRUE(Get.IsValid());
	EXPECT_FALSE(Router->BindRoute(TEXT("/r"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("again"))).IsValid());
	EXPECT_FALSE(Router->BindRoute(TEXT("/r/"), EHttpServerRequestVerbs::VERB_POST | EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("overlap"))).IsValid());
	EXPECT_FALSE(Router->BindRoute(TEXT("no-slash"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("x"))).IsValid());
	EXPECT_FALSE(Router->BindRoute(TEXT("/unbound"), EHttpServerRequestVerbs::VERB_GET, FHttpRequestHandler()).IsValid());
	const FHttpRouteHandle Post = Router->BindRoute(TEXT("/r"), EHttpServerRequestVerbs::VERB_POST, MakeTextHandler(TEXT("post")));
	ASSERT_TRUE(Post.IsValid());

	httplib::Result Result = Send("GET", "/r");
	ASSERT_TRUE(Result);
	EXPECT_EQ(Result->body, "get");

	Router->UnbindRoute(Get);
	Result = Send("GET", "/r");
	ASSERT_TRUE(Result);
	EXPECT_EQ(Result->status, 405);

	Router->UnbindRoute(Post);
	Result = Send("POST", "/r");
	ASSERT_TRUE(Result);
	EXPECT_EQ(Result->status, 404);

	ASSERT_TRUE(Router->BindRoute(TEXT("/r"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("rebound"))).IsValid());
	Result = Send("GET", "/r");
	ASSERT_TRUE(Result);
	EXPECT_EQ(Result->body, "rebound");
}

TEST_F(FHttpServerTest, RequestQueuedBeforeUnbindDoesNotReachTheHandler)
{
	std::atomic<int32> Calls{0};
	const FHttpRouteHandle Route = Router->BindRoute(TEXT("/late"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("x"), &Calls));
	std::atomic<int> Status{0};
	std::thread Client([&]()
	{
		httplib::Client Connection("127.0.0.1", Port);
		const httplib::Result Result = Connection.Get("/late");
		Status = Result ? Result->status : -1;
	});
	// Wait until the worker has handed the call to the game thread, then unbind before pumping.
	while (FGameThread::NumPending() == 0)
	{
		FPlatformProcess::SleepNoStats(0.0005f);
	}
	Router->UnbindRoute(Route);
	PumpUntil([&]() { return Status.load() != 0; });
	Client.join();
	EXPECT_EQ(Status.load(), 404);
	EXPECT_EQ(Calls.load(), 0);
}

TEST_F(FHttpServerTest, HandlerMayAnswerAfterItReturns)
{
	bool bReturned = false;
	bool bReturnedBeforeAnswer = false;
	Router->BindRoute(TEXT("/later"), EHttpServerRequestVerbs::VERB_GET, MakeHandler([&](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		FHttpResultCallback Stored = OnComplete;
		int32 TicksLeft = 3;
		FTSTicker::GetCoreTicker().AddTicker(TEXT("AnswerLater"), 0.0f, [&, Stored, TicksLeft](float) mutable
		{
			if (--TicksLeft > 0)
			{
				return true;
			}
			bReturnedBeforeAnswer = bReturned;
			Stored(FHttpServerResponse::Create(FString(TEXT("from ticker")), TEXT("text/plain")));
			return false;
		});
		bReturned = true;
		return true;
	}));

	const httplib::Result Result = Send("GET", "/later");
	ASSERT_TRUE(Result);
	EXPECT_EQ(Result->status, 200);
	EXPECT_EQ(Result->body, "from ticker");
	EXPECT_TRUE(bReturnedBeforeAnswer);
}

TEST_F(FHttpServerTest, StoppingAnswersWaitingRequestsAndReleasesThePort)
{
	std::atomic<int32> Calls{0};
	FHttpResultCallback NeverAnswered;
	Router->BindRoute(TEXT("/hold"), EHttpServerRequestVerbs::VERB_GET, MakeHandler([&](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		++Calls;
		NeverAnswered = OnComplete;
		return true;
	}));

	// One request is inside its handler, the other still in the game thread's queue.
	std::atomic<int> InsideStatus{0};
	std::atomic<int> QueuedStatus{0};
	std::thread Inside([&]()
	{
		httplib::Client Connection("127.0.0.1", Port);
		const httplib::Result Result = Connection.Get("/hold");
		InsideStatus = Result ? Result->status : -1;
	});
	PumpUntil([&]() { return Calls.load() == 1; });
	std::thread Queued([&]()
	{
		httplib::Client Connection("127.0.0.1", Port);
		const httplib::Result Result = Connection.Get("/hold");
		QueuedStatus = Result ? Result->status : -1;
	});
	while (FGameThread::NumPending() == 0)
	{
		FPlatformProcess::SleepNoStats(0.0005f);
	}

	FHttpServerModule::Get().StopListener(Port);
	Inside.join();
	Queued.join();
	EXPECT_EQ(InsideStatus.load(), 503);
	EXPECT_EQ(QueuedStatus.load(), 503);

	// The queued call is dropped, and the late answer of the first goes nowhere.
	FGameThread::ProcessPending();
	EXPECT_EQ(Calls.load(), 1);
	NeverAnswered(FHttpServerResponse::Ok());

	FRawSocket Probe;
	EXPECT_FALSE(Probe.Connect("127.0.0.1", Port));

	Router = FHttpServerModule::Get().GetHttpRouter(Port, true);
	ASSERT_TRUE(Router.IsValid());
	FHttpServerModule::Get().StartAllListeners();
	Router->BindRoute(TEXT("/again"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("back")));
	const httplib::Result Result = Send("GET", "/again");
	ASSERT_TRUE(Result);
	EXPECT_EQ(Result->body, "back");
}

TEST_F(FHttpServerTest, StoppingOneListenerLeavesTheOthers)
{
	const uint16 OtherPort = PickFreePort();
	const TSharedPtr<IHttpRouter> Other = FHttpServerModule::Get().GetHttpRouter(OtherPort, true);
	ASSERT_TRUE(Other.IsValid());
	EXPECT_EQ(FHttpServerModule::Get().GetHttpRouter(Port, true), Router);
	FHttpServerModule::Get().StartAllListeners();
	Router->BindRoute(TEXT("/mine"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("mine")));

	FHttpServerModule::Get().StopListener(OtherPort);
	const httplib::Result Result = Send("GET", "/mine");
	ASSERT_TRUE(Result);
	EXPECT_EQ(Result->body, "mine");
	FRawSocket Probe;
	EXPECT_FALSE(Probe.Connect("127.0.0.1", OtherPort));
}

TEST_F(FHttpServerTest, PortInUseGivesNoRouter)
{
	FRawSocket Busy;
	ASSERT_TRUE(Busy.Bind("127.0.0.1", 0));
	ASSERT_TRUE(Busy.Listen());
	EXPECT_FALSE(FHttpServerModule::Get().GetHttpRouter(Busy.GetPort(), true).IsValid());
	EXPECT_FALSE(FHttpServerModule::Get().GetHttpRouter(0, true).IsValid());
	EXPECT_FALSE(FHttpServerModule::Get().GetHttpRouter(70000, true).IsValid());
}

TEST_F(FHttpServerTest, ListensOnLoopbackAddressOnly)
{
	Router->BindRoute(TEXT("/x"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("x")));
	FRawSocket Loopback;
	EXPECT_TRUE(Loopback.Connect("127.0.0.1", Port));
	// A listener on every address would also accept here (the whole 127/8 is loopback).
	FRawSocket OtherLoopback;
	EXPECT_FALSE(OtherLoopback.Connect("127.0.0.2", Port));
}

// Every body reaches the route as it was sent: form bodies are neither capped nor parsed, multipart
// bodies are not split into parts, and chunked bodies arrive joined.
TEST_F(FHttpServerTest, BodiesReachTheRouteAsSentWhateverTheirContentType)
{
	FHttpServerRequest Seen;
	Router->BindRoute(TEXT("/body"), EHttpServerRequestVerbs::VERB_POST | EHttpServerRequestVerbs::VERB_PUT, MakeHandler([&](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		Seen = Request;
		OnComplete(FHttpServerResponse::Create(FString(TEXT("seen")), TEXT("text/plain")));
		return true;
	}));

	const std::string FormBody = "graph=" + std::string(9 * 1024, 'x') + "&blueprint=BP_A";
	const std::string Boundary = "XyZ123";
	const std::string MultipartBody = "--" + Boundary + "\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n" + std::string(10000, 'm') + "\r\n--" + Boundary + "--\r\n";
	struct FCase
	{
		const char* Name;
		const char* Method;
		std::string ContentType;
		std::string Body;
		bool bChunked;
	};
	const FCase Cases[] = {
		{"form body over 8 KB", "POST", "application/x-www-form-urlencoded", FormBody, false},
		{"form body put", "PUT", "application/x-www-form-urlencoded", FormBody, false},
		{"multipart body", "POST", "multipart/form-data; boundary=" + Boundary, MultipartBody, false},
		{"chunked form body", "POST", "application/x-www-form-urlencoded", FormBody, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Seen = FHttpServerRequest();
		int Status = 0;
		RunClient([&](httplib::Client& Connection)
		{
			httplib::Result Result(nullptr, httplib::Error::Unknown);
			if (Case.bChunked)
			{
				Result = Connection.Post("/body", {}, [&Case](size_t Offset, httplib::DataSink& Sink)
				{
					// Two chunks, then the end.
					if (Offset < Case.Body.size())
					{
						const size_t Half = Case.Body.size() / 2;
						const size_t Length = Offset == 0 ? Half : Case.Body.size() - Offset;
						Sink.write(Case.Body.data() + Offset, Length);
					}
					else
					{
						Sink.done();
					}
					return true;
				}, Case.ContentType.c_str());
			}
			else if (std::string(Case.Method) == "PUT")
			{
				Result = Connection.Put("/body", Case.Body, Case.ContentType.c_str());
			}
			else
			{
				Result = Connection.Post("/body", Case.Body, Case.ContentType.c_str());
			}
			Status = Result ? Result->status : -1;
		});
		EXPECT_EQ(Status, 200);
		ASSERT_EQ(Seen.Body.Num(), static_cast<int32>(Case.Body.size()));
		EXPECT_EQ(std::memcmp(Seen.Body.GetData(), Case.Body.data(), Case.Body.size()), 0);
		const TArray<FString>* ContentType = Seen.Headers.Find(TEXT("Content-Type"));
		ASSERT_NE(ContentType, nullptr);
		ASSERT_EQ(ContentType->Num(), 1);
		EXPECT_TRUE((*ContentType)[0].Equals(FString(UTF8_TO_TCHAR(Case.ContentType.c_str())), ESearchCase::CaseSensitive));
	}
}

// Only a body beyond the listener's memory guard (64 MiB) is refused by the listener itself, with the
// engine's error reply and without calling the route.
TEST_F(FHttpServerTest, BodyBeyondTheListenerCeilingIsRefusedBeforeTheRoute)
{
	std::atomic<int32> Calls{0};
	Router->BindRoute(TEXT("/body"), EHttpServerRequestVerbs::VERB_POST, MakeTextHandler(TEXT("seen"), &Calls));

	const std::string Oversized(64u * 1024u * 1024u + 1u, 'a');
	httplib::Result Result(nullptr, httplib::Error::Unknown);
	RunClient([&](httplib::Client& Connection)
	{
		// Streamed from the one copy: a client that first copies 64 MiB can, on a busy machine, stay
		// silent past the listener's wait for a request, which then rightly drops the connection.
		Result = Connection.Post("/body", Oversized.size(), [&Oversized](size_t Offset, size_t Length, httplib::DataSink& Sink)
		{
			return Sink.write(Oversized.data() + Offset, std::min<size_t>(Length, 1u << 20));
		}, "application/octet-stream");
	});
	ASSERT_TRUE(Result) << "client error " << static_cast<int>(Result.error());
	EXPECT_EQ(Result->status, 413);
	EXPECT_EQ(Result->body, R"({"errorCode":"body_too_large","errorMessage":"Request body exceeds the server's 64 MiB limit"})");
	EXPECT_EQ(Calls.load(), 0);

	const httplib::Result Next = Send("POST", "/body", std::string(1024, 'b'));
	ASSERT_TRUE(Next);
	EXPECT_EQ(Next->status, 200);
	EXPECT_EQ(Calls.load(), 1);
}

namespace
{
	/** Counts the answers in what a connection received (each begins with its status line). */
	int32 CountAnswers(const std::string& Received)
	{
		int32 Count = 0;
		for (size_t At = Received.find("HTTP/1.1 "); At != std::string::npos; At = Received.find("HTTP/1.1 ", At + 1))
		{
			++Count;
		}
		return Count;
	}
}

// Preprocessors judge a request from its head, off the game thread and before its body is read:
// a refused request's body is never read (its connection ends after the answer), clients refused
// so hold none of the workers however slowly they send, and unknown paths are still the server's own.
TEST_F(FHttpServerTest, PreprocessorsJudgeTheHeadBeforeTheBodyIsRead)
{
	std::atomic<int32> Calls{0};
	Router->BindRoute(TEXT("/upload"), EHttpServerRequestVerbs::VERB_POST, MakeTextHandler(TEXT("taken"), &Calls));
	Router->BindRoute(TEXT("/status"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("up")));
	std::atomic<int32> NumJudged{0};
	std::atomic<bool> bJudgedOnGameThread{false};
	std::atomic<bool> bSawABody{false};
	const FDelegateHandle Preprocessor = Router->RegisterRequestPreprocessor(MakeHandler([&](const FHttpServerRequest& Head, const FHttpResultCallback& OnComplete)
	{
		++NumJudged;
		bJudgedOnGameThread = bJudgedOnGameThread || IsInGameThread();
		bSawABody = bSawABody || Head.Body.Num() > 0;
		const TArray<FString>* Key = Head.Headers.Find(TEXT("X-Key"));
		if (Key && (*Key)[0] == TEXT("k"))
		{
			return false;
		}
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Denied, TEXT("no_key"), TEXT("No key")));
		return true;
	}));
	ASSERT_TRUE(Preprocessor.IsValid());

	struct FCase
	{
		const char* Name;
		const char* Path;
		httplib::Headers Headers;
		int Status;
		int32 Calls;
	};
	const FCase Cases[] = {
		{"without the key", "/upload", {}, 401, 0},
		{"with the key", "/upload", {{"X-Key", "k"}}, 200, 1},
		{"an unknown path, without the key", "/elsewhere", {}, 404, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const int32 CallsBefore = Calls.load();
		const httplib::Result Result = Send("POST", Case.Path, std::string(300000, 'b'), Case.Headers);
		ASSERT_TRUE(Result) << "client error " << static_cast<int>(Result.error());
		EXPECT_EQ(Result->status, Case.Status);
		EXPECT_EQ(Calls.load() - CallsBefore, Case.Calls);
	}
	// Once by the worker that answers; a body not all there with its head is judged first by the loop
	// that decides whether to wait for it.
	EXPECT_GE(NumJudged.load(), 2);
	EXPECT_LE(NumJudged.load(), 4);
	EXPECT_FALSE(bJudgedOnGameThread.load());
	EXPECT_FALSE(bSawABody.load());

	// Twice as many refused clients as there are workers, each sending its body a byte a second.
	{
		FSorvanTestBodyTricklers Tricklers(Port, "POST /upload HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", 16, 30, std::chrono::seconds(1));
		Tricklers.WaitUntilStarted();
		ASSERT_EQ(Tricklers.NumSentHead(), 16);
		const httplib::Result Status = Send("GET", "/status", std::string(), {{"X-Key", "k"}});
		EXPECT_TRUE(Status && Status->status == 200 && Status->body == "up");
		EXPECT_EQ(Tricklers.NumFinished(), 0) << "status waited for the tricklers to finish";
	}

	Router->UnregisterRequestPreprocessor(Preprocessor);
	const httplib::Result Unchecked = Send("POST", "/upload", "x");
	ASSERT_TRUE(Unchecked);
	EXPECT_EQ(Unchecked->status, 200);
}

// Clients let in by the preprocessors that then send their bodies slowly, or never, hold none of the
// workers: the loop waits for a body outside them. Status is answered while every one of them is
// still connected and sending; the body deadline is far beyond the test, so a worker held by a body
// would keep status waiting until the clients give up.
TEST_F(FHttpServerTest, ClientsLetInThatSendBodiesSlowlyHoldNoWorker)
{
	ASSERT_TRUE(ListenWithBodyDeadline(600.0));
	std::atomic<int32> Calls{0};
	Router->BindRoute(TEXT("/upload"), EHttpServerRequestVerbs::VERB_POST | EHttpServerRequestVerbs::VERB_PUT, MakeTextHandler(TEXT("taken"), &Calls));
	Router->BindRoute(TEXT("/status"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("up")));
	const FDelegateHandle Preprocessor = Router->RegisterRequestPreprocessor(MakeHandler([](const FHttpServerRequest& Head, const FHttpResultCallback& OnComplete)
	{
		const TArray<FString>* Key = Head.Headers.Find(TEXT("X-Key"));
		if (Key && (*Key)[0] == TEXT("k"))
		{
			return false;
		}
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Denied, TEXT("no_key"), TEXT("No key")));
		return true;
	}));

	struct FCase
	{
		const char* Name;
		std::string Head;
		int NumClients;
		bool bSendBody;
	};
	const std::string Sized = "POST /upload HTTP/1.1\r\nX-Key: k\r\nContent-Length: 100000\r\n\r\n";
	const FCase Cases[] = {
		{"as many clients as workers, a byte a second", Sized, 8, true},
		{"five times as many clients, a byte a second", Sized, 40, true},
		{"bodies that never come", Sized, 40, false},
		{"a key sent percent-encoded, as the library decodes it", "PUT /upload HTTP/1.1\r\nX-Key: %6B\r\nContent-Length: 100000\r\n\r\n", 40, true},
		{"a chunked body, one data byte a second", "POST /upload HTTP/1.1\r\nX-Key: k\r\nTransfer-Encoding: chunked\r\n\r\n186a0\r\n", 40, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSorvanTestBodyTricklers Tricklers(Port, Case.Head, Case.NumClients, 30, std::chrono::seconds(1), Case.bSendBody);
		Tricklers.WaitUntilStarted();
		ASSERT_EQ(Tricklers.NumSentHead(), Case.NumClients);
		for (int Round = 0; Round < 3; ++Round)
		{
			const httplib::Result Status = Send("GET", "/status", std::string(), {{"X-Key", "k"}});
			EXPECT_TRUE(Status && Status->status == 200 && Status->body == "up");
		}
		EXPECT_EQ(Tricklers.NumFinished(), 0) << "status waited for the slow clients to finish";
		EXPECT_EQ(Tricklers.NumClosedOn(), 0) << "status waited until slow clients were given up";
		// A tool request with its whole body is served beside them too.
		const httplib::Result Whole = Send("POST", "/upload", std::string(1000, 'x'), {{"X-Key", "k"}});
		EXPECT_TRUE(Whole && Whole->status == 200);
	}
	EXPECT_EQ(Calls.load(), static_cast<int32>(std::size(Cases)));
	Router->UnregisterRequestPreprocessor(Preprocessor);
}

namespace
{
	/** A client that asks for Target with a receive buffer so small that its socket takes little of the answer until it reads. */
	int AskWithoutReading(uint16 Port, const std::string& Target)
	{
		const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
		const int Small = 4096;
		::setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, &Small, sizeof(Small));
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_port = htons(Port);
		::inet_pton(AF_INET, "127.0.0.1", &Address.sin_addr);
		const std::string Request = "GET " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
		if (::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 || ::send(Socket, Request.data(), Request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Request.size()))
		{
			::close(Socket);
			return -1;
		}
		return Socket;
	}

	/**
	 * Reads one whole answer (its head and the body its length announces); how many body bytes came
	 * before the connection ended. While bSlow holds it takes a little at a time, as a slow client
	 * does, so the server sees it read and keeps it; then it reads the rest at once.
	 */
	size_t ReadWholeAnswer(int Socket, const std::atomic<bool>& bSlow)
	{
		std::string Received;
		size_t Expected = std::string::npos;
		size_t BodyStart = std::string::npos;
		char Chunk[65536];
		for (;;)
		{
			const bool bTrickle = bSlow.load();
			if (bTrickle)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
			}
			pollfd Poll{Socket, POLLIN, 0};
			// A guard against a hang only.
			if (::poll(&Poll, 1, bTrickle ? 0 : 60000) <= 0)
			{
				if (bTrickle)
				{
					continue;
				}
				break;
			}
			const ssize_t Count = ::recv(Socket, Chunk, bTrickle ? 4096 : sizeof(Chunk), 0);
			if (Count <= 0)
			{
				break;
			}
			Received.append(Chunk, static_cast<size_t>(Count));
			if (BodyStart == std::string::npos && (BodyStart = Received.find("\r\n\r\n")) != std::string::npos)
			{
				BodyStart += 4;
				const size_t Length = Received.find("Content-Length: ");
				Expected = Length < BodyStart ? std::stoull(Received.substr(Length + 16)) : 0;
			}
			if (BodyStart != std::string::npos && Received.size() - BodyStart >= Expected)
			{
				break;
			}
		}
		return BodyStart == std::string::npos ? 0 : Received.size() - BodyStart;
	}
}

// Clients that ask for an answer larger than their sockets take and then read nothing hold none of
// the workers: the loop writes out what their sockets have not taken. Status is answered while every
// one of them (twice as many as there are workers) still has its answer unread, and each then reads
// the whole of it.
TEST_F(FHttpServerTest, ClientsThatReadTheirAnswersSlowlyHoldNoWorker)
{
	const TArray<uint8> Large = []() { TArray<uint8> Bytes; Bytes.Init('r', 12 * 1024 * 1024); return Bytes; }();
	Router->BindRoute(TEXT("/large"), EHttpServerRequestVerbs::VERB_GET, MakeHandler([&Large](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		OnComplete(FHttpServerResponse::Create(TArray<uint8>(Large), TEXT("application/octet-stream")));
		return true;
	}));
	Router->BindRoute(TEXT("/status"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("up")));
	std::vector<int> Readers;
	for (int32 Index = 0; Index < 16; ++Index)
	{
		Readers.push_back(AskWithoutReading(Port, "/large"));
		ASSERT_GE(Readers.back(), 0);
	}

	// Each trickles its answer in until status has answered, then reads the rest at once. Reading a
	// little keeps a client from being dropped as one that reads nothing, however long a busy machine
	// takes to reach the status request.
	std::atomic<bool> bSlow{true};
	std::vector<size_t> BodyBytes(Readers.size(), 0);
	std::atomic<int32> NumRead{0};
	std::vector<std::thread> Reading;
	for (size_t Index = 0; Index < Readers.size(); ++Index)
	{
		Reading.emplace_back([&, Index]()
		{
			BodyBytes[Index] = ReadWholeAnswer(Readers[Index], bSlow);
			::close(Readers[Index]);
			++NumRead;
		});
	}

	const httplib::Result Status = Send("GET", "/status");
	EXPECT_TRUE(Status && Status->status == 200 && Status->body == "up");
	// Status answered while every reader still had most of its answer to come.
	EXPECT_EQ(NumRead.load(), 0);
	bSlow = false;
	PumpUntil([&]() { return NumRead.load() == static_cast<int32>(Readers.size()); });
	for (std::thread& Reader : Reading)
	{
		Reader.join();
	}
	for (size_t Index = 0; Index < Readers.size(); ++Index)
	{
		EXPECT_EQ(BodyBytes[Index], static_cast<size_t>(Large.Num())) << "reader " << Index;
	}
}

// A client that reads its answer slowly, for longer than a client reading nothing is given, is not
// taken for one: its socket never frees enough to take more of the answer, yet it gets all of it.
TEST_F(FHttpServerTest, AClientReadingSlowlyPastTheWriteLimitGetsItsWholeAnswer)
{
	const TArray<uint8> Large = []() { TArray<uint8> Bytes; Bytes.Init('s', 12 * 1024 * 1024); return Bytes; }();
	Router->BindRoute(TEXT("/large"), EHttpServerRequestVerbs::VERB_GET, MakeHandler([&Large](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		OnComplete(FHttpServerResponse::Create(TArray<uint8>(Large), TEXT("application/octet-stream")));
		return true;
	}));
	const int Reader = AskWithoutReading(Port, "/large");
	ASSERT_GE(Reader, 0);
	std::atomic<bool> bSlow{true};
	std::atomic<bool> bRead{false};
	size_t BodyBytes = 0;
	std::thread Reading([&]()
	{
		BodyBytes = ReadWholeAnswer(Reader, bSlow);
		bRead = true;
	});
	// Longer than the server's write time limit (5 s).
	const double SlowUntil = FPlatformTime::Seconds() + 8.0;
	PumpUntil([&]() { return FPlatformTime::Seconds() > SlowUntil; });
	bSlow = false;
	PumpUntil([&]() { return bRead.load(); });
	Reading.join();
	::close(Reader);
	EXPECT_EQ(BodyBytes, static_cast<size_t>(Large.Num()));
}

// Requests whose answers are still being made, then answers no client reads, hold no worker: more of
// them than there are workers leave the server answering others at once.
TEST_F(FHttpServerTest, RequestsAwaitingOrLeavingTheirAnswersUnreadHoldNoWorker)
{
	std::vector<FHttpResultCallback> Held;
	Router->BindRoute(TEXT("/held"), EHttpServerRequestVerbs::VERB_GET, MakeHandler([&Held](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		Held.push_back(OnComplete);
		return true;
	}));
	Router->BindRoute(TEXT("/status"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("up")));
	const int32 NumHolders = 2 * static_cast<int32>(HttpServerConnectionSettings::NumWorkers);
	std::vector<int> Holders;
	for (int32 Index = 0; Index < NumHolders; ++Index)
	{
		Holders.push_back(AskWithoutReading(Port, "/held"));
		ASSERT_GE(Holders.back(), 0);
	}
	PumpUntil([&]() { return static_cast<int32>(Held.size()) == NumHolders; });

	// Every route has been called and none has answered.
	httplib::Result Status = Send("GET", "/status");
	EXPECT_TRUE(Status && Status->status == 200 && Status->body == "up");

	// Answers larger than what a socket takes, which nobody reads.
	const TArray<uint8> Large = []() { TArray<uint8> Bytes; Bytes.Init('h', 12 * 1024 * 1024); return Bytes; }();
	for (const FHttpResultCallback& OnComplete : Held)
	{
		OnComplete(FHttpServerResponse::Create(TArray<uint8>(Large), TEXT("application/octet-stream")));
	}
	Status = Send("GET", "/status");
	EXPECT_TRUE(Status && Status->status == 200 && Status->body == "up");
	for (const int Socket : Holders)
	{
		::close(Socket);
	}
}

// A body must arrive within its deadline once its head has: a client let in that trickles it is
// answered and closed on, and others are served meanwhile.
TEST_F(FHttpServerTest, BodyTricklingPastItsDeadlineIsGivenUp)
{
	ASSERT_TRUE(ListenWithBodyDeadline(1.0));
	std::atomic<int32> Calls{0};
	Router->BindRoute(TEXT("/upload"), EHttpServerRequestVerbs::VERB_POST, MakeTextHandler(TEXT("taken"), &Calls));

	std::string Received;
	bool bClosed = false;
	std::atomic<bool> bDone{false};
	std::thread Client([&]()
	{
		FRawSocket Connection;
		if (Connection.Connect("127.0.0.1", Port) && Connection.SendText("POST /upload HTTP/1.1\r\nContent-Length: 1000\r\n\r\n"))
		{
			std::atomic<bool> bAnswered{false};
			// A byte every 100 ms: all of it would take 100 s.
			std::thread Trickle([&]()
			{
				for (int32 Sent = 0; Sent < 1000 && !bAnswered && Connection.SendText("x"); ++Sent)
				{
					std::this_thread::sleep_for(std::chrono::milliseconds(100));
				}
			});
			bClosed = Connection.ReadUntilClosed(Received);
			bAnswered = true;
			Trickle.join();
		}
		bDone = true;
	});
	PumpUntil([&]() { return bDone.load(); });
	Client.join();
	EXPECT_TRUE(bClosed);
	EXPECT_EQ(Received.find("HTTP/1.1 400"), 0u) << Received;
	EXPECT_NE(Received.find("body_unreadable"), std::string::npos) << Received;
	EXPECT_EQ(Calls.load(), 0);

	const httplib::Result Whole = Send("POST", "/upload", std::string(1000, 'x'));
	ASSERT_TRUE(Whole);
	EXPECT_EQ(Whole->status, 200);
}

// A large body that keeps coming is taken whole even when it takes longer than the deadline (a big
// call from a page on a busy machine): each piece that comes moves the deadline on.
TEST_F(FHttpServerTest, LargeBodyComingSteadilyPastTheDeadlineIsTakenWhole)
{
	ASSERT_TRUE(ListenWithBodyDeadline(1.0));
	Router->BindRoute(TEXT("/upload"), EHttpServerRequestVerbs::VERB_POST, MakeHandler([](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		const bool bWhole = Request.Body.Num() == 2 * 1024 * 1024 && Request.Body[0] == 'a' && Request.Body.Last() == 'a' + 31;
		OnComplete(FHttpServerResponse::Create(bWhole ? TEXT("whole") : TEXT("cut"), TEXT("text/plain")));
		return true;
	}));

	std::string Received;
	std::atomic<bool> bDone{false};
	const auto Started = std::chrono::steady_clock::now();
	std::thread Client([&]()
	{
		FRawSocket Connection;
		bool bSent = Connection.Connect("127.0.0.1", Port) && Connection.SendText("POST /upload HTTP/1.1\r\nContent-Length: 2097152\r\nConnection: close\r\n\r\n");
		// 32 pieces of 64 KiB, 60 ms apart: about 2 s, twice the deadline.
		for (int32 Piece = 0; Piece < 32 && bSent; ++Piece)
		{
			bSent = Connection.SendText(std::string(64 * 1024, static_cast<char>('a' + Piece)));
			std::this_thread::sleep_for(std::chrono::milliseconds(60));
		}
		Connection.ReadUntilClosed(Received);
		bDone = true;
	});
	PumpUntil([&]() { return bDone.load(); });
	Client.join();
	ASSERT_GT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(1)) << "the body came within the deadline: nothing was shown";
	EXPECT_EQ(Received.find("HTTP/1.1 200"), 0u) << Received;
	EXPECT_NE(Received.find("whole"), std::string::npos) << Received;
}

// Heads reach the route however the client cuts them: byte by byte, several in one write, or with
// the body in a later write.
TEST_F(FHttpServerTest, HeadsAreServedHoweverTheyArriveInPieces)
{
	Router->BindRoute(TEXT("/echo"), EHttpServerRequestVerbs::VERB_GET | EHttpServerRequestVerbs::VERB_POST, MakeHandler([](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		OnComplete(FHttpServerResponse::Create(TArray<uint8>(Request.Body), TEXT("text/plain")));
		return true;
	}));
	const std::string Get = "GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
	const std::string Post = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\n";
	const std::string Close = "GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
	struct FCase
	{
		const char* Name;
		std::vector<std::string> Writes;
		int32 Answers;
		const char* BodySeen;
		bool bStopSendingAfter = false;
		/** The start of the first answer; a refused head is answered 400 and ends the connection. */
		const char* FirstStatus = "HTTP/1.1 200 OK";
	};
	const std::string NulInRequestLine = std::string("GET /ec") + '\0' + "ho HTTP/1.1\r\n";
	const FCase Cases[] = {
		{"byte by byte", [&]() { std::vector<std::string> Bytes; for (const char Char : Get + Close) { Bytes.emplace_back(1, Char); } return Bytes; }(), 2, nullptr},
		{"three requests in one write", {Get + Get + Close}, 3, nullptr},
		{"body in a later write", {Post, "hello", Close}, 2, "hello"},
		{"next head glued to a body", {Post + "hello" + Close}, 2, "hello"},
		// Bodies the loop waits for outside the workers, served whole once they have come.
		{"a body in three pieces", {"POST /echo HTTP/1.1\r\nContent-Length: 11\r\n\r\nhel", "lo wo", "rld" + Close}, 2, "hello world"},
		{"a chunked body in pieces, with an extension", {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhel", "lo\r\n6\r\n world\r\n0\r\n", "\r\n" + Close}, 1, "hello world"},
		// The loop says "100 Continue" for a body it waits for, and the library does not say it again.
		{"a body after the 100 Continue it asked for", {"POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 11\r\n\r\n", "hello world" + Close}, 3, "hello world", false, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK"},
		// A client that ends its sending side after its requests still waits for the answers.
		{"requests, then the client stops sending", {Post + "hello" + Get}, 2, "hello", true},
		{"a request byte by byte, then the client stops sending", [&]() { std::vector<std::string> Bytes; for (const char Char : Get) { Bytes.emplace_back(1, Char); } return Bytes; }(), 1, nullptr, true},
		// Framing: what follows a head that cannot be framed is never served.
		{"a NUL in the request line, a request hidden in the rest of its head", {NulInRequestLine + Get + Get}, 1, nullptr, false, "HTTP/1.1 400"},
		{"two different lengths", {"POST /echo HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: " + std::to_string(5 + Get.size()) + "\r\n\r\nhello" + Get + Get}, 1, nullptr, false, "HTTP/1.1 400"},
		{"a length that is no number", {"POST /echo HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello" + Get}, 1, nullptr, false, "HTTP/1.1 400"},
		{"a POST without a length has no body", {"POST /echo HTTP/1.1\r\n\r\n" + Close}, 2, nullptr},
		{"the same length twice is one length", {"POST /echo HTTP/1.1\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\nhello" + Close}, 2, "hello"},
		// A GET's body is not read as the route's, nor as a request of its own.
		{"a request sent as a GET's body", {"GET /echo HTTP/1.1\r\nContent-Length: " + std::to_string(Get.size()) + "\r\n\r\n" + Get + Get}, 1, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		std::string Received;
		bool bClosed = false;
		std::atomic<bool> bDone{false};
		std::thread Client([&]()
		{
			FRawSocket Connection;
			if (Connection.Connect("127.0.0.1", Port))
			{
				for (const std::string& Write : Case.Writes)
				{
					Connection.SendText(Write);
					if (&Write != &Case.Writes.back() || !Case.bStopSendingAfter)
					{
						std::this_thread::sleep_for(std::chrono::milliseconds(1));
					}
				}
				if (Case.bStopSendingAfter)
				{
					// Right after the last bytes, so that the server reads them and the end together.
					Connection.StopSending();
				}
				bClosed = Connection.ReadUntilClosed(Received);
			}
			bDone = true;
		});
		PumpUntil([&]() { return bDone.load(); });
		Client.join();
		EXPECT_TRUE(bClosed);
		EXPECT_EQ(CountAnswers(Received), Case.Answers) << Received;
		EXPECT_EQ(Received.find(Case.FirstStatus), 0u) << Received;
		if (std::string(Case.FirstStatus) != "HTTP/1.1 200 OK")
		{
			EXPECT_NE(Received.find("\r\nConnection: close\r\n"), std::string::npos) << Received;
		}
		if (Case.BodySeen)
		{
			EXPECT_NE(Received.find(Case.BodySeen), std::string::npos) << Received;
		}
	}
}

// Clients that open connections and trickle a request line that never ends hold no worker: other
// requests are answered meanwhile, and each such connection is closed once its head is overdue.
TEST_F(FHttpServerTest, TricklingClientsAreClosedAtTheHeadDeadlineWhileOthersAreServed)
{
	FHttpServerModule::Get().StopListener(Port);
	const double DefaultDeadline = HttpHeadDeadline::GetSeconds();
	// Short, yet long enough for a real client on a busy machine to send its whole head.
	HttpHeadDeadline::SetSeconds(2.0);
	Router = FHttpServerModule::Get().GetHttpRouter(Port, true);
	ASSERT_TRUE(Router.IsValid());
	FHttpServerModule::Get().StartAllListeners();
	HttpHeadDeadline::SetSeconds(DefaultDeadline);
	Router->BindRoute(TEXT("/status"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("up")));

	// Twice as many as there are workers, each sending one more byte of its request line every 50 ms.
	constexpr int32 NumTricklers = 16;
	std::vector<std::unique_ptr<FRawSocket>> Tricklers;
	for (int32 Index = 0; Index < NumTricklers; ++Index)
	{
		Tricklers.push_back(std::make_unique<FRawSocket>());
		ASSERT_TRUE(Tricklers.back()->Connect("127.0.0.1", Port));
		Tricklers.back()->SendText("GET /sta");
	}
	std::atomic<bool> bStopTrickling{false};
	std::atomic<int32> NumClosed{0};
	std::thread Trickle([&]()
	{
		std::vector<bool> Closed(NumTricklers, false);
		const double GiveUpAt = FPlatformTime::Seconds() + 120.0;
		while (!bStopTrickling && NumClosed < NumTricklers && FPlatformTime::Seconds() < GiveUpAt)
		{
			for (int32 Index = 0; Index < NumTricklers; ++Index)
			{
				if (!Closed[Index] && (Tricklers[Index]->IsClosedByPeer() || !Tricklers[Index]->SendText("t")))
				{
					Closed[Index] = true;
					++NumClosed;
				}
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
	});

	const httplib::Result Result = Send("GET", "/status");
	EXPECT_TRUE(Result && Result->status == 200 && Result->body == "up");

	PumpUntil([&]() { return NumClosed.load() == NumTricklers; });
	bStopTrickling = true;
	Trickle.join();
	EXPECT_EQ(NumClosed.load(), NumTricklers);

	// A connection that sends nothing at all is closed too.
	FRawSocket Silent;
	ASSERT_TRUE(Silent.Connect("127.0.0.1", Port));
	std::string Received;
	EXPECT_TRUE(Silent.ReadUntilClosed(Received));
	EXPECT_TRUE(Received.empty());
}

// A head that grows past the gate's limit without ending is no request: the connection ends, and
// others are served as before.
TEST_F(FHttpServerTest, EndlessHeadIsCutOff)
{
	Router->BindRoute(TEXT("/status"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("up")));
	FRawSocket Flood;
	ASSERT_TRUE(Flood.Connect("127.0.0.1", Port));
	const std::string Line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
	Flood.SendText("GET /status HTTP/1.1\r\n");
	bool bStillOpen = true;
	for (int32 Index = 0; Index < 200 && bStillOpen; ++Index)
	{
		bStillOpen = Flood.SendText(Line);
	}
	std::string Received;
	EXPECT_TRUE(Flood.ReadUntilClosed(Received));
	EXPECT_EQ(Received.find("200 OK"), std::string::npos) << Received;

	const httplib::Result Result = Send("GET", "/status");
	ASSERT_TRUE(Result);
	EXPECT_EQ(Result->body, "up");
}

namespace
{
	/**
	 * Takes the first whole answer off the front of Received and gives its body; false while the
	 * answer is not whole yet.
	 */
	bool TakeAnswer(std::string& Received, std::string& OutBody)
	{
		const size_t HeadEnd = Received.find("\r\n\r\n");
		if (HeadEnd == std::string::npos)
		{
			return false;
		}
		const std::string Head = Received.substr(0, HeadEnd);
		const size_t LengthAt = Head.find("Content-Length: ");
		if (LengthAt == std::string::npos)
		{
			OutBody = "(an answer without a length: " + Head + ")";
			Received.clear();
			return true;
		}
		const size_t Length = std::stoul(Head.substr(LengthAt + 16));
		const size_t BodyStart = HeadEnd + 4;
		if (Received.size() < BodyStart + Length)
		{
			return false;
		}
		OutBody = Received.substr(BodyStart, Length);
		Received.erase(0, BodyStart + Length);
		return true;
	}

	/** Reads the answers to the requests with the given ids, in order; the first fault, or empty. */
	std::string ReadAnswersInOrder(FRawSocket& Connection, std::string& Received, const std::vector<std::string>& Ids, int32& OutNumAnswered)
	{
		for (const std::string& Id : Ids)
		{
			std::string Body;
			while (!TakeAnswer(Received, Body))
			{
				if (!Connection.ReceiveSome(Received))
				{
					return "no answer for " + Id;
				}
			}
			if (Body != Id)
			{
				return "asked " + Id + ", answered " + Body;
			}
			++OutNumAnswered;
		}
		return std::string();
	}

	/**
	 * One kept-alive client of /echo: each round sends one, two or three requests in one write and
	 * reads their answers, pausing every fourth round. The first fault, or empty.
	 */
	std::string RunKeptAliveEchoClient(uint32 Port, int32 Client, int32 NumRounds, int32& OutNumAnswered)
	{
		FRawSocket Connection;
		if (!Connection.Connect("127.0.0.1", Port))
		{
			return "could not connect";
		}
		std::string Received;
		int32 Sequence = 0;
		for (int32 Round = 0; Round < NumRounds; ++Round)
		{
			const int32 Batch = 1 + Round % 3;
			std::vector<std::string> Ids;
			std::string Requests;
			for (int32 Index = 0; Index < Batch; ++Index)
			{
				Ids.push_back("client" + std::to_string(Client) + "-" + std::to_string(Sequence++));
				Requests += "GET /echo?id=" + Ids.back() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
			}
			if (!Connection.SendText(Requests))
			{
				return "the connection ended before round " + std::to_string(Round);
			}
			const std::string Fault = ReadAnswersInOrder(Connection, Received, Ids, OutNumAnswered);
			if (!Fault.empty())
			{
				return Fault;
			}
			if (Round % 4 == 3)
			{
				// Longer than the worker waits for a next head: the loop takes the connection back.
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
		}
		return std::string();
	}

	/** Clients that connect and go away (nothing sent, half a head, a whole request) until bDone. */
	int32 ComeAndGoUntil(uint32 Port, const std::function<bool()>& bDone)
	{
		const std::string Heads[] = {"", "GET /ec", "GET /echo?id=gone HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
		int32 NumComeAndGo = 0;
		while (!bDone())
		{
			FRawSocket Passing;
			if (Passing.Connect("127.0.0.1", Port))
			{
				Passing.SendText(Heads[NumComeAndGo % 3]);
			}
			++NumComeAndGo;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return NumComeAndGo;
	}
}

// Many kept-alive connections ask again at once, several requests in one write, and after a pause
// (so the worker hands the connection back to the event loop, and the loop reads the next head),
// while other clients connect and go away, some in the middle of a head. More clients than workers,
// so answered connections keep moving between the workers and the loop. Every client gets each of
// its answers, in order, and none of another's.
TEST_F(FHttpServerTest, KeptAliveClientsGetTheirOwnAnswersInOrderWhileOthersComeAndGo)
{
	Router->BindRoute(TEXT("/echo"), EHttpServerRequestVerbs::VERB_GET, MakeHandler([](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		const FString* Id = Request.QueryParams.Find(TEXT("id"));
		OnComplete(FHttpServerResponse::Create(Id ? *Id : FString(TEXT("(no id)")), TEXT("text/plain")));
		return true;
	}));
	constexpr int32 NumClients = 12;
	constexpr int32 NumRounds = 30;
	std::atomic<int32> NumFinished{0};
	std::vector<std::string> Faults(NumClients);
	std::vector<int32> NumAnswered(NumClients, 0);
	std::vector<std::thread> Clients;
	for (int32 Client = 0; Client < NumClients; ++Client)
	{
		Clients.emplace_back([&, Client]()
		{
			Faults[Client] = RunKeptAliveEchoClient(Port, Client, NumRounds, NumAnswered[Client]);
			++NumFinished;
		});
	}
	int32 NumComeAndGo = 0;
	std::thread ComeAndGo([&]() { NumComeAndGo = ComeAndGoUntil(Port, [&]() { return NumFinished.load() == NumClients; }); });
	PumpUntil([&]() { return NumFinished.load() == NumClients; });
	for (std::thread& Client : Clients)
	{
		Client.join();
	}
	ComeAndGo.join();
	for (int32 Client = 0; Client < NumClients; ++Client)
	{
		EXPECT_TRUE(Faults[Client].empty()) << "client " << Client << ": " << Faults[Client];
		EXPECT_EQ(NumAnswered[Client], NumRounds * 2) << "client " << Client;
	}
	EXPECT_GT(NumComeAndGo, 0);

	// The server is still whole: a fresh client is answered.
	const httplib::Result Result = Send("GET", "/echo?id=after");
	ASSERT_TRUE(Result);
	EXPECT_EQ(Result->body, "after");
}

// Streamed (chunked) replies go out as they are written and end with the stream's end marker, from
// whichever worker serves them, many at once.
TEST(HeadGatedServerTest, StreamedRepliesArriveWholeFromEveryWorker)
{
	FHeadGatedHttpServer Server(4);
	Server.Get("/stream", [](const httplib::Request&, httplib::Response& Response)
	{
		Response.set_chunked_content_provider("text/event-stream", [](size_t Offset, httplib::DataSink& Sink)
		{
			if (Offset >= 3 * 8)
			{
				Sink.done();
				return true;
			}
			const std::string Event = "data: " + std::to_string(Offset / 8) + "\n\n";
			return Sink.write(Event.data(), Event.size());
		});
	});
	const int Port = Server.bind_to_any_port("127.0.0.1");
	ASSERT_GT(Port, 0);
	std::thread Listener([&Server]() { Server.listen_after_bind(); });
	constexpr int32 NumClients = 8;
	constexpr int32 NumStreamsEach = 10;
	std::vector<int32> NumWhole(NumClients, 0);
	std::vector<std::thread> Clients;
	for (int32 Client = 0; Client < NumClients; ++Client)
	{
		Clients.emplace_back([&, Client]()
		{
			httplib::Client Connection("127.0.0.1", Port);
			Connection.set_read_timeout(60, 0);
			for (int32 Stream = 0; Stream < NumStreamsEach; ++Stream)
			{
				const httplib::Result Result = Connection.Get("/stream");
				if (Result && Result->status == 200 && Result->body == "data: 0\n\ndata: 1\n\ndata: 2\n\n")
				{
					++NumWhole[Client];
				}
			}
		});
	}
	for (std::thread& Client : Clients)
	{
		Client.join();
	}
	Server.stop();
	Listener.join();
	for (int32 Client = 0; Client < NumClients; ++Client)
	{
		EXPECT_EQ(NumWhole[Client], NumStreamsEach) << "client " << Client;
	}
}

namespace
{
	/** A preprocessor that lets in only requests carrying "X-Key: k", as the module's token check does. */
	FHttpRequestHandler MakeKeyCheck()
	{
		return MakeHandler([](const FHttpServerRequest& Head, const FHttpResultCallback& OnComplete)
		{
			const TArray<FString>* Key = Head.Headers.Find(TEXT("X-Key"));
			if (Key && (*Key)[0] == TEXT("k"))
			{
				return false;
			}
			OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Denied, TEXT("no_key"), TEXT("No key")));
			return true;
		});
	}

	/** A raw request on the socket and its whole reply head and body (the reply announces its length). */
	std::string AskOn(FRawSocket& Socket, const std::string& Head)
	{
		std::string Received;
		if (!Socket.SendText(Head))
		{
			return Received;
		}
		while (Socket.ReceiveSome(Received))
		{
			const size_t End = Received.find("\r\n\r\n");
			const size_t Length = Received.find("Content-Length: ");
			if (End != std::string::npos && Length != std::string::npos && Received.size() >= End + 4 + std::stoul(Received.substr(Length + 16)))
			{
				break;
			}
		}
		return Received;
	}
}

// Connections that never showed the key are held to a cap: the oldest are closed as new ones come,
// while a connection that did show it stays and is served, however many strangers connect after.
TEST_F(FHttpServerTest, ConnectionsThatNeverShowedTheKeyAreCappedOldestFirst)
{
	ASSERT_TRUE(ListenWithStrangersCappedAt(4));
	Router->RegisterRequestPreprocessor(MakeKeyCheck());
	Router->BindRoute(TEXT("/status"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("up")));
	const std::string WithKey = "GET /status HTTP/1.1\r\nHost: x\r\nX-Key: k\r\n\r\n";

	std::string Reply;
	FRawSocket Admitted;
	ASSERT_TRUE(Admitted.Connect("127.0.0.1", Port));
	RunClient([&](httplib::Client&) { Reply = AskOn(Admitted, WithKey); });
	EXPECT_NE(Reply.find("\r\n\r\nup"), std::string::npos) << Reply;

	// A stranger refused for its missing key stays a stranger on its kept-alive connection.
	FRawSocket Refused;
	ASSERT_TRUE(Refused.Connect("127.0.0.1", Port));
	RunClient([&](httplib::Client&) { Reply = AskOn(Refused, "GET /status HTTP/1.1\r\nHost: x\r\n\r\n"); });
	EXPECT_NE(Reply.find(" 401 "), std::string::npos) << Reply;
	std::vector<std::unique_ptr<FRawSocket>> Idle;
	for (int32 Index = 0; Index < 5; ++Index)
	{
		Idle.push_back(std::make_unique<FRawSocket>());
		ASSERT_TRUE(Idle.back()->Connect("127.0.0.1", Port));
	}
	PumpUntil([&]() { return Refused.IsClosedByPeer() && Idle[0]->IsClosedByPeer(); });
	for (int32 Index = 1; Index < 5; ++Index)
	{
		EXPECT_FALSE(Idle[Index]->IsClosedByPeer()) << "connection " << Index;
	}
	RunClient([&](httplib::Client&) { Reply = AskOn(Admitted, WithKey); });
	EXPECT_NE(Reply.find("\r\n\r\nup"), std::string::npos) << "the admitted connection was closed: " << Reply;
	const httplib::Result Fresh = Send("GET", "/status", std::string(), {{"X-Key", "k"}});
	EXPECT_TRUE(Fresh && Fresh->status == 200);
}

namespace
{
	/** Holds the thread of the first request head marked "X-Hold" until let go (or this ends). */
	struct FHeadHold
	{
		std::promise<void> Held;
		std::promise<void> LetGo;
		std::shared_future<void> LetGoSeen = LetGo.get_future().share();
		std::atomic<bool> bUsed{false};
		std::atomic<bool> bLetGo{false};

		void Release()
		{
			if (!bLetGo.exchange(true))
			{
				LetGo.set_value();
			}
		}

		~FHeadHold()
		{
			Release();
		}
	};
}

// On a busy machine the loop that closes strangers beyond the cap can fall behind the thread that
// accepts them; those connecting meanwhile must wait in the system's queue, not take this process's
// descriptors up to its limit. The loop is held here by a check that runs on it, as a busy machine
// holds it, while strangers connect.
TEST_F(FHttpServerTest, StrangersWaitInTheSystemQueueWhileTheLoopFallsBehind)
{
	ASSERT_TRUE(ListenWithStrangersCappedAt(4));
	const std::shared_ptr<FHeadHold> Hold = std::make_shared<FHeadHold>();
	Router->RegisterRequestPreprocessor(MakeHandler([Hold](const FHttpServerRequest& Head, const FHttpResultCallback&)
	{
		if (Head.Headers.Contains(TEXT("X-Hold")) && !Hold->bUsed.exchange(true))
		{
			Hold->Held.set_value();
			Hold->LetGoSeen.wait();
		}
		return false;
	}));
	Router->RegisterRequestPreprocessor(MakeKeyCheck());
	Router->BindRoute(TEXT("/held"), EHttpServerRequestVerbs::VERB_POST, MakeTextHandler(TEXT("held")));
	Router->BindRoute(TEXT("/status"), EHttpServerRequestVerbs::VERB_GET, MakeTextHandler(TEXT("up")));

	// Its body is still to come, so the loop checks its head before waiting for it.
	FRawSocket HeldClient;
	ASSERT_TRUE(HeldClient.Connect("127.0.0.1", Port));
	ASSERT_TRUE(HeldClient.SendText("POST /held HTTP/1.1\r\nHost: x\r\nX-Key: k\r\nX-Hold: 1\r\nContent-Length: 4\r\n\r\n"));
	ASSERT_EQ(Hold->Held.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);

	constexpr int32 NumStrangers = 40;
	const int32 Before = SorvanTestDescriptors::NumOpen();
	std::vector<std::unique_ptr<FRawSocket>> Strangers;
	for (int32 Index = 0; Index < NumStrangers; ++Index)
	{
		Strangers.push_back(std::make_unique<FRawSocket>());
		ASSERT_TRUE(Strangers.back()->Connect("127.0.0.1", Port));
	}
	// Each stranger holds its client end here, and a second descriptor once the server takes it. The
	// held head is a stranger's too until its check ends, so the server takes four more at most.
	int32 NumTaken = 0;
	for (const double Until = FPlatformTime::Seconds() + 1.0; FPlatformTime::Seconds() < Until && NumTaken <= 5;)
	{
		FPlatformProcess::SleepNoStats(0.01f);
		NumTaken = SorvanTestDescriptors::NumOpen() - Before - NumStrangers;
	}
	EXPECT_LE(NumTaken, 5) << "the server took a descriptor for every stranger while its loop was held";

	Hold->Release();
	std::string Reply;
	RunClient([&](httplib::Client&) { Reply = AskOn(HeldClient, "abcd"); });
	EXPECT_NE(Reply.find("\r\n\r\nheld"), std::string::npos) << Reply;
	// The loop, back, closes the oldest as the rest are taken; the newest four stay.
	PumpUntil([&]() { return Strangers[NumStrangers - 5]->IsClosedByPeer(); });
	for (int32 Index = NumStrangers - 4; Index < NumStrangers; ++Index)
	{
		EXPECT_FALSE(Strangers[Index]->IsClosedByPeer()) << "stranger " << Index;
	}
	const httplib::Result Fresh = Send("GET", "/status", std::string(), {{"X-Key", "k"}});
	EXPECT_TRUE(Fresh && Fresh->status == 200);
}

// An editor under a low descriptor limit, with far more idle connections than descriptors open to
// it: the client that shows its key is still accepted and served, and its route can still open a
// file (the listener runs in a process of its own, where idle heads may take an hour).
TEST(HttpDescriptorLimit, AClientWithTheKeyGetsThroughWhateverIdleClientsHold)
{
	const int Port = SorvanTestNet::FindFreePort();
	ASSERT_NE(Port, 0);
	int Input[2];
	ASSERT_EQ(::pipe(Input), 0);
	const std::string PortText = std::to_string(Port);
	char* Argv[] = {const_cast<char*>(SORVAN_HTTP_DESCRIPTOR_LIMIT_CHILD), const_cast<char*>(PortText.c_str()), const_cast<char*>("128"), nullptr};
	const pid_t Parent = ::getpid();
	const pid_t Child = ::fork();
	if (Child == 0)
	{
		SorvanTestHostLauncher::EndWithParent(Parent);
		::dup2(Input[0], STDIN_FILENO);
		::close(Input[1]);
		::execv(Argv[0], Argv);
		::_exit(127);
	}
	::close(Input[0]);
	ASSERT_GT(Child, 0);
	httplib::Client Client("127.0.0.1", Port);
	Client.set_connection_timeout(60, 0);
	Client.set_read_timeout(60, 0);
	bool bServing = false;
	for (int Attempt = 0; Attempt < 600 && !bServing; ++Attempt)
	{
		bServing = static_cast<bool>(Client.Get("/open", {{"X-Key", "k"}}));
		std::this_thread::sleep_for(std::chrono::milliseconds(bServing ? 0 : 50));
	}
	ASSERT_TRUE(bServing);

	// Four times the limit, each connected and silent.
	std::vector<std::unique_ptr<FRawSocket>> Idle;
	for (int32 Index = 0; Index < 512; ++Index)
	{
		Idle.push_back(std::make_unique<FRawSocket>());
		ASSERT_TRUE(Idle.back()->Connect("127.0.0.1", static_cast<uint16>(Port)));
	}
	httplib::Client WithKey("127.0.0.1", Port);
	// Limits against a hang only: without the cap the child never accepts this client.
	WithKey.set_connection_timeout(60, 0);
	WithKey.set_read_timeout(60, 0);
	const httplib::Result Opened = WithKey.Get("/open", {{"X-Key", "k"}});
	ASSERT_TRUE(Opened) << "client error " << static_cast<int>(Opened.error());
	EXPECT_EQ(Opened->status, 200);
	EXPECT_EQ(Opened->body, "opened");

	::close(Input[1]);
	int Status = 0;
	::waitpid(Child, &Status, 0);
	EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
}
