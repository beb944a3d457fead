#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

#include <utility>

/** Something log lines are written to. */
class FOutputDevice
{
public:
	FOutputDevice() = default;
	virtual ~FOutputDevice() = default;

	FOutputDevice(const FOutputDevice&) = delete;
	FOutputDevice& operator=(const FOutputDevice&) = delete;

	virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) = 0;

	/** Time is seconds of FPlatformTime::Seconds() when the line was logged. */
	virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category, const double Time)
	{
		(void)Time;
		Serialize(V, Verbosity, Category);
	}

	virtual void Flush()
	{
	}

	/** Closes the device; it gets no more lines. */
	virtual void TearDown()
	{
	}

	/** True when the device may be called on the thread that logged, whatever it is; otherwise the
	 *  log calls it on the game thread only. */
	virtual bool CanBeUsedOnAnyThread() const
	{
		return false;
	}

	virtual bool CanBeUsedOnMultipleThreads() const
	{
		return false;
	}

	virtual bool CanBeUsedOnPanicThread() const
	{
		return false;
	}

	virtual bool IsMemoryOnly() const
	{
		return false;
	}

	void Log(const TCHAR* Text)
	{
		Serialize(Text, ELogVerbosity::Log, NAME_None);
	}

	void Log(const FString& Text)
	{
		Serialize(*Text, ELogVerbosity::Log, NAME_None);
	}

	void Log(const FName& Category, ELogVerbosity::Type Verbosity, const FString& Text)
	{
		Serialize(*Text, Verbosity, Category);
	}

	template <typename... ArgTypes>
	void Logf(const TCHAR* Fmt, ArgTypes&&... Args)
	{
		const FString Text = FString::Printf(Fmt, std::forward<ArgTypes>(Args)...);
		Serialize(*Text, ELogVerbosity::Log, NAME_None);
	}

	template <typename... ArgTypes>
	void Logf(ELogVerbosity::Type Verbosity, const TCHAR* Fmt, ArgTypes&&... Args)
	{
		const FString Text = FString::Printf(Fmt, std::forward<ArgTypes>(Args)...);
		Serialize(*Text, Verbosity, NAME_None);
	}
};
