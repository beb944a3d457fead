/*
 * Tests the account backend helpers: which backend address is used (environment before project
 * settings), which credentials file each backend host maps to, how URLs are joined, the machine id
 * file, per-backend session storage, and when the bypass secret header is attached. The fixture
 * clears both environment variables and saves the settings object's Backend and CustomUrl,
 * restoring them afterwards. Each case can then switch backends through UseBackend without leaking
 * into later tests.
 */
#include "ModuleShellTestSupport.h"

#include "Account/SorvanixAuth.h"
#include "HAL/PlatformProcess.h"
#include "SorvanixSettings.h"
#include "UObject/Class.h"

using namespace ModuleShellTest;

namespace
{
	/** A scratch home with the backend chosen by the environment or the project settings object. */
	class BackendTest : public FModuleShellTest
	{
	protected:
		// Both variables are cleared so the shell that runs the tests cannot steer the address.
		// The settings default object is shared process state, so its two fields are saved here
		// for TearDown.
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			Env.Set("SORVAN_BACKEND_URL", std::nullopt);
			Env.Set("SORVAN_VERCEL_BYPASS", std::nullopt);
			Settings = USorvanixSettings::StaticClass()->GetDefaultObject<USorvanixSettings>();
			SavedBackend = Settings->Backend;
			SavedCustom = Settings->CustomUrl;
		}

		// The default object outlives the test, so its fields are put back before the base fixture
		// tears down the scratch home.
		void TearDown() override
		{
			Settings->Backend = SavedBackend;
			Settings->CustomUrl = SavedCustom;
			FModuleShellTest::TearDown();
		}

		// A null EnvUrl unsets the variable. An empty string sets it to empty, which the address
		// test expects to be treated like unset.
		void UseBackend(const char* EnvUrl, ESorvanixBackend Backend, const FString& Custom)
		{
			Env.Set("SORVAN_BACKEND_URL", EnvUrl ? std::optional<std::string>(EnvUrl) : std::nullopt);
			Settings->Backend = Backend;
			Settings->CustomUrl = Custom;
		}

		USorvanixSettings* Settings = nullptr;
		ESorvanixBackend SavedBackend = ESorvanixBackend::Production;
		FString SavedCustom;
	};
}

TEST_F(BackendTest, AddressComesFromTheEnvironmentElseTheSettings)
{
	struct FCase
	{
		const char* EnvUrl;
		ESorvanixBackend Backend;
		const TCHAR* Custom;
		FString Expected;
	};
	// The rows trace the order. An environment URL wins even over a Custom backend (last row). An
	// empty environment value counts as unset (fifth row gives the development URL). A Custom
	// backend with a blank CustomUrl falls back to production (fourth row). A non-empty custom URL
	// comes back untouched, spaces and letter case included (third row).
	const FCase Cases[] = {
		{nullptr, ESorvanixBackend::Production, TEXT(""), SorvanixAuth::ProductionUrl},
		{nullptr, ESorvanixBackend::Development, TEXT(""), SorvanixAuth::DevelopmentUrl},
		{nullptr, ESorvanixBackend::Custom, TEXT(" http://Box:3000/ "), TEXT(" http://Box:3000/ ")},
		{nullptr, ESorvanixBackend::Custom, TEXT(""), SorvanixAuth::ProductionUrl},
		{"", ESorvanixBackend::Development, TEXT(""), SorvanixAuth::DevelopmentUrl},
		{"http://127.0.0.1:9/x", ESorvanixBackend::Custom, TEXT("https://custom.example"), TEXT("http://127.0.0.1:9/x")},
	};
	for (const FCase& Case : Cases)
	{
		UseBackend(Case.EnvUrl, Case.Backend, Case.Custom);
		EXPECT_TEXT_EQ(SorvanixAuth::GetBackendUrl(), Case.Expected);
	}
	// The built-in addresses are held to https and to the .invalid domain, so nothing in the suite
	// can reach a real host.
	EXPECT_TRUE(FString(SorvanixAuth::ProductionUrl).StartsWith(TEXT("https://"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(FString(SorvanixAuth::ProductionUrl).EndsWith(TEXT(".invalid"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(FString(SorvanixAuth::DevelopmentUrl).EndsWith(TEXT(".invalid"), ESearchCase::CaseSensitive));
}

TEST_F(BackendTest, EachBackendHostHasItsOwnCredentialsFile)
{
	struct FCase
	{
		const char* EnvUrl;
		const char* FileName;
	};
	const FCase Cases[] = {
		{nullptr, "credentials.json"},
		{"https://api.sorvan.invalid/v2/", "credentials.json"},
		{"HTTPS://API.Sorvan.Invalid", "credentials.json"},
		{"http://localhost:3000", "credentials-localhost-3000.json"},
		{"HTTP://LocalHost:3000/api/", "credentials-localhost-3000.json"},
		{"https://dev_box.example:8443/", "credentials-dev-box.example-8443.json"},
		{"https://api-dev.sorvan.invalid", "credentials-api-dev.sorvan.invalid.json"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.FileName);
		UseBackend(Case.EnvUrl, ESorvanixBackend::Production, TEXT(""));
		EXPECT_TEXT_EQ(SorvanixAuth::GetCredentialsPath(), Home + TEXT("/.sorvan/") + FromUtf8(Case.FileName));
	}
}

TEST_F(BackendTest, JoinPutsExactlyOneSlashBetween)
{
	struct FCase
	{
		const TCHAR* Base;
		const TCHAR* Path;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{TEXT("https://h"), TEXT("/a"), TEXT("https://h/a")},
		{TEXT("https://h/"), TEXT("/a"), TEXT("https://h/a")},
		{TEXT("https://h/"), TEXT("a"), TEXT("https://h/a")},
		{TEXT("https://h"), TEXT("a"), TEXT("https://h/a")},
		{TEXT("https://h//"), TEXT("/a"), TEXT("https://h//a")},
		{TEXT(""), TEXT("a"), TEXT("/a")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_TEXT_EQ(SorvanixAuth::JoinBackendUrl(Case.Base, Case.Path), Case.Expected);
	}
}

TEST_F(BackendTest, MachineIdIsMadeOnceAndKeptOwnerOnly)
{
	// The umask is cleared so that the 0600 and 0700 modes checked below must come from the code
	// itself, not from the process mask.
	const mode_t OldMask = umask(0);
	const FString First = SorvanixAuth::GetMachineId();
	umask(OldMask);
	// The id is 36 lowercase characters. A second call returns the same value, and the file holds
	// exactly that text with no line end.
	EXPECT_EQ(First.Len(), 36);
	EXPECT_TEXT_EQ(First, First.ToLower());
	EXPECT_TEXT_EQ(SorvanixAuth::GetMachineId(), First);
	EXPECT_EQ(ModeOf(HomeNative + "/.sorvan/machine_id"), 0600u);
	EXPECT_EQ(ModeOf(HomeNative + "/.sorvan"), 0700u);
	EXPECT_EQ(ReadFileBytes(HomeNative + "/.sorvan/machine_id"), ToUtf8(First));

	// A hand-written id is trimmed of surrounding spaces and the CR LF. A file holding only
	// whitespace counts as no id, so a fresh one is made and written over it.
	WriteFileBytes(HomeNative + "/.sorvan/machine_id", "  my-id\r\n");
	EXPECT_TEXT_EQ(SorvanixAuth::GetMachineId(), TEXT("my-id"));
	WriteFileBytes(HomeNative + "/.sorvan/machine_id", " \n");
	const FString Fresh = SorvanixAuth::GetMachineId();
	EXPECT_EQ(Fresh.Len(), 36);
	EXPECT_EQ(ReadFileBytes(HomeNative + "/.sorvan/machine_id"), ToUtf8(Fresh));

	// The hint carries the id and the OS name and a plugin version, but no hostname.
	const TSharedRef<FJsonObject> Hint = MakeShared<FJsonObject>();
	SorvanixAuth::BuildMachineHint(Hint);
	EXPECT_TEXT_EQ(Hint->GetStringField(TEXT("machine_id")), Fresh);
	EXPECT_TEXT_EQ(Hint->GetStringField(TEXT("os")), TEXT("linux"));
	EXPECT_FALSE(Hint->HasField(TEXT("hostname")));
	EXPECT_TRUE(Hint->HasField(TEXT("plugin_version")));
}

TEST_F(BackendTest, SessionIsStoredPerBackendAndOwnerOnly)
{
	// A session without a token is refused, and no credentials file appears.
	FSorvanixAuthSession Empty;
	EXPECT_FALSE(SorvanixAuth::SaveSession(Empty));
	EXPECT_FALSE(SorvanixAuth::HasSession());

	// The non-ASCII email and name check that the stored file round-trips UTF-8.
	const FSorvanixAuthSession Full = {TEXT("tok"), TEXT("mid"), TEXT("uid"), TEXT("ü@example.invalid"), TEXT("Zoë")};
	ASSERT_TRUE(SorvanixAuth::SaveSession(Full));
	EXPECT_EQ(ModeOf(HomeNative + "/.sorvan/credentials.json"), 0600u);
	FSorvanixAuthSession Loaded;
	ASSERT_TRUE(SorvanixAuth::LoadSession(Loaded));
	EXPECT_TEXT_EQ(Loaded.Token, Full.Token);
	EXPECT_TEXT_EQ(Loaded.MachineId, Full.MachineId);
	EXPECT_TEXT_EQ(Loaded.UserId, Full.UserId);
	EXPECT_TEXT_EQ(Loaded.Email, Full.Email);
	EXPECT_TEXT_EQ(Loaded.DisplayName, Full.DisplayName);

	// Development maps to a different credentials file, so no session is seen there. Clearing
	// succeeds both times, even when the file is already gone, and production's file stays intact.
	UseBackend(nullptr, ESorvanixBackend::Development, TEXT(""));
	EXPECT_FALSE(SorvanixAuth::HasSession());
	ASSERT_TRUE(SorvanixAuth::SaveSession({TEXT("dev-tok")}));
	EXPECT_TRUE(SorvanixAuth::ClearSession());
	EXPECT_TRUE(SorvanixAuth::ClearSession());
	UseBackend(nullptr, ESorvanixBackend::Production, TEXT(""));
	EXPECT_TRUE(SorvanixAuth::LoadSession(Loaded));
	EXPECT_TEXT_EQ(Loaded.Token, TEXT("tok"));

	// A file with an empty token still counts for HasSession. LoadSession fails on it but still
	// fills the other fields, such as the email, and Logout removes the file.
	WriteFileBytes(HomeNative + "/.sorvan/credentials.json", "{\"token\": \"\", \"email\": \"e\"}");
	EXPECT_TRUE(SorvanixAuth::HasSession());
	EXPECT_FALSE(SorvanixAuth::LoadSession(Loaded));
	EXPECT_TEXT_EQ(Loaded.Email, TEXT("e"));
	EXPECT_TRUE(SorvanixAuth::Logout());
	EXPECT_FALSE(SorvanixAuth::HasSession());
}

TEST_F(BackendTest, BypassSecretGoesOnlyToHttpsBackendsTheUserChose)
{
	struct FCase
	{
		const char* Name;
		const char* EnvUrl;
		ESorvanixBackend Backend;
		const TCHAR* Custom;
		bool bWarnInsecure;
		bool bSecretSent;
		int32 Warnings;
	};
	// The secret goes to the built-in backend and to an https URL set in the environment. It does
	// not go to a project custom URL, even an https one, or to any http URL. Only a remote http
	// backend with bWarnInsecure set warns; loopback and localhost http never do.
	const FCase Cases[] = {
		{"built-in", nullptr, ESorvanixBackend::Production, TEXT(""), true, true, 0},
		{"user https", "https://mine.example", ESorvanixBackend::Production, TEXT(""), true, true, 0},
		{"project custom", nullptr, ESorvanixBackend::Custom, TEXT("https://project.example"), true, false, 0},
		{"remote http", "http://remote.example", ESorvanixBackend::Production, TEXT(""), true, false, 1},
		{"remote http quiet", "http://quiet.example", ESorvanixBackend::Production, TEXT(""), false, false, 0},
		{"loopback http", "http://127.0.0.1:9", ESorvanixBackend::Production, TEXT(""), true, false, 0},
		{"localhost http", "http://localhost:9", ESorvanixBackend::Production, TEXT(""), true, false, 0},
	};
	Env.Set("SORVAN_VERCEL_BYPASS", "bypass-secret");
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UseBackend(Case.EnvUrl, Case.Backend, Case.Custom);
		Log.Clear();
		// Two requests per case show that the insecure warning is logged once, not once per
		// request.
		for (int32 Round = 0; Round < 2; ++Round)
		{
			const auto Request = FSorvanixServiceRequest::Create(SorvanixAuth::BackendRequestParts(TEXT("POST"), TEXT("/x"), TEXT("tok"), Case.bWarnInsecure)).MakeHttpRequest();
			EXPECT_TEXT_EQ(Request->GetHeader(TEXT("x-vercel-protection-bypass")), Case.bSecretSent ? TEXT("bypass-secret") : TEXT(""));
			EXPECT_TEXT_EQ(Request->GetHeader(TEXT("Authorization")), TEXT("Bearer tok"));
			EXPECT_TEXT_EQ(Request->GetHeader(TEXT("Content-Type")), TEXT("application/json"));
			EXPECT_TEXT_EQ(Request->GetHeader(TEXT("Accept")), TEXT("application/json"));
		}
		// No warning may quote the secret value.
		const std::vector<std::string> Warned = Lines(TEXT("LogSorvanixAuth"), ELogVerbosity::Warning);
		EXPECT_EQ(static_cast<int32>(Warned.size()), Case.Warnings);
		for (const std::string& Line : Warned)
		{
			EXPECT_EQ(Line.find("bypass-secret"), std::string::npos);
		}
	}
	Env.Set("SORVAN_VERCEL_BYPASS", std::nullopt);
	UseBackend(nullptr, ESorvanixBackend::Production, TEXT(""));
	// With no token and no bypass variable, a GET carries no Authorization, no bypass header and
	// no Content-Type.
	const auto Request = FSorvanixServiceRequest::Create(SorvanixAuth::BackendRequestParts(TEXT("GET"), TEXT("/x"), FString())).MakeHttpRequest();
	EXPECT_TEXT_EQ(Request->GetHeader(TEXT("x-vercel-protection-bypass")), TEXT(""));
	EXPECT_TEXT_EQ(Request->GetHeader(TEXT("Content-Type")), TEXT(""));
	EXPECT_TEXT_EQ(Request->GetHeader(TEXT("Authorization")), TEXT(""));
}
