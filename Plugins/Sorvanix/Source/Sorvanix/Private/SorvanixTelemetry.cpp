// Reports are sent only once telemetry has been initialised with the user's consent, and that
// initialisation comes with the telemetry service itself. Until then every report is dropped here,
// at once and without a trace, which is exactly what an uninitialised service does.

#include "SorvanixTelemetry.h"

#include <atomic>

DEFINE_LOG_CATEGORY_STATIC(LogSorvanixTelemetry, Log, All);

namespace SorvanixTelemetry
{
	// Written by the session check on the game thread, read by reports on any thread.
	static std::atomic<bool> bConsentKnown{false};
	static std::atomic<bool> bConsentGiven{false};
	static std::atomic<bool> bRunsEnabled{true};
	static std::atomic<bool> bToolCallsEnabled{true};
	static std::atomic<bool> bErrorsEnabled{true};
	static std::atomic<bool> bCrashesEnabled{true};
}

void SorvanixTelemetry::UpdateConsent(bool bConsented)
{
	bConsentGiven.store(bConsented);
	bConsentKnown.store(true);
	UE_LOG(LogSorvanixTelemetry, Verbose, TEXT("Telemetry consent updated: known=1 consented=%d"), bConsented ? 1 : 0);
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

void SorvanixTelemetry::ResetConsentAndPrefsForTesting()
{
	bConsentKnown.store(false);
	bConsentGiven.store(false);
	UpdatePrefs(true, true, true, true);
}

bool SorvanixTelemetry::IsInitialized()
{
	return false;
}

void SorvanixTelemetry::ReportRunStarted(const FRunStartPayload&)
{
}

void SorvanixTelemetry::ReportRunMessage(const FRunMessagePayload&)
{
}

void SorvanixTelemetry::ReportRunEnded(const FRunEndPayload&)
{
}

void SorvanixTelemetry::ReportToolCall(const FString&, const FString&, bool, int32, int32, const FString&)
{
}

void SorvanixTelemetry::ReportEvent(const FString&, const TSharedPtr<FJsonObject>&)
{
}
