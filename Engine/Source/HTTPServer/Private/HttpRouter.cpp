/*
 * Keeps one listener's routes and preprocessors in arrays under one reader-writer lock. Binding,
 * unbinding and registering take it for writing, while FindRoute and Preprocess take it for
 * reading, so lookups on worker threads can overlap. Routes match by exact path and any shared
 * verb bit.
 */
#include "HttpRouter.h"

#include "HttpServerResponse.h"
#include "Misc/ScopeRWLock.h"

FHttpRouteHandle FHttpRouter::BindRoute(const FHttpPath& HttpPath, const EHttpServerRequestVerbs& HttpVerbs, const FHttpRequestHandler& Handler)
{
	// An invalid path, an empty verb set or an unbound handler yields a null handle rather than a
	// route.
	if (!HttpPath.IsValidPath() || HttpVerbs == EHttpServerRequestVerbs::VERB_NONE || !Handler.IsBound())
	{
		return nullptr;
	}

	FWriteScopeLock Lock(RoutesLock);
	for (const FHttpRouteHandle& Route : Routes)
	{
		// One path may hold several routes only when their verb sets are disjoint, so binding
		// GET|POST over an existing POST route fails.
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
			// A path match without verb overlap is remembered but the search goes on, since
			// another route on the same path may carry the verb.
			Match = EHttpRouteMatch::WrongVerb;
		}
	}
	return Match;
}

FDelegateHandle FHttpRouter::RegisterRequestPreprocessor(const FHttpRequestHandler& RequestPreprocessor)
{
	if (!RequestPreprocessor.IsBound())
	{
		return FDelegateHandle();
	}
	const FDelegateHandle Handle(FDelegateHandle::GenerateNewHandle);
	FWriteScopeLock Lock(RoutesLock);
	Preprocessors.Emplace(Handle, RequestPreprocessor);
	return Handle;
}

void FHttpRouter::UnregisterRequestPreprocessor(const FDelegateHandle& RequestPreprocessorHandle)
{
	FWriteScopeLock Lock(RoutesLock);
	Preprocessors.RemoveAll([&RequestPreprocessorHandle](const TPair<FDelegateHandle, FHttpRequestHandler>& Entry) { return Entry.Key == RequestPreprocessorHandle; });
}

bool FHttpRouter::Preprocess(const FHttpServerRequest& Head, TUniquePtr<FHttpServerResponse>& OutRefusal) const
{
	FReadScopeLock Lock(RoutesLock);
	for (const TPair<FDelegateHandle, FHttpRequestHandler>& Entry : Preprocessors)
	{
		// Keeps only the first response given, written straight into the caller's OutRefusal
		// through the captured reference.
		const FHttpResultCallback OnComplete = [&OutRefusal](TUniquePtr<FHttpServerResponse>&& Response)
		{
			if (!OutRefusal.IsValid())
			{
				OutRefusal = MoveTemp(Response);
			}
		};
		if (Entry.Value.Execute(Head, OnComplete))
		{
			if (!OutRefusal.IsValid())
			{
				OutRefusal = FHttpServerResponse::Error(EHttpServerResponseCodes::ServerError, TEXT("null_response"), TEXT("The request was refused without a response"));
			}
			return true;
		}
	}
	return false;
}
