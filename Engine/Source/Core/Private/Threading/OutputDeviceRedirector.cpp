/*
 * Fans each log line out to a list of registered output devices, after passing its text through
 * OutgoingTextFilter once. A device that says it cannot be used on any thread is only called on
 * the game thread. A line logged on another thread goes straight to the any-thread devices and is
 * also queued in FImpl::Buffered. That queue is replayed to the game-thread devices, oldest first,
 * the next time the game thread logs, flushes or calls FlushBuffered. One recursive mutex in FImpl
 * guards both the device list and the queue for every call.
 */
#include "Misc/OutputDeviceRedirector.h"
#include "HAL/PlatformTime.h"
#include "Misc/GameThread.h"
#include "Misc/OutgoingTextFilter.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
	// Keeps the time the line was logged, so the replay hands devices that time rather than the
	// time of the flush.
	struct FBufferedLine
	{
		FString Text;
		FName Category;
		ELogVerbosity::Type Verbosity;
		double Time;
	};
}

struct FOutputDeviceRedirector::FImpl
{
	// Held while devices are called, changed or flushed, so that a removed device is never called
	// afterwards. Recursive: a device may log.
	std::recursive_mutex Mutex;
	std::vector<FOutputDevice*> Devices;
	std::vector<FBufferedLine> Buffered;
	// Set during a replay so that a device which logs from inside Serialize does not start a
	// nested replay of the same queue; the recursive mutex alone would let that call in.
	bool bFlushingBuffered = false;

	// False when every device can be used on any thread; other threads then queue nothing.
	bool HasGameThreadDevices() const
	{
		return std::any_of(Devices.begin(), Devices.end(), [](FOutputDevice* Device) { return !Device->CanBeUsedOnAnyThread(); });
	}

	// Called with Mutex held, on the game thread.
	void FlushBufferedLocked()
	{
		if (bFlushingBuffered || Buffered.empty())
		{
			return;
		}
		bFlushingBuffered = true;
		std::vector<FBufferedLine> Lines;
		// Swapped out, so lines logged during the replay land in a fresh Buffered and wait for the
		// next flush instead of growing the vector being walked.
		Lines.swap(Buffered);
		// Walks a copy because a device may add or remove devices from inside Serialize; the find
		// below skips any device removed meanwhile.
		const std::vector<FOutputDevice*> Snapshot = Devices;
		for (const FBufferedLine& Line : Lines)
		{
			for (FOutputDevice* Device : Snapshot)
			{
				// Any-thread devices already got this line when it was logged, so only game-thread
				// devices receive it here.
				if (!Device->CanBeUsedOnAnyThread() && std::find(Devices.begin(), Devices.end(), Device) != Devices.end())
				{
					Device->Serialize(*Line.Text, Line.Verbosity, Line.Category, Line.Time);
				}
			}
		}
		bFlushingBuffered = false;
	}
};

FOutputDeviceRedirector::FOutputDeviceRedirector()
	: Impl(std::make_unique<FImpl>())
{
}

FOutputDeviceRedirector::~FOutputDeviceRedirector() = default;

FOutputDeviceRedirector* FOutputDeviceRedirector::Get()
{
	// Never destroyed, so that logging stays possible while the process exits.
	static FOutputDeviceRedirector* Singleton = new FOutputDeviceRedirector();
	return Singleton;
}

FOutputDeviceRedirector* GetGlobalLogSingleton()
{
	return FOutputDeviceRedirector::Get();
}

void FOutputDeviceRedirector::AddOutputDevice(FOutputDevice* OutputDevice)
{
	if (OutputDevice == nullptr)
	{
		return;
	}
	std::lock_guard<std::recursive_mutex> Guard(Impl->Mutex);
	// Adding a device that is already registered does nothing, so each device gets a line once.
	if (std::find(Impl->Devices.begin(), Impl->Devices.end(), OutputDevice) == Impl->Devices.end())
	{
		Impl->Devices.push_back(OutputDevice);
	}
}

void FOutputDeviceRedirector::RemoveOutputDevice(FOutputDevice* OutputDevice)
{
	std::lock_guard<std::recursive_mutex> Guard(Impl->Mutex);
	Impl->Devices.erase(std::remove(Impl->Devices.begin(), Impl->Devices.end(), OutputDevice), Impl->Devices.end());
}

bool FOutputDeviceRedirector::IsRedirectingTo(FOutputDevice* OutputDevice) const
{
	std::lock_guard<std::recursive_mutex> Guard(Impl->Mutex);
	return std::find(Impl->Devices.begin(), Impl->Devices.end(), OutputDevice) != Impl->Devices.end();
}

void FOutputDeviceRedirector::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	Serialize(V, Verbosity, Category, FPlatformTime::Seconds());
}

void FOutputDeviceRedirector::Serialize(const TCHAR* InV, ELogVerbosity::Type Verbosity, const FName& Category, const double Time)
{
	// Filtered once for every device, before any of them (a file, the console, a capture) sees it.
	const FString Filtered = OutgoingTextFilter::Apply(FString(InV));
	const TCHAR* const V = *Filtered;
	const bool bGameThread = IsInGameThread();
	std::lock_guard<std::recursive_mutex> Guard(Impl->Mutex);
	if (bGameThread)
	{
		// Lines logged earlier on other threads go first.
		Impl->FlushBufferedLocked();
	}
	else if (Impl->HasGameThreadDevices())
	{
		// Queues the filtered text, so the game-thread devices later see the same text the
		// any-thread devices see now.
		Impl->Buffered.push_back(FBufferedLine{FString(V), Category, Verbosity, Time});
	}
	// Iterates a copy so that a device adding or removing devices while it serializes cannot
	// invalidate the loop.
	const std::vector<FOutputDevice*> Snapshot = Impl->Devices;
	for (FOutputDevice* Device : Snapshot)
	{
		// On the game thread every device gets the line; elsewhere only any-thread devices do, and
		// the game-thread ones get the queued copy later.
		if (bGameThread || Device->CanBeUsedOnAnyThread())
		{
			Device->Serialize(V, Verbosity, Category, Time);
		}
	}
}

void FOutputDeviceRedirector::FlushBuffered()
{
	if (!IsInGameThread())
	{
		return;
	}
	std::lock_guard<std::recursive_mutex> Guard(Impl->Mutex);
	Impl->FlushBufferedLocked();
}

void FOutputDeviceRedirector::Flush()
{
	const bool bGameThread = IsInGameThread();
	std::lock_guard<std::recursive_mutex> Guard(Impl->Mutex);
	if (bGameThread)
	{
		Impl->FlushBufferedLocked();
	}
	const std::vector<FOutputDevice*> Snapshot = Impl->Devices;
	for (FOutputDevice* Device : Snapshot)
	{
		if (bGameThread || Device->CanBeUsedOnAnyThread())
		{
			Device->Flush();
		}
	}
}

void FOutputDeviceRedirector::TearDown()
{
	// Flushing first replays any queued lines when called on the game thread; lines still queued
	// after that are dropped by the clear below.
	Flush();
	std::vector<FOutputDevice*> Snapshot;
	{
		std::lock_guard<std::recursive_mutex> Guard(Impl->Mutex);
		// Devices are swapped out under the lock and torn down outside it, so a device that logs
		// while tearing down finds an empty list.
		Snapshot.swap(Impl->Devices);
		Impl->Buffered.clear();
	}
	for (FOutputDevice* Device : Snapshot)
	{
		Device->TearDown();
	}
}
