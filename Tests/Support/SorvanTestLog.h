#pragma once

// Counting what tests capture: log lines of one category and verbosity, and a text's occurrences
// in a reply or a file (header-only).
#include "CoreMinimal.h"
#include "Misc/CaptureOutputDevice.h"

#include <cstdio>
#include <string>
#include <vector>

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

	/** What the host logged of one request's walks (with SORVAN_HOST_LOG_OBJECT_WALKS): the objects visited and the object slots there were. */
	struct FRequestVisits
	{
		double Visited = -1.0;
		double Slots = -1.0;
	};

	/** Every walk the host's log names for requests to Route ("/api/v1/manage_asset"), in the order they were answered. */
	inline std::vector<FRequestVisits> RequestVisits(const std::string& Log, const std::string& Route)
	{
		const std::string Marker = "Request " + Route + " visited ";
		std::vector<FRequestVisits> Found;
		for (size_t At = Log.find(Marker); At != std::string::npos; At = Log.find(Marker, At + Marker.size()))
		{
			FRequestVisits Visits;
			std::sscanf(Log.c_str() + At + Marker.size(), "%lf objects (%lf object slots)", &Visits.Visited, &Visits.Slots);
			Found.push_back(Visits);
		}
		return Found;
	}
}
