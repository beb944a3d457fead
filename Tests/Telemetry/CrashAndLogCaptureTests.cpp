/*
 * Covers crash-folder scanning and log capture of the telemetry module through FTelemetryTest
 * helpers such as Initialize, ScanCrashFolders, UpdateConsent, LocalRecord, Arrived and Settle.
 * Crash tests build folders under Saved/Crashes with backdated times, then count crash records in
 * the local record and check the crashes-seen marker file. The marker decides what a later scan
 * reports, and consent decides when a pending crash reaches the service and is marked seen. Log
 * tests push lines through GLog and inspect only what was appended to the local record.
 */
#include "TelemetryTestSupport.h"

#include "Logging/LogMacros.h"
#include "Scrub/SorvanixSecretScrub.h"

#include <utime.h>

#include <algorithm>

using namespace TelemetryTest;
using namespace SorvanixTelemetry;

// Probe categories for the UE_LOG calls below. Warnings and errors logged under the first are
// expected to become events.
DEFINE_LOG_CATEGORY_STATIC(LogSorvanixAgentProbe, Log, All);
DEFINE_LOG_CATEGORY_STATIC(LogEngineProbe, Log, All);

namespace
{
	class CrashScanTest : public FTelemetryTest
	{
	protected:

		/** A crash folder with the given files, stamped Age seconds in the past. */
		void MakeCrash(const std::string& Name, int Age, std::initializer_list<std::pair<const char*, std::string>> Files)
		{
			// Folders go under the project's Saved/Crashes, the only place the scan reads.
			const std::string Folder = ProjectNative + "Saved/Crashes/" + Name;
			std::filesystem::create_directories(Folder);
			for (const auto& [File, Text] : Files)
			{
				WriteFileBytes(Folder + "/" + File, Text);
			}
			// Access and modification times are both set to now minus Age, so folders differ in
			// age, for example A at 300 s and C at 100 s.
			const time_t When = time(nullptr) - Age;
			const utimbuf Times{When, When};
			utime(Folder.c_str(), &Times);
		}

		// Counts occurrences of the crash route in the local record, one per crash report.
		size_t CrashRecords() const { return CountOf(LocalRecord(), "\"/api/v1/telemetry/crashes\""); }
	};

	TEST_F(CrashScanTest, NoCrashesFolderReportsNothingAndWritesNoMarker)
	{
		Initialize();
		ScanCrashFolders();
		EXPECT_EQ(CrashRecords(), 0u);
		EXPECT_FALSE(std::filesystem::exists(ToUtf8(GetCrashesSeenPath())));
	}

	TEST_F(CrashScanTest, EachCrashIsReportedOnceAndAnUnreadableMarkerReportsAllAgain)
	{
		MakeCrash("A", 300, {});
		// Both files exceed the kept sizes: 70000 context characters are cut to 65536, and 40000
		// log characters to 32768.
		MakeCrash("B", 200, {{"CrashContext.runtime-xml", std::string(70000, 'c')}, {"UnrealEditor.log", std::string(40000, 'u')}});
		// With both logs present, the expected tail is "tail" from Sorvanix.log.
		MakeCrash("C", 100, {{"Sorvanix.log", "tail"}, {"UnrealEditor.log", "other"}});
		// Start-up scans in the background; the marker is written once its reports are recorded.
		UpdateConsent(false);
		Initialize();
		// Start-up scans in the background, so the test pumps until the marker appears before
		// counting.
		ASSERT_TRUE(SorvanTestGameThread::PumpUntil([]() { return std::filesystem::exists(ToUtf8(GetCrashesSeenPath())); }));
		EXPECT_EQ(CrashRecords(), 3u);
		ScanCrashFolders();
		EXPECT_EQ(CrashRecords(), 3u);
		EXPECT_EQ(CountOf(LocalRecord(), "\"folder\":\"A\""), 1u);

		const std::string Record = LocalRecord();
		EXPECT_NE(Record.find("\"crash_context\":\"" + std::string(65536, 'c') + "\""), std::string::npos);
		EXPECT_NE(Record.find("\"log_tail\":\"" + std::string(32768, 'u') + "\""), std::string::npos);
		EXPECT_NE(Record.find("\"log_tail\":\"tail\""), std::string::npos);

		// A marker that cannot be parsed as a time makes all three folders count as unseen, giving
		// 3 + 3 = 6 records.
		WriteFileBytes(ToUtf8(GetCrashesSeenPath()), "not a time");
		ScanCrashFolders();
		EXPECT_EQ(CrashRecords(), 6u);
	}

	// The head of the crash context and the end of the log are kept: a key either cut runs through goes
	// whole, so that neither the part before the cut nor the part after it leaves.
	TEST_F(CrashScanTest, AKeyACutRunsThroughIsTakenOutWhole)
	{
		const std::string Key = "Hd7Qm2Wx9Lp4-crash-cut-key-8Rv3Nc6Zb1Tq";
		// Registered so the scrubber knows the key.
		SorvanixSecretScrub::RememberSecret(UTF8_TO_TCHAR(Key.c_str()));
		// Fewer characters of it on the kept side of each cut than a piece of a key has.
		const size_t Kept = 12;
		// The key is 39 characters. With 65524 'c' before it, the 65536 cut falls 12 characters
		// into it. On the log side, the last 32768 characters begin 12 characters before its end.
		MakeCrash("Cut", 100, {{"CrashContext.runtime-xml", std::string(65536 - Kept, 'c') + Key + std::string(100, 'c')},
			{"Sorvanix.log", std::string(100, 'u') + Key + std::string(32768 - Kept, 'u')}});
		UpdateConsent(false);
		Initialize();
		ASSERT_TRUE(SorvanTestGameThread::PumpUntil([]() { return std::filesystem::exists(ToUtf8(GetCrashesSeenPath())); }));

		const std::string Record = LocalRecord();
		EXPECT_NE(Record.find("\"crash_context\":\"" + std::string(65536 - Kept, 'c') + "[redacted]cc\""), std::string::npos);
		EXPECT_NE(Record.find("\"log_tail\":\"[redacted]" + std::string(32768 - Kept, 'u') + "\""), std::string::npos);
		// Neither 12-character end of the key may appear anywhere in the record.
		EXPECT_EQ(Record.find(Key.substr(0, Kept)), std::string::npos);
		EXPECT_EQ(Record.find(Key.substr(Key.size() - Kept)), std::string::npos);
	}

	// The session check answers the consent after start-up has scanned: the crash and "plugin_loaded" wait for
	// it, reach the service once it is given, and the crash counts as seen only then.
	TEST_F(CrashScanTest, StartUpReportsWaitForTheConsentThenReachTheService)
	{
		SignIn();
		MakeCrash("Early", 100, {{"Sorvanix.log", "tail"}});
		Initialize();
		WaitForCrashScanForTesting();
		Settle();
		// While consent is unanswered, the crash counts as unseen, so no marker exists yet.
		EXPECT_FALSE(std::filesystem::exists(ToUtf8(GetCrashesSeenPath())));

		UpdateConsent(true);
		Settle();
		EXPECT_EQ(Arrived("/api/v1/telemetry/crashes").size(), 1u);
		const std::vector<std::string> Events = Arrived("/api/v1/telemetry/events");
		// Exactly one plugin_loaded event arrives, despite having waited along with the crash.
		EXPECT_EQ(std::count_if(Events.begin(), Events.end(), [](const std::string& Body) { return Body.find("\"plugin_loaded\"") != std::string::npos; }), 1);
		EXPECT_TRUE(std::filesystem::exists(ToUtf8(GetCrashesSeenPath())));

		// A later check with the same answer, or another scan, reports nothing again.
		UpdateConsent(true);
		ScanCrashFolders();
		Settle();
		EXPECT_EQ(Arrived("/api/v1/telemetry/crashes").size(), 1u);
		EXPECT_EQ(CrashRecords(), 1u);
	}

	// Refusal still writes the marker, so a rescan adds no second local record.
	TEST_F(CrashScanTest, ARefusedConsentMarksTheCrashSeenWithoutSendingIt)
	{
		SignIn();
		MakeCrash("Refused", 100, {});
		Initialize();
		WaitForCrashScanForTesting();
		UpdateConsent(false);
		Settle();
		EXPECT_TRUE(std::filesystem::exists(ToUtf8(GetCrashesSeenPath())));
		EXPECT_TRUE(Arrived("/api/v1/telemetry/crashes").empty());
		ScanCrashFolders();
		EXPECT_EQ(CrashRecords(), 1u);
	}

	// A handed-over project's crash folders may hold links: the report keeps only what really lies in
	// the crash folder, since its text leaves the machine (a private key, in the audit).
	TEST_F(CrashScanTest, CrashFilesThatLeadOutOfTheirFolderAreLeftOut)
	{
		const std::string Outside = HomeNative + "/outside";
		WriteFileBytes(Outside + "/id_key", "PRIVATE-KEY-TEXT");
		WriteFileBytes(Outside + "/hard_key", "HARD-LINKED-KEY");
		WriteFileBytes(Outside + "/Folder/Sorvanix.log", "LINKED-FOLDER-LOG");
		WriteFileBytes(ProjectNative + "Saved/Sorvanix/sessions/conversation.jsonl", "PROJECT-CONVERSATION");
		MakeCrash("FileLinks", 300, {{"UnrealEditor.log", "own editor log"}});
		const std::string Crash = ProjectNative + "Saved/Crashes/FileLinks/";
		// A symlink to a file outside and a hard link to another such file, both under report file
		// names.
		ASSERT_EQ(::symlink((Outside + "/id_key").c_str(), (Crash + "CrashContext.runtime-xml").c_str()), 0);
		ASSERT_EQ(::link((Outside + "/hard_key").c_str(), (Crash + "Sorvanix.log").c_str()), 0);
		MakeCrash("InProjectLink", 200, {});
		// A relative link that stays inside the project but leaves the crash folder.
		ASSERT_EQ(::symlink("../../Sorvanix/sessions/conversation.jsonl", (ProjectNative + "Saved/Crashes/InProjectLink/Sorvanix.log").c_str()), 0);
		MakeCrash("DotDot", 150, {});
		ASSERT_EQ(::symlink((Outside + "/Folder").c_str(), (ProjectNative + "Saved/Crashes/DotDot/up").c_str()), 0);
		// Reaches outside through an in-folder directory link followed by "..".
		ASSERT_EQ(::symlink("up/../Folder/Sorvanix.log", (ProjectNative + "Saved/Crashes/DotDot/Sorvanix.log").c_str()), 0);
		// The whole crash folder is a link, so no report at all is expected for it.
		ASSERT_EQ(::symlink((Outside + "/Folder").c_str(), (ProjectNative + "Saved/Crashes/LinkedFolder").c_str()), 0);
		UpdateConsent(false);
		Initialize();
		WaitForCrashScanForTesting();

		const std::string Record = LocalRecord();
		for (const char* Secret : {"PRIVATE-KEY-TEXT", "HARD-LINKED-KEY", "LINKED-FOLDER-LOG", "PROJECT-CONVERSATION"})
		{
			EXPECT_EQ(Record.find(Secret), std::string::npos) << Secret;
		}
		EXPECT_EQ(CountOf(Record, "\"folder\":\"FileLinks\""), 1u);
		EXPECT_NE(Record.find("\"log_tail\":\"own editor log\""), std::string::npos);
		EXPECT_EQ(CountOf(Record, "\"folder\":\"LinkedFolder\""), 0u);
		// FileLinks, InProjectLink and DotDot are each still reported, just without the linked
		// contents.
		EXPECT_EQ(CrashRecords(), 3u);
	}

	TEST_F(CrashScanTest, ACrashesFolderThatIsALinkIsNotScanned)
	{
		const std::string Outside = HomeNative + "/outside-crashes";
		WriteFileBytes(Outside + "/Other/Sorvanix.log", "SOMEONE-ELSES-LOG");
		std::filesystem::create_directories(ProjectNative + "Saved");
		// Saved/Crashes itself points outside the project.
		ASSERT_EQ(::symlink(Outside.c_str(), (ProjectNative + "Saved/Crashes").c_str()), 0);
		UpdateConsent(false);
		Initialize();
		WaitForCrashScanForTesting();
		EXPECT_EQ(CrashRecords(), 0u);
		EXPECT_EQ(LocalRecord().find("SOMEONE-ELSES-LOG"), std::string::npos);
	}

	struct FCaptureCase
	{
		const char* Name;
		bool bAgentCategory;
		ELogVerbosity::Type Verbosity;
		const char* Expected;
	};

	// Expected is the event name that must appear, or null when nothing may be appended.
	const FCaptureCase CaptureCases[] = {
		{"module warning", true, ELogVerbosity::Warning, "\"log_warning\""},
		{"module error", true, ELogVerbosity::Error, "\"log_error\""},
		{"module display line", true, ELogVerbosity::Display, nullptr},
		{"engine warning", false, ELogVerbosity::Warning, nullptr},
	};

	class LogCaptureTest : public FTelemetryTest
	{
	protected:
		void SetUp() override
		{
			FTelemetryTest::SetUp();
			// Capture is active from the start of each test.
			Initialize();
		}

		// Counts both event kinds across the whole record, including events from earlier in the
		// same test.
		size_t LogEvents() const { return CountOf(LocalRecord(), "\"log_warning\"") + CountOf(LocalRecord(), "\"log_error\""); }
	};

	TEST_F(LogCaptureTest, OnlyTheModulesWarningsAndErrorsBecomeEvents)
	{
		for (const FCaptureCase& Case : CaptureCases)
		{
			SCOPED_TRACE(Case.Name);
			// Resets the window so the earlier cases' lines neither deduplicate nor rate-limit
			// this one.
			ResetLogCaptureWindowForTesting();
			const std::string Before = LocalRecord();
			GLog->Serialize(TEXT("probe line"), Case.Verbosity, Case.bAgentCategory ? FName(TEXT("LogSorvanixAgent")) : FName(TEXT("LogEngine")));
			GLog->FlushBuffered();
			// Taking the suffix relies on the local record only growing by appending.
			const std::string Added = LocalRecord().substr(Before.size());
			if (Case.Expected == nullptr)
			{
				EXPECT_EQ(Added, "");
			}
			else
			{
				EXPECT_NE(Added.find(Case.Expected), std::string::npos) << Added;
				EXPECT_NE(Added.find("\"category\":\"LogSorvanixAgent\""), std::string::npos) << Added;
			}
		}
	}

	TEST_F(LogCaptureTest, MessagesAreScrubbedThenCut)
	{
		const FString Long = FString(FPlatformProcess::UserHomeDir()) + TEXT("/x ") + FString::ChrN(5000, TEXT('m'));
		UE_LOG(LogSorvanixAgentProbe, Error, TEXT("%s"), *Long);
		GLog->FlushBuffered();
		// The expected text is the home directory replaced by <Home>, then cut to 2000 characters
		// of the scrubbed form.
		const std::string Expected = "\"message\":\"" + ToUtf8((TEXT("<Home>//x ") + FString::ChrN(5000, TEXT('m'))).Left(2000)) + "\"";
		EXPECT_NE(LocalRecord().find(Expected), std::string::npos);
	}

	// A log storm, of one line or of many, gives a bounded number of events per window.
	TEST_F(LogCaptureTest, StormsAreDeduplicatedAndRateLimited)
	{
		for (int Index = 0; Index < 10000; ++Index)
		{
			UE_LOG(LogSorvanixAgentProbe, Warning, TEXT("the same warning"));
		}
		GLog->FlushBuffered();
		// 10000 identical lines yield one event.
		EXPECT_EQ(LogEvents(), 1u);

		ResetLogCaptureWindowForTesting();
		for (int Index = 0; Index < 10000; ++Index)
		{
			UE_LOG(LogSorvanixAgentProbe, Warning, TEXT("warning %d"), Index);
		}
		GLog->FlushBuffered();
		// The 1 is the event left from the first storm. Distinct lines add at most
		// CapturedLinesPerWindow in the fresh window.
		EXPECT_EQ(LogEvents(), 1u + CapturedLinesPerWindow);
		UE_LOG(LogEngineProbe, Warning, TEXT("unrelated"));
	}
}
