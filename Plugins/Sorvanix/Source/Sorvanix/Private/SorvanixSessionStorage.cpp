/*
 * Keeps each session as an append-only JSON Lines file named by its lower-case GUID in the
 * project's Saved/Sorvanix/sessions folder. Every write, a session_meta summary included, goes
 * through AppendEntry: the id is validated, the folder and file are created with owner-only
 * permissions, and one condensed JSON object is appended as one line. Append failures are logged
 * once per session. SweepExpiredSessions deletes files by modification age, and ParseRetentionDays
 * turns configuration text into the day count it uses.
 */
#include "SorvanixSessionStorage.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DEFINE_LOG_CATEGORY(LogSorvanixSession);

const TCHAR* const SorvanixSessionStorage::InvalidSessionIdCode = TEXT("invalid_session_id");
const TCHAR* const SorvanixSessionStorage::InvalidSessionIdMessage = TEXT("Session id must be a GUID (8-4-4-4-12)");

namespace
{
	// FDateTime ticks are 100 ns, so a day is 86400 s × 10,000,000 ticks.
	constexpr double TicksPerDay = 864000000000.0;

	/** Sessions whose failed append has been reported: a run appends many entries, the log gets one line. */
	FCriticalSection WarnedSessionsLock;
	// The set is never cleared, so each id warns at most once for the life of the process.
	TSet<FString> WarnedSessions;

	void WarnAppendFailedOnce(const FString& SessionId)
	{
		{
			// Only the set check is locked; the log call happens outside the lock.
			FScopeLock Lock(&WarnedSessionsLock);
			if (WarnedSessions.Contains(SessionId))
			{
				return;
			}
			WarnedSessions.Add(SessionId);
		}
		UE_LOG(LogSorvanixSession, Warning, TEXT("Failed to append to session file: %s.jsonl"), *SessionId);
	}

	/** Creates the sessions folder (and its parents) and keeps it closed to other users. */
	bool EnsureOwnerOnlyFolder(const FString& Folder)
	{
		if (!IFileManager::Get().MakeDirectory(*Folder, true))
		{
			return false;
		}
		// The folder permissions are reset on every append, which also tightens a folder that
		// already exists.
		return chmod(TCHAR_TO_UTF8(*Folder), 0700) == 0;
	}

	/** Creates the file readable and writable by its owner only, unless it exists already. */
	bool EnsureOwnerOnlyFile(const FString& Path)
	{
		// There is no O_TRUNC, so existing content stays; mode 0600 applies only when the file is
		// created here.
		const int Handle = open(TCHAR_TO_UTF8(*Path), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
		if (Handle < 0)
		{
			return false;
		}
		close(Handle);
		return true;
	}

	bool IsNumericText(const FString& Text)
	{
		// An optional sign, then digits with at most one point: "+2.5", ".5" and "5." pass, while
		// "1e3", " 5" and "-" fail.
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
		// At least one digit is required, so "." or "+" alone is rejected.
		return bDigit;
	}
}

FString SorvanixSessionStorage::NewSessionId()
{
	return FGuid::NewGuid().ToString(EGuidFormats::DigitsWithHyphensLower);
}

bool SorvanixSessionStorage::NormalizeSessionId(const FString& Text, FString& OutId)
{
	// Hyphens at 8, 13, 18 and 23 give the 8-4-4-4-12 grouping; every other position must be a hex
	// digit.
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
	// Lower-casing maps ids that differ only in letter case to the same file.
	OutId = Text.ToLower();
	return true;
}

FString SorvanixSessionStorage::GetSessionsDir()
{
	return FPaths::ProjectSavedDir() / TEXT("Sorvanix") / TEXT("sessions");
}

FString SorvanixSessionStorage::GetSessionPath(const FString& SessionId)
{
	// The id is not checked here; AppendEntry and DeleteSession normalize it before calling.
	return GetSessionsDir() + TEXT("/") + SessionId + TEXT(".jsonl");
}

FString SorvanixSessionStorage::SerializeEntry(const TSharedPtr<FJsonObject>& Entry)
{
	FString Text;
	const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer =
		TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
	// ToSharedRef needs a valid pointer; AppendEntry returns early on a null entry before reaching
	// this.
	FJsonSerializer::Serialize(Entry.ToSharedRef(), Writer);
	return Text;
}

void SorvanixSessionStorage::AppendEntry(const FString& SessionId, TSharedPtr<FJsonObject> Entry)
{
	if (!Entry.IsValid())
	{
		return;
	}
	FString Id;
	if (!NormalizeSessionId(SessionId, Id))
	{
		// An invalid id is warned about under its raw text, since there is no normalized form.
		WarnAppendFailedOnce(SessionId);
		return;
	}
	const FString Path = GetSessionPath(Id);
	const FString Line = SerializeEntry(Entry) + TEXT("\n");
	// The steps short-circuit in order: folder, then file, then a UTF-8 append without BOM, so
	// each stored line stays a self-contained JSON object.
	const bool bWritten = EnsureOwnerOnlyFolder(GetSessionsDir()) && EnsureOwnerOnlyFile(Path)
		&& FFileHelper::SaveStringToFile(Line, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM, nullptr, FILEWRITE_Append);
	if (!bWritten)
	{
		WarnAppendFailedOnce(Id);
	}
}

void SorvanixSessionStorage::WriteSessionMeta(const FString& SessionId, const FSessionSummary& Summary)
{
	TSharedPtr<FJsonObject> Meta = MakeShared<FJsonObject>();
	// The summary is stored as just one more appended line, with its counts and cost as JSON
	// numbers.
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
	// The file is chosen by SessionId, while the entry records Summary.Id.
	AppendEntry(SessionId, Meta);
}

bool SorvanixSessionStorage::DeleteSession(const FString& SessionId)
{
	FString Id;
	const bool bDeleted = NormalizeSessionId(SessionId, Id) && IFileManager::Get().Delete(*GetSessionPath(Id), false, false, true);
	if (!bDeleted)
	{
		UE_LOG(LogSorvanixSession, Warning, TEXT("Failed to delete session: %s"), *SessionId);
		return false;
	}
	UE_LOG(LogSorvanixSession, Log, TEXT("Deleted session: %s"), *Id);
	return true;
}

FSweepResult SorvanixSessionStorage::SweepExpiredSessions(const FString& SessionsDir, int32 RetentionDays)
{
	FSweepResult Result;
	TArray<FString> Names;
	// FindFiles returns bare file names, so the folder is joined back on below.
	IFileManager::Get().FindFiles(Names, *(SessionsDir / TEXT("*.jsonl")), true, false);
	const FDateTime Now = FDateTime::UtcNow();
	for (const FString& Name : Names)
	{
		const FString Path = SessionsDir + TEXT("/") + Name;
		const FFileStatData Stat = IFileManager::Get().GetStatData(*Path);
		// Files that cannot be stat'ed are counted neither as kept nor as deleted.
		if (!Stat.bIsValid)
		{
			continue;
		}
		// A file modified 36 hours ago is 1.5 days old: with 1 retention day it is deleted, and
		// with 2 it is kept.
		const double AgeDays = static_cast<double>((Now - Stat.ModificationTime).GetTicks()) / TicksPerDay;
		// A retention below 1 turns deletion off and keeps every file.
		if (RetentionDays < 1 || AgeDays <= RetentionDays)
		{
			++Result.Kept;
		}
		else if (IFileManager::Get().Delete(*Path, false, false, true))
		{
			++Result.Deleted;
		}
		else
		{
			UE_LOG(LogSorvanixSession, Warning, TEXT("SweepExpiredSessions: failed to delete %s"), *Path);
			// A failed delete counts as kept.
			++Result.Kept;
		}
	}
	return Result;
}

bool SorvanixSessionStorage::ParseRetentionDays(const FString& Value, int32& OutDays)
{
	// The default is set first, so both empty input and rejected text leave OutDays at
	// DefaultRetentionDays.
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
	// Fractions truncate ("7.9" gives 7), negatives clamp to 0, which turns the sweep off, and
	// huge values clamp to MAX_int32.
	OutDays = Days < 0.0 ? 0 : static_cast<int32>(FMath::Min(Days, static_cast<double>(MAX_int32)));
	return true;
}
