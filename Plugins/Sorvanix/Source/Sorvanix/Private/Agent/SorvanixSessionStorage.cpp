#include "Agent/SorvanixSessionStorage.h"

#include "Async/Async.h"
#include "Agent/SorvanixMessageBlocks.h"

#include "Agent/SorvanixAgent.h"
#include "Scrub/SorvanixScrubSinks.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Misc/ScopeLock.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <sys/stat.h>

DEFINE_LOG_CATEGORY(LogSorvanixSession);

const TCHAR* const SorvanixSessionStorage::InvalidSessionIdCode = TEXT("invalid_session_id");
const TCHAR* const SorvanixSessionStorage::InvalidSessionIdMessage = TEXT("Session id must be a GUID (8-4-4-4-12)");

namespace
{
	constexpr double TicksPerDay = 864000000000.0;

	/**
	 * The conversations this process appended to, by file: the lines each file still lacks, in order.
	 * A line that could not be written waits here and goes first with the next append, so a file only
	 * ever holds a conversation's beginning, never one with a gap; readers add these lines to what the
	 * file holds, so nothing said is lost while the editor runs, whatever the disk does.
	 */
	struct FConversationInMemory
	{
		TArray<FString> UnwrittenLines;
		/** Where the first of UnwrittenLines was scrubbed from: all of them are scrubbed while it is current. */
		SorvanixSecretScrub::FScrubMark UnwrittenScrubbedAt;
		/** The characters of UnwrittenLines together. */
		int64 WaitingChars = 0;
		/** The failed write has been logged; a run appends many entries, the log gets one line. */
		bool bWarned = false;
		/** Entries dropped from memory since the file last took a write (logged once). */
		int32 DroppedEntries = 0;
		/** When the first of the waiting lines came, and the last: History's dates for a conversation without a file. */
		FDateTime FirstWaiting;
		FDateTime LastWaiting;
	};
	FCriticalSection ConversationsLock;
	TMap<FString, FConversationInMemory> Conversations;

	/** The project folder: conversation files are written and deleted only through its real folders. */
	FString ProjectRoot()
	{
		return FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
	}

	SafeFile::FWriteOptions OwnerOnlyInProject()
	{
		SafeFile::FWriteOptions Options;
		Options.Root = ProjectRoot();
		Options.Mode = 0600;
		return Options;
	}

	/** The "type" of a serialized entry line, or "entry" when it has none. */
	FString EntryTypeOfLine(const FString& Line)
	{
		TSharedPtr<FJsonObject> Entry;
		FString Type;
		if (FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Line), Entry) && Entry.IsValid() && Entry->TryGetStringField(TEXT("type"), Type) && !Type.IsEmpty())
		{
			return Type;
		}
		return TEXT("entry");
	}

	/** Drops the oldest waiting lines while they hold more than MaxWaitingBytes (the newest stays), counting them by type. */
	int32 DropOldestBeyondCap(FConversationInMemory& Conversation, TMap<FString, int32>& OutDropped)
	{
		int32 Dropped = 0;
		while (Conversation.UnwrittenLines.Num() > 1 && Conversation.WaitingChars * int64(sizeof(TCHAR)) > SorvanixSessionStorage::MaxWaitingBytes)
		{
			Conversation.WaitingChars -= Conversation.UnwrittenLines[0].Len();
			++OutDropped.FindOrAdd(EntryTypeOfLine(Conversation.UnwrittenLines[0]));
			Conversation.UnwrittenLines.RemoveAt(0);
			++Dropped;
		}
		Conversation.DroppedEntries += Dropped;
		return Dropped;
	}

	/** Creates the sessions folder (and its parents) through no link and keeps it closed to other users. */
	bool EnsureOwnerOnlyFolder(const FString& Folder, FSafeFileStatus& OutStatus)
	{
		if (!SafeFile::MakeDirectories(Folder, ProjectRoot(), 0700, nullptr, &OutStatus))
		{
			return false;
		}
		if (chmod(TCHAR_TO_UTF8(*Folder), 0700) != 0)
		{
			OutStatus.Error = ESafeFileError::Failed;
			OutStatus.SystemError = errno;
			return false;
		}
		return true;
	}

	/**
	 * Appends the text with one open, write and close, to a regular file readable by its owner only
	 * (made when missing), never through a link; a failed write leaves the file as it was, and a file
	 * it made goes again (History would list it as an empty conversation). A last line that lost its
	 * end (a crash mid-write) keeps its own line: the new text then starts a fresh one.
	 */
	bool AppendLines(const FString& Path, const FString& Text, SorvanixSecretScrub::FScrubMark ScrubbedAt, FSafeFileStatus& OutStatus)
	{
		const bool bMissing = !IFileManager::Get().FileExists(*Path);
		if (SorvanixScrubSinks::AppendFile(Path, Text, OwnerOnlyInProject(), &OutStatus, true, ScrubbedAt))
		{
			return true;
		}
		// Only a file of its own making: a regular file of one name where there was none.
		struct stat Info;
		if (bMissing && lstat(TCHAR_TO_UTF8(*Path), &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_nlink == 1)
		{
			SafeFile::DeleteFile(Path, nullptr, ProjectRoot());
		}
		return false;
	}

	/** A name the storage itself gives a conversation file: a session id in its lower-case form and ".jsonl". */
	bool IsConversationFileName(const FString& Name)
	{
		if (!Name.EndsWith(TEXT(".jsonl"), ESearchCase::CaseSensitive))
		{
			return false;
		}
		const FString BaseName = Name.LeftChop(6);
		FString Id;
		return SorvanixSessionStorage::NormalizeSessionId(BaseName, Id) && Id.Equals(BaseName, ESearchCase::CaseSensitive);
	}

	bool IsNumericText(const FString& Text)
	{
		int32 Index = (Text.StartsWith(TEXT("+")) || Text.StartsWith(TEXT("-"))) ? 1 : 0;
		bool bDigit = false;
		bool bPoint = false;
		for (; Index < Text.Len(); ++Index)
		{
			const TCHAR C = Text[Index];
			if (FChar::IsDigit(C))
			{
				bDigit = true;
			}
			else if (C == '.' && !bPoint)
			{
				bPoint = true;
			}
			else
			{
				return false;
			}
		}
		return bDigit;
	}
}

FString SorvanixSessionStorage::NewSessionId()
{
	return FGuid::NewGuid().ToString(EGuidFormats::DigitsWithHyphensLower);
}

bool SorvanixSessionStorage::NormalizeSessionId(const FString& Text, FString& OutId)
{
	static constexpr int32 GroupEnds[] = {8, 13, 18, 23};
	if (Text.Len() != 36)
	{
		return false;
	}
	for (int32 Index = 0; Index < Text.Len(); ++Index)
	{
		const bool bHyphenPlace = Index == GroupEnds[0] || Index == GroupEnds[1] || Index == GroupEnds[2] || Index == GroupEnds[3];
		if (bHyphenPlace ? Text[Index] != '-' : !FChar::IsHexDigit(Text[Index]))
		{
			return false;
		}
	}
	OutId = Text.ToLower();
	return true;
}

FString SorvanixSessionStorage::GetSessionsDir()
{
	return FPaths::ProjectSavedDir() / TEXT("Sorvanix") / TEXT("sessions");
}

FString SorvanixSessionStorage::GetSessionPath(const FString& SessionId)
{
	return GetSessionsDir() + TEXT("/") + SessionId + TEXT(".jsonl");
}

FString SorvanixSessionStorage::SerializeEntry(const TSharedPtr<FJsonObject>& Entry, SorvanixSecretScrub::FScrubMark ContentScrubbed)
{
	// Whatever an entry holds (a model's answer or a tool's result that quotes a key, a service's
	// echo) is scrubbed, value by value, before it reaches the file; a content its maker scrubbed
	// against every secret known now is taken as it is.
	const bool bContentScrubbed = SorvanixSecretScrub::IsCurrent(ContentScrubbed);
	TSharedPtr<FJsonObject> Scrubbed = MakeShared<FJsonObject>();
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Entry->Values)
	{
		const bool bAsItIs = bContentScrubbed && Field.Key.Equals(TEXT("content"), ESearchCase::CaseSensitive);
		Scrubbed->SetField(SorvanixScrubSinks::Text(Field.Key), bAsItIs ? Field.Value : SorvanixScrubSinks::Json(Field.Value));
	}
	FString Text;
	const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer =
		TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
	FJsonSerializer::Serialize(Scrubbed.ToSharedRef(), Writer);
	return Text;
}

FString SorvanixSessionStorage::DescribeDropped(const TMap<FString, int32>& Dropped)
{
	int32 Total = 0;
	TArray<FString> Kinds;
	for (const TPair<FString, int32>& Kind : Dropped)
	{
		Total += Kind.Value;
		Kinds.Add(FString::Printf(TEXT("%d %s"), Kind.Value, *Kind.Key));
	}
	return FString::Printf(TEXT("%d %s: %s"), Total, Total == 1 ? TEXT("entry") : TEXT("entries"), *FString::Join(Kinds, TEXT(", ")));
}

bool SorvanixSessionStorage::AppendEntry(const FString& SessionId, TSharedPtr<FJsonObject> Entry, FString* OutReason, TMap<FString, int32>* OutDropped,
	SorvanixSecretScrub::FScrubMark ContentScrubbed)
{
	if (!Entry.IsValid())
	{
		return true;
	}
	FString Id;
	if (!NormalizeSessionId(SessionId, Id))
	{
		UE_LOG(LogSorvanixSession, Warning, TEXT("Failed to append to session file: %s.jsonl"), *SessionId);
		if (OutReason != nullptr)
		{
			*OutReason = InvalidSessionIdMessage;
		}
		return false;
	}
	const FString Path = GetSessionPath(Id);
	FScopeLock Lock(&ConversationsLock);
	FConversationInMemory& Conversation = Conversations.FindOrAdd(Path);
	Conversation.LastWaiting = FDateTime::UtcNow();
	if (Conversation.UnwrittenLines.IsEmpty())
	{
		Conversation.FirstWaiting = Conversation.LastWaiting;
		Conversation.UnwrittenScrubbedAt = SorvanixSecretScrub::MarkNow();
	}
	Conversation.UnwrittenLines.Add(SerializeEntry(Entry, ContentScrubbed) + TEXT("\n"));
	Conversation.WaitingChars += Conversation.UnwrittenLines.Last().Len();
	FSafeFileStatus Status;
	if (EnsureOwnerOnlyFolder(GetSessionsDir(), Status) && AppendLines(Path, FString::Join(Conversation.UnwrittenLines, TEXT("")), Conversation.UnwrittenScrubbedAt, Status))
	{
		Conversation.UnwrittenLines.Reset();
		Conversation.WaitingChars = 0;
		Conversation.bWarned = false;
		Conversation.DroppedEntries = 0;
		return true;
	}
	if (!Conversation.bWarned)
	{
		Conversation.bWarned = true;
		UE_LOG(LogSorvanixSession, Warning, TEXT("Failed to append to session file: %s.jsonl (%s); its entries are kept in memory"), *Id,
			*Status.Describe());
	}
	const bool bFirstDrop = Conversation.DroppedEntries == 0;
	TMap<FString, int32> Dropped;
	if (DropOldestBeyondCap(Conversation, Dropped) > 0)
	{
		if (bFirstDrop)
		{
			UE_LOG(LogSorvanixSession, Warning, TEXT("Session %s: its unwritten entries passed %lld bytes; the oldest are dropped from memory (%s)"), *Id,
				MaxWaitingBytes, *DescribeDropped(Dropped));
		}
		for (const TPair<FString, int32>& Kind : OutDropped != nullptr ? Dropped : TMap<FString, int32>())
		{
			OutDropped->FindOrAdd(Kind.Key) += Kind.Value;
		}
	}
	if (OutReason != nullptr)
	{
		*OutReason = Status.Describe();
	}
	return false;
}

bool SorvanixSessionStorage::HasConversation(const FString& SessionId)
{
	FString Id;
	if (!NormalizeSessionId(SessionId, Id))
	{
		return false;
	}
	const FString Path = GetSessionPath(Id);
	{
		FScopeLock Lock(&ConversationsLock);
		if (Conversations.Contains(Path))
		{
			return true;
		}
	}
	return IFileManager::Get().FileExists(*Path);
}

bool SorvanixSessionStorage::WriteSessionMeta(const FString& SessionId, const FSessionSummary& Summary, FString* OutReason, TMap<FString, int32>* OutDropped)
{
	TSharedPtr<FJsonObject> Meta = MakeShared<FJsonObject>();
	Meta->SetStringField(TEXT("type"), TEXT("session_meta"));
	Meta->SetStringField(TEXT("session_id"), Summary.Id);
	Meta->SetStringField(TEXT("title"), Summary.Title);
	Meta->SetStringField(TEXT("model"), Summary.Model);
	Meta->SetStringField(TEXT("blueprint"), Summary.Blueprint);
	Meta->SetStringField(TEXT("status"), Summary.Status);
	Meta->SetStringField(TEXT("stop_reason"), Summary.StopReason);
	Meta->SetNumberField(TEXT("cost_usd"), Summary.CostUsd);
	Meta->SetNumberField(TEXT("turn_count"), Summary.TurnCount);
	Meta->SetNumberField(TEXT("total_input_tokens"), Summary.InputTokens);
	Meta->SetNumberField(TEXT("total_output_tokens"), Summary.OutputTokens);
	return AppendEntry(SessionId, Meta, OutReason, OutDropped);
}

bool SorvanixSessionStorage::DeleteSession(const FString& SessionId)
{
	FString Id;
	const bool bDeleted = NormalizeSessionId(SessionId, Id) && SafeFile::DeleteFile(GetSessionPath(Id), nullptr, ProjectRoot());
	if (!bDeleted)
	{
		UE_LOG(LogSorvanixSession, Warning, TEXT("Failed to delete session: %s"), *SessionId);
		return false;
	}
	{
		// What the file lacked goes with it: a later append starts the conversation afresh.
		FScopeLock Lock(&ConversationsLock);
		Conversations.Remove(GetSessionPath(Id));
	}
	UE_LOG(LogSorvanixSession, Log, TEXT("Deleted session: %s"), *Id);
	return true;
}

FSweepResult SorvanixSessionStorage::SweepExpiredSessions(const FString& SessionsDir, int32 RetentionDays, const TSet<FString>& KeptIds)
{
	FSweepResult Result;
	// Only the project's own folder, reached without a link, and only the files the storage names:
	// a linked folder or a file of another name is someone else's.
	TArray<FSafeFolderEntry> Entries;
	FSafeFileStatus Status;
	if (!SafeFile::ListFolder(SessionsDir, Entries, &Status, ProjectRoot()))
	{
		if (Status.Error == ESafeFileError::Link || Status.Error == ESafeFileError::Outside)
		{
			UE_LOG(LogSorvanixSession, Warning, TEXT("SweepExpiredSessions: %s is %s; nothing was deleted"), *SessionsDir, *Status.Describe());
		}
		return Result;
	}
	const FDateTime Now = FDateTime::UtcNow();
	for (const FSafeFolderEntry& Entry : Entries)
	{
		if (!Entry.bIsRegularFile || !IsConversationFileName(Entry.Name))
		{
			continue;
		}
		const FString Path = SessionsDir + TEXT("/") + Entry.Name;
		const double AgeDays = static_cast<double>((Now - Entry.ModificationTime).GetTicks()) / TicksPerDay;
		if (RetentionDays < 1 || AgeDays <= RetentionDays || KeptIds.Contains(Entry.Name.LeftChop(6)))
		{
			++Result.Kept;
		}
		else if (SafeFile::DeleteFile(Path, nullptr, ProjectRoot()))
		{
			++Result.Deleted;
		}
		else
		{
			UE_LOG(LogSorvanixSession, Warning, TEXT("SweepExpiredSessions: failed to delete %s"), *Path);
			++Result.Kept;
		}
	}
	return Result;
}

bool SorvanixSessionStorage::ParseRetentionDays(const FString& Value, int32& OutDays)
{
	OutDays = DefaultRetentionDays;
	if (Value.IsEmpty())
	{
		return true;
	}
	if (!IsNumericText(Value))
	{
		return false;
	}
	const double Days = FCString::Atod(*Value);
	OutDays = Days < 0.0 ? 0 : static_cast<int32>(FMath::Min(Days, static_cast<double>(MAX_int32)));
	return true;
}

namespace
{
	/** Conversation files are read only from the project's own sessions folder: one reached through a link leads elsewhere. */
	bool IsSessionsFolderReal()
	{
		return SafeFile::IsReachedWithoutLinks(SorvanixSessionStorage::GetSessionsDir(), ProjectRoot());
	}

	/** The bytes [Offset, Offset + Count) of a conversation file as text; empty when it is no regular file in the sessions folder. */
	FString ReadFileWindow(const FString& Path, int64 Offset, int64 Count)
	{
		TArray<uint8> Bytes;
		if (!IsSessionsFolderReal() || !SafeFile::ReadWindow(Bytes, Path, Offset, Count, nullptr, SorvanixSessionStorage::GetSessionsDir()))
		{
			return FString();
		}
		if (Bytes.Num() > 0 && Bytes.Last() == 0)
		{
			Bytes.Pop();
		}
		FString Text;
		FFileHelper::BufferToString(Text, Bytes.GetData(), Bytes.Num());
		return Text;
	}

	int64 FileSizeOf(const FString& Path)
	{
		const TUniquePtr<IFileHandle> Handle = IsSessionsFolderReal() ? SafeFile::OpenRead(Path, nullptr, SorvanixSessionStorage::GetSessionsDir()) : nullptr;
		return Handle ? Handle->Size() : -1;
	}

	/** The entries among the lines of Text: empty lines and lines that are not JSON objects (a cut line) are skipped. */
	TArray<TSharedPtr<FJsonObject>> ParseEntryLines(const FString& Text, TFunctionRef<bool()> ShouldStop = [] { return false; })
	{
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, true);
		TArray<TSharedPtr<FJsonObject>> Entries;
		for (const FString& Line : Lines)
		{
			if (ShouldStop())
			{
				return TArray<TSharedPtr<FJsonObject>>();
			}
			TSharedPtr<FJsonObject> Entry;
			if (FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Line), Entry) && Entry.IsValid())
			{
				Entries.Add(Entry);
			}
		}
		return Entries;
	}

	bool IsKind(const TSharedPtr<FJsonObject>& Entry, const TCHAR* Kind)
	{
		FString Type;
		return Entry->TryGetStringField(TEXT("type"), Type) && Type.Equals(Kind, ESearchCase::IgnoreCase);
	}

	/** A count field truncated toward zero; 0 when absent. */
	int32 CountField(const TSharedPtr<FJsonObject>& Entry, const TCHAR* Name)
	{
		double Value = 0.0;
		return Entry->TryGetNumberField(Name, Value) ? static_cast<int32>(Value) : 0;
	}

	/** The first MaxLength code units, one fewer when the cut would leave half of a surrogate pair. */
	FString CutTitle(const FString& Text)
	{
		const int32 MaxLength = SorvanixSessionStorage::MaxTitleLength;
		if (Text.Len() <= MaxLength)
		{
			return Text;
		}
		const TCHAR Last = Text[MaxLength - 1];
		const bool bHighSurrogateLast = Last >= 0xD800 && Last <= 0xDBFF;
		return Text.Left(bHighSurrogateLast ? MaxLength - 1 : MaxLength) + TEXT("...");
	}

	struct FListedFile
	{
		FString Name;
		FDateTime Modified;
	};

	/** Conversation files named by a session id, newest first. */
	TArray<FListedFile> ListConversationFiles(const FString& SessionsDir)
	{
		TArray<FString> Names;
		IFileManager::Get().FindFiles(Names, *(SessionsDir / TEXT("*.jsonl")), true, false);
		TArray<FListedFile> Files;
		for (const FString& Name : Names)
		{
			if (!IsConversationFileName(Name))
			{
				continue;
			}
			const FFileStatData Stat = IFileManager::Get().GetStatData(*(SessionsDir + TEXT("/") + Name));
			if (Stat.bIsValid)
			{
				Files.Add({Name, Stat.ModificationTime});
			}
		}
		Files.Sort([](const FListedFile& A, const FListedFile& B) { return A.Modified > B.Modified; });
		return Files;
	}
}

FString SorvanixSessionStorage::ReadFileHead(const FString& Path, int32 MaxBytes)
{
	const int64 Size = FileSizeOf(Path);
	return Size < 0 ? FString() : ReadFileWindow(Path, 0, FMath::Min<int64>(Size, FMath::Max(MaxBytes, 0)));
}

FString SorvanixSessionStorage::ReadFileTail(const FString& Path, int32 MaxBytes)
{
	const int64 Size = FileSizeOf(Path);
	if (Size < 0)
	{
		return FString();
	}
	if (Size <= MaxBytes)
	{
		return ReadFileHead(Path, MaxBytes);
	}
	FString Text = ReadFileWindow(Path, Size - MaxBytes, MaxBytes);
	int32 LineFeed = INDEX_NONE;
	if (Text.FindChar('\n', LineFeed))
	{
		Text.RightChopInline(LineFeed + 1);
	}
	return Text;
}

void SorvanixSessionStorage::StripLeadingReferencesBlock(FString& Text)
{
	if (!Text.StartsWith(TEXT("<references>"), ESearchCase::IgnoreCase))
	{
		return;
	}
	static const FString Closing = TEXT("</references>");
	const int32 End = Text.Find(Closing, ESearchCase::CaseSensitive);
	if (End == INDEX_NONE)
	{
		return;
	}
	Text.RightChopInline(End + Closing.Len());
	Text.TrimStartInline();
}

namespace
{
	/**
	 * The "content" of a user message whose line the listing's window cut: older conversations kept a
	 * pasted picture inline after the text, so the first message's line can be megabytes long while its
	 * text, written before the picture, lies whole inside the window. False when the text is cut too.
	 */
	bool ReadContentOfCutUserMessage(const FString& Line, FString& OutContent)
	{
		const TCHAR* const Key = TEXT(",\"content\":\"");
		const int32 KeyAt = Line.StartsWith(TEXT("{\"type\":\"user_message\""), ESearchCase::CaseSensitive) ? Line.Find(Key, ESearchCase::CaseSensitive) : INDEX_NONE;
		if (KeyAt == INDEX_NONE)
		{
			return false;
		}
		const int32 Start = KeyAt + FCString::Strlen(Key) - 1;
		for (int32 Index = Start + 1; Index < Line.Len(); ++Index)
		{
			if (Line[Index] == TEXT('\\'))
			{
				++Index;
				continue;
			}
			if (Line[Index] == TEXT('"'))
			{
				TArray<TSharedPtr<FJsonValue>> One;
				return FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("[") + Line.Mid(Start, Index - Start + 1) + TEXT("]")), One)
					&& One.Num() == 1 && One[0]->TryGetString(OutContent);
			}
		}
		return false;
	}
}

FString SorvanixSessionStorage::ReadSessionTitle(const FString& Text)
{
	TArray<FString> Lines;
	Text.ParseIntoArrayLines(Lines, true);
	for (const FString& Line : Lines)
	{
		TSharedPtr<FJsonObject> Entry;
		const bool bWhole = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Line), Entry) && Entry.IsValid();
		FString Content;
		if (bWhole ? IsKind(Entry, TEXT("user_message")) && Entry->TryGetStringField(TEXT("content"), Content) : ReadContentOfCutUserMessage(Line, Content))
		{
			StripLeadingReferencesBlock(Content);
			return CutTitle(Content);
		}
	}
	return FString();
}

bool SorvanixSessionStorage::ReadSessionMeta(const FString& Text, FSessionSummary& OutSummary)
{
	bool bFound = false;
	for (const TSharedPtr<FJsonObject>& Entry : ParseEntryLines(Text))
	{
		if (!IsKind(Entry, TEXT("session_meta")))
		{
			continue;
		}
		Entry->TryGetStringField(TEXT("model"), OutSummary.Model);
		Entry->TryGetStringField(TEXT("blueprint"), OutSummary.Blueprint);
		Entry->TryGetStringField(TEXT("status"), OutSummary.Status);
		Entry->TryGetStringField(TEXT("stop_reason"), OutSummary.StopReason);
		Entry->TryGetNumberField(TEXT("cost_usd"), OutSummary.CostUsd);
		OutSummary.TurnCount = CountField(Entry, TEXT("turn_count"));
		OutSummary.InputTokens = CountField(Entry, TEXT("total_input_tokens"));
		OutSummary.OutputTokens = CountField(Entry, TEXT("total_output_tokens"));
		bFound = true;
	}
	return bFound;
}

bool SorvanixSessionStorage::ReadLastSessionMeta(const FString& SessionId, FSessionSummary& OutSummary)
{
	FString Id;
	if (!NormalizeSessionId(SessionId, Id))
	{
		return false;
	}
	const FString Path = GetSessionPath(Id);
	const int64 Size = FileSizeOf(Path);
	// A file too large to read refuses the run that asks: none of it is read for figures to go on from.
	if (Size > MaxConversationFileBytes)
	{
		return false;
	}
	// A run that ended without its line (a crash) leaves the last one further back.
	for (int64 Window = ListingWindowBytes; Size > 0; Window *= 4)
	{
		const int32 Bytes = static_cast<int32>(FMath::Min<int64>(Window, MaxConversationFileBytes));
		if (ReadSessionMeta(ReadFileTail(Path, Bytes), OutSummary))
		{
			return true;
		}
		if (Bytes >= Size || Bytes >= MaxConversationFileBytes)
		{
			break;
		}
	}
	return false;
}

namespace
{
	int64 Utf8Bytes(const FString& Text)
	{
		return FTCHARToUTF8(*Text, Text.Len()).Length();
	}

	/** What every reader says of a conversation file that exists and cannot be read. */
	FString DescribeUnreadable(const FSafeFileStatus& Status)
	{
		return Status.Error == ESafeFileError::TooLarge
			? FString::Printf(TEXT("This conversation is too large to open: its file holds %.1f MB, and Sorvan reads conversations of up to %lld MB."),
				Status.Size / (1024.0 * 1024.0), SorvanixSessionStorage::MaxConversationFileBytes / (1024 * 1024))
			: FString::Printf(TEXT("This conversation's file cannot be read (%s)."), *Status.Describe());
	}

	/**
	 * The conversation file's first UpToBytes bytes (all of it when negative) as text; false when it
	 * cannot be read. A file of the conversation's own that cannot be read whole (too large, or the file
	 * system fails) puts the reason in OutProblem; what is no conversation file of its own (none there,
	 * a link, a FIFO) is read as nothing, and only the lines memory keeps for it count.
	 */
	bool ReadConversationFile(const FString& Path, int64 UpToBytes, FString& OutText, int64& OutFileBytes, FString* OutProblem)
	{
		FSafeFileStatus Status;
		TArray<uint8> Bytes;
		if (!IsSessionsFolderReal())
		{
			return false;
		}
		if (SafeFile::LoadFileToArray(Bytes, Path, SorvanixSessionStorage::MaxConversationFileBytes, &Status, SorvanixSessionStorage::GetSessionsDir()))
		{
			OutFileBytes = Bytes.Num();
			if (UpToBytes >= 0 && Bytes.Num() > UpToBytes)
			{
				Bytes.SetNum(static_cast<int32>(UpToBytes));
			}
			FFileHelper::BufferToString(OutText, Bytes.GetData(), Bytes.Num());
			return true;
		}
		if (OutProblem != nullptr && (Status.Error == ESafeFileError::TooLarge || Status.Error == ESafeFileError::Failed))
		{
			*OutProblem = DescribeUnreadable(Status);
		}
		return false;
	}

	/**
	 * The conversation's first UpToBytes bytes (all of it when negative): its file, then the lines this
	 * process could not write to it; false when the id names no session or there is neither, and when
	 * its file cannot be read (OutProblem says why).
	 */
	bool LoadSessionText(const FString& SessionId, FString& OutText, FString* OutProblem = nullptr, int64 UpToBytes = -1)
	{
		FString Id;
		if (!SorvanixSessionStorage::NormalizeSessionId(SessionId, Id))
		{
			return false;
		}
		const FString Path = SorvanixSessionStorage::GetSessionPath(Id);
		int64 FileBytes = 0;
		FString Problem;
		FScopeLock Lock(&ConversationsLock);
		const FConversationInMemory* Conversation = Conversations.Find(Path);
		if (Conversation == nullptr)
		{
			// Nothing of it is in memory: an append that starts meanwhile is read like any line still being written.
			Lock.Unlock();
			const bool bRead = ReadConversationFile(Path, UpToBytes, OutText, FileBytes, &Problem);
			if (OutProblem != nullptr)
			{
				*OutProblem = Problem;
			}
			return bRead;
		}
		// The file and the lines it lacks as one: an append now would move lines from one to the other.
		if (!ReadConversationFile(Path, UpToBytes, OutText, FileBytes, &Problem))
		{
			OutText.Reset();
			if (!Problem.IsEmpty() || Conversation->UnwrittenLines.IsEmpty())
			{
				if (OutProblem != nullptr)
				{
					*OutProblem = Problem;
				}
				return false;
			}
		}
		if (!Conversation->UnwrittenLines.IsEmpty() && !OutText.IsEmpty() && !OutText.EndsWith(TEXT("\n"), ESearchCase::CaseSensitive))
		{
			OutText += TEXT("\n");
		}
		int64 Room = UpToBytes < 0 ? MAX_int64 : UpToBytes - FileBytes;
		for (const FString& Line : Conversation->UnwrittenLines)
		{
			Room -= Utf8Bytes(Line);
			if (Room < 0)
			{
				break;
			}
			OutText += Line;
		}
		return true;
	}

	/** Title and figures of a conversation from the beginning and the end of its text. */
	void SummarizeText(const FString& Head, const FString& Tail, FSessionSummary& OutSummary)
	{
		OutSummary.Title = SorvanixSessionStorage::ReadSessionTitle(Head);
		if (OutSummary.Title.IsEmpty())
		{
			OutSummary.Title = TEXT("(empty session)");
		}
		SorvanixSessionStorage::ReadSessionMeta(Tail, OutSummary);
	}

	/** The conversations whose entries wait in memory, summarised from their file and those entries. */
	TArray<FSessionSummary> UnsavedConversations()
	{
		struct FWaiting
		{
			FString Id;
			FDateTime First;
			FDateTime Last;
		};
		TArray<FWaiting> Waiting;
		const FString SessionsDir = SorvanixSessionStorage::GetSessionsDir();
		{
			FScopeLock Lock(&ConversationsLock);
			for (const TPair<FString, FConversationInMemory>& Conversation : Conversations)
			{
				if (!Conversation.Value.UnwrittenLines.IsEmpty() && FPaths::GetPath(Conversation.Key) == SessionsDir)
				{
					Waiting.Add({FPaths::GetBaseFilename(Conversation.Key), Conversation.Value.FirstWaiting, Conversation.Value.LastWaiting});
				}
			}
		}
		TArray<FSessionSummary> Summaries;
		for (const FWaiting& Conversation : Waiting)
		{
			FString Text;
			if (!LoadSessionText(Conversation.Id, Text))
			{
				continue;
			}
			FSessionSummary Summary;
			Summary.Id = Conversation.Id;
			const FFileStatData Stat = IFileManager::Get().GetStatData(*SorvanixSessionStorage::GetSessionPath(Conversation.Id));
			Summary.Created = Stat.bIsValid ? Stat.CreationTime : Conversation.First;
			Summary.Modified = Conversation.Last;
			Summary.bSaved = false;
			SummarizeText(Text.Left(SorvanixSessionStorage::ListingWindowBytes), Text.Right(SorvanixSessionStorage::ListingWindowBytes), Summary);
			Summaries.Add(MoveTemp(Summary));
		}
		return Summaries;
	}
}

TArray<FSessionSummary> SorvanixSessionStorage::ListSessions(int32 MaxCount)
{
	TArray<FSessionSummary> Result;
	const FString SessionsDir = GetSessionsDir();
	const TArray<FListedFile> Files = ListConversationFiles(SessionsDir);
	for (int32 Index = 0; Index < FMath::Min(Files.Num(), MaxCount); ++Index)
	{
		const FString Path = SessionsDir + TEXT("/") + Files[Index].Name;
		FSessionSummary Summary;
		Summary.Id = FPaths::GetBaseFilename(Files[Index].Name);
		const FFileStatData Stat = IFileManager::Get().GetStatData(*Path);
		Summary.Created = Stat.CreationTime;
		Summary.Modified = Stat.ModificationTime;
		SummarizeText(ReadFileHead(Path, ListingWindowBytes), ReadFileTail(Path, ListingWindowBytes), Summary);
		Result.Add(Summary);
	}
	for (FSessionSummary& Unsaved : UnsavedConversations())
	{
		Result.RemoveAll([&Unsaved](const FSessionSummary& Listed) { return Listed.Id.Equals(Unsaved.Id, ESearchCase::IgnoreCase); });
		Result.Add(MoveTemp(Unsaved));
	}
	Result.Sort([](const FSessionSummary& A, const FSessionSummary& B) { return A.Modified > B.Modified; });
	Result.SetNum(FMath::Min(Result.Num(), FMath::Max(MaxCount, 0)));
	return Result;
}

namespace
{
	/** The value as an object whose "type" equals Type ignoring case; null otherwise. */
	TSharedPtr<FJsonObject> AsBlockOfType(const TSharedPtr<FJsonValue>& Value, const TCHAR* Type)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Value.IsValid() || !Value->TryGetObject(Object) || !IsKind(*Object, Type))
		{
			return nullptr;
		}
		return *Object;
	}

	TSharedPtr<FJsonValue> MakeMessage(const TCHAR* Role, const TArray<TSharedPtr<FJsonValue>>* Content)
	{
		TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
		Message->SetStringField(TEXT("role"), Role);
		if (Content)
		{
			Message->SetArrayField(TEXT("content"), *Content);
		}
		return MakeShared<FJsonValueObject>(Message);
	}

	/** What one LoadMessages call knows of the tool-use ids replayed so far (TSet compares ids ignoring case). */
	struct FReplayState
	{
		FString SessionId;
		TSet<FString> SeenIds;
		TSet<FString> DroppedIds;
		TArray<TSharedPtr<FJsonValue>> Messages;
		/** Index of the message the last tool_result_message entry went into; INDEX_NONE after any other. */
		int32 ResultsMessage = INDEX_NONE;
	};

	void ReplayUserMessage(const TSharedPtr<FJsonObject>& Entry, FReplayState& State)
	{
		FString Text;
		Entry->TryGetStringField(TEXT("content"), Text);
		const TArray<TSharedPtr<FJsonValue>>* Images = nullptr;
		if (!Entry->TryGetArrayField(TEXT("images"), Images) || Images->Num() == 0)
		{
			State.Messages.Add(SorvanixMessageBlocks::MakeTextMessage(TEXT("user"), Text));
			return;
		}
		TArray<TSharedPtr<FJsonValue>> Content;
		for (const TSharedPtr<FJsonValue>& Image : *Images)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			if (Image.IsValid() && Image->TryGetObject(Object))
			{
				Content.Add(SorvanixMessageBlocks::MakePictureBlock(**Object));
			}
		}
		Content.Add(SorvanixMessageBlocks::MakeTextBlock(Text));
		State.Messages.Add(MakeMessage(TEXT("user"), &Content));
	}

	TArray<FString> CollectToolUseIds(const TArray<TSharedPtr<FJsonValue>>& Blocks)
	{
		TArray<FString> Ids;
		for (const TSharedPtr<FJsonValue>& Value : Blocks)
		{
			const TSharedPtr<FJsonObject> Block = AsBlockOfType(Value, TEXT("tool_use"));
			FString Id;
			if (Block && Block->TryGetStringField(TEXT("id"), Id) && !Id.IsEmpty())
			{
				Ids.Add(Id);
			}
		}
		return Ids;
	}

	/**
	 * An answer the history ends with, when another follows it with no user turn between: a retry of
	 * the same turn replaced it, so the model is sent the later one alone. One with tool calls stays,
	 * for its calls are answered.
	 */
	void DropReplacedAnswer(FReplayState& State)
	{
		const TSharedPtr<FJsonObject> Last = State.Messages.IsEmpty() ? nullptr : State.Messages.Last()->AsObject();
		FString Role;
		const TArray<TSharedPtr<FJsonValue>>* Blocks = nullptr;
		if (!Last.IsValid() || !Last->TryGetStringField(TEXT("role"), Role) || Role != TEXT("assistant"))
		{
			return;
		}
		if (!Last->TryGetArrayField(TEXT("content"), Blocks) || CollectToolUseIds(*Blocks).IsEmpty())
		{
			State.Messages.Pop();
		}
	}

	void ReplayAssistantMessage(const TSharedPtr<FJsonObject>& Entry, FReplayState& State)
	{
		const TArray<TSharedPtr<FJsonValue>>* Blocks = nullptr;
		if (!Entry->TryGetArrayField(TEXT("content"), Blocks))
		{
			State.Messages.Add(MakeMessage(TEXT("assistant"), nullptr));
			return;
		}
		const TArray<FString> Ids = CollectToolUseIds(*Blocks);
		if (Ids.ContainsByPredicate([&State](const FString& Id) { return State.SeenIds.Contains(Id); }))
		{
			UE_LOG(LogSorvanixSession, Warning, TEXT("LoadMessages: dropping duplicate assistant turn (%d tool_use id(s) already seen) in session %s"),
				Ids.Num(), *State.SessionId);
			State.DroppedIds.Append(Ids);
			return;
		}
		State.SeenIds.Append(Ids);
		DropReplacedAnswer(State);
		TArray<TSharedPtr<FJsonValue>> Content;
		for (const TSharedPtr<FJsonValue>& Value : *Blocks)
		{
			const TSharedPtr<FJsonObject>* Block = nullptr;
			if (!Value.IsValid() || !Value->TryGetObject(Block) || IsKind(*Block, TEXT("thinking")) || IsKind(*Block, TEXT("redacted_thinking")))
			{
				continue;
			}
			if ((*Block)->HasField(SorvanixReplyFields::UnparsedInput))
			{
				// The record keeps the arguments the model wrote; the service gets the call with its empty input.
				TSharedPtr<FJsonObject> Sent = MakeShared<FJsonObject>(**Block);
				Sent->RemoveField(SorvanixReplyFields::UnparsedInput);
				Sent->RemoveField(SorvanixReplyFields::CutOff);
				Content.Add(MakeShared<FJsonValueObject>(Sent));
				continue;
			}
			Content.Add(Value);
		}
		State.Messages.Add(MakeMessage(TEXT("assistant"), &Content));
	}

	bool AnswersDroppedTurn(const TSharedPtr<FJsonValue>& Value, const TSet<FString>& DroppedIds)
	{
		const TSharedPtr<FJsonObject> Block = AsBlockOfType(Value, TEXT("tool_result"));
		FString Id;
		return Block && Block->TryGetStringField(TEXT("tool_use_id"), Id) && !Id.IsEmpty() && DroppedIds.Contains(Id);
	}

	void ReplayToolResults(const TSharedPtr<FJsonObject>& Entry, FReplayState& State)
	{
		const TArray<TSharedPtr<FJsonValue>>* Results = nullptr;
		if (!Entry->TryGetArrayField(TEXT("results"), Results))
		{
			State.Messages.Add(MakeMessage(TEXT("user"), nullptr));
			return;
		}
		TArray<TSharedPtr<FJsonValue>> Content;
		for (const TSharedPtr<FJsonValue>& Value : *Results)
		{
			if (!AnswersDroppedTurn(Value, State.DroppedIds))
			{
				Content.Add(Value);
			}
		}
		if (Content.Num() == 0)
		{
			return;
		}
		// The results of one tool phase are recorded one entry per call, as each call ends.
		if (State.ResultsMessage == State.Messages.Num() - 1 && State.ResultsMessage != INDEX_NONE)
		{
			TArray<TSharedPtr<FJsonValue>> Joined = State.Messages.Last()->AsObject()->GetArrayField(TEXT("content"));
			Joined.Append(Content);
			State.Messages.Last()->AsObject()->SetArrayField(TEXT("content"), MoveTemp(Joined));
			return;
		}
		State.Messages.Add(MakeMessage(TEXT("user"), &Content));
		State.ResultsMessage = State.Messages.Num() - 1;
	}

	FString RoleOf(const TSharedPtr<FJsonValue>& Message)
	{
		FString Role;
		Message->AsObject()->TryGetStringField(TEXT("role"), Role);
		return Role;
	}

	/** The tool-use ids that the message at Index answers; none when it is no user message. */
	TSet<FString> AnsweredIdsAt(const TArray<TSharedPtr<FJsonValue>>& Messages, int32 Index)
	{
		TSet<FString> Answered;
		const TArray<TSharedPtr<FJsonValue>>* Content = nullptr;
		if (!Messages.IsValidIndex(Index) || RoleOf(Messages[Index]) != TEXT("user")
			|| !Messages[Index]->AsObject()->TryGetArrayField(TEXT("content"), Content))
		{
			return Answered;
		}
		for (const TSharedPtr<FJsonValue>& Value : *Content)
		{
			const TSharedPtr<FJsonObject> Block = AsBlockOfType(Value, TEXT("tool_result"));
			FString Id;
			if (Block && Block->TryGetStringField(TEXT("tool_use_id"), Id))
			{
				Answered.Add(Id);
			}
		}
		return Answered;
	}

	/**
	 * Puts the not-run results at the front of the user message at Index (a text content becomes a
	 * text block after them), or inserts a user message of them there when that message is no user's.
	 */
	void PrependResults(TArray<TSharedPtr<FJsonValue>>& Messages, int32 Index, const TArray<TSharedPtr<FJsonValue>>& Results)
	{
		if (!Messages.IsValidIndex(Index) || RoleOf(Messages[Index]) != TEXT("user"))
		{
			Messages.Insert(MakeMessage(TEXT("user"), &Results), Index);
			return;
		}
		const TSharedPtr<FJsonObject> Message = Messages[Index]->AsObject();
		TArray<TSharedPtr<FJsonValue>> Content = Results;
		const TArray<TSharedPtr<FJsonValue>>* Existing = nullptr;
		FString Text;
		if (Message->TryGetArrayField(TEXT("content"), Existing))
		{
			Content.Append(*Existing);
		}
		else if (Message->TryGetStringField(TEXT("content"), Text) && !Text.IsEmpty())
		{
			// The model services refuse an empty text block.
			Content.Add(SorvanixMessageBlocks::MakeTextBlock(Text));
		}
		Message->SetArrayField(TEXT("content"), Content);
	}

	/** Gives every tool call that the next message does not answer the not-run result; returns how many. */
	int32 AnswerUnansweredToolCalls(TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		int32 Filled = 0;
		for (int32 Index = 0; Index < Messages.Num(); ++Index)
		{
			const TArray<TSharedPtr<FJsonValue>>* Blocks = nullptr;
			if (RoleOf(Messages[Index]) != TEXT("assistant") || !Messages[Index]->AsObject()->TryGetArrayField(TEXT("content"), Blocks))
			{
				continue;
			}
			const TSet<FString> Answered = AnsweredIdsAt(Messages, Index + 1);
			TArray<TSharedPtr<FJsonValue>> NotRun;
			for (const FString& Id : CollectToolUseIds(*Blocks))
			{
				if (!Answered.Contains(Id))
				{
					NotRun.Add(MakeShared<FJsonValueObject>(FSorvanixAgent::MakeUnknownOutcomeToolResult(Id)));
				}
			}
			if (NotRun.Num() > 0)
			{
				PrependResults(Messages, Index + 1, NotRun);
				Filled += NotRun.Num();
			}
		}
		return Filled;
	}
}

int64 SorvanixSessionStorage::ConversationBytes(const FString& SessionId)
{
	FString Id;
	if (!NormalizeSessionId(SessionId, Id))
	{
		return 0;
	}
	const FString Path = GetSessionPath(Id);
	// Appends take the lock while they write: the file and the lines waiting for it are read as one.
	FScopeLock Lock(&ConversationsLock);
	int64 Bytes = FMath::Max<int64>(FileSizeOf(Path), 0);
	if (const FConversationInMemory* Conversation = Conversations.Find(Path))
	{
		for (const FString& Line : Conversation->UnwrittenLines)
		{
			Bytes += Utf8Bytes(Line);
		}
	}
	return Bytes;
}

TArray<TSharedPtr<FJsonObject>> SorvanixSessionStorage::LoadAllEntries(const FString& SessionId)
{
	return LoadEntries(SessionId, []() { return false; }).Entries;
}

SorvanixSessionStorage::FConversationEntries SorvanixSessionStorage::LoadEntries(const FString& SessionId, TFunctionRef<bool()> ShouldStop, int64 UpToBytes)
{
	FConversationEntries Loaded;
	FString Text;
	if (LoadSessionText(SessionId, Text, &Loaded.Problem, UpToBytes) && !ShouldStop())
	{
		Loaded.Entries = ParseEntryLines(Text, ShouldStop);
	}
	return Loaded;
}

void SorvanixSessionStorage::LoadEntriesInBackground(const FString& SessionId, const TWeakPtr<bool, ESPMode::ThreadSafe>& ModuleAlive, int64 UpToBytes,
	TFunction<TFunction<void()>(FConversationEntries&&)> Shape)
{
	// Without a started module there is no shut-down to watch for.
	const bool bWatchModule = ModuleAlive.IsValid();
	const auto IsModuleHere = [ModuleAlive, bWatchModule]() { return !bWatchModule || ModuleAlive.IsValid(); };
	Async(EAsyncExecution::ThreadPool, [SessionId, UpToBytes, IsModuleHere, Shape = MoveTemp(Shape)]()
	{
		FConversationEntries Loaded = LoadEntries(SessionId, [&IsModuleHere]() { return !IsModuleHere(); }, UpToBytes);
		if (!IsModuleHere())
		{
			return;
		}
		TFunction<void()> HandOver = Shape(MoveTemp(Loaded));
		AsyncTask(ENamedThreads::GameThread, [IsModuleHere, HandOver = MoveTemp(HandOver)]()
		{
			if (IsModuleHere() && HandOver)
			{
				HandOver();
			}
		});
	});
}

TSharedPtr<FJsonObject> SorvanixSessionStorage::LastUserMessageEntry(const FString& SessionId, FString* OutProblem)
{
	FConversationEntries Loaded = LoadEntries(SessionId, []() { return false; });
	if (OutProblem != nullptr)
	{
		*OutProblem = Loaded.Problem;
	}
	const TArray<TSharedPtr<FJsonObject>>& Entries = Loaded.Entries;
	for (int32 Index = Entries.Num() - 1; Index >= 0; --Index)
	{
		bool bSynthetic = false;
		if (IsKind(Entries[Index], TEXT("user_message")) && !(Entries[Index]->TryGetBoolField(TEXT("synthetic"), bSynthetic) && bSynthetic))
		{
			return Entries[Index];
		}
	}
	return nullptr;
}

TArray<TSharedPtr<FJsonValue>> SorvanixSessionStorage::LoadMessages(const FString& SessionId, FString* OutProblem)
{
	FString Text;
	FString Problem;
	const bool bRead = LoadSessionText(SessionId, Text, &Problem);
	if (OutProblem != nullptr)
	{
		*OutProblem = Problem;
	}
	if (!bRead)
	{
		UE_LOG(LogSorvanixSession, Warning, TEXT("Failed to load session file: %s.jsonl%s%s"), *SessionId, Problem.IsEmpty() ? TEXT("") : TEXT(": "), *Problem);
		return TArray<TSharedPtr<FJsonValue>>();
	}
	FReplayState State;
	State.SessionId = SessionId;
	for (const TSharedPtr<FJsonObject>& Entry : ParseEntryLines(Text))
	{
		if (IsKind(Entry, TEXT("user_message")))
		{
			ReplayUserMessage(Entry, State);
		}
		else if (IsKind(Entry, TEXT("assistant_message")))
		{
			ReplayAssistantMessage(Entry, State);
		}
		else if (IsKind(Entry, TEXT("tool_result_message")))
		{
			ReplayToolResults(Entry, State);
		}
	}
	// Repairs for what older runs stored and the services refuse: ids repeated within a reply, blank texts.
	FSorvanixAgent::RenameRepeatedToolUseIds(State.Messages);
	FSorvanixAgent::DropBlankTextBlocks(State.Messages);
	const int32 UnknownCount = AnswerUnansweredToolCalls(State.Messages);
	if (UnknownCount > 0)
	{
		UE_LOG(LogSorvanixSession, Log, TEXT("LoadMessages: %d tool call(s) without a result marked not known to have run in session %s"),
			UnknownCount, *SessionId);
	}
	UE_LOG(LogSorvanixSession, Log, TEXT("Loaded %d messages from session %s"), State.Messages.Num(), *SessionId);
	return State.Messages;
}
