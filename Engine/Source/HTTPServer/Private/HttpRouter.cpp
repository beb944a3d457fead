#include "HttpRouter.h"

#include "Misc/ScopeRWLock.h"

FHttpRouteHandle FHttpRouter::BindRoute(const FHttpPath& HttpPath, const EHttpServerRequestVerbs& HttpVerbs, const FHttpRequestHandler& Handler)
{
	if (!HttpPath.IsValidPath() || HttpVerbs == EHttpServerRequestVerbs::VERB_NONE || !Handler.IsBound())
	{
		return nullptr;
	}

	FWriteScopeLock Lock(RoutesLock);
	for (const FHttpRouteHandle& Route : Routes)
	{
		if (Route->Path == HttpPath && EnumHasAnyFlags(Route->Verbs, HttpVerbs))
		{
			return nullptr;
		}
	}
	FHttpRouteHandle Route = MakeShared<FHttpRouteHandleInternal>(HttpPath, HttpVerbs, Handler);
	Routes.Add(Route);
	return Route;
}

void FHttpRouter::UnbindRoute(const FHttpRouteHandle& RouteHandle)
{
	if (!RouteHandle.IsValid())
	{
		return;
	}
	FWriteScopeLock Lock(RoutesLock);
	if (Routes.Remove(RouteHandle) > 0)
	{
		// A request already handed to the game thread checks this before calling the handler.
		RouteHandle->bBound.store(false);
	}
}

EHttpRouteMatch FHttpRouter::FindRoute(const FHttpPath& Path, EHttpServerRequestVerbs Verb, FHttpRouteHandle& OutRoute) const
{
	FReadScopeLock Lock(RoutesLock);
	EHttpRouteMatch Match = EHttpRouteMatch::NoPath;
	for (const FHttpRouteHandle& Route : Routes)
	{
		if (Route->Path == Path)
		{
			if (EnumHasAnyFlags(Route->Verbs, Verb))
			{
				OutRoute = Route;
				return EHttpRouteMatch::Found;
			}
			Match = EHttpRouteMatch::WrongVerb;
		}
	}
	return Match;
}
