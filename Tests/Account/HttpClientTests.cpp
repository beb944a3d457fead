/*
 * Tests the engine HTTP client against a local fake service. Requests carry the verb, headers and
 * a UTF-8 body and complete on the game thread, and only http and https URLs start. Redirects to
 * another origin drop the credential headers, https refuses the plain-http fake, and timeouts
 * fail. Shutdown cancels requests in flight without running their completion, and a stream
 * delegate can stop a body partway. Each test builds requests through Make, which records the
 * completion into an FOutcome that the test waits on with PumpUntil.
 */
#include "ModuleShellTestSupport.h"

#include "Dom/JsonObject.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "SorvanTestFakeMaker.h"
#include "SorvanTestGameThread.h"

namespace
{
	/** What one completed request delivered. */
	struct FOutcome
	{
		bool bDone = false;
		bool bConnected = false;
		bool bOnGameThread = false;
		int32 Code = 0;
		FString Body;
	};

	class HttpClientTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Marking this thread as the game thread lets bOnGameThread prove where completions
			// run. The module is started in every SetUp because one test shuts it down.
			FGameThread::SetCurrentThreadAsGameThread();
			Service = FSorvanFakeMaker::Shared();
			ASSERT_NE(Service, nullptr);
			FHttpModule::Get().StartupModule();
		}

		// Out is captured by reference, so it must outlive the request's completion. Each test
		// keeps it on the stack until pumping ends or the request is cancelled.
		static TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Make(const FString& Verb, const FString& Url, FOutcome& Out)
		{
			const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Request = FHttpModule::Get().CreateRequest();
			Request->SetVerb(Verb);
			Request->SetURL(Url);
			Request->OnProcessRequestComplete().BindLambda(
				[&Out](FHttpRequestPtr, FHttpResponsePtr Response, bool bConnected)
				{
					Out.bDone = true;
					Out.bConnected = bConnected;
					Out.bOnGameThread = IsInGameThread();
					// A request that never connected may have no response, which leaves code 0 and
					// an empty body.
					Out.Code = Response.IsValid() ? Response->GetResponseCode() : 0;
					Out.Body = Response.IsValid() ? Response->GetContentAsString() : FString();
				});
			return Request;
		}

		// Returns null when the body is not JSON. The checks read lowercase header names such as
		// "x-probe", as the echo endpoint reports them.
		static TSharedPtr<FJsonObject> EchoedHeaders(const FOutcome& Out)
		{
			TSharedPtr<FJsonObject> Reply;
			FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Out.Body), Reply);
			return Reply.IsValid() ? Reply->GetObjectField(TEXT("headers")) : nullptr;
		}

		FSorvanFakeMaker* Service = nullptr;
	};
}

TEST_F(HttpClientTest, SendsVerbHeadersAndBodyAndCompletesOnTheGameThread)
{
	FOutcome Out;
	const auto Request = Make(TEXT("POST"), Service->BaseUrl() + TEXT("/__echo"), Out);
	Request->SetHeader(TEXT("X-Probe"), TEXT("yes"));
	Request->SetContentAsString(TEXT("{\"word\":\"grüß\"}"));
	ASSERT_TRUE(Request->ProcessRequest());
	ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Out.bDone; }));
	EXPECT_TRUE(Out.bConnected);
	EXPECT_TRUE(Out.bOnGameThread);
	EXPECT_EQ(Out.Code, 200);
	TSharedPtr<FJsonObject> Echo;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Out.Body), Echo));
	EXPECT_TEXT_EQ(Echo->GetStringField(TEXT("method")), TEXT("POST"));
	EXPECT_TEXT_EQ(Echo->GetStringField(TEXT("body")), TEXT("{\"word\":\"grüß\"}"));
	const TSharedPtr<FJsonObject> Headers = EchoedHeaders(Out);
	ASSERT_TRUE(Headers.IsValid());
	EXPECT_TEXT_EQ(Headers->GetStringField(TEXT("x-probe")), TEXT("yes"));
	EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Succeeded);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsStart)
{
	// An empty URL and one without a scheme are refused just like other schemes. ProcessRequest
	// returns false at once, so there is nothing to pump.
	const TCHAR* Refused[] = {TEXT("file:///etc/passwd"), TEXT("ftp://127.0.0.1/x"), TEXT("gopher://127.0.0.1/"), TEXT(""),
		TEXT("127.0.0.1/no-scheme")};
	for (const TCHAR* Url : Refused)
	{
		FOutcome Out;
		EXPECT_FALSE(Make(TEXT("GET"), Url, Out)->ProcessRequest()) << ToUtf8(Url);
	}
}

TEST_F(HttpClientTest, RedirectsKeepCredentialsOnlyOnTheSameOrigin)
{
	struct FCase
	{
		const char* Name;
		FString Target;
		bool bKeepsCredentials;
		bool bReaches;
	};
	const FString Port = FString::FromInt(Service->Port());
	// Each target is reached through a 307 from /__redirect. The same port on "localhost" counts
	// as another origin, so the credentials are dropped while Accept is kept. A file target is
	// never followed and the request fails.
	const FCase Cases[] = {
		{"same origin", TEXT("http://127.0.0.1:") + Port + TEXT("/__echo"), true, true},
		{"other host", TEXT("http://localhost:") + Port + TEXT("/__echo"), false, true},
		{"file scheme", TEXT("file:///etc/hostname"), false, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FOutcome Out;
		const FString Url = Service->BaseUrl() + TEXT("/__redirect?status=307&to=") + Case.Target;
		const auto Request = Make(TEXT("GET"), Url, Out);
		Request->SetHeader(TEXT("Authorization"), TEXT("Bearer secret-token"));
		Request->SetHeader(TEXT("x-vercel-protection-bypass"), TEXT("bypass-secret"));
		Request->SetHeader(TEXT("Accept"), TEXT("application/json"));
		ASSERT_TRUE(Request->ProcessRequest());
		ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Out.bDone; }));
		EXPECT_EQ(Out.bConnected, Case.bReaches);
		if (!Case.bReaches)
		{
			continue;
		}
		const TSharedPtr<FJsonObject> Headers = EchoedHeaders(Out);
		ASSERT_TRUE(Headers.IsValid());
		EXPECT_EQ(Headers->HasField(TEXT("authorization")), Case.bKeepsCredentials);
		EXPECT_EQ(Headers->HasField(TEXT("x-vercel-protection-bypass")), Case.bKeepsCredentials);
		EXPECT_TEXT_EQ(Headers->GetStringField(TEXT("accept")), TEXT("application/json"));
	}
}

TEST_F(HttpClientTest, HttpsVerifiesCertificatesAndTimeoutFails)
{
	// The fake speaks plain http: a TLS handshake with it fails instead of being waved through.
	FOutcome Tls;
	// The fake's own port is used over https: the handshake must fail, which shows certificates
	// are checked rather than skipped.
	ASSERT_TRUE(Make(TEXT("GET"), TEXT("https://127.0.0.1:") + FString::FromInt(Service->Port()) + TEXT("/__echo"), Tls)->ProcessRequest());
	ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Tls.bDone; }));
	EXPECT_FALSE(Tls.bConnected);

	FOutcome Slow;
	const auto Request = Make(TEXT("GET"), Service->BaseUrl() + TEXT("/__slow?ms=3000"), Slow);
	// The timeout is 0.3 s against a 3 s server delay. The pump gives up at 2.5 s, so a timeout
	// that does not take effect shows up as a pump failure.
	Request->SetTimeout(0.3f);
	ASSERT_TRUE(Request->ProcessRequest());
	ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Slow.bDone; }, 2.5));
	EXPECT_FALSE(Slow.bConnected);
	EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Failed);
}

TEST_F(HttpClientTest, ShutDownCancelsRequestsInFlightAndNoCompletionRunsAfter)
{
	FOutcome Out;
	const auto Request = Make(TEXT("GET"), Service->BaseUrl() + TEXT("/__slow?ms=5000"), Out);
	// The count is taken as a delta, so requests left over from other tests do not upset the
	// check.
	const int32 Before = FHttpModule::Get().GetNumRequestsInFlight();
	ASSERT_TRUE(Request->ProcessRequest());
	EXPECT_EQ(FHttpModule::Get().GetNumRequestsInFlight(), Before + 1);
	FHttpModule::Get().ShutdownModule();
	EXPECT_EQ(FHttpModule::Get().GetNumRequestsInFlight(), 0);
	// Pumps 0.3 s with no stop condition, giving any late completion the chance to run and set
	// bDone.
	SorvanTestGameThread::PumpUntil([]() { return false; }, 0.3);
	EXPECT_FALSE(Out.bDone);

	FOutcome Later;
	// After shutdown new requests are refused. The module is started again so that it is left
	// running.
	EXPECT_FALSE(Make(TEXT("GET"), Service->BaseUrl() + TEXT("/__echo"), Later)->ProcessRequest());
	FHttpModule::Get().StartupModule();
}

// A body handed to a stream delegate stays out of the response, and a delegate that takes less than
// it is given stops the transfer: the request fails without the rest of the body ever being read.
TEST_F(HttpClientTest, StreamedBodyCanBeStoppedPartWay)
{
	// /big pads its body to 30,000,000 bytes. /small returns a tiny object, which the service
	// writes as {"word": "hi"} (14 bytes, as checked below).
	ASSERT_TRUE(Service->Script(R"([{"path":"/big","status":200,"body":{},"pad":{"field":"x","bytes":30000000}},{"path":"/small","status":200,"body":{"word":"hi"}}])"));
	struct FCase
	{
		const char* Path;
		int64 StopAfter;
		bool bSucceeds;
	};
	const FCase Cases[] = {
		{"/small", 1024, true},
		{"/big", 1024 * 1024, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Path);
		FOutcome Out;
		const auto Request = Make(TEXT("GET"), Service->BaseUrl() + UTF8_TO_TCHAR(Case.Path), Out);
		auto Received = std::make_shared<std::atomic<int64>>(0);
		const int64 StopAfter = Case.StopAfter;
		ASSERT_TRUE(Request->SetResponseBodyReceiveStreamDelegateV2(FHttpRequestStreamDelegateV2::CreateLambda(
			[Received, StopAfter](void*, int64& InOutLength)
			{
				// A chunk that would push the total past StopAfter is refused by setting
				// InOutLength to 0. On /big, the first chunk crossing 1,048,576 bytes is refused
				// and the transfer fails, while all 14 bytes of /small pass. Received is held by a
				// shared pointer so the lambda's copy stays valid for as long as the request keeps
				// the delegate.
				if (Received->load() + InOutLength > StopAfter)
				{
					InOutLength = 0;
					return;
				}
				*Received += InOutLength;
			})));
		ASSERT_TRUE(Request->ProcessRequest());
		ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Out.bDone; }));
		EXPECT_EQ(Out.bConnected, Case.bSucceeds);
		EXPECT_LE(Received->load(), StopAfter);
		if (Case.bSucceeds)
		{
			EXPECT_EQ(Out.Code, 200);
			// A streamed body never lands in the response, so Body is empty while Received counts
			// every byte.
			EXPECT_TRUE(Out.Body.IsEmpty());
			EXPECT_EQ(Received->load(), static_cast<int64>(std::string(R"({"word": "hi"})").size()));
		}
	}
}
