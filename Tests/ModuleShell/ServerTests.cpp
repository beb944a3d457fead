/*
 * Tests the module's loopback HTTP server end to end: the per-launch token and CheckRequest's
 * verdicts, the order in which refusals win, removal of service keys from guarded replies, that
 * slow or unread clients starve neither the workers nor the game thread, start and stop repeated,
 * the port override, and the clipboard image route's handling of names, special files and links.
 * ServerTest picks a free port, exports it through SORVANIX_PORT and clears the auth state before
 * each test, so no token leaks from one test to the next. Start adds a guarded echo route next to
 * the module's own routes. Send makes one blocking httplib request inside RunWhilePumping and
 * turns the outcome into an FHttpResult.
 */
#include "ModuleShellTestSupport.h"

#include "Async/Async.h"
#include "HttpServerModule.h"
#include "Misc/Paths.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Misc/FileHelper.h"
#include "Shell/SorvanixModule.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixProjectFile.h"
#include "Scrub/SorvanixSecretFragments.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "Shell/SorvanixServer.h"
#include "Shell/SorvanixServerAuth.h"
#include "Misc/Base64.h"
#include "SorvanTestBodyTricklers.h"
#include "SorvanTestHostileFiles.h"
#include "SorvanTestPictures.h"

#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <future>
#include <latch>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace ModuleShellTest;

namespace
{
	// Status stays -1 when no response arrived at all, for example once the server is stopped; a
	// later test checks for exactly that value.
	struct FHttpResult
	{
		int Status = -1;
		std::string Body;
		std::string ContentType;
	};

	// A failed httplib call yields an empty Result, and dereferencing it is undefined, so only a
	// real response's fields are copied.
	FHttpResult ToResult(const httplib::Result& Result)
	{
		FHttpResult Out;
		if (Result)
		{
			Out.Status = Result->status;
			Out.Body = Result->body;
			Out.ContentType = Result->get_header_value("Content-Type");
		}
		return Out;
	}

	// Fixture that owns the module under test and the port it listens on; every test using it
	// starts with no token until it calls Initialize or Start.
	class ServerTest : public FModuleShellTest
	{
	protected:
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			// FindFreePort returns a non-positive value on failure, which stops the test here
			// before anything is started.
			Port = FindFreePort();
			ASSERT_GT(Port, 0);
			// Set before any StartHttpServer call so the module reads this port instead of its
			// default.
			Env.Set("SORVANIX_PORT", std::to_string(Port));
			// Clears the process-wide token so a token made by an earlier test cannot satisfy this
			// one.
			SorvanixServerAuth::ResetForTesting();
		}

		void TearDown() override
		{
			// The server is stopped before the auth reset and the base teardown, so no route still
			// answers while the token or the environment is being cleared.
			Module.StopHttpServer();
			SorvanixServerAuth::ResetForTesting();
			FModuleShellTest::TearDown();
		}

		/** Starts the server with the token made (or not) and a guarded echo route for POST bodies. */
		void Start(bool bWithToken = true)
		{
			// Start(false) leaves no token, which is how the refusal test observes the 500 answer
			// given before a token exists.
			if (bWithToken)
			{
				SorvanixServerAuth::Initialize();
			}
			Module.StartHttpServer();
			// The echo route below can only be bound on a running router.
			ASSERT_TRUE(Module.bServerRunning);
			// The scripted handler answers with this text; tests change Module.Reply to choose
			// what the guarded route sends back.
			Module.Reply = R"({"success": true})";
			// The echo handler is wrapped by MakeGuardedRoute, so the token check, the 1 MiB body
			// cap and the reply scrub seen in later tests all apply to it; Module.Calls counts the
			// times the inner handler ran.
			Module.RouteHandles.Add(Module.HttpRouter->BindRoute(FHttpPath(TEXT("/api/v1/echo")), EHttpServerRequestVerbs::VERB_POST,
				MakeGuardedRoute(&Module, FScriptedModule::Scripted())));
		}

		// httplib headers take std::string, so the token is converted to UTF-8 on each call.
		std::string Token() const { return ToUtf8(SorvanixServerAuth::GetToken()); }

		// The blocking client call runs inside RunWhilePumping so that server work waiting on the
		// game thread can proceed while the request is outstanding.
		FHttpResult Send(const std::string& Method, const std::string& Path, const httplib::Headers& Headers, const std::string& Body = {})
		{
			FHttpResult Out;
			RunWhilePumping(
				[&]()
				{
					httplib::Client Client("127.0.0.1", Port);
					// A guard against a hang only: a 32 MB picture checked under a sanitizer takes seconds.
					Client.set_read_timeout(std::chrono::seconds(300));
					httplib::Request Request;
					Request.method = Method;
					Request.path = Path;
					Request.headers = Headers;
					Request.body = Body;
					// GET requests carry no body, so only a POST with content is labelled as JSON.
					if (!Body.empty())
					{
						Request.set_header("Content-Type", "application/json");
					}
					Out = ToResult(Client.send(Request));
				});
			return Out;
		}

		int Port = 0;
		FScriptedModule Module;
	};

	// Builds a request without any socket so CheckRequest can be driven directly; a header given
	// an empty value list stands for a header that is present with no value.
	FHttpServerRequest RequestWith(std::initializer_list<std::pair<const TCHAR*, TArray<FString>>> Headers)
	{
		FHttpServerRequest Request;
		for (const auto& [Name, Values] : Headers)
		{
			Request.Headers.Add(Name, Values);
		}
		return Request;
	}

	/** Status of the refusal CheckRequest sent, or 0 when it let the request through. */
	int CheckStatus(const FHttpServerRequest& Request)
	{
		int Status = 0;
		// CheckRequest calls the callback only when it refuses, so Status keeps 0 for a request it
		// lets through.
		const bool bPassed = SorvanixServerAuth::CheckRequest(Request, [&Status](TUniquePtr<FHttpServerResponse>&& Response)
			{
				Status = static_cast<int>(Response->Code);
			});
		// A refusal must both return false and send a response; a mismatch between the two fails
		// here.
		EXPECT_EQ(bPassed, Status == 0);
		return Status;
	}
}

TEST_F(ServerTest, GeneratedTokenIsWrittenOwnerOnlyAndKeptForTheProcess)
{
	// With no SORVANIX_SERVER_TOKEN set, Initialize generates a token and writes it to the file
	// under the home folder.
	SorvanixServerAuth::Initialize();
	const std::string First = Token();
	// 64 lower-case hex characters, that is 32 random bytes written out as hex.
	EXPECT_TRUE(std::regex_match(First, std::regex("[0-9a-f]{64}"))) << First;
	const std::string Path = ToUtf8(SorvanixServerAuth::GetTokenPath());
	EXPECT_EQ(Path, HomeNative + "/.sorvan/server_token");
	EXPECT_EQ(ReadFileBytes(Path), First);
	// The token file must be readable by its owner only, and the folder holding it must be closed
	// to other users.
	EXPECT_EQ(ModeOf(Path), 0600u);
	EXPECT_EQ(ModeOf(HomeNative + "/.sorvan"), 0700u);
	// Exactly one Log-level line is expected, naming the file that was written.
	EXPECT_EQ(Lines(TEXT("LogSorvanixServerAuth"), ELogVerbosity::Log), std::vector<std::string>{"Wrote per-launch token to " + Path});

	// A second Initialize in the same process keeps the first token instead of making another.
	SorvanixServerAuth::Initialize();
	EXPECT_EQ(Token(), First);

	// The next editor process makes a new token and the file holds it.
	SorvanixServerAuth::ResetForTesting();
	SorvanixServerAuth::Initialize();
	EXPECT_NE(Token(), First);
	EXPECT_TRUE(std::regex_match(Token(), std::regex("[0-9a-f]{64}")));
	EXPECT_EQ(ReadFileBytes(Path), Token());
}

TEST_F(ServerTest, EnvironmentTokenIsUsedAndFileLeftAlone)
{
	// An earlier token file is planted so the test can prove the environment token leaves it
	// untouched.
	WriteFileBytes(HomeNative + "/.sorvan/server_token", "previous");
	// The surrounding spaces are kept on purpose: the environment value is used exactly as given,
	// not trimmed.
	Env.Set("SORVANIX_SERVER_TOKEN", std::string(" any text "));
	SorvanixServerAuth::Initialize();
	EXPECT_EQ(Token(), " any text ");
	EXPECT_EQ(ReadFileBytes(HomeNative + "/.sorvan/server_token"), "previous");
	EXPECT_EQ(Lines(TEXT("LogSorvanixServerAuth"), ELogVerbosity::Log), std::vector<std::string>{"Using SORVANIX_SERVER_TOKEN from environment"});
}

TEST_F(ServerTest, UnwritableTokenFileWarnsButTokenWorks)
{
	// A plain file where the folder belongs makes the folder impossible to create, so persisting
	// the token fails.
	WriteFileBytes(HomeNative + "/.sorvan", "a file, not a folder");
	SorvanixServerAuth::Initialize();
	EXPECT_EQ(Token().size(), 64u);
	EXPECT_EQ(Lines(TEXT("LogSorvanixServerAuth"), ELogVerbosity::Warning),
		std::vector<std::string>{"Failed to persist server token to " + HomeNative + "/.sorvan/server_token (auth will still work for in-process callers)"});
	// The failed write only warns; the in-memory token still passes CheckRequest.
	EXPECT_EQ(CheckStatus(RequestWith({{TEXT("X-Sorvan-Token"), {SorvanixServerAuth::GetToken()}}})), 0);
}

TEST_F(ServerTest, RequestCheckTable)
{
	// Before any token exists, a request with no Origin is refused with 500, whatever token header
	// it carries.
	EXPECT_EQ(CheckStatus(RequestWith({})), 500);
	EXPECT_EQ(CheckStatus(RequestWith({{TEXT("X-Sorvan-Token"), {TEXT("x")}}})), 500);
	// An Origin header is judged before the token's existence, so a browser request gets 403 even
	// while the server has no token.
	EXPECT_EQ(CheckStatus(RequestWith({{TEXT("Origin"), {TEXT("http://evil")}}})), 403);

	SorvanixServerAuth::Initialize();
	const FString Good = SorvanixServerAuth::GetToken();
	FString Changed = Good;
	// Flips the character at index 10 to a different one of the same length: an 'a' becomes 'b',
	// anything else becomes 'a'.
	Changed[10] = Changed[10] == TEXT('a') ? TEXT('b') : TEXT('a');
	struct FCase
	{
		const char* Name;
		FHttpServerRequest Request;
		int Status;
	};
	// Header names match case-insensitively, token values case-sensitively; only the first token
	// value counts; any non-empty Origin value, including "null" or a second value after an empty
	// one, is refused; an empty Origin defers to the token.
	const FCase Cases[] = {
		{"right token", RequestWith({{TEXT("X-Sorvan-Token"), {Good}}}), 0},
		{"header name in lower case", RequestWith({{TEXT("x-sorvan-token"), {Good}}}), 0},
		{"origin null", RequestWith({{TEXT("Origin"), {TEXT("null")}}, {TEXT("X-Sorvan-Token"), {Good}}}), 403},
		{"origin lower case", RequestWith({{TEXT("origin"), {TEXT("http://x")}}, {TEXT("X-Sorvan-Token"), {Good}}}), 403},
		{"empty origin judged by token", RequestWith({{TEXT("Origin"), {TEXT("")}}, {TEXT("X-Sorvan-Token"), {Good}}}), 0},
		{"empty origin, bad token", RequestWith({{TEXT("Origin"), {TEXT("")}}, {TEXT("X-Sorvan-Token"), {TEXT("x")}}}), 401},
		{"second origin value", RequestWith({{TEXT("Origin"), {TEXT(""), TEXT("http://x")}}, {TEXT("X-Sorvan-Token"), {Good}}}), 403},
		{"missing token", RequestWith({}), 401},
		{"token without value", RequestWith({{TEXT("X-Sorvan-Token"), {}}}), 401},
		{"one character short", RequestWith({{TEXT("X-Sorvan-Token"), {Good.LeftChop(1)}}}), 401},
		{"one character changed", RequestWith({{TEXT("X-Sorvan-Token"), {Changed}}}), 401},
		{"upper case", RequestWith({{TEXT("X-Sorvan-Token"), {Good.ToUpper()}}}), 401},
		{"twice, first right", RequestWith({{TEXT("X-Sorvan-Token"), {Good, TEXT("wrong")}}}), 0},
		{"twice, first wrong", RequestWith({{TEXT("X-Sorvan-Token"), {TEXT("wrong"), Good}}}), 401},
	};
	// Each case name goes with its failure so the failing row of the table is identifiable.
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(CheckStatus(Case.Request), Case.Status) << Case.Name;
	}
}

TEST_F(ServerTest, RefusalsOverLoopbackInOrder)
{
	// Started without a token so the first two requests see the state before Initialize.
	Start(false);
	// One byte over the 1 MiB cap: 1048576 + 1 = 1048577.
	const std::string Big(1048577, ' ');
	// Before a token exists every request gets 500, but a browser origin still gets 403 first.
	EXPECT_EQ(Send("GET", "/api/v1/status", {{"X-Sorvan-Token", "whatever"}}).Status, 500);
	EXPECT_EQ(Send("GET", "/api/v1/status", {{"Origin", "http://page"}}).Status, 403);

	SorvanixServerAuth::Initialize();
	const std::string Good = Token();
	struct FCase
	{
		const char* Name;
		std::string Method;
		std::string Path;
		httplib::Headers Headers;
		std::string Body;
		int Status;
		const char* BodyPart;
	};
	// Refusals win in a fixed order: Origin gives 403 before the token check, a missing or wrong
	// token gives 401 before the body cap, and only an authorised body over 1 MiB gets 413; a body
	// of exactly 1048576 bytes is still accepted.
	const FCase Cases[] = {
		{"origin before token", "GET", "/api/v1/status", {{"Origin", "http://page"}}, {}, 403, "origin_forbidden"},
		{"origin with good token", "GET", "/api/v1/status", {{"Origin", "null"}, {"X-Sorvan-Token", Good}}, {}, 403, "origin_forbidden"},
		{"no token", "GET", "/api/v1/status", {}, {}, 401, "Missing or invalid X-Sorvan-Token header"},
		{"lower-case header name", "GET", "/api/v1/status", {{"x-sorvan-token", Good}}, {}, 200, "\"running\""},
		{"token twice, first counts", "GET", "/api/v1/status", {{"X-Sorvan-Token", Good}, {"X-Sorvan-Token", "bad"}}, {}, 200, "\"running\""},
		{"token twice, first wrong", "GET", "/api/v1/status", {{"X-Sorvan-Token", "bad"}, {"X-Sorvan-Token", Good}}, {}, 401, "unauthorized"},
		{"body of exactly 1 MiB", "POST", "/api/v1/echo", {{"X-Sorvan-Token", Good}}, std::string(1048576, ' '), 200, "\"success\": true"},
		{"one byte more", "POST", "/api/v1/echo", {{"X-Sorvan-Token", Good}}, Big, 413, "Request body exceeds 1 MiB cap"},
		{"oversized without token", "POST", "/api/v1/echo", {}, Big, 401, "unauthorized"},
	};
	for (const FCase& Case : Cases)
	{
		const int CallsBefore = Module.Calls;
		const FHttpResult Result = Send(Case.Method, Case.Path, Case.Headers, Case.Body);
		EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
		EXPECT_NE(Result.Body.find(Case.BodyPart), std::string::npos) << Case.Name << ": " << Result.Body;
		// Only the echo route counts handler calls: the handler must run for the single 200 case
		// and for no refused request.
		if (Case.Path == "/api/v1/echo")
		{
			EXPECT_EQ(Module.Calls - CallsBefore, Case.Status == 200 ? 1 : 0) << Case.Name;
		}
	}
}

// A reply carrying a service key (a tool read it out of a file, an error echoed it) reaches the
// local program without it, whole, split over texts or escaped in the JSON, while a reply without
// one goes out byte for byte. The key is only the live configuration's, never remembered: set in the
// settings since start.
TEST_F(ServerTest, GuardedRepliesLeaveWithoutTheServiceKeys)
{
	// The key is set after Start, so a refusal here shows the scrub reads the live configuration
	// rather than a copy taken at start.
	Start();
	const std::string Key = "sk-live-route-9f3c2a7d81e4b6c0";
	Module.AgentConfig.OpenAIApiKey = FromUtf8(Key);
	// Rewrites the key with each '-' replaced by the given text, to build escaped forms of it.
	auto Escaped = [&Key](const std::string& Dash)
	{
		std::string Text;
		for (const char Char : Key)
		{
			Text += Char == '-' ? Dash : std::string(1, Char);
		}
		return Text;
	};
	struct FCase
	{
		const char* Name;
		std::string Reply;
	};
	const FCase Cases[] = {
		{"whole, in a file's text", R"({"success": true, "data": {"result": "1: [Keys]\n2: OpenAI=)" + Key + R"(\n"}})"},
		{"in an error's message", R"({"success": false, "error": {"error_code": "FILE_NOT_FOUND", "message": "Source file not found: )" + Key + R"("}})"},
		{"wrapped over lines", R"({"success": true, "data": {"result": ")" + Key.substr(0, 17) + R"(\n   )" + Key.substr(17) + R"("}})"},
		{"split between strings", R"({"success": true, "data": {"lines": [")" + Key.substr(0, 20) + R"(", ")" + Key.substr(20) + R"("]}})"},
		{"escaped in the JSON", R"({"success": true, "data": {"result": ")" + Escaped("\\u002d") + R"("}})"},
		{"an escape the JSON escapes", R"({"success": true, "data": {"result": ")" + Escaped("\\\\u002D") + R"("}})"},
	};
	const httplib::Headers Headers = {{"X-Sorvan-Token", Token()}};
	for (const FCase& Case : Cases)
	{
		Module.Reply = Case.Reply;
		const FHttpResult Result = Send("POST", "/api/v1/echo", Headers, "{}");
		EXPECT_EQ(Result.Status, 200) << Case.Name;
		// Every window of PieceLength consecutive characters of the key must be absent; the starts
		// run from 0 to Key.size() minus PieceLength, so for the 30-character key each such window
		// is tried once.
		for (size_t Start = 0; Start + SorvanixSecretFragments::PieceLength <= Key.size(); ++Start)
		{
			EXPECT_EQ(Result.Body.find(Key.substr(Start, SorvanixSecretFragments::PieceLength)), std::string::npos) << Case.Name << ": " << Result.Body;
		}
		// The removed text is replaced by a visible marker rather than just dropped.
		EXPECT_NE(Result.Body.find("[redacted]"), std::string::npos) << Case.Name << ": " << Result.Body;
		TSharedPtr<FJsonObject> Parsed;
		// The scrubbed body must still be well-formed JSON.
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FromUtf8(Result.Body)), Parsed)) << Case.Name << ": " << Result.Body;
	}

	// Nothing to take out: the bytes as the handler wrote them, odd spacing, non-ASCII and all.
	Module.Reply = "{\"success\":  true, \"data\": {\"name\": \"\xC3\x9C sk-live-route\", \"n\": 1.50}}";
	EXPECT_EQ(Send("POST", "/api/v1/echo", Headers, "{}").Body, Module.Reply);
}

// Clients that announce a body and send it a byte a second, or never, hold none of the workers the API
// needs, whether they show the token or not: status is answered while every one of them (five times as
// many as there are workers) is still connected and sending.
TEST_F(ServerTest, StatusIsAnsweredWhileClientsTrickleBodies)
{
	Start();
	// Content-Length announces 100000 bytes; the header block is left open so each case can finish
	// it differently.
	const std::string Head = "POST /api/v1/echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n";
	const struct
	{
		const char* Name;
		std::string Head;
		bool bSendBody;
	} Cases[] = {
		{"without the token", Head + "\r\n{", true},
		{"with the token", Head + "X-Sorvan-Token: " + Token() + "\r\n\r\n{", true},
		{"with the token, bodies that never come", Head + "X-Sorvan-Token: " + Token() + "\r\n\r\n", false},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSorvanTestBodyTricklers Tricklers(Port, Case.Head, 40, 30, std::chrono::seconds(1), Case.bSendBody);
		// The status checks below only mean something once all 40 connections have sent their
		// request heads.
		Tricklers.WaitUntilStarted();
		ASSERT_EQ(Tricklers.NumSentHead(), 40);
		for (int Round = 0; Round < 3; ++Round)
		{
			const FHttpResult Status = Send("GET", "/api/v1/status", {{"X-Sorvan-Token", Token()}});
			EXPECT_EQ(Status.Status, 200) << Status.Body;
		}
		// None of the trickling bodies may complete during the three status requests; otherwise
		// status could simply have waited for them.
		EXPECT_EQ(Tricklers.NumFinished(), 0) << "status waited for the tricklers to finish";
		// Only the token cases are checked for closes, since a request without the token may be
		// refused and closed early by the server.
		if (std::string(Case.Name) != "without the token")
		{
			EXPECT_EQ(Tricklers.NumClosedOn(), 0) << "status waited until the tricklers were given up";
		}
	}
	// No trickled request ever reached the echo handler.
	EXPECT_EQ(Module.Calls, 0);
}

// Clients that show the token, ask for a conversation of 12 MiB and never read a byte of the reply
// hold neither the API nor the editor: status is answered while all sixteen are still connected (their
// replies wait in the server's loop, not in its workers), and the scrub of their replies (with a key
// configured) took none of the game thread's time.
// Sixteen conversations asked for and never read, with a key configured and without: status is
// answered while they are still being made (the pool that reads and scrubs them is held busy) and
// once they are made and left unread, and none of them is scrubbed on the game thread.
TEST_F(ServerTest, StatusIsAnsweredWhileClientsLeaveLargeRepliesUnread)
{
	Start();
	const FString SessionId = TEXT("0f3c2a7d-81e4-4b6c-9b2e-4d61c8a7f035");
	FString Conversation;
	// Twelve lines of about 1 MiB of text each make a stored conversation of roughly 12 MiB.
	for (int32 Entry = 0; Entry < 12; ++Entry)
	{
		Conversation += TEXT("{\"type\":\"assistant_message\",\"content\":[{\"type\":\"text\",\"text\":\"") + FString::ChrN(1024 * 1024, TEXT('a')) + TEXT("\"}]}\n");
	}
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Conversation, *SorvanixSessionStorage::GetSessionPath(SessionId)));
	// The request is written raw over a socket so the client can send it and then never read the
	// reply.
	const std::string Request = "GET /api/v1/agent/session?id=" + ToUtf8(SessionId) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Sorvan-Token: " + Token() + "\r\n\r\n";
	const auto AskStatus = [&]()
	{
		FHttpResult Status;
		RunWhilePumping([&]()
		{
			httplib::Client Client("127.0.0.1", Port);
			Client.set_read_timeout(std::chrono::seconds(300));
			Status = ToResult(Client.Get("/api/v1/status", {{"X-Sorvan-Token", Token()}}));
		});
		return Status;
	};
	// One round with a key configured and one with none, so the scrub path and the plain path are
	// both covered.
	for (const FString& Key : {FString(TEXT("sk-live-route-9f3c2a7d81e4b6c0")), FString()})
	{
		SCOPED_TRACE(Key.IsEmpty() ? "no key" : "a key configured");
		Module.AgentConfig.OpenAIApiKey = Key;
		// Every pool thread waits until status has answered: no conversation is read or scrubbed before.
		std::promise<void> Release;
		const std::shared_future<void> Released = Release.get_future().share();
		for (int32 Thread = 0; Thread < AsyncExecution::NumThreadPoolWorkers(); ++Thread)
		{
			Async(EAsyncExecution::ThreadPool, [Released]() { Released.wait(); });
		}
		std::vector<int> Unread;
		// Sixteen connections each ask for the conversation and never read a byte of the reply.
		for (int Client = 0; Client < 16; ++Client)
		{
			const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
			sockaddr_in Address{};
			Address.sin_family = AF_INET;
			Address.sin_port = htons(static_cast<uint16_t>(Port));
			Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			ASSERT_EQ(::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
			ASSERT_EQ(::send(Socket, Request.data(), Request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(Request.size()));
			Unread.push_back(Socket);
		}
		// Counter reading taken before the replies are produced; the difference at the end must be
		// zero.
		const int64 ReadOnGameThread = SorvanixSecretScrub::CharactersReadForTesting();
		// Answered while every pool thread is still blocked, so status depends on neither the pool
		// nor the pending conversations.
		const FHttpResult WhileMade = AskStatus();
		EXPECT_EQ(WhileMade.Status, 200) << WhileMade.Body;
		Release.set_value();
		// Once the sixteen replies are made and handed on, none of them read: every pool thread meets
		// at a latch queued behind the reading, then the game thread hands the replies to the scrub.
		const std::shared_ptr<std::latch> AllThreads = std::make_shared<std::latch>(AsyncExecution::NumThreadPoolWorkers());
		std::shared_ptr<std::atomic<int32>> NumMet = std::make_shared<std::atomic<int32>>(0);
		for (int32 Thread = 0; Thread < AsyncExecution::NumThreadPoolWorkers(); ++Thread)
		{
			Async(EAsyncExecution::ThreadPool, [AllThreads, NumMet]() { AllThreads->arrive_and_wait(); ++*NumMet; });
		}
		// NumMet reaches the worker count only once every latch task has passed the latch; the
		// 300-second limit guards against a hang.
		ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return NumMet->load() == AsyncExecution::NumThreadPoolWorkers(); }, 300.0));
		// Drains the game thread's queue until nothing is pending and no reply is still being
		// scrubbed, so the replies have been handed on.
		ASSERT_TRUE(SorvanTestGameThread::PumpUntil([]() { FGameThread::ProcessPending(); return FGameThread::NumPending() == 0 && SorvanixServer::NumRepliesScrubbingForTesting() == 0; }, 300.0));
		const FHttpResult WhileUnread = AskStatus();
		EXPECT_EQ(WhileUnread.Status, 200) << WhileUnread.Body;
		// A non-zero difference means scrub work on these replies ran on the game thread.
		EXPECT_EQ(SorvanixSecretScrub::CharactersReadForTesting() - ReadOnGameThread, 0) << "a reply was scrubbed on the game thread";
		// The sockets are closed at the end of each round so the next round starts with no open
		// connections.
		for (const int Socket : Unread)
		{
			::close(Socket);
		}
	}
}

TEST_F(ServerTest, StatusRouteAnswersEnvelopeAndStartStopAreIdempotent)
{
	Start();
	const FHttpResult Result = Send("GET", "/api/v1/status", {{"X-Sorvan-Token", Token()}});
	EXPECT_EQ(Result.Status, 200);
	EXPECT_EQ(Result.ContentType, "application/json");
	// The whole pretty-printed body is compared, with its CRLF line ends, tabs, version and the
	// overridden port.
	EXPECT_EQ(Result.Body, "{\r\n\t\"success\": true,\r\n\t\"data\":\r\n\t{\r\n\t\t\"status\": \"running\",\r\n\t\t\"version\": \"0.7.1\",\r\n\t\t\"port\": " +
		std::to_string(Port) + "\r\n\t}\r\n}");

	const int32 Routes = Module.RouteHandles.Num();
	// A second start on a running server must neither bind the routes again nor log anything more.
	Module.StartHttpServer();
	EXPECT_EQ(Module.RouteHandles.Num(), Routes);
	// Only the two lines from the first start are expected in the module's log.
	EXPECT_EQ(Lines(TEXT("LogSorvanix"), ELogVerbosity::Log),
		(std::vector<std::string>{"HTTP port overridden via SORVANIX_PORT=" + std::to_string(Port), "Sorvan HTTP server started on port " + std::to_string(Port)}));

	// Stopping releases the router and every route handle and clears the running flag.
	Module.StopHttpServer();
	EXPECT_FALSE(Module.bServerRunning);
	EXPECT_FALSE(Module.HttpRouter.IsValid());
	EXPECT_TRUE(Module.RouteHandles.IsEmpty());
	Log.Clear();
	// Stopping an already stopped server is silent.
	Module.StopHttpServer();
	EXPECT_TRUE(Log.GetLines().IsEmpty());
	// -1 means the connection itself failed, so nothing is listening on the port any more.
	EXPECT_EQ(Send("GET", "/api/v1/status", {{"X-Sorvan-Token", Token()}}).Status, -1);
}

TEST_F(ServerTest, StopLeavesOtherListenersRunning)
{
	Start();
	const int OtherPort = FindFreePort();
	// A second router on another port belongs to the shared HTTP module, not to the module under
	// test.
	TSharedPtr<IHttpRouter> Other = FHttpServerModule::Get().GetHttpRouter(OtherPort, true);
	ASSERT_TRUE(Other.IsValid());
	FHttpRouteHandle Handle = Other->BindRoute(FHttpPath(TEXT("/other")), EHttpServerRequestVerbs::VERB_GET,
		FHttpRequestHandler::CreateLambda([](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
			{
				OnComplete(FHttpServerResponse::Create(FString(TEXT("still here")), TEXT("text/plain")));
				return true;
			}));
	FHttpServerModule::Get().StartAllListeners();
	// StopHttpServer must stop only its own listener; the other router keeps serving.
	Module.StopHttpServer();

	FHttpResult Result;
	RunWhilePumping([&]() { Result = ToResult(httplib::Client("127.0.0.1", OtherPort).Get("/other")); });
	EXPECT_EQ(Result.Body, "still here");
	// The other route and listener are removed here, since the fixture's teardown only stops the
	// module's server.
	Other->UnbindRoute(Handle);
	FHttpServerModule::Get().StopListener(OtherPort);
}

TEST_F(ServerTest, PortThatCannotBeBoundLeavesServerStopped)
{
	// Occupies the chosen port so StartHttpServer cannot bind it.
	const int Blocker = ListenOn(Port);
	ASSERT_GE(Blocker, 0);

	SorvanixServerAuth::Initialize();
	Module.StartHttpServer();
	EXPECT_FALSE(Module.bServerRunning);
	// A failed start leaves no route handles behind.
	EXPECT_TRUE(Module.RouteHandles.IsEmpty());
	EXPECT_EQ(Lines(TEXT("LogSorvanix"), ELogVerbosity::Error), std::vector<std::string>{"Failed to start HTTP server on port " + std::to_string(Port)});
	Log.Clear();
	// Stop after a failed start has nothing to undo and logs nothing.
	Module.StopHttpServer();
	EXPECT_TRUE(Log.GetLines().IsEmpty());
	close(Blocker);
}

TEST(ServerPort, OverrideTable)
{
	struct FCase
	{
		const TCHAR* Text;
		int32 Port;
	};
	// Leading digits are taken and trailing text ignored, leading spaces and '+' are accepted;
	// zero, values over 65535, negatives, text without digits and overflow all give no port; the
	// row value 0 stands for unset or zero, as both compare equal in this test.
	const FCase Cases[] = {
		{TEXT("9000"), 9000}, {TEXT("65535"), 65535}, {TEXT("1"), 1}, {TEXT("9000abc"), 9000}, {TEXT("  8080"), 8080},
		{TEXT("+81"), 81}, {TEXT("0"), 0}, {TEXT("65536"), 0}, {TEXT("-5"), 0}, {TEXT("abc"), 0}, {TEXT("99999999999"), 0},
	};
	for (const FCase& Case : Cases)
	{
		const TOptional<int32> Port = FSorvanixModule::ParsePortOverride(Case.Text);
		EXPECT_EQ(Port.IsSet() ? Port.GetValue() : 0, Case.Port) << ToUtf8(Case.Text);
	}
}

TEST_F(ServerTest, InvalidPortOverrideWarnsWithDefault)
{
	// An override with no digits falls back to the default port with a warning.
	Env.Set("SORVANIX_PORT", std::string("abc"));
	SorvanixServerAuth::Initialize();
	Module.StartHttpServer();
	EXPECT_EQ(Module.HttpPort, 8323);
	EXPECT_EQ(Warnings(), std::vector<std::string>{"Ignoring invalid SORVANIX_PORT='abc' \u2014 using default 8323"});
}

TEST_F(ServerTest, ImageRouteNames)
{
	const FString Project = Home / TEXT("Project/");
	FPaths::SetProjectDir(Project);
	// Pictures are looked up only in this folder under the project's Saved directory.
	const std::string Clipboard = ToUtf8(FPaths::ProjectSavedDir() / TEXT("Sorvanix/clipboard"));
	// Pictures are served with their pixels only; a file that is no picture is refused.
	TArray<uint8> WithText;
	// A PNG carrying a text chunk; the route must serve only its pixel data, equal to
	// SorvanTestPictures::Png.
	ASSERT_TRUE(FBase64::Decode(SorvanTestPictures::PngWithTextBase64, WithText));
	WriteFileBytes(Clipboard + "/shot.PNG", std::string(reinterpret_cast<const char*>(WithText.GetData()), WithText.Num()));
	WriteFileBytes(Clipboard + "/a.jpeg", SorvanTestPictures::JpegWithComment);
	WriteFileBytes(Clipboard + "/b.JPG", "jpg bytes");
	WriteFileBytes(Clipboard + "/.hidden.png", "hidden");
	WriteFileBytes(Clipboard + "/x.gif", "gif");
	WriteFileBytes(Clipboard + "/sub/x.png", "nested");
	// Written just outside the folder, as the target for the ".." and link cases.
	WriteFileBytes(Clipboard + "/../x.png", "outside");
	WriteFileBytes(Clipboard + "/secret.txt", "not an image");
	WriteFileBytes(Clipboard + "/tab\t.png", "tab in name");
	// Links: one out of the folder, one to a picture inside it.
	ASSERT_EQ(symlink((Clipboard + "/../x.png").c_str(), (Clipboard + "/evil.png").c_str()), 0);
	ASSERT_EQ(symlink("a.jpeg", (Clipboard + "/same.jpg").c_str()), 0);
	Start();

	struct FCase
	{
		std::optional<std::string> Name;
		int Status;
		const char* ContentType;
		std::string Body;
	};
	// A name that is no picture of the folder, or a file reached through a link out, is refused; a
	// picture that is not there is not found.
	const std::string Refused = R"("errorCode":"image_refused")";
	const std::string NotFound = R"("errorCode":"image_not_found")";
	// A name with a path separator, a drive prefix, a leading dot, a control character or a
	// disallowed extension is refused, as is content that is no picture and a link leading out; an
	// absent or empty name, or no parameter at all, is not found.
	const FCase Cases[] = {
		{"shot.PNG", 200, "image/png", SorvanTestPictures::Png},
		{"a.jpeg", 200, "image/jpeg", SorvanTestPictures::Jpeg},
		{"b.JPG", 403, "application/json", Refused},
		{"../x.png", 403, "application/json", Refused},
		{"sub/x.png", 403, "application/json", Refused},
		{"sub\\x.png", 403, "application/json", Refused},
		{"d:x.png", 403, "application/json", Refused},
		{".hidden.png", 403, "application/json", Refused},
		{"x.gif", 403, "application/json", Refused},
		// A control character in the name: the NUL would cut the path short at "secret.txt".
		{std::string("secret.txt\0.png", 15), 403, "application/json", Refused},
		{"tab\t.png", 403, "application/json", Refused},
		{"line\n.png", 403, "application/json", Refused},
		{"del\x7f.png", 403, "application/json", Refused},
		{"absent.png", 404, "application/json", NotFound},
		{"evil.png", 403, "application/json", Refused},
		{"same.jpg", 200, "image/jpeg", SorvanTestPictures::Jpeg},
		{"", 404, "application/json", NotFound},
		{std::nullopt, 404, "application/json", NotFound},
	};
	for (const FCase& Case : Cases)
	{
		FHttpResult Result;
		RunWhilePumping(
			[&]()
			{
				httplib::Client Client("127.0.0.1", Port);
				httplib::Params Params;
				if (Case.Name.has_value())
				{
					// The parameter name is sent upper-case here and lower-case at the end of the
					// test, and both reach the route.
					Params.emplace("F", *Case.Name);
				}
				Result = ToResult(Client.Get("/api/v1/image", Params, httplib::Headers{{"X-Sorvan-Token", Token()}}));
			});
		const std::string Name = Case.Name.value_or("(missing)");
		EXPECT_EQ(Result.Status, Case.Status) << Name;
		// Compares only the start of Content-Type, so a suffix after the type is allowed.
		EXPECT_EQ(Result.ContentType.rfind(Case.ContentType, 0), 0u) << Name << ": " << Result.ContentType;
		if (Case.Status == 200)
		{
			EXPECT_EQ(Result.Body, Case.Body) << Name;
		}
		else
		{
			// Refusals are matched on their error code within the JSON body.
			EXPECT_NE(Result.Body.find(Case.Body), std::string::npos) << Name << ": " << Result.Body;
		}
	}
	// The image route still requires the token.
	EXPECT_EQ(Send("GET", "/api/v1/image?f=a.jpeg", {}).Status, 401);

	// No body cap on this route: only the token decides.
	FHttpServerRequest Request;
	Request.QueryParams.Add(TEXT("f"), TEXT("a.jpeg"));
	Request.Headers.Add(TEXT("X-Sorvan-Token"), {SorvanixServerAuth::GetToken()});
	Request.Body.SetNumZeroed(2 * 1048576);
	int Status = 0;
	ServeClipboardImage(Request, [&Status](TUniquePtr<FHttpServerResponse>&& Response) { Status = static_cast<int>(Response->Code); });
	EXPECT_EQ(Status, 200);
}

// What a folder may hold in a picture's place: nothing blocks the game thread, nothing outside is
// served, and a picture over the cap is refused with its size instead of being read.
TEST_F(ServerTest, ImageRouteRefusesSpecialHugeAndLinkedFiles)
{
	namespace Hostile = SorvanTestHostileFiles;
	const FString Project = Home / TEXT("Project/");
	FPaths::SetProjectDir(Project);
	const std::string Clipboard = ToUtf8(FPaths::ProjectSavedDir() / TEXT("Sorvanix/clipboard"));
	// The file that the outward links point to, one folder above the clipboard.
	WriteFileBytes(Clipboard + "/../secret.png", "outside");
	ASSERT_TRUE(Hostile::MakeFifo(Clipboard + "/fifo.png"));
	ASSERT_TRUE(Hostile::MakeSocket(Clipboard + "/sock.png"));
	ASSERT_TRUE(Hostile::MakeLink("/dev/zero", Clipboard + "/device.png"));
	ASSERT_TRUE(Hostile::MakeLink("../secret.png", Clipboard + "/out.png"));
	ASSERT_TRUE(Hostile::MakeLink("out.png", Clipboard + "/chain.png"));
	// Sparse files take almost no disk space yet report sizes of 3 GiB and of one byte over the
	// cap.
	ASSERT_TRUE(Hostile::MakeSparse(Clipboard + "/huge.png", 3ll * 1024 * 1024 * 1024));
	ASSERT_TRUE(Hostile::MakeSparse(Clipboard + "/big.png", SorvanixServer::MaxClipboardImageBytes + 1));
	// A picture exactly at the cap: the small PNG's header, pixel data filling the rest, its end.
	const uint32 PixelBytes = uint32(SorvanixServer::MaxClipboardImageBytes - 33 - 12 - 12);
	const std::string Pixels = "IDAT" + std::string(PixelBytes, '\0');
	// The chunk CRC covers the type and the data, as PNG requires, so the file stays a valid
	// picture.
	const uint32 Crc = crc32(0, reinterpret_cast<const Bytef*>(Pixels.data()), uInt(Pixels.size()));
	const auto BigEndian = [](uint32 Value) { return std::string{char(Value >> 24), char(Value >> 16), char(Value >> 8), char(Value)}; };
	WriteFileBytes(Clipboard + "/limit.png", SorvanTestPictures::Png.substr(0, 33) + BigEndian(PixelBytes) + Pixels + BigEndian(Crc)
		+ SorvanTestPictures::Png.substr(SorvanTestPictures::Png.size() - 12));
	const Hostile::FFifoUnblocker Unblocker(Clipboard + "/fifo.png");
	Start();

	struct FCase
	{
		const char* Name;
		int Status;
		std::string Body;
	};
	const std::string Cap = std::to_string(SorvanixServer::MaxClipboardImageBytes);
	// Special files are refused by kind, links out by where they lead even through a chain of
	// links, and oversized files by their reported size, without reading them; each body is
	// compared exactly.
	const FCase Cases[] = {
		{"fifo.png", 403, R"({"errorCode":"not_regular_file","errorMessage":"fifo.png is not a regular file"})"},
		{"sock.png", 403, R"({"errorCode":"not_regular_file","errorMessage":"sock.png is not a regular file"})"},
		{"device.png", 403, R"({"errorCode":"not_regular_file","errorMessage":"device.png is not a regular file"})"},
		{"out.png", 403, R"({"errorCode":"image_refused","errorMessage":"out.png is outside its folder"})"},
		{"chain.png", 403, R"({"errorCode":"image_refused","errorMessage":"chain.png is outside its folder"})"},
		{"huge.png", 413, R"({"errorCode":"image_too_large","errorMessage":"huge.png is 3221225472 bytes, over the cap of )" + Cap + R"( bytes"})"},
		{"big.png", 413, R"({"errorCode":"image_too_large","errorMessage":"big.png is )" + std::to_string(SorvanixServer::MaxClipboardImageBytes + 1) + " bytes, over the cap of " + Cap + R"( bytes"})"},
	};
	for (const FCase& Case : Cases)
	{
		const FHttpResult Result = Send("GET", std::string("/api/v1/image?f=") + Case.Name, httplib::Headers{{"X-Sorvan-Token", Token()}});
		EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
		EXPECT_EQ(Result.Body, Case.Body) << Case.Name;
	}
	const FHttpResult Limit = Send("GET", "/api/v1/image?f=limit.png", httplib::Headers{{"X-Sorvan-Token", Token()}});
	EXPECT_EQ(Limit.Status, 200);
	// A picture exactly at the cap is served whole, so the cap is inclusive.
	EXPECT_EQ(Limit.Body.size(), static_cast<size_t>(SorvanixServer::MaxClipboardImageBytes));
}

// The module's own files are read as they are written, only through the project's real folders: a
// linked folder on the way, a link at the file's name that leads out, a ".." after a folder link and
// a second name of a file outside are all refused, whichever reader asks (the image route, the
// review state at start-up, the page's saved tabs).
TEST_F(ServerTest, TheModulesOwnFilesAreReadOnlyThroughTheProjectsRealFolders)
{
	namespace Hostile = SorvanTestHostileFiles;
	const std::string Project = ToUtf8(Home) + "/Project";
	const std::string Outside = ToUtf8(Home) + "/outside";
	const std::string State = "{\"sessions\": {\"s1\": {\"blueprint\": \"\", \"graph\": \"\", \"can_reapply\": true}}}";
	// Each outside file exists both directly and under a Sorvanix folder, so whichever path an
	// escape resolves to holds a readable copy.
	WriteFileBytes(Outside + "/Sorvanix/clipboard/x.png", "outside picture");
	WriteFileBytes(Outside + "/Sorvanix/diff_state.json", State);
	WriteFileBytes(Outside + "/Sorvanix/tabs.json", "[\"outside tabs\"]");
	WriteFileBytes(Outside + "/x.png", "outside picture");
	WriteFileBytes(Outside + "/diff_state.json", State);
	WriteFileBytes(Outside + "/tabs.json", "[\"outside tabs\"]");

	struct FLayout
	{
		const char* Name;
		std::function<void(const std::string& Own)> Make;
	};
	const FLayout Layouts[] = {
		{"Saved is a link out", [&](const std::string&) { ASSERT_TRUE(Hostile::MakeLink(Outside, Project + "/Saved")); }},
		{"each file is a link out", [&](const std::string& Own)
			{
				std::filesystem::create_directories(Own + "/clipboard");
				ASSERT_TRUE(Hostile::MakeLink(Outside + "/x.png", Own + "/clipboard/x.png"));
				ASSERT_TRUE(Hostile::MakeLink(Outside + "/diff_state.json", Own + "/diff_state.json"));
				ASSERT_TRUE(Hostile::MakeLink(Outside + "/tabs.json", Own + "/tabs.json"));
			}},
		{"a .. after a folder link", [&](const std::string&)
			{
				WriteFileBytes(Outside + "/deep/Saved/Sorvanix/clipboard/x.png", "outside picture");
				WriteFileBytes(Outside + "/deep/Saved/Sorvanix/diff_state.json", State);
				WriteFileBytes(Outside + "/deep/Saved/Sorvanix/tabs.json", "[\"outside tabs\"]");
				std::filesystem::create_directories(Outside + "/deep/up");
				ASSERT_TRUE(Hostile::MakeLink(Outside + "/deep/up", Project + "/Up"));
				// The kernel resolves ".." after the link, giving the outside deep folder whose
				// Saved/Sorvanix holds copies of all three files.
				FPaths::SetProjectDir(FromUtf8(Project + "/Up/../"));
			}},
		{"each file has a second name outside", [&](const std::string& Own)
			{
				// Hard links give the same outside files a second name inside the project, with no
				// link visible in the path.
				ASSERT_TRUE(Hostile::MakeHardLink(Outside + "/x.png", Own + "/clipboard/x.png"));
				ASSERT_TRUE(Hostile::MakeHardLink(Outside + "/diff_state.json", Own + "/diff_state.json"));
				ASSERT_TRUE(Hostile::MakeHardLink(Outside + "/tabs.json", Own + "/tabs.json"));
			}},
	};
	Start();
	for (const FLayout& Layout : Layouts)
	{
		SCOPED_TRACE(Layout.Name);
		// Each layout starts from an empty project and the plain project path, undoing the
		// previous layout and any ProjectDir it set.
		std::filesystem::remove_all(Project);
		std::filesystem::create_directories(Project);
		FPaths::SetProjectDir(FromUtf8(Project + "/"));
		Layout.Make(Project + "/Saved/Sorvanix");

		TArray<uint8> Picture;
		FSafeFileStatus Status;
		// Reading the picture through the project-file reader must fail.
		EXPECT_FALSE(SorvanixProjectFile::LoadOwnBytes(SorvanixServer::GetClipboardDir() / TEXT("x.png"), 1024, Picture, &Status));
		FHttpServerRequest Request;
		Request.QueryParams.Add(TEXT("f"), TEXT("x.png"));
		Request.Headers.Add(TEXT("X-Sorvan-Token"), {SorvanixServerAuth::GetToken()});
		std::string Served;
		int ServedStatus = 0;
		ServeClipboardImage(Request, [&Served, &ServedStatus](TUniquePtr<FHttpServerResponse>&& Response)
			{
				ServedStatus = static_cast<int>(Response->Code);
				Served.assign(reinterpret_cast<const char*>(Response->Body.GetData()), Response->Body.Num());
			});
		EXPECT_EQ(ServedStatus, 403) << Served;
		EXPECT_NE(Served.find("image_refused"), std::string::npos) << Served;

		// A fresh module loads the review state from the project; a refused file must leave no
		// sessions loaded.
		FSorvanixModule Loading;
		Loading.LoadDiffStates();
		EXPECT_EQ(Loading.DiffSessions.Num(), 0);
		FString Tabs;
		// The saved tabs must not be read, and the output text must stay empty on refusal.
		EXPECT_FALSE(SorvanixProjectFile::LoadOwnText(FPaths::ProjectSavedDir() / TEXT("Sorvanix/tabs.json"), 1024, Tabs));
		EXPECT_TRUE(Tabs.IsEmpty());
	}
	// The outside review state files are byte-for-byte as written, so no refused load rewrote
	// them.
	EXPECT_EQ(ReadFileBytes(Outside + "/diff_state.json"), State);
	EXPECT_EQ(ReadFileBytes(Outside + "/Sorvanix/diff_state.json"), State);
}
