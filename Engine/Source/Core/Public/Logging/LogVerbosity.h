#pragma once

#include "CoreTypes.h"

namespace ELogVerbosity
{
	/** How severe a log line is; a category shows lines up to its verbosity. */
	enum Type : uint8
	{
		NoLogging = 0,
		Fatal,
		Error,
		Warning,
		Display,
		Log,
		Verbose,
		VeryVerbose,
		All = VeryVerbose,
		NumVerbosity,
		VerbosityMask = 0xf
	};
}

/** The verbosity's name as log lines show it ("Warning", "Error", ...). */
const TCHAR* ToString(ELogVerbosity::Type Verbosity);

/** Parses a verbosity name, ignoring case; NoLogging when the text names none. */
ELogVerbosity::Type ParseLogVerbosityFromString(const TCHAR* Text);
