#pragma once

#include "CoreMinimal.h"
#include "HttpPath.h"
#include "HttpServerConstants.h"

/**
 * One request as a route handler sees it. Header and query-parameter names are looked up without
 * regard to case (TMap's FString keys); a header sent several times keeps its values in order.
 */
struct FHttpServerRequest
{
	EHttpServerRequestVerbs Verb = EHttpServerRequestVerbs::VERB_NONE;

	/** Decoded request path without the query. */
	FHttpPath RelativePath;

	TMap<FString, TArray<FString>> Headers;

	/** Decoded query parameters; a name given twice keeps its first value. */
	TMap<FString, FString> QueryParams;

	/** Parameters taken from the path; routes here match exact paths, so this stays empty. */
	TMap<FString, FString> PathParams;

	/** The complete body as received. */
	TArray<uint8> Body;

	/** "address:port" of the client. */
	FString PeerAddress;
};
