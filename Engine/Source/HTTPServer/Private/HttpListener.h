#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "HttpRouteHandle.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class FHttpRouter;
struct FHttpServerResponse;
struct FHttpServerRequest;
struct FHttpPendingRequest;

namespace httplib
{
	struct Request;
	struct Response;
	class ContentReader;
}

/**
 * One port on 127.0.0.1. An event loop waits for each request head (with a time limit); then a
 * worker of a fixed-size pool reads the request, looks the route up and hands the handler call to
 * the game thread, then goes on to other connections; once the answer is given a worker writes it.
 * Single use: bound, started, stopped; the module makes a new
 * listener when the port is asked for again.
 */
class FHttpListener
{
public:
	explicit FHttpListener(uint32 InPort);
	~FHttpListener();

	FHttpListener(const FHttpListener&) = delete;
	FHttpListener& operator=(const FHttpListener&) = delete;

	/** Binds the port unless already bound; false when it cannot be bound (in use). */
	bool Bind();

	/** Binds if needed and begins accepting; false when the port cannot be bound. */
	bool Start();

	/** Answers waiting requests with 503, stops accepting and releases the port. */
	void Stop();

	TSharedPtr<FHttpRouter> GetRouter() const
	{
		return Router;
	}

private:
	class FServer;

	/**
	 * Routes one request: finds its route and runs the preprocessors from its head, then reads its
	 * body (verbs with one; BodyReader null for the others) and hands it to the game thread.
	 */
	void HandleRequest(const httplib::Request& HttpRequest, const httplib::ContentReader* BodyReader, httplib::Response& HttpResponse);

	/**
	 * The answer to a request its head already settles (no route, wrong verb, exiting, a
	 * preprocessor's refusal); null when it may go on, with its route and request filled in.
	 * Called by the workers and by the loop that decides whether to wait for a body.
	 */
	TUniquePtr<FHttpServerResponse> RefuseFromHead(const httplib::Request& HttpRequest, FHttpRouteHandle& OutRoute, FHttpServerRequest& OutRequest) const;

	const uint32 Port;
	TSharedPtr<FHttpRouter> Router;
	TUniquePtr<FServer> Server;
	std::thread AcceptThread;
	std::atomic<bool> bAcceptLoopEnded{false};
	bool bStarted = false;

	/** Requests waiting for their answers (those answered are dropped as new ones come); answered 503 by Stop. */
	FCriticalSection PendingLock;
	TArray<std::shared_ptr<FHttpPendingRequest>> Pending;
	bool bStopping = false;
};
