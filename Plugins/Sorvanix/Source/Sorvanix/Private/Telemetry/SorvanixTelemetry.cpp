// The telemetry core: switches, the local record, the one dispatch path and the envelope.

#include "Telemetry/SorvanixTelemetry.h"

#include "Account/SorvanixAuth.h"
#include "Account/SorvanixCappedReply.h"
#include "Async/Async.h"
#include "HAL/PlatformMisc.h"
#include "Interfaces/IHttpResponse.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/EngineVersion.h"
#include "Misc/GameThread.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/ScopeLock.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Scrub/SorvanixScrubSinks.h"
#include "Shell/SorvanixProjectFile.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "SorvanixTelemetryInternal.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DEFINE_LOG_CATEGORY(LogSorvanixTelemetry);

namespace SorvanixTelemetry
{
	// The flags and switches are written on the game thread and read by reports on any thread.
	static std::atomic<bool> bInitialized{false};
	static std::atomic<bool> bEnabled{false};
	static std::atomic<bool> bConsentKnown{false};
	static std::atomic<bool> bConsentGiven{false};
	static std::atomic<bool> bRunsEnabled{true};
	static std::atomic<bool> bToolCallsEnabled{true};
	static std::atomic<bool> bErrorsEnabled{true};
	static std::atomic<bool> bCrashesEnabled{true};
	/** Start-up crash scans still running on a background thread; shut-down sleeps until they are done. */
	static int32 PendingCrashScans = 0;
	static std::mutex CrashScanMutex;
	static std::condition_variable CrashScanDone;

	// Written by Initialize before the crash scan starts and before the first report; read-only afterwards.
	static FString MachineId;
	static FString PluginVersion;

	static FCriticalSection RecordLock;
	static TUniquePtr<FSorvanixLogCapture> LogCapture;

	/** A prepared request, carried to the game thread by value. */
	struct FTelemetryRequest
	{
		FString Path;
		TSharedPtr<FJsonObject> Report;
		FSorvanixAuthSession Session;
	};

	/** One line of JSON: a record of the local log is read line by line. */
	static FString WriteJsonLine(const TSharedRef<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	static bool IsDisabledByEnvironment()
	{
		const FString Value = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_TELEMETRY_DISABLE"));
		return Value.Equals(TEXT("1"), ESearchCase::IgnoreCase) || Value.Equals(TEXT("true"), ESearchCase::IgnoreCase);
	}

	static FString FindPluginVersion()
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Sorvanix"));
		return Plugin.IsValid() ? Plugin->GetDescriptor().VersionName : FString();
	}

	/** Moves the record aside to its one predecessor when Adding more bytes would pass the cap. */
	static void RotateIfFull(const FString& Path, int64 Adding)
	{
		// The record is written only through the project's real folders.
		if (!SafeFile::IsReachedWithoutLinks(Path, SorvanixProjectFile::GetRoot()))
		{
			return;
		}
		struct stat Info;
		const FTCHARToUTF8 Native(*Path);
		if (::stat(Native.Get(), &Info) != 0 || Info.st_size == 0 || Info.st_size + Adding <= LocalLogCapBytes)
		{
			return;
		}
		const FTCHARToUTF8 Predecessor(*(Path + TEXT(".1")));
		::rename(Native.Get(), Predecessor.Get());
	}

	/**
	 * Appends Bytes to Path, creating it readable and writable by its owner only. A link or FIFO at its
	 * name, a linked folder on its way and a file with a second name are refused, and the mode of a
	 * file found there is left as it is: that file may be another's.
	 */
	static void AppendOwnerOnly(const FString& Path, const FString& Line, SorvanixSecretScrub::FScrubMark ScrubbedAt)
	{
		SafeFile::FWriteOptions Options;
		Options.Root = SorvanixProjectFile::GetRoot();
		Options.Mode = 0600;
		SorvanixScrubSinks::AppendFile(Path, Line, Options, nullptr, false, ScrubbedAt);
	}

	static void AppendLocalLog(const FString& Path, const TSharedPtr<FJsonObject>& Report)
	{
		const FString LogPath = GetLocalLogPath();
		SafeFile::MakeDirectories(FPaths::GetPath(LogPath), SorvanixProjectFile::GetRoot());
		TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetStringField(TEXT("ts"), FDateTime::UtcNow().ToIso8601());
		Record->SetStringField(TEXT("endpoint"), Path);
		Record->SetStringField(TEXT("machine_id"), MachineId);
		if (Report.IsValid())
		{
			Record->SetObjectField(TEXT("body"), Report);
		}
		// Scrubbed before its length is counted: what is counted is what is written.
		const SorvanixSecretScrub::FScrubMark ScrubbedAt = SorvanixSecretScrub::MarkNow();
		const FString Line = SorvanixScrubSinks::Text(WriteJsonLine(Record) + TEXT("\r\n"));
		const FTCHARToUTF8 Bytes(*Line);

		FScopeLock Lock(&RecordLock);
		RotateIfFull(LogPath, Bytes.Length());
		AppendOwnerOnly(LogPath, Line, ScrubbedAt);
	}

	/** Whether a report of Category may leave the machine now; the session is loaded only when everything else allows it. */
	static bool PassesGates(ETelemetryCategory Category, FSorvanixAuthSession& OutSession)
	{
		if (!bEnabled.load() || !bConsentKnown.load() || !bConsentGiven.load())
		{
			return false;
		}
		if (!IsCategoryEnabled(Category) || IsEngineExitRequested())
		{
			return false;
		}
		return SorvanixAuth::LoadSession(OutSession) && !OutSession.Token.IsEmpty();
	}

	static TSharedRef<FJsonObject> BuildEnvelope(const TSharedPtr<FJsonObject>& Report)
	{
		TSharedRef<FJsonObject> Envelope = MakeShared<FJsonObject>();
		Envelope->SetStringField(TEXT("machine_id"), MachineId);
		Envelope->SetStringField(TEXT("plugin_version"), PluginVersion);
		Envelope->SetStringField(TEXT("os"), TEXT("linux"));
		Envelope->SetStringField(TEXT("ue_version"), FEngineVersion::Current().ToString());
		if (Report.IsValid())
		{
			Envelope->SetObjectField(TEXT("data"), Report);
		}
		return Envelope;
	}

	static void SendEnvelope(const FTelemetryRequest& Request)
	{
		// No warning on this path: the log capture would turn it into another report.
		FSorvanixServiceRequest::FParts Parts = SorvanixAuth::BackendRequestParts(TEXT("POST"), Request.Path, Request.Session.Token, false);
		Parts.Body = BuildEnvelope(Request.Report);
		const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Http = FSorvanixServiceRequest::Create(MoveTemp(Parts)).MakeHttpRequest();
		Http->SetTimeout(10.0f);
		// Only the status matters; the reply's body is read no further than a small cap.
		const TSharedRef<FSorvanixCappedReply, ESPMode::ThreadSafe> Ignored = FSorvanixCappedReply::Attach(*Http, 64 * 1024);
		Http->OnProcessRequestComplete().BindLambda(
			[Path = Request.Path, Ignored](FHttpRequestPtr, FHttpResponsePtr Response, bool bConnected)
			{
				if (!bConnected || !Response.IsValid())
				{
					UE_LOG(LogSorvanixTelemetry, Verbose, TEXT("Telemetry %s: network error"), *Path);
					return;
				}
				const int32 Code = Response->GetResponseCode();
				if ((Code < 200 || Code > 299) && Code != 404)
				{
					UE_LOG(LogSorvanixTelemetry, Verbose, TEXT("Telemetry %s: HTTP %d"), *Path, Code);
				}
			});
		Http->ProcessRequest();
	}

	static void RegisterLogCapture()
	{
		FOutputDeviceRedirector* Log = FOutputDeviceRedirector::Get();
		if (Log != nullptr && !LogCapture.IsValid())
		{
			LogCapture = MakeUnique<FSorvanixLogCapture>();
			Log->AddOutputDevice(LogCapture.Get());
		}
	}

	static void UnregisterLogCapture()
	{
		FOutputDeviceRedirector* Log = FOutputDeviceRedirector::Get();
		if (Log != nullptr && LogCapture.IsValid())
		{
			Log->RemoveOutputDevice(LogCapture.Get());
		}
		LogCapture.Reset();
	}
}

void SorvanixTelemetry::Initialize()
{
	if (bInitialized.exchange(true))
	{
		return;
	}
	bEnabled.store(!IsDisabledByEnvironment());
	MachineId = SorvanixAuth::GetMachineId();
	PluginVersion = FindPluginVersion();
	RegisterLogCapture();
	{
		std::lock_guard<std::mutex> Lock(CrashScanMutex);
		++PendingCrashScans;
	}
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask, []()
	{
		ScanCrashFolders();
		std::lock_guard<std::mutex> Lock(CrashScanMutex);
		--PendingCrashScans;
		CrashScanDone.notify_all();
	});
	// The host name would identify the machine: the event says only that the plugin loaded. Sent
	// before the session check answers the consent, it would never leave the machine.
	if (!HoldPluginLoadedUntilConsent())
	{
		ReportEvent(TEXT("plugin_loaded"), MakeShared<FJsonObject>());
	}
	UE_LOG(LogSorvanixTelemetry, Log, TEXT("Telemetry initialized (enabled=%d, machine=%s)"), bEnabled.load() ? 1 : 0, *MachineId);
}

void SorvanixTelemetry::Shutdown()
{
	if (!bInitialized.load())
	{
		return;
	}
	// A scan still reading crash folders would otherwise report into whatever comes after this module.
	{
		std::unique_lock<std::mutex> Lock(CrashScanMutex);
		CrashScanDone.wait(Lock, []() { return PendingCrashScans == 0; });
	}
	ForgetHeldReports();
	ReportEvent(TEXT("plugin_unloaded"), MakeShared<FJsonObject>());
	UnregisterLogCapture();
	bInitialized.store(false);
	bEnabled.store(false);
}

bool SorvanixTelemetry::IsEnabled()
{
	return bInitialized.load() && bEnabled.load();
}

bool SorvanixTelemetry::IsInitialized()
{
	return bInitialized.load();
}

void SorvanixTelemetry::UpdateConsent(bool bConsented)
{
	bConsentGiven.store(bConsented);
	bConsentKnown.store(true);
	UE_LOG(LogSorvanixTelemetry, Verbose, TEXT("Telemetry consent updated: known=1 consented=%d"), bConsented ? 1 : 0);
	ReleaseHeldReports();
}

bool SorvanixTelemetry::IsConsentKnown()
{
	return bConsentKnown.load();
}

bool SorvanixTelemetry::HasConsented()
{
	return bConsentGiven.load();
}

void SorvanixTelemetry::UpdatePrefs(bool bRuns, bool bToolCalls, bool bErrors, bool bCrashes)
{
	bRunsEnabled.store(bRuns);
	bToolCallsEnabled.store(bToolCalls);
	bErrorsEnabled.store(bErrors);
	bCrashesEnabled.store(bCrashes);
	UE_LOG(LogSorvanixTelemetry, Verbose, TEXT("Telemetry prefs updated: runs=%d tool_calls=%d errors=%d crashes=%d"), bRuns ? 1 : 0,
		bToolCalls ? 1 : 0, bErrors ? 1 : 0, bCrashes ? 1 : 0);
}

bool SorvanixTelemetry::IsCategoryEnabled(ETelemetryCategory Category)
{
	switch (Category)
	{
	case ETelemetryCategory::Runs:
		return bRunsEnabled.load();
	case ETelemetryCategory::ToolCalls:
		return bToolCallsEnabled.load();
	case ETelemetryCategory::Errors:
		return bErrorsEnabled.load();
	case ETelemetryCategory::Crashes:
		return bCrashesEnabled.load();
	default:
		return true;
	}
}

void SorvanixTelemetry::WaitForCrashScanForTesting()
{
	std::unique_lock<std::mutex> Lock(CrashScanMutex);
	CrashScanDone.wait(Lock, []() { return PendingCrashScans == 0; });
}

void SorvanixTelemetry::ResetConsentAndPrefsForTesting()
{
	ForgetHeldReports();
	bConsentKnown.store(false);
	bConsentGiven.store(false);
	UpdatePrefs(true, true, true, true);
}

SorvanixTelemetry::ETelemetryCategory SorvanixTelemetry::CategoryForEventType(const FString& Type)
{
	if (Type.Equals(TEXT("tool_call"), ESearchCase::IgnoreCase))
	{
		return ETelemetryCategory::ToolCalls;
	}
	static const TCHAR* const ErrorTypes[] = {TEXT("log_warning"), TEXT("log_error"), TEXT("api_error"), TEXT("t3d_inject_error"), TEXT("compile_error")};
	for (const TCHAR* ErrorType : ErrorTypes)
	{
		if (Type.Equals(ErrorType, ESearchCase::IgnoreCase))
		{
			return ETelemetryCategory::Errors;
		}
	}
	return ETelemetryCategory::Always;
}

FString SorvanixTelemetry::GetLocalLogPath()
{
	return FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Logs"), TEXT("Sorvanix-telemetry.jsonl"));
}

void SorvanixTelemetry::ReportEvent(const FString& Type, TSharedPtr<FJsonObject> Payload)
{
	if (!bInitialized.load())
	{
		return;
	}
	TSharedPtr<FJsonObject> Event = MakeShared<FJsonObject>();
	Event->SetStringField(TEXT("type"), Type);
	Event->SetStringField(TEXT("created_at"), FDateTime::UtcNow().ToIso8601());
	if (Payload.IsValid())
	{
		Event->SetObjectField(TEXT("payload"), Payload);
	}
	Dispatch(TEXT("/api/v1/telemetry/events"), Event, CategoryForEventType(Type));
}

void SorvanixTelemetry::ReportCrash(TSharedPtr<FJsonObject> Crash)
{
	if (!bInitialized.load())
	{
		return;
	}
	Dispatch(TEXT("/api/v1/telemetry/crashes"), Crash.IsValid() ? Crash : MakeShared<FJsonObject>(), ETelemetryCategory::Crashes);
}

void SorvanixTelemetry::Dispatch(const FString& Path, TSharedPtr<FJsonObject> Report, ETelemetryCategory Category)
{
	// Scrubbed as values, leaf by leaf, so that no escaping of the JSON text can hide a path.
	const TSharedPtr<FJsonObject> Scrubbed = SanitizeJsonObject(Report);
	AppendLocalLog(Path, Scrubbed);

	FTelemetryRequest Request{Path, Scrubbed, FSorvanixAuthSession()};
	if (!PassesGates(Category, Request.Session))
	{
		return;
	}
	if (IsInGameThread())
	{
		SendEnvelope(Request);
		return;
	}
	AsyncTask(ENamedThreads::GameThread, [Request = MoveTemp(Request)]() { SendEnvelope(Request); });
}
