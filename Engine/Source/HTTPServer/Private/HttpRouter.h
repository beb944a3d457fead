#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "IHttpRouter.h"

/** Result of looking a request up in the route table. */
enum class EHttpRouteMatch : uint8
{
	Found,
	/** The path is bound, but not for this verb. */
	WrongVerb,
	NoPath
};

/**
 * The route table of one listener: exact path plus verb. Bound and unbound on the game thread,
 * read by the listener's worker threads.
 */
class FHttpRouter final : public IHttpRouter
{
public:
	virtual FHttpRouteHandle BindRoute(const FHttpPath& HttpPath, const EHttpServerRequestVerbs& HttpVerbs, const FHttpRequestHandler& Handler) override;
	virtual void UnbindRoute(const FHttpRouteHandle& RouteHandle) override;

	/** Finds the route of Path for Verb; OutRoute is set only when it is Found. */
	EHttpRouteMatch FindRoute(const FHttpPath& Path, EHttpServerRequestVerbs Verb, FHttpRouteHandle& OutRoute) const;

private:
	mutable FRWLock RoutesLock;
	TArray<FHttpRouteHandle> Routes;
};
