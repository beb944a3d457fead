#pragma once

#include "CoreMinimal.h"

#include <memory>

class FChatPageServerImpl;

/**
 * Serves the chat panels to an ordinary browser on 127.0.0.1. The address carries a random token;
 * each opening of it makes one page, which is one chat panel with its own bridge: the page copy the
 * panel loaded, a bridge script that defines window.ue.sorvanix once the page has loaded, the
 * panel's scripts as one ordered stream, and calls forwarded to the game thread. The same stream
 * carries the forms of the module's open native windows to every page, and a page's input on them
 * comes back through the window route. A page whose stream has been gone for 30 s loses its panel.
 * Game-thread methods unless noted.
 */
class FChatPageServer
{
public:
	FChatPageServer();
	~FChatPageServer();

	/** Installs the web views' backend and starts listening; false when no port could be bound. */
	bool Start();
	/** Stops listening and destroys every panel. */
	void Stop();
	/** The page's address, "http://127.0.0.1:<port>/<token>/". */
	FString GetAddress() const;
	/** Ticks every open panel with the real time step, retires pages gone for 30 s and sends changed window forms. */
	void Tick(float DeltaTime, double Now);
	/** Open pages, for tests and logging. */
	int32 NumPages() const;

private:
	std::unique_ptr<FChatPageServerImpl> Impl;
};
