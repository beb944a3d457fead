#include "ModuleShellTestSupport.h"

#include "Account/SorvanixAuth.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "SorvanTestFakeMaker.h"
#include "SorvanTestGameThread.h"
#include "Telemetry/SorvanixTelemetry.h"

#include <unistd.h>

using namespace ModuleShellTest;
using namespace SorvanixAuth;

namespace
{
	/**
	 * How long a test waits for a reply. Each sign-in request ends by itself within its 15 s limit, so
	 * waiting well past that means the reply always lands while the test still holds its result, even on
	 * a machine so busy that the request runs into the limit.
	 */
	constexpr double ReplyWaitSeconds = 120.0;

	/** A scratch home whose backend is the fake maker's service. */
	class DeviceLoginTest : public FModuleShellTest
	{
	protected:
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			Service = UseFakeMakerBackend();
			ASSERT_NE(Service, nullptr);
			SorvanixTelemetry::ResetConsentAndPrefsForTesting();
		}

		void TearDown() override
		{
			SorvanixTelemetry::ResetConsentAndPrefsForTesting();
			FModuleShellTest::TearDown();
		}

		static FStartResult Start()
		{
			TOptional<FStartResult> Result;
			BeginDeviceLogin([&Result](const FStartResult& R) { Result = R; });
			EXPECT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Result.IsSet(); }, ReplyWaitSeconds));
			return Result.IsSet() ? Result.GetValue() : FStartResult();
		}

		static FPollResult Poll(const FString& Code)
		{
			TOptional<FPollResult> Result;
			PollOnce(Code, [&Result](const FPollResult& R) { Result = R; });
			EXPECT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Result.IsSet(); }, ReplyWaitSeconds));
			return Result.IsSet() ? Result.GetValue() : FPollResult();
		}

		static EValidateResult Validate(FSorvanixAuthSession& OutSession)
		{
			TOptional<EValidateResult> Result;
			ValidateSession([&](EValidateResult R, const FSorvanixAuthSession& S) { Result = R; OutSession = S; });
			EXPECT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Result.IsSet(); }, ReplyWaitSeconds));
			return Result.IsSet() ? Result.GetValue() : EValidateResult::Error;
		}

		/** Approves Code through the service's approval page, as a user's browser would. */
		void Approve(const FString& Code, const std::string& Email)
		{
			int Status = 0;
			const std::string Page = Service->Post("/device/approve", "code=" + ToUtf8(Code) + "&email=" + Email,
				"application/x-www-form-urlencoded", &Status);
			EXPECT_EQ(Status, 200);
			EXPECT_NE(Page.find("Approved"), std::string::npos) << Page;
		}

		/** A session the service knows, stored as the current backend's session. */
		FString SignInDirectly()
		{
			int Status = 0;
			const std::string Reply = Service->Post("/__control/session", "{\"email\":\"dev@example.invalid\"}", "application/json", &Status);
			TSharedPtr<FJsonObject> Object;
			FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FromUtf8(Reply)), Object);
			const FString Token = Object.IsValid() ? Object->GetStringField(TEXT("token")) : FString();
			EXPECT_TRUE(SaveSession({Token, TEXT("mid")}));
			return Token;
		}

		int32 RequestCount() const
		{
			TSharedPtr<FJsonObject> Log;
			FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FromUtf8(Service->RequestLog())), Log);
			return Log.IsValid() ? Log->GetArrayField(TEXT("requests")).Num() : -1;
		}

		FSorvanFakeMaker* Service = nullptr;
	};
}

TEST_F(DeviceLoginTest, StartSendsTheMachineHintAndReadsTheCode)
{
	const FStartResult Result = Start();
	ASSERT_TRUE(Result.bSuccess) << ToUtf8(Result.Error);
	EXPECT_TEXT_EQ(Result.Error, TEXT(""));
	EXPECT_EQ(Result.Code.Len(), 8);
	EXPECT_TEXT_EQ(Result.VerificationUrl, Service->BaseUrl() + TEXT("/device?code=") + Result.Code);
	EXPECT_EQ(Result.PollIntervalSeconds, 2);
	EXPECT_EQ(Result.ExpiresInSeconds, 600);

	const std::string Log = Service->RequestLog();
	EXPECT_NE(Log.find("\\\"os\\\":\\\"linux\\\""), std::string::npos) << Log;
	EXPECT_NE(Log.find(ToUtf8(GetMachineId())), std::string::npos);
	EXPECT_EQ(Log.find("hostname"), std::string::npos) << Log;
	EXPECT_NE(Log.find("\"content-type\": \"application/json\""), std::string::npos);
	EXPECT_NE(Log.find("\"accept\": \"application/json\""), std::string::npos);
}

TEST_F(DeviceLoginTest, StartRepliesAreReadFieldByField)
{
	struct FCase
	{
		const char* Name;
		std::string Reply;
		bool bSuccess;
		const TCHAR* Error;
		const TCHAR* Code;
		int32 Interval;
		int32 Expires;
	};
	const std::string Ok = R"("code":"C1","confirm_number":"42","verification_url":"http://v")";
	const FCase Cases[] = {
		{"interval zero", R"({"status":200,"body":{)" + Ok + R"(,"poll_interval_seconds":0,"expires_in_seconds":30}})", true, TEXT(""), TEXT("C1"), 1, 30},
		{"interval negative", R"({"status":200,"body":{)" + Ok + R"(,"poll_interval_seconds":-4}})", true, TEXT(""), TEXT("C1"), 1, 0},
		{"no interval", R"({"status":200,"body":{)" + Ok + R"(}})", true, TEXT(""), TEXT("C1"), 2, 0},
		{"empty confirm", R"({"status":200,"body":{"code":"C2","confirm_number":"","verification_url":"http://v"}})", false,
			TEXT("Backend response missing code, confirm_number, or verification_url."), TEXT("C2"), 2, 0},
		{"server error", R"({"status":500,"body":{"error":"x"}})", false, TEXT("Backend HTTP 500."), TEXT(""), 2, 0},
		{"not json", R"({"status":200,"raw":"<html>"})", false, TEXT("Malformed response from backend."), TEXT(""), 2, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(Service->Script("[{\"path\":\"/auth/plugin/start\"," + Case.Reply.substr(1) + "]"));
		const FStartResult Result = Start();
		EXPECT_EQ(Result.bSuccess, Case.bSuccess);
		EXPECT_TEXT_EQ(Result.Error, Case.Error);
		EXPECT_TEXT_EQ(Result.Code, Case.Code);
		EXPECT_EQ(Result.PollIntervalSeconds, Case.Interval);
		EXPECT_EQ(Result.ExpiresInSeconds, Case.Expires);
	}
}

TEST_F(DeviceLoginTest, PollReportsEachOutcomeOfTheService)
{
	const FStartResult Started = Start();
	ASSERT_TRUE(Started.bSuccess);
	const FPollResult Pending = Poll(Started.Code);
	EXPECT_EQ(Pending.Status, EPollStatus::Pending);
	EXPECT_TEXT_EQ(Pending.Error, TEXT(""));

	Approve(Started.Code, "zoe%40example.invalid");
	const FPollResult Claimed = Poll(Started.Code);
	ASSERT_EQ(Claimed.Status, EPollStatus::Claimed);
	EXPECT_TRUE(Claimed.Session.Token.StartsWith(TEXT("tok-"), ESearchCase::CaseSensitive));
	EXPECT_TEXT_EQ(Claimed.Session.Email, TEXT("zoe@example.invalid"));
	EXPECT_TEXT_EQ(Claimed.Session.DisplayName, TEXT("zoe"));
	EXPECT_TEXT_EQ(Claimed.Session.MachineId, GetMachineId());
	EXPECT_FALSE(HasSession());

	const FStartResult Other = Start();
	int Status = 0;
	Service->Post("/__control/expire", "{\"code\":\"" + ToUtf8(Other.Code) + "\"}", "application/json", &Status);

	struct FCase
	{
		const char* Name;
		FString Code;
		std::string Script;
		EPollStatus Status;
		const TCHAR* Error;
	};
	const FCase Cases[] = {
		{"unknown code", TEXT("NOPE"), "", EPollStatus::NotFound, TEXT("")},
		{"expired code", Other.Code, "", EPollStatus::Expired, TEXT("")},
		{"server error", TEXT("X"), R"({"status":500,"body":{}})", EPollStatus::Error, TEXT("Backend HTTP 500.")},
		{"missing status", TEXT("X"), R"({"status":200,"body":{"token":"t"}})", EPollStatus::Error, TEXT("Unexpected status: ")},
		{"odd status", TEXT("X"), R"({"status":200,"body":{"status":"denied"}})", EPollStatus::Error, TEXT("Unexpected status: denied")},
		{"claimed without token", TEXT("X"), R"({"status":200,"body":{"status":"claimed"}})", EPollStatus::Error,
			TEXT("Claimed response missing token.")},
		{"not json", TEXT("X"), R"({"status":200,"raw":"nope"})", EPollStatus::Error, TEXT("Malformed response.")},
		{"claimed in capitals without user", TEXT("X"), R"({"status":200,"body":{"status":"CLAIMED","token":"t9"}})",
			EPollStatus::Claimed, TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		if (!Case.Script.empty())
		{
			ASSERT_TRUE(Service->Script("[{\"path\":\"/auth/plugin/poll\"," + Case.Script.substr(1) + "]"));
		}
		const FPollResult Result = Poll(Case.Code);
		EXPECT_EQ(Result.Status, Case.Status);
		EXPECT_TEXT_EQ(Result.Error, Case.Error);
	}
	const FPollResult Bare = Poll(TEXT("X"));
	EXPECT_EQ(Bare.Status, EPollStatus::NotFound);
}

// The code to poll comes from the page: a key pasted there by mistake does not reach the service.
TEST_F(DeviceLoginTest, APollCarriesNoConfiguredKey)
{
	const FString Key = TEXT("sk-ant-api03-PastedAsTheSignInCode-5Hq8Zt1Wm");
	SorvanixSecretScrub::RememberSecret(Key);
	Poll(TEXT("code ") + Key);
	const std::string Log = Service->RequestLog();
	EXPECT_NE(Log.find("/auth/plugin/poll"), std::string::npos) << Log;
	EXPECT_NE(Log.find("code [redacted]"), std::string::npos) << Log;
	EXPECT_EQ(Log.find(ToUtf8(Key)), std::string::npos) << Log;
}

TEST_F(DeviceLoginTest, ApprovedSignInIsStoredOwnerOnlyAndChecksOut)
{
	const FStartResult Started = Start();
	ASSERT_TRUE(Started.bSuccess);
	int Status = 0;
	const std::string Page = Service->Get(ToUtf8(Started.VerificationUrl.RightChop(Service->BaseUrl().Len())), &Status);
	EXPECT_EQ(Status, 200);
	EXPECT_NE(Page.find(ToUtf8(Started.ConfirmNumber)), std::string::npos) << Page;
	Approve(Started.Code, "ada%40example.invalid");
	const FPollResult Claimed = Poll(Started.Code);
	ASSERT_EQ(Claimed.Status, EPollStatus::Claimed);

	const mode_t OldMask = umask(0);
	const bool bSaved = SaveSession(Claimed.Session);
	umask(OldMask);
	ASSERT_TRUE(bSaved);
	const std::string File = HomeNative + "/.sorvan/credentials-127.0.0.1-" + std::to_string(Service->Port()) + ".json";
	EXPECT_EQ(ModeOf(File), 0600u);
	EXPECT_EQ(ModeOf(HomeNative + "/.sorvan"), 0700u);
	FSorvanixAuthSession Checked;
	EXPECT_EQ(Validate(Checked), EValidateResult::Valid);
	EXPECT_TEXT_EQ(Checked.Email, TEXT("ada@example.invalid"));
	EXPECT_TEXT_EQ(Checked.Token, Claimed.Session.Token);
}

TEST_F(DeviceLoginTest, UnreachableServiceIsANetworkError)
{
	Env.Set("SORVAN_BACKEND_URL", "http://127.0.0.1:" + std::to_string(FindFreePort()));
	EXPECT_TEXT_EQ(Start().Error, TEXT("Network error contacting Sorvan backend."));
	const FPollResult Result = Poll(TEXT("X"));
	EXPECT_EQ(Result.Status, EPollStatus::Error);
	EXPECT_TEXT_EQ(Result.Error, TEXT("Network error."));
}

// A service that takes the connection and never answers: the sign-in ends on its own time limit, long
// before the engine's default of 180 s, and the next attempt starts afresh.
TEST_F(DeviceLoginTest, SilentServiceEndsTheSignInWithANetworkError)
{
	const int Port = FindFreePort();
	const int Silent = ListenOn(Port);
	ASSERT_GE(Silent, 0);
	Env.Set("SORVAN_BACKEND_URL", "http://127.0.0.1:" + std::to_string(Port));
	for (int Attempt = 0; Attempt < 2; ++Attempt)
	{
		TOptional<FStartResult> Result;
		BeginDeviceLogin([&Result](const FStartResult& R) { Result = R; });
		ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Result.IsSet(); }, 150.0));
		EXPECT_FALSE(Result->bSuccess);
		EXPECT_TEXT_EQ(Result->Error, TEXT("Network error contacting Sorvan backend."));
	}
	close(Silent);
}

// A token is sent as a header: one that holds a line break would add header lines of the service's choosing.
TEST_F(DeviceLoginTest, TokensWithControlCharactersAreRefused)
{
	ASSERT_TRUE(Service->Script(R"([{"path":"/auth/plugin/poll","status":200,"body":{"status":"claimed","token":"t1\r\nX-Injected: yes"}}])"));
	const FPollResult Result = Poll(TEXT("X"));
	EXPECT_EQ(Result.Status, EPollStatus::Error);
	EXPECT_TEXT_EQ(Result.Error, TEXT("Malformed response."));
	EXPECT_TRUE(Result.Session.Token.IsEmpty());

	// One stored before such tokens were refused is never sent: the check finds no session.
	FSorvanixAuthSession Injected;
	Injected.Token = TEXT("t2\r\nX-Injected: yes");
	ASSERT_TRUE(SaveSession(Injected));
	const int32 Before = RequestCount();
	FSorvanixAuthSession Checked;
	EXPECT_EQ(Validate(Checked), EValidateResult::Invalid);
	EXPECT_EQ(RequestCount(), Before);
	FSorvanixAuthSession Loaded;
	EXPECT_FALSE(LoadSession(Loaded));
}

TEST_F(DeviceLoginTest, ValidateWithoutSessionAnswersAtOnceAndSendsNothing)
{
	bool bCalled = false;
	ValidateSession([&](EValidateResult Result, const FSorvanixAuthSession& Session)
	{
		bCalled = true;
		EXPECT_EQ(Result, EValidateResult::Invalid);
		EXPECT_TEXT_EQ(Session.Token, TEXT(""));
	});
	EXPECT_TRUE(bCalled);
	bool bAccepted = true;
	bCalled = false;
	AcceptTelemetryConsent([&](bool b) { bCalled = true; bAccepted = b; });
	EXPECT_TRUE(bCalled);
	EXPECT_FALSE(bAccepted);
	EXPECT_EQ(RequestCount(), 0);
}

TEST_F(DeviceLoginTest, ValidateReadsTheUserAndTheTelemetryPreferences)
{
	const FString Token = SignInDirectly();
	struct FCase
	{
		const char* Name;
		std::string Script;
		EValidateResult Result;
		bool bConsentKnown;
		bool bConsented;
		bool bRuns;
		bool bSessionKept;
	};
	const FCase Cases[] = {
		{"service's own reply, no consent yet", "", EValidateResult::Valid, true, false, true, true},
		{"no telemetry object", R"({"status":200,"body":{"user":{"id":"u1"}}})", EValidateResult::Valid, false, false, true, true},
		{"preferences and consent", R"({"status":200,"body":{"user":{"id":"u1"},"telemetry":{"runs":false,"consented_at":"2026-01-01"}}})",
			EValidateResult::Valid, true, true, false, true},
		{"server error", R"({"status":500,"body":{}})", EValidateResult::Error, false, false, false, true},
		{"missing user id", R"({"status":200,"body":{"user":{"email":"e"}}})", EValidateResult::Error, false, false, false, true},
		{"refused token", R"({"status":401,"body":{}})", EValidateResult::Invalid, false, false, false, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		SorvanixTelemetry::ResetConsentAndPrefsForTesting();
		SorvanixTelemetry::UpdatePrefs(false, false, false, false);
		if (!Case.Script.empty())
		{
			ASSERT_TRUE(Service->Script("[{\"path\":\"/auth/plugin/me\"," + Case.Script.substr(1) + "]"));
		}
		FSorvanixAuthSession Session;
		EXPECT_EQ(Validate(Session), Case.Result);
		EXPECT_EQ(SorvanixTelemetry::IsConsentKnown(), Case.bConsentKnown);
		EXPECT_EQ(SorvanixTelemetry::HasConsented(), Case.bConsented);
		EXPECT_EQ(SorvanixTelemetry::IsCategoryEnabled(SorvanixTelemetry::ETelemetryCategory::Runs), Case.bRuns);
		EXPECT_EQ(HasSession(), Case.bSessionKept);
		EXPECT_TEXT_EQ(Session.Token, Case.Result == EValidateResult::Invalid ? FString() : Token);
		if (Case.Result == EValidateResult::Valid)
		{
			EXPECT_TEXT_EQ(Session.MachineId, TEXT("mid"));
			EXPECT_FALSE(Session.UserId.IsEmpty());
			EXPECT_TRUE(SorvanixTelemetry::IsCategoryEnabled(SorvanixTelemetry::ETelemetryCategory::Crashes));
		}
	}
	EXPECT_NE(Service->RequestLog().find("\"authorization\": \"Bearer " + ToUtf8(Token) + "\""), std::string::npos);
}

TEST_F(DeviceLoginTest, ConsentAcknowledgmentIsRecordedOnlyWhenTheServiceTakesIt)
{
	SignInDirectly();
	ASSERT_TRUE(Service->Script(R"([{"path":"/auth/plugin/telemetry/consent","status":503,"body":{}}])"));
	TOptional<bool> Accepted;
	AcceptTelemetryConsent([&](bool b) { Accepted = b; });
	ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Accepted.IsSet(); }, ReplyWaitSeconds));
	EXPECT_FALSE(Accepted.GetValue());
	EXPECT_FALSE(SorvanixTelemetry::IsConsentKnown());
	const std::vector<std::string> Warned = Lines(TEXT("LogSorvanixAuth"), ELogVerbosity::Warning);
	ASSERT_EQ(Warned.size(), 1u);
	EXPECT_EQ(Warned[0], "AcceptTelemetryConsent: failed (net_ok=1 http=503)");

	Accepted.Reset();
	AcceptTelemetryConsent([&](bool b) { Accepted = b; });
	ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Accepted.IsSet(); }, ReplyWaitSeconds));
	EXPECT_TRUE(Accepted.GetValue());
	EXPECT_TRUE(SorvanixTelemetry::HasConsented());
	FSorvanixAuthSession Session;
	EXPECT_EQ(Validate(Session), EValidateResult::Valid);
	EXPECT_TRUE(SorvanixTelemetry::HasConsented());
}

// Replies far beyond anything the service sends are cut off at the cap and refused as malformed,
// however well formed they are; a large reply under the cap is still read.
TEST_F(DeviceLoginTest, RepliesPastTheCapAreMalformed)
{
	const std::string Huge = "20000000";
	const std::string Start1 = R"({"path":"/auth/plugin/start","status":200,"body":{"confirm_number":"12","verification_url":"http://127.0.0.1/device"},"pad":{"field":"code","bytes":)";
	const std::string Poll1 = R"({"path":"/auth/plugin/poll","status":200,"body":{"status":"claimed"},"pad":{"field":"token","bytes":)";

	ASSERT_TRUE(Service->Script("[" + Start1 + Huge + "}}]"));
	const FStartResult TooLarge = Start();
	EXPECT_FALSE(TooLarge.bSuccess);
	EXPECT_TEXT_EQ(TooLarge.Error, TEXT("Malformed response from backend."));
	EXPECT_TRUE(TooLarge.Code.IsEmpty());

	ASSERT_TRUE(Service->Script("[" + Start1 + "1000000}}]"));
	const FStartResult Large = Start();
	EXPECT_TRUE(Large.bSuccess) << ToUtf8(Large.Error);
	EXPECT_EQ(Large.Code.Len(), 1000000);

	ASSERT_TRUE(Service->Script("[" + Poll1 + Huge + "}}]"));
	const FPollResult Poll = DeviceLoginTest::Poll(TEXT("ABCD1234"));
	EXPECT_EQ(Poll.Status, EPollStatus::Error);
	EXPECT_TEXT_EQ(Poll.Error, TEXT("Malformed response."));
	EXPECT_TRUE(Poll.Session.Token.IsEmpty());

	const FString Token = SignInDirectly();
	ASSERT_TRUE(Service->Script(R"([{"path":"/auth/plugin/me","status":200,"body":{"user":{"id":"u1"}},"pad":{"field":"padding","bytes":)" + Huge + "}}]"));
	FSorvanixAuthSession Session;
	EXPECT_EQ(Validate(Session), EValidateResult::Error);
	EXPECT_TEXT_EQ(Session.Token, Token);
	EXPECT_TRUE(HasSession());
}
