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
};
