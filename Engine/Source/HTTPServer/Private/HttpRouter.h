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

	virtual FDelegateHandle RegisterRequestPreprocessor(const FHttpRequestHandler& RequestPreprocessor) override;
	virtual void UnregisterRequestPreprocessor(const FDelegateHandle& RequestPreprocessorHandle) override;

	/** Finds the route of Path for Verb; OutRoute is set only when it is Found. */
	EHttpRouteMatch FindRoute(const FHttpPath& Path, EHttpServerRequestVerbs Verb, FHttpRouteHandle& OutRoute) const;

	/**
	 * Runs the preprocessors in the order they were added until one refuses; its answer (or a
	 * server error when it refused without one) then goes to OutRefusal. True when refused.
	 */
	bool Preprocess(const FHttpServerRequest& Head, TUniquePtr<FHttpServerResponse>& OutRefusal) const;

private:
	mutable FRWLock RoutesLock;
	TArray<FHttpRouteHandle> Routes;
	TArray<TPair<FDelegateHandle, FHttpRequestHandler>> Preprocessors;
};
