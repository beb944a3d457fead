/*
 * Exercises the storage that keeps each conversation as a JSON-lines file under the project's
 * Saved folder. It covers id normalisation, appends and metadata records, deletion, sweeping by
 * age, parsing the retention setting, reads bounded by size or byte count, and reads done on a
 * pool thread. The fixture points the project directory at a fresh scratch folder and captures the
 * log, so each test begins with no sessions folder and can count session warnings. Tests write
 * through AppendEntry, then read back either with std streams, to see the raw bytes and line
 * layout, or with the storage's own loaders. Several tests put links, FIFOs and devices where
 * conversation files or folders would be, and check that storage neither follows, reads nor
 * deletes through them.
 */
#include "Agent/SorvanixSessionStorage.h"

#include "HAL/FileManager.h"
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/GameThread.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include "SorvanTestConversations.h"
#include "SorvanTestGameThread.h"
#include "SorvanTestHostileFiles.h"
#include "SorvanTestPictures.h"
#include "SorvanTestLog.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
	// A valid id that is already lower-case, so normalising it changes nothing and it names its
	// own file directly.
	const FString IdA = TEXT("0f8fad5b-d9cb-469f-a165-70867728950e");

	/** A scratch project whose Saved folder holds the sessions, with the session log captured. */
	class SessionStorageTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// If the scratch folder could not be made, the test stops here, before the project
			// directory is redirected.
			ASSERT_TRUE(Project.IsValid());
			// From here on, the Saved folder, the sessions folder and every session path resolve
			// inside the scratch folder.
			FPaths::SetProjectDir(Project.Path + TEXT("/"));
			// The captured log lets tests count session warnings and "Deleted session" lines;
			// TearDown detaches it before the member is destroyed.
			GLog->AddOutputDevice(&Log);
		}

		void TearDown() override { GLog->RemoveOutputDevice(&Log); }

		// The storage's path for the id, converted to UTF-8 for std streams and POSIX calls.
		std::string NativeSessionPath(const FString& Id) const { return ToUtf8(SorvanixSessionStorage::GetSessionPath(Id)); }

		// The file is read in binary mode so a '\r' would survive, and it is split on '\n'. A
		// missing file gives an empty vector, and a last line without a line feed still counts as
		// a line.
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

		// Counts only warning-level lines in the LogSorvanixSession category.
		int32 SessionWarnings() const { return SorvanTestLog::CountLines(Log, TEXT("LogSorvanixSession"), ELogVerbosity::Warning); }

		// A minimal entry with just "type" and "content"; content defaults to an empty string.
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
	// Compared case-sensitively, so two ids differing only in case would still fail.
	EXPECT_FALSE(First.Equals(Second, ESearchCase::CaseSensitive));
	FString Normalised;
	// A fresh id must pass normalisation unchanged, which shows it is already in canonical
	// lower-case form.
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
	// Each input is paired with its expected normalised form, and nullptr means refused.
	// Upper-case hex folds to lower-case, while missing hyphens, braces, a non-hex digit,
	// misplaced hyphens, a path climbing out of the folder and a slash are all refused.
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
	// The refusal code and message are fixed text, checked word for word.
	EXPECT_TEXT_EQ(FString(SorvanixSessionStorage::InvalidSessionIdCode), TEXT("invalid_session_id"));
	EXPECT_TEXT_EQ(FString(SorvanixSessionStorage::InvalidSessionIdMessage), TEXT("Session id must be a GUID (8-4-4-4-12)"));
}

TEST_F(SessionStorageTest, RefusedIdsTouchNoFile)
{
	for (const TCHAR* Id : {TEXT("../escape"), TEXT("not-a-guid"), TEXT("")})
	{
		// Appending under a refused id must return before any folder is made.
		SorvanixSessionStorage::AppendEntry(Id, Entry(TEXT("user_message")));
		EXPECT_FALSE(SorvanixSessionStorage::DeleteSession(Id));
	}
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*SorvanixSessionStorage::GetSessionsDir()));
	// Not even the Saved folder appears, so id validation comes before any directory creation.
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*(Project.Path / TEXT("Saved"))));
}

TEST_F(SessionStorageTest, NullEntryCreatesNothing)
{
	// A null entry is dropped before the sessions folder is created.
	SorvanixSessionStorage::AppendEntry(IdA, nullptr);
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*SorvanixSessionStorage::GetSessionsDir()));
}

TEST_F(SessionStorageTest, EntriesAreCompactLinesAndMetaReadsBack)
{
	// The upper-case id normalises to IdA, so all six records land in one file.
	const FString Upper = IdA.ToUpper();
	SorvanixSessionStorage::AppendEntry(Upper, Entry(TEXT("session_start")));
	// Newline, quotes, backslash, a control character and non-ASCII text must all be escaped, or
	// the file would split into extra lines.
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
	// The metadata is appended as a sixth line of type session_meta, not written to a separate
	// file.
	SorvanixSessionStorage::WriteSessionMeta(IdA, Summary);

	const std::vector<std::string> Lines = FileLines(IdA);
	// Five entries plus one metadata line. Any more lines would mean the embedded newline was
	// written raw.
	ASSERT_EQ(Lines.size(), 6u);
	const std::vector<const char*> Kinds = {"session_start", "user_message", "assistant_message", "token_stats", "error", "session_meta"};
	for (size_t Index = 0; Index < Lines.size(); ++Index)
	{
		SCOPED_TRACE(Lines[Index]);
		EXPECT_EQ(Lines[Index].find('\r'), std::string::npos);
		// No "\r" and no ": " means lines are serialised compactly with bare LF endings.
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
	// Comparing the key list in order relies on the parsed object keeping the order in which
	// fields appear in the line.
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
		// Half an entry with no line feed, as if a write had stopped mid-line.
		Out << R"({"type":"assistant_message","content":"cu)";
	}
	// This append must first finish the cut line with a line feed, so the new entry starts on a
	// line of its own.
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("user_message"), TEXT("after the cut")));
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("user_message"), TEXT("and one more")));

	const std::vector<std::string> Lines = FileLines(IdA);
	ASSERT_EQ(Lines.size(), 4u);
	// The cut line is kept exactly as written and is not repaired.
	EXPECT_EQ(Lines[1], R"({"type":"assistant_message","content":"cu)");
	TArray<FString> Contents;
	// LoadAllEntries skips the line that does not parse, so only the three whole entries come
	// back.
	for (const TSharedPtr<FJsonObject>& Loaded : SorvanixSessionStorage::LoadAllEntries(IdA))
	{
		Contents.Add(Loaded->GetStringField(TEXT("content")));
	}
	EXPECT_TEXT_EQ(Contents, (TArray<FString>{TEXT("first"), TEXT("after the cut"), TEXT("and one more")}));
}

TEST_F(SessionStorageTest, FilesAreOwnerOnly)
{
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("session_start")));
	// The folder is 0700 and the file 0600, so only the owning user can list, read or write them.
	EXPECT_EQ(SorvanTestTempDir::ModeOf(ToUtf8(SorvanixSessionStorage::GetSessionsDir())), 0700u);
	EXPECT_EQ(SorvanTestTempDir::ModeOf(NativeSessionPath(IdA)), 0600u);
}

TEST_F(SessionStorageTest, FailedAppendWarnsOncePerSession)
{
	const FString IdB = TEXT("11111111-2222-3333-4444-555555555555");
	const FString IdC = TEXT("11111111-2222-3333-4444-666666666666");
	SorvanixSessionStorage::AppendEntry(IdB, Entry(TEXT("session_start")));
	SorvanixSessionStorage::AppendEntry(IdC, Entry(TEXT("session_start")));
	// Read-only files make every later append to either session fail.
	ASSERT_EQ(chmod(NativeSessionPath(IdB).c_str(), 0400), 0);
	ASSERT_EQ(chmod(NativeSessionPath(IdC).c_str(), 0400), 0);
	for (int Round = 0; Round < 3; ++Round)
	{
		SorvanixSessionStorage::AppendEntry(IdB, Entry(TEXT("user_message")));
		SorvanixSessionStorage::AppendEntry(IdC, Entry(TEXT("user_message")));
	}
	// Six failed appends give two warnings: one per session, neither one per failure nor one in
	// all.
	EXPECT_EQ(SessionWarnings(), 2);
	// The failed appends added nothing; only the original session_start line is there.
	EXPECT_EQ(FileLines(IdB).size(), 1u);
}

TEST_F(SessionStorageTest, DeleteRemovesTheFileAndAMissingFileCountsAsDeleted)
{
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("session_start")));
	// The upper-case id is normalised before deletion, so IdA's file goes.
	EXPECT_TRUE(SorvanixSessionStorage::DeleteSession(IdA.ToUpper()));
	EXPECT_FALSE(IFileManager::Get().FileExists(*SorvanixSessionStorage::GetSessionPath(IdA)));
	// Deleting a file that is already gone still reports success.
	EXPECT_TRUE(SorvanixSessionStorage::DeleteSession(IdA));
	// Both deletes log the message, the second one included.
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
	// Ages are in days before now. With retention 7, the files aged 30 and 10 days go and the
	// 1-day file stays. Retention 0 or below deletes nothing however old, and 6.999 days is still
	// inside a 7-day period.
	const FCase Cases[] = {
		{"older than seven days go", 7, {30.0, 10.0, 1.0}, 2, 1},
		{"zero deletes nothing", 0, {1000.0, 1.0}, 0, 2},
		{"a value below 1 deletes nothing", -3, {1000.0}, 0, 1},
		{"just inside the period stays", 7, {6.999}, 0, 1},
		{"empty folder", 7, {}, 0, 0},
	};
	const FString Folder = SorvanixSessionStorage::GetSessionsDir();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Clearing the folder between cases keeps files from earlier cases out of the counts.
		IFileManager::Get().DeleteDirectory(*Folder, false, true);
		ASSERT_TRUE(IFileManager::Get().MakeDirectory(*Folder, true));
		const FDateTime Now = FDateTime::UtcNow();
		for (size_t Index = 0; Index < Case.AgesDays.size(); ++Index)
		{
			// Names come from fresh ids, so the sweep recognises the files as its own.
			const FString Path = SorvanixSessionStorage::GetSessionPath(SorvanixSessionStorage::NewSessionId());
			std::ofstream(ToUtf8(Path)) << "{}\n";
			// Backdating the modification time is what gives each file its age.
			ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Path, Now - FTimespan::FromDays(Case.AgesDays[Index])));
		}
		const FSweepResult Result = SorvanixSessionStorage::SweepExpiredSessions(Folder, Case.RetentionDays);
		EXPECT_EQ(Result.Deleted, Case.Deleted);
		EXPECT_EQ(Result.Kept, Case.Kept);
		EXPECT_EQ(Result.Rechmodded, 0);
		TArray<FString> Left;
		// Only *.jsonl names are counted, which here are exactly the session files.
		IFileManager::Get().FindFiles(Left, *(Folder / TEXT("*.jsonl")), true, false);
		EXPECT_EQ(Left.Num(), Case.Kept);
	}
}

// Only what the storage made goes: files of other names (however old, ".jsonl" or not), folders,
// links and FIFOs stay, and none of them is counted.
TEST_F(SessionStorageTest, SweepLeavesOtherFilesAndFoldersAlone)
{
	namespace Hostile = SorvanTestHostileFiles;
	const FString Folder = SorvanixSessionStorage::GetSessionsDir();
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*Folder, true));
	FSorvanScopedTempDir Outside("sweep-outside");
	const std::string Victim = ToUtf8(Outside.Path / TEXT("victim.jsonl"));
	std::ofstream(Victim) << "keep";
	const FDateTime Old = FDateTime::UtcNow() - FTimespan::FromDays(100.0);
	// An upper-case GUID name is not what storage writes, so the sweep must pass it by.
	const FString UpperId = SorvanixSessionStorage::NewSessionId().ToUpper();
	// A text file, a ".bak" copy, a non-GUID ".jsonl", an upper-case GUID and an upper-case
	// extension are all 100 days old, yet none may be deleted.
	for (const FString& Name : {FString(TEXT("notes.txt")), FString(TEXT("old.jsonl.bak")), FString(TEXT("measurements-2024.jsonl")), UpperId + TEXT(".jsonl"),
			 SorvanixSessionStorage::NewSessionId() + TEXT(".JSONL")})
	{
		std::ofstream(ToUtf8(Folder / Name)) << "x";
		IFileManager::Get().SetTimeStamp(*(Folder / Name), Old);
	}
	// A directory given a session-file name.
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*(Folder / (SorvanixSessionStorage::NewSessionId() + TEXT(".jsonl")))));
	const FString LinkId = SorvanixSessionStorage::NewSessionId();
	// A link with a session name pointing at a file outside the sessions folder.
	ASSERT_TRUE(Hostile::MakeLink(Victim, ToUtf8(SorvanixSessionStorage::GetSessionPath(LinkId))));
	const FString FifoId = SorvanixSessionStorage::NewSessionId();
	ASSERT_TRUE(Hostile::MakeFifo(ToUtf8(SorvanixSessionStorage::GetSessionPath(FifoId))));
	const FSweepResult Result = SorvanixSessionStorage::SweepExpiredSessions(Folder, 1);
	// The sweep neither deletes nor keeps any of them: none is counted.
	EXPECT_EQ(Result.Deleted + Result.Kept, 0);
	TArray<FString> Left;
	IFileManager::Get().FindFiles(Left, *(Folder / TEXT("*")), true, true);
	// Eight entries remain: the five files, the directory, the link and the FIFO.
	EXPECT_EQ(Left.Num(), 8);
	std::ifstream In(Victim);
	// The link's target still holds its text, so the sweep did not follow the link.
	EXPECT_EQ(std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>()), "keep");

	// A sessions folder that does not exist gives all-zero counts.
	const FSweepResult Missing = SorvanixSessionStorage::SweepExpiredSessions(Folder / TEXT("absent"), 1);
	EXPECT_EQ(Missing.Deleted + Missing.Kept + Missing.Rechmodded, 0);
}

// A sessions folder that is a link (or lies under a linked folder) belongs to someone else: the
// sweep deletes nothing there, whatever the names and ages.
TEST_F(SessionStorageTest, SweepDeletesNothingThroughALinkedFolder)
{
	namespace Hostile = SorvanTestHostileFiles;
	FSorvanScopedTempDir Outside("sweep-outside");
	const FDateTime Old = FDateTime::UtcNow() - FTimespan::FromDays(100.0);
	const FString OldId = SorvanixSessionStorage::NewSessionId();
	// Two old files outside, one of them with a valid session name, that a sweep through a link
	// could reach.
	for (const FString& Name : {FString(TEXT("measurements-2024.jsonl")), OldId + TEXT(".jsonl")})
	{
		std::ofstream(ToUtf8(Outside.Path / Name)) << "user data";
		IFileManager::Get().SetTimeStamp(*(Outside.Path / Name), Old);
	}
	// The parent of the sessions folder; in one case it is itself replaced by a link.
	const FString Saved = FPaths::ProjectSavedDir() / TEXT("Sorvanix");
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*Saved, true));
	// With "sessions", the sessions folder itself is a link. With the empty string, the folder
	// above it is the link and the sessions folder lies inside the link's target.
	for (const TCHAR* Linked : {TEXT("sessions"), TEXT("")})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Linked));
		IFileManager::Get().DeleteDirectory(*Saved, false, true);
		// DeleteDirectory removes a real tree left by an earlier case, and Delete removes a link
		// left there.
		IFileManager::Get().Delete(*Saved);
		ASSERT_TRUE(IFileManager::Get().MakeDirectory(*FPaths::ProjectSavedDir(), true));
		if (*Linked)
		{
			ASSERT_TRUE(IFileManager::Get().MakeDirectory(*Saved, true));
			ASSERT_TRUE(Hostile::MakeLink(ToUtf8(Outside.Path), ToUtf8(Saved / Linked)));
		}
		else
		{
			ASSERT_TRUE(Hostile::MakeLink(ToUtf8(Outside.Path), ToUtf8(Saved)));
			// Gives the linked parent a real sessions folder holding an old session file, so the
			// sessions path resolves through the link to real files.
			std::filesystem::create_directories(ToUtf8(Outside.Path / TEXT("sessions")));
			std::ofstream(ToUtf8(Outside.Path / TEXT("sessions") / (OldId + TEXT(".jsonl")))) << "user data";
			IFileManager::Get().SetTimeStamp(*(Outside.Path / TEXT("sessions") / (OldId + TEXT(".jsonl"))), Old);
		}
		// The files are 100 days old against a 30-day retention, so only the link check keeps
		// them.
		const FSweepResult Result = SorvanixSessionStorage::SweepExpiredSessions(SorvanixSessionStorage::GetSessionsDir(), 30);
		EXPECT_EQ(Result.Deleted, 0);
		EXPECT_TRUE(IFileManager::Get().FileExists(*(Outside.Path / TEXT("measurements-2024.jsonl"))));
		EXPECT_TRUE(IFileManager::Get().FileExists(*(Outside.Path / (OldId + TEXT(".jsonl")))));
		// Only in the parent-link case is there a file inside the linked sessions folder to check.
		EXPECT_TRUE(*Linked || IFileManager::Get().FileExists(*(Outside.Path / TEXT("sessions") / (OldId + TEXT(".jsonl")))));
		// Nor does a conversation get written or deleted there.
		SorvanixSessionStorage::AppendEntry(OldId, Entry(TEXT("user_message"), TEXT("hi")));
		SorvanixSessionStorage::DeleteSession(OldId);
		std::ifstream In(ToUtf8(Outside.Path / (OldId + TEXT(".jsonl"))));
		EXPECT_EQ(std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>()), "user data");
	}
}

// A conversation file that is a link, a FIFO or a device: appends do not follow or block, replay and
// listing read nothing of it, and a delete removes the link alone.
TEST_F(SessionStorageTest, ConversationFilesAreRegularFilesInTheSessionsFolderOnly)
{
	namespace Hostile = SorvanTestHostileFiles;
	FSorvanScopedTempDir Outside("session-outside");
	const std::string Victim = ToUtf8(Outside.Path / TEXT("victim.jsonl"));
	// The target holds a valid user_message with "secret", so any read through a link would show
	// in the entries or titles.
	std::ofstream(Victim) << "{\"type\":\"user_message\",\"content\":\"secret\"}\n";
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*SorvanixSessionStorage::GetSessionsDir(), true));
	const FString LinkId = SorvanixSessionStorage::NewSessionId();
	const FString ChainId = SorvanixSessionStorage::NewSessionId();
	const FString FifoId = SorvanixSessionStorage::NewSessionId();
	const FString DeviceId = SorvanixSessionStorage::NewSessionId();
	ASSERT_TRUE(Hostile::MakeLink(Victim, NativeSessionPath(LinkId)));
	// A relative link to the first link, making a chain of two.
	ASSERT_TRUE(Hostile::MakeLink(ToUtf8(LinkId + TEXT(".jsonl")), NativeSessionPath(ChainId)));
	ASSERT_TRUE(Hostile::MakeFifo(NativeSessionPath(FifoId)));
	// A link to a device that would give endless zero bytes if it were read.
	ASSERT_TRUE(Hostile::MakeLink("/dev/zero", NativeSessionPath(DeviceId)));
	const Hostile::FFifoUnblocker Unblocker(NativeSessionPath(FifoId));

	for (const FString& Id : {LinkId, ChainId, FifoId, DeviceId})
	{
		SCOPED_TRACE(ToUtf8(Id));
		// Each append is refused rather than following the link, writing to the device or blocking
		// on the FIFO.
		EXPECT_FALSE(SorvanixSessionStorage::AppendEntry(Id, Entry(TEXT("user_message"), TEXT("appended"))));
		// Nothing of what lies there is read: only the entry the file refused, which memory keeps.
		const TArray<TSharedPtr<FJsonObject>> Entries = SorvanixSessionStorage::LoadAllEntries(Id);
		ASSERT_EQ(Entries.Num(), 1);
		EXPECT_TEXT_EQ(Entries[0]->GetStringField(TEXT("content")), TEXT("appended"));
		// The kept entry also becomes the single replayed message and the last user message.
		EXPECT_EQ(SorvanixSessionStorage::LoadMessages(Id).Num(), 1);
		EXPECT_TEXT_EQ(SorvanixSessionStorage::LastUserMessageEntry(Id)->GetStringField(TEXT("content")), TEXT("appended"));
		FSessionSummary Meta;
		// No metadata line is read from any of them.
		EXPECT_FALSE(SorvanixSessionStorage::ReadLastSessionMeta(Id, Meta));
	}
	// No session title in the listing takes text from the linked file.
	for (const FSessionSummary& Summary : SorvanixSessionStorage::ListSessions(50))
	{
		EXPECT_FALSE(Summary.Title.Contains(TEXT("secret")));
	}
	EXPECT_TRUE(SorvanixSessionStorage::DeleteSession(LinkId));
	// symlink_status looks at the link itself, so this shows the link is gone, not just its
	// target.
	EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(NativeSessionPath(LinkId))));
	std::ifstream In(Victim);
	// The target file is byte for byte as written.
	EXPECT_EQ(std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>()), "{\"type\":\"user_message\",\"content\":\"secret\"}\n");
}

TEST(SessionRetentionTest, EnvironmentValuesGiveDays)
{
	struct FCase
	{
		const char* Value;
		bool bNumeric;
		int32 Days;
	};
	// An empty value counts as numeric and gives the default 30. Decimals truncate (14.9 gives
	// 14), a plus sign is accepted and negatives clamp to 0, while anything else is refused and
	// gives 30.
	const FCase Cases[] = {
		{"", true, 30}, {"7", true, 7}, {"14.9", true, 14}, {"+5", true, 5}, {"-3", true, 0}, {"0", true, 0},
		{"week", false, 30}, {"1.2.3", false, 30}, {"-", false, 30}, {"7d", false, 30},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Value);
		// The -1 start proves that Days is written on refusal as well.
		int32 Days = -1;
		EXPECT_EQ(SorvanixSessionStorage::ParseRetentionDays(FromUtf8(Case.Value), Days), Case.bNumeric);
		EXPECT_EQ(Days, Case.Days);
	}
}

// A conversation read for the page or the local API is read and parsed on a pool thread and handed
// to the game thread whole; a module shutting down abandons the read and the hand-over.
TEST_F(SessionStorageTest, EntriesAreReadOffTheGameThreadAndAShutDownAbandonsTheRead)
{
	for (int32 Index = 0; Index < 200; ++Index)
	{
		SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("user_message"), *FString::Printf(TEXT("message %d"), Index)));
	}
	// A stop callback that never asks to stop gives all 200 entries.
	EXPECT_EQ(SorvanixSessionStorage::LoadEntries(IdA, []() { return false; }).Entries.Num(), 200);
	int32 Asked = 0;
	// The stop callback is polled during the read and turns true on its 51st call. The result must
	// then be empty, not the entries read so far.
	EXPECT_EQ(SorvanixSessionStorage::LoadEntries(IdA, [&Asked]() { return ++Asked > 50; }).Entries.Num(), 0) << "stopping gives nothing, not a part";

	// Registers this thread as the game thread, so IsInGameThread and the pump below see it as
	// such.
	FGameThread::SetCurrentThreadAsGameThread();
	// The read goes on only while this shared flag has an owner; dropping the last reference plays
	// the module shutting down.
	const TSharedPtr<bool, ESPMode::ThreadSafe> Alive = MakeShared<bool, ESPMode::ThreadSafe>(true);
	std::atomic<bool> bShapedOnGameThread{true};
	int32 Delivered = -1;
	// The -1 reads to the end, as LoadEntries does with -1 below. The first callback shapes the
	// entries on the pool thread and returns the closure that runs on the game thread.
	SorvanixSessionStorage::LoadEntriesInBackground(IdA, Alive, -1, [&bShapedOnGameThread, &Delivered](SorvanixSessionStorage::FConversationEntries&& Loaded)
	{
		bShapedOnGameThread = IsInGameThread();
		const int32 Count = Loaded.Entries.Num();
		return TFunction<void()>([&Delivered, Count]() { EXPECT_TRUE(IsInGameThread()); Delivered = Count; });
	});
	// Pumps the game thread for up to 60 seconds until the hand-over closure has run.
	ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&Delivered]() { return Delivered >= 0; }, 60.0));
	EXPECT_EQ(Delivered, 200);
	EXPECT_FALSE(bShapedOnGameThread.load());

	// The module goes while the read is under way: nothing is handed over.
	TSharedPtr<bool, ESPMode::ThreadSafe> Going = MakeShared<bool, ESPMode::ThreadSafe>(true);
	std::atomic<bool> bShaped{false};
	bool bHandedOver = false;
	// A manual-reset event that holds the shaping callback until the flag's owner is dropped.
	FEvent* Release = FPlatformProcess::GetSynchEventFromPool(true);
	SorvanixSessionStorage::LoadEntriesInBackground(IdA, Going, -1, [&bShaped, &bHandedOver, Release](SorvanixSessionStorage::FConversationEntries&&)
	{
		bShaped = true;
		Release->Wait();
		return TFunction<void()>([&bHandedOver]() { bHandedOver = true; });
	});
	ASSERT_TRUE(SorvanTestGameThread::PumpUntil([&bShaped]() { return bShaped.load(); }, 60.0));
	// The owner is dropped before the callback is released, so by the time shaping finishes the
	// module is already gone.
	Going.Reset();
	Release->Trigger();
	// Pumps for half a second so that any hand-over that was queued would have had time to run.
	SorvanTestGameThread::PumpUntil([]() { return false; }, 0.5);
	EXPECT_FALSE(bHandedOver);
	FPlatformProcess::ReturnSynchEventToPool(Release);
}

// A conversation file over the size the editor reads gives no entries and, to every reader, the
// reason; one that can be read, and one with no file, give their entries and no reason.
TEST_F(SessionStorageTest, AConversationTooLargeToReadGivesEveryReaderTheReasonAndNoEntries)
{
	const FString Huge = SorvanixSessionStorage::NewSessionId();
	// Writes a conversation file larger than the size the editor will read.
	ASSERT_TRUE(SorvanTestConversations::WriteTooLargeConversation(NativeSessionPath(Huge)));
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("user_message"), TEXT("small")));
	const FString TooLarge = FromUtf8(SorvanTestConversations::TooLargeProblem);
	const auto Never = []() { return false; };

	const SorvanixSessionStorage::FConversationEntries Read = SorvanixSessionStorage::LoadEntries(Huge, Never);
	EXPECT_EQ(Read.Entries.Num(), 0);
	EXPECT_TEXT_EQ(Read.Problem, TooLarge);
	FString Problem;
	// LoadMessages and LastUserMessageEntry report the same reason through their optional out
	// parameter.
	EXPECT_EQ(SorvanixSessionStorage::LoadMessages(Huge, &Problem).Num(), 0);
	EXPECT_TEXT_EQ(Problem, TooLarge);
	EXPECT_FALSE(SorvanixSessionStorage::LastUserMessageEntry(Huge, &Problem).IsValid());
	EXPECT_TEXT_EQ(Problem, TooLarge);

	const SorvanixSessionStorage::FConversationEntries Small = SorvanixSessionStorage::LoadEntries(IdA, Never);
	EXPECT_EQ(Small.Entries.Num(), 1);
	EXPECT_TEXT_EQ(Small.Problem, FString());
	EXPECT_EQ(SorvanixSessionStorage::LoadMessages(IdA, &Problem).Num(), 1);
	// Problem still held the too-large reason from above, so a successful read must clear it.
	EXPECT_TEXT_EQ(Problem, FString());
	// A session with no file is just empty and carries no problem.
	EXPECT_TEXT_EQ(SorvanixSessionStorage::LoadEntries(SorvanixSessionStorage::NewSessionId(), Never).Problem, FString());
}

// A read taken up to what a conversation held at one moment gives just that, whatever is appended later.
TEST_F(SessionStorageTest, AReadUpToAMomentGivesWhatTheConversationHeldThen)
{
	const auto Never = []() { return false; };
	const auto Contents = [&Never](int64 UpTo)
	{
		TArray<FString> Texts;
		for (const TSharedPtr<FJsonObject>& Read : SorvanixSessionStorage::LoadEntries(IdA, Never, UpTo).Entries)
		{
			Texts.Add(Read->GetStringField(TEXT("content")));
		}
		return Texts;
	};
	// A session with no file holds zero bytes.
	EXPECT_EQ(SorvanixSessionStorage::ConversationBytes(IdA), 0);
	// The "é" takes two bytes in UTF-8, so the counts are bytes, not characters.
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("user_message"), TEXT("first \u00e9")));
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("user_message"), TEXT("second")));
	const int64 Held = SorvanixSessionStorage::ConversationBytes(IdA);
	// The count is the file's size on disk.
	EXPECT_EQ(Held, static_cast<int64>(std::filesystem::file_size(NativeSessionPath(IdA))));
	SorvanixSessionStorage::AppendEntry(IdA, Entry(TEXT("user_message"), TEXT("third")));
	// A limit of Held stops at the end of the second line, so the third entry, appended later, is
	// not read.
	EXPECT_TEXT_EQ(Contents(Held), (TArray<FString>{TEXT("first \u00e9"), TEXT("second")}));
	EXPECT_TEXT_EQ(Contents(-1), (TArray<FString>{TEXT("first \u00e9"), TEXT("second"), TEXT("third")}));
	EXPECT_TEXT_EQ(Contents(SorvanixSessionStorage::ConversationBytes(IdA)), Contents(-1));
	// A limit of zero reads nothing.
	EXPECT_TEXT_EQ(Contents(0), TArray<FString>());
}

// A message's picture stored as a file reaches the model again when the conversation goes on after
// a restart; the conversation file keeps only its name.
TEST_F(SessionStorageTest, AStoredPictureIsReadAgainWhenTheConversationGoesOn)
{
	// Pasted pictures are kept as files in the clipboard folder under Saved/Sorvanix.
	const std::string Clipboard = ToUtf8(FPaths::ProjectSavedDir() / TEXT("Sorvanix/clipboard"));
	std::filesystem::create_directories(Clipboard);
	std::ofstream(Clipboard + "/pasted-0123456789abcdef0123456789abcdef.png", std::ios::binary) << SorvanTestPictures::Png;
	TSharedPtr<FJsonObject> Message = Entry(TEXT("user_message"), TEXT("What is this?"));
	const TSharedRef<FJsonObject> Picture = MakeShared<FJsonObject>();
	Picture->SetStringField(TEXT("media_type"), TEXT("image/png"));
	// The entry names the picture file and holds none of its bytes.
	Picture->SetStringField(TEXT("file"), TEXT("pasted-0123456789abcdef0123456789abcdef.png"));
	Message->SetArrayField(TEXT("images"), {MakeShared<FJsonValueObject>(Picture)});
	SorvanixSessionStorage::AppendEntry(IdA, Message);

	// Replay turns the entry into a message whose content holds the picture block first, then the
	// text block.
	const TArray<TSharedPtr<FJsonValue>> Messages = SorvanixSessionStorage::LoadMessages(IdA);
	ASSERT_EQ(Messages.Num(), 1);
	const TArray<TSharedPtr<FJsonValue>>& Content = Messages[0]->AsObject()->GetArrayField(TEXT("content"));
	ASSERT_EQ(Content.Num(), 2);
	const TSharedPtr<FJsonObject> Source = Content[0]->AsObject()->GetObjectField(TEXT("source"));
	EXPECT_TEXT_EQ(Source->GetStringField(TEXT("media_type")), TEXT("image/png"));
	// The picture's data is the file read again from disk and Base64-encoded.
	EXPECT_TEXT_EQ(Source->GetStringField(TEXT("data")), FString(SorvanTestPictures::PngBase64));
	EXPECT_TEXT_EQ(Content[1]->AsObject()->GetStringField(TEXT("text")), TEXT("What is this?"));
	// The stored line has no "data" field, so the picture bytes stay out of the conversation file.
	EXPECT_EQ(FileLines(IdA)[0].find("\"data\""), std::string::npos);
}
