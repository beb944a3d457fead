// Reports that come from no caller of their own: editor crash folders and the module's own warnings.

#include "Telemetry/SorvanixTelemetry.h"
#include "SorvanixTelemetryInternal.h"

#include "HAL/PlatformTime.h"
#include "Misc/ScopeLock.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Shell/SorvanixProjectFile.h"
#include "Scrub/SorvanixScrubSinks.h"

namespace SorvanixTelemetry
{
	static constexpr int32 CrashContextChars = 65536;
	static constexpr int32 LogTailChars = 32768;
	static constexpr int32 CapturedMessageChars = 2000;

	/** Largest crash file read: more than any report keeps of it. */
	static constexpr int64 MaxCrashFileBytes = 64 * 1024 * 1024;

	static FString CrashesDir()
	{
		return FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Crashes"));
	}

	static FDateTime ReadCrashMark()
	{
		FString Text;
		FDateTime Mark(0);
		if (SorvanixProjectFile::LoadOwnText(GetCrashesSeenPath(), 4096, Text) && FDateTime::ParseIso8601(*Text.TrimStartAndEnd(), Mark))
		{
			return Mark;
		}
		return FDateTime(0);
	}

	/** Held start-up reports: guarded by one lock, so a scan and the consent's arrival never both miss them. */
	struct FHeldReports
	{
		FCriticalSection Lock;
		TArray<TSharedPtr<FJsonObject>> Crashes;
		FDateTime NewestCrash = FDateTime(0);
		bool bPluginLoaded = false;
	};

	static FHeldReports& HeldReports()
	{
		static FHeldReports Held;
		return Held;
	}

	static void WriteCrashMark(const FDateTime& Newest)
	{
		if (Newest <= ReadCrashMark())
		{
			return;
		}
		// Written aside and moved in: a reader never finds the marker without its time, which would
		// report every crash again.
		SorvanixProjectFile::SaveText(GetCrashesSeenPath(), Newest.ToIso8601());
	}

	/** With the consent known: each report goes through the gates (sent with consent, only recorded without), then the crashes count as seen. */
	static void ReportCrashesAndMark(const TArray<TSharedPtr<FJsonObject>>& Crashes, const FDateTime& Newest)
	{
		for (const TSharedPtr<FJsonObject>& Crash : Crashes)
		{
			ReportCrash(Crash);
		}
		WriteCrashMark(Newest);
	}

	/**
	 * A file of the crash folder, read only when it really is one of its own: a project handed over
	 * may fill its crash folders as it likes, and their text leaves the machine. A link (or a second
	 * name) of a file elsewhere, or a file larger than any report holds, is left out.
	 */
	static FString ReadText(const FString& Folder, const TCHAR* Name)
	{
		FString Text;
		SafeFile::LoadFileToString(Text, FPaths::Combine(Folder, Name), MaxCrashFileBytes, nullptr, Folder);
		return Text;
	}

	static TSharedPtr<FJsonObject> BuildCrashReport(const FString& Folder, const FDateTime& Stamp)
	{
		TSharedPtr<FJsonObject> Crash = MakeShared<FJsonObject>();
		Crash->SetStringField(TEXT("occurred_at"), Stamp.ToIso8601());
		Crash->SetStringField(TEXT("folder"), FPaths::GetCleanFilename(Folder));
		// Each text is scrubbed as it was whole before it is cut: a key the cut runs through goes whole.
		const FString Context = ReadText(Folder, TEXT("CrashContext.runtime-xml"));
		if (!Context.IsEmpty())
		{
			Crash->SetStringField(TEXT("crash_context"), SorvanixScrubSinks::Head(Context, CrashContextChars));
		}
		FString Log = ReadText(Folder, TEXT("Sorvanix.log"));
		if (Log.IsEmpty())
		{
			Log = ReadText(Folder, TEXT("UnrealEditor.log"));
		}
		if (!Log.IsEmpty())
		{
			Crash->SetStringField(TEXT("log_tail"), SorvanixScrubSinks::Tail(Log, LogTailChars));
		}
		return Crash;
	}

	/** The capture's window: each distinct line once, and a bounded number of lines, per window. */
	struct FCaptureWindow
	{
		FCriticalSection Lock;
		double StartedAt = -1.0;
		TSet<FString> Seen;

		bool Admit(const FString& Key)
		{
			FScopeLock Guard(&Lock);
			const double Now = FPlatformTime::Seconds();
			if (StartedAt < 0.0 || Now - StartedAt >= CaptureWindowSeconds)
			{
				StartedAt = Now;
				Seen.Reset();
			}
			if (Seen.Num() >= CapturedLinesPerWindow || Seen.Contains(Key))
			{
				return false;
			}
			Seen.Add(Key);
			return true;
		}

		void Reset()
		{
			FScopeLock Guard(&Lock);
			StartedAt = -1.0;
			Seen.Reset();
		}
	};

	static FCaptureWindow& CaptureWindow()
	{
		static FCaptureWindow Window;
		return Window;
	}
}

FString SorvanixTelemetry::GetCrashesSeenPath()
{
	return FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Logs"), TEXT(".sorvan_telemetry_crashes_seen"));
}

void SorvanixTelemetry::ScanCrashFolders()
{
	// Only the project's own folders count: a Crashes folder reached through a link, and any entry of
	// it that is a link, lead elsewhere.
	const FString Root = CrashesDir();
	TArray<FSafeFolderEntry> Entries;
	if (!SafeFile::ListFolder(Root, Entries, nullptr, SorvanixProjectFile::GetRoot()))
	{
		return;
	}
	const FDateTime Mark = ReadCrashMark();
	FDateTime Newest = Mark;
	TArray<TSharedPtr<FJsonObject>> Crashes;
	for (const FSafeFolderEntry& Entry : Entries)
	{
		if (!Entry.bIsDirectory)
		{
			continue;
		}
		const FString Folder = FPaths::Combine(Root, Entry.Name);
		const FDateTime Stamp = Entry.ModificationTime;
		if (Stamp <= Mark)
		{
			continue;
		}
		if (Stamp > Newest)
		{
			Newest = Stamp;
		}
		Crashes.Add(BuildCrashReport(Folder, Stamp));
	}
	if (!Crashes.IsEmpty())
	{
		HoldOrReportCrashes(MoveTemp(Crashes), Newest);
	}
}

void SorvanixTelemetry::HoldOrReportCrashes(TArray<TSharedPtr<FJsonObject>> Crashes, const FDateTime& Newest)
{
	{
		FHeldReports& Held = HeldReports();
		FScopeLock Lock(&Held.Lock);
		if (!IsConsentKnown())
		{
			for (const TSharedPtr<FJsonObject>& Crash : Crashes)
			{
				const FString Folder = Crash->GetStringField(TEXT("folder"));
				if (!Held.Crashes.ContainsByPredicate([&Folder](const TSharedPtr<FJsonObject>& Waiting) { return Waiting->GetStringField(TEXT("folder")) == Folder; }))
				{
					Held.Crashes.Add(Crash);
				}
			}
			Held.NewestCrash = FMath::Max(Held.NewestCrash, Newest);
			return;
		}
	}
	ReportCrashesAndMark(Crashes, Newest);
}

void SorvanixTelemetry::ReleaseHeldReports()
{
	TArray<TSharedPtr<FJsonObject>> Crashes;
	FDateTime Newest(0);
	bool bPluginLoaded = false;
	{
		FHeldReports& Held = HeldReports();
		FScopeLock Lock(&Held.Lock);
		Crashes = MoveTemp(Held.Crashes);
		Held.Crashes.Reset();
		Newest = Held.NewestCrash;
		Held.NewestCrash = FDateTime(0);
		bPluginLoaded = Held.bPluginLoaded;
		Held.bPluginLoaded = false;
	}
	if (bPluginLoaded)
	{
		ReportEvent(TEXT("plugin_loaded"), MakeShared<FJsonObject>());
	}
	if (!Crashes.IsEmpty())
	{
		ReportCrashesAndMark(Crashes, Newest);
	}
}

void SorvanixTelemetry::ForgetHeldReports()
{
	FHeldReports& Held = HeldReports();
	FScopeLock Lock(&Held.Lock);
	Held.Crashes.Reset();
	Held.NewestCrash = FDateTime(0);
	Held.bPluginLoaded = false;
}

bool SorvanixTelemetry::HoldPluginLoadedUntilConsent()
{
	FHeldReports& Held = HeldReports();
	FScopeLock Lock(&Held.Lock);
	if (IsConsentKnown())
	{
		return false;
	}
	Held.bPluginLoaded = true;
	return true;
}

void SorvanixTelemetry::ResetLogCaptureWindowForTesting()
{
	CaptureWindow().Reset();
}

void FSorvanixLogCapture::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	if (Verbosity != ELogVerbosity::Error && Verbosity != ELogVerbosity::Warning)
	{
		return;
	}
	const FString Name = Category.ToString();
	if (!Name.Left(11).Equals(TEXT("LogSorvanix"), ESearchCase::IgnoreCase) || Name.Len() < 11)
	{
		return;
	}
	const bool bError = Verbosity == ELogVerbosity::Error;
	const FString Message = SorvanixTelemetry::SanitizePaths(V != nullptr ? FString(V) : FString()).Left(SorvanixTelemetry::CapturedMessageChars);
	// A storm of one line, or of many, must not flood the record or the service.
	if (!SorvanixTelemetry::CaptureWindow().Admit(FString::Printf(TEXT("%d|%s|%s"), bError ? 1 : 0, *Name, *Message)))
	{
		return;
	}
	TSharedPtr<FJsonObject> Payload = MakeShared<FJsonObject>();
	Payload->SetStringField(TEXT("level"), bError ? TEXT("error") : TEXT("warning"));
	Payload->SetStringField(TEXT("category"), Name);
	Payload->SetStringField(TEXT("message"), Message);
	SorvanixTelemetry::ReportEvent(bError ? TEXT("log_error") : TEXT("log_warning"), Payload);
}
