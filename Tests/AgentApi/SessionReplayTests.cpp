// Reading a conversation back: every entry for the session route, and the model conversation that a
// continued run starts from.

#include "Agent/SorvanixSessionStorage.h"

#include "Misc/CaptureOutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include "SorvanTestLog.h"
#include "SorvanTestPictures.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	// Every case writes its file under this id; AllEntriesInFileOrder also reads it through the
	// upper-case form and expects the same four entries.
	const FString SessionId = TEXT("7c9e6679-7425-40de-944b-e07fc1f90ae7");

	// Tail of the tool_result that LoadMessages is expected to put in for a call with no recorded
	// result: an error whose JSON is escaped inside the content string, followed by is_error true.
	// The cases compare text, so it must match the loader's output character for character.
	const std::string UnknownContent =
		R"("content":"<tool_use_error>{\"success\":false,\"error\":{\"error_code\":\"OUTCOME_UNKNOWN\",\"message\":\"Not known to have run: )"
		R"(the editor stopped before this call's result was recorded. It may have been applied already; check its effect before repeating it.\"}})"
		R"(</tool_use_error>","is_error":true})";

	/** The result a call gets whose record the file does not hold. */
	std::string Unknown(const std::string& Id)
	{
		// The id is spliced in without escaping, so ids passed here must hold no quote or
		// backslash.
		return R"({"type":"tool_result","tool_use_id":")" + Id + "\"," + UnknownContent;
	}

	std::string Result(const std::string& Id)
	{
		// A recorded, successful result; the cases expect it back unchanged inside a user-role
		// message.
		return R"({"type":"tool_result","tool_use_id":")" + Id + R"(","content":"ok"})";
	}

	std::string ToolUse(const std::string& Id)
	{
		return R"({"type":"tool_use","id":")" + Id + R"(","name":"compile_blueprint","input":{}})";
	}

	std::string UserLine(const std::string& Text)
	{
		// One newline-terminated record line; Text goes in unescaped, and an empty Text still
		// writes an empty content string.
		return R"({"type":"user_message","content":")" + Text + "\"}\n";
	}

	std::string AssistantLine(const std::string& Blocks)
	{
		// Blocks is a comma-joined list of block objects; an empty one writes an empty content
		// array.
		return R"({"type":"assistant_message","content":[)" + Blocks + "]}\n";
	}

	std::string ResultsLine(const std::string& Results)
	{
		// An empty Results writes an empty results array, which the case about result entries
		// relies on.
		return R"({"type":"tool_result_message","results":[)" + Results + "]}\n";
	}

	// Serialises without whitespace so each expectation can be written as one compact JSON string.
	FString Condensed(const TArray<TSharedPtr<FJsonValue>>& Values)
	{
		FString Text;
		const auto Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		FJsonSerializer::Serialize(Values, Writer);
		return Text;
	}

	class SessionReplayTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Project.IsValid());
			// Set with a trailing slash before any test asks for a session path.
			FPaths::SetProjectDir(Project.Path + TEXT("/"));
			// Attached per test so Warnings() sees only what this test logs; TearDown removes it
			// before the member is destroyed, so the global log never keeps a dangling pointer.
			GLog->AddOutputDevice(&Log);
		}

		void TearDown() override { GLog->RemoveOutputDevice(&Log); }

		void WriteSession(const std::string& Bytes) const
		{
			std::filesystem::create_directories(ToUtf8(SorvanixSessionStorage::GetSessionsDir()));
			// Binary and truncating: each case's bytes land exactly as given, line ends and a cut
			// last line included, with nothing left over from an earlier case.
			std::ofstream(ToUtf8(SorvanixSessionStorage::GetSessionPath(SessionId)), std::ios::binary | std::ios::trunc) << Bytes;
		}

		// Counts warning lines of the session log category captured since the last Clear.
		int32 Warnings() const { return SorvanTestLog::CountLines(Log, TEXT("LogSorvanixSession"), ELogVerbosity::Warning); }

		FSorvanScopedTempDir Project{"replay"};
		FCaptureOutputDevice Log;
	};
}

TEST_F(SessionReplayTest, RebuildsTheModelConversation)
{
	// Name labels failures through SCOPED_TRACE. Among the rules the cases check: session_start,
	// error and session_meta entries add nothing, and a cut assistant reply is dropped when a
	// later answer follows, while a nudged answer and the synthetic user message after it stay.
	struct FCase
	{
		const char* Name;
		// Lines that are not JSON objects with a string type, blank lines and a cut last line are
		// skipped without a warning, as the foreign-lines case checks.
		std::string File;
		// Only user and assistant roles appear, with tool results as user messages. A user message
		// with images gets a content array of image blocks before its text; the entry lacking
		// media_type comes back as image/jpeg, an unreadable image as a note text, and the
		// non-object 7 as nothing. An empty image list keeps plain string content.
		std::string Messages;
		// Only the repeated-turn case expects one: an assistant turn repeating the last turn's
		// calls, with ids compared without case (T1 against t1), is dropped together with its
		// results.
		int32 Warnings;
	};
	// Dropped on replay, as are redacted thinking blocks whatever the case of their type: case one
	// keeps only the text and the call, and a thinking-only reply becomes an empty content array.
	const std::string Thinking = R"({"type":"thinking","thinking":"hm","signature":"s"})";
	// Passed through unchanged, while text blocks of only whitespace, such as two newlines or a
	// space and a tab, are left out.
	const std::string Text = R"({"type":"text","text":"Reading."})";
	// Worked renaming: calls t1, t1, t1_2 come back as t1, t1_3, t1_2, because t1_2 is already
	// taken in that reply, and their results are renamed in the same order; with only t1, t1 the
	// second becomes t1_2. A call left without a result gets the unknown-outcome result, placed
	// ahead of the recorded results. When the next entry is a user message, its text follows those
	// results in the same message, and an empty text adds no block. Results from several entries
	// merge into one message.
	const FCase Cases[] = {
		{"one run with every kind of entry",
			R"({"type":"session_start","model":"m"})" "\n" + UserLine("Add a node") + AssistantLine(Thinking + "," + Text + "," + ToolUse("t1"))
				+ ResultsLine(Result("t1")) + R"({"type":"error","message":"x"})" "\n" R"({"type":"session_meta","status":"failed"})" "\n",
			R"([{"role":"user","content":"Add a node"},{"role":"assistant","content":[)" + Text + "," + ToolUse("t1")
				+ R"(]},{"role":"user","content":[)" + Result("t1") + "]}]",
			0},
		{"a repeated turn goes with its results",
			UserLine("u") + AssistantLine(Text + "," + ToolUse("t1")) + ResultsLine(Result("t1")) + AssistantLine(Text + "," + ToolUse("T1"))
				+ ResultsLine(Result("t1")) + AssistantLine(ToolUse("t2")) + ResultsLine(Result("t2")),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[)" + Text + "," + ToolUse("t1") + R"(]},{"role":"user","content":[)"
				+ Result("t1") + R"(]},{"role":"assistant","content":[)" + ToolUse("t2") + R"(]},{"role":"user","content":[)" + Result("t2") + "]}]",
			1},
		{"result entries: empty, without results, kind in any case",
			UserLine("u") + ResultsLine("") + R"({"type":"tool_result_message"})" "\n" R"({"type":"USER_MESSAGE","content":"again"})" "\n",
			R"([{"role":"user","content":"u"},{"role":"user"},{"role":"user","content":"again"}])", 0},
		{"assistant replies of thinking only and without content",
			UserLine("u") + AssistantLine(Thinking + R"(,{"type":"REDACTED_THINKING","data":"x"})") + UserLine("v") + R"({"type":"assistant_message"})" "\n",
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[]},{"role":"user","content":"v"},{"role":"assistant"}])", 0},
		{"a retry's answer replaces the cut one before it; a nudged answer and its nudge stay",
			UserLine("u") + R"({"type":"assistant_message","cut":true,"content":[{"type":"thinking","thinking":"half"},{"type":"text","text":"PARTIAL"}]})" "\n"
				R"({"type":"error","message":"cut"})" "\n" R"({"type":"session_meta","status":"failed"})" "\n"
				+ R"({"type":"assistant_message","nudged":true,"content":[{"type":"text","text":"I will add it."}]})" "\n"
				+ R"({"type":"user_message","synthetic":true,"content":"Do it now."})" "\n" + AssistantLine(Text),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[{"type":"text","text":"I will add it."}]},)"
				R"({"role":"user","content":"Do it now."},{"role":"assistant","content":[)" + Text + "]}]",
			0},
		{"images before the text, typed by their bytes; an unreadable one is said; an empty image list keeps the plain text",
			R"({"type":"user_message","content":"look","images":[{"media_type":"image/png","data":")" + std::string(SorvanTestPictures::PngBase64)
				+ R"("},7,{"data":")" + SorvanTestPictures::JpegBase64 + R"("},{"media_type":"image/png","data":"AAA"}]})" "\n"
				R"({"type":"user_message","content":"plain","images":[]})" "\n",
			R"([{"role":"user","content":[{"type":"image","source":{"type":"base64","media_type":"image/png","data":")" + std::string(SorvanTestPictures::PngBase64)
				+ R"("}},{"type":"image","source":{"type":"base64","media_type":"image/jpeg","data":")" + SorvanTestPictures::JpegBase64
				+ R"("}},{"type":"text","text":"[A pasted picture could not be read (it is no base64 text), so it is not included.]"},{"type":"text","text":"look"}]},)"
				R"({"role":"user","content":"plain"}])",
			0},
		{"cut and foreign lines skipped",
			"[1,2]\n" + UserLine("whole") + "not json\n\n" R"({"type":5})" "\n" R"({"type":"user_message","content":"cu)",
			R"([{"role":"user","content":"whole"}])", 0},
		{"calls without a result are not known to have run, at the front of the results",
			UserLine("u") + AssistantLine(ToolUse("t1") + "," + ToolUse("t2")) + ResultsLine(Result("t2")),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[)" + ToolUse("t1") + "," + ToolUse("t2")
				+ R"(]},{"role":"user","content":[)" + Unknown("t1") + "," + Result("t2") + "]}]",
			0},
		{"a user message after unanswered calls keeps its text after the results",
			UserLine("u") + AssistantLine(Text + "," + ToolUse("t1")) + UserLine("next"),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[)" + Text + "," + ToolUse("t1")
				+ R"(]},{"role":"user","content":[)" + Unknown("t1") + R"(,{"type":"text","text":"next"}]}])",
			0},
		{"an empty user text adds no empty text block after the results",
			UserLine("u") + AssistantLine(ToolUse("t1")) + UserLine(""),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[)" + ToolUse("t1") + R"(]},{"role":"user","content":[)" + Unknown("t1") + "]}]",
			0},
		{"calls at the end of the file are answered by a message of their own",
			UserLine("u") + AssistantLine(ToolUse("t1")),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[)" + ToolUse("t1") + R"(]},{"role":"user","content":[)" + Unknown("t1") + "]}]",
			0},
		{"results recorded one entry per call answer their turn together",
			UserLine("u") + AssistantLine(ToolUse("t1") + "," + ToolUse("t2")) + ResultsLine(Result("t1")) + ResultsLine(Result("t2")) + UserLine("next"),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[)" + ToolUse("t1") + "," + ToolUse("t2")
				+ R"(]},{"role":"user","content":[)" + Result("t1") + "," + Result("t2") + R"(]},{"role":"user","content":"next"}])",
			0},
		{"blank texts are left out",
			UserLine("u") + AssistantLine(R"({"type":"text","text":"\n\n"},)" + ToolUse("t1")) + ResultsLine(Result("t1")) + AssistantLine(R"({"type":"text","text":" \t"},)" + Text),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[)" + ToolUse("t1") + R"(]},{"role":"user","content":[)" + Result("t1")
				+ R"(]},{"role":"assistant","content":[)" + Text + "]}]",
			0},
		{"an id repeated within a reply is renamed, and its results in order with it",
			UserLine("u") + AssistantLine(ToolUse("t1") + "," + ToolUse("t1") + "," + ToolUse("t1_2")) + ResultsLine(Result("t1") + "," + Result("t1") + "," + Result("t1_2")),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[)" + ToolUse("t1") + "," + ToolUse("t1_3") + "," + ToolUse("t1_2")
				+ R"(]},{"role":"user","content":[)" + Result("t1") + "," + Result("t1_3") + "," + Result("t1_2") + "]}]",
			0},
		{"a renamed call without its result is not known to have run",
			UserLine("u") + AssistantLine(ToolUse("t1") + "," + ToolUse("t1")) + ResultsLine(Result("t1")),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[)" + ToolUse("t1") + "," + ToolUse("t1_2")
				+ R"(]},{"role":"user","content":[)" + Unknown("t1_2") + "," + Result("t1") + "]}]",
			0},
		{"arguments that did not parse stay in the record only",
			UserLine("u") + AssistantLine(R"({"type":"tool_use","id":"t1","name":"compile_blueprint","input":{},"unparsed_input":"{\"a\": }"})")
				+ ResultsLine(Result("t1")),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[)" + ToolUse("t1") + R"(]},{"role":"user","content":[)" + Result("t1") + "]}]",
			0},
		{"calls followed by another reply are answered before it",
			UserLine("u") + AssistantLine(ToolUse("t1")) + AssistantLine(Text),
			R"([{"role":"user","content":"u"},{"role":"assistant","content":[)" + ToolUse("t1") + R"(]},{"role":"user","content":[)" + Unknown("t1")
				+ R"(]},{"role":"assistant","content":[)" + Text + "]}]",
			0},
	};
	// One fixture serves every case: the log is cleared so warnings are counted per case, and each
	// write replaces the previous case's file.
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Log.Clear();
		WriteSession(Case.File);
		// Comparing condensed text makes field order and every absent field part of each
		// expectation.
		EXPECT_TEXT_EQ(Condensed(SorvanixSessionStorage::LoadMessages(SessionId)), FromUtf8(Case.Messages));
		EXPECT_EQ(Warnings(), Case.Warnings);
	}
}

TEST_F(SessionReplayTest, AllEntriesInFileOrder)
{
	// Six lines: the garbage line and the cut last line are skipped, leaving four entries of any
	// type in file order, including the session_start and session_meta entries that LoadMessages
	// turns into no message.
	WriteSession(R"({"type":"session_start"})" "\n" + UserLine("u") + "garbage\n" + AssistantLine(ToolUse("t1"))
		+ R"({"type":"session_meta","status":"aborted"})" "\n" R"({"type":"token_st)");
	const TArray<TSharedPtr<FJsonObject>> Entries = SorvanixSessionStorage::LoadAllEntries(SessionId);
	ASSERT_EQ(Entries.Num(), 4);
	const TCHAR* const Kinds[] = {TEXT("session_start"), TEXT("user_message"), TEXT("assistant_message"), TEXT("session_meta")};
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		EXPECT_TEXT_EQ(Entries[Index]->GetStringField(TEXT("type")), Kinds[Index]);
	}
	// The upper-case form of the id names the same file.
	EXPECT_EQ(SorvanixSessionStorage::LoadAllEntries(SessionId.ToUpper()).Num(), 4);
}

TEST_F(SessionReplayTest, UnreadableSessionsGiveNothing)
{
	WriteSession(UserLine("u"));
	const FString Missing = TEXT("11111111-2222-4333-8444-555555555555");
	// An id carrying a path part; it must give nothing even though it ends in the id whose file
	// was just written.
	const FString Escaping = TEXT("../sessions/") + SessionId;
	// Each id, the empty one too, gives no entries and no messages. The two loads together log one
	// failure line naming the id with .jsonl, and LoadAllEntries logs no session warning.
	for (const FString& Id : {Missing, Escaping, FString()})
	{
		SCOPED_TRACE(ToUtf8(Id));
		Log.Clear();
		EXPECT_EQ(SorvanixSessionStorage::LoadAllEntries(Id).Num(), 0);
		EXPECT_EQ(Warnings(), 0);
		EXPECT_EQ(SorvanixSessionStorage::LoadMessages(Id).Num(), 0);
		EXPECT_EQ(Log.CountContaining(TEXT("Failed to load session file: ") + Id + TEXT(".jsonl")), 1);
	}
}
