/*
 * Keeps one listener per port in a map guarded by a lock. GetHttpRouter creates and binds
 * listeners, and StartAllListeners starts them. The stop calls take listeners out of the map under
 * the lock and stop them after releasing it, so stopping never holds the lock.
 */
#include "HttpServerModule.h"

#include "HttpListener.h"
#include "HttpRouter.h"
#include "Logging/LogMacros.h"
#include "Misc/ScopeLock.h"

DEFINE_LOG_CATEGORY_STATIC(LogHttpServerModule, Log, All);

namespace HttpServerModuleConfig
{
	constexpr uint32 MaxPort = 65535;
}

FHttpServerModule& FHttpServerModule::Get()
{
	// Never destroyed: listeners must be stopped by their users before exit, and tearing the
	// module down among other static objects would race with the worker threads.
	static FHttpServerModule* const Instance = new FHttpServerModule();
	return *Instance;
}

bool FHttpServerModule::IsAvailable()
{
	return true;
}

TSharedPtr<IHttpRouter> FHttpServerModule::GetHttpRouter(uint32 Port, bool bFailOnBindFailure)
{
	if (Port == 0 || Port > HttpServerModuleConfig::MaxPort)
	{
		UE_LOG(LogHttpServerModule, Warning, TEXT("No router for invalid port %u"), Port);
		return nullptr;
	}

	FScopeLock Lock(&ListenersLock);
	if (TSharedPtr<FHttpListener>* Existing = Listeners.Find(Port))
	{
		// A listener whose earlier bind failed gets another try here only when the caller wants
		// failure on a bind error.
		if (bFailOnBindFailure && !(*Existing)->Bind())
		{
			return nullptr;
		}
		return (*Existing)->GetRouter();
	}

	TSharedPtr<FHttpListener> Listener = MakeShared<FHttpListener>(Port);
	// Without bFailOnBindFailure an unbound listener is still kept, so Start can retry the bind
	// later.
	if (!Listener->Bind() && bFailOnBindFailure)
	{
		return nullptr;
	}
	Listeners.Add(Port, Listener);
	return Listener->GetRouter();
}

void FHttpServerModule::StartAllListeners()
{
	FScopeLock Lock(&ListenersLock);
	for (const auto& Pair : Listeners)
	{
		if (!Pair.Value->Start())
		{
			UE_LOG(LogHttpServerModule, Error, TEXT("HTTP listener on port %u could not start: the port is in use"), Pair.Key);
		}
	}
}

void FHttpServerModule::StopAllListeners()
{
	TMap<uint32, TSharedPtr<FHttpListener>> Stopping;
	{
		FScopeLock Lock(&ListenersLock);
		// Moving the map out empties it, so a later GetHttpRouter for the same port makes a fresh
		// listener.
		Stopping = MoveTemp(Listeners);
		Listeners.Reset();
	}
	for (const auto& Pair : Stopping)
	{
		Pair.Value->Stop();
	}
}

void FHttpServerModule::StopListener(uint32 Port)
{
	TSharedPtr<FHttpListener> Listener;
	{
		FScopeLock Lock(&ListenersLock);
		Listeners.RemoveAndCopyValue(Port, Listener);
	}
	if (Listener.IsValid())
	{
		Listener->Stop();
	}
}
