/*
 * Tests for FSorvanixModule::HandleReadLogs, which filters the session log and returns the
 * matching lines. Each test first writes a log file at the path the platform gives for the session
 * log. It then calls the handler with a JSON body through AssetTest::Call and checks the reply's
 * lines, its matched and returned counts, the truncated flag, the note and any error code. The
 * parameterised cases cover the level, category, pattern, lines and tail options. Separate tests
 * cover a log over 4 MB, the wall-time budget for patterns, NUL bytes, and empty or missing files.
 */
#include "AssetTestWorld.h"
#include "Assets/SorvanixAssetCommon.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformOutputDevices.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	// Six non-empty lines and one blank line, with the level words written capitalised after a
	// colon, lower case after a colon, and lower case with no colon, so the cases can tell which
	// forms each level filter accepts.
	const TCHAR* const SampleLog =
		TEXT("[2026.01.01-00.00.00:000][  0]LogInit: Display: Starting the editor\r\n")
		TEXT("[2026.01.01-00.00.01:000][  1]LogBlueprint: Warning: Node Print has an unlinked pin\r\n")
		TEXT("\r\n")
		TEXT("[2026.01.01-00.00.02:000][  2]LogBlueprint: Error: Compile failed for BP_Hero\r\n")
		TEXT("[2026.01.01-00.00.03:000][  3]LogTemp: the loader said error: lower case\r\n")
		TEXT("[2026.01.01-00.00.04:000][  4]LogTemp: a warning without its colon\r\n")
		TEXT("[2026.01.01-00.00.05:000][  5]LogSorvanix: Warning: Blueprint tools are busy\r\n");

	FString LogPath()
	{
		// The world is made before the platform is asked for the log file name, so this is the
		// file the handler reads. The full form is what the reply's log_path is compared with.
		AssetTest::EnsureWorld();
		return FPaths::ConvertRelativePathToFull(FPlatformOutputDevices::GetAbsoluteLogFilename());
	}

	void WriteLog(const FString& Text)
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *LogPath(), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	}

	/** The distinguishing tail of each returned line (after the "]" of its frame counter). */
	TArray<FString> Tails(const SorvanTestHandlers::FReply& Reply)
	{
		TArray<FString> Result;
		for (const FString& Line : SorvanTestHandlers::GetStrings(Reply.Data(), TEXT("lines")))
		{
			int32 Bracket = INDEX_NONE;
			// The last ']' is the one that closes the frame counter, not the timestamp's. With no
			// ']' at all, Bracket stays INDEX_NONE (-1) and Mid(0) keeps the whole line.
			Line.FindLastChar(TEXT(']'), Bracket);
			Result.Add(Line.Mid(Bracket + 1));
		}
		return Result;
	}

	// One parameterised request. Label names the test instance and Body is the raw request body.
	// Lines holds the expected tails in file order, Matched counts every matching line before the
	// line limit, and bTruncated says whether that limit cut the matches.
	struct FLogCase
	{
		const char* Label;
		const TCHAR* Body;
		TArray<FString> Lines;
		int32 Matched;
		bool bTruncated;
	};

	class LogReadingTest : public ::testing::TestWithParam<FLogCase>
	{
	};

	// With no level, the cases expect warning and error words only where a colon follows, in any
	// case, so NoColon is left out. The blank line never comes back, so "all" and "" give 6 lines,
	// not 7. "lines":0 returns one line: the last of the 4 default matches, with truncated set.
	// "tail":false with 2 lines returns the first two of those 4.
	std::vector<FLogCase> LogCases()
	{
		const FString Warn = TEXT("LogBlueprint: Warning: Node Print has an unlinked pin");
		const FString Err = TEXT("LogBlueprint: Error: Compile failed for BP_Hero");
		const FString Lower = TEXT("LogTemp: the loader said error: lower case");
		const FString NoColon = TEXT("LogTemp: a warning without its colon");
		const FString Sorvan = TEXT("LogSorvanix: Warning: Blueprint tools are busy");
		const FString Init = TEXT("LogInit: Display: Starting the editor");
		return {
			{"BodyThatIsNoJsonGivesWarningsAndErrors", TEXT("not json"), {Warn, Err, Lower, Sorvan}, 4, false},
			{"ErrorLevelInCapitals", TEXT(R"({"level":"ERROR"})"), {Err, Lower}, 2, false},
			{"AllKeepsEveryNonEmptyLine", TEXT(R"({"level":"all"})"), {Init, Warn, Err, Lower, NoColon, Sorvan}, 6, false},
			{"EmptyLevelKeepsEveryLine", TEXT(R"({"level":""})"), {Init, Warn, Err, Lower, NoColon, Sorvan}, 6, false},
			{"CategoryAnywhereInTheLineAnyCase", TEXT(R"({"level":"all","category":"blueprint"})"), {Warn, Err, Sorvan}, 3, false},
			{"PatternIsCaseSensitive", TEXT(R"({"level":"all","pattern":"error"})"), {Lower}, 1, false},
			{"PatternIsARegularExpression", TEXT(R"({"pattern":"Node \\w+ has"})"), {Warn}, 1, false},
			{"ZeroLinesGivesOne", TEXT(R"({"lines":0})"), {Sorvan}, 4, true},
			{"FirstMatchesWithoutTail", TEXT(R"({"lines":2,"tail":false})"), {Warn, Err}, 4, true},
		};
	}

	TEST_P(LogReadingTest, ReturnsTheMatchingLinesInFileOrder)
	{
		WriteLog(SampleLog);
		const FLogCase& Case = GetParam();
		const SorvanTestHandlers::FReply Reply = AssetTest::Call(&FSorvanixModule::HandleReadLogs, Case.Body);
		// The reply body is printed on failure, so a rejected request shows its error.
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_TEXT_EQ(Tails(Reply), Case.Lines);
		EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("matched"))), Case.Matched);
		// Returned must equal the expected line count while matched counts all matches, so the two
		// differ only in the truncated cases.
		EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("returned"))), Case.Lines.Num());
		EXPECT_EQ(Reply.Data()->GetBoolField(TEXT("truncated")), Case.bTruncated);
		// No note is expected for a log this small; the large-log test shows the note that appears
		// when the file is cut.
		EXPECT_FALSE(Reply.Data()->HasField(TEXT("note")));
	}

	// Each instance is named by its Label, so labels must be unique and valid as test names.
	INSTANTIATE_TEST_SUITE_P(Cases, LogReadingTest, ::testing::ValuesIn(LogCases()),
		[](const ::testing::TestParamInfo<FLogCase>& Info) { return std::string(Info.param.Label); });

	TEST(LogReading, EchoesTheLevelAndThePath)
	{
		WriteLog(SampleLog);
		const SorvanTestHandlers::FReply Reply = AssetTest::Call(&FSorvanixModule::HandleReadLogs, TEXT(R"({"level":"Error"})"));
		// The level comes back lower-cased: "Error" is echoed as "error".
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("level")), TEXT("error"));
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("log_path")), LogPath());
	}

	TEST(LogReading, FiveMebibyteLogScansOnlyTheLastFourAndDropsTheCutFirstLine)
	{
		// Numbered error lines of 64 bytes each.
		FString Text;
		// 5 MiB / 64 = 81,920 lines, numbered 0 to 81,919.
		const int32 LineCount = 5 * 1024 * 1024 / 64;
		Text.Reserve(LineCount * 64);
		for (int32 Index = 0; Index < LineCount; ++Index)
		{
			Text += FString::Printf(TEXT("[%07d]LogTemp: Error: line of a very large log, padded......\n"), Index);
		}
		// A final short line moves the window's start into the middle of a line.
		Text += TEXT("LogTemp: Display: end of the log, 32 b\n");
		WriteLog(Text);
		// The budget is wall time: on a busy machine scanning 65,000 lines can spend it, which is not what this test is about.
		struct FGenerousBudget
		{
			// Set in a constructor and undone with -1.0 in the destructor, so the budget is
			// restored even when an ASSERT below ends the test early.
			FGenerousBudget() { SorvanixReadLogs::SetPatternBudgetForTesting(600.0); }
			~FGenerousBudget() { SorvanixReadLogs::SetPatternBudgetForTesting(-1.0); }
		} Budget;
		// The 500 lines are taken from the start of the matches, so the first returned line shows
		// where the window began.
		const SorvanTestHandlers::FReply Reply = AssetTest::Call(&FSorvanixModule::HandleReadLogs, TEXT(R"({"lines":500,"tail":false})"));
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		const TSharedPtr<FJsonObject> Data = Reply.Data();
		EXPECT_TRUE(Data->GetBoolField(TEXT("truncated")));
		EXPECT_TEXT_EQ(Data->GetStringField(TEXT("note")), TEXT("Scanned the last 4MB of the log (it is larger); pre-that history not included."));
		// 81,920 - 65,536 + 1 = 16,385, so matched is 81,920 - 16,385 = 65,535 error lines. The
		// closing Display line is not counted at the default level.
		const int32 FirstWhole = LineCount - 4 * 1024 * 1024 / 64 + 1;
		EXPECT_EQ(int32(Data->GetNumberField(TEXT("matched"))), LineCount - FirstWhole);
		EXPECT_TEXT_CONTAINS(SorvanTestHandlers::GetStrings(Data, TEXT("lines"))[0], FString::Printf(TEXT("[%07d]"), FirstWhole));

		const SorvanTestHandlers::FReply Filtered = AssetTest::Call(&FSorvanixModule::HandleReadLogs, TEXT(R"({"pattern":"\\[000010.\\]","category":"logtemp"})"));
		ASSERT_EQ(Filtered.Status, 200) << TCHAR_TO_UTF8(*Filtered.Body);
		EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Filtered.Data(), TEXT("lines")), TArray<FString>());
		const SorvanTestHandlers::FReply Late = AssetTest::Call(&FSorvanixModule::HandleReadLogs, TEXT(R"({"pattern":"\\[008000.\\]","category":"logtemp"})"));
		ASSERT_EQ(Late.Status, 200) << TCHAR_TO_UTF8(*Late.Body);
		EXPECT_EQ(int32(Late.Data()->GetNumberField(TEXT("matched"))), 10);
	}

	// A pattern that backtracks without end on one line stops the whole search there: the reply says it was
	// too costly and how far it got, instead of a success that reports nothing matched.
	TEST(LogReading, ACostlyPatternIsRefusedWithTheLinesScannedSoFar)
	{
		WriteLog(FString(TEXT("LogTemp: aaa\nLogTemp: bbb\nLogTemp: aa\nLogTemp: ")) + FString::ChrN(40, TEXT('a')) + TEXT("b\nLogTemp: aaa\n"));
		const SorvanTestHandlers::FReply Costly = AssetTest::Call(&FSorvanixModule::HandleReadLogs, TEXT(R"({"level":"all","pattern":"(a+)+$"})"));
		EXPECT_EQ(Costly.Status, 400) << TCHAR_TO_UTF8(*Costly.Body);
		EXPECT_TEXT_EQ(Costly.ErrorCode(), TEXT("PATTERN_TOO_COSTLY"));
		EXPECT_TEXT_CONTAINS(Costly.ErrorMessage(), TEXT("the search stopped after 3 of 5 lines (2 matched so far)"));

		// The allowance belongs to the request, not to each line: once it is spent, no further line is searched.
		SorvanixReadLogs::SetPatternBudgetForTesting(0.0);
		// With the budget at zero, even the plain pattern "Log" is refused before the first line.
		const SorvanTestHandlers::FReply Spent = AssetTest::Call(&FSorvanixModule::HandleReadLogs, TEXT(R"({"level":"all","pattern":"Log"})"));
		// A request with no pattern is not held by the budget and matches all 5 lines.
		const SorvanTestHandlers::FReply Unfiltered = AssetTest::Call(&FSorvanixModule::HandleReadLogs, TEXT(R"({"level":"all"})"));
		SorvanixReadLogs::SetPatternBudgetForTesting(-1.0);
		EXPECT_TEXT_EQ(Spent.ErrorCode(), TEXT("PATTERN_TOO_COSTLY"));
		EXPECT_TEXT_CONTAINS(Spent.ErrorMessage(), TEXT("the search stopped after 0 of 5 lines (0 matched so far)"));
		EXPECT_EQ(Unfiltered.Status, 200);
		EXPECT_EQ(int32(Unfiltered.Data()->GetNumberField(TEXT("matched"))), 5);
	}

	// A writer that crashed can leave NUL bytes in the log; the lines after them are still read.
	TEST(LogReading, ANulByteDoesNotEndTheLog)
	{
		static const char Bytes[] = "[2026.01.01-00.00.01:000][  1]LogTemp: Warning: before\0\0padding\r\n"
									"[2026.01.01-00.00.02:000][  2]LogTemp: Error: after\r\n";
		TArray<uint8> Log;
		// Subtracting one from sizeof drops the literal's closing NUL while keeping the two NULs
		// inside the first line.
		Log.Append(reinterpret_cast<const uint8*>(Bytes), int32(sizeof(Bytes) - 1));
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Log, *LogPath()));
		const SorvanTestHandlers::FReply Reply = AssetTest::Call(&FSorvanixModule::HandleReadLogs, TEXT("{}"));
		// Both lines match the default level, the warning line despite the NULs after its text.
		EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("matched"))), 2);
		static const TCHAR PaddedLine[] = TEXT("LogTemp: Warning: before\0\0padding");
		// Built with an explicit length, since a string made from the pointer alone would end at
		// the first NUL.
		const FString Padded(int32(UE_ARRAY_COUNT(PaddedLine) - 1), PaddedLine);
		EXPECT_TEXT_EQ(Tails(Reply), (TArray<FString>{Padded, TEXT("LogTemp: Error: after")}));
	}

	TEST(LogReading, EmptyMissingAndInvalidPattern)
	{
		// An empty file is a success, with nothing matched and no truncation.
		WriteLog(FString());
		const SorvanTestHandlers::FReply Empty = AssetTest::Call(&FSorvanixModule::HandleReadLogs, TEXT("{}"));
		EXPECT_EQ(int32(Empty.Data()->GetNumberField(TEXT("matched"))), 0);
		EXPECT_FALSE(Empty.Data()->GetBoolField(TEXT("truncated")));

		// The pattern is refused as invalid even though the log has no lines to search.
		const SorvanTestHandlers::FReply Invalid = AssetTest::Call(&FSorvanixModule::HandleReadLogs, TEXT(R"({"pattern":"(unclosed"})"));
		EXPECT_EQ(Invalid.Status, 400);
		EXPECT_TEXT_EQ(Invalid.ErrorCode(), TEXT("INVALID_PATTERN"));

		// Deleting the log turns the same request into a 404 whose message names the full path it
		// tried.
		IFileManager::Get().Delete(*LogPath());
		const SorvanTestHandlers::FReply Missing = AssetTest::Call(&FSorvanixModule::HandleReadLogs, TEXT("{}"));
		EXPECT_EQ(Missing.Status, 404);
		EXPECT_TEXT_EQ(Missing.ErrorCode(), TEXT("LOG_NOT_FOUND"));
		EXPECT_TEXT_EQ(Missing.ErrorMessage(), TEXT("Could not open the session log: ") + LogPath());
	}
}
