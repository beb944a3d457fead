#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/DateTime.h"

struct FSorvanixAuthSession;

/**
 * Usage, error and crash reports for the maker's service. Every report is appended to a local record
 * in the project's log folder; it is sent only while telemetry is enabled, the user has acknowledged
 * the telemetry notice, the report's category is switched on, the editor is not exiting and a sign-in
 * session is stored. Every text that leaves the machine has the user's paths scrubbed first.
 */
namespace SorvanixTelemetry
{
	/** The start of an agent run. */
	struct FRunStartPayload
	{
		FString ClientRunId;
		FDateTime StartedAt;
		FString Model;
		FString SessionId;
		FString InitialPrompt;
		FString ProjectName;
		FString BlueprintPath;
	};

	/** One message of a run: the user's, a model reply, or a turn's tool results. */
	struct FRunMessagePayload
	{
		FString ClientRunId;
		int32 Idx = 0;
		FString Role;
		TSharedPtr<FJsonValue> Content;
		FString Model;
		int32 InputTokens = 0;
		int32 OutputTokens = 0;
		int32 CacheReadTokens = 0;
		int32 CacheCreationTokens = 0;
		int32 DurationMs = 0;
	};

	/** The end of an agent run. */
	struct FRunEndPayload
	{
		FString ClientRunId;
		FDateTime EndedAt;
		FString Status;
		FString StopReason;
		int32 NumSteps = 0;
		int32 NumToolCalls = 0;
		int32 InputTokens = 0;
		int32 OutputTokens = 0;
		int32 CacheReadTokens = 0;
		int32 CacheCreationTokens = 0;
		double CostUsd = 0.0;
		FString ErrorMessage;
	};

	/** The gate a report passes: Always has no switch, the others follow the service's preferences. */
	enum class ETelemetryCategory : uint8
	{
		Always = 0,
		Runs = 1,
		ToolCalls = 2,
		Errors = 3,
		Crashes = 4,
	};

	/** Start-up (the module's last step) and shut-down (right after the module's alive token goes). */
	void Initialize();
	void Shutdown();

	/** True while telemetry is initialised and not disabled by SORVAN_TELEMETRY_DISABLE. */
	bool IsEnabled();
	bool IsInitialized();

	/** Mirror of the service's answer on the telemetry notice; known stays true once set. */
	void UpdateConsent(bool bConsented);
	bool IsConsentKnown();
	bool HasConsented();

	/** The service's four category switches, all on until it says otherwise. */
	void UpdatePrefs(bool bRuns, bool bToolCalls, bool bErrors, bool bCrashes);
	bool IsCategoryEnabled(ETelemetryCategory Category);

	/** Test seam: consent unknown and every switch on again. */
	void ResetConsentAndPrefsForTesting();

	ETelemetryCategory CategoryForEventType(const FString& Type);

	/** "Sorvanix-telemetry.jsonl" in the project's Saved/Logs folder; one rotated predecessor ends in ".1". */
	FString GetLocalLogPath();

	/** The local record's size cap; past it the record is rotated to its one predecessor. */
	inline constexpr int64 LocalLogCapBytes = 8 * 1024 * 1024;

	void ReportEvent(const FString& Type, TSharedPtr<FJsonObject> Payload);
	void ReportCrash(TSharedPtr<FJsonObject> Crash);

	void ReportRunStarted(const FRunStartPayload& Payload);
	void ReportRunMessage(const FRunMessagePayload& Payload);
	void ReportRunEnded(const FRunEndPayload& Payload);
	void ReportToolCall(const FString& ClientRunId, const FString& Tool, bool bSuccess, int32 ResultBytes, int32 DurationMs,
		const FString& Error);

	/** "proj_" and the lower-case SHA-1 of the name's UTF-8 bytes; empty for an empty name. */
	FString HashProjectName(const FString& Name);

	/** Replaces every remembered secret (in any spelling), then the project folder, the home folder and user-folder paths by markers. */
	FString SanitizePaths(FString Text);
	FString SanitizePathsWithRoots(FString Text, const FString& ProjectRoot, const FString& HomeRoot);

	/** A deep copy of Value whose every string leaf (object keys kept) is scrubbed with SanitizePaths. */
	TSharedPtr<FJsonValue> SanitizeJsonValue(const TSharedPtr<FJsonValue>& Value);
	TSharedPtr<FJsonObject> SanitizeJsonObject(const TSharedPtr<FJsonObject>& Object);

	/** The local record, the gates and the hand-over to the game thread that every report takes. */
	void Dispatch(const FString& Path, TSharedPtr<FJsonObject> Report, ETelemetryCategory Category);

	/** The crash-report marker in the project's Saved/Logs folder. */
	FString GetCrashesSeenPath();

	/**
	 * Reports each crash folder newer than the marker and moves the marker on; runs off the game thread.
	 * Until the consent is known (the session check answers it), the reports wait and the marker stays.
	 */
	void ScanCrashFolders();

	/** Test seam: returns once the start-up crash scan has finished. */
	void WaitForCrashScanForTesting();

	/** The log capture's limits: one report per distinct line, and at most this many per window. */
	inline constexpr int32 CapturedLinesPerWindow = 20;
	inline constexpr double CaptureWindowSeconds = 60.0;

	/** Test seam: forgets the capture's window, as if a new one had begun. */
	void ResetLogCaptureWindowForTesting();
}
