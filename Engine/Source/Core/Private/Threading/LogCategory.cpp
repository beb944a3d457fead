/*
 * Names the verbosity levels and parses them back from text. Each category keeps its current level
 * in an atomic, capped by its compile-time ceiling. FMsg::LogV sends each message to the global
 * log; on Fatal it flushes, writes the message to stderr and aborts.
 */
#include "Logging/LogCategory.h"
#include "Logging/LogMacros.h"
#include "Misc/CString.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Containers/StringConv.h"

#include <cstdio>
#include <cstdlib>

DEFINE_LOG_CATEGORY(LogTemp);
DEFINE_LOG_CATEGORY(LogInit);
DEFINE_LOG_CATEGORY(LogExit);

namespace
{
	const TCHAR* const VerbosityNames[] = {
		TEXT("NoLogging"),
		TEXT("Fatal"),
		TEXT("Error"),
		TEXT("Warning"),
		TEXT("Display"),
		TEXT("Log"),
		TEXT("Verbose"),
		TEXT("VeryVerbose")
	};
}

const TCHAR* ToString(ELogVerbosity::Type Verbosity)
{
	// The mask strips flag bits, so only the level picks a name. A table position stands for the
	// level value in both this function and the parser.
	const int32 Index = Verbosity & ELogVerbosity::VerbosityMask;
	if (Index < static_cast<int32>(UE_ARRAY_COUNT(VerbosityNames)))
	{
		return VerbosityNames[Index];
	}
	return TEXT("UnknownVerbosity");
}

ELogVerbosity::Type ParseLogVerbosityFromString(const TCHAR* Text)
{
	if (Text == nullptr)
	{
		return ELogVerbosity::NoLogging;
	}
	for (int32 Index = 0; Index < static_cast<int32>(UE_ARRAY_COUNT(VerbosityNames)); ++Index)
	{
		// The match ignores case, so "warning" gives Warning. Text that matches nothing, and null,
		// both give NoLogging.
		if (FCString::Stricmp(Text, VerbosityNames[Index]) == 0)
		{
			return static_cast<ELogVerbosity::Type>(Index);
		}
	}
	if (FCString::Stricmp(Text, TEXT("All")) == 0)
	{
		return ELogVerbosity::All;
	}
	return ELogVerbosity::NoLogging;
}

FLogCategoryBase::FLogCategoryBase(const TCHAR* InCategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity)
	: NameText(InCategoryName)
	, Verbosity(static_cast<uint8>(InDefaultVerbosity & ELogVerbosity::VerbosityMask))
	, DefaultVerbosity(InDefaultVerbosity)
	, CompileTimeVerbosity(InCompileTimeVerbosity)
{
	// Called in the body, after every member is set, so the default level is capped by the ceiling
	// like any later change.
	SetVerbosity(InDefaultVerbosity);
}

FLogCategoryBase::~FLogCategoryBase() = default;

const FName& FLogCategoryBase::GetCategoryName() const
{
	// The FName is made on first request, once even under concurrent calls, and kept for later
	// calls.
	std::call_once(NameOnce, [this] { Name = std::make_unique<FName>(NameText); });
	return *Name;
}

void FLogCategoryBase::SetVerbosity(ELogVerbosity::Type NewVerbosity)
{
	uint8 Level = static_cast<uint8>(NewVerbosity & ELogVerbosity::VerbosityMask);
	const uint8 Ceiling = static_cast<uint8>(CompileTimeVerbosity & ELogVerbosity::VerbosityMask);
	// For example, with a ceiling of Log, asking for VeryVerbose stores Log.
	if (Level > Ceiling)
	{
		Level = Ceiling;
	}
	Verbosity.store(Level, std::memory_order_relaxed);
}

void FLogCategoryBase::ResetFromDefault()
{
	SetVerbosity(DefaultVerbosity);
}

void FMsg::LogV(const ANSICHAR* File, int32 Line, const FName& Category, ELogVerbosity::Type Verbosity, const FString& Message)
{
	FOutputDeviceRedirector* Log = GLog;
	Log->Serialize(*Message, Verbosity, Category);
	// On Fatal, the log is flushed first so earlier lines reach their devices, and then the
	// process aborts: this call does not return.
	if ((Verbosity & ELogVerbosity::VerbosityMask) == ELogVerbosity::Fatal)
	{
		Log->Flush();
		const FString CategoryText = Category.ToString();
		std::fprintf(stderr, "Fatal error: [File:%s] [Line: %d]\n%s: %s\n", File, Line,
			(const char*)FTCHARToUTF8(*CategoryText).Get(), (const char*)FTCHARToUTF8(*Message).Get());
		std::fflush(stderr);
		std::abort();
	}
}
