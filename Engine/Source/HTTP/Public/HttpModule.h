#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"

/**
 * The outgoing HTTP module. Requests run on worker threads and complete on the game thread. Shutting
 * the module down cancels every request in flight and waits for them; no completion runs after it.
 */
class FHttpModule
{
public:
	static FHttpModule& Get();

	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> CreateRequest();

	/** Default time limit of a request, in seconds. */
	float GetHttpTimeout() const;
	void SetHttpTimeout(float TimeoutInSeconds);

	/** Accepts requests again after a shut-down (the module starts accepting on first use). */
	void StartupModule();
	void ShutdownModule();

	/** Requests started and not yet finished. */
	int32 GetNumRequestsInFlight() const;
};
