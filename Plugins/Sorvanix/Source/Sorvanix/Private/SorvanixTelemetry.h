#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/DateTime.h"

/**
 * The agent's run records for the maker's telemetry service. Nothing is sent before telemetry has
 * been initialised with the user's consent, and nothing initialises it yet: until the sending side
 * lands every report returns at once, so a run never waits on telemetry and never fails by it.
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
		int32 Index = 0;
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

	/** Whether reports are sent at all; false until telemetry is initialised with consent. */
	bool IsInitialized();

	/** The gate a report passes: Always has no switch, the others follow the service's preferences. */
	enum class ETelemetryCategory : uint8
	{
		Always = 0,
		Runs = 1,
		ToolCalls = 2,
		Errors = 3,
		Crashes = 4,
	};

	/** Mirror of the service's answer on the telemetry notice; known stays true once set. */
	void UpdateConsent(bool bConsented);
	bool IsConsentKnown();
	bool HasConsented();

	/** The service's four category switches, all on until it says otherwise. */
	void UpdatePrefs(bool bRuns, bool bToolCalls, bool bErrors, bool bCrashes);
	bool IsCategoryEnabled(ETelemetryCategory Category);

	/** Test seam: consent unknown and every switch on again. */
	void ResetConsentAndPrefsForTesting();

	void ReportRunStarted(const FRunStartPayload& Payload);
	void ReportRunMessage(const FRunMessagePayload& Payload);
	void ReportRunEnded(const FRunEndPayload& Payload);
	void ReportToolCall(const FString& ClientRunId, const FString& ToolName, bool bSuccess, int32 ResultBytes, int32 DurationMs,
		const FString& Error);
	void ReportEvent(const FString& Type, const TSharedPtr<FJsonObject>& Payload);
}
