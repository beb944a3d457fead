/*
 * Tests the log redirector and the file output device. Two devices are attached to GLog, one
 * called on any thread and one that counts calls made off the game thread. Lines logged on workers
 * reach the first at once, and reach the second only when the game thread pumps, each thread's
 * lines in order. Other tests cover device removal, category verbosity and its compile-time cap,
 * and fatal logs ending the process. They also cover the file device's line format, its backups
 * and append mode, its refusal to write through links or FIFOs, and the outgoing filter applied
 * before every device.
 */
#include "Containers/StringConv.h"
#include "Logging/LogMacros.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/GameThread.h"
#include "Misc/OutputDeviceFile.h"
#include "Misc/OutgoingTextFilter.h"
#include "Misc/OutputDeviceRedirector.h"
#include "SorvanTestLog.h"
#include "SorvanTestHostileFiles.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

DEFINE_LOG_CATEGORY_STATIC(LogThreadingTest, Log, All);
// Its compile-time verbosity of Warning is what the cap check in CategoryVerbosityFiltersLines
// relies on.
DEFINE_LOG_CATEGORY_STATIC(LogCappedTest, Log, Warning);

namespace
{
	/** A device that must be called on the game thread; counts calls made anywhere else. */
	class FGameThreadOnlyDevice : public FCaptureOutputDevice
	{
	public:
		FGameThreadOnlyDevice()
			: FCaptureOutputDevice(false)
		{
		}

		void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			// A call on the wrong thread is counted and still captured, so tests check the count
			// afterwards.
			if (!IsInGameThread())
			{
				++CallsOffGameThread;
			}
			FCaptureOutputDevice::Serialize(V, Verbosity, Category);
		}

		std::atomic<int32> CallsOffGameThread{0};
	};

	/** Registers devices with GLog for one test and removes them afterwards. */
	class FLogTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			FGameThread::SetCurrentThreadAsGameThread();
			FGameThread::ProcessPending();
			// Both devices are attached before each test, and the category's verbosity is restored
			// from its default because tests change it.
			GLog->AddOutputDevice(&AnyThread);
			GLog->AddOutputDevice(&GameThreadOnly);
			LogThreadingTest.ResetFromDefault();
		}

		void TearDown() override
		{
			GLog->RemoveOutputDevice(&AnyThread);
			GLog->RemoveOutputDevice(&GameThreadOnly);
			// Restores the verbosity so that settings made by CategoryVerbosityFiltersLines do not
			// leak into other tests.
			LogThreadingTest.ResetFromDefault();
		}

		FCaptureOutputDevice AnyThread;
		FGameThreadOnlyDevice GameThreadOnly;
	};

	TEST_F(FLogTest, LinesFromWorkersReachAnyThreadDevicesAtOnceAndTheOthersOnTheGameThreadInOrder)
	{
		constexpr int32 NumThreads = 6;
		constexpr int32 LinesPerThread = 200;
		std::vector<std::thread> Threads;
		for (int32 Thread = 0; Thread < NumThreads; ++Thread)
		{
			Threads.emplace_back([Thread]
			{
				for (int32 Index = 0; Index < LinesPerThread; ++Index)
				{
					UE_LOG(LogThreadingTest, Warning, TEXT("worker %d line %d"), Thread, Index);
				}
				// A flush on a worker delivers only to any-thread devices, while game-thread
				// devices wait for ProcessPending.
				GLog->Flush();
			});
		}
		for (std::thread& Thread : Threads)
		{
			Thread.join();
		}

		// 6 times 200 makes 1200 lines, all delivered to the any-thread device by the time the
		// workers are joined.
		EXPECT_EQ(AnyThread.GetLines().Num(), NumThreads * LinesPerThread);
		EXPECT_EQ(GameThreadOnly.GetLines().Num(), 0) << "a flush on a worker must not deliver game-thread lines";

		// Pumping the game thread delivers the queued lines to the game-thread-only device.
		FGameThread::ProcessPending();
		const TArray<FCapturedLogLine> Lines = GameThreadOnly.GetLines();
		ASSERT_EQ(Lines.Num(), NumThreads * LinesPerThread);
		EXPECT_EQ(GameThreadOnly.CallsOffGameThread.load(), 0);

		std::vector<int32> NextIndex(NumThreads, 0);
		for (const FCapturedLogLine& Line : Lines)
		{
			EXPECT_TEXT_EQ(Line.Category, FName(TEXT("LogThreadingTest")));
			EXPECT_EQ(Line.Verbosity, ELogVerbosity::Warning);
			int Thread = -1;
			int Index = -1;
			// Converts the captured text to UTF-8 and reads back the thread and index, and both
			// fields must parse.
			ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(FTCHARToUTF8(*Line.Text).Get()), "worker %d line %d", &Thread, &Index), 2);
			ASSERT_GE(Thread, 0);
			ASSERT_LT(Thread, NumThreads);
			// Keeps the next expected index for each thread, since lines from different threads
			// may interleave.
			EXPECT_EQ(Index, NextIndex[Thread]++) << "lines of one thread keep their order";
		}
	}

	TEST_F(FLogTest, RemovedDeviceGetsNothingMore)
	{
		UE_LOG(LogThreadingTest, Log, TEXT("before"));
		// After removal only the device still registered gets the next line. A line logged on the
		// game thread reaches it without a pump.
		GLog->RemoveOutputDevice(&AnyThread);
		EXPECT_FALSE(GLog->IsRedirectingTo(&AnyThread));
		EXPECT_TRUE(GLog->IsRedirectingTo(&GameThreadOnly));
		UE_LOG(LogThreadingTest, Log, TEXT("after"));
		EXPECT_EQ(AnyThread.CountContaining(TEXT("before")), 1);
		EXPECT_EQ(AnyThread.CountContaining(TEXT("after")), 0);
		EXPECT_EQ(GameThreadOnly.CountContaining(TEXT("after")), 1) << "logged on the game thread: delivered at once";
	}

	TEST_F(FLogTest, CategoryVerbosityFiltersLines)
	{
		struct FCase
		{
			ELogVerbosity::Type Setting;
			const char* Expected;
		};
		// Each setting lets through its own level and every more severe one. Display passes E, W
		// and D, Verbose lines pass only under VeryVerbose, and NoLogging blocks even errors.
		const FCase Cases[] = {
			{ELogVerbosity::Error, "E"},
			{ELogVerbosity::Warning, "EW"},
			{ELogVerbosity::Display, "EWD"},
			{ELogVerbosity::Log, "EWDL"},
			{ELogVerbosity::VeryVerbose, "EWDLV"},
			{ELogVerbosity::NoLogging, ""},
		};
		for (const FCase& Case : Cases)
		{
			// Cleared for each case so that Seen joins only this setting's lines.
			AnyThread.Clear();
			LogThreadingTest.SetVerbosity(Case.Setting);
			UE_LOG(LogThreadingTest, Error, TEXT("E"));
			UE_LOG(LogThreadingTest, Warning, TEXT("W"));
			UE_LOG(LogThreadingTest, Display, TEXT("D"));
			UE_LOG(LogThreadingTest, Log, TEXT("L"));
			UE_LOG(LogThreadingTest, Verbose, TEXT("V"));
			FString Seen;
			for (const FCapturedLogLine& Line : AnyThread.GetLines())
			{
				Seen += Line.Text;
			}
			EXPECT_TEXT_EQ(Seen, FString(Case.Expected)) << "setting " << static_cast<int>(Case.Setting);
		}

		// The compile-time verbosity caps the runtime one.
		LogCappedTest.SetVerbosity(ELogVerbosity::VeryVerbose);
		EXPECT_EQ(LogCappedTest.GetVerbosity(), ELogVerbosity::Warning);
		AnyThread.Clear();
		UE_LOG(LogCappedTest, Log, TEXT("hidden"));
		UE_LOG(LogCappedTest, Warning, TEXT("shown %s"), TEXT("here"));
		// Only the Warning line passes, with its format argument expanded.
		ASSERT_EQ(AnyThread.GetLines().Num(), 1);
		EXPECT_TEXT_EQ(AnyThread.GetLines()[0].Text, FString(TEXT("shown here")));
	}

	TEST(FLogFatalTest, FatalLogsThenEndsTheProcess)
	{
		// The threadsafe style runs the death child from a fresh start of the test binary, which
		// matters because other tests start threads.
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		// Fatal must write the formatted message, matched on stderr, before the process dies.
		EXPECT_DEATH(UE_LOG(LogThreadingTest, Fatal, TEXT("unrecoverable %d"), 7), "unrecoverable 7");
	}

	// Reads a whole file as bytes, and a missing file gives an empty string.
	std::string ReadAll(const std::filesystem::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		std::stringstream Buffer;
		Buffer << Stream.rdbuf();
		return Buffer.str();
	}

	// Splits on '\n'. A final newline adds no empty line, and any '\r' stays inside the line.
	std::vector<std::string> SplitLines(const std::string& Text)
	{
		std::vector<std::string> Lines;
		std::stringstream Stream(Text);
		std::string Line;
		while (std::getline(Stream, Line))
		{
			Lines.push_back(Line);
		}
		return Lines;
	}

	class FLogFileTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Each test gets its own folder. The Logs subfolder is not created here, so the first
			// test's device has to make it.
			Folder = SorvanTestTempDir::MakeUnique("sorvan-logfile");
			ASSERT_FALSE(Folder.empty());
			LogPath = Folder / "Logs" / "Demo.log";
		}

		void TearDown() override
		{
			SorvanTestTempDir::RemoveTree(Folder);
		}

		FString LogPathText() const
		{
			return FString(LogPath.string().c_str());
		}

		std::filesystem::path Folder;
		std::filesystem::path LogPath;
	};

	TEST_F(FLogFileTest, LinesFollowTheEngineFormat)
	{
		// The frame counter is printed as its last three digits, right-aligned in three columns:
		// 1234 prints as 234 and 7 prints as "  7".
		GFrameCounter.store(1234);
		{
			FOutputDeviceFile File(*LogPathText());
			File.Serialize(TEXT("careful"), ELogVerbosity::Warning, FName(TEXT("LogThreadingTest")));
			File.Serialize(TEXT("plain"), ELogVerbosity::Log, FName(TEXT("LogThreadingTest")));
			File.Serialize(TEXT("shown"), ELogVerbosity::Display, FName(TEXT("LogInit")));
			File.Serialize(TEXT("broken \u00FC\u2713"), ELogVerbosity::Error, FName(TEXT("LogTemp")));
			File.Serialize(TEXT("no category"), ELogVerbosity::Log, NAME_None);
			GFrameCounter.store(7);
			File.Serialize(TEXT("next frame"), ELogVerbosity::Verbose, FName(TEXT("LogTemp")));

			// Each line is on disk before the device closes.
			const std::vector<std::string> OpenLines = SplitLines(ReadAll(LogPath));
			// While the device is open there are seven lines, the opening banner plus six
			// messages. The closing banner comes when the device is destroyed.
			EXPECT_EQ(OpenLines.size(), 7u);
		}
		// Resets the global counter so that other tests do not inherit it.
		GFrameCounter.store(0);

		const std::string Text = ReadAll(LogPath);
		EXPECT_EQ(Text.find('\r'), std::string::npos) << "line ends are LF";
		ASSERT_FALSE(Text.empty());
		EXPECT_EQ(Text.back(), '\n');

		const std::vector<std::string> Lines = SplitLines(Text);
		// Each line's timestamp, in the form [YYYY.MM.DD-HH.MM.SS:mmm].
		const std::string Stamp = R"(\[\d{4}\.\d{2}\.\d{2}-\d{2}\.\d{2}\.\d{2}:\d{3}\])";
		// Warning, Display, Error and Verbose lines show a label and Log lines show none. A line
		// without a category has no prefix, and non-ASCII text must come out as the listed UTF-8
		// bytes.
		const std::vector<std::string> Patterns = {
			R"(Log file open, \d{2}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})",
			Stamp + R"(\[234\]LogThreadingTest: Warning: careful)",
			Stamp + R"(\[234\]LogThreadingTest: plain)",
			Stamp + R"(\[234\]LogInit: Display: shown)",
			Stamp + "\\[234\\]LogTemp: Error: broken \xC3\xBC\xE2\x9C\x93",
			Stamp + R"(\[234\]no category)",
			Stamp + R"(\[  7\]LogTemp: Verbose: next frame)",
			R"(Log file closed, \d{2}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})",
		};
		ASSERT_EQ(Lines.size(), Patterns.size()) << Text;
		for (size_t Index = 0; Index < Lines.size(); ++Index)
		{
			EXPECT_TRUE(std::regex_match(Lines[Index], std::regex(Patterns[Index]))) << Lines[Index];
		}
	}

	TEST_F(FLogFileTest, ExistingLogIsKeptAsABackupAndAppendModeKeepsIt)
	{
		{
			FOutputDeviceFile First(*LogPathText());
			First.Serialize(TEXT("first run"), ELogVerbosity::Log, FName(TEXT("LogTemp")));
		}
		{
			// Opening the same path again moves the first run's file aside as a backup named with
			// a timestamp.
			FOutputDeviceFile Second(*LogPathText());
			Second.Serialize(TEXT("second run"), ELogVerbosity::Log, FName(TEXT("LogTemp")));
		}
		std::vector<std::filesystem::path> Backups;
		for (const auto& Entry : std::filesystem::directory_iterator(LogPath.parent_path()))
		{
			if (Entry.path() != LogPath)
			{
				Backups.push_back(Entry.path());
			}
		}
		// Exactly one entry besides Demo.log, which is the backup.
		ASSERT_EQ(Backups.size(), 1u);
		EXPECT_TRUE(std::regex_match(Backups[0].filename().string(), std::regex(R"(Demo-backup-\d{4}\.\d{2}\.\d{2}-\d{2}\.\d{2}\.\d{2}\.log)")))
			<< Backups[0].filename();
		EXPECT_NE(ReadAll(Backups[0]).find("first run"), std::string::npos);
		EXPECT_EQ(ReadAll(LogPath).find("first run"), std::string::npos);

		{
			// With the third argument true the device appends, so the second run's text stays in
			// the current log.
			FOutputDeviceFile Appending(*LogPathText(), false, true);
			Appending.Serialize(TEXT("third run"), ELogVerbosity::Log, FName(TEXT("LogTemp")));
		}
		const std::string Current = ReadAll(LogPath);
		EXPECT_NE(Current.find("second run"), std::string::npos);
		EXPECT_NE(Current.find("third run"), std::string::npos);
	}

	// A link or FIFO where the log goes: a new log replaces it and writes nothing where the link
	// points; a log that appends refuses it. Neither waits on a FIFO.
	TEST_F(FLogFileTest, ALinkOrFifoAtTheLogsNameIsNeverWrittenThrough)
	{
		namespace Hostile = SorvanTestHostileFiles;
		// The file a link points to, which must keep its text in all four cases.
		const std::filesystem::path Victim = Folder / "victim.txt";
		std::ofstream(Victim) << "keep me";
		std::filesystem::create_directories(LogPath.parent_path());
		for (const bool bAppend : {false, true})
		{
			for (const bool bFifo : {false, true})
			{
				SCOPED_TRACE(std::string(bAppend ? "append " : "new ") + (bFifo ? "fifo" : "link"));
				std::filesystem::remove(LogPath);
				// Puts a FIFO, or a link to Victim, at the log's name.
				ASSERT_TRUE(bFifo ? Hostile::MakeFifo(LogPath.string()) : Hostile::MakeLink(Victim.string(), LogPath.string()));
				const Hostile::FFifoUnblocker Unblocker(LogPath.string());
				{
					FOutputDeviceFile File(*LogPathText(), true, bAppend);
					File.Serialize(TEXT("a line"), ELogVerbosity::Log, FName(TEXT("LogTemp")));
					// A new log replaces the entry and opens, while an appending log refuses it
					// and stays closed.
					EXPECT_EQ(File.IsOpened(), !bAppend);
				}
				EXPECT_EQ(ReadAll(Victim), "keep me");
				// symlink_status looks at the entry itself rather than its target, so a link does
				// not count as a regular file.
				const bool bRegular = std::filesystem::is_regular_file(std::filesystem::symlink_status(LogPath));
				EXPECT_EQ(bRegular, !bAppend);
				if (bRegular)
				{
					EXPECT_NE(ReadAll(LogPath).find("a line"), std::string::npos);
				}
			}
		}
	}
}

namespace
{
	/** Stands for the editor's scrubber: takes one word out of every text. */
	class FDropWord : public IOutgoingTextFilter
	{
	public:
		// A case-sensitive replacement, and its result is what every device receives.
		virtual FString FilterOutgoing(const FString& Text) const override { return Text.Replace(TEXT("s3cr3t"), TEXT("[gone]"), ESearchCase::CaseSensitive); }
	};

	// The filter stands between the log and every device: the log file, a device called on any thread
	// and one called on the game thread get the filtered line, whichever thread logged it.
	TEST_F(FLogFileTest, EveryDeviceGetsTheLinesThroughTheOutgoingFilter)
	{
		FCaptureOutputDevice AnyThread;
		FGameThreadOnlyDevice GameThreadOnly;
		// Makes this thread the game thread so that the game-thread-only device's delivery happens
		// in ProcessPending below.
		FGameThread::SetCurrentThreadAsGameThread();
		{
			FOutputDeviceFile File(*LogPathText());
			GLog->AddOutputDevice(&File);
			GLog->AddOutputDevice(&AnyThread);
			GLog->AddOutputDevice(&GameThreadOnly);
			// Installed after the devices are added, so both lines logged next must come out
			// filtered.
			OutgoingTextFilter::Install(MakeShared<FDropWord>());
			UE_LOG(LogThreadingTest, Warning, TEXT("game thread s3cr3t line"));
			// Logged on a worker, so the game-thread device gets it only at the ProcessPending
			// below.
			std::thread([]() { UE_LOG(LogThreadingTest, Warning, TEXT("worker s3cr3t line")); }).join();
			FGameThread::ProcessPending();
			GLog->Flush();
			// With the filter gone the next line keeps the word, which the count of exactly one in
			// the file checks.
			OutgoingTextFilter::Install(nullptr);
			UE_LOG(LogThreadingTest, Warning, TEXT("unfiltered s3cr3t"));
			// The devices are removed before File goes out of scope, so that GLog holds no pointer
			// to a destroyed device.
			GLog->RemoveOutputDevice(&File);
			GLog->RemoveOutputDevice(&AnyThread);
			GLog->RemoveOutputDevice(&GameThreadOnly);
		}
		const std::string Text = ReadAll(LogPath);
		EXPECT_NE(Text.find("game thread [gone] line"), std::string::npos) << Text;
		EXPECT_NE(Text.find("worker [gone] line"), std::string::npos) << Text;
		EXPECT_EQ(SorvanTestLog::CountOccurrences(Text, "s3cr3t"), 1u) << "only the line logged once the filter was gone\n" << Text;
		for (const FCaptureOutputDevice* Device : {static_cast<FCaptureOutputDevice*>(&AnyThread), static_cast<FCaptureOutputDevice*>(&GameThreadOnly)})
		{
			// Each capture device sees two filtered lines. The unfiltered line has no "line" after
			// the word, so the second check does not count it.
			EXPECT_EQ(Device->CountContaining(TEXT("[gone] line")), 2);
			EXPECT_EQ(Device->CountContaining(TEXT("s3cr3t line")), 0);
		}
	}
}
