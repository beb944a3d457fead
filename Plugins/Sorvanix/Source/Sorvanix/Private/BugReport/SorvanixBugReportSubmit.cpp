// The bug report's request: body, conversation attachment within its limit, bearer token, and the reply.

#include "Account/SorvanixAuth.h"
#include "Account/SorvanixCappedReply.h"
#include "Async/Async.h"
#include "BugReport/SSorvanixBugReportDialog.h"
#include "HAL/PlatformProcess.h"
#include "Interfaces/IHttpResponse.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/EngineVersion.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Modules/ModuleManager.h"
#include "Shell/SorvanixModule.h"
#include "Telemetry/SorvanixTelemetry.h"

namespace SorvanixBugReport
{
	// Entries are dropped from the front 32 at a time between measurements, so a conversation of
	// 1000 entries is serialized at most about 32 times while it is cut, rather than once per
	// entry.
	static constexpr int32 DropChunk = 32;

	// Serializes the whole array and counts its TCHARs, the same unit as MaxChars, so each call
	// costs time in proportion to the attachment's size.
	static int32 JsonLength(const TArray<TSharedPtr<FJsonValue>>& Array)
	{
		FString Text;
		FJsonSerializer::Serialize(Array, TJsonWriterFactory<TCHAR>::Create(&Text));
		return Text.Len();
	}

	static TArray<TSharedPtr<FJsonValue>> ScrubbedEntries(const TArray<TSharedPtr<FJsonObject>>& Loaded)
	{
		// Keeps the loaded order, one output per input, which the trimming depends on when it
		// removes from the front and keeps the rest.
		TArray<TSharedPtr<FJsonValue>> Entries;
		// The conversation names the user's files as freely as a run report does, and leaves the machine the same way: scrubbed.
		for (const TSharedPtr<FJsonObject>& Entry : Loaded)
		{
			Entries.Add(MakeShared<FJsonValueObject>(SorvanixTelemetry::SanitizeJsonObject(Entry)));
		}
		return Entries;
	}

	/** The module's alive token, so that its shut-down abandons a read; none when the module is not loaded. */
	static TWeakPtr<bool, ESPMode::ThreadSafe> ModuleAlive()
	{
		const FSorvanixModule* Module = FModuleManager::GetModulePtr<FSorvanixModule>(TEXT("Sorvanix"));
		// An empty weak pointer here is not a shut-down: callers test IsValid on the result once,
		// up front, to tell "not loaded" from "expired later".
		return Module != nullptr ? Module->GetAliveToken() : TWeakPtr<bool, ESPMode::ThreadSafe>();
	}

	static TArray<TSharedPtr<FJsonValue>> WithMarker(const TArray<TSharedPtr<FJsonValue>>& Entries, int32 Dropped)
	{
		// The marker becomes the array's last element, as {"_truncated": true, "dropped_count":
		// N}. Entries is copied rather than changed, so the trimming loop can measure a candidate
		// without committing to it.
		TSharedPtr<FJsonObject> Marker = MakeShared<FJsonObject>();
		Marker->SetBoolField(TEXT("_truncated"), true);
		Marker->SetNumberField(TEXT("dropped_count"), Dropped);
		TArray<TSharedPtr<FJsonValue>> Result = Entries;
		Result.Add(MakeShared<FJsonValueObject>(Marker));
		return Result;
	}

	static FString PluginVersion()
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Sorvanix"));
		// An empty string when the plugin is not found.
		return Plugin.IsValid() ? Plugin->GetDescriptor().VersionName : FString();
	}

	/** The report's request but for its scrub: Data in the envelope every report has, sent with the sign-in token. */
	static FSorvanixServiceRequest::FParts ReportRequestParts(const TSharedRef<FJsonObject>& Data, const FString& Token)
	{
		// The method, path and bearer token come from the auth helper; only the JSON body is built
		// here.
		FSorvanixServiceRequest::FParts Parts = SorvanixAuth::BackendRequestParts(TEXT("POST"), TEXT("/api/v1/bugs/report"), Token);
		TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
		Body->SetStringField(TEXT("machine_id"), SorvanixAuth::GetMachineId());
		Body->SetStringField(TEXT("os"), TEXT("linux"));
		Body->SetStringField(TEXT("plugin_version"), PluginVersion());
		Body->SetStringField(TEXT("ue_version"), FEngineVersion::Current().ToString());
		// SetObjectField stores the shared Data object itself, so fields added to Data after this
		// call still end up in the sent body; SubmitReport relies on that when it attaches the
		// telemetry after building Parts.
		Body->SetObjectField(TEXT("data"), Data);
		Parts.Body = Body;
		return Parts;
	}

	/** The service's own reason for a refusal, or "HTTP <status>". */
	static FString FailureReason(const FHttpResponsePtr& Response, const FSorvanixCappedReply& ReplyBody)
	{
		TSharedPtr<FJsonObject> Reply;
		FString Error;
		const FString Body = ReplyBody.GetText();
		// Each step can fall through to the status fallback: an empty body, text that is not JSON,
		// or a missing or empty "error" string. {"error":"rate limited"} gives "rate limited",
		// while an HTML page with status 502 gives "HTTP 502".
		if (!Body.IsEmpty() && FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Body), Reply) && Reply.IsValid()
			&& Reply->TryGetStringField(TEXT("error"), Error) && !Error.IsEmpty())
		{
			return Error;
		}
		// Response is dereferenced without a check, so callers must pass a valid response;
		// HandleReportResponse rules out null before it calls this.
		return FString::Printf(TEXT("HTTP %d"), Response->GetResponseCode());
	}
}

TArray<TSharedPtr<FJsonValue>> SSorvanixBugReportDialog::BuildTelemetryAttachment(const FString& InSessionId, int32 MaxChars, TFunctionRef<bool()> ShouldStop)
{
	using namespace SorvanixBugReport;
	// ShouldStop is handed on to the read, which lets a module shut-down cut a long read short.
	const SorvanixSessionStorage::FConversationEntries Loaded = SorvanixSessionStorage::LoadEntries(InSessionId, ShouldStop);
	if (!Loaded.Problem.IsEmpty())
	{
		// The report says why it carries none of the conversation.
		const TSharedRef<FJsonObject> Marker = MakeShared<FJsonObject>();
		Marker->SetStringField(TEXT("_unreadable"), Loaded.Problem);
		return {MakeShared<FJsonValueObject>(Marker)};
	}
	TArray<TSharedPtr<FJsonValue>> Entries = ScrubbedEntries(Loaded.Entries);
	// Under the limit, the attachment is every scrubbed entry with no marker.
	if (JsonLength(Entries) <= MaxChars)
	{
		return Entries;
	}
	// The newest entries stay; the marker is measured with them, so the whole attachment keeps to the limit.
	int32 Dropped = 0;
	// For example, with 100 entries, a limit of 30000 and a full size of 40000, the first pass
	// drops 32 and measures 68 entries plus the marker. If that is still over, it drops to 36,
	// then 4, then 0. When nothing fits, the result is only the marker, with dropped_count equal
	// to the total.
	while (Entries.Num() > 0)
	{
		const int32 Count = FMath::Min(DropChunk, Entries.Num());
		Entries.RemoveAt(0, Count);
		Dropped += Count;
		if (JsonLength(WithMarker(Entries, Dropped)) <= MaxChars)
		{
			break;
		}
	}
	// The break leaves only the measured copy behind, so the marker is built once more for the
	// returned array.
	return WithMarker(Entries, Dropped);
}

void SSorvanixBugReportDialog::LoadTelemetrySnapshot()
{
	// The two flags make repeat calls do nothing while a read is running or after it has finished.
	if (bTelemetryStatsLoaded || bTelemetryStatsLoading)
	{
		return;
	}
	if (SessionId.IsEmpty())
	{
		TelemetryEntryCount = 0;
		TelemetryChars = 0;
		bTelemetryStatsLoaded = true;
		return;
	}
	// A conversation can be hundreds of megabytes: it is read and measured off the game thread.
	bTelemetryStatsLoading = true;
	// The callbacks hold only a weak reference, so closing the dialog during a long read neither
	// keeps it alive nor lets the results touch a destroyed widget.
	const TWeakPtr<SSorvanixBugReportDialog> Weak = StaticCastSharedRef<SSorvanixBugReportDialog>(AsShared());
	SorvanixSessionStorage::LoadEntriesInBackground(SessionId, SorvanixBugReport::ModuleAlive(), -1, [Weak](SorvanixSessionStorage::FConversationEntries&& Loaded)
	{
		// The counts describe the whole scrubbed conversation before any cut to the attachment
		// limit. On a load problem, they count whatever Entries holds and the problem text is
		// carried along.
		const TArray<TSharedPtr<FJsonValue>> Entries = SorvanixBugReport::ScrubbedEntries(Loaded.Entries);
		const int32 Count = Entries.Num();
		const int32 Chars = SorvanixBugReport::JsonLength(Entries);
		// The measuring happens in the background callback. Only the returned function writes the
		// dialog's fields, and it first checks that the dialog still exists.
		return TFunction<void()>([Weak, Count, Chars, Problem = MoveTemp(Loaded.Problem)]()
		{
			if (const TSharedPtr<SSorvanixBugReportDialog> Dialog = Weak.Pin())
			{
				Dialog->TelemetryEntryCount = Count;
				Dialog->TelemetryChars = Chars;
				Dialog->TelemetryProblem = Problem;
				Dialog->bTelemetryStatsLoaded = true;
				Dialog->bTelemetryStatsLoading = false;
				Dialog->UpdateTelemetryPreview();
			}
		});
	});
}

void SSorvanixBugReportDialog::SubmitReport(const FString& Description, bool bIncludeTelemetry)
{
	FSorvanixAuthSession Session;
	if (!SorvanixAuth::LoadSession(Session) || Session.Token.IsEmpty())
	{
		// The submit state is reset here because no request will ever complete to reset it.
		bIsSubmitting = false;
		SetControlsEnabled(true);
		SetStatus(TEXT("You must be signed in to submit a bug report."), true);
		return;
	}
	TSharedRef<FJsonObject> Data = MakeShared<FJsonObject>();
	// The description is scrubbed of paths the same way the conversation entries are scrubbed of
	// theirs.
	Data->SetStringField(TEXT("description"), SorvanixTelemetry::SanitizePaths(Description));
	if (!SessionId.IsEmpty())
	{
		Data->SetStringField(TEXT("session_id"), SessionId);
	}
	FSorvanixServiceRequest::FParts Parts = SorvanixBugReport::ReportRequestParts(Data, Session.Token);
	// Without a conversation, or when the user leaves it out, the report is sent at once on this
	// thread.
	if (SessionId.IsEmpty() || !bIncludeTelemetry)
	{
		SendReport(FSorvanixServiceRequest::Create(MoveTemp(Parts)));
		return;
	}
	// The conversation is read, cut to the limit and scrubbed off the game thread; the report leaves once it is attached.
	const TWeakPtr<SSorvanixBugReportDialog> Weak = StaticCastSharedRef<SSorvanixBugReportDialog>(AsShared());
	const TWeakPtr<bool, ESPMode::ThreadSafe> Alive = SorvanixBugReport::ModuleAlive();
	// Recorded before the pool task starts. If the module was not loaded at submit time, the empty
	// token is not read as a shut-down; otherwise, once the token expires, the read is abandoned
	// and nothing is sent.
	const bool bWatchModule = Alive.IsValid();
	Async(EAsyncExecution::ThreadPool, [Weak, Data, Parts = MoveTemp(Parts), Id = SessionId, Alive, bWatchModule]() mutable
	{
		// The check keeps its own copy of the module's liveness flag: this pool task is gone when the game thread runs the reply.
		const auto IsModuleHere = [Alive, bWatchModule]() { return !bWatchModule || Alive.IsValid(); };
		// Adding the array to Data after Parts was built still reaches the body, because the body
		// holds the same Data object.
		Data->SetArrayField(TEXT("telemetry"), BuildTelemetryAttachment(Id, AttachmentLimit, [&IsModuleHere]() { return !IsModuleHere(); }));
		// The request is wrapped in a shared pointer so that the game-thread lambda can carry it
		// after this pool task has ended.
		const TSharedRef<FSorvanixServiceRequest> Report = MakeShared<FSorvanixServiceRequest>(FSorvanixServiceRequest::Create(MoveTemp(Parts)));
		AsyncTask(ENamedThreads::GameThread, [Weak, Report, IsModuleHere]()
		{
			const TSharedPtr<SSorvanixBugReportDialog> Dialog = Weak.Pin();
			// A closed dialog or an unloaded module drops the report without sending it.
			if (Dialog.IsValid() && IsModuleHere())
			{
				Dialog->SendReport(*Report);
			}
		});
	});
}

void SSorvanixBugReportDialog::SendReport(const FSorvanixServiceRequest& Report)
{
	const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Request = Report.MakeHttpRequest();
	// A 30-second limit, so a stalled service ends as a network error instead of leaving the
	// dialog disabled.
	Request->SetTimeout(30.0f);
	const TWeakPtr<SSorvanixBugReportDialog> Weak = StaticCastSharedRef<SSorvanixBugReportDialog>(AsShared());
	// The capped reply collects at most ServiceReplyMaxBytes of the body and records when that cap
	// was exceeded.
	const TSharedRef<FSorvanixCappedReply, ESPMode::ThreadSafe> ReplyBody = FSorvanixCappedReply::Attach(*Request, FSorvanixCappedReply::ServiceReplyMaxBytes);
	Request->OnProcessRequestComplete().BindLambda(
		[Weak, ReplyBody](FHttpRequestPtr, FHttpResponsePtr Response, bool bConnected)
		{
			// Completion may arrive off the game thread; the handler touches widgets, so it is
			// moved to the game thread and runs only if the dialog still exists.
			AsyncTask(ENamedThreads::GameThread,
				[Weak, Response, bConnected, ReplyBody]()
				{
					if (const TSharedPtr<SSorvanixBugReportDialog> Dialog = Weak.Pin())
					{
						Dialog->HandleReportResponse(Response, bConnected, *ReplyBody);
					}
				});
		});
	if (!Request->ProcessRequest())
	{
		// A request that cannot start never completes, so it is reported straight away as a
		// connection failure.
		HandleReportResponse(nullptr, false, *ReplyBody);
	}
}

void SSorvanixBugReportDialog::HandleReportResponse(FHttpResponsePtr Response, bool bConnected, const FSorvanixCappedReply& ReplyBody)
{
	bIsSubmitting = false;
	SetControlsEnabled(true);
	// An oversized reply is checked first, before the connection state, so a truncated body is
	// never parsed for an error message.
	if (ReplyBody.IsTooLarge())
	{
		SetStatus(TEXT("Failed: malformed response. Please try again."), true);
		return;
	}
	if (!bConnected || !Response.IsValid())
	{
		SetStatus(TEXT("Failed: network error. Please try again."), true);
		return;
	}
	const int32 Code = Response->GetResponseCode();
	// Only 2xx counts as success: 204 succeeds, while 301 or 404 fails with the service's reason.
	if (Code < 200 || Code > 299)
	{
		SetStatus(FString::Printf(TEXT("Failed: %s"), *SorvanixBugReport::FailureReason(Response, ReplyBody)), true);
		return;
	}
	SetStatus(TEXT("Reported. Thank you!"), false);
	const TWeakPtr<SSorvanixBugReportDialog> Weak = StaticCastSharedRef<SSorvanixBugReportDialog>(AsShared());
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask,
		[Weak]()
		{
			// The sleep runs on a background thread so the success message stays visible for two
			// seconds without blocking the editor. The close then goes back to the game thread,
			// and only if the dialog still exists.
			FPlatformProcess::Sleep(2.0f);
			AsyncTask(ENamedThreads::GameThread,
				[Weak]()
				{
					if (const TSharedPtr<SSorvanixBugReportDialog> Dialog = Weak.Pin())
					{
						Dialog->CloseDialog();
					}
				});
		});
}
