#pragma once

// Counting what tests capture: log lines of one category and verbosity, and a text's occurrences
// in a reply or a file (header-only).
#include "CoreMinimal.h"
#include "Misc/CaptureOutputDevice.h"

#include <string>

namespace SorvanTestLog
{
	/** Lines of Category at exactly Verbosity among those Log received. */
	inline int32 CountLines(const FCaptureOutputDevice& Log, const TCHAR* Category, ELogVerbosity::Type Verbosity)
	{
		int32 Count = 0;
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			Count += Line.Category == FName(Category) && (Line.Verbosity & ELogVerbosity::VerbosityMask) == Verbosity;
		}
		return Count;
	}

	/** How often Part occurs in Text, occurrences not overlapping. */
	inline size_t CountOccurrences(const std::string& Text, const std::string& Part)
	{
		size_t Count = 0;
		for (size_t At = Text.find(Part); !Part.empty() && At != std::string::npos; At = Text.find(Part, At + Part.size()))
		{
			++Count;
		}
		return Count;
	}
}
