#include "TelemetryTestSupport.h"

#include "Telemetry/SorvanixTelemetryInternal.h"

#include <sstream>

using namespace TelemetryTest;
using namespace SorvanixTelemetry;

namespace
{
	enum class EConsent
	{
		Unknown,
		Refused,
		Given,
	};

	struct FGateCase
	{
		const char* Name;
		EConsent Consent;
		bool bToolCallsOn;
		bool bSignedIn;
		bool bDisabledByEnvironment;
		bool bSent;
	};

	const FGateCase GateCases[] = {
		{"consent unknown", EConsent::Unknown, true, true, false, false},
		{"consent refused", EConsent::Refused, true, true, false, false},
		{"consent given", EConsent::Given, true, true, false, true},
		{"category off", EConsent::Given, false, true, false, false},
		{"no session", EConsent::Given, true, false, false, false},
		{"disabled by the environment", EConsent::Given, true, true, true, false},
	};

	class TelemetryDispatchTest : public FTelemetryTest
	{
	};

	TEST_F(TelemetryDispatchTest, SendsOnlyWithConsentCategoryAndSessionButAlwaysRecordsLocally)
	{
		for (const FGateCase& Case : GateCases)
		{
			SCOPED_TRACE(Case.Name);
			ASSERT_TRUE(Service->Reset());
			SorvanixAuth::ClearSession();
			SorvanixTelemetry::ResetConsentAndPrefsForTesting();
			Env.Set("SORVAN_TELEMETRY_DISABLE", Case.bDisabledByEnvironment ? std::optional<std::string>("TRUE") : std::nullopt);
			if (Case.bSignedIn)
			{
				SignIn();
			}
			if (Case.Consent != EConsent::Unknown)
			{
				UpdateConsent(Case.Consent == EConsent::Given);
			}
			UpdatePrefs(true, Case.bToolCallsOn, true, true);
			Initialize();
			EXPECT_EQ(IsEnabled(), !Case.bDisabledByEnvironment);
			const size_t RecordsBefore = CountOf(LocalRecord(), "\"endpoint\"");
			ReportToolCall(TEXT("run-1"), TEXT("read_logs"), true, 12, 3, FString());
			Settle();

			const std::vector<std::string> Events = Arrived("/api/v1/telemetry/events");
			EXPECT_EQ(CountOf(LocalRecord(), "\"endpoint\"") - RecordsBefore, 1u);
			EXPECT_EQ(std::count_if(Events.begin(), Events.end(), [](const std::string& B) { return B.find("\"tool_call\"") != std::string::npos; }),
				Case.bSent ? 1 : 0);
			Shutdown();
			Settle();
		}
	}

	TEST_F(TelemetryDispatchTest, TheLocalRecordHoldsOneReportALine)
	{
		Initialize();
		ReportToolCall(TEXT("run-1"), TEXT("read_logs"), true, 12, 3, TEXT("first\nsecond line of an error"));
		ReportToolCall(TEXT("run-1"), TEXT("compile_blueprint"), false, 5, 1, FString());
		Settle();
		std::istringstream Lines(LocalRecord());
		size_t Records = 0;
		for (std::string Line; std::getline(Lines, Line);)
		{
			SCOPED_TRACE(Line);
			ASSERT_FALSE(Line.empty());
			ASSERT_EQ(Line.back(), '\r');
			TSharedPtr<FJsonObject> Record;
			ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FromUtf8(Line.substr(0, Line.size() - 1))), Record));
			EXPECT_TRUE(Record->HasField(TEXT("endpoint")));
			++Records;
		}
		EXPECT_GE(Records, 2u);
		Shutdown();
		Settle();
	}

	TEST_F(TelemetryDispatchTest, EnvelopeSaysLinuxAndPluginLoadedCarriesNoHostName)
	{
		SignIn();
		UpdateConsent(true);
		Initialize();
		Settle();
		const std::vector<std::string> Events = Arrived("/api/v1/telemetry/events");
		ASSERT_EQ(Events.size(), 1u);
		const TSharedPtr<FJsonObject> Envelope = ParseObject(Events[0]);
		ASSERT_TRUE(Envelope.IsValid());
		EXPECT_TEXT_EQ(Envelope->GetStringField(TEXT("os")), FString(TEXT("linux")));
		EXPECT_TEXT_EQ(Envelope->GetStringField(TEXT("machine_id")), SorvanixAuth::GetMachineId());
		const TSharedPtr<FJsonObject> Data = Envelope->GetObjectField(TEXT("data"));
		EXPECT_TEXT_EQ(Data->GetStringField(TEXT("type")), FString(TEXT("plugin_loaded")));
		EXPECT_EQ(Data->GetObjectField(TEXT("payload"))->Values.Num(), 0);
		EXPECT_EQ(Events[0].find(ToUtf8(FPlatformProcess::ComputerName())), std::string::npos);
	}

	TEST_F(TelemetryDispatchTest, CategoryOfEachEventType)
	{
		const std::pair<const TCHAR*, ETelemetryCategory> Cases[] = {
			{TEXT("TOOL_CALL"), ETelemetryCategory::ToolCalls},
			{TEXT("Api_error"), ETelemetryCategory::Errors},
			{TEXT("log_warning"), ETelemetryCategory::Errors},
			{TEXT("compile_error"), ETelemetryCategory::Errors},
			{TEXT("plugin_loaded"), ETelemetryCategory::Always},
			{TEXT("future_event_type_xyz"), ETelemetryCategory::Always},
			{TEXT(""), ETelemetryCategory::Always},
		};
		for (const auto& [Type, Category] : Cases)
		{
			EXPECT_EQ(CategoryForEventType(Type), Category) << ToUtf8(Type);
		}
	}

	// A 404 from the service passes silently; any other failure status leaves one Verbose line.
	TEST_F(TelemetryDispatchTest, ServiceStatusesAreLoggedExcept404)
	{
		SignIn();
		UpdateConsent(true);
		Initialize();
		Settle();
		const ELogVerbosity::Type OldVerbosity = LogSorvanixTelemetry.GetVerbosity();
		LogSorvanixTelemetry.SetVerbosity(ELogVerbosity::Verbose);
		for (const int Status : {404, 500})
		{
			ASSERT_TRUE(Service->Script("[{\"path\":\"/api/v1/telemetry/events\",\"status\":" + std::to_string(Status) + ",\"body\":{}}]"));
			ReportEvent(TEXT("probe"), MakeShared<FJsonObject>());
			Settle();
		}
		const std::vector<std::string> Lines = this->Lines(TEXT("LogSorvanixTelemetry"), ELogVerbosity::Verbose);
		LogSorvanixTelemetry.SetVerbosity(OldVerbosity);
		EXPECT_EQ(Lines, std::vector<std::string>({"Telemetry /api/v1/telemetry/events: HTTP 500"}));
	}

	TEST_F(TelemetryDispatchTest, LocalRecordIsOwnerOnlyAndRotatesPastItsCap)
	{
		// With the consent known, start-up records "plugin_loaded" at once.
		UpdateConsent(false);
		Initialize();
		const std::string Path = ToUtf8(GetLocalLogPath());
		EXPECT_EQ(ModeOf(Path) & 0777, 0600u);
		WriteFileBytes(Path, std::string(LocalLogCapBytes - 10, 'x'));
		ReportEvent(TEXT("probe"), nullptr);
		EXPECT_EQ(std::filesystem::file_size(Path + ".1"), static_cast<uintmax_t>(LocalLogCapBytes - 10));
		EXPECT_EQ(CountOf(ReadFileBytes(Path), "\"probe\""), 1u);
		EXPECT_LT(std::filesystem::file_size(Path), 4096u);
	}

	// A record that is a second name of a file elsewhere is neither appended to nor made owner-only:
	// that file is someone else's. The same holds for a record reached through a linked folder.
	TEST_F(TelemetryDispatchTest, TheLocalRecordNeverTouchesAFileElsewhere)
	{
		const std::string Outside = HomeNative + "/outside";
		WriteFileBytes(Outside + "/notes.txt", "keep");
		::chmod((Outside + "/notes.txt").c_str(), 0644);
		const std::string Record = ToUtf8(GetLocalLogPath());
		std::filesystem::create_directories(std::filesystem::path(Record).parent_path());
		ASSERT_EQ(::link((Outside + "/notes.txt").c_str(), Record.c_str()), 0);
		UpdateConsent(false);
		Initialize();
		ReportEvent(TEXT("probe"), nullptr);
		EXPECT_EQ(ReadFileBytes(Outside + "/notes.txt"), "keep");
		EXPECT_EQ(ModeOf(Outside + "/notes.txt") & 0777, 0644u);
		Shutdown();

		std::filesystem::remove(Record);
		std::filesystem::remove(std::filesystem::path(Record).parent_path());
		std::filesystem::create_directories(Outside + "/Logs");
		ASSERT_EQ(::symlink((Outside + "/Logs").c_str(), std::filesystem::path(Record).parent_path().c_str()), 0);
		Initialize();
		ReportEvent(TEXT("probe"), nullptr);
		EXPECT_TRUE(std::filesystem::is_empty(Outside + "/Logs"));
	}

	TEST_F(TelemetryDispatchTest, NothingIsRecordedAfterShutdownWhileConsentStillUpdates)
	{
		Initialize();
		Shutdown();
		const std::string Before = LocalRecord();
		ReportEvent(TEXT("probe"), nullptr);
		ReportRunStarted(FRunStartPayload());
		UpdateConsent(false);
		EXPECT_EQ(LocalRecord(), Before);
		EXPECT_TRUE(IsConsentKnown());
		EXPECT_FALSE(HasConsented());
	}
}

namespace
{
	using TelemetryDispatchDeathTest = TelemetryDispatchTest;

	// The exit request is process-wide and final, so it is made in a child of the test.
	TEST_F(TelemetryDispatchDeathTest, AReportMadeWhileExitingIsRecordedButNotSent)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		EXPECT_EXIT(
			{
				SignIn();
				UpdateConsent(true);
				Initialize();
				Settle();
				const size_t Before = Arrived("/api/v1/telemetry/events").size();
				RequestEngineExit(TEXT("test"));
				ReportEvent(TEXT("probe"), nullptr);
				Settle();
				const bool bRecorded = CountOf(LocalRecord(), "\"probe\"") == 1;
				const bool bNotSent = Arrived("/api/v1/telemetry/events").size() == Before;
				// The child made a home of its own in its set-up and never reaches the tear-down.
				SorvanTestTempDir::RemoveTree(HomeNative);
				std::exit(bRecorded && bNotSent && Before == 1 ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
	}
}
