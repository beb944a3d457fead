#pragma once

#include "CoreMinimal.h"
#include "HttpPath.h"
#include "HttpRequestHandler.h"
#include "HttpRouteHandle.h"
#include "HttpServerConstants.h"

/** The route table of one listener. Bind and unbind on the game thread. */
class IHttpRouter
{
public:
	virtual ~IHttpRouter() = default;

	/**
	 * Binds Handler to the exact path for the given verbs. Returns a null handle when the path is
	 * not valid, no verb or no handler is given, or a bound route already has this path and one of
	 * these verbs.
	 */
	virtual FHttpRouteHandle BindRoute(const FHttpPath& HttpPath, const EHttpServerRequestVerbs& HttpVerbs, const FHttpRequestHandler& Handler) = 0;

	/** Removes a route; requests that have not reached their handler yet are answered 404. */
	virtual void UnbindRoute(const FHttpRouteHandle& RouteHandle) = 0;

	/**
	 * Adds a check that every request to a bound route passes before its body is read: it sees the
	 * head (verb, path, headers, query; the body is empty) and, to refuse, answers through the
	 * callback at once and returns true; false lets the request go on. Unlike a route handler it
	 * runs on the listener's thread that reads the request, so that a refused client holds none of
	 * them while it sends its body: it must be thread-safe and quick. A refused request's connection
	 * ends after the answer.
	 */
	virtual FDelegateHandle RegisterRequestPreprocessor(const FHttpRequestHandler& RequestPreprocessor) = 0;

	virtual void UnregisterRequestPreprocessor(const FDelegateHandle& RequestPreprocessorHandle) = 0;
};
