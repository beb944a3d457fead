#include "Agent/SorvanixSessionStorage.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"

#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	std::string UserLine(const std::string& Content)
	{
		return R"({"type":"user_message","content":")" + Content + "\"}\n";
	}

	/** Session ids whose last digits are the index. */
	FString IdFor(int32 Index)
	{
		return FString::Printf(TEXT("00000000-0000-4000-8000-%012d"), Index);
	}

	class SessionListingTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Project.IsValid());
			FPaths::SetProjectDir(Project.Path + TEXT("/"));
		}

		/** Writes a conversation file under Name, last modified AgeDays ago. */
		void WriteFile(const FString& Name, const std::string& Bytes, double AgeDays = 0.0)
		{
			const FString Path = SorvanixSessionStorage::GetSessionsDir() / Name;
			std::filesystem::create_directories(ToUtf8(SorvanixSessionStorage::GetSessionsDir()));
			std::ofstream(ToUtf8(Path), std::ios::binary) << Bytes;
			ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Path, FDateTime::UtcNow() - FTimespan::FromDays(AgeDays)));
		}

		FSorvanScopedTempDir Project{"listing"};
	};
}

TEST(SessionTitleTest, TitleFromFirstUserMessage)
{
	const std::string Long(250, 'a');
	const std::string Exact(200, 'b');
	// 199 characters then a pair of surrogates: the cut at 200 would split the pair.
	const std::string PairAtCut = std::string(199, 'c') + "\xF0\x9F\x98\x80" + "tail";
	struct FCase
	{
		const char* Name;
		std::string Lines;
		FString Title;
	};
	const FCase Cases[] = {
		{"references block removed",
			UserLine(R"(<references>\n@A: /Game/A\n@B: /Game/B\n</references>\n\nAdd a light)"), TEXT("Add a light")},
		{"tag in the middle kept", UserLine("See <references> here"), TEXT("See <references> here")},
		{"closing tag in other case kept", UserLine("<REFERENCES>x</REFERENCES> y"), TEXT("<REFERENCES>x</REFERENCES> y")},
		{"long text cut", UserLine(Long), FString::ChrN(200, 'a') + TEXT("...")},
		{"200 characters whole", UserLine(Exact), FString::ChrN(200, 'b')},
		{"cut never splits a pair", UserLine(PairAtCut), FString::ChrN(199, 'c') + TEXT("...")},
		{"non-string content passed over, kind in any case",
			R"({"type":"user_message","content":[1]})" "\n" R"({"type":"USER_MESSAGE","content":"second"})" "\n", TEXT("second")},
		{"cut line skipped", "{\"type\":\"user_message\",\"content\":\"cu\n" + UserLine("whole"), TEXT("whole")},
		{"no user message", R"({"type":"session_start"})" "\n", TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_TEXT_EQ(SorvanixSessionStorage::ReadSessionTitle(FromUtf8(Case.Lines)), Case.Title);
	}
}

TEST(SessionTitleTest, LastMetaLineDecides)
{
	const FString Text = FromUtf8(
		R"({"type":"session_meta","model":"m1","status":"completed","stop_reason":"end_turn","cost_usd":0.5,"turn_count":4,"total_input_tokens":10,"total_output_tokens":7.9})" "\n"
		R"({"type":"session_meta","model":"m2","cost_usd":1.25})" "\n");
	FSessionSummary Summary;
	ASSERT_TRUE(SorvanixSessionStorage::ReadSessionMeta(Text, Summary));
	EXPECT_TEXT_EQ(Summary.Model, TEXT("m2"));
	EXPECT_TEXT_EQ(Summary.Status, TEXT("completed"));
	EXPECT_TEXT_EQ(Summary.StopReason, TEXT("end_turn"));
	EXPECT_DOUBLE_EQ(Summary.CostUsd, 1.25);
	EXPECT_EQ(Summary.TurnCount, 0);

	FSessionSummary None;
	EXPECT_FALSE(SorvanixSessionStorage::ReadSessionMeta(FromUtf8(UserLine("x")), None));
}

TEST_F(SessionListingTest, NewestFirstOnlySessionIdNamesAndAtMostMaxCount)
{
	WriteFile(IdFor(1) + TEXT(".jsonl"), UserLine("oldest"), 3.0);
	WriteFile(IdFor(2) + TEXT(".jsonl"), UserLine("newest"), 0.0);
	WriteFile(IdFor(3) + TEXT(".jsonl"), UserLine("middle"), 1.0);
	WriteFile(TEXT("notes.jsonl"), UserLine("not a session"));
	WriteFile(IdFor(4).ToUpper().Replace(TEXT("0000-4000"), TEXT("0000-4ABC")) + TEXT(".jsonl"), UserLine("upper case"));
	WriteFile(IdFor(5) + TEXT(".txt"), UserLine("other extension"));

	struct FCase
	{
		int32 MaxCount;
		TArray<FString> Titles;
	};
	const FCase Cases[] = {
		{50, {TEXT("newest"), TEXT("middle"), TEXT("oldest")}},
		{2, {TEXT("newest"), TEXT("middle")}},
		{0, {}},
		{-1, {}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.MaxCount);
		TArray<FString> Titles;
		for (const FSessionSummary& Summary : SorvanixSessionStorage::ListSessions(Case.MaxCount))
		{
			Titles.Add(Summary.Title);
		}
		EXPECT_TEXT_EQ(Titles, Case.Titles);
	}
	const TArray<FSessionSummary> All = SorvanixSessionStorage::ListSessions(1);
	ASSERT_EQ(All.Num(), 1);
	EXPECT_TEXT_EQ(All[0].Id, IdFor(2));
	EXPECT_GT(All[0].Modified, FDateTime::UtcNow() - FTimespan::FromHours(1.0));
}

TEST_F(SessionListingTest, WindowsAtBothEndsAndACutLastLine)
{
	const std::string Filler = R"({"type":"session_start","system_prompt":")" + std::string(70000, 'x') + "\"}\n";
	const std::string Meta = R"({"type":"session_meta","status":"completed","stop_reason":"end_turn","turn_count":2})" "\n";
	struct FCase
	{
		const char* Name;
		std::string Bytes;
		FString Title;
		FString Status;
	};
	const FCase Cases[] = {
		{"title and summary", UserLine("hello") + Meta, TEXT("hello"), TEXT("completed")},
		{"a cut last line is skipped", UserLine("hello") + Meta + R"({"type":"session_meta","status":"abo)", TEXT("hello"), TEXT("completed")},
		{"first message behind the head window", Filler + UserLine("late") + Meta, TEXT("(empty session)"), TEXT("completed")},
		{"summary before the tail window", UserLine("early") + Meta + Filler, TEXT("early"), TEXT("")},
		// Older conversations kept a pasted picture inline: the first line is longer than the window, its text is not.
		{"first message with a picture inline", R"({"type":"user_message","uuid":"u-1","content":"Look at \"this\" door\\","images":[{"media_type":"image/png","data":")"
			+ std::string(200000, 'A') + "\"}]}\n" + Meta, TEXT("Look at \"this\" door\\"), TEXT("completed")},
		{"first message whose text itself is cut", R"({"type":"user_message","content":")" + std::string(70000, 'y') + "\"}\n" + Meta, TEXT("(empty session)"), TEXT("completed")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		IFileManager::Get().DeleteDirectory(*SorvanixSessionStorage::GetSessionsDir(), false, true);
		WriteFile(IdFor(9) + TEXT(".jsonl"), Case.Bytes);
		const TArray<FSessionSummary> Listed = SorvanixSessionStorage::ListSessions(50);
		ASSERT_EQ(Listed.Num(), 1);
		EXPECT_TEXT_EQ(Listed[0].Title, Case.Title);
		EXPECT_TEXT_EQ(Listed[0].Status, Case.Status);
	}
}

// A run reads the figures its conversation had so far from the last summary line, however far back
// from the end a run that ended without one (a crash) left it.
TEST_F(SessionListingTest, LastSummaryIsFoundBehindALongUnfinishedRun)
{
	const std::string Filler = R"({"type":"tool_result_message","results":")" + std::string(300000, 'x') + "\"}\n";
	const std::string Meta = R"({"type":"session_meta","status":"completed","stop_reason":"end_turn","cost_usd":1.5,"turn_count":480,"total_input_tokens":9,"total_output_tokens":4})" "\n";
	const std::string Older = R"({"type":"session_meta","status":"failed","turn_count":3})" "\n";
	WriteFile(IdFor(4) + TEXT(".jsonl"), UserLine("hello") + Older + Meta + UserLine("again") + Filler + Filler);
	FSessionSummary Summary;
	ASSERT_TRUE(SorvanixSessionStorage::ReadLastSessionMeta(IdFor(4), Summary));
	EXPECT_EQ(Summary.TurnCount, 480);
	EXPECT_DOUBLE_EQ(Summary.CostUsd, 1.5);
	EXPECT_EQ(Summary.InputTokens, 9);
	EXPECT_TEXT_EQ(Summary.Status, TEXT("completed"));

	WriteFile(IdFor(5) + TEXT(".jsonl"), UserLine("no summary yet") + Filler);
	FSessionSummary None;
	EXPECT_FALSE(SorvanixSessionStorage::ReadLastSessionMeta(IdFor(5), None));
	EXPECT_FALSE(SorvanixSessionStorage::ReadLastSessionMeta(IdFor(6), None)) << "no file";
	EXPECT_FALSE(SorvanixSessionStorage::ReadLastSessionMeta(TEXT("../x"), None)) << "no session id";
}

// A conversation too large to read gives a run no figures to go on from (the run is refused): none of
// its file is read for them, though a summary line lies within the tail a smaller file would be searched in.
TEST_F(SessionListingTest, NoSummaryIsReadFromAConversationTooLargeToRead)
{
	WriteFile(IdFor(7) + TEXT(".jsonl"), UserLine("long ago"));
	const std::string Path = ToUtf8(SorvanixSessionStorage::GetSessionsDir() / (IdFor(7) + TEXT(".jsonl")));
	{
		// The summary line 100 MB before the end of a 300 MB file, among blank lines.
		std::ofstream File(Path, std::ios::binary | std::ios::app);
		const std::string Blanks = std::string(1023, ' ') + "\n";
		const auto WriteBlanks = [&File, &Blanks](int64 Megabytes)
		{
			for (int64 Line = 0; Line < Megabytes * 1024; ++Line)
			{
				File << Blanks;
			}
		};
		WriteBlanks(200);
		File << R"({"type":"session_meta","status":"completed","turn_count":7})" "\n";
		WriteBlanks(100);
	}
	ASSERT_GT(std::filesystem::file_size(Path), static_cast<uintmax_t>(SorvanixSessionStorage::MaxConversationFileBytes));
	FSessionSummary Summary;
	EXPECT_FALSE(SorvanixSessionStorage::ReadLastSessionMeta(IdFor(7), Summary));
	EXPECT_EQ(Summary.TurnCount, 0);
}

TEST_F(SessionListingTest, TailStartsAtALineStart)
{
	const FString Path = SorvanixSessionStorage::GetSessionsDir() / TEXT("t.jsonl");
	WriteFile(TEXT("t.jsonl"), "abcdef\nghi\njkl");
	EXPECT_TEXT_EQ(SorvanixSessionStorage::ReadFileTail(Path, 6), TEXT("jkl"));
	EXPECT_TEXT_EQ(SorvanixSessionStorage::ReadFileTail(Path, 100), TEXT("abcdef\nghi\njkl"));
	EXPECT_TEXT_EQ(SorvanixSessionStorage::ReadFileTail(Path, 3), TEXT("jkl"));
	EXPECT_TEXT_EQ(SorvanixSessionStorage::ReadFileHead(Path, 4), TEXT("abcd"));
	EXPECT_TEXT_EQ(SorvanixSessionStorage::ReadFileHead(Path + TEXT(".missing"), 4), TEXT(""));
}

TEST_F(SessionListingTest, MissingFolderListsNothing)
{
	EXPECT_EQ(SorvanixSessionStorage::ListSessions(50).Num(), 0);
}
