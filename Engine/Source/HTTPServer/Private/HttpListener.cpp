#include "HttpListener.h"

#include "Async/Async.h"
#include "HAL/PlatformProcess.h"
#include "HttpHeadGatedServer.h"
#include "HttpRouter.h"
#include "HttpServerModule.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "Logging/LogMacros.h"
#include "Misc/GameThread.h"
#include "Misc/Parse.h"
#include "Misc/ScopeLock.h"

#include <httplib.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

DEFINE_LOG_CATEGORY_STATIC(LogHttpListener, Log, All);

namespace HttpListenerConfig
{
	const char* const LoopbackAddress = "127.0.0.1";
	/**
	 * The largest body the listener reads, whatever the route: a guard against running out of
	 * memory, far above what any route accepts. Routes apply their own, smaller limits.
	 */
	constexpr size_t MaxBodyBytes = 64u * 1024u * 1024u;
	/** How long Stop lets replies already decided (answers, 503s) be written before it ends the connections. */
	constexpr double StopReplySeconds = 2.0;

	/** Set and read on the game thread only. */
	FHttpServerModule::FRequestObserver& RequestObserver()
	{
		static FHttpServerModule::FRequestObserver Observer;
		return Observer;
	}
}

void FHttpServerModule::SetRequestObserver(FRequestObserver Observer)
{
	HttpListenerConfig::RequestObserver() = MoveTemp(Observer);
}

/**
 * One request handed to the game thread, its worker let go meanwhile; completed exactly once (by its
 * route or the listener's stop), which hands the answer to a worker to write.
 */
struct FHttpPendingRequest
{
	FHttpPendingRequest(std::shared_ptr<FHeadGatedHttpServer::FDeferredReply> InReply, bool bInEndConnection)
		: Reply(MoveTemp(InReply))
		, bEndConnection(bInEndConnection)
	{
	}

	/** Hands the first answer on; later answers are dropped. */
	bool Complete(TUniquePtr<FHttpServerResponse>&& InResponse)
	{
		if (bCompleted.exchange(true))
		{
			return false;
		}
		const std::shared_ptr<FHttpServerResponse> Response(InResponse.Release());
		Reply->Resume([Response, bEnd = bEndConnection](httplib::Response& HttpResponse)
		{
			WriteAnswer(*Response, bEnd, HttpResponse);
		});
		return true;
	}

	bool IsCompleted() const
	{
		return bCompleted.load();
	}

	/** The library's reply to a request from the route's answer; bEndConnection: nothing after the request is read as requests. */
	static void WriteAnswer(const FHttpServerResponse& Response, bool bEndConnection, httplib::Response& HttpResponse);

private:
	const std::shared_ptr<FHeadGatedHttpServer::FDeferredReply> Reply;
	const bool bEndConnection;
	std::atomic<bool> bCompleted{false};
};

/**
 * The library's server behind a gate that waits for request heads outside the workers, with access
 * to its listening socket so an unstarted bind can be released.
 */
class FHttpListener::FServer final : public FHeadGatedHttpServer
{
public:
	FServer()
		: FHeadGatedHttpServer(HttpServerConnectionSettings::NumWorkers)
	{
		// Counts each parsed request from routing until the library has written its reply and
		// logged it, so that Stop can let decided replies go out before it ends the connections.
		// A request whose answer comes later stays counted until its replay has written it.
		set_pre_routing_handler([this](const httplib::Request&, httplib::Response&)
		{
			bCountedOnThisThread = true;
			if (!IsReplayingCurrentRequest())
			{
				std::lock_guard<std::mutex> Lock(InFlightMutex);
				++RepliesInFlight;
			}
			return HandlerResponse::Unhandled;
		});
		set_logger([this](const httplib::Request&, const httplib::Response&)
		{
			if (bCountedOnThisThread)
			{
				bCountedOnThisThread = false;
				std::lock_guard<std::mutex> Lock(InFlightMutex);
				if (--RepliesInFlight == 0)
				{
					AllWritten.notify_all();
				}
			}
		});
	}

	/** The request this thread serves is answered later: the reply the library writes now is not its own. */
	static void KeepCountedUntilReplayed()
	{
		bCountedOnThisThread = false;
	}

	/** Sleeps (bounded) until every reply being made has been written. */
	void WaitForRepliesWritten(double MaxSeconds)
	{
		std::unique_lock<std::mutex> Lock(InFlightMutex);
		AllWritten.wait_for(Lock, std::chrono::duration<double>(MaxSeconds), [this]() { return RepliesInFlight == 0; });
	}

	void CloseUnstartedSocket()
	{
		const socket_t Socket = svr_sock_.exchange(INVALID_SOCKET);
		if (Socket != INVALID_SOCKET)
		{
			::close(Socket);
		}
	}

private:
	static thread_local bool bCountedOnThisThread;
	std::mutex InFlightMutex;
	std::condition_variable AllWritten;
	int32 RepliesInFlight = 0;
};

thread_local bool FHttpListener::FServer::bCountedOnThisThread = false;

namespace HttpListenerUtils
{
	FString FromUtf8(const std::string& Text)
	{
		return FString(static_cast<int32>(Text.size()), Text.data());
	}

	EHttpServerRequestVerbs ParseVerb(const std::string& Method)
	{
		struct FVerbName
		{
			const char* Name;
			EHttpServerRequestVerbs Verb;
		};
		static const FVerbName Verbs[] = {
			{"GET", EHttpServerRequestVerbs::VERB_GET},
			{"POST", EHttpServerRequestVerbs::VERB_POST},
			{"PUT", EHttpServerRequestVerbs::VERB_PUT},
			{"PATCH", EHttpServerRequestVerbs::VERB_PATCH},
			{"DELETE", EHttpServerRequestVerbs::VERB_DELETE},
			{"OPTIONS", EHttpServerRequestVerbs::VERB_OPTIONS},
		};
		for (const FVerbName& Entry : Verbs)
		{
			if (Method == Entry.Name)
			{
				return Entry.Verb;
			}
		}
		return EHttpServerRequestVerbs::VERB_NONE;
	}

	/** Decodes %XX escapes and '+' (a blank in a query); a broken escape stays as written. */
	std::string DecodeQueryComponent(const std::string& Text)
	{
		std::string Result;
		Result.reserve(Text.size());
		for (size_t Index = 0; Index < Text.size(); ++Index)
		{
			const char Char = Text[Index];
			if (Char == '+')
			{
				Result.push_back(' ');
			}
			else if (Char == '%' && Index + 2 < Text.size() && FChar::IsHexDigit(Text[Index + 1]) && FChar::IsHexDigit(Text[Index + 2]))
			{
				Result.push_back(static_cast<char>(FParse::HexDigit(Text[Index + 1]) * 16 + FParse::HexDigit(Text[Index + 2])));
				Index += 2;
			}
			else
			{
				Result.push_back(Char);
			}
		}
		return Result;
	}

	/** Query parameters of the raw request target; a name given twice keeps its first value. */
	void ParseQuery(const std::string& Target, TMap<FString, FString>& OutParams)
	{
		const size_t QueryStart = Target.find('?');
		if (QueryStart == std::string::npos)
		{
			return;
		}
		size_t Position = QueryStart + 1;
		while (Position <= Target.size())
		{
			size_t End = Target.find('&', Position);
			if (End == std::string::npos)
			{
				End = Target.size();
			}
			const std::string Pair = Target.substr(Position, End - Position);
			if (!Pair.empty())
			{
				const size_t Equals = Pair.find('=');
				const FString Name = FromUtf8(DecodeQueryComponent(Pair.substr(0, Equals)));
				const FString Value = Equals == std::string::npos ? FString() : FromUtf8(DecodeQueryComponent(Pair.substr(Equals + 1)));
				if (!Name.IsEmpty() && !OutParams.Contains(Name))
				{
					OutParams.Add(Name, Value);
				}
			}
			Position = End + 1;
		}
	}

	/** Entries the library adds to the header list itself; they are not the client's headers. */
	bool IsLibraryHeader(const std::string& Name)
	{
		return Name == "REMOTE_ADDR" || Name == "REMOTE_PORT" || Name == "LOCAL_ADDR" || Name == "LOCAL_PORT";
	}

	/** The request as its head gives it; the body is added once it has been read. */
	FHttpServerRequest MakeRequest(const httplib::Request& HttpRequest, EHttpServerRequestVerbs Verb, const FHttpPath& Path)
	{
		FHttpServerRequest Request;
		Request.Verb = Verb;
		Request.RelativePath = Path;
		for (const auto& Header : HttpRequest.headers)
		{
			if (!IsLibraryHeader(Header.first))
			{
				Request.Headers.FindOrAdd(FromUtf8(Header.first)).Add(FromUtf8(Header.second));
			}
		}
		ParseQuery(HttpRequest.target, Request.QueryParams);
		Request.PeerAddress = FromUtf8(HttpRequest.remote_addr) + TEXT(":") + FString::FromInt(HttpRequest.remote_port);
		return Request;
	}

	void WriteResponse(const FHttpServerResponse& Response, httplib::Response& HttpResponse)
	{
		// A reply without a status is a handler fault; say so rather than pretend success.
		HttpResponse.status = Response.Code == EHttpServerResponseCodes::Unknown ? 500 : static_cast<int>(Response.Code);
		for (const auto& Header : Response.Headers)
		{
			const FTCHARToUTF8 Name(*Header.Key, Header.Key.Len());
			for (const FString& Value : Header.Value)
			{
				const FTCHARToUTF8 Utf8Value(*Value, Value.Len());
				HttpResponse.set_header(std::string(Name.Get(), Name.Length()), std::string(Utf8Value.Get(), Utf8Value.Length()));
			}
		}
		HttpResponse.body.assign(reinterpret_cast<const char*>(Response.Body.GetData()), static_cast<size_t>(Response.Body.Num()));
	}

	/** True when the head announces a body: a length above zero, or chunks. */
	bool AnnouncesBody(const httplib::Request& HttpRequest)
	{
		return HttpRequest.get_header_value<uint64_t>("Content-Length") > 0 || HttpRequest.has_header("Transfer-Encoding");
	}

	/**
	 * Answers a request without reading its body. A body on its way is not read as requests: the
	 * connection ends after the answer.
	 */
	void RefuseUnread(const FHttpServerResponse& Response, const httplib::Request& HttpRequest, httplib::Response& HttpResponse)
	{
		WriteResponse(Response, HttpResponse);
		if (AnnouncesBody(HttpRequest))
		{
			HttpResponse.set_header("Connection", "close");
		}
	}

	enum class EBodyRead
	{
		Complete,
		TooLarge,
		Broken
	};

	/**
	 * Reads the whole body as it was sent, whatever its content type: form and multipart bodies
	 * reach the route unparsed, and only the listener's ceiling limits their size.
	 */
	EBodyRead ReadBody(const httplib::Request& HttpRequest, const httplib::ContentReader& Reader, const httplib::Response& HttpResponse, TArray<uint8>& OutBody)
	{
		if (HttpRequest.get_header_value<uint64_t>("Content-Length") > HttpListenerConfig::MaxBodyBytes)
		{
			return EBodyRead::TooLarge;
		}
		bool bTooLarge = false;
		const httplib::ContentReceiver Receiver = [&OutBody, &bTooLarge](const char* Data, size_t Length)
		{
			if (static_cast<size_t>(OutBody.Num()) + Length > HttpListenerConfig::MaxBodyBytes)
			{
				bTooLarge = true;
				return false;
			}
			OutBody.Append(reinterpret_cast<const uint8*>(Data), static_cast<int32>(Length));
			return true;
		};
		// The library splits a body into its parts while reading when the content type says
		// multipart, so the type is hidden for the read and put back after it. The request is the
		// library's own modifiable object, handed to handlers as const.
		httplib::Headers& Headers = const_cast<httplib::Headers&>(HttpRequest.headers);
		httplib::Headers HiddenTypes;
		if (HttpRequest.is_multipart_form_data())
		{
			const auto Types = Headers.equal_range("Content-Type");
			HiddenTypes.insert(Types.first, Types.second);
			Headers.erase(Types.first, Types.second);
		}
		const bool bRead = Reader(Receiver);
		Headers.insert(HiddenTypes.begin(), HiddenTypes.end());
		if (bRead)
		{
			return EBodyRead::Complete;
		}
		// The library answers 413 itself when the declared length is over the ceiling.
		return bTooLarge || HttpResponse.status == 413 ? EBodyRead::TooLarge : EBodyRead::Broken;
	}

	/** The reply to a body that was not read whole; the rest of it may still be on the way, so the connection ends. */
	void WriteBodyRefusal(EBodyRead Outcome, httplib::Response& HttpResponse)
	{
		if (Outcome == EBodyRead::TooLarge)
		{
			WriteResponse(*FHttpServerResponse::Error(EHttpServerResponseCodes::RequestTooLarge, TEXT("body_too_large"), TEXT("Request body exceeds the server's 64 MiB limit")), HttpResponse);
		}
		else
		{
			WriteResponse(*FHttpServerResponse::Error(EHttpServerResponseCodes::BadRequest, TEXT("body_unreadable"), TEXT("The request body could not be read")), HttpResponse);
		}
		HttpResponse.set_header("Connection", "close");
	}

	/** The game-thread half of a request: call the handler unless the request is already over. */
	void RunHandler(const std::shared_ptr<FHttpPendingRequest>& State, const FHttpRouteHandle& Route, const FHttpServerRequest& Request)
	{
		if (State->IsCompleted())
		{
			return;
		}
		if (!Route->IsBound() || !Route->Handler.IsBound())
		{
			State->Complete(FHttpServerResponse::Error(EHttpServerResponseCodes::NotFound, TEXT("route_not_found"), TEXT("No route for this path")));
			return;
		}
		TSharedPtr<TFunction<void()>> Observed;
		if (const FHttpServerModule::FRequestObserver& Observer = HttpListenerConfig::RequestObserver())
		{
			Observed = MakeShared<TFunction<void()>>(Observer(Request));
		}
		const FHttpResultCallback OnComplete = [State, Observed](TUniquePtr<FHttpServerResponse>&& Response)
		{
			if (Observed && *Observed)
			{
				(*Observed)();
				*Observed = nullptr;
			}
			if (!Response.IsValid())
			{
				Response = FHttpServerResponse::Error(EHttpServerResponseCodes::ServerError, TEXT("null_response"), TEXT("The route answered without a response"));
			}
			State->Complete(MoveTemp(Response));
		};
		const bool bHandled = Route->Handler.Execute(Request, OnComplete);
		if (!bHandled && !State->IsCompleted())
		{
			State->Complete(FHttpServerResponse::Error(EHttpServerResponseCodes::NotFound, TEXT("route_not_handled"), TEXT("The route did not handle the request")));
		}
	}

	/**
	 * Ends the connections this listener accepted (sockets whose local end is 127.0.0.1:Port), so
	 * that a client idling on a kept-alive connection does not hold the stop for the whole keep-alive
	 * timeout. Call it once the replies in flight are written. Only shut down, never closed here:
	 * the worker serving the socket sees the end and closes it.
	 */
	void ShutdownAcceptedConnections(uint32 Port)
	{
		DIR* Folder = ::opendir("/proc/self/fd");
		if (Folder == nullptr)
		{
			return;
		}
		const int FolderFd = ::dirfd(Folder);
		while (const dirent* Entry = ::readdir(Folder))
		{
			char* End = nullptr;
			const long Fd = std::strtol(Entry->d_name, &End, 10);
			if (End == Entry->d_name || *End != '\0' || Fd == FolderFd)
			{
				continue;
			}
			sockaddr_in Local{};
			socklen_t LocalLength = sizeof(Local);
			sockaddr_in Peer{};
			socklen_t PeerLength = sizeof(Peer);
			if (::getsockname(static_cast<int>(Fd), reinterpret_cast<sockaddr*>(&Local), &LocalLength) == 0 && Local.sin_family == AF_INET
				&& ntohs(Local.sin_port) == Port && Local.sin_addr.s_addr == htonl(INADDR_LOOPBACK)
				&& ::getpeername(static_cast<int>(Fd), reinterpret_cast<sockaddr*>(&Peer), &PeerLength) == 0)
			{
				::shutdown(static_cast<int>(Fd), SHUT_RDWR);
			}
		}
		::closedir(Folder);
	}

	TUniquePtr<FHttpServerResponse> MakeUnavailable()
	{
		return FHttpServerResponse::Error(EHttpServerResponseCodes::ServiceUnavail, TEXT("server_stopping"), TEXT("The server is shutting down"));
	}
}

void FHttpPendingRequest::WriteAnswer(const FHttpServerResponse& Response, bool bEndConnection, httplib::Response& HttpResponse)
{
	HttpListenerUtils::WriteResponse(Response, HttpResponse);
	if (bEndConnection)
	{
		HttpResponse.set_header("Connection", "close");
	}
}

FHttpListener::FHttpListener(uint32 InPort)
	: Port(InPort)
	, Router(MakeShared<FHttpRouter>())
{
}

FHttpListener::~FHttpListener()
{
	Stop();
}

bool FHttpListener::Bind()
{
	if (Server.IsValid())
	{
		return true;
	}
	TUniquePtr<FServer> NewServer = MakeUnique<FServer>();
	// Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which would let a second
	// listener share a port that is in use instead of reporting it.
	NewServer->set_socket_options([](socket_t Socket)
	{
		int Yes = 1;
		setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof(Yes));
	});
	// Small replies on a kept-alive connection must not wait for the client's delayed ACK; the
	// option is applied when the listening socket is made, so it is set before binding.
	NewServer->set_tcp_nodelay(true);
	if (!NewServer->bind_to_port(HttpListenerConfig::LoopbackAddress, static_cast<int>(Port)))
	{
		UE_LOG(LogHttpListener, Warning, TEXT("Could not bind %hs:%u"), HttpListenerConfig::LoopbackAddress, Port);
		return false;
	}

	NewServer->WidenListenBacklog();
	NewServer->set_keep_alive_max_count(HttpServerConnectionSettings::KeepAliveMaxRequests);
	NewServer->set_keep_alive_timeout(static_cast<time_t>(std::ceil(HttpKeepAliveDeadline::GetSeconds())));
	NewServer->set_payload_max_length(HttpListenerConfig::MaxBodyBytes);
	// A body is waited for outside the workers once its head passed the route's checks.
	NewServer->SetBodyWaitCheck([this](const httplib::Request& Head)
	{
		FHttpRouteHandle Route;
		FHttpServerRequest Request;
		return !RefuseFromHead(Head, Route, Request).IsValid();
	});
	const httplib::Server::Handler Handler = [this](const httplib::Request& HttpRequest, httplib::Response& HttpResponse)
	{
		HandleRequest(HttpRequest, nullptr, HttpResponse);
	};
	// Verbs with a body read it here rather than through the library's own reading, which refuses
	// form bodies over 8 KB and parses form and multipart bodies instead of passing them on; and
	// only once the route and the preprocessors have let the request in.
	const httplib::Server::HandlerWithContentReader BodyHandler =
		[this](const httplib::Request& HttpRequest, httplib::Response& HttpResponse, const httplib::ContentReader& Reader)
	{
		HandleRequest(HttpRequest, &Reader, HttpResponse);
	};
	const std::string AnyPath = ".*";
	NewServer->Get(AnyPath, Handler);
	NewServer->Options(AnyPath, Handler);
	NewServer->Post(AnyPath, BodyHandler);
	NewServer->Put(AnyPath, BodyHandler);
	NewServer->Patch(AnyPath, BodyHandler);
	NewServer->Delete(AnyPath, BodyHandler);
	Server = MoveTemp(NewServer);
	return true;
}

bool FHttpListener::Start()
{
	if (bStarted)
	{
		return true;
	}
	if (!Bind())
	{
		return false;
	}
	bStarted = true;
	AcceptThread = std::thread([this]()
	{
		Server->listen_after_bind();
		bAcceptLoopEnded.store(true);
	});
	// Stop only works on a server that is running, and the limits may change once Start returns:
	// wait until the accept loop has begun and its gate has read them.
	while (!Server->IsListening() && !bAcceptLoopEnded.load())
	{
		FPlatformProcess::SleepNoStats(0.0005f);
	}
	UE_LOG(LogHttpListener, Log, TEXT("Listening on %hs:%u"), HttpListenerConfig::LoopbackAddress, Port);
	return true;
}

void FHttpListener::Stop()
{
	TArray<std::shared_ptr<FHttpPendingRequest>> Unanswered;
	{
		FScopeLock Lock(&PendingLock);
		bStopping = true;
		Unanswered = MoveTemp(Pending);
	}
	for (const std::shared_ptr<FHttpPendingRequest>& State : Unanswered)
	{
		State->Complete(HttpListenerUtils::MakeUnavailable());
	}
	if (!Server.IsValid())
	{
		return;
	}
	if (bStarted)
	{
		Server->stop();
		Server->WaitForRepliesWritten(HttpListenerConfig::StopReplySeconds);
		HttpListenerUtils::ShutdownAcceptedConnections(Port);
		if (AcceptThread.joinable())
		{
			AcceptThread.join();
		}
		UE_LOG(LogHttpListener, Log, TEXT("Stopped listening on %hs:%u"), HttpListenerConfig::LoopbackAddress, Port);
	}
	else
	{
		Server->CloseUnstartedSocket();
	}
	Server.Reset();
	bStarted = false;
}

TUniquePtr<FHttpServerResponse> FHttpListener::RefuseFromHead(const httplib::Request& HttpRequest, FHttpRouteHandle& OutRoute, FHttpServerRequest& OutRequest) const
{
	using namespace HttpListenerUtils;

	const EHttpServerRequestVerbs Verb = ParseVerb(HttpRequest.method);
	const FHttpPath Path(FromUtf8(HttpRequest.path));
	const EHttpRouteMatch Match = Router->FindRoute(Path, Verb, OutRoute);
	if (Match == EHttpRouteMatch::NoPath)
	{
		return FHttpServerResponse::Error(EHttpServerResponseCodes::NotFound, TEXT("route_not_found"), TEXT("No route for this path"));
	}
	if (Match == EHttpRouteMatch::WrongVerb)
	{
		return FHttpServerResponse::Error(EHttpServerResponseCodes::BadMethod, TEXT("method_not_allowed"), TEXT("The route does not accept this verb"));
	}
	if (IsEngineExitRequested())
	{
		return MakeUnavailable();
	}
	OutRequest = MakeRequest(HttpRequest, Verb, Path);
	TUniquePtr<FHttpServerResponse> Refusal;
	Router->Preprocess(OutRequest, Refusal);
	return Refusal;
}

void FHttpListener::HandleRequest(const httplib::Request& HttpRequest, const httplib::ContentReader* BodyReader, httplib::Response& HttpResponse)
{
	using namespace HttpListenerUtils;

	if (FHeadGatedHttpServer::WriteReplayedAnswer(HttpResponse))
	{
		return;
	}

	FHttpRouteHandle Route;
	FHttpServerRequest Request;
	if (const TUniquePtr<FHttpServerResponse> Refusal = RefuseFromHead(HttpRequest, Route, Request))
	{
		RefuseUnread(*Refusal, HttpRequest, HttpResponse);
		return;
	}
	// The request passed the checks its route asks for (a token): its connection is no stranger's.
	FHeadGatedHttpServer::AdmitCurrentConnection();
	// A head without a length or chunks has no body (the library would otherwise read to the connection's end).
	if (BodyReader && AnnouncesBody(HttpRequest))
	{
		const EBodyRead Outcome = ReadBody(HttpRequest, *BodyReader, HttpResponse, Request.Body);
		if (Outcome != EBodyRead::Complete)
		{
			WriteBodyRefusal(Outcome, HttpResponse);
			return;
		}
	}
	// The library reads no body for this verb: what was sent as one is not read as requests. Where
	// a chunked body ends is the library's to know: the connection is not reused after one either.
	const bool bEndConnection = (!BodyReader && AnnouncesBody(HttpRequest)) || HttpRequest.has_header("Transfer-Encoding");

	// The worker goes on to other connections while the game thread makes the answer; a worker
	// writes it once given, so that neither a slow route nor a client that never reads holds one.
	const std::shared_ptr<FHeadGatedHttpServer::FDeferredReply> Reply = FHeadGatedHttpServer::DeferCurrentReply();
	FServer::KeepCountedUntilReplayed();
	const std::shared_ptr<FHttpPendingRequest> State = std::make_shared<FHttpPendingRequest>(Reply, bEndConnection);
	bool bStoppingNow = false;
	{
		FScopeLock Lock(&PendingLock);
		bStoppingNow = bStopping;
		if (!bStopping)
		{
			Pending.RemoveAll([](const std::shared_ptr<FHttpPendingRequest>& Entry) { return Entry->IsCompleted(); });
			Pending.Add(State);
		}
	}
	if (bStoppingNow)
	{
		State->Complete(MakeUnavailable());
		return;
	}
	AsyncTask(ENamedThreads::GameThread, [State, Route, Request = MoveTemp(Request)]()
	{
		RunHandler(State, Route, Request);
	});
}
