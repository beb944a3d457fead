#pragma once

#include "CoreMinimal.h"
#include "Misc/OutputDevice.h"

/** An output device that also counts the warnings and errors it was given. */
class FFeedbackContext : public FOutputDevice
{
public:
	virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;

	TArray<FString> Warnings;
	TArray<FString> Errors;
	int32 GetNumWarnings() const { return Warnings.Num(); }
	int32 GetNumErrors() const { return Errors.Num(); }
	/** Every line received, in order. */
	const TArray<FString>& GetLines() const { return Lines; }
	void ClearWarningsAndErrors()
	{
		Warnings.Empty();
		Errors.Empty();
		Lines.Empty();
	}

private:
	TArray<FString> Lines;
};

/** The warning device: forwards to the log. */
extern FFeedbackContext* GWarn;
