#pragma once

#include "CoreMinimal.h"

/**
 * What package loads said while a tool ran: a package that could not be loaded at all (its file
 * is there but damaged), and one that loaded without part of its text (a pin record that could
 * not be read). The engine tells both only to the log; a tool's reply must say them too.
 */
namespace SorvanixLoadReport
{
	struct FReport
	{
		/** "<file>: <reason>" for each package that could not be loaded. */
		TArray<FString> Failures;
		/** "<file>: <what was lost>" for each loss of a package that did load. */
		TArray<FString> Losses;

		bool IsEmpty() const { return Failures.Num() == 0 && Losses.Num() == 0; }
	};

	/** Starts listening to the log (once per process; later calls do nothing). */
	void Watch();

	/** What was heard since the last call, which is forgotten. */
	FReport Take();

	/** One log line as the report reads it; false when the line is about something else. */
	bool ReadLogLine(const FString& Line, FReport& InOutReport);
}
