// Reports are sent only once telemetry has been initialised with the user's consent, and that
// initialisation comes with the telemetry service itself. Until then every report is dropped here,
// at once and without a trace, which is exactly what an uninitialised service does.

#include "SorvanixTelemetry.h"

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
