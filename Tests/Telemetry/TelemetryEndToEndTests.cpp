/*
 * Starts the module against the fake backend and checks what telemetry does with a run whose
 * reports name the home and project paths. Before consent, nothing reaches the service's telemetry
 * paths and only a local record is written. After consent, the same run arrives with those paths
 * replaced by markers. SetUp gives each test a free port and resets server auth.
 * ReportARunNamingPaths drives the report functions and settles HTTP traffic, and
 * ExpectNoPrivateText scans whatever text was produced. A closing log storm checks that captured
 * warnings are capped per window.
 */
#include "TelemetryTestSupport.h"

#include "Logging/LogMacros.h"
#include "Shell/SorvanixServerAuth.h"

using namespace TelemetryTest;
using namespace SorvanixTelemetry;

DEFINE_LOG_CATEGORY_STATIC(LogSorvanixEndToEnd, Log, All);

namespace
{
	/** The module started on the scratch project, its telemetry talking to the fake maker's service. */
	class TelemetryEndToEndTest : public FTelemetryTest
	{
	protected:
		void SetUp() override
		{
			FTelemetryTest::SetUp();
			// A fresh free port for each test, set before the test body starts the module.
			Env.Set("SORVANIX_PORT", std::to_string(FindFreePort()));
			SorvanixServerAuth::ResetForTesting();
		}

		/** A run's reports as the agent makes them, each holding the home and the project paths. */
		void ReportARunNamingPaths()
		{
			const FString Project = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
			// One text holding both private paths, reused in the prompt, the tool error, a warning
			// log line and the end error, so that each channel is checked for scrubbing.
			const FString Paths = FString(FPlatformProcess::UserHomeDir()) + TEXT("/notes.txt and ") + Project + TEXT("Content/Hero.uasset");
			FRunStartPayload Start;
			Start.ClientRunId = TEXT("run-e2e");
			Start.InitialPrompt = TEXT("Fix ") + Paths;
			Start.ProjectName = TEXT("DemoProject");
			ReportRunStarted(Start);
			ReportToolCall(TEXT("run-e2e"), TEXT("read_source"), false, 40, 2, TEXT("<tool_use_error>cannot open ") + Paths + TEXT("</tool_use_error>"));
			UE_LOG(LogSorvanixEndToEnd, Warning, TEXT("asset missing: %s"), *Paths);
			// Pushes buffered log lines out to the devices before the run is ended and the traffic
			// is settled.
			GLog->FlushBuffered();
			FRunEndPayload End;
			End.ClientRunId = TEXT("run-e2e");
			End.Status = TEXT("failed");
			End.ErrorMessage = TEXT("failed on ") + Paths;
			ReportRunEnded(End);
			Settle();
		}

		// Fails if Text holds, as UTF-8, the scratch home path, its last seven characters, the
		// project path or the machine's computer name.
		void ExpectNoPrivateText(const std::string& Text)
		{
			EXPECT_EQ(Text.find(HomeNative), std::string::npos);
			// The home's random ASCII suffix too, in case a writer escaped the rest of its name.
			EXPECT_EQ(Text.find(HomeNative.substr(HomeNative.size() - 7)), std::string::npos);
			EXPECT_EQ(Text.find(ProjectNative), std::string::npos);
			EXPECT_EQ(Text.find(ToUtf8(FPlatformProcess::ComputerName())), std::string::npos);
		}
	};

	TEST_F(TelemetryEndToEndTest, ReportsWaitForConsentAndLeaveOnlyMarkersBehind)
	{
		FSorvanixModule Module;
		Module.StartupModule();
		ASSERT_TRUE(IsInitialized());
		// Signed in, but without consent yet, so reports must stay local.
		SignIn();

		ReportARunNamingPaths();
		// No request on any telemetry path reaches the service. The local record still holds the
		// run start and the warning, already free of private text.
		EXPECT_EQ(CountOf(AllBodies(), "/api/v1/telemetry/"), 0u);
		const std::string Record = LocalRecord();
		// The quotes around the path make the count match the path written as a JSON string rather
		// than inside some longer text.
		EXPECT_EQ(CountOf(Record, "\"/api/v1/telemetry/runs/start\""), 1u);
		EXPECT_EQ(CountOf(Record, "\"log_warning\""), 1u);
		ExpectNoPrivateText(Record);

		bool bAccepted = false;
		SorvanixAuth::AcceptTelemetryConsent([&bAccepted](bool bOk) { bAccepted = bOk; });
		// Consent is accepted asynchronously, so the game thread is pumped until the callback
		// reports success.
		ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return bAccepted; }));
		// Starts a new capture window so that the second run's warning is counted afresh.
		ResetLogCaptureWindowForTesting();
		ReportARunNamingPaths();

		const std::vector<std::string> Starts = Arrived("/api/v1/telemetry/runs/start");
		ASSERT_EQ(Starts.size(), 1u);
		// The prompt arrives with both paths replaced by markers. The project name is not sent as
		// is, and an id beginning with proj_ appears instead.
		EXPECT_NE(Starts[0].find("Fix <Home>//notes.txt and <ProjectDir>/Content/Hero.uasset"), std::string::npos) << Starts[0];
		EXPECT_NE(Starts[0].find("proj_"), std::string::npos);
		EXPECT_EQ(Starts[0].find("DemoProject"), std::string::npos);
		const std::vector<std::string> Events = Arrived("/api/v1/telemetry/events");
		// Across all event bodies there is exactly one warning event and exactly one tool-call
		// event.
		EXPECT_EQ(std::count_if(Events.begin(), Events.end(), [](const std::string& B) { return B.find("\"log_warning\"") != std::string::npos; }), 1);
		EXPECT_EQ(std::count_if(Events.begin(), Events.end(), [](const std::string& B) { return B.find("\"tool_call\"") != std::string::npos; }), 1);
		ASSERT_EQ(Arrived("/api/v1/telemetry/runs/end").size(), 1u);
		ExpectNoPrivateText(AllBodies());

		// A log storm a minute long gives a bounded number of events.
		for (int Index = 0; Index < 10000; ++Index)
		{
			UE_LOG(LogSorvanixEndToEnd, Warning, TEXT("storm in %s"), *FPaths::ProjectDir());
		}
		GLog->FlushBuffered();
		Settle();
		const std::vector<std::string> After = Arrived("/api/v1/telemetry/events");
		// Ten thousand warnings may add at most CapturedLinesPerWindow event requests beyond those
		// already counted.
		EXPECT_LE(After.size() - Events.size(), static_cast<size_t>(CapturedLinesPerWindow));
		ExpectNoPrivateText(AllBodies());

		Module.ShutdownModule();
		// Shutting the module down must leave telemetry uninitialized.
		EXPECT_FALSE(IsInitialized());
	}
}
