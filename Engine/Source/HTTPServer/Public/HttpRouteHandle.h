#pragma once

#include "CoreMinimal.h"
#include "HttpPath.h"
#include "HttpRequestHandler.h"
#include "HttpServerConstants.h"

#include <atomic>

/** One bound route; callers hold it only through FHttpRouteHandle. */
class FHttpRouteHandleInternal
{
public:
	FHttpRouteHandleInternal(const FHttpPath& InPath, EHttpServerRequestVerbs InVerbs, const FHttpRequestHandler& InHandler)
		: Path(InPath)
		, Verbs(InVerbs)
		, Handler(InHandler)
	{
	}

	const FHttpPath Path;
	const EHttpServerRequestVerbs Verbs;
	const FHttpRequestHandler Handler;

	/** False once the route has been unbound; read on the game thread before each call. */
	bool IsBound() const
	{
		return bBound.load();
	}

private:
	friend class FHttpRouter;
	std::atomic<bool> bBound{true};
};

/** A bound route; null when binding failed. */
using FHttpRouteHandle = TSharedPtr<FHttpRouteHandleInternal>;
