#include "Agent/SorvanixSessionStorage.h"

#include "HAL/FileManager.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include "SorvanTestLog.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
	const FString IdA = TEXT("0f8fad5b-d9cb-469f-a165-70867728950e");

	/** A scratch project whose Saved folder holds the sessions, with the session log captured. */
	class SessionStorageTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Project.IsValid());
			FPaths::SetProjectDir(Project.Path + TEXT("/"));
			GLog->AddOutputDevice(&Log);
		}

		void TearDown() override { GLog->RemoveOutputDevice(&Log); }

		std::string NativeSessionPath(const FString& Id) const { return ToUtf8(SorvanixSessionStorage::GetSessionPath(Id)); }

		std::vector<std::string> FileLines(const FString& Id) const
		{
			std::ifstream In(NativeSessionPath(Id), std::ios::binary);
			std::vector<std::string> Lines;
			for (std::string Line; std::getline(In, Line);)
			{
				Lines.push_back(Line);
			}
			return Lines;
		}

		int32 SessionWarnings() const { return SorvanTestLog::CountLines(Log, TEXT("LogSorvanixSession"), ELogVerbosity::Warning); }

		static TSharedPtr<FJsonObject> Entry(const TCHAR* Type, const TCHAR* Content = TEXT(""))
		{
			TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("type"), Type);
			Object->SetStringField(TEXT("content"), Content);
			return Object;
		}

		FSorvanScopedTempDir Project{"records"};
		FCaptureOutputDevice Log;
	};
}

TEST_F(SessionStorageTest, NewIdsAreDistinctLowerCaseGuids)
{
	const FString First = SorvanixSessionStorage::NewSessionId();
	const FString Second = SorvanixSessionStorage::NewSessionId();
	EXPECT_FALSE(First.Equals(Second, ESearchCase::CaseSensitive));
	FString Normalised;
	ASSERT_TRUE(SorvanixSessionStorage::NormalizeSessionId(First, Normalised));
	EXPECT_TEXT_EQ(Normalised, First);
	EXPECT_TRUE(First.Equals(First.ToLower(), ESearchCase::CaseSensitive));
}

TEST_F(SessionStorageTest, SessionIdsAreGuidsOrRefused)
{
	struct FCase
	{
		const char* Text;
		const char* Normalised;
	};
	const FCase Cases[] = {
		{"0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950e"},
		{"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5b-d9cb-469f-a165-70867728950e"},
		{"", nullptr},
		{"0f8fad5bd9cb469fa16570867728950e", nullptr},
		{"{0f8fad5b-d9cb-469f-a165-70867728950e}", nullptr},
		{"0f8fad5b-d9cb-469f-a165-70867728950g", nullptr},
		{"0f8fad5b-d9cb-469f-a16570867728950e-", nullptr},
		{"../../../../etc/passwd-aaaaaaaaaaaaaaa", nullptr},
		{"0f8fad5b/d9cb-469f-a165-70867728950e", nullptr},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Text);
		FString Out;
		const bool bValid = SorvanixSessionStorage::NormalizeSessionId(FromUtf8(Case.Text), Out);
		EXPECT_EQ(bValid, Case.Normalised != nullptr);
		if (Case.Normalised)
		{
			EXPECT_TEXT_EQ(Out, FromUtf8(Case.Normalised));
		}
	}
	EXPECT_TEXT_EQ(FString(SorvanixSessionStorage::InvalidSessionIdCode), TEXT("invalid_session_id"));
	EXPECT_TEXT_EQ(FString(SorvanixSessionStorage::InvalidSessionIdMessage), TEXT("Session id must be a GUID (8-4-4-4-12)"));
}

TEST_F(SessionStorageTest, RefusedIdsTouchNoFile)
{
	for (const TCHAR* Id : {TEXT("../escape"), TEXT("not-a-guid"), TEXT("")})
	{
		SorvanixSessionStorage::AppendEntry(Id, Entry(TEXT("user_message")));
		EXPECT_FALSE(SorvanixSessionStorage::DeleteSession(Id));
	}
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*SorvanixSessionStorage::GetSessionsDir()));
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*(Project.Path / TEXT("Saved"))));
}

TEST_F(SessionStorageTest, NullEntryCreatesNothing)
{
	SorvanixSessionStorage::AppendEntry(IdA, nullptr);
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*SorvanixSessionStorage::GetSessionsDir()));
}

TEST_F(SessionStorageTest, EntriesAreCompactLinesAndMetaReadsBack)
{
	const FString Upper = IdA.ToUpper();
	SorvanixSessionStorage::AppendEntry(Upper, Entry(TEXT("session_start")));
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("user_message"), TEXT("two\nlines \"quoted\" \\ \x01 \u00e9\u4e2d")));
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("assistant_message"), TEXT("</script>\u2028")));
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("token_stats")));
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("error")));
	FSessionSummary Summary;
	Summary.Id = IdA;
	Summary.Status = TEXT("completed");
	Summary.StopReason = TEXT("plan_ready");
	Summary.CostUsd = 0.125;
	Summary.TurnCount = 3;
	SorvanixSessionStorage::WriteSessionMeta(IdA, Summary);

	const std::vector<std::string> Lines = FileLines(IdA);
	ASSERT_EQ(Lines.size(), 6u);
	const std::vector<const char*> Kinds = {"session_start", "user_message", "assistant_message", "token_stats", "error", "session_meta"};
	for (size_t Index = 0; Index < Lines.size(); ++Index)
	{
		SCOPED_TRACE(Lines[Index]);
		EXPECT_EQ(Lines[Index].find('\r'), std::string::npos);
		EXPECT_EQ(Lines[Index].find(": "), std::string::npos);
		TSharedPtr<FJsonObject> Object;
		ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FromUtf8(Lines[Index])), Object));
		EXPECT_TEXT_EQ(Object->GetStringField(TEXT("type")), FromUtf8(Kinds[Index]));
	}
	TSharedPtr<FJsonObject> Message;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FromUtf8(Lines[1])), Message));
	EXPECT_TEXT_EQ(Message->GetStringField(TEXT("content")), TEXT("two\nlines \"quoted\" \\ \x01 \u00e9\u4e2d"));
	TSharedPtr<FJsonObject> Meta;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FromUtf8(Lines[5])), Meta));
	TArray<FString> Keys;
	Meta->Values.GetKeys(Keys);
	EXPECT_TEXT_EQ(Keys, (TArray<FString>{TEXT("type"), TEXT("session_id"), TEXT("title"), TEXT("model"), TEXT("blueprint"),
		TEXT("status"), TEXT("stop_reason"), TEXT("cost_usd"), TEXT("turn_count"), TEXT("total_input_tokens"), TEXT("total_output_tokens")}));
	EXPECT_TEXT_EQ(Meta->GetStringField(TEXT("status")), TEXT("completed"));
	EXPECT_TEXT_EQ(Meta->GetStringField(TEXT("stop_reason")), TEXT("plan_ready"));
	EXPECT_DOUBLE_EQ(Meta->GetNumberField(TEXT("cost_usd")), 0.125);
	EXPECT_EQ(Meta->GetIntegerField(TEXT("turn_count")), 3);
}

TEST_F(SessionStorageTest, AnEntryAfterALineCutShortStartsALineOfItsOwn)
{
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("user_message"), TEXT("first")));
	{
		// A write that stopped mid-line: the file ends without its line feed.
		std::ofstream Out(NativeSessionPath(IdA), std::ios::binary | std::ios::app);
		Out << R"({"type":"assistant_message","content":"cu)";
	}
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("user_message"), TEXT("after the cut")));
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("user_message"), TEXT("and one more")));

	const std::vector<std::string> Lines = FileLines(IdA);
	ASSERT_EQ(Lines.size(), 4u);
	EXPECT_EQ(Lines[1], R"({"type":"assistant_message","content":"cu)");
	TArray<FString> Contents;
	for (const TSharedPtr<FJsonObject>& Loaded : SorvanixSessionStorage::LoadAllEntries(IdA))
	{
		Contents.Add(Loaded->GetStringField(TEXT("content")));
	}
	EXPECT_TEXT_EQ(Contents, (TArray<FString>{TEXT("first"), TEXT("after the cut"), TEXT("and one more")}));
}

TEST_F(SessionStorageTest, FilesAreOwnerOnly)
{
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("session_start")));
	EXPECT_EQ(SorvanTestTempDir::ModeOf(ToUtf8(SorvanixSessionStorage::GetSessionsDir())), 0700u);
	EXPECT_EQ(SorvanTestTempDir::ModeOf(NativeSessionPath(IdA)), 0600u);
}

TEST_F(SessionStorageTest, FailedAppendWarnsOncePerSession)
{
	const FString IdB = TEXT("11111111-2222-3333-4444-555555555555");
	const FString IdC = TEXT("11111111-2222-3333-4444-666666666666");
	SorvanixSessionStorage::AppendEntry(IdB, Entry(TEXT("session_start")));
	SorvanixSessionStorage::AppendEntry(IdC, Entry(TEXT("session_start")));
	ASSERT_EQ(chmod(NativeSessionPath(IdB).c_str(), 0400), 0);
	ASSERT_EQ(chmod(NativeSessionPath(IdC).c_str(), 0400), 0);
	for (int Round = 0; Round < 3; ++Round)
	{
		SorvanixSessionStorage::AppendEntry(IdB, Entry(TEXT("user_message")));
		SorvanixSessionStorage::AppendEntry(IdC, Entry(TEXT("user_message")));
	}
	EXPECT_EQ(SessionWarnings(), 2);
	EXPECT_EQ(FileLines(IdB).size(), 1u);
}

TEST_F(SessionStorageTest, DeleteRemovesTheFileAndAMissingFileCountsAsDeleted)
{
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("session_start")));
	EXPECT_TRUE(SorvanixSessionStorage::DeleteSession(IdA.ToUpper()));
	EXPECT_FALSE(IFileManager::Get().FileExists(*SorvanixSessionStorage::GetSessionPath(IdA)));
	EXPECT_TRUE(SorvanixSessionStorage::DeleteSession(IdA));
	EXPECT_EQ(Log.CountContaining(TEXT("Deleted session: ") + IdA), 2);
}

TEST_F(SessionStorageTest, SweepDeletesByAge)
{
	struct FCase
	{
		const char* Name;
		int32 RetentionDays;
		std::vector<double> AgesDays;
		int32 Deleted;
		int32 Kept;
	};
	const FCase Cases[] = {
		{"older than seven days go", 7, {30.0, 10.0, 1.0}, 2, 1},
		{"zero deletes nothing", 0, {1000.0, 1.0}, 0, 2},
		{"a value below 1 deletes nothing", -3, {1000.0}, 0, 1},
		{"just inside the period stays", 7, {6.999}, 0, 1},
		{"empty folder", 7, {}, 0, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSorvanScopedTempDir Folder("sweep");
		const FDateTime Now = FDateTime::UtcNow();
		for (size_t Index = 0; Index < Case.AgesDays.size(); ++Index)
		{
			const FString Path = Folder.Path / FString::Printf(TEXT("%d.jsonl"), static_cast<int32>(Index));
			std::ofstream(ToUtf8(Path)) << "{}\n";
			ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Path, Now - FTimespan::FromDays(Case.AgesDays[Index])));
		}
		const FSweepResult Result = SorvanixSessionStorage::SweepExpiredSessions(Folder.Path, Case.RetentionDays);
		EXPECT_EQ(Result.Deleted, Case.Deleted);
		EXPECT_EQ(Result.Kept, Case.Kept);
		EXPECT_EQ(Result.Rechmodded, 0);
		TArray<FString> Left;
		IFileManager::Get().FindFiles(Left, *(Folder.Path / TEXT("*.jsonl")), true, false);
		EXPECT_EQ(Left.Num(), Case.Kept);
	}
}

TEST_F(SessionStorageTest, SweepLeavesOtherFilesAndFoldersAlone)
{
	FSorvanScopedTempDir Folder("sweep");
	const FDateTime Old = FDateTime::UtcNow() - FTimespan::FromDays(100.0);
	for (const TCHAR* Name : {TEXT("notes.txt"), TEXT("old.jsonl.bak")})
	{
		std::ofstream(ToUtf8(Folder.Path / Name)) << "x";
		IFileManager::Get().SetTimeStamp(*(Folder.Path / Name), Old);
	}
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*(Folder.Path / TEXT("dir.jsonl"))));
	const FSweepResult Result = SorvanixSessionStorage::SweepExpiredSessions(Folder.Path, 1);
	EXPECT_EQ(Result.Deleted + Result.Kept, 0);
	EXPECT_TRUE(IFileManager::Get().FileExists(*(Folder.Path / TEXT("notes.txt"))));
	EXPECT_TRUE(IFileManager::Get().DirectoryExists(*(Folder.Path / TEXT("dir.jsonl"))));

	const FSweepResult Missing = SorvanixSessionStorage::SweepExpiredSessions(Folder.Path / TEXT("absent"), 1);
	EXPECT_EQ(Missing.Deleted + Missing.Kept + Missing.Rechmodded, 0);
}

TEST(SessionRetentionTest, EnvironmentValuesGiveDays)
{
	struct FCase
	{
		const char* Value;
		bool bNumeric;
		int32 Days;
	};
	const FCase Cases[] = {
		{"", true, 30}, {"7", true, 7}, {"14.9", true, 14}, {"+5", true, 5}, {"-3", true, 0}, {"0", true, 0},
		{"week", false, 30}, {"1.2.3", false, 30}, {"-", false, 30}, {"7d", false, 30},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Value);
		int32 Days = -1;
		EXPECT_EQ(SorvanixSessionStorage::ParseRetentionDays(FromUtf8(Case.Value), Days), Case.bNumeric);
		EXPECT_EQ(Days, Case.Days);
	}
}
