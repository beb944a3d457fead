#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"
#include "Misc/OutputDevice.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixTelemetry, Log, All);

/** Turns the module's own warnings and errors into telemetry events, bounded per window. */
class FSorvanixLogCapture : public FOutputDevice
{
public:
	~FSorvanixLogCapture() override = default;
	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;
};
