#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"
#include "Dom/JsonObject.h"
#include "Misc/DateTime.h"
#include "Misc/OutputDevice.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixTelemetry, Log, All);

/** Turns the module's own warnings and errors into telemetry events, bounded per window. */
class FSorvanixLogCapture : public FOutputDevice
{
public:
	~FSorvanixLogCapture() override = default;
	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;
};

namespace SorvanixTelemetry
{
	/**
	 * Reports made at start-up before the consent is known: they wait here for the session check.
	 * Crash reports carry the newest crash time among them, which marks them seen once they are reported.
	 */
	void HoldOrReportCrashes(TArray<TSharedPtr<FJsonObject>> Crashes, const FDateTime& Newest);
	/** True when "plugin_loaded" must wait for the consent (it is then held); false when it can be reported now. */
	bool HoldPluginLoadedUntilConsent();
	/** Reports what waited for the consent, now that it is known; on the game thread. */
	void ReleaseHeldReports();
	/** Forgets what waited (shut-down, tests). */
	void ForgetHeldReports();
}
