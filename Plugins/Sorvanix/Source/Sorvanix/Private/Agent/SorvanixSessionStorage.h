#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/DateTime.h"
#include "Scrub/SorvanixSecretScrub.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixSession, Log, All);

/**
 * The summary of one conversation: written as its "session_meta" line, returned by the listing. Its
 * figures (cost, turns, tokens) count every run of the conversation.
 */
struct FSessionSummary
{
	FString Id;
	FString Title;
	FString Blueprint;
	FString Model;
	FString Status;
	FString StopReason;
	FDateTime Created;
	FDateTime Modified;
	double CostUsd = 0.0;
	int32 TurnCount = 0;
	int32 InputTokens = 0;
	int32 OutputTokens = 0;
	/** False while entries of it wait in memory because its file could not be written. */
	bool bSaved = true;
};

/** What one retention sweep did. */
struct FSweepResult
{
	int32 Deleted = 0;
	int32 Kept = 0;
	/** Files whose permissions the sweep changed; the sweep changes none. */
	int32 Rechmodded = 0;
};

/**
 * Conversation files: one JSON Lines file per session in the project's Saved/Sorvanix/sessions folder,
 * only ever appended to, readable by its owner alone.
 */
namespace SorvanixSessionStorage
{
	/** Error code and message for a session id that is not a GUID. */
	extern const TCHAR* const InvalidSessionIdCode;
	extern const TCHAR* const InvalidSessionIdMessage;

	/** Days a conversation file is kept when SORVANIX_SESSION_RETENTION_DAYS is unset or unusable. */
	constexpr int32 DefaultRetentionDays = 30;

	/** A new session id: a random GUID, 8-4-4-4-12 lower-case hexadecimal digits. */
	FString NewSessionId();

	/**
	 * True when Text is a GUID in the 8-4-4-4-12 form (either letter case); OutId is then its lower-case
	 * form. Only such ids name files, so a caller's id can never reach outside the sessions folder.
	 */
	bool NormalizeSessionId(const FString& Text, FString& OutId);

	FString GetSessionsDir();
	FString GetSessionPath(const FString& SessionId);

	/**
	 * The entry as one compact JSON line, without the line feed. Every string in it is scrubbed, but
	 * for its "content" when its maker scrubbed that from ContentScrubbed on and no secret was
	 * remembered since: a long answer is not read a second time on its way to the file.
	 */
	FString SerializeEntry(const TSharedPtr<FJsonObject>& Entry, SorvanixSecretScrub::FScrubMark ContentScrubbed = {});

	/** How much of a conversation whose file cannot be written memory keeps: its newest entries, at least the last. */
	constexpr int64 MaxWaitingBytes = 16 * 1024 * 1024;

	/**
	 * Appends Entry as one line; true when the file holds it (a null entry counts as written). An entry
	 * that could not be written (OutReason says why; logged once per session) is kept in memory and
	 * written before the next entry that can be; the readers below see it all the same while the
	 * process runs. Past MaxWaitingBytes the oldest waiting entries are dropped: each is counted in
	 * OutDropped under its entry type.
	 */
	bool AppendEntry(const FString& SessionId, TSharedPtr<FJsonObject> Entry, FString* OutReason = nullptr,
		TMap<FString, int32>* OutDropped = nullptr, SorvanixSecretScrub::FScrubMark ContentScrubbed = {});

	/** Appends the "session_meta" line made from Summary, as AppendEntry does. */
	bool WriteSessionMeta(const FString& SessionId, const FSessionSummary& Summary, FString* OutReason = nullptr,
		TMap<FString, int32>* OutDropped = nullptr);

	/** Dropped entries counted by type, as the user reads them: "2 entries: 1 user_message, 1 tool_result_message". */
	FString DescribeDropped(const TMap<FString, int32>& Dropped);

	/**
	 * Whether the session has entries: appended in this process (whether or not its file took them), or
	 * in its file. A run decides by this whether it starts a conversation or continues one.
	 */
	bool HasConversation(const FString& SessionId);

	/** Deletes the session's file, and what memory holds of it; a missing file counts as deleted. */
	bool DeleteSession(const FString& SessionId);

	/**
	 * Deletes the conversation files (regular files named by a session id and ".jsonl") in SessionsDir
	 * last modified more than RetentionDays ago; below 1 deletes nothing. SessionsDir must be a real
	 * folder of the project, reached without a link: otherwise nothing is deleted. The conversations of
	 * KeptIds (whose reviews await a decision) are kept whatever their age.
	 */
	FSweepResult SweepExpiredSessions(const FString& SessionsDir, int32 RetentionDays, const TSet<FString>& KeptIds = TSet<FString>());

	/**
	 * The retention period an environment value gives: unset or empty gives the default; a number (sign,
	 * digits, at most one decimal point) gives its whole part, at least 0. False for any other text, with
	 * the default in OutDays.
	 */
	bool ParseRetentionDays(const FString& Value, int32& OutDays);

	/**
	 * The largest conversation file read back whole (replay, resuming). A larger one, or one that cannot
	 * be read, gives no entries and the reason, which every reader passes on: a page says it, a run in it
	 * is refused, the local API and a bug report name it.
	 */
	constexpr int64 MaxConversationFileBytes = 256 * 1024 * 1024;

	/** What a conversation gives its readers: its entries, or why it could not be read (then empty). */
	struct FConversationEntries
	{
		TArray<TSharedPtr<FJsonObject>> Entries;
		FString Problem;
	};

	/**
	 * The bytes the conversation holds so far: its file and the lines waiting in memory for it. The
	 * conversation's first that many bytes stay what they are, whatever is appended or written later.
	 */
	int64 ConversationBytes(const FString& SessionId);

	/** Bytes the listing reads from each end of a file: the title from the start, the summary from the end. */
	constexpr int32 ListingWindowBytes = 65536;
	/** Longest title in the listing, in UTF-16 code units, before "..." is added. */
	constexpr int32 MaxTitleLength = 200;

	/** The first MaxBytes of a file as UTF-8 text; empty when it cannot be read. */
	FString ReadFileHead(const FString& Path, int32 MaxBytes);

	/** The last MaxBytes of a file as UTF-8 text, starting at a line start (the whole file when it is smaller). */
	FString ReadFileTail(const FString& Path, int32 MaxBytes);

	/** Removes a "<references>" block that opens Text, and the whitespace after it. */
	void StripLeadingReferencesBlock(FString& Text);

	/** The title taken from the first user message among the lines of Text; empty when there is none. */
	FString ReadSessionTitle(const FString& Text);

	/** Fills the figures from the "session_meta" lines of Text, the last one deciding; true when there was one. */
	bool ReadSessionMeta(const FString& Text, FSessionSummary& OutSummary);

	/**
	 * The figures of the conversation's last "session_meta" line, read from the file's end back as far
	 * as it takes (the whole file at most); false when it has none.
	 */
	bool ReadLastSessionMeta(const FString& SessionId, FSessionSummary& OutSummary);

	/**
	 * Summaries of at most MaxCount conversations, newest first: the files named by a session id, and
	 * the conversations whose entries wait in memory because their file could not be written (not saved).
	 */
	TArray<FSessionSummary> ListSessions(int32 MaxCount);

	/** Every entry of the conversation, in file order; empty when the file is missing or the id is no session id. */
	TArray<TSharedPtr<FJsonObject>> LoadAllEntries(const FString& SessionId);
	/**
	 * The entries of the conversation's first UpToBytes bytes (all of it when negative), with the reason
	 * when it cannot be read; giving up (empty) as soon as ShouldStop says so, which is asked between
	 * lines. Any thread.
	 */
	FConversationEntries LoadEntries(const FString& SessionId, TFunctionRef<bool()> ShouldStop, int64 UpToBytes = -1);

	/**
	 * Reads the entries of the conversation's first UpToBytes bytes (all of it when negative) on a pool
	 * thread, so that no file, however big, holds the game thread: Shape gets them there and returns the
	 * work that hands its result over, which then runs on the game thread. While the module is started,
	 * its shut-down abandons the read (between lines) and the hand-over, so a read never holds the
	 * editor's exit.
	 */
	void LoadEntriesInBackground(const FString& SessionId, const TWeakPtr<bool, ESPMode::ThreadSafe>& ModuleAlive, int64 UpToBytes,
		TFunction<TFunction<void()>(FConversationEntries&&)> Shape);

	/**
	 * The model conversation rebuilt from the file, for a run that continues the session: user messages
	 * (with their images), assistant replies without thinking blocks, and tool results, in file order.
	 * A repeated assistant turn is dropped with the results that answer it, and every tool call left
	 * without a result gets the not-run result, so the history never loses a user message to the
	 * provider's pairing rule. An answer without tool calls that another answer follows with no user
	 * turn between (a retry's) was replaced by it: only the later one is sent. A conversation whose file
	 * cannot be read gives none, and OutProblem says why.
	 */
	TArray<TSharedPtr<FJsonValue>> LoadMessages(const FString& SessionId, FString* OutProblem = nullptr);

	/** The conversation's last "user_message" entry that the user wrote (not a synthetic one); null when it has none or cannot be read. */
	TSharedPtr<FJsonObject> LastUserMessageEntry(const FString& SessionId, FString* OutProblem = nullptr);
}
