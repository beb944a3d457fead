#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "IHttpRouter.h"

class FHttpListener;
struct FHttpServerRequest;

/**
 * The process's HTTP listeners, one per port, all on 127.0.0.1. GetHttpRouter binds a port and
 * gives its route table; StartAllListeners begins accepting connections. Request heads, the bodies
 * of requests the routes' checks let in, and answers a client has not yet read are waited for apart
 * from the small pool of worker threads that read and answer the requests; each route handler runs
 * on the game thread, and no worker waits for its answer meanwhile. Call from the game thread.
 */
class FHttpServerModule
{
public:
	static FHttpServerModule& Get();

	/** True while the module can be used (it is linked in and lives for the whole process). */
	static bool IsAvailable();

	/**
	 * The router of Port, binding 127.0.0.1:Port on first use. When the port cannot be bound the
	 * result is null if bFailOnBindFailure, else a router whose listener tries again at
	 * StartAllListeners.
	 */
	TSharedPtr<IHttpRouter> GetHttpRouter(uint32 Port, bool bFailOnBindFailure = false);

	/** Begins accepting on every listener not yet accepting. */
	void StartAllListeners();

	/** Stops every listener and releases its port; their routers no longer serve anything. */
	void StopAllListeners();

	/** Stops the listener of Port only (so one user does not stop another's listener). */
	void StopListener(uint32 Port);

	/**
	 * Called on the game thread as a route's handler starts; what it returns (when set) is called
	 * on the game thread once the handler answers, slices of work in between included. For the
	 * hosting program's own accounting of what a request cost; one observer, null for none.
	 */
	using FRequestObserver = TFunction<TFunction<void()>(const FHttpServerRequest& Request)>;
	static void SetRequestObserver(FRequestObserver Observer);

private:
	FHttpServerModule() = default;
	~FHttpServerModule() = default;

	FCriticalSection ListenersLock;
	TMap<uint32, TSharedPtr<FHttpListener>> Listeners;
};
