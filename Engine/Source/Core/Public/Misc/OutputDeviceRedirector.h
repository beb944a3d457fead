#pragma once

#include "CoreTypes.h"
#include "Misc/OutputDevice.h"

#include <memory>

/**
 * The engine's log: passes every line, through the installed outgoing-text filter
 * (Misc/OutgoingTextFilter.h), to the registered output devices. Thread-safe. A device
 * that can be used on any thread is called at once on the logging thread; the others get their
 * lines on the game thread only, at once when the line is logged there and otherwise when the
 * game thread flushes (FGameThread::ProcessPending or Flush on the game thread).
 */
class FOutputDeviceRedirector : public FOutputDevice
{
public:
	FOutputDeviceRedirector();
	~FOutputDeviceRedirector() override;

	/** The global log. */
	static FOutputDeviceRedirector* Get();

	void AddOutputDevice(FOutputDevice* OutputDevice);

	/** Once this returns, the device is not called again. */
	void RemoveOutputDevice(FOutputDevice* OutputDevice);

	bool IsRedirectingTo(FOutputDevice* OutputDevice) const;

	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;
	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category, const double Time) override;

	/** On the game thread: hands buffered lines to their devices and flushes every device.
	 *  Elsewhere: flushes the devices that can be used on any thread. */
	void Flush() override;

	/** On the game thread: hands buffered lines to their devices. Elsewhere: nothing. */
	void FlushBuffered();

	/** Flushes, tears every device down and forgets them. */
	void TearDown() override;

	bool CanBeUsedOnAnyThread() const override
	{
		return true;
	}

	bool CanBeUsedOnMultipleThreads() const override
	{
		return true;
	}

private:
	struct FImpl;
	std::unique_ptr<FImpl> Impl;
};

/** The global log; never null. */
FOutputDeviceRedirector* GetGlobalLogSingleton();

#define GLog GetGlobalLogSingleton()
